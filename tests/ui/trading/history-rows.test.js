// The history panel's decisions: net results, the period filters (in the trade server's calendar),
// the look-back a filter needs, the summary strip, and merging replies with closes noted locally.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const { historyRows: H } = loadScripts(['js/bridge/fields.js', 'js/bridge/wall-clock.js', 'js/trading/history-rows.js']);
const plain = (x) => JSON.parse(JSON.stringify(x));

describe('period filters', () => {
  const SUNDAY = '2026-12-20';
  const cases = [
    ['today', SUNDAY, { from: SUNDAY, to: SUNDAY }],
    ['yesterday', SUNDAY, { from: '2026-12-19', to: '2026-12-19' }],
    ['last3', SUNDAY, { from: '2026-12-18', to: SUNDAY }],
    ['last7', SUNDAY, { from: '2026-12-14', to: SUNDAY }],
    ['week', SUNDAY, { from: '2026-12-14', to: SUNDAY }],           // a Sunday closes the week that began on Monday
    ['week', '2026-12-14', { from: '2026-12-14', to: '2026-12-14' }],
    ['week', '2027-01-02', { from: '2026-12-28', to: '2027-01-02' }], // across the year's end
    ['month', '2026-03-01', { from: '2026-03-01', to: '2026-03-01' }],
    ['last3', '2026-03-01', { from: '2026-02-27', to: '2026-03-01' }],
  ];
  for (const [mode, today, want] of cases) test(`${mode} on ${today}`, () => assert.deepEqual(plain(H.periodRange(mode, today)), want));
  test('all has no range; a reversed custom range is swapped', () => {
    assert.equal(H.periodRange('all', SUNDAY), null);
    assert.deepEqual(plain(H.periodRange('custom', SUNDAY, { from: '2026-12-10', to: '2026-12-01' })), { from: '2026-12-01', to: '2026-12-10' });
  });
  test("a row's day comes from its close time in any of the broker's spellings", () => {
    const rows = [
      { ticket: 1, closeTime: '2026.12.20 23:59:59' }, { ticket: 2, closeTime: '2026-12-13 10:00:00' },
      { ticket: 3, closeTime: '', openTime: '2026/12/14 08:00' }, { ticket: 4, closeTime: '2026.12.14 00:00:00' },
    ];
    assert.deepEqual(H.filterRows(rows, H.periodRange('week', SUNDAY)).map((r) => r.ticket), [1, 3, 4]);
  });
  test("today is the trade server's date when its clock is known", () => {
    const localLateEvening = new Date(2026, 11, 19, 23, 30).getTime();
    assert.equal(H.today('2026-12-20 01:30:00', localLateEvening), '2026-12-20');
    assert.equal(H.today(null, localLateEvening), '2026-12-19');
  });
  test('look-back a filter needs', () => {
    assert.equal(H.neededDays('all', null, SUNDAY), 365);
    assert.equal(H.neededDays('last7', H.periodRange('last7', SUNDAY), SUNDAY), 7);
    assert.equal(H.neededDays('custom', { from: '2026-11-01', to: '2026-11-05' }, SUNDAY), 50);
  });
});

describe('net result and summary', () => {
  const cases = [
    [{ totalPnl: 5, profit: 100 }, 5], [{ profit: 10, profitIsNet: true, commission: -7 }, 10],
    [{ profit: 10, commission: -0.7, swap: -1.3 }, 8], [{ profit: 10 }, 10],                 // a missing commission counts as 0
    [{ totalPnl: 'x', profit: '4', swap: '1' }, 5],
  ];
  for (const [row, want] of cases) test(`net of ${JSON.stringify(row)}`, () => assert.equal(H.netOf(row), want));
  test('summary over wins and losses', () => {
    const s = H.summary([{ totalPnl: 30, volume: 0.1 }, { totalPnl: 10, volume: 0.2 }, { totalPnl: -20, volume: 0.05 }, { totalPnl: 0, volume: 1 }]);
    assert.deepEqual(plain(s), { trades: 4, lots: 1.35, net: 20, wins: 2, losses: 1, winRate: 50, ratio: 1, win: 40, loss: 20 });
    assert.equal(H.summary([{ totalPnl: 12 }]).ratio, 12, 'no losses: the average win');
    assert.equal(H.summary([{ totalPnl: -3 }]).ratio, 0, 'no wins: 0');
  });
});

describe('merging a reply with closes noted here', () => {
  const now = 1_000_000;
  const noted = (ticket, age) => ({ ticket, pendingSync: true, notedAt: now - age });
  const reply = [{ ticket: 1 }, { ticket: 2 }];
  test('a fresh reply keeps only young noted closes it lacks', () => {
    const out = H.merge([noted(9, 5000), noted(8, 61000), noted(2, 1000), { ticket: 7 }], reply, { now });
    assert.deepEqual(plain(out.map((r) => r.ticket)), [9, 1, 2]);
  });
  test('a cached reply keeps noted rows; over a longer load it only updates and appends', () => {
    assert.deepEqual(plain(H.merge([noted(8, 61000)], reply, { fromCache: true, loadedDays: 7, days: 7, now }).map((r) => r.ticket)), [8, 1, 2]);
    const current = [{ ticket: 5, v: 'old' }, { ticket: 1, v: 'old' }];
    const out = H.merge(current, [{ ticket: 1, v: 'new' }, { ticket: 3 }], { fromCache: true, loadedDays: 365, days: 30, now });
    assert.deepEqual(plain(out), [{ ticket: 5, v: 'old' }, { ticket: 1, v: 'new' }, { ticket: 3 }]);
  });
  test('a noted close carries swap and commission in its result and its hold time', () => {
    const r = H.notedRow({ ticket: 42, symbol: 'EURUSD', type: 'buy', volume: 0.1, time: '2026.12.16 10:00:00', openPrice: 1.1, currentPrice: 1.101,
      profit: 10, swap: -0.5, commission: -0.7 }, '2026-12-16 11:02:03', now);
    assert.equal(r.totalPnl, 8.8);
    assert.equal(r.profitIsNet, true);
    assert.equal(r.holdSeconds, 3723);
    assert.equal(r.pendingSync, true);
    assert.equal(H.notedRow({ ticket: 1, symbol: 'X', time: '2026.12.16 10:00:00' }, '2026.12.16 09:00:00').holdSeconds, 0);
    assert.equal(H.notedRow({ ticket: 1, symbol: 'X', profit: 3 }, '').totalPnl, 3, 'a missing commission counts as 0');
  });
});

test('cell texts', () => {
  assert.deepEqual([59, 61, 3723, 90061].map(H.holdText), ['59s', '1m 1s', '1h 2m', '25h 1m']);
  assert.deepEqual([0, 2000.5, 15.25, 1.1].map(H.stopText), ['—', '2000.50', '15.250', '1.10000']);
  assert.deepEqual([5, -1234.5, 0].map((v) => H.signedText(v, 'en-US')), ['+5.00', '-1,234.50', '0.00']);
});
