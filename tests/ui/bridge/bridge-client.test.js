// ZOLT.mt against a scripted native side: the active account and its secrets, the account checks,
// caches, sharing and back-offs on a fake clock, the heavy gate, the call seam, and the order calls
// (each sent once, the broker's answer passed on as it came).
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');
const { createWindow } = require('../support/dom');
const { loadFamily, scriptedNative, deferred, plain, ACCOUNT, ID, START } = require('../support/client-family');

const SCRIPTS = ['js/bridge/fields.js', 'js/bridge/wall-clock.js', 'js/bridge/rows.js', 'js/bridge/request-sharing.js', 'js/bridge/bridge-client.js'];
// START is the local clock; the server runs two hours ahead.
const SERVER_OFFSET_MS = 2 * 3600 * 1000;

// handlers: cmd -> (args, nth call of that cmd) => reply, promise, or a throw (a rejection).
function setup({ storage = {}, handlers = {}, native = true, symbols = {} } = {}) {
  const clock = createFakeClock(START);
  const globals = createWindow({ clock, storage });
  const sent = [];
  const counts = {};
  const replies = {
    mt_server_time_get: () => ({ ok: true, data: { ts: Math.floor((clock.now() + SERVER_OFFSET_MS) / 1000) } }),
    mt_cancel_heavy: () => ({ ok: true, data: { cancelled: 0 } }),
    ...handlers,
  };
  if (native) {
    globals.__ZOLT_NATIVE__ = scriptedNative(replies, sent, counts);
  }
  const told = [];
  const note = (name) => (...args) => { told.push(args.length ? `${name} ${JSON.stringify(args)}` : name); };
  globals.ZOLT = {
    mtSymbols: {
      resolveSymbol: (n) => symbols[String(n).toUpperCase()] ?? n,
      resolveSymbolForRequest: async (n) => symbols[String(n).toUpperCase()] ?? n,
      accountChanged: note('symbols.accountChanged'), startRefresh: note('symbols.startRefresh'), stopRefresh: note('symbols.stopRefresh'),
    },
    mtSession: { startMonitor: note('session.startMonitor'), stopMonitor: note('session.stopMonitor') },
    // The trade-server clock as far as the client needs it: the last ts a reply carried, running on.
    mtClock: (() => {
      let seen = null;
      return {
        applyPlatformTimeFromBridge: (reply) => {
          told.push('clock.apply');
          const ts = Number(reply?.data?.ts);
          if (ts > 0) seen = { wall: ts * 1000, at: clock.now() };
        },
        nowMs: () => (seen ? seen.wall + (clock.now() - seen.at) : null),
        clearPlatformClockCache: note('clock.clear'),
      };
    })(),
    mtLogin: {},
    priceSpec: { setBrokerSpec: note('priceSpec.setBrokerSpec') },
  };
  const win = loadWindow(SCRIPTS, globals);
  const events = [];
  for (const name of ['zolt:mt-login', 'zolt:mt-logout', 'zolt:bridge-heavy', 'zolt:order-unknown']) {
    win.addEventListener(name, (e) => events.push([name, plain(e.detail)]));
  }
  const only = (cmd) => sent.filter(([c]) => c === cmd).map(([, a]) => a);
  return { mt: win.ZOLT.mt, win, clock, sent, only, told, events, replies };
}

function loggedIn(opts) {
  const env = setup(opts);
  env.mt.setActive(ACCOUNT);
  env.told.length = 0;
  env.events.length = 0;
  return env;
}

describe('the active account', () => {
  test('setActive stores the id, announces the login and starts the monitors; the password goes nowhere', () => {
    const { mt, win, told, events } = setup();
    const rec = mt.setActive(ACCOUNT);
    assert.equal(rec.accountId, ID);
    assert.equal(win.localStorage.getItem('zolt_mt_active_id'), ID);
    assert.deepEqual(told, ['session.startMonitor', 'symbols.startRefresh']);
    assert.deepEqual(events.map(([n, d]) => [n, d.account.accountId, d.account.hasCred]), [['zolt:mt-login', ID, true]]);
    assert.deepEqual([mt.isConnected(), mt.getAccountId(), mt.getPlatform()], [true, ID, 'MT5']);
    const stored = Object.keys(win.localStorage).map((k) => [k, win.localStorage.getItem(k)]);
    const everywhere = JSON.stringify([stored, events, mt.getActiveAccount(), win.console.lines]);
    assert.doesNotMatch(everywhere, /ZoltDemo5!/);
  });

  test('another account resets the symbol list; the same one again does not', () => {
    const { mt, told } = loggedIn();
    mt.setActive(ACCOUNT);
    assert.ok(!told.includes('symbols.accountChanged'));
    told.length = 0;
    mt.setActive({ platform: 'MT4', server: 'ZoltSim-Demo4', login: '4001001' });
    assert.deepEqual(told, ['symbols.accountChanged', 'session.startMonitor', 'symbols.startRefresh']);
    assert.equal(mt.getAccountId(), 'MT4:ZoltSim-Demo4:4001001');
  });

  test('clearActive forgets the account, stops the monitors, clears the clock and announces the logout', () => {
    const { mt, win, told, events } = loggedIn();
    mt.clearActive();
    assert.deepEqual(told, ['symbols.accountChanged', 'session.stopMonitor', 'symbols.stopRefresh', 'clock.clear']);
    assert.deepEqual(events, [['zolt:mt-logout', null]]);
    assert.deepEqual([mt.isConnected(), mt.getAccountId(), mt.getActiveAccount(), win.localStorage.getItem('zolt_mt_active_id')],
      [false, '', null, null]);
  });

  test('during a login in flight only the new id counts, never the stored one', () => {
    const { mt } = setup({ storage: { zolt_mt_active_id: 'MT5:Old:1' } });
    assert.equal(mt.getAccountId(), 'MT5:Old:1');        // a reload may restore it
    mt.setLoginInFlight(true);
    assert.deepEqual([mt.getAccountId(), mt.isLoginInFlight()], ['', true]);
    mt.setActive(ACCOUNT);
    assert.equal(mt.getAccountId(), ID);
  });
});

