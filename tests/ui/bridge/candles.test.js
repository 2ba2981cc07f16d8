// Bar conversion and repair: the bridge's parallel arrays into candles and volumes, timeframe steps
// and bar open times (W1 on the server's Sunday, MN1 on calendar months), and the outlier repair
// that drops isolated spikes, near the edges too, but keeps every bar of a genuine level shift.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const ZOLT = loadScripts(['js/bridge/fields.js', 'js/bridge/candles.js']);
const { candles: C } = ZOLT;

const utc = (...parts) => Date.UTC(...parts) / 1000;
const T0 = utc(2026, 11, 16, 10, 0);          // a Wednesday, 10:00 on the server's wall clock
const quiet = { info() {} };
const plain = (v) => JSON.parse(JSON.stringify(v));   // values of the script's realm, compared here

// n flat bars around `level`, M15 apart from T0, with small bodies and wicks.
function flat(n, level = 1.1, from = T0) {
  const bars = [];
  for (let i = 0; i < n; i++) {
    const open = level + ((i % 3) - 1) * 0.0002;
    const close = level + (((i + 1) % 3) - 1) * 0.0002;
    bars.push({ time: from + i * 900, open, high: Math.max(open, close) + 0.0002, low: Math.min(open, close) - 0.0002, close });
  }
  return bars;
}
const asData = (bars, extra = {}) => ({
  times: bars.map((b) => b.time), opens: bars.map((b) => b.open), highs: bars.map((b) => b.high),
  lows: bars.map((b) => b.low), closes: bars.map((b) => b.close), ...extra,
});
const volumesOf = (bars) => bars.map((b) => ({ time: b.time, value: Math.max(1, Math.abs(b.close - b.open) * 1000),
  color: b.close >= b.open ? 'rgba(38,166,154,0.35)' : 'rgba(239,83,80,0.35)' }));

describe('timeframes', () => {
  test('minutes by code, M15 for blank and unknown codes', () => {
    const cases = [['M1', 1], ['m5', 5], ['M15', 15], ['M30', 30], ['H1', 60], ['h4', 240], ['D1', 1440],
      ['W1', 10080], ['MN1', 43200], ['', 15], [undefined, 15], ['H2', 15], ['X', 15]];
    for (const [code, minutes] of cases) assert.equal(C.timeframeMinutes(code), minutes, String(code));
  });

  test('bar open times: steps, the server week from Sunday 00:00, calendar months', () => {
    const cases = [
      ['M15', T0 + 899, T0],
      ['H4', utc(2026, 11, 16, 11, 59), utc(2026, 11, 16, 8)],
      ['D1', utc(2026, 11, 16, 23, 59, 59), utc(2026, 11, 16)],
      // W1: Wednesday, Sunday itself, and Saturday night all belong to the week opened on Sunday.
      ['W1', T0, utc(2026, 11, 13)],
      ['W1', utc(2026, 11, 13), utc(2026, 11, 13)],
      ['W1', utc(2026, 11, 19, 23, 59, 59), utc(2026, 11, 13)],
      ['W1', utc(2026, 11, 20, 0, 0, 1), utc(2026, 11, 20)],
      // MN1: months of 31, 28 and 29 days.
      ['MN1', utc(2026, 11, 31, 23, 59), utc(2026, 11, 1)],
      ['MN1', utc(2027, 1, 28, 12), utc(2027, 1, 1)],
      ['MN1', utc(2028, 1, 29, 12), utc(2028, 1, 1)],
      ['MN1', utc(2027, 0, 1), utc(2027, 0, 1)],
    ];
    for (const [code, at, open] of cases) {
      assert.equal(C.barOpenTime(at, code), open, `${code} ${new Date(at * 1000).toISOString()}`);
    }
    assert.equal(new Date(C.barOpenTime(T0, 'W1') * 1000).getUTCDay(), 0, 'weeks open on Sunday');
  });
});

