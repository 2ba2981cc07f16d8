// The account logs over an in-memory store: pruning to 5000 rows and 90 days at the first write and
// every 40th, logs kept apart by account across switches, the logout line under the account that
// was active, and entries made before the store opens or while a switch reloads stored under their
// own account, never dropped.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');

const A = 'MT5:ZoltSim-Demo:5001001';
const B = 'MT4:ZoltSim-Demo4:4001001';
const DAY = 86400000;

// The store's four operations over a list; `gate` (a promise) holds every read until it settles.
function memoryStore() {
  let next = 1;
  const all = [];
  const store = {
    all, gate: null,
    async add(row) { const r = { ...row, id: next++ }; all.push(r); return r.id; },
    async rows(accountId, channel) {
      if (store.gate) await store.gate;
      return all.filter((r) => r.accountId === accountId && r.channel === channel).sort((x, y) => x.ts - y.ts || x.id - y.id);
    },
    async remove(ids) { for (const id of ids) { const i = all.findIndex((r) => r.id === id); if (i >= 0) all.splice(i, 1); } },
    async clearChannel(accountId, channel) { for (let i = all.length - 1; i >= 0; i--) if (all[i].accountId === accountId && all[i].channel === channel) all.splice(i, 1); },
  };
  return store;
}

// A window with a bridge client on `active`, the log store on `backend` (a store or a promise of
// one), and the given log scripts running as in a loaded document.
function page(backend, scripts = [], { now = () => Date.now() } = {}) {
  const events = new EventTarget();
  const win = loadWindow([], {
    setTimeout, clearTimeout, CustomEvent,
    document: { readyState: 'complete', addEventListener() {}, getElementById: () => null },
    addEventListener: events.addEventListener.bind(events), dispatchEvent: events.dispatchEvent.bind(events),
    console: { log() {}, warn() {}, error() {} },
  });
  const mt = { active: '' };
  win.ZOLT.define('mt', [], () => ({ getAccountId: () => mt.active, getActiveAccount: () => null }));
  runInto(win, ['js/trading/log-db.js']);
  win.ZOLT.logDb.useBackend(backend, { now });
  runInto(win, ['js/trading/log-pager.js', 'js/trading/log-copy.js', 'js/trading/log-channel.js', ...scripts]);
  return { win, ZOLT: win.ZOLT, mt, emit: (name, detail) => events.dispatchEvent(new CustomEvent(name, { detail })) };
}
const settle = async () => { for (let i = 0; i < 20; i++) await new Promise((r) => setImmediate(r)); };
const plain = (x) => JSON.parse(JSON.stringify(x));
const rowsOf = (store, accountId, channel) => store.all.filter((r) => r.accountId === accountId && r.channel === channel);

describe('pruning', () => {
  test('the 5001st entry goes at the next pruning (the 40th write after the last), not at once', async () => {
    const store = memoryStore();
    let clock = 1_700_000_000_000;
    const { ZOLT } = page(store, [], { now: () => clock });
    const write = (i) => ZOLT.logDb.append('trade', { accountId: A, ts: clock + i, message: `#${i}` });
    let last;
    for (let i = 1; i <= 5001; i++) last = write(i);
    await last;
    const afterFirst = rowsOf(store, A, 'trade');
    assert.equal(afterFirst.length, 5001);
    assert.equal(afterFirst[0].body.message, '#1', 'the oldest is still there');
    for (let i = 5002; i <= 5040; i++) last = write(i);
    await last;
    const after = rowsOf(store, A, 'trade');
    assert.equal(after.length, 5000);
    assert.equal(after[0].body.message, '#41', 'the 40 oldest went at the 5040th write');
  });

  test('rows older than 90 days go at the first write of the session; other accounts and channels stay', async () => {
    const store = memoryStore();
    const now = 1_700_000_000_000;
    store.all.push({ id: 900, accountId: A, channel: 'trade', ts: now - 91 * DAY, body: { message: 'old' } },
      { id: 901, accountId: A, channel: 'trade', ts: now - 89 * DAY, body: { message: 'recent' } },
      { id: 902, accountId: B, channel: 'trade', ts: now - 91 * DAY, body: { message: 'other account' } },
      { id: 903, accountId: A, channel: 'system', ts: now - 91 * DAY, body: { message: 'other channel' } });
    const { ZOLT } = page(store, [], { now: () => now });
    await ZOLT.logDb.append('trade', { accountId: A, ts: now, message: 'new' });
    assert.deepEqual(store.all.map((r) => r.body.message).sort(), ['new', 'other account', 'other channel', 'recent']);
  });

  test('a channel outside the four is ignored; a stored row has no account fields in its body', async () => {
    const store = memoryStore();
    const { ZOLT } = page(store);
    assert.equal(await ZOLT.logDb.append('ea', { message: 'x' }), null);
    await ZOLT.logDb.append('system', { accountId: A, _dbId: 3, message: 'y', ts: Date.now() });
    assert.equal(store.all.length, 1);
    assert.deepEqual(plain(Object.keys(store.all[0].body).sort()), ['message', 'ts']);
    const [loaded] = await ZOLT.logDb.load('system', { accountId: A });
    assert.equal(loaded._accountId, A);
    assert.equal(loaded._dbId, store.all[0].id);
  });
});

