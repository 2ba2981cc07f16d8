// The module-layer host: one canvas per layer in the chart container, hidden while the layer is
// off, repaints coalesced to one per frame, the chart bound once per chart object (a new chart
// drops the layer's caches), and the geometry handed to paint.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');

function fakeChart(subs) {
  return {
    timeScale: () => ({
      subscribeVisibleLogicalRangeChange: (fn) => subs.push(['range', fn]),
      getVisibleLogicalRange: () => ({ from: 0, to: 50 }),
      timeToCoordinate: (t) => t / 10,
      logicalToCoordinate: (i) => i * 10 + 5,
    }),
    subscribeCrosshairMove: (fn) => subs.push(['crosshair', fn]),
  };
}

function page() {
  const win = createWindow();
  const doc = win.document;
  const mount = el(doc, 'div', { id: 'zoltChartMount' });
  // No layout here: the mount's size and place are given, and each read of them counted.
  const layout = { reads: 0 };
  const given = (v) => ({ get: () => { layout.reads += 1; return v; } });
  Object.defineProperties(mount, { clientWidth: given(600), clientHeight: given(400), offsetLeft: given(0), offsetTop: given(0) });
  doc.body.appendChild(el(doc, 'div', { id: 'chartContainer' }, mount));
  const frames = [];
  win.requestAnimationFrame = (fn) => frames.push(fn);
  const ops = [];
  const make = doc.createElement.bind(doc);
  doc.createElement = (tag) => {
    const node = make(tag);
    if (tag === 'canvas') {
      node.getContext = () => ({
        setTransform: (...a) => ops.push(['transform', ...a]), clearRect: () => ops.push(['clear']),
        save: () => {}, restore: () => {},
      });
    }
    return node;
  };
  const context = loadWindow([], win);
  const ZOLT = context.ZOLT;
  const subs = [];
  let chart = fakeChart(subs);
  const bars = [{ time: 100, close: 1 }, { time: 200, close: 2 }];
  ZOLT.chart = {
    getChart: () => chart, getCandleSeries: () => ({ priceToCoordinate: (p) => (p > 0 ? 400 - p * 100 : null) }),
    getCandles: () => bars, getVolumes: () => [5, 6], getPlotInsets: () => ({ left: 0, top: 0, right: 60, bottom: 20 }),
  };
  ZOLT.overlayCanvas = {
    fit: (c, box) => { c.width = box.clientWidth; c.height = box.clientHeight; return { w: box.clientWidth, h: box.clientHeight, ratio: 1 }; },
    release: (c) => { c.width = 0; c.height = 0; },
  };
  runInto(context, ['js/indicators/layer-host.js']);
  const flush = () => { const f = frames.splice(0); f.forEach((fn) => fn()); return f.length; };
  return { ZOLT, win: context, doc, frames, flush, subs, ops, layout, newChart: () => { chart = fakeChart(subs); }, noChart: () => { chart = null; } };
}

test('the canvas is hidden and unpainted while off, shown and painted with the geometry while on', () => {
  const p = page();
  let on = false;
  const seen = [];
  const layer = p.ZOLT.layerHost.create({ id: 't', canvasId: 'tLayer', z: 7, isOn: () => on, paint: (ctx, g) => seen.push(g) });
  const c = p.doc.getElementById('tLayer');
  assert.ok(c, 'created inside the container');
  assert.equal(c.className, 'chart-module-layer');
  assert.equal(c.style.zIndex, '7');
  layer.sync(); p.flush();
  assert.equal(c.hidden, true);
  assert.equal(seen.length, 0);
  on = true;
  layer.sync(); p.flush();
  assert.equal(c.hidden, false);
  assert.equal(seen.length, 1);
  const g = seen[0];
  assert.deepEqual([g.w, g.h, g.insets.right, g.volumes], [600, 400, 60, [5, 6]]);
  assert.equal(g.barWidth, (600 - 60) / 50);
  assert.equal(g.x(200), 15, 'a bar time maps through its logical index');
  assert.equal(g.x(1000), 100, 'a time off the bars through the time scale');
  assert.equal(g.y(1), 300);
  assert.equal(g.y(-1), null);
  assert.equal(layer.canvas(), c);
});

