// The push hub: bridge pushes into window events (one zolt:push-quote per symbol per 100 ms with the
// newest quote), only the active account's, freshness for the pollers, and subscriptions that are
// renewed when pushes fall silent or a session is re-established.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');
const { createWindow } = require('../support/dom');
const { createFakeClock } = require('../support/fake-clock');

const plain = (v) => JSON.parse(JSON.stringify(v));
const ACCOUNT = 'MT5:ZoltSim-Demo:5001001';

// A page with fake host events, a fake clock and a stand-in bridge client. `subscribeReplies`
// answers pushSub in turn (the last repeats): true resolves ok, false rejects.
function page({ connected = true, events = true, subscribeReplies = [true] } = {}) {
  const clock = createFakeClock();
  const listeners = {};
  const win = createWindow({ clock });
  if (events) {
    win.__ZOLT_NATIVE__ = { event: { listen(name, fn) { (listeners[name] = listeners[name] || []).push(fn); return Promise.resolve(() => {}); } } };
  }
  const ZOLT = loadScripts(['js/bridge/fields.js', 'js/bridge/price-terms.js', 'js/assist/push-hub.js'], win);
  const state = { accountId: ACCOUNT, connected, heavy: false };
  const calls = { sub: [], unsub: 0, ensure: [] };
  ZOLT.mt = {
    getAccountId: () => (state.connected ? state.accountId : ''),
    isConnected: () => state.connected,
    isBridgeHeavy: () => state.heavy,
    pushSub(names) {
      calls.sub.push([...names]);
      const ok = subscribeReplies[Math.min(calls.sub.length - 1, subscribeReplies.length - 1)];
      return ok ? Promise.resolve({ ok: true, data: { subscribed: names } }) : Promise.reject('账户会话未连接: ' + state.accountId + '（请先登录）');
    },
    pushUnsub() { calls.unsub++; return Promise.resolve(null); },
    ensureSession(id) { calls.ensure.push(id); return Promise.resolve({ ok: true }); },
  };
  const quotes = [];
  const positions = [];
  win.addEventListener('zolt:push-quote', (e) => quotes.push(plain(e.detail)));
  win.addEventListener('zolt:push-position', (e) => positions.push(plain(e.detail)));
  const deliver = (kind, payload) => { for (const fn of listeners['bridge://' + kind] || []) fn({ event: 'bridge://' + kind, payload }); };
  const quote = (symbol, bid, extra = {}) => deliver('quote', { accountId: ACCOUNT, symbol, resolved: symbol, bid, ask: bid + 0.0002, ts: 1797415200, ...extra });
  const fire = (name, detail = null) => win.dispatchEvent(new win.CustomEvent(name, { detail }));
  return { ZOLT, win, hub: ZOLT.pushHub, clock, state, calls, quotes, positions, deliver, quote, fire, listeners };
}

// Runs `each(step)` every `every` ms for `ms` ms of fake time.
async function feed(clock, ms, every, each) {
  for (let t = 0, step = 0; t < ms; t += every, step++) {
    each(step);
    await clock.advance(every);
  }
}

