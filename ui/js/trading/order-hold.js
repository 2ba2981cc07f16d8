// ui/js/trading/order-hold.js: ZOLT.orderHold, the orders whose outcome is unknown (a time-out, or
// the core's unknown-outcome answer). While one is unresolved an identical order (account, symbol,
// side, volume, type) is held back: the first may have been filled, and a resend would double the
// position. The holds live in local storage, per account with the time of their send, so a reload
// does not forget them. The late reply the core forwards, a sync whose positions show the order
// filled, or five minutes end a hold; until then only a deliberate confirm sends the same order again.
(function (root) {
  'use strict';
  root.ZOLT.define('orderHold', ['mt', 'positions', 'wallClock'], (ZOLT, global) => {
    const LATE_EVENT = 'bridge://order-late';
    const OUTCOME_UNKNOWN = '订单结果未知';
    const STORE_KEY = 'zolt_order_hold_v1';       // {accountId: [hold, …]}
    const HOLD_MS = 5 * 60 * 1000;
    // A position's open time is the server's, to the second, and the send's is the trade-server
    // clock's estimate: a fill may read a little earlier than the send.
    const OPEN_SLACK_MS = 5000;
    const MAX_TICKETS = 2000;

    const upper = (s) => String(s ?? '').trim().toUpperCase();
    const base = (s) => upper(s).split(/[.#]/)[0];
    const sideOf = (s) => (upper(s).includes('SELL') ? 'sell' : 'buy');
    const lots = (v) => { const n = Number(v); return Number.isFinite(n) ? n.toFixed(2) : '—'; };
    const idOf = (v) => String(v ?? '').trim();
    const finiteOrNull = (v) => (v !== null && v !== undefined && v !== '' && Number.isFinite(Number(v)) ? Number(v) : null);
    const typeOf = (intent) => {
      const t = upper(intent.orderType).replace(/[\s-]+/g, '_');
      return t === 'BUY' || t === 'SELL' ? '' : t;
    };

    function keyOf(intent = {}) {
      return [idOf(intent.accountId), base(intent.symbol), sideOf(intent.side ?? intent.orderType),
        lots(intent.volume), typeOf(intent)].join('|');
    }

    // An error or a reply that leaves the order's fate open.
    function isUnknownOutcome(error) {
      const text = typeof error === 'string' ? error : (error && (error.message || error.error)) || '';
      return text.includes(OUTCOME_UNKNOWN) || /timed?\s*out|timeout|超时/i.test(text);
    }

    // ---- the store: local storage when the page has it, else this window's memory

    let memory = {};
    function storage() {
      try { return global.localStorage && typeof global.localStorage.getItem === 'function' ? global.localStorage : null; } catch (e) { return null; }
    }
    // A hold as stored, or null for anything that is not one (a damaged store loses nothing else).
    function readHold(h) {
      if (!h || typeof h !== 'object' || !h.intent || typeof h.intent !== 'object') return null;
      const since = finiteOrNull(h.since);
      if (since === null) return null;
      const intent = { ...h.intent };
      return {
        key: keyOf(intent), intent, since, sentWall: finiteOrNull(h.sentWall),
        tickets: (Array.isArray(h.tickets) ? h.tickets : []).map(Number).filter(Number.isFinite),
      };
    }
    function readAll() {
      const ls = storage();
      let raw = memory;
      if (ls) {
        try { raw = JSON.parse(ls.getItem(STORE_KEY) || '{}'); } catch (e) { raw = {}; }
      }
      return raw && typeof raw === 'object' && !Array.isArray(raw) ? raw : {};
    }
    function writeAll(map) {
      const kept = {};
      for (const [id, list] of Object.entries(map)) if (Array.isArray(list) && list.length) kept[id] = list;
      const ls = storage();
      if (!ls) { memory = kept; return; }
      try {
        if (Object.keys(kept).length) ls.setItem(STORE_KEY, JSON.stringify(kept));
        else ls.removeItem(STORE_KEY);
      } catch (e) {
        // A full store must not let a hold be forgotten within this page.
        memory = kept;
        global.console?.warn?.('[orderHold] store write failed', e && e.message ? e.message : e);
      }
    }
    // The account's live holds, oldest first; holds past their five minutes are dropped on the way.
    function holdsOf(accountId, now = Date.now()) {
      const id = idOf(accountId);
      const map = readAll();
      const stored = Array.isArray(map[id]) ? map[id] : [];
      const live = stored.map(readHold).filter((h) => h && now - h.since < HOLD_MS).sort((a, b) => a.since - b.since);
      if (live.length !== stored.length) { map[id] = live; writeAll(map); }
      return live;
    }
    function putHolds(accountId, list) {
      const map = readAll();
      map[idOf(accountId)] = list;
      writeAll(map);
    }
    const accountOfKey = (key) => String(key ?? '').split('|')[0];
    const view = (h) => ({ key: h.key, intent: { ...h.intent }, since: h.since, sentWall: h.sentWall });

    // ---- holds

    // Holds `intent` from its send on. openTickets: the positions open when it was sent (a fill
    // must be another ticket); when.sentAt: the local time of the send (default now); when.sentWall:
    // the trade-server clock then (wall-clock milliseconds), so a fill is known by opening after it.
    function hold(intent, openTickets = [], when = {}) {
      const key = keyOf(intent);
      const record = {
        intent: { ...intent },
        since: finiteOrNull(when && when.sentAt) ?? Date.now(),
        sentWall: finiteOrNull(when && when.sentWall),
        tickets: [...(openTickets || [])].map(Number).filter(Number.isFinite).slice(0, MAX_TICKETS),
      };
      const id = idOf(intent.accountId);
      putHolds(id, [...holdsOf(id).filter((h) => h.key !== key), record]);
      return key;
    }

    // Taken just before a send: the positions open then and the time of the send, local and on the
    // trade server, so that a fill found later is known by its new ticket and its open time. Every
    // sending path takes it before it awaits the broker: taken after a time-out, the list may
    // already hold the fill, which could then never be matched.
    function markSend() {
      const open = ZOLT.attempt('orderHold', 'open tickets', () => ZOLT.positions.getAll().map((p) => p.ticket)) || [];
      const now = ZOLT.attempt('orderHold', 'platform clock', () => ZOLT.platformTime?.getNow?.());
      return { tickets: open, sentAt: Date.now(), sentWall: Number.isFinite(now?.nowMs) ? now.nowMs : null };
    }

    const find = (intent) => holdsOf(intent && intent.accountId).find((h) => h.key === keyOf(intent)) || null;

    // The reason an order must wait, or '' when nothing identical is unresolved.
    function heldReason(intent) {
      const h = find(intent);
      if (!h) return '';
      const side = sideOf(h.intent.side ?? h.intent.orderType) === 'sell' ? '开空' : '开多';
      const type = typeOf(h.intent);
      return `上一笔相同订单（${h.intent.symbol} ${type ? type.replace(/_/g, ' ') : side} ${lots(h.intent.volume)}手）结果未知，`
        + '已暂停重复下单；请先核对持仓与挂单，确需再下请点「仍要下单」';
    }

    function release(key) {
      const id = accountOfKey(key);
      const list = holdsOf(id);
      const left = list.filter((h) => h.key !== key);
      if (left.length !== list.length) putHolds(id, left);
      return left.length !== list.length;
    }
    function list() {
      return Object.keys(readAll()).flatMap((id) => holdsOf(id)).map(view);
    }
    const clear = () => writeAll({});

    // A late reply from the core: {accountId, order|close|..., type, ok, ticket?, error?}. It ends
    // the hold of the same order, or, when its order cannot be read, the oldest of its account.
    function settleLate(payload) {
      const p = payload && typeof payload === 'object' ? payload : {};
      const o = p.order && typeof p.order === 'object' ? p.order : {};
      const accountId = idOf(p.accountId ?? o.accountId);
      const holds = holdsOf(accountId);
      const exact = keyOf({ accountId, symbol: o.symbol, side: o.side, volume: o.volume, orderType: o.orderType });
      // A readable order whose hold is already over (its position showed up first) ends no other
      // order's hold: that would report an unanswered order as filled.
      const readable = String(o.symbol ?? '').trim() !== '' && Number(o.volume) > 0;
      const h = holds.find((x) => x.key === exact) || (readable ? null : holds[0]);
      if (!h) return null;
      putHolds(accountId, holds.filter((x) => x !== h));
      return { intent: { ...h.intent }, ok: p.ok === true, ticket: p.ticket ?? null, error: p.error ?? null };
    }

    // The position that shows a held market order filled, or null: a ticket that was not open at
    // the send, of the order's symbol, side and volume, and (when both times are known) opened no
    // earlier than the send. `taken`: tickets already matched to another hold.
    function fillOf(h, positions, taken = new Set()) {
      if (!h || typeOf(h.intent)) return null;
      const before = new Set((h.tickets || []).map(Number));
      const readWall = ZOLT.wallClock && ZOLT.wallClock.readWallClock;
      for (const row of Array.isArray(positions) ? positions : []) {
        if (!row || typeof row !== 'object') continue;
        const ticket = Number(row.ticket);
        if (!Number.isFinite(ticket) || before.has(ticket) || taken.has(ticket)) continue;
        if (base(row.symbol) !== base(h.intent.symbol) || sideOf(row.type ?? row.side) !== sideOf(h.intent.side)
          || lots(row.volume) !== lots(h.intent.volume)) continue;
        const opened = typeof readWall === 'function' ? readWall(row.time) : null;
        if (h.sentWall !== null && h.sentWall !== undefined && opened !== null && opened < h.sentWall - OPEN_SLACK_MS) continue;
        return row;
      }
      return null;
    }

    // After a positions answer of an account: each hold whose order now stands among the
    // positions is over.
    function settleFromPositions(accountId, positions) {
      const id = idOf(accountId);
      const holds = holdsOf(id);
      if (!holds.length) return [];
      const settled = [];
      const taken = new Set();
      const left = [];
      for (const h of holds) {
        const found = fillOf(h, positions, taken);
        if (!found) { left.push(h); continue; }
        taken.add(Number(found.ticket));
        settled.push({ intent: { ...h.intent }, ok: true, ticket: found.ticket, fromPositions: true });
      }
      if (settled.length) putHolds(id, left);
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
        if (!ZOLT.positions || !ZOLT.mt) return;
        const id = ZOLT.mt.getAccountId();
        if (!id || !holdsOf(id).length) return;
        for (const s of settleFromPositions(id, ZOLT.positions.getAll())) dispatch(s);
      });
    }

    if (global.document && typeof global.addEventListener === 'function') {
      if (global.document.readyState === 'loading') global.document.addEventListener('DOMContentLoaded', init);
      else init();
    }

    return Object.freeze({
      LATE_EVENT, HOLD_MS, keyOf, isUnknownOutcome, markSend, hold, heldReason, release, list, clear, settleLate, fillOf, settleFromPositions,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
