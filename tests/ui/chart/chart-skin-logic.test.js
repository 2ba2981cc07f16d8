// Candle skins over plain numbers: each bar's slot and body, which bars are drawn, the sketch
// jitter, the neon glow by the bars in view, the FUI figures, the dock's zoom steps, and the
// chart style dialog's presets and colour fields.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const Z = loadScripts(['js/chart/chart-skin-logic.js', 'js/chart/chart-settings-logic.js']);
const K = Z.chartSkinLogic;
const S = Z.chartSettingsLogic;
const plain = (v) => JSON.parse(JSON.stringify(v));

describe('geometry', () => {
  test('slot: the distance to the next bar when above 0.5 px, else the bar spacing, else 6', () => {
    const cases = [[[100, 110, 7], 10], [[100, 100.4, 7], 7], [[100, null, 7], 7], [[100, 90, 7], 7], [[100, 100.4, NaN], 6], [[100, 100.4, 0], 6]];
    for (const [args, want] of cases) assert.equal(K.slotOf(...args), want, JSON.stringify(args));
  });

  test('body width is 72 % of the slot within 1.2..22; a body is at least 1 px high', () => {
    for (const [slot, want] of [[1, 1.2], [10, 7.2], [30.5, 21.96], [40, 22]]) assert.ok(Math.abs(K.bodyWidth(slot) - want) < 1e-9, `slot ${slot}`);
    assert.deepEqual(plain(K.bodySpan(50, 50.2)), { top: 50, height: 1 });
    assert.deepEqual(plain(K.bodySpan(80, 40)), { top: 40, height: 40 });
  });

  test('the visible bars and one more on each side are drawn; bars without coordinates are left out', () => {
    assert.deepEqual(plain(K.drawnRange({ from: 10.4, to: 20.2 }, 100)), { from: 9, to: 22 });
    assert.deepEqual(plain(K.drawnRange({ from: -3, to: 120 }, 100)), { from: 0, to: 99 });
    assert.equal(K.drawnRange(null, 100), null);
    const bars = [0, 1, 2, 3].map((i) => ({ time: i * 60, open: 10 + i, close: 11 - i, high: 12, low: 8 }));
    const xs = [null, 20, 30, 40];
    const geo = plain(K.layout(bars, { from: 0, to: 3 }, (i) => xs[i] ?? null, (p) => 100 - p, 6));
    assert.deepEqual(geo.map((g) => [g.i, g.slot, g.up]), [[1, 10, false], [2, 10, false], [3, 6, false]]);
    assert.ok(Math.abs(geo[0].width - 7.2) < 1e-9);
    assert.deepEqual({ ...geo[0], width: 0 }, { i: 1, time: 60, x: 20, slot: 10, width: 0, top: 89, height: 1, high: 88, low: 92, up: false });
  });
});

describe('skin details', () => {
  test('neon glow: 10 px, 4 px above 70 bars in view, none above 140', () => {
    assert.deepEqual([1, 70, 71, 140, 141].map(K.neonGlow), [10, 10, 4, 4, 0]);
  });

  test('sketch jitter repeats for a seed and stays within ±0.7 px', () => {
    const seeds = [11, 19, 1766150011, 1766150019, -5];
    for (const s of seeds) {
      assert.equal(K.jitter(s), K.jitter(s));
      assert.ok(Math.abs(K.jitter(s)) <= 0.7, `seed ${s}`);
    }
    assert.notEqual(K.jitter(1766150011), K.jitter(1766150019));
  });

  test('cartoon: rounded from slot 10, radius 2 from slot 6, square below; thick wicks from slot 8', () => {
    assert.deepEqual([[12, 20], [12, 8], [10, 4], [9, 6], [6, 4], [5.9, 4]].map(([s, w]) => K.cartoonRadius(s, w)), [7, 4, 2, 2, 2, 0]);
    assert.deepEqual([8, 7.9].map(K.cartoonWick), [2.2, 1.2]);
  });

  test('FUI figures: 2 decimals from 100 up, 3 from 10 up, else 5', () => {
    assert.deepEqual(plain(K.fuiTexts(2650.5, 2660.25, 2640)), { last: 'LAST 2650.50', range: 'RNG 20.250' });
    assert.deepEqual([100, 99.9996, 10, 9.99999, 0.0012].map(K.fuiNumber), ['100.00', '100.000', '10.000', '9.99999', '0.00120']);
  });

  test('unknown skins read as classic', () => {
    assert.deepEqual(['neon', 'fui', 'NEON', '', null, 'toString'].map(K.normalizeSkin), ['neon', 'fui', 'classic', 'classic', 'classic', 'classic']);
  });
});

test('dock zoom: spacing × 1.25 or × 0.8 within 1.5..32, 6 when unknown', () => {
  const cases = [[[30, 1.25], 32], [[10, 1.25], 12.5], [[10, 0.8], 8], [[1.6, 0.8], 1.5], [[NaN, 1.25], 7.5], [[0, 0.8], 4.8]];
  for (const [args, want] of cases) assert.ok(Math.abs(K.zoomSpacing(...args) - want) < 1e-9, JSON.stringify(args));
});

describe('chart style presets', () => {
  test('twelve presets; wicks follow the bodies; none sets the open-price line or the grid switch', () => {
    assert.equal(S.PRESETS.length, 12);
    for (const p of S.PRESETS) {
      const f = plain(S.presetFields(p.key));
      assert.deepEqual([f.wickUp, f.wickDown], [f.up, f.down], p.key);
      assert.ok(!('openLineColor' in f) && !('gridVisible' in f) && !('key' in f), p.key);
    }
    assert.deepEqual(plain(S.presetFields('daylight')), { name: '白昼', bg: '#ffffff', textColor: '#424957', gridColor: '#e9edf2', borderColor: '#d6dae2', up: '#00897b', down: '#d32f2f', wickUp: '#00897b', wickDown: '#d32f2f' });
    assert.equal(S.presetFields('nope'), null);
  });

  test('a colour picker shows #rrggbb; anything else shows #000000', () => {
    const cases = [['#26A69A', '#26a69a'], ['#abc', '#aabbcc'], ['red', '#000000'], ['rgba(1,2,3,.5)', '#000000'], [undefined, '#000000'], ['#12345', '#000000']];
    for (const [v, want] of cases) assert.equal(S.pickerValue(v), want, String(v));
  });
});
