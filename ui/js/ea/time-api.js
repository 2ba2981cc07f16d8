// ui/js/ea/time-api.js: ZOLT.eaTime, the strategies' clock: the trade server's time, the local and
// universal time in Unix seconds, date parsing, a time-of-day trading window and a clock text.
(function (root) {
  'use strict';
  root.ZOLT.define('eaTime', ['platformTime'], (ZOLT) => {
    const MS_ABOVE = 1e12;              // numbers above this are milliseconds
    const DAY_S = 86400;

    const nowSec = () => Math.floor(Date.now() / 1000);

    // The trade server's wall clock in whole seconds, the local clock while it is not known.
    function timeCurrent() {
      const now = ZOLT.platformTime.getNow();
      return now && Number.isFinite(now.nowMs) ? Math.floor(now.nowMs / 1000) : nowSec();
    }

    const timeLocal = () => nowSec();
    const timeGMT = () => nowSec();

    // Whole Unix seconds of a number (seconds, or milliseconds above 10^12), a D'DD.MM.YYYY' text
    // (that day 00:00 UTC) or any text the date parser reads; 0 for anything else.
    function parseDatetime(value) {
      if (value === null || value === undefined || value === '') return 0;
      if (typeof value === 'number') {
        if (!Number.isFinite(value)) return 0;
        return Math.floor(value > MS_ABOVE ? value / 1000 : value);
      }
      const text = String(value).trim();
      if (!text) return 0;
      const m = /^d'(\d{1,2})\.(\d{1,2})\.(\d{4})'$/i.exec(text);
      if (m) {
        const [d, mo, y] = m.slice(1).map(Number);
        const ms = Date.UTC(y, mo - 1, d);
        return new Date(ms).getUTCDate() === d && mo >= 1 && mo <= 12 ? Math.floor(ms / 1000) : 0;
      }
      const parsed = Date.parse(text);
      return Number.isFinite(parsed) ? Math.floor(parsed / 1000) : 0;
    }

    // Seconds of the day of an H:MM / HH:MM[:SS] text, or null.
    function daySeconds(text) {
      const m = /^(\d{1,2}):(\d{2})(?::(\d{2}))?$/.exec(String(text ?? '').trim());
      if (!m) return null;
      const [h, mi, s = 0] = m.slice(1).map((v) => (v === undefined ? 0 : Number(v)));
      if (h > 23 || mi > 59 || s > 59) return null;
      return h * 3600 + mi * 60 + s;
    }

    // Whether trading is allowed now: always when off or when a bound is not a time of day; a start
    // after the end is a window over midnight. `nowMs` (local clock) is for callers that check a
    // given moment.
    function timeLimitOn(enabled, startTime, endTime, nowMs = Date.now()) {
      if (!enabled) return true;
      const start = daySeconds(startTime);
      const end = daySeconds(endTime);
      if (start === null || end === null) return true;
      const d = new Date(nowMs);
      const cur = (d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds()) % DAY_S;
      return start > end ? cur >= start || cur < end : start <= cur && cur < end;
    }

    const pad = (n) => String(n).padStart(2, '0');
    // "HH:MM:SS" on the local clock of a time in seconds (now when 0).
    function formatTime(tsSec) {
      const s = Number(tsSec);
      const d = new Date(s ? s * 1000 : Date.now());
      return `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
    }

    // The same functions for one strategy interface object.
    const createTimeApi = () => Object.freeze({ timeCurrent, timeLocal, timeGMT, parseDatetime, timeLimitOn, formatTime });

    return Object.freeze({ timeCurrent, timeLocal, timeGMT, parseDatetime, timeLimitOn, formatTime, daySeconds, createTimeApi });
  });
})(typeof self !== 'undefined' ? self : globalThis);
