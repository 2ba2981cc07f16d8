// The sentiment universe: the fixed instruments, and which broker name each resolves to (aliases,
// suffixes, several variants side by side), with manual overrides that outlive a new broker list.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const plain = (v) => (v === undefined || v === null ? v : JSON.parse(JSON.stringify(v)));

function memoryStorage(seed = {}) {
  const data = new Map(Object.entries(seed));
  return {
    getItem: (k) => (data.has(k) ? data.get(k) : null),
    setItem: (k, v) => { data.set(k, String(v)); },
    removeItem: (k) => { data.delete(k); },
    data,
  };
}

// A fresh universe over a fake bridge client whose cached list and main suffix the test sets.
function universe({ symbols = [], suffix = '', storage = memoryStorage() } = {}) {
  const Z = loadScripts(['js/bridge/symbols.js', 'js/market/sentiment-universe.js'], { localStorage: storage });
  const mt = { list: symbols, suffix };
  Z.mt = {
    getCachedSymbols: () => mt.list.slice(),
    getSuffixInfo: () => ({ suffix: mt.suffix, top: [] }),
    splitSymbolParts: (n) => Z.mtSymbols.splitSymbolParts(n),
  };
  Z.sentimentUniverse.refreshFromMt();
  return { U: Z.sentimentUniverse, mt, storage };
}

describe('the universe', () => {
  const { U } = universe();

  test('59 instruments in five classes, in tab order', () => {
    assert.deepEqual(plain(U.CATEGORY_META.map((m) => [m.id, m.label])),
      [['forex', '外汇'], ['metal', '贵金属'], ['index', '指数'], ['crypto', '数字货币'], ['oil', '原油']]);
    assert.deepEqual(plain(U.CATEGORY_META.map((m) => U.getCategory(m.id).length)), [28, 4, 12, 12, 3]);
    assert.equal(U.allItems().length, 59);
    assert.deepEqual(plain(U.getCategory('stocks')), []);
  });

  test('forex pairs take the earlier currency of the eight as base', () => {
    const ids = U.getCategory('forex').map((it) => it.id);
    for (const id of ['EURGBP', 'GBPUSD', 'USDJPY', 'CADCHF', 'EURUSD', 'AUDNZD']) assert.ok(ids.includes(id), id);
    for (const id of ['GBPEUR', 'USDGBP', 'JPYUSD', 'CHFCAD']) assert.ok(!ids.includes(id), id);
    const eurusd = U.getCategory('forex').find((it) => it.id === 'EURUSD');
    assert.equal(eurusd.label, 'EUR/USD');
    assert.deepEqual(plain(eurusd.aliases), ['EURUSD', 'EURUSDm', 'EURUSD.', 'EURUSD.a', 'EURUSD#', 'EURUSDpro', 'EURUSDraw']);
  });

  test('scrub keeps letters and digits, less one account-type tail', () => {
    const cases = [['PLATINUM', 'PLATINU'], ['xauusd.m', 'XAUUSD'], ['US30Cash', 'US30'], ['EURUSD#', 'EURUSD'],
      ['GER40.pro', 'GER40'], ['BTCUSD', 'BTCUSD'], ['NAS100mini', 'NAS100'], ['M', 'M']];
    for (const [name, want] of cases) assert.equal(U.scrub(name), want, name);
  });
});

