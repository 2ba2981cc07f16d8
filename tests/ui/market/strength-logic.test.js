// Currency strength over plain data: which broker name stands for a cross, the week and month bars
// merged from daily ones, a currency's value (base and quote crosses, truncation toward zero), the
// ranked column with ties and widths, and the asks read for every cross through the real bridge
// client, 20 names per quote request.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');
const { loadFamily, plain, ACCOUNT, ID } = require('../support/client-family');

const S = loadScripts(['js/market/strength-logic.js']).strengthLogic;
const day = (y, m, d) => Date.UTC(y, m - 1, d) / 1000;
const digitsOf = (name) => (/JPY/i.test(name) ? 3 : 5);

describe('broker names', () => {
  test('the 28 crosses in order of first appearance', () => {
    assert.equal(S.CROSSES.length, 28);
    assert.deepEqual(plain(S.CROSSES.slice(0, 8)), ['GBPUSD', 'GBPJPY', 'GBPCHF', 'GBPAUD', 'GBPNZD', 'GBPCAD', 'EURGBP', 'EURUSD']);
    for (const c of S.CURRENCIES) assert.equal(S.BASKETS[c].filter((x) => x.includes(c)).length, 7, c);
  });

  test('the shortest fitting name; account-type words and non-letters may follow, other letters may not', () => {
    const rows = [
      [['EURUSD.m', 'EURUSD'], 'EURUSD'],
      [['EURUSDpro'], 'EURUSDpro'],
      [['EURUSDX'], null],
      [['EURUSDMICRO', 'XEURUSD'], null],
      [['eurusd.raw'], 'eurusd.raw'],
      [['EURUSDm', 'EURUSD#'], 'EURUSDm'],        // equal lengths keep list order
      [['EURUSDecn', 'EURUSD_i', 'EURUSDMINI'], 'EURUSD_i'],
      [[], null],
    ];
    for (const [names, want] of rows) assert.equal(S.matchBrokerName('EURUSD', names), want, names.join(','));
  });

  test('only listed crosses are resolved', () => {
    const map = S.resolveCrossNames(['EURUSD.m', 'USDJPY.m', 'XAUUSD.m']);
    assert.deepEqual(plain([...map]), [['EURUSD', 'EURUSD.m'], ['USDJPY', 'USDJPY.m']]);
  });
});

describe('bars', () => {
  const bar = (time, open, high, low, close) => ({ time, open, high, low, close });

  test('week and month of the last daily bar, merged: first open, highest high, lowest low, last close', () => {
    // Thursday 26 Nov to Tuesday 1 Dec 2026: the ISO week starts Monday 30 Nov, the month on the 1st.
    const daily = [
      bar(day(2026, 11, 26), 1.0, 1.5, 0.9, 1.1),
      bar(day(2026, 11, 27), 1.1, 1.2, 0.8, 1.0),
      bar(day(2026, 11, 30), 1.0, 1.3, 0.95, 1.2),
      bar(day(2026, 12, 1), 1.2, 1.25, 0.97, 1.22),
    ];
    const cols = S.columnBars({ D1: daily.slice().reverse(), H1: [bar(20, 2, 2, 2, 2), bar(10, 1, 1, 1, 1)], H4: [] });
    assert.deepEqual(plain(cols.W1), bar(day(2026, 11, 30), 1.0, 1.3, 0.95, 1.22));
    assert.deepEqual(plain(cols.MN1), bar(day(2026, 12, 1), 1.2, 1.25, 0.97, 1.22));
    assert.deepEqual(plain(cols.D1), daily[3]);
    assert.equal(cols.H1.time, 20, 'the last bar by time, whatever the reply order');
    assert.equal(cols.H4, null);
  });

  test('a Sunday bar belongs to the ISO week that began the Monday before', () => {
    assert.equal(S.isoWeekStart(day(2026, 12, 6)), day(2026, 11, 30));
    assert.equal(S.isoWeekStart(day(2026, 12, 7) + 3600), day(2026, 12, 7));
  });
});