describe('account checks', () => {
  const calls = {
    ping: (mt) => mt.ping(), getAccountInfo: (mt) => mt.getAccountInfo(), getPositions: (mt) => mt.getPositions(),
    getHistoryOrders: (mt) => mt.getHistoryOrders(30), getSymbolQuote: (mt) => mt.getSymbolQuote('EURUSD'),
    getRateOne: (mt) => mt.getRateOne('EURUSD'), pushSub: (mt) => mt.pushSub(['EURUSD']),
    orderSend: (mt) => mt.orderSend({ symbol: 'EURUSD', volume: 0.1 }), orderModify: (mt) => mt.orderModify({ ticket: 1, sl: 1, tp: 2 }),
    orderClose: (mt) => mt.orderClose({ ticket: 1, volume: 0 }), orderCloseAll: (mt) => mt.orderCloseAll(),
    orderDelete: (mt) => mt.orderDelete(1),
  };
  for (const [name, run] of Object.entries(calls)) {
    test(`${name} without an account rejects "未登录" and sends nothing`, async () => {
      const { mt, sent } = setup();
      await assert.rejects(run(mt), (e) => e.message === '未登录');
      assert.deepEqual(sent, []);
    });
  }

  test('an id only remembered from an earlier page may read, but no order goes to it', async () => {
    const { mt, sent } = setup({ storage: { zolt_mt_active_id: ID }, handlers: { mt_ping: () => ({ ok: true }) } });
    await mt.ping();
    for (const run of ['orderSend', 'orderModify', 'orderClose', 'orderCloseAll', 'orderDelete'].map((n) => calls[n])) {
      await assert.rejects(run(mt), (e) => e.message === '未登录');
    }
    assert.deepEqual(sent.map(([c, a]) => [c, a.accountId]), [['mt_ping', ID]]);
  });

  test('while a login is in flight: summaries and positions refuse, quotes answer a failure object', async () => {
    const { mt, sent } = loggedIn();
    mt.setLoginInFlight(true);
    await assert.rejects(mt.getAccountInfo(), (e) => e.message === '登录进行中，请稍候');
    await assert.rejects(mt.getPositions(), (e) => e.message === '登录进行中，请稍候');
    assert.deepEqual(plain(await mt.getSymbolQuote('EURUSD')), { ok: false, error: 'login in flight', data: null });
    assert.deepEqual(plain(await mt.getSymbolQuotes(['EURUSD'])), { ok: false, error: 'login in flight', data: { quotes: [] } });
    assert.deepEqual(sent, []);
  });

  test('off the desktop: invoke rejects in words, the component check and disconnect answer null', async () => {
    const { mt } = setup({ native: false });
    await assert.rejects(mt.invoke('mt_ping', {}), (e) => e.message === '当前不是桌面环境，本地命令不可用');
    assert.equal(mt.isDesktop(), false);
    assert.equal(await mt.dllStatus(), null);
    mt.setActive(ACCOUNT);
    assert.equal(await mt.disconnectSession(), null);
  });
});

describe('call seam', () => {
  test('listeners hear each native call with its time and outcome, until they stop', async () => {
    const { mt, clock } = loggedIn({ handlers: {
      mt_ping: () => new Promise((r) => clock.setTimeout(() => r({ ok: true, data: { pingMs: 5 } }), 40)),
      mt_access_scan: () => ({ ok: false, error: 'no rows' }),
    } });
    const heard = [];
    const stop = mt.onCall((c) => heard.push(plain(c)));
    const pinged = mt.ping();
    await clock.advance(40);
    await pinged;
    await mt.scanAccess();
    await mt.bridgeStatus().catch(() => {});
    stop();
    await mt.scanAccess();
    assert.deepEqual(heard, [
      { cmd: 'mt_ping', ms: 40, ok: true }, { cmd: 'mt_access_scan', ms: 0, ok: false }, { cmd: 'mt_bridge_status', ms: 0, ok: false }]);
  });
});

