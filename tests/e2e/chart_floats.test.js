// The chart floats in Chromium against the real core and the stand-in bridge, its clock scripted
// and frozen at Wednesday 22:33:40 on the server (20:33:40 UTC, the server keeping UTC+2 in
// winter): the countdown follows the server's clock on M5 (01:20) and on D1 (01:26:20, not the
// 03:26:20 UTC would give), and so does the big clock; the toolbar's float buttons show and hide
// their floats; a float dragged by the mouse keeps its place across a reload, where a stored place
// or colour no style may take gives way to the default.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage, waitFor, signIn } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
const SIM_NOW = String(Date.UTC(2026, 11, 16, 20, 33, 40) / 1000);

let host, browser, page, ctx;

const seconds = (text) => text.split(':').map(Number).reduce((s, n) => s * 60 + n, 0);
const countdown = () => page.evaluate(() => ({
  text: document.querySelector('#chartCountdownFace .cf-clock')?.textContent || '',
  tf: document.querySelector('#chartCountdownFace .cf-tf')?.textContent || '',
}));

async function openChart(tf) {
  await page.evaluate((t) => window.ZOLT.chart.openSymbol('EURUSD', t), tf);
  await waitFor(`an EURUSD ${tf} chart with a server clock`, () => page.evaluate((t) =>
    window.ZOLT.chart.getSymbol() === 'EURUSD' && window.ZOLT.chart.getTimeframe() === t
      && window.ZOLT.chart.getCandles().length > 0 && Number.isFinite(window.ZOLT.mtClock.nowMs()), tf), 20000);
}

before(async () => {
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0' } });
  ctx = await openPage(host, '/index.html');
  ({ browser, page } = ctx);
  await signIn(ctx, MT5);
  await openChart('M5');
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('the countdown counts to the close of the server\'s bar on M5 and D1', async () => {
  // The frozen server clock reads 22:33:40 at each reply; the page's clock runs on between replies,
  // so the countdown reads at most a few seconds less than the scripted figure.
  const want = [['M5', '01:20'], ['D1', '01:26:20']];
  for (const [tf, text] of want) {
    if (tf !== 'M5') await openChart(tf);
    const got = await waitFor(`the ${tf} countdown`, async () => {
      const c = await countdown();
      return c.tf === tf && c.text ? c : null;
    });
    const lag = seconds(text) - seconds(got.text);
    assert.ok(lag >= 0 && lag <= 15, `${tf}: ${got.text} where the server clock gives ${text}`);
    assert.equal(got.text.length, text.length, `${tf} uses the ${text.length > 5 ? 'long' : 'short'} form`);
  }
  await openChart('M5');
  // The big clock in its market mode reads the server's wall clock too.
  await page.evaluate(() => window.ZOLT.overlays.setBigTimeVisible(true));
  const clock = await waitFor('the big clock', () => page.evaluate(() => {
    const t = document.querySelector('#chartBigTimeFloat .big-value').textContent;
    return /^\d\d:\d\d:\d\d$/.test(t) ? t : null;
  }));
  assert.ok(seconds(clock) - seconds('22:33:40') >= 0 && seconds(clock) - seconds('22:33:40') <= 15, `the big clock reads ${clock}`);
  await page.evaluate(() => window.ZOLT.overlays.setBigTimeVisible(false));
});

test('the toolbar\'s float buttons show and hide their floats', async () => {
  const cases = [
    ['#btnOverlayCountdown', '#chartCountdownFloat', true],
    ['#btnOverlayPnl', '#chartPnlFloat', true],
    ['#btnOverlayRange', '#chartRangeFloat', true],
    ['#btnOverlayPrice', '#chartPriceFloat', false],
  ];
  const state = (btn, float) => page.evaluate(([b, f]) => ({
    shown: !document.querySelector(f).hidden && document.querySelector(f).getBoundingClientRect().width > 0,
    pressed: document.querySelector(b).getAttribute('aria-pressed'),
    active: document.querySelector(b).classList.contains('active'),
  }), [btn, float]);
  for (const [btn, float, initially] of cases) {
    assert.deepEqual(await state(btn, float), { shown: initially, pressed: String(initially), active: initially }, `${float} at start`);
    await page.click(btn);
    assert.deepEqual(await state(btn, float), { shown: !initially, pressed: String(!initially), active: !initially }, `${float} after a click`);
    await page.click(btn);
    assert.deepEqual(await state(btn, float), { shown: initially, pressed: String(initially), active: initially }, `${float} after two clicks`);
  }
  // The big price shows the chart's price with the symbol's digits.
  await page.click('#btnOverlayPrice');
  const big = await waitFor('the big price', () => page.evaluate(() => {
    const t = document.querySelector('#chartPriceFloat .big-value').textContent;
    return /^\d\.\d{5}$/.test(t) ? t : null;
  }));
  assert.ok(big);
  // Placed by percentages, the big price is never clamped or moved by a relayout.
  await page.setViewportSize({ width: 1100, height: 700 });
  await page.waitForTimeout(400);
  assert.deepEqual(await page.$eval('#chartPriceFloat', (el) => [el.style.left, el.style.top]), ['42%', '38%']);
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.waitForTimeout(400);
  await page.click('#btnOverlayPrice');
});

test('a float dragged by the mouse keeps its place across a reload; bad stored values take the defaults', async () => {
  const box = () => page.evaluate(() => {
    const r = document.getElementById('chartRangeFloat').getBoundingClientRect();
    return { x: Math.round(r.left), y: Math.round(r.top) };
  });
  const start = await box();
  const title = await page.$('#chartRangeFloat .chart-ovl-title');
  const t = await title.boundingBox();
  const x0 = t.x + 10, y0 = t.y + t.height / 2;
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  for (let i = 1; i <= 10; i++) await page.mouse.move(x0 + 22 * i, y0 - 12 * i);
  await page.mouse.up();
  const moved = await box();
  assert.ok(Math.abs(moved.x - start.x - 220) <= 2 && Math.abs(moved.y - start.y + 120) <= 2,
    `dragged by (220, -120) from ${JSON.stringify(start)} to ${JSON.stringify(moved)}`);
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('zolt_chart_overlays_v6')).range);
  assert.match(stored.left, /^\d+(\.\d+)?px$/);
  assert.match(stored.top, /^\d+(\.\d+)?px$/);

  // Beside it, values no style may take: a place that is not pixels or a percentage, a colour name.
  await page.evaluate(() => {
    const r = JSON.parse(localStorage.getItem('zolt_chart_overlays_v6'));
    Object.assign(r, { priceVisible: true, bigEquityVisible: true, bigEquityColor: 'red', price: { left: 'calc(100% - 1px)', top: '10px' } });
    localStorage.setItem('zolt_chart_overlays_v6', JSON.stringify(r));
  });

  await signIn(ctx, MT5);                        // reloads the page and logs in again
  await openChart('M5');
  await page.waitForTimeout(400);               // past the relayouts at 80 and 300 ms
  const after = await box();
  assert.ok(Math.abs(after.x - moved.x) <= 1 && Math.abs(after.y - moved.y) <= 1,
    `after the reload at ${JSON.stringify(after)}, dropped at ${JSON.stringify(moved)}`);
  assert.deepEqual(await page.evaluate(() => [
    document.getElementById('chartPriceFloat').style.left, document.getElementById('chartPriceFloat').style.top,
    document.getElementById('chartBigEquityFloat').style.getPropertyValue('--big-color'),
  ]), ['42%', '38%', '#E8ECF3']);
});