describe('coalescing', () => {
  test('ten quotes within 100 ms make one event carrying the tenth', async () => {
    const { hub, clock, quotes, quote } = page();
    await hub.subscribe(['EURUSD']);
    await feed(clock, 100, 10, (i) => quote('EURUSD', 1.1 + i * 0.0001));
    await clock.advance(50);
    assert.equal(quotes.length, 1);
    assert.equal(quotes[0].bid, 1.1009);
  });

  test('a steady feed gives at most one event per symbol per 100 ms, each with the newest quote', async () => {
    const { hub, clock, quotes, quote, win } = page();
    await hub.subscribe(['EURUSD', 'XAUUSD']);
    const sent = { EURUSD: [], XAUUSD: [] };
    const delivered = [];
    let seq = 0;                                            // the order of pushes and events
    win.addEventListener('zolt:push-quote', (e) => delivered.push({ ...e.detail, at: clock.now(), seq: seq++ }));
    // 20 quotes a second per symbol (one every 50 ms), offset so flushes and pushes interleave.
    await feed(clock, 2000, 25, (i) => {
      const symbol = i % 2 ? 'XAUUSD' : 'EURUSD';
      const bid = (symbol === 'EURUSD' ? 1.1 : 2400) + i;
      quote(symbol, bid);
      sent[symbol].push({ bid, seq: seq++ });
    });
    await clock.advance(200);
    for (const symbol of ['EURUSD', 'XAUUSD']) {
      const mine = delivered.filter((q) => q.symbol === symbol);
      assert.ok(mine.length >= 19 && mine.length <= 20, `${symbol}: ${mine.length} events in 2 s`);
      for (let i = 1; i < mine.length; i++) assert.ok(mine[i].at - mine[i - 1].at >= 100, `${symbol} events 100 ms apart`);
      for (const ev of mine) {
        // The event carries the newest quote received before it went out.
        assert.equal(ev.bid, sent[symbol].filter((s) => s.seq < ev.seq).at(-1).bid);
      }
    }
    const last = Object.fromEntries(['EURUSD', 'XAUUSD'].map((s) => [s, quotes.filter((q) => q.symbol === s).at(-1).bid]));
    assert.deepEqual(last, { EURUSD: sent.EURUSD.at(-1).bid, XAUUSD: sent.XAUUSD.at(-1).bid }, 'the last quote always arrives');
  });
});

describe('quote details', () => {
  test('symbol, mid and defaults', async () => {
    const { hub, clock, quotes, deliver } = page();
    await hub.subscribe(['X']);
    const cases = [
      // payload, expected detail fields (undefined: the quote is dropped)
      [{ accountId: ACCOUNT, symbol: 'eurusd', bid: 1.1, ask: 1.1002, ts: 5 }, { symbol: 'EURUSD', resolved: 'EURUSD', mid: 1.1001, ts: 5 }],
      [{ accountId: ACCOUNT, resolved: 'GBPUSDm', bid: 1.3, ask: 1.3002, mid: 1.3001 }, { symbol: 'GBPUSDM', resolved: 'GBPUSDm', mid: 1.3001, ts: 1700000000 }],
      [{ accountId: ACCOUNT, symbol: 'USDJPY', bid: 150.1, ask: 0 }, { symbol: 'USDJPY', mid: 150.1, bid: 150.1, ask: 0 }],
      [{ accountId: ACCOUNT, symbol: 'AUDUSD', ask: 0.65 }, { symbol: 'AUDUSD', mid: 0.65, bid: 0 }],
      [{ symbol: 'NZDUSD', bid: 0.6, ask: 0.6002 }, { symbol: 'NZDUSD', accountId: '' }],
      [{ accountId: ACCOUNT, symbol: 'USDCAD', bid: 0, ask: 0 }, undefined],
      [{ accountId: ACCOUNT, bid: 1, ask: 1 }, undefined],
    ];
    for (const [payload, expected] of cases) {
      quotes.length = 0;
      deliver('quote', payload);
      await clock.advance(100);
      if (!expected) { assert.equal(quotes.length, 0, JSON.stringify(payload)); continue; }
      assert.equal(quotes.length, 1, JSON.stringify(payload));
      for (const [k, v] of Object.entries(expected)) {
        if (typeof v === 'number') assert.ok(Math.abs(quotes[0][k] - v) < 1e-9, `${k} of ${JSON.stringify(payload)}: ${quotes[0][k]}`);
        else assert.equal(quotes[0][k], v, `${k} of ${JSON.stringify(payload)}`);
      }
      assert.equal(quotes[0].recvAt, clock.now() - 100);
    }
  });
});

