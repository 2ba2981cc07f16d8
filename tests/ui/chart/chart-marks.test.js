// The chart marks' rules: the stored form read back with every field checked again (text cut and
// trimmed, colours validated, broken entries dropped), ids given anew, the pair order that makes
// pruning under a full quota take the oldest mark, the hover pick, the plot bounds and the drag clamp.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const M = loadScripts(['js/chart/marks-logic.js']).chartMarksLogic;
const plain = (v) => JSON.parse(JSON.stringify(v));
const counter = () => { let n = 0; return () => ++n; };

describe('stored form', () => {
  test('a round trip keeps each pair\'s marks and gives ids anew', () => {
    let store = M.withPair({}, 'XAUUSD|M5', { emoji: [{ id: 7, emoji: '🔥', time: 100, price: 2300.5 }], text: [] });
    store = M.withPair(store, 'XAUUSD|M15', { emoji: [], text: [{ id: 9, text: '突破', color: '#FFAA00', time: 200, price: 2301 }] });
    const text = JSON.stringify(store);
    assert.deepEqual(JSON.parse(text), {
      'XAUUSD|M5': { emoji: [{ emoji: '🔥', time: 100, price: 2300.5 }], text: [] },
      'XAUUSD|M15': { emoji: [], text: [{ text: '突破', color: '#ffaa00', time: 200, price: 2301 }] },
    });
    const next = counter();
    const m5 = M.marksOf(M.readStore(text), M.pairKey('XAUUSD', 'M5'), next);
    const m15 = M.marksOf(M.readStore(text), M.pairKey('XAUUSD', 'M15'), next);
    assert.deepEqual(plain(m5), { emoji: [{ id: 1, emoji: '🔥', time: 100, price: 2300.5 }], text: [] });
    assert.deepEqual(plain(m15.text), [{ id: 2, text: '突破', color: '#ffaa00', time: 200, price: 2301 }]);
    assert.deepEqual(plain(M.marksOf({}, 'EURUSD|M5', next)), { emoji: [], text: [] });
  });

  test('restored entries are checked again: text cut to 80 and trimmed, colour validated, broken ones dropped', () => {
    const long = 'x'.repeat(100);
    const stored = JSON.stringify({
      'A|M5': {
        emoji: [{ emoji: '⭐', time: 1, price: 2 }, { emoji: '', time: 1, price: 2 }, { emoji: '<b>very long text</b>', time: 1, price: 2 },
          { emoji: '🔥', time: '1', price: 2 }, { emoji: '🔥', time: 1, price: null }, null],
        text: [
          { text: `  ${long}  `, color: 'red', time: 3, price: 4 },
          { text: '<img src=x onerror=alert(1)>', color: '#00FF88;background:url(x)', time: 3, price: 4 },
          { text: '   ', color: '#123456', time: 3, price: 4 },
          { text: 'ok', color: '#abcdef', time: Infinity, price: 4 },
        ],
      },
      'B|M5': { emoji: 'not a list', text: {} },
      'C|M5': null,
    });
    const store = M.readStore(stored);
    assert.deepEqual(Object.keys(store), ['A|M5']);
    assert.deepEqual(plain(store['A|M5'].emoji), [{ emoji: '⭐', time: 1, price: 2 }]);
    assert.deepEqual(plain(store['A|M5'].text), [
      { text: 'x'.repeat(80), color: '#00ff88', time: 3, price: 4 },
      // markup stays plain text; it is drawn with textContent
      { text: '<img src=x onerror=alert(1)>', color: '#00ff88', time: 3, price: 4 },
    ]);
  });

  test('unreadable documents are an empty store', () => {
    for (const raw of [null, '', '{', '[]', '"text"', '42', 'null']) assert.deepEqual(plain(M.readStore(raw)), {}, String(raw));
  });

  test('text is cut by characters, so a cut never splits an emoji in two', () => {
    const text = M.cleanText('😀'.repeat(81));
    assert.equal(Array.from(text).length, 80);
    assert.ok(text.endsWith('😀'));
  });
});

describe('pruning under a full quota', () => {
  test('the oldest mark goes first: the first placed on the pair changed longest ago', () => {
    let store = {};
    store = M.withPair(store, 'A|M5', { emoji: [{ emoji: '🔥', time: 1, price: 1 }, { emoji: '⭐', time: 2, price: 1 }], text: [] });
    store = M.withPair(store, 'B|M5', { emoji: [{ emoji: '💎', time: 3, price: 1 }], text: [] });
    // changing A again makes B the oldest pair
    store = M.withPair(store, 'A|M5', { emoji: [{ emoji: '🔥', time: 1, price: 1 }, { emoji: '⭐', time: 2, price: 1 }, { emoji: '✅', time: 4, price: 1 }], text: [] });
    assert.deepEqual(Object.keys(store), ['B|M5', 'A|M5']);
    const steps = [];
    for (let s = store; s; s = M.withoutOldest(s)) steps.push(Object.entries(s).map(([k, v]) => `${k}:${v.emoji.map((m) => m.emoji).join('')}`).join(' '));
    assert.deepEqual(steps, ['B|M5:💎 A|M5:🔥⭐✅', 'A|M5:🔥⭐✅', 'A|M5:⭐✅', 'A|M5:✅', '']);
  });

  test('a pair left without marks leaves the document', () => {
    assert.deepEqual(plain(M.withPair({ 'A|M5': { emoji: [{ emoji: '🔥', time: 1, price: 1 }], text: [] } }, 'A|M5', { emoji: [], text: [] })), {});
  });
});

