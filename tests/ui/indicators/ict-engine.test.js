// The ICT engine on hand-made bars: its dependence on the SMC engine, shifts and breakers, gaps,
// liquidity, displacements, killzones and the opening gaps of the New York days.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadEngines, rows, quiet, at } = require('../support/structure-fixtures');
const { randomBars } = require('../support/indicator-bars');

const { ict } = loadEngines(['smc', 'ict']);
const SHORT = { structureLength: 2, swingLookback: 2 };   // analyses from 9 bars
const near = (x, y) => Math.abs(x - y) < 1e-9;
const pick = (list, keys) => list.map((x) => Object.fromEntries(keys.map((k) => [k, x[k]])));

const EMPTY = {
  name: 'ICT Concepts', structures: [], orderBlocks: [], breakers: [], fvgs: [], ifvgs: [], bprs: [], volumeImbalances: [],
  liquidities: [], liquidityGrabs: [], equalLevels: [], displacements: [], killzones: [], nwog: [], ndog: [],
  premiumDiscount: null, bias: { internal: 0, swing: 0 },
};

// Quiet bars with price rows spliced in at the end (times continue the quiet bars' steps).
function after(prefix, list) {
  const step = 300;
  const start = prefix.length ? prefix[prefix.length - 1].time + step : 1700000000;
  return [...prefix, ...rows(list, { time: start, step })];
}

test('without the SMC engine, or with too few bars, the result is empty', () => {
  const alone = loadEngines(['ict']).ict;
  assert.deepEqual(alone.analyze(randomBars(300, 3)), EMPTY);
  assert.deepEqual(ict.analyze(randomBars(44, 3)), EMPTY, 'swingLookback 20 needs 45 bars');
  assert.notDeepEqual(ict.analyze(randomBars(45, 3)).killzones, []);
});

// ---- shifts, order blocks and breakers ------------------------------------------------------------

// The SMC tests' wave: a bullish break at bar 8 of the high at bar 3, then a drop through the low
// of bar 5 at bar 11.
const WAVE = rows([
  [10, 10.5, 9.5, 10], [10, 11.5, 9.8, 11], [11, 12.5, 10.8, 12], [12, 13.0, 11.8, 12.6],
  [12.6, 12.7, 11.5, 11.8], [11.8, 12.0, 11.0, 11.2], [11.2, 12.2, 11.1, 12.0], [12.0, 12.9, 11.9, 12.8],
  [12.8, 13.6, 12.7, 13.4], [13.4, 13.5, 12.5, 12.6], [12.6, 12.7, 11.6, 11.7], [11.7, 11.8, 10.5, 10.8],
]);

test('structure: a CHoCH is named MSS; a broken block turns breaker and goes when broken again', () => {
  const reclaim = [...WAVE, { time: WAVE[11].time + 300, open: 10.8, high: 12.3, low: 10.7, close: 12.2 }];
  const cases = [
    { name: 'the bull block of bar 5, broken at bar 11, stands as a bear breaker', bars: WAVE, options: SHORT,
      blocks: [['bear', 13.6, 12.7, 8]], breakers: [['bear', 12.0, 11.0, 11]] },
    { name: 'a close back above the breaker drops it', bars: reclaim, options: SHORT,
      blocks: [['bear', 13.6, 12.7, 8]], breakers: [] },
    { name: 'candle bodies instead of wicks', bars: WAVE, options: { ...SHORT, useCandleBodyOb: true },
      blocks: [['bear', 13.4, 12.8, 8]], breakers: [['bear', 11.8, 11.2, 11]] },
  ];
  for (const c of cases) {
    const r = ict.analyze(c.bars, c.options);
    assert.deepEqual(r.structures.map((e) => [e.type, e.bias, e.endIndex, e.internal]), [['BOS', 'bull', 8, false], ['MSS', 'bear', 11, false]], c.name);
    assert.deepEqual(r.orderBlocks.map((b) => [b.bias, b.top, b.bottom, b.startIndex]), c.blocks, c.name);
    assert.deepEqual(r.breakers.map((b) => [b.bias, b.top, b.bottom, b.startIndex]), c.breakers, c.name);
    assert.ok(r.breakers.every((b) => b.kind === 'breaker') && r.orderBlocks.every((b) => b.kind === 'ob'));
  }
});

