// The chart readouts in Chromium against the stand-in bridge: the data window switched on from its
// toolbar button follows real mouse moves over live bars and shows each bar's prices; a crosshair
// time between two bars shows the earlier bar; a loaded indicator's value at the hovered bar is
// listed; a rebuilt chart is bound again. The open-price
// lines: an H4 line on an M15 chart fetches 40 H4 bars once and draws their newest open; an M15 line
// uses the chart's own newest bar and fetches nothing; W1 is refused; switching a line off removes it.
// (The line of another timeframe is H4 here: the range float asks for D1 bars of its own.) The
// scrolling band: typed in its panel from the "A" menu, placed, dragged, and restored after a reload.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, waitFor, signIn, readJsonLines } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server, so the market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

let host, browser, page, session, trace;

const traced = (type) => readJsonLines(trace).filter((e) => e.type === type);

async function openLive(symbol, tf) {
  await page.evaluate(([s, t]) => window.ZOLT.chart.openSymbol(s, t), [symbol, tf]);
  await waitFor(`live ${symbol} ${tf}`, () => page.evaluate(([s, t]) =>
    window.ZOLT.chart.getSource() === 'live' && window.ZOLT.chart.candlesReadyFor(s, t), [symbol, tf]), 20000);
  await waitFor('no load running', () => page.evaluate(() => !window.ZOLT.chart.isLoadBusy()), 10000);
}

// Page coordinates of bar `back` bars before the newest (its time, prices and x) and a height at
// which the plot itself is under the mouse there (no float or board in the way).
const barAt = (back) => page.evaluate((k) => {
  const bars = window.ZOLT.chart.getCandles();
  const b = bars[bars.length - 1 - k];
  const next = bars[bars.length - k];
  const ts = window.ZOLT.chart.getChart().timeScale();
  const mount = document.getElementById('zoltChartMount');
  const r = mount.getBoundingClientRect();
  const x = r.left + ts.timeToCoordinate(b.time);
  const nextX = next ? r.left + ts.timeToCoordinate(next.time) : null;
  const free = (y) => [x, nextX ?? x].every((px) => mount.contains(document.elementFromPoint(px, y)));
  let y = null;
  for (let f = 0.3; f < 0.8 && y === null; f += 0.02) if (free(r.top + r.height * f)) y = r.top + r.height * f;
  return { bar: b, next, x, nextX, y };
}, back);

// The data window's rows as {label: value}, once it shows the bar opening at `time`.
async function windowFor(time) {
  await waitFor(`the data window on bar ${time}`, () => page.evaluate((t) => {
    const s = window.ZOLT.chartDataWindow.shown();
    return s && s.time === t && !document.getElementById('chartDataWindow').hidden;
  }, time), 5000);
  return page.evaluate(() => Object.fromEntries([...document.querySelectorAll('#chartDataWindow .cdw-row')]
    .map((r) => [r.querySelector('.cdw-label').textContent, r.querySelector('.cdw-value').textContent])));
}

const prices = (bar) => ({ 开: bar.open.toFixed(5), 高: bar.high.toFixed(5), 低: bar.low.toFixed(5), 收: bar.close.toFixed(5) });
const pick = (rows) => ({ 开: rows['开'], 高: rows['高'], 低: rows['低'], 收: rows['收'] });