describe('placing and picking', () => {
  test('hover picks the nearest mark within 18 px, skipping hidden ones', () => {
    const marks = [{ id: 1, x: 100, y: 100 }, { id: 2, x: 110, y: 100 }, { id: 3, x: NaN, y: NaN }];
    const cases = [[104, 100, 1], [106, 100, 2], [128, 100, 2], [128.1, 100, null], [100, 119, null], [100, 118, 1]];
    for (const [x, y, want] of cases) assert.equal(M.nearest(marks, x, y, 18), want, `${x},${y}`);
  });

  test('a mark shows only inside the plot by its pad', () => {
    const limits = { minLeft: 16, minTop: 16, maxLeft: 484, maxTop: 284 };
    const cases = [[16, 16, true], [484, 284, true], [15.9, 100, false], [100, 284.1, false], [NaN, 100, false]];
    for (const [x, y, want] of cases) assert.equal(M.shows(x, y, limits), want, `${x},${y}`);
    assert.equal(M.shows(100, 100, null), false);
  });

  test('a dragged text mark stays inside the plot by its half size plus 2 px', () => {
    assert.deepEqual(plain(M.clampCentre(-50, 1000, 30, 10, 500, 300)), { x: 32, y: 288 });
    assert.deepEqual(plain(M.clampCentre(250, 150, 30, 10, 500, 300)), { x: 250, y: 150 });
    // a plot narrower than the mark pins it to the left edge rather than flipping it out
    assert.deepEqual(plain(M.clampCentre(10, 10, 300, 10, 100, 300)), { x: 302, y: 12 });
  });

  test('the deletion toast quotes the first 12 characters', () => {
    assert.equal(M.deletedTextToast('短文字'), '已删除标注「短文字」');
    assert.equal(M.deletedTextToast('一二三四五六七八九十一二'), '已删除标注「一二三四五六七八九十一二」');
    assert.equal(M.deletedTextToast('一二三四五六七八九十一二三'), '已删除标注「一二三四五六七八九十一二…」');
  });

  test('the palette holds the 24 emojis with 😊 selected at start', () => {
    assert.equal(M.EMOJIS.length, 24);
    assert.equal(new Set(M.EMOJIS).size, 24);
    assert.equal(M.DEFAULT_EMOJI, '😊');
    assert.ok(M.EMOJIS.includes(M.DEFAULT_EMOJI));
  });
});

test('under a full quota the marks key warns once and gives up its oldest marks until the write fits', () => {
  // A storage that holds at most `room` characters in all.
  const room = 520;
  const items = new Map();
  const used = () => [...items].reduce((n, [k, v]) => n + k.length + v.length, 0);
  const localStorage = {
    get length() { return items.size; },
    key: (i) => [...items.keys()][i] ?? null,
    getItem: (k) => (items.has(k) ? items.get(k) : null),
    setItem(k, v) {
      const before = items.get(k);
      items.set(k, String(v));
      if (used() > room) {
        if (before === undefined) items.delete(k); else items.set(k, before);
        throw Object.assign(new Error('full'), { name: 'QuotaExceededError' });
      }
    },
    removeItem: (k) => items.delete(k),
  };
  const warnings = [];
  const Z = loadScripts(['js/chart/local-docs.js', 'js/chart/marks-logic.js'], {
    localStorage, console: { ...console, warn: (...a) => warnings.push(a.join(' ')) },
  });
  const L = Z.chartMarksLogic;
  const emoji = (n) => Array.from({ length: n }, (_, i) => ({ emoji: '🔥', time: 1000 + i, price: 2300 + i }));
  let store = L.withPair({}, 'XAUUSD|M5', { emoji: emoji(6), text: [] });
  store = L.withPair(store, 'EURUSD|M5', { emoji: emoji(2), text: [] });
  assert.equal(Z.chartDocs.write(L.STORE_KEY, store, { shrink: (d) => L.withoutOldest(d) }), true);
  assert.equal(warnings.length, 0, 'it fits: no warning');
  store = L.withPair(L.readStore(localStorage.getItem(L.STORE_KEY)), 'EURUSD|M5', { emoji: emoji(8), text: [] });
  assert.equal(Z.chartDocs.write(L.STORE_KEY, store, { shrink: (d) => L.withoutOldest(d) }), true);
  const kept = L.readStore(localStorage.getItem(L.STORE_KEY));
  // XAUUSD was changed longest ago: its earliest marks went first, the newest pair is whole
  assert.equal(kept['EURUSD|M5'].emoji.length, 8);
  assert.ok((kept['XAUUSD|M5']?.emoji.length ?? 0) < 6);
  if (kept['XAUUSD|M5']) assert.equal(kept['XAUUSD|M5'].emoji.at(-1).time, 1005, 'the newest XAUUSD mark is the last to go');
  assert.equal(Z.chartDocs.write(L.STORE_KEY, L.withPair(kept, 'GBPUSD|M5', { emoji: emoji(3), text: [] }), { shrink: (d) => L.withoutOldest(d) }), true);
  assert.equal(warnings.length, 1, 'warned once');
});
