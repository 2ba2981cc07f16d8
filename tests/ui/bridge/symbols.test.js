// The account's symbol list: name splitting, suffix learning, resolution of canonical and workspace
// names (aliases included), classification, the shared listing and the 30 s refresh.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');
const { createWindow } = require('../support/dom');
const { createFakeClock } = require('../support/fake-clock');

const plain = (v) => JSON.parse(JSON.stringify(v));
const ACCOUNT = 'MT4:ZoltSim-Demo4:4001001';

// A page with a stand-in bridge client whose mt_list_symbols answers from `lists` (one per call;
// the last repeats) or with a promise the test settles.
function page({ lists = [], connected = true, view = 'chart', clock = null, storage = {} } = {}) {
  const win = createWindow({ clock, storage });
  const ZOLT = loadScripts(['js/bridge/fields.js', 'js/bridge/candles.js', 'js/bridge/symbols.js'], win);
  const calls = [];
  const state = { accountId: connected ? ACCOUNT : '', connected, heavy: false, loginInFlight: false, view };
  let n = 0;
  ZOLT.mt = {
    getAccountId: () => state.accountId,
    isConnected: () => state.connected && !!state.accountId,
    isLoginInFlight: () => state.loginInFlight,
    isBridgeHeavy: () => state.heavy,
    invoke(cmd, args) {
      calls.push({ cmd, args: plain(args) });
      const next = lists[Math.min(n++, lists.length - 1)];
      if (typeof next === 'function') return next();
      if (next instanceof Error) return Promise.reject(next);
      return Promise.resolve({ ok: true, data: { symbols: next, fromAccount: true } });
    },
  };
  ZOLT.activity = { getActive: () => state.view };
  const events = [];
  win.addEventListener('zolt:suffix-detected', (e) => events.push(plain(e.detail)));
  return { ZOLT, S: ZOLT.mtSymbols, calls, state, events, win };
}

describe('splitSymbolParts', () => {
  const { S } = page();
  const cases = [
    ['EURUSDm', 'EURUSD', 'm'],
    ['XAUUSD.rc', 'XAUUSD', '.rc'],
    [' gbpusd.SC ', 'GBPUSD', '.sc'],
    ['EURUSD#pro', 'EURUSD', '#pro'],
    ['EURUSDPRO', 'EURUSD', 'pro'],
    ['EURUSDCASH', 'EURUSD', 'cash'],
    ['EURUSD', 'EURUSD', ''],
    ['USDM', 'USDM', ''],                 // too short to carry a suffix
    ['GOLDM', 'GOLDM', ''],               // the base would be shorter than six
    ['US500CASH', 'US500CASH', ''],
    ['.EURUSD', '.EURUSD', ''],           // a mark in first place does not split
    ['#AAPL', '#AAPL', ''],
    ['', '', ''],
    [null, '', ''],
  ];
  for (const [name, base, suffix] of cases) {
    test(`${JSON.stringify(name)} -> ${base} + ${suffix || '(none)'}`, () => {
      assert.deepEqual(plain(S.splitSymbolParts(name)), { base, suffix });
    });
  }
});

describe('suffix learning', () => {
  test('the most frequent suffix wins, ties by first appearance, at most five', () => {
    const { S } = page();
    const cases = [
      [['EURUSD', 'EURUSD.sc', 'GBPUSD.sc'], '.sc', [['.sc', 2]]],
      [['EURUSDm', 'GBPUSD.x', 'USDJPY.x', 'AUDUSDm'], 'm', [['m', 2], ['.x', 2]]],
      [['A1.a', 'A2.b', 'A3.c', 'A4.d', 'A5.e', 'A6.f', 'A7.f'], '.f', [['.f', 2], ['.a', 1], ['.b', 1], ['.c', 1], ['.d', 1]]],
      [['EURUSD', 'GOLD'], '', []],
    ];
    for (const [names, suffix, top] of cases) {
      const info = S.analyzeSuffixes(names);
      assert.equal(info.suffix, suffix, names.join());
      assert.deepEqual(plain(info.top), top.map(([s, count]) => ({ suffix: s, count })), names.join());
    }
  });

  test('a listing learns the suffix, stores the list, and announces only a change', async () => {
    const lists = [[' EURUSD ', 'EURUSD.sc', 'GBPUSD.sc', '', 'XAUUSD.sc', 'USDJPYm'], ['EURUSD.sc', 'GBPUSD.sc']];
    const { S, events, win } = page({ lists });
    await S.listSymbols({ force: true });
    assert.deepEqual(events, [{ suffix: '.sc', top: [{ suffix: '.sc', count: 3 }, { suffix: 'm', count: 1 }], count: 5 }]);
    assert.deepEqual(plain(S.getCachedSymbols()), ['EURUSD', 'EURUSD.sc', 'GBPUSD.sc', 'XAUUSD.sc', 'USDJPYm']);
    assert.deepEqual(JSON.parse(win.localStorage.getItem('zolt_mt_symbols')),
      { accountId: ACCOUNT, symbols: ['EURUSD', 'EURUSD.sc', 'GBPUSD.sc', 'XAUUSD.sc', 'USDJPYm'], fromAccount: true });
    await S.listSymbols({ force: true });
    assert.equal(events.length, 1, 'same suffix, no second event');
    assert.deepEqual(plain(S.getSuffixInfo()), { suffix: '.sc', top: [{ suffix: '.sc', count: 2 }] });
  });
});

