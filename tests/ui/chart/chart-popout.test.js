// The pop-out window's host over a fake chart bus and a fake command call: the order it sends, every
// way an order is refused before anything is sent, the unknown outcome, hello until the snapshot,
// the remote calls and the stand-ins' answers.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');

const ZOLT = loadScripts(['js/trading/order-hold.js', 'js/chart/popout-host-logic.js', 'js/chart/popout-host.js']);
const L = ZOLT.popoutHostLogic;
const TEXT = L.TEXT;
const ACCOUNT = 'MT5:ZoltSim-Demo:5001001';

// A pop-out of window w1 on a fake bus. `main` answers the pop-out's messages as the main window
// would ({risk, getAll} results, or undefined for no answer); `send` is the fake mt_order_send.
function popout(opts = {}) {
  const { book = [], send = () => Promise.resolve({ ok: true, data: { ticket: 77 } }), storage } = opts;
  const risk = 'risk' in opts ? opts.risk : { blocked: false, accountId: ACCOUNT };
  const clock = createFakeClock();
  const sent = [];
  const calls = [];
  const listeners = {};
  const deliver = (name, payload) => { for (const h of listeners[name] || []) h({ event: name, payload }); };
  const answers = { risk, getAll: book };
  const native = {
    invoke: (cmd, args) => { calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) }); return send(cmd, args); },
    event: {
      emit: (name, payload) => {
        sent.push([name, JSON.parse(JSON.stringify(payload))]);
        if (name === 'chart-bus:rpc') {
          const result = typeof answers[payload.method] === 'function' ? answers[payload.method](payload) : answers[payload.method];
          if (result !== undefined) Promise.resolve().then(() => deliver('chart-bus:rpc-result', { id: payload.id, result }));
        }
        return Promise.resolve();
      },
      listen: (name, h) => { (listeners[name] = listeners[name] || []).push(h); return Promise.resolve(() => {}); },
    },
  };
  const made = ZOLT.popoutHost.createPopoutHost({
    global: { localStorage: storage }, native: () => native, cellId: 'w1', now: clock.now, random: () => 0.5, timers: clock,
  });
  made.api.boot();
  const snapshot = (extra = {}) => deliver('chart-bus:snapshot', { cellId: 'w1', symbol: 'EURUSD', timeframe: 'M15', candles: [], volumes: [], bid: 1.1, ask: 1.1002, risk: { blocked: false }, accountId: ACCOUNT, ...extra });
  const named = (name) => sent.filter(([n]) => n === name).map(([, p]) => p);
  return { ...made, clock, sent, calls, deliver, answers, snapshot, named };
}

// Values made in the scripts' own context compared as plain data.
const plain = (v) => JSON.parse(JSON.stringify(v));
const ORDER = Object.freeze({ symbol: 'EURUSD', side: 'buy', volume: 0.1 });

// ---- the order record

test('the order record: side, type, price, stops, comment and magic', () => {
  const rows = [
    [{ symbol: ' EURUSD ', side: 'sell', volume: 0.1 }, { symbol: 'EURUSD', side: 'SELL', orderType: 'SELL', price: null, sl: null, tp: null, comment: 'ZOLT', magic: 0 }],
    [{ type: 'buy-limit', price: 1.2, sl: 0, tp: -1, volume: 1 }, { side: 'BUY', orderType: 'BUY_LIMIT', price: 1.2, sl: null, tp: null }],
    [{ type: 'Sell  Stop Limit', sl: '1.3', tp: 'x', volume: 1 }, { side: 'SELL', orderType: 'SELL_STOP_LIMIT', sl: 1.3, tp: null }],
    [{ side: 'buy', orderType: 'buy', sl: 1.05, tp: 1.2, magic: 7, volume: 1 }, { side: 'BUY', orderType: 'BUY', sl: 1.05, tp: 1.2, magic: 7 }],
    [{ volume: 1, magic: -3, price: 'abc' }, { side: 'BUY', orderType: 'BUY', price: null, magic: 0 }],
  ];
  for (const [order, want] of rows) {
    const got = L.normalizeOrder(order, ACCOUNT);
    assert.equal(got.accountId, ACCOUNT);
    for (const [k, v] of Object.entries(want)) assert.deepEqual(plain(got[k]), v, `${JSON.stringify(order)}: ${k}`);
  }
});

