// The risk rules as one pure evaluation: each rule on both sides of its boundary, a limit of 0 as
// the strictest one, the rules in their table's order with only the first hit carried out, the day
// roll, every failed or partial snapshot giving no hit and no runtime change, the partial-close
// volume, the stored settings (flat, an older nested record still read) and the one open block.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const Z = loadScripts(['js/bridge/fields.js', 'js/bridge/wall-clock.js', 'js/bridge/price-terms.js', 'js/risk/risk-day.js', 'js/risk/risk-rules.js']);
const R = Z.riskRules;
const plain = (x) => JSON.parse(JSON.stringify(x));

const DAY = '2026-12-16';
const NOW = Date.UTC(2026, 11, 16, 10, 0, 0);          // the server's wall clock, 10:00
const at = (hhmm) => Date.UTC(2026, 11, 16, Number(hhmm.slice(0, 2)), Number(hhmm.slice(3, 5)), 0);
const pos = (ticket, o = {}) => ({ ticket, symbol: 'EURUSD', type: 'buy', volume: 0.1, openPrice: 1.1, currentPrice: 1.1,
  profit: 0, swap: 0, time: '2026.12.16 09:30:00', ...o });
const trade = (result, closeTime = '2026.12.16 09:00:00') => ({ closeTime, result });

function snap({ rows = [], equity = 10000, balance = 10000, closed = [], trades, status = 'normal', serverNowMs = NOW, terms = {} } = {}) {
  const result = Math.round(closed.reduce((s, c) => s + c.result, 0) * 100) / 100;
  return {
    positions: { ok: true, rows }, account: { ok: true, equity, balance }, serverNowMs,
    dayStats: { ok: true, dayKey: DAY, trades: trades ?? closed.length, lots: 0, result, closed }, terms, status,
  };
}
const runtime = (o = {}) => ({ ...R.RUNTIME_DEFAULT, dayKey: DAY, dayStartEquity: 10000, ...o });
// Settings with every rule off but `key` (set to `value`); the forced-stop guard is always on.
function only(key, value, more = {}) {
  const enabled = Object.fromEntries(R.RULE_DEFS.map((d) => [d.key, false]));
  const values = {};
  for (const [k, v] of Object.entries({ [key]: value, ...more })) { enabled[k] = true; values[k] = v; }
  return R.normaliseSettings({ enabled, ...values, version: 1 });
}
const keys = (r) => plain(r.hits.map((h) => h.key));