describe('resolution', () => {
  async function withList(names) {
    const p = page({ lists: [names] });
    await p.S.listSymbols({ force: true });
    return p.S;
  }

  test('canonical names find the account symbol', async () => {
    const cases = [
      // list, asked, sent
      [['EURUSD', 'EURUSD.sc', 'GBPUSD.sc'], 'EURUSD', 'EURUSD.sc'],      // the dominant suffix beats the bare name
      [['EURUSD', 'EURUSD.sc', 'GBPUSD.sc'], 'gbpusd', 'GBPUSD.sc'],
      [['EURUSD', 'EURUSD.sc', 'GBPUSD.sc'], 'EURUSD.sc', 'EURUSD.sc'],
      [['EURUSDm', 'GBPUSDm', 'XAUUSDm'], 'EURUSD', 'EURUSDm'],
      [['EURUSDm', 'GBPUSDm', 'XAUUSDm'], 'eurusdM', 'EURUSDm'],
      [['EURUSDm', 'GBPUSDm', 'XAUUSDm'], 'AUDUSD', 'AUDUSD'],            // not listed: sent as given
      [['EURUSD.r', 'GBPUSD.r'], 'EURUSD.x', 'EURUSD.r'],                 // a foreign suffix falls back to the base
      [['EURUSD', 'GOLD'], ' NZDUSD ', 'NZDUSD'],                         // no suffix learned: as given
      [['EURUSD', 'GOLD'], 'gold', 'GOLD'],
    ];
    for (const [list, asked, sent] of cases) {
      assert.equal((await withList(list)).resolveSymbol(asked), sent, `${asked} in ${list.join()}`);
    }
    assert.equal(page().S.resolveSymbol(' EURUSD '), 'EURUSD', 'without a list the name is trimmed');
  });

  test('workspace names try aliases, then the base, then the learned suffix', async () => {
    const cases = [
      [['GOLD', 'SILVER', 'EURUSD'], 'XAUUSD', 'GOLD'],
      [['GOLD', 'SILVER', 'EURUSD'], 'XAGUSD', 'SILVER'],
      [['XAUUSDm', 'EURUSDm'], 'XAUUSD', 'XAUUSDm'],
      [['XAUUSD', 'GOLD'], 'XAUUSD', 'XAUUSD'],                           // the base first, the alias after
      [['EURUSD.r', 'GBPUSD.r'], 'USDCAD', 'USDCAD.r'],                   // unlisted: base + the learned suffix
      [['EURUSD', 'GBPUSD'], 'usdcad', 'USDCAD'],
    ];
    for (const [list, canonical, expected] of cases) {
      assert.equal((await withList(list)).resolveWorkspaceSymbol(canonical), expected, `${canonical} in ${list.join()}`);
    }
    assert.equal(page().S.resolveWorkspaceSymbol('XAUUSD'), 'XAUUSD', 'without a list');
  });

  test('a request lists first when nothing is held; a failed listing sends the name as given', async () => {
    const ok = page({ lists: [['EURUSDm']] });
    assert.equal(await ok.S.resolveSymbolForRequest('EURUSD'), 'EURUSDm');
    assert.equal(await ok.S.resolveSymbolForRequest('EURUSD'), 'EURUSDm');
    assert.equal(ok.calls.length, 1, 'a held list is not asked again');
    const failing = page({ lists: [new Error('账户会话未连接')] });
    assert.equal(await failing.S.resolveSymbolForRequest(' EURUSD '), 'EURUSD');
  });
});

describe('classifySymbol', () => {
  const { S } = page();
  const cases = [
    ['XAUUSD', 'metal'], ['GOLD.rc', 'metal'], ['xagusd', 'metal'],
    ['BTCUSD', 'crypto'], ['ETHUSDm', 'crypto'],
    ['US500', 'index'], ['NAS100', 'index'], ['GER40', 'index'], ['JP225', 'index'],
    ['USOIL', 'energy'], ['BRENT', 'energy'],
    ['AAPL', 'stock'], ['#TSLA', 'stock'],
    ['EURUSD', 'forex'], ['USDJPYm', 'forex'], ['USDX', 'forex'], ['AUDNZD', 'forex'],
  ];
  for (const [name, kind] of cases) test(`${name} -> ${kind}`, () => assert.equal(S.classifySymbol(name), kind));
});

