// ui/js/trading/order-hold.js: ZOLT.orderHold, the orders whose outcome is unknown (a time-out, or
// the core's unknown-outcome answer). While one is unresolved an identical order (account, symbol,
// side, volume, type) is held back: the first may have been filled, and a resend would double the
// position. The late reply the core forwards, or the order showing up among the positions, ends
// the hold; until then only a deliberate confirm sends the same order again.
(function (root) {
  'use strict';
  root.ZOLT.define('orderHold', ['mt', 'positions'], (ZOLT, global) => {
    const LATE_EVENT = 'bridge://order-late';
    const OUTCOME_UNKNOWN = '订单结果未知';

    const holds = new Map();            // key -> {key, intent, since, tickets: Set of open tickets then}

    const upper = (s) => String(s ?? '').trim().toUpperCase();
    const base = (s) => upper(s).split(/[.#]/)[0];
    const sideOf = (s) => (upper(s).includes('SELL') ? 'sell' : 'buy');
    const lots = (v) => { const n = Number(v); return Number.isFinite(n) ? n.toFixed(2) : '—'; };
    const typeOf = (intent) => {
      const t = upper(intent.orderType).replace(/[\s-]+/g, '_');
      return t === 'BUY' || t === 'SELL' ? '' : t;
    };

    function keyOf(intent = {}) {
      return [String(intent.accountId ?? '').trim(), base(intent.symbol), sideOf(intent.side ?? intent.orderType),
        lots(intent.volume), typeOf(intent)].join('|');
    }

    // An error or a reply that leaves the order's fate open.
    function isUnknownOutcome(error) {
      const text = typeof error === 'string' ? error : (error && (error.message || error.error)) || '';
      return text.includes(OUTCOME_UNKNOWN) || /timed?\s*out|timeout|超时/i.test(text);
    }

    function hold(intent, openTickets = []) {
      const key = keyOf(intent);
      holds.set(key, { key, intent: { ...intent }, since: Date.now(), tickets: new Set([...openTickets].map(Number)) });
      return key;
    }

    // The reason an order must wait, or '' when nothing identical is unresolved.
    function heldReason(intent) {
      const h = holds.get(keyOf(intent));
      if (!h) return '';
      const side = sideOf(h.intent.side ?? h.intent.orderType) === 'sell' ? '开空' : '开多';
      const type = typeOf(h.intent);
      return `上一笔相同订单（${h.intent.symbol} ${type ? type.replace(/_/g, ' ') : side} ${lots(h.intent.volume)}手）结果未知，`
        + '已暂停重复下单；请先核对持仓与挂单，确需再下请点「仍要下单」';
    }

    const release = (key) => holds.delete(key);
    const list = () => [...holds.values()].map((h) => ({ key: h.key, intent: { ...h.intent }, since: h.since }));
    const clear = () => holds.clear();

    // A late reply from the core: {accountId, order|close|..., type, ok, ticket?, error?}. It ends
    // the hold of the same order, or, when its order cannot be read, the oldest of its account.
    function settleLate(payload) {
      const p = payload && typeof payload === 'object' ? payload : {};
      const o = p.order && typeof p.order === 'object' ? p.order : {};
      const accountId = String(p.accountId ?? o.accountId ?? '').trim();
      const exact = keyOf({ accountId, symbol: o.symbol, side: o.side, volume: o.volume, orderType: o.orderType });
      let h = holds.get(exact);
      if (!h) h = [...holds.values()].filter((x) => String(x.intent.accountId ?? '').trim() === accountId).sort((a, b) => a.since - b.since)[0];
      if (!h) return null;
      holds.delete(h.key);
      return { intent: { ...h.intent }, ok: p.ok === true, ticket: p.ticket ?? null, error: p.error ?? null };
    }

    // After a positions answer: a hold whose order now stands among the positions (a ticket that
    // was not open when it began, same symbol, side and volume) is over.
    function settleFromPositions(accountId, positions) {
      const id = String(accountId ?? '').trim();
      const settled = [];
      for (const h of [...holds.values()]) {
        if (String(h.intent.accountId ?? '').trim() !== id || typeOf(h.intent)) continue;
        const found = (Array.isArray(positions) ? positions : []).find((row) => row && !h.tickets.has(Number(row.ticket))
          && base(row.symbol) === base(h.intent.symbol) && sideOf(row.type ?? row.side) === sideOf(h.intent.side)
          && lots(row.volume) === lots(h.intent.volume));
        if (found) {
          holds.delete(h.key);
          settled.push({ intent: { ...h.intent }, ok: true, ticket: found.ticket, fromPositions: true });
        }
      }
      return settled;
    }

    const dispatch = (detail) => global.dispatchEvent?.(new global.CustomEvent('zolt:order-settled', { detail }));

    function init() {
      const events = global.__ZOLT_NATIVE__ && global.__ZOLT_NATIVE__.event;
      if (events && typeof events.listen === 'function') {
        ZOLT.attempt('orderHold', 'late listen', () => events.listen(LATE_EVENT, (e) => {
          const settled = settleLate(e && e.payload);
          if (settled) dispatch({ ...settled, late: true });
        }));
      }
      global.addEventListener('zolt:positions-rendered', () => {
        if (!holds.size || !ZOLT.positions || !ZOLT.mt) return;
        for (const s of settleFromPositions(ZOLT.mt.getAccountId(), ZOLT.positions.getAll())) dispatch(s);
      });
    }

    if (global.document && typeof global.addEventListener === 'function') {
      if (global.document.readyState === 'loading') global.document.addEventListener('DOMContentLoaded', init);
      else init();
    }

    return Object.freeze({
      LATE_EVENT, keyOf, isUnknownOutcome, hold, heldReason, release, list, clear, settleLate, settleFromPositions,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
