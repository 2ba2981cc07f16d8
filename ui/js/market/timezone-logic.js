// ui/js/market/timezone-logic.js: the trading centres of the world clocks, their local time, whether
// their business hours run, and the countdowns to the next opening or closing.
//
// Every opening and closing is found as a local date first and only then turned into an instant
// on that date's own offset, so a daylight-saving change between today and the target date (a
// weekend in spring or autumn) moves nothing: Monday 08:00 in London is 08:00 on Monday's clock.
(function (root) {
  'use strict';
  root.ZOLT.define('timezoneLogic', [], () => {
    const DAY_MS = 86400000;
    const MINUTE_MS = 60000;

    // Business hours are whole local hours: open from `opens` up to, not including, `closes`.
    const CENTRES = Object.freeze([
      { id: 'sydney', name: '悉尼 Sydney', currency: 'AUD', zone: 'Australia/Sydney', opens: 8, closes: 17, flag: '🇦🇺' },
      { id: 'tokyo', name: '东京 Tokyo', currency: 'JPY', zone: 'Asia/Tokyo', opens: 9, closes: 15, flag: '🇯🇵' },
      { id: 'singapore', name: '新加坡 Singapore', currency: 'SGD', zone: 'Asia/Singapore', opens: 9, closes: 17, flag: '🇸🇬' },
      { id: 'frankfurt', name: '法兰克福 Frankfurt', currency: 'EUR', zone: 'Europe/Berlin', opens: 8, closes: 17, flag: '🇩🇪' },
      { id: 'zurich', name: '苏黎世 Zurich', currency: 'CHF', zone: 'Europe/Zurich', opens: 8, closes: 17, flag: '🇨🇭' },
      { id: 'london', name: '伦敦 London', currency: 'GBP', zone: 'Europe/London', opens: 8, closes: 17, flag: '🇬🇧' },
      { id: 'newyork', name: '纽约 New York', currency: 'USD', zone: 'America/New_York', opens: 8, closes: 17, flag: '🇺🇸' },
    ].map((c) => Object.freeze(c)));

    const TEXT = Object.freeze({
      open: '● 开盘中', closed: '○ 已闭盘', sinceOpen: '已开盘', toClose: '距收盘', toOpen: '距开盘',
    });

    // One formatter per zone: seven formattings a second must not build seven formatters too.
    const formatters = new Map();
    function formatterOf(zone) {
      let f = formatters.get(zone);
      if (!f) {
        f = new Intl.DateTimeFormat('en-US', {
          timeZone: zone, hourCycle: 'h23', weekday: 'short',
          year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', second: '2-digit',
        });
        formatters.set(zone, f);
      }
      return f;
    }

    // The wall clock of `zone` at the instant ms: {year, month, day, hour, minute, second, weekday}
    // with the short English weekday (Mon … Sun). An hour written as 24 is midnight.
    function localParts(ms, zone) {
      const out = {};
      for (const p of formatterOf(zone).formatToParts(new Date(ms))) {
        if (p.type === 'weekday') out.weekday = p.value;
        else if (p.type !== 'literal') out[p.type] = Number(p.value);
      }
      if (out.hour === 24) out.hour = 0;
      return out;
    }

    const wallAsUtc = (p) => Date.UTC(p.year, p.month - 1, p.day, p.hour, p.minute || 0, p.second || 0);

    // The instant at which `zone` shows hour:00 on the local date {year, month, day}. The guess is
    // that wall time read as UTC; the full date and time the zone shows at the guess tell the
    // offset (no wrapping of a time-of-day difference, so zones past ±12 h stay right), and a
    // second reading settles a guess that fell on the other side of a change of offset.
    function wallToUtc(date, hour, zone) {
      const wanted = Date.UTC(date.year, date.month - 1, date.day, hour, 0, 0);
      let ms = wanted;
      for (let pass = 0; pass < 2; pass++) {
        const diff = Math.round((wanted - wallAsUtc(localParts(ms, zone))) / MINUTE_MS);
        if (diff === 0) break;
        ms += diff * MINUTE_MS;
      }
      return ms;
    }

    // The calendar date n days after {year, month, day}.
    function addDays(date, n) {
      const d = new Date(Date.UTC(date.year, date.month - 1, date.day + n));
      return { year: d.getUTCFullYear(), month: d.getUTCMonth() + 1, day: d.getUTCDate() };
    }

    const isWeekend = (weekday) => weekday === 'Sat' || weekday === 'Sun';
    const isOpenAt = (parts, c) => !isWeekend(parts.weekday) && parts.hour >= c.opens && parts.hour < c.closes;

    // Days from a closed moment's local date to the next business day: over the weekend from
    // Friday and Saturday, the next day otherwise (Sunday included).
    const DAYS_TO_NEXT_OPEN = { Fri: 3, Sat: 2 };

    // The state of one centre at the instant nowMs: its wall clock, whether it is open, the
    // instants of the next opening and (while open) of the closing, and the countdown metrics as
    // {label, ms}; `secondary` is null when the centre is closed.
    function centreState(nowMs, c) {
      const local = localParts(nowMs, c.zone);
      const today = { year: local.year, month: local.month, day: local.day };
      const open = isOpenAt(local, c);
      if (open) {
        const openedAt = wallToUtc(today, c.opens, c.zone);
        const closesAt = wallToUtc(today, c.closes, c.zone);
        return {
          local, open, openedAt, closesAt,
          primary: { label: TEXT.sinceOpen, ms: nowMs - openedAt },
          secondary: { label: TEXT.toClose, ms: closesAt - nowMs },
        };
      }
      const beforeOpening = !isWeekend(local.weekday) && local.hour < c.opens;
      const target = beforeOpening ? today : addDays(today, DAYS_TO_NEXT_OPEN[local.weekday] || 1);
      const opensAt = wallToUtc(target, c.opens, c.zone);
      return { local, open, opensAt, primary: { label: TEXT.toOpen, ms: opensAt - nowMs }, secondary: null };
    }

    const two = (n) => String(n).padStart(2, '0');

    // H:MM:SS with unbounded hours; a negative span reads 0:00:00.
    function formatDuration(ms) {
      const total = Number.isFinite(ms) && ms > 0 ? Math.floor(ms / 1000) : 0;
      const h = Math.floor(total / 3600);
      return `${h}:${two(Math.floor((total % 3600) / 60))}:${two(total % 60)}`;
    }

    const clockText = (p) => `${two(p.hour)}:${two(p.minute)}:${two(p.second)}`;

    // What one cell shows at nowMs: texts only, so the panel only writes them.
    function cellView(nowMs, c) {
      const s = centreState(nowMs, c);
      const metric = (m) => (m ? { label: m.label, value: formatDuration(m.ms) } : null);
      return {
        id: c.id, open: s.open, time: clockText(s.local), status: s.open ? TEXT.open : TEXT.closed,
        primary: metric(s.primary), secondary: metric(s.secondary),
      };
    }

    return Object.freeze({
      CENTRES, TEXT, DAY_MS, localParts, wallToUtc, addDays, centreState, formatDuration, clockText, cellView,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
