// The sentiment sheet's refresh and live loop over fake services: live rows from bars and one
// quote round for all names, model rows without an account, and a refresh that went stale (a
// logout, a newer refresh, the sheet closed) that neither draws nor labels anything as live.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const plain = (v) => JSON.parse(JSON.stringify(v));
const DAY = 86400;
const NOW = 1000 * DAY + 3 * 3600;     // three hours into a day

function deferred() {
  let resolve;
  const promise = new Promise((r) => { resolve = r; });
  return { promise, resolve };
}
const settle = async () => { for (let i = 0; i < 20; i++) await new Promise((r) => setImmediate(r)); };

// symbols: the broker's list; bars(name, tf) -> bar list; mids: name -> mid; hold: keep bar reads waiting;
// quotesFail(nth request) -> true refuses that quote request.
function harness({ symbols = [], bars = () => [], mids = {}, connected = true, hold = false, quotesFail = () => false } = {}) {
  const Z = loadScripts(['js/bridge/symbols.js', 'js/market/sentiment-universe.js', 'js/market/sentiment-logic.js', 'js/market/sentiment-panel.js']);
  const waiting = [];
  const calls = { rates: [], quotes: [], subscribed: [], cancel: 0 };
  const mt = {
    connected,
    isConnected: () => mt.connected,
    getCachedSymbols: () => symbols.slice(),
    getSuffixInfo: () => ({ suffix: '', top: [] }),
    splitSymbolParts: (n) => Z.mtSymbols.splitSymbolParts(n),
    getRateOne(name, tf, count, opts) {
      calls.rates.push({ name, tf, count, light: !!(opts && opts.light) });
      const reply = { ok: true, data: { bars: bars(name, tf) } };
      if (!hold) return Promise.resolve(reply);
      const d = deferred();
      waiting.push(() => d.resolve(reply));
      return d.promise;
    },
    getSymbolQuotes(names) {
      calls.quotes.push(names.slice());
      if (quotesFail(calls.quotes.length)) return Promise.resolve({ ok: false, error: 'busy', data: { quotes: [] } });
      return Promise.resolve({ ok: true, data: { quotes: names.filter((n) => mids[n]).map((n) => ({ symbol: n, bid: mids[n], ask: mids[n] })) } });
    },
    ratesToCandles: (data) => ({ candles: data.bars.map((b) => ({ ...b })) }),
    barOpenTime: (s, tf) => Math.floor(s / ({ H4: 14400, D1: DAY }[tf] || DAY)) * ({ H4: 14400, D1: DAY }[tf] || DAY),
    cancelHeavy: () => { calls.cancel++; return Promise.resolve(); },
  };
  Z.mt = mt;
  const pushed = new Map();
  const badges = [];
  const view = {
    draws: 0,
    chrome: (state) => badges.push(state.badge),
    draw: () => { view.draws++; },
    clock: (text) => { view.clockText = text; },
  };
  const sheet = Z.sentiment.createSheet({
    mt, universe: Z.sentimentUniverse, logic: Z.sentimentLogic, view,
    pushHub: {
      subscribe: (names) => { calls.subscribed.push(names); return Promise.resolve(true); },
      isFresh: (n) => pushed.has(n),
      lastQuote: (n) => pushed.get(n) || null,
    },
    nowSec: () => NOW, localClock: () => new Date(2026, 0, 2, 9, 5, 7), specDigits: () => 0,
    chartBar: () => null, isVisible: () => true,
    timers: { setInterval: () => 1, clearInterval: () => {}, setTimeout: () => 2, clearTimeout: () => {} },
  });
  const release = () => { while (waiting.length) waiting.shift()(); };
  const row = (id) => sheet.state.rows.find((r) => r.id === id);
  return { sheet, mt, calls, badges, view, release, row, pushed, waiting };
}

