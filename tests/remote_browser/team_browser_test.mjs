// SPDX-License-Identifier: MIT
// The phone remote over a team of two stand-in robots in a real browser: the page shows a button per robot,
// thumb-sized in both orientations; a tap on robot 2 and a held walk reach robot 2 only. Saves screenshots.
//   node team_browser_test.mjs PAIRING_ADDRESS ADDRESS1 SIM1_LOG ADDRESS2 SIM2_LOG SHOTS_DIR
import assert from 'node:assert/strict';
import path from 'node:path';
import { motionsIn, sleep, withPhoneBrowser } from './phone_browser.mjs';

const [pairing, firstAddress, firstLog, secondAddress, secondLog, shotsDir] = process.argv.slice(2);
const motions = motionsIn;

async function waitFor(done, limitMs = 3000) {
  const start = performance.now();
  while (!done() && performance.now() - start < limitMs) await sleep(5);
  return done();
}

await withPhoneBrowser(async (context) => {
  const page = await context.newPage();
  await page.goto(pairing);
  await page.waitForFunction(() => document.querySelectorAll('#robots button').length === 2, null,
    { timeout: 10000 });
  const robots = page.locator('#robots button');
  assert.deepEqual(await robots.allTextContents(), ['1  ' + firstAddress, '2  ' + secondAddress],
    'a button per robot, named by number and address');
  assert.ok(await robots.nth(0).evaluate((b) => b.classList.contains('chosen')), 'the first robot at pairing');

  // The chooser's buttons take a thumb, and Stop stays the largest control, in both orientations.
  for (const [name, width, height] of [['portrait', 390, 844], ['landscape', 844, 390]]) {
    await page.setViewportSize({ width, height });
    await sleep(300);
    const sizes = await page.evaluate(() => Array.from(document.querySelectorAll('button'))
      .filter((b) => b.offsetParent !== null)
      .map((b) => ({ id: b.id, robot: b.dataset.robot, width: b.getBoundingClientRect().width,
        height: b.getBoundingClientRect().height })));
    const stop = sizes.find((b) => b.id === 'stop');
    const choices = sizes.filter((b) => b.robot);
    assert.equal(choices.length, 2, `${name}: the chooser shows`);
    assert.ok(choices.every((b) => b.width >= 48 && b.height >= 48), `${name}: thumb-sized robot buttons`);
    assert.ok(sizes.every((b) => b === stop || b.width * b.height < stop.width * stop.height),
      `${name}: Stop is the largest control`);
    await page.screenshot({ path: path.join(shotsDir, `remote-team-${name}.png`) });
  }
  await page.setViewportSize({ width: 390, height: 844 });

  // Robot 2 chosen, a walk held and let go: robot 2 walks and stops, robot 1 hears nothing.
  await robots.nth(1).click();
  await page.waitForFunction(() => document.querySelector('#robots [data-robot="2"]').classList.contains('chosen'));
  const fwd = await page.locator('[data-walk="walk-fwd"]').boundingBox();
  await page.mouse.move(fwd.x + fwd.width / 2, fwd.y + fwd.height / 2);
  await page.mouse.down();
  assert.ok(await waitFor(() => motions(secondLog).length >= 1), 'the walk reaches robot 2');
  await page.waitForFunction(() => /you/.test(document.getElementById('driver').textContent));
  await page.mouse.up();
  assert.ok(await waitFor(() => motions(secondLog).length >= 2), 'the release stops robot 2');
  await sleep(400);
  assert.deepEqual(motions(secondLog), ['PLAY:ACTION:WALK:0:10000', 'PLAY:ACTION:STOP_WALK']);
  assert.deepEqual(motions(firstLog), [], 'robot 1 is not moved');
});
console.log('team: chooser shown, robot 2 driven alone');