// ---- gaps ----------------------------------------------------------------------------------------

test('implied gaps and volume imbalances', () => {
  // a, b (a strong bull bar), c: the wicks of a and c overlap, so there is no plain gap; the
  // implied one lies between the middles of a's upper wick (1.05) and c's lower wick (1.17).
  const pattern = [[1.00, 1.10, 0.98, 1.00], [1.03, 1.30, 1.00, 1.28], [1.26, 1.35, 1.08, 1.32]];
  const hold = [1.32, 1.36, 1.30, 1.32];
  const open = after(quiet(10, 1.0, 0.01), [...pattern, hold, hold]);
  const r = ict.analyze(open, SHORT);
  assert.equal(r.fvgs.length, 0);
  assert.equal(r.ifvgs.length, 1);
  const g = r.ifvgs[0];
  assert.ok(g.bias === 'bull' && g.kind === 'IFVG' && near(g.top, 1.17) && near(g.bottom, 1.05) && g.startIndex === 11, JSON.stringify(g));
  // Filled by a later low at its bottom.
  const filled = after(quiet(10, 1.0, 0.01), [...pattern, hold, [1.32, 1.33, 1.05, 1.3], hold]);
  assert.deepEqual(ict.analyze(filled, SHORT).ifvgs, []);
  // Opens away from the previous close while the wicks touch: b opens above a's close, c below b's.
  assert.deepEqual(pick(r.volumeImbalances, ['bias', 'top', 'bottom', 'startIndex', 'kind']), [
    { bias: 'bull', top: 1.03, bottom: 1.0, startIndex: 10, kind: 'VI' },
    { bias: 'bear', top: 1.28, bottom: 1.26, startIndex: 11, kind: 'VI' },
  ]);
});

test('balanced price ranges: the overlap of a bull and a bear gap', () => {
  // A bull gap 1.20-1.50 (bars 0-2) and, later, a bear gap 1.40-1.70 over it (bars 4-6).
  const bars = after(quiet(4, 1.15, 0.01), [
    [1.0, 1.2, 0.95, 1.1], [1.1, 1.8, 1.1, 1.7], [1.7, 1.9, 1.5, 1.8], [1.8, 1.95, 1.75, 1.9],
    [1.9, 2.0, 1.7, 1.8], [1.8, 1.8, 1.25, 1.3], [1.3, 1.4, 1.25, 1.35], [1.35, 1.38, 1.3, 1.35], [1.35, 1.38, 1.3, 1.35],
  ]);
  const r = ict.analyze(bars, SHORT);
  assert.deepEqual(pick(r.fvgs, ['bias', 'top', 'bottom']), [{ bias: 'bull', top: 1.5, bottom: 1.2 }, { bias: 'bear', top: 1.7, bottom: 1.4 }]);
  assert.deepEqual(pick(r.bprs, ['kind', 'top', 'bottom', 'startIndex']), [{ kind: 'BPR', top: 1.5, bottom: 1.4, startIndex: 9 }]);
});

// ---- liquidity and displacement -------------------------------------------------------------------

test('liquidity: equal highs make buy-side liquidity; a wick through it that closes back is a grab', () => {
  const peak = [1.0, 1.10, 0.99, 1.0];
  const q = [1.0, 1.01, 0.99, 1.0];
  const shape = (sweep) => rows([q, q, q, q, q, peak, q, q, q, q, peak, q, q, q, q, sweep, q, q, q, q]);
  const grabbed = ict.analyze(shape([1.0, 1.20, 0.99, 1.05]), SHORT);
  assert.deepEqual(pick(grabbed.liquidities, ['side', 'label', 'price', 'startIndex']), [{ side: 'buyside', label: 'BSL', price: 1.1, startIndex: 5 }]);
  assert.deepEqual(pick(grabbed.liquidityGrabs, ['side', 'bias', 'price', 'sweepPrice', 'closePrice', 'barIndex']),
    [{ side: 'buyside', bias: 'bear', price: 1.1, sweepPrice: 1.2, closePrice: 1.05, barIndex: 15 }]);
  assert.deepEqual(ict.analyze(shape([1.0, 1.20, 0.99, 1.18]), SHORT).liquidityGrabs, [], 'a close above the box is no grab');
});

