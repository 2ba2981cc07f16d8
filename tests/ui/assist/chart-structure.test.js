// Structure readings for the chart assistant: choosing a reading from a question, confirmed swings,
// the SMC reading (breaks, order blocks, open and filled gaps, the span at 40 bars, price texts in
// the symbol's digits), the Dow reading from ZigZag points and the Chan reading (inclusion merge,
// strokes, the hub). The script runs in a bare global, without the module registry.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { loadScripts, UI_ROOT } = require('../support/load-scripts');

const plain = (v) => JSON.parse(JSON.stringify(v));
const FILE = path.join(UI_ROOT, 'js/assist/chart-structure.js');

function bare() {
  const context = vm.createContext({});
  vm.runInContext(fs.readFileSync(FILE, 'utf8'), context, { filename: FILE });
  return context.ZOLT.structure;
}
const S = bare();

const T0 = 1_700_000_000;
const at = (i) => T0 + i * 60;
// Rows [open, high, low, close] as bars one minute apart.
const bars = (rows) => rows.map(([open, high, low, close], i) => ({ time: at(i), open, high, low, close }));
const FLAT = [100, 101, 99, 100];
const flat = (n) => Array.from({ length: n }, () => FLAT);
// Bars around a path of mid prices, each 0.6 tall; consecutive mids at least 0.6 apart never
// contain each other.
const midBars = (mids) => bars(mids.map((m, i) => [mids[i - 1] ?? m, m + 0.3, m - 0.3, m]));

describe('pick chooses the reading a question asks for', () => {
  const cases = [
    ['缠论和 SMC 一起看', 'chan'],         // chan outranks smc
    ['今天怎么看', ''],
    ['看看 Footprint', 'flow'],
    ['DELTA 背离', 'flow'],
    ['订单流和缠论', 'flow'],            // flow outranks everything
    ['这里有分型吗', 'chan'],
    ['道氏理论 FVG', 'dow'],
    ['smc 结构', 'smc'],
    ['choch 了吗', 'smc'],
    ['聪明钱在哪', 'smc'],
    [null, ''],
  ];
  for (const [text, want] of cases) test(`${text} -> "${want}"`, () => assert.equal(S.pick(text), want));
});

test('swings: span at least 2, strict extremes, an outside bar counts as a high, known span bars later', () => {
  const rows = [...flat(3), [100, 103, 97, 100], ...flat(3), [100, 100.5, 98, 99], ...flat(3)];
  const got = S.swings(bars(rows), 1.9);
  assert.deepEqual(plain(got), [
    { i: 3, kind: 'H', price: 103, time: at(3), knownAt: 5 },
    { i: 7, kind: 'L', price: 98, time: at(7), knownAt: 9 },
  ]);
  assert.deepEqual(plain(S.swings(bars(flat(12)), 2)), [], 'equal neighbours make no swing');
});