describe('account summary', () => {
  test('kept 4 s and shared while in flight; force asks again', async () => {
    const gate = deferred();
    const { mt, only, clock } = loggedIn({ handlers: {
      mt_account_info_get: (a, n) => (n === 1 ? gate.promise : { ok: true, data: { balance: 1000 + n, equity: 1000 + n } }),
    } });
    const a = mt.getAccountInfo();
    const b = mt.getAccountInfo();
    gate.resolve({ ok: true, data: { account: { Balance: '1000', Equity: '1010', Profit: '10' } } });
    const [ra, rb] = await Promise.all([a, b]);
    assert.equal(ra, rb);
    assert.deepEqual([ra.data.balance, ra.data.equity, ra.data.account.equity], [1000, 1010, 1010], 'figures merged into data and account');
    assert.equal('raw' in ra.data, false);
    await clock.advance(3999);
    assert.equal(await mt.getAccountInfo(), ra);
    await clock.advance(1);
    assert.equal((await mt.getAccountInfo()).data.balance, 1002);
    assert.equal((await mt.getAccountInfo(false, { force: true })).data.balance, 1003);
    assert.deepEqual(only('mt_account_info_get').map((x) => x.force), [false, false, true]);
  });

  test('with cash flow: heavy while it runs, kept 180 s, and also answers a plain summary', async () => {
    const { mt, only, events, clock } = loggedIn({ handlers: { mt_account_info_get: () => ({ ok: true, data: { balance: 5, equity: 5 } }) } });
    await mt.getAccountInfo(true);
    assert.deepEqual(events.map(([, d]) => d), [
      { busy: true, reason: 'account_cashflow', count: 1 }, { busy: false, reason: 'account_cashflow', count: 0 }]);
    await mt.getAccountInfo(false);
    await clock.advance(179000);
    await mt.getAccountInfo(true);
    assert.equal(only('mt_account_info_get').length, 1);
    assert.equal(mt.isBridgeHeavy(), false);
  });
});

describe('closed orders shared between windows', () => {
  // Server wall-clock texts: rows closed 1, 20, 100 and 300 days before the server's "now".
  const serverNow = START + SERVER_OFFSET_MS;
  const text = (ms) => new Date(ms).toISOString().slice(0, 19).replace('T', ' ').replace(/-/g, '.');
  const ORDERS = [1, 20, 100, 300].map((d, i) => ({ ticket: 100 + i, symbol: 'EURUSD', closeTime: text(serverNow - d * 86400000) }));

  function historyEnv() {
    const gate = deferred();
    const env = loggedIn({ handlers: { mt_history_orders_get: (a, n) => (n === 1 ? gate.promise : { ok: true, data: { orders: [], days: a.days } }) } });
    return { ...env, gate };
  }

  test('30 days asked while 365 are in flight: one call, and the 30-day caller gets only its own rows', async () => {
    const { mt, only, gate } = historyEnv();
    await mt.getServerTime();                              // the server's clock is known
    const year = mt.getHistoryOrders(365);
    const month = mt.getHistoryOrders(30);
    gate.resolve({ ok: true, data: { orders: ORDERS, days: 365, count: 4 } });
    const [y, m] = await Promise.all([year, month]);
    assert.deepEqual(only('mt_history_orders_get'), [{ accountId: ID, days: 365, force: false }]);
    assert.deepEqual(y.data.orders.map((o) => o.ticket), [100, 101, 102, 103]);
    assert.deepEqual(plain(m.data.orders.map((o) => o.ticket)), [100, 101]);
    assert.deepEqual([m.data.days, m.data.count], [30, 2]);
  });

  test('a cached longer reply serves a shorter window for 120 s; force asks again', async () => {
    const { mt, only, gate, clock } = historyEnv();
    await mt.getServerTime();
    gate.resolve({ ok: true, data: { orders: ORDERS, days: 365 } });
    await mt.getHistoryOrders(365);
    assert.deepEqual(plain((await mt.getHistoryOrders(7)).data.orders.map((o) => o.ticket)), [100]);
    await clock.advance(120000);
    await mt.getHistoryOrders(7);
    await mt.getHistoryOrders(7, { force: true });
    assert.deepEqual(only('mt_history_orders_get').map((a) => [a.days, a.force]), [[365, false], [7, false], [7, true]]);
  });

  test('before the server\'s clock is known a shorter window is asked for itself, never guessed', async () => {
    const { mt, only, gate } = historyEnv();
    const year = mt.getHistoryOrders(365);
    const month = await mt.getHistoryOrders(30);
    gate.resolve({ ok: true, data: { orders: ORDERS } });
    await year;
    assert.deepEqual(month.data.days, 30);
    assert.deepEqual(only('mt_history_orders_get').map((a) => a.days), [365, 30]);
  });

  test('more than 7 days is heavy work; the default window is 365 days', async () => {
    const { mt, only, events, gate } = historyEnv();
    gate.resolve({ ok: true, data: { orders: [] } });
    await mt.getHistoryOrders();
    await mt.getHistoryOrders(7, { force: true });
    assert.deepEqual(only('mt_history_orders_get').map((a) => a.days), [365, 7]);
    assert.deepEqual(events.map(([, d]) => d.reason), ['history_orders', 'history_orders']);
  });
});