describe('account isolation', () => {
  test("a switch shows only that account's log, and logging out writes under the account that was active", async () => {
    const store = memoryStore();
    const { ZOLT, mt, emit } = page(store, ['js/trading/system-log.js', 'js/trading/trade-log.js']);
    await settle();
    mt.active = A;
    emit('zolt:mt-login', { account: { accountId: A, platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001' } });
    await settle();
    emit('zolt:trade-entry', { symbol: 'EURUSD', side: 'buy', volume: 0.1, price: 1.1, source: 'TradePanel', message: '开多 0.10 EURUSD' });
    await settle();
    mt.active = B;
    emit('zolt:mt-login', { account: { accountId: B, platform: 'MT4', server: 'ZoltSim-Demo4', login: '4001001' } });
    await settle();
    assert.deepEqual(plain(ZOLT.tradeLog.getEntries().map((e) => e.message)), [], "A's trade never shows under B");
    assert.ok(ZOLT.systemLog.getEntries().some((e) => e.message === '账户已登录 MT4 #4001001 @ ZoltSim-Demo4'));
    assert.ok(!ZOLT.systemLog.getEntries().some((e) => e.message.includes('MT5')));
    emit('zolt:mt-logout', null);
    await settle();
    const logout = store.all.filter((r) => r.body.message === '账户已登出');
    assert.deepEqual(logout.map((r) => r.accountId), [B]);
    mt.active = A;
    emit('zolt:mt-login', { account: { accountId: A } });
    await settle();
    assert.deepEqual(plain(ZOLT.tradeLog.getEntries().map((e) => e.message)), ['开多 0.10 EURUSD']);
    assert.deepEqual(rowsOf(store, A, 'trade').map((r) => r.body.action), ['entry']);
  });

  test('an entry made while a switch reloads is stored once the reload is done, under its own account', async () => {
    const store = memoryStore();
    const { ZOLT, emit } = page(store, ['js/trading/trade-log.js']);
    await settle();
    let open;
    store.gate = new Promise((r) => { open = r; });
    emit('zolt:mt-login', { account: { accountId: A } });
    await settle();
    emit('zolt:trade-exit', { ticket: 5, symbol: 'EURUSD', side: 'buy', volume: 0.1, price: 1.1, source: 'Positions', message: '平仓 #5 EURUSD 0.1' });
    ZOLT.tradeLog.exit({ ticket: 5, symbol: 'EURUSD', side: 'buy', volume: 0.1, source: 'Positions' });   // the same close told twice
    await settle();
    assert.equal(rowsOf(store, A, 'trade').length, 0, 'nothing is written while the reload runs');
    store.gate = null;
    open();
    await settle();
    assert.deepEqual(rowsOf(store, A, 'trade').map((r) => r.body.message), ['平仓 #5 EURUSD 0.1']);
    assert.deepEqual(plain(ZOLT.tradeLog.getEntries().map((e) => e.message)), ['平仓 #5 EURUSD 0.1']);
  });

  test('exit log entries made before the store opens survive the first reload', async () => {
    const store = memoryStore();
    const then = Date.now() - 1000;
    store.all.push({ id: 50, accountId: '_guest', channel: 'exit', ts: then, body: { ts: then, level: 'info', source: 'exit', msg: 'stored', data: '' } });
    let open;
    const { ZOLT } = page(new Promise((r) => { open = r; }), ['js/trading/exit-log.js']);
    ZOLT.exitLog.log('early', { rule: 'x' });
    assert.equal(ZOLT.exitLog.size(), 1, 'usable before the store');
    open(store);
    await settle();
    assert.deepEqual(plain(ZOLT.exitLog.getEntries().map((e) => e.msg)), ['stored', 'early']);
    assert.equal(rowsOf(store, '_guest', 'exit').length, 2);
  });
});

test('trade log rows read from the parts they have', () => {
  const { ZOLT } = page(null, ['js/trading/trade-log.js']);
  const m = ZOLT.tradeLog.messageOf;
  assert.equal(m({ action: 'entry', side: 'sell', symbol: 'XAUUSD', volume: 0.5, price: 2000, ticket: '9' }), '开空 XAUUSD 0.5 手 @ 2000 #9');
  assert.equal(m({ action: 'exit', symbol: 'EURUSD' }), '平仓 EURUSD');
  assert.equal(ZOLT.tradeLog.exit({ count: 3 }).message, '批量平仓 3 笔');
});
