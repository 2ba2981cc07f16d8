// The chart workspace against a stand-in chart cell and bridge client: tabs as text, switching
// with books, closing, the 16-window cap, the per-account saved list (never written before the
// account's own list is built), the build after login with the suffix, the warm-up's pause, and a
// full local storage that costs no other account anything.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');
const { createFakeClock } = require('../support/fake-clock');
const { quotaStorage } = require('../support/chart-docs-storage');

const plain = (v) => JSON.parse(JSON.stringify(v));
const ACCOUNT = 'MT4:ZoltSim-Demo4:4001001';
const LIST_KEY = (id) => 'zolt_chart_windows_v1:' + id;

function page({ storage = quotaStorage(), connected = true, suffix = 'm', bars = () => 300 } = {}) {
  const clock = createFakeClock();
  const win = createWindow({ clock });
  Object.defineProperty(win, 'localStorage', { value: storage, configurable: true });
  win.document.body.appendChild(el(win.document, 'div', { id: 'chartWindowTabs' }));
  const ZOLT = loadScripts(['js/chart/workspace.js', 'js/chart/local-docs.js', 'js/chart/window-scope.js', 'js/chart/windows.js'], win);
  const calls = [];
  const toasts = [];
  const books = new Map();
  const cell = { shown: null, source: 'mock', guest: true };
  const W = () => ZOLT.chartWindows;
  ZOLT.chart = {
    loadChartData(symbol, timeframe, id) {
      calls.push(`load ${id} ${symbol} ${timeframe}`);
      if (!mtState.connected) { cell.guest = true; return Promise.resolve(); }
      cell.shown = { symbol, timeframe };
      cell.source = 'live';
      return Promise.resolve();
    },
    showCachedWindow(id) {
      const w = W().activeWindow();
      const b = books.get(id);
      if (!b || !w || b.symbol !== w.symbol || b.timeframe !== w.timeframe) return false;
      calls.push(`cached ${id}`);
      cell.shown = { symbol: b.symbol, timeframe: b.timeframe };
      return true;
    },
    getBook: (id) => books.get(id) || null,
    storeBook: (id, book) => { books.set(id, book); },
    storeActiveBook() {
      const w = W().activeWindow();
      if (w && cell.shown && cell.shown.symbol === w.symbol && cell.shown.timeframe === w.timeframe) {
        books.set(w.id, { ...cell.shown, candles: [1, 2, 3], source: cell.source });
      }
    },
    dropBook: (id) => { books.delete(id); },
    dropAllBooks: () => { books.clear(); },
    isLoadBusy: () => false,
    firstLoadCount: () => 1000,
    ensureChart: () => true,
    pollQuoteNow() {}, subscribeWorkspacePushes() {}, restartQuoteTicker() {}, scheduleResize() {},
    candlesReadyFor: (s, tf) => !!cell.shown && cell.shown.symbol === s && cell.shown.timeframe === tf,
    getCandles: () => (cell.shown ? [{ time: 1 }] : []),
    getBarCount: () => (cell.shown ? 1 : 0),
    getVolumes: () => [],
    getSource: () => cell.source,
    isGuestMode: () => cell.guest,
    setGuestMode: (on) => { cell.guest = !!on; },
    showToast: (t) => toasts.push(t),
    getTimeframe: () => cell.shown?.timeframe || 'M5',
  };
  const mtState = { connected, id: connected ? ACCOUNT : '', suffix };
  const rate = [];
  ZOLT.mt = {
    getAccountId: () => mtState.id,
    isConnected: () => mtState.connected && !!mtState.id,
    isLoginInFlight: () => false,
    isBridgeHeavy: () => false,
    splitSymbolParts: (n) => ({ base: String(n).replace(/m$/, '').split('.')[0].toUpperCase() }),
    primeSymbolResolver: () => Promise.resolve({ suffix: mtState.suffix }),
    resolveWorkspaceSymbol: (b) => b + mtState.suffix,
    resolveSymbol: (n) => n,
    getSuffixInfo: () => ({ suffix: mtState.suffix, top: [] }),
    getRateOne(symbol, tf, count) {
      rate.push(`${symbol} ${tf} ${count}`);
      const n = bars(symbol);
      return n instanceof Error ? Promise.reject(n) : Promise.resolve({ ok: true, data: { closes: new Array(n).fill(1), resolved: symbol } });
    },
    ratesToCandles: (data) => ({ candles: data.closes.map((c, i) => ({ time: i })), volumes: [], resolved: data.resolved }),
  };
  ZOLT.activity = { getActive: () => 'chart' };
  const events = [];
  win.addEventListener('zolt:chart-windows', (e) => events.push(plain(e.detail)));
  win.addEventListener('zolt:workspace-ready', (e) => events.push({ ready: plain(e.detail) }));
  const tabs = () => [...win.document.getElementById('chartWindowTabs').children].map((t) =>
    `${t.getAttribute('data-window-id')}${t.classList.contains('is-active') ? '*' : ''} ${t.textContent}`);
  return { ZOLT, W, win, clock, calls, toasts, books, cell, mtState, rate, storage, events, tabs };
}

