// The live loops' bookkeeping: whether a re-synchronisation is due and how many bars it asks for,
// its back-off while the server has no newer bar, and the numbering that keeps a late poll reply
// from overwriting a newer quote.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const ZOLT = loadScripts(['js/chart/live-timing.js']);
const L = ZOLT.chartLiveTiming;

describe('re-synchronisation size', () => {
  test('due after 1.6 steps (or forced, or a poisoned bar); 5 to 120 bars', () => {
    const rows = [
      // age s  step  tf    force  mt4    poisoned  bars
      [420, 300, 'M5', false, false, false, 0],     // 7 minutes: the ticks carry it
      [480, 300, 'M5', false, false, false, 5],     // 8 minutes >= 1.6 x 5
      [420, 300, 'M5', false, false, true, 5],      // poisoned: asked at once
      [100, 60, 'M1', true, false, false, 5],
      [6000, 60, 'M1', false, false, false, 60],    // 100 bars behind, capped at 60
      [6000, 60, 'M1', true, false, false, 103],
      [1e6, 60, 'M1', true, false, false, 120],
      [1e6, 300, 'M5', true, false, false, 80],
      [1e6, 300, 'M5', false, false, false, 40],
      [1e6, 300, 'M5', false, true, false, 24],     // MT4 bridges are asked for less
      [NaN, 300, 'M5', false, false, false, 40],    // no time: 99 steps
    ];
    for (const [ageSec, step, timeframe, force, mt4, poisoned, bars] of rows) {
      assert.equal(L.resyncCount({ ageSec, step, timeframe, force, mt4, poisoned }), bars, JSON.stringify({ ageSec, timeframe, force, mt4, poisoned }));
    }
  });
});

describe('re-synchronisation back-off', () => {
  test('each answer without a newer bar doubles the wait, up to a minute; a newer bar ends it', () => {
    let now = 0;
    const b = new L.ResyncBackoff({ now: () => now });
    assert.equal(b.gapDelay(), 120);
    const waits = [];
    for (let i = 0; i < 8; i++) {
      b.settle(1000, 1000);
      waits.push(b.notBefore - now);
      now = b.notBefore - 1;
      assert.equal(b.gapDelay(), null, 'no ask while backing off');
      now = b.notBefore;
      assert.equal(b.gapDelay(), 120);
    }
    assert.deepEqual(waits, [1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000]);
    b.settle(1000, 1060);
    assert.equal(b.gapDelay(), 120);
    b.settle(1060, 1060);
    assert.equal(b.notBefore - now, 1000, 'the next miss starts over at one second');
  });
});

describe('poll numbering', () => {
  test('a late reply never overwrites a newer quote', () => {
    const p = new L.PollOrder();
    const first = p.begin();
    const second = p.begin();
    assert.equal(p.accepts(second, 1005), true);
    p.noteApplied(1005, second);
    assert.equal(p.accepts(first, 1006), false, 'an older poll after a newer one was taken');
  });

  test('by server time when replies carry one, else any quote applied since the poll went out', () => {
    const p = new L.PollOrder();
    p.noteApplied(2000);                           // a push
    const n = p.begin();
    assert.equal(p.accepts(n, 1999), false, 'older than the push');
    const m = p.begin();
    assert.equal(p.accepts(m, 2000000), true, 'ms stamps compare as seconds');
    const q = new L.PollOrder();
    const k = q.begin();
    q.noteApplied(0);                              // a quote without time, after the poll went out
    assert.equal(q.accepts(k, 0), false);
    const j = q.begin();
    assert.equal(q.accepts(j, 0), true);
    assert.equal(q.accepts(j, 0), false, 'a reply is taken once');
  });

  test('a new pair forgets the old pair\'s quotes and polls', () => {
    const p = new L.PollOrder();
    p.noteApplied(5000);
    const stale = p.begin();
    p.resetQuotes();
    assert.equal(p.accepts(stale, 6000), false, 'a poll of the old pair');
    const fresh = p.begin();
    assert.equal(p.accepts(fresh, 10), true, 'another symbol\'s clock starts over');
  });
});
