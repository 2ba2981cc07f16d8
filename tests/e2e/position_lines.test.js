// The chart's pending-order lines in Chromium against the real core and the stand-in bridge, dragged
// with the mouse as a trader would and counted in the stand-in's request trace: dragging a BUY LIMIT
// sends one order_modify that moves its price and both stops by the same distance; a press that
// stays in the dead zone, and a drag worth less than half a point, send nothing; a modify the broker
// refuses puts the line back where it was.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, waitFor, signIn, readJsonLines } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server, so the forex market is open whatever today is; the clock
// stands still, so the quote does too.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);
const REFUSAL = 'modify refused by the dealer';
const FAULTS = `order_modify#2:error=${REFUSAL}`;
const SYMBOL = 'EURUSD';

let host, browser, page, trace, order;

const traced = (type) => readJsonLines(trace).filter((e) => e.type === type);
const at5 = (v) => Number(Number(v).toFixed(5));

// The line's row on the screen and a point in the middle of the plot.
function lineSpot(ticket, kind) {
  return page.evaluate(([t, k]) => {
    const line = window.ZOLT.positionLines.getLines().find((l) => l.source === 'pending' && l.ticket === t && l.kind === k);
    if (!line) return null;
    const y = window.ZOLT.chart.getCandleSeries().priceToCoordinate(line.price);
    const r = document.getElementById('zoltChartMount').getBoundingClientRect();
    const axis = window.ZOLT.chart.getPlotInsets().right;
    return { price: line.price, x: r.left + (r.width - axis) / 2, y: r.top + y };
  }, [ticket, kind]);
}

async function drag(spot, dy, { back = false } = {}) {
  await page.mouse.move(spot.x, spot.y);
  await page.mouse.down();
  await page.mouse.move(spot.x, spot.y + dy, { steps: 8 });
  if (back) await page.mouse.move(spot.x, spot.y, { steps: 8 });
  await page.mouse.up();
}

const pendingRow = (ticket) => page.evaluate((t) => window.ZOLT.positions.getPending().find((o) => o.ticket === t) || null, ticket);
const toastText = () => page.$eval('#chartToast', (n) => n.textContent);

before(async () => {
  trace = path.join(fs.mkdtempSync('/tmp/zolt-lines-'), 'bridge-trace.jsonl');
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: trace, ZOLT_SIM_FAULTS: FAULTS } });
  const opened = await openPage(host, '/index.html');
  ({ browser, page } = opened);
  await signIn(opened, MT5);                     // the lines are drawn on the chart the boot leaves standing
  await page.evaluate((s) => window.ZOLT.chart.openSymbol(s, 'M15'), SYMBOL);
  await waitFor(`a real ${SYMBOL} quote`, () => page.evaluate((s) => {
    const c = window.ZOLT.chart;
    return c.getSymbol() === s && c.getBid() > 0 && c.getAsk() > c.getBid() && c.candlesReadyFor(s, 'M15');
  }, SYMBOL), 20000);

  // A BUY LIMIT 80 px under the ask, its stop 80 px further down and its target 40 px over the ask.
  order = await page.evaluate(async (s) => {
    const c = window.ZOLT.chart;
    const series = c.getCandleSeries();
    const yAsk = series.priceToCoordinate(c.getAsk());
    const px = (y) => Number(series.coordinateToPrice(y).toFixed(5));
    const want = { price: px(yAsk + 80), sl: px(yAsk + 160), tp: px(yAsk - 40) };
    const plotBottom = document.getElementById('zoltChartMount').clientHeight - c.getPlotInsets().bottom;
    if (yAsk - 40 < 0 || yAsk + 160 > plotBottom) return { error: `the ask sits at y=${yAsk} of ${plotBottom}` };
    const reply = await window.ZOLT.mt.orderSend({ symbol: s, volume: 0.1, side: 'buy', orderType: 'BUY_LIMIT', ...want, comment: 'ZOLT_TEST' });
    if (!reply || reply.ok !== true) return { error: JSON.stringify(reply) };
    await window.ZOLT.positions.syncPendingFromMt();
    return { ticket: reply.data.ticket, ...want };
  }, SYMBOL);
  assert.ok(!order.error, order.error);
  await waitFor('the order\'s three lines', async () => (await lineSpot(order.ticket, 'pending')) && (await lineSpot(order.ticket, 'sl'))
    && (await lineSpot(order.ticket, 'tp')), 8000);
  // Drags are refused until the broker's figures for the symbol are in.
  await waitFor('the broker\'s figures for the symbol', () => page.evaluate((s) => window.ZOLT.priceSpec.hasBrokerSpec(s), SYMBOL), 8000);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('dragging the BUY LIMIT line down sends one order_modify moving its price and stops alike', async () => {
  const spot = await lineSpot(order.ticket, 'pending');
  await drag(spot, 40);
  await waitFor('an order_modify', () => traced('order_modify').length >= 1, 8000);
  await page.waitForTimeout(800);
  const sent = traced('order_modify');
  assert.equal(sent.length, 1, 'one modify for one drag');
  const m = sent[0];
  assert.equal(m.ticket, order.ticket);
  assert.equal(m.orderType, 'BUY_LIMIT');
  const moved = at5(m.price - order.price);
  assert.ok(moved < 0, `the price moved down (${moved})`);
  assert.equal(at5(m.sl - order.sl), moved, 'the stop moved by the same distance');
  assert.equal(at5(m.tp - order.tp), moved, 'the target moved by the same distance');
  assert.match(await toastText(), new RegExp(`^#${order.ticket} 挂单价已改为 ${m.price.toFixed(5)}，止损止盈已同步$`));
  await waitFor('the broker\'s new price in the pending list', async () => at5((await pendingRow(order.ticket))?.price) === at5(m.price), 5000);
  assert.equal(at5((await lineSpot(order.ticket, 'sl')).price), at5(m.sl));
  Object.assign(order, { price: m.price, sl: m.sl, tp: m.tp });
});

