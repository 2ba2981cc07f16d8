// Strategy sandboxes: the worker protocol over a worker whose script runs in its own vm context
// (every message structured-cloned), the candle cache and its shortcuts, the interface calls a
// worker may make and the ones it may not, time limits and the watchdog, disposal, the inline
// sandbox loading its files by script tags, and the choice between the two.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { loadWindow, UI_ROOT } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');
const { createWorkerClass } = require('./fake-worker');
const { seededRandom } = require('../support/indicator-bars');

const BASE = 'http://zolt.test/index.html';
const WORKER_URL = new URL('js/ea/ea-worker.js', BASE).href;
const SERVER_NOW_S = 1_700_000_123;
const quiet = { ...console, log() {}, info() {}, debug() {}, warn() {}, error() {} };
const tick = () => new Promise((resolve) => setImmediate(resolve));
async function settle(rounds = 6) { for (let i = 0; i < rounds; i++) await tick(); }

// The state of a promise without waiting for it.
function track(promise) {
  const t = { state: 'pending', value: undefined };
  promise.then((v) => { t.state = 'resolved'; t.value = v; }, (e) => { t.state = 'rejected'; t.value = e; });
  return t;
}

// A document whose <script src> tags run page-side scripts (by address) in the page's context.
function fakeDocument(scripts, getWindow) {
  const appended = [];
  const head = {
    appendChild(el) {
      appended.push(el.src);
      setImmediate(() => {
        const code = scripts[el.src];
        if (code === undefined) { el.onerror?.(); return; }
        vm.runInContext(code, getWindow(), { filename: el.src });
        el.onload?.();
      });
      return el;
    },
  };
  return {
    baseURI: BASE,
    head,
    appended,
    createElement: (tag) => ({ tagName: String(tag).toUpperCase(), src: '', remove() {} }),
  };
}

// A page with the sandbox and its real neighbours (log, clock, formulas, core, interface) and
// stand-ins for the bridge-facing members. `clock`: a fake clock for the page's timers.
function makePage({ worker = true, behaviour, clock, stored = null, scripts = {}, workerGlobals } = {}) {
  const { Worker, workers } = createWorkerClass({ uiRoot: UI_ROOT, behaviour, globals: workerGlobals });
  const timers = clock
    ? { setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, setInterval: clock.setInterval, clearInterval: clock.clearInterval }
    : { setTimeout, clearTimeout, setInterval, clearInterval };
  let win = null;
  const document = fakeDocument(scripts, () => win);
  const store = new Map(stored === null ? [] : [['zolt_ea_sandbox', stored]]);
  const globals = {
    console: quiet, URL, document, ...timers,
    localStorage: { getItem: (k) => (store.has(k) ? store.get(k) : null), setItem: (k, v) => store.set(k, String(v)), removeItem: (k) => store.delete(k) },
  };
  if (worker) globals.Worker = Worker;
  win = loadWindow(['js/ea/log.js', 'js/ea/time-api.js', 'js/ea/formulas.js', 'js/ea/wasm-loader.js', 'js/ea/api-bridge.js', 'js/ea/sandbox.js'], globals);
  const ZOLT = win.ZOLT;
  const systemLines = [];
  const indicatorCalls = [];
  ZOLT.define('systemLog', [], () => ({ push: (e) => systemLines.push(e) }));
  ZOLT.define('i18n', [], () => ({ dateLocale: () => 'en-GB' }));
  ZOLT.define('platformTime', [], () => ({ getNow: () => ({ nowMs: SERVER_NOW_S * 1000 }) }));
  ZOLT.define('eaIndicators', [], () => ({
    copyRates: async (...a) => { indicatorCalls.push(['copyRates', ...a]); return [{ time: 1, close: 7 }]; },
    iMA: async (...a) => { indicatorCalls.push(['iMA', ...a]); return 42; },
    iRSI: async (...a) => { indicatorCalls.push(['iRSI', ...a]); return 55; },
    symbolInfoDouble: async (...a) => { indicatorCalls.push(['symbolInfoDouble', ...a]); return 2000.3; },
  }));
  const entries = () => ZOLT.eaLog.getEntries();
  return { win, ZOLT, workers, document, systemLines, indicatorCalls, entries, store };
}

const CTX = Object.freeze({ symbol: 'XAUUSD', timeframe: 'M5', magic: 7, accountId: '5001001' });

// Sandbox options of one instance; trade and chart are recorders unless given.
function optionsFor(page, over = {}) {
  const trades = [];
  const fatal = [];
  const trade = over.trade || {
    buy: async (o) => { trades.push(['buy', o]); return { ok: true, ticket: 1001 }; },
    sell: async (o) => { trades.push(['sell', o]); return { ok: true, ticket: 1002 }; },
    positionsTotal: async () => 0,
    getPositions: async () => [],
    getSpread: async () => { throw new Error('no quote'); },
    closePositions: async () => ({ ok: true, closed: 0 }),
    getDayClosedProfit: async () => 0,
  };
  const opts = {
    manifest: {}, source: 'bundled', eaId: 'ea.one', eaName: 'One',
    scheduler: () => over.scheduler || null,
    instance: { trade, chart: over.chart || { setDrawing: async () => true, clear: async () => true }, isActive: () => true },
    onFatal: (e) => fatal.push(e),
    ...over.opts,
  };
  return { opts, trades, fatal };
}

const Log = { print() {}, debug() {}, info() {}, warn() {}, error() {}, trace() {}, action() {} };

// Starts a sandbox of `mode` on `code` (served at one address for the inline kind).
async function started(mode, code, over = {}) {
  const url = 'strategies/experts/T/strategy.js';
  const page = over.page || makePage({ scripts: { [url]: code }, ...over.pageOptions });
  const { opts, trades, fatal } = optionsFor(page, over);
  const sandbox = page.ZOLT.eaSandbox.createSandbox({ code, urls: [url] }, { ...opts, worker: mode === 'worker' });
  const strategy = await sandbox.load(CTX, {}, page.ZOLT.eaLog.makeLogger(opts.eaId, opts.eaName));
  return { page, sandbox, strategy, trades, fatal, worker: page.workers.at(-1), Log: page.ZOLT.eaLog.makeLogger(opts.eaId, opts.eaName) };
}

