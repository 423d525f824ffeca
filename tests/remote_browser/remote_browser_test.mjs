// SPDX-License-Identifier: MIT
// The phone remote in a real browser: Debian's Chromium on a phone-sized page, against velkaro and its
// stand-in robot, over loopback only. Prints the latency figures; saves the page's screenshots.
//   node remote_browser_test.mjs PAIRING_ADDRESS SIM_LOG FRAMES_DIR SHOTS_DIR OTHER_ORIGIN_PORT
import { chromium } from 'playwright-core';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const [pairing, simLog, framesDir, shotsDir, otherPort] = process.argv.slice(2);
const origin = new URL(pairing).origin;
const host = new URL(pairing).hostname;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The robot's log tags each text with its connection ("#2 > PLAY:ACTION:..."); the texts alone.
function motions() {
  return fs.readFileSync(simLog, 'utf8')
    .split('\n')
    .map((line) => line.replace(/^#\d+ > /, ''))
    .filter((line) => line.startsWith('PLAY:ACTION:'));
}

// Polls the robot's log every millisecond until it holds more than count motions; when, in ms since start.
async function waitForMotion(count, start, limitMs = 3000) {
  for (;;) {
    const now = performance.now();
    if (motions().length > count) return now - start;
    if (now - start > limitMs) return Infinity;
    await sleep(1);
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function readPpm(file) {
  const bytes = fs.readFileSync(file);
  const header = bytes.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/);
  assert.ok(header, 'a binary PPM');
  return { width: +header[1], height: +header[2], pixels: bytes.subarray(header[0].length) };
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velkaro-chromium-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  viewport: { width: 390, height: 844 },
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const figures = {};
try {
  // ---- Pairing, then the live picture, compared with the stand-in robot's own.
  const page = await context.newPage();
  await page.goto(pairing);
  assert.equal(page.url(), origin + '/', 'pairing sends the phone to the page');
  await page.waitForFunction(() => window.velkaroShown.length >= 4, null, { timeout: 10000 });
  assert.equal(await page.textContent('#link'), 'Live');
  const canvas = await page.evaluate(() => {
    const c = document.getElementById('picture');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  });
  const frames = fs.readdirSync(framesDir).filter((name) => name.endsWith('.ppm')).sort();
  assert.ok(frames.length > 0, 'the robot served frames');
  const ppm = readPpm(path.join(framesDir, frames[frames.length - 1]));
  assert.equal(ppm.width * ppm.height * 4, canvas.length);
  let error = 0;
  for (let i = 0, j = 0; i < canvas.length; i += 4, j += 3)
    for (let k = 0; k < 3; k++) error += Math.abs(canvas[i + k] - ppm.pixels[j + k]);
  figures.pictureMeanError = error / (ppm.width * ppm.height * 3);
  // The robot's 5-bit YUV and the JPEG both round: a few levels on average, far below a wrong picture's.
  assert.ok(figures.pictureMeanError < 12, `picture differs by ${figures.pictureMeanError} on average`);

  await page.screenshot({ path: path.join(shotsDir, 'remote-portrait.png') });
  await page.setViewportSize({ width: 844, height: 390 });
  await sleep(300);
  await page.screenshot({ path: path.join(shotsDir, 'remote-landscape.png') });
  await page.setViewportSize({ width: 390, height: 844 });

  // ---- Hold Fwd for a second: the walk, then one stop on release.
  const fwd = page.locator('[data-walk="walk-fwd"]');
  const box = await fwd.boundingBox();
  assert.ok(box.width >= 48 && box.height >= 48, 'thumb-sized buttons');
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  let before = motions().length;
  await page.mouse.down();
  await sleep(1000);
  assert.deepEqual(motions().slice(before), ['PLAY:ACTION:WALK:0:10000'], 'held, it walks and keeps walking');
  await page.mouse.up();
  await waitForMotion(before + 1, performance.now());
  await sleep(400);
  assert.deepEqual(motions().slice(before), ['PLAY:ACTION:WALK:0:10000', 'PLAY:ACTION:STOP_WALK'],
    'released, one stop');

  // ---- From a button pressed to the text on the robot's socket.
  const press = [];
  for (let i = 0; i < 15; i++) {
    before = motions().length;
    const start = performance.now();
    await page.mouse.down();
    press.push(await waitForMotion(before, start));
    await page.mouse.up();
    await waitForMotion(before + 1, performance.now());
    await sleep(50);
  }
  figures.buttonToRobotMs = { median: median(press), worst: Math.max(...press) };

  // ---- From a picture decoded on the desktop to the same picture on the canvas.
  const shown = await page.evaluate(() => window.velkaroShown.map((entry) => entry.latency));
  figures.pictureToCanvasMs = { median: median(shown), worst: Math.max(...shown), pictures: shown.length };

  // ---- Hold Fwd and close the page: one stop within a second.
  before = motions().length;
  await page.mouse.down();
  assert.notEqual(await waitForMotion(before, performance.now()), Infinity);
  const closed = performance.now();
  await page.close();
  figures.closeToStopMs = await waitForMotion(before + 1, closed);
  assert.ok(figures.closeToStopMs < 1000, `stop ${figures.closeToStopMs} ms after the page closed`);
  await sleep(400);
  assert.deepEqual(motions().slice(before), ['PLAY:ACTION:WALK:0:10000', 'PLAY:ACTION:STOP_WALK']);

  // ---- A scripted client holds Fwd, then stops repeating without letting go: one stop within 0.8 s.
  const scripted = await context.newPage();
  await scripted.goto(origin + '/');
  before = motions().length;
  const lastRepeat = await scripted.evaluate(() => new Promise((resolve) => {
    const socket = new WebSocket('ws://' + location.host + '/ws');
    window.velkaroKeep = socket;
    socket.onopen = () => {
      socket.send('down walk-fwd');
      let repeats = 0;
      const timer = setInterval(() => {
        socket.send('held walk-fwd');
        if (++repeats === 3) { clearInterval(timer); resolve(Date.now()); }
      }, 200);
    };
  }));
  const silenceStart = performance.now() - (Date.now() - lastRepeat);
  figures.silenceToStopMs = await waitForMotion(before + 1, silenceStart);
  assert.ok(figures.silenceToStopMs < 800 + 200, `stop ${figures.silenceToStopMs} ms after the last repeat`);
  assert.ok(figures.silenceToStopMs >= 550, 'not before the repeats stopped for 600 ms');
  await sleep(400);
  assert.deepEqual(motions().slice(before), ['PLAY:ACTION:WALK:0:10000', 'PLAY:ACTION:STOP_WALK']);
  await scripted.close();

  // ---- A page on another origin (same host, another port) is refused the WebSocket.
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end('<!DOCTYPE html><title>other</title>');
  });
  await new Promise((resolve) => server.listen(+otherPort, host, resolve));
  const other = await context.newPage();
  await other.goto(`http://${host}:${otherPort}/`);
  const outcome = await other.evaluate((target) => new Promise((resolve) => {
    const socket = new WebSocket(target);
    socket.onopen = () => resolve('open');
    socket.onclose = () => resolve('closed');
  }), origin.replace('http:', 'ws:') + '/ws');
  assert.equal(outcome, 'closed', 'another origin never opens the socket');
  server.close();
} finally {
  await context.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
console.log(JSON.stringify(figures));
