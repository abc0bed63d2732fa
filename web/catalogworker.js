// The page's worker for opening replies: parses a catalogue off the main
// thread and hands it back in pieces (catalogrules.js), each one small
// enough for the page to take between frames.
import { catalogMessages, PIECE } from './catalogrules.js';

// Tells the page at once that the worker runs.
self.postMessage({ id: 0, m: { ready: true } });

self.onmessage = ({ data }) => {
  const { id, ok, statusText, body, inner } = data;
  const text = typeof body === 'string' ? body : new TextDecoder().decode(body);
  for (const m of catalogMessages(ok, statusText, text, PIECE, inner || '')) self.postMessage({ id, m });
};
