// The main window's side of pop-out windows against a fake window interface and a fake tile
// script: the six-window limit, which bus messages are answered (only from windows popped out here,
// each remote call once), the relayed trade entries, and closing on logout, on another account and
// when the chart window goes.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');

const plain = (v) => JSON.parse(JSON.stringify(v));
const flush = () => new Promise((r) => setTimeout(r, 0));

function setup({ account = 'MT5:s:1', positions, createFails = false } = {}) {
  const target = new EventTarget();
  const hold = { hidden: true };
  const toasts = [];
  const created = [];
  const closed = [];
  const focused = [];
  const emitted = [];
  const listeners = {};
  const openLabels = new Set(['main']);
  const native = {
    invoke: async () => ({}),
    window: {
      create: async (label, options) => {
        if (createFails) throw new Error('no display');
        created.push({ label, options }); openLabels.add(label); return label;
      },
      exists: async (label) => openLabels.has(label),
      focus: async (label) => { focused.push(label); },
      close: async (label) => { closed.push(label); openLabels.delete(label); },
      monitors: async () => [],
    },
    event: {
      emit: async (name, payload) => { emitted.push({ name, payload: plain(payload) }); },
      listen: async (name, fn) => { (listeners[name] = listeners[name] || []).push(fn); return () => {}; },
    },
  };
  const windows = [1, 2, 3, 4, 5, 6, 7, 8].map((n) => ({ id: 'w' + n, symbol: 'SYM' + n, timeframe: 'M5' }));
  const rows = new Map();
  const tileCalls = [];
  const w = loadWindow(['js/chart/popout-logic.js'], {
    addEventListener: target.addEventListener.bind(target),
    dispatchEvent: target.dispatchEvent.bind(target),
    CustomEvent, setTimeout, clearTimeout,
    __ZOLT_NATIVE__: native,
    document: { readyState: 'complete', body: { classList: { contains: () => false } }, getElementById: (id) => (id === 'chartPopoutHold' ? hold : null) },
  });
  const Z = w.ZOLT;
  let accountId = account;
  Z.define('chartTile', [], () => ({
    popRow: (id) => {
      const win = windows.find((x) => x.id === id);
      if (!win) return null;
      if (!rows.has(id)) rows.set(id, { id, symbol: win.symbol, timeframe: win.timeframe, candles: [{ time: 60, open: 1, high: 1, low: 1, close: 1 }], volumes: [], bid: 1, ask: 1.1, demo: false });
      return { ...rows.get(id) };
    },
    loadPopRow: async (id) => rows.get(id) || null,
    rowOf: (id) => (rows.has(id) ? { ...rows.get(id) } : null),
    releaseRow: (id) => { rows.delete(id); tileCalls.push(['release', id]); },
    refreshBoard: () => {},
    wantBars: (id) => tileCalls.push(['wantBars', id]),
    retargetRow: (id, s, tf) => tileCalls.push(['retarget', id, s, tf]),
    syncPopped: () => {},
    isTiled: () => false,
    activeTileId: () => null,
  }));
  Z.define('chartWindows', [], () => ({
    getWindows: () => windows.map((x) => ({ ...x })), getActiveWindowId: () => 'w1',
    patchWindow: (id, p) => {
      tileCalls.push(['patch', id, plain(p)]);
      const win = windows.find((x) => x.id === id);
      if (win && p.symbol) win.symbol = p.symbol;
      if (win && p.timeframe) win.timeframe = p.timeframe;
    },
  }));
  // The main cell as far as a dock sees it: the pair on screen, its stored books, the loads asked
  // for. Like the real cell, reloadActive loads the pair the cell already holds.
  const cell = { symbol: 'SYM1', timeframe: 'M5', books: new Map(), loads: [], fromBook: [], resized: 0 };
  Z.define('chart', [], () => ({
    showToast: (t) => toasts.push(String(t)), reloadMarks() {},
    reloadActive() { cell.loads.push([cell.symbol, cell.timeframe, 'w1']); },
    scheduleResize() { cell.resized += 1; },
    showCachedWindow(id) {
      const win = windows.find((x) => x.id === id);
      const b = cell.books.get(id);
      if (!win || !b || b.symbol !== win.symbol || b.timeframe !== win.timeframe) return false;
      cell.fromBook.push(id); cell.symbol = win.symbol; cell.timeframe = win.timeframe;
      return true;
    },
    loadChartData(symbol, timeframe, id) { cell.loads.push([symbol, timeframe, id]); cell.symbol = symbol; cell.timeframe = timeframe; return Promise.resolve(true); },
    getSymbol: () => cell.symbol, getTimeframe: () => cell.timeframe,
  }));
  Z.define('mt', [], () => ({ getAccountId: () => accountId, invoke: async () => ({}) }));
  Z.define('chartWorkspace', [], () => ({ cleanSymbol: (s) => String(s ?? '').trim().toUpperCase(), isTimeframe: (t) => ['M1', 'M5', 'H1'].includes(t) }));
  if (positions) Z.define('positions', [], () => positions);
  Z.define('risk', [], () => ({ getOpenBlockInfo: () => ({ blocked: false, status: 'normal' }) }));
  runInto(w, ['js/chart/popout.js']);
  const deliver = async (name, payload) => { for (const fn of listeners[name] || []) fn({ event: name, payload }); await flush(); await flush(); };
  const entries = [];
  target.addEventListener('zolt:trade-entry', (e) => entries.push(plain(e.detail)));
  return {
    P: Z.chartPopout, windows, rows, cell, toasts, created, closed, focused, emitted, deliver, hold, tileCalls, entries,
    fire: (name, detail) => target.dispatchEvent(new CustomEvent(name, { detail })),
    sent: (name) => emitted.filter((e) => e.name === name).map((e) => e.payload),
  };
}