// ---- the strategies used below

const LIFECYCLE = `
var n = 0;
(typeof self !== 'undefined' ? self : window).__ZOLT_EA__ = {
  OnInit: function (api) { api.scheduler.setTimerSeconds(5); return api.constants.INIT_SUCCEEDED + Number(api.inputs.bump || 0); },
  OnTick: async function (api) { n++; var t = await api.time.timeCurrent(); return { n: n, symbol: api.ctx.symbol, t: t }; },
  OnTime: function () { return 'time'; },
  OnTimer: function () { return 'timer'; },
  OnDeinit: function (api, reason) { return 'bye ' + reason; }
};`;

describe('lifecycle calls, the same in both kinds of sandbox', () => {
  for (const mode of ['worker', 'inline']) {
    test(`${mode}: load, init, ticks with their own state, OnTime before OnTimer, deinit with its reason`, async () => {
      const { page, sandbox, strategy, Log: logger } = await started(mode, LIFECYCLE);
      assert.equal(sandbox.mode, mode);
      assert.ok(strategy);
      assert.equal(await sandbox.callInit(strategy, CTX, { bump: 1 }, logger), 1);
      await settle();
      // No scheduler exists during OnInit: the timer call only writes its line.
      assert.ok(page.entries().some((e) => e.msg === 'EventSetTimer' && e.eaId === 'ea.one'));
      assert.deepEqual({ ...(await sandbox.callTick(strategy, CTX, {}, Log)) }, { n: 1, symbol: 'XAUUSD', t: SERVER_NOW_S });
      assert.equal((await sandbox.callTick(strategy, { ...CTX, symbol: 'EURUSD' }, {}, Log)).symbol, 'EURUSD');
      assert.equal(await sandbox.callTimer(strategy, CTX, {}, Log), 'time');
      assert.equal(await sandbox.callDeinit(strategy, CTX, {}, Log, 2), 'bye 2');
      sandbox.dispose();
    });
  }

  test('a strategy with only OnTimer gets timer calls; strategy exceptions become failures with their text', async () => {
    const code = `self.__ZOLT_EA__ = { OnTimer: function () { return 'timer'; }, OnTick: function () { throw new Error('boom in tick'); } };`;
    const { sandbox, strategy } = await started('worker', code);
    assert.equal(await sandbox.callTimer(strategy, CTX, {}, Log), 'timer');
    await assert.rejects(sandbox.callTick(strategy, CTX, {}, Log), { message: 'boom in tick' });
    assert.equal(await sandbox.callDeinit(strategy, CTX, {}, Log, 0), null, 'an absent callback answers null');
    sandbox.dispose();
  });

  for (const mode of ['worker', 'inline']) {
    test(`${mode}: a script that defines nothing fails with "策略未注册 __ZOLT_EA__", also after an earlier strategy`, async () => {
      const page = makePage({ scripts: { 'a.js': 'var nothing = 1;' } });
      // An earlier strategy left on the global object must not be taken for this one.
      page.win.__ZOLT_EA__ = { OnTick() {} };
      const { opts } = optionsFor(page);
      const sandbox = page.ZOLT.eaSandbox.createSandbox({ code: 'self.__ZOLT_EA__ = {OnTick(){}}; var x = 1;\ndelete self.__ZOLT_EA__;', urls: ['a.js'] }, { ...opts, worker: mode === 'worker' });
      await assert.rejects(sandbox.load(CTX, {}, Log), { message: '策略未注册 __ZOLT_EA__' });
      sandbox.dispose();
    });
  }
});

// ---- the worker on its own: requests posted by hand, interface calls answered by hand

// A clock for a worker that stands still until moved by hand (a loop of the strategy takes no time).
function standingClock() {
  const clock = { now: 1_700_000_000_000 };
  clock.Date = class extends Date { static now() { return clock.now; } };
  return clock;
}

// `hold`: the page never answers interface calls.
function rawWorker({ workerGlobals, fixedGlobals, answer = () => 'page', hold = false } = {}) {
  const { Worker } = createWorkerClass({ uiRoot: UI_ROOT, globals: workerGlobals, fixedGlobals });
  const w = new Worker(WORKER_URL);
  const results = new Map();
  const apiCalls = [];
  const logs = [];
  let ready = false;
  w.onmessage = ({ data }) => {
    if (data.type === 'worker-ready') ready = true;
    else if (data.type === 'lifecycle-result') results.set(data.id, data);
    else if (data.type === 'log') logs.push(data.entry);
    else if (data.type === 'api') {
      apiCalls.push({ path: data.path, args: data.args });
      if (hold) return;
      const r = answer(data.path, data.args);
      w.postMessage(r && r.fail !== undefined ? { type: 'api-result', id: data.id, ok: false, error: r.fail } : { type: 'api-result', id: data.id, ok: true, result: r });
    }
  };
  let id = 0;
  async function request(msg) {
    const my = ++id;
    w.postMessage({ ...msg, id: my });
    for (let i = 0; i < 500 && !results.has(my); i++) await tick();
    return results.get(my);
  }
  const isReady = () => ready;
  return { w, request, apiCalls, logs, isReady };
}

function bars(n, seed = 7) {
  const rnd = seededRandom(seed);
  let price = 2000;
  return Array.from({ length: n }, (_, i) => {
    price += (rnd() - 0.5) * 4;
    return { time: 1_700_000_000 + i * 300, open: price, high: price + 1, low: price - 1, close: price };
  });
}

