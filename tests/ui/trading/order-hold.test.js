// Orders whose outcome is unknown: an identical order waits, a different one does not, the wait
// outlives a reload and ends with its five minutes, and the late reply or the position the order
// opened ends it.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const A = 'MT5:ZoltSim-Demo:5001001';
const fresh = () => loadScripts(['js/trading/order-hold.js']).orderHold;
// One page of the same origin: its own scripts over the shared local storage.
const page = (localStorage) => loadScripts(['js/bridge/wall-clock.js', 'js/trading/order-hold.js'], { localStorage }).orderHold;
function memoryStorage(initial = {}) {
  const data = new Map(Object.entries(initial));
  return { getItem: (k) => (data.has(k) ? data.get(k) : null), setItem: (k, v) => data.set(k, String(v)), removeItem: (k) => data.delete(k) };
}
const buy = { accountId: A, symbol: 'EURUSD', side: 'buy', volume: 0.1, orderType: 'BUY' };

test('what counts as an unknown outcome', () => {
  const h = fresh();
  assert.equal(h.isUnknownOutcome(new Error('bridge timeout；订单结果未知，请先刷新持仓和挂单确认后再决定是否重试')), true);
  assert.equal(h.isUnknownOutcome('request timed out after 60000 ms'), true);
  assert.equal(h.isUnknownOutcome('保证金不足：需要 100，可用 5'), false);
  assert.equal(h.isUnknownOutcome(null), false);
});

describe('an unresolved order holds only its twin', () => {
  const h = fresh();
  h.hold(buy, [11, 12]);
  const cases = [
    ['the same order', buy, true],
    ['the same order on the broker name', { ...buy, symbol: 'EURUSD.m' }, true],
    ['the other side', { ...buy, side: 'sell', orderType: 'SELL' }, false],
    ['another volume', { ...buy, volume: 0.2 }, false],
    ['another symbol', { ...buy, symbol: 'GBPUSD' }, false],
    ['another account', { ...buy, accountId: 'MT4:ZoltSim-Demo4:4001001' }, false],
    ['a pending order of that side', { ...buy, orderType: 'BUY_LIMIT' }, false],
  ];
  for (const [name, intent, held] of cases) test(name, () => assert.equal(!!h.heldReason(intent), held));
  test('the reason names the order', () => assert.match(h.heldReason(buy), /EURUSD 开多 0\.10手）结果未知/));
});

describe('what ends a hold', () => {
  test('the late reply of the same order', () => {
    const h = fresh();
    h.hold(buy);
    h.hold({ ...buy, symbol: 'GBPUSD' });
    const s = h.settleLate({ accountId: A, order: { symbol: 'EURUSD', side: 'BUY', volume: 0.1, orderType: 'BUY' }, type: 'order_send', ok: true, ticket: 77 });
    assert.equal(s.ok, true);
    assert.equal(s.ticket, 77);
    assert.equal(h.heldReason(buy), '');
    assert.notEqual(h.heldReason({ ...buy, symbol: 'GBPUSD' }), '', 'the other hold stays');
  });
  test('the late reply of an order whose hold is already over ends no other hold', () => {
    const h = fresh();
    h.hold(buy);
    const sell = { ...buy, side: 'sell', volume: 0.3, orderType: 'SELL' };
    h.hold(sell, [11]);
    // The sell's position showed up first and ended its hold; its late reply comes afterwards.
    assert.equal(h.settleFromPositions(A, [{ ticket: 21, symbol: 'EURUSD', type: 'sell', volume: 0.3 }]).length, 1);
    assert.equal(h.settleLate({ accountId: A, order: { symbol: 'EURUSD', side: 'SELL', volume: 0.3, orderType: 'SELL' }, type: 'order_send', ok: true, ticket: 21 }), null);
    assert.notEqual(h.heldReason(buy), '', 'the unanswered buy is still held');
  });
  test('a late reply without a readable order ends the oldest hold of its account only', () => {
    const h = fresh();
    h.hold(buy);
    assert.equal(h.settleLate({ accountId: 'MT4:x:1', ok: false }), null);
    assert.equal(h.settleLate({ accountId: A, ok: false, error: 'rejected' }).error, 'rejected');
    assert.equal(h.list().length, 0);
  });
  test('a new position of the same symbol, side and volume; not one that was already open', () => {
    const h = fresh();
    h.hold(buy, [11]);
    const rows = [{ ticket: 11, symbol: 'EURUSD', type: 'buy', volume: 0.1 }, { ticket: 20, symbol: 'EURUSD', type: 'sell', volume: 0.1 }];
    assert.equal(h.settleFromPositions(A, rows).length, 0);
    const settled = h.settleFromPositions(A, [...rows, { ticket: 21, symbol: 'EURUSD', type: 'buy', volume: 0.1 }]);
    assert.equal(settled.length, 1);
    assert.equal(settled[0].ticket, 21);
    assert.equal(h.heldReason(buy), '');
  });
});

