// Classic indicator rendering: what each indicator draws (titles, scales, reference lines, markers,
// canvas entries), the merged candle markers, the pivot sets, the volume colours and margins, and
// a rebuild that keeps every series and only hands it new data.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { randomBars } = require('../support/indicator-bars');

const LIBRARY = ['js/indicators/classic-core.js', 'js/indicators/classic-levels.js', 'js/indicators/classic-patterns.js'];

// Registry, library, worker client (no Worker: the page computes) and the render logic.
function page(extra = {}) {
  const context = loadWindow([], { setTimeout, clearTimeout, ...extra });
  context.ZOLT.define('indLog', [], () => ({ log() {}, warn() {} }));
  runInto(context, [...LIBRARY, 'js/indicators/worker-client.js', 'js/indicators/classic-render-logic.js']);
  return context;
}
// Values of the vm realm as plain values of this one.
const here = (x) => JSON.parse(JSON.stringify(x));
const same = (actual, expected, message) => assert.deepEqual(here(actual), expected, message);

const inst = (id, params = {}, more = {}) => ({ id, key: id.split('#')[0], on: true, params, ...more });

// A drawing context over a fake library: each member answers from `answers`.
function fakeCtx(iw, times, answers) {
  const core = new Proxy({}, { get: (_, fn) => () => answers[fn] });
  const bars = times.map((time) => ({ time, open: 1, high: 2, low: 0.5, close: 1.5 }));
  return { core, inputs: { bars, closes: bars.map((b) => b.close), volumes: bars.map(() => 1), withVol: bars },
    times, tasksFor: iw.tasksFor, numberParam: iw.numberParam, optionalPeriod: iw.optionalPeriod, point: 0.01 };
}

