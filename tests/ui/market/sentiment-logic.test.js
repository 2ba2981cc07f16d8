// The sentiment sheet's arithmetic: points of a move, the current bar, the quote rule, the model
// rows, the two columns and their sort, the head figures and the texts of a row.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const plain = (v) => (v === undefined || v === null ? v : JSON.parse(JSON.stringify(v)));
const L = Object.fromEntries(Object.entries(loadScripts(['js/market/sentiment-logic.js']).sentimentLogic)
  .map(([k, v]) => [k, typeof v === 'function' ? (...a) => plain(v(...a)) : v]));

const DAY = 86400;
const bar = (time, open, high, low, close) => ({ time, open, high, low, close });

describe('points of a price difference', () => {
  // difference, symbol, price-terms decimals, points
  const cases = [
    [0.00831, 'EURUSD', undefined, 831],
    [0.127, 'USDJPY', undefined, 127],
    [9.89, 'XAUUSD', undefined, 989],
    [9.89, 'GOLD.m', 3, 9890],          // the broker's decimals win when they are more
    [0.5, 'XAGUSD', 2, 500],            // ...and the table's when the broker's are fewer
    [152.3, 'BTCUSD', undefined, 1523],
    [-0.0012, 'GBPUSD', 5, -120],
    [0.1, 'EURUSD', 12, 10000000],      // clamped to eight decimals
    [NaN, 'EURUSD', 5, 0],
  ];
  for (const [diff, symbol, digits, want] of cases) {
    test(`${diff} on ${symbol} (${digits}) is ${want}`, () => assert.equal(L.points(diff, symbol, digits), want));
  }
});

describe('the move of a bar', () => {
  const EMPTY = { dir: 'flat', livePts: null, maxPts: null, pullPct: null, holdPct: null };
  // title, bar, symbol, expected move
  const cases = [
    ['bullish, given back 40 %', bar(0, 1.1, 1.10831, 1.1, 1.105), 'EURUSD', { dir: 'up', livePts: 500, maxPts: 831, pullPct: 40, holdPct: 60 }],
    ['bearish at its low gives nothing back', bar(0, 1.1, 1.1002, 1.095, 1.095), 'EURUSD', { dir: 'dn', livePts: 500, maxPts: 500, pullPct: 0, holdPct: 100 }],
    ['a close beyond a stale high counts as the extreme', bar(0, 2000, 2001, 1999, 2003), 'XAUUSD', { dir: 'up', livePts: 300, maxPts: 300, pullPct: 0, holdPct: 100 }],
    ['a move under one point is flat with zeros', bar(0, 1.1, 1.100004, 1.099996, 1.100002), 'EURUSD', { dir: 'flat', livePts: 0, maxPts: 0, pullPct: 0, holdPct: 0 }],
    ['no bar', null, 'EURUSD', EMPTY],
    ['an open that is not positive', bar(0, 0, 1.1, 1, 1.05), 'EURUSD', EMPTY],
    ['a value that is not a number', bar(0, 1.1, '1.2', 1, 1.05), 'EURUSD', EMPTY],
  ];
  for (const [title, b, symbol, want] of cases) test(title, () => assert.deepEqual(L.moveFromBar(b, symbol), want));
});

