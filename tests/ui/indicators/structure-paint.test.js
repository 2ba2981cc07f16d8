// What the structure layer draws from the engines' results: the premium and discount zone once,
// mitigated boxes never, culling to the visible bars and 40 px beyond the canvas, line styles and
// labels per element, grab markers, and the time window taken from the visible logical range.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const plain = (v) => JSON.parse(JSON.stringify(v));
const P = loadScripts(['js/indicators/structure-paint.js']).structurePaint;
const C = P.COLORS;

const T0 = 1_700_000_000;
const t = (i) => T0 + i * 60;
// Bar i sits at x = 10 i; price p at y = 1000 - 10 p. Bars 0..100 are drawn.
const view = (over = {}) => ({
  from: t(0), to: t(100), width: 1000, high: 60, low: 40,
  x: (time) => ((time - T0) / 60) * 10, y: (p) => 1000 - 10 * p, ...over,
});
const zone = (i0, i1, top, bottom, more = {}) => ({ startTime: t(i0), endTime: t(i1), top, bottom, ...more });
const pd = { bands: { premium: { top: 60, bottom: 57 }, equilibrium: { top: 51, bottom: 49 }, discount: { top: 43, bottom: 40 } }, startTime: t(20), endTime: t(99) };
const ops = (results, v = view()) => plain(P.plan(results, v));
const labels = (list) => list.filter((o) => o.op === 'label').map((o) => o.text);
const fills = (list, fill) => list.filter((o) => o.op === 'box' && o.fill === fill);

describe('premium and discount', () => {
  test('SMC and ICT both on: drawn once, from ICT; SMC alone draws its own', () => {
    const ictPd = { ...pd, startTime: t(30) };
    const both = ops({ ictOn: true, ict: { premiumDiscount: ictPd }, smc: { premiumDiscount: pd } });
    assert.equal(fills(both, C.premium).length, 1);
    assert.equal(fills(both, C.premium)[0].x1, 300, 'the ICT zone');
    assert.deepEqual(labels(both), ['Premium', 'EQ', 'Discount']);
    const smcOnly = ops({ ictOn: false, smc: { premiumDiscount: pd } });
    assert.equal(fills(smcOnly, C.premium)[0].x1, 200);
  });

  test('ICT switched on but without a result still keeps SMC\'s zone off the chart', () => {
    assert.equal(fills(ops({ ictOn: true, ict: null, smc: { premiumDiscount: pd } }), C.premium).length, 0);
  });
});