describe('the worker script', () => {
  test('reports ready, answers ping with pong, refuses unknown requests and ignores ones without an id', async () => {
    const { w, request, isReady } = rawWorker();
    await settle();
    assert.ok(isReady());
    assert.deepEqual((await request({ type: 'ping' })).result, 'pong');
    const unknown = await request({ type: 'bogus' });
    assert.equal(unknown.ok, false);
    assert.equal(unknown.error, '未知 Worker 指令: bogus');
    w.postMessage({ type: 'bogus' });   // no id: nothing to answer
    await settle();
    assert.equal((await request({ type: 'ping' })).result, 'pong');
  });

  test('load: a throwing script fails with its text; a result that cannot be cloned fails that call only', async () => {
    const { request } = rawWorker();
    const broken = await request({ type: 'load', code: 'throw new Error("syntax of mine")' });
    assert.deepEqual([broken.ok, broken.error], [false, 'syntax of mine']);
    const ok = await request({ type: 'load', code: 'self.__ZOLT_EA__ = { OnTick: function () { return function () {}; }, OnInit: function () { return { fine: true }; } };' });
    assert.deepEqual([ok.ok, ok.result], [true, true]);
    const tickResult = await request({ type: 'tick', ctx: CTX, inputs: {} });
    assert.equal(tickResult.ok, false);
    assert.match(tickResult.error, /结果无法传回页面/);
    assert.deepEqual((await request({ type: 'init', ctx: CTX, inputs: {} })).result, { fine: true });
  });

  test('an interface failure without text reaches the strategy as "API 失败"', async () => {
    const { request } = rawWorker({ answer: () => ({ fail: null }) });
    await request({ type: 'load', code: 'self.__ZOLT_EA__ = { OnTick: async function (api) { try { await api.trade.buy({}); return "no"; } catch (e) { return e.message; } } };' });
    assert.equal((await request({ type: 'tick', ctx: CTX, inputs: {} })).result, 'API 失败');
  });

  test('the candle cache keeps the eight most recently stored keys (storing a key again refreshes it)', async () => {
    const { w, request, apiCalls } = rawWorker();
    const snapshot = bars(130);
    for (const i of [1, 2, 3, 4, 5, 6, 7, 8, 1, 9]) w.postMessage({ type: 'candles', key: `S${i}|M5`, candles: snapshot });
    await request({
      type: 'load',
      code: `self.__ZOLT_EA__ = { OnTick: async function (api) {
        var out = [];
        for (var i = 1; i <= 9; i++) { var r = await api.indicators.copyRates('s' + i, 'm5', 130); out.push(r === 'page' ? 'page' : r.length); }
        return out; } };`,
    });
    const res = await request({ type: 'tick', ctx: CTX, inputs: {} });
    assert.deepEqual(res.result, [130, 'page', 130, 130, 130, 130, 130, 130, 130]);
    assert.deepEqual(apiCalls, [{ path: 'indicators.copyRates', args: ['s2', 'm5', 130] }]);
  });

  test('shortcuts answer from a fresh snapshot with the script formulas, and ask the page when it falls short', async () => {
    const clock = createFakeClock();
    const { w, request, apiCalls } = rawWorker({ workerGlobals: { Date: clock.Date } });
    const snapshot = bars(200);
    const closes = snapshot.map((b) => b.close);
    w.postMessage({ type: 'candles', key: 'XAUUSD|M5', candles: snapshot });
    await request({
      type: 'load',
      code: `function closesOf(r) { return typeof r === 'string' ? r : r.map(function (b) { return b.close; }); }
        function lengthOf(r) { return typeof r === 'string' ? r : r.length; }
        self.__ZOLT_EA__ = { OnTick: async function (api) {
        var sync = api.wasm.sma([1, 2, 3, 4, 5], 2, 1);
        return {
          ema: await api.indicators.iMA('xauusd', 'm5', 10, 0, 'EMA', 'CLOSE', 2),
          sma: await api.indicators.iMA('XAUUSD', 'M5', 10, 0, 'sma', 'CLOSE', 0),
          wasmEma: await api.wasm.iMA('XAUUSD', 'M5', 10, 'ema', 2),
          rsi: await api.indicators.iRSI('XAUUSD', 'M5', 0, 'CLOSE', 0),
          wasmRsi: await api.wasm.iRSI('XAUUSD', 'M5', 14, 0),
          rates: closesOf(await api.indicators.copyRates('XAUUSD', 'M5', 5)),
          all: lengthOf(await api.indicators.copyRates('XAUUSD', 'M5')),
          sync: sync,
          wasmEmaSync: api.wasm.ema([1, 2, 3, 4, 5], 3),
          longPeriod: await api.indicators.iMA('XAUUSD', 'M5', 190, 0, 'SMA', 'CLOSE', 0),
          tooMany: await api.indicators.copyRates('XAUUSD', 'M5', 201),
          otherSymbol: await api.indicators.iRSI('EURUSD', 'M5', 14, 'CLOSE', 0)
        }; } };`,
    });
    const F = require('../support/load-scripts').loadWindow(['js/ea/formulas.js']).ZoltEaFormulas;
    const tail = closes.slice(-120);
    const fresh = (await request({ type: 'tick', ctx: CTX, inputs: {} })).result;
    assert.deepEqual(fresh, {
      ema: F.ema(tail, 10, 2),
      sma: F.sma(tail, 10, 0),
      wasmEma: F.ema(tail, 10, 2),
      rsi: F.rsi(tail, 14),
      wasmRsi: F.rsi(tail, 14),
      rates: closes.slice(-5),
      all: 200,
      sync: 3.5,
      wasmEmaSync: F.ema([1, 2, 3, 4, 5], 3),
      longPeriod: 'page',
      tooMany: 'page',
      otherSymbol: 'page',
    });
    assert.deepEqual(apiCalls.map((c) => c.path), ['indicators.iMA', 'indicators.copyRates', 'indicators.iRSI']);
    assert.deepEqual(apiCalls[0].args, ['XAUUSD', 'M5', 190, 0, 'SMA', 'CLOSE', 0], 'the page gets the call as made');

    // A snapshot older than the page's tick rhythm allows is not trusted.
    await clock.advance(10_001);
    const stale = (await request({ type: 'tick', ctx: CTX, inputs: {} })).result;
    assert.deepEqual([stale.ema, stale.rates, stale.all], ['page', 'page', 'page']);
    assert.equal(stale.sync, 3.5, 'plain formulas need no snapshot');
  });

  test('Log lines are posted, not answered; details that cannot be cloned go as text', async () => {
    const { request, logs, apiCalls } = rawWorker();
    await request({ type: 'load', code: 'self.__ZOLT_EA__ = { OnTick: function (api) { api.Log.print("hello", { a: 1 }); api.Log.warn("careful", { f: function () {} }); api.Log.error(); return 1; } };' });
    await request({ type: 'tick', ctx: CTX, inputs: {} });
    await settle();
    assert.deepEqual(logs.map((e) => [e.level, e.action, e.msg, e.category]), [
      ['info', 'Print', 'hello', 'print'], ['warn', null, 'careful', 'print'], ['error', null, '', 'print']]);
    assert.deepEqual(logs[0].data, { a: 1 });
    assert.equal(typeof logs[1].data, 'string');
    assert.deepEqual(apiCalls, []);
  });
});

