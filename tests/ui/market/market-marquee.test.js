// The price strip: canonical names and aliases against an account's list, the absent set, the
// stored settings, the pause rule, quotes into items and their texts, the flash picks, and the
// module's list editing and refresh against a fake bridge client.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts, loadWindow, runInto } = require('../support/load-scripts');

const Z = loadScripts(['js/bridge/fields.js', 'js/bridge/symbols.js', 'js/bridge/price-terms.js', 'js/market/market-marquee-logic.js']);
const L = Z.marqueeLogic;
const split = Z.mtSymbols.splitSymbolParts;
const plain = (x) => JSON.parse(JSON.stringify(x));

describe('canonical names', () => {
  const cases = [
    // raw, with the client's splitter, without it
    [' xauusd.cd ', 'XAUUSD', 'XAUUSD'],
    ['eur usd', 'EURUSD', 'EURUSD'],
    ['EURUSDm', 'EURUSD', 'EURUSDM'],
    ['GOLD#', 'GOLD', 'GOLD'],
    ['US30.cash', 'US30', 'US30'],
    ['.hidden', 'HIDDEN', 'HIDDEN'],
    ['   ', '', ''],
    [null, '', ''],
  ];
  for (const [raw, withSplit, without] of cases) {
    test(`${JSON.stringify(raw)} is ${withSplit || 'empty'}`, () => {
      assert.equal(L.normalizeCanonical(raw, split), withSplit);
      assert.equal(L.normalizeCanonical(raw), without);
    });
  }
});

describe('matching against the account', () => {
  const cases = [
    // name, account list, state, broker name
    ['XAUUSD', [], 'unknown', ''],
    ['XAUUSD', ['EURUSD', 'GOLD'], 'listed', 'GOLD'],
    ['XAUUSD', ['GOLD.m', 'XAUUSD.m'], 'listed', 'GOLD.m'],
    ['XAUUSD', ['EURUSD.cd', 'XAUUSD.cd'], 'listed', 'XAUUSD.cd'],
    ['XAUUSD', ['EURUSD', 'XAGUSD'], 'absent', ''],
    ['XAGUSD', ['silver'], 'listed', 'silver'],
    ['BTCUSD', ['BTCUSDT'], 'listed', 'BTCUSDT'],
    ['ETHUSD', ['ETHUSDT'], 'listed', 'ETHUSDT'],
    ['USOIL', ['EURUSD', 'BRENT'], 'listed', 'BRENT'],
    ['EURUSD', ['EURUSDm'], 'listed', 'EURUSDm'],
    ['EURUSD', ['EURGBP'], 'absent', ''],
  ];
  for (const [name, list, state, broker] of cases) {
    test(`${name} in [${list}] is ${state}${broker ? ' as ' + broker : ''}`, () => {
      assert.deepEqual(plain(L.findListed(name, list, split)), { state, name: broker });
    });
  }

  test('the absent set follows the list: cleared while it is empty, defaults when nothing is configured', () => {
    assert.deepEqual([...L.nextAbsent(['XAUUSD', 'EURUSD'], [], split)], []);
    assert.deepEqual([...L.nextAbsent(['XAUUSD', 'EURUSD', 'NZDUSD'], ['EURUSD.m'], split)], ['XAUUSD', 'NZDUSD']);
    assert.equal(L.nextAbsent([], ['EURUSD'], split).size, L.DEFAULT_SYMBOLS.length - 1);
  });

  test('configured rows: the listed name, else the workspace resolver, else the plain one, else the name', () => {
    const absent = new Set(['NZDUSD']);
    const resolve = { workspace: (n) => (n === 'GBPUSD' ? 'GBPUSD.w' : ''), plain: (n) => (n === 'USDJPY' ? 'USDJPY.p' : '') };
    const rows = L.configuredRows(['XAUUSD', 'NZDUSD', 'GBPUSD', 'USDJPY', 'AUDUSD'], absent, [], split, resolve);
    assert.deepEqual(plain(rows), [
      { canonical: 'XAUUSD', live: 'XAUUSD' }, { canonical: 'GBPUSD', live: 'GBPUSD.w' },
      { canonical: 'USDJPY', live: 'USDJPY.p' }, { canonical: 'AUDUSD', live: 'AUDUSD' },
    ]);
    assert.deepEqual(plain(L.configuredRows(['XAUUSD'], new Set(), ['GOLD'], split, resolve)), [{ canonical: 'XAUUSD', live: 'GOLD' }]);
  });
});

