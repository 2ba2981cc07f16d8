// ui/js/bridge/platform-clock.js: the trade server's clock, taken from bridge replies and shown in the
// status bar. The server's wall-clock time is kept as if it were UTC, so it is written with the
// UTC getters and never passes through the local zone.
(function (root) {
  'use strict';
  root.ZOLT.define('mtClock', ['mt', 'fields', 'wallClock'], (ZOLT, global) => {
    const FRESH_MS = 15000;
    const PENDING_KEY = '__ZOLT_PENDING_PLATFORM_TIME__';
    const SERVER_TIME_FIELDS = ['serverTime', 'ServerTime', 'server_time'];
    const OFFSET_FIELDS = ['serverTimeOffsetHours', 'ServerTimeOffsetHours'];

    let cache = null;   // {serverMs, takenAt, raw, offsetHours}
    let takes = 0;      // how many times the clock was taken (lets a sync tell whether a call gave one)

    const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

    // Members of modules that land later (the toolbox's platform clock); absent ones are skipped.
    const later = (name) => ZOLT[name] || null;

    // The status bar's title for the server's zone offset (hours, or null when unknown).
    function clockTitle(offsetHours) {
      if (typeof offsetHours !== 'number' || !Number.isFinite(offsetHours)) return '平台时间（交易服务器）';
      const sign = offsetHours > 0 ? '+' : '';
      return `平台时间（相对北京 ${sign}${offsetHours} 小时）`;
    }

    // The payload of a reply: `data` (its inner `data` when that is an object again) with its
    // `account` object merged over it; {} for anything else.
    function unwrapBridgeTimePayload(res) {
      if (!isObject(res) || !isObject(res.data)) return {};
      const data = isObject(res.data.data) ? res.data.data : res.data;
      return isObject(data.account) ? { ...data, ...data.account } : { ...data };
    }

    // Takes the clock from a payload; false when it carries no readable server time or ts.
    function takeClock(payload) {
      const { pick, num } = ZOLT.fields;
      const { readWallClock, formatWall } = ZOLT.wallClock;
      const stated = pick(payload, SERVER_TIME_FIELDS, undefined);
      let serverMs = readWallClock(stated);
      let raw = serverMs !== null && typeof stated === 'string' ? stated.trim() : null;
      if (serverMs === null) serverMs = readWallClock(pick(payload, ['ts', 'Ts'], undefined));
      if (serverMs === null) return false;
      if (raw === null) raw = formatWall(serverMs);
      const offset = num(pick(payload, OFFSET_FIELDS, undefined), NaN);
      // A reply without the offset (a quote's ts) keeps the one the server stated before.
      const offsetHours = Number.isFinite(offset) ? offset : (cache ? cache.offsetHours : null);
      cache = { serverMs, takenAt: Date.now(), raw, offsetHours };
      takes += 1;
      global[PENDING_KEY] = payload;
      const platformTime = later('platformTime');
      if (platformTime) {
        try { platformTime.syncFromAccount(payload); } catch (e) { console.warn('[mt-clock] platform clock sync failed', e); }
      }
      return true;
    }

    // Takes the clock from the first reply that is not refused and carries a time; then writes it
    // to the status bar and announces it. Tells whether one was taken.
    function applyPlatformTimeFromBridge(...replies) {
      for (const reply of replies) {
        if (!isObject(reply) || reply.ok === false) continue;
        if (!takeClock(unwrapBridgeTimePayload(reply))) continue;
        flushPlatformClockUi();
        if (typeof global.dispatchEvent === 'function' && typeof global.CustomEvent === 'function') {
          global.dispatchEvent(new global.CustomEvent('zolt:platform-time', { detail: null }));
        }
        return true;
      }
      return false;
    }

    // The server's wall clock now, or null while none was taken.
    function nowMs() {
      return cache ? cache.serverMs + (Date.now() - cache.takenAt) : null;
    }

    function displayState() {
      const shared = later('platformTime');
      let now = null;
      if (shared) {
        try { now = shared.getNow(); } catch (e) { now = null; }
      }
      if (now && now.display) return { text: String(now.display), offsetHours: now.offsetHours ?? cache?.offsetHours ?? null };
      if (cache) return { text: ZOLT.wallClock.formatWall(nowMs()), offsetHours: cache.offsetHours };
      const kept = global[PENDING_KEY];
      const raw = isObject(kept) ? ZOLT.fields.pickText(kept, SERVER_TIME_FIELDS, '') : '';
      return { text: raw.trim(), offsetHours: null };
    }

    // Writes the clock into the status bar; nothing when there is nothing to show.
    function flushPlatformClockUi() {
      const doc = global.document;
      if (!doc) return false;
      const { text, offsetHours } = displayState();
      if (!text || text === '—') return false;
      // Flushed more often than its text changes (a second's text, several flushes a second):
      // an unchanged clock is not written again, so it costs no frame.
      const value = doc.getElementById('platformClockValue');
      if (value) {
        if (value.textContent !== text) value.textContent = text;
        const at = text.replace(' ', 'T');
        if (value.getAttribute('datetime') !== at) value.setAttribute('datetime', at);
      }
      const item = doc.getElementById('platformClock');
      const title = clockTitle(offsetHours);
      if (item && item.title !== title) item.title = title;
      return true;
    }

    // Brings the clock up to date: a clock taken in the last 15 s is only repainted; otherwise the
    // bridge status, the server time, then the account summary, until one gives it.
    async function syncPlatformTime() {
      const mt = ZOLT.mt;
      if (!mt.isConnected()) return false;
      if (cache && Date.now() - cache.takenAt < FRESH_MS) {
        flushPlatformClockUi();
        return true;
      }
      for (const ask of [() => mt.bridgeStatus(), () => mt.getServerTime(), () => mt.getAccountInfo(false)]) {
        const before = takes;
        let reply = null;
        try { reply = await ask(); } catch (e) { reply = null; }
        // The client's calls take the clock from their own replies; a reply it did not read is tried here.
        if (takes > before || applyPlatformTimeFromBridge(reply)) return true;
      }
      return false;
    }

    function clearPlatformClockCache() {
      cache = null;
      delete global[PENDING_KEY];
      const value = global.document ? global.document.getElementById('platformClockValue') : null;
      if (value) {
        value.textContent = '—';
        value.removeAttribute('datetime');
      }
    }

    // A copy of the cache, or null.
    const getClock = () => (cache ? { ...cache } : null);

    return Object.freeze({
      clockTitle, unwrapBridgeTimePayload,
      applyPlatformTimeFromBridge, syncPlatformTime, flushPlatformClockUi, clearPlatformClockCache,
      getClock, nowMs,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
