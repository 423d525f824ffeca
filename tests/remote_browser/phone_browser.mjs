// SPDX-License-Identifier: MIT
// What the browser runs share: Debian's Chromium as a phone (a fresh profile, phone-sized, nothing fetched
// from outside), and the motion texts a stand-in robot's log holds.
import { chromium } from 'playwright-core';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The robot's log tags each text with its connection ("#2 > PLAY:ACTION:..."); the motion texts alone.
export const motionsIn = (log) => fs.readFileSync(log, 'utf8')
  .split('\n')
  .map((line) => line.replace(/^#\d+ > /, ''))
  .filter((line) => line.startsWith('PLAY:ACTION:'));

// Runs use(context) in a phone-sized browser, then closes it and removes its profile.
export async function withPhoneBrowser(use) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velkaro-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: { width: 390, height: 844 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    return await use(context);
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}