describe('only the active account', () => {
  test('quotes and positions of another account are dropped', async () => {
    const { hub, clock, quotes, positions, deliver, quote, state } = page();
    await hub.subscribe(['EURUSD']);
    quote('EURUSD', 1.2, { accountId: 'MT5:Other:9' });
    deliver('position', { accountId: 'MT5:Other:9', positions: [{ ticket: 1 }], ts: 1 });
    deliver('position', { positions: [{ ticket: 2 }] });                 // whose positions? not shown
    deliver('position', { accountId: ACCOUNT, positions: 'x' });
    await clock.advance(200);
    assert.deepEqual([quotes.length, positions.length], [0, 0]);
    assert.equal(hub.isFresh('EURUSD'), false);
    assert.equal(hub.isPosFresh(), false);

    const mine = { accountId: ACCOUNT, positions: [{ ticket: 3 }], ts: 2 };
    deliver('position', mine);
    quote('EURUSD', 1.1);
    await clock.advance(100);
    assert.deepEqual(positions, [mine], 'the payload unchanged');
    assert.equal(quotes.length, 1);

    state.connected = false;                                              // logged out: nothing is anybody's
    quote('EURUSD', 1.3);
    await clock.advance(100);
    assert.equal(quotes.length, 1);
  });

  test('an account switch or a logout drops what was pending and forgets the subscriptions', async () => {
    const { hub, clock, quotes, quote, calls, state, fire } = page();
    await hub.subscribe(['EURUSD']);
    quote('EURUSD', 1.1);
    fire('zolt:mt-logout');
    await clock.advance(100);
    assert.equal(quotes.length, 0, 'the pending quote of the old session is not delivered');
    assert.equal(hub.isFresh('EURUSD'), false);
    await hub.subscribe(['EURUSD']);
    assert.deepEqual(calls.sub, [['EURUSD'], ['EURUSD']], 'subscribed again after the logout');

    state.accountId = 'MT4:ZoltSim-Demo4:4001001';
    fire('zolt:mt-login', { account: { accountId: state.accountId } });
    await hub.subscribe(['EURUSD']);
    assert.equal(calls.sub.length, 3, 'a new account starts without subscriptions');
  });
});

describe('subscriptions', () => {
  test('names are trimmed and sent once; a failed subscription is asked again next time', async () => {
    const { hub, calls } = page({ subscribeReplies: [true, false, true] });
    assert.equal(await hub.subscribe([' EURUSD ', 'EURUSD', '', 'XAUUSD']), true);
    assert.equal(await hub.subscribe(['EURUSD', 'GBPUSD']), false);
    assert.equal(await hub.subscribe(['GBPUSD', 'XAUUSD']), true);
    assert.deepEqual(calls.sub, [['EURUSD', 'XAUUSD'], ['GBPUSD'], ['GBPUSD']]);
    assert.equal(await hub.subscribe(['  ']), false);
    assert.equal(calls.sub.length, 3);
  });

  test('nothing is sent while not connected; without host events the hub stays off', async () => {
    const off = page({ connected: false });
    assert.equal(await off.hub.subscribe(['EURUSD']), false);
    assert.deepEqual(off.calls.sub, []);

    const bare = page({ events: false });
    await bare.hub.subscribe(['EURUSD']);
    assert.equal(bare.hub.listening(), false);
    assert.equal(bare.hub.error(), '本地事件接口不可用');
    assert.equal(bare.hub.isFresh('EURUSD'), false);
  });

  test('unsubscribeAll forgets every name and tells the bridge', async () => {
    const { hub, calls } = page();
    await hub.subscribe(['EURUSD']);
    await hub.unsubscribeAll();
    assert.equal(calls.unsub, 1);
    await hub.subscribe(['EURUSD']);
    assert.equal(calls.sub.length, 2);
  });
});

describe('freshness', () => {
  test('a quote is fresh for 3 s, positions for 8 s', async () => {
    const { hub, clock, quote, deliver } = page();
    await hub.subscribe(['EURUSD']);
    quote('EURUSD', 1.1);
    deliver('position', { accountId: ACCOUNT, positions: [] });
    assert.deepEqual([hub.isFresh('eurusd'), hub.isFresh('XAUUSD'), hub.isPosFresh()], [true, false, true]);
    assert.equal(hub.lastQuote('EURUSD').bid, 1.1);
    assert.equal(hub.lastQuote('XAUUSD'), null);
    await clock.advance(2999);
    assert.equal(hub.isFresh('EURUSD'), true);
    await clock.advance(1);
    assert.equal(hub.isFresh('EURUSD'), false);
    await clock.advance(4999);
    assert.equal(hub.isPosFresh(), true);
    await clock.advance(1);
    assert.equal(hub.isPosFresh(), false);
  });
});

