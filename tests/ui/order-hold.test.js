// Orders whose outcome is unknown: an identical order waits, a different one does not, and the
// late reply or the position showing up ends the wait.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('./load-scripts');

const A = 'MT5:ZoltSim-Demo:5001001';
const fresh = () => loadScripts(['js/trading/order-hold.js']).orderHold;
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