describe('what each indicator draws', () => {
  const { ZOLT } = page();
  const R = ZOLT.classicRenderLogic;
  const iw = ZOLT.indicatorWorker;
  const bars = randomBars(600, 5);

  async function drawAll(state) {
    await iw.prepareBuild(bars, [], iw.planTasks(state));
    const inputs = iw.buildInputs();
    const ctx = { core: iw.makeCachedCore(), inputs, times: inputs.cols.time, tasksFor: iw.tasksFor,
      numberParam: iw.numberParam, optionalPeriod: iw.optionalPeriod, point: 0.00001 };
    return R.drawList(state).map((d) => ({ d, drawing: R.drawingOf(d, ctx) }));
  }

  test('instances carry their number in the titles; a period of 0 leaves its line out', async () => {
    const drawn = await drawAll({ instances: [inst('MA#1', { p1: 20, p2: 0, p3: 200 }), inst('MA#2', { p1: 20, p2: 0, p3: 200 }),
      inst('EMA#3', {}, { on: false })] });
    same(drawn.map(({ d, drawing }) => [d.id, drawing.series.map((s) => [s.options.title, s.options.color])]), [
      ['MA#1', [['MA20·1', '#f0b429'], ['MA200·1', '#ab47bc']]],
      ['MA#2', [['MA20·2', '#f0b429'], ['MA200·2', '#ab47bc']]],
    ]);
  });

  test('every key draws ordered points on the price scale or its own lower-band scale', async () => {
    const keys = R.KEY_ORDER;
    const drawn = await drawAll({ instances: keys.map((k) => inst(`${k}#1`)) });
    same(drawn.map(({ d }) => d.key), [...keys], 'in drawing order');
    for (const { d, drawing } of drawn) {
      const lower = R.LOWER_KEYS.includes(d.key);
      for (const s of drawing.series) {
        const times = s.data.map((p) => p.time);
        assert.ok(times.every((t, i) => i === 0 || t > times[i - 1]), `${d.id} ${s.name} ordered`);
        assert.ok(s.data.every((p) => p.value === undefined || Number.isFinite(p.value)), `${d.id} ${s.name} finite`);
        if (lower && d.key !== 'STAI') assert.notEqual(s.scale, 'right', `${d.id} ${s.name} in the band`);
        if (!lower) assert.equal(s.scale, 'right', `${d.id} ${s.name} on the price`);
      }
      const drawsSomething = drawing.series.some((s) => s.data.some((p) => p.value !== undefined)) || drawing.canvas;
      if (d.key !== 'AUTOTL') assert.ok(drawsSomething, `${d.id} draws`);
    }
    const byId = Object.fromEntries(drawn.map(({ d, drawing }) => [d.key, drawing]));
    same(here(byId.RSI.series[0].refs), [{ price: 70, color: 'rgba(239,83,80,0.5)' }, { price: 30, color: 'rgba(38,166,154,0.5)' }]);
    same(here(byId.MACD.series[0].scaleMargins), { top: 0.78, bottom: 0.02 });
    same(byId.MACD.series.map((s) => [s.options.title, s.options.lastValueVisible]),
      [['Hist', false], ['DIF·1', false], ['DEA', false]]);
    assert.equal(byId.RSI.series[0].options.lastValueVisible, true);
    same(['ICHIMOKU', 'SHENLONG', 'ALPHATREND', 'ZIGZAG'].map((k) => byId[k].canvas.type),
      ['ichimoku', 'shenlong', 'alpha', 'zigzag']);
  });

  test('a rebuild on the same bars hands out the very same data lists', async () => {
    const state = { instances: [inst('BOLL#1'), inst('RSI#1'), inst('SUPERTREND#1'), inst('AO#1')] };
    const first = await drawAll(state);
    const second = await drawAll(state);
    first.forEach(({ drawing }, k) => drawing.series.forEach((s, j) =>
      assert.equal(second[k].drawing.series[j].data, s.data, `${s.options.title} kept`)));
  });

  test('direction splits break each line where the other side rules', () => {
    const times = [1, 2, 3, 4, 5];
    const ctx = fakeCtx(iw, times, { supertrend: { line: [1, 2, 3, 4, 5], dir: [1, 1, -1, -1, 1] } });
    const [up, dn] = R.drawingOf(R.drawList({ instances: [inst('SUPERTREND#1')] })[0], ctx).series;
    same(here(up.data), [{ time: 1, value: 1 }, { time: 2, value: 2 }, { time: 3 }, { time: 4 }, { time: 5, value: 5 }]);
    same(here(dn.data), [{ time: 3, value: 3 }, { time: 4, value: 4 }]);
  });

  test('Alpha Trend values of 0 or below are no points', () => {
    const times = [1, 2, 3, 4];
    const ctx = fakeCtx(iw, times, { alphaTrend: { alpha: [0, 0, 5, 6], offset: [-1, 0, 4, 5], dir: [1, 1, 1, 1],
      buy: [null, null, 5, null], sell: [null, null, null, null] } });
    const drawing = R.drawingOf(R.drawList({ instances: [inst('ALPHATREND#1')] })[0], ctx);
    const values = drawing.series.flatMap((s) => s.data.filter((p) => p.value !== undefined).map((p) => p.value));
    same(values, [5, 6, 4, 5]);
    same(here(drawing.markers), [{ time: 3, position: 'belowBar', shape: 'arrowUp', color: '#1e90ff', text: 'B' }]);
  });

  test('divergence marks: source, hidden and side in the text, on the line and the candles', () => {
    const times = [1, 2, 3, 4, 5];
    const answer = { osc: [50, 50, 50, 50, 50], marks: [{ i: 1, kind: 1 }, { i: 2, kind: 2 }, { i: 3, kind: -1 }, { i: 4, kind: -2 }] };
    const cases = [['rsi', ['R多', 'R隐多', 'R空', 'R隐空'], 'RSI背离·1'], ['mfi', ['M多', 'M隐多', 'M空', 'M隐空'], 'MFI背离·1']];
    for (const [source, texts, title] of cases) {
      const drawing = R.drawingOf(R.drawList({ instances: [inst('DIV#1', { source })] })[0],
        fakeCtx(iw, times, { oscillatorDivergence: answer }));
      assert.equal(drawing.series[0].options.title, title);
      same(drawing.series[0].markers.map((m) => m.text), texts);
      same(drawing.markers.map((m) => [m.position, m.shape]),
        [['belowBar', 'arrowUp'], ['belowBar', 'arrowUp'], ['aboveBar', 'arrowDown'], ['aboveBar', 'arrowDown']]);
    }
  });

  test('trend lines: a segment, a dashed extension to the last bar and a break mark; one time makes no line', () => {
    const times = [10, 20, 30, 40, 50];
    const support = { p1: { i: 0, price: 1 }, p2: { i: 2, price: 2 }, broken: true, breakIndex: 4 };
    const resistance = { p1: { i: 3, price: 9 }, p2: { i: 3, price: 9 }, broken: false, breakIndex: -1 };
    const drawing = R.drawingOf(R.drawList({ instances: [inst('AUTOTL#1')] })[0],
      fakeCtx(iw, times, { autoTrendlines: { support, resistance } }));
    same(drawing.series.map((s) => [s.options.title, s.options.lineWidth, s.options.lineStyle ?? 0, here(s.data)]), [
      ['支撑·1', 2, 0, [{ time: 10, value: 1 }, { time: 30, value: 2 }]],
      ['支撑延·1', 1, 2, [{ time: 30, value: 2 }, { time: 50, value: 3 }]],
    ]);
    same(here(drawing.markers), [{ time: 50, position: 'belowBar', shape: 'circle', color: '#26a69a', text: '破' }]);
  });
});