test('the comment: printable ASCII only, runs collapsed, at most 31 characters, empty is ZOLT', () => {
  const rows = [
    ['三个字 hello', 'hello'],
    ['', 'ZOLT'],
    [undefined, 'ZOLT'],
    ['中文', 'ZOLT'],
    ['a\tb\n\n c', 'a b c'],
    ['x'.repeat(40), 'x'.repeat(31)],
    ['Scalp 1 — 测试 2', 'Scalp 1 2'],
  ];
  for (const [raw, want] of rows) assert.equal(L.normalizeOrder({ comment: raw, volume: 1 }, ACCOUNT).comment, want, String(raw));
});

// ---- refusals: nothing is sent

test('orders are refused unsent until account and risk state are known and the volume is positive', async () => {
  const rows = [
    ['no snapshot yet', (p) => {}, ORDER, TEXT.noAccount],
    ['a snapshot without an account', (p) => p.snapshot({ accountId: null }), ORDER, TEXT.noAccount],
    ['a snapshot without a risk state', (p) => p.snapshot({ risk: null }), ORDER, TEXT.riskUnknown],
    ['volume 0', (p) => p.snapshot(), { ...ORDER, volume: 0 }, TEXT.badVolume],
    ['volume negative', (p) => p.snapshot(), { ...ORDER, volume: -0.1 }, TEXT.badVolume],
    ['volume unreadable', (p) => p.snapshot(), { ...ORDER, volume: 'abc' }, TEXT.badVolume],
    ['volume absent', (p) => p.snapshot(), { symbol: 'EURUSD', side: 'buy' }, TEXT.badVolume],
  ];
  for (const [name, setup, order, text] of rows) {
    const p = popout();
    setup(p);
    assert.deepEqual(plain(await p.mt.orderSend(order)), { ok: false, error: text }, name);
    assert.equal(p.calls.length, 0, name);
    assert.equal(p.named('chart-bus:rpc').length, 0, `${name}: the main window is not even asked`);
  }
});

test('the main window is asked before each order: no answer, a block, another account refuse it', async () => {
  const rows = [
    ['no answer within 3 s', undefined, TEXT.noAnswer],
    ['an error answer', { error: '不支持的调用' }, TEXT.noAnswer],
    ['another account', { blocked: false, accountId: 'MT5:Other:1' }, TEXT.accountMoved],
    ['no account in the answer', { blocked: false }, TEXT.accountMoved],
    ['a forced stop', { blocked: true, accountId: ACCOUNT, title: '受风控限制，禁止开仓', message: '强行停止' }, '受风控限制，禁止开仓'],
  ];
  for (const [name, answer, text] of rows) {
    const p = popout({ risk: answer });
    p.snapshot();
    const pending = p.mt.orderSend(ORDER);
    await p.clock.advance(3000);
    assert.deepEqual(plain(await pending), { ok: false, error: text }, name);
    assert.equal(p.calls.length, 0, name);
    assert.equal(p.named('chart-bus:rpc').filter((r) => r.method === 'risk').length, 1, name);
    assert.equal(p.api.isBusy(), false, `${name}: the next order may try again`);
  }
});

test('a block answered by the main window is kept: the risk stand-in blocks from then on', async () => {
  const p = popout({ risk: { blocked: true, accountId: ACCOUNT, reason: 'forced-stop' } });
  p.snapshot();
  assert.equal(p.risk.isOpenBlocked(), false);
  await p.mt.orderSend(ORDER);
  assert.equal(p.risk.isOpenBlocked(), true);
  assert.equal(p.risk.getOpenBlockInfo().reason, 'forced-stop');
});

test('one order of this window at a time: a second send while the first is out is refused', async () => {
  let finish;
  const p = popout({ send: () => new Promise((r) => { finish = r; }) });
  p.snapshot();
  const first = p.mt.orderSend(ORDER);
  await p.clock.flush();
  assert.deepEqual(plain(await p.mt.orderSend(ORDER)), { ok: false, error: TEXT.busy });
  finish({ ok: true, data: { ticket: 5 } });
  assert.equal((await first).data.ticket, 5);
  assert.equal(p.calls.length, 1);
});

