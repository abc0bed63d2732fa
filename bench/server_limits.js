// Clients that misuse the engine's HTTP frame, with figures of what the
// engine does about them. Run by server_limits.sh against a fresh engine:
//   node server_limits.js <scenario> <port> <token> <engine pid>
// Scenarios: bigbody, idle, thousand. Prints figures; not pass/fail.
import net from 'node:net';
import fs from 'node:fs';

const [scenario, portText, token, pidText] = process.argv.slice(2);
const port = Number(portText);
const host = `127.0.0.1:${port}`;

function statusKiB(field) {
  const text = fs.readFileSync(`/proc/${pidText}/status`, 'utf8');
  const m = text.match(new RegExp(`^${field}:\\s*(\\d+) kB$`, 'm'));
  return m ? Number(m[1]) : -1;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// One kept-alive connection that sends `request` and resolves each reply's
// status line; reconnects when the engine closed it.
class KeptAlive {
  constructor(request) {
    this.request = request;
    this.socket = null;
    this.resets = 0;
  }
  connect() {
    return new Promise((resolve) => {
      const s = net.connect(port, '127.0.0.1', () => resolve(s));
      s.on('error', () => {
        this.resets++;
        resolve(null);
      });
      s.on('close', () => {
        if (this.socket === s) this.socket = null;
      });
    });
  }
  async ask(timeoutMs) {
    if (!this.socket) this.socket = await this.connect();
    const s = this.socket;
    if (!s) return null;
    return new Promise((resolve) => {
      let got = '';
      const done = (v) => {
        clearTimeout(timer);
        s.removeListener('data', onData);
        s.removeListener('close', onClose);
        resolve(v);
      };
      const onData = (d) => {
        got += d.toString('latin1');
        const end = got.indexOf('\r\n\r\n');
        if (end < 0) return;
        const m = got.match(/content-length: *(\d+)/i);
        if (got.length >= end + 4 + (m ? Number(m[1]) : 0)) done(got.slice(0, got.indexOf('\r\n')));
      };
      const onClose = () => done(got ? got.slice(0, got.indexOf('\r\n')) : null);
      const timer = setTimeout(() => done(null), timeoutMs);
      s.on('data', onData);
      s.on('close', onClose);
      s.write(this.request);
    });
  }
  close() {
    if (this.socket) this.socket.destroy();
  }
}

async function bigBody() {
  const total = 200 * 1024 * 1024;
  const rssBefore = statusKiB('VmRSS');
  const started = Date.now();
  const s = net.connect(port, '127.0.0.1');
  let sent = 0;
  let reply = '';
  let closedAfterMs = -1;
  s.on('data', (d) => (reply += d.toString('latin1')));
  const ended = new Promise((resolve) => {
    s.on('close', () => {
      closedAfterMs = Date.now() - started;
      resolve();
    });
    s.on('error', () => {});
  });
  s.write(`POST /api/open?name=big.jar HTTP/1.1\r\nHost: ${host}\r\nContent-Length: ${total}\r\n\r\n`);
  const block = Buffer.alloc(1 << 20, 0x20);
  let open = true;
  ended.then(() => (open = false));
  while (open && sent < total) {
    if (!s.write(block)) await Promise.race([new Promise((r) => s.once('drain', r)), ended]);
    sent += block.length;
  }
  if (open) s.end();
  await Promise.race([ended, sleep(60000)]);
  console.log(`200 MB POST without the token: reply "${reply.split('\r\n')[0]}", connection closed after ${closedAfterMs} ms, ` +
    `${(sent / 1048576).toFixed(0)} MiB handed to the socket before the close; ` +
    `engine resident ${rssBefore} KiB before, peak ${statusKiB('VmHWM')} KiB after`);
}

async function idle() {
  const clients = 256;
  const missing = `GET /api/nothing HTTP/1.1\r\nHost: ${host}\r\n\r\n`;
  const holders = Array.from({ length: clients }, () => new KeptAlive(missing));
  let running = true;
  // Each asks again every 8 s on its kept-alive connection (a new one when
  // the engine closed it).
  const loops = holders.map(async (h, i) => {
    await sleep((i * 7) % 1000);
    while (running) {
      await h.ask(10000);
      await sleep(8000);
    }
  });
  await sleep(3000);
  const ping = new KeptAlive(`GET /api/ping HTTP/1.1\r\nHost: ${host}\r\nX-Token: ${token}\r\nConnection: close\r\n\r\n`);
  const t0 = Date.now();
  const status = await ping.ask(30000);
  const ms = Date.now() - t0;
  running = false;
  holders.forEach((h) => h.close());
  await Promise.race([Promise.all(loops), sleep(100)]);
  console.log(`256 clients asking for a missing route every 8 s: a new ping got ${status ? `"${status}" in ${ms} ms` : 'no answer in 30 s'}`);

  // The same slots held by clients that were served and then stay idle.
  const page = `GET /api/ping HTTP/1.1\r\nHost: ${host}\r\nX-Token: ${token}\r\n\r\n`;
  const idlers = Array.from({ length: clients }, () => new KeptAlive(page));
  const firsts = await Promise.all(idlers.map((h) => h.ask(10000)));
  const t1 = Date.now();
  const status2 = await new KeptAlive(page).ask(30000);
  const ms2 = Date.now() - t1;
  idlers.forEach((h) => h.close());
  console.log(`256 idle kept-alive clients (${firsts.filter(Boolean).length} served first): a new ping got ` +
    `${status2 ? `"${status2}" in ${ms2} ms` : 'no answer in 30 s'}`);
}

async function thousand() {
  const clients = 1000;
  const seconds = Number(process.env.PELTERRA_BENCH_SECONDS || 20);
  const request = `GET /api/ping HTTP/1.1\r\nHost: ${host}\r\nX-Token: ${token}\r\n\r\n`;
  const all = Array.from({ length: clients }, () => new KeptAlive(request));
  const served = new Array(clients).fill(0);
  let failed = 0;
  const until = Date.now() + seconds * 1000;
  await Promise.all(all.map(async (c, i) => {
    while (Date.now() < until) {
      const status = await c.ask(Math.max(1, until - Date.now()));
      if (status && status.startsWith('HTTP/1.1 200')) served[i]++;
      else if (Date.now() < until) failed++;
      await sleep(1000);
    }
    c.close();
  }));
  const never = served.filter((n) => n === 0).length;
  const resets = all.reduce((n, c) => n + c.resets, 0);
  console.log(`1000 kept-alive clients asking every second for ${seconds} s: ${clients - never} served, ${never} never served, ` +
    `${served.reduce((a, b) => a + b, 0)} replies, ${failed} requests unanswered or cut, ${resets} connection errors`);
}

await ({ bigbody: bigBody, idle, thousand })[scenario]();
process.exit(0);
