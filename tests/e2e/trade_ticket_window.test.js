// The order ticket's window in Chromium at 1440 x 900: dragged by its head and zoomed with "+", it
// stays whole inside the viewport, so its "+" and "×" can still be clicked; reopened in a smaller
// window, the place it was dragged to is brought back inside as well. No account is needed for any of it.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage, waitFor } = require('./harness');

let host, browser, page;

const box = () => page.$eval('#tradePanelWindow', (w) => { const r = w.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width }; });
const viewport = () => page.evaluate(() => ({ width: window.innerWidth, height: window.innerHeight }));

// Whether a click at the middle of the element lands on it (nothing over it, not off screen).
const hittable = (sel) => page.$eval(sel, (n) => {
  const r = n.getBoundingClientRect();
  const x = r.left + r.width / 2, y = r.top + r.height / 2;
  if (x < 0 || y < 0 || x >= window.innerWidth || y >= window.innerHeight) return false;
  const hit = document.elementFromPoint(x, y);
  return !!hit && (hit === n || n.contains(hit));
});

// Drags the ticket by its head (the symbol in it) in ten steps.
async function dragHead(dx, dy) {
  const grip = await page.$eval('#tradeSymbol', (n) => { const r = n.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; });
  await page.mouse.move(grip.x, grip.y);
  await page.mouse.down();
  for (let i = 1; i <= 10; i++) await page.mouse.move(grip.x + (dx * i) / 10, grip.y + (dy * i) / 10);
  await page.mouse.up();
}

async function assertInside(what) {
  const b = await box();
  const v = await viewport();
  assert.ok(b.left >= 0 && b.top >= 0 && b.right <= v.width && b.bottom <= v.height,
    `${what}: the window ${JSON.stringify(b)} lies inside ${v.width} x ${v.height}`);
  for (const sel of ['#tradeZoomIn', '#tradeCloseBtn']) assert.ok(await hittable(sel), `${what}: ${sel} can be clicked`);
}

before(async () => {
  host = await startTestHost();
  ({ browser, page } = await openPage(host, '/index.html', { viewport: { width: 1440, height: 900 } }));
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('dragged 230 px left and zoomed to 130 %, the ticket stays whole in the window; "+" and "×" still work', async () => {
  await page.keyboard.press('F9');
  await page.waitForSelector('#tradePanelWindow', { state: 'visible' });
  const start = await box();
  await dragHead(-230, 0);
  const dragged = await box();
  assert.ok(Math.abs(dragged.left - (start.left - 230)) <= 1, `the drag moved the window 230 px: ${start.left} -> ${dragged.left}`);

  for (let i = 0; i < 6; i++) {
    await page.click('#tradeZoomIn');
    await assertInside(`after "+" number ${i + 1}`);
  }
  assert.equal(await page.textContent('#tradeZoomText'), '130%');
  assert.ok((await box()).width > start.width * 1.25, 'the window is drawn larger');
  await page.click('#tradeZoomIn');
  assert.equal(await page.textContent('#tradeZoomText'), '130%', 'the zoom stops at 130 %');
  await assertInside('at the zoom limit');

  await page.click('#tradeCloseBtn');
  await waitFor('the ticket closed by its ×', async () => !(await page.isVisible('#tradePanelWindow')), 5000);
});

test('reopened in a smaller window, the place it was dragged to is brought inside it', async () => {
  if (!(await page.isVisible('#tradePanelWindow'))) await page.keyboard.press('F9');
  await page.waitForSelector('#tradePanelWindow', { state: 'visible' });
  await dragHead(400, 300);                      // to the bottom right corner, as far as it goes
  await assertInside('dragged to the corner');
  const zoom = await page.textContent('#tradeZoomText');
  await page.keyboard.press('Escape');
  await waitFor('the ticket closed by Escape', async () => !(await page.isVisible('#tradePanelWindow')), 5000);

  await page.setViewportSize({ width: 1000, height: 700 });
  await page.keyboard.press('F9');
  await page.waitForSelector('#tradePanelWindow', { state: 'visible' });
  assert.equal(await page.textContent('#tradeZoomText'), zoom, 'the zoom is kept');
  await assertInside('reopened at 1000 x 700');
  await page.click('#tradeZoomOut');
  await assertInside('after "−"');
});