before(async () => {
  trace = path.join(fs.mkdtempSync('/tmp/zolt-readouts-'), 'bridge-trace.jsonl');
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: trace } });
  session = await openPage(host, '/index.html');
  ({ browser, page } = session);
  await signIn(session, MT5);
  await openLive('EURUSD', 'M15');
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('the data window follows the mouse over live bars, the earlier bar between two', async () => {
  await page.mouse.move(5, 5);
  await page.click('#btnOverlayDataWin');
  assert.equal(await page.getAttribute('#btnOverlayDataWin', 'aria-pressed'), 'true');
  assert.equal(await page.evaluate(() => window.ZOLT.chartDataWindow.isEnabled()), true);

  for (const back of [1, 6, 15]) {
    const at = await barAt(back);
    await page.mouse.move(at.x, at.y, { steps: 4 });
    const rows = await windowFor(at.bar.time);
    assert.deepEqual(pick(rows), prices(at.bar), `bar ${back} back`);
    assert.match(rows['波幅'], /^\d+ pips$/);
  }

  // A point between two bars' coordinates, nearer the earlier one.
  const pair = await barAt(10);
  await page.mouse.move(pair.x + (pair.nextX - pair.x) * 0.4, pair.y, { steps: 3 });
  assert.deepEqual(pick(await windowFor(pair.bar.time)), prices(pair.bar));

  // A crosshair time that no bar opens at: a point of another series half a bar after bar 5 back.
  const mid = await page.evaluate(() => {
    const bars = window.ZOLT.chart.getCandles();
    const b = bars[bars.length - 6];
    const t = b.time + (bars[bars.length - 5].time - b.time) / 2;
    window.__probe = window.ZOLT.chart.getChart().addLineSeries({ lastValueVisible: false, priceLineVisible: false });
    window.__probe.setData([{ time: t, value: b.close }]);
    return t;
  });
  const probe = await page.evaluate((t) => {
    const r = document.getElementById('zoltChartMount').getBoundingClientRect();
    const bars = window.ZOLT.chart.getCandles();
    return { x: r.left + window.ZOLT.chart.getChart().timeScale().timeToCoordinate(t), bar: bars[bars.length - 6] };
  }, mid);
  await page.mouse.move(probe.x, (await barAt(5)).y, { steps: 3 });
  assert.deepEqual(pick(await windowFor(probe.bar.time)), prices(probe.bar));
  await page.evaluate(() => { window.ZOLT.chart.getChart().removeSeries(window.__probe); delete window.__probe; });

  // Off the plot it hides; switched off it stays hidden over the bars.
  await page.mouse.move(5, 5);
  await waitFor('the data window hidden', () => page.evaluate(() => document.getElementById('chartDataWindow').hidden), 5000);
  await page.click('#btnOverlayDataWin');
  assert.equal(await page.getAttribute('#btnOverlayDataWin', 'aria-pressed'), 'false');
  const again = await barAt(3);
  await page.mouse.move(again.x, again.y, { steps: 3 });
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => document.getElementById('chartDataWindow').hidden), true);
  assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('zolt_chart_datawin_v1'))), { enabled: false });
});

test('a loaded indicator is listed at the hovered bar', async () => {
  await page.evaluate(() => window.ZOLT.classicIndicators.openSettings('RSI'));
  await page.click('button:has-text("应用并加载")');
  await page.click('#btnOverlayDataWin');
  const at = await barAt(8);
  await page.mouse.move(at.x, at.y, { steps: 4 });
  const rows = await windowFor(at.bar.time);
  assert.match(rows['RSI #1'] || '', /^\d{1,3}\.\d{2}$/);
  await page.click('#btnOverlayDataWin');
});

test('a rebuilt chart is bound again', async () => {
  await page.click('#btnOverlayDataWin');
  const old = await page.evaluate(() => { window.__oldChart = window.ZOLT.chart.getChart(); return true; });
  assert.ok(old);
  await page.evaluate(() => window.ZOLT.chart.hardRecreate());
  await openLive('EURUSD', 'M15');
  await waitFor('a new chart object', () => page.evaluate(() => window.ZOLT.chart.getChart() !== window.__oldChart), 10000);
  await page.waitForTimeout(600);
  const at = await barAt(4);
  await page.mouse.move(at.x, at.y, { steps: 4 });
  assert.deepEqual(pick(await windowFor(at.bar.time)), prices(at.bar));
  await page.click('#btnOverlayDataWin');
});

