// The statistics' loading over a fake bridge client: one load at a time, an answer for an account
// that is no longer active dropped, cash flows kept out of the trades, the period snapshot, and the
// list's percentage and balance columns as drawn.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');

const flush = () => new Promise((r) => setImmediate(r));

// With `page`, a document holding the view's sheet, so that it draws.
function view({ page = false } = {}) {
  const world = { accountId: 'MT5:Sim:A', connected: true, heavy: false };
  const calls = [];
  const pending = [];
  const events = [];
  const win = createWindow();
  const doc = win.document;
  if (page) doc.body.appendChild(el(doc, 'div', { id: 'statsArea' }, el(doc, 'div', { class: 'smart-sheet-body' })));
  win.addEventListener('zolt:stats-updated', (ev) => events.push(ev));
  loadWindow(['js/bridge/fields.js', 'js/bridge/wall-clock.js', 'js/bridge/rows.js', 'js/trading/history-rows.js', 'js/stats/stats-engine.js'], win);
  const ask = (what) => new Promise((resolve, reject) => { calls.push({ what, accountId: world.accountId }); pending.push({ what, resolve, reject }); });
  win.ZOLT.define('mt', [], () => ({
    isConnected: () => world.connected,
    getAccountId: () => world.accountId,
    isBridgeHeavy: () => world.heavy,
    getAccountInfo: (cash) => ask(cash ? 'cashflow' : 'account'),
    getHistoryOrders: (days) => ask(`history ${days}`),
    mapAccountInfo: (r) => win.ZOLT.mtRows.mapAccountInfo(r),
    mapHistoryOrders: (r) => win.ZOLT.mtRows.mapHistoryOrders(r),
    mapCashflowRecords: (r) => win.ZOLT.mtRows.mapCashflowRecords(r),
  }));
  const keys = { day: '2026-12-18', week: '2026-12-14', month: '2026-12', year: '2026' };
  win.ZOLT.define('floatTrack', [], () => ({
    currentKeys: () => ({ ...keys }), currentKey: (m) => keys[m], boundId: () => null, read: () => null, sample() {}, today: () => keys.day,
  }));
  win.ZOLT.define('rail', [], () => ({ registerView() {}, show() {} }));
  win.ZOLT.define('activity', [], () => ({ getActive: () => 'stats' }));
  runInto(win, ['js/stats/stats-view.js']);
  // Answers every request asked so far, in order, with what `replies` gives for its kind.
  const answer = async (replies) => {
    await flush();
    while (pending.length) {
      const p = pending.shift();
      const r = replies[p.what.split(' ')[0]];
      if (r instanceof Error) p.reject(r); else p.resolve(r);
    }
    await flush();
  };
  return { stats: win.ZOLT.stats, world, calls, answer, events, doc };
}

const order = (ticket, closeTime, profit, extra = {}) => ({ ticket, symbol: 'EURUSD', type: 'buy', volume: 0.1, openTime: closeTime, closeTime, profit, swap: 0, commission: 0, ...extra });
const history = (orders) => ({ ok: true, data: { orders, fromCache: false, fetchOk: true } });
const account = (balance, extra = {}) => ({ ok: true, data: { balance, equity: balance, ...extra } });

test('an answer for an account that is no longer active is dropped', async () => {
  const { stats, world, answer, calls, events } = view();
  const first = stats.load(false);
  world.accountId = 'MT5:Sim:B';                       // switched while A's answer is on its way
  await answer({ account: account(1234), cashflow: account(1234), history: history([order(1, '2026.12.18 10:00:00', 99)]) });
  await first;
  assert.equal(stats.periodSnapshot(), null, "A's figures never show under B");
  assert.deepEqual({ ...events.at(-1).detail }, { accountId: 'MT5:Sim:A', ok: false, error: '', dropped: true });

  const second = stats.load(false);
  await answer({ account: account(500), cashflow: account(500), history: history([order(2, '2026.12.18 11:00:00', -5)]) });
  await second;
  assert.deepEqual({ ...stats.periodSnapshot() }, { ready: true, day: -5, week: -5, month: -5 });
  assert.deepEqual(calls.filter((c) => c.what.startsWith('history')).map((c) => c.accountId), ['MT5:Sim:A', 'MT5:Sim:B']);
});

