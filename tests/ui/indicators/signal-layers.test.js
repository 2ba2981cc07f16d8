// The signal and pattern-radar layers over a fake layer host: repaints draw from the cached
// detection (pans and crosshair moves run none and log nothing), a changed bar runs exactly one,
// the radar's refresh forces one and every radar detection logs its scan, its panes lie at the
// canvas bottom, and the switches keep their stored form and menu marks.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');
const { randomBars } = require('../support/indicator-bars');

function page(storage = {}) {
  const win = createWindow({ storage });
  const doc = win.document;
  const list = el(doc, 'div', { id: 'chartIndMenuList' });
  for (const key of ['PINBAR', 'FRACTAL', 'ENGULF', 'UTBOT', 'NINE', 'MTOP']) list.appendChild(el(doc, 'button', { 'data-key': key }));
  doc.body.appendChild(list);
  const context = loadWindow([], win);
  const ZOLT = context.ZOLT;
  let bars = randomBars(400, 11);
  const layers = {};
  const logs = [];
  const scope = {};
  ZOLT.chart = { getCandles: () => bars };
  // The host's shared pieces as they are; only its canvas is a stand-in.
  runInto(context, ['js/indicators/layer-host.js']);
  ZOLT.layerHost = { ...ZOLT.layerHost, create: (o) => { layers[o.id] = { o, syncs: 0 }; return { request: () => {}, sync: () => { layers[o.id].syncs += 1; }, canvas: () => null }; } };
  ZOLT.windowScope = { register: (id, capture, apply) => { scope[id] = { capture, apply }; }, touch: () => {} };
  ZOLT.indLog = { log: (tag, msg, detail) => logs.push([tag, msg, detail]), error: (tag, msg) => logs.push([tag, msg]) };
  runInto(context, ['js/indicators/classic-core.js', 'js/indicators/classic-patterns.js', 'js/indicators/signals-logic.js',
    'js/indicators/signals.js', 'js/indicators/pattern-radar-logic.js', 'js/indicators/pattern-radar.js']);
  const ctx = new Proxy({ measureText: () => ({ width: 20 }) }, { get: (t, k) => (k in t ? t[k] : () => {}) });
  // One paint of a layer as the host would do it, for a visible window shifted by `pan` bars.
  const paint = (id, pan = 0) => layers[id].o.paint(ctx, {
    w: 800, h: 500, insets: { top: 0, right: 60, bottom: 24, left: 0 }, candles: bars,
    x: (t) => (t - bars[0].time) / 300 * 6 - pan * 6, y: (p) => 250 - (p - 1.1) * 5000,
  });
  return { ZOLT, win: context, list, layers, logs, scope, paint, setBars: (b) => { bars = b; }, bars: () => bars };
}

const marked = (p, key) => p.list.querySelector(`[data-key="${key}"]`).classList.contains('active');

test('signals: repaints, pans and refreshes of the same bars draw the cached detection; a new bar runs exactly one', () => {
  const p = page();
  const S = p.ZOLT.signals;
  assert.equal(S.setPinbar(true), true);
  assert.equal(S.setArrow('UTBOT', true), true);
  assert.equal(S.setFractal(true), true);
  const after = S.detectionCount();
  for (let pan = 0; pan < 30; pan++) p.paint('signals', pan);
  assert.equal(S.detectionCount(), after, 'thirty repaints, no detection');
  const tags = new Set(S.lastPaint().filter((o) => o.op === 'tag').map((o) => o.text));
  assert.ok(tags.has('UT') && (tags.has('F上分') || tags.has('F下分')), [...tags].join(','));
  S.refresh();
  S.refresh();
  assert.equal(S.detectionCount(), after, 'the chart\'s refreshes over the same bars run none');
  p.paint('signals');
  assert.equal(S.detectionCount(), after);
  const last = p.bars()[p.bars().length - 1];
  p.setBars([...p.bars(), { ...last, time: last.time + 300 }]);
  p.paint('signals');
  p.paint('signals', 3);
  S.refresh();
  assert.equal(S.detectionCount(), after + 1, 'a new bar: one detection at the next paint');
  assert.deepEqual(p.logs, [], 'the signal layer writes no log lines');
});

test('signals: switches by key, stored as a whole object, marked in the menu, reset by the window scope', () => {
  const p = page({ zolt_chart_signals_v1: '{"engulfOn":true,"wickRatio":"x"}' });
  const S = p.ZOLT.signals;
  assert.equal(S.isPatternOn('ENGULF'), true);
  assert.equal(S.getParams().wickRatio, 1.5);
  assert.equal(marked(p, 'ENGULF'), true);
  assert.equal(S.togglePattern('ENGULF'), false);
  assert.equal(marked(p, 'ENGULF'), false);
  for (const call of [() => S.setPattern('NOPE', true), () => S.toggleArrow('constructor'), () => S.setArrow('ENGULF', true), () => S.isPatternOn('__proto__')]) {
    assert.equal(call(), false);
  }
  assert.equal(S.toggleArrow('UTBOT'), true);
  assert.equal(marked(p, 'UTBOT'), true);
  S.setParams({ atrMult: 1.2, fractalLeft: 3, wickRatio: -2 });
  const stored = JSON.parse(p.win.localStorage.getItem('zolt_chart_signals_v1'));
  assert.deepEqual([stored.atrMult, stored.fractalLeft, stored.wickRatio, stored.utbotOn], [1.2, 3, 1.5, true]);
  assert.deepEqual(p.scope.signals.capture(), S.getParams());
  p.scope.signals.apply(null);
  assert.equal(S.isArrowOn('UTBOT'), false);
  assert.equal(S.getParams().atrMult, 0.6);
  assert.equal(marked(p, 'UTBOT'), false);
  p.scope.signals.apply({ fractalOn: true });
  assert.equal(marked(p, 'FRACTAL'), true);
});