const today = (open, high, low, close) => ({ time: 1000 * DAY, open, high, low, close });
const FX_LIST = ['EURUSD', 'GBPUSD', 'USDJPY', 'AUDUSD', 'NZDUSD', 'USDCAD', 'USDCHF', 'EURGBP', 'EURJPY', 'GBPJPY',
  'AUDJPY', 'EURAUD', 'EURCHF', 'EURCAD', 'GBPCHF', 'GBPAUD', 'AUDCAD', 'AUDCHF', 'AUDNZD', 'CADCHF', 'CADJPY',
  'CHFJPY', 'EURNZD', 'GBPCAD', 'GBPNZD', 'NZDCAD', 'NZDCHF', 'NZDJPY'];

describe('without an account', () => {
  test('model rows, badged as the model, the same numbers every time', async () => {
    const h = harness({ connected: false });
    h.sheet.setOpen(true);
    await h.sheet.refresh();
    assert.equal(h.sheet.state.source, 'model');
    assert.equal(h.badges.at(-1), 'model');
    assert.equal(h.sheet.state.rows.length, 28);
    const first = h.sheet.state.rows.map((r) => [r.id, r.dir, r.livePts, r.maxPts]);
    await h.sheet.refresh();
    assert.deepEqual(h.sheet.state.rows.map((r) => [r.id, r.dir, r.livePts, r.maxPts]), first);
    assert.equal(h.calls.rates.length, 0, 'no bridge reads');
    assert.equal(h.view.clockText, '更新 09:05:07');
  });
});

describe('with an account', () => {
  test('live rows from today\'s bar, and the mids "fetched in chunks of 20 with getSymbolQuotes"', async () => {
    const h = harness({
      symbols: [...FX_LIST, 'EURUSD.m'],
      bars: (name) => [today(1.1, 1.10831, 1.1, 1.105)].map((b) => (name.includes('JPY') ? { ...b, open: 150, high: 151, low: 149, close: 150.5 } : b)),
      mids: { EURUSD: 1.106, USDJPY: 150.5 * 1.15 },
    });
    h.sheet.setOpen(true);
    await h.sheet.refresh();
    assert.equal(h.sheet.state.source, 'live');
    assert.equal(h.badges.at(-1), 'live');
    assert.ok(h.badges.includes('loading'));
    assert.equal(h.sheet.state.rows.length, 29, 'EURUSD shows both broker variants');
    assert.ok(h.calls.rates.every((c) => c.tf === 'D1' && c.count === 48 && c.light));
    // 29 names: a request of 20 and one of 9 (then the first live tick asks again).
    assert.deepEqual(h.calls.quotes.slice(0, 2).map((q) => q.length), [20, 9]);
    assert.equal(new Set(h.calls.quotes.slice(0, 2).flat()).size, 29, 'every name asked once');
    const eur = h.row('EURUSD');
    assert.deepEqual([eur.dir, eur.livePts, eur.maxPts, eur.pullPct], ['up', 600, 831, 28]);
    // A quote 15 % off the bar is not this bar's price: the row keeps its bar.
    const jpy = h.row('USDJPY');
    assert.deepEqual([jpy.livePts, jpy.maxPts, jpy.last], [500, 1000, 150.5]);
    assert.deepEqual(h.row('EURUSD.m').livePts, 500);
    assert.equal(h.calls.subscribed.at(-1).length, 29);
  });

  test('30 names go out as requests of 20 and 10; a failed chunk is skipped and its rows keep their bars', async () => {
    const names = FX_LIST.concat(['EURUSD.m', 'GBPUSD.m']);
    const mids = Object.fromEntries(names.map((n) => [n, 1.103]));
    const h = harness({ symbols: names, bars: () => [today(1.1, 1.101, 1.099, 1.1)], mids, quotesFail: (n) => n === 1 });
    h.sheet.setOpen(true);
    await h.sheet.refresh();
    const [first, second] = h.calls.quotes;
    assert.deepEqual([first.length, second.length], [20, 10]);
    for (const name of first) assert.equal(h.row(name).last, 1.1, `${name}: its chunk failed, the bar's close stands`);
    for (const name of second) assert.equal(h.row(name).last, 1.103, `${name}: its chunk answered`);
    assert.equal(h.row(second.find((n) => !n.includes('JPY'))).livePts, 300, 'and moves by it');
  });

  test('a tick takes fresh push mids and asks the bridge for the rest', async () => {
    const h = harness({ symbols: ['EURUSD', 'GBPUSD'], bars: () => [today(1.1, 1.101, 1.099, 1.1)] });
    h.sheet.setOpen(true);
    await h.sheet.refresh();
    await settle();
    h.pushed.set('EURUSD', { symbol: 'EURUSD', mid: 1.103 });
    h.calls.quotes.length = 0;
    await h.sheet.tick();
    assert.deepEqual(plain(h.calls.quotes), [['GBPUSD']]);
    assert.deepEqual([h.row('EURUSD').livePts, h.row('EURUSD').maxPts, h.row('EURUSD').hi], [300, 300, 1.103]);
    h.pushed.set('EURUSD', { symbol: 'EURUSD', mid: 1.102 });
    await h.sheet.tick();
    assert.deepEqual([h.row('EURUSD').livePts, h.row('EURUSD').maxPts, h.row('EURUSD').pullPct], [200, 300, 33]);
  });

  test('W1 with only three daily bars uses the current daily bar', async () => {
    const h = harness({
      symbols: ['EURUSD'],
      bars: () => [{ time: 998 * DAY, open: 1, high: 2, low: 0.5, close: 1.5 }, { time: 999 * DAY, open: 1.5, high: 1.6, low: 1.4, close: 1.1 },
        today(1.1, 1.102, 1.099, 1.101)],
    });
    h.sheet.setOpen(true);
    await h.sheet.setTimeframe('W1');
    assert.ok(h.calls.rates.every((c) => c.tf === 'D1'));
    assert.deepEqual([h.row('EURUSD').livePts, h.row('EURUSD').maxPts], [100, 200]);
  });
});

