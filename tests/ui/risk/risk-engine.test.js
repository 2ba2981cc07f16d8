// The risk engine with the real bridge client against a scripted native side on a fake clock: one
// close per ticket while it is in flight, three attempts and then a log line, an unknown outcome
// never re-sent before a positions answer, only the first hit carried out, a forced stop that
// closes everything and deletes the pending orders, the day blocks, a failed fetch that changes
// nothing, the day roll (an engine switched off only repaints), accounts that never share a STOP,
// and ticks that go on while the page is hidden and another view shows.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadFamily, deferred, plain, ACCOUNT, ID } = require('../support/client-family');

const RISK = ['js/trading/order-math.js', 'js/trading/order-hold.js', 'js/trading/open-guard.js', 'js/risk/risk-day.js',
  'js/risk/risk-rules.js', 'js/risk/risk-store.js', 'js/risk/risk-closer.js', 'js/risk/risk-heartbeat.js', 'js/risk/risk-engine.js'];
const OTHER = Object.freeze({ platform: 'MT5', server: 'ZoltSim-Demo', login: '5001002', password: 'x' });
const OTHER_ID = 'MT5:ZoltSim-Demo:5001002';
const MAP_KEY = 'zolt_risk_engine_map_v1';
const RULE_KEYS = ['symbolFilter', 'dailyForceCloseTime', 'maxHoldMinutes', 'maxTotalLots', 'maxSingleLots', 'maxSingleLoss',
  'maxSingleLossPips', 'maxDailyNetLoss', 'maxDailyNetLossPct', 'equityProtect', 'maxDailyTrades', 'stopOnFirstLoss', 'maxConsecutiveLosses'];

// Stored settings, one member per rule key beside `enabled`: the given rules on, every other off.
const only = (values) => ({ enabled: Object.fromEntries(RULE_KEYS.map((k) => [k, k in values])), ...values, version: 1 });
const pos = (ticket, o = {}) => ({ ticket, symbol: 'EURUSD', type: 'buy', volume: 0.1, openPrice: 1.1, currentPrice: 1.1,
  profit: 0, swap: 0, time: '2026.12.16 09:30:00', ...o });
const closedTrade = (ticket, profit) => ({ ticket, symbol: 'EURUSD', type: 'buy', volume: 0.1, openTime: '2026.12.16 08:00:00',
  closeTime: '2026.12.16 09:00:00', profit, swap: 0, commission: 0, comment: '' });

// The engine for the demo account (its state seeded as `state`), the broker's book in `book`.
async function engine({ rows = [], history = [], pending = [], settings, state = { running: true, status: 'normal' }, handlers = {} } = {}) {
  const book = { rows: rows.map((r) => ({ ...r })), history: history.slice(), pending: pending.slice() };
  const synced = [];
  const close = (args) => {
    const c = args.close;
    book.rows = book.rows.map((r) => (r.ticket === c.ticket ? { ...r, volume: Math.round((r.volume - c.volume) * 1000) / 1000 } : r))
      .filter((r) => r.volume > 0);
    return { ok: true, data: { ticket: c.ticket } };
  };
  const env = loadFamily({
    storage: { zolt_risk_settings: JSON.stringify(settings), [MAP_KEY]: JSON.stringify({ [ID]: state }) },
    scripts: RISK,
    extra: {
      positions: {
        syncFromMt: (o) => { synced.push(plain(o)); return Promise.resolve(true); },
        syncPendingFromMt: () => Promise.resolve(true),
        getAll: () => [], getAccountSnapshot: () => null,
      },
      riskPage: { render: () => 'drawn' },
      riskAuth: { hasPassword: () => true },
    },
    handlers: {
      mt_positions_get: () => ({ ok: true, data: { positions: book.rows } }),
      mt_history_orders_get: () => ({ ok: true, data: { orders: book.history } }),
      mt_pending_orders_get: () => ({ ok: true, data: { orders: book.pending } }),
      mt_symbol_trade: () => ({ ok: true, data: { volume_min: 0.01, volume_step: 0.01 } }),
      mt_order_close: close,
      mt_order_delete: (args) => { book.pending = book.pending.filter((o) => o.ticket !== args.order.ticket); return { ok: true, data: {} }; },
      ...handlers,
    },
  });
  const changes = [];
  env.win.addEventListener('zolt:risk-engine-changed', (e) => changes.push(plain(e.detail)));
  await env.clock.advance(0);
  env.mt.setActive(ACCOUNT);
  const stored = () => JSON.parse(env.win.localStorage.getItem(MAP_KEY))[ID];
  return {
    ...env, R: env.ZOLT.risk, book, synced, changes, stored, close,
    closes: () => env.only('mt_order_close').map((a) => a.close),
    logs: () => plain(env.ZOLT.risk.getLogs()),
  };
}

