// The risk page's decisions: what a save stores from the draft and the typed fields, the symbol
// tags, the log cards and filters, and the strip's texts.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

// Results come from the scripts' own context; compared here as plain data.
const plain = (v) => (v === undefined ? v : JSON.parse(JSON.stringify(v)));
const L = Object.fromEntries(Object.entries(loadScripts(['js/risk/risk-page-logic.js']).riskPageLogic)
  .map(([k, v]) => [k, typeof v === 'function' ? (...a) => plain(v(...a)) : v]));

// The rules as the engine describes them (only what the page reads).
const DEFS = [
  { key: 'symbolFilter', label: '指定交易品种', group: '品种过滤', groupCode: 'symbol', type: 'symbols' },
  { key: 'forceStopGuard', label: '强行停止守卫', group: '', groupCode: '', type: 'toggle' },
  { key: 'dailyForceCloseTime', label: '指定每日强平时间', group: '时间风控', groupCode: 'time', type: 'time' },
  { key: 'maxHoldMinutes', label: '持仓时长止损', group: '时间风控', groupCode: 'time', type: 'minutes' },
  { key: 'maxTotalLots', label: '限制总仓位手数', group: '仓位风控', groupCode: 'position', type: 'lots' },
  { key: 'maxSingleLoss', label: '限制单笔最大亏损金额', group: '单笔风控', groupCode: 'single', type: 'money' },
  { key: 'maxDailyNetLossPct', label: '限制当日净亏损比例', group: '回撤风控', groupCode: 'drawdown', type: 'percent' },
  { key: 'maxDailyTrades', label: '限制当日交易笔数', group: '频率风控', groupCode: 'freq', type: 'count' },
  { key: 'stopOnFirstLoss', label: '首笔亏损禁止交易', group: '频率风控', groupCode: 'freq', type: 'toggle' },
];
const FLAT = {
  enabled: { symbolFilter: false, maxTotalLots: true, maxDailyTrades: true, stopOnFirstLoss: false },
  symbolFilter: ['XAUUSD'], dailyForceCloseTime: '23:50', maxHoldMinutes: 60, maxTotalLots: 1,
  maxSingleLoss: 30, maxDailyNetLossPct: 2, maxDailyTrades: 10, version: 1,
};

describe('collectSettings: what a save stores', () => {
  // field texts as typed, the value expected for one key
  const cases = [
    ['a count of 0 stores 1', { maxDailyTrades: '0' }, 'maxDailyTrades', 1],
    ['a count is rounded', { maxDailyTrades: '2.6' }, 'maxDailyTrades', 3],
    ['minutes below 1 store 1', { maxHoldMinutes: '0.2' }, 'maxHoldMinutes', 1],
    ['negative lots store 0', { maxTotalLots: '-3' }, 'maxTotalLots', 0],
    ['lots keep their decimals', { maxTotalLots: '0.35' }, 'maxTotalLots', 0.35],
    ['negative money stores 0', { maxSingleLoss: '-1' }, 'maxSingleLoss', 0],
    ['non-numeric keeps the draft', { maxSingleLoss: 'abc' }, 'maxSingleLoss', 30],
    ['an emptied number keeps the draft', { maxDailyNetLossPct: '  ' }, 'maxDailyNetLossPct', 2],
    ['Infinity is not a number here', { maxTotalLots: 'Infinity' }, 'maxTotalLots', 1],
    ['an emptied close time keeps the previous', { dailyForceCloseTime: '' }, 'dailyForceCloseTime', '23:50'],
    ['a new close time is taken', { dailyForceCloseTime: '21:05' }, 'dailyForceCloseTime', '21:05'],
    ['a field not on the page keeps the draft', {}, 'maxHoldMinutes', 60],
  ];
  for (const [name, texts, key, want] of cases) {
    test(name, () => {
      const out = L.collectSettings(FLAT, texts, DEFS);
      assert.equal(out[key], want);
      assert.equal(out.version, 1);
    });
  }

  test('switches and tags come from the draft; the draft itself is not changed', () => {
    const draft = L.clone(FLAT);
    draft.enabled.symbolFilter = true;
    draft.symbolFilter = [' xauusd ', 'EURUSD', 'XAUUSD'];
    const before = JSON.stringify(draft);
    const out = L.collectSettings(draft, { maxDailyTrades: '0' }, DEFS);
    assert.deepEqual(out.symbolFilter, ['XAUUSD', 'EURUSD']);
    assert.equal(out.enabled.symbolFilter, true);
    assert.equal(out.enabled.stopOnFirstLoss, false);
    assert.equal(out.enabled.maxHoldMinutes, false, 'a rule without a flag is stored as off');
    assert.equal('forceStopGuard' in out.enabled, false, 'the guard has no switch');
    assert.equal(JSON.stringify(draft), before);
  });

  test('settings that keep their values under `values` are collected there', () => {
    const nested = { enabled: { maxDailyTrades: true }, values: { maxDailyTrades: 10, maxTotalLots: 1, dailyForceCloseTime: '23:50' }, version: 1 };
    const out = L.collectSettings(nested, { maxDailyTrades: '0', maxTotalLots: '-1', dailyForceCloseTime: '' }, DEFS);
    assert.deepEqual([out.values.maxDailyTrades, out.values.maxTotalLots, out.values.dailyForceCloseTime], [1, 0, '23:50']);
    assert.equal(out.maxDailyTrades, undefined);
  });
});