describe('renewal', () => {
  test('no renewal while pushes flow; silence renews every wanted name', async () => {
    const { hub, clock, quote, calls } = page();
    await hub.subscribe(['EURUSD']);
    await hub.subscribe(['XAUUSD']);
    await feed(clock, 30000, 250, (i) => quote(i % 2 ? 'XAUUSD' : 'EURUSD', 1.1 + i * 1e-5));
    assert.deepEqual(calls.sub, [['EURUSD'], ['XAUUSD']]);
    // The bridge was restarted: pushes stop. Within 10 s the subscriptions are asked for again.
    const stoppedAt = clock.now();
    while (calls.sub.length === 2 && clock.now() - stoppedAt <= 10000) await clock.advance(250);
    assert.deepEqual(calls.sub[2], ['EURUSD', 'XAUUSD']);
    assert.ok(clock.now() - stoppedAt <= 8000, `renewed after ${clock.now() - stoppedAt} ms of silence`);
    assert.deepEqual(calls.ensure, [], 'the bridge took them: no session ensure');
  });

  test('a refused renewal makes sure of the session and asks once more; quiet markets are asked again later', async () => {
    const { hub, clock, calls } = page({ subscribeReplies: [true, false, true] });
    await hub.subscribe(['EURUSD']);
    await clock.advance(8000);
    assert.deepEqual(calls.sub, [['EURUSD'], ['EURUSD'], ['EURUSD']]);
    assert.deepEqual(calls.ensure, [ACCOUNT]);
    // Still no pushes (a quiet weekend): one renewal per silence window, never a storm.
    await clock.advance(21000);
    assert.ok(calls.sub.length >= 5 && calls.sub.length <= 6, `${calls.sub.length} requests in 29 s`);
  });

  test('zolt:mt-ready renews at once; no renewal while the heavy gate is busy, logged out or unsubscribed', async () => {
    const { hub, clock, calls, state, fire } = page();
    fire('zolt:mt-ready', {});
    assert.deepEqual(calls.sub, [], 'nothing wanted yet');
    await hub.subscribe(['EURUSD']);
    fire('zolt:mt-ready', {});
    await clock.flush();
    assert.deepEqual(calls.sub, [['EURUSD'], ['EURUSD']]);

    state.heavy = true;
    await clock.advance(20000);
    assert.equal(calls.sub.length, 2, 'heavy work: the round is skipped');
    state.heavy = false;
    await hub.unsubscribeAll();
    await clock.advance(20000);
    assert.equal(calls.sub.length, 2);
    await hub.subscribe(['EURUSD']);
    fire('zolt:mt-logout');
    await clock.advance(20000);
    assert.equal(calls.sub.length, 3);
    assert.equal(clock.pending(), 0, 'no timer left after the logout');
  });

  test('position pushes that stop while positions are held make sure of the session', async () => {
    const { clock, calls, deliver, fire } = page();
    fire('zolt:mt-login', { account: { accountId: ACCOUNT } });
    await feed(clock, 5000, 1000, () => deliver('position', { accountId: ACCOUNT, positions: [{ ticket: 7 }] }));
    assert.deepEqual(calls.ensure, []);
    await clock.advance(8000);
    assert.deepEqual(calls.ensure, [ACCOUNT]);
    assert.deepEqual(calls.sub, [], 'no quote names to renew');
    // All positions closed: their pushes stop for good and nobody is asked.
    deliver('position', { accountId: ACCOUNT, positions: [] });
    await clock.advance(30000);
    assert.deepEqual(calls.ensure, [ACCOUNT]);
  });
});