describe('stored settings', () => {
  const cases = [
    ['nothing stored', null, true, L.DEFAULT_SYMBOLS],
    ['unreadable', '{oops', true, L.DEFAULT_SYMBOLS],
    ['not an object', '[1,2]', true, L.DEFAULT_SYMBOLS],
    ['an empty list', '{"version":1,"scroll":false,"symbols":[]}', false, L.DEFAULT_SYMBOLS],
    ['normalised and de-duplicated', '{"scroll":"no","symbols":[" eurusd.m","EURUSD","gold",""]}', true, ['EURUSD', 'GOLD']],
  ];
  for (const [name, text, scroll, symbols] of cases) {
    test(name, () => assert.deepEqual(plain(L.readSettings(text, split)), { version: 1, scroll, symbols: [...symbols] }));
  }
  test('there are twelve defaults, gold first', () => {
    assert.equal(L.DEFAULT_SYMBOLS.length, 12);
    assert.equal(L.DEFAULT_SYMBOLS[0], 'XAUUSD');
    assert.equal(L.DEFAULT_SYMBOLS[11], 'BTCUSD');
  });
});

describe('pause rule', () => {
  const cases = [
    [{}, false], [{ activeView: 'chart' }, false], [{ activeView: null }, false],
    [{ activeView: 'news' }, true], [{ activeView: 'clocks' }, true], [{ hidden: true }, true],
    [{ heavy: true }, true], [{ loginInFlight: true }, true],
  ];
  for (const [state, want] of cases) test(`${JSON.stringify(state)} pauses: ${want}`, () => assert.equal(L.paused(state), want));
});

describe('quotes into items', () => {
  test('matched by resolved name, by symbol, or by a resolved name that begins with the canonical one', () => {
    const quotes = [{ symbol: 'gold', resolved: 'GOLD', mid: 2000 }, { symbol: 'EURUSD.x', bid: 1.1, ask: 1.1002 },
      { symbol: 'ask', resolved: 'USDJPY.pro', mid: 150 }];
    const index = L.indexQuotes(quotes);
    assert.equal(L.matchQuote({ canonical: 'XAUUSD', live: 'gold' }, index, quotes), quotes[0]);
    assert.equal(L.matchQuote({ canonical: 'EURUSD', live: 'eurusd.x' }, index, quotes), quotes[1]);
    assert.equal(L.matchQuote({ canonical: 'USDJPY', live: 'USDJPY' }, index, quotes), quotes[2]);
    assert.equal(L.matchQuote({ canonical: 'GBPUSD', live: 'GBPUSD' }, index, quotes), null);
  });

  test('the first mid is the reference; a mid that is not positive draws nothing', () => {
    const refs = new Map();
    const row = { canonical: 'XAUUSD', live: 'GOLD' };
    assert.deepEqual(plain(L.quoteToItem({ resolved: 'GOLD', mid: 2000 }, row, refs)),
      { canonical: 'XAUUSD', symbol: 'GOLD', price: 2000, change: 0, pct: 0 });
    const later = L.quoteToItem({ bid: 2009, ask: 2011 }, row, refs);
    assert.equal(later.symbol, 'GOLD');
    assert.equal(later.change, 10);
    assert.equal(later.pct, 0.5);
    assert.equal(L.quoteToItem({ bid: 0, ask: 2011 }, row, refs), null);
    assert.equal(refs.get('XAUUSD'), 2000);
  });

  const prices = [
    // price, name, text
    [0, 'EURUSD', '—'], [-1, 'EURUSD', '—'], [1.234567, 'EURUSD', '1.23457'], [151.2346, 'USDJPY', '151.235'],
    [2345.678, 'GOLD', '2345.68'], [65000.54, 'BTCUSD', '65000.5'],
  ];
  for (const [price, name, want] of prices) {
    test(`price ${price} of ${name} reads ${want}`, () => assert.equal(L.priceText(price, name, Z.priceSpec), want));
  }
  test('without the price figures the decimals come from the name', () => {
    const cases = [['USDJPY', 3], ['GOLD', 2], ['XAGUSD', 3], ['SILVER', 3], ['ETHUSD', 1], ['US500', 1], ['USOIL', 1], ['EURUSD', 5]];
    for (const [name, d] of cases) assert.equal(L.digitsByName(name), d, name);
    assert.equal(L.priceText(1.5, 'GBPJPY', null), '1.500');
  });

  const changes = [
    // change, pct, name, terms, text, up
    [0, 0, 'EURUSD', Z.priceSpec, '▲ +0.0 (+0.00%)', true],
    [0.00123, 0.1118, 'EURUSD', Z.priceSpec, '▲ +12.3 (+0.11%)', true],
    [-0.25, -0.0125, 'XAUUSD', Z.priceSpec, '▼ -25.0 (-0.01%)', false],
    [-0.0123, -0.5, 'EURUSD', null, '▼ -0.01230 (-0.50%)', false],
    [1.5, 0.1, 'XAUUSD', null, '▲ +1.50 (+0.10%)', true],
  ];
  for (const [change, pct, name, terms, text, up] of changes) {
    test(`change ${change} of ${name} reads ${text}`, () => assert.deepEqual(plain(L.changeText(change, pct, name, terms)), { text, up }));
  }
});