describe('each rule on both sides of its boundary', () => {
  const cases = [
    // name, settings, snapshot, runtime overrides, expected rule keys that fire
    // total lots, compared with a 0.001 tolerance
    ['total lots 1.001 against 1.0', only('maxTotalLots', 1), snap({ rows: [pos(1, { volume: 0.5 }), pos(2, { volume: 0.501 })] }), {}, []],
    ['total lots 1.002 against 1.0', only('maxTotalLots', 1), snap({ rows: [pos(1, { volume: 0.5 }), pos(2, { volume: 0.502 })] }), {}, ['maxTotalLots']],
    // single lots
    ['single 0.101 against 0.1', only('maxSingleLots', 0.1), snap({ rows: [pos(1, { volume: 0.101 })] }), {}, []],
    ['single 0.102 against 0.1', only('maxSingleLots', 0.1), snap({ rows: [pos(1, { volume: 0.102 })] }), {}, ['maxSingleLots']],
    // single loss: profit plus swap, 0.01 tolerance
    ['single result -30.01 against 30', only('maxSingleLoss', 30), snap({ rows: [pos(1, { profit: -30, swap: -0.01 })] }), {}, []],
    ['single result -30.02 against 30', only('maxSingleLoss', 30), snap({ rows: [pos(1, { profit: -30, swap: -0.02 })] }), {}, ['maxSingleLoss']],
    // single loss in pips (EURUSD pip 0.0001 from the shared price terms)
    ['-10.0 pips against 10', only('maxSingleLossPips', 10), snap({ rows: [pos(1, { currentPrice: 1.099 })] }), {}, []],
    ['-10.1 pips against 10', only('maxSingleLossPips', 10), snap({ rows: [pos(1, { currentPrice: 1.09899 })] }), {}, ['maxSingleLossPips']],
    ['a sell losing 10.1 pips', only('maxSingleLossPips', 10), snap({ rows: [pos(1, { type: 'sell', currentPrice: 1.10101 })] }), {}, ['maxSingleLossPips']],
    ['XAUUSD pip is 0.1: -10.1 pips', only('maxSingleLossPips', 10), snap({ rows: [pos(1, { symbol: 'XAUUSD', openPrice: 2000, currentPrice: 1998.99 })] }), {}, ['maxSingleLossPips']],
    // day net: closed result + open result, 0.01 tolerance
    ['day net -200.01 against 200', only('maxDailyNetLoss', 200), snap({ closed: [trade(-150)], rows: [pos(1, { profit: -50.01 })] }), {}, []],
    ['day net -200.02 against 200', only('maxDailyNetLoss', 200), snap({ closed: [trade(-150)], rows: [pos(1, { profit: -50.02 })] }), {}, ['maxDailyNetLoss']],
    ['day net -200.02 with nothing open still stops', only('maxDailyNetLoss', 200), snap({ closed: [trade(-200.02)] }), {}, ['maxDailyNetLoss']],
    // day net percent of the day's start equity
    ['-2.01 % against 2', only('maxDailyNetLossPct', 2), snap({ closed: [trade(-201)] }), {}, []],
    ['-2.02 % against 2', only('maxDailyNetLossPct', 2), snap({ closed: [trade(-202)] }), {}, ['maxDailyNetLossPct']],
    ['no start equity: the larger of equity and balance', only('maxDailyNetLossPct', 2), snap({ closed: [trade(-202)], equity: 9798, balance: 10000 }), { dayStartEquity: 0 }, ['maxDailyNetLossPct']],
    // equity protection
    ['equity 8999.99 against 9000', only('equityProtect', 9000), snap({ rows: [pos(1)], equity: 8999.99 }), {}, []],
    ['equity 8999.98 against 9000', only('equityProtect', 9000), snap({ rows: [pos(1)], equity: 8999.98 }), {}, ['equityProtect']],
    // day's trades, only on a new position
    ['3 trades against 3 with a new position', only('maxDailyTrades', 3), snap({ trades: 3, rows: [pos(1)] }), { lastOpenCount: 0 }, ['maxDailyTrades']],
    ['2 trades against 3 with a new position', only('maxDailyTrades', 3), snap({ trades: 2, rows: [pos(1)] }), { lastOpenCount: 0 }, []],
    ['3 trades against 3, nothing new', only('maxDailyTrades', 3), snap({ trades: 3, rows: [pos(1)] }), { lastOpenCount: 1 }, []],
    // the daily close time, on the server's clock
    ['09:59 against 10:00', only('dailyForceCloseTime', '10:00'), snap({ rows: [pos(1)], serverNowMs: at('09:59') }), {}, []],
    ['10:00 against 10:00', only('dailyForceCloseTime', '10:00'), snap({ rows: [pos(1)] }), {}, ['dailyForceCloseTime']],
    ['10:00 against 10:00 with nothing open', only('dailyForceCloseTime', '10:00'), snap(), {}, []],
    // hold time against the server's now
    ['held 59.98 min against 60', only('maxHoldMinutes', 60), snap({ rows: [pos(1, { time: '2026.12.16 09:00:01' })] }), {}, []],
    ['held 60.02 min against 60', only('maxHoldMinutes', 60), snap({ rows: [pos(1, { time: '2026.12.16 08:59:59' })] }), {}, ['maxHoldMinutes']],
    // symbol filter: exact upper-case names
    ['a listed symbol', only('symbolFilter', ['xauusd ']), snap({ rows: [pos(1, { symbol: 'XAUUSD' })] }), {}, []],
    ['an unlisted symbol', only('symbolFilter', ['XAUUSD']), snap({ rows: [pos(1)] }), {}, ['symbolFilter']],
    ['a suffixed name is another symbol', only('symbolFilter', ['XAUUSD']), snap({ rows: [pos(1, { symbol: 'XAUUSD.m' })] }), {}, ['symbolFilter']],
    // loss counters from the day's trades in close-time order
    ['first trade lost', only('stopOnFirstLoss', true), snap({ rows: [pos(1)], closed: [trade(-5), trade(10, '2026.12.16 09:10:00')] }), {}, ['stopOnFirstLoss']],
    ['first trade won', only('stopOnFirstLoss', true), snap({ rows: [pos(1)], closed: [trade(10), trade(-5, '2026.12.16 09:10:00')] }), {}, []],
    ['two losses in a row against 2', only('maxConsecutiveLosses', 2), snap({ rows: [pos(1)], closed: [trade(-1), trade(-1)] }), {}, ['maxConsecutiveLosses']],
    ['a win between the losses', only('maxConsecutiveLosses', 2), snap({ rows: [pos(1)], closed: [trade(-1), trade(1), trade(-1)] }), {}, []],
    ['a trade of 0 neither counts nor resets', only('maxConsecutiveLosses', 2), snap({ rows: [pos(1)], closed: [trade(-1), trade(0), trade(-1)] }), {}, ['maxConsecutiveLosses']],
    // a limit of 0 is the strictest one, with the same tolerances as any other
    ['total lots 0.001 against 0', only('maxTotalLots', 0), snap({ rows: [pos(1, { volume: 0.001 })] }), {}, []],
    ['total lots 0.01 against 0', only('maxTotalLots', 0), snap({ rows: [pos(1, { volume: 0.01 })] }), {}, ['maxTotalLots']],
    ['single lots 0.01 against 0', only('maxSingleLots', 0), snap({ rows: [pos(1, { volume: 0.01 })] }), {}, ['maxSingleLots']],
    ['single result -0.01 against 0', only('maxSingleLoss', 0), snap({ rows: [pos(1, { profit: -0.01 })] }), {}, []],
    ['single result -0.02 against 0', only('maxSingleLoss', 0), snap({ rows: [pos(1, { profit: -0.02 })] }), {}, ['maxSingleLoss']],
    ['day net -0.01 against 0', only('maxDailyNetLoss', 0), snap({ closed: [trade(-0.01)] }), {}, []],
    ['day net -0.02 against 0', only('maxDailyNetLoss', 0), snap({ closed: [trade(-0.02)] }), {}, ['maxDailyNetLoss']],
    ['-0.01 % against 0', only('maxDailyNetLossPct', 0), snap({ closed: [trade(-1)] }), {}, []],
    ['-0.02 % against 0', only('maxDailyNetLossPct', 0), snap({ closed: [trade(-2)] }), {}, ['maxDailyNetLossPct']],
    ['no trades yet against 0, with a new position', { enabled: { maxDailyTrades: true }, maxDailyTrades: 0, version: 1 },
      snap({ trades: 0, rows: [pos(1)] }), { lastOpenCount: 0 }, ['maxDailyTrades']],
  ];
  for (const [name, settings, snapshot, rt, expected] of cases) {
    test(name, () => {
      const r = R.evaluate(snapshot, settings, runtime(rt));
      assert.equal(r.ok, true);
      assert.deepEqual(keys(r), expected);
    });
  }
});