describe('listing', () => {
  test('without an account it is refused and nothing is sent', async () => {
    const { S, calls } = page({ connected: false });
    await assert.rejects(S.listSymbols(), (e) => e.message === '未登录');
    assert.equal(calls.length, 0);
  });

  test('a held list answers at once; forced and plain callers share the listing in flight', async () => {
    let release;
    const { S, calls } = page({ lists: [() => new Promise((r) => { release = r; })] });
    const a = S.listSymbols({ force: true });
    const b = S.listSymbols();
    const c = S.listSymbols({ force: true });
    release({ ok: true, data: { Symbols: ['EURUSD'], from_account: true } });
    const replies = await Promise.all([a, b, c]);
    assert.equal(calls.length, 1);
    assert.deepEqual(calls[0], { cmd: 'mt_list_symbols', args: { request: { accountId: ACCOUNT } } });
    assert.ok(replies.every((r) => r === replies[0]));
    assert.deepEqual(plain(await S.listSymbols()), { ok: true, data: { symbols: ['EURUSD'], fromAccount: true } });
    assert.equal(calls.length, 1);
  });

  test('a reply that lands after the account changed does not become the new account\'s list', async () => {
    let release;
    const { S, state } = page({ lists: [() => new Promise((r) => { release = r; })] });
    const pending = S.listSymbols({ force: true });
    S.accountChanged();
    state.accountId = 'MT5:Other:1';
    release({ ok: true, data: { symbols: ['EURUSDm'] } });
    await pending;
    assert.deepEqual(plain(S.getCachedSymbols()), []);
    assert.equal(S.resolveSymbol('EURUSD'), 'EURUSD');
  });

  test('the stored list serves only its own account; the search list is built from it', () => {
    const stored = { zolt_mt_symbols: JSON.stringify({ accountId: ACCOUNT, symbols: ['EURUSDm', 'XAUUSDm'], fromAccount: true }) };
    const mine = page({ storage: stored });
    assert.deepEqual(plain(mine.S.getCachedSymbols()), ['EURUSDm', 'XAUUSDm']);
    assert.deepEqual(plain(mine.S.symbolsForSearch()), [
      { symbol: 'EURUSDm', name: 'EURUSDm', type: 'forex', price: 0, change: 0, pct: 0 },
      { symbol: 'XAUUSDm', name: 'XAUUSDm', type: 'metal', price: 0, change: 0, pct: 0 },
    ]);
    const other = page({ storage: stored });
    other.state.accountId = 'MT5:Other:1';
    assert.deepEqual(plain(other.S.getCachedSymbols()), []);
    assert.equal(other.S.symbolsForSearch(), null);
  });

  test('an account change drops the list and the learned suffix', async () => {
    const { S, win } = page({ lists: [['EURUSDm', 'GBPUSDm']] });
    await S.listSymbols({ force: true });
    S.accountChanged();
    assert.equal(S.resolveSymbol('EURUSD'), 'EURUSD');
    assert.deepEqual(plain(S.getSuffixInfo()), { suffix: '', top: [] });
    assert.equal(win.localStorage.getItem('zolt_symbol_suffix'), null);
  });
});

describe('refresh', () => {
  test('every 30 s in the chart and account views only, skipping busy, hidden and login rounds', async () => {
    const clock = createFakeClock();
    const { S, calls, state, win } = page({ lists: [['EURUSD']], clock });
    S.startRefresh();
    const round = async () => { const before = calls.length; await clock.advance(30000); return calls.length - before; };
    assert.equal(await round(), 1, 'chart view');
    state.view = 'account';
    assert.equal(await round(), 1, 'account view');
    state.view = 'history';
    assert.equal(await round(), 0, 'another view');
    state.view = 'chart';
    state.heavy = true;
    assert.equal(await round(), 0, 'heavy gate busy');
    state.heavy = false;
    state.loginInFlight = true;
    assert.equal(await round(), 0, 'login in flight');
    state.loginInFlight = false;
    // The page goes to the background and comes back: its own visibility getters return.
    for (const [k, v] of [['hidden', true], ['visibilityState', 'hidden']]) Object.defineProperty(win.document, k, { value: v, configurable: true });
    assert.equal(await round(), 0, 'document hidden');
    for (const k of ['hidden', 'visibilityState']) delete win.document[k];
    assert.equal(win.document.hidden, false);
    S.stopRefresh();
    assert.equal(await round(), 0, 'stopped');
    assert.equal(clock.pending(), 0);
  });
});
