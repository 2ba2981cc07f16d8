// ui/js/assist/push-hub.js: the bridge's quote and position pushes turned into window events, at most one
// zolt:push-quote per symbol every 100 ms carrying the newest quote, and the freshness tests that
// tell the pollers whether pushes can be relied on. It keeps the subscriptions alive: they are
// renewed at zolt:mt-ready and whenever pushes fall silent, because a restarted bridge starts with
// none. A failure anywhere on the push road only costs latency: the pollers take over.
(function (root) {
  'use strict';
  root.ZOLT.define('pushHub', ['mt', 'priceSpec', 'fields'], (ZOLT, global) => {
    const COALESCE_MS = 100;
    const QUOTE_FRESH_MS = 3000;
    const POSITION_FRESH_MS = 8000;
    // Silence after which the subscriptions are renewed. Pushes must be flowing again within 10 s
    // of a bridge restart; renewing at 7 s leaves room for the restart and the session ensure.
    const RENEW_AFTER_MS = 7000;
    const WATCH_MS = 1000;
    const NO_EVENTS = '本地事件接口不可用';

    const latest = new Map();        // SYMBOL -> {detail, at, timer, flush}
    const subscribed = new Set();    // names subscribed at the bridge (as given, trimmed)
    const wanted = new Set();        // every name asked for in this session: what a renewal restores
    let owner = '';                  // the account the two sets belong to
    let attached = false;
    let listening = false;
    let listenError = '';
    let lastQuoteAt = 0;
    let lastPosAt = 0;
    let holdsPositions = false;      // the last position push listed some: pushes are due every second
    let quietSince = 0;              // start of the silence a renewal waits out
    let watchTimer = null;
    let renewing = null;

    const now = () => Date.now();
    const f = () => ZOLT.fields;
    const errorText = (e) => (typeof e === 'string' ? e : (e && e.message) || String(e));
    const dispatch = (name, detail) => global.dispatchEvent(new CustomEvent(name, { detail }));

    // ---- pushes

    // The push's account must be the active one: another account's quotes or positions must never
    // reach this account's views. A quote without an account id is taken as the active account's.
    function fromActive(accountId) {
      const active = ZOLT.mt.getAccountId();
      return !!active && (accountId === undefined || accountId === null || accountId === '' || String(accountId) === active);
    }

    // The zolt:push-quote detail of a bridge quote push, or null for one that cannot be used.
    function quoteDetail(p, at) {
      if (!p || typeof p !== 'object') return null;
      const symbol = String(f().pick(p, ['symbol', 'resolved'], '')).trim().toUpperCase();
      if (!symbol) return null;
      const bid = f().num(p.bid, 0), ask = f().num(p.ask, 0);
      const given = f().num(p.mid, 0);
      const mid = given > 0 ? given : ZOLT.priceSpec.midPrice(bid, ask);
      if (!(mid > 0)) return null;
      const ts = f().num(p.ts, 0);
      return {
        accountId: p.accountId == null ? '' : String(p.accountId),
        symbol,
        resolved: String(p.resolved || symbol),
        bid, ask, mid,
        ts: ts > 0 ? ts : Math.floor(at / 1000),
        recvAt: at,
      };
    }

    function onQuote(payload) {
      if (!payload || !fromActive(payload.accountId)) return;
      const at = now();
      const detail = quoteDetail(payload, at);
      if (!detail) return;
      lastQuoteAt = at;
      let entry = latest.get(detail.symbol);
      if (!entry) {
        entry = { detail: null, at: 0, timer: null, flush: null };
        entry.flush = () => {
          entry.timer = null;
          if (entry.detail) dispatch('zolt:push-quote', entry.detail);
        };
        latest.set(detail.symbol, entry);
      }
      entry.detail = detail;
      entry.at = at;
      if (!entry.timer) entry.timer = setTimeout(entry.flush, COALESCE_MS);
    }

    function onPosition(payload) {
      if (!payload || typeof payload !== 'object' || !payload.accountId || !Array.isArray(payload.positions)) return;
      if (!fromActive(payload.accountId)) return;
      lastPosAt = now();
      holdsPositions = payload.positions.length > 0;
      if (holdsPositions) startWatch();
      dispatch('zolt:push-position', payload);
    }

    // Attached once, at the first login or subscribe. Without the host's event interface the hub stays off
    // and every freshness test answers false.
    function attach() {
      if (attached) return;
      attached = true;
      const events = global.__ZOLT_NATIVE__ && global.__ZOLT_NATIVE__.event;
      if (!events || typeof events.listen !== 'function') {
        listenError = NO_EVENTS;
        return;
      }
      try {
        Promise.all([
          events.listen('bridge://quote', (e) => onQuote(e && e.payload)),
          events.listen('bridge://position', (e) => onPosition(e && e.payload)),
        ]).then(() => { listening = true; listenError = ''; }, (e) => { listenError = errorText(e); });
      } catch (e) {
        listenError = errorText(e);
      }
    }

    // ---- subscriptions

    // Forgets everything of an account that is no longer the active one.
    function reset() {
      subscribed.clear();
      wanted.clear();
      for (const entry of latest.values()) if (entry.timer) clearTimeout(entry.timer);
      latest.clear();
      lastQuoteAt = 0;
      lastPosAt = 0;
      holdsPositions = false;
      owner = '';
      stopWatch();
    }

    function own(accountId) {
      if (owner && owner !== accountId) reset();
      owner = accountId;
    }

    // true when the bridge took the names.
    function send(names) {
      return Promise.resolve()
        .then(() => ZOLT.mt.pushSub(names))
        .then((reply) => !(reply && reply.ok === false), () => false);
    }

    function subscribe(names) {
      attach();
      const list = [...new Set((Array.isArray(names) ? names : [names]).map((n) => String(n ?? '').trim()).filter(Boolean))];
      if (!list.length || !ZOLT.mt.isConnected()) return Promise.resolve(false);
      own(ZOLT.mt.getAccountId());
      if (!wanted.size) quietSince = now();
      for (const n of list) wanted.add(n);
      startWatch();
      const fresh = list.filter((n) => !subscribed.has(n));
      if (!fresh.length) return Promise.resolve(true);
      for (const n of fresh) subscribed.add(n);
      const account = owner;
      return send(fresh).then((ok) => {
        // A failed subscription is forgotten, so the next subscribe asks again.
        if (!ok && owner === account) for (const n of fresh) subscribed.delete(n);
        return ok;
      });
    }

    function unsubscribeAll() {
      wanted.clear();
      subscribed.clear();
      if (!holdsPositions) stopWatch();
      if (!ZOLT.mt.isConnected()) return Promise.resolve(null);
      return Promise.resolve().then(() => ZOLT.mt.pushUnsub()).catch(() => null);
    }

    // Asks the bridge again for every wanted name; when it refuses (a restarted bridge has no
    // session for the account yet), makes sure of the session and asks once more. One at a time.
    function renew() {
      if (renewing) return renewing;
      if (!ZOLT.mt.isConnected()) return Promise.resolve(false);
      const account = ZOLT.mt.getAccountId();
      own(account);
      quietSince = now();
      const names = [...wanted];
      renewing = (async () => {
        let ok = names.length ? await send(names) : false;
        if (!ok) {
          try { await ZOLT.mt.ensureSession(account); } catch (e) { /* the next silence tries again */ }
          if (names.length && owner === account) ok = await send(names);
        }
        if (owner === account) {
          subscribed.clear();
          if (ok) for (const n of names) subscribed.add(n);
        }
        return ok;
      })().finally(() => { renewing = null; });
      return renewing;
    }

    // Whether pushes that should be arriving have gone silent long enough to renew.
    function isSilent(t) {
      if (!ZOLT.mt.isConnected() || ZOLT.mt.isBridgeHeavy()) return false;
      const quotesDue = wanted.size > 0 && t - Math.max(lastQuoteAt, quietSince) >= RENEW_AFTER_MS;
      const positionsDue = holdsPositions && t - Math.max(lastPosAt, quietSince) >= RENEW_AFTER_MS;
      return quotesDue || positionsDue;
    }

    function watch() {
      if (!wanted.size && !holdsPositions) return stopWatch();
      if (!renewing && isSilent(now())) renew();
    }

    function startWatch() {
      if (!watchTimer) watchTimer = setInterval(watch, WATCH_MS);
    }

    function stopWatch() {
      if (watchTimer) clearInterval(watchTimer);
      watchTimer = null;
    }

    // ---- freshness

    function isFresh(symbol) {
      const entry = latest.get(String(symbol ?? '').trim().toUpperCase());
      return listening && !!entry && now() - entry.at < QUOTE_FRESH_MS;
    }

    const isPosFresh = () => listening && lastPosAt > 0 && now() - lastPosAt < POSITION_FRESH_MS;

    function lastQuote(symbol) {
      const entry = latest.get(String(symbol ?? '').trim().toUpperCase());
      return entry && entry.detail ? { ...entry.detail } : null;
    }

    // ---- page life

    function init() {
      if (typeof global.addEventListener !== 'function') return;
      global.addEventListener('zolt:mt-login', (e) => {
        const id = e && e.detail && e.detail.account && e.detail.account.accountId;
        if (id && owner && id !== owner) reset();
        // Position pushes need no subscription (the bridge sends them while positions are held),
        // so the hub listens from the login on, not only from the first quote subscription.
        attach();
      });
      // A session re-established (or a fresh login) starts at the bridge without subscriptions.
      global.addEventListener('zolt:mt-ready', () => { if (wanted.size) renew(); });
      // The bridge drops the subscriptions with the session.
      global.addEventListener('zolt:mt-logout', reset);
    }

    const doc = global.document;
    if (doc && doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', init);
    else init();

    return Object.freeze({
      subscribe, unsubscribeAll, isFresh, isPosFresh, lastQuote,
      listening: () => listening,
      error: () => listenError,
      quoteDetail, renew,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
