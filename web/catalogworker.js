// The page's worker for opening replies: parses a catalogue off the main
// thread and hands it back in pieces (catalogrules.js), each one small
// enough for the page to take between frames.
import { catalogMessages } from './catalogrules.js';

self.onmessage = ({ data }) => {
  const { id, ok, statusText, body } = data;
  for (const m of catalogMessages(ok, statusText, body)) self.postMessage({ id, m });
};