describe('boxes', () => {
  test('a mitigated gap, block or zone is never drawn though its box is visible', () => {
    const list = ops({
      smc: {
        fvgs: [zone(10, 30, 52, 51, { bias: 'bull', mitigated: true }), zone(40, 60, 55, 54, { bias: 'bear', mitigated: false })],
        orderBlocks: [zone(10, 30, 50, 48, { bias: 'bull', kind: 'swing', mitigated: true })],
      },
      sd: { zones: [zone(5, 50, 45, 44, { side: 'demand', bias: 'bull', pattern: 'RBR', mitigated: true })] },
    });
    assert.deepEqual(list.filter((o) => o.op === 'box').map((o) => [o.fill, o.x1]), [[C.bearGap, 400]]);
    assert.deepEqual(labels(list), ['FVG']);
  });

  const culled = [
    // case, box times (bar indexes), view override, drawn
    ['ends before the time window', [0, 9], { from: t(10) }, false],
    ['touches the time window', [0, 10], { from: t(10) }, true],
    ['starts after it', [101, 120], {}, false],
    ['lies wholly more than 40 px left of the canvas', [0, 5], { x: (time) => ((time - T0) / 60) * 10 - 100 }, false],
    ['ends within 40 px left of it', [0, 6], { x: (time) => ((time - T0) / 60) * 10 - 100 }, true],
    ['lies more than 40 px right of the width', [95, 99], { width: 900 }, false],
  ];
  for (const [name, [a, b], over, drawn] of culled) {
    test(`a box that ${name} is ${drawn ? 'drawn' : 'skipped'}`, () => {
      const list = ops({ smc: { fvgs: [zone(a, b, 52, 51, { bias: 'bull' })] } }, view(over));
      assert.equal(list.some((o) => o.op === 'box'), drawn);
    });
  }

  test('a box is at least 2 px wide and 1 px high; labels and colours by family', () => {
    const list = ops({
      smc: { orderBlocks: [zone(50, 50, 50, 50, { bias: 'bull', kind: 'internal' }), zone(60, 70, 55, 53, { bias: 'bear', kind: 'swing' })] },
      ict: {
        breakers: [zone(10, 20, 45, 44, { bias: 'bull', kind: 'breaker' })],
        bprs: [zone(10, 20, 47, 46, { bias: 'bear', kind: 'BPR' })],
        ifvgs: [zone(10, 20, 49, 48, { bias: 'bear', kind: 'IFVG' })],
        liquidities: [zone(10, 20, 58, 57, { side: 'buyside', label: 'BSL' })],
        nwog: [zone(30, 31, 41, 40, { bias: 'bull', kind: 'NWOG' })],
      },
      sd: { zones: [zone(5, 50, 45, 44, { side: 'supply', bias: 'bear', pattern: 'RBD' })] },
      ictOn: true,
    });
    const tiny = list.find((o) => o.op === 'box' && o.fill === C.bullFill);
    assert.deepEqual([tiny.x2 - tiny.x1, tiny.y2 - tiny.y1], [2, 1]);
    assert.deepEqual(labels(list), ['NWOG', 'IFVG', 'BPR', 'BB', 'BSL', 'iOB', 'OB', 'SUP RBD']);
    assert.equal(fills(list, C.bullGap).length, 1, 'a balanced range is drawn bull-coloured whatever its bias');
    const ob = list.find((o) => o.op === 'label' && o.text === 'iOB');
    assert.equal(ob.x, tiny.x1 + 14);
    assert.equal(ob.fg, '#e0e3eb');
    assert.equal(list.find((o) => o.text === 'SUP RBD').fg, '#0b0e11');
  });
});

describe('lines and markers', () => {
  const ev = (type, bias, internal) => ({ type, bias, internal, level: 50, startTime: t(10), endTime: t(20) });

  test('solid only for a swing CHoCH or MSS; SMC internal lines carry an "i"', () => {
    const list = ops({
      smc: { structures: [ev('CHoCH', 'bull', false), ev('CHoCH', 'bear', true), ev('BOS', 'bull', false), ev('BOS', 'bear', true)] },
      ict: { structures: [ev('MSS', 'bear', false)] },
      ictOn: true,
    });
    const lines = list.filter((o) => o.op === 'line').map((o) => [o.color, o.dash, o.width]);
    assert.deepEqual(lines, [
      [C.shift, null, 1.5],                    // ICT MSS first
      [C.shift, null, 1.5], [C.shift, [5, 4], 1.25], [C.bullBos, [5, 4], 1.25], [C.bearBos, [5, 4], 1.25],
    ]);
    assert.deepEqual(labels(list), ['MSS', 'CHoCH', 'iCHoCH', 'BOS', 'iBOS']);
    const [bullTag, bearTag] = [list.find((o) => o.text === 'CHoCH'), list.find((o) => o.text === 'iCHoCH')];
    assert.deepEqual([bullTag.x, bullTag.y, bearTag.y], [200, 500 - 2, 500 + 16]);
  });

  test('equal levels are dashed; a bull grab points up in green, a bear grab down in amber', () => {
    const list = ops({
      ictOn: true,
      ict: {
        equalLevels: [{ type: 'EQH', price: 58, startTime: t(10), endTime: t(90) }, { type: 'EQL', price: 42, startTime: t(10), endTime: t(90) }],
        liquidityGrabs: [{ bias: 'bull', time: t(30), sweepPrice: 41 }, { bias: 'bear', time: t(40), sweepPrice: 59 }, { bias: 'bull', time: t(200), sweepPrice: 41 }],
      },
    });
    assert.deepEqual(list.filter((o) => o.op === 'line').map((o) => [o.color, o.dash]), [[C.eqh, [5, 4]], [C.eql, [5, 4]]]);
    assert.deepEqual(list.filter((o) => o.op === 'grab').map((o) => [o.x, o.y, o.up, o.color, o.text]), [
      [300, 590, true, C.grabBull, 'GRAB↑'], [400, 410, false, C.grabBear, 'GRAB↓'],
    ]);
  });

  test('killzones span the price range of all bars', () => {
    const list = ops({ ictOn: true, ict: { killzones: [{ id: 'ny', color: 'rgba(245, 158, 11, 0.10)', startTime: t(5), endTime: t(8) }] } });
    assert.deepEqual(list.map((o) => [o.op, o.y1, o.y2, o.fill]), [['box', 400, 600, 'rgba(245, 158, 11, 0.10)']]);
  });
});

