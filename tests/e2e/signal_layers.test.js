// The signal and pattern-radar layers in Chromium against the stand-in bridge: pin bars, fractals
// and the nine count switched on from the indicator menu draw their arrows and counts over live
// XAUUSD bars; a sweep of real mouse moves over the plot repaints them without running a detection
// or writing a log line; the signals' refresh over unchanged bars runs none, the radar's refresh
// forces one that logs its scan, and a switch that changes the detection key runs exactly one.
// The BIAS and PSY panes fill the bottom of the canvas, and the chart's canvases stack from the
// session bands up to the drawing tools.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage, waitFor, signIn } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server with the clock frozen: the bars hold still.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

let host, browser, page;

async function openLive(symbol, tf) {
  await page.evaluate(([s, t]) => window.ZOLT.chart.openSymbol(s, t), [symbol, tf]);
  await waitFor(`live ${symbol} ${tf}`, () => page.evaluate(([s, t]) =>
    window.ZOLT.chart.getSource() === 'live' && window.ZOLT.chart.candlesReadyFor(s, t), [symbol, tf]), 20000);
  await waitFor('no load running', () => page.evaluate(() => !window.ZOLT.chart.isLoadBusy()), 10000);
}

async function chooseIndicator(key) {
  if (!(await page.isVisible('#chartIndDropdown'))) await page.click('#btnToolIndicators');
  await page.click(`#chartIndMenuList .chart-ind-option[data-key="${key}"]`);
}
const menuActive = (key) => page.getAttribute(`#chartIndMenuList .chart-ind-option[data-key="${key}"]`, 'class').then((c) => /\bactive\b/.test(c));

// After two more frames: the layer's last paint record, its paint and detection counts, and the
// painted pixels of its canvas.
const painted = (member, canvasId) => page.evaluate(async ([m, id]) => {
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const c = document.getElementById(id);
  const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let inked = 0;
  for (let i = 3; i < data.length; i += 4) if (data[i]) inked++;
  const layer = window.ZOLT[m];
  return { ops: layer.lastPaint(), paints: layer.paintCount(), detections: layer.detectionCount(), inked, hidden: c.hidden };
}, [member, canvasId]);
const logTexts = () => page.evaluate(() => window.ZOLT.indLog.getEntries().map((e) => `${e.source} ${e.msg}`));

// Real mouse moves across the plot, left to right and back, as a trader's crosshair sweep.
async function sweep() {
  await page.keyboard.press('Escape');
  if (await page.isVisible('#chartIndDropdown')) await page.click('#btnToolIndicators');
  const box = await page.locator('#zoltChartMount').boundingBox();
  const y = box.y + box.height * 0.45;
  await page.mouse.move(box.x + 20, y);
  await page.mouse.move(box.x + box.width * 0.8, y, { steps: 30 });
  await page.mouse.move(box.x + 40, box.y + box.height * 0.3, { steps: 30 });
}

