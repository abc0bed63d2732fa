// Small PNG reader for the page tests: turns a PNG file into an RGBA raster
// { width, height, data } like a canvas's ImageData. Non-interlaced images of
// every colour type at bit depth 8, and palette or grey images at 1, 2 or 4 bits.

import { inflateSync } from 'node:zlib';
import { readFileSync } from 'node:fs';

const SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

export function decodePNG(bytes) {
  const buf = Buffer.from(bytes);
  if (buf.length < 8 || SIGNATURE.some((v, i) => buf[i] !== v)) throw new Error('not a PNG');
  let pos = 8;
  let header = null, palette = null, trns = null;
  const idat = [];
  while (pos + 8 <= buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString('latin1', pos + 4, pos + 8);
    if (pos + 12 + len > buf.length) throw new Error('truncated PNG chunk');
    const body = buf.subarray(pos + 8, pos + 8 + len);
    pos += 12 + len;
    if (type === 'IHDR') {
      header = {
        width: body.readUInt32BE(0), height: body.readUInt32BE(4),
        depth: body[8], colour: body[9], interlace: body[12],
      };
    } else if (type === 'PLTE') palette = body;
    else if (type === 'tRNS') trns = body;
    else if (type === 'IDAT') idat.push(body);
    else if (type === 'IEND') break;
  }
  if (!header) throw new Error('PNG without IHDR');
  const { width, height, depth, colour, interlace } = header;
  if (interlace) throw new Error('interlaced PNG not supported');
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[colour];
  if (!channels || (depth !== 8 && !(depth < 8 && (colour === 0 || colour === 3)))) {
    throw new Error(`unsupported PNG colour type ${colour} at depth ${depth}`);
  }
  const raw = inflateSync(Buffer.concat(idat));
  const bpp = Math.max(1, (channels * depth) >> 3);
  const stride = Math.ceil((width * channels * depth) / 8);
  const lines = Buffer.alloc(stride * height);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = lines.subarray(y * stride, (y + 1) * stride);
    for (let i = 0; i < stride; i++) {
      const a = i >= bpp ? out[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      const pred = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      if (pred === undefined) throw new Error(`bad PNG filter ${filter}`);
      out[i] = (line[i] + pred) & 255;
    }
    prev = out;
  }
  const data = new Uint8ClampedArray(width * height * 4);
  const sample = (y, n) => {
    // n-th sample of the row, at the image's bit depth.
    if (depth === 8) return lines[y * stride + n];
    const bit = n * depth;
    return (lines[y * stride + (bit >> 3)] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
  };
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const o = (y * width + x) * 4;
      if (colour === 3) {
        const k = sample(y, x);
        data[o] = palette[k * 3];
        data[o + 1] = palette[k * 3 + 1];
        data[o + 2] = palette[k * 3 + 2];
        data[o + 3] = trns && k < trns.length ? trns[k] : 255;
      } else if (colour === 0 || colour === 4) {
        const g = colour === 0 ? Math.round((sample(y, x) * 255) / ((1 << depth) - 1)) : sample(y, x * 2);
        data[o] = data[o + 1] = data[o + 2] = g;
        data[o + 3] = colour === 4 ? sample(y, x * 2 + 1) : 255;
      } else {
        for (let c = 0; c < 3; c++) data[o + c] = sample(y, x * channels + c);
        data[o + 3] = colour === 6 ? sample(y, x * 4 + 3) : 255;
      }
    }
  }
  return { width, height, data };
}

export function readPNG(path) {
  return decodePNG(readFileSync(path));
}