describe('symbol tags', () => {
  test('xauusd with blanks, added twice, gives one tag XAUUSD', () => {
    let list = [];
    const first = L.addSymbol(list, '  xauusd ');
    list = first.list;
    const second = L.addSymbol(list, 'xauusd  ');
    assert.deepEqual([first.added, second.added], [true, false]);
    assert.deepEqual(second.list, ['XAUUSD']);
  });
  test('blanks add nothing; a symbol is cut to 20 characters', () => {
    assert.deepEqual(L.addSymbol(['EURUSD'], '   '), { list: ['EURUSD'], added: false });
    assert.deepEqual(L.addSymbol([], 'a'.repeat(25)).list, ['A'.repeat(20)]);
  });
});

describe('rule groups', () => {
  test('six groups in page order without the guard; counts of rules on', () => {
    const full = [...DEFS,
      { key: 'maxSingleLots', group: '仓位风控', type: 'lots' }, { key: 'maxSingleLossPips', group: '单笔风控', type: 'pips' },
      { key: 'maxDailyNetLoss', group: '回撤风控', type: 'money' }, { key: 'equityProtect', group: '回撤风控', type: 'money' },
      { key: 'maxConsecutiveLosses', group: '频率风控', type: 'count' }];
    const groups = L.groupRules(full);
    assert.deepEqual(groups.map((g) => g.name), ['品种过滤', '时间风控', '仓位风控', '单笔风控', '频率风控', '回撤风控']);
    assert.equal(groups.flatMap((g) => g.rules).length, 13);
    const freq = groups.find((g) => g.code === 'freq');
    assert.equal(L.groupCount(freq, FLAT), '1/3 启用');
  });
  test('controls, steps and units by type', () => {
    const t = (type) => [L.controlOf({ type }), L.stepOf({ type }), L.unitOf({ type })];
    assert.deepEqual(t('lots'), ['number', '0.01', '手']);
    assert.deepEqual(t('percent'), ['number', '0.01', '%']);
    assert.deepEqual(t('pips'), ['number', '0.01', 'PIPS']);
    assert.deepEqual(t('money'), ['number', '1', 'USD']);
    assert.deepEqual(t('count'), ['number', '1', '笔']);
    assert.deepEqual(t('minutes'), ['number', '1', '分钟']);
    assert.deepEqual(t('time').slice(0, 1), ['time']);
    assert.deepEqual(t('symbols').slice(0, 1), ['symbols']);
    assert.deepEqual(t('toggle').slice(0, 1), ['none']);
  });
});