test('before a login: the four default tabs, XAUUSD active, nothing saved', async () => {
  const p = page({ connected: false });
  await p.clock.advance(1);
  assert.deepEqual(p.tabs(), ['w1 EURUSDM5×', 'w2 GBPUSDM15×', 'w3 USDJPYM5×', 'w4* XAUUSDM5×']);
  assert.equal(p.win.document.querySelector('.chart-window-tab').title, 'EURUSD · M5');
  assert.equal(p.win.document.querySelector('.chart-window-tab-close').getAttribute('aria-label'), '关闭 EURUSD');
  p.W().switchWindow('w1');
  assert.deepEqual(p.storage.keys(), [], 'no account: nothing saved');
  assert.equal(p.events.at(-1).activeId, 'w1');
});

test('the build after login resolves the suffix, restores the saved list and saves it; a symbol goes in as text', async () => {
  const saved = { activeId: 'w7', windows: [
    { id: 'w7', base: 'XAUUSD', symbol: 'XAUUSD', timeframe: 'H1' },
    { id: 'w2', base: '<b>EVIL</b>', symbol: '<b>EVIL</b>', timeframe: 'MN1' },
  ] };
  const p = page({ storage: quotaStorage({ [LIST_KEY(ACCOUNT)]: JSON.stringify(saved) }) });
  await p.clock.advance(1);
  // Before the build a click must not overwrite the saved workspace with the defaults.
  p.W().switchWindow('w1');
  assert.deepEqual(p.storage.json(LIST_KEY(ACCOUNT)).activeId, 'w7');

  assert.equal(await p.W().bootstrapWorkspaceWindows(false), true);
  assert.deepEqual(p.tabs(), ['w7* XAUUSDmH1×', 'w2 <B>EVIL</B>mM5×']);
  const tab = p.win.document.querySelectorAll('.chart-window-tab-symbol')[1];
  assert.equal(tab.children.length, 0, 'the stored name is text, not markup');
  assert.equal(p.calls.at(-1), 'load w7 XAUUSDm H1');
  const ready = p.events.find((e) => e.ready).ready;
  assert.deepEqual([ready.accountId, ready.suffix, ready.activeId], [ACCOUNT, 'm', 'w7']);
  assert.deepEqual(p.storage.json(LIST_KEY(ACCOUNT)).windows.map((w) => w.symbol), ['XAUUSDm', '<B>EVIL</B>m']);
  assert.equal(await p.W().bootstrapWorkspaceWindows(false), false, 'once per account');
  assert.ok(p.win.console.lines.some((l) => l.level === 'log' && l.text.startsWith('[chart] workspace bootstrap') && l.text.includes('XAUUSD→XAUUSDm H1')));
});

