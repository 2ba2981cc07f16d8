// The statistics' arithmetic: period keys, win rate and ratio, cash flows kept apart from trades, the
// list's start with its percentages and balances, the equity ledger behind the calendars'
// percentages, and the calendars' weeks.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const ZOLT = loadScripts(['js/bridge/fields.js', 'js/bridge/wall-clock.js', 'js/trading/history-rows.js', 'js/stats/stats-engine.js']);
const S = ZOLT.statsEngine;
const plain = (x) => JSON.parse(JSON.stringify(x));
let nextTicket = 1;
const trade = (closeTime, totalPnl, volume = 0.1) => ({ ticket: nextTicket++, symbol: 'EURUSD', volume, openTime: closeTime, closeTime, totalPnl, profit: totalPnl, profitIsNet: true });
const deposit = (time, amount, ticket = 0) => ({ type: 'deposit', amount, time, ticket });
const withdraw = (time, amount, ticket = 0) => ({ type: 'withdraw', amount, time, ticket });

describe('period keys', () => {
  const cases = [
    // [text, day, week, month, year]
    ['2026-12-20', '2026-12-20', '2026-12-14', '2026-12', '2026'],            // a Sunday belongs to the week that began on Monday
    ['2026.12.14 00:00:00', '2026-12-14', '2026-12-14', '2026-12', '2026'],
    ['2027/1/2 23:59', '2027-01-02', '2026-12-28', '2027-01', '2027'],        // a week across the year's end keeps its Monday
    ['2026-02-30 10:00:00', '', '', '', ''],                                  // not a date
    ['Dec 20 2026', '', '', '', ''],                                           // no date prefix: no local-calendar guess
  ];
  for (const [text, day, week, month, year] of cases) {
    test(text, () => assert.deepEqual(plain(S.keysOfDay(text)), { day, week, month, year }));
  }
  test("a row's day is its close time's, else its open time's", () => {
    assert.equal(S.rowDayKey({ closeTime: '', openTime: '2026.12.18 09:00:00' }), '2026-12-18');
    assert.equal(S.rowDayKey({ closeTime: '2026.12.19 01:00:00', openTime: '2026.12.18 09:00:00' }), '2026-12-19');
  });
});

describe('win rate and profit-to-loss ratio', () => {
  test('one day of +50, -20, +30: 66.67 % and 40.00 / 20.00 = 2.00', () => {
    const [b] = S.buckets('day', [trade('2026.12.18 10:00:00', 50), trade('2026.12.18 11:00:00', -20, 0.3), trade('2026.12.18 12:00:00', 30, 0.05)], []);
    assert.equal(S.winRate(b).toFixed(2), '66.67');
    assert.equal(S.profitLossRatio(b).toFixed(2), '2.00');
    assert.deepEqual(plain({ trades: b.trades, pnl: b.pnl, best: b.best, worst: b.worst, maxLot: b.maxLot, minLot: b.minLot, lots: b.lots }),
      { trades: 3, pnl: 60, best: 50, worst: -20, maxLot: 0.3, minLot: 0.05, lots: 0.45 });
  });
  const cases = [
    ['no losses: the average win', [25, 15], 100, 20],
    ['no wins: 0', [-5, -7], 0, 0],
    ['a break-even trade counts in trades only', [10, 0, -10], 100 / 3, 1],
    ['results net of swap and commission, a missing commission as 0', [{ profit: 12, swap: -2 }, { profit: -4, commission: -1 }], 50, 2],
  ];
  for (const [name, results, rate, ratio] of cases) {
    test(name, () => {
      const rows = results.map((r) => (typeof r === 'number' ? trade('2026.12.18 10:00:00', r) : { ticket: nextTicket++, symbol: 'X', volume: 0.1, closeTime: '2026.12.18 10:00:00', ...r }));
      const [b] = S.buckets('day', rows, []);
      assert.ok(Math.abs(S.winRate(b) - rate) < 1e-9, `win rate ${S.winRate(b)}`);
      assert.ok(Math.abs(S.profitLossRatio(b) - ratio) < 1e-9, `ratio ${S.profitLossRatio(b)}`);
    });
  }
});

