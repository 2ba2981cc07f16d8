// The scrolling price strip in Chromium against the real core and the stand-in broker: it holds
// still while logged out, moves once an account is signed in, holds still while the page is hidden
// and moves again after, keeps moving above another view in front, and holds still once
// the account logs out; a lap takes the strip's speed, in steps. "Moves" is read from the strip
// itself: its animation runs and its offset changes from one reading to the next.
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

// The track's animations and its offset now: {states: [playState...], x}.
const motion = () => page.evaluate(() => {
  const track = document.getElementById('marketTrack');
  const m = new DOMMatrixReadOnly(getComputedStyle(track).transform === 'none' ? undefined : getComputedStyle(track).transform);
  return { states: track.getAnimations().map((a) => a.playState), x: m.m41 };
});

// Two readings a few frames apart.
const twoReadings = async () => {
  const a = await motion();
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(r)))));
  return [a, await motion()];
};

async function moving(what) {
  await waitFor(what, async () => {
    const [a, b] = await twoReadings();
    return b.states.length > 0 && b.states.every((s) => s === 'running') && a.x !== b.x;
  }, 15000);
}

async function still(what) {
  await waitFor(what, async () => (await motion()).states.every((s) => s !== 'running'), 15000);
  // A pause takes hold at the next frame; its promise settles then.
  await page.evaluate(() => Promise.all(document.getElementById('marketTrack').getAnimations().map((a) => a.ready)));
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

  // A lap is one set's width at 48 px a second (30 s at least), in four steps a second.
  const lap = await page.evaluate(() => {
    const track = document.getElementById('marketTrack');
    const timing = track.getAnimations()[0].effect.getComputedTiming();
    return { width: track.querySelector('.mq-set').getBoundingClientRect().width, ms: timing.duration, easing: getComputedStyle(track).animationTimingFunction };
  });
  const seconds = Math.max(30, lap.width / 48);
  assert.ok(Math.abs(lap.ms - seconds * 1000) < 1, JSON.stringify(lap));
  assert.match(lap.easing, new RegExp(`^steps\\(${Math.round(seconds * 4)}(, end)?\\)$`), JSON.stringify(lap));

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
