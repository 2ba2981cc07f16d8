// ui/js/trading/platform-time.js: ZOLT.platformTime, the broker platform's clock that every
// time-of-day rule reads. The platform's wall-clock time is kept as if it were UTC and moved on by
// the local clock's elapsed time; while no reading exists the answer is null, never a local guess.
(function (root) {
  'use strict';
  root.ZOLT.define('platformTime', ['mt', 'wallClock', 'fields'], (ZOLT, global) => {
    const PENDING_KEY = '__ZOLT_PENDING_PLATFORM_TIME__';
    const TIME_FIELDS = ['serverTime', 'ServerTime', 'server_time'];
    const OFFSET_FIELDS = ['serverTimeOffsetHours', 'ServerTimeOffsetHours'];

    let clock = null;   // {serverWallMs, syncedAt, offsetHours, raw}

    const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

    // A time value in milliseconds of the platform's wall clock, or null. Numbers and digit texts
    // are epoch values (above 10^12, or 13 digits, milliseconds); a year-month-day text with an
    // optional time is the wall clock itself; anything else is left to the date parser.
    function readTime(value) {
      if (typeof value === 'number') return Number.isFinite(value) && value > 0 ? (value > 1e12 ? Math.floor(value) : Math.floor(value * 1000)) : null;
      if (typeof value !== 'string') return null;
      const text = value.trim();
      if (!text) return null;
      if (/^\d{10,13}$/.test(text)) return text.length === 13 ? Number(text) : Number(text) * 1000;
      const norm = text.replace(/\./g, '-').replace('T', ' ').replace(/Z$/i, '');
      const m = /^(\d{4})-(\d{1,2})-(\d{1,2})(?: (\d{1,2}):(\d{2})(?::(\d{2}))?)?/.exec(norm);
      if (m) {
        const [y, mo, d, h = 0, mi = 0, s = 0] = m.slice(1).map((v) => (v === undefined ? undefined : Number(v)));
        const ms = Date.UTC(y, mo - 1, d, h, mi, s);
        return Number.isFinite(ms) ? ms : null;
      }
      const parsed = Date.parse(text);
      return Number.isFinite(parsed) ? parsed : null;
    }

    const pad = (n) => String(n).padStart(2, '0');
    function display(ms) {
      const d = new Date(ms);
      return `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())} ${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}`;
    }

    function getNow() {
      if (!clock) return null;
      const nowMs = clock.serverWallMs + (Date.now() - clock.syncedAt);
      return { display: display(nowMs), offsetHours: clock.offsetHours, raw: clock.raw, nowMs };
    }

    function announce() {
      if (typeof global.dispatchEvent !== 'function' || typeof global.CustomEvent !== 'function') return;
      const now = getNow();
      const detail = now ? { serverTime: now.display, offsetHours: now.offsetHours, nowMs: now.nowMs } : null;
      global.dispatchEvent(new global.CustomEvent('zolt:platform-time', { detail }));
    }

    function set(serverWallMs, raw, offsetHours) {
      const keepOffset = clock ? clock.offsetHours : null;
      clock = { serverWallMs, syncedAt: Date.now(), offsetHours: offsetHours ?? keepOffset, raw: String(raw) };
      announce();
      return true;
    }

    function syncFromTs(seconds) {
      const ms = readTime(typeof seconds === 'string' ? seconds : Number(seconds));
      if (ms === null) return false;
      return set(ms, String(seconds), null);
    }

    // Takes the clock from an account (or any) reply: its serverTime, else its ts in seconds.
    function syncFromAccount(reply) {
      if (!isObject(reply)) return false;
      const data = isObject(reply.data) ? reply.data : reply;
      const { pick, num } = ZOLT.fields;
      const stated = pick(data, TIME_FIELDS, undefined);
      if (stated !== undefined) {
        const ms = readTime(stated);
        if (ms !== null) {
          const offset = num(pick(data, OFFSET_FIELDS, undefined), NaN);
          return set(ms, stated, Number.isFinite(offset) ? offset : null);
        }
      }
      const ts = pick(data, ['ts', 'Ts'], undefined);
      return ts !== undefined ? syncFromTs(ts) : false;
    }

    const pullFromMt = () => Promise.resolve().then(() => ZOLT.mt.syncPlatformTime()).catch(() => false);

    // After a logout: no clock until the next account gives one.
    function clear() {
      clock = null;
      announce();
    }

    // The bridge client may have read a clock before this script ran; taken once the page runs.
    function adoptKept() {
      const kept = global[PENDING_KEY];
      if (!clock && isObject(kept)) syncFromAccount(kept);
    }
    const doc = global.document;
    if (doc && doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', adoptKept);
    else if (doc) setTimeout(adoptKept, 0);

    return Object.freeze({ getNow, syncFromAccount, syncFromTs, pullFromMt, clear, readTime, display });
  });
})(typeof self !== 'undefined' ? self : globalThis);