// What each command answers while it is healthy.
const healthy = (e) => ({
  mt_positions_get: () => ({ ok: true, data: { positions: e.book.rows } }),
  mt_history_orders_get: () => ({ ok: true, data: { orders: e.book.history } }),
  mt_account_info_get: () => ({ ok: true, data: { balance: 10000, equity: 9990, profit: -10, serverTime: '2026.12.16 10:00:00' } }),
  mt_server_time_get: () => ({ ok: true, data: { serverTime: '2026.12.16 10:00:00', serverTimeOffsetHours: 2 } }),
});

describe('closes', () => {
  test('two 0.25-lot positions against 0.1: one close per ticket while in flight, each 0.15', async () => {
    const first = deferred();
    let n = 0;
    const e = await engine({
      rows: [pos(1, { volume: 0.25 }), pos(2, { volume: 0.25 })], settings: only({ maxSingleLots: 0.1 }),
      handlers: { mt_order_close: (args) => (++n === 1 ? first.promise.then(() => e.close(args)) : e.close(args)) },
    });
    await e.clock.advance(1000);
    assert.equal(e.closes().length, 1);
    await e.clock.advance(9000);                  // the rule's cool-down has passed; both tickets still in flight
    assert.equal(e.closes().length, 1);
    first.resolve();
    await e.clock.advance(10000);
    assert.deepEqual(e.closes().map((c) => [c.ticket, c.volume, c.comment, c.side]), [[1, 0.15, 'ZOLT_RISK', 'BUY'], [2, 0.15, 'ZOLT_RISK', 'BUY']]);
    assert.deepEqual(e.book.rows.map((r) => r.volume), [0.1, 0.1]);
    const trims = e.logs().filter((l) => l.rule === '限制单笔手数');
    assert.equal(trims.length, 1);
    assert.equal(trims[0].detail, 'EURUSD#1 裁剪 0.15 手; EURUSD#2 裁剪 0.15 手');
  });

  test('a refused close is tried three times, 500 ms apart, then logged', async () => {
    const e = await engine({
      rows: [pos(1)], settings: only({ maxTotalLots: 0.05 }),
      handlers: { mt_order_close: () => ({ ok: false, error: '市场休市' }) },
    });
    await e.clock.advance(1000);
    assert.equal(e.closes().length, 1);
    await e.clock.advance(1100);
    assert.equal(e.closes().length, 3);
    const failed = e.logs().filter((l) => l.rule === '强平失败');
    assert.equal(failed.length, 1);
    assert.equal(failed[0].detail, '限制总仓位手数: EURUSD#1 0.1 手，3 次尝试均失败 — 市场休市');
    await e.clock.advance(2800);                  // within the 5 s cool-down nothing more goes out
    assert.equal(e.closes().length, 3);
  });

  test('an unknown outcome is not re-sent until a positions answer asked after it', async () => {
    const e = await engine({
      rows: [pos(1)], settings: only({ maxTotalLots: 0.05 }),
      handlers: { mt_order_close: () => Promise.reject(new Error('平仓超时：订单结果未知')) },
    });
    await e.clock.advance(1000);
    assert.equal(e.closes().length, 1);
    assert.deepEqual(e.synced, [{ force: true }]);
    assert.equal(e.logs().filter((l) => l.rule === '强平结果未知').length, 1);
    await e.clock.advance(4500);                  // ticks read the positions, the rule is cooling
    assert.equal(e.closes().length, 1);
    await e.clock.advance(2000);                  // cooled, and the positions answer showed it still open
    assert.equal(e.closes().length, 2);
  });
});