describe('markers, pivots, volume and margins', () => {
  const R = page().ZOLT.classicRenderLogic;

  test('markers are sorted and one bar\'s markers merge into the first', () => {
    const merged = R.mergeMarkers([
      { time: 5, position: 'belowBar', shape: 'arrowUp', color: '#c45c6a', text: '多' },
      { time: 2, position: 'aboveBar', shape: 'circle', color: '#fff', text: '破' },
      { time: 5, position: 'belowBar', shape: 'arrowUp', color: '#1e90ff', text: 'B' },
    ]);
    same(here(merged), [
      { time: 2, position: 'aboveBar', shape: 'circle', color: '#fff', text: '破' },
      { time: 5, position: 'belowBar', shape: 'arrowUp', color: '#c45c6a', text: '多 B' },
    ]);
  });

  test('pivot lines: a variant replaces the classic set on the price lines, the labels stay classic', () => {
    const levels = {
      classicPivots: { PP: 10, R1: 11, R2: 12, R3: 13, S1: 9, S2: 8, S3: -1, prevHigh: 12.5, prevLow: 8.5 },
      camarillaPivots: { PP: 10, H1: 10.1, H2: 10.2, H3: 10.3, H4: 10.4, H5: 10.5, L1: 9.9, L2: 9.8, L3: 9.7, L4: 9.6, L5: 9.5 },
      woodiePivots: null,
      dwOpen: { daily: { open: 10 }, weekly: { open: NaN } },
    };
    const call = (fn) => levels[fn] ?? null;
    const titles = (set) => [set.lines.map((l) => l.title), set.labels.map((l) => l.title)];
    const cases = [
      [{ PIVOT: true }, [['R3', 'R2', 'R1', 'PP', 'S1', 'S2', 'PDH', 'PDL'], ['R3', 'R2', 'R1', 'PP', 'S1', 'S2', 'PDH', 'PDL']]],
      [{ PIVOT: true, CAMARILLA: true }, [['H5', 'H4', 'H3', 'PP', 'L3', 'L4', 'L5'], ['R3', 'R2', 'R1', 'PP', 'S1', 'S2', 'PDH', 'PDL']]],
      [{ WOODIE: true }, [[], []]],
      [{ WOODIE: true, DWOPEN: true }, [['DO'], []]],
      [{}, [[], []]],
    ];
    for (const [active, expected] of cases) same(titles(R.pivotSet(active, call)), expected, JSON.stringify(active));
    const pp = R.pivotSet({ PIVOT: true }, call).lines.find((l) => l.title === 'PP');
    same([pp.lineWidth, pp.lineStyle, pp.axisLabelVisible], [2, 0, true]);
    same([R.pivotLabel('PP', 2345.678), R.pivotLabel('S1', 1.1)], ['PP  2345.68', 'S1  1.10000']);
  });

  test('volume opacity is clipped to 10..90, with 35 for 0 or no number', () => {
    for (const [given, alpha] of [[10, 0.1], [95, 0.9], [5, 0.1], [0, 0.35], ['x', 0.35], [undefined, 0.35], ['50', 0.5]]) {
      assert.equal(R.volumeAlpha(given), alpha, String(given));
    }
  });

  test('a rising volume bar is told by its candle\'s close >= open, not by the colour text', () => {
    const candles = [{ time: 1, open: 1, close: 2 }, { time: 2, open: 2, close: 1 }, { time: 3, open: 1, close: 1 }];
    const volumes = [{ time: 1, value: 5, color: '#ef5350' }, { time: 2, value: 6, color: '#26a69a' }, { time: 3, value: 7, color: 'x' }];
    same(R.volumeData(candles, volumes, 0.1).map((v) => v.color),
      ['rgba(38,166,154,0.1)', 'rgba(239,83,80,0.1)', 'rgba(38,166,154,0.1)']);
    // Lists out of step are matched by time.
    same(R.volumeData(candles.slice(1), volumes.slice(2), 0.5).map((v) => [v.time, v.value, v.color]),
      [[3, 7, 'rgba(38,166,154,0.5)']]);
  });

  test('the price scale leaves the bottom strip to the lower band while any band study is shown', () => {
    const cases = [
      [[inst('RSI#1'), inst('MACD#1')], 0.38],
      [[inst('MA#1'), inst('RSI#2', {}, { on: false })], 0.18],
      [[], 0.18],
    ];
    for (const [instances, bottom] of cases) same(here(R.priceMargins({ instances })), { top: 0.06, bottom });
  });

  test('new data goes in as updates only when it parts from the old at the last point or after it, or drops the last', () => {
    const p = (time, value, color) => (color ? { time, value, color } : { time, value });
    const old = [p(1, 1), p(2, 2), p(3, 3)];
    const cases = [
      ['unchanged', [p(1, 1), p(2, 2), p(3, 3)], 3],
      ['last value moved', [p(1, 1), p(2, 2), p(3, 4)], 2],
      ['a bar added', [p(1, 1), p(2, 2), p(3, 3), p(4, 4)], 3],
      ['last moved and one added', [p(1, 1), p(2, 2), p(3, 9), { time: 4 }], 2],
      ['last bar recoloured', [p(1, 1), p(2, 2), p(3, 3, '#fff')], 2],
      ['a change further back', [p(1, 1), p(2, 5), p(3, 3)], -1],
      ['shorter', [p(1, 1), p(2, 2)], -1],
      ['times shifted', [p(2, 2), p(3, 3), p(4, 4)], -1],
    ];
    for (const [name, after, expected] of cases) assert.equal(R.tailChange(old, after), expected, name);
    assert.equal(R.tailChange(null, old), -1, 'no data yet');
    const [a, b, c, d] = [{}, {}, {}, {}];
    for (const [before, after, expected] of [[[a, b, c], [a, b, d], true], [[a, b, c], [a, b, c, d], true], [[a, b, c], [a, d, c], false],
      [[a, b, c], [a, b], false], [[], [a], false]]) {
      assert.equal(R.keptHead(before, after), expected);
    }
    for (const [after, expected] of [[[p(1, 1), p(2, 2)], true], [[p(1, 1), p(2, 9)], false], [[p(1, 1)], false], [old, false]]) {
      assert.equal(R.droppedLast(old, after), expected, JSON.stringify(after));
    }
    assert.equal(R.tailChange([], old), -1, 'empty before');
  });

  test('line styles: malformed colours and widths take the line\'s default', () => {
    same(here(R.stylesOf('BOLL', { mid: { color: '', width: 9 }, up: { color: '#123456', width: 3 }, lo: 'x' })), {
      mid: { color: '#90a4ae', width: 1 }, up: { color: '#123456', width: 3 }, lo: { color: '#4dd0e1', width: 1 },
    });
    assert.equal(R.withAlpha('#1e90ff', 0.28), 'rgba(30, 144, 255, 0.28)');
    assert.equal(R.withAlpha('rgb(1,2,3)', 0.28), 'rgb(1,2,3)');
  });

  test('the ZigZag point: the symbol\'s own when positive, else by the kind of symbol', () => {
    for (const [symbol, point, expected] of [['EURUSD', 0.0001, 0.0001], ['xauusd', 0, 0.01], ['GOLD.m', NaN, 0.01],
      ['EURUSD', -1, 0.00001], ['', undefined, 0.01]]) {
      assert.equal(R.zigzagPoint(symbol, point), expected, `${symbol} ${point}`);
    }
  });
});