describe('positions', () => {
  test('a failure holds plain requests off for 15 s; a forced one goes through; success lifts it', async () => {
    const { mt, only, clock } = loggedIn({ handlers: {
      mt_positions_get: (a, n) => { if (n === 1 || n === 4) throw '账户会话未连接'; return { ok: true, data: { positions: [] } }; },
    } });
    const cooling = (e) => e.message === '持仓查询冷却中（连接故障后 15s 退避）';
    await assert.rejects(mt.getPositions(), (e) => e === '账户会话未连接');  // the native text, unchanged
    await assert.rejects(mt.getPositions(), cooling);
    await mt.getPositions({ force: true });                // right after an order: goes through, and lifts it
    await mt.getPositions();
    await assert.rejects(mt.getPositions(), (e) => e === '账户会话未连接');
    await clock.advance(14999);
    await assert.rejects(mt.getPositions(), cooling);
    await clock.advance(1);
    await mt.getPositions();
    assert.equal(only('mt_positions_get').length, 5);
  });

  test('plain requests share one in flight; a forced one never joins it', async () => {
    const gate = deferred();
    const { mt, only } = loggedIn({ handlers: { mt_positions_get: (a, n) => (n === 1 ? gate.promise : { ok: true, data: { positions: [] } }) } });
    const a = mt.getPositions();
    const b = mt.getPositions();
    const forced = mt.getPositions({ force: true });
    gate.resolve({ ok: true, data: { positions: [] } });
    await Promise.all([a, b, forced]);
    assert.equal(a, b);
    assert.equal(only('mt_positions_get').length, 2);
  });
});

describe('quotes', () => {
  test('four failures in a row: 2.5 s back-offs, then 12 s; a success clears it', async () => {
    let good = false;
    const { mt, only, clock } = loggedIn({
      symbols: { EURUSD: 'EURUSD.sc' },
      handlers: { mt_symbol_quote: () => (good ? { ok: true, data: { bid: 1.1, ask: 1.1002, ts: 1 } } : { ok: false, error: 'symbol not found: EURUSD.sc' }) },
    });
    const sends = () => only('mt_symbol_quote').length;
    for (let i = 1; i <= 3; i++) {
      await mt.getSymbolQuote('eurusd');
      assert.deepEqual(plain(await mt.getSymbolQuote('EURUSD')), { ok: false, error: 'quote cooldown for EURUSD.sc', data: null });
      await clock.advance(2500);
    }
    await mt.getSymbolQuote('EURUSD');                     // the fourth failure
    await clock.advance(2500);
    await mt.getSymbolQuote('EURUSD');
    assert.equal(sends(), 4, 'still held off after 2.5 s');
    await clock.advance(9500);
    good = true;
    assert.equal((await mt.getSymbolQuote('EURUSD')).ok, true);
    good = false;
    await mt.getSymbolQuote('EURUSD');
    assert.equal(sends(), 6, 'after a success the next failure is a fresh start');
    assert.deepEqual(only('mt_symbol_quote')[0], { request: { accountId: ID, symbol: 'EURUSD.sc' } });
  });

  test('a rejection counts as a failure and is passed on; other odd replies change nothing', async () => {
    const { mt, only } = loggedIn({ handlers: { mt_symbol_quote: (a, n) => { if (n === 1) throw 'timeout'; return { ok: true, data: { bid: 0, ask: 0 } }; } } });
    await assert.rejects(mt.getSymbolQuote('XAUUSD'), (e) => e === 'timeout');
    assert.equal((await mt.getSymbolQuote('XAUUSD')).error, 'quote cooldown for XAUUSD');
    assert.equal(only('mt_symbol_quote').length, 1);
  });

  test('a batch: at most 24 names, held-off names left out, a failed batch punishes all, missing names are not punished', async () => {
    let ok = true;
    const { mt, only } = loggedIn({ handlers: {
      mt_symbol_quotes: (a) => (ok ? { ok: true, data: { quotes: a.request.symbols.slice(1).map((symbol) => ({ symbol })) } } : { ok: false, error: 'busy' }),
    } });
    const names = Array.from({ length: 30 }, (_, i) => `S${i}`);
    await mt.getSymbolQuotes(['', ' ', ...names]);
    assert.equal(only('mt_symbol_quotes')[0].request.symbols.length, 24);
    ok = false;
    await mt.getSymbolQuotes(['S0', 'S1']);                // S0 was missing from the good batch: still asked
    assert.deepEqual(only('mt_symbol_quotes')[1].request.symbols, ['S0', 'S1']);
    assert.deepEqual(plain(await mt.getSymbolQuotes(['S0', 'S1'])), { ok: true, data: { quotes: [] } });
    assert.equal(only('mt_symbol_quotes').length, 2, 'both held off now: no call');
  });

  test('any number of names: batches of 24 one after the other, a failed batch skipped, the rest merged', async () => {
    let n = 0;
    const { mt, only } = loggedIn({ handlers: {
      mt_symbol_quotes: (a) => (++n === 2 ? { ok: false, error: 'busy' } : { ok: true, data: { quotes: a.request.symbols.map((symbol) => ({ symbol })) } }),
    } });
    const names = Array.from({ length: 49 }, (_, i) => `S${i}`);
    const reply = plain(await mt.getSymbolQuotesAll([...names, 'S0']));
    assert.deepEqual(only('mt_symbol_quotes').map((c) => c.request.symbols.length), [24, 24, 1]);
    assert.equal(reply.ok, true);
    assert.deepEqual(reply.data.quotes.map((q) => q.symbol), [...names.slice(0, 24), 'S48'], 'the failed middle batch is left out');
  });
});

