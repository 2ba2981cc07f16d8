// The settings dialog's marquee list: which rows it draws and the mapping note of each.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadSameRealm } = require('../support/same-realm');

const { settingsDialog: S } = loadSameRealm(['js/shell/settings.js']);

test('the mapping note: absent on the account, the broker\'s own name when it differs, else nothing', () => {
  const cases = [
    [{ canonical: 'XAUUSD', resolved: '', absent: true }, '本账户无'],
    [{ canonical: 'XAUUSD', resolved: 'GOLD', absent: false }, '→ GOLD'],
    [{ canonical: 'EURUSD', resolved: 'EURUSD.m', absent: false }, '→ EURUSD.m'],
    [{ canonical: 'EURUSD', resolved: 'EURUSD', absent: false }, ''],
    [{ canonical: 'EURUSD', resolved: '', absent: false }, ''],
    [{ canonical: 'GBPUSD', resolved: 'GBPUSD', absent: true }, '本账户无'],
    [null, ''],
  ];
  assert.deepEqual(cases.map(([row]) => S.mappingNote(row, '本账户无')), cases.map(([, note]) => note));
});

test('the rows: the marquee\'s preview, else its settings, else the twelve defaults', () => {
  const names = (rows) => rows.map((r) => r.canonical);
  const preview = [{ canonical: 'XAUUSD', resolved: 'GOLD', absent: false }, null, { canonical: '' }, { canonical: 'BTCUSD', resolved: '', absent: true }];
  assert.deepEqual(names(S.listRows({ mappedPreview: () => preview })), ['XAUUSD', 'BTCUSD']);
  assert.deepEqual(names(S.listRows({ getSettings: () => ({ scroll: true, symbols: ['USDJPY'] }) })), ['USDJPY']);
  assert.deepEqual(names(S.listRows({ getSettings: () => ({ symbols: [] }), DEFAULT_SYMBOLS: ['EURUSD'] })), ['EURUSD']);
  assert.deepEqual(names(S.listRows(null)), ['XAUUSD', 'EURUSD', 'GBPUSD', 'NZDUSD', 'AUDUSD', 'USDCAD', 'USDCHF',
    'USDJPY', 'GBPJPY', 'AUDJPY', 'CADJPY', 'BTCUSD']);
});