describe('what a hit carries', () => {
  test('two 0.25-lot positions against 0.1 give two legs of 0.15', () => {
    const r = R.evaluate(snap({ rows: [pos(7, { volume: 0.25 }), pos(8, { volume: 0.25, type: 'sell' })] }), only('maxSingleLots', 0.1), runtime());
    assert.deepEqual(plain(r.hits[0].legs), [
      { ticket: 7, symbol: 'EURUSD', volume: 0.15, side: 'buy' }, { ticket: 8, symbol: 'EURUSD', volume: 0.15, side: 'sell' },
    ]);
    assert.equal(r.hits[0].detail, 'EURUSD#7 裁剪 0.15 手; EURUSD#8 裁剪 0.15 手');
  });
  test('a STOP takes every position and says the day net', () => {
    const r = R.evaluate(snap({ closed: [trade(-150)], rows: [pos(1, { profit: -50.02 }), pos(2)] }), only('maxDailyNetLoss', 200), runtime());
    assert.equal(r.hits[0].kind, 'stop');
    assert.deepEqual(r.hits[0].legs.map((l) => l.ticket), [1, 2]);
    assert.equal(r.hits[0].detail, '当日净亏 -200.02 < -200');
  });
  test('every limit at 0: a 0.05-lot position at -10 on a day at -50 fires all six, in the table\'s order', () => {
    const zero = only('maxDailyNetLoss', 0, { maxDailyNetLossPct: 0, maxDailyTrades: 0, maxTotalLots: 0, maxSingleLots: 0, maxSingleLoss: 0 });
    const r = R.evaluate(snap({ closed: [trade(-50)], rows: [pos(1, { volume: 0.05, profit: -10 })] }), zero, runtime());
    assert.deepEqual(keys(r), ['maxTotalLots', 'maxSingleLots', 'maxSingleLoss', 'maxDailyNetLoss', 'maxDailyNetLossPct', 'maxDailyTrades']);
    assert.deepEqual(plain(r.hits.map((h) => h.detail)), [
      '总手数 0.05 > 限额 0', 'EURUSD#1 裁剪 0.05 手', '单笔浮亏超限: EURUSD#1 -10.00（限额 0）',
      '当日净亏 -60.00 < -0', '当日净亏比例 -0.60% < -0%（基准 10000.00）', '当日已交易 1 笔 ≥ 限额 1，且检测到新开仓',
    ]);
    assert.deepEqual(plain(r.hits[1].legs), [{ ticket: 1, symbol: 'EURUSD', volume: 0.05, side: 'buy' }], 'a single-lot limit of 0 closes the whole position');
  });
  test('the rules are evaluated in the table\'s order, the guard second', () => {
    assert.deepEqual(plain(R.EVAL_ORDER), ['symbolFilter', 'forceStopGuard', 'dailyForceCloseTime', 'maxHoldMinutes', 'maxTotalLots',
      'maxSingleLots', 'maxSingleLoss', 'maxSingleLossPips', 'maxDailyNetLoss', 'maxDailyNetLossPct', 'equityProtect', 'maxDailyTrades',
      'stopOnFirstLoss', 'maxConsecutiveLosses']);
    const settings = only('maxSingleLoss', 30, { maxDailyNetLoss: 200, maxTotalLots: 0.05 });
    const r = R.evaluate(snap({ closed: [trade(-180)], rows: [pos(1, { profit: -40 })] }), settings, runtime());
    assert.deepEqual(keys(r), ['maxTotalLots', 'maxSingleLoss', 'maxDailyNetLoss']);
  });
  test('the symbol filter\'s close-all comes before a day-loss STOP', () => {
    // The filter on (XAUUSD, EURUSD), a GBPUSD position open, the day at -300 against 200.
    const settings = only('symbolFilter', ['XAUUSD', 'EURUSD'], { maxDailyNetLoss: 200 });
    const r = R.evaluate(snap({ closed: [trade(-300)], rows: [pos(4, { symbol: 'GBPUSD' })] }), settings, runtime());
    assert.deepEqual(keys(r), ['symbolFilter', 'maxDailyNetLoss']);
    const chosen = R.pickHit(r.hits, { status: 'normal', now: 1_000_000 });
    assert.deepEqual([chosen.key, chosen.kind, chosen.detail], ['symbolFilter', 'close-all', '非白名单品种持仓: GBPUSD（白名单 2 个）']);
    assert.deepEqual(chosen.legs.map((l) => l.ticket), [4]);
  });
  test('in STOP the guard closes what is open; a new position is said, a known one is quiet', () => {
    const fresh = R.evaluate(snap({ rows: [pos(1), pos(2)], status: 'stopped' }), only('maxTotalLots', 5), runtime({ lastOpenCount: 1, stopDayKey: DAY }));
    assert.deepEqual(keys(fresh), ['forceStopGuard']);
    assert.equal(fresh.hits[0].quiet, false);
    assert.equal(fresh.hits[0].detail, '强停状态下检测到新开仓（1 笔），立即平仓');
    const known = R.evaluate(snap({ rows: [pos(1)], status: 'stopped' }), only('maxTotalLots', 5), runtime({ lastOpenCount: 1, stopDayKey: DAY }));
    assert.equal(known.hits[0].quiet, true);
    assert.equal(known.hits[0].detail, '强停状态下仍持有 1 笔，继续平仓');
  });
  test('equity protection is quiet once its gate was already closed', () => {
    const r = R.evaluate(snap({ rows: [pos(1)], equity: 8000 }), only('equityProtect', 9000), runtime({ equityProtectActive: true }));
    assert.equal(r.hits[0].quiet, true);
    assert.deepEqual(plain(r.gate), { breached: true, changed: false, equity: 8000, line: 9000 });
  });
  test('the gate closes with nothing open and reopens when equity recovers', () => {
    const low = R.evaluate(snap({ equity: 8000 }), only('equityProtect', 9000), runtime());
    assert.deepEqual([low.gate.breached, low.gate.changed, low.runtime.equityProtectActive, low.hits.length], [true, true, true, 0]);
    const back = R.evaluate(snap({ equity: 9100 }), only('equityProtect', 9000), low.runtime);
    assert.deepEqual([back.gate.breached, back.gate.changed, back.runtime.equityProtectActive], [false, true, false]);
  });
});

