// The account page's texts: the opening date and the days since it, the equity's direction, and
// the money, margin-level and badge texts of a summary.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const plain = (v) => (v === undefined ? v : JSON.parse(JSON.stringify(v)));
const L = loadScripts(['js/accounts/account-page-logic.js']).accountPageLogic;
// The trade server's wall clock, read with UTC fields.
const wall = (iso) => Date.parse(iso + 'Z');

describe('opening date and trading days', () => {
  // Trading days are the whole days from the opening moment itself to now, rounded down; none when
  // the date cannot be read or lies in the future.
  const NOW = wall('2026-01-10T03:00:00');
  // [case, summary fields, opening text, days text]
  const cases = [
    ['a date alone counts from its 00:00', { registration: '2026-01-05' }, '2026-01-05', '5'],
    ['a date with a time counts from that time', { registration: '2026-01-05 10:00:00' }, '2026-01-05', '4'],
    ['a time of day still short of now counts the full day', { registration: '2026-01-05 02:59:59' }, '2026-01-05', '5'],
    ['an ISO date-time with T reads the same', { registration: '2026-01-05T10:00:00' }, '2026-01-05', '4'],
    ['the broker\'s dotted form with minutes', { registration: '2026.01.05 03:00' }, '2026.01.05', '5'],
    ['opened an hour ago is day 0', { registration: '2026-01-10 02:00:00' }, '2026-01-10', '0'],
    ['later today lies in the future: no days', { registration: '2026-01-10 22:00:00' }, '2026-01-10', '—'],
    ['a future date has no days', { registration: '2026-01-11' }, '2026-01-11', '—'],
    ['no registration falls back to the first deposit', { registration: '', firstDepositDate: '2025-12-31 09:00:00' }, '2025-12-31', '9'],
    ['neither date', { registration: null }, '—', '—'],
    ['a text without a date shows its first 19 characters', { registration: 'opened long ago by the desk' }, 'opened long ago by ', '—'],
    ['a date that does not exist has no days', { registration: '2026-02-30' }, '2026-02-30', '—'],
    ['a time that does not exist has no days', { registration: '2026-01-05 25:00:00' }, '2026-01-05', '—'],
    ['epoch seconds count from their moment', { registration: wall('2026-01-05T10:00:00') / 1000 }, '2026-01-05', '4'],
  ];
  for (const [name, fields, opening, days] of cases) {
    test(name, () => {
      const v = L.pageView({ balance: 1, equity: 1, ...fields }, NOW);
      assert.deepEqual([v.opening, v.days], [opening, days]);
    });
  }

  test('at 2026-12-16 10:00: opened at 15:00 that day shows "—", opened at 23:00 the evening before shows 0', () => {
    const at = wall('2026-12-16T10:00:00');
    const rows = [['2026-12-16 15:00:00', '—'], ['2026-12-15 23:00:00', '0'], ['2026-12-15 10:00:00', '1'], ['2026-12-15 10:00:01', '0']];
    assert.deepEqual(rows.map(([registration]) => L.pageView({ registration }, at).days), rows.map(([, days]) => days));
  });

  test('without a clock reading there are no days', () => {
    assert.equal(L.tradingDays('2026-01-05', null), null);
  });
});

describe('money and the margin level', () => {
  test('two decimals with grouping, whole units from 100000 up, "—" without a number', () => {
    const rows = [[0, '0.00'], [1234.5, '1,234.50'], [-99999.994, '-99,999.99'], [123456.78, '123,457'],
      [-100000, '-100,000'], ['2500.1', '2,500.10'], [null, '—'], ['', '—'], [NaN, '—'], [undefined, '—']];
    assert.deepEqual(rows.map(([v]) => L.money(v)), rows.map(([, t]) => t));
  });

  test('a profit carries "+" from zero up', () => {
    const rows = [[0, '+0.00'], [-0, '+0.00'], [12.3, '+12.30'], [-12.3, '-12.30'], [null, '—']];
    assert.deepEqual(rows.map(([v]) => L.signedMoney(v)), rows.map(([, t]) => t));
  });

  test('the level with one decimal and "%", a warning above 0 and below 200', () => {
    const rows = [[0, '—', false], [-5, '—', false], [150, '150.0%', true], [199.99, '200.0%', true],
      [200, '200.0%', false], [1523.46, '1523.5%', false], [null, '—', false]];
    assert.deepEqual(rows.map(([v]) => [L.levelText(v), L.levelWarning(v)]), rows.map(([, t, w]) => [t, w]));
  });
});

describe('direction and the page view', () => {
  test('up for a positive profit, down for a negative one, flat for zero or no number', () => {
    const rows = [[5, 'up'], [0.01, 'up'], [-0.01, 'down'], [0, 'flat'], [NaN, 'flat'], [null, 'flat'], ['x', 'flat']];
    assert.deepEqual(rows.map(([v]) => L.direction(v)), rows.map(([, d]) => d));
  });

  test('a full summary, and an empty currency shown as USD', () => {
    const v = plain(L.pageView({
      login: 5001001, server: 'ZoltSim-Demo', platform: 'mt5', currency: '', balance: 10000, equity: 10250.5,
      profit: 250.5, margin: 100, marginFree: 10150.5, marginLevel: 10250.5, registration: '2024-01-08',
    }, wall('2024-01-09T12:00:00')));
    assert.deepEqual(v, {
      login: '5001001', server: 'ZoltSim-Demo', platform: 'MT5', currency: 'USD', opening: '2024-01-08', days: '1',
      direction: 'up', directionText: '▲ UP / 净值上行', equity: '10,250.50', profit: '+250.50', balance: '10,000.00',
      free: '10,150.50', margin: '100.00', level: '10250.5%', levelWarning: false,
      equityNote: 'USD · 实时净值', balanceNote: 'USD · 已结算余额', freeNote: 'USD · 可用资金',
    });
  });

  test('a missing login and server read "—"', () => {
    const v = L.pageView({ balance: 0, equity: 0, profit: 0 }, wall('2026-01-01T00:00:00'));
    assert.deepEqual([v.login, v.server, v.directionText, v.profit], ['—', '—', '— FLAT / 净值持平', '+0.00']);
  });
});
