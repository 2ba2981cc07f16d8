// ui/js/indicators/worker-client.js: ZOLT.indicatorWorker, the page side of the indicator worker:
// the task plan of the active indicators, the worker and its requests, the data fingerprint, and
// the cached library through which the series build calls the indicator members. The worker only
// affects speed: whatever it does not deliver in time is computed here, on the page thread.
//
// A build of the indicator series: plan = planTasks(manager state); `await prepareBuild(bars,
// volumes, plan)` (false: a newer build draws instead); then the series are computed through
// makeCachedCore() on the lists of buildInputs() (bars or cols, closes, aligned volumes, withVol)
// with the parameters of tasksFor(key, settings), the same conversion the plan made.
(function (root) {
  'use strict';
  // The indicator library registers itself as ZOLT.indicators.classic (it also loads in the worker,
  // without the registry); it is read at call time.
  root.ZOLT.define('indicatorWorker', ['indLog', 'indicators'], (ZOLT, global) => {
    const VERSION = '20261219a';
    const WORKER_URL = `js/indicators/indicators-worker.js?v=${VERSION}`;
    const WAIT_MS = 800;
    const MEMO_LIMIT = 6;
    const LOG_SOURCE = 'classic';

    const classic = () => ZOLT.indicators.classic;
    const hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

    // ---- parameters: the one conversion that the plan and the build share, so that a stored
    // value means the same on both sides.

    // A number, the default replacing 0 and anything that is not a finite number.
    function numberParam(value, fallback) {
      const v = typeof value === 'string' && value.trim() === '' ? NaN : Number(value);
      return Number.isFinite(v) && v !== 0 ? v : fallback;
    }
    // A period whose 0 means "not shown" (the MA and EMA lines 2 and 3): 0 and negatives stay as
    // they are and give no line; only a value that is not a number takes the default.
    function optionalPeriod(value, fallback) {
      const v = typeof value === 'string' && value.trim() === '' ? NaN : Number(value);
      return Number.isFinite(v) ? v : fallback;
    }
    const textParam = (value, fallback) => (typeof value === 'string' && value !== '' ? value : fallback);
    const flagParam = (value) => value === 1 || value === '1' || value === true;

    // ---- the task plan

    const task = (fn, kind, params) => Object.freeze({ fn, kind, params: Object.freeze(params) });

    const lines = (fn) => (p) => [['p1', 20], ['p2', 50], ['p3', 200]]
      .map(([name, d]) => optionalPeriod(p[name], d))
      .filter((period) => period > 0)
      .map((period) => task(fn, 'closes', [period]));
    const one = (fn, kind, params) => (p) => [task(fn, kind, params(p))];
    const fixed = (fn, kind, params) => one(fn, kind, () => params.slice());
    const n = numberParam;

    // key -> (instance parameters) -> tasks; the parameters are exactly those with which the build
    // calls the same member, so their keys match.
    const PLAN = Object.freeze({
      MA: lines('sma'),
      EMA: lines('ema'),
      BOLL: one('bollinger', 'closes', (p) => [n(p.period, 20), n(p.mult, 2)]),
      VWAP: one('vwap', 'withVol', (p) => [textParam(p.source, 'hlc3')]),
      SUPERTREND: fixed('supertrend', 'candles', [10, 3]),
      SHENLONG: one('shenlongChannel', 'candles', (p) => [n(p.xma, 25), n(p.belt, 90), n(p.extend, 3.9)]),
      ALPHATREND: one('alphaTrend', 'withVol',
        (p) => [n(p.length, 14), n(p.atrMult, 1), flagParam(p.useVolume), textParam(p.price, 'close')]),
      ICHIMOKU: fixed('ichimoku', 'candles', [9, 26, 52, 26]),
      RSI: one('rsi', 'closes', (p) => [n(p.period, 14)]),
      ATR: one('atr', 'candles', (p) => [n(p.period, 14)]),
      MACD: one('macd', 'closes', (p) => [n(p.fast, 12), n(p.slow, 26), n(p.signal, 9)]),
      KDJ: one('kdj', 'candles', (p) => [n(p.period, 9), n(p.kSmooth, 3), n(p.dSmooth, 3)]),
      STOCH: fixed('stoch', 'candles', [14, 3, 3]),
      CCI: fixed('cci', 'candles', [20]),
      WR: fixed('williamsR', 'candles', [14]),
      ROC: fixed('roc', 'closes', [12]),
      STOCHRSI: fixed('stochRsi', 'closes', [14, 14, 3, 3]),
      AO: fixed('awesomeOsc', 'candles', [5, 34]),
      UO: fixed('ultimateOsc', 'candles', [7, 14, 28]),
      OBV: fixed('obv', 'candlesVol', []),
      MFI: fixed('mfi', 'candlesVol', [14]),
      CMF: fixed('cmf', 'candlesVol', [20]),
      AD: fixed('adl', 'candlesVol', []),
      ADX: one('adx', 'candles', (p) => [n(p.period, 14)]),
      PSAR: one('psar', 'candles', (p) => [n(p.afStart, 0.02), n(p.afStep, 0.02), n(p.afMax, 0.2)]),
      NWE: one('nadarayaWatson', 'candles', (p) => [n(p.bandwidth, 8), n(p.alpha, 8), n(p.window, 128), n(p.mult, 3)]),
      STAI: one('supertrendAI', 'candles',
        (p) => [n(p.atrPeriod, 10), n(p.minFactor, 1), n(p.maxFactor, 5), n(p.step, 0.5), n(p.perfMem, 20)]),
      DIV: one('oscillatorDivergence', 'candlesVol',
        (p) => [p.source === 'mfi' ? 'mfi' : 'rsi', n(p.period, 14), n(p.left, 5), n(p.right, 5), textParam(p.mode, 'both')]),
      CONF: fixed('confluence', 'candlesVol', []),
      FORCE: one('forceIndex', 'candlesVol', (p) => [n(p.period, 13)]),
      ELDER: one('elderRay', 'candles', (p) => [n(p.period, 13)]),
      SESSION: fixed('sessionBands', 'candles', []),
      PIVOT: fixed('classicPivots', 'candles', []),
      CAMARILLA: fixed('camarillaPivots', 'candles', []),
      WOODIE: fixed('woodiePivots', 'candles', []),
      FIBPIVOT: fixed('fibPivots', 'candles', []),
      DWOPEN: fixed('dwOpen', 'candles', []),
    });
    const SINGLE_KEYS = Object.freeze(['SESSION', 'PIVOT', 'CAMARILLA', 'WOODIE', 'FIBPIVOT', 'DWOPEN']);

    // The tasks of one indicator key with its settings (none for a key that computes nothing here).
    function tasksFor(key, params) {
      const make = hasOwn(PLAN, key) ? PLAN[key] : null;
      return make ? make(params && typeof params === 'object' ? params : {}) : [];
    }

    // The plan of the manager's state: each switched-on single key, then each shown instance of a
    // multi-instance key in creation order. Equal instances make equal tasks (one result serves
    // both).
    function planTasks(state) {
      const active = (state && state.active) || {};
      const templates = (state && state.params) || {};
      const out = [];
      for (const key of SINGLE_KEYS) if (active[key] === true) out.push(...tasksFor(key, templates[key]));
      for (const inst of (state && Array.isArray(state.instances) ? state.instances : [])) {
        if (!inst || inst.on === false || SINGLE_KEYS.includes(inst.key)) continue;
        out.push(...tasksFor(inst.key, inst.params));
      }
      return out;
    }

    // The argument kind of each planned member (what precedes its parameters).
    const KIND_OF = Object.freeze(Object.fromEntries(Object.values(PLAN).flatMap((make) =>
      make({}).map((t) => [t.fn, t.kind]))));

    // Members the series build calls through the cached library; the channel members are called
    // directly at every build.
    const COMPUTE = Object.freeze(['sma', 'ema', 'bollinger', 'vwap', 'supertrend', 'alphaTrend', 'shenlongChannel',
      'ichimoku', 'rsi', 'atr', 'macd', 'kdj', 'stoch', 'cci', 'williamsR', 'roc', 'stochRsi', 'awesomeOsc',
      'ultimateOsc', 'obv', 'mfi', 'cmf', 'adl', 'sessionBands', 'classicPivots', 'camarillaPivots', 'woodiePivots',
      'fibPivots', 'dwOpen', 'adx', 'psar', 'nadarayaWatson', 'supertrendAI', 'oscillatorDivergence', 'confluence',
      'forceIndex', 'elderRay']);

    // member|param,param,... with each parameter written as JSON: macd|12,26,9, vwap|"hlc3".
    const taskKey = (fn, params) => `${fn}|${params.map((p) => JSON.stringify(p) ?? 'null').join(',')}`;

    // ---- data

    const barCount = (bars) => (classic().isCols(bars) ? bars.n : Array.isArray(bars) ? bars.length : 0);

    // The aligned volume of a bar: the chart's volume entry when it is a non-zero number, else the
    // bar's own volume when positive, else 1 (the worker applies the same rule).
    function alignedVolume(entry, own) {
      const v = entry == null ? NaN : Number(typeof entry === 'object' ? entry.value : entry);
      if (Number.isFinite(v) && v !== 0) return v;
      const b = Number(own);
      return Number.isFinite(b) && b > 0 ? b : 1;
    }
    function alignedVolumes(bars, volumes) {
      const count = barCount(bars);
      const cols = classic().isCols(bars) ? bars : null;
      const list = volumes && typeof volumes.length === 'number' ? volumes : [];
      const out = new Array(count);
      for (let i = 0; i < count; i++) out[i] = alignedVolume(list[i], cols ? cols.volume[i] : bars[i] && bars[i].volume);
      return out;
    }

    // 32-bit FNV-1a over the bit patterns of 64-bit floats.
    const FNV_START = 2166136261;
    const hashBits = new Float64Array(1);
    const hashWords = new Uint32Array(hashBits.buffer);
    function mix(h, x) {
      hashBits[0] = x;
      h = Math.imul(h ^ hashWords[0], 16777619);
      return Math.imul(h ^ hashWords[1], 16777619);
    }
    function mixColumn(h, column) {
      const words = new Uint32Array(column.buffer, column.byteOffset, column.length * 2);
      for (let i = 0; i < words.length; i++) h = Math.imul(h ^ words[i], 16777619);
      return h;
    }

    // count:last time:last close:volume count:last volume:checksum. The checksum covers every
    // bar and volume entry, so a bar corrected anywhere in the history is a new fingerprint and
    // no result of the old data is served. It reads the bars' column bundle (which the build
    // posts to the worker anyway) word by word.
    function dataFingerprint(bars, volumes) {
      const cols = classic().columnsOf(bars);
      const count = cols ? cols.n : 0;
      const list = volumes && typeof volumes.length === 'number' ? volumes : [];
      const volumeValue = (v) => Number(v && typeof v === 'object' ? v.value : v);
      let h = FNV_START;
      if (cols) for (const name of ['time', 'open', 'high', 'low', 'close', 'volume']) h = mixColumn(h, cols[name]);
      for (let i = 0; i < list.length; i++) h = mix(h, volumeValue(list[i]));
      const lastTime = count ? cols.time[count - 1] : '';
      const lastClose = count ? cols.close[count - 1] : '';
      const lastVolume = list.length ? volumeValue(list[list.length - 1]) || 0 : 0;
      return `${count}:${lastTime}:${lastClose}:${list.length}:${lastVolume}:${(h >>> 0).toString(16)}`;
    }

    // Results are shared between instances and builds: frozen, so no caller can change what the
    // next one reads. A typed array (which cannot be frozen) is handed out as a frozen list.
    function share(value) {
      if (value === null || typeof value !== 'object' || Object.isFrozen(value)) return value;
      if (ArrayBuffer.isView(value)) return Object.freeze(Array.from(value));
      if (Array.isArray(value)) {
        for (let i = 0; i < value.length; i++) {
          const v = value[i];
          if (v !== null && typeof v === 'object') value[i] = share(v);
        }
      } else {
        for (const k of Object.keys(value)) {
          const v = value[k];
          if (v !== null && typeof v === 'object') value[k] = share(v);
        }
      }
      return Object.freeze(value);
    }

    // ---- the worker

    let worker = null;
    let broken = false;
    let lastId = 0;
    const pending = new Map();   // request id -> finish(results or undefined)

    function markBroken() {
      broken = true;
      for (const finish of [...pending.values()]) finish(undefined);   // each leaves the map
    }

    // The worker sends each series as a float array with a null mask (moved, not copied); here they
    // become the same lists again.
    const PACKED = '__zoltPacked';
    function unpackSeries(p) {
      const values = p.values;
      const nulls = p.nulls;
      const n = values.length;
      const out = new Array(n);
      for (let i = 0; i < n; i++) out[i] = nulls[i] === 1 ? null : values[i];
      return out;
    }
    function unpack(value) {
      if (value === null || typeof value !== 'object' || Array.isArray(value) || ArrayBuffer.isView(value)) return value;
      if (value[PACKED] === true) return unpackSeries(value);
      for (const k of Object.keys(value)) {
        const v = value[k];
        if (v !== null && typeof v === 'object' && v[PACKED] === true) value[k] = unpackSeries(v);
      }
      return value;
    }
    function unpackResults(results) {
      for (const key of Object.keys(results)) results[key] = unpack(results[key]);
      return results;
    }

    function onReply(event) {
      const data = event && event.data;
      if (!data || data.id == null) return;
      const finish = pending.get(data.id);
      if (!finish) return;            // unknown, or expired: its build has computed on the page
      finish(data.results && typeof data.results === 'object' ? unpackResults(data.results) : undefined);
    }

    function ensureWorker() {
      if (broken) return null;
      if (worker) return worker;
      try {
        worker = new global.Worker(WORKER_URL);
      } catch (_) {
        worker = null;
        markBroken();
        return null;
      }
      worker.addEventListener('message', onReply);
      worker.addEventListener('error', markBroken);
      return worker;
    }

    // One task per key is enough for the worker: equal tasks give one result.
    function uniqueTasks(tasks) {
      const seen = new Set();
      const out = [];
      for (const t of tasks) {
        if (!t || typeof t.fn !== 'string') continue;
        const params = Array.isArray(t.params) ? t.params : [];
        const key = taskKey(t.fn, params);
        if (seen.has(key)) continue;
        seen.add(key);
        out.push({ fn: t.fn, kind: t.kind, params: params.slice() });
      }
      return out;
    }

    // Resolves to the worker's results object, or to nothing when there is no worker, no task, a
    // failure to post, or no reply within 800 ms (a later reply is ignored).
    function prewarmWorker(bars, volumes, tasks) {
      if (!Array.isArray(tasks) || !tasks.length) return Promise.resolve(undefined);
      const w = ensureWorker();
      if (!w) return Promise.resolve(undefined);
      const id = ++lastId;
      return new Promise((resolve) => {
        let timer = null;
        const finish = (results) => {
          if (!pending.has(id)) return;
          pending.delete(id);
          global.clearTimeout(timer);
          resolve(results);
        };
        pending.set(id, finish);
        timer = global.setTimeout(() => finish(undefined), WAIT_MS);
        try {
          const cols = classic().columnsOf(bars);
          // The chart's volume entries cross as one float array (NaN where an entry has no value).
          const list = volumes && typeof volumes.length === 'number' ? volumes : [];
          const values = new Float64Array(list.length);
          for (let i = 0; i < list.length; i++) {
            const v = list[i];
            values[i] = v == null ? NaN : Number(typeof v === 'object' ? v.value : v);
          }
          const msg = { id, volumes: values, tasks: uniqueTasks(tasks) };
          if (cols) msg.cols = cols;
          else msg.candles = Array.isArray(bars) ? bars : [];
          w.postMessage(msg);
        } catch (_) {
          finish(undefined);
        }
      });
    }

    // ---- builds

    let buildNo = 0;
    let fingerprint = '';
    let results = null;          // the worker results of the current build (frozen entries)
    const memo = new Map();      // fingerprint|task key -> frozen result
    let inputs = null;           // the current build's own argument lists, made on first use

    // The argument lists of the current build, each made once per build on first use: the series
    // build passes these very lists, and a cached answer is only given to a call that does, so no
    // result is served for other data (a moving average of highs never gets the one of closes).
    function buildInputs() {
      if (inputs) return inputs;
      const bars = current.bars;
      const volumeBars = current.volumes;
      let cols;
      let closes;
      let volumes;
      let withVol;
      inputs = Object.freeze({
        bars,
        get cols() { return cols === undefined ? (cols = classic().columnsOf(bars)) : cols; },
        get closes() { return closes || (closes = bars.map((b) => b.close)); },
        get volumes() { return volumes || (volumes = alignedVolumes(bars, volumeBars)); },
        get withVol() {
          if (!withVol) { const v = this.volumes; withVol = bars.map((b, i) => ({ ...b, volume: v[i] })); }
          return withVol;
        },
      });
      return inputs;
    }
    let current = { bars: [], volumes: [] };

    // Steps of one build before its series are drawn. Resolves to true when this build is to draw,
    // false when a newer build started while it waited for the worker.
    async function prepareBuild(bars, volumes, tasks) {
      const build = ++buildNo;
      const list = Array.isArray(bars) ? bars : [];
      current = { bars: list, volumes: Array.isArray(volumes) ? volumes : [] };
      inputs = null;
      results = null;
      if (!list.length) { fingerprint = ''; return true; }
      if (memo.size > MEMO_LIMIT) memo.clear();
      fingerprint = dataFingerprint(list, current.volumes);
      const plan = Array.isArray(tasks) ? tasks : [];
      if (!plan.length) return true;
      const answer = await prewarmWorker(list, current.volumes, plan);
      if (build !== buildNo) return false;
      if (answer) {
        results = answer;
        let hits = 0;
        for (const t of plan) if (hasOwn(answer, taskKey(t.fn, t.params))) hits++;
        ZOLT.indLog.log(LOG_SOURCE, `指标计算：Worker 命中 ${hits}/${plan.length} 项`);
      } else {
        ZOLT.indLog.warn(LOG_SOURCE, `指标计算：Worker 不可用/超时，主线程同步兜底（任务 ${plan.length} 项）`);
      }
      return true;
    }

    // Another chart window's indicator set: a build still waiting is discarded, nothing of the old
    // data is kept.
    function resetBuilds() {
      buildNo++;
      fingerprint = '';
      results = null;
      inputs = null;
      current = { bars: [], volumes: [] };
      memo.clear();
    }

    const isList = (a) => Array.isArray(a) || ArrayBuffer.isView(a) || !!(a && a.__cols === true);

    // Whether the lists of a call are the current build's own, in the member's argument kind.
    function ownInputs(fn, lists) {
      if (!current.bars.length) return false;
      const own = buildInputs();
      const isBars = (x) => x === own.bars || (x !== null && x === own.cols);
      switch (KIND_OF[fn]) {
        case 'closes': return lists.length === 1 && lists[0] === own.closes;
        case 'withVol': return lists.length === 1 && lists[0] === own.withVol;
        case 'candlesVol': return lists.length === 2 && isBars(lists[0]) && lists[1] === own.volumes;
        default: return lists.length === 1 && isBars(lists[0]);
      }
    }

    function cached(name, fn) {
      return (...args) => {
        const lists = args.filter(isList);
        if (args.some((a) => typeof a === 'function') || !ownInputs(name, lists)) return fn(...args);
        const key = taskKey(name, args.filter((a) => !isList(a)));
        if (results && hasOwn(results, key)) {
          const value = share(results[key]);
          results[key] = value;
          return value;
        }
        const memoKey = `${fingerprint}|${key}`;
        if (memo.has(memoKey)) return memo.get(memoKey);
        const value = share(fn(...args));
        memo.set(memoKey, value);
        return value;
      };
    }

    // The library with each member of the compute list answered from the worker's results, then
    // the memo, then the page; every other member passes through unchanged.
    function makeCachedCore() {
      const lib = classic();
      const core = {};
      for (const name of Object.keys(lib)) {
        const member = lib[name];
        core[name] = COMPUTE.includes(name) && typeof member === 'function' ? cached(name, member) : member;
      }
      return Object.freeze(core);
    }

    return Object.freeze({
      WORKER_URL,
      WAIT_MS,
      COMPUTE,
      numberParam,
      optionalPeriod,
      textParam,
      flagParam,
      tasksFor,
      planTasks,
      taskKey,
      alignedVolumes,
      unpackResults,
      dataFingerprint,
      prewarmWorker,
      prepareBuild,
      resetBuilds,
      buildInputs: () => (current.bars.length ? buildInputs() : null),
      makeCachedCore,
      perf: () => ({
        workerReady: worker !== null && !broken,
        workerBroken: broken,
        fingerprint,
        memoSize: memo.size,
        workerResults: results ? Object.keys(results).length : 0,
      }),
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
