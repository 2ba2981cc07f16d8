// What the order ticket says after closing every position: the count the broker's list shows, the
// broker's own words when it refused or its answer was lost, a mode only when the broker named one,
// and never a submission the broker refused. How it reads a filtered close's count, and the chart's
// badge and headline price.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const { tradePanelLogic: L } = loadScripts(['js/trading/trade-panel-logic.js']);

describe('the close-all hint', () => {
  const cases = [
    // name, closeAllOrdersAsync's answer, hint, kind
    ['nothing open', { closed: 0, total: 0, remaining: 0, firstError: null }, '当前无持仓', 'info'],
    ['all closed, in the broker\'s mode', { closed: 1, total: 1, remaining: 0, mode: 'sync' }, '全部订单已平仓：1 笔 · sync', 'success'],
    ['all closed, no mode given: none is made up', { closed: 3, total: 3, remaining: 0, mode: null }, '全部订单已平仓：3 笔', 'success'],
    ['accepted, the broker still closing', { closed: 1, total: 3, remaining: 2, mode: 'async' }, '已提交全平 1/3，剩余 2 · async', 'info'],
    ['refused outright', { closed: 0, total: 1, remaining: 1, failed: 1, mode: null, firstError: '市场已关闭，拒绝平仓' },
      '全平失败：已平 0/1，剩余 1 · 市场已关闭，拒绝平仓', 'error'],
    ['refused after some closed', { closed: 1, total: 2, remaining: 1, failed: 1, firstError: '未找到持仓 #2' },
      '全平未完成：已平 1/2，剩余 1 · 未找到持仓 #2', 'warn'],
    ['the answer lost on the way', { closed: 0, total: 2, remaining: 2, failed: 2, firstError: '结果未知: Bridge 通信超时' },
      '全平未完成：已平 0/2，剩余 2 · 结果未知: Bridge 通信超时', 'warn'],
    ['another bulk action still running', { closed: 0, total: 0, failed: 0, firstError: '正在处理上一笔操作，请稍候', busy: true },
      '正在处理上一笔操作，请稍候', 'warn'],
    ['no answer object at all', undefined, '当前无持仓', 'info'],
  ];
  for (const [name, result, text, kind] of cases) {
    test(name, () => {
      const r = L.closeAllReport(result);
      assert.equal(r.text, text);
      assert.equal(r.kind, kind);
    });
  }
  test('a refusal never reads as submitted, whatever else the answer holds', () => {
    const r = L.closeAllReport({ closed: 0, total: 4, remaining: 4, mode: 'async', firstError: 'no connection' });
    assert.doesNotMatch(r.text, /已提交|async/);
  });
});

describe('a filtered close\'s count', () => {
  const rows = [
    { symbol: 'XAUUSD', type: 'sell', profit: 5 }, { symbol: 'XAUUSD.m', type: 'sell', profit: -2 }, { symbol: 'XAUUSD#', type: 'buy', profit: 1 },
    { symbol: 'XAUUSDX', type: 'sell', profit: 1 }, { symbol: 'EURUSD', type: 'sell', profit: 3 },
  ];
  test('the positions a close reaches: same name or base, side, profit sign', () => {
    const cases = [
      // filter, count
      [{ symbol: 'XAUUSD' }, 3], [{ symbol: 'xauusd', side: 'sell' }, 2], [{ symbol: 'XAUUSD', side: 'sell', profitSign: 'profit' }, 1],
      [{ symbol: 'XAUUSD', profitSign: 'loss' }, 1], [{ symbol: '' }, 0], [{ symbol: 'GBPUSD' }, 0],
    ];
    for (const [filter, n] of cases) assert.equal(L.matchingCount(rows, filter), n, JSON.stringify(filter));
  });
  test('a count below the positions asked for says how many failed', () => {
    const cases = [
      // answer, asked, {n, tail}
      [2, 2, { n: 2, tail: '' }], [1, 3, { n: 1, tail: ' · 失败 2' }], [0, 2, { n: 0, tail: ' · 失败 2' }], [0, 0, { n: 0, tail: '' }],
      [3, undefined, { n: 3, tail: '' }],
      [{ ok: 1, failed: 1, total: 2, firstError: 'refused' }, undefined, { n: 1, tail: ' · 失败 1：refused' }],
    ];
    for (const [answer, asked, want] of cases) assert.deepEqual({ ...L.countOf(answer, asked) }, want, JSON.stringify([answer, asked]));
  });
});

describe('the chart\'s badge and headline price', () => {
  test('the headline is a price only when the badge names the chart\'s symbol', () => {
    const cases = [
      // headline text, badge text, chart symbol, price
      ['2355.98', 'XAUUSD', 'XAUUSD', 2355.98],
      ['2355.98', 'XAUUSD.m', 'XAUUSD', 2355.98],
      ['2355.98', 'XAUUSDm', 'XAUUSD', 2355.98],
      ['1.08512', 'EURUSD', 'XAUUSD', 0],          // the pair shown before; the new pair's bars are on the way
      ['—', 'XAUUSD', 'XAUUSD', 0],
      ['2355.98', '—', 'XAUUSD', 0],
      ['', 'XAUUSD', 'XAUUSD', 0],
      ['2,355.98', 'XAUUSD', 'XAUUSD', 0],
      ['0.00', 'XAUUSD', 'XAUUSD', 0],
      ['-1.5', 'XAUUSD', 'XAUUSD', 0],
    ];
    for (const [text, badge, symbol, price] of cases) assert.equal(L.headlinePrice(text, badge, symbol), price, JSON.stringify([text, badge, symbol]));
  });
  test('the badge\'s placeholder names no symbol', () => {
    assert.deepEqual([L.badgeText(' GBPUSD '), L.badgeText('—'), L.badgeText(undefined)], ['GBPUSD', '', '']);
  });
});