// ---- sending

test('a confirmed order: one mt_order_send with the snapshot\'s account and null stops, then a sync', async () => {
  const p = popout({ book: [{ ticket: 5, symbol: 'EURUSD' }] });
  p.snapshot();
  const reply = await p.mt.orderSend({ symbol: 'EURUSD', side: 'sell', volume: 0.2, comment: '分屏 popout', sl: 0 });
  assert.deepEqual(reply, { ok: true, data: { ticket: 77 } });
  assert.deepEqual(p.calls, [{ cmd: 'mt_order_send', args: { order: {
    accountId: ACCOUNT, symbol: 'EURUSD', volume: 0.2, side: 'SELL', orderType: 'SELL', price: null, sl: null, tp: null, comment: 'popout', magic: 0,
  } } }]);
  assert.deepEqual(p.named('chart-bus:cmd').map((c) => c.action), ['sync-book']);
  await p.clock.flush();
  assert.deepEqual(plain(p.positions.getAll()), [{ ticket: 5, symbol: 'EURUSD' }], 'the cache is refreshed by a remote getAll');
});

test('an order on the window\'s symbol carries the broker\'s name from the snapshot; another symbol its own', async () => {
  const p = popout();
  p.snapshot({ symbol: 'XAUUSD', brokerSymbol: 'XAUUSDm' });
  await p.mt.orderSend({ symbol: 'xauusd', side: 'buy', volume: 0.1 });
  await p.mt.orderSend({ symbol: 'EURUSD', side: 'buy', volume: 0.1 });
  assert.deepEqual(p.calls.map((c) => c.args.order.symbol), ['XAUUSDm', 'EURUSD']);
});

test('orders leave only through orderSend: changes and direct order commands are the main window\'s', async () => {
  const p = popout();
  p.snapshot();
  for (const [name, call] of [['orderModify', () => p.mt.orderModify({ ticket: 1, sl: 1 })], ['orderClose', () => p.mt.orderClose({ ticket: 1 })],
    ['orderCloseAll', () => p.mt.orderCloseAll({})], ['orderDelete', () => p.mt.orderDelete({ ticket: 1 })],
    ['invoke mt_order_send', () => p.mt.invoke('mt_order_send', { order: { symbol: 'EURUSD', volume: 1 } })]]) {
    const error = await call().then(() => null, (e) => e);
    assert.match(error?.message || '', /请在主窗口操作/, name);
  }
  await p.mt.invoke('secret_has', { name: 'x' });
  assert.deepEqual(p.calls.map((c) => c.cmd), ['secret_has'], 'nothing but the harmless call reached the core');
});

test('an outcome that is not confirmed is unknown: said so, synced, never sent again', async () => {
  const rows = [
    ['the core says the outcome is unknown', () => Promise.reject(new Error('订单结果未知：桥接无应答'))],
    ['the command never answers', () => new Promise(() => {})],
    ['ok without a ticket', () => Promise.resolve({ ok: true, data: {} })],
    ['no reply at all', () => Promise.resolve(null)],
  ];
  for (const [name, send] of rows) {
    const p = popout({ send });
    p.snapshot();
    const pending = p.mt.orderSend(ORDER).then(() => null, (e) => e);
    await p.clock.advance(30000);
    const error = await pending;
    assert.ok(error instanceof Error || (error && error.message), `${name}: rejects`);
    assert.match(error.message, /^订单结果未知，正在同步确认/, name);
    assert.equal(p.calls.length, 1, `${name}: sent once`);
    assert.deepEqual(p.named('chart-bus:cmd').map((c) => c.action), ['sync-book'], name);
    assert.equal(p.api.isBusy(), false, name);
  }
});

test('a broker refusal is handed back as it came, answered or rejected, never as unknown', async () => {
  const p = popout({ send: () => Promise.resolve({ ok: false, error: '保证金不足' }) });
  p.snapshot();
  assert.deepEqual(await p.mt.orderSend(ORDER), { ok: false, error: '保证金不足' });
  assert.equal(p.calls.length, 1);
  const q = popout({ send: () => Promise.reject(new Error('市场休市')) });
  q.snapshot();
  const error = await q.mt.orderSend(ORDER).then(() => null, (e) => e);
  assert.equal(error.message, '市场休市');
  assert.equal(q.calls.length, 1);
  assert.equal(q.api.isBusy(), false);
});

