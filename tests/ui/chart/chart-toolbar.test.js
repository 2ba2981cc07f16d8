// The chart toolbar's rules: the toast's tag, where the indicator and Fibonacci menus open, the
// indicator menu's rows (only for modules present) and its search, the tools tile mode refuses,
// the label of a tool nothing handles, and the symbol badge look read from storage.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const Z = loadScripts(['js/chart/toast-tags.js', 'js/chart/toolbar-logic.js']);
const T = Z.chartToolbarLogic;
const plain = (v) => JSON.parse(JSON.stringify(v));

test('toast tags, tested in order', () => {
  const cases = [
    ['已设置止损 2300', 'SL'], ['SL 已修改', 'SL'], ['SLOT 已加载', 'LD'], ['止盈已触发', 'TP'], ['TP: 2310', 'TP'],
    ['挂单已提交', 'ORD'], ['已移除 SMC', 'OUT'], ['已删除 😊', 'OUT'], ['撤销成功', 'OUT'],
    ['删除失败', 'OUT'], ['止损修改失败', 'SL'],
    ['行情失败（演示波形）: symbol not found', 'ERR'], ['订单被拒绝', 'ERR'], ['未能连接', 'ERR'],
    ['已加载 SMC', 'LD'], ['已放置 🔥 · 悬停可删除', 'LD'],
    // a hint on how to delete later is no deletion
    ['标注已添加 · 可拖动 · 选中后点删除', 'LD'], ['表情标记：点击图表放置 😊 · 悬停已标记可删除', 'SYS'], ['可删除失败', 'ERR'], ['已选择 😊，点击图表放置', 'LD'], ['标注已添加 · 可拖动', 'LD'],
    ['周期: W1', 'SYS'], ['', 'SYS'], [null, 'SYS'],
  ];
  for (const [text, want] of cases) assert.equal(Z.chartToastTags.tagOf(text), want, String(text));
});

describe('menu placement', () => {
  const view = { width: 1200, height: 800 };
  const btn = (left, top, h = 26) => ({ left, top, bottom: top + h, right: left + 26 });

  test('the indicator menu: width, left edge kept 8 px inside, down or up by the free space', () => {
    const cases = [
      // button, view, expected {left, top, width, height, down}
      ['room below', btn(100, 40), view, { left: 100, top: 70, width: 280, height: 520, down: true }],
      ['pushed left at the right edge', btn(1100, 40), view, { left: 912, top: 70, width: 280, height: 520, down: true }],
      ['below 220 free, more above: opens up', btn(100, 600), view, { left: 100, top: 76, width: 280, height: 520, down: false }],
      ['less than 220 below but more than above: down', btn(100, 150, 26), { width: 1200, height: 350 }, { left: 100, top: 180, width: 280, height: 162, down: true }],
      ['narrow window: width is the window less 16', btn(2, 40), { width: 200, height: 800 }, { left: 8, top: 70, width: 184, height: 520, down: true }],
      ['short free space up: height at least 160', btn(100, 200, 26), { width: 1200, height: 300 }, { left: 100, top: 8, width: 280, height: 188, down: false }],
    ];
    for (const [name, rect, v, want] of cases) assert.deepEqual(plain(T.placeIndicatorMenu(rect, v)), want, name);
  });

  test('the Fibonacci menu sits under its button, 210 px wide until measured', () => {
    assert.deepEqual(plain(T.placeUnder(btn(100, 40), view, 0)), { left: 100, top: 70 });
    assert.deepEqual(plain(T.placeUnder(btn(1100, 40), view, 0)), { left: 982, top: 70 });
    assert.deepEqual(plain(T.placeUnder(btn(1100, 40), view, 150)), { left: 1042, top: 70 });
    assert.deepEqual(plain(T.placeUnder(btn(0, 40), { width: 100, height: 800 }, 210)), { left: 8, top: 70 });
  });
});