describe('ratesToCandles', () => {
  test('reads seconds and milliseconds, skips unusable prices, stops at the shortest array', () => {
    const out = C.ratesToCandles({
      times: [T0 * 1000, T0 + 900, T0 + 1800, T0 + 2700, T0 + 3600],
      opens: [1.1, 1.2, 0, 1.4, 1.5],
      highs: [1.11, 1.21, 1.31, '1.41', 1.51],
      lows: [1.09, 1.19, 1.29, 1.39, 1.49],
      closes: [1.105, 1.205, 1.305, 1.405],                 // the shortest: four bars at most
      symbol: 'EURUSD', resolved: 'EURUSD.rc',
    }, 'M15', { repair: false });
    assert.deepEqual(plain(out.candles.map((c) => c.time)), [T0, T0 + 900, T0 + 2700], 'ms time read, zero open skipped');
    assert.equal(out.candles[2].high, 1.41, 'numeric text is a number');
    assert.deepEqual(plain(out.volumes), volumesOf(plain(out.candles)));
    assert.equal(out.lastPrice, 1.405);
    assert.equal(out.resolved, 'EURUSD.rc');
    assert.equal(out.barCount, 3);
  });

  test('bars with all-zero times are laid out back from the current bar, one step apart', () => {
    const withClock = loadScripts(['js/bridge/fields.js', 'js/bridge/candles.js']);
    let nowMs = (T0 + 1000) * 1000;                           // inside the 10:15 M15 bar
    withClock.platformTime = { getNow: () => ({ nowMs }) };
    const data = { times: [0, 0, 0], opens: [1, 2, 3], highs: [1, 2, 3], lows: [1, 2, 3], closes: [1, 2, 3] };
    assert.deepEqual(plain(withClock.candles.ratesToCandles(data, 'M15').candles.map((c) => c.time)), [T0 - 900, T0, T0 + 900]);
    // Empty times do not limit the bars; months step by the calendar.
    nowMs = utc(2026, 11, 16) * 1000;
    const monthly = withClock.candles.ratesToCandles({ ...data, times: [] }, 'MN1').candles.map((c) => c.time);
    assert.deepEqual(plain(monthly), [utc(2026, 9, 1), utc(2026, 10, 1), utc(2026, 11, 1)]);
  });

  test('times before 2000 are dropped when others are real; order by time; a repeated time keeps the later bar', () => {
    const out = C.ratesToCandles({
      times: [T0 + 900, 12345, T0, T0 + 900, 'x'],
      opens: [1, 2, 3, 4, 5], highs: [1, 2, 3, 4, 5], lows: [1, 2, 3, 4, 5], closes: [1, 2, 3, 4, 5],
      timeframe: 'm15',
    }, undefined, { repair: false });
    assert.deepEqual(plain(out.candles.map((c) => [c.time, c.close])), [[T0, 3], [T0 + 900, 4]]);
    assert.deepEqual(plain(out.volumes.map((v) => v.time)), [T0, T0 + 900]);
  });

  test('nothing usable gives an empty result', () => {
    for (const data of [null, {}, { closes: [] }, { opens: [0], highs: [0], lows: [0], closes: [0], times: [T0] }]) {
      const out = C.ratesToCandles(data, 'H1');
      assert.deepEqual([out.candles.length, out.volumes.length, out.lastPrice, out.barCount], [0, 0, 0, 0]);
    }
  });
});

