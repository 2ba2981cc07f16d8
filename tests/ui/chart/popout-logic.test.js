// Pop-out windows on the main window's side: labels and addresses, where a new window opens, the
// snapshot (never made-up bars), which remote calls are answered, and the relayed trade entries.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const P = loadScripts(['js/chart/popout-logic.js']).popoutLogic;
const plain = (v) => JSON.parse(JSON.stringify(v));

test('labels keep only a-z, A-Z, 0-9, "_" and "-"; addresses encode the id', () => {
  const cases = [
    ['w3', 'chart-w3', 'chart-popout.html?id=w3'],
    ['w 1/é', 'chart-w1', 'chart-popout.html?id=w%201%2F%C3%A9'],
    ['a_b-C9', 'chart-a_b-C9', 'chart-popout.html?id=a_b-C9'],
    ['x&y=<z>', 'chart-xyz', 'chart-popout.html?id=x%26y%3D%3Cz%3E'],
    [null, 'chart-', 'chart-popout.html?id='],
  ];
  for (const [id, label, address] of cases) {
    assert.equal(P.labelFor(id), label, `label of ${id}`);
    assert.equal(P.addressFor(id), address, `address of ${id}`);
  }
});

test('bounds: another monitor first, sizes clamped, logical pixels by the scale', () => {
  const big = { x: 1920, y: 0, width: 2560, height: 1440, scale: 1 };
  const home = { x: 0, y: 0, width: 1920, height: 1080, scale: 1 };
  const cases = [
    ['no monitors', [], null, 1, { x: 80, y: 80, width: 980, height: 680 }],
    ['2560x1440 that is not the current one', [home, big], home, 1, { x: 1960, y: 32, width: 1500, height: 980 }],
    ['one 1366x768 monitor', [{ x: 0, y: 0, width: 1366, height: 768, scale: 1 }], { x: 0, y: 0 }, 1, { x: 64, y: 64, width: 1286, height: 648 }],
    ['small monitor: the floors hold', [{ x: 0, y: 0, width: 640, height: 480 }], null, 1, { x: 64, y: 64, width: 720, height: 460 }],
    ['scale 2 on the other monitor', [home, { x: 1920, y: 0, width: 3840, height: 2160, scale: 2 }], home, 1, { x: 1000, y: 32, width: 1500, height: 960 }],
    ['no scale: the device pixel ratio', [{ x: 0, y: 0, width: 2000, height: 1200 }], null, 2, { x: 64, y: 64, width: 920, height: 480 }],
    ['unknown size: 1200 x 800', [{ x: 0, y: 0 }], null, 1, { x: 64, y: 64, width: 1120, height: 680 }],
    ['the other spelling', [{ position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 },
      { position: { x: 0, y: 1080 }, size: { width: 1600, height: 900 }, scaleFactor: 1 }], { position: { x: 0, y: 0 } }, 1,
    { x: 40, y: 1112, width: 1500, height: 780 }],
  ];
  for (const [name, monitors, current, dpr, want] of cases) assert.deepEqual(plain(P.popoutBounds(monitors, current, dpr)), want, name);
});

test('the current monitor is the one holding the main window, else the primary one', () => {
  const a = { x: 0, y: 0, width: 1920, height: 1080, primary: false };
  const b = { x: 1920, y: 0, width: 1920, height: 1080, primary: true };
  assert.equal(P.monitorAt([a, b], 100, 100), a);
  assert.equal(P.monitorAt([a, b], 2000, 10), b);
  assert.equal(P.monitorAt([a, b], NaN, 0), b);
  assert.equal(P.monitorAt([a], -5, -5), null);
});

