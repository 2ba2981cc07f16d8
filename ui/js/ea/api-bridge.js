// ui/js/ea/api-bridge.js: ZOLT.eaApi, the page side of the strategy interface (the one object every
// strategy callback gets), its logged-call wrapper, and the walker that resolves a worker's dotted
// call path against the short list of members a worker may reach.
(function (root) {
  'use strict';
  // Bars, indicators, the clock and the WebAssembly core are read when a strategy calls them; the
  // sandbox that owns an interface object tells it whether it has been disposed.
  root.ZOLT.define('eaApi', ['eaWasm', 'eaTime', 'eaIndicators'], (ZOLT, global) => {
    const SHUTDOWN_TEXT = 'Worker 已终止';

    function shutdownError() {
      const e = new Error(SHUTDOWN_TEXT);
      e.code = 'EA_SHUTDOWN';
      return e;
    }
    const isShutdownError = (e) => !!e && (e.code === 'EA_SHUTDOWN' || String(e.message || '').includes(SHUTDOWN_TEXT));

    // Exactly the members a worker may call. Anything else (the logger, the context, a prototype's
    // members) is refused before the walk starts.
    const API_PATHS = Object.freeze([
      'indicators.iMA', 'indicators.iRSI', 'indicators.copyRates', 'indicators.symbolInfoDouble',
      'wasm.iMA', 'wasm.iRSI', 'wasm.sma', 'wasm.ema',
      'trade.buy', 'trade.sell', 'trade.positionsTotal', 'trade.getPositions', 'trade.getSpread',
      'trade.closePositions', 'trade.getDayClosedProfit',
      'chart.setDrawing', 'chart.clear',
      'scheduler.setTimerSeconds', 'scheduler.killTimer',
      'time.timeCurrent', 'time.timeLocal', 'time.timeGMT', 'time.timeLimitOn', 'time.parseDatetime',
    ]);
    const ALLOWED = new Set(API_PATHS);
    const NEVER = new Set(['constructor', '__proto__', 'prototype']);

    const GROUPS = new Set(API_PATHS.map((p) => p.split('.')[0]));
    const isNode = (v) => v !== null && (typeof v === 'object' || typeof v === 'function');

    // {owner, fn} for a dotted path. A path off the list is refused before anything is read; its
    // text still tells a missing member of a known group ("未知 API") from a path that runs through
    // nothing. A listed path is walked over own members only, never through a prototype.
    function resolveApiPath(api, path) {
      const text = String(path);
      const steps = text.split('.');
      if (!ALLOWED.has(text)) {
        const inGroup = steps.length === 2 && GROUPS.has(steps[0]) && !NEVER.has(steps[1]);
        throw new Error(inGroup ? `未知 API: ${text}` : `未知 API 路径: ${text}`);
      }
      let owner = null;
      let node = api;
      for (let i = 0; i < steps.length; i++) {
        if (!isNode(node)) throw new Error(`未知 API 路径: ${text}`);
        if (!Object.hasOwn(node, steps[i])) {
          throw new Error(i === steps.length - 1 ? `未知 API: ${text}` : `未知 API 路径: ${text}`);
        }
        owner = node;
        node = node[steps[i]];
      }
      if (typeof node !== 'function') throw new Error(`未知 API: ${text}`);
      return { owner, fn: node };
    }

    const walkApiPath = (api, path) => resolveApiPath(api, path).fn;

    const now = () => (global.performance && typeof global.performance.now === 'function' ? global.performance.now() : Date.now());

    // Writes one line of a logged call through the instance's logger.
    function logLine(Log, category, label, msg, data, level) {
      if (Log && typeof Log.action === 'function') Log.action(category, label, msg, data, level);
    }

    // One wrapper for every indicator, core and trade call: refused once the sandbox is disposed,
    // logged on the way in and out, and a sandbox disposed meanwhile turns the result into the
    // shutdown error so a stopped instance never acts on a late answer.
    function loggedCall({ Log, category, label, level = 'debug', isDisposed, run }) {
      return async (...args) => {
        if (isDisposed()) throw shutdownError();
        logLine(Log, category, label, `${label} → 调用`, args, level);
        const started = now();
        try {
          const result = await run(...args);
          if (isDisposed()) throw shutdownError();
          logLine(Log, category, label, `${label} ← 完成 (${Math.round(now() - started)}ms)`, result, level);
          return result;
        } catch (e) {
          if (isShutdownError(e) || isDisposed()) throw isShutdownError(e) ? e : shutdownError();
          const message = e && e.message ? e.message : String(e);
          logLine(Log, category, label, `${label} ← 失败: ${message}`, null, 'error');
          throw e;
        }
      };
    }

    const formulas = () => global.ZoltEaFormulas;
    const wasmCore = () => ZOLT.eaWasm;

    function indicatorsOf(wrap) {
      const ind = () => ZOLT.eaIndicators;
      return Object.freeze({
        iMA: wrap('indicator', 'iMA', (...a) => ind().iMA(...a)),
        iRSI: wrap('indicator', 'iRSI', (...a) => ind().iRSI(...a)),
        copyRates: wrap('indicator', 'copyRates', (...a) => ind().copyRates(...a)),
        symbolInfoDouble: wrap('indicator', 'symbolInfoDouble', (...a) => ind().symbolInfoDouble(...a)),
      });
    }

    // The WebAssembly core when its module is part of the page, else the bar indicators and the
    // script formulas (which the core itself falls back to).
    function wasmOf(wrap) {
      return Object.freeze({
        iMA: wrap('wasm', 'wasm.iMA', (symbol, timeframe, period, mode, shift = 0) => (wasmCore()
          ? wasmCore().iMA(symbol, timeframe, period, mode, shift)
          : ZOLT.eaIndicators.iMA(symbol, timeframe, period, 0, mode, 'CLOSE', shift))),
        iRSI: wrap('wasm', 'wasm.iRSI', (symbol, timeframe, period, shift = 0) => (wasmCore()
          ? wasmCore().iRSI(symbol, timeframe, period, shift)
          : ZOLT.eaIndicators.iRSI(symbol, timeframe, period, 'CLOSE', shift))),
        sma: wrap('wasm', 'wasm.sma', (values, period, shift = 0) => (wasmCore()
          ? wasmCore().sma(values, period, shift) : formulas().sma(values, period, shift))),
        ema: wrap('wasm', 'wasm.ema', (values, period, shift = 0) => (wasmCore()
          ? wasmCore().ema(values, period, shift) : formulas().ema(values, period, shift))),
      });
    }

    const TRADE_MEMBERS = ['buy', 'sell', 'positionsTotal', 'getPositions', 'getSpread', 'closePositions', 'getDayClosedProfit'];
    const TRADE_INFO = new Set(['buy', 'sell', 'closePositions']);

    // The guarded trade of the instance, each member logged; without one every call fails.
    function tradeOf(wrap, trade) {
      const out = {};
      for (const name of TRADE_MEMBERS) {
        out[name] = wrap('trade', `trade.${name}`, (...args) => {
          if (!trade || typeof trade[name] !== 'function') throw new Error(`未知 API: trade.${name}`);
          return trade[name](...args);
        }, TRADE_INFO.has(name) ? 'info' : 'debug');
      }
      return Object.freeze(out);
    }

    // The instance's drawing layer; without one both calls answer false.
    function chartOf(chart) {
      const member = (name) => async (...args) => {
        if (!chart || typeof chart[name] !== 'function') return false;
        return chart[name](...args);
      };
      return Object.freeze({ setDrawing: member('setDrawing'), clear: member('clear') });
    }

    // The timer calls reach the scheduler of the moment: none exists during OnInit and OnDeinit,
    // where only the log line is written.
    function schedulerOf(Log, getScheduler) {
      const current = () => (typeof getScheduler === 'function' ? getScheduler() : null);
      return Object.freeze({
        setTimerSeconds(sec) {
          const n = Number(sec);
          logLine(Log, 'scheduler', 'EventSetTimer', 'EventSetTimer', { seconds: sec }, 'info');
          const s = current();
          if (s) s.setTimerInterval(Number.isFinite(n) ? n : 1);
        },
        killTimer() {
          logLine(Log, 'scheduler', 'EventKillTimer', 'EventKillTimer', null, 'info');
          const s = current();
          if (s) s.killTimer();
        },
      });
    }

    // buildApiBridge(ctx, inputs, Log, getScheduler, instance, {isDisposed}) → the interface object
    // of one call. `instance` = {trade, chart} of the running instance; `isDisposed` is the owning
    // sandbox's flag (never disposed when absent).
    function buildApiBridge(ctx, inputs, Log, getScheduler, instance, options = {}) {
      const isDisposed = typeof options.isDisposed === 'function' ? options.isDisposed : () => false;
      const wrap = (category, label, run, level) => loggedCall({ Log, category, label, level, isDisposed, run });
      const inst = instance || {};
      return Object.freeze({
        ctx,
        inputs,
        Log,
        constants: Object.freeze({ INIT_SUCCEEDED: 0, INIT_FAILED: 1 }),
        indicators: indicatorsOf(wrap),
        wasm: wasmOf(wrap),
        trade: tradeOf(wrap, inst.trade),
        chart: chartOf(inst.chart),
        scheduler: schedulerOf(Log, getScheduler),
        time: Object.freeze(ZOLT.eaTime.createTimeApi()),
      });
    }

    return Object.freeze({
      API_PATHS,
      buildApiBridge,
      walkApiPath,
      resolveApiPath,
      loggedCall,
      shutdownError,
      isShutdownError,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