describe('bars', () => {
  const bars = (k) => ({ ok: true, data: { closes: new Array(k).fill(1), opens: [], highs: [], lows: [], times: [] } });

  test('kept 8 s and reused by a smaller request; a short answer is handed over but not kept', async () => {
    const answers = [bars(300), bars(50), bars(50)];
    const { mt, only, clock, events } = loggedIn({ handlers: { mt_rate_one: () => answers.shift() } });
    const first = await mt.getRateOne('EURUSD', 'm15', 300);
    assert.equal(await mt.getRateOne('EURUSD', 'M15', 100), first);
    await clock.advance(8000);
    assert.equal((await mt.getRateOne('EURUSD', 'M15', 300)).data.closes.length, 50);   // below the floor of 90
    await mt.getRateOne('EURUSD', 'M15', 300, { light: true });
    assert.deepEqual(only('mt_rate_one').map((a) => a.request), [
      { accountId: ID, symbol: 'EURUSD', timeframe: 'M15', count: 300, minBars: 30 },
      { accountId: ID, symbol: 'EURUSD', timeframe: 'M15', count: 300, minBars: 30 },
      { accountId: ID, symbol: 'EURUSD', timeframe: 'M15', count: 300, minBars: 30 }]);
    assert.equal(events.filter(([, d]) => d.busy).length, 2, 'heavy unless light');
  });

  test('an empty answer blocks the series for 5 s with its message, then it is asked again', async () => {
    const answers = [{ ok: true, data: { closes: [], error: '服务器下载中' } }, { ok: true, data: { closes: [] } }, bars(300)];
    const { mt, only, clock } = loggedIn({ handlers: { mt_rate_one: () => answers.shift() } });
    await mt.getRateOne('EURUSD', 'H1', 300);
    await assert.rejects(mt.getRateOne('EURUSD', 'H1', 10), (e) => e.message === '服务器下载中' && e.code === 'bars-cooling');
    await mt.getRateOne('EURUSD', 'M5', 300);              // another timeframe is not blocked
    await clock.advance(5000);
    assert.equal((await mt.getRateOne('EURUSD', 'H1', 300)).data.closes.length, 300);
    assert.deepEqual(only('mt_rate_one').map((a) => a.request.timeframe), ['H1', 'M5', 'H1']);
  });

  test('a refusal blocks 60 s with its text, typed as the back-off; a rejection with its own and is passed on', async () => {
    const { mt, clock } = loggedIn({ handlers: { mt_rate_one: (a) => {
      if (a.request.symbol === 'EURUSD') return { ok: false, error: 'symbol not found: EURUSD' };
      throw 'bridge timeout';
    } } });
    await mt.getRateOne('EURUSD');
    await assert.rejects(mt.getRateOne('XAUUSD'), (e) => e === 'bridge timeout');
    await clock.advance(59999);
    await assert.rejects(mt.getRateOne('EURUSD'), (e) => e.message === 'symbol not found: EURUSD' && e.code === 'bars-cooling');
    await assert.rejects(mt.getRateOne('XAUUSD'), (e) => e.message === 'bridge timeout' && e.code === 'bars-cooling');
  });

  test('a request in flight for more bars of the same series is shared', async () => {
    const gate = deferred();
    const { mt, only } = loggedIn({ handlers: { mt_rate_one: () => gate.promise } });
    const big = mt.getRateOne('EURUSD', 'M15', 1000);
    const small = mt.getRateOne('EURUSD', 'M15', 200);
    gate.resolve(bars(1000));
    assert.equal(await small, await big);
    assert.equal(only('mt_rate_one').length, 1);
  });

  test('older bars: the until time must be positive; the count is clamped to 100..5000', async () => {
    const { mt, only } = loggedIn({ handlers: { mt_rate_before: () => bars(100) } });
    await assert.rejects(mt.getRateBefore('EURUSD', 'M15', 0), (e) => e.message === 'untilTime 无效');
    for (const count of [0, 5, 9000, 'x']) await mt.getRateBefore('EURUSD', 'h4', 1765000000.7, count);
    assert.deepEqual(only('mt_rate_before').map((a) => [a.request.timeframe, a.request.untilTime, a.request.count]), [
      ['H4', 1765000000, 2000], ['H4', 1765000000, 100], ['H4', 1765000000, 5000], ['H4', 1765000000, 2000]]);
  });
});