describe('only the first hit is carried out', () => {
  test('the symbol filter\'s close-all before a day-loss STOP; the STOP at the next tick', async () => {
    const e = await engine({
      rows: [pos(4, { symbol: 'GBPUSD' })], history: [closedTrade(11, -300)],
      settings: only({ symbolFilter: ['XAUUSD', 'EURUSD'], maxDailyNetLoss: 200 }),
    });
    await e.clock.advance(1000);
    assert.deepEqual(e.closes().map((c) => [c.ticket, c.symbol, c.comment]), [[4, 'GBPUSD', 'ZOLT_RISK']]);
    assert.deepEqual(e.logs().map((l) => [l.rule, l.action, l.detail]), [['指定交易品种', '强平出场', '非白名单品种持仓: GBPUSD（白名单 2 个）']]);
    assert.equal(e.R.getStatus(), 'normal', 'no STOP in the same tick');
    await e.clock.advance(2000);
    assert.equal(e.R.getStatus(), 'stopped');
    assert.equal(e.logs()[0].rule, '限制当日净亏损金额');
    assert.equal(e.closes().length, 1, 'the GBPUSD position was closed once');
  });

  test('a first hit cooling down holds back the rule after it', async () => {
    // 0.3 lots over a total of 0.2 and a single-trade loss past 30: the total-lot close is refused,
    // and while that rule cools the loss rule does not act in its place.
    const e = await engine({
      rows: [pos(1, { volume: 0.3, profit: -40 })], settings: only({ maxTotalLots: 0.2, maxSingleLoss: 30 }),
      handlers: { mt_order_close: () => ({ ok: false, error: '市场休市' }) },
    });
    await e.clock.advance(4000);
    assert.deepEqual(e.logs().filter((l) => l.action === '强平出场' && l.rule !== '强平失败').map((l) => l.rule), ['限制总仓位手数']);
    assert.equal(e.closes().length, 3, 'three attempts of the one close');
    await e.clock.advance(4000);                  // cooled: the first hit again, not the one after it
    assert.deepEqual(e.logs().filter((l) => l.action === '强平出场' && l.rule !== '强平失败').map((l) => l.rule), ['限制总仓位手数', '限制总仓位手数']);
  });
});

