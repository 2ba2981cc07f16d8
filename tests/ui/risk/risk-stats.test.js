// The risk statistics float's data: the enabled rules with today's counts of the active account,
// their ranking and the hottest rule, the pill and badge, and the float's geometry.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

// Results come from the scripts' own context; compared here as plain data.
const plain = (v) => (v === undefined ? v : JSON.parse(JSON.stringify(v)));
const S = Object.fromEntries(Object.entries(loadScripts(['js/risk/risk-stats-logic.js']).riskStatsLogic)
  .map(([k, v]) => [k, typeof v === 'function' ? (...a) => plain(v(...a)) : v]));

const ACCOUNT = 'MT5:Srv:5001001';
const TODAY = '2026-12-16';
const DEFS = [
  { key: 'symbolFilter', label: '指定交易品种', groupCode: 'symbol', type: 'symbols' },
  { key: 'forceStopGuard', label: '强行停止守卫', groupCode: '', type: 'toggle' },
  { key: 'dailyForceCloseTime', label: '指定每日强平时间', groupCode: 'time', type: 'time' },
  { key: 'maxTotalLots', label: '限制总仓位手数', groupCode: 'position', type: 'lots' },
  { key: 'maxSingleLots', label: '限制单笔手数', groupCode: 'position', type: 'lots' },
  { key: 'maxDailyNetLoss', label: '限制当日净亏损金额', groupCode: 'drawdown', type: 'money' },
  { key: 'maxDailyTrades', label: '限制当日交易笔数', groupCode: 'freq', type: 'count' },
  { key: 'stopOnFirstLoss', label: '首笔亏损禁止交易', groupCode: 'freq', type: 'toggle' },
];
const SETTINGS = {
  enabled: { symbolFilter: true, forceStopGuard: true, maxTotalLots: true, maxSingleLots: true, maxDailyNetLoss: true, maxDailyTrades: false, stopOnFirstLoss: true },
  symbolFilter: [], maxTotalLots: 1, maxSingleLots: 0.1, maxDailyNetLoss: 200, maxDailyTrades: 10, version: 1,
};
const entry = (time, rule, accountId = ACCOUNT) => ({ time, rule, action: '强平出场', accountId });

describe('rows', () => {
  const logs = [
    entry(`${TODAY} 10:00:00`, '限制单笔手数'),
    entry(`${TODAY} 09:00:00`, '限制单笔手数'),
    entry(`${TODAY} 08:00:00`, '限制当日净亏损金额'),
    entry('2026-12-15 23:59:59', '限制当日净亏损金额'),            // yesterday
    entry(`${TODAY} 07:00:00`, '限制单笔手数', 'MT5:Srv:9999'),     // another account
    entry(`${TODAY} 06:00:00`, '限制总仓位手数', undefined),         // an entry without an account counts
  ];

  test('only enabled rules (never the guard), with conditions and today\'s counts of the active account', () => {
    assert.deepEqual(S.rows(DEFS, SETTINGS, logs, TODAY, ACCOUNT), [
      { key: 'symbolFilter', label: '指定交易品种', cond: '—', count: 0, group: 'symbol' },
      { key: 'maxTotalLots', label: '限制总仓位手数', cond: '1 手', count: 1, group: 'position' },
      { key: 'maxSingleLots', label: '限制单笔手数', cond: '0.1 手', count: 2, group: 'position' },
      { key: 'maxDailyNetLoss', label: '限制当日净亏损金额', cond: '200 USD', count: 1, group: 'drawdown' },
      { key: 'stopOnFirstLoss', label: '首笔亏损禁止交易', cond: '开启', count: 0, group: 'freq' },
    ]);
  });

  test('values kept under `values` are read there', () => {
    const nested = { enabled: { maxSingleLots: true }, values: { maxSingleLots: 0.25 } };
    assert.equal(S.rows(DEFS, nested, [], TODAY, ACCOUNT)[0].cond, '0.25 手');
  });

  test('conditions by type', () => {
    const c = (type, v) => S.condition({ type }, v);
    assert.deepEqual(
      [c('symbols', ['XAUUSD', 'EURUSD']), c('time', '23:50'), c('minutes', 60), c('pips', 1000), c('percent', 2), c('count', 10)],
      ['XAUUSD,EURUSD', '23:50', '60 分钟', '1000 PIPS', '2 %', '10 笔']);
  });
});

describe('ranking and the hottest rule', () => {
  const rows = [
    { label: '限制总仓位手数', count: 1 }, { label: '限制单笔手数', count: 4 }, { label: '首笔亏损禁止交易', count: 0 },
    { label: '禁止隔夜持仓超长名称规则', count: 4 },
  ];
  test('highest first, rule order among equals, bars relative to the highest (at least 4 %), the highest marked', () => {
    const r = S.ranking(rows);
    assert.deepEqual(r.map((x) => [x.rank, x.label, x.pct, x.hot]), [
      [1, '限制单笔手数', 100, true], [2, '禁止隔夜持仓超长名称规则', 100, true], [3, '限制总仓位手数', 25, false], [4, '首笔亏损禁止交易', 4, false],
    ]);
    assert.equal(S.total(rows), 9);
  });
  test('among equal highest counts the first by label; leading 限制/禁止/最大 dropped, cut to 8 characters', () => {
    const hot = S.hottest(rows);
    assert.equal(hot.label, '禁止隔夜持仓超长名称规则', 'first by label (禁 sorts before 限), not first in rule order');
    assert.equal(hot.short, '隔夜持仓超长名称');
    assert.equal(hot.count, 4);
    assert.deepEqual(['限制单笔手数', '禁止隔夜持仓超长名称规则', '最大回撤', '首笔亏损禁止交易'].map(S.shortLabel),
      ['单笔手数', '隔夜持仓超长名称', '回撤', '首笔亏损禁止交易']);
    assert.equal(S.hottest([{ label: 'a', count: 0 }]), null);
  });
});

describe('pill and badge', () => {
  test('by engine state', () => {
    assert.deepEqual([S.pill(false, 'stopped').text, S.pill(true, 'stopped').text, S.pill(true, 'normal').text], ['未启用', '已停止', '运行中']);
    assert.deepEqual(S.badge(true, 3), { count: 3, title: '风控统计（引擎运行中 · 已开启 3 条规则）' });
    assert.deepEqual(S.badge(false, 3), { count: 0, title: '风控统计（已开启规则与今日触发次数）' });
  });
});

describe('geometry', () => {
  test('stored geometry: defaults, limits and pixel texts', () => {
    assert.deepEqual(S.readGeometry(null), { visible: false, left: null, top: null, width: 430, height: 520 });
    assert.deepEqual(S.readGeometry('{bad'), { visible: false, left: null, top: null, width: 430, height: 520 });
    assert.deepEqual(S.readGeometry(JSON.stringify({ visible: true, left: '12px', top: 'x', width: 9999, height: 10 })),
      { visible: true, left: '12px', top: null, width: 720, height: 420 });
  });
  test('first place left of the price axis, 180 from the top; size and place kept inside the chart', () => {
    assert.deepEqual(S.firstPosition(1200, 60, 430), { left: 694, top: 180 });
    assert.deepEqual(S.firstPosition(400, 60, 430), { left: 8, top: 180 });
    assert.deepEqual(S.clampSize(900, 900, 1000, 600), { width: 720, height: 576 });
    assert.deepEqual(S.clampSize(100, 100, 1000, 600), { width: 360, height: 420 });
    assert.deepEqual(S.clampPosition(900, -5, 430, 520, 1000, 600), { left: 570, top: 0 });
  });
});