describe('the current bar of a bar list', () => {
  const now = 100 * DAY + 3600;       // one hour into day 100
  const open = 100 * DAY;

  test('the last bar when it is today, widened to its own open and close', () => {
    const b = L.currentBar([bar(99 * DAY, 1, 1.2, 0.9, 1.1), bar(open, 1.1, 1.1, 1.05, 1.15)], 'D1', now, open);
    assert.deepEqual(b, bar(open, 1.1, 1.15, 1.05, 1.15));
  });

  test('a last bar days old: today has not printed, a flat bar at the last close', () => {
    const b = L.currentBar([bar(90 * DAY, 1, 1.2, 0.9, 1.1)], 'D1', now, open);
    assert.deepEqual(b, bar(open, 1.1, 1.1, 1.1, 1.1));
  });

  test('without the bridge open time, now rounded down to the step', () => {
    const b = L.currentBar([bar(90 * DAY, 1, 1.2, 0.9, 1.1)], 'H4', now, null);
    assert.equal(b.time, Math.floor(now / (4 * 3600)) * 4 * 3600);
  });

  test('an old bar without a close is kept as it is; no bars give none', () => {
    assert.deepEqual(L.currentBar([bar(90 * DAY, 1, 1.2, 0.9, 0)], 'D1', now, open), bar(90 * DAY, 1, 1.2, 0.9, 0));
    assert.equal(L.currentBar([], 'D1', now, open), null);
  });

  test('the week from daily bars: today added when missing, then the last five days', () => {
    const days = [93, 94, 95, 96, 97].map((d, i) => bar(d * DAY, 100 + i, 110 + i, 90 - i, 101 + i));
    assert.deepEqual(L.weekFromDays(days, now, open), bar(94 * DAY, 101, 114, 86, 105));
    const withToday = [...days, bar(open, 105, 130, 100, 120)];
    assert.deepEqual(L.weekFromDays(withToday, now, open), bar(94 * DAY, 101, 130, 86, 120));
  });

  test('three daily bars are too few for a week', () => {
    assert.equal(L.weekFromDays([bar(98 * DAY, 1, 1, 1, 1), bar(99 * DAY, 1, 1, 1, 1), bar(open, 1, 1, 1, 1)], now, open), null);
  });

  test('the wider of the read bar and the chart bar; a tie keeps the read one', () => {
    const read = bar(open, 1, 1.01, 0.99, 1);
    assert.deepEqual(L.widerBar(read, bar(open, 1, 1.03, 1, 1.02)), bar(open, 1, 1.03, 1, 1.02));
    assert.deepEqual(L.widerBar(read, bar(open, 1, 1.01, 1, 1.005)), read);
    assert.deepEqual(L.widerBar(read, null), read);
  });
});

describe('quotes laid over a bar', () => {
  const b = bar(0, 1.1, 1.11, 1.09, 1.105);
  test('a mid within 12 % becomes the close and widens the range', () => {
    assert.deepEqual(L.applyMid(b, 1.12), bar(0, 1.1, 1.12, 1.09, 1.12));
  });
  test('a mid 15 % away is not this bar\'s price', () => {
    assert.equal(L.applyMid(b, 1.105 * 1.15), null);
    assert.equal(L.applyMid(b, 0), null);
  });
  test('mids: the quote\'s own, else the mean of both sides, else the side that is quoted', () => {
    const own = loadScripts(['js/market/sentiment-logic.js']).sentimentLogic.midsOfQuotes([
      { symbol: 'EURUSD.m', mid: 1.2, bid: 1, ask: 1 }, { symbol: 'GBPUSD', resolved: 'GBPUSD.x', bid: 1.25, ask: 1.75 },
      { symbol: 'usdjpy', bid: 150 }, { symbol: 'AUDUSD', ask: 0.66 }, { symbol: 'NZDUSD' },
    ]);
    assert.deepEqual(Object.fromEntries(own), { 'EURUSD.M': 1.2, GBPUSD: 1.5, 'GBPUSD.X': 1.5, USDJPY: 150, AUDUSD: 0.66 });
  });

  test('a quote\'s own symbol wins over another quote\'s resolved name, in either order', () => {
    const bare = { symbol: 'EURUSD', bid: 1.1, ask: 1.1 };
    const variant = { symbol: 'EURUSD.m', resolved: 'EURUSD', bid: 1.2, ask: 1.2 };
    const raw = loadScripts(['js/market/sentiment-logic.js']).sentimentLogic;     // a Map, not through plain()
    for (const quotes of [[bare, variant], [variant, bare]]) {
      assert.deepEqual(Object.fromEntries(raw.midsOfQuotes(quotes)), { EURUSD: 1.1, 'EURUSD.M': 1.2 });
    }
  });
});