test('six pop-outs at most; re-popping one of them focuses it and sends its snapshot again', async () => {
  const t = setup();
  for (const n of [1, 2, 3, 4, 5, 6]) assert.equal(await t.P.popout('w' + n), true, 'w' + n);
  assert.deepEqual(t.created.map((c) => c.label), ['chart-w1', 'chart-w2', 'chart-w3', 'chart-w4', 'chart-w5', 'chart-w6']);
  assert.equal(t.created[0].options.url, 'chart-popout.html?id=w1');
  assert.equal(await t.P.popout('w7'), false);
  assert.equal(t.toasts.at(-1), '分屏窗口已有 6 个');
  assert.equal(t.created.length, 6);
  assert.equal(t.rows.has('w7'), false, 'a refused window keeps no row');
  const snapshots = t.sent('chart-bus:snapshot').length;
  assert.equal(await t.P.popout('w3'), true);
  assert.deepEqual(t.focused, ['chart-w3']);
  assert.equal(t.created.length, 6, 'no second window');
  const snap = t.sent('chart-bus:snapshot').slice(snapshots);
  assert.deepEqual(snap.map((s) => [s.cellId, s.accountId, s.risk.blocked]), [['w3', 'MT5:s:1', false]]);
  assert.equal(t.hold.hidden, false, 'the active window w1 is popped out: the hold note covers the chart');
});

test('a window that does not open is not counted as popped out', async () => {
  const t = setup({ createFails: true });
  assert.equal(await t.P.popout('w1'), false);
  assert.equal(t.toasts.at(-1), '分屏窗口没有打开：no display');
  assert.deepEqual(plain(t.P.poppedIds()), []);
  assert.equal(t.rows.has('w1'), false);
  assert.equal(t.hold.hidden, true);
});

