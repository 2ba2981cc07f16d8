// The chart's history rules: how many bars a load and a page ask for, when a load is accepted,
// the bar-spacing check, the merges of older pages and re-synchronised tails (always ascending by
// whole second, no time twice, at most 20000 bars) and the demo bars.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const ZOLT = loadScripts(['js/chart/history.js', 'js/chart/demo-bars.js']);
const H = ZOLT.chartHistory;
const plain = (v) => JSON.parse(JSON.stringify(v));

const bar = (time, close = 100) => ({ time, open: close, high: close + 1, low: close - 1, close });
const vol = (time, value = 5) => ({ time, value, color: 'x' });
const series = (from, n, step = 60) => Array.from({ length: n }, (_, i) => bar(from + i * step, 100 + i));
const volsOf = (bars) => bars.map((b) => vol(b.time));
const times = (bars) => plain(bars.map((b) => b.time));

function assertOrdered(bars, what) {
  for (let i = 1; i < bars.length; i++) assert.ok(bars[i].time > bars[i - 1].time, `${what}: ascending at ${i}`);
  for (const b of bars) assert.ok(Number.isInteger(b.time), `${what}: whole seconds`);
}

describe('counts per timeframe', () => {
  test('first load, page, step and acceptance threshold', () => {
    const rows = [
      // tf     first  page  step     threshold of the first load
      ['M1', 1200, 200, 60, 120], ['M5', 1000, 200, 300, 120], ['M15', 800, 200, 900, 120],
      ['M30', 700, 200, 1800, 120], ['H1', 600, 150, 3600, 120], ['H4', 400, 150, 14400, 120],
      ['D1', 260, 120, 86400, 40], ['W1', 120, 100, 604800, 16], ['H2', 800, 200, 7200, 120],
    ];
    const minutes = (tf) => ({ H2: 120 })[tf] || 0;
    for (const [tf, first, page, step, min] of rows) {
      assert.equal(H.historyCount(tf), first, `${tf} first`);
      assert.equal(H.historyPageSize(tf), page, `${tf} page`);
      assert.equal(H.stepOf(tf, minutes), step, `${tf} step`);
      assert.equal(H.acceptThreshold(tf, first), min, `${tf} threshold`);
    }
    assert.equal(H.stepOf('X9', () => 0), 900, 'unknown codes take 15 minutes');
    assert.equal(H.acceptThreshold('M5', 50), 50, 'never above the count asked for');
  });
});

describe('bar-spacing check', () => {
  test('a median gap of 2.5 steps or more names another timeframe', () => {
    const m5 = series(1e9, 10, 300);
    assert.equal(H.detectBarStepMismatch(m5, 'M5'), null);
    assert.deepEqual(plain(H.detectBarStepMismatch(m5, 'M1')), { medianMinutes: 5 }, 'M5 bars on an M1 chart');
    assert.deepEqual(plain(H.detectBarStepMismatch(series(1e9, 10, 3600), 'M15')), { medianMinutes: 60 });
    assert.deepEqual(plain(H.detectBarStepMismatch(series(1e9, 10, 150), 'M1')), { medianMinutes: 3 }, '2.5 steps exactly');
    assert.equal(H.detectBarStepMismatch(series(1e9, 10, 149), 'M1'), null, 'just under 2.5 steps');
    assert.equal(H.detectBarStepMismatch(series(1e9, 3, 3600), 'M1'), null, 'too few bars to judge');
    // a weekend gap among many regular bars does not move the median
    const withGap = [...series(1e9, 8, 300), ...series(1e9 + 8 * 300 + 172800, 8, 300)];
    assert.equal(H.detectBarStepMismatch(withGap, 'M5'), null);
  });
});

describe('ordering', () => {
  test('unordered, fractional and repeated times come out ascending by whole second, the later bar winning', () => {
    const candles = [bar(180.7, 3), bar(60, 1), bar(120.2, 2), bar(120, 9)];
    const out = H.orderBars(candles, candles.map((b) => vol(b.time, b.close)));
    assert.deepEqual(times(out.candles), [60, 120, 180]);
    assert.equal(out.candles[1].close, 9, 'of two bars in one second the later wins');
    assert.deepEqual(plain(out.volumes.map((v) => [v.time, v.value])), [[60, 1], [120, 9], [180, 3]]);
    const missing = H.orderBars([bar(60), bar(120)], [vol(60)]);
    assert.deepEqual(plain(missing.volumes[1]), { time: 120, value: 0 }, 'a bar without a volume gets an empty one');
  });
});