describe('cash flows', () => {
  test('deposits and withdrawals are not trades, but have their own period rows', () => {
    const list = S.buckets('day', [trade('2026.12.15 10:00:00', 60)], [deposit('2026.12.16 09:00:00', 500), withdraw('2026.12.16 18:00:00', 100)]);
    assert.deepEqual(plain(list.map((b) => [b.key, b.trades, b.pnl, b.deposit, b.withdraw, b.cumPnl])),
      [['2026-12-16', 0, 0, 500, 100, 60], ['2026-12-15', 1, 60, 0, 0, 60]]);
  });

  test('the history marks cash flows by flag or type; they leave the trades and become flows', () => {
    const raw = [
      { ticket: 1, symbol: 'EURUSD', type: 'buy', profit: 5, closeTime: '2026.12.15 10:00:00' },
      { ticket: 2, symbol: '', type: 'DEPOSIT', profit: 1000, closeTime: '2026.12.14 09:00:00' },
      { ticket: 3, symbol: 'BALANCE', isCashflow: true, profit: -250, closeTime: '', openTime: '2026.12.16 08:00:00' },
      { ticket: 4, symbol: 'CREDIT', type: 'credit', profit: 40, closeTime: '2026.12.16 08:00:00' },
    ];
    const mapped = raw.filter((r) => r.symbol).map((r) => ({ ...r, type: 'buy', totalPnl: r.profit }));
    assert.deepEqual(plain(S.tradeRows(mapped, raw).map((r) => r.ticket)), [1]);
    assert.deepEqual(plain(S.cashflowsFromHistory(raw)).map((f) => [f.type, f.amount, f.time, f.ticket]), [
      ['deposit', 1000, '2026.12.14 09:00:00', 2], ['withdraw', 250, '2026.12.16 08:00:00', 3], ['deposit', 40, '2026.12.16 08:00:00', 4],
    ]);
  });

  test('duplicates (same type, amount to the cent, day and ticket) are merged away', () => {
    const fromAccount = [deposit('2026.12.14 09:00:00', 1000, 7), deposit('2026.12.14 09:00:00', 1000, 8), withdraw('2026.12.20 10:00:00', 50)];
    const fromHistory = [deposit('2026-12-14 09:30:00', 1000.001, 7), deposit('2026.12.15 09:00:00', 1000, 7), withdraw('2026.12.20 11:00:00', 50), deposit('', 5)];
    assert.deepEqual(plain(S.mergeCashflows(fromAccount, fromHistory).map((f) => `${f.type} ${f.amount} ${S.dayKeyOf(f.time)} #${f.ticket}`)), [
      'deposit 1000 2026-12-14 #7', 'deposit 1000 2026-12-14 #8', 'withdraw 50 2026-12-20 #0', 'deposit 1000 2026-12-15 #7',
    ]);
  });

  const accountCases = [
    ['dated records as they are', { registration: '2024-01-02' }, [deposit('2026.03.01 10:00:00', 100), deposit('bad', 5)], ['deposit 100 2026-03-01']],
    ['undated records take the first-deposit date', { firstDepositDate: '2025-05-06', registration: '2024-01-02' }, [deposit('', 100), withdraw('', 30)], ['deposit 100 2025-05-06', 'withdraw 30 2025-05-06']],
    ['no records: the stated totals on the registration date', { registration: '2024-01-02', totalDeposit: 5000, totalWithdrawal: 0 }, [], ['deposit 5000 2024-01-02']],
    ['no records and no date: nothing', { totalDeposit: 5000 }, [], []],
  ];
  for (const [name, info, records, want] of accountCases) {
    test(`from the account: ${name}`, () => {
      assert.deepEqual(plain(S.cashflowsFromAccount(info, records).map((f) => `${f.type} ${f.amount} ${S.dayKeyOf(f.time)}`)), want);
    });
  }
});

