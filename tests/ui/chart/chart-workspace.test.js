// The workspace's rules: a saved list read back (ids, timeframes, bases, the 16-window cap, the
// active window), where openSymbol puts a symbol and which window makes room, the warm-up's next
// window, and when a learned suffix asks for a rebuild.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const W = loadScripts(['js/chart/workspace.js']).chartWorkspace;
const plain = (v) => JSON.parse(JSON.stringify(v));
const split = (name) => ({ base: String(name).replace(/m$/, '').split('.')[0].toUpperCase() });
const resolveM = (base) => base + 'm';
const ids = (ws) => plain(ws.windows.map((w) => w.id));

describe('a saved list read back', () => {
  test('ids: the first of a valid kind stays, the others take the smallest free numbers from length + 1', () => {
    const cases = [
      // saved ids                     -> ids after reading
      [['w2', 'w2', 'x'], ['w2', 'w4', 'w5']],
      [['w1', 'w3', 'w2'], ['w1', 'w3', 'w2']],
      [['', 'w4', null], ['w5', 'w4', 'w6']],              // a later "w4" keeps its id; renamed ones skip it
      [['W1', 'w1 ', 'w01'], ['w4', 'w5', 'w01']],         // the form is exactly "w" + digits
      [['w9', 'bad'], ['w9', 'w3']],
    ];
    for (const [saved, want] of cases) {
      const doc = { windows: saved.map((id, i) => ({ id, base: 'EURUSD', symbol: 'EURUSD', timeframe: ['M1', 'H1', 'D1'][i % 3] })) };
      assert.deepEqual(ids(W.normalizeSaved(doc, null, split)), want, JSON.stringify(saved));
    }
  });

  test('fields: base from the saved base or symbol, the resolver names the symbol, unknown timeframes become M5', () => {
    const doc = {
      activeId: 'w2',
      windows: [
        { id: 'w1', base: 'eurusd', symbol: 'EURUSD.old', timeframe: 'MN1' },
        { id: 'w2', symbol: 'XAUUSD.rc', timeframe: 'h4' },
        { id: 'w3', base: '  ', symbol: '', timeframe: 'M1' },            // no base: skipped
        { id: 'w4', base: 'GBP\u0000USD\n', symbol: 'GBPUSD', timeframe: 'W1' },
        'junk', null,
      ],
    };
    assert.deepEqual(plain(W.normalizeSaved(doc, resolveM, split)), {
      windows: [
        { id: 'w1', base: 'EURUSD', symbol: 'EURUSDm', timeframe: 'M5' },
        { id: 'w2', base: 'XAUUSD', symbol: 'XAUUSDm', timeframe: 'H4' },
        { id: 'w4', base: 'GBPUSD', symbol: 'GBPUSDm', timeframe: 'W1' },
      ],
      activeId: 'w2', windowSeq: 4,
    });
    // Without a resolver answer: the saved symbol, else the base.
    const bare = W.normalizeSaved({ windows: [{ id: 'w1', base: 'EURUSD', symbol: 'EURUSD.x' }, { id: 'w2', base: 'USDJPY' }] }, () => '', split);
    assert.deepEqual(plain(bare.windows.map((w) => w.symbol)), ['EURUSD.x', 'USDJPY']);
  });

  test('the active window: the saved one when present, else the XAUUSD window, else the last', () => {
    const list = (extra) => ({ windows: [{ id: 'w1', base: 'EURUSD' }, { id: 'w2', base: 'XAUUSD' }, { id: 'w3', base: 'GBPUSD' }], ...extra });
    assert.equal(W.normalizeSaved(list({ activeId: 'w3' }), null, split).activeId, 'w3');
    assert.equal(W.normalizeSaved(list({ activeId: 'w7' }), null, split).activeId, 'w2');
    assert.equal(W.normalizeSaved(list({}), null, split).activeId, 'w2');
    assert.equal(W.normalizeSaved({ windows: [{ id: 'w1', base: 'EURUSD' }, { id: 'w5', base: 'GBPUSD' }] }, null, split).activeId, 'w5');
  });

  test('at most 16 windows in saved order; windowSeq is the highest number, at least the length', () => {
    const many = { windows: Array.from({ length: 20 }, (_, i) => ({ id: 'w' + (i + 1), base: 'SYM' + i, timeframe: 'M5' })) };
    const ws = W.normalizeSaved(many, null, split);
    assert.equal(ws.windows.length, 16);
    assert.equal(ws.windows[15].base, 'SYM15');
    assert.equal(ws.windowSeq, 16);
    assert.equal(W.normalizeSaved({ windows: [{ id: 'w40', base: 'A' }] }, null, split).windowSeq, 40);
    assert.equal(W.normalizeSaved({ windows: [{ id: 'x', base: 'A' }, { id: 'y', base: 'B' }] }, null, split).windowSeq, 4, 'renamed w3 and w4');
  });

  test('a document without usable windows counts as absent', () => {
    for (const doc of [null, 'text', [], {}, { windows: [] }, { windows: 'w1' }, { windows: [{ id: 'w1' }, { id: 'w2', base: ' ' }] }]) {
      assert.equal(W.normalizeSaved(doc, null, split), null, JSON.stringify(doc));
    }
  });

  test('the default workspace resolves each base; XAUUSD is active', () => {
    const ws = W.defaultWorkspace(resolveM);
    assert.deepEqual(plain(ws.windows.map((w) => `${w.id} ${w.base} ${w.symbol} ${w.timeframe}`)),
      ['w1 EURUSD EURUSDm M5', 'w2 GBPUSD GBPUSDm M15', 'w3 USDJPY USDJPYm M5', 'w4 XAUUSD XAUUSDm M5']);
    assert.equal(ws.activeId, 'w4');
    assert.equal(ws.windowSeq, 4);
    assert.deepEqual(plain(W.defaultWorkspace(() => { throw new Error('no list'); }).windows.map((w) => w.symbol)), ['EURUSD', 'GBPUSD', 'USDJPY', 'XAUUSD']);
  });
});