describe('smc reading', () => {
  // A swing high of 105 that only a span of 2 confirms: three bars to its left stands 106. A close
  // of 105.5 breaks it; the pull-back bar (low 98.5) is the order block and the defence low.
  const breakout = (pad) => bars([
    ...flat(pad),
    [100, 106, 99, 100], [100, 103, 99, 100], [100, 104, 99, 100], [100, 105, 99, 100],
    [100, 104, 98.5, 100], [100, 103, 99, 100], [100, 102, 99, 100], [104, 105.8, 99, 105.5],
    ...flat(2),
  ]);

  test('fewer than 12 bars give the empty reading', () => {
    assert.deepEqual(plain(S.smc(bars(flat(11)))), {
      marks: [], facts: { play: 'SMC', bias: '等待', trigger: null, invalid: null, count: 0, items: ['这段 K 线还确认不出结构'] },
    });
  });

  test('39 bars read swings of span 2 (a BOS, its order block, the defence); 40 bars of span 3 see no break', () => {
    const short = S.smc(breakout(29), { digits: 2 });
    assert.equal(short.marks.length, 3);
    assert.deepEqual(plain(short.facts), {
      play: 'SMC', bias: '偏多', trigger: 105, invalid: 98.5, count: 3, items: ['BOS 105.00', '失效 98.50', '订单块 98.50–104.00'],
    });
    assert.deepEqual(plain(short.marks[0]), { type: 'line', time: at(32), price: 105, label: 'BOS', color: '#d9b15f' });
    assert.deepEqual(plain(short.marks[2]), { type: 'zone', time: at(33), top: 104, bottom: 98.5, side: 'buy', label: '订单块' });

    const long = S.smc(breakout(30), { digits: 2 });
    assert.equal(long.facts.bias, '等待');
    assert.equal(long.facts.trigger, null);
    assert.deepEqual(plain(long.facts.items), ['没有还没被穿过的结构']);
  });

  test('a break against the trend is a CHoCH', () => {
    const rows = [
      ...flat(5),
      [100, 100.5, 97, 98], ...flat(2), [99, 99.5, 96, 96.5],             // low 97 confirmed, then closed under
      [96.5, 98, 96.5, 97.5], [97.5, 100, 97, 99.5], [99.5, 103, 99.6, 102], // high 103
      [102, 102.5, 99.8, 100], [100, 101, 99.7, 100], [101, 104, 100, 103.5],
      ...flat(4),
    ];
    const r = S.smc(bars(rows), { digits: 1 });
    assert.equal(r.facts.bias, '偏多');
    assert.equal(r.marks[0].label, 'CHoCH');
    assert.equal(r.facts.trigger, 103);
  });

  test('a filled gap is left out, an open one is marked', () => {
    const gapAt = (fillLow) => bars([
      ...flat(6),
      [100, 101, 99.5, 100.8], [100.8, 102.5, 100.7, 102.4], [102.4, 103.5, 102, 103],   // 101 -> 102 open gap
      [103, 103.2, 102.4, 102.6], [102.6, 103, fillLow, 102.8], [102.8, 103.1, 102.5, 103],
      [103, 103.2, 102.6, 102.9], [102.9, 103.1, 102.5, 102.7],
    ]);
    const open = S.smc(gapAt(102.1), { digits: 1 });
    assert.ok(open.marks.some((m) => m.type === 'zone' && m.label === '公允价值缺口' && m.bottom === 101 && m.top === 102 && m.time === at(6)));
    assert.ok(open.facts.items.includes('公允价值缺口 101.0–102.0'));
    const filled = S.smc(gapAt(102), { digits: 1 });   // a low that reaches the top fills the gap
    assert.ok(!filled.marks.some((m) => m.label === '公允价值缺口' && m.bottom === 101));
  });

  describe('item prices take the symbol\'s digits', () => {
    const withSpec = loadScripts(['js/bridge/fields.js', 'js/bridge/price-terms.js', 'js/assist/chart-structure.js']).structure;
    const onChart = loadScripts(['js/bridge/fields.js', 'js/bridge/price-terms.js', 'js/assist/chart-structure.js']);
    onChart.chart = { getSymbol: () => 'USDJPY' };
    const cases = [
      // reading, options, first item
      [onChart.structure, undefined, 'BOS 105.000'],   // the chart's symbol
      [withSpec, { symbol: 'XAUUSD' }, 'BOS 105.00'],
      [withSpec, { symbol: 'EURUSD' }, 'BOS 105.00000'],
      [withSpec, { symbol: 'EURUSD', digits: 3 }, 'BOS 105.000'],
      [S, { symbol: 'EURUSD' }, 'BOS 105.0'],           // no price terms: as many as the bars carry (98.5)
    ];
    for (const [reading, opts, first] of cases) {
      test(`${JSON.stringify(opts) || 'the chart\'s'} -> ${first}`, () => assert.equal(reading.smc(breakout(29), opts).facts.items[0], first));
    }
  });
});

