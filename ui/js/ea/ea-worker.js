// ui/js/ea/ea-worker.js: the strategy worker. Hosts one strategy script on its own thread; the
// script reaches the page only through messages: lifecycle requests in, interface calls and log
// lines out, within bounds per second. It finds none of the origin's stores on its global. Bars and
// moving averages are answered here from the page's latest candle snapshots.
(function (self) {
  'use strict';
  self.importScripts('formulas.js');
  const formulas = self.ZoltEaFormulas;

  // ---- what the strategy's code finds on the global

  // The channel to the page is kept here and taken off the global, so every message of the
  // strategy's goes through the bounds below. What the bounds count with is kept too, so a strategy
  // that replaces Date.now or JSON.stringify cannot stretch them (the page counts again for what
  // it might still bend).
  const postToPage = self.postMessage.bind(self);
  const now = Date.now;
  const stringify = JSON.stringify;
  const atMost = Math.min;

  // The worker shares the terminal's origin, and with it the origin's stores: the account logs in
  // the indexed database, the cache storage, the storage manager with its private file system and
  // buckets, the old file-system calls (web storage, absent from workers today, is listed should an
  // engine add it). None is the strategy's to read or write. Each is removed from the global or
  // the navigator and from every prototype that holds its getter; one that stays makes the worker
  // refuse every strategy.
  const HIDDEN = [
    [self, ['postMessage', 'indexedDB', 'caches', 'localStorage', 'sessionStorage', 'webkitRequestFileSystem',
      'webkitRequestFileSystemSync', 'webkitResolveLocalFileSystemURL', 'webkitResolveLocalFileSystemSyncURL']],
    [self.navigator, ['storage', 'storageBuckets']],
  ];

  function holders(obj, name) {
    const found = [];
    for (let o = obj; o; o = Object.getPrototypeOf(o)) if (Object.prototype.hasOwnProperty.call(o, name)) found.push(o);
    return found;
  }

  function hide(obj, name) {
    for (const o of holders(obj, name)) {
      try { delete o[name]; } catch (_) { /* checked below */ }
      if (!Object.prototype.hasOwnProperty.call(o, name)) continue;
      try { Object.defineProperty(o, name, { value: undefined, writable: false, configurable: false }); } catch (_) { /* checked below */ }
    }
  }

  // The names still reachable after hiding: a getter or a value anywhere up the chain.
  function leftOver() {
    const left = [];
    for (const [obj, names] of HIDDEN) {
      if (!obj) continue;
      for (const name of names) {
        const reachable = holders(obj, name).some((o) => {
          const d = Object.getOwnPropertyDescriptor(o, name);
          return !!d && (typeof d.get === 'function' || d.value !== undefined);
        });
        if (reachable) left.push(name);
      }
    }
    return left;
  }

  for (const [obj, names] of HIDDEN) if (obj) for (const name of names) hide(obj, name);
  const unhidden = leftOver();

  // ---- how much a strategy may send the page

  // A busy strategy posts a few dozen log lines and interface calls a second, a few kilobytes each,
  // and waits for most of its calls. These bounds are far above that and far below what swamps the
  // page's thread or memory (a message's size is the length of its JSON text). Past one, the page
  // is told once, nothing more of the strategy's is sent, and the page ends the worker. Answers to
  // the page's own requests are not counted.
  const POSTS_PER_SECOND = 400;
  const BYTES_PER_SECOND = 8 * 1024 * 1024;
  const PENDING_API_MAX = 256;
  const FLOOD_TEXT = '策略发送的消息超出上限，已停止发送';

  // A bucket that refills `perSecond` over a second and holds at most that much.
  function bucket(perSecond) {
    let left = perSecond;
    let at = now();
    return (amount) => {
      const t = now();
      left = atMost(perSecond, left + ((t - at) * perSecond) / 1000);
      at = t;
      if (left < amount) return false;
      left -= amount;
      return true;
    };
  }
  const takePost = bucket(POSTS_PER_SECOND);
  const takeBytes = bucket(BYTES_PER_SECOND);
  let flooded = null;   // the bound that was passed, once one was

  function floodError() {
    const e = new Error(FLOOD_TEXT);
    e.code = 'EA_FLOOD';
    return e;
  }

  function flood(limit) {
    if (!flooded) {
      flooded = limit;
      postToPage({ type: 'flood', limit });
    }
    throw floodError();
  }

  // Every message the strategy causes goes this way. One whose size cannot be told (a cycle, a
  // BigInt) is not sent: the logger then sends its details as text, an interface call fails.
  function send(msg) {
    if (flooded) throw floodError();
    let size;
    try { size = (stringify(msg) || '').length; } catch (e) { throw new Error(`无法计量消息大小: ${messageOf(e)}`); }
    if (!takePost(1)) flood('rate');
    if (!takeBytes(size)) flood('bytes');
    postToPage(msg);
  }

  const CACHE_MAX = 8;
  // A snapshot older than this is not trusted for an answer (the page sends one with every tick,
  // at most one per 1.5 s); the call then goes to the page.
  const CACHE_MAX_AGE_MS = 10000;
  const INIT_SUCCEEDED = 0;
  const INIT_FAILED = 1;

  let strategy = null;
  let apiSeq = 0;
  const pendingApi = new Map();   // id -> {resolve, reject}
  const candles = new Map();      // "SYMBOL|TF" -> {bars, at}, oldest first

  const messageOf = (e) => (e && e.message ? e.message : String(e));

  // ---- interface calls to the page

  function callPage(path, args) {
    return new Promise((resolve, reject) => {
      if (pendingApi.size >= PENDING_API_MAX && !flooded) {
        try { flood('pending'); } catch (e) { reject(e); return; }
      }
      const id = ++apiSeq;
      pendingApi.set(id, { resolve, reject });
      try {
        send({ type: 'api', id, path, args });
      } catch (e) {
        pendingApi.delete(id);
        reject(e && e.code === 'EA_FLOOD' ? e : new Error(`API 参数无法发送: ${messageOf(e)}`));
      }
    });
  }
  const proxy = (path) => (...args) => callPage(path, args);

  function settleApi(msg) {
    const p = pendingApi.get(msg.id);
    if (!p) return;
    pendingApi.delete(msg.id);
    if (msg.ok) {
      p.resolve(msg.result);
    } else {
      const e = new Error(msg.error ? String(msg.error) : 'API 失败');
      if (typeof msg.code === 'string') e.code = msg.code;
      p.reject(e);
    }
  }

  // ---- the candle cache and the shortcuts it allows

  const cacheKey = (symbol, timeframe) => `${String(symbol).toUpperCase()}|${String(timeframe).toUpperCase()}`;

  function storeCandles(key, bars) {
    if (typeof key !== 'string' || !Array.isArray(bars)) return;
    candles.delete(key);
    candles.set(key, { bars, at: Date.now() });
    while (candles.size > CACHE_MAX) candles.delete(candles.keys().next().value);
  }

  // The newest `count` bars (all of them without a count) when a fresh snapshot holds that many.
  function cachedBars(symbol, timeframe, count) {
    if (symbol == null || symbol === '' || timeframe == null || timeframe === '') return null;
    const snap = candles.get(cacheKey(symbol, timeframe));
    if (!snap || Date.now() - snap.at > CACHE_MAX_AGE_MS) return null;
    const n = count == null ? snap.bars.length : Math.floor(Number(count));
    if (!(n > 0) || snap.bars.length < n) return null;
    return snap.bars.slice(snap.bars.length - n).map((b) => ({ ...b }));
  }

  const int = (x) => Number(x) | 0;
  const periodOf = (p) => int(p) || 14;
  const barsNeeded = (period, shift) => Math.max(period + shift + 50, 120);
  const isEma = (mode) => String(mode == null || mode === '' ? 'SMA' : mode).toUpperCase().includes('EMA');

  function cachedMa(symbol, timeframe, period, mode, shift) {
    const p = periodOf(period);
    const s = int(shift);
    const bars = cachedBars(symbol, timeframe, barsNeeded(p, s));
    if (!bars) return null;
    const closes = bars.map((b) => b.close);
    return isEma(mode) ? formulas.ema(closes, p, s) : formulas.sma(closes, p, s);
  }

  function cachedRsi(symbol, timeframe, period, shift) {
    const p = periodOf(period);
    const bars = cachedBars(symbol, timeframe, barsNeeded(p, int(shift)));
    if (!bars) return null;
    return formulas.rsi(bars.map((b) => b.close), p);
  }

  const orPage = (value, path, args) => (value === null ? callPage(path, args) : Promise.resolve(value));

  // ---- the interface object of one request

  function logger() {
    const write = (level, action) => (msg, data) => {
      const entry = { level, msg: msg == null ? '' : String(msg), data, ts: Date.now(), category: 'print', action };
      try {
        send({ type: 'log', entry });
      } catch (e) {
        if (e && e.code === 'EA_FLOOD') throw e;
        // Details that cannot cross (a function, a cyclic object): the text stands in for them.
        let text;
        try { text = JSON.stringify(data); } catch (err) { text = String(data); }
        send({ type: 'log', entry: { ...entry, data: text === undefined ? String(data) : text } });
      }
    };
    return Object.freeze({
      print: write('info', 'Print'),
      trace: write('trace', null),
      debug: write('debug', null),
      info: write('info', null),
      warn: write('warn', null),
      error: write('error', null),
    });
  }

  function buildApi(ctx, inputs) {
    return Object.freeze({
      ctx,
      inputs: inputs || {},
      Log: logger(),
      constants: Object.freeze({ INIT_SUCCEEDED, INIT_FAILED }),
      indicators: Object.freeze({
        iMA: (...a) => orPage(cachedMa(a[0], a[1], a[2], a[4], a[6]), 'indicators.iMA', a),
        iRSI: (...a) => orPage(cachedRsi(a[0], a[1], a[2], a[4]), 'indicators.iRSI', a),
        copyRates: (...a) => orPage(cachedBars(a[0], a[1], a.length > 2 ? a[2] : undefined), 'indicators.copyRates', a),
        symbolInfoDouble: proxy('indicators.symbolInfoDouble'),
      }),
      wasm: Object.freeze({
        iMA: (...a) => orPage(cachedMa(a[0], a[1], a[2], a[3], a[4]), 'wasm.iMA', a),
        iRSI: (...a) => orPage(cachedRsi(a[0], a[1], a[2], a[3]), 'wasm.iRSI', a),
        sma: (values, period, shift = 0) => formulas.sma(values, int(period), int(shift)),
        ema: (values, period, shift = 0) => formulas.ema(values, int(period), int(shift)),
      }),
      trade: Object.freeze({
        buy: proxy('trade.buy'),
        sell: proxy('trade.sell'),
        positionsTotal: proxy('trade.positionsTotal'),
        getPositions: proxy('trade.getPositions'),
        getSpread: proxy('trade.getSpread'),
        closePositions: proxy('trade.closePositions'),
        getDayClosedProfit: proxy('trade.getDayClosedProfit'),
      }),
      chart: Object.freeze({ setDrawing: proxy('chart.setDrawing'), clear: proxy('chart.clear') }),
      scheduler: Object.freeze({ setTimerSeconds: proxy('scheduler.setTimerSeconds'), killTimer: proxy('scheduler.killTimer') }),
      time: Object.freeze({
        timeCurrent: proxy('time.timeCurrent'),
        timeLocal: proxy('time.timeLocal'),
        timeGMT: proxy('time.timeGMT'),
        timeLimitOn: proxy('time.timeLimitOn'),
        parseDatetime: proxy('time.parseDatetime'),
      }),
    });
  }

  // ---- lifecycle requests

  function loadCode(code) {
    if (unhidden.length) throw new Error(`策略沙箱无法屏蔽: ${unhidden.join(', ')}`);
    try { delete self.__ZOLT_EA__; } catch (_) { self.__ZOLT_EA__ = undefined; }
    (0, self.eval)(String(code));   // indirect: the script runs in the worker's global scope
    const s = self.__ZOLT_EA__;
    if (!s || (typeof s !== 'object' && typeof s !== 'function')) throw new Error('策略未注册 __ZOLT_EA__');
    strategy = s;
    return true;
  }

  function callback(name, msg, extra) {
    const fn = strategy && strategy[name];
    if (typeof fn !== 'function') return null;
    return fn.call(strategy, buildApi(msg.ctx, msg.inputs), ...extra);
  }

  function run(msg) {
    switch (msg.type) {
      case 'load': return loadCode(msg.code);
      case 'init': return callback('OnInit', msg, []);
      case 'tick': return callback('OnTick', msg, []);
      case 'bar': return callback('OnBar', msg, []);
      case 'deinit': return callback('OnDeinit', msg, [msg.reason]);
      case 'timer':
        if (strategy && typeof strategy.OnTime === 'function') return callback('OnTime', msg, []);
        return callback('OnTimer', msg, []);
      case 'ping': return 'pong';
      default: throw new Error(`未知 Worker 指令: ${msg.type}`);
    }
  }

  function answer(id, ok, result, error) {
    try {
      postToPage({ type: 'lifecycle-result', id, ok, result: ok ? (result === undefined ? null : result) : null, error: ok ? null : error });
    } catch (e) {
      // A callback's result the page cannot receive fails that call; the worker carries on.
      postToPage({ type: 'lifecycle-result', id, ok: false, result: null, error: `结果无法传回页面: ${messageOf(e)}` });
    }
  }

  async function handleLifecycle(msg) {
    try {
      const result = await run(msg);
      answer(msg.id, true, result, null);
    } catch (e) {
      answer(msg.id, false, null, messageOf(e) || '生命周期调用失败');
    }
  }

  self.onmessage = (ev) => {
    const msg = ev && ev.data;
    if (!msg || typeof msg !== 'object') return;
    if (msg.type === 'candles') { storeCandles(msg.key, msg.candles); return; }
    if (msg.type === 'api-result') { settleApi(msg); return; }
    if (msg.id === undefined || msg.id === null) return;
    handleLifecycle(msg);
  };

  postToPage({ type: 'worker-ready' });
})(self);