// ---- the chart side, over a recording stand-in of the chart library

function fakeChart() {
  const log = { created: 0, removed: 0, setData: 0, update: 0, applyOptions: 0, priceLines: 0, markers: [] };
  const series = (kind, options) => {
    log.created++;
    const lines = new Set();
    return {
      kind, options,
      setData() { log.setData++; },
      update() { log.update++; },
      applyOptions(o) { log.applyOptions++; Object.assign(options, o); },
      createPriceLine(o) { log.priceLines++; const l = { ...o }; lines.add(l); return l; },
      removePriceLine(l) { lines.delete(l); },
      setMarkers(m) { log.markers.push(m); },
      priceScale: () => ({ applyOptions() {} }),
      lines,
    };
  };
  const chart = {
    addLineSeries: (o) => series('line', o),
    addHistogramSeries: (o) => series('hist', o),
    removeSeries() { log.removed++; },
    priceScale: () => ({ applyOptions(o) { log.margins = o.scaleMargins; log.marginSets = (log.marginSets || 0) + 1; } }),
    timeScale: () => ({ subscribeVisibleLogicalRangeChange() {}, getVisibleLogicalRange: () => null }),
    subscribeCrosshairMove() {},
  };
  const candle = { ...series('candle', {}), setMarkers(m) { log.candleMarkers = m; } };
  const volume = { ...series('volume', {}), setData(d) { log.volumeData = d; log.volumeSets = (log.volumeSets || 0) + 1; },
    update(p) { (log.volumeUpdates = log.volumeUpdates || []).push(p); }, applyOptions(o) { log.volumeOptions = o; } };
  log.created = 0;
  return { chart, candle, volume, log };
}

