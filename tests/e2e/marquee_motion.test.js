// The scrolling price strip in Chromium against the real core and the stand-in broker: it holds
// still while logged out, moves once an account is signed in, holds still while the page is hidden
// and moves again after, keeps moving above another view in front, and holds still once
// the account logs out; it goes at the strip's speed, in whole-pixel steps. "Moves" is read from
// the strip itself: its offset changes from one reading to the next.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage, signIn, waitFor } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server, so every market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

let host, browser, page, bootQuiet;

before(async () => {
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0' } });
  ({ browser, page, bootQuiet } = await openPage(host, '/index.html'));
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
  // The pointer away from the strip: it pauses under the pointer by design.
  await page.mouse.move(700, 600);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

// The track's offset now, the page's clock beside it, and whether the module says it moves.
const motion = () => page.evaluate(() => {
  const track = document.getElementById('marketTrack');
  const t = getComputedStyle(track).transform;
  return { x: new DOMMatrixReadOnly(t === 'none' ? undefined : t).m41, at: Date.now(),
    moving: track.closest('.market-marquee').classList.contains('is-moving') };
});

// Two readings more than a step apart (a step comes at least every 300 ms while it moves).
const twoReadings = async () => {
  const a = await motion();
  await page.waitForTimeout(450);
  return [a, await motion()];
};

async function moving(what) {
  await waitFor(what, async () => {
    const [a, b] = await twoReadings();
    return b.moving && a.x !== b.x;
  }, 15000);
}

async function still(what) {
  await waitFor(what, async () => !(await motion()).moving, 15000);
  const [a, b] = await twoReadings();
  assert.equal(b.x, a.x, `${what}: the strip does not move`);
}

async function setHidden(hidden) {
  await page.evaluate((on) => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (on ? 'hidden' : 'visible') });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => on });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

test('the strip moves only while an account is signed in, the page is shown and the chart is in front', async () => {
  await page.waitForSelector('.market-marquee.is-scroll #marketTrack .mq-item');
  await still('logged out');
  assert.equal((await motion()).x, 0, 'logged out it stands at its start');

  await signIn({ page, bootQuiet }, MT5);
  await page.mouse.move(700, 600);
  await moving('signed in, the chart in front');

  // One set's width a lap at 48 px a second (30 s at least), in whole-pixel steps: over 3 s of the
  // page's clock it goes that far, give or take the time one step may lag its reading (1 s here).
  const width = await page.evaluate(() => document.querySelector('#marketTrack .mq-set').getBoundingClientRect().width);
  const speed = width / Math.max(30, width / 48);
  const a = await motion();
  await page.waitForTimeout(3000);
  const b = await motion();
  const went = ((a.x - b.x) % width + width) % width;
  assert.ok(Number.isInteger(a.x) && Number.isInteger(b.x), JSON.stringify([a, b]));
  assert.ok(Math.abs(went - speed * (b.at - a.at) / 1000) <= speed, JSON.stringify({ a, b, went, speed, width }));

  await setHidden(true);
  await still('the page hidden');
  await setHidden(false);
  await moving('the page shown again');

  await page.click('#btnNavPositions');
  await page.waitForSelector('#positionsBook', { state: 'visible' });
  await moving('the positions view in front, the strip above it');
  await page.click('#btnNavPositions');
  await page.waitForSelector('#positionsBook', { state: 'hidden' });
  await page.mouse.move(700, 600);
  await moving('back on the chart');

  if (!(await page.isVisible('#userDropdown'))) await page.click('#userMenuBtn');
  await page.click('#menuLogout');
  await page.mouse.move(700, 600);
  await still('logged out again');
});