test('radar: `refresh` forces a new detection, and after each detection the log gets "扫描完成："; the nine-count line once per detection key, never per repaint', () => {
  const p = page();
  const V = p.ZOLT.vipPatterns;
  const lines = () => p.logs.map((l) => l[1]);
  assert.equal(V.set('NINE', true), true);
  assert.equal(V.set('MTOP', true), true);
  assert.equal(marked(p, 'NINE') && marked(p, 'MTOP'), true);
  const scans = () => lines().filter((t) => t.startsWith('扫描完成：')).length;
  const nines = () => lines().filter((t) => /^九转信号 ×\d+$/.test(t)).length;
  assert.deepEqual(lines().filter((t) => t.startsWith('启用')), ['启用 神奇九转', '启用 双顶 M头']);
  const [scan0, nine0, det0] = [scans(), nines(), V.detectionCount()];
  assert.ok(nine0 >= 1, 'the nine count of the fixture shows 9s or 13s');
  for (let pan = 0; pan < 40; pan++) p.paint('vip-radar', pan);
  assert.equal(V.detectionCount(), det0, 'repaints of the same bars run nothing');
  assert.deepEqual([scans(), nines()], [scan0, nine0], 'repaints log nothing');
  V.refresh();
  assert.equal(V.detectionCount(), det0 + 1, 'a refresh of the same bars detects anew');
  assert.deepEqual([scans(), nines()], [scan0 + 1, nine0], 'its scan line is written; the nine count of the same key is not repeated');
  p.paint('vip-radar');
  assert.equal(V.detectionCount(), det0 + 1, 'the paint after the refresh draws the fresh result');
  assert.ok(p.layers['vip-radar'] && V.lastPaint().some((o) => o.op === 'disc'));
  const last = p.bars()[p.bars().length - 1];
  p.setBars([...p.bars(), { ...last, time: last.time + 300, close: last.close + 0.002 }]);
  p.paint('vip-radar');
  p.paint('vip-radar', 5);
  assert.equal(V.detectionCount(), det0 + 2);
  assert.equal(scans(), scan0 + 2, 'a new bar: one scan line');
  const scan = p.logs.filter((l) => l[1].startsWith('扫描完成：')).pop();
  assert.equal(scan[0], 'vip-radar');
  assert.match(scan[2], /^K线=401根 /);
  assert.equal(V.toggle('nope'), false);
  assert.equal(V.labels.HRM, '谐波 XABCD');
});

test('radar: without a chart-pattern flag each detection still logs "扫描完成：0 个形态" with "无匹配"', () => {
  for (const key of ['NINE', 'BBI', 'BIAS', 'PSY']) {
    const p = page();
    p.ZOLT.vipPatterns.set(key, true);
    const scan = p.logs.filter((l) => l[1].startsWith('扫描完成：'));
    assert.deepEqual(scan, [['vip-radar', '扫描完成：0 个形态', 'K线=400根 无匹配']], key);
  }
});

// A 2D context that records its fills with whether a clip was in force at the time.
function clipTracker() {
  const stack = [];
  let clipped = false;
  const fills = [];
  const t = {
    save: () => stack.push(clipped), restore: () => { clipped = stack.pop() || false; }, clip: () => { clipped = true; },
    fillRect: (x, y, w, h) => fills.push({ y, h, clipped }), measureText: () => ({ width: 20 }),
  };
  return { ctx: new Proxy(t, { get: (o, k) => (k in o ? o[k] : () => {}) }), fills };
}

test('radar: BIAS and PSY panes at the bottom of the canvas, the zone min(20 % of the canvas height, 150) × the panes, 6 px between', () => {
  const p = page();
  p.ZOLT.vipPatterns.set('BIAS', true);
  p.ZOLT.vipPatterns.set('PSY', true);
  const { ctx, fills } = clipTracker();
  // A 500 px canvas with a 24 px time scale: the zone is 2 × 100, each pane (200 − 6) / 2.
  p.layers['vip-radar'].o.paint(ctx, {
    w: 800, h: 500, insets: { top: 0, right: 60, bottom: 24, left: 0 }, candles: p.bars(),
    x: (t) => (t - p.bars()[0].time) / 300 * 2, y: (v) => 250 - (v - 1.1) * 5000,
  });
  const panes = Array.from(p.ZOLT.vipPatterns.lastPaint()).filter((o) => o.op === 'rect' && o.pane);
  assert.deepEqual(panes.map((o) => [o.pane, o.y, o.h]), [['bias', 300, 97], ['psy', 403, 97]]);
  assert.equal(panes[1].y + panes[1].h, 500, 'the lower pane ends at the canvas bottom, over the time scale');
  const painted = fills.filter((f) => f.h === 97);
  assert.deepEqual(painted.map((f) => [f.y, f.clipped]), [[300, false], [403, false]], 'the plot\'s clip does not cut the panes');
});