// ---- what a strategy finds on its worker, and how much it may send

describe('the strategy\'s global', () => {
  // Stand-ins for the origin's stores: on the global, and as getters up the navigator's chain.
  const navigatorProto = {
    get storage() { return { getDirectory() {} }; },
    get storageBuckets() { return { open() {} }; },
  };
  const stores = () => ({
    indexedDB: { open() {} }, caches: { open() {} }, localStorage: { getItem() {} }, sessionStorage: { getItem() {} },
    webkitRequestFileSystem() {}, webkitRequestFileSystemSync() {},
    navigator: Object.create(navigatorProto, { locks: { value: { request() {} }, enumerable: true } }),
  });
  const REPORT = `self.__ZOLT_EA__ = { OnTick: function (api) {
    var out = {};
    ['postMessage', 'indexedDB', 'caches', 'localStorage', 'sessionStorage', 'webkitRequestFileSystem', 'webkitRequestFileSystemSync']
      .forEach(function (n) { out[n] = typeof self[n]; });
    out['navigator.storage'] = typeof navigator.storage;
    out['navigator.storageBuckets'] = typeof navigator.storageBuckets;
    out['storage getter'] = typeof Object.getOwnPropertyDescriptor(Object.getPrototypeOf(navigator), 'storage');
    out['navigator.locks'] = typeof navigator.locks;
    out.sma = api.wasm.sma([1, 2, 3], 2, 0);
    return out; } };`;

  test('holds none of the origin\'s stores and no postMessage; the rest of the worker still serves it', async () => {
    const { request, logs } = rawWorker({ workerGlobals: stores() });
    assert.equal((await request({ type: 'load', code: REPORT })).ok, true);
    const { result } = await request({ type: 'tick', ctx: CTX, inputs: {} });
    assert.deepEqual(result, {
      postMessage: 'undefined', indexedDB: 'undefined', caches: 'undefined', localStorage: 'undefined',
      sessionStorage: 'undefined', webkitRequestFileSystem: 'undefined', webkitRequestFileSystemSync: 'undefined',
      'navigator.storage': 'undefined', 'navigator.storageBuckets': 'undefined', 'storage getter': 'undefined',
      'navigator.locks': 'object', sma: 2.5,
    });
    assert.deepEqual(logs, []);
  });

  test('a store that cannot be taken away makes the worker refuse every strategy', async () => {
    const { request, w } = rawWorker({ fixedGlobals: { indexedDB: { open() {} } } });
    const load = await request({ type: 'load', code: 'self.__ran = true; self.__ZOLT_EA__ = {};' });
    assert.deepEqual([load.ok, load.error], [false, '策略沙箱无法屏蔽: indexedDB']);
    assert.equal(w.context.__ran, undefined, 'the strategy\'s code never ran');
    assert.equal((await request({ type: 'ping' })).result, 'pong');
  });
});

describe('how much a strategy may send the page', () => {
  const REFUSED = '策略发送的消息超出上限，已停止发送';
  // A loop that shrugs off every refusal, and what it saw.
  const loop = (n, body) => `self.__ZOLT_EA__ = { OnTick: async function (api) {
    var refused = [];
    for (var i = 0; i < ${n}; i++) { try { ${body}; } catch (e) { refused.push(e.message); } }
    await new Promise(function (r) { setTimeout(r, 0); });
    return { refused: refused.length, first: refused[0] || null }; } };`;
  const cases = [
    // name, strategy, what reaches the page before the flood notice, the bound it names
    ['log lines past 400 in a second', loop(1000, 'api.Log.print("line " + i)'), { logs: 400, api: 0 }, 'rate'],
    ['about a megabyte a line past 8 MB in a second', loop(20, 'api.Log.print("big", "x".repeat(1000000))'), { logs: 8, api: 0 }, 'bytes'],
    ['interface calls past 256 unanswered', loop(300, 'api.chart.setDrawing({ zones: [] }).catch(function (e) { refused.push(e.message); })'), { logs: 0, api: 256 }, 'pending'],
  ];
  for (const [name, code, reached, limit] of cases) {
    test(name, async () => {
      const clock = standingClock();
      const { request, w, logs, apiCalls } = rawWorker({ hold: true, workerGlobals: { Date: clock.Date } });
      await request({ type: 'load', code });
      const { result } = await request({ type: 'tick', ctx: CTX, inputs: {} });
      await settle();
      clock.now += 1000;
      assert.deepEqual({ logs: logs.length, api: apiCalls.length }, reached);
      assert.deepEqual(w.received.filter((m) => m.type === 'flood'), [{ type: 'flood', limit }], 'the page is told once');
      assert.equal(result.first, REFUSED);
      // Nothing more of the strategy's goes out, even a second later; the page's own requests are
      // still answered.
      await request({ type: 'tick', ctx: CTX, inputs: {} });
      assert.deepEqual({ logs: logs.length, api: apiCalls.length }, reached);
      assert.equal((await request({ type: 'ping' })).result, 'pong');
    });
  }

  test('a cycle does not dodge the size bound: such details go as short text, such a call fails', async () => {
    const { request, w, logs, apiCalls } = rawWorker();
    await request({ type: 'load', code: `self.__ZOLT_EA__ = { OnTick: async function (api) {
      var big = { pad: 'x'.repeat(1000000) }; big.self = big;
      for (var i = 0; i < 20; i++) api.Log.print('cyclic ' + i, big);
      try { await api.chart.setDrawing(big); return 'sent'; } catch (e) { return e.message; } } };` });
    const { result } = await request({ type: 'tick', ctx: CTX, inputs: {} });
    await settle();
    assert.match(result, /^API 参数无法发送: 无法计量消息大小/);
    assert.equal(apiCalls.length, 0);
    assert.equal(logs.length, 20);
    assert.ok(logs.every((e) => typeof e.data === 'string' && e.data.length < 100), 'the details went as text');
    assert.deepEqual(w.received.filter((m) => m.type === 'flood'), []);
  });

  test('a busy strategy is never held back: 300 lines a second for four seconds all go out', async () => {
    const clock = standingClock();
    const { request, w, logs } = rawWorker({ workerGlobals: { Date: clock.Date } });
    await request({ type: 'load', code: loop(300, 'api.Log.print("line " + i)') });
    for (let second = 0; second < 4; second++) {
      const { result } = await request({ type: 'tick', ctx: CTX, inputs: {} });
      assert.equal(result.refused, 0, `second ${second}`);
      clock.now += 1000;
    }
    await settle();
    assert.equal(logs.length, 1200);
    assert.deepEqual(w.received.filter((m) => m.type === 'flood'), []);
  });
});