test('displacements: runs of at least two strong bars of one colour', () => {
  const up = (from) => [from, from + 0.21, from - 0.01, from + 0.2];
  const down = (from) => [from, from + 0.01, from - 0.21, from - 0.2];
  const cases = [
    { name: 'two strong bull bars', tail: [up(1.0), up(1.2)], want: [['bull', 10, 11, 1.41, 0.99]] },
    { name: 'one strong bar', tail: [up(1.0)], want: [] },
    { name: 'the colour turns', tail: [up(1.0), down(1.2)], want: [] },
    { name: 'a run still open at the last bar', tail: [up(1.0), up(1.2), up(1.4)], last: true, want: [['bull', 10, 12, 1.61, 0.99]] },
  ];
  for (const c of cases) {
    const end = c.tail.at(-1)[3];
    const bars = after(quiet(10, 1.0, 0.01), c.last ? c.tail : [...c.tail, [end, end + 0.01, end - 0.01, end]]);
    const got = ict.analyze(bars, SHORT).displacements.map((d) => [d.bias, d.startIndex, d.endIndex, +d.top.toFixed(6), +d.bottom.toFixed(6)]);
    assert.deepEqual(got, c.want, c.name);
  }
});

// ---- killzones -------------------------------------------------------------------------------------

test('killzones: hours read at UTC-5 of the bar times, consecutive bars of a zone one band', () => {
  const hourly = quiet(48, 1.1, 0.001, { time: at('2025-05-05 00:00'), step: 3600 });
  const bands = (options) => ict.analyze(hourly, options).killzones.slice(0, 4).map((k) => [k.id, k.startIndex, k.endIndex]);
  assert.deepEqual(bands(), [['asia', 1, 4], ['london', 7, 9], ['ny', 12, 13], ['londonClose', 15, 16]]);
  assert.deepEqual(bands({ killzoneOffsetHours: 0 }), [['london', 2, 4], ['ny', 7, 8], ['londonClose', 10, 11], ['asia', 20, 23]]);
  const first = ict.analyze(hourly).killzones[0];
  assert.deepEqual([first.label, first.color], ['Asian KZ', 'rgba(156, 163, 175, 0.08)']);
});

// ---- opening gaps ------------------------------------------------------------------------------------

// Hourly bars of one New York day (hours read at UTC-5) from hour `from` to `to`, drifting from
// `open` to `close`; each bar opens at the previous close unless its hour is `jumpAt`.
const NY = 5 * 3600;
function day(date, open, close, { from = 0, to = 23, jumpAt = -1 } = {}) {
  const out = [];
  const n = to - from + 1;
  let prev = open;
  for (let k = 0; k < n; k++) {
    let o = prev;
    if (from + k === jumpAt) o = prev + 0.01;
    const c = k === n - 1 ? close : o + (close - o) / (n - k);
    out.push({ time: at(`${date} ${String(from + k).padStart(2, '0')}:00`) + NY, open: o, high: Math.max(o, c) + 0.0005, low: Math.min(o, c) - 0.0005, close: c });
    prev = c;
  }
  return out;
}

// Continuous hourly bars on UTC times from `start` for `hours` hours; the open jumps by 0.01 on
// every bar (the first aside) whose UTC hour is `jumpHour`, otherwise it is the previous close.
function utcHours(start, hours, jumpHour) {
  const out = [];
  let prev = 1.1;
  for (let k = 0; k < hours; k++) {
    const time = at(start) + k * 3600;
    const o = k > 0 && new Date(time * 1000).getUTCHours() === jumpHour ? prev + 0.01 : prev;
    const c = o + 0.0001;
    out.push({ time, open: o, high: c + 0.0005, low: o - 0.0005, close: c });
    prev = c;
  }
  return out;
}