describe('the forced stop', () => {
  test('day net -200.02 against 200: STOP, every position closed, pending orders deleted, opening blocked', async () => {
    const e = await engine({
      rows: [pos(1, { profit: -50.02 }), pos(2, { volume: 0.2 })], history: [closedTrade(11, -150)],
      pending: [{ ticket: 21, symbol: 'EURUSD', type: 'BUY_LIMIT', volume: 0.1, price: 1.09 }, { ticket: 22, symbol: 'XAUUSD', type: 'SELL_STOP', volume: 0.1, price: 1990 }],
      settings: only({ maxDailyNetLoss: 200 }),
    });
    assert.equal(e.R.isOpenBlocked(), false);
    await e.clock.advance(1000);
    assert.deepEqual(e.closes().map((c) => [c.ticket, c.volume, c.comment]), [[1, 0.1, 'ZOLT_RISK'], [2, 0.2, 'ZOLT_RISK']]);
    assert.deepEqual(e.only('mt_order_delete').map((a) => a.order.ticket), [21, 22]);
    assert.equal(e.R.getStatus(), 'stopped');
    assert.equal(e.stored().status, 'stopped');
    assert.equal(e.R.getOpenBlockInfo().reason, 'forced-stop');
    assert.equal(e.ZOLT.openGuard.check({ symbol: 'EURUSD' }).ok, false);
    const logs = e.logs();
    assert.ok(logs.some((l) => l.action === '强行停止' && l.rule === '限制当日净亏损金额' && l.detail === '当日净亏 -200.02 < -200'));
    assert.ok(logs.some((l) => l.detail === '强行停止：已删除挂单 2 笔（#21 EURUSD、#22 XAUUSD）'));
    assert.ok(e.changes.some((c) => c.reason === 'forced-stop' && c.status === 'stopped' && c.accountId === ID));

    // A position opened during the STOP is closed at the next tick, whatever the cool-downs.
    await e.clock.advance(2000);
    e.book.rows.push(pos(3));
    await e.clock.advance(2000);
    assert.deepEqual(e.closes().map((c) => c.ticket), [1, 2, 3]);
    assert.ok(e.logs().some((l) => l.detail === '强停状态下检测到新开仓（1 笔），立即平仓'));
  });

  test('a pending order the STOP could not delete fills and is closed at the next tick: why a STOP deletes them', async () => {
    let refuse = true;
    const e = await engine({
      history: [closedTrade(11, -250)], settings: only({ maxDailyNetLoss: 200 }),
      pending: [{ ticket: 21, symbol: 'EURUSD', type: 'BUY_LIMIT', volume: 0.1, price: 1.09 }],
      handlers: {
        mt_order_delete: (args) => {
          if (refuse) return { ok: false, error: '服务器忙' };
          e.book.pending = e.book.pending.filter((o) => o.ticket !== args.order.ticket);
          return { ok: true, data: {} };
        },
      },
    });
    await e.clock.advance(1000);
    assert.equal(e.R.getStatus(), 'stopped');
    assert.deepEqual(e.only('mt_order_delete').map((a) => a.order.ticket), [21]);
    assert.ok(e.logs().some((l) => l.detail === '强行停止：挂单删除失败 #21 EURUSD（服务器忙），下一轮重试'));
    // The order the broker kept fills: the guard closes it at once, the spread paid for nothing.
    e.book.pending = [];
    e.book.rows.push(pos(21, { volume: 0.1 }));
    await e.clock.advance(2000);
    assert.deepEqual(e.closes().map((c) => [c.ticket, c.comment]), [[21, 'ZOLT_RISK']]);
    assert.ok(e.logs().some((l) => l.detail === '强停状态下检测到新开仓（1 笔），立即平仓'));
    // A pending order the sweep does delete never becomes a position to close.
    refuse = false;
    e.book.pending.push({ ticket: 22, symbol: 'EURUSD', type: 'SELL_LIMIT', volume: 0.1, price: 1.2 });
    await e.clock.advance(6000);
    assert.deepEqual(e.book.pending, []);
    assert.ok(e.logs().some((l) => l.detail === '强行停止：已删除挂单 1 笔（#22 EURUSD）'));
    assert.deepEqual(e.closes().map((c) => c.ticket), [21]);
  });

  test('manual resume lifts the STOP and logs it', async () => {
    const e = await engine({ settings: only({ maxTotalLots: 1 }), state: { running: true, status: 'stopped', runtime: { dayKey: '2026-12-16', stopDayKey: '2026-12-16' } } });
    assert.equal(e.R.isOpenBlocked(), true);
    assert.equal(e.R.manualResume(), true);
    assert.equal(e.R.manualResume(), false);
    assert.equal(e.R.isOpenBlocked(), false);
    assert.equal(e.stored().status, 'normal');
    assert.deepEqual([e.logs()[0].rule, e.logs()[0].action, e.logs()[0].detail], ['手动恢复', '恢复操作', '解除强行停止状态（需风控密码验证）']);
    assert.equal(e.changes.at(-1).reason, 'manual-resume');
  });

  test('a STOP stored while the engine is bound is taken over: enforced, and lifted by hand', async () => {
    const e = await engine({ rows: [pos(1)], settings: only({ maxTotalLots: 1 }) });
    await e.clock.advance(2500);
    assert.equal(e.stored().runtime.dayKey, '2026-12-16');
    const map = JSON.parse(e.win.localStorage.getItem(MAP_KEY));
    map[ID] = { ...map[ID], status: 'stopped', runtime: { ...map[ID].runtime, stopDayKey: map[ID].runtime.dayKey } };
    e.win.localStorage.setItem(MAP_KEY, JSON.stringify(map));
    await e.clock.advance(2500);
    assert.deepEqual(e.closes().map((c) => c.ticket), [1], 'the guard closes what is open');
    assert.equal(e.R.manualResume(), true);
    assert.equal(e.stored().status, 'normal');
    assert.equal(e.R.isOpenBlocked(), false);
  });

  const ROLL = '平台日 2026-12-15 → 2026-12-16（D1 新交易日），自动解除强行停止，允许开仓';
  const lifted = (e) => {
    assert.equal(e.R.getStatus(), 'normal');
    assert.equal(e.stored().status, 'normal');
    assert.deepEqual([e.logs()[0].rule, e.logs()[0].action, e.logs()[0].detail], ['日切自动恢复', '恢复操作', ROLL]);
    assert.equal(e.changes.at(-1).reason, 'd1-rollover');
  };
  const yesterdaysStop = (running) => ({ running, status: 'stopped', runtime: { dayKey: '2026-12-15', stopDayKey: '2026-12-15' } });

  test('the next platform day lifts the STOP (engine running)', async () => {
    const e = await engine({ settings: only({ maxTotalLots: 1 }), state: yesterdaysStop(true) });
    await e.clock.advance(1000);
    lifted(e);
  });

  test('switched off, the engine only repaints the strip: yesterday\'s STOP stays until it runs again', async () => {
    const e = await engine({ rows: [pos(1)], settings: only({ maxTotalLots: 1 }), state: yesterdaysStop(false) });
    let repaints = 0;
    e.win.addEventListener('zolt:risk-tick', () => { repaints += 1; });
    await e.clock.advance(10000);
    assert.ok(repaints >= 2, `${repaints} repaints`);
    assert.deepEqual(['mt_server_time_get', 'mt_positions_get', 'mt_account_info_get', 'mt_history_orders_get', 'mt_order_close']
      .map((c) => e.only(c).length), [0, 0, 0, 0, 0], 'nothing asked of the bridge');
    assert.deepEqual([e.R.getStatus(), e.stored().status, e.logs().length], ['stopped', 'stopped', 0]);
    assert.equal(e.R.getOpenBlockInfo().reason, 'forced-stop');
    e.R.setRunning(true);
    await e.clock.advance(2000);
    lifted(e);
    assert.equal(e.closes().length, 0, 'the day roll comes before the guard: the open position is kept');
    assert.equal(e.R.isOpenBlocked(), false);
  });

  test('a STOP of the same day stays with the engine switched off', async () => {
    const e = await engine({ settings: only({ maxTotalLots: 1 }), state: { running: false, status: 'stopped', runtime: { dayKey: '2026-12-16', stopDayKey: '2026-12-16' } } });
    await e.clock.advance(5000);
    assert.equal(e.R.getStatus(), 'stopped');
    assert.equal(e.R.isOpenBlocked(), true);
    assert.equal(e.only('mt_positions_get').length, 0);
  });
});