test('a press inside the dead zone, and a drag worth less than half a point, send nothing', async () => {
  const before = traced('order_modify').length;
  const spot = await lineSpot(order.ticket, 'pending');
  await drag(spot, 3);
  // Zoomed in to ten points over the plot, 12 px is a fraction of a point.
  await page.evaluate((p) => window.ZOLT.chart.getCandleSeries().applyOptions({
    autoscaleInfoProvider: () => ({ priceRange: { minValue: p - 0.00005, maxValue: p + 0.00005 } }),
  }), order.price);
  await waitFor('the zoomed scale', async () => {
    const a = await lineSpot(order.ticket, 'pending');
    return page.evaluate(([p, y]) => {
      const series = window.ZOLT.chart.getCandleSeries();
      const r = document.getElementById('zoltChartMount').getBoundingClientRect();
      return Math.abs(series.coordinateToPrice(y - r.top + 12) - p) < 0.000005;
    }, [order.price, a.y]);
  }, 5000);
  await drag(await lineSpot(order.ticket, 'pending'), 12);
  await page.evaluate(() => window.ZOLT.chart.getCandleSeries().applyOptions({ autoscaleInfoProvider: (original) => original() }));
  await page.waitForTimeout(800);
  assert.equal(traced('order_modify').length, before, 'nothing reached the broker');
  assert.equal(at5((await lineSpot(order.ticket, 'pending')).price), at5(order.price), 'the line is where it was');
  assert.equal(at5((await lineSpot(order.ticket, 'sl')).price), at5(order.sl));
});

test('a modify the broker refuses is reported and the line snaps back', async () => {
  const before = traced('order_modify').length;
  const spot = await lineSpot(order.ticket, 'pending');
  await drag(spot, 30);
  await waitFor('the refused order_modify', () => traced('order_modify').length > before, 8000);
  await waitFor('the refusal told', async () => (await toastText()) === `挂单价未能修改：${REFUSAL}`, 5000);
  assert.equal(traced('order_modify').length, before + 1);
  assert.match(String(traced('order_modify').at(-1).fault), /^error/, 'the stand-in refused it');
  assert.equal(at5((await lineSpot(order.ticket, 'pending')).price), at5(order.price), 'the line is back at the order\'s price');
  assert.equal(at5((await lineSpot(order.ticket, 'sl')).price), at5(order.sl), 'its stop line too');
  assert.equal(at5((await pendingRow(order.ticket)).price), at5(order.price));
});