before(async () => {
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0' } });
  let bootQuiet;
  ({ browser, page, bootQuiet } = await openPage(host, '/index.html'));
  await signIn({ page, bootQuiet }, MT5);
  await openLive('XAUUSD', 'M15');
  // The bars hold still, but the chart's loops still refresh every layer at moments of their own
  // (its 20 s re-synchronisation; a polled quote, 2.5 s after it lands on the forming bar), and
  // the radar's refresh detects anew. With the loops paused, no quote poll or re-synchronisation
  // out, and any pending refresh run now, every detection below comes from what a test does.
  await page.evaluate(() => window.ZOLT.chart.pauseBackgroundLoops());
  await waitFor('no quote poll or re-synchronisation out', () => page.evaluate(() => {
    const s = window.ZOLT.chartLive.stats();
    return !s.pollBusy && !s.resyncInFlight;
  }), 10000);
  await page.evaluate(() => window.ZOLT.chartLive.refreshIndicatorsNow());
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('pin bars and fractals from the menu draw tagged arrows; a crosshair sweep repaints without detecting or logging', async () => {
  await chooseIndicator('PINBAR');
  await chooseIndicator('FRACTAL');
  assert.deepEqual(await page.evaluate(() => [window.ZOLT.signals.isPinbarOn(), window.ZOLT.signals.isFractalOn()]), [true, true]);
  assert.deepEqual([await menuActive('PINBAR'), await menuActive('FRACTAL')], [true, true]);
  const tagsOf = (ops) => new Set(ops.filter((o) => o.op === 'tag').map((o) => o.text));
  await waitFor('pin bar and fractal tags', async () => {
    const t = tagsOf((await painted('signals', 'chartSignalLayer')).ops);
    return (t.has('Pin买') || t.has('Pin卖')) && (t.has('F上分') || t.has('F下分'));
  }, 5000);
  const first = await painted('signals', 'chartSignalLayer');
  assert.equal(first.hidden, false);
  assert.ok(first.inked > 0, 'the canvas carries ink');

  // Every fractal mark stands over its bar: the tip 8 px above a sell bar's high or below a buy bar's low.
  const placed = await page.evaluate(() => {
    const ts = window.ZOLT.chart.getChart().timeScale();
    const s = window.ZOLT.chart.getCandleSeries();
    const bars = window.ZOLT.chart.getCandles();
    const index = new Map(bars.map((b, i) => [b.time, i]));
    return window.ZOLT.signals.lastPaint().filter((o) => o.op === 'tri' && o.kind === 'fractal').map((o) => {
      const b = bars[index.get(o.time)];
      return { tip: o.pts[0], x: ts.logicalToCoordinate(index.get(o.time)), y: s.priceToCoordinate(o.type === 'buy' ? b.low : b.high), buy: o.type === 'buy' };
    });
  });
  assert.ok(placed.length > 0);
  for (const m of placed) {
    assert.ok(Math.abs(m.tip[0] - m.x) < 0.5 && Math.abs(m.tip[1] - (m.buy ? m.y + 8 : m.y - 8)) < 0.5, JSON.stringify(m));
  }

  const logsBefore = await logTexts();
  await sweep();
  const swept = await painted('signals', 'chartSignalLayer');
  assert.ok(swept.paints > first.paints, `the sweep repainted the layer (${first.paints} → ${swept.paints})`);
  assert.equal(swept.detections, first.detections, 'no detection during the sweep');
  assert.deepEqual(await logTexts(), logsBefore, 'no log line from the sweep');
  assert.deepEqual(tagsOf(swept.ops), tagsOf(first.ops));

  await page.evaluate(() => window.ZOLT.signals.refresh());
  const again = await painted('signals', 'chartSignalLayer');
  assert.equal(again.detections, first.detections, 'the chart\'s refresh over the same bars runs none');
  await page.evaluate(() => window.ZOLT.signals.setPattern('DOJI', true));
  const switched = await painted('signals', 'chartSignalLayer');
  assert.equal(switched.detections, first.detections + 1, 'a switch changes the key: exactly one detection');
});

test('the nine count from the menu is drawn and logged once; a sweep adds no line; `refresh` forces a new detection whose scan line is written', async () => {
  const countLines = (texts) => texts.filter((t) => /^vip-radar 九转信号 ×\d+$/.test(t));
  const before = countLines(await logTexts()).length;
  await chooseIndicator('NINE');
  assert.equal(await page.evaluate(() => window.ZOLT.vipPatterns.isOn('NINE')), true);
  assert.equal(await menuActive('NINE'), true);
  await waitFor('nine-count discs', async () => (await painted('vipPatterns', 'chartPatternLayer')).ops.some((o) => o.op === 'disc'), 5000);
  const first = await painted('vipPatterns', 'chartPatternLayer');
  assert.ok(first.inked > 0);
  const logged = await logTexts();
  assert.ok(logged.includes('vip-radar 启用 神奇九转'));
  assert.equal(countLines(logged).length, before + 1, 'one nine-count line for the new data key');

  await sweep();
  const swept = await painted('vipPatterns', 'chartPatternLayer');
  assert.ok(swept.paints > first.paints, `the sweep repainted the radar (${first.paints} → ${swept.paints})`);
  assert.equal(swept.detections, first.detections, 'no detection during the sweep');
  assert.deepEqual(await logTexts(), logged, 'no log line from the sweep');

  const signalsBefore = (await painted('signals', 'chartSignalLayer')).detections;
  await page.evaluate(() => window.ZOLT.vipPatterns.refresh());
  await page.evaluate(() => window.ZOLT.signals.refresh());
  const [radar, signals] = [await painted('vipPatterns', 'chartPatternLayer'), await painted('signals', 'chartSignalLayer')];
  assert.equal(radar.detections, first.detections + 1, 'the radar\'s refresh forces a new detection');
  assert.equal(signals.detections, signalsBefore, 'the signals\' refresh over the same bars runs none');
  // Only the nine count is on: the scan line still comes, with no pattern found.
  const entries = await page.evaluate(() => window.ZOLT.indLog.getEntries().map((e) => ({ source: e.source, msg: e.msg, data: e.data })));
  const added = entries.slice(logged.length);
  assert.equal(added.length, 1, JSON.stringify(added));
  assert.deepEqual([added[0].source, added[0].msg], ['vip-radar', '扫描完成：0 个形态']);
  assert.match(added[0].data, /^K线=\d+根 无匹配$/);
});

test('BIAS and PSY panes at the bottom of the canvas: each (min(20 % of the canvas height, 150) × 2 − 6) / 2 px high, the lower one ending at the canvas bottom', async () => {
  await chooseIndicator('BIAS');
  await chooseIndicator('PSY');
  await page.keyboard.press('Escape');
  if (await page.isVisible('#chartIndDropdown')) await page.click('#btnToolIndicators');
  const panesOf = (ops) => ops.filter((o) => o.op === 'rect' && o.pane).map((o) => ({ pane: o.pane, y: o.y, h: o.h }));
  await waitFor('two panes painted', async () => panesOf((await painted('vipPatterns', 'chartPatternLayer')).ops).length === 2, 5000);
  const { ops } = await painted('vipPatterns', 'chartPatternLayer');
  const panes = panesOf(ops);
  const shape = await page.evaluate(async () => {
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const c = document.getElementById('chartPatternLayer');
    const ratio = c.width / c.clientWidth;
    // The canvas's lowest pixel row, 100 px in: over the time scale, inside the lower pane.
    const alpha = c.getContext('2d').getImageData(Math.round(100 * ratio), c.height - 1, 1, 1).data[3];
    return { height: c.clientHeight, bottomInk: alpha, timeScale: window.ZOLT.chart.getPlotInsets().bottom };
  });
  const H = shape.height;
  const each = (Math.min(0.2 * H, 150) * 2 - 6) / 2;
  assert.ok(shape.timeScale > 0, 'the chart shows its time scale');
  assert.deepEqual(panes.map((p) => p.pane), ['bias', 'psy'], 'BIAS first when both are on');
  for (const p of panes) assert.ok(Math.abs(p.h - each) < 1e-6, `pane ${p.pane} ${p.h} px, want ${each} (canvas ${H} px)`);
  assert.ok(Math.abs(panes[1].y - (panes[0].y + panes[0].h + 6)) < 1e-6, '6 px between panes');
  assert.ok(Math.abs(panes[1].y + panes[1].h - H) < 1e-6, 'the lower pane ends at the canvas bottom');
  assert.ok(shape.bottomInk > 0, 'the pane is painted down to the canvas\'s last row, over the time scale');
});

test('stacking from the bottom: sessions and volume profile, classic-indicator canvas, structure and kinetic-stop layers, signal and pattern layers, drawing tools, the cross measure topmost', async () => {
  await chooseIndicator('SESSION');
  await chooseIndicator('VPROF');
  await page.keyboard.press('Escape');
  if (await page.isVisible('#chartIndDropdown')) await page.click('#btnToolIndicators');
  await waitFor('session and profile canvases shown', () => page.evaluate(() =>
    !document.getElementById('chartSessionLayer').hidden && !document.getElementById('chartVolumeProfileLayer').hidden), 5000);
  // Siblings in one stacking context paint by z-index, then by document order: the rank is that order.
  const stack = await page.evaluate(() => {
    const box = document.getElementById('chartContainer');
    const all = [...box.children].filter((e) => e.tagName === 'CANVAS' && e.id);
    const z = (e) => { const v = parseInt(getComputedStyle(e).zIndex, 10); return Number.isFinite(v) ? v : 0; };
    const order = all.map((e, i) => ({ id: e.id, z: z(e), i })).sort((a, b) => a.z - b.z || a.i - b.i);
    return { rank: Object.fromEntries(order.map((e, k) => [e.id, k])), z: Object.fromEntries(order.map((e) => [e.id, e.z])), top: order[order.length - 1].id };
  });
  const groups = [
    ['chartSessionLayer', 'chartVolumeProfileLayer'],
    ['chartClassicLayer'],
    ['chartIndicatorLayer', 'chartKineticStopLayer'],
    ['chartSignalLayer', 'chartPatternLayer'],
    ['chartAutoFiboLayer', 'chartMeasureLayer', 'chartChannelLayer', 'chartAnnotateLayer'],
    ['chartCrossLayer'],
  ];
  for (const id of groups.flat()) assert.ok(id in stack.rank, `${id} is a canvas of the chart container`);
  for (let g = 1; g < groups.length; g++) {
    const below = Math.max(...groups[g - 1].map((id) => stack.rank[id]));
    for (const id of groups[g]) {
      assert.ok(stack.rank[id] > below, `${id} (z ${stack.z[id]}) lies over ${groups[g - 1].join(', ')} (${JSON.stringify(stack.z)})`);
      // A later group lies above by its z-index, not by the accident of document order.
      for (const low of groups[g - 1]) assert.ok(stack.z[id] > stack.z[low], `${id} z ${stack.z[id]} over ${low} z ${stack.z[low]}`);
    }
  }
  assert.ok(stack.z.chartAutoFiboLayer < stack.z.chartMeasureLayer, 'AutoFibo under FixFibo');
  assert.equal(stack.z.chartMeasureLayer, stack.z.chartChannelLayer, 'FixFibo level with the channel');
  assert.equal(stack.top, 'chartCrossLayer', 'the cross measure is the topmost chart layer');
});
