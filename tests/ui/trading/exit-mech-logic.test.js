// The conditional exit engine's decision over plain positions: book money and the book trail end
// the decision with a close-all, order money closes single positions, the profit lock and the
// per-order trail move stops only forward (a ratchet of at least one pip), a lock is spent once,
// and a stop the market has already passed becomes a close at market. Also the rule checks.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const L = loadScripts(['js/trading/exit-mech-logic.js']).exitMechLogic;
const plain = (v) => JSON.parse(JSON.stringify(v));

const PIP = 0.0001;
// A position `pips` in profit (negative: in loss) on EURUSD opened at 1.1000.
const eur = (ticket, type, pips, extra = {}) => ({
  ticket, symbol: 'EURUSD', type, volume: 1, openPrice: 1.1,
  currentPrice: Number((type === 'buy' ? 1.1 + pips * PIP : 1.1 - pips * PIP).toFixed(6)), sl: 0, tp: 0, profit: pips * 10, ...extra,
});
const rules = (r) => ({ ...L.DEFAULTS, ...r });
const summary = (d) => ({
  closeAll: d.closeAll && d.closeAll.reason,
  closes: d.closes.map((c) => [c.position.ticket, c.reason]),
  modifies: d.modifies.map((m) => [m.position.ticket, m.sl, m.lock]),
});

describe('decide: a table of situations', () => {
  const cases = [
    { name: 'every rule off: nothing', positions: [eur(1, 'buy', -900)], rules: {}, want: { closeAll: null, closes: [], modifies: [] } },
    { name: 'order loss exactly at the amount closes; a cent short does not',
      positions: [eur(1, 'buy', 0, { profit: -50.01 }), eur(2, 'buy', 0, { profit: -49.99 }), eur(3, 'sell', 0, { profit: -50 })],
      rules: { oneLossOn: true, oneLossAmt: 50 }, want: { closeAll: null, closes: [[1, 'oneLoss'], [3, 'oneLoss']], modifies: [] } },
    { name: 'order profit closes at or over the amount',
      positions: [eur(1, 'buy', 0, { profit: 60 }), eur(2, 'sell', 0, { profit: 59.9 })],
      rules: { oneProfitOn: true }, want: { closeAll: null, closes: [[1, 'oneProfit']], modifies: [] } },
    { name: 'book loss closes all and ends the decision (order rules not looked at)',
      positions: [eur(1, 'buy', 0, { profit: -300 }), eur(2, 'sell', 0, { profit: -200 })],
      rules: { allLossOn: true, oneLossOn: true, oneLossAmt: 10 }, want: { closeAll: 'allLoss', closes: [], modifies: [] } },
    { name: 'book profit uses the absolute amount',
      positions: [eur(1, 'buy', 0, { profit: 400 }), eur(2, 'buy', 0, { profit: 200 })],
      rules: { allProfitOn: true, allProfitAmt: -600 }, want: { closeAll: 'allProfit', closes: [], modifies: [] } },
    { name: 'lock on a buy at +300 pips: stop to open + 100 pips, carried as a lock',
      positions: [eur(1, 'buy', 300)], rules: { guardOn: true }, want: { closeAll: null, closes: [], modifies: [[1, 1.11, true]] } },
    { name: 'lock on a sell: stop to open − 100 pips',
      positions: [eur(1, 'sell', 320)], rules: { guardOn: true }, want: { closeAll: null, closes: [], modifies: [[1, 1.09, true]] } },
    { name: 'lock below its start: nothing', positions: [eur(1, 'buy', 299.9)], rules: { guardOn: true }, want: { closeAll: null, closes: [], modifies: [] } },
    { name: 'lock already spent: nothing', positions: [eur(1, 'buy', 400)], rules: { guardOn: true }, state: { guard: [1] },
      want: { closeAll: null, closes: [], modifies: [] } },
    { name: 'lock with protect not below start is never acted on', positions: [eur(1, 'buy', 400)],
      rules: { guardOn: true, guardStart: 100, guardProtect: 100 }, want: { closeAll: null, closes: [], modifies: [] } },
    { name: 'trail on a buy: stop = open + (high − distance)', positions: [eur(1, 'buy', 1100)], rules: { trailOneOn: true },
      state: { trailHigh: { 1: 1200 } }, want: { closeAll: null, closes: [], modifies: [[1, 1.2, false]] } },
    { name: 'trail less than one pip better than the stop is not sent', positions: [eur(1, 'buy', 1200, { sl: 1.19995 })],
      rules: { trailOneOn: true }, want: { closeAll: null, closes: [], modifies: [] } },
    { name: 'trail exactly one pip better is sent', positions: [eur(1, 'buy', 1200, { sl: 1.1999 })],
      rules: { trailOneOn: true }, want: { closeAll: null, closes: [], modifies: [[1, 1.2, false]] } },
    { name: 'a stop that is worse than the current one is never written (sell)', positions: [eur(1, 'sell', 1200, { sl: 0.99 })],
      rules: { trailOneOn: true }, want: { closeAll: null, closes: [], modifies: [] } },
    { name: 'lock and trail together: the better target wins, the lock rides along',
      positions: [eur(1, 'buy', 1300)], rules: { guardOn: true, trailOneOn: true }, want: { closeAll: null, closes: [], modifies: [[1, 1.21, true]] } },
    { name: 'a trail target the market has passed closes at market', positions: [eur(1, 'buy', 1000)],
      rules: { trailOneOn: true, trailOneStart: 500 }, state: { trailHigh: { 1: 1300 } }, want: { closeAll: null, closes: [[1, 'crossed']], modifies: [] } },
    { name: 'a position being closed by order money gets no stop', positions: [eur(1, 'buy', 400, { profit: 80 })],
      rules: { oneProfitOn: true, guardOn: true }, want: { closeAll: null, closes: [[1, 'oneProfit']], modifies: [] } },
  ];
  for (const c of cases) {
    test(c.name, () => {
      assert.deepEqual(plain(summary(L.decide(c.positions, rules(c.rules), c.state || {}, PIP))), c.want);
    });
  }
});