describe('the day and the runtime', () => {
  test('a new platform day lifts a STOP and restarts the day', () => {
    const r = R.evaluate(snap({ rows: [pos(1)], equity: 9900, balance: 10100, status: 'stopped' }), only('maxTotalLots', 5),
      runtime({ dayKey: '2026-12-15', stopDayKey: '2026-12-15', dayStartEquity: 12000, lastOpenCount: 1, firstTradeLost: true }));
    assert.equal(r.status, 'normal');
    assert.deepEqual(plain(r.rollover), { from: '2026-12-15', to: DAY, lifted: true });
    assert.deepEqual(keys(r), []);                           // the guard no longer acts
    assert.deepEqual([r.runtime.dayKey, r.runtime.stopDayKey, r.runtime.dayStartEquity, r.runtime.firstTradeLost], [DAY, '', 10100, false]);
  });
  test('a first tick only sets the day', () => {
    const r = R.evaluate(snap(), only('maxTotalLots', 5), runtime({ dayKey: '', dayStartEquity: 0 }));
    assert.deepEqual(plain(r.rollover), { from: '', to: DAY, lifted: false });
    assert.equal(r.runtime.dayStartEquity, 10000);
  });
  test('the runtime keeps the open count and the counters of the day', () => {
    const r = R.evaluate(snap({ rows: [pos(1), pos(2)], closed: [trade(-3), trade(-4, '2026.12.16 09:30:00')] }), only('maxTotalLots', 5), runtime());
    assert.deepEqual([r.runtime.lastOpenCount, r.runtime.firstTradeLost, r.runtime.consecutiveLosses], [2, true, 2]);
  });
});