describe('indicator menu rows', () => {
  const all = () => true;
  const keys = (rows) => rows.filter((r) => r.kind === 'option').map((r) => r.key);

  test('only entries whose module and toggle exist; classic keys only with the manager', () => {
    const only = (present) => (member, fn) => present.includes(`${member}.${fn}`);
    assert.deepEqual(plain(T.menuRows(only([]), null)), []);
    const rows = T.menuRows(only(['chartIndicators.toggleSmc', 'chartIndicators.toggleIct', 'chartIndicators.toggleSd']), { RSI: 'RSI', MACD: 'MACD', SESSION: '亚欧美盘时段' });
    assert.deepEqual(plain(rows.map((r) => r.kind === 'option' ? `${r.source}:${r.key}:${r.text}` : r.kind)), [
      'heading', 'module:SMC:SMC', 'module:ICT:ICT Concepts', 'module:SD:供给/需求区',
      // SESSION belongs to the session layer, never to the manager's retired drawing
      'sep', 'heading', 'classic:RSI:RSI', 'classic:MACD:MACD',
    ]);
    const withSignals = T.menuRows(only(['signals.togglePinbar', 'signals.togglePattern']), null);
    assert.deepEqual(plain(keys(withSignals)), ['PINBAR', 'ENGULF', 'DOJI', 'HAMMER', 'TSC', 'INOUT']);
  });

  test('every module entry names its toggle; pattern keys go to the toggle as its argument', () => {
    const rows = T.menuRows(all, null);
    assert.equal(keys(rows).length, 3 + 3 + 2 + 5 + 7 + 12);
    assert.deepEqual(plain(T.moduleEntry('SD')), { key: 'SD', label: '供给/需求区', module: 'chartIndicators', call: 'toggleSd', arg: false });
    assert.deepEqual(plain(T.moduleEntry('HNS')), { key: 'HNS', label: '头肩形态', module: 'vipPatterns', call: 'toggle', arg: true });
    assert.deepEqual(plain(T.moduleEntry('XRSI')), { key: 'XRSI', label: 'RSI 穿越箭头', module: 'signals', call: 'toggleArrow', arg: true });
    assert.equal(T.moduleEntry('RSI'), null);
  });

  test('search: text, title or key in any case; a heading or separator only over a shown option', () => {
    const rows = T.menuRows((m) => m === 'chartIndicators' || m === 'sessions', { RSI: 'RSI', BOLL: 'BOLL 布林带' });
    const shownKeys = (q) => {
      const { shown, empty } = T.filterRows(rows, q);
      return { rows: rows.map((r, i) => (shown[i] ? (r.kind === 'option' ? r.key : r.kind) : null)).filter(Boolean), empty };
    };
    assert.deepEqual(plain(shownKeys('')), { rows: plain(rows.map((r) => (r.kind === 'option' ? r.key : r.kind))), empty: false });
    assert.deepEqual(plain(shownKeys('boll')), { rows: ['heading', 'BOLL'], empty: false });
    assert.deepEqual(plain(shownKeys('布林')), { rows: ['heading', 'BOLL'], empty: false });
    // the key matches too: the title holds it for classic rows, the key itself for all
    assert.deepEqual(plain(shownKeys('sd')), { rows: ['heading', 'SD'], empty: false });
    assert.deepEqual(plain(shownKeys('  ICT ')), { rows: ['heading', 'ICT'], empty: false });
    assert.deepEqual(plain(shownKeys('session')), { rows: ['heading', 'SESSION'], empty: false });
    assert.deepEqual(plain(shownKeys('s')), { rows: ['heading', 'SMC', 'ICT', 'SD', 'sep', 'heading', 'RSI', 'sep', 'heading', 'SESSION'], empty: false });
    assert.deepEqual(plain(shownKeys('zzz')), { rows: [], empty: true });
  });
});

describe('tools', () => {
  test('tile mode refuses the tools that draw on the chart and the three menus', () => {
    for (const tool of ['freewrite', 'measure', 'cross-measure', 'channel', 'trade-assist', 'price-alert', 'overlay-datawin', 'fibo-menu', 'indicators', 'emoji']) {
      assert.equal(T.TILE_REFUSED.has(tool), true, tool);
    }
    for (const tool of ['tf-menu', 'trade', 'risk-stats', 'annotate', 'tile']) assert.equal(T.TILE_REFUSED.has(tool), false, tool);
  });

  test('a tool nothing handles says its label, from the dictionary when it has one', () => {
    const dict = { 'chart.tool.pnl': '盈亏卡片' };
    const t = (key, fallback) => dict[key] ?? fallback;
    assert.equal(T.comingSoon('overlay-pnl', t), '盈亏卡片 — coming soon');
    assert.equal(T.comingSoon('overlay-range', t), 'overlay-range — coming soon');
    assert.equal(T.comingSoon('laser', t), 'laser — coming soon');
  });

  test('the symbol badge look: opacity 0..100 rounded, a six-digit colour in lower case, defaults otherwise', () => {
    const cases = [
      [null, { opacity: 88, color: '#ffffff' }], [{}, { opacity: 88, color: '#ffffff' }],
      [{ opacity: 42.6, color: '#FFD54F' }, { opacity: 43, color: '#ffd54f' }],
      [{ opacity: '0', color: '#fff' }, { opacity: 0, color: '#ffffff' }],
      [{ opacity: 250, color: 'red' }, { opacity: 100, color: '#ffffff' }],
      [{ opacity: -5, color: '#12345g' }, { opacity: 0, color: '#ffffff' }],
      [{ opacity: 'abc', color: ' #00ff88 ' }, { opacity: 88, color: '#00ff88' }],
      [{ opacity: null }, { opacity: 88, color: '#ffffff' }],
    ];
    for (const [raw, want] of cases) assert.deepEqual(plain(T.badgeLook(raw)), want, JSON.stringify(raw));
  });
});