describe('the list\'s percentage and balance come from its start: balance less the listed results', () => {
  const figuresOf = (mode, trades, flows, balance) => {
    const list = S.buckets(mode, trades, flows);
    const f = S.listFigures(list, balance);
    const round = (x) => ({ pct: S.signed(x.pct), balance: x.balance.toFixed(2) });
    return { start: f.start, rows: Object.fromEntries([...f.rows].map(([k, x]) => [k, round(x)])), total: round(f.total) };
  };
  test('balance 10200: +100 on 12-10, 10000 deposited on 12-12, +100 on 12-15', () => {
    const f = figuresOf('day', [trade('2026.12.10 10:00:00', 100), trade('2026.12.15 10:00:00', 100)], [deposit('2026.12.12 09:00:00', 10000)], 10200);
    assert.equal(f.start, 10000);
    assert.deepEqual(f.rows, {
      '2026-12-15': { pct: '+1.00', balance: '10200.00' },
      '2026-12-12': { pct: '0.00', balance: '10100.00' },
      '2026-12-10': { pct: '+1.00', balance: '10100.00' },
    });
    assert.deepEqual(f.total, { pct: '+2.00', balance: '10200.00' });
  });
  const cases = [
    // name, mode, trades, flows, balance, start, {key: [pct, balance]}, total [pct, balance]
    ['a month of the same trades', 'month', [trade('2026.12.10 10:00:00', 100), trade('2026.12.15 10:00:00', 100)], [deposit('2026.12.12 09:00:00', 10000)], 10200,
      10000, { '2026-12': ['+2.00', '10200.00'] }, ['+2.00', '10200.00']],
    ['a start below 0 is measured on its size', 'day', [trade('2026.12.10 10:00:00', 150)], [], 50,
      -100, { '2026-12-10': ['+150.00', '50.00'] }, ['+150.00', '50.00']],
    ['a start of 0 counts as 1', 'day', [trade('2026.12.10 10:00:00', -2), trade('2026.12.11 10:00:00', 5)], [], 3,
      1, { '2026-12-11': ['+500.00', '4.00'], '2026-12-10': ['-200.00', '-1.00'] }, ['+300.00', '3.00']],
  ];
  for (const [name, mode, trades, flows, balance, start, rows, total] of cases) {
    test(name, () => {
      const f = figuresOf(mode, trades, flows, balance);
      assert.equal(f.start, start);
      assert.deepEqual(f.rows, Object.fromEntries(Object.entries(rows).map(([k, [pct, bal]]) => [k, { pct, balance: bal }])));
      assert.deepEqual(f.total, { pct: total[0], balance: total[1] });
    });
  }
});

describe('the calendars\' percentages follow the cash-flow ledger', () => {
  // 1000 deposited on 1 Dec, +60 traded on Monday 14 Dec, 5000 deposited on the 15th, 200 withdrawn on
  // the 16th with a -10 trade: the broker's balance is 1000 + 60 + 5000 - 200 - 10 = 5850.
  const trades = [trade('2026.12.14 10:00:00', 50), trade('2026.12.14 11:00:00', -20), trade('2026.12.14 12:00:00', 30), trade('2026.12.16 12:00:00', -10)];
  const flows = [deposit('2026.12.01 09:00:00', 1000), deposit('2026.12.15 09:00:00', 5000), withdraw('2026.12.16 09:00:00', 200)];
  const BALANCE = 5850;
  const days = S.buckets('day', trades, flows);
  const led = S.ledger(days, BALANCE);

  test('the list of the same days is measured from its own start, cash flows left out', () => {
    const f = S.listFigures(days, BALANCE);
    assert.equal(f.start, 5800);
    assert.deepEqual(plain([...f.rows].map(([k, x]) => [k, x.balance])), [['2026-12-16', 5850], ['2026-12-15', 5860], ['2026-12-14', 5860], ['2026-12-01', 5800]]);
  });

  test('a day is measured against the day before it, deposits and withdrawals included', () => {
    assert.equal(led.start, 0);
    assert.equal(S.percentText(60, S.dayBase(led, '2026-12-14')), '+6.00%');            // 60 on 1000, not on 6060
    assert.equal(S.percentText(-10, S.dayBase(led, '2026-12-16')), '-0.17%');           // on 6060, before the withdrawal
    assert.equal(S.dayBase(led, '2026-12-01'), 1000, 'the first day: its own equity before its result');
  });

  test('a period is measured against the equity before its first day', () => {
    assert.equal(S.baseOf(led, 'week', '2026-12-14'), 1000);
    assert.equal(S.baseOf(led, 'month', '2026-12'), 1000, 'no earlier day: the first implied start within it');
    assert.equal(S.percentText(5, null), '—');
  });

  test('an older history the year does not reach is the starting equity', () => {
    const l = S.ledger(S.buckets('day', [trade('2026.12.14 10:00:00', 60)], []), 10060);
    assert.equal(l.start, 10000);
    assert.equal(S.percentText(60, S.dayBase(l, '2026-12-14')), '+0.60%');
  });
});