describe('a failure is not a fact: no hit and the runtime untouched', () => {
  // Each snapshot would STOP the account (day net -500) but for the fault it carries.
  const stopping = () => snap({ closed: [trade(-500)], rows: [pos(1, { profit: -10 })] });
  const cases = [
    ['the caller marked it partial', (s) => { s.ok = false; }, 'snapshot'],
    ['positions answer not ok', (s) => { s.positions = { ok: false }; }, 'positions'],
    ['positions without a list', (s) => { s.positions = { ok: true }; }, 'positions'],
    ['account answer not ok', (s) => { s.account = { ok: false }; }, 'account'],
    ['equity missing', (s) => { s.account = { ok: true, balance: 10000 }; }, 'account'],
    ['equity not a number', (s) => { s.account = { ok: true, equity: 'n/a', balance: 10000 }; }, 'account'],
    ['no platform time', (s) => { s.serverNowMs = null; }, 'server-time'],
    ['day statistics failed', (s) => { s.dayStats = null; }, 'day-stats'],
    ['day statistics not ok', (s) => { s.dayStats = { ok: false }; }, 'day-stats'],
    ['day statistics of another day', (s) => { s.dayStats = { ...s.dayStats, dayKey: '2026-12-15' }; }, 'day-stats'],
    ['a server day before the stored one', (s) => { s.serverNowMs = Date.UTC(2026, 11, 15, 23, 59); }, 'day-behind'],
  ];
  for (const [name, spoil, reason] of cases) {
    test(name, () => {
      const s = stopping();
      spoil(s);
      const rt = runtime({ lastOpenCount: 3, consecutiveLosses: 1 });
      const before = plain(rt);
      const r = R.evaluate(s, only('maxDailyNetLoss', 200), rt);
      assert.deepEqual([r.ok, r.reason, r.hits.length], [false, reason, 0]);
      assert.equal(r.runtime, rt);
      assert.deepEqual(plain(rt), before);
    });
  }
  test('the same snapshot without the fault does STOP', () => {
    assert.deepEqual(keys(R.evaluate(stopping(), only('maxDailyNetLoss', 200), runtime())), ['maxDailyNetLoss']);
  });
});

