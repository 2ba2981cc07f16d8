// The platform day of the risk rules: its key from the server's wall clock only, moving only
// forward, and the day's closed trades (balance operations and rows before midnight left out) in
// the order they closed, with the loss counters they give.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const { riskDay: D } = loadScripts(['js/bridge/wall-clock.js', 'js/risk/risk-day.js']);
const plain = (x) => JSON.parse(JSON.stringify(x));

describe('the day key', () => {
  test('from the server wall clock, read as UTC fields', () => {
    assert.equal(D.dayKeyOf(Date.UTC(2026, 11, 16, 23, 59, 59)), '2026-12-16');
    assert.equal(D.dayKeyOf(Date.UTC(2026, 11, 17, 0, 0, 0)), '2026-12-17');
  });
  test('no time, no key', () => {
    for (const v of [null, undefined, NaN, 0, '2026-12-16']) assert.equal(D.dayKeyOf(v), '');
  });
  const cases = [
    // stored, reading, next key (null: not believed)
    ['', '2026-12-16', '2026-12-16'],
    ['2026-12-16', '2026-12-16', '2026-12-16'],
    ['2026-12-16', '2026-12-17', '2026-12-17'],
    ['2026-12-16', '2026-12-15', null],
    ['2026-12-16', '', null],
  ];
  for (const [stored, reading, next] of cases) {
    test(`stored ${stored || '—'}, read ${reading || '—'} -> ${next}`, () => assert.equal(D.nextDayKey(stored, reading), next));
  }
});

describe("the day's closed trades", () => {
  const row = (ticket, closeTime, profit, o = {}) => ({ ticket, symbol: 'EURUSD', volume: 0.1, closeTime, profit, comment: '', ...o });
  const rows = [
    row(5, '2026.12.16 11:00:00', -4),
    row(3, '2026.12.16 09:00:00', 10),
    row(4, '2026.12.16 10:00:00', -2.5),
    row(1, '2026.12.15 23:59:59', -100),                      // yesterday
    row(6, '2026.12.16 08:00:00', 500, { comment: 'Deposit' }),
    row(7, '2026.12.16 08:00:00', -50, { comment: 'internal TRANSFER' }),
    row(8, '2026.12.16 08:00:00', -9, { volume: 0 }),
    row(9, '2026.12.16 08:00:00', -9, { symbol: '' }),
    row(10, 'not a time', -9),
  ];
  test('only the day\'s real trades, summed', () => {
    const t = D.dayTrades(rows, '2026-12-16');
    assert.deepEqual([t.trades, t.lots, t.result], [3, 0.3, 3.5]);
  });
  test('in close-time order, whatever the answer\'s order', () => {
    assert.deepEqual(plain(D.dayTrades(rows, '2026-12-16').closed.map((c) => c.ticket)), [3, 4, 5]);
  });
  test('the loss counters of that order', () => {
    assert.deepEqual(plain(D.lossCounters(D.dayTrades(rows, '2026-12-16').closed)), { firstTradeLost: false, consecutiveLosses: 2 });
    assert.deepEqual(plain(D.lossCounters([])), { firstTradeLost: false, consecutiveLosses: 0 });
  });
  test('a bad day key counts nothing', () => {
    assert.equal(D.dayTrades(rows, '').trades, 0);
  });
});
