// The canvases laid over the chart hold pixels only while shown: a hidden one is 0x0 (its backing
// store let go, a chart's worth of memory each) and keeps its CSS size; shown again, it is sized
// to its box before anything is drawn. The sizing rule itself, and two layers that show and hide
// their canvas as their switches go: the shared module-layer host and the structure layer.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');

const pixels = (c) => `${c.width}x${c.height}`;

// A chart container with a mount of a given size (there is no layout here), frames run by hand.
function page({ ratio = 1 } = {}) {
  const win = createWindow();
  const doc = win.document;
  const mount = el(doc, 'div', { id: 'zoltChartMount' });
  // Each read of the mount's size or place is counted: at start a read would lay the page out.
  const layout = { reads: 0 };
  const given = (v) => ({ get: () => { layout.reads += 1; return v; } });
  Object.defineProperties(mount, {
    clientWidth: given(600), clientHeight: given(400), offsetLeft: given(0), offsetTop: given(0),
    getBoundingClientRect: { value: () => { layout.reads += 1; return { left: 0, top: 0, width: 600, height: 400, right: 600, bottom: 400 }; } },
  });
  doc.body.appendChild(el(doc, 'div', { id: 'chartContainer' }, mount));
  const frames = [];
  win.requestAnimationFrame = (fn) => frames.push(fn);
  Object.defineProperty(win, 'devicePixelRatio', { value: ratio, configurable: true });
  const context = loadWindow([], win);
  runInto(context, ['js/chart/overlay-canvas.js']);
  const flush = () => { const f = frames.splice(0); f.forEach((fn) => fn()); };
  return { ZOLT: context.ZOLT, context, doc, mount, flush, layout };
}

test('fit: shown, the pixels follow the box at the device ratio; hidden, none, with the CSS size kept', () => {
  const rows = [
    // ratio, hidden, pixels, returned size
    [1, false, '600x400', { w: 600, h: 400, ratio: 1 }],
    [2, false, '1200x800', { w: 600, h: 400, ratio: 2 }],
    [1, true, '0x0', { w: 600, h: 400, ratio: 1 }],
    [2, true, '0x0', { w: 600, h: 400, ratio: 2 }],
  ];
  for (const [ratio, hidden, want, size] of rows) {
    const p = page({ ratio });
    const c = p.doc.createElement('canvas');
    c.hidden = hidden;
    assert.deepEqual({ ...p.ZOLT.overlayCanvas.fit(c, p.mount) }, size, `ratio ${ratio}, hidden ${hidden}`);
    assert.equal(pixels(c), want, `ratio ${ratio}, hidden ${hidden}`);
    assert.deepEqual([c.style.width, c.style.height], ['600px', '400px'], 'the CSS size follows the box either way');
  }
});

test('fit: a canvas hidden after drawing lets its pixels go, and gets them back when shown', () => {
  const p = page({ ratio: 2 });
  const c = p.doc.createElement('canvas');
  p.ZOLT.overlayCanvas.fit(c, p.mount);
  assert.equal(pixels(c), '1200x800');
  c.hidden = true;
  p.ZOLT.overlayCanvas.fit(c, p.mount);
  assert.equal(pixels(c), '0x0');
  c.hidden = false;
  p.ZOLT.overlayCanvas.fit(c, p.mount);
  assert.equal(pixels(c), '1200x800');
});

test('module layer host: off, its canvas is 0x0; switched on, sized before the paint; off again, 0x0', () => {
  const p = page();
  const subs = [];
  p.ZOLT.chart = {
    getChart: () => ({
      timeScale: () => ({ subscribeVisibleLogicalRangeChange: (fn) => subs.push(fn), getVisibleLogicalRange: () => ({ from: 0, to: 10 }) }),
      subscribeCrosshairMove: (fn) => subs.push(fn),
    }),
    getCandleSeries: () => ({ priceToCoordinate: () => 10 }),
    getCandles: () => [], getVolumes: () => [], getPlotInsets: () => ({ left: 0, top: 0, right: 60, bottom: 20 }),
  };
  runInto(p.context, ['js/indicators/layer-host.js']);
  let on = false;
  const painted = [];
  // The size the paint met is what the canvas held when it was handed over.
  const layer = p.ZOLT.layerHost.create({ id: 't', canvasId: 'tLayer', isOn: () => on, paint: (ctx, g) => painted.push([g.w, g.h]) });
  const c = p.doc.getElementById('tLayer');
  c.getContext = () => ({ setTransform() {}, clearRect() {}, save() {}, restore() {} });
  layer.sync(); p.flush();
  assert.deepEqual([c.hidden, pixels(c)], [true, '0x0'], 'off at start');
  on = true;
  layer.request(); p.flush();
  assert.deepEqual([c.hidden, pixels(c)], [false, '600x400'], 'on: sized');
  assert.deepEqual(painted, [[600, 400]], 'the paint met a sized canvas');
  on = false;
  layer.sync(); p.flush();
  assert.deepEqual([c.hidden, pixels(c)], [true, '0x0'], 'off again');
  // A resize while off keeps it without pixels.
  p.context.dispatchEvent(new p.context.Event('resize'));
  assert.equal(pixels(c), '0x0');
});

test('structure layer: all switches off, its canvas is 0x0; one on, sized; all off again, 0x0', () => {
  const p = page();
  p.ZOLT.indicators = { ict: { analyze: () => ({}) }, smc: { analyze: () => ({}) }, supplyDemand: { analyze: () => ({}) } };
  p.ZOLT.chart = { getCandles: () => [], getChart: () => null, getCandleSeries: () => null, getPlotInsets: () => ({ right: 50, bottom: 20 }) };
  p.ZOLT.windowScope = { register() {}, touch() {} };
  p.doc.body.appendChild(el(p.doc, 'div', { id: 'chartIndMenuList' }));
  runInto(p.context, ['js/indicators/structure-paint.js', 'js/indicators/chart-indicators.js']);
  const c = p.doc.getElementById('chartIndicatorLayer');
  assert.deepEqual([c.hidden, pixels(c)], [true, '0x0'], 'off at start');
  p.ZOLT.chartIndicators.toggleIct();
  p.flush();
  assert.deepEqual([c.hidden, pixels(c)], [false, '600x400'], 'on: sized');
  p.ZOLT.chartIndicators.toggleIct();
  p.flush();
  assert.deepEqual([c.hidden, pixels(c)], [true, '0x0'], 'off again');
});

test('classic-indicator layer: made hidden and 0x0 without reading a size; a frame with nothing to draw reads none either', () => {
  const p = page();
  const chart = { timeScale: () => ({ subscribeVisibleLogicalRangeChange() {} }), subscribeCrosshairMove() {} };
  p.ZOLT.define('chart', [], () => ({ getChart: () => chart, getCandleSeries: () => null, getCandles: () => [], getPlotInsets: () => ({ right: 0, bottom: 0 }) }));
  for (const name of ['classicRenderLogic', 'indicatorWorker', 'priceSpec']) p.ZOLT.define(name, [], () => ({}));
  runInto(p.context, ['js/indicators/classic-render.js']);
  const c = p.ZOLT.classicRender.createOverlay();
  c.getContext = () => ({ setTransform() {}, clearRect() {}, save() {}, restore() {} });
  assert.deepEqual([c.hidden, pixels(c), p.layout.reads], [true, '0x0', 0], 'made');
  p.flush();
  assert.deepEqual([c.hidden, pixels(c), p.layout.reads], [true, '0x0', 0], 'after its first frame');
});