function renderPage(bars, volumes = () => bars.map((b) => ({ time: b.time, value: b.volume, color: '#26a69a' }))) {
  const context = page();
  const fake = fakeChart();
  context.ZOLT.define('chart', [], () => ({
    getChart: () => fake.chart, getCandleSeries: () => fake.candle, getVolumeSeries: () => fake.volume,
    getCandles: () => bars, getVolumes: volumes,
    getSymbol: () => 'EURUSD',
  }));
  context.ZOLT.define('priceSpec', [], () => ({ resolveSymbolSpec: () => ({ point: 0.00001 }) }));
  runInto(context, ['js/indicators/classic-render.js']);
  const { ZOLT } = context;
  const iw = ZOLT.indicatorWorker;
  async function build(state, list = bars) {
    await iw.prepareBuild(list, [], iw.planTasks(state));
    return ZOLT.classicRender.build({ state, core: iw.makeCachedCore(), inputs: iw.buildInputs() });
  }
  return { ZOLT, fake, build };
}

describe('rebuilds keep the series', () => {
  const bars = randomBars(400, 9);
  const TEN = ['MA#1', 'EMA#1', 'BOLL#1', 'SUPERTREND#1', 'RSI#1', 'MACD#1', 'KDJ#1', 'ATR#1', 'ADX#1', 'ICHIMOKU#1'];

  test('a second build creates nothing and, on the same bars, sets no data again', async () => {
    const { fake, build } = renderPage(bars);
    const state = { active: { VOL: true }, params: {}, instances: TEN.map((id) => inst(id)) };
    const first = await build(state);
    assert.ok(first.created >= 25, `${first.created} series`);
    same(first.groups, ['MA#1', 'EMA#1', 'BOLL#1', 'SUPERTREND#1', 'ICHIMOKU#1', 'RSI#1', 'ATR#1', 'MACD#1', 'KDJ#1', 'ADX#1'],
      'in drawing order');
    const setData = fake.log.setData;
    const second = await build(state);
    assert.equal(second.created, 0);
    assert.equal(fake.log.setData, setData, 'unchanged data is not handed over again');
    const moved = bars.slice();
    moved[moved.length - 1] = { ...moved.at(-1), close: moved.at(-1).close + 0.001 };
    const third = await build(state, moved);
    assert.equal(third.created, 0);
    assert.ok(fake.log.update >= TEN.length, 'a moved last bar reaches the kept series as updates');
    const older = moved.slice();
    older[10] = { ...older[10], close: older[10].close + 0.01 };
    await build(state, older);
    assert.ok(fake.log.setData > setData, 'a change further back sets the data anew');
    assert.equal(fake.log.removed, 0);
    same(fake.log.margins, { top: 0.06, bottom: 0.38 });
    assert.equal(fake.log.marginSets, 1, 'the same margins are handed to the chart once (each hand-over redraws it all)');
    await build({ ...state, instances: TEN.slice(0, 4).map((id) => inst(id)) });
    assert.equal(fake.log.marginSets, 2, 'no lower pane: new margins');
    assert.notDeepEqual(fake.log.margins, { top: 0.06, bottom: 0.38 });
  });

  test('an edited colour changes options only; a hidden instance leaves, the others stay', async () => {
    const { ZOLT, fake, build } = renderPage(bars);
    const state = { active: {}, params: {}, instances: [inst('BOLL#1'), inst('BOLL#2', { period: 30 }), inst('RSI#1')] };
    await build(state);
    const created = fake.log.created;
    state.instances[0].styles = { mid: { color: '#112233', width: 2 } };
    const edited = await build(state);
    assert.equal(edited.created, 0);
    assert.ok(fake.log.applyOptions >= 1);
    state.instances[1].on = false;
    const hidden = await build(state);
    same(hidden.groups, ['BOLL#1', 'RSI#1']);
    assert.equal(fake.log.removed, 3, 'the three BOLL#2 lines');
    assert.equal(fake.log.created, created);
    same(ZOLT.classicRender.seriesOf('BOLL#2'), []);
    ZOLT.classicRender.clear();
    same(ZOLT.classicRender.groupIds(), []);
    assert.equal(fake.log.removed, 7);
  });

  test('the volume series follows VOL with recoloured bars and no price label', async () => {
    const { fake, build } = renderPage(bars);
    await build({ active: { VOL: true }, params: { VOL: { opacity: 10 } }, instances: [] });
    same([fake.log.volumeOptions.visible, fake.log.volumeOptions.lastValueVisible], [true, false]);
    const rising = bars.findIndex((b) => b.close > b.open);
    assert.equal(fake.log.volumeData[rising].color, 'rgba(38,166,154,0.1)');
    await build({ active: { VOL: false }, params: {}, instances: [] });
    assert.equal(fake.log.volumeOptions.visible, false);
  });

  test('while only the chart\'s last volume entry changes, only it goes to the volume series, and only when it changed', async () => {
    let entries = bars.map((b) => ({ time: b.time, value: b.volume }));
    const { fake, build } = renderPage(bars, () => entries.slice());
    const state = { active: { VOL: true }, params: {}, instances: [] };
    await build(state);
    assert.equal(fake.log.volumeSets, 1);
    entries = entries.slice();
    entries[entries.length - 1] = { ...entries.at(-1), value: 123, color: '#26a69a' };   // the forming bar
    await build(state);
    assert.equal(fake.log.volumeSets, 1);
    same(fake.log.volumeUpdates.map((p) => p.value), [123]);
    await build(state);                                                                    // a refresh, nothing changed
    same(fake.log.volumeUpdates.map((p) => p.value), [123], 'the same last entry is not handed over again');
    entries = entries.slice(0, -1).concat({ ...entries.at(-1), value: 124 });
    await build(state);
    same(fake.log.volumeUpdates.map((p) => p.value), [123, 124]);
    entries = entries.map((e) => ({ ...e }));                                             // a repaint of all
    await build(state);
    assert.equal(fake.log.volumeSets, 2);
    await build({ ...state, params: { VOL: { opacity: 50 } } });                           // another opacity
    assert.equal(fake.log.volumeSets, 3);
  });

  test('markers of Shenlong and Alpha Trend on one bar reach the candles as one', async () => {
    const { fake, build } = renderPage(bars);
    await build({ active: {}, params: {}, instances: [inst('ALPHATREND#1'), inst('SHENLONG#1')] });
    const times = fake.log.candleMarkers.map((m) => m.time);
    assert.ok(times.every((t, i) => i === 0 || t > times[i - 1]), 'one marker per bar, in time order');
  });
});