describe('a hold outlives the page, per account, for five minutes', () => {
  test('a reload still holds the same order of the same account, and no other account\'s', () => {
    const store = memoryStorage();
    page(store).hold(buy, [11]);
    const reloaded = page(store);
    assert.match(reloaded.heldReason(buy), /结果未知/);
    assert.equal(reloaded.heldReason({ ...buy, accountId: 'MT4:ZoltSim-Demo4:4001001' }), '');
    assert.equal(reloaded.list().length, 1);
  });
  test('the five minutes count from the send', () => {
    const store = memoryStorage();
    const first = page(store);
    const minute = 60 * 1000;
    first.hold(buy, [], { sentAt: Date.now() - 4 * minute });
    assert.notEqual(page(store).heldReason(buy), '', 'four minutes on it still holds');
    first.hold(buy, [], { sentAt: Date.now() - 5 * minute - 1 });
    assert.equal(page(store).heldReason(buy), '', 'past five minutes it is over');
    assert.equal(page(store).list().length, 0, 'and gone from the store');
  });
  test('a damaged store holds nothing and takes the next hold', () => {
    const store = memoryStorage({ zolt_order_hold_v1: '{not json' });
    const h = page(store);
    assert.equal(h.heldReason(buy), '');
    h.hold(buy);
    assert.notEqual(page(store).heldReason(buy), '');
  });
  test('what a later page settles is over in every page', () => {
    const store = memoryStorage();
    const before = page(store);
    before.hold(buy, [11]);
    const settled = page(store).settleFromPositions(A, [{ ticket: 30, symbol: 'EURUSD', type: 'buy', volume: 0.1 }]);
    assert.deepEqual([...settled.map((s) => s.ticket)], [30]);
    assert.equal(before.heldReason(buy), '');
  });
});

describe('the position that shows a held order filled', () => {
  const h = page(memoryStorage());
  const sentWall = Date.UTC(2026, 11, 16, 10, 0, 30);
  h.hold(buy, [11], { sentWall });
  const [held] = h.list().map((x) => ({ ...x, tickets: [11] }));
  const row = (over) => ({ ticket: 40, symbol: 'EURUSD', type: 'buy', volume: 0.1, time: '2026.12.16 10:00:31', ...over });
  const cases = [
    // name, position, is it the fill
    ['a new ticket of the order, opened after the send', row(), true],
    ['opened a moment before the send by the clock\'s estimate', row({ time: '2026.12.16 10:00:27' }), true],
    ['on the broker\'s name of the symbol', row({ symbol: 'EURUSD.m' }), true],
    ['a row without a readable open time', row({ time: '' }), true],
    ['the ticket that was open at the send', row({ ticket: 11 }), false],
    ['opened a minute before the send', row({ time: '2026.12.16 09:59:30' }), false],
    ['the other side', row({ type: 'sell' }), false],
    ['another volume', row({ volume: 0.2 }), false],
    ['another symbol', row({ symbol: 'GBPUSD' }), false],
  ];
  for (const [name, position, fill] of cases) {
    test(name, () => assert.equal(h.fillOf({ ...held, sentWall }, [position]) !== null, fill));
  }
  test('a pending order is never settled by a position', () => {
    const pending = { ...held, intent: { ...buy, orderType: 'BUY_LIMIT' } };
    assert.equal(h.fillOf(pending, [row()]), null);
  });
});
