// ui/js/trading/positions.js: ZOLT.positions, the account's open positions, pending orders, fund
// records and snapshot on the web side, kept current from polls, pushes and quotes, the close of
// one position and the pending-order cancel of the interface; the actions over many positions
// (bulk closes, reduces, stop changes) are ZOLT.positionsBulk's, over these rows. Each of those
// acts once per intent and reports only what the broker confirmed; an unknown outcome is said as
// such and followed by a forced sync. The drawer's DOM is ZOLT.positionsView's.
(function (root) {
  'use strict';
  root.ZOLT.define('positions', [
    'mt', 'pushHub', 'priceSpec', 'positionsLogic', 'positionsView', 'positionsBulk', 'platformTime', 'activity', 'fields', 'orderHold',
  ], (ZOLT, global) => {
    const POLL_VIEWS = new Set(['chart', 'account', 'positions']);
    const MS = Object.freeze({
      poll: 500, quotes: 300, hold: 1000, render: 100, readyApply: 60,
      // An empty answer after a non-empty one is asked again before anything counts as closed.
      glitchConfirm: 1500,
    });
    const QUOTE_MAX = 24;
    const LOCAL_TICKET_BASE = 100280000;
    const TEXT = Object.freeze({
      closing: (t) => `正在平仓 #${t}…`,
      closed: (t) => `已平仓 #${t}`,
      closeFailed: (m) => `平仓失败: ${m}`,
      closeUnknown: (t) => `平仓 #${t} 结果未知，正在同步持仓确认`,
      unknown: '结果未知',
      localRemoved: '本地已移除（未连接账户）',
      notConnected: '未连接，无法平仓',
      busy: '正在处理上一笔操作，请稍候',
      cancelled: (t) => `已撤销挂单 #${t}`,
      cancelFailed: '撤销失败',
      closeFailedDefault: 'Close failed',
    });

    const L = () => ZOLT.positionsLogic;
    const V = () => ZOLT.positionsView;
    const later = (name) => ZOLT[name] || null;
    const tell = (label, fn) => ZOLT.attempt('positions', label, fn);
    const dispatch = (name, detail) => global.dispatchEvent(new global.CustomEvent(name, { detail }));
    const errorText = (e) => (typeof e === 'string' ? e : (e && e.message) || String(e || ''));
    const isUnknown = (e) => ZOLT.orderHold.isUnknownOutcome(errorText(e));
    const copy = (r) => ({ ...r });
    const fin = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

    let positions = [];            // displayed (optimistic removals change it)
    let confirmed = [];            // the last bridge answer: it alone decides what has gone
    let answered = false;          // a positions answer of this account has been applied
    let pending = [];
    let funds = [];
    let snapshot = null;
    let epoch = 0;                 // advances at every account change: older answers are dropped
    let owner = '';                // the account the lists belong to
    let tick = 0;
    let asked = 0;                 // positions requests and pushes, numbered as they start
    let appliedSeq = 0;            // the newest of them applied so far
    let polling = false;
    let quoteBusy = false;
    let renderTimer = null;
    let glitchTimer = null;
    const rates = new Map();       // symbol base -> account money per lot per 1.0 of price
    const anchors = new Map();     // ticket -> {price, profit}: the last confirmed figures
    const closing = new Map();     // ticket -> {message, ownReply} of a close in flight
    const goneInFlight = new Map(); // ticket -> row the list dropped while its own close awaited the reply
    const exited = new Map();      // ticket -> time its zolt:trade-exit went out (once per ticket)
    const seenClosed = new Map();  // ticket -> time a close made elsewhere reached the trade log
    const cancelling = new Set();
    const armed = new Set();       // engines watching positions (polling then runs in every view)

    // ---- account scope

    const accountNow = () => ZOLT.mt.getAccountId();
    const scope = () => ({ accountId: accountNow(), epoch, seq: ++asked });
    const inScope = (c) => !c || (c.epoch === epoch && c.accountId === accountNow() && ZOLT.mt.isConnected());

    function forget() {
      positions = [];
      confirmed = [];
      answered = false;
      pending = [];
      funds = [];
      snapshot = null;
      rates.clear();
      anchors.clear();
      closing.clear();
      goneInFlight.clear();
      exited.clear();
      seenClosed.clear();
      B().forgetTerms();
      if (glitchTimer) clearTimeout(glitchTimer);
      glitchTimer = null;
    }

    function switchTo(accountId) {
      epoch += 1;
      owner = accountId || '';
      forget();
    }

    const hidden = () => {
      const doc = global.document;
      return !!(doc && (doc.hidden || doc.visibilityState === 'hidden'));
    };
    const viewAllows = () => armed.size > 0 || POLL_VIEWS.has(ZOLT.activity.getActive());

    // ---- rendering (coalesced) and the summary

    function scheduleRender() {
      if (renderTimer) return;
      renderTimer = setTimeout(() => { renderTimer = null; renderNow(); }, MS.render);
    }

    function meta() {
      const now = ZOLT.platformTime.getNow();
      return {
        nowMs: now ? now.nowMs : null, closing: new Set(closing.keys()), connected: ZOLT.mt.isConnected(),
        pendingCount: pending.length, positionCount: positions.length,
      };
    }

    function renderNow() {
      if (renderTimer) { clearTimeout(renderTimer); renderTimer = null; }
      tell('render', () => V().renderPositions(positions.map(copy), meta()));
      refreshSummary();
      const overlays = later('overlays');
      if (overlays) {
        if (typeof overlays.updateBigPnl === 'function') tell('big P/L', () => overlays.updateBigPnl());
        if (typeof overlays.updateBigEquity === 'function') tell('big equity', () => overlays.updateBigEquity());
      }
      const book = later('positionsBook');
      if (book && typeof book.render === 'function') tell('positions book', () => book.render());
      dispatch('zolt:positions-rendered', null);
    }

    function refreshSummary() {
      const s = L().summary({ snapshot, positions, connected: ZOLT.mt.isConnected() });
      tell('summary', () => V().paintSummary(s, { positions: positions.length, pending: pending.length }));
      dispatch('zolt:account-summary', { equity: s.equity, totalProfit: s.totalProfit, balance: s.balance });
      return s;
    }

    const toast = (text) => tell('toast', () => V().toast(text));

    // ---- closes made elsewhere and our own, told once

    function noteHistory(row) {
      const history = later('history');
      if (history && typeof history.noteClosed === 'function') tell('history', () => history.noteClosed(copy(row)));
    }

    function exitOnce(row, message) {
      if (exited.has(row.ticket)) return false;
      exited.set(row.ticket, Date.now());
      dispatch('zolt:trade-exit', {
        ticket: row.ticket, symbol: row.symbol, side: row.type, volume: row.volume,
        price: fin(row.currentPrice) || fin(row.openPrice), source: 'Positions', message,
      });
      return true;
    }

    // A confirmed answer no longer lists the row: a close this module has in flight is told as
    // ours, any other (a stop, another terminal, an engine) goes to the trade log; the history
    // hears of each ticket once (a close told here was noted when the broker confirmed it).
    function seeGone(row) {
      if (exited.has(row.ticket) || seenClosed.has(row.ticket)) return;
      const own = closing.get(row.ticket);
      // A close waiting for its own reply tells it with the broker's figures (a position push
      // can overtake the reply); what the reply leaves untold is settled when it arrives.
      if (own && own.ownReply) { goneInFlight.set(row.ticket, row); return; }
      noteHistory(row);
      if (own) { exitOnce(row, own.message); return; }
      seenClosed.set(row.ticket, Date.now());
      const log = later('tradeLog');
      if (log && typeof log.exit === 'function') {
        tell('trade log', () => log.exit({
          side: row.type, source: 'Broker', symbol: row.symbol, volume: row.volume,
          price: fin(row.currentPrice) || fin(row.openPrice), ticket: String(row.ticket),
          message: `已平仓 #${row.ticket} ${row.symbol} ${row.volume}（以服务器持仓为准）`,
          data: { profit: row.profit, swap: row.swap, commission: row.commission ?? 0 },
        }));
      }
    }

    // ---- applying answers

    const expected = (ticket) => closing.has(ticket) || exited.has(ticket);

    function learn(rows) {
      for (const row of rows) {
        const base = L().baseOf(row.symbol);
        const rate = L().learnRate(row, anchors.get(row.ticket) || null, rates.get(base));
        if (rate) rates.set(base, rate);
        anchors.set(row.ticket, { price: row.currentPrice, profit: row.profit });
      }
    }

    function subscribeSymbols() {
      const names = [...new Set([...positions, ...pending].map((r) => r.symbol).filter(Boolean))];
      if (names.length) tell('push subscribe', () => ZOLT.pushHub.subscribe(names));
    }

    function confirmEmptySoon(c) {
      if (glitchTimer) return;
      glitchTimer = setTimeout(() => {
        glitchTimer = null;
        if (!inScope(c)) return;
        const again = scope();
        Promise.resolve().then(() => ZOLT.mt.getPositions({ force: true }))
          .then((reply) => applyPositions(reply, again, { confirmEmpty: true }), () => null);
      }, MS.glitchConfirm);
    }

    // Polls and pushes share this. Returns what happened: "stale", "refused", "held", "applied".
    function applyPositions(reply, c, opts = {}) {
      if (!inScope(c)) return 'stale';
      // An answer to a request older than one already applied (a push came in meanwhile) would
      // miss the newest orders and take them for closed.
      if (c && c.seq < appliedSeq) return 'stale';
      if (!reply || reply.ok !== true) { refreshSummary(); return 'refused'; }
      tell('clock', () => ZOLT.platformTime.syncFromAccount(reply));
      const commission = L().commissions(reply);
      const rows = ZOLT.mt.mapBridgePositions(reply).map((r) => ({ ...r, commission: commission.get(r.ticket) ?? 0 }));
      // A bridge glitch can answer "ok, nothing": the positions stay as they are until a second
      // answer says the same, and nothing is noted as closed meanwhile.
      if (!rows.length && confirmed.some((r) => !expected(r.ticket)) && !opts.confirmEmpty) {
        confirmEmptySoon(c);
        return 'held';
      }
      if (glitchTimer) { clearTimeout(glitchTimer); glitchTimer = null; }
      if (c) appliedSeq = c.seq;
      learn(rows);
      const open = new Set(rows.map((r) => r.ticket));
      const shown = new Map(positions.map((r) => [r.ticket, r]));
      const gone = confirmed.filter((r) => !open.has(r.ticket)).map((r) => shown.get(r.ticket) || r);
      confirmed = rows.map(copy);
      positions = rows.map(copy);
      answered = true;
      for (const row of gone) {
        anchors.delete(row.ticket);
        seeGone(row);
      }
      const history = later('history');
      if (history && typeof history.dropPendingStillOpen === 'function') tell('history open', () => history.dropPendingStillOpen(new Set(open)));
      subscribeSymbols();
      scheduleRender();
      return 'applied';
    }

    function applyQuote(q) {
      if (!q || typeof q !== 'object') return 0;
      const { pickText } = ZOLT.fields;
      const symbol = pickText(q, ['symbol', 'Symbol', 'resolved', 'Resolved'], '');
      if (!symbol) return 0;
      let changed = 0;
      const moved = [];
      for (const row of positions) {
        if (!L().sameSymbol(row.symbol, symbol)) continue;
        const update = L().liveUpdate(row, L().markFor(row.type, q), anchors.get(row.ticket), rates.get(L().baseOf(row.symbol)));
        if (!update) continue;
        Object.assign(row, update);
        moved.push(copy(row));
        changed += 1;
      }
      if (changed) {
        const painted = tell('live paint', () => V().paintLive(moved, meta()));
        if (painted === false) scheduleRender();
        refreshSummary();
      }
      return changed;
    }

    function applyCachedQuotes() {
      let n = 0;
      for (const s of new Set(positions.map((r) => r.symbol))) {
        const q = ZOLT.pushHub.lastQuote(s);
        if (q) n += applyQuote(q);
      }
      return n;
    }

    // ---- refreshing from the bridge

    async function syncPending(c) {
      let reply = null;
      try { reply = await ZOLT.mt.getPendingOrders(); } catch (e) { return false; }
      if (!inScope(c) || !reply || reply.ok !== true) return false;
      pending = ZOLT.mt.mapBridgePendingOrders(reply);
      tell('pending', () => V().renderPending(pending.map(copy), meta()));
      subscribeSymbols();
      refreshSummary();
      dispatch('zolt:positions-rendered', null);
      return true;
    }

    const syncPendingFromMt = () => (ZOLT.mt.isConnected() ? syncPending(scope()) : Promise.resolve(false));

    async function syncAccountFromMt(includeCashflow = false, opts = {}) {
      if (!ZOLT.mt.isConnected()) { refreshSummary(); return null; }
      const c = opts.scope || scope();
      let reply = null;
      try { reply = await ZOLT.mt.getAccountInfo(!!includeCashflow, { force: !!opts.force }); } catch (e) { reply = null; }
      if (!inScope(c)) return null;
      if (reply && reply.ok === true) {
        const snap = L().snapshotFrom(reply);
        if (snap) snapshot = snap;
        tell('clock', () => ZOLT.platformTime.syncFromAccount(reply));
        if (includeCashflow) {
          funds = ZOLT.mt.mapCashflowRecords(reply);
          tell('funds', () => V().renderFunds(funds.map(copy), snapshot ? { ...snapshot } : null));
        }
      }
      refreshSummary();
      return snapshot ? { ...snapshot } : null;
    }

    async function syncFromMt(opts = {}) {
      const mt = ZOLT.mt;
      if (!mt.isConnected()) return false;
      const force = !!(opts && opts.force);
      if (!force && (mt.isLoginInFlight() || !viewAllows() || mt.isBridgeHeavy())) return false;
      const c = scope();
      let reply = null;
      // A forced fetch passes the client's cool-down and in-flight sharing: it must see an order
      // placed or closed a moment ago.
      try { reply = await mt.getPositions({ force }); } catch (e) { reply = null; }
      if (reply) applyPositions(reply, c);
      if (!inScope(c)) return false;
      await syncPending(c);
      if (!ZOLT.platformTime.getNow()) await ZOLT.platformTime.pullFromMt();
      if (!inScope(c)) return false;
      await syncAccountFromMt(false, { scope: c });
      return true;
    }

    async function pollPositions() {
      const c = scope();
      let reply = null;
      try { reply = await ZOLT.mt.getPositions(); } catch (e) { return; }
      applyPositions(reply, c);
    }

    function pollTick() {
      const mt = ZOLT.mt;
      const watching = armed.size > 0;
      if (!mt.isConnected() || mt.isLoginInFlight() || mt.isBridgeHeavy()) return;
      if (hidden() && !watching) return;
      if (ZOLT.pushHub.isPosFresh()) return;
      if (!viewAllows()) return;
      tick += 1;
      const plan = L().pollPlan(tick, mt.getPlatform());
      if (!plan.positions || polling) return;
      polling = true;
      (plan.full ? syncFromMt() : pollPositions()).catch(() => null).then(() => { polling = false; });
    }

    function quoteTick() {
      const mt = ZOLT.mt;
      if (quoteBusy || !mt.isConnected() || mt.isLoginInFlight()) return;
      const book = later('positionsBook');
      const bookOpen = !!(book && typeof book.isOpen === 'function' && tell('book open', () => book.isOpen()));
      if (!V().isDrawerOpen() && !bookOpen) return;
      const symbols = [...new Set(positions.map((r) => r.symbol).filter(Boolean))].slice(0, QUOTE_MAX);
      if (!symbols.length) return;
      quoteBusy = true;
      const c = scope();
      Promise.resolve().then(() => mt.getSymbolQuotes(symbols)).then((reply) => {
        if (!inScope(c) || !reply || reply.ok !== true) return;
        const d = reply.data || {};
        for (const q of Array.isArray(d.quotes) ? d.quotes : Array.isArray(d.Quotes) ? d.Quotes : []) applyQuote(q);
      }, () => null).then(() => { quoteBusy = false; });
    }

    // ---- closing one position

    const findRow = (ticket) => positions.find((r) => Number(r.ticket) === Number(ticket)) || null;
    const removeRow = (ticket) => { positions = positions.filter((r) => Number(r.ticket) !== Number(ticket)); };

    function replyError(reply, fallback) {
      return (reply && (reply.error || reply.message)) || fallback;
    }

    // The row as the broker closed it: its close price and booked money when the reply states them.
    function asClosed(row, reply) {
      const d = reply && reply.data && typeof reply.data === 'object' ? reply.data : {};
      const { num } = ZOLT.fields;
      return {
        ...row,
        currentPrice: num(d.price, 0) > 0 ? num(d.price, 0) : row.currentPrice,
        profit: d.profit !== undefined ? num(d.profit, row.profit) : row.profit,
        swap: d.swap !== undefined ? num(d.swap, row.swap) : row.swap,
        commission: d.commission !== undefined ? num(d.commission, 0) : (row.commission ?? 0),
      };
    }

    // One close at the broker; resolves {ok, error, unknown}. The row is taken out of the table
    // only after the broker's ok, and told once.
    async function closeAtBroker(row, message, orderExtra = {}) {
      closing.set(row.ticket, { message, ownReply: true });
      scheduleRender();
      try {
        const reply = await ZOLT.mt.orderClose({
          ticket: row.ticket, symbol: row.symbol, volume: row.volume, side: row.type, ...orderExtra,
        });
        if (!reply || reply.ok !== true) {
          const error = replyError(reply, TEXT.closeFailedDefault);
          return isUnknown(error) ? { ok: false, error, unknown: true } : { ok: false, error };
        }
        const closed = asClosed(row, reply);
        noteHistory(closed);
        removeRow(row.ticket);
        exitOnce(closed, message);
        return { ok: true };
      } catch (e) {
        return { ok: false, error: errorText(e) || TEXT.closeFailedDefault, unknown: isUnknown(e) };
      } finally {
        closing.delete(row.ticket);
        settleGone(row.ticket);
      }
    }

    // The list dropped the ticket while its close awaited a reply that told nothing (a refusal,
    // an unknown outcome): the broker's list decides, as for any close made elsewhere.
    function settleGone(ticket) {
      const gone = goneInFlight.get(ticket);
      goneInFlight.delete(ticket);
      if (gone) seeGone(gone);
    }

    const sync = () => syncFromMt({ force: true }).catch(() => false);

    async function closePosition(ticket) {
      const row = findRow(ticket);
      if (!row) return { ok: false, error: `未找到持仓 #${ticket}` };
      if (!ZOLT.mt.isConnected()) {
        // Only a row this page made while no account was connected can go without a broker.
        if (!row.local) { toast(TEXT.notConnected); return { ok: false, error: TEXT.notConnected }; }
        removeRow(row.ticket);
        exitOnce(row, `平仓 #${row.ticket} ${row.symbol} ${row.volume}`);
        toast(TEXT.localRemoved);
        scheduleRender();
        return { ok: true, local: true };
      }
      if (closing.has(row.ticket) || exited.has(row.ticket)) return { ok: false, error: TEXT.busy, busy: true };
      toast(TEXT.closing(row.ticket));
      const result = await closeAtBroker(row, `平仓 #${row.ticket} ${row.symbol} ${row.volume}`, {
        price: fin(row.currentPrice) || fin(row.openPrice), comment: 'ZOLT_CLOSE',
      });
      if (result.ok) toast(TEXT.closed(row.ticket));
      else if (result.unknown) toast(TEXT.closeUnknown(row.ticket));
      else toast(TEXT.closeFailed(result.error));
      scheduleRender();
      await sync();
      return result.unknown ? { ...result, error: `${TEXT.unknown}: ${result.error}` } : result;
    }

    // ---- actions over many positions (ZOLT.positionsBulk, handed these rows at its first use)

    let bulkAttached = false;
    function B() {
      if (!bulkAttached) {
        ZOLT.positionsBulk.attach(Object.freeze({
          rows: () => positions, findRow, removeRow, closing, exited, goneInFlight, closeAtBroker, exitOnce, settleGone,
          sync, scheduleRender, toast, getPipSize, accountNow,
        }));
        bulkAttached = true;
      }
      return ZOLT.positionsBulk;
    }
    const closeFiltered = (filter) => B().closeFiltered(filter);
    const closeAllOrdersAsync = () => B().closeAllOrdersAsync();
    const reduceFiltered = (filter, fraction) => B().reduceFiltered(filter, fraction);
    const clearSlTp = (opts) => B().clearSlTp(opts);
    const setAvgSlTp = (opts) => B().setAvgSlTp(opts);

    // ---- pending orders

    async function cancelPending(ticket, symbol) {
      const key = Number(ticket);
      if (cancelling.has(key)) throw new Error(TEXT.busy);
      cancelling.add(key);
      tell('pending', () => V().markCancelling(key, true));
      try {
        if (ZOLT.mt.isConnected()) {
          const reply = await ZOLT.mt.orderDelete(ticket, symbol);
          if (!reply || reply.ok !== true) throw new Error(replyError(reply, TEXT.cancelFailed));
        } else {
          pending = pending.filter((o) => Number(o.ticket) !== key);
        }
        toast(TEXT.cancelled(ticket));
        if (ZOLT.mt.isConnected()) await syncPendingFromMt();
        else tell('pending', () => V().renderPending(pending.map(copy), meta()));
        return true;
      } catch (e) {
        toast(isUnknown(e) ? `${TEXT.unknown}: ${errorText(e)}` : errorText(e));
        if (isUnknown(e)) sync();
        throw e;
      } finally {
        cancelling.delete(key);
        tell('pending', () => V().markCancelling(key, false));
      }
    }

    // ---- local positions (no account connected)

    const pad = (n) => String(n).padStart(2, '0');
    function localTime(d) {
      return `${d.getFullYear()}.${pad(d.getMonth() + 1)}.${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
    }

    // A new position, even a simulated one, passes the one open guard; without the guard nothing
    // can tell whether opening is blocked, so nothing opens.
    function openPosition(order = {}) {
      if (ZOLT.mt.isConnected()) return null;
      const guard = later('openGuard');
      const side = L().direction(order.type ?? order.side) < 0 ? 'sell' : 'buy';
      const volume = Number(order.volume) > 0 ? Number(order.volume) : 0.01;
      const verdict = guard && typeof guard.check === 'function'
        ? tell('open guard', () => guard.check({ accountId: '', symbol: order.symbol, side, volume, source: 'Positions' }))
        : null;
      if (!verdict || verdict.ok !== true) return null;
      const price = Number(order.price) > 0 ? Number(order.price) : 0;
      const row = {
        ticket: LOCAL_TICKET_BASE + Math.floor(Math.random() * 90000), symbol: String(order.symbol || '').trim().toUpperCase(),
        time: localTime(new Date()), type: side, volume, openPrice: price, currentPrice: price,
        sl: Number(order.sl) > 0 ? Number(order.sl) : 0, tp: Number(order.tp) > 0 ? Number(order.tp) : 0,
        swap: 0, profit: 0, commission: 0, comment: L().localComment(order.comment), magic: 0, local: true,
      };
      positions = [row, ...positions];
      renderNow();
      openDrawer();
      return copy(row);
    }

    function setAll(list) {
      positions = (Array.isArray(list) ? list : []).map(copy);
      renderNow();
    }

    function patchPosition(ticket, fields) {
      const row = findRow(ticket);
      if (!row || !fields || typeof fields !== 'object') return false;
      Object.assign(row, fields, { ticket: row.ticket });
      scheduleRender();
      return true;
    }

    function patchPending(ticket, fields) {
      const row = pending.find((o) => Number(o.ticket) === Number(ticket));
      if (!row || !fields || typeof fields !== 'object') return false;
      Object.assign(row, fields, { ticket: row.ticket });
      tell('pending', () => V().renderPending(pending.map(copy), meta()));
      return true;
    }

    function getPipSize(symbol) {
      let specPip = 0;
      try { specPip = Number(ZOLT.priceSpec.resolveSymbolSpec(symbol).pipSize) || 0; } catch (e) { specPip = 0; }
      return L().pipSize(symbol, String(symbol ?? '').trim() ? specPip : 0);
    }

    // ---- the drawer and the performance card (drawn by the view)

    function openDrawer() { tell('drawer', () => V().openDrawer()); renderNow(); }
    const closeDrawer = () => tell('drawer', () => V().closeDrawer());
    function toggleDrawer() { if (V().isDrawerOpen()) closeDrawer(); else openDrawer(); }
    const syncDrawerDom = () => tell('drawer', () => V().syncDrawerDom());
    const isDrawerOpen = () => !!V().isDrawerOpen();
    const openPerformance = (ticket) => tell('performance', () => V().openPerformance(ticket));
    const closePerformance = () => tell('performance', () => V().closePerformance());

    // Engines that watch positions say so here; while any is armed, polling runs in every view
    // and while the page is hidden (at the same rates).
    function watch(name, on) {
      const key = String(name || '');
      if (!key) return armed.size;
      if (on) armed.add(key); else armed.delete(key);
      return armed.size;
    }

    // ---- session start and end

    function onReady(ev) {
      const d = (ev && ev.detail) || {};
      const id = d.account && d.account.accountId ? d.account.accountId : accountNow();
      if (id && id !== owner) switchTo(id);
      const c = scope();
      for (const r of [d.serverTime, d.positions, d.accountInfo]) if (r) tell('clock', () => ZOLT.platformTime.syncFromAccount(r));
      setTimeout(() => {
        if (!inScope(c)) return;
        if (d.accountInfo && d.accountInfo.ok === true) {
          const snap = L().snapshotFrom(d.accountInfo);
          if (snap) snapshot = snap;
        }
        if (d.positions) applyPositions(d.positions, c);
        syncFromMt({ force: true }).catch(() => null);
      }, MS.readyApply);
    }

    function onLogout() {
      switchTo('');
      tell('clock', () => ZOLT.platformTime.clear());
      tell('funds', () => V().renderFunds([], null));
      tell('pending', () => V().renderPending([], meta()));
      renderNow();
    }

    function handlers() {
      return {
        close: (ticket) => closePosition(ticket),
        cancel: (ticket, symbol) => cancelPending(ticket, symbol).catch(() => null),
        tab: (name) => {
          if (name === 'funds') syncAccountFromMt(true).catch(() => null);
          else if (name === 'orders') syncPendingFromMt().catch(() => null);
        },
        drawer: (open) => { if (open) renderNow(); },
        rows: () => positions.map(copy),
        pending: () => pending.map(copy),
        meta,
      };
    }

    function start() {
      tell('view', () => V().mount(handlers()));
      global.addEventListener('zolt:mt-ready', onReady);
      global.addEventListener('zolt:mt-login', (ev) => {
        const id = ev && ev.detail && ev.detail.account ? ev.detail.account.accountId : '';
        if (id && id !== owner) { switchTo(id); renderNow(); }
      });
      global.addEventListener('zolt:mt-logout', onLogout);
      global.addEventListener('zolt:bridge-heavy', (ev) => {
        if (ev && ev.detail && ev.detail.busy === false) syncFromMt().catch(() => null);
      });
      global.addEventListener('zolt:push-position', (ev) => {
        const d = ev && ev.detail;
        if (!d || String(d.accountId || '') !== accountNow()) return;
        applyPositions({ ok: true, data: d }, scope());
        refreshSummary();
      });
      global.addEventListener('zolt:push-quote', (ev) => applyQuote(ev && ev.detail));
      global.addEventListener('zolt:quote-tick', (ev) => applyQuote(ev && ev.detail));
      global.addEventListener('zolt:locale-change', () => renderNow());
      if (ZOLT.mt.isDesktop()) {
        setInterval(pollTick, MS.poll);
        setInterval(quoteTick, MS.quotes);
        setInterval(() => { if (!hidden()) tell('hold', () => V().paintHold(meta())); }, MS.hold);
      }
      renderNow();
    }

    const doc = global.document;
    if (doc && doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', start);
    else if (doc) setTimeout(start, 0);

    return Object.freeze({
      getAll: () => positions.map(copy),
      // Whether the list is the broker's word for the active account yet: before its first answer
      // an empty list means "not known", not "no positions".
      hasAnswer: () => answered && owner === accountNow(),
      getPending: () => pending.map(copy),
      getAccountSnapshot: () => (snapshot ? { ...snapshot } : null),
      getFunds: () => funds.map(copy),
      setAll, openPosition, closePosition, cancelPending, closeFiltered, closeAllOrdersAsync, reduceFiltered,
      clearSlTp, setAvgSlTp, getPipSize, syncFromMt, syncPendingFromMt, syncAccountFromMt, applyCachedQuotes,
      patchPosition, patchPending, refreshSummary,
      openDrawer, closeDrawer, toggleDrawer, syncDrawerDom, isDrawerOpen, openPerformance, closePerformance,
      watch,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