describe('model rows: placeholders that repeat', () => {
  test('the hash of the id and timeframe', () => {
    assert.equal(L.modelSeed('A', ''), 65);
    assert.equal(L.modelSeed('A', 'B'), 65 * 31 + 66);
  });

  test('the same rows every time for the same timeframe, within their bounds', () => {
    const ids = ['EURUSD', 'XAUUSD', 'US30', 'BTCUSD', 'USOIL', 'EURUSD.m'];
    for (const tf of ['H4', 'D1', 'W1']) {
      for (const id of ids) {
        const m = L.modelMove(id, tf);
        assert.deepEqual(L.modelMove(id, tf), m);
        assert.ok(m.livePts >= 8 && m.livePts <= 800 && m.maxPts >= m.livePts, `${id} ${tf}`);
        assert.ok(m.dir === 'up' || m.dir === 'dn');
        assert.ok(Math.abs(m.pullPct + m.holdPct - 100) <= 1);
      }
    }
    assert.notDeepEqual(ids.map((id) => L.modelMove(id, 'D1')), ids.map((id) => L.modelMove(id, 'W1')));
  });

  test('a model row names its broker: the row\'s, else the resolver\'s, else its id', () => {
    const rows = [{ id: 'EURUSD.m', resolved: 'EURUSD.m', canonical: 'EURUSD' }, { id: 'XAUUSD', resolved: null, canonical: 'XAUUSD' },
      { id: 'NGAS', resolved: null, canonical: 'NGAS' }];
    const out = L.modelRows(rows, 'D1', (r) => (r.id === 'XAUUSD' ? 'GOLD' : null));
    assert.deepEqual(out.map((r) => r.resolved), ['EURUSD.m', 'GOLD', 'NGAS']);
    assert.ok(out.every((r) => !r.pending && r.livePts >= 8));
  });

  test('rows: one per broker variant, one bare row for an item the broker lacks', () => {
    const items = [{ id: 'EURUSD', label: 'EUR/USD' }, { id: 'GBPUSD', label: 'GBP/USD' }];
    const rows = L.expandRows(items, (it) => (it.id === 'EURUSD' ? ['EURUSD.m', 'EURUSDm', 'EURUSD'] : []));
    assert.deepEqual(rows.map((r) => [r.id, r.resolved, r.canonical]),
      [['EURUSD.m', 'EURUSD.m', 'EURUSD'], ['EURUSDm', 'EURUSDm', 'EURUSD'], ['EURUSD', 'EURUSD', 'EURUSD'], ['GBPUSD', null, 'GBPUSD']]);
  });
});

describe('the two columns', () => {
  const row = (id, dir, livePts, maxPts, pending = false) => ({ id, dir, livePts, maxPts, pending });
  const rows = [
    row('A', 'up', 100, 300), row('P1', 'flat', null, null, true), row('P2', 'flat', null, null, true), row('B', 'up', 200, 250),
    row('C', 'dn', 50, 400), row('F', 'flat', 0, 0), row('D', 'dn', 80, 90), row('E', 'up', 200, 300),
  ];
  const ids = (col) => col.map((r) => r.id);

  test('sorted by MAX then live, descending: pending rows alternate by index, flat rows close the up column', () => {
    const c = L.columns(rows, 'max', 'desc');
    assert.deepEqual([ids(c.up), ids(c.dn)], [['E', 'A', 'B', 'P2', 'F'], ['C', 'D', 'P1']]);
  });

  test('sorted by live then MAX, ascending', () => {
    const c = L.columns(rows, 'live', 'asc');
    assert.deepEqual([ids(c.up), ids(c.dn)], [['A', 'B', 'E', 'P2', 'F'], ['C', 'D', 'P1']]);
  });

  test('a click on the active mode flips it; another mode starts descending', () => {
    const cases = [
      [{ mode: 'max', dir: 'desc' }, 'max', { mode: 'max', dir: 'asc' }],
      [{ mode: 'max', dir: 'asc' }, 'max', { mode: 'max', dir: 'desc' }],
      [{ mode: 'max', dir: 'asc' }, 'live', { mode: 'live', dir: 'desc' }],
    ];
    for (const [cur, click, want] of cases) assert.deepEqual(L.sortAfterClick(cur, click), want);
    assert.deepEqual([L.sortLabel('live', 'desc'), L.sortLabel('max', 'asc')], ['实时 ↓', 'MAX ↑']);
  });

  test('meters: at least 18 % with numbers, none without', () => {
    const cases = [[row('x', 'up', 10, 400), 400, 100], [row('x', 'up', 10, 200), 400, 50], [row('x', 'up', 1, 2), 400, 18],
      [row('x', 'flat', null, null), 400, 0]];
    for (const [r, max, want] of cases) assert.equal(L.meterWidth(r, max), want);
    assert.equal(L.columnMax([row('a', 'up', 1, 30), row('b', 'up', 1, 70), row('c', 'flat', null, null, true)]), 70);
  });
});