// ---- the account and the risk state come only from the main window

test('the account is the snapshot\'s, never the stored one; an unknown risk state blocks', () => {
  const storage = { getItem: (k) => (k === 'zolt_mt_active_id' ? 'MT5:Stored:9' : null) };
  const p = popout({ storage });
  assert.equal(p.mt.getAccountId(), '');
  assert.equal(p.mt.isConnected(), false);
  assert.equal(p.risk.isOpenBlocked(), true);
  assert.equal(p.risk.getOpenBlockInfo().reason, 'unknown');
  p.deliver('chart-bus:snapshot', { cellId: 'w2', accountId: 'MT5:Other:1', risk: { blocked: false } });
  assert.equal(p.mt.getAccountId(), '', 'another window\'s snapshot is ignored');
  p.snapshot({ risk: null });
  assert.equal(p.mt.getAccountId(), ACCOUNT);
  assert.equal(p.risk.isOpenBlocked(), true, 'still unknown');
  p.deliver('chart-bus:risk', { blocked: 'no' });
  assert.equal(p.risk.isOpenBlocked(), true, 'a malformed state is no state');
  p.deliver('chart-bus:risk', { blocked: false });
  assert.equal(p.risk.isOpenBlocked(), false);
  p.deliver('chart-bus:risk', { blocked: true, title: 'T' });
  assert.equal(p.risk.getOpenBlockInfo().title, 'T');
});

// ---- the bus

test('hello every second until a snapshot for this window arrives', async () => {
  const p = popout();
  p.api.attach();
  await p.clock.advance(2500);
  assert.equal(p.named('chart-bus:hello').length, 3);
  assert.deepEqual(p.named('chart-bus:hello')[0], { cellId: 'w1' });
  p.deliver('chart-bus:snapshot', { cellId: 'w9', accountId: ACCOUNT });
  await p.clock.advance(1000);
  assert.equal(p.named('chart-bus:hello').length, 4, 'another window\'s snapshot does not stop it');
  p.snapshot();
  await p.clock.advance(5000);
  assert.equal(p.named('chart-bus:hello').length, 4);
  assert.deepEqual(p.named('chart-bus:rpc').map((r) => r.method), ['getAll'], 'attach also asks for the positions once');
});

test('a remote call resolves with its own result, or null after 12 s', async () => {
  const p = popout();
  p.answers.slow = undefined;
  p.answers.echo = (payload) => ({ args: payload.args });
  assert.deepEqual(await p.api.rpc('echo', [1, 'a']), { args: [1, 'a'] });
  const slow = p.api.rpc('slow', []);
  const [req] = p.named('chart-bus:rpc').filter((r) => r.method === 'slow');
  assert.equal(req.cellId, 'w1');
  p.deliver('chart-bus:rpc-result', { id: req.id + 'x', result: 'not mine' });
  await p.clock.advance(11999);
  let settled = false;
  slow.then(() => { settled = true; });
  await p.clock.flush();
  assert.equal(settled, false);
  await p.clock.advance(1);
  assert.equal(await slow, null);
});

test('the positions stand-in: remote calls with data arguments only, then a cache refresh', async () => {
  const p = popout({ book: [{ ticket: 1 }] });
  p.answers.closeFiltered = { ok: 1, closed: 1 };
  assert.deepEqual(plain(await p.positions.closeFiltered({ symbol: 'EURUSD', side: 'buy' })), { ok: 1, closed: 1 });
  assert.deepEqual(p.named('chart-bus:rpc').map((r) => [r.method, r.args]), [['closeFiltered', [{ symbol: 'EURUSD', side: 'buy' }]], ['getAll', []]]);
  assert.deepEqual(plain(p.positions.getAll()), [{ ticket: 1 }]);
  // A filter the bus cannot carry would widen the close on the other side: refused unsent.
  assert.equal(await p.positions.closeFiltered({ symbol: 'EURUSD', test: () => true }), null);
  assert.equal(p.named('chart-bus:rpc').length, 2);
  // An empty answer keeps the cache.
  p.answers.getAll = { error: 'x' };
  await p.positions.syncFromMt();
  assert.deepEqual(plain(p.positions.getAll()), [{ ticket: 1 }]);
  p.deliver('chart-bus:book', { positions: [{ ticket: 2 }, null] });
  assert.deepEqual(plain(p.positions.getAll()), [{ ticket: 2 }]);
  p.positions.getAll()[0].ticket = 9;
  assert.equal(p.positions.getAll()[0].ticket, 2, 'getAll hands out copies');
});