describe('the day blocks', () => {
  test('after the day\'s first loss the ticket is refused; a position opened anyway is closed at the next tick', async () => {
    const e = await engine({ history: [closedTrade(11, -5)], settings: only({ stopOnFirstLoss: true }) });
    await e.clock.advance(1000);
    const guard = e.ZOLT.openGuard.check({ accountId: ID, symbol: 'EURUSD', side: 'buy', volume: 0.1 });
    assert.deepEqual([guard.ok, e.R.getOpenBlockInfo().reason], [false, 'first-loss']);
    e.book.rows.push(pos(5));
    await e.clock.advance(2000);
    assert.deepEqual(e.closes().map((c) => c.ticket), [5]);
    assert.deepEqual([e.logs()[0].rule, e.logs()[0].detail], ['首笔亏损禁止交易', '当日首笔交易已亏损，禁止继续交易']);
  });
});

describe('a failed fetch changes nothing', () => {
  // Each snapshot would STOP the account (day net -500) but for the one fetch that fails first.
  const faults = [
    ['positions', 'mt_positions_get', () => Promise.reject(new Error('boom'))],
    ['account', 'mt_account_info_get', () => ({ ok: false, error: 'boom' })],
    ['account without equity', 'mt_account_info_get', () => ({ ok: true, data: { balance: 10000 } })],
    ['server time', 'mt_server_time_get', () => ({ ok: false, error: 'boom' })],
    ['server time without a time', 'mt_server_time_get', () => ({ ok: true, data: {} })],
    ['day history', 'mt_history_orders_get', () => Promise.reject(new Error('boom'))],
  ];
  for (const [name, cmd, fault] of faults) {
    test(name, async () => {
      let failing = true;
      const e = await engine({
        rows: [pos(1, { profit: -10 })], history: [closedTrade(11, -490)], settings: only({ maxDailyNetLoss: 200 }),
        handlers: { [cmd]: () => (failing ? fault() : healthy(e)[cmd]()) },
      });
      const before = e.stored();
      await e.clock.advance(1000);
      assert.equal(e.closes().length, 0);
      assert.equal(e.R.getStatus(), 'normal');
      assert.deepEqual(e.stored(), before);
      assert.ok(e.R.lastSkip(), 'the tick says why it skipped');
      failing = false;
      await e.clock.advance(2000);
      assert.equal(e.R.getStatus(), 'stopped');
      assert.equal(e.closes().length, 1);
    });
  }

  test('an empty positions answer after a full one is asked again before it counts', async () => {
    let glitch = false;
    const e = await engine({
      rows: [pos(1)], settings: only({ maxTotalLots: 1 }),
      handlers: { mt_positions_get: () => (glitch ? (glitch = false, { ok: true, data: { positions: [] } }) : { ok: true, data: { positions: e.book.rows } }) },
    });
    await e.clock.advance(1000);
    assert.equal(e.stored().runtime.lastOpenCount, 1);
    const asked = e.only('mt_positions_get').length;
    glitch = true;
    await e.clock.advance(2000);
    assert.equal(e.only('mt_positions_get').length, asked + 2);
    assert.equal(e.stored().runtime.lastOpenCount, 1);
  });
});

