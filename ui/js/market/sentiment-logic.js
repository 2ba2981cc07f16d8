// ui/js/market/sentiment-logic.js: the market-sentiment sheet's arithmetic and texts: rows of a class, the
// current bar of a bar list, the move of a bar in points, the model rows, the two sorted columns,
// the head figures and every text the sheet writes. Plain functions over plain data.
(function (root) {
  'use strict';
  root.ZOLT.define('sentimentLogic', [], () => {
    const TIMEFRAMES = Object.freeze(['H4', 'D1', 'W1']);
    const BAR_COUNT = 48;
    const STEP_SEC = Object.freeze({ H4: 4 * 3600, D1: 86400, W1: 7 * 86400 });
    const MID_JUMP_MAX = 0.12;
    const QUOTE_CHUNK = 20;
    const DEEP_PULL = 20;
    const METER_MIN = 18;
    const LEAD_TAIL = '：柱长是当根最高涨跌，实心是现在还在的点数，斜线是回踩掉的部分';
    const TF_TITLE = Object.freeze({ H4: 'H4', D1: 'D1 日线', W1: 'W1 周线' });
    const ONE_DECIMAL = ['BTC', 'ETH', 'SOL', 'XRP', 'US30', 'US500', 'NAS', 'SPX', 'NDX', 'DAX', 'GER', 'UK100', 'JP225', 'HK50', 'DJI'];

    const finite = (v) => typeof v === 'number' && Number.isFinite(v);

    // ---- rows

    // One row per broker variant of each item; an item the broker does not list keeps one row
    // under its canonical id. namesOf(item) -> broker names.
    function expandRows(items, namesOf) {
      const rows = [];
      for (const it of items || []) {
        const names = (namesOf && namesOf(it)) || [];
        if (names.length) for (const name of names) rows.push(blankRow(it, name, name, name));
        else rows.push(blankRow(it, it.id, it.id, null));
      }
      return rows;
    }

    function blankRow(it, id, display, resolved) {
      return {
        id, display, label: it.label, canonical: it.id, resolved: resolved || null,
        dir: 'flat', livePts: null, maxPts: null, pullPct: null, holdPct: null, pending: false,
        base: null, hi: null, lo: null, last: null,
      };
    }

    // ---- bars

    const widen = (b) => ({ ...b, high: Math.max(b.high, b.open, b.close), low: Math.min(b.low, b.open, b.close) });

    // The bar open now: the last bar when it is (or is close to) the current one, widened to its
    // own open and close; else a flat bar at the last close that has not printed yet.
    // openTime: the bridge client's bar-open time of now, or null.
    function currentBar(bars, tf, nowSec, openTime) {
      const list = Array.isArray(bars) ? bars : [];
      if (!list.length) return null;
      const step = STEP_SEC[tf] || STEP_SEC.D1;
      const now = Math.floor(nowSec);
      const open = finite(openTime) && openTime > 0 ? openTime : Math.floor(now / step) * step;
      const last = list[list.length - 1];
      const age = now - last.time;
      if ((age >= -step && age <= 1.5 * step) || Math.abs(last.time - open) <= step) return widen(last);
      if (!(last.close > 0)) return { ...last };
      return { time: open, open: last.close, high: last.close, low: last.close, close: last.close };
    }

    // The week so far from daily bars: the current day is added when the list lacks it, then the
    // last five days make one bar. null with fewer than five daily bars.
    function weekFromDays(days, nowSec, dayOpenTime) {
      const list = Array.isArray(days) ? days.slice() : [];
      if (list.length < 5) return null;
      const today = currentBar(list, 'D1', nowSec, dayOpenTime);
      if (today && today.time !== list[list.length - 1].time) list.push(today);
      const five = list.slice(-5);
      return {
        time: five[0].time,
        open: five[0].open,
        high: Math.max(...five.map((b) => b.high)),
        low: Math.min(...five.map((b) => b.low)),
        close: five[4].close,
      };
    }

    const barWidth = (b) => Math.max(b.high - b.open, b.open - b.low);

    // The wider of two bars (the first on a tie or when the second is missing).
    function widerBar(read, chart) {
      if (!read) return chart || null;
      if (!chart) return read;
      return barWidth(chart) > barWidth(read) ? chart : read;
    }

    // The mid of a quote: mid, else the mean of bid and ask, else either side; 0 when none.
    function midOf(q) {
      if (!q || typeof q !== 'object') return 0;
      const mid = Number(q.mid), bid = Number(q.bid), ask = Number(q.ask);
      if (mid > 0) return mid;
      if (bid > 0 && ask > 0) return (bid + ask) / 2;
      if (bid > 0) return bid;
      if (ask > 0) return ask;
      return 0;
    }

    // Mids keyed by the upper-cased symbol and resolved name of each quote. A quote's own symbol
    // wins over another quote's resolved name: EURUSD's mid is never one of EURUSD.m's.
    function midsOfQuotes(quotes) {
      const out = new Map();
      const list = (Array.isArray(quotes) ? quotes : []).filter((q) => q && midOf(q) > 0);
      const key = (k) => String(k).trim().toUpperCase();
      for (const q of list) if (q.symbol) out.set(key(q.symbol), midOf(q));
      for (const q of list) if (q.resolved && !out.has(key(q.resolved))) out.set(key(q.resolved), midOf(q));
      return out;
    }

    // The bar with the mid as its close, widened; null when the mid is no price or lies more than
    // 12 % from the bar's close (its open when the close is not positive): that quote is not this bar's.
    function applyMid(bar, mid) {
      if (!bar || !(mid > 0)) return null;
      const ref = bar.close > 0 ? bar.close : bar.open;
      if (!(ref > 0) || Math.abs(mid - ref) / ref > MID_JUMP_MAX) return null;
      return { ...bar, close: mid, high: Math.max(bar.high, mid), low: Math.min(bar.low, mid) };
    }

    // ---- points and moves

    function quoteDecimals(symbol) {
      const s = String(symbol ?? '').toUpperCase();
      if (s.includes('XAU') || s.includes('GOLD')) return 2;
      if (s.includes('XAG') || s.includes('SILVER')) return 3;
      if (ONE_DECIMAL.some((m) => s.includes(m))) return 1;
      if (s.includes('JPY')) return 3;
      return 5;
    }

    // A price difference in points of the last quoted digit; specDigits: the price terms' decimals.
    function points(diff, symbol, specDigits) {
      const d = Number(diff);
      if (!Number.isFinite(d)) return 0;
      const given = Number(specDigits);
      const places = Math.min(8, Math.max(0, Math.max(quoteDecimals(symbol), Number.isFinite(given) ? Math.floor(given) : 0)));
      return Math.sign(d) * Math.round(Math.abs(d) * 10 ** places);
    }

    const EMPTY_MOVE = Object.freeze({ dir: 'flat', livePts: null, maxPts: null, pullPct: null, holdPct: null });

    function shares(livePts, maxPts) {
      return {
        pullPct: Math.round(((maxPts - livePts) / maxPts) * 100),
        holdPct: Math.round((livePts / maxPts) * 100),
      };
    }

    function moveFromBar(bar, symbol, specDigits) {
      if (!bar) return { ...EMPTY_MOVE };
      const { open, high, low, close } = bar;
      if (![open, high, low, close].every(finite) || !(open > 0)) return { ...EMPTY_MOVE };
      const up = close >= open;
      const livePts = Math.abs(points(close - open, symbol, specDigits));
      const reach = up ? Math.max(high, close) - open : open - Math.min(low, close);
      const maxPts = Math.max(livePts, Math.abs(points(reach, symbol, specDigits)));
      if (livePts < 1 && maxPts < 1) return { dir: 'flat', livePts: 0, maxPts: 0, pullPct: 0, holdPct: 0 };
      return { dir: up ? 'up' : 'dn', livePts, maxPts, ...shares(livePts, maxPts) };
    }

    // ---- model rows (placeholders, never market data)

    function modelSeed(id, tf) {
      const text = String(id ?? '') + String(tf ?? '');
      let h = 0;
      for (let i = 0; i < text.length; i++) h = ((h | 0) << 5) - h + text.charCodeAt(i);
      return Math.abs(h);
    }

    function modelMove(id, tf) {
      const seed = modelSeed(id, tf);
      const signed = Math.round(((seed % 2001) / 2000) * 1600 - 800);
      const livePts = Math.max(8, Math.abs(signed));
      const n = seed % 100;
      const retrace = n < 14 ? 0 : (6 + (n % 33)) / 100;
      const maxPts = Math.max(livePts, Math.round(livePts / (1 - retrace)));
      return { dir: signed >= 0 ? 'up' : 'dn', livePts, maxPts, ...shares(livePts, maxPts) };
    }

    // The model numbers laid over rows; resolveOf(row) names a row without a broker name.
    function modelRows(rows, tf, resolveOf) {
      return (rows || []).map((r) => ({
        ...r, ...modelMove(r.id, tf), pending: false,
        resolved: r.resolved || (resolveOf && resolveOf(r)) || r.id,
        base: null, hi: null, lo: null, last: null,
      }));
    }

    // ---- columns and sorting

    const hasNumbers = (r) => finite(r.livePts) && finite(r.maxPts);

    function sortRows(rows, mode, dir) {
      const first = mode === 'live' ? 'livePts' : 'maxPts';
      const second = mode === 'live' ? 'maxPts' : 'livePts';
      const sign = dir === 'asc' ? 1 : -1;
      const v = (r, k) => (finite(r[k]) ? r[k] : -Infinity);
      return rows.slice().sort((a, b) => sign * (v(a, first) - v(b, first)) || sign * (v(a, second) - v(b, second)));
    }

    // {up, dn}: settled rows of each direction sorted; pending rows alternate between the columns
    // by their index; settled flat rows close the up column.
    function columns(rows, mode, dir) {
      const list = rows || [];
      const settled = list.filter((r) => !r.pending);
      const pendingAt = (odd) => list.filter((r, i) => r.pending && i % 2 === (odd ? 1 : 0));
      return {
        up: [...sortRows(settled.filter((r) => r.dir === 'up'), mode, dir), ...pendingAt(false), ...settled.filter((r) => r.dir === 'flat')],
        dn: [...sortRows(settled.filter((r) => r.dir === 'dn'), mode, dir), ...pendingAt(true)],
      };
    }

    // The sort after a click on a mode's button: the active mode flips, another starts descending.
    function sortAfterClick(current, mode) {
      if (current.mode === mode) return { mode, dir: current.dir === 'asc' ? 'desc' : 'asc' };
      return { mode: mode === 'live' ? 'live' : 'max', dir: 'desc' };
    }

    const arrow = (dir) => (dir === 'asc' ? '↑' : '↓');
    const sortLabel = (mode, dir) => (mode === 'live' ? '实时' : 'MAX') + ' ' + arrow(dir);

    // ---- head figures

    function strongest(rows) {
      let best = null;
      for (const r of rows) if (hasNumbers(r) && (!best || r.livePts > best.livePts)) best = r;
      return best ? `${best.id} ${best.livePts}点` : '—';
    }

    const avgText = (rows) => (rows.length ? `均 ${Math.round(rows.reduce((s, r) => s + r.livePts, 0) / rows.length)} 点` : '均 — 点');

    function headFigures(rows) {
      const list = rows || [];
      const up = list.filter((r) => !r.pending && r.dir === 'up');
      const dn = list.filter((r) => !r.pending && r.dir === 'dn');
      const onlyPending = list.length > 0 && list.every((r) => r.pending);
      const total = Math.max(1, up.length + dn.length);
      let ratio = '—';
      if (dn.length) ratio = (up.length / dn.length).toFixed(2);
      else if (up.length) ratio = '∞';
      return {
        upCount: onlyPending ? '…' : String(up.length),
        dnCount: onlyPending ? '…' : String(dn.length),
        upAvg: avgText(up),
        dnAvg: avgText(dn),
        ratio,
        gaugeUp: (up.length / total) * 100,
        gaugeDn: (dn.length / total) * 100,
        strongest: strongest(up),
        weakest: strongest(dn),
      };
    }

    function metaText(column, side, mode, dir) {
      const hint = (mode === 'live' ? '实时点数' : 'MAX 点数') + ' ' + arrow(dir);
      const pending = column.filter((r) => r.pending).length;
      let text = `${column.filter((r) => !r.pending).length} 个 · ${hint}`;
      if (side === 'up' && pending) text += ` · 读取中 ${pending}`;
      return text;
    }

    // ---- a row's texts and sizes

    const columnMax = (column) => Math.max(1, ...column.filter(hasNumbers).map((r) => r.maxPts));

    function meterWidth(row, colMax) {
      if (!hasNumbers(row)) return 0;
      return Math.max(METER_MIN, Math.round(Math.min(1, row.maxPts / Math.max(1, colMax)) * 100));
    }

    const isDeep = (row) => hasNumbers(row) && row.pullPct >= DEEP_PULL;

    function statTexts(row) {
      if (!hasNumbers(row)) return { live: '实时 —', max: 'MAX —', pull: '' };
      return { live: `实时 ${row.livePts} 点`, max: `MAX ${row.maxPts} 点`, pull: `回踩 ${row.pullPct}%` };
    }

    function rowTitle(row, tf) {
      if (row.pending) return `${row.display} 正在读取当根K线`;
      const head = row.resolved ? `${row.label} → ${row.resolved}` : `${row.label}（未映射到经纪商品种）`;
      if (!hasNumbers(row)) return `${head}\n暂无当根K线`;
      const down = row.dir === 'dn';
      return `${head}\n${tf} ${down ? '阴线' : '阳线'} ${down ? '最高跌' : '最高涨'} ${row.maxPts}点，现在 ${row.livePts}点，回踩 ${row.pullPct}%`;
    }

    const leadText = (tf) => (TF_TITLE[tf] || tf) + LEAD_TAIL;
    const badgeText = (source) => (source === 'live' ? '实盘行情' : '模型推演');
    const LOADING_BADGE = '读取行情';

    const two = (n) => String(n).padStart(2, '0');
    const clockText = (date) => `更新 ${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
    const progressText = (done, total) => `读取行情 ${done}/${total}`;

    return Object.freeze({
      TIMEFRAMES, BAR_COUNT, STEP_SEC, LOADING_BADGE, QUOTE_CHUNK,
      expandRows, currentBar, weekFromDays, widerBar, midOf, midsOfQuotes, applyMid,
      quoteDecimals, points, moveFromBar, modelSeed, modelMove, modelRows,
      sortRows, columns, sortAfterClick, sortLabel, headFigures, metaText,
      columnMax, meterWidth, isDeep, statTexts, rowTitle, leadText, badgeText, clockText, progressText,
      hasNumbers,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
