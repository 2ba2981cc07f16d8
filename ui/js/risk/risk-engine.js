// ui/js/risk/risk-engine.js: ZOLT.risk, the risk centre's engine. It belongs to one account at a
// time, ticks while it runs and an account is connected (in every view, while the page is hidden
// and while heavy work runs), evaluates each sound snapshot of the account against the rules,
// carries out the first hit (nothing while that one cannot act yet), keeps the equity gate and the
// forced stop (STOP), and answers the one open block every order path asks. Switched off, it only
// repaints the page's strip. A failed or partial fetch skips the tick: no rule fires on it and
// nothing of the runtime moves; but once a running engine has gone more than three ticks without a
// sound look at the account, new orders are refused until its next one.
(function (root) {
  'use strict';
  root.ZOLT.define('risk', [
    'mt', 'mtClock', 'fields', 'wallClock', 'activity', 'orderMath', 'positions',
    'riskRules', 'riskDay', 'riskStore', 'riskCloser', 'riskHeartbeat', 'riskPage', 'riskAuth',
  ], (ZOLT, global) => {
    const MS = Object.freeze({ beat: 1000, fast: 2000, slow: 5000, dayStats: 60000, tickLimit: 20000, sweepEvery: 5000 });
    const BLIND_TICKS = 3;          // ticks without a sound evaluation before new orders are refused
    const FAST_VIEWS = new Set(['chart', 'risk']);
    const HISTORY_DAYS = 2;
    const TIME_FIELDS = ['time', 'serverTime', 'Time', 'now', 'server_time', 'ServerTime'];
    const ACTION = Object.freeze({ close: '强平出场', stop: '强行停止', block: '禁止开仓', resume: '恢复操作' });
    const TEXT = Object.freeze({
      rollover: (from, to) => (from ? `平台日 ${from} → ${to}（D1 新交易日），自动解除强行停止，允许开仓` : `进入交易日 ${to}，自动解除强行停止，允许开仓`),
      manual: '解除强行停止状态（需风控密码验证）',
      gateBlock: (equity, line) => `净值 ${equity} < 保护线 ${line}，持续禁止开仓直至净值回升`,
      gateResume: (equity) => `净值 ${equity} 已回到保护线以上，恢复开仓`,
      closeFailed: (rule, leg, attempts, error) => `${rule}: ${leg.symbol}#${leg.ticket} ${lots(leg.volume)} 手，${attempts} 次尝试均失败 — ${error}`,
      closeUnknown: (rule, leg, error) => `${rule}: ${leg.symbol}#${leg.ticket} ${lots(leg.volume)} 手 平仓结果未知（${error}），已同步持仓核对，不盲目重发`,
      pendingDeleted: (n, list) => `强行停止：已删除挂单 ${n} 笔（${list}）`,
      pendingFailed: (list) => `强行停止：挂单删除失败 ${list}，下一轮重试`,
      pendingUnknown: '强行停止：挂单查询失败，下一轮重试删除',
      saveFailed: '风控参数保存失败（本地存储不可写）',
    });
    const RULE = Object.freeze({ rollover: '日切自动恢复', manual: '手动恢复', gate: '净值保护风控', closeFailed: '强平失败', closeUnknown: '强平结果未知' });

    const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
    const lots = (v) => String(Math.round((Number(v) || 0) * 1000) / 1000);
    const money = (v) => (Math.round((Number(v) || 0) * 100) / 100).toFixed(2);
    const errorText = (e) => (typeof e === 'string' ? e : (e && (e.message || e.error)) || String(e || ''));
    const tell = (label, fn) => ZOLT.attempt('risk', label, fn);
    const dispatch = (name, detail) => tell(name, () => global.dispatchEvent(new global.CustomEvent(name, { detail })));
    const pad = (n) => String(n).padStart(2, '0');
    function localStamp() {
      const d = new Date();
      return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
    }

    let bound = '';                 // the account the engine belongs to ('' for none)
    let state = null;               // its state {running, status, triggerCount, runtime, cooldowns, accountId}
    let written = '';               // [status, running, triggerCount, runtime] as last stored
    let epoch = 0;                  // advances at every binding: answers of an earlier one are dropped
    let lastEval = null;            // values of the last sound evaluation
    let soundAt = 0;                // when the bound account was last evaluated soundly (0: not yet)
    let soundPeriod = 0;            // the tick period then
    let watchFrom = 0;              // since when the running engine watches the bound account
    let lastEquity = NaN;
    let lastCloseAt = 0;
    let lastCloseAllAt = 0;
    let dayCache = null;            // {accountId, dayKey, at, stats}
    let dayGen = 0;                 // advances when the cache is dropped
    let dayDirty = false;           // the next fetch must bypass the client's history cache
    let ticking = null;             // {seq, at}
    let tickSeq = 0;
    let lastTickAt = 0;
    let lastFailure = null;         // {reason, at} of the last skipped tick
    let sweepDue = false;           // pending orders of a forced stop still to delete
    let lastSweepAt = 0;
    let sweeping = false;
    let heartbeat = null;
    const terms = new Map();        // accountId|SYMBOL -> {min, step}
    const asking = new Set();       // the same keys while their request is out

    // ---- state and storage

    function store(force = false) {
      if (!bound || !state) return;
      const key = JSON.stringify([state.status, state.running, state.triggerCount, state.runtime]);
      if (!force && key === written) return;
      if (ZOLT.riskStore.writeState(bound, state)) written = key;
    }

    function log(fields) {
      const entry = { time: localStamp(), rule: fields.rule, group: fields.group, action: fields.action, detail: fields.detail };
      return ZOLT.riskStore.addLog(bound, entry);
    }

    const changed = (reason, extra = {}) => dispatch('zolt:risk-engine-changed', {
      running: state.running, status: state.status, ...(reason ? { reason } : {}), accountId: bound || undefined,
      equityProtectActive: state.runtime.equityProtectActive, ...extra,
    });

    function dropDayCache() {
      dayCache = null;
      dayGen += 1;
      dayDirty = true;
    }

    // Binds the engine to an account ('' for none). The same account again only forgets the last
    // evaluation and the day statistics; another one stores the current state first and starts
    // from its own stored state, so that nothing (a STOP, a closed gate) crosses between accounts.
    function bind(accountId, reason) {
      const id = String(accountId || '');
      if (state && id === bound) {
        lastEval = null;
        dayCache = null;
        dayGen += 1;
        return;
      }
      if (state && bound) store(true);
      bound = id;
      epoch += 1;
      state = id ? ZOLT.riskStore.readState(id).state : ZOLT.riskStore.defaultState('');
      written = '';
      lastEval = null;
      soundAt = 0;
      soundPeriod = 0;
      watchFrom = Date.now();
      lastEquity = NaN;
      lastCloseAt = 0;
      lastCloseAllAt = 0;
      dayCache = null;
      dayGen += 1;
      dayDirty = false;
      // A STOP read back from the store still owes its pending-order sweep.
      sweepDue = state.status === 'stopped';
      ZOLT.riskCloser.reset();
      store(true);
      changed(reason);
    }

    // ---- reading the answers

    function positionsListed(reply) {
      if (!isObject(reply) || reply.ok !== true) return false;
      const d = reply.data;
      return Array.isArray(d) || (isObject(d) && Array.isArray(d.positions)) || Array.isArray(reply.positions);
    }

    // Positions through the client; its back-off after a failure is not waited out (that would
    // leave the engine blind for 15 s), and an empty list right after a non-empty one is asked
    // again before it counts, since a glitch reads the same way.
    async function fetchPositions() {
      const mt = ZOLT.mt;
      // A close whose outcome is open is judged only by an answer asked after it: no shared request.
      if (ZOLT.riskCloser.heldTickets().some((h) => h.state === 'unknown')) return mt.getPositions({ force: true });
      let reply;
      try {
        reply = await mt.getPositions();
      } catch (e) {
        if (!/冷却/.test(errorText(e))) throw e;
        reply = await mt.getPositions({ force: true });
      }
      if (positionsListed(reply) && !mt.mapBridgePositions(reply).length && state.runtime.lastOpenCount > 0) {
        reply = await mt.getPositions({ force: true });
      }
      return reply;
    }

    // The account summary as the broker stated it: the client's summary fills a missing equity
    // in from balance and profit, and a rule must never act on a figure nobody reported.
    const fetchAccount = (accountId) => ZOLT.mt.invoke('mt_account_info_get', { accountId, includeCashflow: false, force: false });

    function readPositions(settled) {
      if (settled.status !== 'fulfilled' || !positionsListed(settled.value)) return { ok: false };
      return { ok: true, rows: ZOLT.mt.mapBridgePositions(settled.value) };
    }

    function readAccount(settled) {
      const reply = settled.status === 'fulfilled' ? settled.value : null;
      if (!isObject(reply) || reply.ok !== true || !isObject(reply.data)) return { ok: false };
      const { pick, num } = ZOLT.fields;
      const d = isObject(reply.data.account) ? { ...reply.data, ...reply.data.account } : reply.data;
      const equity = num(pick(d, ['equity', 'Equity'], undefined), NaN);
      if (!Number.isFinite(equity)) return { ok: false };
      return { ok: true, equity, balance: num(pick(d, ['balance', 'Balance'], undefined), 0) };
    }

    // The server's now from its time reply (a few spellings, one data level deeper too); null
    // when the reply failed or holds no readable time. The local clock never stands in.
    function readServerTime(settled) {
      const reply = settled.status === 'fulfilled' ? settled.value : null;
      if (!isObject(reply) || reply.ok === false) return null;
      const { readWallClock } = ZOLT.wallClock;
      for (const layer of [reply, reply.data, isObject(reply.data) ? reply.data.data : null]) {
        if (!isObject(layer)) continue;
        for (const f of TIME_FIELDS) {
          const ms = readWallClock(typeof layer[f] === 'string' ? layer[f].trim() : layer[f]);
          if (ms !== null) return ms;
        }
      }
      return null;
    }

    function historyListed(reply) {
      if (!isObject(reply) || reply.ok !== true) return false;
      const d = reply.data;
      return Array.isArray(d) || (isObject(d) && Array.isArray(d.orders)) || Array.isArray(reply.orders);
    }

    // The day's closed statistics, cached 60 s per platform day; null when the fetch fails (a
    // failure is never cached). While heavy work runs the fetch does not join the heavy request.
    async function dayStats(dayKey, serverNowMs) {
      const c = dayCache;
      if (c && c.accountId === bound && c.dayKey === dayKey && Date.now() - c.at < MS.dayStats) return c.stats;
      const gen = dayGen;
      const mt = ZOLT.mt;
      let reply;
      try { reply = await mt.getHistoryOrders(HISTORY_DAYS, { force: dayDirty || mt.isBridgeHeavy() }); } catch (e) { return null; }
      if (!historyListed(reply)) return null;
      const stats = { ok: true, dayKey, ...ZOLT.riskDay.dayTrades(mt.mapHistoryOrders(reply), dayKey) };
      if (gen === dayGen) {
        dayCache = { accountId: bound, dayKey, at: Date.now(), stats, serverNowMs };
        dayDirty = false;
      }
      return stats;
    }

    // The volume terms of symbols whose positions stand over the single-lot limit, asked once per
    // account and symbol; unknown terms give the common 0.01 step and minimum.
    async function tradeTerms(rows, settings) {
      const out = {};
      const limit = Number(settings.maxSingleLots);
      if (!settings.enabled.maxSingleLots || !(limit >= 0)) return out;
      const over = [...new Set(rows.filter((p) => Number(p.volume) - limit > ZOLT.riskRules.TOL.lots)
        .map((p) => String(p.symbol ?? '').trim().toUpperCase()).filter(Boolean))];
      const accountId = bound;
      const ask = async (symbol, key) => {
        if (asking.has(key)) return;
        asking.add(key);
        try {
          const reply = await ZOLT.mt.getSymbolTrade(symbol);
          if (reply && reply.ok !== false && accountId === bound) {
            const t = ZOLT.orderMath.volumeTermsOf(reply);
            if (t.step || t.min) terms.set(key, t);
          }
        } catch (e) { /* the default terms this time; asked again next tick */ } finally { asking.delete(key); }
      };
      for (const symbol of over) {
        const key = `${accountId}|${symbol}`;
        // The trade terms travel behind heavy work; the tick does not wait for them then.
        if (!terms.has(key)) {
          if (ZOLT.mt.isBridgeHeavy()) ask(symbol, key);
          else await ask(symbol, key);
        }
        if (terms.has(key)) out[symbol] = terms.get(key);
      }
      return out;
    }

    // ---- the tick

    const period = () => (FAST_VIEWS.has(ZOLT.activity.getActive()) ? MS.fast : MS.slow);

    function onBeat() {
      const now = Date.now();
      if (now - lastTickAt < period()) return;
      lastTickAt = now;
      tick();
    }

    // One tick at a time; a tick that has hung for 20 s no longer holds the next one back (its
    // answers are then dropped).
    async function tick() {
      if (ticking && Date.now() - ticking.at < MS.tickLimit) return false;
      const seq = ++tickSeq;
      ticking = { seq, at: Date.now() };
      try {
        return await runTick(seq);
      } catch (e) {
        global.console?.warn?.('[risk] tick failed', errorText(e));
        return false;
      } finally {
        if (ticking && ticking.seq === seq) ticking = null;
      }
    }

    function skip(reason) {
      lastFailure = { reason, at: Date.now() };
      return false;
    }

    async function runTick(seq) {
      const mt = ZOLT.mt;
      if (!mt.isConnected() || mt.isLoginInFlight()) { paint(); return false; }
      const id = mt.getAccountId();
      if (!id) return false;
      if (id !== bound) bind(id, 'tick-rebind');
      adoptStoredStop();
      const ep = epoch;
      const live = () => ticking && ticking.seq === seq && epoch === ep;
      // Switched off, the engine only repaints the strip: a STOP it left stays until the engine
      // runs again (its first tick on a later platform day lifts it) or the trader resumes by hand.
      if (!state.running) { paint(); return false; }
      const askedAt = Date.now();
      const settled = await Promise.allSettled([fetchPositions(), fetchAccount(id), mt.getServerTime()]);
      if (!live()) return false;
      const positions = readPositions(settled[0]);
      if (!positions.ok) return skip('positions');
      const account = readAccount(settled[1]);
      if (!account.ok) return skip('account');
      const serverNowMs = readServerTime(settled[2]);
      if (serverNowMs === null) return skip('server-time');
      ZOLT.riskCloser.settleFromPositions(askedAt);
      const dayKey = ZOLT.riskDay.dayKeyOf(serverNowMs);
      if (ZOLT.riskDay.nextDayKey(state.runtime.dayKey, dayKey) === null) return skip('day-behind');
      const stats = await dayStats(dayKey, serverNowMs);
      if (!live()) return false;
      if (!stats) return skip('day-stats');
      const settings = ZOLT.riskStore.readSettings();
      const termsBySymbol = await tradeTerms(positions.rows, settings);
      if (!live()) return false;
      const snapshot = { positions, account, serverNowMs, dayStats: stats, terms: termsBySymbol, status: state.status };
      const r = ZOLT.riskRules.evaluate(snapshot, settings, state.runtime);
      if (!r.ok) return skip(r.reason);
      apply(r, settings);
      return true;
    }

    function apply(r, settings) {
      const before = state.runtime;
      lastEval = { ...r.values, at: Date.now() };
      soundAt = lastEval.at;
      soundPeriod = period();
      lastEquity = r.values.equity;
      lastFailure = null;
      state.runtime = { ...r.runtime };
      if (r.rollover && r.rollover.lifted) {
        state.status = 'normal';
        sweepDue = false;
        const entry = log({ rule: RULE.rollover, group: 'drawdown', action: ACTION.resume, detail: TEXT.rollover(r.rollover.from, r.rollover.to) });
        store(true);
        dispatch('zolt:risk-triggered', entry);
        changed('d1-rollover');
      }
      if (r.gate.changed) {
        const closing = r.gate.breached;
        const entry = log({
          rule: RULE.gate, group: 'drawdown', action: closing ? ACTION.block : ACTION.resume,
          detail: closing ? TEXT.gateBlock(money(r.gate.equity), r.gate.line) : TEXT.gateResume(money(r.gate.equity)),
        });
        store(true);
        changed(closing ? 'equity-protect-block' : 'equity-protect-resume');
        dispatch('zolt:risk-triggered', entry);
      }
      const chosen = ZOLT.riskRules.pickHit(r.hits, {
        status: state.status, cooldowns: state.cooldowns, now: Date.now(), lastCloseAllAt, inFlight: ZOLT.riskCloser.isInFlight,
      });
      if (chosen) carryOut(chosen, r);
      // Fewer positions than last time: something closed, so the day's closed result moved.
      if (r.values.openCount < before.lastOpenCount) dropDayCache();
      if (state.status === 'stopped' && sweepDue && Date.now() - lastSweepAt >= MS.sweepEvery) sweepPending(bound);
      store();
      paint();
    }

    // ---- carrying out a hit

    function carryOut(h, r) {
      const now = Date.now();
      const stop = h.kind === 'stop';
      let entry = null;
      if (!h.quiet) {
        state.triggerCount += 1;
        entry = log({ rule: h.label, group: h.groupCode, action: stop ? ACTION.stop : ACTION.close, detail: h.detail });
      }
      if (stop) {
        state.status = 'stopped';
        state.runtime = { ...state.runtime, stopDayKey: r.values.dayKey };
      }
      state.cooldowns = { ...state.cooldowns, [h.key]: now };
      if (h.kind !== 'legs') lastCloseAllAt = now;
      store(true);
      const accountId = bound;
      const ep = epoch;
      ZOLT.riskCloser.closeLegs(accountId, h.legs, reporter(h, accountId, ep)).then(() => {
        if (epoch !== ep) return;
        lastCloseAt = Date.now();
        dropDayCache();
      }, (e) => global.console?.warn?.('[risk] closes failed', errorText(e)));
      if (entry) dispatch('zolt:risk-triggered', entry);
      if (stop) {
        sweepDue = true;
        changed('forced-stop');
        sweepPending(accountId);
      }
    }

    // Failed legs are logged after their last attempt; an unknown outcome is logged and followed
    // by a forced positions sync (the next tick's answer then decides).
    function reporter(h, accountId, ep) {
      const note = (rule, detail) => {
        if (epoch !== ep || bound !== accountId) return;
        const entry = log({ rule, group: h.groupCode, action: ACTION.close, detail });
        dispatch('zolt:risk-triggered', entry);
      };
      return {
        failed: (leg, error, attempts) => note(RULE.closeFailed, TEXT.closeFailed(h.label, leg, attempts, error)),
        unknown: (leg, error) => {
          note(RULE.closeUnknown, TEXT.closeUnknown(h.label, leg, error));
          tell('positions sync', () => ZOLT.positions.syncFromMt({ force: true }));
        },
      };
    }

    // On a forced stop the account's pending orders go too: listed fresh each time (a delete whose
    // outcome was open is judged by the next list), retried at later ticks until a list comes back
    // and every order on it is deleted.
    async function sweepPending(accountId) {
      if (sweeping) return;
      sweeping = true;
      try { await sweepOnce(accountId); } finally { sweeping = false; }
    }

    async function sweepOnce(accountId) {
      const mt = ZOLT.mt;
      lastSweepAt = Date.now();
      const ep = epoch;
      let reply;
      try { reply = await mt.getPendingOrders(); } catch (e) { reply = null; }
      if (epoch !== ep || bound !== accountId) return;
      const listed = isObject(reply) && reply.ok === true && (Array.isArray(reply.data) || (isObject(reply.data) && Array.isArray(reply.data.orders)) || Array.isArray(reply.orders));
      if (!listed) {
        log({ rule: ZOLT.riskRules.GUARD.label, group: 'drawdown', action: ACTION.stop, detail: TEXT.pendingUnknown });
        return;
      }
      const orders = mt.mapBridgePendingOrders(reply).filter((o) => Number(o.ticket) > 0);
      const done = [];
      const failed = [];
      for (const o of orders) {
        if (epoch !== ep || mt.getAccountId() !== accountId) return;
        let ok = false;
        let why = '';
        try {
          const res = await mt.orderDelete(o.ticket, o.symbol);
          ok = !!res && res.ok === true;
          if (!ok) why = String((res && res.error) || '删除失败');
        } catch (e) { why = errorText(e); }
        (ok ? done : failed).push(`#${o.ticket} ${o.symbol}${ok ? '' : `（${why}）`}`);
      }
      if (epoch !== ep) return;
      sweepDue = failed.length > 0;
      if (done.length) {
        const entry = log({ rule: ZOLT.riskRules.GUARD.label, group: 'drawdown', action: ACTION.stop, detail: TEXT.pendingDeleted(done.length, done.join('、')) });
        dispatch('zolt:risk-triggered', entry);
      }
      if (failed.length) log({ rule: ZOLT.riskRules.GUARD.label, group: 'drawdown', action: ACTION.stop, detail: TEXT.pendingFailed(failed.join('、')) });
      if (done.length || failed.length) tell('pending sync', () => ZOLT.positions.syncPendingFromMt());
    }

    // The page repaints its strip from getStripView when told.
    const paint = () => dispatch('zolt:risk-tick', { accountId: bound, running: !!(state && state.running), status: state ? state.status : 'normal' });

    // ---- the page's actions

    function ensureBound() {
      const id = ZOLT.mt.getAccountId();
      if (id && id !== bound) bind(id, 'account-bind');
      adoptStoredStop();
      return !!bound;
    }

    // A STOP that reached the store while this engine was bound (another window, a restore) is
    // taken over, so it is enforced, can be lifted by hand, and is never overwritten by a write of
    // the older memory.
    function adoptStoredStop() {
      if (!bound || !state || state.status === 'stopped') return;
      const stored = ZOLT.riskStore.readState(bound);
      if (!stored.ok || !stored.stored || stored.state.status !== 'stopped') return;
      state.status = 'stopped';
      state.runtime = { ...state.runtime, stopDayKey: stored.state.runtime?.stopDayKey || state.runtime.dayKey || '' };
    }

    function setRunning(on) {
      ensureBound();
      state.running = !!on;
      if (state.running) {
        state.runtime = { ...state.runtime, lastOpenCount: 0 };
        dropDayCache();
        lastTickAt = 0;
        watchFrom = Date.now();
      }
      store(true);
      changed(undefined);
      return { running: state.running, status: state.status };
    }

    function manualResume() {
      ensureBound();
      if (state.status !== 'stopped') return false;
      state.status = 'normal';
      state.runtime = { ...state.runtime, lastOpenCount: 0, stopDayKey: '' };
      sweepDue = false;
      const entry = bound ? log({ rule: RULE.manual, group: 'drawdown', action: ACTION.resume, detail: TEXT.manual }) : null;
      store(true);
      changed('manual-resume');
      if (entry) dispatch('zolt:risk-triggered', entry);
      return true;
    }

    function saveSettings(settings) {
      const saved = ZOLT.riskStore.writeSettings(settings);
      if (!saved) throw new Error(TEXT.saveFailed);
      dispatch('zolt:risk-settings-changed', { settings: saved });
      return saved;
    }

    const activeId = () => String(ZOLT.mt.getAccountId() || '');

    function clearLogs() {
      const id = bound || activeId();
      return id ? ZOLT.riskStore.clearLogs(id) : false;
    }

    // The active account's state: the engine's own when bound to it, else the stored one (null
    // when the store cannot be read).
    function activeState() {
      const id = activeId();
      if (!id) return { id, state: ZOLT.riskStore.defaultState('') };
      if (id === bound && state) {
        // A STOP in the store counts even when this memory says otherwise (fail closed), and is
        // taken over at once, so that clearing the store behind the engine's back lifts nothing.
        adoptStoredStop();
        return { id, state };
      }
      const stored = ZOLT.riskStore.readState(id);
      return stored.ok ? { id, state: stored.state } : { id, state: null };
    }

    // How long the running engine has gone without a sound look at the active account, when that
    // is longer than three of its ticks (the longer of the period now and the one of the last sound
    // tick, so a change of view alone never blocks); 0 while its view is current. An engine that
    // runs for an account it has not bound has not looked at it at all (null).
    function blindFor(id, st) {
      if (!id || !st || st.running !== true) return 0;
      if (id !== bound) return null;
      const age = Date.now() - Math.max(soundAt, watchFrom);
      return age > BLIND_TICKS * Math.max(period(), soundPeriod) ? age : 0;
    }

    function getOpenBlockInfo() {
      const { id, state: st } = activeState();
      if (!st) return ZOLT.riskRules.unknownBlock();
      const info = ZOLT.riskRules.openBlock(st, ZOLT.riskStore.readSettings(), {
        equity: id === bound ? lastEquity : NaN, platformNowMs: ZOLT.mtClock.nowMs(),
      });
      if (!info.blocked) {
        const blind = blindFor(id, st);
        if (blind !== 0) return { ...ZOLT.riskRules.blindBlock(st.status, blind), accountId: id };
      }
      return { ...info, accountId: id };
    }

    const isOpenBlocked = () => getOpenBlockInfo().blocked === true;

    function isRunning() { const { state: st } = activeState(); return !!(st && st.running); }
    function getStatus() { const { state: st } = activeState(); return st ? st.status : 'stopped'; }

    // The login digits the strip shows: the login when all digits, else the id's last part when all
    // digits, else the login's digits, else "—".
    function loginDigits(id) {
      const account = ZOLT.mt.getActiveAccount();
      const login = String(account && account.login ? account.login : '').trim();
      if (/^\d+$/.test(login)) return login;
      const tail = String(id || '').split(':').pop();
      if (/^\d+$/.test(tail)) return tail;
      const digits = login.replace(/\D/g, '');
      return digits || '—';
    }

    function getStripView() {
      const id = activeId();
      const st = id === bound && state ? state : (activeState().state || ZOLT.riskStore.defaultState(id));
      const snap = tell('snapshot', () => ZOLT.positions.getAccountSnapshot()) || null;
      const rows = tell('rows', () => ZOLT.positions.getAll()) || [];
      const ev = id === bound ? lastEval : null;
      const openResult = rows.length ? rows.reduce((s, p) => s + (Number(p.profit) || 0) + (Number(p.swap) || 0), 0) : (ev ? ev.openResult : 0);
      const stats = dayCache && dayCache.accountId === id ? dayCache.stats : null;
      return {
        accountId: id,
        login: id ? loginDigits(id) : '—',
        balance: snap ? snap.balance : ev ? ev.balance : null,
        equity: snap ? snap.equity : ev ? ev.equity : null,
        dayNet: stats ? Math.round((stats.result + openResult) * 100) / 100 : null,
        dayTrades: stats ? stats.trades : null,
        openCount: rows.length || (ev ? ev.openCount : 0),
        openLots: rows.length ? Math.round(rows.reduce((s, p) => s + (Number(p.volume) || 0), 0) * 1000) / 1000 : (ev ? ev.openLots : 0),
        triggerCount: st.triggerCount,
        running: st.running,
        status: st.status,
        equityProtectActive: st.runtime.equityProtectActive,
      };
    }

    // The day statistics for the page: fetched when older than 60 s and the bridge is neither
    // heavy nor logging in; the platform day only, never a local guess.
    async function refreshDayStats() {
      const mt = ZOLT.mt;
      const now = ZOLT.mtClock.nowMs();
      if (!mt.isConnected() || mt.isLoginInFlight() || mt.isBridgeHeavy() || now === null) return dayCache ? dayCache.stats : null;
      ensureBound();
      const stats = await dayStats(ZOLT.riskDay.dayKeyOf(now), now);
      return stats || (dayCache ? dayCache.stats : null);
    }

    // ---- start

    function start() {
      tell('migrate', () => ZOLT.riskStore.migrate());
      bind(activeId(), 'boot');
      global.addEventListener('zolt:mt-login', (ev) => {
        const account = ev && ev.detail && ev.detail.account;
        bind(account && account.accountId ? account.accountId : activeId(), 'login');
      });
      global.addEventListener('zolt:mt-logout', () => bind('', 'logout'));
      heartbeat = ZOLT.riskHeartbeat.start(MS.beat, onBeat);
    }

    // Started once the document's scripts have all run (the page's neighbours exist by then).
    const doc = global.document;
    if (doc && doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', start, { once: true });
    else if (doc) global.setTimeout(start, 0);

    return Object.freeze({
      render: () => ZOLT.riskPage.render(),
      hasPassword: () => !!ZOLT.riskAuth.hasPassword(),
      isRunning, getStatus, isOpenBlocked, getOpenBlockInfo,
      getSettings: () => ZOLT.riskStore.readSettings(),
      getRuleDefs: () => ZOLT.riskRules.getRuleDefs(),
      getLogs: () => { const id = activeId(); return id ? ZOLT.riskStore.getLogs(id) : []; },
      setRunning, manualResume, saveSettings, clearLogs, getStripView, refreshDayStats,
      getBoundAccountId: () => bound,
      // For diagnosis and tests: run one tick now, the last skipped tick's reason, the heartbeat's source.
      tickNow: () => tick(),
      lastSkip: () => (lastFailure ? { ...lastFailure } : null),
      heartbeatSource: () => (heartbeat ? heartbeat.source : ''),
      lastCloseAt: () => lastCloseAt,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