// ---- Alpha Trend's warm-up zeros, through the real library

describe('Alpha Trend on a series that starts bearish', () => {
  // 25 bars falling, then 40 rising: with length 14 the member's alpha and offset are 0 on bars
  // 15 … 32 (its running value before the RSI first reaches 50), which is no price to draw.
  const prices = [];
  for (let i = 0; i < 25; i++) prices.push(100 - i);
  for (let k = 1; k <= 40; k++) prices.push(76 + 1.2 * k);
  const bars = prices.map((p, i) => ({ time: 1700000000 + i * 300, open: p, high: p + 0.5, low: p - 0.5, close: p, volume: 1 }));
  const state = { active: {}, params: {}, instances: [inst('ALPHATREND#1', { length: 14 })] };

  test('the lines leave the zeros out and start where the value does', async () => {
    const { ZOLT } = page();
    const iw = ZOLT.indicatorWorker;
    await iw.prepareBuild(bars, [], iw.planTasks(state));
    const inputs = iw.buildInputs();
    const ctx = { core: iw.makeCachedCore(), inputs, times: inputs.cols.time, tasksFor: iw.tasksFor,
      numberParam: iw.numberParam, optionalPeriod: iw.optionalPeriod, point: 0.01 };
    const result = ctx.core.alphaTrend(inputs.withVol, 14, 1, false, 'close');
    assert.deepEqual([result.alpha[20], result.offset[20]], [0, 0], 'the library gives the warm-up as 0');
    const drawing = ZOLT.classicRenderLogic.drawingOf(ZOLT.classicRenderLogic.drawList(state)[0], ctx);
    const points = drawing.series.flatMap((s) => s.data.filter((p) => p.value !== undefined).map((p) => [s.options.title, p.time, p.value]));
    assert.ok(points.length > 0);
    assert.ok(points.every(([, , v]) => v > 0), 'no point at price 0');
    const firstTime = (title) => Math.min(...points.filter(([t]) => t === title).map(([, time]) => time));
    assert.equal(firstTime('AT↑·1'), bars[33].time, 'alpha from the first bar with a value');
    assert.equal(firstTime('AT Off'), bars[35].time, 'the offset two bars later');
  });

  test('the canvas fill asks no price of 0 or below', async () => {
    const prices = [];
    const fills = [];
    const g = {
      setTransform() {}, clearRect() {}, save() {}, restore() {}, beginPath() {}, rect() {}, clip() {},
      moveTo() {}, lineTo() {}, closePath() {}, fill() { fills.push(this.fillStyle); }, stroke() {},
      fillRect() {}, strokeRect() {}, fillText() {}, measureText: () => ({ width: 10 }),
    };
    const canvas = { width: 800, height: 400, hidden: false, getContext: () => g };
    const document = { getElementById: (id) => (id === 'chartClassicLayer' ? canvas : null) };
    const frames = [];
    const context = page({ document, requestAnimationFrame: (fn) => frames.push(fn) });
    const chart = {
      addLineSeries: () => ({ setData() {}, update() {}, applyOptions() {}, priceScale: () => ({ applyOptions() {} }) }),
      removeSeries() {}, priceScale: () => ({ applyOptions() {} }), subscribeCrosshairMove() {},
      timeScale: () => ({ subscribeVisibleLogicalRangeChange() {}, getVisibleLogicalRange: () => ({ from: 0, to: bars.length - 1 }),
        logicalToCoordinate: (i) => i * 10 }),
    };
    const candle = { setMarkers() {}, createPriceLine: () => ({}), removePriceLine() {},
      priceToCoordinate: (p) => { prices.push(p); return 400 - p; } };
    context.ZOLT.define('chart', [], () => ({
      getChart: () => chart, getCandleSeries: () => candle, getVolumeSeries: () => null,
      getCandles: () => bars, getVolumes: () => [], getSymbol: () => 'EURUSD', getPlotInsets: () => ({ right: 0, bottom: 0 }),
    }));
    context.ZOLT.define('priceSpec', [], () => ({ resolveSymbolSpec: () => ({ point: 0.01 }) }));
    context.ZOLT.define('overlayCanvas', [], () => ({ fit() {} }));
    runInto(context, ['js/indicators/classic-render.js']);
    const { ZOLT } = context;
    const iw = ZOLT.indicatorWorker;
    await iw.prepareBuild(bars, [], iw.planTasks(state));
    ZOLT.classicRender.build({ state, core: iw.makeCachedCore(), inputs: iw.buildInputs() });
    while (frames.length) frames.shift()();
    assert.ok(fills.includes('rgba(30, 144, 255, 0.18)'), 'the fill is painted where both lines have prices');
    assert.ok(prices.length > 0 && prices.every((p) => p > 0), `prices asked: ${Math.min(...prices)} at the lowest`);
  });
});
