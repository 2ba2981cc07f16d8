// Supply and demand zones on hand-made bars: the four base-and-departure patterns, the base's
// length cap, mitigation by close or wick, de-duplication and the size gate.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadEngines } = require('../support/structure-fixtures');

const { supplyDemand: sd } = loadEngines(['supplyDemand']);

// Bars of range 0.02 (the ATR), open = previous close. The scan starts at bar 16 (ATR period + 2),
// so bars 0-15 only set the ATR and, over bars 10-15, the approach.
function series(shape) {
  const out = [];
  let price = 1.0;
  const push = (open, high, low, close) => { out.push({ time: 1700000000 + out.length * 300, open, high, low, close }); price = close; };
  const flat = (high = price + 0.01, low = price - 0.01) => push(price, high, low, price);
  const drift = (step) => { const o = price; const c = o + step; push(o, Math.max(o, c) + 0.005, Math.min(o, c) - 0.005, c); };
  for (let i = 0; i < 10; i++) flat();
  for (let i = 0; i < 6; i++) {
    if (shape.approach === 'rally') drift(0.01);
    else if (shape.approach === 'drop') drift(-0.01);
    else flat();
  }
  for (const step of shape.steps) {
    if (step === 'base') flat();
    else if (step === 'base+') flat(price + 0.012);       // quiet too, with a higher high
    else if (step === 'noise') push(price, price + 0.025, price - 0.025, price);
    else if (step === 'up') push(price, price + 0.06, price - 0.005, price + 0.05);
    else if (step === 'down') push(price, price + 0.005, price - 0.06, price - 0.05);
    else if (step === 'back') push(price, price + 0.005, price - 0.055, price - 0.05);
    else push(...step);                                   // an explicit [open, high, low, close]
  }
  return out;
}
const base = (n, kind = 'base') => new Array(n).fill(kind);
const hold = (n) => base(n);
const ZONE_KEYS = ['side', 'bias', 'pattern', 'startIndex', 'departureIndex', 'mitigated'];
const pick = (z) => Object.fromEntries(ZONE_KEYS.map((k) => [k, z[k]]));

test('the four patterns: the departure decides the side, the approach the name', () => {
  const cases = [
    { approach: 'flat', move: 'up', want: ['demand', 'bull', 'DBR'] },
    { approach: 'drop', move: 'up', want: ['demand', 'bull', 'DBR'] },
    { approach: 'rally', move: 'up', want: ['demand', 'bull', 'RBR'] },
    { approach: 'rally', move: 'down', want: ['supply', 'bear', 'RBD'] },
    { approach: 'drop', move: 'down', want: ['supply', 'bear', 'DBD'] },
    { approach: 'flat', move: 'down', want: ['supply', 'bear', 'DBD'] },
  ];
  for (const c of cases) {
    const r = sd.analyze(series({ approach: c.approach, steps: [...base(6), c.move, ...hold(10)] }));
    assert.deepEqual(r.zones.map(pick), [{ side: c.want[0], bias: c.want[1], pattern: c.want[2], startIndex: 16, departureIndex: 22, mitigated: false }],
      `${c.approach} then ${c.move}`);
    const z = r.zones[0];
    assert.ok(Math.abs(z.top - z.bottom - 0.02) < 1e-9 && Math.abs(z.atr - 0.02) < 1e-9, JSON.stringify(z));
    assert.deepEqual(r[c.want[0]], r.zones);
  }
});

test('a base of seven quiet bars is cut at six (baseMaxBars)', () => {
  const bars = series({ steps: [...base(6), 'base+', 'up', ...hold(10)] });
  const cases = [[{}, 1.01], [{ baseMaxBars: 7 }, 1.012]];
  for (const [options, top] of cases) {
    const [z] = sd.analyze(bars, options).zones;
    assert.deepEqual([z.startIndex, z.departureIndex], [16, 23], JSON.stringify(options));
    assert.ok(Math.abs(z.top - top) < 1e-9, `${JSON.stringify(options)}: top ${z.top}`);
  }
  // A departure more than departureBars after the base makes no zone.
  assert.deepEqual(sd.analyze(series({ steps: [...base(6), ...base(4, 'noise'), 'up', ...hold(10)] })).all, []);
});

test('mitigation: a close below a demand zone ends it; a wick does so only in wick mode', () => {
  const wick = [1.05, 1.055, 0.985, 1.0];   // dips below the zone's bottom (0.99), closes inside
  const close = [1.0, 1.005, 0.975, 0.98];
  const cases = [
    { name: 'a wick, close mode', tail: [wick], options: {}, mitigated: false },
    { name: 'a wick, wick mode', tail: [wick], options: { mitigation: 'wick' }, mitigated: true },
    { name: 'a close below', tail: [[1.05, 1.055, 0.995, 1.0], close], options: {}, mitigated: true },
    { name: 'a close below, some blocks of bars later', wait: 100, tail: [[1.05, 1.055, 0.995, 1.0], close], options: {}, mitigated: true },
  ];
  for (const c of cases) {
    const wait = c.wait || 6;
    const bars = series({ steps: [...base(6), 'up', ...hold(wait), ...c.tail, ...hold(4)] });
    const r = sd.analyze(bars, c.options);
    const demand = r.all.filter((z) => z.side === 'demand');
    assert.equal(demand.length, 1, c.name);
    assert.equal(demand[0].mitigated, c.mitigated, c.name);
    assert.deepEqual(r.demand.length, c.mitigated ? 0 : 1, c.name);
    if (c.mitigated) assert.equal(demand[0].endIndex, 23 + wait + c.tail.length - 1, `${c.name}: the zone ends at the breaking bar`);
    else assert.equal(demand[0].endIndex, bars.length - 1, `${c.name}: an open zone runs to the last bar`);
  }
});

test('a zone found again within a few bars replaces the earlier one of its side', () => {
  // Demand from the base at 16; back down to the base price; a second base and departure.
  const again = (gap) => sd.analyze(series({ steps: [...base(6), 'up', 'back', ...gap, ...base(2), 'up', ...hold(8)] }))
    .all.filter((z) => z.side === 'demand').map((z) => z.startIndex);
  assert.deepEqual(again([]), [24], 'the second base starts 8 bars after the first: it replaces it');
  assert.deepEqual(again(['noise']), [16, 25], '9 bars after: both stand');
});

test('fewer than atrPeriod + baseMaxBars + departureBars + 5 bars give the empty result', () => {
  const bars = series({ steps: [...base(6), 'up', ...hold(10)] });
  const empty = sd.analyze(bars.slice(0, 28));
  assert.deepEqual({ ...empty, options: undefined }, { name: 'Supply Demand', zones: [], supply: [], demand: [], all: [], options: undefined });
  assert.equal(empty.options.baseMaxBars, 6);
  assert.equal(sd.analyze(bars.slice(0, 29)).name, 'Supply Demand');
  assert.equal(sd.analyze(bars.slice(0, 29), { departureBars: 0.5, atrPeriod: -1 }).options.departureBars, 4, 'bad options keep their defaults');
});