describe('an engine that cannot read the account refuses new orders', () => {
  // A tick every 2 s on the chart view; the last sound one at 1 s.
  const faults = [
    ['positions', 'mt_positions_get', () => Promise.reject(new Error('boom'))],
    ['account', 'mt_account_info_get', () => ({ ok: false, error: 'boom' })],
    ['account without equity', 'mt_account_info_get', () => ({ ok: true, data: { balance: 10000 } })],
    ['server time', 'mt_server_time_get', () => ({ ok: false, error: 'boom' })],
  ];
  const blocked = (e) => {
    const info = e.R.getOpenBlockInfo();
    return [e.R.isOpenBlocked(), info.blocked, info.reason];
  };
  for (const [name, cmd, fault] of faults) {
    test(`${name}: open after two failed ticks, refused past three, open again at the next sound tick`, async () => {
      let failing = false;
      const e = await engine({ rows: [pos(1)], settings: only({ maxTotalLots: 1 }), handlers: { [cmd]: () => (failing ? fault() : healthy(e)[cmd]()) } });
      await e.clock.advance(1000);
      assert.equal(e.R.lastSkip(), null, 'a sound first tick');
      failing = true;
      await e.clock.advance(5000);                // ticks at 3 s and 5 s failed: a glitch, not yet blindness
      assert.deepEqual(blocked(e), [false, false, 'none']);
      await e.clock.advance(2000);                // and the one at 7 s: more than three ticks without a sound look
      assert.deepEqual(blocked(e), [true, true, 'unconfirmed']);
      const info = e.R.getOpenBlockInfo();
      assert.equal(info.title, '受风控限制，禁止开仓');
      assert.match(info.message, /^无法确认风控状态，暂不允许开仓/);
      assert.equal(info.status, 'normal', 'no STOP was made up');
      const guard = e.ZOLT.openGuard.check({ accountId: ID, symbol: 'EURUSD', side: 'buy', volume: 0.1 });
      assert.deepEqual([guard.ok, guard.title, guard.message], [false, info.title, info.message]);
      assert.equal(e.closes().length, 0, 'and nothing was closed on a failed read');
      failing = false;
      await e.clock.advance(2000);
      assert.deepEqual(blocked(e), [false, false, 'none']);
      assert.equal(e.ZOLT.openGuard.check({ accountId: ID }).ok, true);
    });
  }

  test('an engine started on an account it never manages to read refuses after three ticks', async () => {
    const e = await engine({ settings: only({ maxTotalLots: 1 }), state: { running: false, status: 'normal' },
      handlers: { mt_account_info_get: () => ({ ok: false, error: 'boom' }) } });
    await e.clock.advance(10000);
    assert.equal(e.R.isOpenBlocked(), false, 'an engine switched off blocks nothing');
    e.R.setRunning(true);
    await e.clock.advance(5000);
    assert.equal(e.R.isOpenBlocked(), false);
    await e.clock.advance(2000);
    assert.deepEqual(blocked(e), [true, true, 'unconfirmed']);
  });

  test('a STOP still says STOP while the account cannot be read', async () => {
    const e = await engine({ settings: only({ maxTotalLots: 1 }), state: { running: true, status: 'stopped', runtime: { dayKey: '2026-12-16', stopDayKey: '2026-12-16' } },
      handlers: { mt_account_info_get: () => ({ ok: false, error: 'boom' }) } });
    await e.clock.advance(10000);
    assert.deepEqual(blocked(e), [true, true, 'forced-stop']);
  });
});