test('demonstration bars leave the build open; the next try builds again', async () => {
  const p = page();
  await p.clock.advance(1);
  p.ZOLT.chart.loadChartData = (s, tf, id) => { p.calls.push(`load ${id}`); p.cell.source = 'mock'; p.cell.shown = { symbol: s, timeframe: tf }; return Promise.resolve(); };
  assert.equal(await p.W().bootstrapWorkspaceWindows(false), true);
  assert.equal(await p.W().bootstrapWorkspaceWindows(false), true, 'not counted as built');
});

test('switch stores the book of the window left and shows a stored book at once; close moves to the neighbour', async () => {
  const p = page();
  await p.clock.advance(1);
  await p.W().bootstrapWorkspaceWindows(true);
  p.calls.length = 0;
  p.W().switchWindow('w1');                     // w4 (shown) -> its book is stored; w1 has none: load
  assert.deepEqual(p.calls, ['load w1 EURUSDm M5']);
  p.W().switchWindow('w4');
  assert.deepEqual(p.calls.slice(1), ['cached w4']);
  p.W().switchWindow('w4');
  assert.equal(p.calls.length, 2, 'already shown: only the tabs are re-rendered');

  p.W().closeWindow('w4');                      // active and last: the window now at its place is the last one
  assert.equal(p.W().getActiveWindowId(), 'w3');
  assert.equal(p.books.has('w4'), false, 'its book went with it');
  p.W().closeWindow('w1');
  assert.deepEqual(plain(p.W().getWindows().map((w) => w.id)), ['w2', 'w3']);
  assert.equal(p.W().getActiveWindowId(), 'w3');
  p.W().closeWindow('w2');
  assert.equal(p.W().closeWindow('w3'), false, 'the last window stays');
  assert.deepEqual(p.tabs(), ['w3* USDJPYmM5'], 'a single window has no close mark');
  assert.deepEqual(p.storage.json(LIST_KEY(ACCOUNT)).windows.map((w) => w.id), ['w3']);
});

test('sixteen windows: opening another closes the first that is not active and takes the next number', async () => {
  const p = page();
  await p.clock.advance(1);
  await p.W().bootstrapWorkspaceWindows(true);
  for (let i = 0; i < 12; i++) p.W().openSymbol('SYM' + i, 'M5');
  assert.equal(p.W().getWindows().length, 16);
  p.W().switchWindow('w1');
  p.W().closeWindow('w10');                     // a free number lower than the highest
  p.W().openSymbol('NEWONE', 'H1');
  p.W().switchWindow('w1');
  p.W().openSymbol('LAST', 'M1', { mode: 'new' });
  const list = p.W().getWindows();
  assert.equal(list.length, 16);
  assert.ok(list.some((w) => w.id === 'w1'), 'the active window was kept');
  assert.equal(list.some((w) => w.id === 'w2'), false, 'the first window that was not active closed');
  assert.deepEqual(plain(list.slice(-2).map((w) => `${w.id} ${w.symbol} ${w.timeframe}`)), ['w17 NEWONE H1', 'w18 LAST M1']);
  assert.equal(p.W().getActiveWindowId(), 'w18');
  assert.equal(p.toasts.at(-1), '已新开 LAST · M1，可再改周期');

  p.W().openSymbol('NEWONE', 'M15');            // open in another timeframe: that window changes
  assert.equal(p.W().getActiveWindowId(), 'w17');
  assert.equal(p.W().getWindows().find((w) => w.id === 'w17').timeframe, 'M15');
  p.W().openSymbol('GOLD', 'M5', { mode: 'replace' });
  assert.equal(p.W().getWindows().length, 16);
  assert.equal(p.W().activeWindow().symbol, 'GOLD');
  assert.equal(p.toasts.at(-1), 'GOLD 已换到当前窗口');
  assert.equal(p.W().openSymbol('  ', 'M5'), false);
});