describe('orders', () => {
  test('a market order: side and type from any spelling, comment cleaned, absent prices null, sent once after cancelling heavy work', async () => {
    const { mt, sent } = loggedIn({ symbols: { EURUSD: 'EURUSDm' }, handlers: { mt_order_send: () => ({ ok: true, data: { ticket: 9 } }) } });
    const cases = [
      // order, expected side and orderType
      [{ side: 'sell' }, 'SELL', 'SELL'],
      [{ type: 'buy-limit', price: '1.05' }, 'BUY', 'BUY_LIMIT'],
      [{ orderType: 'sell stop', price: 1.2 }, 'SELL', 'SELL_STOP'],
      [{}, 'BUY', 'BUY'],
    ];
    for (const [o, side, orderType] of cases) {
      sent.length = 0;
      const reply = await mt.orderSend({ symbol: 'EURUSD', volume: 0.1, comment: '策略 grid', ...o });
      assert.equal(reply.data.ticket, 9);
      assert.deepEqual(sent.map(([c]) => c), ['mt_cancel_heavy', 'mt_order_send']);
      const { order } = sent[1][1];
      assert.deepEqual([order.side, order.orderType, order.symbol, order.comment, order.magic, order.sl, order.tp],
        [side, orderType, 'EURUSDm', 'grid', 0, null, null], JSON.stringify(o));
      assert.equal(order.price, o.price === undefined ? null : Number(o.price));
    }
  });

  test('a refused order is handed back as the broker said it; an unknown outcome is passed on and announced, never retried', async () => {
    const unknown = 'bridge exited；订单结果未知，请先刷新持仓和挂单确认后再决定是否重试';
    const { mt, only, events } = loggedIn({ handlers: {
      mt_order_send: (a, n) => { if (n === 1) return { ok: false, error: '保证金不足' }; throw unknown; },
    } });
    assert.deepEqual(plain(await mt.orderSend({ symbol: 'EURUSD', volume: 1 })), { ok: false, error: '保证金不足' });
    await assert.rejects(mt.orderSend({ symbol: 'EURUSD', volume: 1 }), (e) => e === unknown);
    assert.equal(only('mt_order_send').length, 2, 'one send per call');
    assert.deepEqual(events.filter(([n]) => n === 'zolt:order-unknown'), [['zolt:order-unknown', { cmd: 'mt_order_send', error: unknown }]]);
  });

  test('a close keeps the position\'s own side, a close-by ticket only when positive', async () => {
    const { mt, only } = loggedIn({ handlers: { mt_order_close: () => ({ ok: true, data: {} }) } });
    await mt.orderClose({ ticket: '7', symbol: 'EURUSD', volume: 0.1, side: 'SELL', price: 0, close_by_ticket: 8 });
    await mt.orderClose({ ticket: 7, symbol: 'EURUSD', volume: 0, side: 'buy', closeByTicket: 0, comment: '' });
    assert.deepEqual(only('mt_order_close').map((a) => a.close), [
      { accountId: ID, ticket: 7, symbol: 'EURUSD', volume: 0.1, side: 'SELL', price: null, comment: 'ZOLT_CLOSE', closeByTicket: 8 },
      { accountId: ID, ticket: 7, symbol: 'EURUSD', volume: 0, side: 'BUY', price: null, comment: 'ZOLT_CLOSE' }]);
  });

  describe('a modify that names one stop keeps the other as it stands', () => {
    const POSITION = { ticket: 7, symbol: 'EURUSD', side: 'BUY', volume: 0.1, openPrice: 1.1, sl: 1.09, tp: 1.12 };
    const cases = [
      // what the caller names, the stops sent, whether the position was read
      ['only sl', { sl: 1.095 }, [1.095, 1.12], true],
      ['only tp', { tp: 1.13 }, [1.09, 1.13], true],
      ['sl 0 removes it, tp kept', { sl: 0 }, [0, 1.12], true],
      ['both named: no read', { sl: 1.08, tp: 0 }, [1.08, 0], false],
      ['null and blank are untouched', { sl: null, tp: '' }, [1.09, 1.12], true],
      ['the caller\'s own row saves the read', { tp: 1.2, position: { ticket: 7, sl: 1.091, tp: 1.15 } }, [1.091, 1.2], false],
    ];
    for (const [name, given, [sl, tp], read] of cases) {
      test(name, async () => {
        const { mt, only } = loggedIn({ handlers: {
          mt_positions_get: () => ({ ok: true, data: { positions: [{ ...POSITION, ticket: 6 }, POSITION] } }),
          mt_order_modify: () => ({ ok: true, data: { ticket: 7 } }),
        } });
        await mt.orderModify({ ticket: 7, symbol: 'EURUSD', side: 'buy', ...given });
        const [m] = only('mt_order_modify');
        assert.deepEqual([m.modify.sl, m.modify.tp], [sl, tp]);
        assert.equal(only('mt_positions_get').length, read ? 1 : 0);
        assert.deepEqual([m.modify.ticket, m.modify.comment, m.modify.price, m.modify.volume], [7, 'ZOLT_MODIFY', null, 0]);
      });
    }

    test('a pending order is found among the pending orders; an unknown ticket is refused and nothing is sent', async () => {
      const { mt, only } = loggedIn({ handlers: {
        mt_positions_get: () => ({ ok: true, data: { positions: [] } }),
        mt_pending_orders_get: () => ({ ok: true, data: { orders: [{ ticket: 21, symbol: 'EURUSD', type: 'BUY_LIMIT', price: 1.05, sl: 1.04, tp: 1.08 }] } }),
        mt_order_modify: () => ({ ok: true, data: {} }),
      } });
      await mt.orderModify({ ticket: 21, symbol: 'EURUSD', price: 1.051, sl: 1.045 });
      assert.deepEqual([only('mt_order_modify')[0].modify.sl, only('mt_order_modify')[0].modify.tp, only('mt_order_modify')[0].modify.price],
        [1.045, 1.08, 1.051]);
      await assert.rejects(mt.orderModify({ ticket: 99, tp: 1 }), (e) => e.message === '未找到持仓或挂单 #99，修改未发送');
      assert.equal(only('mt_order_modify').length, 1);
    });

    test('when the positions cannot be read the modify is not sent', async () => {
      const { mt, only } = loggedIn({ handlers: { mt_positions_get: () => { throw '账户会话未连接'; } } });
      await assert.rejects(mt.orderModify({ ticket: 7, sl: 1 }), (e) => e === '账户会话未连接');
      assert.equal(only('mt_order_modify').length, 0);
    });
  });
});

