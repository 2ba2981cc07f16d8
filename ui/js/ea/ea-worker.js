// ui/js/ea/ea-worker.js: the strategy worker. Hosts one strategy script on its own thread; the
// script reaches the page only through messages: lifecycle requests in, interface calls and log
// lines out. Bars and moving averages are answered here from the page's latest candle snapshots.
(function (self) {
  'use strict';
  self.importScripts('formulas.js');
  const formulas = self.ZoltEaFormulas;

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
      const id = ++apiSeq;
      pendingApi.set(id, { resolve, reject });
      try {
        self.postMessage({ type: 'api', id, path, args });
      } catch (e) {
        pendingApi.delete(id);
        reject(new Error(`API 参数无法发送: ${messageOf(e)}`));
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
        self.postMessage({ type: 'log', entry });
      } catch (_) {
        // Details that cannot cross (a function, a cyclic object): the text stands in for them.
        let text;
        try { text = JSON.stringify(data); } catch (e) { text = String(data); }
        self.postMessage({ type: 'log', entry: { ...entry, data: text === undefined ? String(data) : text } });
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
      self.postMessage({ type: 'lifecycle-result', id, ok, result: ok ? (result === undefined ? null : result) : null, error: ok ? null : error });
    } catch (e) {
      // A callback's result the page cannot receive fails that call; the worker carries on.
      self.postMessage({ type: 'lifecycle-result', id, ok: false, result: null, error: `结果无法传回页面: ${messageOf(e)}` });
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

  self.postMessage({ type: 'worker-ready' });
})(self);