test('a load in flight is shared; while the bridge is heavy an unforced load waits', async () => {
  const { stats, world, calls, answer } = view();
  world.heavy = true;
  await stats.load(false);
  assert.equal(calls.length, 0);
  world.heavy = false;
  const a = stats.load(false);
  const b = stats.load(true);
  assert.equal(a, b);
  await flush();
  assert.deepEqual(calls.map((c) => c.what).sort(), ['account', 'cashflow', 'history 365'], 'one of each, once');
  await answer({ account: account(100), cashflow: account(100), history: history([]) });
  await a;
  assert.equal(stats.hasPeriodData(), false, 'loaded, but no trades');
  assert.deepEqual({ ...stats.periodSnapshot() }, { ready: true, day: 0, week: 0, month: 0 });
});

test('a failed history keeps what was known; a busy bridge is said plainly', async () => {
  const { stats, world, answer, events } = view();
  const ok = stats.load(true);
  await answer({ account: account(100), cashflow: account(100), history: history([order(1, '2026.12.16 10:00:00', 20)]) });
  await ok;
  const failed = stats.load(true);
  await answer({ account: account(100), cashflow: account(100), history: new Error('响应超时 (mt_history_orders_get)') });
  await failed;
  assert.deepEqual({ ...stats.periodSnapshot() }, { ready: true, day: 0, week: 20, month: 20 }, 'the earlier figures stay');
  const updates = events.filter((e) => e.type === 'zolt:stats-updated').map((e) => [e.detail.ok, e.detail.error]);
  assert.deepEqual(JSON.parse(JSON.stringify(updates)), [[true, ''], [false, '桥忙碌或短暂超时，请稍后再点刷新']], 'every attempt is announced');
  world.connected = false;
  await stats.load(true);
  assert.equal(events.at(-1).detail.error, '请先登录交易账户');
});

test('balance operations in the history are not trades of the period', async () => {
  const { stats, answer } = view();
  const run = stats.load(true);
  await answer({
    account: account(10060),
    cashflow: account(10060, { cashflowRecords: [{ ticket: 9, time: '2026.12.14 09:00:00', type: 'deposit', amount: 10000 }] }),
    history: history([
      order(9, '2026.12.14 09:00:00', 10000, { symbol: 'DEPOSIT', type: 'deposit' }),
      order(1, '2026.12.18 10:00:00', 50), order(2, '2026.12.18 11:00:00', -18, { commission: -1, swap: -1 }), order(3, '2026.12.18 12:00:00', 30),
    ]),
  });
  await run;
  assert.deepEqual({ ...stats.periodSnapshot() }, { ready: true, day: 60, week: 60, month: 60 });
});

test('the day list: balance 10200, +100 on 12-10, 10000 deposited on 12-12, +100 on 12-15', async () => {
  const { stats, answer, doc } = view({ page: true });
  const run = stats.load(true);
  await answer({
    account: account(10200),
    cashflow: account(10200, { cashflowRecords: [{ ticket: 9, time: '2026.12.12 09:00:00', type: 'deposit', amount: 10000 }] }),
    history: history([order(1, '2026.12.10 10:00:00', 100), order(2, '2026.12.15 10:00:00', 100)]),
  });
  await run;
  const cells = (row) => Object.fromEntries(['pct', 'balance', 'deposit'].map((col) => [col, row.querySelector(`[data-col="${col}"]`).textContent]));
  const rows = Object.fromEntries([...doc.querySelectorAll('#statsContent tr.stats-row')].map((tr) => [tr.dataset.key, cells(tr)]));
  assert.deepEqual(rows, {
    '2026-12-15': { pct: '+1.00', balance: '10200.00', deposit: '0.00' },
    '2026-12-12': { pct: '0.00', balance: '10100.00', deposit: '+10000.00' },
    '2026-12-10': { pct: '+1.00', balance: '10100.00', deposit: '0.00' },
  });
  assert.deepEqual(cells(doc.querySelector('#statsContent tr.stats-total')), { pct: '+2.00', balance: '10200.00', deposit: '+10000.00' });
});