test('the time window is the visible logical range widened by 12 bars, inside the bars', () => {
  const times = Array.from({ length: 100 }, (_, i) => t(i));
  assert.deepEqual(plain(P.timeWindow(times, { from: 20.4, to: 50.6 })), { from: t(8), to: t(63) });
  assert.deepEqual(plain(P.timeWindow(times, { from: -5, to: 120 })), { from: t(0), to: t(99) });
  assert.equal(P.timeWindow([], { from: 0, to: 10 }), null);
  assert.equal(P.timeWindow(times, null), null);
});

describe('with the real engines', () => {
  const { randomBars } = require('../support/indicator-bars');
  const Z = loadScripts(['js/indicators/smc-engine.js', 'js/indicators/ict-engine.js', 'js/indicators/supply-demand.js',
    'js/indicators/structure-paint.js']);
  // Every bar in view: bar i at x = i, prices on a 1000 px tall scale.
  const viewOf = (bars) => {
    const index = new Map(bars.map((b, i) => [b.time, i]));
    const hi = Math.max(...bars.map((b) => b.high)), lo = Math.min(...bars.map((b) => b.low));
    return {
      from: bars[0].time, to: bars.at(-1).time, width: bars.length, high: hi, low: lo,
      x: (t) => (index.has(t) ? index.get(t) : NaN), y: (p) => 1000 * (hi - p) / (hi - lo),
    };
  };

  test('ICT on 40 bars draws nothing', () => {
    const bars = randomBars(40, 3);
    assert.deepEqual(plain(Z.structurePaint.plan({ ict: Z.indicators.ict.analyze(bars), ictOn: true }, viewOf(bars))), []);
  });

  test('every item of every family the engines return is drawn when all of it is in view', () => {
    const bars = randomBars(3000, 6, { start: 2000 });
    const ict = Z.indicators.ict.analyze(bars);
    const smc = Z.indicators.smc.analyze(bars);
    const sd = Z.indicators.supplyDemand.analyze(bars);
    const boxesOf = (r, keys) => keys.reduce((n, k) => n + r[k].length, 0);
    const ictBoxes = boxesOf(ict, ['killzones', 'ndog', 'nwog', 'fvgs', 'ifvgs', 'bprs', 'volumeImbalances', 'orderBlocks', 'breakers',
      'liquidities', 'displacements']) + (ict.premiumDiscount ? 3 : 0);
    const list = plain(Z.structurePaint.plan({ ict, smc, sd, ictOn: true }, viewOf(bars)));
    const count = (op) => list.filter((o) => o.op === op).length;
    assert.ok(ict.killzones.length && ict.liquidityGrabs.length && ict.breakers.length && smc.equalLevels.length && sd.zones.length,
      'the bars give most families');
    assert.equal(count('box'), ictBoxes + boxesOf(smc, ['fvgs', 'orderBlocks']) + sd.zones.length);
    assert.equal(count('line'), ict.structures.length + ict.equalLevels.length + smc.structures.length + smc.equalLevels.length);
    assert.equal(count('grab'), ict.liquidityGrabs.length);
  });
});
