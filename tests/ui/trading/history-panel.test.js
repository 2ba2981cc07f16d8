// The history panel's loading and noting, over a fake bridge client: a cancelled load leaves the
// rows without an error, leaving the view drops its soft load, "all" over 30 loaded days forces a
// year, and a close noted here survives a positions answer that still lists it for 4 s only.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { loadWindow, runInto } = require('../support/load-scripts');

const flush = () => new Promise((r) => setImmediate(r));
const row = (ticket, closeTime = '2026.12.16 10:00:00') => ({ ticket, symbol: 'EURUSD', type: 'buy', volume: 0.1, openTime: closeTime, closeTime, totalPnl: 1 });

function panel() {
  const calls = [];
  const pending = [];
  const state = { view: 'history', connected: true };
  const win = loadWindow(['js/bridge/fields.js', 'js/bridge/wall-clock.js'], { setTimeout, clearTimeout, console: { log() {}, warn() {}, error() {} } });
  win.ZOLT.define('mt', [], () => ({
    isConnected: () => state.connected,
    getHistoryOrders: (days, opts) => new Promise((resolve, reject) => { calls.push({ days, force: !!opts.force }); pending.push({ resolve, reject }); }),
    mapHistoryOrders: (reply) => reply.data.orders.slice(),
    cancelHeavy: () => { calls.push({ cancel: true }); return Promise.resolve(null); },
    invalidateHistoryCache: () => { calls.push({ invalidate: true }); },
  }));
  win.ZOLT.define('activity', [], () => ({ getActive: () => state.view, register() {} }));
  win.ZOLT.define('modal', [], () => ({ show() {}, hide() {} }));
  runInto(win, ['js/trading/history-rows.js', 'js/trading/history-panel.js']);
  const answer = async (orders, data = {}) => { await flush(); pending.shift().resolve({ ok: true, data: { orders, ...data } }); };
  const refuse = async (error) => { await flush(); pending.shift().reject(error); };
  return { win, history: win.ZOLT.history, calls, pending, state, answer, refuse };
}
const tickets = (h) => h.getAllRows().map((r) => r.ticket);

test('a cancelled load leaves the rows as they were, without an error', async () => {
  const { history, answer, refuse } = panel();
  const first = history.loadFromMt(30, { force: true });
  await answer([row(1), row(2)]);
  await first;
  const again = history.loadFromMt(365, { force: true });
  await refuse(new Error('heavy request cancelled (cancel_heavy)'));
  await again;
  assert.deepEqual([...tickets(history)], [1, 2]);
  assert.equal(history.isFresh(30), true, 'the earlier load still counts');
});

test('leaving the view during a soft load discards its result', async () => {
  const { history, state, answer } = panel();
  const soft = history.loadFromMt(30, { soft: true });
  state.view = 'chart';
  await answer([row(9)]);
  await soft;
  assert.deepEqual([...tickets(history)], []);
  assert.equal(history.isFresh(30), false);
});

test('"all" over 30 loaded days forces a year; a shorter filter needs nothing more', async () => {
  const { history, calls, answer } = panel();
  const load = history.loadFromMt(30, { force: true });
  await answer([row(1)]);
  await load;
  history.setFilter('last7');
  assert.equal(calls.length, 1, 'seven days are within the thirty loaded');
  history.setFilter('all');
  await flush();
  assert.deepEqual({ ...calls.at(-1) }, { days: 365, force: true });
});

test('a noted close is listed first, stays while still open for 4 s, then a still-open ticket drops it', async () => {
  const { win, history, calls } = panel();
  const clock = vm.runInContext('Date', win);   // the page's own clock, not this file's
  const realNow = clock.now;
  let now = 1_800_000_000_000;
  clock.now = () => now;
  try {
    assert.equal(history.noteClosed({ ticket: 7, symbol: 'EURUSD', type: 'buy', volume: 0.1, time: '2026.12.16 10:00:00', profit: 10, swap: -1, commission: -0.7 }), true);
    assert.equal(history.noteClosed({ ticket: 7, symbol: 'EURUSD' }), false, 'once per ticket');
    assert.equal(history.noteClosed({ ticket: 0, symbol: 'EURUSD' }), false);
    assert.equal(history.getAllRows()[0].totalPnl, 8.3);
    assert.ok(calls.some((c) => c.invalidate), 'the bridge client forgets its cached history');
    now += 3000;
    history.dropPendingStillOpen(new Set([7]));
    assert.deepEqual([...tickets(history)], [7]);
    now += 1500;
    history.dropPendingStillOpen(new Set([8]));
    assert.deepEqual([...tickets(history)], [7], 'a closed ticket stays');
    history.dropPendingStillOpen(new Set([7]));
    assert.deepEqual([...tickets(history)], []);
  } finally {
    clock.now = realNow;
  }
});

test('a fresh reply that lags keeps a close noted in the last minute', async () => {
  const { history, answer } = panel();
  history.noteClosed({ ticket: 7, symbol: 'EURUSD', profit: 1 });
  const load = history.loadFromMt(30, { force: true });
  await answer([row(1)]);
  await load;
  assert.deepEqual([...tickets(history)], [7, 1]);
  const next = history.loadFromMt(30, { force: true });
  await answer([row(7), row(1)]);
  await next;
  assert.deepEqual([...tickets(history)], [7, 1]);
  assert.equal(history.getAllRows()[0].pendingSync, undefined, "the broker's row replaces the noted one");
  await flush();
});