describe('flash and scroll', () => {
  test('box count: 3 to 6, from the pool, else the configured count, else 6', () => {
    const cases = [[0, 0, 6], [0, 2, 3], [0, 12, 6], [1, 12, 3], [4, 12, 4], [9, 2, 6]];
    for (const [pool, configured, n] of cases) assert.equal(L.flashCount(pool, configured), n, `${pool}/${configured}`);
  });

  test('picks avoid a symbol already shown while the pool allows it', () => {
    const pool = ['A', 'B', 'C'].map((canonical) => ({ canonical }));
    let i = 0;
    const seq = [0, 0, 0, 0.5, 0.5, 0.9];        // repeats are drawn again
    const picks = L.flashPicks(pool, 3, () => seq[i++ % seq.length]);
    assert.deepEqual(plain(picks.map((p) => p.canonical)), ['A', 'B', 'C']);
    assert.equal(L.flashPicks(pool.slice(0, 1), 3, () => 0).length, 3);   // a short pool repeats
    assert.equal(L.flashPicks([], 3).length, 0);
  });

  test('delays and durations', () => {
    assert.equal(L.flashDelay(() => 0), 5000);
    assert.equal(L.flashDelay(() => 0.99999), 9999);
    assert.equal(L.scrollSeconds(480), 30);
    assert.equal(L.scrollSeconds(4800), 100);
  });
});

// The module against a fake bridge client, without a document.
const settle = () => new Promise((resolve) => setImmediate(resolve));
function loadModule({ symbols = [], quotes = () => ({ ok: true, data: { quotes: [] } }), fresh = {} } = {}) {
  const store = new Map();
  const events = [];
  const win = loadWindow(['js/bridge/fields.js', 'js/bridge/symbols.js', 'js/bridge/price-terms.js'], {
    localStorage: { getItem: (k) => (store.has(k) ? store.get(k) : null), setItem: (k, v) => store.set(k, String(v)) },
    CustomEvent: class { constructor(type, init) { this.type = type; this.detail = init && init.detail; } },
    dispatchEvent: (e) => { events.push(e); return true; },
    addEventListener: () => {},
  });
  const ZOLT = win.ZOLT;
  const asked = [];
  const split = ZOLT.mtSymbols.splitSymbolParts;
  ZOLT.mt = {
    splitSymbolParts: split,
    getCachedSymbols: () => symbols.slice(),
    resolveWorkspaceSymbol: () => '', resolveSymbol: (n) => n,
    isConnected: () => true, isBridgeHeavy: () => false, isLoginInFlight: () => false,
    getSymbolQuotesAll: async (names) => { asked.push(names.slice()); return quotes(names); },
    getSymbolQuotes: async () => { throw new Error('the strip must ask in batches'); },
  };
  ZOLT.pushHub = { subscribe: () => {}, isFresh: (n) => !!fresh[n], lastQuote: (n) => fresh[n] || null };
  ZOLT.platformTime = { syncFromTs: () => true };
  ZOLT.activity = { getActive: () => 'chart' };
  ZOLT.i18n = { t: (k, f) => f };
  ZOLT.selectSymbol = () => true;
  runInto(win, ['js/market/market-marquee-logic.js', 'js/market/market-marquee.js']);
  return { M: ZOLT.marquee, ZOLT, store, events, asked };
}