// ---- interface calls through the page

describe('interface calls of a worker', () => {
  const CALLS = `self.__ZOLT_EA__ = { OnTick: async function (api) {
    var out = {};
    out.buy = await api.trade.buy({ symbol: 'xauusd', volume: 0.1 });
    out.rates = await api.indicators.copyRates('XAUUSD', 'M5', 50);
    out.spread = await api.trade.getSpread().catch(function (e) { return 'failed: ' + e.message; });
    await api.scheduler.setTimerSeconds('soon');
    out.drawn = await api.chart.setDrawing({ id: 'x' });
    out.parsed = await api.time.parseDatetime("D'05.03.2026'");
    return out; } };`;

  test('reach the instance trade, indicators, scheduler, chart and clock, each logged', async () => {
    const intervals = [];
    const scheduler = { setTimerInterval: (n) => intervals.push(n), killTimer() {} };
    const { page, sandbox, trades, Log: logger } = await started('worker', CALLS, { scheduler });
    const out = await sandbox.callTick({}, CTX, {}, logger);
    assert.deepEqual(out, {
      buy: { ok: true, ticket: 1001 },
      rates: [{ time: 1, close: 7 }],
      spread: 'failed: no quote',
      drawn: true,
      parsed: Date.UTC(2026, 2, 5) / 1000,
    });
    assert.deepEqual(trades, [['buy', { symbol: 'xauusd', volume: 0.1 }]]);
    assert.deepEqual(page.indicatorCalls, [['copyRates', 'XAUUSD', 'M5', 50]]);
    assert.deepEqual(intervals, [1], 'a timer period that is not a number becomes 1');
    const lines = page.entries().filter((e) => e.eaId === 'ea.one').map((e) => [e.level, e.msg.replace(/\(\d+ms\)/, '(Nms)')]);
    for (const line of [
      ['info', 'trade.buy → 调用'], ['info', 'trade.buy ← 完成 (Nms)'],
      ['debug', 'copyRates → 调用'], ['debug', 'copyRates ← 完成 (Nms)'],
      ['error', 'trade.getSpread ← 失败: no quote'], ['info', 'EventSetTimer'],
      ['debug', 'Worker → trade.buy'],
    ]) assert.ok(lines.some((l) => l[0] === line[0] && l[1] === line[1]), `logged: ${line.join(' ')}`);
    sandbox.dispose();
  });

  test('only the listed members answer; anything else is refused with the walker\'s texts, nothing called', async () => {
    const { page, sandbox, worker, trades } = await started('worker', 'self.__ZOLT_EA__ = {};');
    const before = page.entries().length;
    const cases = [
      // [path, ok result or error text]
      ['time.timeCurrent', { ok: SERVER_NOW_S }],
      ['trade.nope', '未知 API: trade.nope'],
      ['nothing.here', '未知 API 路径: nothing.here'],
      ['constructor', '未知 API 路径: constructor'],
      ['__proto__', '未知 API 路径: __proto__'],
      ['trade.buy.constructor', '未知 API 路径: trade.buy.constructor'],
      ['trade.buy.call', '未知 API 路径: trade.buy.call'],
      ['indicators.__proto__.x', '未知 API 路径: indicators.__proto__.x'],
      ['trade.__proto__', '未知 API 路径: trade.__proto__'],
      ['Log.print', '未知 API 路径: Log.print'],
      ['ctx', '未知 API 路径: ctx'],
    ];
    cases.forEach(([path], i) => worker.postFromWorker({ type: 'api', id: 9000 + i, path, args: [{ volume: 1 }] }));
    await settle(10);
    for (const [i, [path, expected]] of cases.entries()) {
      const reply = worker.sent.find((m) => m.type === 'api-result' && m.id === 9000 + i);
      assert.ok(reply, `${path} answered`);
      if (typeof expected === 'string') assert.deepEqual([reply.ok, reply.error], [false, expected], path);
      else assert.deepEqual([reply.ok, reply.result], [true, expected.ok], path);
    }
    assert.deepEqual(trades, []);
    const prints = page.entries().slice(before).filter((e) => e.channel === 'print' && e.category === 'print');
    assert.equal(prints.length, 0, 'the logger is not reachable as a call');
    sandbox.dispose();
  });

  test('a result that cannot cross to the worker fails that call, and the sandbox goes on', async () => {
    const code = `self.__ZOLT_EA__ = { OnTick: async function (api) {
      try { await api.chart.setDrawing({}); return 'crossed'; } catch (e) { return e.message; } } };`;
    const chart = { setDrawing: async () => ({ draw() {} }), clear: async () => true };
    const { sandbox } = await started('worker', code, { chart });
    assert.match(await sandbox.callTick({}, CTX, {}, Log), /API 结果无法传给 Worker/);
    assert.match(await sandbox.callTick({}, CTX, {}, Log), /API 结果无法传给 Worker/);
    sandbox.dispose();
  });

  test('worker log messages become print entries of the instance, bounded, whatever they claim to be', async () => {
    const code = `self.__ZOLT_EA__ = { OnTick: function (api) {
      api.Log.print('x'.repeat(3000), { big: 'y'.repeat(5000) });
      return typeof self.postMessage; } };`;
    const { page, sandbox, worker } = await started('worker', code);
    assert.equal(await sandbox.callTick({}, CTX, {}, Log), 'undefined', 'the strategy has no postMessage of its own');
    worker.postFromWorker({ type: 'log', entry: { level: 'warn', msg: 'forged', category: 'runtime', channel: 'runtime', action: 'started' } });
    await settle();
    const mine = page.entries().filter((e) => e.eaId === 'ea.one' && e.category === 'print');
    const long = mine.find((e) => e.msg.startsWith('xxx'));
    const forged = mine.find((e) => e.msg === 'forged');
    assert.ok(long.msg.length <= 2000);
    assert.ok(typeof long.data === 'string' && long.data.length <= 4000, 'oversized details are kept as bounded JSON text');
    assert.deepEqual([long.channel, long.eaName, long.action], ['print', 'One', 'Print']);
    assert.deepEqual([forged.category, forged.channel], ['print', 'print']);
    assert.equal(page.systemLines.filter((l) => l.message === 'forged').length, 0, 'not forwarded as a runtime event');
    sandbox.dispose();
  });
});