describe('values', () => {
  const entry = (name, open, high, low, close, ask = 0) => ({ name, ask, bars: { D1: { time: 1, open, high, low, close } } });

  // Seven current parts of 50 + 10 + 40 + 37 + 0 + 0 + 0 = 137 points; EURGBP quotes GBP, so its
  // fall is GBP's gain. GBPCHF has no ask and uses its close; GBPAUD's bar has no open and counts nothing.
  function gbpBook(sign) {
    const s = sign;
    return new Map([
      ['GBPUSD', entry('GBPUSD.m', 1.27, 1.2720, 1.2690, 1.27 + s * 0.0001, 1.27 + s * 0.0005)],
      ['GBPJPY', entry('GBPJPY.m', 192.4, 192.5, 192.3, 192.4, 192.4 + s * 0.01)],
      ['GBPCHF', entry('GBPCHF.m', 1.1, 0, 1.099, 1.1 + s * 0.0004)],
      ['EURGBP', entry('EURGBP.m', 0.855, 0.8560, 0.8540, 0.855, 0.855 - s * 0.00037)],
      ['GBPAUD', entry('GBPAUD.m', 0, 2, 1, 1.5, 1.6)],
    ]);
  }

  test('the current parts summed and divided by 10, truncated toward zero; the signs turn where GBP is quoted', () => {
    assert.equal(S.currencyValue('GBP', gbpBook(1), 'D1', digitsOf).value, 13);
    assert.equal(S.currencyValue('GBP', gbpBook(-1), 'D1', digitsOf).value, -13);
    const v = S.currencyValue('GBP', gbpBook(1), 'D1', digitsOf);
    // In points, Max: 200 + 100 + 0 (no high) + (0.855 - 0.854) 100 = 400; Min: -100 × 4 = -400.
    assert.deepEqual([v.max, v.min], [40, -40]);
    assert.deepEqual(plain(S.currencyValue('GBP', gbpBook(1), 'H1', digitsOf)), { value: 0, max: 0, min: 0 }, 'no bar on that column');
    assert.deepEqual(S.currencyValue('GBP', new Map([['GBPUSD', entry('GBPUSD', 1.27, 0, 0, 1.27, 1.27 - 0.00009)]]), 'D1', digitsOf).value, 0,
      '-9 points truncate to 0, not -1');
  });

  test('a column: strongest first, ties in basket order, widths against the larger pole, poles at least 48 %', () => {
    const book = new Map([
      ['EURUSD', entry('EURUSD', 1.1, 1.1, 1.1, 1.1, 1.1 + 0.0004)],    // EUR +40 points, USD -40
      ['USDJPY', entry('USDJPY', 150, 150, 150, 150, 150 - 0.200)],     // USD -200 points, JPY +200
    ]);
    const { rows, strongest, weakest } = S.rankColumn(book, 'D1', digitsOf);
    assert.deepEqual(plain(rows.map((r) => [r.code, r.value, r.width])), [
      ['JPY', 20, 83], ['EUR', 4, 17], ['GBP', 0, 0], ['CAD', 0, 0], ['AUD', 0, 0], ['NZD', 0, 0], ['CHF', 0, 0], ['USD', -24, 100],
    ]);
    assert.deepEqual(plain(strongest), { code: 'JPY', value: 20, width: 83 });
    assert.deepEqual(plain(weakest), { code: 'USD', value: -24, width: 100 });
    const flat = S.rankColumn(new Map(), 'D1', digitsOf);
    assert.deepEqual(plain(flat.rows.map((r) => r.code)), plain(S.CURRENCIES), 'all zero: the basket order');
    assert.deepEqual([flat.rows[0].width, flat.strongest.width, flat.weakest.width], [0, 48, 48]);
  });

  test('the status names the missing crosses', () => {
    const book = new Map(S.CROSSES.slice(0, 26).map((c) => [c, {}]));
    assert.equal(S.doneText(book), '已读取 26/28 个货币对，缺少 AUDNZD、NZDCHF。红柱偏强，绿柱偏弱，数值是 7 个交叉盘点数和除以 10。');
    assert.equal(S.doneText(new Map(S.CROSSES.map((c) => [c, {}]))), '已读取 28/28 个货币对。红柱偏强，绿柱偏弱，数值是 7 个交叉盘点数和除以 10。');
  });
});

describe('asks', () => {
  test('every one of 28 crosses gets its ask through the real client, "20 names per call"', async () => {
    const env = loadFamily({
      scripts: ['js/market/strength-logic.js'],
      handlers: {
        mt_list_symbols: () => ({ ok: true, data: { symbols: S.CROSSES.map((c) => c + '.m'), fromAccount: true } }),
        mt_symbol_quotes: (a) => ({ ok: true, data: { quotes: a.request.symbols.map((symbol, i) => ({ symbol: symbol.toLowerCase(), ask: 1 + i })) } }),
      },
    });
    env.mt.setActive({ ...ACCOUNT, accountId: ID });
    const book = new Map(S.CROSSES.map((c) => [c, { name: c + '.m', ask: 0 }]));
    assert.equal(await env.ZOLT.strengthLogic.readAsks(env.mt, book), 28);
    assert.ok([...book.values()].every((e) => e.ask > 0), 'no cross after the 24th is starved');
    assert.deepEqual(env.only('mt_symbol_quotes').map((a) => a.request.symbols.length), [20, 8]);
    assert.equal(book.get('NZDCHF').ask, 8, 'matched by name ignoring case');
  });

  test('a failed answer keeps the asks as they were; the other requests still count', async () => {
    const book = new Map(S.CROSSES.map((c) => [c, { name: c, ask: 1.1 }]));
    const asked = [];
    const replies = [
      () => ({ ok: false, error: 'busy', data: { quotes: [] } }),
      () => { throw new Error('超时'); },
    ];
    const mt = { getSymbolQuotes: async (names) => { asked.push(names.length); return replies[asked.length - 1](); } };
    assert.equal(await S.readAsks(mt, book), 0);
    assert.deepEqual(asked, [20, 8]);
    assert.ok([...book.values()].every((e) => e.ask === 1.1));
    replies[0] = () => ({ ok: true, data: { quotes: [{ symbol: 'gbpusd', ask: 1.27 }] } });
    asked.length = 0;
    assert.equal(await S.readAsks(mt, book), 1, 'a refusal of the second request keeps the first one\'s asks');
    assert.equal(book.get('GBPUSD').ask, 1.27);
    assert.equal(S.applyQuotes(book, [{ symbol: 'EURUSD', ask: 0 }]), 0, 'a zero ask is no ask');
  });
});