describe('the strip module', () => {
  test('is the same member under both names', () => {
    const { ZOLT } = loadModule();
    assert.equal(ZOLT.marquee, ZOLT.marketMarquee);
  });

  test('list editing: canonical, duplicate, invalid, remove to defaults; each save is stored and announced', async () => {
    const { M, store, events } = loadModule();
    assert.equal(M.getSettings().symbols.length, 12);
    assert.deepEqual(plain(M.setSymbols(['EURUSD'])).symbols, ['EURUSD']);
    const added = M.addSymbol('  xauusd.cd ');
    assert.equal(added.ok, true);
    assert.deepEqual(plain(added.settings.symbols), ['EURUSD', 'XAUUSD']);
    assert.deepEqual(plain(M.addSymbol('XAUUSD.m')), { ok: false, error: 'duplicate', settings: { version: 1, scroll: true, symbols: ['EURUSD', 'XAUUSD'] } });
    assert.deepEqual(plain(M.addSymbol('   ')), { ok: false, error: 'invalid' });
    M.removeSymbol('eurusd');
    M.removeSymbol('XAUUSD');
    assert.deepEqual(plain(M.getSettings().symbols), plain(M.DEFAULT_SYMBOLS));
    M.setScroll(false);
    assert.deepEqual(JSON.parse(store.get('zolt_marquee_settings_v1')), { version: 1, scroll: false, symbols: plain(M.DEFAULT_SYMBOLS) });
    const told = events.filter((e) => e.type === 'zolt:marquee-settings');
    assert.equal(told.length, 5);
    assert.equal(told.at(-1).detail.scroll, false);
    M.resetDefaults();
    assert.equal(M.getSettings().scroll, true);
    M.DEFAULT_SYMBOLS.push('X');                       // a copy each time
    assert.equal(M.DEFAULT_SYMBOLS.length, 12);
  });

  test('GOLD stands in for XAUUSD; a name the account lacks is hidden and marked absent', async () => {
    const { M } = loadModule({
      symbols: ['EURUSD', 'GOLD'],
      quotes: (names) => ({ ok: true, data: { quotes: names.map((n) => ({ symbol: n, resolved: n, bid: 2000, ask: 2002, ts: 1 })) } }),
    });
    M.setSymbols(['XAUUSD', 'XAGUSD', 'EURUSD']);
    await settle();
    assert.deepEqual(plain(M.mappedPreview()), [
      { canonical: 'XAUUSD', resolved: 'GOLD', absent: false },
      { canonical: 'XAGUSD', resolved: '', absent: true },
      { canonical: 'EURUSD', resolved: 'EURUSD', absent: false },
    ]);
    assert.equal(M.isAbsent('xagusd.m'), true);
    assert.equal(M.isAbsent('XAUUSD'), false);
    assert.deepEqual(plain(M.quotes().map((q) => [q.canonical, q.symbol, q.price])), [['XAUUSD', 'GOLD', 2001], ['EURUSD', 'EURUSD', 2001]]);
  });

  test('a second refreshLive() made while one runs adds no quote request and answers false', async () => {
    let release;
    const gate = new Promise((r) => { release = r; });
    const answer = (names) => ({ ok: true, data: { quotes: names.map((n) => ({ symbol: n, resolved: n, bid: 1, ask: 1.0002 })) } });
    let calls = 0;
    const { M, asked } = loadModule({ symbols: ['EURUSD', 'GBPUSD'], quotes: (names) => (++calls === 1 ? gate.then(() => answer(names)) : answer(names)) });
    M.setSymbols(['EURUSD']);                      // its own refresh is now waiting for the broker
    await settle();
    assert.equal(await M.refreshLive(), false, 'the overlapping call is dropped');
    M.setSymbols(['EURUSD', 'GBPUSD']);            // a save meets the running refresh the same way
    release();
    for (let i = 0; i < 5; i++) await settle();
    assert.deepEqual(plain(asked), [['EURUSD']]);
    // The next refresh, once the running one has ended, asks for the new list.
    assert.equal(await M.refreshLive(), true);
    assert.deepEqual(plain(asked), [['EURUSD'], ['EURUSD', 'GBPUSD']]);
    assert.deepEqual(plain(M.quotes().map((q) => q.canonical)), ['EURUSD', 'GBPUSD']);
  });

  test('nothing is asked for while another view is in front or a login is under way', async () => {
    const { M, ZOLT, asked } = loadModule();
    let view = 'news', login = false;
    ZOLT.activity = { getActive: () => view };
    ZOLT.mt.isLoginInFlight = () => login;
    M.setSymbols(['EURUSD']);
    await settle();
    assert.equal(await M.refreshLive(), false);
    view = 'chart'; login = true;
    assert.equal(await M.refreshLive(), false);
    assert.equal(asked.length, 0);
    login = false;
    await M.refreshLive();
    assert.equal(asked.length, 1);
  });

  test('more than 24 names are all asked for in one batched call and all drawn', async () => {
    const names = Array.from({ length: 30 }, (_, i) => `S${String(i).padStart(2, '0')}USD`);
    const { M, asked } = loadModule({
      quotes: (list) => ({ ok: true, data: { quotes: list.map((n, i) => ({ symbol: n, mid: 1 + i })) } }),
    });
    M.setSymbols(names);
    await settle();
    assert.deepEqual(plain(asked.at(-1)), names);
    assert.equal(M.quotes().length, 30);
  });

  test('push-fed rows are not asked for; a name that does not come back waits 60 s; a failed call blocks all', async () => {
    let reply = (list) => ({ ok: true, data: { quotes: list.filter((n) => n !== 'GBPUSD').map((n) => ({ symbol: n, mid: 1.2 })) } });
    const fresh = { EURUSD: { symbol: 'EURUSD', resolved: 'EURUSD', mid: 1.1 } };
    const { M, asked } = loadModule({ quotes: (l) => reply(l), fresh });
    M.setSymbols(['EURUSD', 'GBPUSD', 'AUDUSD']);             // a save refreshes by itself
    await settle();
    assert.deepEqual(plain(asked.at(-1)), ['GBPUSD', 'AUDUSD']);
    assert.deepEqual(plain(M.quotes().map((q) => q.canonical)), ['EURUSD', 'AUDUSD']);
    const before = asked.length;
    assert.equal(await M.refreshLive(), true);
    assert.deepEqual(plain(asked.slice(before).flat()), ['AUDUSD']);
    reply = () => ({ ok: false, error: 'down', data: { quotes: [] } });
    await M.refreshLive();
    const after = asked.length;
    await M.refreshLive();
    assert.equal(asked.length, after, 'every name is blocked after a failed call');
  });
});

