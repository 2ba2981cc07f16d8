// What the risk centre keeps: per-account engine states that a store fault reports instead of
// hiding, the trigger log per account (newest first, at most 200), and the older global keys: the
// engine's dropped, the log's kept as the `_legacy` bucket only while no per-account map exists.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');
const { createWindow } = require('../support/dom');

const ID = 'MT5:ZoltSim-Demo:5001001';
function storeWith(items, { throws = false } = {}) {
  const globals = createWindow({ storage: items });
  // A named property set on Storage would become an item; the method is replaced on the object itself.
  if (throws) Object.defineProperty(globals.localStorage, 'getItem', { value: () => { throw new globals.DOMException('denied', 'SecurityError'); }, configurable: true });
  const Z = loadScripts(['js/bridge/fields.js', 'js/bridge/wall-clock.js', 'js/bridge/price-terms.js', 'js/risk/risk-day.js', 'js/risk/risk-rules.js', 'js/risk/risk-store.js'], globals);
  return { S: Z.riskStore, storage: globals.localStorage };
}
const plain = (x) => JSON.parse(JSON.stringify(x));
// Every item of a Storage, as one object.
const items = (storage) => Object.fromEntries(Object.keys(storage).map((k) => [k, storage.getItem(k)]));

describe('engine states', () => {
  const cases = [
    // name, stored map text, readable?, status read for the account
    ['nothing stored: a fresh state', undefined, true, 'normal'],
    ['this account stopped', JSON.stringify({ [ID]: { running: false, status: 'stopped' } }), true, 'stopped'],
    ['another account stopped', JSON.stringify({ 'MT4:X:1': { status: 'stopped' } }), true, 'normal'],
    ['not JSON', '{oops', false, 'normal'],
    ['a list in its place', '[]', false, 'normal'],
  ];
  for (const [name, text, ok, status] of cases) {
    test(name, () => {
      const { S } = storeWith(text === undefined ? {} : { zolt_risk_engine_map_v1: text });
      const r = S.readState(ID);
      assert.deepEqual([r.ok, r.state.status], [ok, status]);
    });
  }
  test('storage that refuses to be read is reported', () => {
    assert.equal(storeWith({}, { throws: true }).S.readState(ID).ok, false);
  });
  test('a write keeps the other accounts', () => {
    const { S, storage } = storeWith({ zolt_risk_engine_map_v1: JSON.stringify({ 'MT4:X:1': { status: 'stopped' } }) });
    S.writeState(ID, { ...S.defaultState(ID), running: true });
    const map = JSON.parse(storage.getItem('zolt_risk_engine_map_v1'));
    assert.deepEqual([map['MT4:X:1'].status, map[ID].running, map[ID].accountId], ['stopped', true, ID]);
  });
});

describe('settings', () => {
  test('a record stored nested under `values` is read back and the next save writes it flat, nothing lost', () => {
    const nested = {
      enabled: { maxTotalLots: true, symbolFilter: true, maxDailyNetLoss: false },
      values: { maxTotalLots: 2.5, symbolFilter: ['GBPUSD'], maxDailyNetLoss: 350, dailyForceCloseTime: '22:15' },
      version: 1,
    };
    const { S, storage } = storeWith({ zolt_risk_settings: JSON.stringify(nested) });
    const read = S.readSettings();
    assert.deepEqual(plain([read.maxTotalLots, read.symbolFilter, read.maxDailyNetLoss, read.dailyForceCloseTime]), [2.5, ['GBPUSD'], 350, '22:15']);
    assert.notEqual(S.writeSettings(read), null);
    const stored = JSON.parse(storage.getItem('zolt_risk_settings'));
    assert.equal('values' in stored, false, 'no nested record any more');
    assert.deepEqual(plain([stored.maxTotalLots, stored.symbolFilter, stored.maxDailyNetLoss, stored.dailyForceCloseTime, stored.version]),
      [2.5, ['GBPUSD'], 350, '22:15', 1]);
    assert.deepEqual(plain([stored.enabled.maxTotalLots, stored.enabled.symbolFilter, stored.enabled.maxDailyNetLoss]), [true, true, false]);
    assert.deepEqual(plain(S.readSettings()), plain(read), 'the flat record reads back the same');
  });
});

describe('trigger logs', () => {
  test('per account, newest first, at most 200', () => {
    const { S } = storeWith({});
    for (let i = 0; i < 205; i++) S.addLog(ID, { time: '', rule: 'r', group: 'g', action: '强平出场', detail: String(i) });
    S.addLog('MT4:X:1', { detail: 'other' });
    const logs = S.getLogs(ID);
    assert.deepEqual([logs.length, logs[0].detail, logs.at(-1).detail, logs[0].accountId], [200, '204', '5', ID]);
    S.clearLogs(ID);
    assert.deepEqual([S.getLogs(ID).length, S.getLogs('MT4:X:1').length], [0, 1]);
  });
});

describe('older keys', () => {
  const OLD_LOG = JSON.stringify([{ rule: 'old', detail: 'x' }]);
  test('the global engine state is dropped and the global log becomes the _legacy bucket', () => {
    const { S, storage } = storeWith({ zolt_risk_engine: JSON.stringify({ status: 'stopped' }), zolt_risk_logs: OLD_LOG });
    S.migrate();
    const d = items(storage);
    assert.equal(d.zolt_risk_engine, undefined);
    assert.equal(d.zolt_risk_logs, undefined);
    assert.deepEqual(plain(JSON.parse(d.zolt_risk_logs_map_v1)), { _legacy: [{ rule: 'old', detail: 'x' }] });
  });
  test('an existing per-account map is left alone, and so is the old log', () => {
    const map = JSON.stringify({ [ID]: [] });
    const { S, storage } = storeWith({ zolt_risk_logs: OLD_LOG, zolt_risk_logs_map_v1: map });
    S.migrate();
    assert.deepEqual([items(storage).zolt_risk_logs_map_v1, items(storage).zolt_risk_logs], [map, OLD_LOG]);
  });
  test('an empty old log is not carried over', () => {
    const { S, storage } = storeWith({ zolt_risk_logs: '[]' });
    S.migrate();
    assert.equal(items(storage).zolt_risk_logs_map_v1, undefined);
  });
});