test('remote calls: only from a popped-out window, each id once, an allow-list of own functions', async () => {
  let closes = 0;
  const positions = {
    getAll: () => [{ ticket: 1, symbol: 'SYM1' }],
    closeAllOrdersAsync: async () => { closes++; return { closed: closes }; },
    reduceFiltered: async () => { throw new Error('boom'); },
    openPosition: () => 'must not run',
  };
  const t = setup({ positions });
  await t.P.popout('w1');
  const calls = [
    [{ id: 'a', cellId: 'w1', method: 'risk' }, { blocked: false, status: 'normal', accountId: 'MT5:s:1' }],
    [{ id: 'b', cellId: 'w1', method: 'getAll', args: [] }, [{ ticket: 1, symbol: 'SYM1' }]],
    [{ id: 'c', cellId: 'w1', method: 'closeAllOrdersAsync' }, { closed: 1 }],
    [{ id: 'c', cellId: 'w1', method: 'closeAllOrdersAsync' }, undefined],        // the same call delivered again
    [{ id: 'd', cellId: 'w1', method: 'reduceFiltered', args: [{}, 0.5] }, { error: 'boom' }],
    [{ id: 'e', cellId: 'w1', method: 'openPosition' }, { error: '不支持的调用' }],
    [{ id: 'f', cellId: 'w9', method: 'getAll' }, undefined],                     // not popped out here
    [{ cellId: 'w1', method: 'getAll' }, undefined],                              // no id
  ];
  for (const [msg, want] of calls) {
    const before = t.sent('chart-bus:rpc-result').length;
    await t.deliver('chart-bus:rpc', msg);
    const answers = t.sent('chart-bus:rpc-result').slice(before);
    if (want === undefined) assert.equal(answers.length, 0, JSON.stringify(msg));
    else assert.deepEqual(answers, [{ id: msg.id, result: want }], JSON.stringify(msg));
  }
  assert.equal(closes, 1, 'the close ran once');
});

test('bus commands: hello, a new timeframe, a relayed trade entry; nothing from unknown windows', async () => {
  const t = setup();
  await t.P.popout('w2');
  const snaps = () => t.sent('chart-bus:snapshot').length;
  let n = snaps();
  await t.deliver('chart-bus:hello', { cellId: 'w2' });
  assert.equal(snaps(), n + 1, 'hello with live bars: a snapshot');
  t.rows.get('w2').demo = true;
  n = snaps();
  await t.deliver('chart-bus:hello', { cellId: 'w2' });
  assert.equal(snaps(), n, 'no made-up bars go out');
  assert.deepEqual(t.tileCalls.at(-1), ['wantBars', 'w2']);
  await t.deliver('chart-bus:hello', { cellId: 'w5' });
  assert.equal(snaps(), n);

  await t.deliver('chart-bus:cmd', { cellId: 'w2', action: 'timeframe', timeframe: 'h1' });
  assert.deepEqual(plain(t.tileCalls.slice(-2)), [['retarget', 'w2', '', 'H1'], ['patch', 'w2', { timeframe: 'H1' }]]);
  const calls = t.tileCalls.length;
  await t.deliver('chart-bus:cmd', { cellId: 'w2', action: 'timeframe', timeframe: 'MN9' });
  await t.deliver('chart-bus:cmd', { cellId: 'w7', action: 'timeframe', timeframe: 'M1' });
  assert.equal(t.tileCalls.length, calls, 'a bad timeframe and an unknown window change nothing');

  await t.deliver('chart-bus:cmd', { cellId: 'w2', action: 'trade-entry', entry: { symbol: 'SYM2', side: 'BUY', volume: 0.1, ticket: 9, level: 'error', message: 'm'.repeat(250) } });
  await t.deliver('chart-bus:cmd', { cellId: 'w3', action: 'trade-entry', entry: { symbol: 'X' } });
  assert.equal(t.entries.length, 1);
  assert.deepEqual(t.entries[0], { symbol: 'SYM2', side: 'BUY', orderType: null, source: null, message: 'm'.repeat(200), volume: 0.1, price: null, ticket: 9 });
});