describe('a refresh that went stale', () => {
  const setup = () => harness({ symbols: FX_LIST, bars: () => [today(1.1, 1.102, 1.099, 1.101)], hold: true });

  test('a logout mid-refresh leaves the model badge, never the live one', async () => {
    const h = setup();
    h.sheet.setOpen(true);
    const running = h.sheet.refresh();
    await settle();
    assert.equal(h.badges.at(-1), 'loading');
    h.mt.connected = false;
    await h.sheet.logout();
    const after = h.badges.length;
    h.release();
    await settle();
    h.release();
    await running;
    await settle();
    assert.equal(h.sheet.state.source, 'model');
    assert.equal(h.badges.at(-1), 'model');
    assert.ok(!h.badges.slice(after).includes('live'), 'nothing stale set the badge');
    assert.ok(h.sheet.state.rows.every((r) => !r.pending && r.livePts >= 8), 'model rows shown');
  });

  test('a newer refresh drops the older one\'s rows', async () => {
    const h = setup();
    h.sheet.setOpen(true);
    const first = h.sheet.refresh();
    await settle();
    const second = h.sheet.setCategory('metal');
    for (let i = 0; i < 12; i++) { h.release(); await settle(); }
    await Promise.all([first, second]);
    assert.equal(h.sheet.state.source, 'live');
    assert.deepEqual(plain(h.sheet.state.rows.map((r) => r.id)), ['XAUUSD', 'XAGUSD', 'XPTUSD', 'XPDUSD']);
  });

  test('closing mid-refresh draws nothing more and stops the bridge reads', async () => {
    const h = setup();
    h.sheet.setOpen(true);
    const running = h.sheet.refresh();
    await settle();
    h.sheet.leave();
    const draws = h.view.draws;
    const reads = h.calls.rates.length;
    for (let i = 0; i < 12; i++) { h.release(); await settle(); }
    await running;
    assert.equal(h.view.draws, draws);
    assert.equal(h.calls.rates.length, reads, 'no further bar reads once closed');
    assert.equal(h.calls.cancel, 1);
    assert.notEqual(h.sheet.state.source, 'live');
    assert.equal(h.calls.quotes.length, 0);
  });
});