describe('other calls', () => {
  test('swap terms feed the price terms of each returned symbol', async () => {
    const { mt, only, told } = loggedIn({ symbols: { XAUUSD: 'XAUUSDm' }, handlers: {
      mt_symbol_swaps_get: () => ({ ok: true, data: { symbols: [{ symbol: 'XAUUSDm', digits: 2, point: 0.01 }, { digits: 5 }] } }),
    } });
    await mt.getSymbolSwaps(['XAUUSD']);
    await mt.getSymbolSwaps([]);
    assert.deepEqual(only('mt_symbol_swaps_get'), [{ request: { accountId: ID, symbols: ['XAUUSDm'] } }, { request: { accountId: ID } }]);
    assert.deepEqual(told.filter((t) => t.startsWith('priceSpec')), [
      'priceSpec.setBrokerSpec ["XAUUSDm",{"symbol":"XAUUSDm","digits":2,"point":0.01}]',
      'priceSpec.setBrokerSpec ["XAUUSDm",{"symbol":"XAUUSDm","digits":2,"point":0.01}]']);
  });

  test('the session list answers whether the bridge holds the account; a failure is false', async () => {
    let up = true;
    const { mt } = loggedIn({ handlers: { mt_bridge_status: () => { if (!up) throw 'down'; return { ok: true, data: { sessions: [ID] } }; } } });
    assert.equal(await mt.verifyBridgeSession(), true);
    assert.equal(await mt.verifyBridgeSession('MT5:Other:1'), false);
    up = false;
    assert.equal(await mt.verifyBridgeSession(), false);
  });

  test('push subscriptions: names trimmed; unsubscribing without an account or on failure gives null', async () => {
    const { mt, only } = loggedIn({ handlers: { mt_push_sub: () => ({ ok: true }), mt_push_unsub: () => { throw 'gone'; } } });
    await mt.pushSub([' EURUSD ', '', 'XAUUSD']);
    assert.deepEqual(only('mt_push_sub'), [{ request: { accountId: ID, symbols: ['EURUSD', 'XAUUSD'] } }]);
    assert.equal(await mt.pushUnsub(), null);
    mt.clearActive();
    assert.equal(await mt.pushUnsub(), null);
    assert.equal(only('mt_push_unsub').length, 1);
  });
});