describe('resolving a canonical id to a broker name', () => {
  // broker list, canonical id, expected broker name (null: not listed)
  const cases = [
    ['no broker list: the id itself', [], 'XAUUSD', 'XAUUSD'],
    ['an alias named exactly wins over a suffixed variant', ['XAUUSD.m', 'GOLD'], 'XAUUSD', 'GOLD'],
    ['only a suffixed variant: found by its scrub', ['XAUUSD.m', 'EURUSD'], 'XAUUSD', 'XAUUSD.m'],
    ['names are matched ignoring case', ['eurusd'], 'EURUSD', 'eurusd'],
    ['an alias with a tail of its own', ['US500.cash'], 'SPX500', 'US500.cash'],
    ['containment catches a decorated name', ['GER40_EUR'], 'GER40', 'GER40_EUR'],
    ['a four-letter scrub is matched by containment', ['ADAUSDX', 'NGASX'], 'NGAS', 'NGASX'],
    ['a three-letter alias is not', ['HSIX'], 'HK50', null],
    ['absent from the list', ['EURUSD', 'GBPUSD'], 'XPDUSD', null],
    ['an id outside the universe matches itself', ['TSLA.us', 'AAPL'], 'AAPL', 'AAPL'],
  ];
  for (const [title, symbols, id, want] of cases) {
    test(title, () => assert.equal(universe({ symbols }).U.resolve(id), want));
  }

  test('a new broker list clears the cache', () => {
    const { U, mt } = universe({ symbols: ['XAUUSD.m'] });
    assert.equal(U.resolve('XAUUSD'), 'XAUUSD.m');
    mt.list = ['GOLD'];
    U.refreshFromMt();
    assert.equal(U.resolve('XAUUSD'), 'GOLD');
  });

  test('preResolveAll counts the resolved items of each class', () => {
    const { U } = universe({ symbols: ['EURUSD.m', 'GBPUSD.m', 'GOLD', 'BTCUSD'] });
    const counts = plain(U.preResolveAll());
    assert.deepEqual(counts.forex, { total: 28, resolved: 2 });
    assert.deepEqual(counts.metal, { total: 4, resolved: 1 });
    assert.deepEqual(counts.crypto, { total: 12, resolved: 1 });
    assert.deepEqual(counts.oil, { total: 3, resolved: 0 });
  });
});

describe('listing every broker variant of an instrument', () => {
  const eurusd = (U) => U.getCategory('forex').find((it) => it.id === 'EURUSD');

  test('the main suffix first, then other suffixes, then bare names', () => {
    const { U } = universe({ symbols: ['EURUSD', 'EURUSDm', 'GBPUSD.m', 'EURUSD.m'], suffix: '.m' });
    assert.deepEqual(plain(U.listBrokerNames(eurusd(U))), ['EURUSD.m', 'EURUSDm', 'EURUSD']);
  });

  test('aliases, bases and scrubs belong; other instruments and repeated names do not', () => {
    const { U } = universe({ symbols: ['GOLD', 'XAUUSD.r', 'xauusd.r', 'XAUEUR', 'XAGUSD', 'XAUUSDm'] });
    const gold = U.getCategory('metal').find((it) => it.id === 'XAUUSD');
    assert.deepEqual(plain(U.listBrokerNames(gold)), ['XAUUSD.r', 'XAUUSDm', 'GOLD']);
  });

  test('at most eight names, and none without a broker list', () => {
    const many = ['EURUSD', ...['.a', '.b', '.c', '.d', '.e', '.f', '.g', '.h', '.i'].map((s) => 'EURUSD' + s)];
    const { U } = universe({ symbols: many });
    assert.equal(U.listBrokerNames(eurusd(U)).length, 8);
    const bare = universe().U;
    assert.deepEqual(plain(bare.listBrokerNames(eurusd(bare))), []);
  });
});

describe('manual overrides', () => {
  test('an override wins, survives a new broker list, is stored, and can be removed', () => {
    const { U, mt, storage } = universe({ symbols: ['XAUUSD.m', 'GOLD'] });
    U.bindOverride('XAUUSD', 'XAUUSD.m');
    assert.equal(U.resolve('XAUUSD'), 'XAUUSD.m');
    mt.list = ['GOLD', 'XAUUSD.m', 'EURUSD'];
    U.refreshFromMt();
    assert.equal(U.resolve('XAUUSD'), 'XAUUSD.m');
    assert.deepEqual(JSON.parse(storage.getItem('zolt_sentiment_overrides_v1')), { XAUUSD: 'XAUUSD.m' });
    U.bindOverride('XAUUSD');
    assert.equal(U.resolve('XAUUSD'), 'GOLD');
    assert.deepEqual(JSON.parse(storage.getItem('zolt_sentiment_overrides_v1')), {});
  });

  test('stored overrides apply at load; a broken store is ignored', () => {
    const stored = memoryStorage({ zolt_sentiment_overrides_v1: JSON.stringify({ US30: 'DJ30.x' }) });
    assert.equal(universe({ symbols: ['US30', 'DJ30.x'], storage: stored }).U.resolve('US30'), 'DJ30.x');
    const broken = memoryStorage({ zolt_sentiment_overrides_v1: '{not json' });
    broken.setItem = () => { throw new Error('quota'); };
    const { U } = universe({ symbols: ['US30'], storage: broken });
    assert.equal(U.resolve('US30'), 'US30');
    U.bindOverride('US30', 'WS30');
    assert.equal(U.resolve('US30'), 'WS30', 'kept in memory when storage fails');
  });
});