test('a position\'s stop line: moved under the bid it sends one modify of the stop alone; over the bid it is refused unsent', async () => {
  const pos = await page.evaluate(async (s) => {
    const c = window.ZOLT.chart;
    const series = c.getCandleSeries();
    const sl = Number(series.coordinateToPrice(series.priceToCoordinate(c.getBid()) + 50).toFixed(5));
    const reply = await window.ZOLT.mt.orderSend({ symbol: s, volume: 0.1, side: 'buy', sl, comment: 'ZOLT_TEST' });
    if (!reply || reply.ok !== true) return { error: JSON.stringify(reply) };
    await window.ZOLT.positions.syncFromMt({ force: true });
    return { ticket: reply.data.ticket, sl };
  }, SYMBOL);
  assert.ok(!pos.error, pos.error);
  const spotOf = () => page.evaluate((t) => {
    const line = window.ZOLT.positionLines.getLines().find((l) => l.source === 'position' && l.ticket === t && l.kind === 'sl');
    if (!line) return null;
    const r = document.getElementById('zoltChartMount').getBoundingClientRect();
    return { price: line.price, x: r.left + (r.width - window.ZOLT.chart.getPlotInsets().right) / 2,
      y: r.top + window.ZOLT.chart.getCandleSeries().priceToCoordinate(line.price) };
  }, pos.ticket);
  await waitFor('the position\'s stop line', spotOf, 8000);
  const before = traced('order_modify').length;
  await drag(await spotOf(), -20);
  await waitFor('the stop\'s order_modify', () => traced('order_modify').length > before, 8000);
  await page.waitForTimeout(600);
  const sent = traced('order_modify').slice(before);
  assert.equal(sent.length, 1);
  assert.equal(sent[0].ticket, pos.ticket);
  assert.ok(sent[0].sl > pos.sl, 'the stop moved up');
  assert.equal(sent[0].tp, 0, 'no target stays no target');
  await waitFor('the new stop on the position', () => page.evaluate(([t, sl]) =>
    window.ZOLT.positions.getAll().some((p) => p.ticket === t && Math.abs(p.sl - sl) < 1e-9), [pos.ticket, sent[0].sl]), 5000);

  const bid = await page.evaluate(() => window.ZOLT.chart.getBid());
  const spot = await spotOf();
  const yBid = await page.evaluate((b) => document.getElementById('zoltChartMount').getBoundingClientRect().top
    + window.ZOLT.chart.getCandleSeries().priceToCoordinate(b), bid);
  await drag(spot, yBid - 25 - spot.y);
  await waitFor('the refusal told', async () => (await toastText()) === '止损未能修改：多单止损须低于当前买价（Bid）', 5000);
  await page.waitForTimeout(400);
  assert.equal(traced('order_modify').length, before + 1, 'nothing more reached the broker');
  assert.equal(at5((await spotOf()).price), at5(sent[0].sl), 'the line is back at the stop');
});

test('the settings dialog applies each change at once and keeps it; Escape closes it', async () => {
  await page.evaluate(() => window.ZOLT.positionSettings.open());
  await page.waitForSelector('#positionSettingsModal .pos-settings-card', { state: 'visible', timeout: 3000 });
  assert.equal(await page.textContent('#positionSettingsModal .pos-settings-title'), '持仓设置');
  const pendingBox = '#positionSettingsModal input[data-setting="pendEnabled"]';
  assert.equal(await page.isChecked(pendingBox), true);
  await page.click(pendingBox);
  await waitFor('the pending lines gone', async () => !(await lineSpot(order.ticket, 'pending')), 3000);
  assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('zolt_position_lines_v1')).pendEnabled), false);
  await page.click(pendingBox);
  await waitFor('the pending lines back', () => lineSpot(order.ticket, 'pending'), 3000);
  await page.keyboard.press('Escape');
  await page.waitForSelector('#positionSettingsModal', { state: 'hidden', timeout: 3000 });
});
