// The live price path on a headless cell: demo bars are no reference for a quote, a quote laid
// around a bar close is flagged synthetic (no bid or ask for an order), ticks that run ahead of
// the server's newest bar back off instead of asking on every tick, a late poll reply never
// overwrites a newer pushed quote, and a tick's bar follows the platform clock before the quote's
// ts and the local clock.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');

const STEP = 300;
const T0 = Date.UTC(2026, 11, 16, 10, 0) / 1000;
const gold = (n = 30) => Array.from({ length: n }, (_, i) => ({ time: T0 + i * STEP, open: 2650, high: 2651, low: 2649, close: 2650 + (i % 2) }));

function setup({ rateOne = () => Promise.resolve({ ok: true, data: {} }), quote = () => Promise.resolve({ ok: false }), at = T0 + 29 * STEP + 10,
  candles = gold(), platformMs, serverMs } = {}) {
  const clock = createFakeClock(at * 1000);
  const events = [];
  const calls = { rateOne: 0, quote: 0 };
  const ctx = loadWindow(['js/bridge/fields.js', 'js/bridge/candles.js', 'js/bridge/price-terms.js', 'js/chart/history.js', 'js/chart/price-format.js',
    'js/chart/ticks.js', 'js/chart/live-timing.js', 'js/chart/live-feed.js'], {
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, setInterval: clock.setInterval, clearInterval: clock.clearInterval,
    Date: clock.Date, CustomEvent: class { constructor(type, init) { this.type = type; this.detail = init && init.detail; } },
    dispatchEvent: (e) => { events.push([e.type, e.detail]); return true; },
  });
  const ZOLT = ctx.ZOLT;
  ZOLT.define('mt', [], () => ({
    isConnected: () => true, isLoginInFlight: () => false, isBridgeHeavy: () => false, getPlatform: () => 'MT5',
    splitSymbolParts: (n) => ({ base: String(n).toUpperCase(), suffix: '' }),
    barOpenTime: (t, tf) => ZOLT.candles.barOpenTime(t, tf),
    timeframeMinutes: (tf) => ZOLT.candles.timeframeMinutes(tf),
    ratesToCandles: (d, tf) => ZOLT.candles.ratesToCandles(d, tf, { repair: false }),
    getRateOne: (...a) => { calls.rateOne += 1; return rateOne(...a); },
    getSymbolQuote: (...a) => { calls.quote += 1; return quote(...a); },
  }));
  ZOLT.define('mtClock', [], () => ({ nowMs: () => (serverMs === undefined ? clock.now() : serverMs) }));
  // A platform clock that stands where the test puts it and does not follow the quotes' ts;
  // null: a platform clock that has no time yet.
  if (platformMs !== undefined) {
    ZOLT.define('platformTime', [], () => ({ getNow: () => (platformMs === null ? null : { nowMs: platformMs }), syncFromTs: () => false }));
  }
  ZOLT.define('pushHub', [], () => ({ isFresh: () => false, lastQuote: () => null, subscribe: () => Promise.resolve(true) }));
  ZOLT.define('activity', [], () => ({ getActive: () => 'chart' }));
  const state = {
    currentSymbol: 'XAUUSD', currentTimeframe: 'M5', liveResolvedSymbol: 'XAUUSD', chartSource: 'live', guestMode: false,
    lastCandles: candles.map((b) => ({ ...b })), lastVolumes: candles.map((b) => ({ time: b.time, value: 1 })), chartLoadSeq: 1, activeChartEpoch: 1,
    currentLastPrice: 0, currentBid: 0, currentAsk: 0, quoteSynthetic: true, warned: {},
  };
  const drawn = [];
  ZOLT.chartLive.attach({
    state, step: () => STEP, pipSize: () => 0.01, toast() {}, volumeColor: () => 'c', rebuiltVolume: (b) => ({ time: b.time, value: 1 }),
    storeActiveBook() {},
    setBars(c, v) { state.lastCandles = c; state.lastVolumes = v; drawn.push('setBars'); },
    replaceLastBar(bar) { state.lastCandles[state.lastCandles.length - 1] = bar; drawn.push('update'); },
    appendBar(bar, vol) { state.lastCandles.push(bar); state.lastVolumes.push(vol); drawn.push('append'); },
  });
  const updates = () => events.filter(([t]) => t === 'zolt:quote-updated').map(([, d]) => d);
  return { live: ZOLT.chartLive, state, clock, calls, drawn, updates };
}