// ---- pure rules

test('the trade entry relayed to the main window: the named fields only, texts cut, numbers finite or null', () => {
  const got = L.entryRelay({ symbol: 'EURUSD', side: 'buy', volume: 0.1, price: NaN, ticket: 7, source: 'TradePanel', message: 'm'.repeat(300), sl: 1, extra: 'x', orderType: { toString: () => 'BUY' } });
  assert.deepEqual(plain(got), { symbol: 'EURUSD', side: 'buy', volume: 0.1, price: null, ticket: 7, orderType: null, source: 'TradePanel', message: 'm'.repeat(200) });
  assert.deepEqual(plain(L.entryRelay(null)), { symbol: null, side: null, volume: null, price: null, ticket: null, orderType: null, source: null, message: null });
});

test('pip size: the price terms first, then the name', () => {
  const rows = [['EURUSD', 0, 0.0001], ['XAUUSD.m', 0, 0.01], ['USDJPY', undefined, 0.01], ['BTCUSD', 0, 0.1], ['US30', NaN, 0.1], ['SPX500', 0, 0.1], ['EURUSD', 0.001, 0.001]];
  for (const [s, termsPip, want] of rows) assert.equal(L.pipSize(s, termsPip), want, s);
});

test('remote-call ids: the time in base 36 then random digits, distinct per call', () => {
  const id = L.rpcId(1_700_000_000_000, 0.5);
  assert.ok(id.startsWith((1_700_000_000_000).toString(36)));
  assert.match(id, /^[0-9a-z]+$/);
  assert.notEqual(L.rpcId(1_700_000_000_000, 0.25), id);
});

test('full screen asks the window for it and says so when the window cannot, or has no such operation', async () => {
  const toasts = [];
  const defined = Object.getOwnPropertyDescriptor(ZOLT, 'chart');
  const stub = { showToast: (t) => toasts.push(String(t)) };
  try {
    Object.defineProperty(ZOLT, 'chart', { value: stub, configurable: true, writable: true });
    const rows = [
      { name: 'a window that goes full screen', window: (asked) => ({ setFullscreen: (on) => { asked.push(on); return Promise.resolve(null); } }), toast: null },
      { name: 'a window that refuses', window: (asked) => ({ setFullscreen: (on) => { asked.push(on); return Promise.reject('窗口不存在'); } }), toast: `${TEXT.fullscreenFailed}窗口不存在` },
      { name: 'a window without the operation', window: () => ({}), toast: `${TEXT.fullscreenFailed}${TEXT.noDesktop}` },
    ];
    for (const row of rows) {
      toasts.length = 0;
      const asked = [];
      const native = { window: row.window(asked), event: { emit: () => Promise.resolve(), listen: () => Promise.resolve(() => {}) } };
      const made = ZOLT.popoutHost.createPopoutHost({ global: {}, native: () => native, cellId: 'w1', timers: createFakeClock() });
      assert.equal(made.api.toggleFullscreen(), true, row.name);
      assert.equal(made.api.toggleFullscreen(true), true, `${row.name}: forced on stays on`);
      assert.equal(made.api.toggleFullscreen(), false, row.name);
      for (let i = 0; i < 5; i++) await Promise.resolve();
      if (row.toast) assert.deepEqual(toasts, [row.toast, row.toast, row.toast], row.name);
      else assert.deepEqual([toasts, asked], [[], [true, true, false]], row.name);
    }
  } finally {
    if (defined) Object.defineProperty(ZOLT, 'chart', defined); else delete ZOLT.chart;
  }
});