describe('totals', () => {
  test('sums, the latest cumulative result and the widest floating extremes', () => {
    const list = S.buckets('day', [trade('2026.12.14 10:00:00', 50, 0.2), trade('2026.12.15 10:00:00', -20, 0.1)], [withdraw('2026.12.15 12:00:00', 30)], {
      extremes: (mode, key) => (key === '2026-12-14' ? { maxL: -12, maxLR: -0.5, maxP: 40, maxPR: 1.2 } : { maxL: -30, maxLR: -1.1, maxP: 5, maxPR: 0.2 }),
    });
    const t = S.totals(list);
    assert.deepEqual(plain({ trades: t.trades, pnl: t.pnl, cumPnl: t.cumPnl, withdraw: t.withdraw, maxLot: t.maxLot, minLot: t.minLot, maxL: t.maxL, maxLR: t.maxLR, maxP: t.maxP, maxPR: t.maxPR }),
      { trades: 2, pnl: 30, cumPnl: 30, withdraw: 30, maxLot: 0.2, minLot: 0.1, maxL: -30, maxLR: -1.1, maxP: 40, maxPR: 1.2 });
    assert.equal(S.winRate(t), 50);
    assert.equal(S.profitLossRatio(t), 2.5);
  });
  test('the current period is listed with its floating extremes before its first trade', () => {
    const extremes = (mode, key) => (key === '2026-12-18' ? { maxL: -8, maxLR: -0.1, maxP: 0, maxPR: 0 } : null);
    const list = S.buckets('day', [trade('2026.12.17 10:00:00', 5)], [], { extremes, currentKey: '2026-12-18' });
    assert.deepEqual(plain(list.map((b) => [b.key, b.trades, b.maxL])), [['2026-12-18', 0, -8], ['2026-12-17', 1, 0]]);
    assert.equal(S.buckets('day', [], [], { extremes: () => ({ maxL: 0, maxP: 0 }), currentKey: '2026-12-18' }).length, 0, 'no extremes, no row');
  });
});

describe('texts', () => {
  const cases = [
    ['day', '2026-12-20', '2026.12.20（周日）'], ['week', '2026-12-14', '2026.12.14 周'], ['month', '2026-12', '2026.12'], ['year', '2026', '2026 年'],
  ];
  for (const [mode, key, want] of cases) test(`${mode} label`, () => assert.equal(S.keyLabel(mode, key), want));
  test('signed money and tones', () => {
    assert.deepEqual(plain([S.signed(50), S.signed(-20.006), S.signed(0), S.signed(-0.001)]), ['+50.00', '-20.01', '0.00', '0.00']);
    assert.deepEqual(plain([S.rateTone(66.67), S.rateTone(50), S.rateTone(0), S.ratioTone(1), S.ratioTone(0.5), S.ratioTone(0)]), ['gain', 'loss', '', 'gain', 'loss', '']);
  });
});

describe('curve and calendars', () => {
  test('curve: range widened by 10 %, flat values by 1, a lone point in the middle, zero line only across 0', () => {
    const g = S.curveGeometry([-10, 10]);
    assert.deepEqual(plain([g.min, g.max, g.points[0].x, g.points[1].x, g.zeroY]), [-12, 12, 8, 792, 18 + 140 / 2]);
    const flat = S.curveGeometry([5]);
    assert.deepEqual(plain([flat.min, flat.max, flat.points[0].x, flat.points[0].y, flat.zeroY]), [4, 6, 400, 88, null]);
  });
  test('the natural weeks of a year include the week whose Sunday reaches into it', () => {
    const w26 = S.yearWeeks(2026), w27 = S.yearWeeks(2027);
    assert.deepEqual(plain(w26[0]), { n: 1, monday: '2025-12-29', sunday: '2026-01-04' });
    assert.deepEqual(plain(w26.at(-1)), { n: 53, monday: '2026-12-28', sunday: '2027-01-03' });
    assert.deepEqual(plain(w27[0]), { n: 1, monday: '2026-12-28', sunday: '2027-01-03' });
  });
  test('a month grid starts on Sunday', () => {
    const weeks = S.monthGrid('2026-12');
    assert.deepEqual(plain(weeks[0]), ['', '', '2026-12-01', '2026-12-02', '2026-12-03', '2026-12-04', '2026-12-05']);
    assert.deepEqual(plain(weeks.at(-1)), ['2026-12-27', '2026-12-28', '2026-12-29', '2026-12-30', '2026-12-31', '', '']);
    assert.equal(S.shiftMonth('2026-12', 1), '2027-01');
    assert.equal(S.shiftMonth('2026-01', -1), '2025-12');
  });
  test('the shared look-back is set when the script loads', () => assert.equal(ZOLT.HISTORY_DAYS, 365));
});
