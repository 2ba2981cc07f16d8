// The expert-advisor view's process and log tabs, as logic over plain data: which instances are
// listed and in what order, the profit of each row's own positions, the power switch, durations,
// the removal question, and the log tab's day filter and paging.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts, loadWindow } = require('../support/load-scripts');
const { createWindow } = require('../support/dom');

const ZOLT = loadScripts(['js/ea/log.js', 'js/ea/ea-dom.js', 'js/ea/context.js', 'js/ea/ea-toolbox-log.js', 'js/ea/ea-toolbox-process.js'], { Date, Intl });
const P = ZOLT.eaToolboxProcess;
const V = ZOLT.eaToolboxLog;
const plain = (v) => JSON.parse(JSON.stringify(v));

const state = (eaId, status, extra = {}) => ({
  eaId, name: extra.name ?? eaId, status, type: 'expert', lastError: null, startedAt: 0,
  ctx: { symbol: 'XAUUSD', timeframe: 'M5', magic: 100, manifest: { name: eaId, symbol: 'XAUUSD', magic: 7 } },
  inputs: {}, ...extra,
});

describe('process rows', () => {
  test('live or carded instances only, ordered running, starting, error, stopping, others; by name within', () => {
    const states = [
      state('idle-plain', 'idle'),
      state('carded', 'idle', { name: '乙策略' }),
      state('stopping', 'stopping'),
      state('err', 'error', { lastError: 'OnInit 返回 INIT_FAILED' }),
      state('run-b', 'running', { name: 'Beta' }),
      state('starting', 'starting'),
      state('run-a', 'running', { name: 'Alpha' }),
      state('carded2', 'idle', { name: '甲策略' }),
    ];
    const rows = P.buildRows(states, {
      isAttached: (id) => id === 'carded' || id === 'carded2' || id === 'run-a',
      countLogs: (id) => (id === 'run-a' ? 3 : 0),
    });
    assert.deepEqual(plain(rows.map((r) => r.eaId)), ['run-a', 'run-b', 'starting', 'err', 'stopping', 'carded2', 'carded']);
    assert.equal(rows[0].logCount, 3);
    assert.equal(rows[0].attached, true);
  });

  const cases = [
    // what, state fields, expected row fields
    ['the Magic input wins', { inputs: { Magic: '2024' } }, { magic: 2024 }],
    ['else the context magic', {}, { magic: 100 }],
    ['else the manifest magic', { ctx: { symbol: 'EURUSD', manifest: { magic: 7 } } }, { magic: 7, symbol: 'EURUSD', timeframe: '—' }],
    ['a magic that is not a number is 0', { inputs: { Magic: 'abc' }, ctx: { magic: 'x', manifest: {} } }, { magic: 0 }],
    ['name falls back to the manifest, then the id', { name: '', ctx: { manifest: { name: 'From manifest' } } }, { name: 'From manifest', symbol: '—' }],
    ['symbol and timeframe fall back to the manifest', { ctx: { manifest: { symbol: 'BTCUSD', timeframe: 'H1' } } }, { symbol: 'BTCUSD', timeframe: 'H1' }],
  ];
  for (const [what, fields, expected] of cases) {
    test(what, () => {
      const row = P.buildRow({ ...state('x', 'running'), ...fields });
      for (const [k, v] of Object.entries(expected)) assert.equal(row[k], v, k);
    });
  }
});

describe('profit of a row', () => {
  const positions = [
    { symbol: 'XAUUSD.m', magic: 100, profit: 12.5 },
    { symbol: 'xauusd', magic: 100, profit: -2.25 },
    { symbol: 'XAUUSD', magic: 101, profit: 1000 },   // another magic
    { symbol: 'XAGUSD', magic: 100, profit: 500 },    // another symbol
    { symbol: '', magic: 100, profit: 300 },          // an empty side never matches
    { symbol: 'XAU', magic: 100, profit: 0.1 },       // a prefix of the row's symbol
  ];
  test('sums the positions of the same magic whose symbol matches', () => {
    assert.equal(P.profitOf(positions, 100, 'XAUUSD'), 10.35);
    // Two different suffixes are two different symbols.
    assert.equal(P.profitOf(positions, 100, 'XAUUSDc'), -2.15);
    assert.equal(P.profitOf(positions, 100, ''), 0);
    assert.equal(P.profitOf(null, 100, 'XAUUSD'), 0);
  });

  test('symbol match table', () => {
    const table = [['XAUUSD', 'xauusd.m', true], ['XAU/USD', 'XAUUSD', true], ['EURUSD', 'EURJPY', false], ['', '', false], ['X', '', false]];
    for (const [a, b, want] of table) assert.equal(P.symbolsMatch(a, b), want, `${a} ~ ${b}`);
  });

  test('row profit uses its magic and symbol; shown with sign and class', () => {
    const row = P.buildRow(state('x', 'running'), { positions });
    assert.equal(row.pnl, 10.35);
    assert.deepEqual(plain([P.profitView(10.35), P.profitView(-3), P.profitView(0)]),
      [{ text: '+10.35', cls: 'is-pos' }, { text: '-3.00', cls: 'is-neg' }, { text: '0.00', cls: 'is-flat' }]);
  });
});