test('open-price lines: another timeframe is fetched once, the chart\'s own is not fetched', async () => {
  const fetched = (tf) => traced('get_rate_one').filter((e) => e.timeframe === tf && e.count === 40).length;
  const asked = () => page.evaluate(() => window.ZOLT.openPriceLines.fetchCount());
  const lines = () => page.evaluate(() => window.ZOLT.openPriceLines.lastPaint());
  const before = { h4: fetched('H4'), m15: fetched('M15'), asked: await asked() };

  assert.equal(await page.evaluate(() => window.ZOLT.openPriceLines.toggle('W1')), false);
  assert.equal(await page.evaluate(() => window.ZOLT.openPriceLines.toggle('H4')), true);
  const h4 = await waitFor('the H4 line', async () => (await lines()).find((l) => l.tf === 'H4'), 10000);
  assert.equal(h4.own, false);
  assert.match(h4.label, /^H4 \| [+-]\d+\.\d{5} \| [+-]\d+$/);
  await page.waitForTimeout(2000);            // five passes of the 400 ms loop
  assert.equal(fetched('H4'), before.h4 + 1, 'one fetch of 40 H4 bars reached the bridge');
  assert.equal(await asked(), before.asked + 1);

  assert.equal(await page.evaluate(() => window.ZOLT.openPriceLines.toggle('M15')), true);
  const m15 = await waitFor('the M15 line', async () => (await lines()).find((l) => l.tf === 'M15'), 5000);
  const newest = await page.evaluate(() => { const b = window.ZOLT.chart.getCandles(); return b[b.length - 1]; });
  assert.equal(m15.own, true);
  assert.equal(m15.open, newest.open);
  assert.equal(m15.onScreen, true);
  assert.ok(m15.top >= 2);
  await page.waitForTimeout(1200);
  assert.equal(await asked(), before.asked + 1, 'the chart\'s own timeframe is never fetched');
  assert.equal(fetched('M15'), before.m15);
  assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('zolt_open_price_tfs'))), ['M15', 'H4']);

  assert.equal(await page.evaluate(() => window.ZOLT.openPriceLines.toggle('H4')), false);
  await waitFor('the H4 line gone', async () => !(await lines()).some((l) => l.tf === 'H4'), 5000);
  assert.equal(await page.evaluate(() => window.ZOLT.openPriceLines.toggle('M15')), false);
  await waitFor('no line left', async () => (await lines()).length === 0, 5000);
  assert.equal(fetched('H4'), before.h4 + 1);
});

test('the scrolling band from the "A" menu, dragged and restored after a reload', async () => {
  await page.click('#btnToolAnnotate');
  await page.click('#chartAnnotateMenu [data-entry="scroll"]');
  assert.equal(await page.isVisible('#chartScrollPanel'), true);
  await page.fill('#chartScrollPanel .csp-text', '非农 20:30 <b>公布</b>');
  await page.click('#chartScrollPanel button:has-text("放到图表")');
  assert.equal(await page.isVisible('#chartScrollPanel'), false);
  const texts = () => page.evaluate(() => [...document.querySelectorAll('#chartScrollBand .csb-text')].map((e) => e.textContent));
  assert.deepEqual(await texts(), ['非农 20:30 <b>公布</b>', '非农 20:30 <b>公布</b>'], 'the text twice, as text');
  assert.equal(await page.evaluate(() => document.querySelector('#chartScrollBand b')), null);
  assert.equal(await page.evaluate(() => document.getElementById('btnToolAnnotate').classList.contains('is-scroll-on')), true);

  const placed = await page.locator('#chartScrollBand').boundingBox();
  const box = await page.locator('#chartScrollBand .csb-viewport').boundingBox();
  await page.mouse.move(box.x + 40, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + 140, box.y + box.height / 2 + 60, { steps: 6 });
  await page.mouse.up();
  const moved = await page.locator('#chartScrollBand').boundingBox();
  assert.ok(Math.abs(moved.x - placed.x - 100) <= 2 && Math.abs(moved.y - placed.y - 60) <= 2, 'the band follows the drag');
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('zolt_chart_scroll_v1')));
  assert.equal(stored.on, true);
  assert.equal(stored.text, '非农 20:30 <b>公布</b>');

  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
  await waitFor('the band restored', () => page.isVisible('#chartScrollBand'), 5000);
  assert.deepEqual((await texts())[0], '非农 20:30 <b>公布</b>');
  const restored = await page.locator('#chartScrollBand').boundingBox();
  assert.ok(Math.abs(restored.x - moved.x) <= 2 && Math.abs(restored.y - moved.y) <= 2,
    `restored at ${restored.x},${restored.y}, dragged to ${moved.x},${moved.y}`);
  await page.hover('#chartScrollBand');
  await page.click('#chartScrollBand .csb-close');
  assert.equal(await page.isVisible('#chartScrollBand'), false);
  assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('zolt_chart_scroll_v1')).on), false);
});