describe('dow reading', () => {
  const pts = (list) => list.map(([kind, price, i]) => ({ kind, price, time: at(i) }));
  const closes = bars(Array.from({ length: 40 }, (_, i) => [100, 101, 99, i === 39 ? 110.25 : 100]));

  test('fewer than 4 usable points give the empty reading', () => {
    const r = S.dow(closes, [...pts([['low', 1, 1], ['high', 2, 2], ['low', 1.5, 3]]), { kind: 'high', price: NaN, time: at(4) }]);
    assert.deepEqual(plain(r.facts), { play: '道氏', bias: '等待', trigger: null, invalid: null, count: 0, items: ['ZigZag 还没有足够拐点'] });
  });

  test('rising: path, a trend line through the last two lows out to the last bar, trigger and defence lines', () => {
    const r = S.dow(closes, pts([['low', 100, 0], ['high', 104, 6], ['low', 102, 12], ['high', 106, 18], ['low', 104, 24], ['high', 108, 30]]), { digits: 2 });
    assert.deepEqual(plain(r.facts), { play: '道氏', bias: '上升', trigger: 108, invalid: 104, count: 4, items: ['上升结构', '现价 110.25'] });
    assert.equal(r.marks[0].points.length, 6);
    // lows 102 at bar 12 and 104 at bar 24: 2 per 12 bars, so 106.5 at bar 39
    assert.deepEqual(plain(r.marks[1]), { type: 'path', label: '趋势线', color: '#25b789', points: [{ time: at(12), price: 102 }, { time: at(39), price: 106.5 }] });
    assert.deepEqual(plain(r.marks.slice(2)), [
      { type: 'line', time: at(30), price: 108, label: '触发', color: '#d9b15f' },
      { type: 'line', time: at(30), price: 104, label: '失效', color: '#df5361' },
    ]);
  });

  test('falling lows and highs read 下降; mixed ones 震荡 with only the path; two lows at one time draw no trend line', () => {
    const falling = S.dow(closes, pts([['high', 110, 0], ['low', 106, 6], ['high', 108, 12], ['low', 104, 18]]));
    assert.equal(falling.facts.bias, '下降');
    assert.deepEqual([falling.facts.trigger, falling.facts.invalid], [104, 108]);
    assert.equal(falling.marks[1].color, '#df5361');
    const mixed = S.dow(closes, pts([['low', 100, 0], ['high', 104, 6], ['low', 99, 12], ['high', 106, 18]]));
    assert.equal(mixed.facts.bias, '震荡');
    assert.deepEqual(plain(mixed.marks.map((m) => m.label)), ['ZigZag']);
    assert.deepEqual([mixed.facts.trigger, mixed.facts.invalid], [null, null]);
    const sameTime = S.dow(closes, pts([['low', 100, 5], ['high', 104, 6], ['low', 102, 5], ['high', 106, 18]]));
    assert.deepEqual(plain(sameTime.marks.map((m) => m.label)), ['ZigZag', '触发', '失效']);
  });
});

describe('chan reading', () => {
  // Bottom 100, top 110, bottom 103, top 108, bottom 104, then two bars up to 106. The bar at 105.9
  // lies inside the one before: merged away, it makes no false top.
  const waves = [102, 100, 102, 104, 106, 105.95, 108, 110, 108.6, 107.2, 105.8, 104.4, 103, 104, 105, 106, 107, 108, 107, 106, 105, 104, 105, 106];
  const wavesBars = () => {
    const b = midBars(waves);
    b[5] = { ...b[5], high: 106.2, low: 105.8 };          // inside bar 4 (105.7–106.3)
    return b;
  };

  test('fewer than 15 bars, or no stroke, give the empty reading', () => {
    const empty = { play: '缠论', bias: '等待', trigger: null, invalid: null, count: 0, items: ['K 线不够画出笔'] };
    assert.deepEqual(plain(S.chan(midBars(waves.slice(0, 14))).facts), empty);
    // fractals only two bars apart never close a stroke
    const choppy = midBars(Array.from({ length: 30 }, (_, i) => [100, 101, 100, 99][i % 4]));
    assert.deepEqual(plain(S.chan(choppy)), { marks: [], facts: empty });
  });

  test('strokes, the last hub and the unconfirmed leg', () => {
    const r = S.chan(wavesBars(), { digits: 2 });
    assert.deepEqual(plain(r.facts), { play: '缠论', bias: '中枢内', trigger: 108.3, invalid: 103.7, count: 3, items: ['中枢内', '中枢 103.70–108.30'] });
    assert.deepEqual(plain(r.marks[0]), {
      type: 'path', label: '笔', color: '#c4b5fd',
      points: [[1, 99.7], [7, 110.3], [12, 102.7], [17, 108.3], [21, 103.7]].map(([i, price]) => ({ time: at(i), price })),
    });
    assert.deepEqual(plain(r.marks[1]), { type: 'path', label: '未确认', color: '#94a3b8', dash: true, points: [{ time: at(21), price: 103.7 }, { time: at(23), price: 105.7 }] });
    assert.deepEqual(plain(r.marks[2]), { type: 'zone', time: at(7), top: 108.3, bottom: 103.7, side: 'hub', label: '中枢' });
  });

  test('a close above the hub reads 离开向上', () => {
    const b = wavesBars();
    b.push({ time: at(24), open: 106, high: 109.5, low: 105.9, close: 109 });
    assert.equal(S.chan(b).facts.bias, '离开向上');
  });
});
