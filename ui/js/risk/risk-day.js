// ui/js/risk/risk-day.js: ZOLT.riskDay, the platform day the risk rules count in: its key, taken
// only from the trade server's wall clock, and the day's closed trades with the loss counters they
// give. Pure functions over plain data.
(function (root) {
  'use strict';
  root.ZOLT.define('riskDay', ['wallClock'], (ZOLT) => {
    // Balance operations are not trades, whatever the bridge lists them as.
    const NOT_A_TRADE = /balance|deposit|withdraw|transfer/i;
    const pad = (n) => String(n).padStart(2, '0');
    const round2 = (n) => Math.round((Number(n) || 0) * 100) / 100;
    const round3 = (n) => Math.round((Number(n) || 0) * 1000) / 1000;

    // YYYY-MM-DD of a server wall-clock time in ms; '' when there is none.
    function dayKeyOf(serverMs) {
      if (typeof serverMs !== 'number' || !Number.isFinite(serverMs) || serverMs <= 0) return '';
      const d = new Date(serverMs);
      return `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`;
    }

    // Minutes since the server's midnight, and its HH:MM text.
    function timeOfDay(serverMs) {
      const d = new Date(serverMs);
      const minutes = d.getUTCHours() * 60 + d.getUTCMinutes();
      return { minutes, text: `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}` };
    }

    // "H:mm" or "HH:mm" as minutes since midnight, else null.
    function parseClockText(text) {
      const m = /^(\d{1,2}):(\d{2})$/.exec(String(text ?? '').trim());
      if (!m) return null;
      const h = Number(m[1]), mi = Number(m[2]);
      return h <= 23 && mi <= 59 ? h * 60 + mi : null;
    }

    // The day key moves only forward: the next key for a reading, or null when the reading lies
    // before the stored day (a clock that went back is not believed).
    function nextDayKey(stored, reading) {
      if (!reading) return null;
      if (stored && reading < stored) return null;
      return reading;
    }

    // The day's trades among mapped closed orders (HistoryOrderRow): closed at or after the server
    // day's midnight (and not after `untilMs` when given), with a symbol and a volume, not a balance
    // operation. {trades, lots, result, closed: [{ticket, symbol, closeTime, result}] in close-time order}.
    function dayTrades(rows, dayKey, untilMs) {
      const { parseWallText } = ZOLT.wallClock;
      const from = parseWallText(dayKey);
      const closed = [];
      if (from === null) return { trades: 0, lots: 0, result: 0, closed };
      for (const r of Array.isArray(rows) ? rows : []) {
        if (!r || typeof r !== 'object') continue;
        if (!String(r.symbol ?? '').trim() || !(Number(r.volume) > 0)) continue;
        if (NOT_A_TRADE.test(String(r.comment ?? ''))) continue;
        const at = parseWallText(String(r.closeTime ?? '').trim());
        if (at === null || at < from || (typeof untilMs === 'number' && at > untilMs)) continue;
        closed.push({ ticket: Number(r.ticket) || 0, symbol: String(r.symbol).trim(), volume: Number(r.volume), at,
          closeTime: String(r.closeTime).trim(), result: round2(r.profit) });
      }
      closed.sort((a, b) => a.at - b.at || a.ticket - b.ticket);
      return {
        trades: closed.length,
        lots: round3(closed.reduce((s, c) => s + c.volume, 0)),
        result: round2(closed.reduce((s, c) => s + c.result, 0)),
        closed,
      };
    }

    // Loss counters of a day from its trades in close-time order: the first trade lost, and the
    // losses in a row at the end (a win resets the run, a trade of exactly 0 leaves it).
    function lossCounters(closed) {
      let run = 0;
      for (const c of Array.isArray(closed) ? closed : []) {
        if (c.result < 0) run += 1;
        else if (c.result > 0) run = 0;
      }
      const first = Array.isArray(closed) && closed.length ? closed[0] : null;
      return { firstTradeLost: !!first && first.result < 0, consecutiveLosses: run };
    }

    return Object.freeze({ dayKeyOf, timeOfDay, parseClockText, nextDayKey, dayTrades, lossCounters, round2, round3 });
  });
})(typeof self !== 'undefined' ? self : globalThis);
