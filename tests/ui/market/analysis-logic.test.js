// The symbol analysis as data: the name hash and its xorshift generator (checked against a BigInt
// reading of the same formula, signed shift included), classification, bias bands, price choice
// and format, the cards' arithmetic, repeatability per symbol, and the picker's list.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const A = loadScripts(['js/market/analysis-logic.js']).analysisLogic;
const plain = (v) => JSON.parse(JSON.stringify(v));
const close = (a, b, msg) => assert.ok(Math.abs(a - b) < 1e-9 * Math.max(1, Math.abs(b)), `${msg}: ${a} vs ${b}`);

// The formula in 64-bit integers: shifts that lose nothing, wrapped by hand.
const M32 = (1n << 32n) - 1n;
function refSeed(text) {
  let s = 0n;
  for (let i = 0; i < text.length; i++) s = (s * 31n + BigInt(text.charCodeAt(i))) & M32;
  return s === 0n ? 7n : s;
}
function refDraws(seed, n) {
  let x = BigInt(seed) & M32 || 1n;
  const out = [];
  for (let i = 0; i < n; i++) {
    x = (x ^ (x << 13n)) & M32;
    const signed = x >= (1n << 31n) ? x - (1n << 32n) : x;
    x = (x ^ ((signed >> 17n) & M32)) & M32;
    x = (x ^ (x << 5n)) & M32;
    out.push(Number(x) / 2 ** 32);
  }
  return out;
}

describe('seed and generator', () => {
  test('the hash wraps at 32 bits and never yields 0', () => {
    for (const text of ['', 'A', 'AB', 'XAUUSD:macro', 'BTCUSD:lv:H4', 'a much longer name that overflows many times 黄金']) {
      assert.equal(A.seedOf(text), Number(refSeed(text)), text);
    }
    assert.equal(A.seedOf(''), 7);
    assert.equal(A.seedOf('AB'), 65 * 31 + 66);
  });

  test('draws follow the formula, including states with the top bit set', () => {
    // 1 -> 270369 is the textbook first step of xorshift32 (13, 17, 5).
    assert.equal(A.generator(1)() * 2 ** 32, 270369);
    assert.equal(A.generator(0)(), A.generator(1)(), 'a zero seed runs as 1');
    for (const seed of [1, 7, 0x80000000, 0xffffffff, 0xdeadbeef, A.seedOf('XAUUSD:swing')]) {
      const next = A.generator(seed);
      const got = Array.from({ length: 40 }, () => next());
      assert.deepEqual(got, refDraws(seed, 40), 'seed ' + seed);
      assert.ok(got.every((r) => r >= 0 && r < 1));
    }
  });
});

describe('classification and bias', () => {
  test('categories by prefix and contained marks, in that order', () => {
    const rows = [
      ['XAUUSD', 'metal'], ['xagusd.m', 'metal'], ['GOLD', 'metal'], ['SILVERX', 'metal'],
      ['BTCUSD', 'crypto'], ['ETHUSD', 'crypto'], ['DOGEUSDT', 'crypto'], ['USDADA', 'crypto'],
      ['USOIL', 'energy'], ['UKBRENT', 'energy'], ['XNGAS', 'energy'], ['WTI.cash', 'energy'],
      ['EURUSD', 'forex'], ['NAS100', 'forex'], ['US30', 'forex'], ['USDXAU', 'forex'],
    ];
    for (const [sym, want] of rows) assert.equal(A.categoryOf(sym), want, sym);
  });

  test('bull above 0.6, bear below 0.4, the bounds neutral', () => {
    const rows = [[0.61, 'bull'], [0.6, 'neutral'], [0.5, 'neutral'], [0.4, 'neutral'], [0.39, 'bear']];
    for (const [v, want] of rows) assert.equal(A.biasOf(v).key, want, String(v));
    assert.deepEqual(plain(A.biasOf(0.9)), { key: 'bull', label: '看多', cls: 'is-bull' });
    assert.deepEqual(plain(A.biasOf(0.1)), { key: 'bear', label: '看空', cls: 'is-bear' });
  });
});

