// ui/js/ea/runtime.js: ZOLT.ea, the instance manager of the strategy plug-ins: start, stop, remove,
// their states and window events. Each instance has one serial queue of lifecycle work and a
// generation number bumped on every start and stop, so work begun for an older generation (a start
// overtaken by a stop) ends quietly and nothing it built keeps running or trading.
(function (root) {
  'use strict';
  root.ZOLT.define('ea', ['eaRegistry', 'eaContext', 'eaScheduler', 'eaLog', 'eaSandbox', 'eaTrade',
    'eaChartDraw', 'eaIndicators', 'eaWasm', 'mt'], (ZOLT, global) => {
    const TRUST_KEY = 'zolt_ea_trusted_v1';
    const SNAPSHOT_MS = 1500;
    const SNAPSHOT_BARS = 300;
    const REASON = Object.freeze({ USER: 0, REFRESH: 1, REMOVE: 2 });
    const TEXT = Object.freeze({
      notLoggedIn: '请先登录交易账户',
      unknown: (id) => `EA 不存在: ${id}`,
      initFailed: 'OnInit 返回 INIT_FAILED',
      untrusted: '未确认信任本机策略，已取消启动',
      confirm: (name, id) => `将运行本机策略目录中的「${name}」（${id}）。它会在隔离的 Worker 中运行，并可以用本账户下单。确认信任并启动？`,
    });
    // A strategy that uses a timer calls it by name (the worker keeps the object itself).
    const TIMER_CALL = /\bOn(?:Time|Timer)\s*\(/;

    const instances = new Map();        // eaId -> instance
    const STALE = Symbol('stale');      // thrown inside a start overtaken by a stop

    const messageOf = (e) => (e && e.message) || String(e ?? '');
    const isLive = (status) => status === 'starting' || status === 'running' || status === 'stopping';
    // Whether dropping the instance needs a stop first: it runs, or holds a sandbox.
    const holdsWork = (inst) => isLive(inst.status) || !!inst.building || !!inst.sandbox;

    function emit(name, detail) {
      if (typeof global.dispatchEvent !== 'function' || typeof global.CustomEvent !== 'function') return;
      try { global.dispatchEvent(new global.CustomEvent(name, { detail })); } catch (e) { /* a listener's fault */ }
    }

    function storage() {
      try { return global.localStorage || null; } catch (e) { return null; }
    }

    // ---- instances

    function createInstance(record) {
      const manifest = record.manifest || {};
      const name = String(manifest.name || record.id);
      return {
        eaId: record.id,
        record,
        name,
        Log: ZOLT.eaLog.makeLogger(record.id, name),
        status: 'idle',
        lastError: null,
        gen: 0,
        queue: Promise.resolve(),
        building: null,                 // {sandbox, scheduler} of a start still in progress
        sandbox: null,                  // kept after a failed start, for the next one
        strategy: null,
        program: null,                  // the script text the sandbox was loaded with
        link: null,                     // the start the sandbox's trade and scheduler follow
        scheduler: null,
        sandboxMode: guessMode(record),
        ctx: null,
        inputs: { ...record.inputs },
        startedAt: 0,
        lastSnapshotAt: 0,
      };
    }

    // The mode shown before a start; the sandbox itself decides at start.
    function guessMode(record) {
      if (record.source === 'desktop') return 'worker';
      return String(record.manifest?.sandbox || '').toLowerCase() === 'inline' ? 'inline' : 'worker';
    }

    function getInstance(eaId) {
      const id = String(eaId ?? '');
      const have = instances.get(id);
      if (have) return have;
      const record = ZOLT.eaRegistry.get(id);
      if (!record) return null;
      const inst = createInstance(record);
      instances.set(id, inst);
      return inst;
    }

    function copyCtx(ctx) {
      return ctx ? { ...ctx, inputs: { ...ctx.inputs } } : null;
    }

    function stateOf(inst) {
      const m = inst.record.manifest || {};
      const ctx = inst.ctx || ZOLT.eaContext.createContext(m, inst.inputs);
      return {
        eaId: inst.eaId,
        name: inst.name,
        version: String(m.version || ''),
        type: String(m.type || 'expert'),
        status: inst.status,
        lastError: inst.lastError,
        sandbox: inst.sandboxMode,
        compileTarget: String(m.compileTarget || 'js'),
        startedAt: inst.startedAt,
        ctx: copyCtx(ctx),
        inputs: { ...inst.inputs },
        lastTickAt: inst.scheduler ? inst.scheduler.getLastTickAt() : 0,
        source: inst.record.source,
      };
    }

    const getAllStates = () => [...instances.values()].map(stateOf);

    // Lifecycle work of one instance runs one step after the other; a failed step does not block
    // the next.
    function enqueue(inst, work) {
      const run = inst.queue.then(work);
      inst.queue = run.then(() => {}, () => {});
      return run;
    }

    // ---- trust of the user's own plug-ins

    function readTrusted() {
      try {
        const all = JSON.parse(storage()?.getItem(TRUST_KEY) || 'null');
        return all && typeof all === 'object' && !Array.isArray(all) ? all : {};
      } catch (e) {
        return {};
      }
    }

    // Asked once per id and code: changed code asks again.
    function confirmTrust(inst, sha256) {
      const hash = String(sha256 || '');
      const trusted = readTrusted();
      if (hash && trusted[inst.eaId] === hash) return;
      const ask = global.confirm;
      const yes = typeof ask === 'function' && ask.call(global, TEXT.confirm(inst.name, inst.eaId));
      if (!yes) throw new Error(TEXT.untrusted);
      if (!hash) return;
      trusted[inst.eaId] = hash;
      try { storage()?.setItem(TRUST_KEY, JSON.stringify(trusted)); } catch (e) { /* asked again next time */ }
    }

    // ---- start

    const tickPeriodOf = (inputs) => Number(inputs.TickIntervalMs) || ZOLT.eaScheduler.DEFAULT_TICK_MS;

    // At most one snapshot per SNAPSHOT_MS, counted from the previous one's start; a failure only
    // means the worker asks the page for bars itself.
    async function sendSnapshot(inst, sandbox, ctx) {
      if (sandbox.mode !== 'worker') return;
      const now = Date.now();
      if (inst.lastSnapshotAt && now - inst.lastSnapshotAt < SNAPSHOT_MS) return;
      inst.lastSnapshotAt = now;
      try {
        const bars = await ZOLT.eaIndicators.copyRates(ctx.symbol, ctx.timeframe, SNAPSHOT_BARS);
        if (Array.isArray(bars) && bars.length) {
          sandbox.pushCandles(`${String(ctx.symbol).toUpperCase()}|${String(ctx.timeframe).toUpperCase()}`, bars);
        }
      } catch (e) { /* the worker falls back to asking */ }
    }

    function usesTimer(sandbox, strategy, program, inputs) {
      if (Number(inputs.TimerSec) > 0) return true;
      if (sandbox.mode === 'worker') return TIMER_CALL.test(String(program.code || ''));
      return !!strategy && (typeof strategy.OnTime === 'function' || typeof strategy.OnTimer === 'function');
    }

    function disposeBuilt(built) {
      if (!built) return;
      try { built.scheduler?.stop(); } catch (e) { /* already stopped */ }
      try { built.sandbox?.dispose(); } catch (e) { /* already gone */ }
      built.scheduler = null;
      built.sandbox = null;
    }

    // Drops a sandbox the instance still holds from a failed start (one that died meanwhile, or
    // one a new start cannot reuse).
    function dropHeld(inst) {
      try { inst.sandbox?.dispose(); } catch (e) { /* gone */ }
      inst.sandbox = null;
      inst.strategy = null;
      inst.program = null;
      inst.link = null;
    }

    // Loads the plug-in into a new sandbox: the WebAssembly core when the plug-in needs it, the
    // script, the sandbox and the strategy in it. `link` is what the sandbox's trade, scheduler and
    // fatal report follow: the start that currently owns the sandbox.
    async function loadSandbox(inst, record, link, step, fresh) {
      const manifest = record.manifest || {};
      const Log = inst.Log;
      const built = link.built;
      if (String(manifest.compileTarget || '').toLowerCase() === 'wasm') await step(ZOLT.eaWasm.load());
      fresh();
      const program = await step(ZOLT.eaRegistry.loadStrategyProgram(record));
      fresh();
      if (record.source === 'desktop') confirmTrust(inst, program.sha256);
      const isActive = () => inst.gen === link.gen && (inst.status === 'starting' || inst.status === 'running');
      const instance = {
        trade: ZOLT.eaTrade.createStrategyTrade({ eaId: inst.eaId, eaName: inst.name, getCtx: () => link.ctx, isActive, Log }),
        chart: ZOLT.eaChartDraw.createChartApi(inst.eaId),
        isActive,
      };
      const gen = link.gen;
      const making = Promise.resolve(ZOLT.eaSandbox.createSandbox(program, {
        manifest, source: record.source, eaId: inst.eaId, eaName: inst.name,
        scheduler: () => (inst.gen === link.gen ? link.built.scheduler : null),
        instance,
        onFatal: (error) => { link.dead = true; onFatal(inst, link.gen, error); },
      }));
      // A sandbox that arrives after a stop is ended at once.
      making.then((made) => { if (inst.gen !== gen) disposeBuilt({ sandbox: made }); }, () => {});
      const sandbox = await step(making);
      built.sandbox = sandbox;
      fresh();
      const strategy = await step(sandbox.load(link.ctx, inst.inputs, Log));
      fresh();
      inst.sandboxMode = sandbox.mode;
      Log.print(`沙箱模式: ${sandbox.mode}`);
      return { sandbox, strategy, program };
    }

    async function doStart(inst) {
      if (inst.status === 'running') return stateOf(inst);
      if (!ZOLT.mt.isConnected()) throw new Error(TEXT.notLoggedIn);
      const record = ZOLT.eaRegistry.get(inst.eaId) || inst.record;
      const manifest = record.manifest || {};
      // Never under magic 0 (the manual orders'): refused before anything loads, the status as it was.
      const magic = ZOLT.eaContext.checkMagic(manifest, inst.inputs);
      if (!magic.ok) {
        inst.Log.warn(magic.error);
        throw new Error(magic.error);
      }
      const gen = ++inst.gen;
      inst.record = record;
      const Log = inst.Log;
      const inputs = inst.inputs;
      const ctx = ZOLT.eaContext.createContext(manifest, inputs);
      ctx.magic = magic.magic;
      const built = { sandbox: null, scheduler: null, cancel: null };
      // A stop cancels the start at once, even while a step it awaits never settles.
      const cancelled = new Promise((resolve) => { built.cancel = resolve; });
      const step = (work) => Promise.race([Promise.resolve(work), cancelled.then(() => { throw STALE; })]);
      const fresh = () => { if (inst.gen !== gen) throw STALE; };

      inst.status = 'starting';
      inst.lastError = null;
      inst.ctx = ctx;
      inst.building = built;
      Log.action('runtime', 'starting', '正在启动 ZEA', { symbol: ctx.symbol, timeframe: ctx.timeframe, inputs: { ...inputs } });
      // A sandbox loaded by an earlier start that failed is taken over as it is: no second fetch,
      // no second load of the script.
      let link = inst.link;
      const reuse = !!(inst.sandbox && link && !link.dead);
      if (!reuse && inst.sandbox) dropHeld(inst);
      if (reuse) {
        link.gen = gen;
        link.ctx = ctx;
        link.built = built;
        built.sandbox = inst.sandbox;
      } else {
        link = { gen, ctx, built, dead: false };
      }
      let loaded = reuse ? { sandbox: inst.sandbox, strategy: inst.strategy, program: inst.program } : null;
      try {
        if (!loaded) loaded = await loadSandbox(inst, record, link, step, fresh);
        const { sandbox, strategy, program } = loaded;
        const initResult = await step(sandbox.callInit(strategy, ctx, inst.inputs, Log));
        fresh();
        if (initResult === ZOLT.eaContext.INIT_FAILED) throw new Error(TEXT.initFailed);

        const scheduler = ZOLT.eaScheduler.createScheduler({
          tickIntervalMs: tickPeriodOf(inputs), ctx, eaId: inst.eaId, eaName: inst.name, Log,
        });
        built.scheduler = scheduler;
        scheduler.setOnTick(async () => {
          ZOLT.eaContext.refreshContext(ctx);
          await sendSnapshot(inst, sandbox, ctx);
          await sandbox.callTick(strategy, ctx, inst.inputs, Log);
        });
        if (usesTimer(sandbox, strategy, program, inputs)) {
          const ownOnTime = sandbox.mode === 'inline' && strategy && typeof strategy.OnTime === 'function';
          scheduler.setOnTimer(async () => {
            ZOLT.eaContext.refreshContext(ctx);
            if (ownOnTime) await sandbox.callOnTime(strategy, ctx, inst.inputs, Log);
            else await sandbox.callTimer(strategy, ctx, inst.inputs, Log);
          }, Math.max(1, Number(inputs.TimerSec) || 1));
          Log.action('runtime', 'timer', '注册 OnTime 定时器', { seconds: Math.max(1, Number(inputs.TimerSec) || 1) });
        }
        inst.lastSnapshotAt = 0;
        await step(sendSnapshot(inst, sandbox, ctx));
        fresh();

        inst.sandbox = sandbox;
        inst.strategy = strategy;
        inst.program = program;
        inst.link = link;
        inst.scheduler = scheduler;
        inst.building = null;
        inst.status = 'running';
        inst.startedAt = Date.now();
        scheduler.start(ctx);
        emit('zolt:ea-started', {
          eaId: inst.eaId, manifest, ctx: copyCtx(ctx), sandbox: sandbox.mode,
          compileTarget: String(manifest.compileTarget || 'js'), startedAt: inst.startedAt,
        });
        Log.action('runtime', 'started', 'EA 调度已启动', { sandbox: sandbox.mode, tickIntervalMs: scheduler.getTickIntervalMs() });
        attachCard(inst.eaId);
        return stateOf(inst);
      } catch (e) {
        if (inst.building === built) inst.building = null;
        // A stop took over: it owns the status, the events and the sandbox's end.
        if (e === STALE || inst.gen !== gen) {
          disposeBuilt(built);
          if (inst.link === link) dropHeld(inst);
          return stateOf(inst);
        }
        // A loaded sandbox stays with the instance for the next start; its scheduler does not,
        // and nothing it sends trades while the instance is in error (the trade follows `link`).
        try { built.scheduler?.stop(); } catch (err) { /* stopped */ }
        built.scheduler = null;
        if (loaded && !link.dead) {
          inst.sandbox = loaded.sandbox;
          inst.strategy = loaded.strategy;
          inst.program = loaded.program;
          inst.link = link;
        } else {
          disposeBuilt(built);
          if (inst.link === link) dropHeld(inst);
        }
        inst.status = 'error';
        inst.lastError = messageOf(e);
        inst.startedAt = 0;
        Log.error(`启动失败: ${inst.lastError}`);
        throw e instanceof Error ? e : new Error(inst.lastError);
      }
    }

    function attachCard(eaId) {
      const widgets = ZOLT.eaChartWidgets;
      if (widgets && typeof widgets.attach === 'function') ZOLT.attempt('ea', 'chart card', () => widgets.attach(eaId));
    }

    // ---- stop

    // The part of a stop that cannot wait for the queue: from here on the instance's trade refuses
    // orders, its ticks end, and a start still loading loses its sandbox.
    function cutOff(inst) {
      if (!isLive(inst.status) && !inst.building) return;
      inst.gen += 1;
      if (isLive(inst.status)) inst.status = 'stopping';
      try { inst.scheduler?.stop(); } catch (e) { /* stopped */ }
      const built = inst.building;
      if (built) {
        disposeBuilt(built);
        built.cancel();
      }
    }

    async function doStop(inst, reason, failure) {
      const busy = inst.status !== 'idle' || inst.sandbox || inst.scheduler;
      if (!busy) return stateOf(inst);
      inst.gen += 1;
      const Log = inst.Log;
      inst.status = 'stopping';
      Log.action('runtime', 'stopping', '正在停止 ZEA', { reason });
      const { sandbox, strategy, scheduler, ctx } = inst;
      try {
        if (scheduler) await scheduler.stopAndWait();
        if (sandbox && strategy && !failure) await sandbox.callDeinit(strategy, ctx, inst.inputs, Log, reason);
      } catch (e) {
        if (!ZOLT.eaScheduler.isBenignShutdownError(e)) Log.warn(`停止时异常: ${messageOf(e)}`);
      } finally {
        try { sandbox?.dispose(); } catch (e) { /* gone */ }
        inst.sandbox = null;
        inst.strategy = null;
        inst.program = null;
        inst.link = null;
        inst.scheduler = null;
        inst.startedAt = 0;
        if (failure) {
          inst.status = 'error';
          inst.lastError = messageOf(failure);
          Log.error(inst.lastError);
        } else {
          inst.status = 'idle';
        }
        emit('zolt:ea-stopped', { eaId: inst.eaId, reason, ...(failure ? { error: inst.lastError } : {}) });
        Log.action('runtime', 'stopped', 'EA 已停止', { reason });
      }
      return stateOf(inst);
    }

    // The sandbox gave up on a hung strategy: the instance stops into "error".
    function onFatal(inst, gen, error) {
      // During a start the pending call fails with the same error and the start reports it.
      if (inst.gen !== gen || inst.status !== 'running') return;
      cutOff(inst);
      enqueue(inst, () => doStop(inst, REASON.USER, error || new Error('策略已终止')));
    }

    // ---- the member's operations

    function startEa(eaId) {
      const inst = getInstance(eaId);
      if (!inst) return Promise.reject(new Error(TEXT.unknown(eaId)));
      return enqueue(inst, () => doStart(inst));
    }

    function stopEa(eaId, reason = REASON.USER) {
      const inst = instances.get(String(eaId ?? ''));
      if (!inst) return Promise.resolve(null);
      cutOff(inst);
      return enqueue(inst, () => doStop(inst, Number(reason) || 0));
    }

    async function removeEa(eaId) {
      const id = String(eaId ?? '');
      const inst = instances.get(id);
      if (inst) {
        if (holdsWork(inst)) {
          try { await stopEa(id, REASON.REMOVE); } catch (e) { /* removed all the same */ }
        }
        if (instances.get(id) === inst) instances.delete(id);
      }
      emit('zolt:ea-removed', { eaId: id });
      return true;
    }

    function setEaInputs(eaId, inputs) {
      const inst = getInstance(eaId);
      if (!inst) return null;
      const merged = ZOLT.eaRegistry.setInputs(inst.eaId, inputs);
      if (!merged) return null;
      // The record's object is shared; the instance and its context each take a copy, read at the
      // next call of a running strategy.
      inst.inputs = { ...merged };
      if (inst.ctx) inst.ctx.inputs = { ...merged };
      return stateOf(inst);
    }

    let initRun = null;
    let listed = false;          // init() has been asked for at least once
    function init() {
      listed = true;
      if (initRun) return initRun;
      initRun = (async () => {
        ZOLT.attempt('ea', 'wasm core', () => ZOLT.eaWasm.load());
        let failure = null;
        try {
          await ZOLT.eaRegistry.refresh();
        } catch (e) {
          failure = e;
        }
        for (const record of ZOLT.eaRegistry.getAll()) {
          if (!instances.has(record.id)) instances.set(record.id, createInstance(record));
        }
        // An unreadable plug-in index reaches the caller ("HTTP 404: strategies/index.json"), so
        // the strategy window can say why its list is empty.
        if (failure) throw failure;
        return getAllStates();
      })().finally(() => { initRun = null; });
      return initRun;
    }

    // Stops every live instance (and every one still holding a sandbox) with reason 1, one after
    // the other, then lists afresh.
    async function refresh() {
      for (const inst of [...instances.values()]) {
        if (!holdsWork(inst)) continue;
        try { await stopEa(inst.eaId, REASON.REFRESH); } catch (e) { /* dropped all the same */ }
      }
      instances.clear();
      return init();
    }

    function stopAllLive(reason) {
      const runs = [];
      for (const inst of instances.values()) {
        if (isLive(inst.status) || inst.building) runs.push(stopEa(inst.eaId, reason).catch(() => null));
      }
      return Promise.all(runs);
    }

    function getState(eaId) {
      const inst = instances.get(String(eaId ?? ''));
      return inst ? stateOf(inst) : null;
    }

    if (typeof global.addEventListener === 'function') {
      global.addEventListener('zolt:mt-logout', () => { stopAllLive(REASON.REMOVE); });
    }
    // The listing and the core's warm-up serve the strategy window and started strategies, nothing
    // the first paint shows: they start once a frame has gone by (after a second when no frame comes,
    // as in a hidden window), unless a caller has asked for the listing before then.
    function afterFirstFrame(fn) {
      let done = false;
      const run = () => { if (!done) { done = true; fn(); } };
      if (typeof global.requestAnimationFrame === 'function') global.requestAnimationFrame(() => setTimeout(run, 0));
      setTimeout(run, 1000);
    }
    ZOLT.whenParsed(() => afterFirstFrame(() => { if (!listed) ZOLT.attempt('ea', 'init', () => init()); }));

    return Object.freeze({
      REASON, TRUST_KEY, TEXT,
      init, refresh, getInstance, getAllStates, getState, startEa, stopEa, removeEa, setEaInputs, stopAllLive,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