describe('truth of the board', () => {
  test('a board laid around a bar close is flagged synthetic; a real quote is not; the spread stays fixed', () => {
    const s = setup();
    s.live.updateQuoteBoard('XAUUSD', 2650, null);
    s.live.updateQuoteBoard('XAUUSD', 2652, null);
    const [a, b] = s.updates();
    assert.equal(a.synthetic, true);
    assert.equal(s.state.quoteSynthetic, true);
    assert.ok(Math.abs((a.ask - a.bid) - 0.024) < 1e-9, 'XAU: 2.4 pips of 0.01');
    assert.ok(Math.abs((b.ask - b.bid) - (a.ask - a.bid)) < 1e-9, 'the spread does not change between updates');
    s.live.updateQuoteBoard('XAUUSD', 2650.2, { bid: 2650.1, ask: 2650.3, mid: 2650.2 });
    assert.equal(s.updates()[2].synthetic, false);
    assert.equal(s.state.quoteSynthetic, false);
    s.live.updateQuoteBoard('XAUUSD', 2650.2, { bid: 2650.2, ask: 2650.2, mid: 2650.2 });
    assert.equal(s.updates()[3].synthetic, true, 'a position\'s price on both sides is no quote');
  });

  test('demo bars are no reference: a real quote far from them still reaches the board, never the bars', () => {
    const s = setup();
    s.state.chartSource = 'mock';
    s.state.currentSymbol = 'EURUSD'; s.state.liveResolvedSymbol = '';
    const demo = s.state.lastCandles.slice();
    assert.equal(s.live.applyQuotePayload({ symbol: 'EURUSD', bid: 1.0801, ask: 1.0803 }), 'board');
    assert.equal(s.state.currentBid, 1.0801);
    assert.deepEqual(s.state.lastCandles, demo);
    assert.deepEqual(s.drawn, []);
  });
});

describe('ticks ahead of the newest bar', () => {
  test('while the server has no newer bar, re-synchronisations back off instead of following every tick', async () => {
    const s = setup({ rateOne: () => Promise.resolve({ ok: true, data: {
      times: [T0 + 29 * STEP], opens: [2650], highs: [2651], lows: [2649], closes: [2651] } }), at: T0 + 31 * STEP + 5 });
    const ahead = () => s.live.applyQuotePayload({ symbol: 'XAUUSD', bid: 2650.4, ask: 2650.6, ts: T0 + 31 * STEP + 5 });
    // The clock stands two steps past the newest bar (a clock ahead of the server): 30 s of ticks, 4 a second.
    for (let i = 0; i < 120; i++) { ahead(); await s.clock.advance(250); }
    assert.equal(s.state.lastCandles.length, 30, 'no bar is invented');
    assert.ok(s.calls.rateOne >= 3 && s.calls.rateOne <= 6, `${s.calls.rateOne} re-synchronisations in 30 s (1, 2, 4, 8, 16 s apart)`);
    assert.equal(s.live.stats().resyncRequests, s.calls.rateOne);
  });
});

describe('poll order', () => {
  test('a poll reply that arrives after a newer push is dropped', async () => {
    let answer;
    const s = setup({ quote: () => new Promise((r) => { answer = r; }) });
    s.live.pollLiveQuote();
    assert.equal(s.calls.quote, 1);
    s.live.applyQuotePayload({ symbol: 'XAUUSD', bid: 2650.9, ask: 2651.1, ts: T0 + 29 * STEP + 20 });
    answer({ ok: true, data: { symbol: 'XAUUSD', bid: 2649.9, ask: 2650.1, ts: T0 + 29 * STEP + 12 } });
    await s.clock.advance(10);
    assert.equal(s.state.currentLastPrice, 2651, 'the newer pushed quote stands');
    assert.equal(s.state.lastCandles[29].close, 2651);
  });
});

describe('tick time', () => {
  // An M5 gold chart whose newest bar opens at 10:00 (the local clock stands at 10:04:30).
  const at = (h, m, sec) => Date.UTC(2026, 11, 16, h, m, sec) / 1000;
  const upToTen = Array.from({ length: 30 }, (_, i) => ({ time: T0 - (29 - i) * STEP, open: 2650, high: 2651, low: 2649, close: 2650 + (i % 2) }));
  const cases = [
    // what the clocks say, the quote's ts, which bar the price goes into
    ['the platform clock at 10:05:01 comes before a quote ts of 10:04:58', { platformMs: at(10, 5, 1) * 1000 }, at(10, 4, 58), 'opens 10:05'],
    ['without a platform clock the quote ts (10:05:02) is taken', {}, at(10, 5, 2), 'opens 10:05'],
    ['a platform clock with no time yet gives way to the quote ts', { platformMs: null }, at(10, 5, 2), 'opens 10:05'],
    ['a ts in milliseconds is divided by 1000', {}, at(10, 4, 58) * 1000, 'forms 10:00'],
    ['with neither, the local clock (10:04:30) is taken, not the bridge client\'s server clock (10:05:01)',
      { platformMs: null, serverMs: at(10, 5, 1) * 1000 }, undefined, 'forms 10:00'],
  ];
  for (const [name, clocks, ts, expected] of cases) {
    test(name, () => {
      const s = setup({ candles: upToTen, at: at(10, 4, 30), ...clocks });
      const quote = { symbol: 'XAUUSD', bid: 2650.4, ask: 2650.6 };
      if (ts !== undefined) quote.ts = ts;
      assert.equal(s.live.applyQuotePayload(quote), 'bars');
      const bars = s.state.lastCandles;
      const newest = bars[bars.length - 1];
      if (expected === 'opens 10:05') {
        assert.equal(bars.length, 31);
        assert.deepEqual({ ...newest }, { time: at(10, 5, 0), open: 2651, high: 2651, low: 2650.5, close: 2650.5 });
      } else {
        assert.equal(bars.length, 30);
        assert.equal(newest.time, T0);
        assert.equal(newest.close, 2650.5);
      }
    });
  }
});
