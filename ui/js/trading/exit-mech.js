// ui/js/trading/exit-mech.js: ZOLT.exitMech, the conditional exit engine of the main window. It keeps
// the rules and its state per account, evaluates the positions (merged over 400 ms) and carries out
// what ZOLT.exitMechLogic decides: one action run at a time, each ticket closed at most once until
// the broker answers, and only what the broker confirmed is reported as done.
(function (root) {
  'use strict';
  root.ZOLT.define('exitMech', ['exitMechLogic', 'exitMechWindow', 'mt', 'positions', 'priceSpec', 'exitLog', 'history', 'orderHold'], (ZOLT, global) => {
    const RULES_KEY = 'zolt_exit_mech_v1';
    const STATE_KEY = 'zolt_exit_mech_state_v1';
    const MERGE_MS = 400;
    const ATTEMPTS = 3;
    const RETRY_MS = 1000;
    const CLOSE_COMMENT = 'ZOLT_EXIT';
    const TEXT = Object.freeze({
      failed: (m) => `[条件出场] 动作失败: ${m}`,
      refused: (what, m, n) => `[条件出场] ${what} 失败（已尝试 ${n} 次）: ${m}`,
      unknown: (what, m) => `[条件出场] ${what} 结果未知: ${m} → 不再重发，正在同步持仓`,
      closeAllSplit: '[条件出场] 全部平仓被拒绝，余下的持仓按单逐笔平仓（不触及之后新开的订单）',
    });

    const L = () => ZOLT.exitMechLogic;
    const errorText = (e) => (typeof e === 'string' ? e : (e && (e.message || e.error)) || String(e || ''));
    const sleep = (ms) => new Promise((resolve) => global.setTimeout(resolve, ms));
    const store = () => { try { return global.localStorage || null; } catch (e) { return null; } };
    const suffix = (account) => String(account || '') || 'common';

    // Rules and state belong to the account they were loaded for; `loadedFor` is that account
    // ('' for none) and nothing is evaluated while it differs from the active one.
    let loadedFor = null;
    let rules = L().mergeRules(null);
    let state = L().emptyState();
    // ticket -> {s: 'sending' | 'done' | 'unknown', since}: a close is in flight; or it was confirmed
    // and the ticket is still listed (an answer older than the close); or its outcome is open until a
    // positions answer given after it. Such tickets are never decided on again meanwhile.
    const closing = new Map();
    const hold = (t, s) => closing.set(Number(t), { s, since: Date.now() });
    let renderedAt = 0;
    let busy = false;
    let again = false;
    let timer = null;

    function readJson(key) {
      const s = store();
      if (!s) return null;
      try { return JSON.parse(s.getItem(key) || 'null'); } catch (e) { return null; }
    }
    function writeJson(key, value) {
      const s = store();
      if (s) ZOLT.attempt('exitMech', 'store', () => s.setItem(key, JSON.stringify(value)));
    }

    const activeAccount = () => String(ZOLT.mt.getAccountId() || '');

    function load(account) {
      loadedFor = String(account || '');
      rules = L().mergeRules(readJson(`${RULES_KEY}_${suffix(loadedFor)}`));
      state = L().mergeState(readJson(`${STATE_KEY}_${suffix(loadedFor)}`));
      closing.clear();
      armedChanged();
    }
    const saveRules = () => writeJson(`${RULES_KEY}_${suffix(loadedFor)}`, rules);
    const saveState = () => writeJson(`${STATE_KEY}_${suffix(loadedFor)}`, state);

    const ensureLoaded = () => { if (loadedFor !== activeAccount()) load(activeAccount()); };
    const onCount = () => L().rulesOn(rules).length;

    function armedChanged() {
      ZOLT.attempt('exitMech', 'watch', () => ZOLT.positions.watch('exitMech', onCount() > 0));
      ZOLT.attempt('exitMech', 'paint', () => ZOLT.exitMechWindow.paint());
    }

    // ---- evaluation

    function schedule() {
      if (timer) return;
      timer = global.setTimeout(() => { timer = null; evaluate(); }, MERGE_MS);
    }

    const digitsOf = (symbol) => { try { return ZOLT.priceSpec.priceDigits(symbol, 0); } catch (e) { return undefined; } };
    const pipOf = (symbol) => { let v = 0; try { v = Number(ZOLT.positions.getPipSize(symbol)) || 0; } catch (e) { v = 0; } return v > 0 ? v : 0.0001; };

    function evaluate() {
      if (global.__ZOLT_POPOUT__) return;
      if (!ZOLT.mt.isConnected()) return;
      ensureLoaded();
      if (!onCount()) return;
      // Before the account's first positions answer the book reads empty, and an empty book ends
      // every stored high and lock: a restart would forget the trail it was watching.
      if (!ZOLT.positions.hasAnswer()) return;
      // Actions wait for the run in progress; one evaluation follows it.
      if (busy) { again = true; return; }
      const all = ZOLT.positions.getAll();
      const open = new Set(all.map((p) => Number(p.ticket)));
      for (const [t, h] of closing) {
        if (h.s === 'done' && !open.has(t)) closing.delete(t);
        else if (h.s === 'unknown' && renderedAt > h.since) closing.delete(t);
      }
      const positions = all.filter((p) => !closing.has(Number(p.ticket)));
      const d = L().decide(positions, rules, state, pipOf, digitsOf);
      // A ticket being closed is still open: its spent lock and highs are kept should the close fail.
      const kept = d.state;
      for (const t of closing.keys()) {
        if (!open.has(t)) continue;
        if (state.guard.includes(t) && !kept.guard.includes(t)) kept.guard.push(t);
        for (const key of ['trailHigh', 'engineSL']) if (String(t) in state[key]) kept[key][String(t)] = state[key][String(t)];
      }
      state = kept;
      for (const line of d.notes) ZOLT.exitLog.log(line);
      saveState();
      if (d.closeAll || d.closes.length || d.modifies.length) run(d, positions);
      ZOLT.attempt('exitMech', 'paint', () => ZOLT.exitMechWindow.paint());
    }

    // ---- carrying out

    // One call with retries while the broker refuses. → {outcome: 'ok'|'refused'|'unknown', reply, error}.
    // A thrown error that is not an unknown outcome counts as a refusal; thrown by the last try it ends the run.
    async function call(account, send) {
      let last = null;
      for (let n = 1; n <= ATTEMPTS; n++) {
        if (activeAccount() !== account) return { outcome: 'abandoned', error: '账户已切换' };
        try {
          const reply = await send();
          if (reply && reply.ok === true) return { outcome: 'ok', reply };
          const error = String((reply && (reply.error || reply.message)) || '回复无法识别');
          if (!reply || reply.ok !== false || ZOLT.orderHold.isUnknownOutcome(error)) return { outcome: 'unknown', error };
          last = { outcome: 'refused', error, reply };
        } catch (e) {
          const error = errorText(e);
          if (ZOLT.orderHold.isUnknownOutcome(e) || ZOLT.orderHold.isUnknownOutcome(error)) return { outcome: 'unknown', error };
          last = { outcome: 'refused', error, thrown: n === ATTEMPTS };
        }
        if (n < ATTEMPTS) await sleep(RETRY_MS);
      }
      return last;
    }

    function noteClosed(p) { ZOLT.attempt('exitMech', 'history', () => ZOLT.history.noteClosed(p)); }

    // After an unknown outcome: a fresh positions answer says which tickets are gone; the rest are
    // released to be judged again on what the broker now shows.
    async function settle(tickets) {
      for (const t of tickets) hold(t, 'unknown');
      let synced = false;
      try { synced = await ZOLT.positions.syncFromMt({ force: true }); } catch (e) { synced = false; }
      // Without an answer the tickets stay held until the next positions answer is drawn.
      if (synced) for (const t of tickets) closing.delete(t);
    }

    async function closeOne(account, p, line) {
      const t = Number(p.ticket);
      if (line) ZOLT.exitLog.log(line);
      const r = await call(account, () => ZOLT.mt.orderClose({
        ticket: t, symbol: p.symbol, volume: p.volume, side: p.type, price: Number(p.currentPrice) > 0 ? Number(p.currentPrice) : null, comment: CLOSE_COMMENT,
      }));
      if (r.outcome === 'ok') { hold(t, 'done'); noteClosed(p); return r; }
      if (r.outcome === 'unknown') { ZOLT.exitLog.warn(TEXT.unknown(`平仓 #${t}`, r.error)); await settle([t]); return r; }
      closing.delete(t);
      if (r.outcome === 'refused') ZOLT.exitLog.error(TEXT.refused(`平仓 #${t}`, r.error, ATTEMPTS));
      return r;
    }

    async function closeAll(account, d, book) {
      const tickets = book.map((p) => Number(p.ticket));
      for (const t of tickets) hold(t, 'sending');
      ZOLT.exitLog.log(d.closeAll.line);
      let r;
      try { r = await ZOLT.mt.orderCloseAll({}); } catch (e) { r = { __thrown: e }; }
      const error = r && r.__thrown ? errorText(r.__thrown) : String((r && (r.error || r.message)) || '回复无法识别');
      if (r && r.ok === true) {
        for (const t of tickets) hold(t, 'done');
        for (const p of book) noteClosed(p);
        state.sumHigh = null;
        return;
      }
      const thrownUnknown = r && r.__thrown && ZOLT.orderHold.isUnknownOutcome(r.__thrown);
      if (!r || (!r.__thrown && r.ok !== false) || thrownUnknown || ZOLT.orderHold.isUnknownOutcome(error)) {
        ZOLT.exitLog.warn(TEXT.unknown('全部平仓', error));
        await settle(tickets);
        return;
      }
      // Refused: a second close-all could hit positions opened since the decision, so what is left
      // of the decided book is closed ticket by ticket.
      ZOLT.exitLog.warn(`${TEXT.closeAllSplit}: ${error}`);
      let synced = false;
      try { synced = await ZOLT.positions.syncFromMt({ force: true }); } catch (e) { synced = false; }
      const still = new Map(ZOLT.positions.getAll().map((p) => [Number(p.ticket), p]));
      for (const p of book) {
        const t = Number(p.ticket);
        if (synced && !still.has(t)) { closing.delete(t); continue; }
        const r2 = await closeOne(account, still.get(t) || p, null);
        if (r2.thrown) throw new Error(r2.error);
        if (r2.outcome === 'abandoned') return;
      }
      if (book.every((p) => (closing.get(Number(p.ticket)) || {}).s === 'done')) state.sumHigh = null;
    }

    async function modifyOne(account, m) {
      const p = m.position;
      const t = Number(p.ticket);
      ZOLT.exitLog.log(m.line);
      const r = await call(account, () => ZOLT.mt.orderModify({
        ticket: t, symbol: p.symbol, volume: p.volume, side: p.type, price: p.openPrice, sl: m.sl, tp: Number(p.tp) > 0 ? Number(p.tp) : 0,
      }));
      if (r.outcome === 'ok' && activeAccount() === account) {
        // A lock is spent only once the broker has taken the stop; a refusal leaves it for the next evaluation.
        state.engineSL[String(t)] = m.sl;
        if (m.lock && !state.guard.includes(t)) state.guard.push(t);
        ZOLT.attempt('exitMech', 'patch', () => ZOLT.positions.patchPosition(t, { sl: m.sl }));
      } else if (r.outcome === 'unknown') {
        ZOLT.exitLog.warn(TEXT.unknown(`修改止损 #${t}`, r.error));
        try { await ZOLT.positions.syncFromMt({ force: true }); } catch (e) { /* the next poll tells */ }
      } else if (r.outcome === 'refused') ZOLT.exitLog.error(TEXT.refused(`修改止损 #${t}`, r.error, ATTEMPTS));
      return r;
    }

    async function run(d, book) {
      busy = true;
      const account = activeAccount();
      try {
        if (d.closeAll) await closeAll(account, d, book);
        else {
          for (const c of d.closes) hold(c.position.ticket, 'sending');
          for (const c of d.closes) {
            const r = await closeOne(account, c.position, c.line);
            if (r.thrown) throw new Error(r.error);
            if (r.outcome === 'abandoned') return;
          }
          for (const m of d.modifies) {
            const r = await modifyOne(account, m);
            if (r.thrown) throw new Error(r.error);
            if (r.outcome === 'abandoned') return;
          }
        }
      } catch (e) {
        ZOLT.exitLog.warn(TEXT.failed(errorText(e)));
      } finally {
        for (const [t, h] of closing) if (h.s === 'sending') closing.delete(t);
        // The state goes to the account it was evaluated for; after a switch it is not carried over.
        if (account === loadedFor) saveState();
        busy = false;
        if (again) { again = false; schedule(); }
      }
    }

    // ---- rules, as the window changes them

    function setSwitch(onKey, value) {
      ensureLoaded();
      const rule = L().RULES.find((r) => r.on === onKey);
      if (!rule || rules[onKey] === !!value) return false;
      rules = { ...rules, [onKey]: !!value };
      saveRules();
      ZOLT.exitLog.log(L().configSwitchLine(rules, rule));
      armedChanged();
      schedule();
      return true;
    }

    // → {ok, value} or {ok:false, error}; a refused value leaves the rule as it stands.
    function setValue(key, raw) {
      ensureLoaded();
      const checked = L().checkValue(rules, key, raw);
      if (!checked.ok) return checked;
      const rule = L().RULES.find((r) => r.fields.some(([k]) => k === key));
      const old = rules[key];
      if (old !== checked.value) {
        rules = { ...rules, [key]: checked.value };
        saveRules();
        ZOLT.exitLog.log(L().configValueLine(rule, key, old, checked.value));
        schedule();
      }
      return checked;
    }

    function entryPoints() {
      ensureLoaded();
      return { sl: rules.slOn ? rules.slPts : null, tp: rules.tpOn ? rules.tpPts : null };
    }

    function start() {
      load(activeAccount());
      ZOLT.exitLog.log(L().readyLine(rules));
      global.addEventListener('zolt:positions-rendered', () => { renderedAt = Date.now(); schedule(); });
      global.addEventListener('zolt:quote-updated', schedule);
      // Rules and state are those of the account now active: reloaded before anything is evaluated.
      global.addEventListener('zolt:mt-login', (e) => { const a = e && e.detail && e.detail.account; load(a && a.accountId ? a.accountId : activeAccount()); schedule(); });
      global.addEventListener('zolt:mt-logout', () => load(''));
    }
    if (!global.__ZOLT_POPOUT__) ZOLT.whenParsed(start);

    return Object.freeze({
      open: () => ZOLT.exitMechWindow.open(),
      close: () => ZOLT.exitMechWindow.close(),
      toggle: () => ZOLT.exitMechWindow.toggle(),
      isOpen: () => ZOLT.exitMechWindow.isOpen(),
      refresh: () => { ZOLT.attempt('exitMech', 'paint', () => ZOLT.exitMechWindow.paint()); evaluate(); },
      entryPoints,
      getRules: () => { ensureLoaded(); return { ...rules }; },
      getState: () => JSON.parse(JSON.stringify(state)),
      rulesOnCount: () => { ensureLoaded(); return onCount(); },
      setSwitch, setValue,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