describe('the head figures', () => {
  const up = (id, pts) => ({ id, dir: 'up', livePts: pts, maxPts: pts, pending: false });
  const dn = (id, pts) => ({ id, dir: 'dn', livePts: pts, maxPts: pts, pending: false });

  test('five up and none down: the ratio is ∞', () => {
    const h = L.headFigures([up('A', 10), up('B', 20), up('C', 30), up('D', 41), up('E', 5)]);
    assert.deepEqual([h.upCount, h.dnCount, h.upAvg, h.dnAvg, h.ratio, h.gaugeUp, h.gaugeDn, h.strongest, h.weakest],
      ['5', '0', '均 21 点', '均 — 点', '∞', 100, 0, 'D 41点', '—']);
  });

  test('up and down: the ratio with two decimals and the gauge shares', () => {
    const h = L.headFigures([up('A', 10), up('B', 20), dn('C', 30), up('D', 1), dn('E', 5), dn('F', 9)]);
    assert.deepEqual([h.ratio, h.gaugeUp, h.gaugeDn, h.strongest, h.weakest], ['1.00', 50, 50, 'B 20点', 'C 30点']);
    assert.equal(L.headFigures([up('A', 1), up('B', 1), dn('C', 1)]).ratio, '2.00');
  });

  test('nothing yet: — when empty, … while only pending rows exist', () => {
    assert.deepEqual([L.headFigures([]).ratio, L.headFigures([]).upCount], ['—', '0']);
    const h = L.headFigures([{ id: 'A', dir: 'flat', pending: true }]);
    assert.deepEqual([h.upCount, h.dnCount], ['…', '…']);
  });

  test('meta lines: count, sort hint, and the rows still loading on the up side', () => {
    const col = [up('A', 1), { id: 'P', dir: 'flat', pending: true }];
    assert.equal(L.metaText(col, 'up', 'max', 'desc'), '1 个 · MAX 点数 ↓ · 读取中 1');
    assert.equal(L.metaText(col, 'dn', 'live', 'asc'), '1 个 · 实时点数 ↑');
  });
});

describe('the texts of a row', () => {
  const base = { id: 'EURUSD.m', display: 'EURUSD.m', label: 'EUR/USD', resolved: 'EURUSD.m' };
  const cases = [
    ['a bearish row', { ...base, dir: 'dn', livePts: 120, maxPts: 200, pullPct: 40 }, 'D1',
      'EUR/USD → EURUSD.m\nD1 阴线 最高跌 200点，现在 120点，回踩 40%'],
    ['a bullish row', { ...base, dir: 'up', livePts: 500, maxPts: 831, pullPct: 40 }, 'W1',
      'EUR/USD → EURUSD.m\nW1 阳线 最高涨 831点，现在 500点，回踩 40%'],
    ['an unmapped row without numbers', { ...base, resolved: null, dir: 'flat', livePts: null, maxPts: null }, 'H4',
      'EUR/USD（未映射到经纪商品种）\n暂无当根K线'],
    ['a pending row', { ...base, pending: true }, 'D1', 'EURUSD.m 正在读取当根K线'],
  ];
  for (const [title, row, tf, want] of cases) test(title, () => assert.equal(L.rowTitle(row, tf), want));

  test('deep rows, stats, lead line, badge', () => {
    assert.equal(L.isDeep({ livePts: 500, maxPts: 831, pullPct: 40 }), true);
    assert.equal(L.isDeep({ livePts: 90, maxPts: 100, pullPct: 10 }), false);
    assert.deepEqual(L.statTexts({ livePts: null, maxPts: null }), { live: '实时 —', max: 'MAX —', pull: '' });
    assert.deepEqual(L.statTexts({ livePts: 5, maxPts: 9, pullPct: 44 }), { live: '实时 5 点', max: 'MAX 9 点', pull: '回踩 44%' });
    assert.equal(L.leadText('W1'), 'W1 周线：柱长是当根最高涨跌，实心是现在还在的点数，斜线是回踩掉的部分');
    assert.equal(L.leadText('H4').slice(0, 3), 'H4：');
    assert.deepEqual([L.badgeText('live'), L.badgeText('model')], ['实盘行情', '模型推演']);
  });
});