// The strip in a page: what it draws at load, before any price.
describe('the strip at load', () => {
  const { createWindow, el } = require('../support/dom');
  const { createFakeClock } = require('../support/fake-clock');
  const FIRST_SIX = ['XAUUSD', 'EURUSD', 'GBPUSD', 'NZDUSD', 'AUDUSD', 'USDCAD'];

  // stored: the saved settings; mt: what the bridge client answers beyond a logged-out one.
  // drawn() -> [name, price text] of the first (announced) copy of the scrolling set.
  function strip(stored, mt = {}) {
    const clock = createFakeClock();
    const globals = createWindow({ clock, storage: stored ? { zolt_marquee_settings_v1: JSON.stringify(stored) } : {} });
    const doc = globals.document;
    // A set's drawn width (no layout here): 480 px an item; each read counted.
    const reads = { n: 0 };
    globals.HTMLElement.prototype.getBoundingClientRect = function () {
      if (this.classList.contains('mq-set')) reads.n += 1;
      const width = this.classList.contains('mq-set') ? 480 * this.children.length : 0;
      return { left: 0, top: 0, width, height: 20, right: width, bottom: 20 };
    };
    doc.body.appendChild(el(doc, 'div', { class: 'market-marquee is-scroll' }, el(doc, 'div', { id: 'marketTrack' })));
    const win = loadWindow(['js/bridge/fields.js', 'js/bridge/symbols.js', 'js/bridge/price-terms.js'], globals);
    const ZOLT = win.ZOLT;
    ZOLT.mt = {
      splitSymbolParts: ZOLT.mtSymbols.splitSymbolParts, getCachedSymbols: () => [],
      resolveWorkspaceSymbol: () => '', resolveSymbol: (n) => n,
      isConnected: () => false, isBridgeHeavy: () => false, isLoginInFlight: () => false,
      ...mt,
    };
    ZOLT.pushHub = { subscribe: () => {}, isFresh: () => false, lastQuote: () => null };
    ZOLT.activity = { getActive: () => 'chart' };
    ZOLT.i18n = { t: (k, f) => f };
    runInto(win, ['js/market/market-marquee-logic.js', 'js/market/market-marquee.js']);
    const drawn = () => {
      const set = doc.querySelector('#marketTrack .mq-set');
      assert.ok(set && set.getAttribute('aria-hidden') === null, 'the strip is drawn');
      return [...set.querySelectorAll('.mq-item')].map((b) => [b.dataset.symbol, b.querySelector('.mq-price').textContent]);
    };
    return { M: ZOLT.marquee, drawn, clock, reads, win: globals, track: doc.getElementById('marketTrack') };
  }

  const cases = [
    // what is stored, the list it keeps
    ['nothing stored', null],
    ['a list of the trader\'s own', { version: 1, scroll: true, symbols: ['EURJPY', 'XAGUSD', 'US30'] }],
    ['the defaults in another order', { version: 1, scroll: true, symbols: ['BTCUSD', 'CADJPY', 'USDJPY', 'EURUSD'] }],
  ];
  for (const [what, stored] of cases) {
    test(`${what}: the first 6 defaults with price "—"`, () => {
      assert.deepEqual(plain(strip(stored).drawn()), FIRST_SIX.map((n) => [n, '—']));
    });
  }

  test('no price came and names are absent: those names are dropped from the unpriced strip', async () => {
    const { M, drawn } = strip(null, {
      isConnected: () => true,
      getCachedSymbols: () => ['EURUSD', 'GBPUSD.m', 'AUDUSD'],
      getSymbolQuotesAll: async () => ({ ok: true, data: { quotes: [] } }),
    });
    await M.refreshLive();
    assert.deepEqual(plain(drawn()), [['EURUSD', '—'], ['GBPUSD', '—'], ['AUDUSD', '—']]);
  });

  test('the lap is fitted to the set\'s width in the next frame, one measure for the redraws before it', async () => {
    const { M, clock, reads, win, track } = strip({ version: 1, scroll: true, symbols: Array.from({ length: 40 }, (_, i) => `SYM${i}`) });
    assert.equal(reads.n, 0, 'nothing measured while the page starts');
    await clock.advance(20);
    assert.equal(reads.n, 1);
    assert.equal(track.style.transform, '', 'logged out, the fitted strip stands at its start');
    M.setSymbols(Array.from({ length: 60 }, (_, i) => `SYM${i}`));
    win.dispatchEvent(new win.Event('zolt:locale-change'));
    win.dispatchEvent(new win.Event('resize'));
    await clock.advance(20);
    assert.equal(reads.n, 2, 'one measure for three redraws in a frame');
  });
});