test('no size is read before there is a chart to paint over; the chart arriving sizes and paints the layer', () => {
  const p = page();
  p.noChart();
  let paints = 0;
  const layer = p.ZOLT.layerHost.create({ id: 't', canvasId: 'tLayer', isOn: () => true, paint: () => { paints++; } });
  const c = p.doc.getElementById('tLayer');
  // At start the page is not laid out: a read here would lay it out inside the handler.
  layer.sync();
  assert.deepEqual([p.layout.reads, c.width, c.height, c.hidden], [0, 0, 0, false], 'made and shown, no pixels, nothing read');
  p.flush();
  assert.deepEqual([p.layout.reads, paints], [0, 0], 'a frame without a chart neither sizes nor paints');
  p.newChart();
  p.win.dispatchEvent(new p.win.CustomEvent('zolt:chart-ready', { detail: {} }));
  p.flush();
  assert.deepEqual([c.width, c.height, paints], [600, 400, 1], 'the chart there: sized, then painted');
  assert.ok(p.layout.reads > 0);
});

test('repaints coalesce to one per frame and the chart binds once per chart object', () => {
  const p = page();
  let drops = 0, paints = 0;
  const layer = p.ZOLT.layerHost.create({ id: 't', canvasId: 'tLayer', z: 3, isOn: () => true, paint: () => { paints++; }, onNewChart: () => { drops++; } });
  layer.sync(); layer.request(); layer.request();
  assert.equal(p.flush(), 1);
  assert.equal(paints, 1);
  assert.deepEqual(p.subs.map((s) => s[0]), ['range', 'crosshair']);
  layer.sync();
  assert.equal(p.subs.length, 2, 'the same chart is not bound again');
  p.subs[1][1]();             // a crosshair move only requests a repaint, merged with the sync's
  assert.equal(p.flush(), 1);
  assert.equal(paints, 2);
  p.win.dispatchEvent(new p.win.CustomEvent('zolt:chart-ready', { detail: {} }));
  assert.equal(drops, 0, 'the same chart object keeps the caches');
  p.newChart();
  p.win.dispatchEvent(new p.win.CustomEvent('zolt:chart-ready', { detail: {} }));
  assert.equal(drops, 1);
  assert.equal(p.subs.length, 4, 'the new chart is bound');
});

test('barWidth is at least 2 and 8 when the range is unknown', () => {
  const p = page();
  const cases = [[500, { from: 0, to: 100 }, 5], [100, { from: 0, to: 1000 }, 2], [500, null, 8], [0, { from: 0, to: 10 }, 8], [500, { from: 5, to: 5 }, 8]];
  for (const [w, r, want] of cases) assert.equal(p.ZOLT.layerHost.barWidthOf(w, r), want, JSON.stringify([w, r]));
});

test('stored settings: a pop-out neither writes the record nor touches the window scope', () => {
  const p = page();
  const touched = [];
  p.ZOLT.windowScope = { touch: () => touched.push(1) };
  p.win.localStorage.setItem('k', '{"on":false}');
  const store = p.ZOLT.layerHost.storedSettings({ id: 't', key: () => 'k', read: (text) => ({ on: false, ...JSON.parse(text || '{}') }) });
  p.doc.body.classList.add('zolt-popout');
  store.set({ on: true });
  store.save();
  assert.equal(p.win.localStorage.getItem('k'), '{"on":false}');
  assert.equal(touched.length, 0);
  assert.equal(store.get().on, true, 'the pop-out keeps its own settings in memory');
  p.doc.body.classList.remove('zolt-popout');
  store.save();
  assert.equal(p.win.localStorage.getItem('k'), '{"on":true}');
  assert.equal(touched.length, 1);
});

test('keyed detection runs once per key, again when forced, none while off, and retries a failed run', () => {
  const p = page();
  let on = true, fail = false;
  const runs = [];
  const cache = p.ZOLT.layerHost.keyedDetection((bars, key) => {
    runs.push(key);
    if (fail) throw new Error('detector');
    return { n: bars.length };
  }, (bars) => `n${bars.length}`, () => on);
  const a = cache.get([1, 2]);
  assert.equal(cache.get([1, 2]), a, 'the same key: the kept result');
  assert.equal(cache.get([1, 2], true).n, 2);
  cache.get([1, 2, 3]);
  assert.deepEqual(runs, ['n2', 'n2', 'n3']);
  assert.equal(cache.count(), 3);
  fail = true;
  assert.throws(() => cache.get([1]));
  fail = false;
  assert.equal(cache.get([1]).n, 1, 'a failed run does not leave the old result under the new key');
  on = false;
  assert.equal(cache.get([1, 2, 3, 4]), null);
  assert.equal(cache.count(), 5);
});