describe('accounts and views', () => {
  test('switching accounts never carries a STOP; coming back finds it', async () => {
    const e = await engine({ settings: only({ maxTotalLots: 1 }), state: { running: true, status: 'stopped', runtime: { dayKey: '2026-12-16', stopDayKey: '2026-12-16' } } });
    assert.equal(e.R.getStatus(), 'stopped');
    e.mt.setActive(OTHER);
    assert.equal(e.R.getBoundAccountId(), OTHER_ID);
    assert.deepEqual([e.R.getStatus(), e.R.isRunning(), e.R.isOpenBlocked()], ['normal', false, false]);
    assert.equal(e.changes.at(-1).reason, 'login');
    e.mt.setActive(ACCOUNT);
    assert.deepEqual([e.R.getStatus(), e.R.isOpenBlocked()], ['stopped', true]);
  });

  test('a stored STOP blocks the active account before the engine has bound it', async () => {
    const e = await engine({ settings: only({ maxTotalLots: 1 }) });
    const map = JSON.parse(e.win.localStorage.getItem(MAP_KEY));
    map[OTHER_ID] = { running: false, status: 'stopped' };
    e.win.localStorage.setItem(MAP_KEY, JSON.stringify(map));
    e.mt.setLoginInFlight(true);                   // mid-switch: the id is known, nothing bound yet
    e.mt.setActive(OTHER);
    assert.equal(e.R.isOpenBlocked(), true);
  });

  test('it keeps ticking and enforcing while the page is hidden and the history view shows', async () => {
    const e = await engine({ rows: [pos(1)], settings: only({ maxTotalLots: 1 }) });
    for (const [k, v] of [['hidden', true], ['visibilityState', 'hidden']]) Object.defineProperty(e.win.document, k, { value: v, configurable: true });
    e.ZOLT.activity.setActive('history');
    await e.clock.advance(20000);
    const ticks = e.only('mt_server_time_get').length;
    assert.ok(ticks >= 4, `${ticks} ticks in 20 s`);
    e.book.rows.push(pos(2, { volume: 1 }));
    await e.clock.advance(6000);
    assert.deepEqual(e.closes().map((c) => c.ticket), [1, 2]);
  });
});