describe('opening a symbol', () => {
  const four = [
    { id: 'w1', symbol: 'EURUSD', timeframe: 'M5' }, { id: 'w2', symbol: 'GBPUSD', timeframe: 'M15' },
    { id: 'w3', symbol: 'USDJPY', timeframe: 'M5' }, { id: 'w4', symbol: 'XAUUSD', timeframe: 'M5' },
  ];
  test('replace, switch, retime, append', () => {
    const cases = [
      // symbol, tf, mode, active        -> plan
      ['EURUSD', 'M5', undefined, 'w4', { kind: 'switch', id: 'w1', evictId: null }],
      ['eurusd', 'M5', undefined, 'w4', { kind: 'switch', id: 'w1', evictId: null }],
      ['EURUSD', 'H1', undefined, 'w4', { kind: 'retime', id: 'w1', evictId: null }],
      ['BTCUSD', 'M5', undefined, 'w4', { kind: 'append', id: null, evictId: null }],
      ['EURUSD', 'M5', 'new', 'w4', { kind: 'append', id: null, evictId: null }],
      ['BTCUSD', 'M5', 'replace', 'w2', { kind: 'replace', id: 'w2', evictId: null }],
      ['BTCUSD', 'M5', 'replace', null, { kind: 'append', id: null, evictId: null }],
    ];
    for (const [sym, tf, mode, active, want] of cases) {
      assert.deepEqual(plain(W.planOpen(four, active, sym, tf, mode)), want, `${sym} ${tf} ${mode} ${active}`);
    }
  });

  test('a full list evicts the first window that is not active, never the active one', () => {
    const full = Array.from({ length: 16 }, (_, i) => ({ id: 'w' + (i + 1), symbol: 'S' + i, timeframe: 'M5' }));
    assert.equal(W.planOpen(full, 'w5', 'NEW', 'M5').evictId, 'w1');
    assert.equal(W.planOpen(full, 'w1', 'NEW', 'M5').evictId, 'w2');
    assert.equal(W.planOpen(full, 'w1', 'NEW', 'M5', 'new').evictId, 'w2');
    assert.equal(W.planOpen(full, 'w1', 'S3', 'M5').kind, 'switch', 'an open pair is switched to, nothing closes');
    assert.equal(W.evictionId([{ id: 'w1' }], 'w1'), 'w1');
  });
});

describe('warm-up target and suffix rebuild', () => {
  const list = ['w1', 'w2', 'w3', 'w4'].map((id) => ({ id, symbol: id.toUpperCase(), timeframe: 'M5' }));
  test('tab order after the active one, wrapping; paused and filled windows are skipped', () => {
    const none = () => 0;
    const target = (active, paused, bars) => W.warmTarget(list, active, new Map(paused), 1000, bars || none)?.id ?? null;
    assert.equal(target('w2', []), 'w3');
    assert.equal(target('w4', []), 'w1');
    assert.equal(target('w2', [['w3', 2000]]), 'w4');
    assert.equal(target('w2', [['w3', 999]]), 'w3', 'an expired pause no longer counts');
    assert.equal(target('w2', [], (w) => (w.id === 'w3' ? 80 : w.id === 'w4' ? 79 : 0)), 'w4');
    assert.equal(target('w1', [['w2', 5000], ['w3', 5000], ['w4', 5000]]), null);
  });

  test('a known suffix rebuilds when a window shows its bare base or another ending', () => {
    const ws = (...symbols) => symbols.map((symbol, i) => ({ id: 'w' + i, base: symbol.replace(/m$/i, ''), symbol }));
    assert.equal(W.wantsSuffixRebuild(ws('EURUSDm', 'XAUUSDm'), 'm'), false);
    assert.equal(W.wantsSuffixRebuild(ws('EURUSDM', 'XAUUSDm'), 'm'), false, 'case-insensitive');
    assert.equal(W.wantsSuffixRebuild(ws('EURUSDm', 'XAUUSD'), 'm'), true);
    assert.equal(W.wantsSuffixRebuild([{ id: 'w1', base: 'EURUSD', symbol: 'EURUSD.rc' }], 'm'), true);
    assert.equal(W.wantsSuffixRebuild(ws('EURUSD'), ''), false, 'no suffix, nothing to fix');
  });

  test('symbol base: the client\'s split, else before the first "." or "#"', () => {
    assert.equal(W.symbolBase('EURUSDm', split), 'EURUSD');
    assert.equal(W.symbolBase('xauusd#x', null), 'XAUUSD');
    assert.equal(W.symbolBase('gbpusd.rc', () => { throw new Error('x'); }), 'GBPUSD');
    assert.equal(W.symbolBase('', split), '');
  });
});