test('warm-up: one window at a time after the active one; a failed window pauses 45 s', async () => {
  const p = page({ bars: (s) => (s === 'GBPUSDm' ? new Error('boom') : 300) });
  await p.clock.advance(1);
  await p.W().bootstrapWorkspaceWindows(true);
  p.cell.guest = false;
  p.W().scheduleWarmWindows(0);
  await p.clock.advance(4500 * 4);
  // Active w4: w1, then w2 (fails), then w3; w1 and w3 hold books now.
  assert.deepEqual(p.rate.slice(0, 3), ['EURUSDm M5 1000', 'GBPUSDm M15 1000', 'USDJPYm M5 1000']);
  assert.equal(p.books.get('w1').source, 'live');
  assert.equal(p.books.has('w2'), false);
  const asked = p.rate.length;
  await p.clock.advance(30000);
  p.W().scheduleWarmWindows(0);
  await p.clock.advance(100);
  assert.equal(p.rate.length, asked, 'nothing is asked while the failed window pauses and the others are filled');
  await p.clock.advance(15000);
  p.W().scheduleWarmWindows(0);
  await p.clock.advance(100);
  assert.deepEqual(p.rate.slice(asked), ['GBPUSDm M15 1000'], 'tried again after 45 s');
});

test('start-up after login: one start at a time, a soft call meanwhile only wakes the cell, the 5 s check retries demo bars', async () => {
  const p = page();
  let primes = 0;
  const wakes = [];
  p.ZOLT.mt.primeSymbolResolver = () => { primes += 1; return Promise.resolve({ suffix: 'm' }); };
  p.ZOLT.chart.pollQuoteNow = () => wakes.push('poll');
  p.ZOLT.chart.restartQuoteTicker = () => wakes.push('ticker');
  await p.clock.advance(1);
  assert.equal(p.W().ensureChartAfterLogin(), true);
  assert.equal(p.W().ensureChartAfterLogin(), false, 'already scheduled');
  assert.equal(p.W().ensureChartAfterLogin({ soft: true }), false);
  assert.deepEqual(wakes, ['poll', 'ticker'], 'the soft call only wakes the cell');
  await p.clock.advance(500);
  assert.equal(primes, 1, 'one build');
  assert.equal(p.cell.guest, false);
  assert.equal(p.calls.at(-1), 'load w4 XAUUSDm M5');

  // Live bars of the built account: a soft call does not start again.
  wakes.length = 0;
  assert.equal(p.W().ensureChartAfterLogin({ soft: true }), false);
  await p.clock.advance(500);
  assert.equal(primes, 1);

  // Demo bars on screen: the five-second check starts again; live bars stop it.
  p.cell.source = 'mock';
  await p.clock.advance(5000);
  assert.equal(primes, 2);
  await p.clock.advance(5000);
  assert.equal(primes, 2, 'the new start brought live bars');
});

test('a full storage is ignored: other accounts\' lists stay, no toast, and the workspace lives on in memory', async () => {
  const other = (at) => JSON.stringify({ activeId: 'w1', windows: [{ id: 'w1', base: 'X'.repeat(300), symbol: 'X', timeframe: 'M5' }], savedAt: at });
  const scope = JSON.stringify({ migrated: true, byId: { w1: { fibo: { v: 'y'.repeat(300) } } }, savedAt: 1 });
  const initial = { [LIST_KEY('old')]: other(1), [LIST_KEY('new')]: other(2), 'zolt_window_scope_v1:old': scope };
  const storage = quotaStorage(initial, 1100);
  const p = page({ storage });
  await p.clock.advance(1);
  await p.W().bootstrapWorkspaceWindows(true);
  p.W().switchWindow('w1');
  p.W().openSymbol('AUDUSDm', 'H1', { mode: 'new' });
  assert.deepEqual(storage.keys().sort(), Object.keys(initial).sort(), 'nothing removed, and this list could not be written');
  for (const key of Object.keys(initial)) assert.equal(storage.getItem(key), initial[key]);
  assert.deepEqual(p.toasts.filter((t) => t.includes('本地存储')), []);
  assert.deepEqual(plain(p.W().getWindows().map((w) => `${w.id} ${w.symbol} ${w.timeframe}`)),
    ['w1 EURUSDm M5', 'w2 GBPUSDm M15', 'w3 USDJPYm M5', 'w4 XAUUSDm M5', 'w5 AUDUSDm H1']);
  assert.equal(p.W().getActiveWindowId(), 'w5');
});
