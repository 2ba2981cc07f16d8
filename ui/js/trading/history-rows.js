// ui/js/trading/history-rows.js: ZOLT.historyRows, the history panel's decisions over plain rows:
// the net result of a closed order, its calendar day, the period filters, the look-back a filter
// needs, the summary strip, merging a bridge reply with rows noted locally, and the cell texts.
(function (root) {
  'use strict';
  root.ZOLT.define('historyRows', ['wallClock'], (ZOLT) => {
    const NOTED_GRACE_MS = 60000;        // a close noted here outlives a lagging broker history this long
    const MODES = Object.freeze(['today', 'yesterday', 'last3', 'last7', 'week', 'month', 'all', 'custom']);
    const DAY_MS = 86400000;

    const finite = (v) => (typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN);
    const pad = (n) => String(n).padStart(2, '0');

    // totalPnl when it is a number; else profit when it is net; else profit + commission + swap
    // (a missing commission or swap counts as 0).
    function netOf(row) {
      const total = finite(row?.totalPnl);
      if (Number.isFinite(total)) return total;
      const profit = finite(row?.profit);
      const p = Number.isFinite(profit) ? profit : 0;
      if (row?.profitIsNet) return p;
      const c = finite(row?.commission), s = finite(row?.swap);
      return p + (Number.isFinite(c) ? c : 0) + (Number.isFinite(s) ? s : 0);
    }

    // YYYY-MM-DD of a date-leading text ("-", "." or "/" between the parts), else of what the date
    // parser makes of it (local calendar), else ''.
    function dayOfText(text) {
      const t = String(text ?? '').trim();
      if (!t) return '';
      const m = /^(\d{4})[-./](\d{1,2})[-./](\d{1,2})/.exec(t);
      if (m) return `${m[1]}-${pad(m[2])}-${pad(m[3])}`;
      const d = new Date(t);
      return Number.isNaN(d.getTime()) ? '' : localDay(d.getTime());
    }
    const dayOf = (row) => dayOfText(row?.closeTime) || dayOfText(row?.openTime);

    const localDay = (ms) => { const d = new Date(ms); return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`; };
    // Calendar arithmetic on YYYY-MM-DD, free of time zones.
    const dayMs = (day) => { const [y, m, d] = String(day).split('-').map(Number); return Date.UTC(y, m - 1, d); };
    const utcDay = (ms) => { const d = new Date(ms); return `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`; };
    const addDays = (day, n) => utcDay(dayMs(day) + n * DAY_MS);
    const daysBetween = (a, b) => Math.round((dayMs(b) - dayMs(a)) / DAY_MS);

    // Today: the trade server's date when its clock is known (display "YYYY-MM-DD HH:MM:SS"), else
    // the local one.
    function today(platformDisplay, nowMs = Date.now()) {
      return dayOfText(platformDisplay) || localDay(nowMs);
    }

    // {from, to} of a mode (inclusive days), or null for `all`.
    function periodRange(mode, todayDay, custom = {}) {
      switch (mode) {
        case 'today': return { from: todayDay, to: todayDay };
        case 'yesterday': { const y = addDays(todayDay, -1); return { from: y, to: y }; }
        case 'last3': return { from: addDays(todayDay, -2), to: todayDay };
        case 'week': {
          const wd = new Date(dayMs(todayDay)).getUTCDay();       // 0 Sunday
          return { from: addDays(todayDay, -((wd + 6) % 7)), to: todayDay };
        }
        case 'month': return { from: `${todayDay.slice(0, 8)}01`, to: todayDay };
        case 'all': return null;
        case 'custom': {
          let { from, to } = custom;
          if (!from || !to) return { from: addDays(todayDay, -6), to: todayDay };
          if (from > to) [from, to] = [to, from];
          return { from, to };
        }
        default: return { from: addDays(todayDay, -6), to: todayDay };
      }
    }

    function filterRows(rows, range) {
      if (!range) return rows.slice();
      return rows.filter((r) => { const d = dayOf(r); return d && d >= range.from && d <= range.to; });
    }

    // The look-back in days a filter needs: 365 for all; else the larger of the days from its first
    // day to today and the days of the range, both counted inclusively.
    function neededDays(mode, range, todayDay) {
      if (mode === 'all') return 365;
      if (!range) return 30;
      return Math.max(daysBetween(range.from, todayDay) + 1, daysBetween(range.from, range.to) + 1);
    }

    const r2 = (n) => Math.round(n * 100) / 100;

    function summary(rows) {
      let lots = 0, net = 0, wins = 0, losses = 0, winSum = 0, lossSum = 0;
      for (const r of rows) {
        const v = netOf(r);
        lots += finite(r.volume) || 0;
        net += v;
        if (v > 0) { wins += 1; winSum += v; } else if (v < 0) { losses += 1; lossSum += -v; }
      }
      const trades = rows.length;
      const avgWin = wins ? winSum / wins : 0;
      const avgLoss = losses ? lossSum / losses : 0;
      return {
        trades, lots: r2(lots), net: r2(net), wins, losses,
        winRate: trades ? Math.round((wins / trades) * 1000) / 10 : 0,
        ratio: r2(!wins ? 0 : losses ? avgWin / avgLoss : avgWin),
        win: r2(winSum), loss: r2(lossSum),
      };
    }

    // The rows after a reply. Not from the bridge's cache: the reply, plus the locally noted closes
    // it lacks that are younger than the grace (a history that lags must not hide a close the
    // interface just made). From the cache: noted rows it lacks are kept; a shorter look-back than
    // the one loaded only updates and appends.
    function merge(current, replyRows, { fromCache = false, loadedDays = 0, days = 0, now = Date.now() } = {}) {
      const incoming = new Set(replyRows.map((r) => Number(r.ticket)));
      const noted = current.filter((r) => r.pendingSync && !incoming.has(Number(r.ticket)));
      if (!fromCache) return [...noted.filter((r) => now - (Number(r.notedAt) || 0) < NOTED_GRACE_MS), ...replyRows];
      if (loadedDays > days) {
        const byTicket = new Map(replyRows.map((r) => [Number(r.ticket), r]));
        const out = current.map((r) => byTicket.get(Number(r.ticket)) || r);
        const listed = new Set(current.map((r) => Number(r.ticket)));
        for (const r of replyRows) if (!listed.has(Number(r.ticket))) out.push(r);
        return out;
      }
      return [...noted, ...replyRows];
    }

    // A noted close: a history row made from a position the interface has just closed.
    function notedRow(position, closeTime, now = Date.now()) {
      const p = position || {};
      const ticket = finite(p.ticket);
      const open = ZOLT.wallClock.readWallClock(p.time ?? p.openTime);
      const close = ZOLT.wallClock.readWallClock(closeTime);
      const hold = open !== null && close !== null && close >= open ? Math.round((close - open) / 1000) : 0;
      const commission = Number.isFinite(finite(p.commission)) ? finite(p.commission) : 0;
      const swap = Number.isFinite(finite(p.swap)) ? finite(p.swap) : 0;
      const profit = Number.isFinite(finite(p.profit)) ? finite(p.profit) : 0;
      const net = r2(profit + commission + swap);
      return {
        ticket, symbol: String(p.symbol || ''), type: String(p.type || p.side || '').toLowerCase().includes('sell') ? 'sell' : 'buy',
        volume: finite(p.volume) || 0, openTime: String(p.time ?? p.openTime ?? ''), closeTime: String(closeTime || ''),
        openPrice: finite(p.openPrice) || 0, closePrice: finite(p.currentPrice) || finite(p.closePrice) || 0,
        sl: finite(p.sl) || 0, tp: finite(p.tp) || 0, swap, commission, totalPnl: net, profit: net, profitIsNet: true,
        holdSeconds: hold, comment: String(p.comment || ''), pendingSync: true, notedAt: now,
      };
    }

    // ---- cell texts

    function holdText(seconds) {
      const s = Math.max(0, Math.floor(finite(seconds) || 0));
      if (s < 60) return `${s}s`;
      if (s < 3600) return `${Math.floor(s / 60)}m ${s % 60}s`;
      return `${Math.floor(s / 3600)}h ${Math.floor((s % 3600) / 60)}m`;
    }
    function stopText(v) {
      const n = finite(v);
      if (!(n > 0)) return '—';
      return n.toFixed(n >= 100 ? 2 : n >= 10 ? 3 : 5);
    }
    function signedText(v, locale) {
      const n = finite(v);
      const x = Number.isFinite(n) ? n : 0;
      const body = Math.abs(x).toLocaleString(locale || undefined, { minimumFractionDigits: 2, maximumFractionDigits: 2 });
      return `${x > 0 ? '+' : x < 0 ? '-' : ''}${body}`;
    }

    return Object.freeze({
      MODES, NOTED_GRACE_MS, netOf, dayOf, dayOfText, today, addDays, periodRange, filterRows, neededDays,
      summary, merge, notedRow, holdText, stopText, signedText,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