describe('power switch, duration and removal text', () => {
  test('switch by status; the last error joins the hint; busy disables', () => {
    const row = (status, lastError = null) => ({ status, lastError });
    const view = (p) => [p.text, p.action, p.hint, p.disabled];
    assert.deepEqual(plain(view(P.powerOf(row('running')))), ['ON', 'stop', '点击关闭', false]);
    assert.deepEqual(plain(view(P.powerOf(row('error', 'OnInit 返回 INIT_FAILED')))), ['OFF', 'start', '点击开启 · OnInit 返回 INIT_FAILED', false]);
    assert.deepEqual(plain(view(P.powerOf(row('idle')))), ['OFF', 'start', '点击开启', false]);
    assert.equal(P.powerOf(row('starting')).disabled, true);
    assert.equal(P.powerOf(row('stopping')).text, '…');
    assert.equal(P.powerOf(row('running'), true).disabled, true);
  });

  test('duration: none before a start, then seconds, minutes, hours', () => {
    const fmt = (key, v) => `${key}:${JSON.stringify(v)}`;
    const start = 1_000_000;
    assert.equal(P.durationText({ startedAt: 0, status: 'running' }, start, fmt), '—');
    assert.equal(P.durationText({ startedAt: start, status: 'idle' }, start + 5000, fmt), '—');
    assert.equal(P.durationText({ startedAt: start, status: 'running' }, start + 5900, fmt), 'time.countdownS:{"s":5}');
    assert.equal(P.durationText({ startedAt: start, status: 'running' }, start + 65000, fmt), 'time.countdownMS:{"m":1,"s":5}');
    assert.equal(P.durationText({ startedAt: start, status: 'running' }, start + 3723000, fmt), 'time.countdownHMS:{"h":1,"m":2,"s":3}');
  });

  test('start time, removal question, tab label', () => {
    assert.equal(P.startText(new Date(2026, 0, 2, 3, 4, 5).getTime()), '2026-01-02 03:04:05');
    assert.equal(P.startText(0), '—');
    assert.equal(P.confirmText({ name: 'Dual', status: 'running' }), '确定删除 ZEA 进程「Dual」？\n运行中的策略会先停止。\n（策略本身保留，可重新加载）');
    assert.equal(P.confirmText({ name: 'Dual', status: 'idle' }), '确定删除 ZEA 进程「Dual」？\n（策略本身保留，可重新加载）');
    assert.equal(P.tabLabel('ZEA进程', 0), 'ZEA进程');
    assert.equal(P.tabLabel('ZEA进程', 3), 'ZEA进程 (3)');
  });
});

