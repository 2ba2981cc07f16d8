// ui/js/accounts/account-page-logic.js: what the account page shows for an account summary: the opening
// date and the days since, the direction of the equity, and the money, level and badge texts.
//
// Day counts read an opening date as the broker's wall-clock time (a date alone is its 00:00), with
// UTC fields, and count the whole days from that moment to the trade server's clock now (also read
// with UTC fields): an account opened "2026-12-15 23:00:00" has 0 days at 10:00 the next morning,
// and one opened later today has none yet.
(function (root) {
  'use strict';
  root.ZOLT.define('accountPageLogic', [], () => {
    const DAY_MS = 86400000;
    const NONE = '—';
    const DATE_HEAD = /^(\d{4})[-./](\d{1,2})[-./](\d{1,2})(?![\d])/;
    // The time of day after the date, apart by a blank or "T": hours, minutes, optional seconds.
    const TIME_AFTER = /^[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3})\d*)?)?(?![\d])/;

    const DIRECTION_TEXT = Object.freeze({ up: '▲ UP / 净值上行', down: '▼ DOWN / 净值下行', flat: '— FLAT / 净值持平' });

    const filled = (v) => (typeof v === 'number' ? Number.isFinite(v) && v > 0 : typeof v === 'string' && v.trim() !== '');

    // A number taken as an epoch time: seconds below 1e12, milliseconds from there.
    const epochMs = (n) => (n < 1e12 ? n * 1000 : n);

    const isoDay = (ms) => new Date(ms).toISOString().slice(0, 10);

    // The opening date of an account: its registration, else its first deposit, else null.
    function openingDate(info) {
      if (!info || typeof info !== 'object') return null;
      if (filled(info.registration)) return info.registration;
      if (filled(info.firstDepositDate)) return info.firstDepositDate;
      return null;
    }

    // The first ten characters of a value that starts with a year-month-day date, else its first 19.
    function openingText(value) {
      if (typeof value === 'number') return filled(value) ? isoDay(epochMs(value)) : NONE;
      if (!filled(value)) return NONE;
      const text = value.trim();
      return DATE_HEAD.test(text) ? text.slice(0, 10) : text.slice(0, 19);
    }

    // The opening moment of a value with UTC fields, or NaN when it holds no date or time that
    // exists. A date alone is its 00:00.
    function openingTimeOf(value) {
      if (typeof value === 'number') return filled(value) ? epochMs(value) : NaN;
      if (!filled(value)) return NaN;
      const text = value.trim();
      const m = DATE_HEAD.exec(text);
      if (!m) return NaN;
      const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
      const day = Date.UTC(y, mo - 1, d);
      const back = new Date(day);
      // 2026-02-30 must not roll over into March.
      if (back.getUTCFullYear() !== y || back.getUTCMonth() !== mo - 1 || back.getUTCDate() !== d) return NaN;
      const t = TIME_AFTER.exec(text.slice(m[0].length));
      if (!t) return day;
      const [h, min, sec, milli] = [Number(t[1]), Number(t[2]), Number(t[3] || 0), Number((t[4] || '0').padEnd(3, '0'))];
      if (h > 23 || min > 59 || sec > 59) return NaN;
      return day + ((h * 60 + min) * 60 + sec) * 1000 + milli;
    }

    // Whole days from the opening moment to nowWallMs (the server's wall clock read with UTC
    // fields), rounded down; null when the date cannot be read or lies in the future.
    function tradingDays(value, nowWallMs) {
      const start = openingTimeOf(value);
      if (!Number.isFinite(start) || !Number.isFinite(nowWallMs)) return null;
      const days = Math.floor((nowWallMs - start) / DAY_MS);
      return days >= 0 ? days : null;
    }

    // A number of the summary (a numeric text too); -0 reads as 0 so it never shows "+-0.00".
    const toNumber = (v) => {
      if (typeof v === 'number') return v + 0;
      if (typeof v === 'string' && v.trim() !== '') return Number(v) + 0;
      return NaN;
    };

    function direction(profit) {
      const p = toNumber(profit);
      if (!Number.isFinite(p) || p === 0) return 'flat';
      return p > 0 ? 'up' : 'down';
    }

    // Two decimals with the en-US grouping; whole units from an absolute 100000 up; "—" for no number.
    function money(value) {
      const v = toNumber(value);
      if (!Number.isFinite(v)) return NONE;
      const digits = Math.abs(v) >= 100000 ? 0 : 2;
      return v.toLocaleString('en-US', { minimumFractionDigits: digits, maximumFractionDigits: digits });
    }

    function signedMoney(value) {
      const text = money(value);
      return text !== NONE && toNumber(value) >= 0 ? '+' + text : text;
    }

    function levelText(value) {
      const v = toNumber(value);
      return Number.isFinite(v) && v > 0 ? v.toFixed(1) + '%' : NONE;
    }

    const levelWarning = (value) => {
      const v = toNumber(value);
      return Number.isFinite(v) && v > 0 && v < 200;
    };

    const currencyText = (c) => (typeof c === 'string' && c.trim() ? c.trim() : 'USD');
    const plainText = (v) => (v === undefined || v === null || String(v).trim() === '' ? NONE : String(v).trim());

    // Everything the page writes for a summary, as texts and flags.
    function pageView(info, nowWallMs) {
      const currency = currencyText(info.currency);
      const opened = openingDate(info);
      const days = tradingDays(opened, nowWallMs);
      const dir = direction(info.profit);
      return {
        login: plainText(info.login),
        server: plainText(info.server),
        platform: plainText(info.platform).toUpperCase(),
        currency,
        opening: openingText(opened),
        days: days === null ? NONE : String(days),
        direction: dir,
        directionText: DIRECTION_TEXT[dir],
        equity: money(info.equity),
        profit: signedMoney(info.profit),
        balance: money(info.balance),
        free: money(info.marginFree),
        margin: money(info.margin),
        level: levelText(info.marginLevel),
        levelWarning: levelWarning(info.marginLevel),
        equityNote: `${currency} · 实时净值`,
        balanceNote: `${currency} · 已结算余额`,
        freeNote: `${currency} · 可用资金`,
      };
    }

    return Object.freeze({
      DIRECTION_TEXT, openingDate, openingText, openingTimeOf, tradingDays, direction, money, signedMoney,
      levelText, levelWarning, currencyText, pageView,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
