// The one guard every new-order path asks: the risk centre when it is loaded, else the account's
// stored forced stop, and a refusal whenever the answer cannot be known.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');

const ACCOUNT = 'MT5:ZoltSim-Demo:5001001';
const KEY = 'zolt_risk_engine_map_v1';

function storage(items, { throws = false } = {}) {
  return {
    getItem(k) { if (throws) throw new Error('denied'); return Object.prototype.hasOwnProperty.call(items, k) ? items[k] : null; },
    setItem() {}, removeItem() {},
  };
}

// The guard loads after its fakes, in the same window.
function guardIn({ localStorage, risk } = {}) {
  const globals = {};
  if (localStorage !== undefined) globals.localStorage = localStorage;
  const win = loadWindow([], globals);
  win.ZOLT.define('mt', [], () => ({ getAccountId: () => ACCOUNT }));
  if (risk) win.ZOLT.define('risk', [], () => risk);
  runInto(win, ['js/trading/open-guard.js']);
  return win.ZOLT.openGuard;
}

describe('without the risk centre the stored forced stop decides', () => {
  const stopped = JSON.stringify({ [ACCOUNT]: { status: 'stopped', running: true } });
  const cases = [
    // what the store holds, allowed?
    ['no engine map at all', storage({}), true],
    ['this account running normally', storage({ [KEY]: JSON.stringify({ [ACCOUNT]: { status: 'normal', running: true } }) }), true],
    ['another account stopped', storage({ [KEY]: JSON.stringify({ 'MT4:Other:1': { status: 'stopped' } }) }), true],
    ['this account stopped', storage({ [KEY]: stopped }), false],
    ['a stop stays a stop while the engine is switched off', storage({ [KEY]: JSON.stringify({ [ACCOUNT]: { status: 'stopped', running: false } }) }), false],
    ['unreadable JSON', storage({ [KEY]: '{not json' }), false],
    ['a list instead of a map', storage({ [KEY]: '[]' }), false],
    ['storage refuses to be read', storage({}, { throws: true }), false],
    ['no storage at all', null, false],
  ];
  for (const [name, store, allowed] of cases) {
    test(name, () => {
      const g = guardIn({ localStorage: store });
      const r = g.check({ accountId: ACCOUNT, symbol: 'EURUSD', side: 'buy', volume: 0.1, source: 'TradePanel' });
      assert.equal(r.ok, allowed);
      if (!allowed) assert.equal(r.title, '受风控限制，禁止开仓');
    });
  }
  test('the account defaults to the active one', () => {
    const g = guardIn({ localStorage: storage({ [KEY]: stopped }) });
    assert.equal(g.check({ symbol: 'EURUSD' }).ok, false);
  });
});

describe('with the risk centre loaded it alone decides', () => {
  const stopped = storage({ [KEY]: JSON.stringify({ [ACCOUNT]: { status: 'stopped' } }) });
  const cases = [
    ['info says open', { getOpenBlockInfo: () => ({ blocked: false }) }, true, null],
    ['info says blocked, its words shown', { getOpenBlockInfo: () => ({ blocked: true, reason: 'equity-protect', title: 'T', message: 'M', resumeHint: 'R' }) }, false, 'M'],
    ['no info, the flag says open', { getOpenBlockInfo: () => null, isOpenBlocked: () => false }, true, null],
    ['no info, the flag blocks', { getOpenBlockInfo: () => null, isOpenBlocked: () => true }, false, '当前账户已触发「强行停止」，交易面板禁止新开仓与挂单。'],
    ['a throwing risk centre refuses', { getOpenBlockInfo: () => { throw new Error('x'); } }, false, '无法确认风控状态，暂不允许开仓'],
    ['a flag that is not false refuses', { isOpenBlocked: () => undefined }, false, '当前账户已触发「强行停止」，交易面板禁止新开仓与挂单。'],
  ];
  for (const [name, risk, allowed, message] of cases) {
    test(name, () => {
      const r = guardIn({ localStorage: stopped, risk }).check({ accountId: ACCOUNT });
      assert.equal(r.ok, allowed);
      if (message) assert.equal(r.message, message);
    });
  }
});