describe('the hit carried out', () => {
  const legs = (...tickets) => tickets.map((ticket) => ({ ticket, symbol: 'EURUSD', volume: 0.1, side: 'buy' }));
  const h = (key, kind, ...tickets) => ({ key, kind, legs: legs(...tickets) });
  const NOW_MS = 1_000_000;
  const cases = [
    // name, hits, options, expected key (or null) and the tickets it sends
    ['the first hit', [h('maxTotalLots', 'close-all', 1), h('maxSingleLoss', 'legs', 1)], {}, 'maxTotalLots', [1]],
    ['a cooling first hit: nothing else this tick', [h('maxTotalLots', 'close-all', 1), h('maxSingleLoss', 'legs', 2)],
      { cooldowns: { maxTotalLots: NOW_MS - 4999 } }, null, []],
    ['a cooling first hit holds back a STOP after it too', [h('maxSingleLoss', 'legs', 1), h('maxDailyNetLoss', 'stop', 1)],
      { cooldowns: { maxSingleLoss: NOW_MS - 1 } }, null, []],
    ['a cool-down of 5 s has passed', [h('maxTotalLots', 'close-all', 1)], { cooldowns: { maxTotalLots: NOW_MS - 5000 } }, 'maxTotalLots', [1]],
    ['a STOP hit while in STOP is ignored', [h('maxDailyNetLoss', 'stop', 1), h('forceStopGuard', 'close-all', 1)],
      { status: 'stopped', cooldowns: {} }, 'forceStopGuard', [1]],
    ['the guard ignores cool-downs', [h('forceStopGuard', 'close-all', 1)], { status: 'stopped', cooldowns: { forceStopGuard: NOW_MS } }, 'forceStopGuard', [1]],
    ['but waits 800 ms after a close-all', [h('forceStopGuard', 'close-all', 1)], { status: 'stopped', lastCloseAllAt: NOW_MS - 799 }, null, []],
    ['a first hit whose legs are all in flight: nothing else this tick', [h('maxSingleLots', 'legs', 1, 2), h('maxSingleLoss', 'legs', 3)],
      { inFlight: (t) => t === 1 || t === 2 }, null, []],
    ['the guard within 800 ms of a close-all holds back the rest', [h('forceStopGuard', 'close-all', 1), h('maxTotalLots', 'close-all', 1)],
      { status: 'stopped', lastCloseAllAt: NOW_MS - 100 }, null, []],
    ['legs in flight are left out', [h('maxTotalLots', 'close-all', 1, 2)], { inFlight: (t) => t === 1 }, 'maxTotalLots', [2]],
    ['a STOP is carried out even with every close in flight', [h('maxDailyNetLoss', 'stop', 1)], { inFlight: () => true }, 'maxDailyNetLoss', []],
  ];
  for (const [name, hits, opts, key, tickets] of cases) {
    test(name, () => {
      const chosen = R.pickHit(hits, { status: 'normal', now: NOW_MS, ...opts });
      assert.equal(chosen ? chosen.key : null, key);
      assert.deepEqual(chosen ? chosen.legs.map((l) => l.ticket) : [], tickets);
    });
  }
});

describe('the part of a position a single-lot limit closes', () => {
  const cases = [
    // volume, limit, {min, step}, lots to close
    [0.25, 0.1, { min: 0.01, step: 0.01 }, 0.15],
    [0.13, 0.1, undefined, 0.03],                              // unknown terms: 0.01 step and minimum
    [0.101, 0.1, undefined, 0],                                // within the tolerance
    [0.5, 0.1, { min: 0.1, step: 0.1 }, 0.4],
    [0.6, 0.15, { min: 0.01, step: 0.1 }, 0.5],                // 0.45 rounded up to the step
    [0.25, 0.1, { min: 0.1, step: 0.1 }, 0.25],                // 0.05 would remain, under the minimum: all of it
    [0.15, 0.1, { min: 0.1, step: 0.01 }, 0.15],               // the excess is raised to the minimum, then too little remains
    [1.0, 0.3, { min: 0.01, step: 0.05 }, 0.7],
  ];
  for (const [volume, limit, terms, expected] of cases) {
    test(`${volume} against ${limit} ${terms ? JSON.stringify(terms) : '(default terms)'} -> ${expected}`, () => {
      assert.equal(R.trimVolume(volume, limit, terms), expected);
    });
  }
});