describe('log tab: filter and paging', () => {
  const entries = (n, from = 0) => Array.from({ length: n }, (_, i) => ({ ts: from + i, msg: 'm' + i }));

  test('250 entries: following shows page 3 of 3 with 50 rows; paging back stops following', () => {
    let st = { page: 1, following: true };
    let shown = V.pageOf(entries(250), st);
    assert.deepEqual([shown.page, shown.pages, shown.rows.length, shown.total], [3, 3, 50, 250]);
    assert.equal(shown.rows[0].msg, 'm200');

    st = V.stepPage(shown, -1);
    assert.deepEqual(plain(st), { page: 2, following: false });
    // New entries make a fourth page; the user stays where they paged to.
    shown = V.pageOf(entries(320), st);
    assert.deepEqual([shown.page, shown.pages, shown.rows[0].msg], [2, 4, 'm100']);
    // Paging forward onto the last page follows it again.
    st = V.stepPage({ page: 3, pages: 4 }, 1);
    assert.deepEqual(plain(st), { page: 4, following: true });
    assert.equal(V.pageOf(entries(450), st).page, 5);
  });

  test('paging stays within the pages; no entries is one empty page', () => {
    assert.deepEqual(plain(V.stepPage({ page: 1, pages: 3 }, -1)), { page: 1, following: false });
    const none = V.pageOf([], { page: 4, following: false });
    assert.deepEqual([none.page, none.pages, none.rows.length], [1, 1, 0]);
    assert.equal(V.pageOf(entries(150), { page: 9, following: false }).page, 2);
  });

  test('day filters count from local midnight', () => {
    const now = new Date(2026, 5, 10, 15, 30).getTime();
    const at = (d, h) => new Date(2026, 5, d, h).getTime();
    const list = [at(1, 12), at(3, 0), at(3, 1), at(9, 0), at(9, 23), at(10, 0), at(10, 15)].map((ts) => ({ ts }));
    const hours = (filter) => plain(V.filterEntries(list, filter, now).map((e) => [new Date(e.ts).getDate(), new Date(e.ts).getHours()]));
    assert.deepEqual(hours('today'), [[10, 0], [10, 15]]);
    assert.deepEqual(hours('yesterday'), [[9, 0], [9, 23]]);
    assert.deepEqual(hours('week'), [[3, 0], [3, 1], [9, 0], [9, 23], [10, 0], [10, 15]]);
    assert.equal(V.filterEntries(list, 'all', now).length, list.length);
  });

  test('level texts', () => {
    assert.deepEqual(['trace', 'debug', 'info', 'warn', 'error', 'odd'].map(V.levelText), ['跟踪', '调试', '信息', '警告', '错误', '信息']);
  });
});

describe('texts in the language in force', () => {
  // The real dictionary and lookup, in a window of their own.
  const i18n = loadWindow(['js/shell/i18n-dict.js', 'js/shell/i18n.js'], createWindow()).ZOLT.i18n;
  const Z = loadScripts(['js/ea/log.js', 'js/ea/ea-dom.js', 'js/ea/context.js', 'js/ea/ea-toolbox-log.js', 'js/ea/ea-toolbox-process.js'], { Date, Intl });
  Z.i18n = i18n;
  const texts = () => ({
    heads: plain(Z.eaToolboxProcess.heads()),
    types: ['expert', 'indicator', 'script'].map(Z.eaToolboxProcess.typeText),
    hints: [Z.eaToolboxProcess.powerOf({ status: 'running' }).hint, Z.eaToolboxProcess.powerOf({ status: 'error', lastError: 'x' }).hint],
    levels: ['trace', 'debug', 'info', 'warn', 'error', 'odd'].map(Z.eaToolboxLog.levelText),
    logHeads: plain(Z.eaToolboxLog.heads()),
    filters: plain(Z.eaToolboxLog.filterLabels()).map(([, label]) => label),
  });

  test('simplified Chinese: the view\'s own texts', () => {
    i18n.setLocale('zh-CN');
    assert.deepEqual(texts(), {
      heads: ['名称', 'Magic', '类型', '开关', '品种', '周期', '启动时间', '运行时长', '日志', '操作', '盈亏'],
      types: ['智能交易', '指标', '脚本'],
      hints: ['点击关闭', '点击开启 · x'],
      levels: ['跟踪', '调试', '信息', '警告', '错误', '信息'],
      logHeads: ['时间', '级别', '来源', '内容'],
      filters: ['全部', '今天', '昨天', '近7天'],
    });
  });

  test('English: every text with a key reads in English; texts without one stay as written', () => {
    i18n.setLocale('en');
    try {
      assert.deepEqual(texts(), {
        heads: ['Name', 'Magic', 'Type', '开关', 'Symbol', '周期', 'Started', 'Running for', 'Log', 'Action', 'Profit'],
        types: ['Expert', 'Indicator', 'Script'],
        hints: ['Click to switch off', 'Click to switch on · x'],
        levels: ['Trace', 'Debug', 'Info', 'Warning', 'Error', 'Info'],
        logHeads: ['Time', '级别', 'Source', 'Message'],
        filters: ['All', 'Today', 'Yesterday', 'Last 7 days'],
      });
    } finally {
      i18n.setLocale('zh-CN');
    }
  });
});
