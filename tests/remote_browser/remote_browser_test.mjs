// SPDX-License-Identifier: MIT
// The phone remote in a real browser: Debian's Chromium on a phone-sized page, against velkaro and its
// stand-in robot, over loopback only: pairing from the secret after the address's '#', the page's HMAC against
// RFC 4231's vectors, a cross-site page's requests, a refused press, a session that is gone. Prints the latency
// figures; saves the page's screenshots.
//   node remote_browser_test.mjs PAIRING_ADDRESS SIM_LOG FRAMES_DIR SHOTS_DIR OTHER_ORIGIN_PORT
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { motionsIn, sleep, withPhoneBrowser } from './phone_browser.mjs';

const [pairing, simLog, framesDir, shotsDir, otherPort] = process.argv.slice(2);
const origin = new URL(pairing).origin;
const host = new URL(pairing).hostname;
const motions = () => motionsIn(simLog);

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

const figures = {};
await withPhoneBrowser(async (context) => {
  // ---- Pairing, then the live picture, compared with the stand-in robot's own.
  // Another site the phone visits first sends requests at the remote (no-cors, as any page may): they are refused
  // uncounted, and the owner's pairing still works.
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end('<!DOCTYPE html><title>other</title>');
  });
  await new Promise((resolve) => server.listen(+otherPort, host, resolve));
  const other = await context.newPage();
  await other.goto(`http://${host}:${otherPort}/`);
  await other.evaluate(async (target) => {
    for (let i = 0; i < 15; i++)
      await fetch(target + '/pair?code=' + i, { mode: 'no-cors', credentials: 'include' }).catch(() => {});
  }, origin);

  const page = await context.newPage();
  await page.goto(pairing);
  assert.equal(page.url(), origin + '/', 'the secret leaves the address bar');
  assert.ok(!(await page.evaluate(() => location.href)).includes('#'));

  // The page's HMAC-SHA-256 against RFC 4231's test cases (case 5: the first 128 bits).
  const rfc4231 = [
    ['0b'.repeat(20), '4869205468657265', 'b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7'],
    ['4a656665', '7768617420646f2079612077616e7420666f72206e6f7468696e673f',
      '5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843'],
    ['aa'.repeat(20), 'dd'.repeat(50), '773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe'],
    ['0102030405060708090a0b0c0d0e0f10111213141516171819', 'cd'.repeat(50),
      '82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b'],
    ['0c'.repeat(20), Buffer.from('Test With Truncation').toString('hex'), 'a3b6167473100ee06e0c796c2955552b'],
    ['aa'.repeat(131), Buffer.from('Test Using Larger Than Block-Size Key - Hash Key First').toString('hex'),
      '60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54'],
    ['aa'.repeat(131), Buffer.from('This is a test using a larger than block-size key and a larger than block-size data.' +
      ' The key needs to be hashed before being used by the HMAC algorithm.').toString('hex'),
      '9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2'],
  ];
  for (const [index, [key, data, tag]] of rfc4231.entries()) {
    const got = await page.evaluate(([k, d]) => window.velkaroHmac(k, d), [key, data]);
    assert.equal(got.slice(0, tag.length), tag, `RFC 4231 test case ${index + 1}`);
  }
  await page.waitForFunction(() => window.velkaroShown.length >= 4, null, { timeout: 10000 });
  assert.equal(await page.textContent('#link'), 'Live');
  assert.ok(!(await page.locator('#robots').isVisible()), 'one robot: no robot to choose');
  assert.equal(await page.locator('#robots button').count(), 0);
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

  // Stop is the largest control, and the picture never covers the status line, in both orientations.
  for (const [name, width, height] of [['portrait', 390, 844], ['landscape', 844, 390]]) {
    await page.setViewportSize({ width, height });
    await sleep(300);
    const sizes = await page.evaluate(() => Array.from(document.querySelectorAll('button'))
      .filter((b) => b.offsetParent !== null)
      .map((b) => ({ id: b.id, area: b.getBoundingClientRect().width * b.getBoundingClientRect().height })));
    const stop = sizes.find((b) => b.id === 'stop');
    assert.ok(sizes.every((b) => b === stop || b.area < stop.area), `${name}: Stop is the largest control`);
    const picture = await page.locator('#picture').boundingBox(), status = await page.locator('#status').boundingBox();
    assert.ok(picture.y + picture.height <= status.y + 0.5 || picture.x + picture.width <= status.x + 0.5 ||
      status.y + status.height <= picture.y, `${name}: the picture stays off the status line`);
    await page.screenshot({ path: path.join(shotsDir, `remote-${name}.png`) });
  }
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
    await sleep(150); // a phone's motions reach the robot about ten a second
  }
  figures.buttonToRobotMs = { median: median(press), worst: Math.max(...press) };

  // ---- From a picture decoded on the desktop to the same picture on the canvas.
  const shown = await page.evaluate(() => window.velkaroShown.map((entry) => entry.latency));
  figures.pictureToCanvasMs = { median: median(shown), worst: Math.max(...shown), pictures: shown.length };

  // ---- Taps faster than the motion pace: the button shows the refusal instead of lighting up.
  const sit = page.locator('[data-tap="stand"]');
  for (let i = 0; i < 8; i++) await sit.dispatchEvent('pointerdown');
  await page.waitForFunction(() => document.querySelector('[data-tap="stand"]').classList.contains('refused'));
  assert.equal(await sit.textContent(), 'too fast');
  await page.waitForFunction(() => document.querySelector('[data-tap="stand"]').textContent === 'Stand', null,
    { timeout: 3000 });

  const keyHex = await page.evaluate(() => sessionStorage.getItem('velkaroKey'));
  const counterThen = +(await page.evaluate(() => sessionStorage.getItem('velkaroCounter')));
  assert.match(keyHex, /^[0-9a-f]{64}$/, 'the signing key is kept in the session storage');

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
  assert.ok(await scripted.evaluate(() => document.body.classList.contains('expired')),
    'a tab without the signing key says so and opens no socket');
  assert.match(await scripted.textContent('#lost'), /scan the code again/);
  const lastRepeat = await scripted.evaluate(([keyHex, start]) => new Promise((resolve) => {
    let counter = start;
    const bytes = (text) => Array.from(new TextEncoder().encode(text), (b) => b.toString(16).padStart(2, '0')).join('');
    const signed = (text) => { counter += 1; return counter + ' ' + window.velkaroHmac(keyHex, bytes(counter + ' ' + text)) + ' ' + text; };
    const socket = new WebSocket('ws://' + location.host + '/ws');
    window.velkaroKeep = socket;
    socket.onopen = () => {
      socket.send(signed('down walk-fwd'));
      let repeats = 0;
      const timer = setInterval(() => {
        socket.send(signed('held walk-fwd'));
        if (++repeats === 3) { clearInterval(timer); resolve(Date.now()); }
      }, 200);
    };
  }), [keyHex, counterThen + 1000]);
  const silenceStart = performance.now() - (Date.now() - lastRepeat);
  figures.silenceToStopMs = await waitForMotion(before + 1, silenceStart);
  assert.ok(figures.silenceToStopMs < 800 + 200, `stop ${figures.silenceToStopMs} ms after the last repeat`);
  assert.ok(figures.silenceToStopMs >= 550, 'not before the repeats stopped for 600 ms');
  await sleep(400);
  assert.deepEqual(motions().slice(before), ['PLAY:ACTION:WALK:0:10000', 'PLAY:ACTION:STOP_WALK']);
  await scripted.close();

  // ---- A page on another origin (same host, another port) is refused the WebSocket.
  const outcome = await other.evaluate((target) => new Promise((resolve) => {
    const socket = new WebSocket(target);
    socket.onopen = () => resolve('open');
    socket.onclose = () => resolve('closed');
  }), origin.replace('http:', 'ws:') + '/ws');
  assert.equal(outcome, 'closed', 'another origin never opens the socket');
  server.close();
});
console.log(JSON.stringify(figures));