describe('book trail', () => {
  const book = (avg) => [eur(1, 'buy', avg + 100, { volume: 1 }), eur(2, 'buy', avg - 100, { volume: 1 })];
  const on = rules({ trailSumOn: true });

  test('rises to 1250, falls to 1050: close all although 1050 is above the start', () => {
    let s = L.emptyState();
    for (const avg of [900, 1100, 1250]) {
      const d = L.decide(book(avg), on, s, PIP);
      assert.equal(d.closeAll, null, `no close at ${avg}`);
      s = d.state;
    }
    assert.equal(s.sumHigh, 1250);
    const d = L.decide(book(1050), on, s, PIP);
    assert.equal(d.closeAll.reason, 'sumTrail');
    assert.equal(d.closeAll.line, '[合计追踪出场] 启动条件: 平均盈点 ≥1000点 | 最高平均: 1250.0点 | 当前平均: 1050.0点 | 回撤距离: 200点 → 全部平仓');
  });

  test('the average is weighted by lots; the fall below the start still counts', () => {
    const heavy = [eur(1, 'buy', 1500, { volume: 3 }), eur(2, 'buy', 500, { volume: 1 })];   // (4500 + 500) / 4 = 1250
    const s = L.decide(heavy, on, L.emptyState(), PIP).state;
    assert.equal(s.sumHigh, 1250);
    assert.equal(L.decide(book(900), on, s, PIP).closeAll.reason, 'sumTrail');
  });

  test('off, or no positions: the high is forgotten', () => {
    assert.equal(L.decide(book(1200), rules({}), { sumHigh: 1300 }, PIP).state.sumHigh, null);
    assert.equal(L.decide([], on, { sumHigh: 1300 }, PIP).state.sumHigh, null);
  });
});