describe('stored settings', () => {
  const defaults = R.defaultSettings();
  const cases = [
    // name, stored, what it reads as (checked fields)
    ['nothing stored gives the defaults', null, (s) => assert.deepEqual(plain(s), plain(defaults))],
    ['text gives the defaults', 'garbage', (s) => assert.deepEqual(plain(s), plain(defaults))],
    ['a count of 0 is 1 and minutes are whole', { maxDailyTrades: 0, maxHoldMinutes: 12.6 },
      (s) => assert.deepEqual([s.maxDailyTrades, s.maxHoldMinutes], [1, 13])],
    ['negative lots are 0, text keeps the default', { maxTotalLots: -2, maxSingleLoss: 'x' },
      (s) => assert.deepEqual([s.maxTotalLots, s.maxSingleLoss], [0, 30])],
    ['times are HH:mm, a bad one keeps the default', { dailyForceCloseTime: '7:05', maxHoldMinutes: 5 },
      (s) => assert.equal(s.dailyForceCloseTime, '07:05')],
    ['a time out of range', { dailyForceCloseTime: '24:00' }, (s) => assert.equal(s.dailyForceCloseTime, '23:50')],
    ['symbols trimmed, upper-cased, once each', { symbolFilter: [' xauusd', 'XAUUSD', '', 'eurusd'] },
      (s) => assert.deepEqual(plain(s.symbolFilter), ['XAUUSD', 'EURUSD'])],
    ['flags override rule by rule', { enabled: { maxTotalLots: false, symbolFilter: true, maxSingleLots: 'yes' } },
      (s) => assert.deepEqual([s.enabled.maxTotalLots, s.enabled.symbolFilter, s.enabled.maxSingleLots], [false, true, true])],
    ['one member per rule key beside enabled and version, nothing nested', { enabled: {}, maxTotalLots: 2.5, version: 1 }, (s) => {
      assert.deepEqual(Object.keys(s).sort(), ['enabled', 'version', ...R.RULE_DEFS.map((d) => d.key)].sort());
      assert.deepEqual([s.maxTotalLots, s.version, 'values' in s], [2.5, 1, false]);
    }],
    ['values an earlier version kept under `values` are read, normalised the same way',
      { enabled: { maxTotalLots: true }, values: { maxTotalLots: 2.5, maxDailyTrades: 0, symbolFilter: ['gbpusd'] }, version: 1 },
      (s) => assert.deepEqual(plain([s.maxTotalLots, s.maxDailyTrades, s.symbolFilter, 'values' in s]), [2.5, 1, ['GBPUSD'], false])],
    ['a flat member wins over a nested one', { maxTotalLots: 3, values: { maxTotalLots: 2.5, maxSingleLots: 0.3 } },
      (s) => assert.deepEqual([s.maxTotalLots, s.maxSingleLots], [3, 0.3])],
  ];
  for (const [name, stored, check] of cases) test(name, () => check(R.normaliseSettings(stored)));

  test('the thirteen rules in their order with their groups', () => {
    const defs = R.getRuleDefs();
    assert.equal(defs.length, 13);
    assert.deepEqual(plain(defs.map((d) => d.label).slice(0, 3)), ['指定交易品种', '指定每日强平时间', '持仓时长止损']);
    for (const d of defs) for (const f of ['key', 'label', 'group', 'groupCode', 'type', 'unit', 'desc']) assert.equal(typeof d[f], 'string', `${d.key}.${f}`);
  });
});