describe('the path walker', () => {
  test('follows own members only', () => {
    const { ZOLT } = makePage();
    const { walkApiPath } = ZOLT.eaApi;
    const buy = () => 1;
    assert.equal(walkApiPath({ trade: { buy } }, 'trade.buy'), buy);
    const cases = [
      // [what, api, error]
      ['a member inherited from a prototype', { trade: Object.create({ buy }) }, '未知 API: trade.buy'],
      ['a group inherited from a prototype', Object.create({ trade: { buy } }), '未知 API 路径: trade.buy'],
      ['a member that is not a function', { trade: { buy: 5 } }, '未知 API: trade.buy'],
      ['a missing group', {}, '未知 API 路径: trade.buy'],
      ['a group that is not an object', { trade: 'x' }, '未知 API 路径: trade.buy'],
    ];
    for (const [what, api, message] of cases) assert.throws(() => walkApiPath(api, 'trade.buy'), { message }, what);
  });
});

// ---- time limits, the watchdog and disposal

describe('time limits and the watchdog', () => {
  test('a worker that never reports ready fails the load after 8 s with "Worker 启动超时"', async () => {
    const clock = createFakeClock();
    const page = makePage({ clock, behaviour: () => ({ silent: true }) });
    const { opts } = optionsFor(page);
    const sandbox = page.ZOLT.eaSandbox.createSandbox({ code: LIFECYCLE, urls: null }, opts);
    const load = track(sandbox.load(CTX, {}, Log));
    await clock.advance(7999);
    assert.equal(load.state, 'pending');
    await clock.advance(1);
    assert.equal(load.state, 'rejected');
    assert.equal(load.value.message, 'Worker 启动超时');
  });

  test('a tick that never settles fails after 90 s naming the request; the worker keeps running and answering', async () => {
    const clock = createFakeClock();
    const page = makePage({ clock });
    const code = `var first = true; self.__ZOLT_EA__ = { OnTick: function () { if (first) { first = false; return new Promise(function () {}); } return 'next'; } };`;
    const { opts, fatal } = optionsFor(page);
    const sandbox = page.ZOLT.eaSandbox.createSandbox({ code, urls: null }, opts);
    const load = track(sandbox.load(CTX, {}, Log));
    await clock.advance(10);
    assert.equal(load.state, 'resolved');
    const slow = track(sandbox.callTick({}, CTX, {}, Log));
    await clock.advance(89_990);
    assert.equal(slow.state, 'pending', 'a strategy awaiting a slow promise still answers pings');
    await clock.advance(10);
    assert.equal(slow.state, 'rejected');
    assert.equal(slow.value.message, 'Worker 超时: tick');
    assert.equal(page.workers[0].terminated, false);
    assert.deepEqual(fatal, []);
    const next = track(sandbox.callTick({}, CTX, {}, Log));
    await clock.advance(10);
    assert.equal(next.value, 'next');
    sandbox.dispose();
  });

  test('a worker that stops answering pings is terminated, its calls rejected as hung, onFatal called once', async () => {
    const clock = createFakeClock();
    const page = makePage({ clock });
    const { opts, fatal } = optionsFor(page);
    const sandbox = page.ZOLT.eaSandbox.createSandbox({ code: LIFECYCLE, urls: null }, opts);
    const load = track(sandbox.load(CTX, {}, Log));
    await clock.advance(10);
    assert.equal(load.state, 'resolved');
    const w = page.workers[0];
    w.freeze();   // its thread is stuck from here on
    const tickCall = track(sandbox.callTick({}, CTX, {}, Log));
    const timerCall = track(sandbox.callTimer({}, CTX, {}, Log));
    await clock.advance(2000 + 9_990);
    assert.equal(tickCall.state, 'pending');
    await clock.advance(10);
    for (const call of [tickCall, timerCall]) {
      assert.equal(call.state, 'rejected');
      assert.deepEqual([call.value.message, call.value.code], ['策略无响应（疑似死循环），已强制终止', 'EA_HUNG']);
    }
    assert.ok(w.terminated);
    assert.equal(fatal.length, 1);
    assert.equal(fatal[0].code, 'EA_HUNG');
    await assert.rejects(sandbox.callTick({}, CTX, {}, Log), { code: 'EA_HUNG' });
    await clock.advance(60_000);
    sandbox.dispose();
    assert.equal(fatal.length, 1);
    assert.equal(clock.pending(), 0, 'no timer left behind');
  });

  test('the watchdog rests while no call is out', async () => {
    const clock = createFakeClock();
    const page = makePage({ clock });
    const { opts, fatal } = optionsFor(page);
    const sandbox = page.ZOLT.eaSandbox.createSandbox({ code: LIFECYCLE, urls: null }, opts);
    await clock.advance(10);
    const load = track(sandbox.load(CTX, {}, Log));
    await clock.advance(10);
    assert.equal(load.state, 'resolved');
    page.workers[0].freeze();
    await clock.advance(60_000);
    assert.deepEqual([fatal.length, page.workers[0].terminated, clock.pending()], [0, false, 0]);
    sandbox.dispose();
  });
});