test('opening gaps: bars are grouped into days at UTC−5; an NWOG when the previous day is a Friday, the new day is a Monday, or more than one calendar day lies between', () => {
  const cases = [
    { name: 'Wednesday to Thursday across a month end', days: [day('2025-04-30', 1.10, 1.12), day('2025-05-01', 1.13, 1.11)], ndog: 1, nwog: 0 },
    { name: 'Friday to Monday', days: [day('2025-05-02', 1.10, 1.12), day('2025-05-05', 1.15, 1.11)], ndog: 1, nwog: 1 },
    { name: 'a Sunday evening session is a day of its own: Friday to Sunday and Sunday to Monday', ndog: 2, nwog: 2,
      days: [day('2025-05-02', 1.10, 1.12), day('2025-05-04', 1.15, 1.155, { from: 23 }), day('2025-05-05', 1.16, 1.11)] },
    { name: 'Thursday to Friday: arriving on a Friday is not leaving one', days: [day('2025-05-01', 1.10, 1.12), day('2025-05-02', 1.13, 1.11)], ndog: 1, nwog: 0 },
    { name: 'Saturday to Monday: the new day is a Monday', days: [day('2025-05-03', 1.10, 1.12), day('2025-05-05', 1.13, 1.11)], ndog: 1, nwog: 1 },
    { name: 'one holiday between the days is no week gap', days: [day('2025-04-30', 1.10, 1.12), day('2025-05-02', 1.13, 1.11)], ndog: 1, nwog: 0 },
    { name: 'two days between the days (Tuesday to Friday) is one', days: [day('2025-04-29', 1.10, 1.12), day('2025-05-02', 1.13, 1.11)], ndog: 1, nwog: 1 },
    { name: 'a jump inside Monday\'s New York day is no day gap', days: [day('2025-05-05', 1.10, 1.12, { jumpAt: 5 }), day('2025-05-06', 1.12, 1.11)], ndog: 0, nwog: 0 },
    { name: 'equal close and open leave no gap', days: [day('2025-05-02', 1.10, 1.12), day('2025-05-05', 1.12, 1.11)], ndog: 0, nwog: 0 },
    // Monday 00:00 to Thursday 23:00 UTC: the New York days open at 05:00 UTC, not at midnight UTC.
    { name: 'jumps at 05:00 UTC open four New York days, the first a Monday', days: [utcHours('2025-05-05 00:00', 96, 5)], ndog: 4, nwog: 1 },
    { name: 'jumps at 00:00 UTC fall inside the New York days', days: [utcHours('2025-05-05 00:00', 96, 0)], ndog: 0, nwog: 0 },
  ];
  for (const c of cases) {
    const r = ict.analyze(c.days.flat());
    assert.deepEqual([r.ndog.length, r.nwog.length], [c.ndog, c.nwog], c.name);
  }
  const r = ict.analyze([...day('2025-05-02', 1.10, 1.12), ...day('2025-05-05', 1.15, 1.11)]);
  assert.deepEqual(pick(r.nwog, ['kind', 'bias', 'top', 'bottom', 'startIndex', 'endIndex']),
    [{ kind: 'NWOG', bias: 'bull', top: 1.15, bottom: 1.12, startIndex: 23, endIndex: 24 }]);
  assert.equal(r.ndog[0].kind, 'NDOG');
  const weekOpen = ict.analyze(utcHours('2025-05-05 00:00', 96, 5));
  assert.deepEqual(pick(weekOpen.nwog, ['startIndex', 'endIndex']), [{ startIndex: 4, endIndex: 5 }], 'from Sunday\'s last bar (04:00 UTC) to Monday\'s first (05:00 UTC)');
  const sunday = ict.analyze([...day('2025-05-02', 1.10, 1.12), ...day('2025-05-04', 1.15, 1.155, { from: 23 }), ...day('2025-05-05', 1.16, 1.11)]);
  assert.deepEqual(sunday.nwog.map((g) => [g.bottom, g.top, g.endIndex]), [[1.12, 1.15, 24], [1.155, 1.16, 25]], 'Friday to the Sunday open, then Sunday to Monday');
});