describe('the open block', () => {
  const NIGHT = Date.UTC(2026, 11, 16, 23, 50);
  const state = (o = {}) => ({ running: true, status: 'normal', runtime: runtime(o.runtime), ...o, ...(o.runtime ? { runtime: runtime(o.runtime) } : {}) });
  const cases = [
    // name, state, settings, context, expected reason ('none' when open)
    ['a stored STOP blocks with the engine off', state({ running: false, status: 'stopped' }), only('maxTotalLots', 1), {}, 'forced-stop'],
    ['a stored STOP blocks with the engine on', state({ status: 'stopped' }), only('maxTotalLots', 1), {}, 'forced-stop'],
    ['normal and running', state(), only('maxTotalLots', 1), { platformNowMs: NOW }, 'none'],
    ['first loss, rule on', state({ runtime: { firstTradeLost: true } }), only('stopOnFirstLoss', true), { platformNowMs: NOW }, 'first-loss'],
    ['first loss, rule off', state({ runtime: { firstTradeLost: true } }), only('maxTotalLots', 1), { platformNowMs: NOW }, 'none'],
    ['first loss, engine off', state({ running: false, runtime: { firstTradeLost: true } }), only('stopOnFirstLoss', true), { platformNowMs: NOW }, 'none'],
    ["yesterday's first loss", state({ runtime: { firstTradeLost: true, dayKey: '2026-12-15' } }), only('stopOnFirstLoss', true), { platformNowMs: NOW }, 'none'],
    ['two losses against 2', state({ runtime: { consecutiveLosses: 2 } }), only('maxConsecutiveLosses', 2), { platformNowMs: NOW }, 'consecutive-losses'],
    ['one loss against 2', state({ runtime: { consecutiveLosses: 1 } }), only('maxConsecutiveLosses', 2), { platformNowMs: NOW }, 'none'],
    ['23:50 reached', state(), only('dailyForceCloseTime', '23:50'), { platformNowMs: NIGHT }, 'close-time'],
    ['23:49', state(), only('dailyForceCloseTime', '23:50'), { platformNowMs: NIGHT - 60000 }, 'none'],
    ['the gate closed', state({ runtime: { equityProtectActive: true } }), only('equityProtect', 9000), { equity: 9500 }, 'equity-protect'],
    ['equity under the line before the gate closed', state(), only('equityProtect', 9000), { equity: 8999.98 }, 'equity-protect'],
    ['equity on the line', state(), only('equityProtect', 9000), { equity: 8999.99 }, 'none'],
  ];
  for (const [name, st, settings, ctx, reason] of cases) {
    test(name, () => {
      const info = R.openBlock(st, settings, ctx);
      assert.equal(info.reason, reason);
      assert.equal(info.blocked, reason !== 'none');
      if (info.blocked) assert.equal(info.title, '受风控限制，禁止开仓');
    });
  }
  // Why these day blocks exist beside the rules: in each state the same rule closes a position
  // opened now at the engine's next tick, so an order let through would only pay its spread.
  const dayBlocks = [
    // rule, settings, runtime of the state, the day's closed trades, platform now, block reason, the rule's detail
    ['stopOnFirstLoss', only('stopOnFirstLoss', true), { firstTradeLost: true }, [trade(-5)], NOW, 'first-loss', '当日首笔交易已亏损，禁止继续交易'],
    ['maxConsecutiveLosses', only('maxConsecutiveLosses', 2), { consecutiveLosses: 2 }, [trade(-1), trade(-1, '2026.12.16 09:10:00')], NOW,
      'consecutive-losses', '已连续亏损 2 笔 ≥ 限额 2'],
    ['dailyForceCloseTime', only('dailyForceCloseTime', '23:50'), {}, [], NIGHT, 'close-time', '平台时间 23:50 已达强平时间 23:50'],
  ];
  for (const [rule, settings, rt, closed, now, reason, detail] of dayBlocks) {
    test(`${reason}: the order it refuses would be closed by ${rule} at the next tick`, () => {
      const info = R.openBlock(state({ runtime: rt }), settings, { platformNowMs: now });
      assert.deepEqual([info.blocked, info.reason], [true, reason]);
      const r = R.evaluate(snap({ rows: [pos(9)], closed, serverNowMs: now }), settings, runtime({ ...rt, lastOpenCount: 0 }));
      const chosen = R.pickHit(r.hits, { status: 'normal', now: 1_000_000 });
      assert.deepEqual(plain([chosen.key, chosen.kind, chosen.detail, chosen.legs.map((l) => l.ticket)]), [rule, 'close-all', detail, [9]]);
    });
  }
  test('the forced-stop words', () => {
    const info = R.openBlock(state({ status: 'stopped' }), only('maxTotalLots', 1));
    assert.equal(info.message, '当前账户已触发「强行停止」。日亏损等风控条件生效期间，交易面板禁止新开仓与挂单。');
    assert.equal(info.resumeHint, '将在下一交易日（D1 新一根 K 线开始 / 平台日切）自动恢复；也可在风控页输入密码后点击「恢复交易」。');
  });
});
