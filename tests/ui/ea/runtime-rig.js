// A rig for the strategy runtime's node tests: the runtime's own scripts in a vm window with a
// fake clock, window events, local storage, a web root served from memory, and stand-ins for the
// neighbours the runtime calls (log, trade, chart drawing, indicators, wasm, sandbox). A test
// replaces any stand-in by the real module when it wants the real wiring.
const fs = require('node:fs');
const path = require('node:path');
const { loadWindow, runInto, UI_ROOT } = require('../support/load-scripts.js');
const { createFakeClock } = require('../support/fake-clock.js');

const OWN = ['js/ea/context.js', 'js/ea/registry.js', 'js/ea/scheduler.js', 'js/ea/runtime.js'];
const exists = (file) => fs.existsSync(path.join(UI_ROOT, file));

function createStorage(seed = {}) {
  const map = new Map(Object.entries(seed));
  return {
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => { map.set(k, String(v)); },
    removeItem: (k) => { map.delete(k); },
    clear: () => map.clear(),
    get length() { return map.size; },
    key: (i) => [...map.keys()][i] ?? null,
  };
}

function createEvents() {
  const listeners = new Map();
  const seen = [];
  class CustomEvent {
    constructor(type, init = {}) { this.type = type; this.detail = init.detail === undefined ? null : init.detail; }
  }
  return {
    CustomEvent,
    seen,
    addEventListener(type, fn) { if (!listeners.has(type)) listeners.set(type, []); listeners.get(type).push(fn); },
    removeEventListener(type, fn) { listeners.set(type, (listeners.get(type) || []).filter((f) => f !== fn)); },
    dispatchEvent(event) {
      seen.push({ type: event.type, detail: event.detail });
      for (const fn of (listeners.get(event.type) || []).slice()) fn(event);
      return true;
    },
    of: (type) => seen.filter((e) => e.type === type).map((e) => e.detail),
  };
}

// files: path under the web root -> text (JSON values are stringified).
function createWebRoot(files = {}) {
  const served = new Map(Object.entries(files).map(([k, v]) => [k, typeof v === 'string' ? v : JSON.stringify(v)]));
  const asked = [];
  async function fetch(url, opts) {
    asked.push({ url: String(url), opts });
    const body = served.get(String(url));
    if (body === undefined) return { ok: false, status: 404, text: async () => '' };
    return { ok: true, status: 200, text: async () => body };
  }
  return { fetch, asked, get: (k) => served.get(String(k)), set: (k, v) => served.set(k, typeof v === 'string' ? v : JSON.stringify(v)) };
}

// A manifest for tests (with a magic of its own: nothing starts under 0), and a web root holding
// those manifests under strategies/experts/{id}.
function manifest(id, extra = {}) {
  return { id, name: `EA ${id}`, version: '1.0.0', apiVersion: '1', type: 'expert', entry: 'strategy.js', magic: 4100, ...extra };
}

function bundledRoot(manifests, codeOf = () => 'self.__ZOLT_EA__ = {};') {
  const files = { 'strategies/index.json': { apiVersion: '1', plugins: manifests.map((m) => ({ id: m.id, path: `experts/${m.id}` })) } };
  for (const m of manifests) {
    files[`strategies/experts/${m.id}/manifest.json`] = m;
    files[`strategies/experts/${m.id}/${m.entry}`] = codeOf(m);
  }
  return files;
}

function shutdownError() {
  const e = new Error('Worker 已终止');
  e.code = 'EA_SHUTDOWN';
  return e;
}

// A sandbox that runs strategy objects of the test's own (strategies: eaId -> object) the way the
// real one does: a fresh api per call, pending calls rejected with the shutdown error on dispose.
// mode: 'inline' or 'worker' (a worker sandbox also takes candle snapshots).
function createSandboxDouble(strategies, { mode = 'inline', holdLoad = null } = {}) {
  const made = [];
  function createSandbox(program, opts) {
    let disposed = false;
    const pending = new Set();
    const sb = {
      mode, program, opts, calls: [], candles: [],
      get disposed() { return disposed; },
      dispose() {
        disposed = true;
        for (const p of pending) p.reject(shutdownError());
        pending.clear();
      },
      pushCandles(key, candles) { if (!disposed) sb.candles.push({ key, count: candles.length }); },
    };
    const apiOf = (ctx, inputs) => ({
      ctx, inputs, constants: { INIT_SUCCEEDED: 0, INIT_FAILED: 1 },
      trade: opts.instance.trade,
      chart: opts.instance.chart,
      scheduler: {
        setTimerSeconds: (s) => opts.scheduler()?.setTimerInterval(Number(s) || 1),
        killTimer: () => opts.scheduler()?.killTimer(),
      },
    });
    function call(name, fn) {
      sb.calls.push(name);
      if (disposed) return Promise.reject(shutdownError());
      return new Promise((resolve, reject) => {
        const entry = { reject };
        pending.add(entry);
        Promise.resolve().then(fn).then((v) => { pending.delete(entry); resolve(v); },
          (e) => { pending.delete(entry); reject(e); });
      });
    }
    const own = () => strategies[opts.eaId] || {};
    sb.load = () => call('load', () => (holdLoad ? holdLoad(sb) : own()));
    sb.callInit = (s, ctx, inputs) => call('init', () => (own().OnInit ? own().OnInit(apiOf(ctx, inputs)) : 0));
    sb.callTick = (s, ctx, inputs) => call('tick', () => own().OnTick?.(apiOf(ctx, inputs)));
    sb.callOnTime = (s, ctx, inputs) => call('timer', () => own().OnTime?.(apiOf(ctx, inputs)));
    sb.callTimer = (s, ctx, inputs) => call('timer', () => (own().OnTime || own().OnTimer)?.(apiOf(ctx, inputs)));
    sb.callDeinit = (s, ctx, inputs, Log, reason) => call('deinit', () => own().OnDeinit?.(apiOf(ctx, inputs), reason));
    made.push(sb);
    return sb;
  }
  return { createSandbox, made, resolveSandboxMode: () => mode };
}