describe('the trigger log', () => {
  const today = '2026-12-16';
  const LOGS = [
    { time: '2026-12-16 10:05:00', rule: '限制当日净亏损金额', action: '强行停止', group: 'drawdown' },
    { time: '2026-12-16 09:00:00', rule: '净值保护风控', action: '禁止开仓', group: 'drawdown' },
    { time: '2026-12-16 08:00:00', rule: '限制单笔手数', action: '强平出场', group: 'position' },
    { time: '2026-12-15 23:59:59', rule: '限制单笔手数', action: '强平出场', group: 'position' },
    { time: '2026-12-15 20:00:00', rule: '手动恢复', action: '恢复操作', group: 'drawdown' },
    { time: '2026-12-15 19:00:00', rule: '手动恢复', action: '恢复交易', group: 'drawdown' },
  ];

  test('cards count all, today (by local date prefix) and by action; the newest is the first', () => {
    assert.deepEqual(L.logKpis(LOGS, today), {
      total: 6, today: 3, closes: 2, stops: 1, latest: { rule: '限制当日净亏损金额', time: '2026-12-16 10:05:00' },
    });
    assert.deepEqual(L.logKpis([], today), { total: 0, today: 0, closes: 0, stops: 0, latest: null });
  });

  test('filters', () => {
    const rules = (f) => L.filterLogs(LOGS, f).map((e) => e.action);
    assert.deepEqual(rules('all').length, 6);
    assert.deepEqual(rules('close'), ['强平出场', '强平出场']);
    assert.deepEqual(rules('stop'), ['强行停止', '禁止开仓']);
    assert.deepEqual(rules('recover'), ['恢复操作', '恢复交易']);
    assert.equal(L.emptyLogText('all'), '暂无风控触发记录');
    assert.equal(L.emptyLogText('close'), '当前筛选下无记录');
  });

  test('at most 200 rows; the tab shows 999+ above 999', () => {
    const many = Array.from({ length: 250 }, (_, i) => ({ time: today, rule: 'r', action: '强平出场', n: i }));
    assert.equal(L.filterLogs(many, 'close').length, 200);
    assert.equal(L.filterLogs(many, 'close')[0].n, 0, 'the newest are kept');
    assert.deepEqual([0, 999, 1000].map(L.tabCount), ['0', '999', '999+']);
  });
});

describe('the status strip', () => {
  test('login digits', () => {
    const cases = [
      ['5001001', 'MT5:Srv:5001001', '5001001'],
      ['demo', 'MT5:Srv:5001001', '5001001'],
      ['ab12c3', 'MT5:Srv:x', '123'],
      ['', '', '—'],
      [null, undefined, '—'],
    ];
    for (const [login, id, want] of cases) assert.equal(L.loginDigits(login, id), want, `${login} / ${id}`);
  });

  test('texts of a view, with and without day statistics', () => {
    const view = { accountId: 'MT5:S:42', login: '42', balance: 10000, equity: 9800.5, dayNet: -200.021, dayTrades: 3,
      openCount: 2, openLots: 0.5, triggerCount: 4, running: true };
    assert.deepEqual(L.stripTexts(view), {
      account: '42', balance: '10000.00', equity: '9800.50', dayNet: '-200.02', dayNetSign: -1, dayTrades: '3',
      positions: '2 / 0.50', triggers: '4', engine: '运行中',
    });
    const bare = L.stripTexts({ ...view, dayNet: null, dayTrades: null, running: false, equity: undefined });
    assert.deepEqual([bare.dayNet, bare.dayTrades, bare.engine, bare.equity], ['—', '—', '已停止', '—']);
    assert.equal(L.stripTexts({ ...view, dayNet: 12.3 }).dayNet, '+12.30');
    assert.equal(L.stripTexts({ ...view, dayNet: -0.001 }).dayNet, '0.00');
  });

  test('the foot', () => {
    assert.equal(L.footText({ savedAt: '', hasPassword: false }), '尚未设置风控密码 — 点击保存将先引导设置密码');
    assert.equal(L.footText({ savedAt: '', hasPassword: true }), '保存参数需输入风控密码');
    assert.equal(L.footText({ savedAt: '10:11:12', hasPassword: true }), '参数已生效 · 10:11:12');
  });
});