// The real symbol list behind the client: a connected account whose list is not held yet.
describe('every symbol sent goes through the request resolution', () => {
  const MT4 = { platform: 'MT4', server: 'ZoltSim-Demo4', login: '4001001', password: 'ZoltDemo4!' };
  const MT4_ID = 'MT4:ZoltSim-Demo4:4001001';

  // listing: what mt_list_symbols answers (a reply, a promise, or a throw).
  function suffixed({ listing = () => ({ ok: true, data: { symbols: ['EURUSDm', 'GBPUSDm'], fromAccount: true } }), handlers = {} } = {}) {
    const ok = (data) => () => ({ ok: true, data });
    const env = loadFamily({ handlers: {
      mt_list_symbols: listing,
      mt_symbol_quote: ok({ bid: 1.1, ask: 1.1002 }),
      mt_symbol_quotes: (a) => ({ ok: true, data: { quotes: a.request.symbols.map((symbol) => ({ symbol, bid: 1, ask: 1 })) } }),
      mt_rate_one: ok({ closes: [] }),
      mt_rate_before: ok({ closes: [] }),
      mt_symbol_trade: ok({}),
      mt_symbol_swaps_get: ok({ symbols: [] }),
      mt_order_send: ok({ ticket: 1 }), mt_order_modify: ok({}), mt_order_close: ok({}),
      mt_order_close_all: ok({}), mt_order_delete: ok({}),
      ...handlers,
    } });
    env.mt.setActive(MT4);
    env.sent.length = 0;
    return env;
  }
  const symbolOf = ([cmd, args]) => {
    const body = args.request || args.order || args.modify || args.close || args;
    return [cmd, body.symbols || body.symbol];
  };

  test('a quote and a bar request asked together: one forced listing, shared, then "EURUSDm" and "GBPUSDm"', async () => {
    const { mt, sent } = suffixed();
    await Promise.all([mt.getSymbolQuote('EURUSD'), mt.getRateOne('GBPUSD', 'M15')]);
    assert.deepEqual(sent.map(symbolOf), [
      ['mt_list_symbols', undefined], ['mt_symbol_quote', 'EURUSDm'], ['mt_rate_one', 'GBPUSDm'],
    ]);
    assert.deepEqual(sent[0][1], { request: { accountId: MT4_ID } });
    await mt.getSymbolQuote('GBPUSD');
    assert.equal(sent.filter(([c]) => c === 'mt_list_symbols').length, 1, 'a held list is not asked again');
  });

  // Every call that sends a symbol, each on a fresh page with no list held.
  const calls = [
    ['getSymbolQuotes', (mt) => mt.getSymbolQuotes(['EURUSD', 'GBPUSD']), 'mt_symbol_quotes', ['EURUSDm', 'GBPUSDm']],
    ['getRateBefore', (mt) => mt.getRateBefore('EURUSD', 'H1', 1_800_000_000), 'mt_rate_before', 'EURUSDm'],
    ['getSymbolTrade', (mt) => mt.getSymbolTrade('EURUSD'), 'mt_symbol_trade', 'EURUSDm'],
    ['getSymbolSwaps', (mt) => mt.getSymbolSwaps(['EURUSD', 'GBPUSD']), 'mt_symbol_swaps_get', ['EURUSDm', 'GBPUSDm']],
    ['orderSend', (mt) => mt.orderSend({ symbol: 'EURUSD', volume: 0.1, side: 'buy' }), 'mt_order_send', 'EURUSDm'],
    ['orderModify', (mt) => mt.orderModify({ ticket: 5, symbol: 'EURUSD', sl: 1.05, tp: 1.2 }), 'mt_order_modify', 'EURUSDm'],
    ['orderClose', (mt) => mt.orderClose({ ticket: 5, symbol: 'EURUSD', volume: 0.1, side: 'buy' }), 'mt_order_close', 'EURUSDm'],
    ['orderCloseAll', (mt) => mt.orderCloseAll({ symbol: 'GBPUSD' }), 'mt_order_close_all', 'GBPUSDm'],
    ['orderDelete', (mt) => mt.orderDelete(5, 'GBPUSD'), 'mt_order_delete', 'GBPUSDm'],
  ];
  for (const [name, call, cmd, symbol] of calls) {
    test(`${name}: lists first, then sends the account's name`, async () => {
      const { mt, sent } = suffixed();
      await call(mt);
      assert.deepEqual(sent.filter(([c]) => c !== 'mt_cancel_heavy').map(symbolOf), [['mt_list_symbols', undefined], [cmd, symbol]]);
    });
  }

  test('a failed listing is ignored: the name goes as given, and the next request lists again', async () => {
    const { mt, sent } = suffixed({ listing: () => { throw '账户会话未连接'; } });
    await mt.getSymbolQuote(' EURUSD ');
    await mt.getRateOne('GBPUSD', 'M15');
    assert.deepEqual(sent.map(symbolOf), [
      ['mt_list_symbols', undefined], ['mt_symbol_quote', 'EURUSD'], ['mt_list_symbols', undefined], ['mt_rate_one', 'GBPUSD'],
    ]);
  });

  test('an order waiting on the listing is not sent when another account became active meanwhile', async () => {
    const gate = deferred();
    const { mt, sent } = suffixed({ listing: () => gate.promise });
    const sending = mt.orderSend({ symbol: 'EURUSD', volume: 0.1, side: 'buy' });
    await Promise.resolve();
    mt.setActive(ACCOUNT);
    gate.resolve({ ok: true, data: { symbols: ['EURUSDm'] } });
    await assert.rejects(sending, /账户已切换，订单未发送/);
    assert.equal(sent.filter(([c]) => c === 'mt_order_send').length, 0);
  });

  describe('a name the account lists exactly, asked with exact', () => {
    const variants = () => suffixed({ listing: () => ({ ok: true, data: { symbols: ['EURUSD', 'EURUSD.m', 'EURUSDm', 'GBPUSD.m'] } }) });

    test('quotes: each variant is asked as itself and none is dropped; an unlisted name still takes the suffix', async () => {
      const { mt, only } = variants();
      const reply = await mt.getSymbolQuotes(['EURUSD', 'EURUSD.m', 'eurusdm', 'GBPUSD'], { exact: true });
      assert.deepEqual(only('mt_symbol_quotes')[0].request.symbols, ['EURUSD', 'EURUSD.m', 'EURUSDm', 'GBPUSD.m']);
      assert.equal(reply.data.quotes.length, 4);
      // Without it the resolution stands as it is: the bare name goes to the dominant suffix.
      await mt.getSymbolQuotes(['EURUSD', 'EURUSD.m']);
      assert.deepEqual(only('mt_symbol_quotes')[1].request.symbols, ['EURUSD.m']);
    });

    // The money path: an order acts on its own position's or chart's instrument, never a sibling's.
    test('orders: a listed name is traded as itself; an unlisted one still takes the suffix', async () => {
      const { mt, sent } = variants();
      await mt.orderClose({ ticket: 5, symbol: 'EURUSD', volume: 0.1, side: 'buy' });
      await mt.orderModify({ ticket: 6, symbol: 'EURUSD', sl: 1.05, tp: 1.2 });
      await mt.orderSend({ symbol: 'EURUSD', volume: 0.1, side: 'buy' });
      await mt.orderSend({ symbol: 'GBPUSD', volume: 0.1, side: 'buy' });
      assert.deepEqual(sent.filter(([c]) => c.startsWith('mt_order_')).map(symbolOf), [
        ['mt_order_close', 'EURUSD'], ['mt_order_modify', 'EURUSD'], ['mt_order_send', 'EURUSD'], ['mt_order_send', 'GBPUSD.m'],
      ]);
    });

    test('bars: the bare name is read as itself', async () => {
      const { mt, only } = variants();
      await mt.getRateOne('EURUSD', 'D1', 48, { light: true, exact: true });
      await mt.getRateOne('GBPUSD', 'D1', 48, { light: true, exact: true });
      assert.deepEqual(only('mt_rate_one').map((a) => a.request.symbol), ['EURUSD', 'GBPUSD.m']);
    });
  });
});