// A logger store that records entries: {eaId, kind ('print'|'warn'|...|'action'), category, action, msg, level}.
function createLogDouble() {
  const entries = [];
  return {
    entries,
    makeLogger(eaId, eaName) {
      const put = (kind, level) => (msg, data) => { entries.push({ eaId, eaName, kind, level, msg: String(msg), data }); };
      return {
        print: put('print', 'info'), trace: put('trace', 'trace'), debug: put('debug', 'debug'),
        info: put('info', 'info'), warn: put('warn', 'warn'), error: put('error', 'error'),
        action: (category, action, msg, data, level = 'info') => { entries.push({ eaId, eaName, kind: 'action', category, action, level, msg: String(msg), data }); },
      };
    },
    messages: (filter = () => true) => entries.filter(filter).map((e) => e.msg),
  };
}

// A trade stand-in that records what reaches it and honours isActive like the guarded one.
function createTradeDouble() {
  const orders = [];
  const made = [];
  return {
    orders, made,
    createStrategyTrade(opts) {
      made.push(opts);
      const send = (side) => async (o = {}) => {
        if (!opts.isActive()) return { ok: false, refused: true, error: '策略正在停止，已拒绝下单' };
        orders.push({ side, eaId: opts.eaId, magic: opts.getCtx().magic, ...o });
        return { ok: true, ticket: 1000 + orders.length };
      };
      return { buy: send('buy'), sell: send('sell'), positionsTotal: async () => 0, getPositions: async () => [],
        getSpread: async () => 0, closePositions: async () => ({ ok: true, closed: 0 }), getDayClosedProfit: async () => 0 };
    },
  };
}

// Loads the runtime into a fresh window. options: {files (web root), connected, desktop,
// native (cmd -> fn(args)), chart {symbol, timeframe}, storage seed, confirm, sandbox, extra
// scripts to run before the runtime's own (real neighbours), before(Z, win) to set more stand-ins}.
function createRig(options = {}) {
  const clock = createFakeClock();
  const events = createEvents();
  const web = createWebRoot(options.files || {});
  const storage = createStorage(options.storage || {});
  const confirms = [];
  const win = loadWindow([], {
    ...(options.globals || {}),
    Date: clock.Date,
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout,
    setInterval: clock.setInterval, clearInterval: clock.clearInterval,
    CustomEvent: events.CustomEvent,
    addEventListener: events.addEventListener, removeEventListener: events.removeEventListener,
    dispatchEvent: events.dispatchEvent,
    localStorage: storage,
    fetch: web.fetch,
    confirm: (text) => { confirms.push(text); return options.confirm ? options.confirm(text) : true; },
  });
  const Z = win.ZOLT;
  const state = { connected: options.connected !== false, accountId: 'MT5:ZoltSim-Demo:5001001' };
  const native = options.native || {};
  const invoked = [];
  Z.mt = options.mt || {
    isConnected: () => state.connected,
    getAccountId: () => (state.connected ? state.accountId : ''),
    isDesktop: () => !!options.desktop,
    invoke: async (cmd, args) => {
      invoked.push({ cmd, args });
      if (!native[cmd]) throw `未知命令: ${cmd}`;
      return native[cmd](args);
    },
  };
  const chart = { symbol: 'XAUUSD', timeframe: 'M15', ...(options.chart || {}) };
  Z.chart = { getSymbol: () => chart.symbol, getTimeframe: () => chart.timeframe };
  const log = createLogDouble();
  Z.eaLog = log;
  const trade = createTradeDouble();
  Z.eaTrade = trade;
  const drawn = [];
  Z.eaChartDraw = { createChartApi: (eaId) => ({ setDrawing: () => { drawn.push(eaId); return true; }, clear: () => true }) };
  const rates = [];
  Z.eaIndicators = { copyRates: async (symbol, tf, count) => { rates.push({ symbol, tf, count }); return Array.from({ length: count }, (_, i) => ({ time: i, close: 1 })); } };
  Z.eaWasm = { load: async () => null };
  const attached = [];
  Z.eaChartWidgets = { attach: (eaId) => attached.push(eaId) };
  const sandbox = options.sandbox || createSandboxDouble(options.strategies || {}, options.sandboxOptions);
  Z.eaSandbox = sandbox;
  if (options.before) options.before(Z, win, { web, clock, events });
  runInto(win, options.scripts || []);
  runInto(win, OWN);
  return { Z, win, clock, events, web, storage, confirms, state, chart, invoked, log, trade, drawn, rates, attached, sandbox };
}

module.exports = {
  createRig, createSandboxDouble, createLogDouble, createTradeDouble, createStorage, createEvents, createWebRoot,
  manifest, bundledRoot, shutdownError, exists,
};
