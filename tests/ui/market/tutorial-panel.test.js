// The indicator handbook: its content's shape (six groups, fifty-five items in order, every item
// complete, signal lines marked), and what the view shows for a group and a keyword: counts, the
// counter line, the cross-group fallback, the empty state, and warnings kept out of the search.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const Z = loadScripts(['js/market/tutorial-content.js', 'js/market/tutorial-panel.js']);
const GROUPS = Z.tutorialContent.TUTORIAL_GROUPS;
const { layout, matches } = Z.tutorial;
const plain = (v) => JSON.parse(JSON.stringify(v));
const keys = (items) => plain(items.map((it) => it.key));

describe('the content', () => {
  test('six groups with their items in order', () => {
    const want = {
      classic: 'MA EMA BOLL MACD RSI ATR KDJ VOL VWAP ZIGZAG SUPERTREND ICHIMOKU ADX PSAR KTS STOCH CCI WR ROC STOCHRSI',
      oscillator: 'AO UO OBV MFI CMF AD PIVOTS',
      vip: 'MTOP WBOT HNS TRI WDG CHN FLG HRM NINE BBI BIAS PSY',
      concepts: 'SMC ICT SD',
      signal: 'PINBAR FRACTAL ENGULF DOJI HAMMER TSC INOUT UTBOT QQE HT XPACK',
      session: 'SESSION VPROF',
    };
    assert.deepEqual(plain(GROUPS.map((g) => g.id)), Object.keys(want));
    for (const g of GROUPS) assert.equal(keys(g.items).join(' '), want[g.id], g.id);
    assert.deepEqual(plain(GROUPS.map((g) => g.icon)), ['fa-chart-line', 'fa-wave-square', 'fa-star', 'fa-brain', 'fa-bolt', 'fa-clock']);
  });

  test('every item is complete and its signal lines carry a mark', () => {
    for (const g of GROUPS) {
      for (const it of g.items) {
        assert.ok(it.name && it.purpose && it.tags.length, it.key);
        for (const field of ['signals', 'tips', 'warns']) assert.ok(it[field].length >= 1, `${it.key} ${field}`);
        for (const line of it.signals) assert.match(line, /^[▲▼◆×] /, `${it.key}: ${line}`);
      }
    }
  });
});

describe('the view', () => {
  test('without a keyword: all items, the active group, the plain counter', () => {
    const out = layout(GROUPS, 'classic', '  ');
    assert.equal(out.stat, '共 55 篇 · 6 大分类');
    assert.deepEqual(plain(out.nav.map((n) => n.count)), [20, 7, 12, 3, 11, 2]);
    assert.deepEqual(plain(out.nav.filter((n) => n.active).map((n) => n.id)), ['classic']);
    assert.equal(out.cards.length, 20);
    assert.equal(out.crossLine, '');
    assert.equal(layout(GROUPS, 'session', '').cards.map((it) => it.key).join(), 'SESSION,VPROF');
  });

  test('a keyword found only in another group shows it under the cross-group line', () => {
    const out = layout(GROUPS, 'classic', ' 九转 ');
    assert.deepEqual(keys(out.cards), ['NINE']);
    assert.equal(out.crossLine, '以下为全部分类中命中「九转」的指标');
    assert.equal(out.stat, '搜索「九转」：命中 1 篇 / 共 55 篇');
    assert.deepEqual(plain(out.nav.map((n) => n.count)), [0, 0, 1, 0, 0, 0]);
    assert.equal(out.empty, '');
  });

  test('a keyword with hits in the active group shows only those, case ignored', () => {
    const out = layout(GROUPS, 'classic', 'Rsi');
    assert.ok(out.cards.length > 0 && out.cards.every((it) => matches(it, 'rsi')));
    assert.ok(keys(out.cards).includes('RSI') && keys(out.cards).includes('STOCHRSI'));
    assert.equal(out.crossLine, '');
    assert.ok(out.nav[0].count === out.cards.length);
  });

  test('warnings are not searched; nothing found shows the empty line', () => {
    // A word that stands in a warning and nowhere else in the content.
    const word = '缠绕';
    const ma = GROUPS[0].items[0];
    assert.ok(ma.warns.some((w) => w.includes(word)));
    const out = layout(GROUPS, 'classic', word);
    assert.equal(out.cards.length, 0);
    assert.equal(out.empty, '当前筛选下无教程');
    assert.equal(out.stat, '搜索「缠绕」：命中 0 篇 / 共 55 篇');
    // Tags count as searchable text.
    assert.ok(matches(ma, '趋势'));
  });
});
