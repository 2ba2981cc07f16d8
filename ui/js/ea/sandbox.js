// ui/js/ea/sandbox.js: ZOLT.eaSandbox, where a strategy script runs: a dedicated worker of its own
// (the default, and the only home of a plug-in from the user's folder) or, for a bundled plug-in,
// the page itself through <script src>. Both offer the runtime the same lifecycle calls.
(function (root) {
  'use strict';
  root.ZOLT.define('eaSandbox', ['eaApi', 'eaLog'], (ZOLT, global) => {
    const WORKER_SCRIPT = 'js/ea/ea-worker.js';
    const READY_MS = 8000;
    const LIFECYCLE_MS = 90000;
    const PING_EVERY_MS = 2000;
    const WATCHDOG_MS = 10000;
    const STORAGE_KEY = 'zolt_ea_sandbox';

    // What one worker may put on the page's thread. The worker holds its strategy to 400 messages
    // a second and 256 unanswered interface calls and reports a flood itself; the strategy's code
    // shares the worker's scope, so the page counts again, with looser bounds, and ends a worker
    // past either. A busy strategy posts a few dozen a second.
    const MESSAGES_PER_SECOND = 1000;
    const PENDING_API_MAX = 512;
    const FLOOD_TEXTS = Object.freeze({
      rate: '策略发送消息过于频繁（每秒超过 400 条），已强制终止',
      bytes: '策略发送数据过多（每秒超过 8 MB），已强制终止',
      pending: '策略未完成的接口调用过多（超过 256 个），已强制终止',
      page: `策略发送消息过于频繁（页面每秒收到超过 ${MESSAGES_PER_SECOND} 条），已强制终止`,
      queue: `策略未完成的接口调用过多（页面积压超过 ${PENDING_API_MAX} 个），已强制终止`,
    });

    const HUNG_TEXT = '策略无响应（疑似死循环），已强制终止';
    const NO_WORKER_TEXT = 'Worker 不可用，本机策略只能在 Worker 中运行';
    const NOT_REGISTERED = '策略未注册 __ZOLT_EA__';

    const messageOf = (e) => (e && e.message ? e.message : String(e));
    const shutdownError = () => ZOLT.eaApi.shutdownError();
    function hungError() {
      const e = new Error(HUNG_TEXT);
      e.code = 'EA_HUNG';
      return e;
    }
    function floodError(limit) {
      const e = new Error(FLOOD_TEXTS[limit] || FLOOD_TEXTS.rate);
      e.code = 'EA_FLOOD';
      return e;
    }

    // Counts one worker's messages as they arrive, over a second that slides: a bucket that refills
    // `perSecond` over a second and holds at most that much. → take() is false once it runs dry.
    function messageBudget(perSecond, now) {
      let left = perSecond;
      let at = now();
      return () => {
        const t = now();
        left = Math.min(perSecond, left + ((t - at) * perSecond) / 1000);
        at = t;
        if (left < 1) return false;
        left -= 1;
        return true;
      };
    }
    const modeWord = (v) => {
      const s = String(v == null ? '' : v).trim().toLowerCase();
      return s === 'inline' || s === 'worker' ? s : null;
    };

    function storedMode() {
      try { return modeWord(global.localStorage && global.localStorage.getItem(STORAGE_KEY)); } catch (_) { return null; }
    }
    const canCreateWorkers = () => typeof global.Worker === 'function';

    // "worker" or "inline". A plug-in from the user's folder never runs on the page; a bundled one
    // may, when asked for by the caller, its manifest or the stored preference (in that order) and
    // when it has web-root addresses to load (options.urls, checked when the caller passes it).
    function resolveSandboxMode(manifest, options = {}) {
      if (options.source === 'desktop') return 'worker';
      let mode = null;
      if (options.worker === true) mode = 'worker';
      else if (options.worker === false) mode = 'inline';
      else mode = modeWord(manifest && manifest.sandbox) || storedMode() || (canCreateWorkers() ? 'worker' : 'inline');
      const hasUrls = Array.isArray(options.urls) && options.urls.length > 0;
      if (mode === 'inline' && 'urls' in options && !hasUrls) return 'worker';
      return mode;
    }

    // Runtime-channel lines of one sandbox.
    function sandboxLog(opts, level, action, msg, data) {
      ZOLT.eaLog.push({ level, eaId: opts.eaId ?? null, eaName: opts.eaName ?? null, category: 'sandbox', action, msg, data });
    }

    // The interface object of one call, from the arguments of the latest lifecycle call.
    function factoryFor(opts, isDisposed, ctx, inputs, Log) {
      return () => ZOLT.eaApi.buildApiBridge(ctx, inputs, Log, opts.scheduler, opts.instance, { isDisposed });
    }

    // ---- the worker sandbox

    function createWorkerSandbox(program, opts) {
      const url = new global.URL(WORKER_SCRIPT, global.document ? global.document.baseURI : global.location.href);
      const worker = new global.Worker(url.href);   // throws when workers are unavailable
      const readyMs = opts.readyTimeoutMs ?? READY_MS;
      const lifecycleMs = opts.lifecycleTimeoutMs ?? LIFECYCLE_MS;
      const pingEveryMs = opts.pingEveryMs ?? PING_EVERY_MS;
      const watchdogMs = opts.watchdogMs ?? WATCHDOG_MS;

      let disposed = false;
      let fatal = null;                 // the hung error once the watchdog has fired
      let factory = null;
      let seq = 0;
      const pending = new Map();        // id -> {type, resolve, reject, timer}
      const pings = new Map();          // id -> time-out timer
      let pingTimer = null;
      let ready = false;
      let readyWaiters = [];
      const takeMessage = messageBudget(opts.messagesPerSecond ?? MESSAGES_PER_SECOND, () => global.Date.now());
      const pendingApiMax = opts.pendingApiMax ?? PENDING_API_MAX;
      let apiInFlight = 0;

      const isDisposed = () => disposed;

      function post(msg) { worker.postMessage(msg); }

      function settle(id, ok, value) {
        const p = pending.get(id);
        if (!p) return;
        pending.delete(id);
        global.clearTimeout(p.timer);
        if (ok) p.resolve(value); else p.reject(value);
        if (pending.size === 0) stopWatchdog();
      }

      function rejectAll(error) {
        for (const id of [...pending.keys()]) settle(id, false, error);
        for (const w of readyWaiters) w.reject(error);
        readyWaiters = [];
      }

      // While a lifecycle call is out, the worker must keep answering pings: a thread stuck in an
      // endless loop answers nothing, and terminating it is the only way to get it back.
      function startWatchdog() {
        if (pingTimer !== null || disposed) return;
        pingTimer = global.setInterval(sendPing, pingEveryMs);
      }
      function stopWatchdog() {
        if (pingTimer !== null) global.clearInterval(pingTimer);
        pingTimer = null;
        for (const t of pings.values()) global.clearTimeout(t);
        pings.clear();
      }
      function sendPing() {
        if (disposed || pings.size > 0) return;   // one ping out at a time
        const id = ++seq;
        pings.set(id, global.setTimeout(hung, watchdogMs));
        try { post({ type: 'ping', id }); } catch (_) { /* the time-out decides */ }
      }
      const hung = () => giveUp(hungError(), 'hung');
      const flooded = (limit) => giveUp(floodError(limit), 'flood');

      // The worker is ended for good; its calls fail with `error` and the instance is told once.
      function giveUp(error, action) {
        if (disposed) return;
        fatal = error;
        end(error);
        sandboxLog(opts, 'error', action, error.message, null);
        if (typeof opts.onFatal === 'function') {
          try { opts.onFatal(error); } catch (e) { global.console?.error?.('[eaSandbox] onFatal failed', messageOf(e)); }
        }
      }

      function end(error) {
        disposed = true;
        factory = null;
        stopWatchdog();
        try { worker.terminate(); } catch (_) { /* already gone */ }
        rejectAll(error);
      }

      function waitReady() {
        if (ready) return Promise.resolve();
        if (disposed) return Promise.reject(fatal || shutdownError());
        return new Promise((resolve, reject) => {
          const waiter = { resolve, reject };
          const timer = global.setTimeout(() => {
            readyWaiters = readyWaiters.filter((w) => w !== waiter);
            reject(new Error('Worker 启动超时'));
          }, readyMs);
          waiter.resolve = () => { global.clearTimeout(timer); resolve(); };
          waiter.reject = (e) => { global.clearTimeout(timer); reject(e); };
          readyWaiters.push(waiter);
        });
      }

      function lifecycle(type, fields) {
        if (disposed) return Promise.reject(fatal || shutdownError());
        const id = ++seq;
        return new Promise((resolve, reject) => {
          const timer = global.setTimeout(() => settle(id, false, new Error(`Worker 超时: ${type}`)), lifecycleMs);
          pending.set(id, { type, resolve, reject, timer });
          try {
            post({ type, id, ...fields });
          } catch (e) {
            settle(id, false, new Error(`无法发送到 Worker: ${messageOf(e)}`));
            return;
          }
          startWatchdog();
        });
      }

      function reply(id, ok, payload) {
        if (disposed) return;
        const msg = ok ? { type: 'api-result', id, ok: true, result: payload } : { type: 'api-result', id, ok: false, ...payload };
        try {
          post(msg);
        } catch (e) {
          // A result the worker cannot receive (a function, a DOM node) fails the call, not the page.
          try { post({ type: 'api-result', id, ok: false, error: `API 结果无法传给 Worker: ${messageOf(e)}` }); } catch (_) { /* gone */ }
        }
      }

      async function answerApi(msg) {
        const id = msg.id;
        if (disposed || !factory) {
          reply(id, false, { error: 'Worker 已终止', code: 'EA_SHUTDOWN' });
          return;
        }
        const path = String(msg.path);
        const args = Array.isArray(msg.args) ? msg.args : [];
        apiInFlight += 1;
        try {
          const api = factory();
          sandboxLog(opts, 'debug', 'api', `Worker → ${path}`, args);
          const { owner, fn } = ZOLT.eaApi.resolveApiPath(api, path);
          const result = await fn.apply(owner, args);
          reply(id, true, result === undefined ? null : result);
        } catch (e) {
          reply(id, false, { error: messageOf(e) || 'API 失败', code: e && typeof e.code === 'string' ? e.code : undefined });
        } finally {
          apiInFlight -= 1;
        }
      }

      worker.onmessage = (ev) => {
        const msg = ev && ev.data;
        if (!msg || typeof msg !== 'object' || disposed) return;
        if (!takeMessage()) { flooded('page'); return; }
        if (msg.type === 'api' && apiInFlight >= pendingApiMax) { flooded('queue'); return; }
        switch (msg.type) {
          case 'worker-ready':
            ready = true;
            for (const w of readyWaiters) w.resolve();
            readyWaiters = [];
            break;
          case 'lifecycle-result':
            if (pings.has(msg.id)) {
              global.clearTimeout(pings.get(msg.id));
              pings.delete(msg.id);
            } else if (msg.ok) {
              settle(msg.id, true, msg.result);
            } else {
              settle(msg.id, false, new Error(msg.error ? String(msg.error) : '生命周期调用失败'));
            }
            break;
          case 'api':
            answerApi(msg);
            break;
          case 'log':
            ZOLT.eaLog.pushWorkerLog(opts.eaId ?? null, opts.eaName ?? null, msg.entry);
            break;
          case 'flood':
            flooded(Object.prototype.hasOwnProperty.call(FLOOD_TEXTS, msg.limit) ? msg.limit : 'rate');
            break;
          default:
            break;
        }
      };
      worker.onerror = (ev) => {
        global.console?.error?.('[eaSandbox] worker error', ev && ev.message ? ev.message : ev);
      };

      const setFactory = (ctx, inputs, Log) => { factory = factoryFor(opts, isDisposed, ctx, inputs, Log); };

      return Object.freeze({
        mode: 'worker',
        async load(ctx, inputs, Log) {
          setFactory(ctx, inputs, Log);
          sandboxLog(opts, 'info', 'load', 'Worker 沙箱启动中');
          await waitReady();
          sandboxLog(opts, 'info', 'load', 'Worker 就绪，加载策略代码');
          await lifecycle('load', { code: String(program.code ?? '') });
          sandboxLog(opts, 'info', 'load', 'Worker 策略加载完成');
          return Object.freeze({ mode: 'worker' });
        },
        callInit(strategy, ctx, inputs, Log) {
          setFactory(ctx, inputs, Log);
          sandboxLog(opts, 'info', 'lifecycle', 'Worker → init');
          return lifecycle('init', { ctx, inputs });
        },
        callTick(strategy, ctx, inputs, Log) {
          setFactory(ctx, inputs, Log);
          return lifecycle('tick', { ctx, inputs });
        },
        callOnTime(strategy, ctx, inputs, Log) {
          setFactory(ctx, inputs, Log);
          return lifecycle('timer', { ctx, inputs });
        },
        callTimer(strategy, ctx, inputs, Log) {
          setFactory(ctx, inputs, Log);
          return lifecycle('timer', { ctx, inputs });
        },
        callBar(strategy, ctx, inputs, Log) {
          setFactory(ctx, inputs, Log);
          return lifecycle('bar', { ctx, inputs });
        },
        callDeinit(strategy, ctx, inputs, Log, reason) {
          setFactory(ctx, inputs, Log);
          sandboxLog(opts, 'info', 'lifecycle', 'Worker → deinit', { reason });
          return lifecycle('deinit', { ctx, inputs, reason });
        },
        pushCandles(key, candles) {
          if (disposed) return;
          try { post({ type: 'candles', key, candles }); } catch (_) { /* the worker asks the page */ }
        },
        dispose() {
          if (disposed) return;
          sandboxLog(opts, 'info', 'dispose', 'Worker 沙箱已释放');
          end(shutdownError());
        },
      });
    }

    // ---- the inline sandbox

    // The page has one __ZOLT_EA__: two inline loads at once would read each other's strategy, so
    // they run one after the other.
    let inlineQueue = Promise.resolve();

    function loadScriptTag(src) {
      return new Promise((resolve, reject) => {
        const doc = global.document;
        const el = doc.createElement('script');
        el.src = src;
        el.async = false;
        el.onload = () => { el.remove?.(); resolve(); };
        el.onerror = () => { el.remove?.(); reject(new Error(`无法加载策略: ${src}`)); };
        (doc.head || doc.documentElement || doc.body).appendChild(el);
      });
    }

    async function loadInline(urls) {
      try { delete global.__ZOLT_EA__; } catch (_) { global.__ZOLT_EA__ = undefined; }
      for (const src of urls) await loadScriptTag(src);
      const strategy = global.__ZOLT_EA__;
      try { delete global.__ZOLT_EA__; } catch (_) { /* left as it is */ }
      return strategy && typeof strategy === 'object' ? strategy : null;
    }

    function createInlineSandbox(program, opts) {
      let disposed = false;
      let factory = null;
      const isDisposed = () => disposed;
      const setFactory = (ctx, inputs, Log) => { factory = factoryFor(opts, isDisposed, ctx, inputs, Log); };

      async function run(strategy, name, fallback, ctx, inputs, Log, extra) {
        if (disposed) throw shutdownError();
        setFactory(ctx, inputs, Log);
        const fn = strategy && strategy[name];
        if (typeof fn !== 'function') return fallback;
        const args = [factory()];
        if (extra.length) args.push(...extra);
        return fn.apply(strategy, args);
      }

      return Object.freeze({
        mode: 'inline',
        async load(ctx, inputs, Log) {
          if (disposed) throw shutdownError();
          setFactory(ctx, inputs, Log);
          sandboxLog(opts, 'info', 'load', 'inline 沙箱加载策略');
          const urls = Array.isArray(program.urls) ? program.urls.map(String) : [];
          const step = inlineQueue.then(() => loadInline(urls));
          inlineQueue = step.catch(() => {});
          const strategy = await step;
          if (!strategy) throw new Error(NOT_REGISTERED);
          sandboxLog(opts, 'info', 'load', '策略对象已注册', {
            hasOnInit: typeof strategy.OnInit === 'function',
            hasOnTick: typeof strategy.OnTick === 'function',
          });
          return strategy;
        },
        callInit: (s, ctx, inputs, Log) => run(s, 'OnInit', 0, ctx, inputs, Log, []),
        callTick: (s, ctx, inputs, Log) => run(s, 'OnTick', undefined, ctx, inputs, Log, []),
        callOnTime: (s, ctx, inputs, Log) => run(s, s && typeof s.OnTime === 'function' ? 'OnTime' : 'OnTimer', undefined, ctx, inputs, Log, []),
        callTimer: (s, ctx, inputs, Log) => run(s, s && typeof s.OnTime === 'function' ? 'OnTime' : 'OnTimer', undefined, ctx, inputs, Log, []),
        callBar: (s, ctx, inputs, Log) => run(s, 'OnBar', undefined, ctx, inputs, Log, []),
        callDeinit: (s, ctx, inputs, Log, reason) => run(s, 'OnDeinit', undefined, ctx, inputs, Log, [reason]),
        pushCandles() {},
        dispose() {
          disposed = true;
          factory = null;
        },
      });
    }

    // createSandbox(program, opts): program = {code, urls}; opts = {manifest, source, eaId, eaName,
    // scheduler, instance, onFatal, worker}. Only a bundled plug-in falls back to the page when a
    // worker cannot be made; a plug-in from the user's folder fails instead.
    function createSandbox(program, opts = {}) {
      const prog = program && typeof program === 'object' ? program : { code: String(program ?? ''), urls: null };
      const mode = resolveSandboxMode(opts.manifest, { source: opts.source, worker: opts.worker, urls: prog.urls ?? null });
      if (mode === 'inline') return createInlineSandbox(prog, opts);
      const desktop = opts.source === 'desktop';
      const canInline = !desktop && Array.isArray(prog.urls) && prog.urls.length > 0;
      try {
        if (!canCreateWorkers()) throw new Error('Worker 未定义');
        return createWorkerSandbox(prog, opts);
      } catch (e) {
        if (!canInline) {
          const err = new Error(desktop ? NO_WORKER_TEXT : `Worker 不可用: ${messageOf(e)}`);
          err.cause = e;
          throw err;
        }
        sandboxLog(opts, 'warn', 'fallback', 'Worker 不可用，回退 inline 沙箱', { error: messageOf(e) });
        return createInlineSandbox(prog, opts);
      }
    }

    return Object.freeze({
      READY_MS,
      LIFECYCLE_MS,
      PING_EVERY_MS,
      WATCHDOG_MS,
      resolveSandboxMode,
      createSandbox,
      buildApiBridge: (...args) => ZOLT.eaApi.buildApiBridge(...args),
      MESSAGES_PER_SECOND,
      PENDING_API_MAX,
      FLOOD_TEXTS,
      messageBudget,
      isHungError: (e) => !!e && e.code === 'EA_HUNG',
      isFloodError: (e) => !!e && e.code === 'EA_FLOOD',
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