describe('repairOutlierBars', () => {
  const repair = (bars) => {
    const candles = bars.map((b) => ({ ...b }));
    const volumes = volumesOf(candles);
    const result = plain(C.repairOutlierBars(candles, volumes, quiet));
    return { candles, volumes, result };
  };

  test('an isolated spike is dropped together with its volume', () => {
    const bars = flat(24);
    bars[12] = { ...bars[12], open: 1.15, close: 1.152, high: 1.153, low: 1.149 };
    const { candles, volumes, result } = repair(bars);
    assert.deepEqual(result, { dropped: 1, clamped: 0 });
    assert.equal(candles.length, 23);
    assert.ok(!candles.some((c) => c.time === bars[12].time));
    assert.deepEqual(volumes.map((v) => v.time), candles.map((c) => c.time), 'volumes stay parallel');
    // The same bars through the converter, with the diagnostic line.
    const lines = [];
    const withLog = C.repairOutlierBars(bars.map((b) => ({ ...b })), null, { info: (...a) => lines.push(a.join(' ')) });
    assert.equal(withLog.dropped, 1);
    assert.deepEqual(lines, ['[rates] dropped 1']);
  });

  test('a spike is dropped wherever it sits, among the first and the last bars too; the newest bar is kept', () => {
    // Twenty flat bars and one at 1.2: the closes from 8 bars before to 4 after are its reference.
    // The newest bar has no close after it and may be the first of a new level, so it stays.
    const rows = [[0, 'dropped'], [1, 'dropped'], [2, 'dropped'], [10, 'dropped'], [17, 'dropped'], [18, 'dropped'], [19, 'kept']];
    for (const [at, want] of rows) {
      const bars = flat(20);
      bars[at] = { ...bars[at], open: 1.2, close: 1.2, high: 1.2002, low: 1.1998 };
      const { candles, volumes } = repair(bars);
      const kept = candles.some((c) => c.time === bars[at].time);
      assert.equal(kept ? 'kept' : 'dropped', want, `spike at ${at}`);
      assert.equal(candles.length, want === 'kept' ? 20 : 19, `spike at ${at}: no other bar goes`);
      assert.deepEqual(volumes.map((v) => v.time), candles.map((c) => c.time), `spike at ${at}: volumes stay parallel`);
    }
  });

  test('a stray wick is clamped to the body, the body kept', () => {
    const bars = flat(20);
    const body = { open: bars[9].open, close: bars[9].close };
    bars[9] = { ...bars[9], low: Math.min(body.open, body.close) - 0.01 };
    const { candles, result } = repair(bars);
    assert.deepEqual(result, { dropped: 0, clamped: 1 });
    assert.equal(candles.length, 20);
    assert.deepEqual([candles[9].open, candles[9].close, candles[9].low], [body.open, body.close, Math.min(body.open, body.close)]);
    assert.equal(candles[9].high, bars[9].high, 'the short upper wick stays');
  });

  test('every bar of a genuine level shift is kept', () => {
    const cases = [
      ['weekend gap up', [...flat(12, 1.1), ...flat(12, 1.13, T0 + 12 * 900)]],
      ['news drop', [...flat(12, 1.1), ...flat(12, 1.06, T0 + 12 * 900)]],
      ['jump in the last bars', [...flat(16, 1.1), ...flat(3, 1.14, T0 + 16 * 900)]],
      ['jump in the last two bars', [...flat(18, 1.1), ...flat(2, 1.14, T0 + 18 * 900)]],
      ['gap in the newest bar', [...flat(19, 1.1), ...flat(1, 1.14, T0 + 19 * 900)]],
      ['jump in the first bars', [...flat(3, 1.14), ...flat(16, 1.1, T0 + 3 * 900)]],
    ];
    for (const [name, bars] of cases) {
      const { candles, result } = repair(bars);
      assert.equal(result.dropped, 0, name);
      assert.equal(candles.length, bars.length, name);
    }
  });

  test('fewer than 8 bars are never touched', () => {
    const bars = flat(7);
    bars[3] = { ...bars[3], open: 1.3, close: 1.3, high: 1.31, low: 1.0 };
    const { candles, result } = repair(bars);
    assert.deepEqual(result, { dropped: 0, clamped: 0 });
    assert.deepEqual(candles, bars);
  });

  test('the converter repairs by default and keeps every bar with repair: false', () => {
    const bars = flat(24);
    bars[12] = { ...bars[12], open: 1.15, close: 1.152, high: 1.153, low: 1.149 };
    const console = { info() {} };
    const ctx = loadScripts(['js/bridge/fields.js', 'js/bridge/candles.js'], { console });
    assert.equal(ctx.candles.ratesToCandles(asData(bars), 'M15').barCount, 23);
    assert.equal(ctx.candles.ratesToCandles(asData(bars), 'M15', { repair: false }).barCount, 24);
  });
});
