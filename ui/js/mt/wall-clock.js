// ui/js/mt/wall-clock.js: the trade server's wall-clock times. Brokers report times as the server's
// own calendar time, so they are read and written as if they were UTC and never pass through the
// local zone or locale. Pure functions over plain values.
(function (root) {
  'use strict';
  root.ZOLT.define('wallClock', [], () => {
    // YYYY-MM-DD, dots allowed for dashes, then optionally a blank or "T" and HH:MM[:SS[.fff]], and a
    // zone designator that is ignored (the fields are the server's wall clock).
    const WALL_TEXT = /^(\d{4})[-.](\d{1,2})[-.](\d{1,2})(?:[T ](\d{1,2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?)?(?:Z|[+-]\d{2}:?\d{2})?$/i;
    const pad = (n) => String(n).padStart(2, '0');

    // The calendar time of a wall-clock text, read as UTC; null for anything outside the forms above
    // or for fields out of range.
    function parseWallText(text) {
      const m = WALL_TEXT.exec(String(text ?? '').trim());
      if (!m) return null;
      const [y, mo, d, h = 0, mi = 0, s = 0] = m.slice(1).map((v) => (v === undefined ? undefined : Number(v)));
      if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return null;
      const ms = Date.UTC(y, mo - 1, d, h, mi, s);
      // Date.UTC rolls 31 April into May; such a day is not a date.
      if (new Date(ms).getUTCDate() !== d) return null;
      return ms;
    }

    // A wall-clock value in milliseconds, or null: a number (milliseconds above 10^12, else
    // seconds), a text of 10 to 13 digits (13: milliseconds), else a wall-clock text.
    function readWallClock(value) {
      if (typeof value === 'number') {
        if (!Number.isFinite(value) || value <= 0) return null;
        return value > 1e12 ? Math.floor(value) : Math.floor(value * 1000);
      }
      if (typeof value !== 'string') return null;
      const text = value.trim();
      if (/^\d{10,13}$/.test(text)) return text.length === 13 ? Number(text) : Number(text) * 1000;
      return text ? parseWallText(text) : null;
    }

    // YYYY-MM-DD HH:MM:SS of a wall-clock value.
    function formatWall(ms) {
      const d = new Date(ms);
      return `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())} ` +
        `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}`;
    }

    // A wall-clock text in one spelling, so that texts compare as the times do.
    const comparable = (text) => String(text ?? '').trim().replace(/[./]/g, '-').replace('T', ' ');

    return Object.freeze({ parseWallText, readWallClock, formatWall, comparable });
  });
})(typeof self !== 'undefined' ? self : globalThis);
