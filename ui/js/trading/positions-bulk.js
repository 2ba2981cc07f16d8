// ui/js/trading/positions-bulk.js: ZOLT.positionsBulk, the desk's actions over many positions: closing
// a filtered set one position at a time, closing all in one bridge request, reducing by a fraction
// (real partial closes floored to the symbol's volume step) and clearing or averaging the stops.
// One bulk action at a time, each position once, a tally of what the broker confirmed; an unknown
// outcome is said as such and followed by a forced sync. The rows, the closes in flight and the
// close of one position are ZOLT.positions', which hands them over once (attach).
(function (root) {
  'use strict';
  root.ZOLT.define('positionsBulk', ['mt', 'positionsLogic', 'priceSpec', 'fields', 'orderMath', 'orderHold'], (ZOLT, global) => {
    const MS = Object.freeze({ closeAllResync: [400, 1600] });
    const TEXT = Object.freeze({
      unknown: '结果未知',
      notConnected: '未连接，无法平仓',
      busy: '正在处理上一笔操作，请稍候',
      closeFailedDefault: 'Close failed',
      noTradeTerms: '无法获取交易规格，未发送',
      tooSmall: '手数过小，无法按步长减仓',
      bulk: (label, t) => `${label} ${t}`,
    });

    const L = () => ZOLT.positionsLogic;
    const dispatch = (name, detail) => global.dispatchEvent(new global.CustomEvent(name, { detail }));
    const errorText = (e) => (typeof e === 'string' ? e : (e && e.message) || String(e || ''));
    const isUnknown = (e) => ZOLT.orderHold.isUnknownOutcome(errorText(e));
    const copy = (r) => ({ ...r });
    const fin = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

    function replyError(reply, fallback) {
      return (reply && (reply.error || reply.message)) || fallback;
    }

    // The desk's side, handed over by ZOLT.positions: {rows() (the shown list itself), findRow,
    // removeRow, closing, exited, goneInFlight (its maps of closes in flight and told),
    // closeAtBroker(row, message, orderExtra), exitOnce(row, message), settleGone(ticket), sync(),
    // scheduleRender(), toast(text), getPipSize(symbol), accountNow()}.
    let desk = null;
    const positions = () => desk.rows();
    const findRow = (ticket) => desk.findRow(ticket);
    const removeRow = (ticket) => desk.removeRow(ticket);
    const closeAtBroker = (row, message, orderExtra) => desk.closeAtBroker(row, message, orderExtra);
    const exitOnce = (row, message) => desk.exitOnce(row, message);
    const settleGone = (ticket) => desk.settleGone(ticket);
    const sync = () => desk.sync();
    const scheduleRender = () => desk.scheduleRender();
    const toast = (text) => desk.toast(text);
    const getPipSize = (symbol) => desk.getPipSize(symbol);
    const accountNow = () => desk.accountNow();

    // The desk's own maps, taken at attach: closes in flight, tickets told as closed, rows the list
    // dropped while their own close awaited the reply (all by ticket).
    let closing = null;
    let exited = null;
    let goneInFlight = null;
    let bulkBusy = false;
    let modifyBusy = false;
    const tradeTerms = new Map();  // account|symbol -> {step, min}

    function attach(hooks) {
      desk = hooks;
      ({ closing, exited, goneInFlight } = hooks);
    }
    // Another account: its symbols' trade terms are asked again.
    function forgetTerms() { tradeTerms.clear(); }

    // ---- bulk actions: one at a time, each position once, a tally of what the broker confirmed

    async function bulk(label, targets, act) {
      if (bulkBusy) return { ok: 0, failed: 0, total: 0, firstError: TEXT.busy, busy: true };
      bulkBusy = true;
      const outcomes = [];
      let unknown = false;
      try {
        for (const row of targets) {
          if (closing.has(row.ticket) || exited.has(row.ticket)) { outcomes.push({ ok: false, error: TEXT.busy }); continue; }
          const o = await act(row);
          if (o.unknown) unknown = true;
          outcomes.push(o);
        }
      } finally {
        bulkBusy = false;
      }
      const t = L().tally(outcomes);
      if (unknown && !t.firstError) t.firstError = TEXT.unknown;
      else if (unknown) t.firstError = `${TEXT.unknown}: ${t.firstError}`;
      if (t.total) toast(TEXT.bulk(label, L().tallyText(t)));
      if (ZOLT.mt.isConnected()) await sync();
      else scheduleRender();
      return Object.freeze({ ...t, closed: t.ok });
    }

    // Without a connection: local rows are removed, real ones refused.
    function localClose(row, message) {
      if (!row.local) return { ok: false, error: TEXT.notConnected };
      removeRow(row.ticket);
      exitOnce(row, message);
      return { ok: true };
    }

    // Resolves the number of positions closed; what failed is in the tally's toast. While another
    // bulk action runs nothing is closed and the call rejects with that reason.
    async function closeFiltered(filter = {}) {
      const targets = positions().filter((r) => L().matches(r, filter)).map(copy);
      const connected = ZOLT.mt.isConnected();
      const t = await bulk('平仓', targets, (row) => {
        const message = `平仓 #${row.ticket} ${row.symbol} ${row.volume}`;
        return connected ? closeAtBroker(row, message) : localClose(row, message);
      });
      if (t.busy) throw new Error(t.firstError);
      return t.ok;
    }

    // Every position in one bridge request. The answer gives only counts, so what it closed is
    // read from a forced sync: each ticket gone from the broker's list is told once.
    async function closeAllOrdersAsync() {
      const targets = positions().map(copy);
      if (!targets.length) return Object.freeze({ ok: 0, closed: 0, failed: 0, total: 0, firstError: null });
      if (!ZOLT.mt.isConnected()) {
        const t = await bulk('全部平仓', targets, (row) => localClose(row, `异步平仓 #${row.ticket} ${row.symbol}`));
        return Object.freeze({ ...t, mode: 'local' });
      }
      if (bulkBusy) return Object.freeze({ ok: 0, closed: 0, failed: 0, total: 0, firstError: TEXT.busy, busy: true });
      bulkBusy = true;
      for (const row of targets) if (!closing.has(row.ticket)) closing.set(row.ticket, { message: `异步平仓 #${row.ticket} ${row.symbol}`, ownReply: false });
      scheduleRender();
      let reply = null;
      let error = null;
      let unknown = false;
      try {
        reply = await ZOLT.mt.orderCloseAll({});
        if (!reply || reply.ok !== true) error = replyError(reply, TEXT.closeFailedDefault);
      } catch (e) {
        error = errorText(e);
        unknown = isUnknown(e);
      }
      try {
        await sync();
      } finally {
        for (const row of targets) closing.delete(row.ticket);
        bulkBusy = false;
      }
      for (const ms of MS.closeAllResync) setTimeout(sync, ms);
      const d = reply && reply.data && typeof reply.data === 'object' ? reply.data : reply || {};
      // Counted from the broker's own list after the sync, not from what was asked for.
      const closed = targets.filter((r) => exited.has(r.ticket)).length;
      const out = {
        ok: closed, closed, failed: targets.length - closed, total: targets.length, remaining: positions().length,
        // The broker's mode, "async" when it names none; a refused or lost request has no mode, so
        // its report never reads as a submission.
        mode: reply && reply.ok === true ? String(d.mode || 'async') : null, platform: d.platform || ZOLT.mt.getPlatform(),
        firstError: unknown ? `${TEXT.unknown}: ${error}` : error,
      };
      toast(TEXT.bulk('全部平仓', L().tallyText(out)));
      return Object.freeze(out);
    }

    // ---- reduce: real partial closes, floored to the symbol's volume step

    function floorToStep(volume, step) {
      return ZOLT.orderMath.floorToStep(volume, step);
    }

    async function termsOf(symbol) {
      const key = `${accountNow()}|${String(symbol).toUpperCase()}`;
      if (tradeTerms.has(key)) return tradeTerms.get(key);
      const reply = await ZOLT.mt.getSymbolTrade(symbol);
      const d = reply && reply.ok === true && reply.data ? reply.data : null;
      const { pickNum } = ZOLT.fields;
      const step = d ? pickNum(d, ['volume_step', 'volumeStep'], 0) : 0;
      if (!(step > 0)) throw new Error(TEXT.noTradeTerms);
      const terms = { step, min: pickNum(d, ['volume_min', 'volumeMin'], step) };
      tradeTerms.set(key, terms);
      return terms;
    }

    function reduceFiltered(filter = {}, fraction = 0.5) {
      const targets = positions().filter((r) => L().matches(r, filter)).map(copy);
      if (!ZOLT.mt.isConnected()) {
        // Rows of no broker: only their shown volume changes.
        return bulk('减仓', targets, (row) => {
          if (!row.local) return { ok: false, error: TEXT.notConnected };
          const left = L().reducedVolume(row.volume, fraction);
          if (!(left > 0)) removeRow(row.ticket);
          else { const shown = findRow(row.ticket); if (shown) shown.volume = left; }
          return { ok: true };
        });
      }
      return bulk('减仓', targets, async (row) => {
        let terms;
        try { terms = await termsOf(row.symbol); } catch (e) { return { ok: false, error: errorText(e) || TEXT.noTradeTerms }; }
        const part = L().reducePart(row.volume, fraction, terms.step, terms.min, floorToStep);
        if (!(part > 0)) return { ok: false, error: TEXT.tooSmall };
        closing.set(row.ticket, { message: `减仓 #${row.ticket} ${row.symbol} ${part}`, ownReply: true });
        try {
          const reply = await ZOLT.mt.orderClose({ ticket: row.ticket, symbol: row.symbol, volume: part, side: row.type, comment: 'ZOLT_REDUCE' });
          if (!reply || reply.ok !== true) return { ok: false, error: replyError(reply, TEXT.closeFailedDefault) };
          dispatch('zolt:trade-exit', {
            ticket: row.ticket, symbol: row.symbol, side: row.type, volume: part, price: fin(row.currentPrice) || fin(row.openPrice),
            source: 'Positions', message: `减仓 #${row.ticket} ${row.symbol} ${part}`,
          });
          // An MT4 partial close ends the ticket (the rest reopens under a new one): told above.
          if (goneInFlight.has(row.ticket)) { goneInFlight.delete(row.ticket); exited.set(row.ticket, Date.now()); }
          return { ok: true };
        } catch (e) {
          return { ok: false, error: errorText(e), unknown: isUnknown(e) };
        } finally {
          closing.delete(row.ticket);
          settleGone(row.ticket);
        }
      });
    }

    // ---- stop changes

    async function modifyAll(targets, stopsOf, comment) {
      if (modifyBusy) return 0;
      modifyBusy = true;
      let ok = 0;
      let unknown = false;
      try {
        for (const row of targets) {
          const { sl, tp } = stopsOf(row);
          try {
            const reply = await ZOLT.mt.orderModify({
              ticket: row.ticket, symbol: row.symbol, volume: row.volume, side: row.type, price: row.openPrice,
              sl, tp, magic: row.magic, comment, position: row,
            });
            if (reply && reply.ok === true) ok += 1;
          } catch (e) {
            if (isUnknown(e)) unknown = true;
          }
        }
      } finally {
        modifyBusy = false;
      }
      if (unknown) toast(`${TEXT.unknown}，正在同步持仓确认`);
      await sync();
      return ok;
    }

    function clearSlTp({ symbol, clearSl, clearTp } = {}) {
      const targets = positions().filter((r) => L().sameSymbol(r.symbol, symbol)
        && ((clearSl && fin(r.sl) > 0) || (clearTp && fin(r.tp) > 0))).map(copy);
      if (!ZOLT.mt.isConnected()) {
        let fields = 0;
        for (const t of targets) {
          const row = findRow(t.ticket);
          if (clearSl && fin(row.sl) > 0) { row.sl = 0; fields += 1; }
          if (clearTp && fin(row.tp) > 0) { row.tp = 0; fields += 1; }
        }
        scheduleRender();
        return Promise.resolve(fields);
      }
      return modifyAll(targets, (r) => ({ sl: clearSl ? 0 : fin(r.sl), tp: clearTp ? 0 : fin(r.tp) }), 'ZOLT_CLEAR_SLTP');
    }

    function setAvgSlTp({ symbol, side, pips, level, mode } = {}) {
      const dir = L().direction(side);
      const list = positions().filter((r) => L().sameSymbol(r.symbol, symbol) && L().direction(r.type) === dir).map(copy);
      const digits = ZOLT.priceSpec.priceDigits(symbol, 0);
      const value = L().averageLevel(list, { side, pips, level, mode }, getPipSize(symbol), digits);
      if (!(value > 0) || !list.length) return Promise.resolve(0);
      const field = mode === 'tp' ? 'tp' : 'sl';
      if (!ZOLT.mt.isConnected()) {
        for (const t of list) { const row = findRow(t.ticket); if (row) row[field] = value; }
        scheduleRender();
        return Promise.resolve(list.length);
      }
      return modifyAll(list, (r) => (field === 'sl' ? { sl: value, tp: fin(r.tp) } : { sl: fin(r.sl), tp: value }), 'ZOLT_AVG_SLTP');
    }

    return Object.freeze({ attach, forgetTerms, closeFiltered, closeAllOrdersAsync, reduceFiltered, clearSlTp, setAvgSlTp });
  });
})(typeof self !== 'undefined' ? self : globalThis);
