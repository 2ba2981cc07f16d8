// ui/js/stats/stats-engine.js: ZOLT.statsEngine, the trading statistics' arithmetic over plain rows:
// period keys, buckets by day, week, month and year, win rate and profit-to-loss ratio, cash flows
// (from the account and from the history, merged without duplicates), the list view's start,
// balances and percentages, the equity ledger behind the calendars' percentages, the curve's
// geometry and the calendars' data. Pure functions.
(function (root) {
  'use strict';
  root.ZOLT.define('statsEngine', ['historyRows'], (ZOLT) => {
    // The look-back in days shared by the history panel, the statistics and the bridge client.
    ZOLT.HISTORY_DAYS = 365;
    const DAY_MS = 86400000;
    const MODES = Object.freeze(['day', 'week', 'month', 'year']);
    const WEEKDAYS = Object.freeze(['周日', '周一', '周二', '周三', '周四', '周五', '周六']);
    const CASHFLOW_TYPES = /deposit|withdraw|credit/i;

    const pad = (n) => String(n).padStart(2, '0');
    const finite = (v) => (typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN);
    const numOr0 = (v) => { const n = finite(v); return Number.isFinite(n) ? n : 0; };
    const r2 = (n) => Math.round(n * 100) / 100;

    // ---- period keys (calendar arithmetic on YYYY-MM-DD, free of time zones)

    // YYYY-MM-DD of a text that begins with a date ("-", "." or "/" between its parts), else ''.
    function dayKeyOf(text) {
      const m = /^(\d{4})[-./](\d{1,2})[-./](\d{1,2})/.exec(String(text ?? '').trim());
      if (!m) return '';
      const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
      if (mo < 1 || mo > 12 || d < 1 || new Date(Date.UTC(y, mo - 1, d)).getUTCDate() !== d) return '';
      return `${m[1]}-${pad(mo)}-${pad(d)}`;
    }
    const rowDayKey = (row) => dayKeyOf(row?.closeTime) || dayKeyOf(row?.openTime);

    const dayMs = (day) => { const [y, m, d] = String(day).split('-').map(Number); return Date.UTC(y, m - 1, d); };
    const utcDay = (ms) => { const d = new Date(ms); return `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`; };
    const addDays = (day, n) => utcDay(dayMs(day) + n * DAY_MS);
    const weekdayOf = (day) => new Date(dayMs(day)).getUTCDay();     // 0 Sunday

    const weekKeyFromDay = (day) => (dayKeyOf(day) ? addDays(dayKeyOf(day), -((weekdayOf(dayKeyOf(day)) + 6) % 7)) : '');
    const monthKeyFromDay = (day) => (dayKeyOf(day) ? dayKeyOf(day).slice(0, 7) : '');
    const yearKeyFromDay = (day) => (dayKeyOf(day) ? dayKeyOf(day).slice(0, 4) : '');
    function periodKey(mode, day) {
      const d = dayKeyOf(day);
      if (!d) return '';
      if (mode === 'week') return weekKeyFromDay(d);
      if (mode === 'month') return d.slice(0, 7);
      if (mode === 'year') return d.slice(0, 4);
      return d;
    }
    const keysOfDay = (day) => ({ day: periodKey('day', day), week: periodKey('week', day), month: periodKey('month', day), year: periodKey('year', day) });

    // ---- cash flows

    // A history row that is a balance operation, not a trade: flagged, or typed so by the bridge.
    function isCashflowRow(raw) {
      if (!raw || typeof raw !== 'object') return false;
      if (raw.isCashflow === true) return true;
      return [raw.type, raw.side].some((t) => typeof t === 'string' && CASHFLOW_TYPES.test(t));
    }

    function flowOf(type, amount, time, ticket, comment) {
      return { type, amount: r2(Math.abs(amount)), time: String(time ?? ''), ticket: numOr0(ticket) || 0, comment: String(comment ?? '') };
    }

    // The cash flows of the raw history rows marked as such: amount |profit|, time of close, else open.
    function cashflowsFromHistory(rawRows) {
      const out = [];
      for (const r of Array.isArray(rawRows) ? rawRows : []) {
        if (!isCashflowRow(r)) continue;
        const amount = numOr0(r.profit ?? r.pnl ?? r.amount);
        if (!amount) continue;
        const typed = String(r.type ?? r.side ?? '').toLowerCase();
        const type = typed.includes('withdraw') ? 'withdraw' : typed.includes('deposit') ? 'deposit' : amount < 0 ? 'withdraw' : 'deposit';
        const time = r.closeTime || r.close_time || r.openTime || r.open_time || r.time || '';
        out.push(flowOf(type, amount, time, r.ticket ?? r.order ?? r.deal, r.comment));
      }
      return out;
    }

    // The account's cash flows: its records with a date; when none has one, all of them dated with
    // the first-deposit date or the registration date (else the first record's time); without
    // records, the stated total deposit and withdrawal (positive amounts with a date only).
    function cashflowsFromAccount(info, records) {
      const list = Array.isArray(records) ? records : [];
      const fallbackDay = dayKeyOf(info?.firstDepositDate) || dayKeyOf(info?.registration);
      const dated = list.filter((r) => dayKeyOf(r.time));
      if (dated.length) return dated.map((r) => flowOf(r.type === 'withdraw' ? 'withdraw' : 'deposit', r.amount, r.time, r.ticket, r.comment));
      if (list.length) {
        const day = fallbackDay || dayKeyOf(list[0].time);
        return day ? list.map((r) => flowOf(r.type === 'withdraw' ? 'withdraw' : 'deposit', r.amount, day, r.ticket, r.comment)) : [];
      }
      const out = [];
      if (!fallbackDay) return out;
      const dep = numOr0(info?.totalDeposit), wd = numOr0(info?.totalWithdrawal);
      if (dep > 0) out.push(flowOf('deposit', dep, fallbackDay, 0, ''));
      if (wd > 0) out.push(flowOf('withdraw', wd, fallbackDay, 0, ''));
      return out;
    }

    // One list of both, a duplicate being the same type, amount (two decimals), day and ticket.
    function mergeCashflows(...lists) {
      const seen = new Set();
      const out = [];
      for (const list of lists) {
        for (const f of Array.isArray(list) ? list : []) {
          const day = dayKeyOf(f.time);
          if (!day || !(f.amount > 0)) continue;
          const key = `${f.type}|${Number(f.amount).toFixed(2)}|${day}|${Number(f.ticket) || ''}`;
          if (seen.has(key)) continue;
          seen.add(key);
          out.push(f);
        }
      }
      return out;
    }

    // The mapped rows without the ones the raw reply marks as cash flow (by ticket).
    function tradeRows(mappedRows, rawRows) {
      const flowTickets = new Set((Array.isArray(rawRows) ? rawRows : []).filter(isCashflowRow).map((r) => Number(r.ticket ?? r.order ?? r.deal)));
      return (Array.isArray(mappedRows) ? mappedRows : []).filter((r) => !r.isCashflow && !flowTickets.has(Number(r.ticket)));
    }

    // ---- buckets

    const netOf = (row) => ZOLT.historyRows.netOf(row);

    function emptyBucket(key) {
      return {
        key, lots: 0, trades: 0, wins: 0, losses: 0, winPnl: 0, lossPnl: 0, pnl: 0, best: 0, worst: 0, maxLot: 0, minLot: 0,
        deposit: 0, withdraw: 0, maxL: 0, maxLR: 0, maxP: 0, maxPR: 0, cumPnl: 0,
      };
    }
    const hasExtremes = (x) => !!x && (numOr0(x.maxL) < 0 || numOr0(x.maxP) > 0);

    // Buckets of one mode, newest first. opts.extremes(mode, key) gives a period's floating extremes
    // (the bound account's); opts.currentKey is the current period, listed first with its extremes
    // even before it has a trade.
    function buckets(mode, trades, flows, opts = {}) {
      const map = new Map();
      const at = (key) => { if (!map.has(key)) map.set(key, emptyBucket(key)); return map.get(key); };
      for (const row of trades || []) {
        const key = periodKey(mode, rowDayKey(row));
        if (!key) continue;
        const b = at(key);
        const v = netOf(row);
        const lots = numOr0(row.volume);
        b.lots += lots;
        b.trades += 1;
        b.pnl += v;
        if (v > 0) { b.wins += 1; b.winPnl += v; } else if (v < 0) { b.losses += 1; b.lossPnl += -v; }
        b.best = b.trades === 1 ? v : Math.max(b.best, v);
        b.worst = b.trades === 1 ? v : Math.min(b.worst, v);
        if (lots > 0) {
          b.maxLot = Math.max(b.maxLot, lots);
          b.minLot = b.minLot > 0 ? Math.min(b.minLot, lots) : lots;
        }
      }
      for (const f of flows || []) {
        const key = periodKey(mode, f.time);
        if (!key) continue;
        const b = at(key);
        if (f.type === 'withdraw') b.withdraw += f.amount; else b.deposit += f.amount;
      }
      const extremes = typeof opts.extremes === 'function' ? opts.extremes : null;
      if (extremes) {
        for (const b of map.values()) Object.assign(b, pickExtremes(extremes(mode, b.key)));
        if (opts.currentKey && !map.has(opts.currentKey)) {
          const x = extremes(mode, opts.currentKey);
          if (hasExtremes(x)) map.set(opts.currentKey, Object.assign(emptyBucket(opts.currentKey), pickExtremes(x)));
        }
      }
      const list = [...map.values()].sort((a, b) => (a.key < b.key ? 1 : a.key > b.key ? -1 : 0));
      let cum = 0;
      for (let i = list.length - 1; i >= 0; i--) {
        const b = list[i];
        for (const k of ['lots', 'pnl', 'winPnl', 'lossPnl', 'deposit', 'withdraw']) b[k] = k === 'lots' ? Math.round(b[k] * 1000) / 1000 : r2(b[k]);
        cum += b.pnl;
        b.cumPnl = r2(cum);
      }
      return list;
    }
    function pickExtremes(x) {
      return { maxL: numOr0(x?.maxL), maxLR: numOr0(x?.maxLR), maxP: numOr0(x?.maxP), maxPR: numOr0(x?.maxPR) };
    }

    const winRate = (b) => (b && b.trades > 0 ? (b.wins / b.trades) * 100 : 0);
    // Average win over average loss; the average win without losses; 0 without wins.
    function profitLossRatio(b) {
      if (!b || !(b.wins > 0)) return 0;
      const avgWin = b.winPnl / b.wins;
      return b.losses > 0 ? avgWin / (b.lossPnl / b.losses) : avgWin;
    }

    // The totals row over buckets of one mode.
    function totals(list) {
      const t = emptyBucket('total');
      let maxL = 0, maxLR = 0, maxP = 0, maxPR = 0;
      for (const b of list || []) {
        t.lots += b.lots; t.trades += b.trades; t.wins += b.wins; t.losses += b.losses;
        t.winPnl += b.winPnl; t.lossPnl += b.lossPnl; t.pnl += b.pnl; t.deposit += b.deposit; t.withdraw += b.withdraw;
        t.maxLot = Math.max(t.maxLot, b.maxLot);
        if (b.minLot > 0) t.minLot = t.minLot > 0 ? Math.min(t.minLot, b.minLot) : b.minLot;
        maxL = Math.min(maxL, b.maxL); maxLR = Math.min(maxLR, b.maxLR); maxP = Math.max(maxP, b.maxP); maxPR = Math.max(maxPR, b.maxPR);
      }
      for (const k of ['pnl', 'winPnl', 'lossPnl', 'deposit', 'withdraw']) t[k] = r2(t[k]);
      t.lots = Math.round(t.lots * 1000) / 1000;
      t.cumPnl = list && list.length ? list[0].cumPnl : 0;
      return Object.assign(t, { maxL, maxLR, maxP, maxPR });
    }

    // ---- the equity ledger

    // Day by day, oldest first: the starting equity is what the balance implies before the first
    // listed day (0 unless above 1); each day adds its result and its net cash flow. A deposit is
    // not a trade, but it moves the equity every later percentage is measured against.
    function ledger(dayBuckets, balance) {
      const days = (dayBuckets || []).filter((b) => dayKeyOf(b.key)).slice().sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
      const bal = numOr0(balance);
      let implied = bal;
      for (const d of days) implied -= d.pnl + d.deposit - d.withdraw;
      const start = implied > 1 ? implied : 0;
      let equity = start;
      const rows = days.map((d) => {
        const before = equity;
        equity += d.pnl + d.deposit - d.withdraw;
        return { key: d.key, before, after: equity, pnl: d.pnl, flow: d.deposit - d.withdraw };
      });
      return { start, rows, balance: bal };
    }

    const BASE_EPS = 0.0001;
    // The base of one day: the ledger equity of the latest earlier day, else the day's own equity
    // before its result.
    function dayBase(led, day) {
      const i = led.rows.findIndex((r) => r.key === day);
      if (i < 0) return null;
      if (i > 0 && led.rows[i - 1].after > BASE_EPS) return led.rows[i - 1].after;
      const own = led.rows[i].after - led.rows[i].pnl;
      return own > BASE_EPS ? own : null;
    }
    // The base of a period of days [from, to]: the equity before its first day, else the first
    // implied start within it, else its end equity less its result.
    function periodBase(led, from, to) {
      const inside = led.rows.filter((r) => r.key >= from && r.key <= to);
      const earlier = led.rows.filter((r) => r.key < from);
      if (earlier.length && earlier[earlier.length - 1].after > BASE_EPS) return earlier[earlier.length - 1].after;
      for (const r of inside) if (r.after - r.pnl > BASE_EPS) return r.after - r.pnl;
      if (inside.length) {
        const result = inside.reduce((s, r) => s + r.pnl, 0);
        const end = inside[inside.length - 1].after - result;
        if (end > BASE_EPS) return end;
      }
      return null;
    }
    // The first and last day of a period key.
    function periodDays(mode, key) {
      if (mode === 'day') return { from: key, to: key };
      if (mode === 'week') return { from: key, to: addDays(key, 6) };
      if (mode === 'month') {
        const [y, m] = key.split('-').map(Number);
        return { from: `${key}-01`, to: utcDay(Date.UTC(y, m, 0)) };
      }
      return { from: `${key}-01-01`, to: `${key}-12-31` };
    }
    function baseOf(led, mode, key) {
      if (mode === 'day') return dayBase(led, key);
      const { from, to } = periodDays(mode, key);
      return periodBase(led, from, to);
    }
    const percentOf = (result, base) => (base && base > BASE_EPS ? (numOr0(result) / base) * 100 : null);
    // "+1.23%", or "—" without a base.
    const percentText = (result, base) => { const p = percentOf(result, base); return p === null ? '—' : `${signed(p)}%`; };

    // The list view's own figures, apart from the calendars' ledger: its start is the balance less
    // the results of the listed periods (1 when that is 0); a period's percentage is its result on
    // |start| and its balance the start plus the cumulative result up to it. The total row takes
    // the percentage of the total result and the account's balance.
    // → {start, rows: Map key -> {pct, balance}, total: {pct, balance}}
    function listFigures(list, balance) {
      const periods = Array.isArray(list) ? list : [];
      const sum = periods.reduce((s, b) => s + numOr0(b.pnl), 0);
      const start = r2(numOr0(balance) - sum) || 1;
      const pct = (pnl) => (numOr0(pnl) / Math.abs(start)) * 100;
      const rows = new Map(periods.map((b) => [b.key, { pct: pct(b.pnl), balance: r2(start + numOr0(b.cumPnl)) }]));
      return { start, rows, total: { pct: pct(sum), balance: r2(numOr0(balance)) } };
    }

    // ---- texts

    function signed(v) {
      const n = r2(numOr0(v));
      return `${n > 0 ? '+' : n < 0 ? '-' : ''}${Math.abs(n).toFixed(2)}`;
    }
    function keyLabel(mode, key) {
      if (mode === 'day') return `${key.replace(/-/g, '.')}（${WEEKDAYS[weekdayOf(key)]}）`;
      if (mode === 'week') return `${key.replace(/-/g, '.')} 周`;
      if (mode === 'month') return key.replace('-', '.');
      return `${key} 年`;
    }
    // Win rates above 50 read as gains, above 0 as losses; ratios of 1 and more as gains.
    const rateTone = (rate) => (rate > 50 ? 'gain' : rate > 0 ? 'loss' : '');
    const ratioTone = (ratio) => (ratio >= 1 ? 'gain' : ratio > 0 ? 'loss' : '');

    // ---- the cumulative curve

    // Points of the cumulative results (oldest first) on a w × h canvas inside the margins; the range
    // widened by 10 % each way (by 1 when flat); zeroY when the range spans 0.
    function curveGeometry(values, w = 800, h = 168, m = { left: 8, right: 8, top: 18, bottom: 10 }) {
      const vs = (values || []).map(numOr0);
      if (!vs.length) return { points: [], zeroY: null, min: 0, max: 0 };
      let min = Math.min(...vs), max = Math.max(...vs);
      if (max === min) { min -= 1; max += 1; } else { const pad10 = (max - min) * 0.1; min -= pad10; max += pad10; }
      const iw = w - m.left - m.right, ih = h - m.top - m.bottom;
      const y = (v) => m.top + ((max - v) / (max - min)) * ih;
      const points = vs.map((v, i) => ({ x: vs.length === 1 ? m.left + iw / 2 : m.left + (i / (vs.length - 1)) * iw, y: y(v) }));
      return { points, zeroY: min < 0 && max > 0 ? y(0) : null, min, max, bottom: h - m.bottom };
    }

    // ---- calendars

    // The weeks of a month grid, Sunday first: rows of 7 days ('' outside the month).
    function monthGrid(ym) {
      const [y, m] = String(ym).split('-').map(Number);
      const first = `${ym}-01`;
      const last = utcDay(Date.UTC(y, m, 0));
      const cells = [];
      for (let i = 0; i < weekdayOf(first); i++) cells.push('');
      for (let d = first; d <= last; d = addDays(d, 1)) cells.push(d);
      while (cells.length % 7) cells.push('');
      const weeks = [];
      for (let i = 0; i < cells.length; i += 7) weeks.push(cells.slice(i, i + 7));
      return weeks;
    }
    const shiftMonth = (ym, n) => { const [y, m] = String(ym).split('-').map(Number); const d = new Date(Date.UTC(y, m - 1 + n, 1)); return `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}`; };

    // The natural weeks of a year: those whose Monday lies in it or whose Sunday reaches into it,
    // numbered from 1: [{n, monday, sunday}].
    function yearWeeks(year) {
      const y = String(year);
      let monday = weekKeyFromDay(`${y}-01-01`);
      const out = [];
      for (let n = 1; monday <= `${y}-12-31`; n++, monday = addDays(monday, 7)) out.push({ n, monday, sunday: addDays(monday, 6) });
      return out;
    }

    return Object.freeze({
      MODES, WEEKDAYS, dayKeyOf, rowDayKey, addDays, weekdayOf, weekKeyFromDay, monthKeyFromDay, yearKeyFromDay, periodKey, keysOfDay,
      isCashflowRow, cashflowsFromHistory, cashflowsFromAccount, mergeCashflows, tradeRows,
      netOf, buckets, winRate, profitLossRatio, totals,
      ledger, dayBase, periodBase, periodDays, baseOf, percentOf, percentText, listFigures,
      signed, keyLabel, rateTone, ratioTone, curveGeometry, monthGrid, shiftMonth, yearWeeks,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
