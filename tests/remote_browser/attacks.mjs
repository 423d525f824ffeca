// SPDX-License-Identifier: MIT
// A hostile neighbour against a running velkaro --remote, over loopback only, each attack bounded in count and
// time: prints what it cost the desktop (RSS, kernel send queues) and what the robot received.
//   node attacks.mjs ATTACK VELKARO_PID PAIRING_ADDRESS SIM_LOG
// ATTACK: ping-flood | shown-trick | churn | lockout | tap-flood
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import { execFileSync } from 'node:child_process';

const [attack, pidText, pairing, simLog] = process.argv.slice(2);
const pid = +pidText;
const target = new URL(pairing);
const host = target.hostname, port = +target.port;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const rssMb = () => +fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1] / 1024;
const motions = () => fs.readFileSync(simLog, 'utf8').split('\n').filter((l) => /PLAY:ACTION:/.test(l)).length;
// Bytes waiting in the desktop's kernel send queues on its port.
function sendQueueKb() {
  const out = execFileSync('ss', ['-tnH', 'state', 'established', `( sport = :${port} )`], { encoding: 'utf8' });
  return out.split('\n').filter(Boolean).reduce((sum, line) => sum + +line.trim().split(/\s+/)[1], 0) / 1024;
}

function hmac(key, text) { return crypto.createHmac('sha256', key).update(text).digest(); }

// One HTTP exchange on its own connection from the given local address; the whole answer.
function request(head, localAddress = '127.0.0.1', timeoutMs = 3000) {
  return new Promise((resolve) => {
    const socket = net.connect({ host, port, localAddress });
    let answer = '';
    const timer = setTimeout(() => { socket.destroy(); resolve(answer); }, timeoutMs);
    socket.on('connect', () => socket.write(head));
    socket.on('data', (data) => { answer += data.toString('latin1'); });
    socket.on('close', () => { clearTimeout(timer); resolve(answer); });
    socket.on('error', () => {});
  });
}
const statusOf = (answer) => (answer.startsWith('HTTP/1.1 ') ? +answer.slice(9, 12) : 0);
const get = (path, extra = '', localAddress) =>
  request(`GET ${path} HTTP/1.1\r\nHost: ${host}:${port}\r\n${extra}\r\n`, localAddress);

// Pairs as the page does; { cookie, key } (key only for a fragment's secret).
async function pair(address = pairing) {
  const url = new URL(address);
  let path = url.pathname + url.search, key = null;
  if (url.hash.length > 1) {
    const secret = url.hash.slice(1);
    path = '/pair?code=' + hmac(secret, 'velkaro pair').toString('hex').slice(0, 32);
    key = hmac(secret, 'velkaro sign');
  }
  const answer = await get(path, key ? 'X-Velkaro-Pairing: 1\r\n' : '');
  const cookie = (answer.match(/Set-Cookie: ([^;]+)/) || [])[1];
  return { cookie, key, status: statusOf(answer) };
}

// A raw WebSocket: the handshake, then frames written by hand; never reads unless told to.
function openSocket({ cookie, key }, localAddress = '127.0.0.1') {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host, port, localAddress });
    let counter = Date.now() * 1000;
    socket.on('error', () => {});
    socket.on('connect', () => socket.write(`GET /ws HTTP/1.1\r\nHost: ${host}:${port}\r\nUpgrade: websocket\r\n` +
      `Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n` +
      `Origin: http://${host}:${port}\r\nCookie: ${cookie}\r\n\r\n`));
    socket.once('data', (data) => {
      if (!data.toString('latin1').startsWith('HTTP/1.1 101')) return reject(new Error('no 101'));
      socket.pause();
      socket.frame = (opcode, payload) => {
        const mask = crypto.randomBytes(4);
        const header = payload.length < 126 ? Buffer.from([0x80 | opcode, 0x80 | payload.length])
          : Buffer.from([0x80 | opcode, 0x80 | 126, payload.length >> 8, payload.length & 255]);
        const body = Buffer.from(payload);
        for (let i = 0; i < body.length; i++) body[i] ^= mask[i & 3];
        return socket.write(Buffer.concat([header, mask, body]));
      };
      socket.text = (text) => {
        if (!key) return socket.frame(1, Buffer.from(text));
        counter += 1;
        const signed = `${counter} ${hmac(key, counter + ' ' + text).toString('hex')} ${text}`;
        return socket.frame(1, Buffer.from(signed));
      };
      resolve(socket);
    });
  });
}

