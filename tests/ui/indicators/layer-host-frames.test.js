// When a module layer asks for a frame: an off layer whose canvas is already blank asks for none
// on the chart's range and crosshair moves; switched on, it paints in the next frame; switched off,
// one frame clears it.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');

function page() {
  const win = createWindow();
  const doc = win.document;
  const mount = el(doc, 'div', { id: 'zoltChartMount' });
  Object.defineProperties(mount, { clientWidth: { value: 600 }, clientHeight: { value: 400 }, offsetLeft: { value: 0 }, offsetTop: { value: 0 } });
  doc.body.appendChild(el(doc, 'div', { id: 'chartContainer' }, mount));
  const frames = [];
  win.requestAnimationFrame = (fn) => frames.push(fn);
  const clears = [];
  const make = doc.createElement.bind(doc);
  doc.createElement = (tag) => {
    const node = make(tag);
    if (tag === 'canvas') node.getContext = () => ({ setTransform() {}, clearRect: () => clears.push(node.id), save() {}, restore() {} });
    return node;
  };
  const context = loadWindow([], win);
  const ZOLT = context.ZOLT;
  const subs = [];
  const chart = {
    timeScale: () => ({ subscribeVisibleLogicalRangeChange: (fn) => subs.push(fn), getVisibleLogicalRange: () => ({ from: 0, to: 50 }), logicalToCoordinate: (i) => i }),
    subscribeCrosshairMove: (fn) => subs.push(fn),
  };
  ZOLT.chart = {
    getChart: () => chart, getCandleSeries: () => ({ priceToCoordinate: (p) => p }),
    getCandles: () => [{ time: 1, close: 1 }], getVolumes: () => [], getPlotInsets: () => ({ right: 60, bottom: 20 }),
  };
  ZOLT.overlayCanvas = {
    fit: (c, box) => { c.width = box.clientWidth; c.height = box.clientHeight; return { w: c.width, h: c.height, ratio: 1 }; },
    release: (c) => { if (c.width !== 0) c.width = 0; if (c.height !== 0) c.height = 0; },
  };
  runInto(context, ['js/indicators/layer-host.js']);
  const flush = () => { const f = frames.splice(0); f.forEach((fn) => fn()); return f.length; };
  const move = () => { subs.forEach((fn) => fn()); win.dispatchEvent(new win.CustomEvent('zolt:quote-tick')); };
  return { win, ZOLT, frames, flush, move, clears };
}

test('an off, blank layer asks for no frame as the chart moves; on, it paints; off again, one frame clears it', () => {
  const p = page();
  let on = false, paints = 0;
  const layer = p.ZOLT.layerHost.create({ id: 't', canvasId: 'tLayer', isOn: () => on, paint: () => { paints += 1; } });
  layer.sync();
  p.flush();                              // the first frame finds it off and blank
  for (let i = 0; i < 4; i++) p.move();
  assert.equal(p.frames.length, 0, 'nothing to clear, nothing to paint');

  on = true;
  layer.sync();
  assert.equal(p.flush(), 1);
  assert.equal(paints, 1, 'switched on: painted in the next frame');
  p.move();
  assert.equal(p.flush(), 1, 'an on layer follows the chart');
  assert.equal(paints, 2);

  on = false;
  p.move();                               // turned off without a sync: its pixels are still there
  assert.equal(p.flush(), 1, 'one frame takes the drawing away');
  const c = layer.canvas();
  assert.deepEqual([c.hidden, c.width, c.height, paints], [true, 0, 0, 2]);
  p.move();
  assert.equal(p.frames.length, 0, 'cleared already');
  // The chart refreshes every layer on its own beat: an off one is not written to again.
  const writes = new p.win.MutationObserver(() => {});
  writes.observe(c, { attributes: true });
  layer.sync();
  layer.sync();
  assert.deepEqual(writes.takeRecords().map((r) => r.attributeName), [], 'no attribute write for the same state');
  assert.equal(p.frames.length, 0);
});
