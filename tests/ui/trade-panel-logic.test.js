// What the order ticket says after closing every position: the count the broker's list shows, the
// broker's own words when it refused or its answer was lost, a mode only when the broker named one,
// and never a submission the broker refused.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('./load-scripts');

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