describe('paging merge', () => {
  const shown = series(10000, 5, 60);          // 10000 .. 10240
  test('only bars strictly older than the first bar join, ascending, their volumes with them', () => {
    // the page overlaps the first bar, repeats a time and arrives unordered
    const page = [bar(9940, 7), bar(9880), bar(10000, 55), bar(9940, 8), bar(10060)];
    const out = H.mergeOlderPage(shown, volsOf(shown), page, page.map((b) => vol(b.time, 3)), 10000);
    assert.equal(out.added, 2);
    assert.equal(out.dropped, 0);
    assertOrdered(out.candles, 'merged');
    assert.deepEqual(times(out.candles), [9880, 9940, 10000, 10060, 10120, 10180, 10240]);
    assert.equal(out.candles[1].close, 8);
    assert.equal(out.candles[2].close, 100, 'a bar on screen is never replaced by a page');
    assert.equal(out.volumes.length, out.candles.length);
    assert.deepEqual(times(out.volumes), times(out.candles));
  });

  test('a page of nothing older, or an empty page, adds nothing (the history is exhausted)', () => {
    for (const page of [[], [bar(10000), bar(10060)]]) {
      const out = H.mergeOlderPage(shown, volsOf(shown), page, [], 10000);
      assert.equal(out.added, 0);
      assert.deepEqual(times(out.candles), times(shown));
    }
  });

  test('at the cap the newest bars are kept and added - dropped is the shift of the view', () => {
    const many = series(100000, 19950, 60);
    const page = series(100000 - 200 * 60, 200, 60);
    const out = H.mergeOlderPage(many, volsOf(many), page, volsOf(page), 100000, 20000);
    assert.equal(out.candles.length, 20000);
    assert.equal(out.added, 200);
    assert.equal(out.dropped, 150);
    assert.equal(out.candles[out.candles.length - 1].time, many[many.length - 1].time, 'the newest bar stays');
    assert.equal(out.candles[0].time, page[150].time);
    assertOrdered(out.candles, 'capped');
  });
});

describe('re-synchronisation merge', () => {
  const rebuilt = (b, prev) => ({ time: b.time, value: prev > 0 ? Math.max(1, Math.abs(b.close - prev) * 1000) : 1 });
  test('server bars replace same-time local bars, older history stays, an invented bar ahead goes', () => {
    const local = series(0, 6, 60);                       // 0 .. 300
    local.push(bar(480, 1));                              // invented two steps past the server's newest
    const server = [bar(240, 50), bar(180, 40), bar(300, 60)];
    const out = H.mergeResync(local, volsOf(local), server, volsOf(server), 60, rebuilt);
    assert.deepEqual(times(out.candles), [0, 60, 120, 180, 240, 300]);
    assert.deepEqual(plain(out.candles.slice(3).map((b) => b.close)), [40, 50, 60]);
    assertOrdered(out.candles, 'resync');
    assert.deepEqual(times(out.volumes), times(out.candles));
  });

  test('a bar one step past the server\'s newest stays; without server volumes they are rebuilt', () => {
    const local = [bar(0, 10), bar(60, 11), bar(120, 12)];
    const out = H.mergeResync(local, volsOf(local), [bar(60, 12)], null, 60, rebuilt);
    assert.deepEqual(times(out.candles), [0, 60, 120]);
    assert.deepEqual(plain(out.volumes.map((v) => v.value)), [1, 2000, 1]);
  });
});

