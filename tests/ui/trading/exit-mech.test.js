// The exit engine carrying out its decisions against a scripted broker on a fake clock: a close is
// sent once per ticket until the broker answers, a refusal is tried three times and reported, an
// unknown outcome is never resent but synced, a lock is spent only on the broker's yes, a refused
// close-all never reaches positions opened since, and the rules are those of the active account.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');

const A = 'MT5:Sim:1';
const B = 'MT5:Sim:2';
const ok = { ok: true, data: {} };
const no = (error = '拒绝') => ({ ok: false, error });

const buy = (ticket, extra = {}) => ({
  ticket, symbol: 'EURUSD', type: 'buy', volume: 0.01, openPrice: 1.1, currentPrice: 1.1, sl: 0, tp: 0, profit: -60, ...extra,
});

// replies: {close, closeAll, modify}: lists of replies (or functions of the request) used in turn,
// the last one repeated; a Promise holds the answer back.
function engine({ rules = {}, state = {}, positions = [], replies = {}, account = A, syncs = true, answered = true }) {
  const clock = createFakeClock();
  const items = {};
  for (const [id, r] of Object.entries(rules)) items[`zolt_exit_mech_v1_${id}`] = JSON.stringify(r);
  for (const [id, r] of Object.entries(state)) items[`zolt_exit_mech_state_v1_${id}`] = JSON.stringify(r);
  const localStorage = { getItem: (k) => (k in items ? items[k] : null), setItem: (k, v) => { items[k] = String(v); }, removeItem: (k) => { delete items[k]; } };
  const win = loadWindow([], { localStorage, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, Date: clock.Date });
  const world = { account, list: positions.slice(), answered, calls: [], logs: [], noted: [], syncs: 0, clock, items };
  const answer = (kind, req) => {
    const q = replies[kind] || [ok];
    const r = q.length > 1 ? q.shift() : q[0];
    return Promise.resolve(typeof r === 'function' ? r(req) : r);
  };
  const callOf = (kind) => (req) => { world.calls.push([kind, req.ticket ?? null]); return answer(kind, req); };
  win.ZOLT.define('mt', [], () => ({
    getAccountId: () => world.account, isConnected: () => true,
    orderClose: callOf('close'), orderCloseAll: callOf('closeAll'), orderModify: callOf('modify'),
  }));
  win.ZOLT.define('positions', [], () => ({
    getAll: () => world.list.map((p) => ({ ...p })), hasAnswer: () => world.answered,
    getPipSize: () => 0.0001, watch: () => 0, patchPosition: () => true,
    syncFromMt: async () => { world.syncs += 1; return syncs; },
  }));
  const at = (level) => (msg) => world.logs.push([level, msg]);
  win.ZOLT.define('exitLog', [], () => ({ log: at('info'), warn: at('warn'), error: at('error') }));
  win.ZOLT.define('history', [], () => ({ noteClosed: (p) => world.noted.push(Number(p.ticket)) }));
  win.ZOLT.define('exitMechWindow', [], () => ({ paint() {} }));
  runInto(win, ['js/trading/order-hold.js', 'js/trading/exit-mech-logic.js', 'js/trading/exit-mech.js']);
  world.exit = win.ZOLT.exitMech;
  // One evaluation, then everything it started, retries included.
  world.evaluate = async () => { world.exit.refresh(); await clock.advance(5000); };
  world.sent = (kind) => world.calls.filter((c) => c[0] === kind).map((c) => c[1]);
  return world;
}

describe('order closes', () => {
  test('a ticket whose close is in flight is not closed again by later evaluations', async () => {
    let release;
    const held = new Promise((r) => { release = r; });
    const w = engine({ rules: { [A]: { oneLossOn: true } }, positions: [buy(1)], replies: { close: [() => held.then(() => ok)] } });
    w.exit.refresh();
    await w.clock.advance(10);
    for (let i = 0; i < 5; i++) { w.exit.refresh(); await w.clock.advance(400); }
    release();
    await w.clock.advance(10);
    // Confirmed, but the positions list has not caught up yet: still not sent twice.
    await w.evaluate();
    assert.deepEqual(w.sent('close'), [1]);
    assert.deepEqual(w.noted, [1]);
    // Gone from the list, then back under the same ticket (a fresh answer): judged again.
    w.list = [];
    await w.evaluate();
    w.list = [buy(1)];
    await w.evaluate();
    assert.deepEqual(w.sent('close'), [1, 1]);
  });

  test('refused three times: three tries 1000 ms apart, a failure logged, nothing noted; tried again at the next evaluation', async () => {
    const w = engine({ rules: { [A]: { oneLossOn: true } }, positions: [buy(1)], replies: { close: [no('市场休市')] } });
    w.exit.refresh();
    await w.clock.advance(10);
    assert.equal(w.sent('close').length, 1);
    await w.clock.advance(980);
    assert.equal(w.sent('close').length, 1);
    await w.clock.advance(20);
    assert.equal(w.sent('close').length, 2);
    await w.clock.advance(3000);
    assert.equal(w.sent('close').length, 3);
    assert.deepEqual(w.noted, []);
    assert.ok(w.logs.some(([level, msg]) => level === 'error' && msg === '[条件出场] 平仓 #1 失败（已尝试 3 次）: 市场休市'), JSON.stringify(w.logs));
    await w.evaluate();
    assert.equal(w.sent('close').length, 6, 'a new round of three');
  });

  test('an unknown outcome is not resent: positions are synced and the ticket judged on the fresh answer', async () => {
    const w = engine({ rules: { [A]: { oneLossOn: true } }, positions: [buy(1)], replies: { close: [no('订单结果未知'), ok] } });
    await w.evaluate();
    assert.deepEqual(w.sent('close'), [1]);
    assert.equal(w.syncs, 1);
    assert.deepEqual(w.noted, []);
    assert.ok(w.logs.some(([level, msg]) => level === 'warn' && msg.includes('结果未知')));
  });
});

