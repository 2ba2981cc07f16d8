// A built-in strategy package as a worker runs it, against a scripted strategy interface.
//
// loadPackage(dir, {clock}) → {manifest, ea, context}: evaluates the package's library (when its
//   manifest names one) and entry script in a fresh worker-like global (`self` defined), as the
//   worker does with the program text. With `clock` ({local: Date}) the global Date reads that
//   time when made without arguments, so local-time windows can be driven.
// createStrategyApi(manifest, opts) → {api, rec, state}: every member answers with a promise, as
//   the worker's interface does. `state` is live: bars, ask/bid, positions (a number, an Error
//   to make the query fail, or any other value to answer nonsense), ma (period → value, or a
//   function (period, mode)), rsi, orderResult. A confirmed order opens a position (positions + 1).
//   `rec` records logs [{level, msg}], orders [{side, ...opts}], calls [[name, ...args]], timer,
//   chartClears.
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { UI_ROOT } = require('../support/load-scripts.js');

const STRATEGIES = path.join(UI_ROOT, 'strategies');
const RealDate = Date;

function readManifest(dir) {
  return JSON.parse(fs.readFileSync(path.join(STRATEGIES, dir, 'manifest.json'), 'utf8'));
}

function fakeDateClass(clock) {
  return class FakeDate extends RealDate {
    constructor(...args) {
      if (args.length) super(...args);
      else super(clock.local.getTime());
    }
    static now() { return clock.local.getTime(); }
  };
}

function loadPackage(dir, { clock } = {}) {
  const base = path.join(STRATEGIES, dir);
  const manifest = readManifest(dir);
  let code = fs.readFileSync(path.join(base, manifest.entry), 'utf8');
  if (manifest.lib) code = fs.readFileSync(path.join(STRATEGIES, 'lib', manifest.lib), 'utf8') + '\n' + code;
  const context = vm.createContext({ console });
  context.self = context;
  if (clock) context.Date = fakeDateClass(clock);
  vm.runInContext(code, context, { filename: path.join(base, manifest.entry) });
  return { manifest, ea: context.__ZOLT_EA__, context };
}

function defaultInputs(manifest) {
  const out = {};
  for (const def of manifest.inputs || []) {
    out[def.name] = 'default' in def ? def.default : def.type === 'bool' ? false : def.type === 'string' ? '' : 0;
  }
  return out;
}

function average(values) {
  return values.reduce((a, b) => a + b, 0) / values.length;
}

// The averages the page would give when a test scripts none: SMA, or an EMA seeded with the SMA.
function formulaMa(bars, period, mode) {
  const closes = bars.map((b) => b.close);
  if (!(period > 0) || closes.length < period) return 0;
  if (!String(mode || 'SMA').toUpperCase().includes('EMA')) return average(closes.slice(-period));
  const k = 2 / (period + 1);
  let ema = average(closes.slice(0, period));
  for (let i = period; i < closes.length; i++) ema = closes[i] * k + ema * (1 - k);
  return ema;
}

function createStrategyApi(manifest, opts = {}) {
  const inputs = Object.assign(defaultInputs(manifest), opts.inputs || {});
  const state = Object.assign({ bars: [], positions: 0, orderResult: null, ma: null, rsi: 50, now: 1767225600 }, opts);
  const rec = { logs: [], orders: [], calls: [], timer: [], chartClears: 0 };
  const newestClose = () => (state.bars.length ? state.bars[state.bars.length - 1].close : 0);
  const log = (level) => (msg) => { rec.logs.push({ level, msg: String(msg) }); };
  const call = (name, args) => rec.calls.push([name, ...args]);

  function ma(period, mode) {
    if (typeof state.ma === 'function') return state.ma(period, mode);
    if (state.ma && period in state.ma) return state.ma[period];
    return formulaMa(state.bars, period, mode);
  }

  async function order(side, o) {
    rec.orders.push({ side, ...o });
    const result = state.orderResult || { ok: true, ticket: 1000 + rec.orders.length };
    if (result.ok === true && typeof state.positions === 'number') state.positions += 1;
    return { ...result };
  }

  const api = {
    ctx: {
      symbol: String(manifest.symbol || 'XAUUSD').toUpperCase(),
      timeframe: manifest.timeframe || 'M15',
      magic: Number(inputs.Magic) > 0 ? Number(inputs.Magic) : manifest.magic,
      accountId: 'ZoltSim-Demo:5001001',
      manifest,
      inputs: { ...inputs },
      constants: { INIT_SUCCEEDED: 0, INIT_FAILED: 1 },
    },
    inputs,
    constants: { INIT_SUCCEEDED: 0, INIT_FAILED: 1 },
    Log: { print: log('print'), debug: log('debug'), info: log('info'), warn: log('warn'), error: log('error') },
    indicators: {
      copyRates: async (...args) => { call('copyRates', args); return state.bars.slice(-(args[2] || 300)); },
      iMA: async (...args) => { call('iMA', args); return ma(args[2], args[4]); },
      iRSI: async (...args) => { call('iRSI', args); return state.rsi; },
      symbolInfoDouble: async (...args) => {
        call('symbolInfoDouble', args);
        const prop = String(args[1] || 'ASK').toUpperCase();
        return prop.includes('BID') ? (state.bid ?? newestClose()) : (state.ask ?? newestClose());
      },
    },
    wasm: {
      iMA: async (...args) => { call('wasm.iMA', args); return ma(args[2], args[3]); },
      iRSI: async (...args) => { call('wasm.iRSI', args); return state.rsi; },
    },
    trade: {
      positionsTotal: async (...args) => {
        call('positionsTotal', args);
        if (state.positions instanceof Error) throw state.positions;
        return state.positions;
      },
      buy: async (o) => order('buy', o),
      sell: async (o) => order('sell', o),
    },
    chart: {
      setDrawing: async () => true,
      clear: async () => { rec.chartClears += 1; return true; },
    },
    scheduler: {
      setTimerSeconds: (sec) => { rec.timer.push(['set', sec]); },
      killTimer: () => { rec.timer.push(['kill']); },
    },
    time: {
      timeCurrent: async () => state.now,
      timeLocal: async () => state.now,
      timeGMT: async () => state.now,
      timeLimitOn: async () => true,
    },
  };
  return { api, rec, state };
}

module.exports = { loadPackage, createStrategyApi, defaultInputs, readManifest, STRATEGIES };