describe('demo bars', () => {
  const fixed = () => 0.5;
  test('121 bars for a count of 120: bar i opens at now − i × step, chained open = previous close', () => {
    const now = 1_800_000_123;   // not on a 5-minute boundary
    const { candles, volumes } = ZOLT.chartDemoBars.generateMockCandles('XAUUSD', 'M5', 120, now, fixed);
    assert.equal(candles.length, 121);
    assert.equal(volumes.length, 121);
    assert.equal(candles[120].time, now, 'the newest opens at now');
    assert.equal(candles[0].time, now - 120 * 300);
    assert.deepEqual(volumes.map((v) => v.time), candles.map((c) => c.time));
    assertOrdered(candles, 'demo');
    for (let i = 1; i < candles.length; i++) assert.equal(candles[i].open, candles[i - 1].close);
    for (const c of candles) assert.ok(c.high >= Math.max(c.open, c.close) && c.low <= Math.min(c.open, c.close));
  });

  test('start prices by kind of name', () => {
    const seed = ZOLT.chartDemoBars.seedOf;
    const start = (sym) => ZOLT.chartDemoBars.generateMockCandles(sym, 'H1', 0, 1_800_000_000, () => 0.5).candles[0].open;
    assert.equal(start('XAUUSD'), 2640 + (seed('XAUUSD') % 30));
    assert.equal(start('EURUSD'), 1.08 + (seed('EURUSD') % 100) / 10000);
    assert.equal(start('US500'), 190 + (seed('US500') % 20));
    assert.equal(start('EUR-US'), 190 + (seed('EUR-US') % 20), 'six characters with "-" is no forex name');
    // The name as written: a lower-case name has its own seed, and "xauusd" holds no "XAU".
    assert.notEqual(seed('xauusd'), seed('XAUUSD'));
    assert.equal(start('xauusd'), 1.08 + (seed('xauusd') % 100) / 10000, '"xauusd" is a forex name');
    assert.equal(start('Gold'), 190 + (seed('Gold') % 20), '"Gold" holds no "GOLD"');
    assert.equal(start('XAUUSD.m'), 2640 + (seed('XAUUSD.m') % 30));
  });

  test('bar steps by timeframe; any other timeframe takes 3600 s', () => {
    const gap = (tf) => { const c = ZOLT.chartDemoBars.generateMockCandles('EURUSD', tf, 1, 1_800_000_007, fixed).candles; return c[1].time - c[0].time; };
    const cases = [['M1', 60], ['M5', 300], ['M15', 900], ['M30', 1800], ['H1', 3600], ['H4', 14400], ['D1', 86400], ['W1', 3600], ['X9', 3600]];
    for (const [tf, step] of cases) assert.equal(gap(tf), step, tf);
  });
});

describe('bar snapshots: one frozen copy per change of the bars', () => {
  test('a new copy exactly when the list, its length, either end or the revision changed', () => {
    const snaps = H.barSnapshots();
    let list = series(1000, 5);
    let rev = 0;
    let last = snaps.read(list, rev);
    assert.ok(Object.isFrozen(last) && last.every((b) => Object.isFrozen(b)));
    assert.deepEqual(plain(last), plain(list));
    const rows = [
      // what the owner did                                         new copy?
      ['nothing', () => {}, false],
      ['wrote the newest bar (a new record)', () => { list[4] = bar(1240, 7); }, true],
      ['wrote a middle bar in place, told by the revision', () => { list[2].close = 99; rev += 1; }, true],
      ['wrote a middle bar in place, untold', () => { list[2].close = 98; }, false],
      ['appended a bar', () => { list.push(bar(1300)); }, true],
      ['dropped the oldest and appended, same length', () => { list.shift(); list.push(bar(1360)); }, true],
      ['replaced the list with one of the same records', () => { list = list.slice(); }, true],
    ];
    for (const [what, act, fresh] of rows) {
      act();
      const now = snaps.read(list, rev);
      assert.equal(now !== last, fresh, what);
      if (fresh) assert.deepEqual(plain(now), plain(list), `${what}: the copy shows the bars`);
      last = now;
    }
  });

  test('records that did not change keep their frozen copy; a changed or foreign one gets a new copy', () => {
    const snaps = H.barSnapshots();
    const list = series(1000, 4);
    const a = snaps.read(list, 0);
    list[3] = bar(1180, 5);
    list[1].close = 42;
    const b = snaps.read(list, 1);
    assert.deepEqual([b[0] === a[0], b[1] === a[1], b[2] === a[2], b[3] === a[3]], [true, false, true, false]);
    assert.equal(b[1].close, 42);
    assert.equal(snaps.one(list[0]), b[0], 'one record without copying the list');
    assert.equal(snaps.one(undefined), null);
    assert.equal(snaps.read(null, 2).length, 0);
  });
});