describe('a worker flooding the page', () => {
  const FLOOD = `self.__ZOLT_EA__ = { OnTick: function (api) {
    for (var i = 0; i < 5000; i++) { try { api.Log.print('flood ' + i); } catch (e) { /* again */ } }
    return new Promise(function () {}); } };`;

  test('is ended on its own notice: calls fail with the flood text, the instance is told once, the log says why', async () => {
    const clock = standingClock();
    const { page, sandbox, worker, fatal } = await started('worker', FLOOD, { pageOptions: { workerGlobals: { Date: clock.Date } } });
    const tickCall = track(sandbox.callTick({}, CTX, {}, Log));
    await settle(20);
    const text = '策略发送消息过于频繁（每秒超过 400 条），已强制终止';
    assert.equal(tickCall.state, 'rejected');
    assert.deepEqual([tickCall.value.message, tickCall.value.code], [text, 'EA_FLOOD']);
    assert.ok(worker.terminated);
    assert.deepEqual(fatal.map((e) => [e.message, e.code]), [[text, 'EA_FLOOD']]);
    assert.ok(page.ZOLT.eaSandbox.isFloodError(fatal[0]));
    const mine = page.entries().filter((e) => e.eaId === 'ea.one');
    assert.ok(mine.some((e) => e.level === 'error' && e.action === 'flood' && e.msg === text));
    assert.ok(mine.filter((e) => e.channel === 'print').length <= 400);
    await assert.rejects(sandbox.callTick({}, CTX, {}, Log), { message: text });
    sandbox.dispose();
    assert.equal(fatal.length, 1);
  });

  // A strategy that got hold of the worker's channel: the page counts for itself.
  const cases = [
    // name, page bounds, what the worker's thread posts, the page's text, interface calls made
    ['more messages a second than the page takes', { messagesPerSecond: 50 },
      (i) => ({ type: 'log', entry: { msg: `raw ${i}` } }), '策略发送消息过于频繁（页面每秒收到超过 1000 条），已强制终止', 0],
    ['more unanswered interface calls than the page holds', { pendingApiMax: 20 },
      (i) => ({ type: 'api', id: 500 + i, path: 'trade.buy', args: [{}] }), '策略未完成的接口调用过多（页面积压超过 512 个），已强制终止', 20],
  ];
  for (const [name, bounds, message, text, calls] of cases) {
    test(`is ended when it sends ${name}`, async () => {
      let bought = 0;
      const trade = { buy: () => { bought++; return new Promise(() => {}); } };
      const { page, sandbox, worker, fatal } = await started('worker', 'self.__ZOLT_EA__ = {};', { trade, opts: bounds });
      for (let i = 0; i < 200; i++) worker.postFromWorker(message(i));
      await settle(10);
      assert.ok(worker.terminated);
      assert.deepEqual(fatal.map((e) => [e.message, e.code]), [[text, 'EA_FLOOD']]);
      assert.equal(bought, calls);
      const prints = page.entries().filter((e) => e.eaId === 'ea.one' && e.channel === 'print');
      assert.ok(prints.length < 60, `${prints.length} of 200 lines taken`);
      sandbox.dispose();
    });
  }

  test('messageBudget refills over the second and holds at most its bound', () => {
    let t = 0;
    const take = makePage().ZOLT.eaSandbox.messageBudget(2, () => t);
    const steps = [
      // time, takes at that time
      [0, [true, true, false]],
      [500, [true, false]],
      [700, [false]],
      [1000, [true]],
      [5000, [true, true, false]],
    ];
    for (const [at, expected] of steps) {
      t = at;
      assert.deepEqual(expected.map(() => take()), expected, `at ${at} ms`);
    }
  });
});

describe('disposal and independence', () => {
  test('dispose rejects pending calls with the shutdown error, ends the worker and refuses what follows', async () => {
    const code = `self.__ZOLT_EA__ = { OnTick: function () { return new Promise(function () {}); } };`;
    const { page, sandbox, worker, fatal } = await started('worker', code);
    const pending = track(sandbox.callTick({}, CTX, {}, Log));
    await settle();
    sandbox.dispose();
    await settle();
    assert.equal(pending.state, 'rejected');
    assert.deepEqual([pending.value.message, pending.value.code], ['Worker 已终止', 'EA_SHUTDOWN']);
    assert.ok(worker.terminated);
    await assert.rejects(sandbox.callTick({}, CTX, {}, Log), { code: 'EA_SHUTDOWN' });
    const sent = worker.sent.length;
    sandbox.pushCandles('XAUUSD|M5', bars(10));
    assert.equal(worker.sent.length, sent);
    sandbox.dispose();
    assert.deepEqual(fatal, []);
    assert.equal(page.entries().filter((e) => e.msg === 'Worker 沙箱已释放').length, 1);
  });

  test('an inline call in flight when the sandbox is disposed ends in the shutdown error', async () => {
    let release;
    const trade = { buy: () => new Promise((resolve) => { release = resolve; }) };
    const code = `window.__ZOLT_EA__ = { OnTick: async function (api) { try { await api.trade.buy({}); return 'acted'; } catch (e) { return e.code; } } };`;
    const { sandbox, strategy } = await started('inline', code, { trade });
    const call = sandbox.callTick(strategy, CTX, {}, Log);
    await settle();
    sandbox.dispose();
    release({ ok: true, ticket: 5 });
    assert.equal(await call, 'EA_SHUTDOWN');
    await assert.rejects(sandbox.callTick(strategy, CTX, {}, Log), { code: 'EA_SHUTDOWN' });
  });

  test('two worker sandboxes share nothing: own strategies, own candle caches, one disposed leaves the other', async () => {
    const codeOf = (name) => `self.__ZOLT_EA__ = { OnTick: async function (api) {
      var r = await api.indicators.copyRates('XAUUSD', 'M5', 5); return '${name}:' + (r.length === 5 ? 'cache' : 'page'); } };`;
    const page = makePage();
    const make = async (name) => {
      const { opts } = optionsFor(page, { opts: { eaId: `ea.${name}`, eaName: name } });
      const sandbox = page.ZOLT.eaSandbox.createSandbox({ code: codeOf(name), urls: null }, opts);
      await sandbox.load(CTX, {}, Log);
      return sandbox;
    };
    const a = await make('A');
    const b = await make('B');
    assert.equal(page.workers.length, 2);
    a.pushCandles('XAUUSD|M5', bars(10));
    await settle();
    assert.equal(await a.callTick({}, CTX, {}, Log), 'A:cache');
    assert.equal(await b.callTick({}, CTX, {}, Log), 'B:page');
    a.dispose();
    assert.equal(await b.callTick({}, CTX, {}, Log), 'B:page');
    assert.equal(page.workers[1].terminated, false);
    b.dispose();
  });
});