describe('a close whose outcome is open', () => {
  test('without a positions answer the ticket is held, and keeps its spent lock meanwhile', async () => {
    // +40 pips yet -60 of money (swap): the order-loss rule closes it; its lock was spent before.
    const w = engine({
      rules: { [A]: { oneLossOn: true, guardOn: true, guardStart: 30, guardProtect: 10 } }, state: { [A]: { guard: [5] } },
      positions: [buy(5, { currentPrice: 1.104, profit: -60 })], replies: { close: [no('请求超时')] }, syncs: false,
    });
    await w.evaluate();
    await w.evaluate();
    assert.deepEqual(w.calls, [['close', 5]], 'held: neither closed again nor given a stop');
    assert.deepEqual([...w.exit.getState().guard], [5]);
  });
});

describe('close-all', () => {
  test('confirmed: one call, every position of the book noted, the high forgotten', async () => {
    const w = engine({ rules: { [A]: { allLossOn: true, allLossAmt: 100 } }, positions: [buy(1), buy(2)] });
    await w.evaluate();
    assert.deepEqual(w.sent('closeAll'), [null]);
    assert.deepEqual(w.noted, [1, 2]);
  });

  test('refused: what is left of the decided book is closed by ticket, never a position opened since', async () => {
    // By the refusal #1 has gone and #3 has been opened.
    const refuse = () => { w.list = [buy(2), buy(3)]; return no(); };
    const w = engine({ rules: { [A]: { allLossOn: true, allLossAmt: 100 } }, positions: [buy(1), buy(2)], replies: { closeAll: [refuse] } });
    await w.evaluate();
    assert.deepEqual(w.sent('closeAll'), [null]);
    assert.deepEqual(w.sent('close'), [2]);
    assert.deepEqual(w.noted, [2]);
  });

  test('unknown outcome: nothing resent, nothing noted, synced', async () => {
    const w = engine({ rules: { [A]: { allLossOn: true, allLossAmt: 100 } }, positions: [buy(1), buy(2)], replies: { closeAll: [no('请求超时')] } });
    await w.evaluate();
    assert.deepEqual(w.calls, [['closeAll', null]]);
    assert.deepEqual(w.noted, []);
    assert.equal(w.syncs, 1);
  });
});

describe('profit lock', () => {
  const winning = buy(5, { currentPrice: 1.104, profit: 4 });   // +40 pips
  const rules = { [A]: { guardOn: true, guardStart: 30, guardProtect: 10 } };

  test('refused three times: the lock is not spent and is sent again at the next evaluation; once taken, never again', async () => {
    const w = engine({ rules, positions: [winning], replies: { modify: [no(), no(), no(), ok] } });
    await w.evaluate();
    assert.deepEqual(w.sent('modify'), [5, 5, 5]);
    assert.deepEqual([...w.exit.getState().guard], []);
    await w.evaluate();
    assert.deepEqual(w.sent('modify'), [5, 5, 5, 5]);
    assert.deepEqual([...w.exit.getState().guard], [5]);
    await w.evaluate();
    assert.equal(w.sent('modify').length, 4);
  });
});

describe('a restart', () => {
  test('the stored book high survives evaluations made before the first positions answer', async () => {
    const book = [buy(1, { profit: 0 }), { ...buy(2, { profit: 0 }), type: 'sell' }];
    const w = engine({
      rules: { [A]: { trailSumOn: true } }, state: { [A]: { guard: [], trailHigh: {}, engineSL: {}, sumHigh: 1250 } },
      positions: [], answered: false,
    });
    await w.evaluate();
    assert.equal(JSON.parse(w.items[`zolt_exit_mech_state_v1_${A}`]).sumHigh, 1250, 'an unknown book is not an empty one');
    w.list = book;
    w.answered = true;
    await w.evaluate();
    assert.deepEqual(w.sent('closeAll'), [null], 'the fall from the stored high closes the book once');
  });
});

describe('accounts', () => {
  test('rules are those of the active account, reloaded before anything is evaluated', async () => {
    const w = engine({ rules: { [A]: { oneLossOn: false }, [B]: { oneLossOn: true } }, positions: [buy(1)] });
    await w.evaluate();
    assert.deepEqual(w.calls, []);
    w.account = B;
    await w.evaluate();
    assert.deepEqual(w.sent('close'), [1]);
    assert.equal(w.exit.entryPoints().sl, null);
  });

  test('a rule change is stored under the active account only', async () => {
    const w = engine({ rules: {}, positions: [] });
    w.exit.setSwitch('slOn', true);
    assert.deepEqual({ ...w.exit.entryPoints() }, { sl: 5000, tp: null });
    assert.equal(JSON.parse(w.items[`zolt_exit_mech_v1_${A}`]).slOn, true);
    assert.equal(w.items[`zolt_exit_mech_v1_${B}`], undefined);
    assert.equal(w.exit.setValue('guardProtect', '400').ok, false, 'protection at or past the start is refused');
  });
});