async function pingFlood() {
  const phone = await pair();
  const socket = await openSocket(phone);
  const before = rssMb();
  let peak = before, closed = false;
  socket.on('close', () => { closed = true; });
  // 125-byte pings, masked once, written a megabyte at a time; a text every second keeps the socket from
  // being idle.
  const mask = Buffer.from([1, 2, 3, 4]);
  const ping = Buffer.concat([Buffer.from([0x89, 0x80 | 125]), mask, Buffer.alloc(125, 7).map((b, i) => b ^ mask[i & 3])]);
  const chunk = Buffer.concat(Array(8000).fill(ping));
  const end = Date.now() + 10000;
  let lastText = 0;
  while (Date.now() < end && !closed) {
    if (socket.writableLength < 4 << 20) socket.write(chunk);
    if (Date.now() - lastText > 1000) { socket.text('listen 0'); lastText = Date.now(); }
    await sleep(5);
    peak = Math.max(peak, rssMb());
  }
  const duringMb = rssMb();
  socket.destroy();
  await sleep(2000);
  return { rssBeforeMb: before, rssPeakMb: peak, rssEndMb: duringMb, rssAfterCloseMb: rssMb(), closedByDesktop: closed };
}

async function shownTrick() {
  // Fifteen sockets on one session where the desktop lets them open.
  const phone = await pair();
  const sockets = [];
  const before = rssMb();
  for (let i = 0; i < 15; i++) sockets.push(await openSocket(phone));
  const end = Date.now() + 10000;
  let peakQueue = 0, peakRss = before;
  while (Date.now() < end) {
    for (const socket of sockets) socket.text('shown 4294967295');
    await sleep(100);
    peakQueue = Math.max(peakQueue, sendQueueKb());
    peakRss = Math.max(peakRss, rssMb());
  }
  const open = sockets.filter((s) => !s.destroyed && s.readyState === 'open').length;
  for (const socket of sockets) socket.destroy();
  return { rssBeforeMb: before, rssPeakMb: peakRss, peakSendQueueKb: peakQueue, socketsStillOpen: open };
}

async function churn() {
  // Idle connections from eight addresses, four reconnecting threads each, for 30 s; meanwhile the paired
  // phone loads its page and opens its socket every half second.
  const phone = await pair();
  const before = rssMb();
  const stopAt = Date.now() + 30000;
  let held = 0;
  const churner = async (address) => {
    while (Date.now() < stopAt) {
      await new Promise((resolve) => {
        const socket = net.connect({ host, port, localAddress: address });
        socket.on('connect', () => { held++; });
        socket.on('error', () => {});
        socket.on('close', () => { resolve(); });
        setTimeout(() => socket.destroy(), Math.max(0, stopAt - Date.now()));
      });
      await sleep(1);
    }
  };
  const threads = [];
  for (let a = 0; a < 8; a++) for (let t = 0; t < 4; t++) threads.push(churner(`127.66.${a + 1}.${(pid % 200) + 1}`));
  await sleep(1000);
  let pages = 0, sockets = 0, tries = 0;
  while (Date.now() < stopAt - 1000) {
    tries++;
    if (statusOf(await get('/', `Cookie: ${phone.cookie}\r\n`)) === 200) pages++;
    try {
      const socket = await Promise.race([openSocket(phone), sleep(2000).then(() => { throw new Error('timeout'); })]);
      sockets++;
      socket.destroy();
    } catch { /* refused or timed out */ }
    await sleep(500);
  }
  await Promise.all(threads);
  return { tries, pagesLoaded: pages, socketsOpened: sockets, churnConnections: held, rssBeforeMb: before, rssAfterMb: rssMb() };
}

async function lockout() {
  // A stale tab's dead cookie every 2 s (sped up: 20 at once) and 15 cross-site no-cors fetches, then the
  // owner's new pairing address.
  for (let i = 0; i < 20; i++) await get('/', 'Cookie: velkaro_session=00\r\n');
  for (let i = 0; i < 15; i++)
    await get('/pair?code=x', 'Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: empty\r\n');
  const phone = await pair();
  return { pairingStatus: phone.status, paired: Boolean(phone.cookie) };
}

async function tapFlood() {
  const phone = await pair();
  const socket = await openSocket(phone);
  socket.resume();
  const before = motions();
  const end = Date.now() + 10000;
  let sent = 0;
  while (Date.now() < end) {
    socket.text(sent % 2 ? 'tap sit' : 'tap stand');
    sent++;
    await sleep(+(process.env.TAP_EVERY_MS || 1));
  }
  await sleep(1000);
  const closed = socket.destroyed || socket.readyState !== 'open';
  socket.destroy();
  return { tapsSent: sent, motionTextsAtRobot: motions() - before, closedByDesktop: closed };
}

const attacks = { 'ping-flood': pingFlood, 'shown-trick': shownTrick, churn, lockout, 'tap-flood': tapFlood };
console.log(JSON.stringify({ attack, ...(await attacks[attack]()) }));
process.exit(0);