describe('price', () => {
  test('decimals by size', () => {
    const rows = [[67000, '67000.0'], [10000, '10000.0'], [9999.994, '9999.99'], [100, '100.00'],
      [31.2, '31.200'], [10, '10.000'], [1.085, '1.08500'], [0.665, '0.66500']];
    for (const [p, want] of rows) assert.equal(A.formatPrice(p), want, String(p));
  });

  test('live price only for the chart symbol, bid/ask mean as fallback, else the reference', () => {
    const rows = [
      ['XAUUSD', { symbol: 'XAUUSD', lastPrice: 2701.5 }, 2701.5],
      ['XAUUSD', {}, 2650],                                                     // no chart symbol: XAUUSD, no price
      ['XAUUSD', { lastPrice: 2700 }, 2700],                                    // chart without symbol counts as XAUUSD
      ['NAS100', { symbol: 'NAS100', lastPrice: 0, bidText: '21,000.5', askText: '21,001.5' }, 21001],
      ['NAS100', { symbol: 'NAS100', lastPrice: 0, bidText: '—', askText: '21001' }, 20500],
      ['EURUSD', { symbol: 'XAUUSD', lastPrice: 2701.5 }, 1.085],               // not on the chart
      ['ZZZTOP', { symbol: 'XAUUSD', lastPrice: 2701.5 }, 100],                 // unknown and not on the chart
      ['eurusd', { symbol: 'EURUSD', lastPrice: 1.1 }, 1.1],
    ];
    for (const [sym, chart, want] of rows) assert.equal(A.priceFor(sym, chart), want, sym + ' ' + JSON.stringify(chart));
  });
});

describe('the cards', () => {
  test('one symbol reads the same every time; only the levels follow the price', () => {
    const a = A.analyse('XAUUSD', 2650);
    const b = A.analyse('xauusd', 2650);
    assert.deepEqual(plain(a), plain(b));
    const moved = A.analyse('XAUUSD', 2700);
    for (let i = 0; i < 4; i++) {
      assert.equal(moved.advice[i].bias.key, a.advice[i].bias.key);
      assert.equal(moved.advice[i].confidence, a.advice[i].confidence);
      assert.equal(moved.advice[i].verdict, a.advice[i].verdict);
    }
    assert.deepEqual(moved.levels.map((l) => l.bias.key), a.levels.map((l) => l.bias.key));
    assert.notEqual(moved.levels[0].resistances[0], a.levels[0].resistances[0]);
  });

  test('values, trades and levels follow the per-card draws', () => {
    const p = 100;
    const r = A.analyse('ZZZTOP', 0);            // no price: the fallback of 100
    assert.equal(r.price, p);
    const first = (key) => refDraws(refSeed('ZZZTOP:' + key), 2);
    const shape = { macro: [0.3, 0.5, 0], intraday: [0.25, 0.5, 0.004], swing: [0.25, 0.5, 0.012], longterm: [0.3, 0.45, 0.05] };
    const trades = { intraday: [0.6, 1.6, 1.8], swing: [0.35, 0.9, 1.6], longterm: [0.25, 0.7, 1] };
    for (const card of r.advice) {
      const [base, spread, unit] = shape[card.id];
      const v = base + first(card.id)[0] * spread;
      assert.equal(card.confidence, Math.round(v * 100), card.id);
      assert.equal(card.bias.key, A.biasOf(v).key, card.id);
      const dir = card.bias.key === 'bear' ? -1 : 1;
      if (card.id === 'macro') { assert.equal(card.trade, null); continue; }
      const u = p * unit;
      const [e, s, t] = trades[card.id];
      close(card.trade.entry, p - dir * u * e, card.id + ' entry');
      close(card.trade.stop, p - dir * u * s, card.id + ' stop');
      close(card.trade.target, p + dir * u * t, card.id + ' target');
    }
    const units = { H1: 0.0035, H4: 0.009, D1: 0.022 };
    for (const lv of r.levels) {
      const [r1, r2] = refDraws(refSeed('ZZZTOP:lv:' + lv.name), 2);
      const base = p + (r1 - 0.5) * p * units[lv.name] * 0.5;
      const u = p * units[lv.name];
      close(lv.base, base, lv.name);
      assert.equal(lv.bias.key, A.biasOf(0.25 + r2 * 0.5).key, lv.name);
      [0.9, 1.7, 2.6].forEach((m, i) => {
        close(lv.resistances[i], base + u * m, lv.name + ' R' + (i + 1));
        close(lv.supports[i], base - u * m, lv.name + ' S' + (i + 1));
      });
      assert.deepEqual(plain(lv.ladder.map((row) => row[0])), ['R3', 'R2', 'R1', '现价', 'S1', 'S2', 'S3']);
      assert.equal(lv.ladder[3][1], p);
    }
  });

  test('texts by bias and category', () => {
    // Across many names every verdict is one of its card's three, chosen by the card's own bias.
    const seen = new Set();
    for (let i = 0; i < 200; i++) {
      const r = A.analyse('SYM' + i, 1.2345);
      const intraday = r.advice[1];
      const want = { bull: '日内趋势偏多，回踩关键位后顺势跟进，快进快出。', bear: '日内趋势偏空，回踩关键位后顺势跟进，快进快出。',
        neutral: '日内料维持区间震荡，建议高抛低吸或等待突破确认。' }[intraday.bias.key];
      assert.equal(intraday.verdict, want);
      const long = r.advice[3];
      if (long.bias.key === 'bear') assert.equal(long.verdict, '大周期趋势向下未破坏，回调视为加仓机会，逢高分批。');
      if (long.bias.key === 'bull') assert.equal(long.verdict, '大周期趋势向上未破坏，回调视为加仓机会，逢低分批。');
      seen.add(intraday.bias.key);
      const total = r.levels.reduce((n, l) => n + (l.bias.key === 'bull' ? 1 : l.bias.key === 'bear' ? -1 : 0), 0);
      assert.equal(r.overall.bias.key, total >= 2 ? 'bull' : total <= -2 ? 'bear' : 'neutral');
    }
    assert.equal(seen.size, 3, 'all three biases occur');
    assert.deepEqual(plain(A.analyse('BTCUSD', 67000).advice[0].points), ['现货 ETF 资金净流入回暖', '减半后供给收缩效应显现', '宏观流动性预期边际宽松']);
    assert.deepEqual(plain(A.analyse('USOIL', 78.5).advice[0].points), ['OPEC+ 延长减产协议', '季节性需求旺季临近', '库存数据低于预期']);
  });

  test('range points and summaries are written as prices', () => {
    const r = A.analyse('ZZZTOP', 100);
    assert.equal(r.advice[1].points[1], '参考波动区间 99.200 – 100.80');   // p ± 2 × 0.4
    const dir = r.advice[2].bias.key === 'bear' ? -1 : 1;
    assert.equal(r.advice[2].points[1], '目标区间 ' + A.formatPrice(100 + dir * 1.2) + ' – ' + A.formatPrice(100 + dir * 2.4));
    for (const lv of r.levels) {
      const f = A.formatPrice;
      const want = {
        bull: `多头结构占优：支撑 ${f(lv.supports[0])} 附近可低多，跌破 ${f(lv.supports[1])} 转弱。`,
        bear: `空头压力明显：反弹至 ${f(lv.resistances[0])} 附近承压可空，突破 ${f(lv.resistances[1])} 转强。`,
        neutral: `多空拉锯：预计 ${f(lv.base - 100 * { H1: 0.0035, H4: 0.009, D1: 0.022 }[lv.name])} – ${f(lv.base + 100 * { H1: 0.0035, H4: 0.009, D1: 0.022 }[lv.name])} 区间运行，边缘操作。`,
      }[lv.bias.key];
      assert.equal(lv.summary, want, lv.name);
    }
  });
});