test('snapshot: bars and quote of the row, risk always an OpenBlockInfo, no made-up bars', () => {
  const candles = [{ time: 60, open: 1, high: 2, low: 0.5, close: 1.5 }];
  const volumes = [{ time: 60, value: 3 }];
  const row = { id: 'w2', symbol: 'XAUUSD', resolved: 'XAUUSDm', timeframe: 'M5', candles, volumes, bid: 2650.1, ask: 2650.3, demo: false };
  const s = P.buildSnapshot(row, { risk: { blocked: true, reason: 'daily', accountId: 'A' }, accountId: 'MT5:x:1' });
  assert.deepEqual(plain(s), { cellId: 'w2', symbol: 'XAUUSD', brokerSymbol: 'XAUUSDm', timeframe: 'M5', candles, volumes, bid: 2650.1, ask: 2650.3,
    risk: { blocked: true, reason: 'daily', accountId: 'A' }, accountId: 'MT5:x:1' });
  assert.notEqual(s.candles, candles, 'a copy, not the row\'s own list');
  const cases = [[null, { blocked: false }], [{ blocked: 'yes' }, { blocked: false }], [{ reason: 'x' }, { reason: 'x', blocked: false }]];
  for (const [risk, want] of cases) assert.deepEqual(plain(P.buildSnapshot(row, { risk }).risk), want);
  const demo = P.buildSnapshot({ ...row, demo: true, bid: 0, ask: -1 }, {});
  assert.deepEqual(plain([demo.candles, demo.volumes, demo.bid, demo.ask, demo.accountId]), [[], [], null, null, null]);
});

test('remote calls: only allowed own functions of the positions module, arguments as data', () => {
  const proto = { closeFiltered() {} };
  const positions = Object.create(proto);
  Object.assign(positions, { getAll() {}, closeAllOrdersAsync() {}, clearSlTp: 'not a function', openPosition() {} });
  const cases = [
    [{ method: 'getAll' }, 'ignore'],
    [{ id: '', method: 'getAll' }, 'ignore'],
    [{ id: 'a' }, 'ignore'],
    [{ id: 'a', method: 'risk' }, 'risk'],
    [{ id: 'a', method: 'getAll' }, 'call'],
    [{ id: 0, method: 'closeAllOrdersAsync' }, 'call'],
    [{ id: 'a', method: 'closeFiltered' }, 'refuse'],     // inherited, not own
    [{ id: 'a', method: 'clearSlTp' }, 'refuse'],         // not a function
    [{ id: 'a', method: 'openPosition' }, 'refuse'],      // own but not allowed
    [{ id: 'a', method: 'constructor' }, 'refuse'],
    [{ id: 'a', method: '__proto__' }, 'refuse'],
    [{ id: 'a', method: 'hasOwnProperty' }, 'refuse'],
  ];
  for (const [msg, kind] of cases) {
    const plan = P.rpcPlan(msg, positions);
    assert.equal(plan.kind, kind, JSON.stringify(msg));
    if (kind === 'refuse') assert.deepEqual(plain(plan.result), { error: '不支持的调用' });
  }
  assert.equal(P.rpcPlan({ id: 'a', method: 'getAll' }, null).kind, 'refuse');
  const cyclic = {}; cyclic.self = cyclic;
  const args = [[{ symbol: 'XAUUSD', fn() {} }, 0.5], 'not a list', [cyclic]];
  assert.deepEqual(args.map((a) => plain(P.rpcPlan({ id: 1, method: 'getAll', args: a }, positions).args)), [[{ symbol: 'XAUUSD' }, 0.5], [], []]);
});

test('relayed entries: only the log\'s fields, texts cut to 200, numbers finite or null', () => {
  const long = 'x'.repeat(300);
  const got = plain(P.relayEntry({ symbol: 'XAUUSD', side: 'BUY', volume: '0.10', price: Infinity, ticket: 1234,
    orderType: 'BUY', source: 'TradePanel', message: long, accountId: 'evil', action: 'exit', level: 'error' }));
  assert.deepEqual(got, { symbol: 'XAUUSD', side: 'BUY', orderType: 'BUY', source: 'TradePanel', message: 'x'.repeat(200),
    volume: 0.1, price: null, ticket: 1234 });
  const odd = plain(P.relayEntry({ symbol: { toString: () => 'x' }, side: 7, volume: NaN, price: '', ticket: ' ' }));
  assert.deepEqual(odd, { symbol: null, side: '7', orderType: null, source: null, message: null, volume: null, price: null, ticket: null });
  assert.deepEqual(Object.keys(P.relayEntry(null)).sort(), ['message', 'orderType', 'price', 'side', 'source', 'symbol', 'ticket', 'volume']);
});
