// ui/js/bridge/wall-clock.js: the trade server's wall-clock times. Brokers report times as the server's
// own calendar time, so they are read and written as if they were UTC and never pass through the
// local zone or locale. Pure functions over plain values.
(function (root) {
  'use strict';
  root.ZOLT.define('wallClock', [], () => {
    // YYYY-MM-DD, dots allowed for dashes, then optionally a blank or "T" and HH:MM[:SS[.fff]], and a
    // zone designator that is ignored (the fields are the server's wall clock).
    const WALL_TEXT = /^(\d{4})[-.](\d{1,2})[-.](\d{1,2})(?:[T ](\d{1,2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?)?(?:Z|[+-]\d{2}:?\d{2})?$/i;
    const pad = (n) => String(n).padStart(2, '0');

    // The calendar time of a wall-clock text, read as UTC; null for anything outside the form above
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

    // A text that names its zone: GMT / UTC / UT, a US zone abbreviation, or a trailing Z or offset
    // after a blank or a time of day (so the year of 16-12-2026 is not taken for an offset).
    const ZONED = /(?:\b(?:GMT|UTC|UT)\b|\b[ECMP][SD]T\b|(?:\s|:\d{2})[+-]\d{2}:?\d{2}$|:\d{2}Z$)/i;

    // Any other date text, through the platform's own date parser. A text without a zone is read
    // there as local time; its fields are the server's wall clock, so they are taken back as UTC
    // and the local zone leaves no trace. Bare digits are not a date, whatever the parser makes of
    // them ("1" would be 1 January 2001).
    function parsePlatformText(text) {
      if (/^\d+$/.test(text)) return null;
      const ms = Date.parse(text);
      if (!Number.isFinite(ms)) return null;
      if (ZONED.test(text)) return ms;
      const d = new Date(ms);
      return Date.UTC(d.getFullYear(), d.getMonth(), d.getDate(), d.getHours(), d.getMinutes(), d.getSeconds(), d.getMilliseconds());
    }

    // A wall-clock value in milliseconds, or null: a number (milliseconds above 10^12, else
    // seconds), a text of 10 to 13 digits (13: milliseconds), a wall-clock text, else whatever the
    // platform's date parser reads. A text in the wall-clock form whose fields are out of range
    // (30 February, 24:00) is not a date; the platform parser would roll it into the next one.
    function readWallClock(value) {
      if (typeof value === 'number') {
        if (!Number.isFinite(value) || value <= 0) return null;
        return value > 1e12 ? Math.floor(value) : Math.floor(value * 1000);
      }
      if (typeof value !== 'string') return null;
      const text = value.trim();
      if (!text) return null;
      if (/^\d{10,13}$/.test(text)) return text.length === 13 ? Number(text) : Number(text) * 1000;
      if (WALL_TEXT.test(text)) return parseWallText(text);
      return parsePlatformText(text);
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