describe('the picker', () => {
  const known = plain(A.DEFAULT_SYMBOLS);
  const names = (out) => plain(out.entries.map((e) => e.name));

  test('bridge symbols with the active first and no duplicates replace the known list', () => {
    const out = A.pickerEntries({ searchItems: [{ symbol: 'EURUSD' }, 'GOLD', { symbol: 'GOLD' }, { symbol: 'XAUUSD.m' }], active: 'XAUUSD.M', known });
    assert.deepEqual(names(out), ['XAUUSD.M', 'EURUSD', 'GOLD', 'XAUUSD.m']);
    assert.deepEqual(plain(out.known), ['XAUUSD.M', 'EURUSD', 'GOLD', 'XAUUSD.m']);
    assert.equal(out.entries[0].active, true);
    assert.equal(out.entries.filter((e) => e.active).length, 1);
  });

  test('without bridge symbols the known list, filtered by pill and query', () => {
    const rows = [
      [{ filter: 'all', query: '' }, known],
      [{ filter: 'metal', query: '' }, ['XAUUSD', 'XAGUSD']],
      [{ filter: 'crypto', query: '' }, ['BTCUSD', 'ETHUSD']],
      [{ filter: 'forex', query: '' }, ['EURUSD', 'GBPUSD', 'USDJPY', 'AUDUSD', 'NAS100', 'US30', 'GBPJPY']],   // no USOIL
      [{ filter: 'all', query: ' jpy ' }, ['USDJPY', 'GBPJPY']],
      [{ filter: 'metal', query: 'eur' }, []],
    ];
    for (const [opts, want] of rows) {
      assert.deepEqual(names(A.pickerEntries({ searchItems: null, active: 'XAUUSD', known, ...opts })), want, JSON.stringify(opts));
    }
  });

  test('at most sixty entries', () => {
    const many = Array.from({ length: 100 }, (_, i) => 'EUR' + i);
    assert.equal(A.pickerEntries({ searchItems: many, active: 'EURUSD', known }).entries.length, 60);
  });
});