test('pop-outs close on logout, on another account and when their chart window goes', async () => {
  const cases = [
    ['logout', (t) => t.fire('zolt:mt-logout', null), ['chart-w1', 'chart-w2'], []],
    ['another account', (t) => t.fire('zolt:mt-login', { account: { accountId: 'MT5:s:2' } }), ['chart-w1', 'chart-w2'], []],
    ['the same account again', (t) => t.fire('zolt:mt-login', { account: { accountId: 'MT5:s:1' } }), [], ['w1', 'w2']],
    ['a removed window', (t) => { t.windows.splice(1, 1); t.fire('zolt:chart-windows', {}); }, ['chart-w2'], ['w1']],
    ['bye from the pop-out', (t) => t.deliver('chart-bus:bye', { cellId: 'w1' }), [], ['w2']],
  ];
  for (const [name, act, closedWant, left] of cases) {
    const t = setup();
    await t.P.popout('w1');
    await t.P.popout('w2');
    await act(t);
    await flush();
    assert.deepEqual(t.closed, closedWant, name);
    assert.deepEqual(t.sent('chart-bus:close').map((p) => p.cellId), closedWant.map((l) => l.slice('chart-'.length)), name);
    assert.deepEqual(plain(t.P.poppedIds()), left, name);
  }
});

test('a dock of the active window shows that window\'s own symbol and timeframe, not the pair the cell held', async () => {
  const cases = [
    { name: 'a symbol opened in the pop-out', cmd: { action: 'symbol', symbol: 'EURUSD' }, pair: ['EURUSD', 'M5'] },
    { name: 'a timeframe chosen in the pop-out', cmd: { action: 'timeframe', timeframe: 'H1' }, pair: ['SYM1', 'H1'] },
    { name: 'both at once', cmd: { action: 'symbol', symbol: 'EURUSD', timeframe: 'H1' }, pair: ['EURUSD', 'H1'] },
  ];
  for (const c of cases) {
    const t = setup();
    await t.P.popout('w1');
    await t.deliver('chart-bus:cmd', { cellId: 'w1', ...c.cmd });
    await t.deliver('chart-bus:cmd', { cellId: 'w1', action: 'dock' });
    assert.equal(t.P.isPoppedOut('w1'), false, c.name);
    const tab = t.windows.find((w) => w.id === 'w1');
    assert.deepEqual([tab.symbol, tab.timeframe], c.pair, `${c.name}: the tab`);
    assert.deepEqual([t.cell.symbol, t.cell.timeframe], c.pair, `${c.name}: the chart (and so the ticket)`);
    assert.deepEqual(t.cell.loads, [[...c.pair, 'w1']], `${c.name}: one load, of the window's own pair`);
  }
});

test('a dock shows the window\'s book when it holds exactly that pair; another window\'s dock only resizes', async () => {
  const t = setup();
  await t.P.popout('w1');
  t.cell.books.set('w1', { symbol: 'EURUSD', timeframe: 'M5' });
  await t.deliver('chart-bus:cmd', { cellId: 'w1', action: 'symbol', symbol: 'EURUSD' });
  await t.deliver('chart-bus:cmd', { cellId: 'w1', action: 'dock' });
  assert.deepEqual(t.cell.fromBook, ['w1']);
  assert.deepEqual(t.cell.loads, [], 'no load when the book is that pair');
  assert.deepEqual([t.cell.symbol, t.cell.timeframe], ['EURUSD', 'M5']);

  // A book of the old pair is not shown for the new one.
  const u = setup();
  await u.P.popout('w1');
  u.cell.books.set('w1', { symbol: 'SYM1', timeframe: 'M5' });
  await u.deliver('chart-bus:cmd', { cellId: 'w1', action: 'timeframe', timeframe: 'H1' });
  await u.deliver('chart-bus:cmd', { cellId: 'w1', action: 'dock' });
  assert.deepEqual(u.cell.fromBook, []);
  assert.deepEqual(u.cell.loads, [['SYM1', 'H1', 'w1']]);

  const v = setup();
  await v.P.popout('w2');
  await v.deliver('chart-bus:cmd', { cellId: 'w2', action: 'symbol', symbol: 'EURUSD' });
  await v.deliver('chart-bus:cmd', { cellId: 'w2', action: 'dock' });
  assert.deepEqual(v.cell.loads, [], 'the main chart stays on the active window');
  assert.deepEqual([v.cell.symbol, v.cell.resized > 0], ['SYM1', true]);
});