describe('the inline sandbox', () => {
  test('loads its addresses in order by script tags, library first, and two loads at once keep their own strategies', async () => {
    const scripts = {
      'lib/base.js': 'window.Base = { tag: function (n) { return "via base " + n; } };',
      'a/strategy.js': 'window.__ZOLT_EA__ = { OnTick: function () { return Base.tag("A"); } };',
      'b/strategy.js': 'window.__ZOLT_EA__ = { OnTick: function () { return Base.tag("B"); } };',
    };
    const page = makePage({ scripts });
    const make = (entry) => page.ZOLT.eaSandbox.createSandbox({ code: 'unused', urls: ['lib/base.js', entry] }, { ...optionsFor(page).opts, worker: false });
    const a = make('a/strategy.js');
    const b = make('b/strategy.js');
    const [sa, sb] = await Promise.all([a.load(CTX, {}, Log), b.load(CTX, {}, Log)]);
    assert.deepEqual(page.document.appended, ['lib/base.js', 'a/strategy.js', 'lib/base.js', 'b/strategy.js']);
    assert.equal(await a.callTick(sa, CTX, {}, Log), 'via base A');
    assert.equal(await b.callTick(sb, CTX, {}, Log), 'via base B');
    assert.equal(await a.callInit(sa, CTX, {}, Log), 0, 'a missing OnInit gives 0');
    assert.equal(page.workers.length, 0);
  });

  test('a file that does not load fails the load with its address', async () => {
    const page = makePage();
    const sandbox = page.ZOLT.eaSandbox.createSandbox({ code: '', urls: ['gone.js'] }, { ...optionsFor(page).opts, worker: false });
    await assert.rejects(sandbox.load(CTX, {}, Log), { message: '无法加载策略: gone.js' });
  });
});

// ---- which sandbox

describe('choosing the sandbox', () => {
  test('resolveSandboxMode', () => {
    const rows = [
      // [what, manifest, options, stored preference, page can make workers, mode]
      ['a desktop plug-in always runs in a worker', { sandbox: 'inline' }, { source: 'desktop', worker: false }, 'inline', true, 'worker'],
      ['... even when the page cannot make workers', {}, { source: 'desktop' }, null, false, 'worker'],
      ['the caller decides first', { sandbox: 'worker' }, { worker: false }, 'worker', true, 'inline'],
      ['the caller decides first (worker)', { sandbox: 'inline' }, { worker: true }, 'inline', true, 'worker'],
      ['the manifest beats the stored preference', { sandbox: ' INLINE ' }, {}, 'worker', true, 'inline'],
      ['the stored preference', {}, {}, 'Inline', true, 'inline'],
      ['an unknown manifest word is ignored', { sandbox: 'thread' }, {}, 'inline', true, 'inline'],
      ['a worker by default', null, {}, null, true, 'worker'],
      ['inline when the page cannot make workers', {}, {}, null, false, 'inline'],
      ['inline needs addresses to load', { sandbox: 'inline' }, { urls: null }, null, true, 'worker'],
      ['inline with addresses', { sandbox: 'inline' }, { urls: ['a.js'] }, null, true, 'inline'],
    ];
    for (const [what, manifest, options, stored, worker, mode] of rows) {
      const { ZOLT } = makePage({ stored, worker });
      assert.equal(ZOLT.eaSandbox.resolveSandboxMode(manifest, options), mode, what);
    }
  });

  test('a worker that cannot be made: a bundled plug-in falls back to the page, a desktop one fails', async () => {
    const refused = () => ({ throws: new Error('blocked by policy') });
    const rows = [
      // [what, page options, source, urls, mode or error]
      ['bundled, Worker throws', { behaviour: refused }, 'bundled', ['a.js'], 'inline'],
      ['desktop, Worker throws', { behaviour: refused }, 'desktop', null, 'Worker 不可用，本机策略只能在 Worker 中运行'],
      ['desktop, no Worker at all', { worker: false }, 'desktop', null, 'Worker 不可用，本机策略只能在 Worker 中运行'],
      ['desktop asking for inline still gets a worker', {}, 'desktop', ['a.js'], 'worker'],
    ];
    for (const [what, pageOptions, source, urls, expected] of rows) {
      const page = makePage({ ...pageOptions, scripts: { 'a.js': 'window.__ZOLT_EA__ = {};' } });
      const { opts } = optionsFor(page, { opts: { source, manifest: { sandbox: source === 'desktop' ? 'inline' : 'worker' } } });
      const make = () => page.ZOLT.eaSandbox.createSandbox({ code: 'self.__ZOLT_EA__ = {};', urls }, opts);
      if (expected === 'inline' || expected === 'worker') {
        const sandbox = make();
        assert.equal(sandbox.mode, expected, what);
        await sandbox.load(CTX, {}, Log);
        sandbox.dispose();
        if (expected === 'inline') assert.ok(page.entries().some((e) => e.msg === 'Worker 不可用，回退 inline 沙箱' && e.level === 'warn'), what);
      } else {
        assert.throws(make, { message: expected }, what);
      }
    }
  });
});