describe('profit lock over time (gold, pip 0.01)', () => {
  const gold = (cur, sl = 0) => ({ ticket: 9, symbol: 'XAUUSD', type: 'buy', volume: 1, openPrice: 2000, currentPrice: cur, sl, tp: 0, profit: 0 });
  const on = rules({ guardOn: true });
  const pip = (symbol) => (symbol === 'XAUUSD' ? 0.01 : PIP);

  test('stop to 2001.00 once; once spent a fall and rise does not move it again', () => {
    const d = L.decide([gold(2003)], on, L.emptyState(), pip);
    assert.deepEqual(plain(d.modifies.map((m) => [m.sl, m.lock])), [[2001, true]]);
    assert.equal(d.modifies[0].line, '[盈利保护·一次性] #9 XAUUSD 1手 | 启动条件: 浮盈 ≥300点 | 当前浮盈: 300.0点 | 保护: 100点 | SL → 2001 (原无) | 本单一次性机会已消耗');
    // The decision does not spend a lock it sends: only the broker's yes does (the engine adds it).
    assert.deepEqual(plain(d.state.guard), []);
    const spent = { ...d.state, guard: [9] };
    assert.equal(L.decide([gold(2004, 2001)], on, spent, pip).modifies.length, 0);
  });

  test('an existing stop above the target: the lock is spent and logged as skipped, nothing sent', () => {
    const d = L.decide([gold(2003.5, 2002)], on, L.emptyState(), pip);
    assert.equal(d.modifies.length, 0);
    assert.deepEqual(plain(d.state.guard), [9]);
    assert.match(d.notes[0], /^\[盈利保护·一次性\] #9 XAUUSD \| .*棘轮空过（SL 2002 已更高，本次不改价）\| 本单一次性机会已消耗$/);
  });

  test('a trail stop is sent at the symbol\'s digits', () => {
    const d = L.decide([gold(2012.3456)], rules({ trailOneOn: true, trailOneStart: 1000 }), L.emptyState(), pip, (s) => (s === 'XAUUSD' ? 2 : 5));
    assert.deepEqual(plain(d.modifies.map((m) => m.sl)), [2010.35]);   // open + (1234.56 − 200) pips, at two decimals
  });

  test('the state of tickets no longer open is dropped', () => {
    const d = L.decide([gold(2000)], on, { guard: [9, 5], trailHigh: { 5: 10, 9: 3 }, engineSL: { 5: 1 }, sumHigh: null }, pip);
    assert.deepEqual(plain(d.state), { guard: [9], trailHigh: {}, engineSL: {}, sumHigh: null });
  });
});

describe('order money lines', () => {
  test('money with a dollar sign, two decimals and the minus in front', () => {
    const d = L.decide([eur(4, 'sell', 0, { volume: 0.25, profit: -50.01 })], rules({ oneLossOn: true }), {}, PIP);
    assert.equal(d.closes[0].line, '[单笔浮亏金额出场] #4 EURUSD 0.25手 | 条件: 浮亏 ≥$50.00 | 当前盈亏: -$50.01 → 市价平仓');
  });
});

describe('rules', () => {
  test('stored values override the defaults key by key; values of the wrong kind are ignored', () => {
    const r = L.mergeRules({ oneLossOn: true, oneLossAmt: '75', allLossAmt: -3, guardOn: 'yes', other: 1 });
    assert.equal(r.oneLossOn, true);
    assert.equal(r.oneLossAmt, 75);
    assert.equal(r.allLossAmt, 500);
    assert.equal(r.guardOn, false);
    assert.equal('other' in r, false);
  });

  test('a number is accepted when finite and > 0, and a protection must stay below its start', () => {
    const r = rules({});
    const table = [
      ['oneLossAmt', '80', true], ['oneLossAmt', '0', false], ['oneLossAmt', 'abc', false], ['oneLossAmt', 'Infinity', false],
      ['guardProtect', '299', true], ['guardProtect', '300', false], ['guardStart', '100', false], ['guardStart', '101', true],
    ];
    for (const [key, raw, ok] of table) assert.equal(L.checkValue(r, key, raw).ok, ok, `${key}=${raw}`);
  });

  test('the ready line names the rules on', () => {
    assert.equal(L.readyLine(rules({})), '[引擎] 条件出场机制就绪 | 已启用 0/9 项条件');
    assert.equal(L.readyLine(rules({ oneLossOn: true, trailSumOn: true })), '[引擎] 条件出场机制就绪 | 已启用 2/9 项条件 【单笔浮亏金额出场】、【合计追踪】');
  });
});
