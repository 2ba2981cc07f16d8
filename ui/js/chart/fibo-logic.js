// ui/js/chart/fibo-logic.js: ZOLT.fiboLogic, the pure rules of the Fibonacci tools (FixFibo, AutoFibo and
// its limit-order ticket): stored levels, readings, level lines, the automatic range, the ticket's
// numbers and the checks an order passes before it is sent. Plain data in, plain data out.
(function (root) {
  'use strict';
  root.ZOLT.define('fiboLogic', [], () => {
    const LEVELS_KEY = 'zolt_measure_fib_v1';
    const FIX_DEFAULTS = Object.freeze([23.6, 38.2, 50, 61.8, 78.6, 100, 138.2]);
    const AUTO_DEFAULTS = Object.freeze([0, 23.6, 38.2, 50, 61.8, 78.6, 100, 138.2]);
    const MAX_LEVEL = 500;
    const MAX_MEASURES = 12;
    const DRAG_MIN_PX = 4;
    const AUTO_BACK_BARS = 20;

    // Which tools each chart tool turns off when it turns on (the family excludes each other).
    const EXCLUDES = Object.freeze({
      measureTool: Object.freeze(['tradeAssist', 'crossMeasure', 'autoFibo', 'channelDraw']),
      autoFibo: Object.freeze(['measureTool', 'tradeAssist', 'crossMeasure', 'channelDraw']),
    });

    const finite = (v) => (typeof v === 'number' ? v : typeof v === 'string' && v.trim() ? Number(v) : NaN);
    const isNum = (v) => Number.isFinite(v);

    // ---- stored levels

    // Numbers in (0, 500], no duplicates, ascending; null when none survive. Stored levels are
    // taken as they stand; only the dialog's values are rounded to one decimal (round).
    function cleanLevels(list, round) {
      if (!Array.isArray(list)) return null;
      const out = [];
      for (const raw of list) {
        const n = finite(raw);
        if (!isNum(n) || n <= 0 || n > MAX_LEVEL) continue;
        const v = round ? Math.round(n * 10) / 10 : n;
        if (v <= 0 || out.includes(v)) continue;
        out.push(v);
      }
      out.sort((a, b) => a - b);
      return out.length ? out : null;
    }

    // What the level dialog saves: its values cleaned and rounded to one decimal.
    const dialogLevels = (values) => cleanLevels(values, true);

    // The stored text as {levels, legDir}: defaults for what is missing or unreadable.
    function readStored(text) {
      let doc = null;
      try { doc = typeof text === 'string' && text ? JSON.parse(text) : null; } catch (e) { doc = null; }
      const levels = cleanLevels(doc && doc.levels) || FIX_DEFAULTS.slice();
      const legDir = doc && doc.legDir === 'up' ? 'up' : 'down';
      return { levels, legDir };
    }

    // AutoFibo's set: the stored levels (or its own defaults) with 0 and 100 always present.
    function autoLevels(text) {
      let doc = null;
      try { doc = typeof text === 'string' && text ? JSON.parse(text) : null; } catch (e) { doc = null; }
      const stored = cleanLevels(doc && doc.levels);
      if (!stored) return AUTO_DEFAULTS.slice();
      const out = stored.slice();
      for (const must of [0, 100]) if (!out.includes(must)) out.push(must);
      return out.sort((a, b) => a - b);
    }

    const storedText = (levels, legDir) => JSON.stringify({ levels: cleanLevels(levels) || FIX_DEFAULTS.slice(), legDir: legDir === 'up' ? 'up' : 'down' });

    // The row the dialog's "+" adds after the last one.
    const nextLevel = (levels) => {
      const last = levels.length ? levels[levels.length - 1] : 0;
      return Math.round(Math.min(MAX_LEVEL, last + 23.6) * 10) / 10;
    };

    // ---- time

    function tfMinutes(tf) {
      const s = String(tf ?? '').trim().toUpperCase();
      const m = /^([MH])(\d+)$/.exec(s);
      if (m) return m[1] === 'M' ? Number(m[2]) : Number(m[2]) * 60;
      if (s.startsWith('D')) return 1440;
      if (s.startsWith('W')) return 10080;
      return 0;
    }

    function durationText(minutes) {
      const m = Math.max(0, Math.round(minutes));
      if (m < 60) return `${m} 分钟`;
      if (m < 1440) { const h = Math.floor(m / 60); const r = m % 60; return r ? `${h} 小时 ${r} 分` : `${h} 小时`; }
      const d = Math.floor(m / 1440); const h = Math.floor((m % 1440) / 60);
      return h ? `${d} 天 ${h} 小时` : `${d} 天`;
    }

    // ---- bars by time: drawings keep bar times, so paging older bars in never moves them

    // Index of the bar at `time`: exact, else the last one before it, else bar 0; -1 without bars.
    function barIndexAt(bars, time) {
      const n = Array.isArray(bars) ? bars.length : 0;
      if (!n) return -1;
      const t = Number(time);
      if (!isNum(t)) return -1;
      let lo = 0; let hi = n - 1; let found = -1;
      while (lo <= hi) {
        const mid = (lo + hi) >> 1;
        const mt = Number(bars[mid].time);
        if (mt === t) return mid;
        if (mt < t) { found = mid; lo = mid + 1; } else hi = mid - 1;
      }
      return found < 0 ? 0 : found;
    }

    // A point held as {time, offset, price}: the bar's time plus whole bars past the last one (a
    // drag may end right of the newest bar); back to a logical index against the present bars.
    function pointToTime(bars, logical, price) {
      const n = bars.length;
      const i = Math.round(logical);
      if (!n) return { time: null, offset: i, price };
      if (i < 0) return { time: Number(bars[0].time), offset: i, price };
      if (i >= n) return { time: Number(bars[n - 1].time), offset: i - (n - 1), price };
      return { time: Number(bars[i].time), offset: 0, price };
    }

    function pointToLogical(bars, point) {
      if (!point) return null;
      if (point.time === null || point.time === undefined) return isNum(point.offset) ? point.offset : null;
      const i = barIndexAt(bars, point.time);
      return i < 0 ? null : i + (Number(point.offset) || 0);
    }

    // ---- FixFibo readings

    // {diff, points, percent, bars, minutes, duration, rising}; a price ≤ 0 gives no percent.
    function readings(a, b, { tf, toPoints } = {}) {
      const diff = b.price - a.price;
      const pts = typeof toPoints === 'function' ? Math.abs(toPoints(Math.abs(diff))) : NaN;
      const percent = a.price > 0 && isNum(diff) ? (diff / a.price) * 100 : null;
      const bars = Math.abs(Math.round(b.logical) - Math.round(a.logical));
      const minutes = bars * tfMinutes(tf);
      return {
        diff, points: isNum(pts) ? pts : null, percent, bars, minutes,
        duration: minutes > 0 ? durationText(minutes) : '', rising: diff >= 0,
      };
    }

    const percentText = (p) => (p === null || !isNum(p) ? '—' : `${p.toFixed(2)}%`);

    // The lines of a box {top, bottom (pixels), topPrice, bottomPrice}: none under 8 px either way.
    function boxLines(box, levels, legDir) {
      const height = box.bottom - box.top;
      if (!(box.width >= 8) || !(height >= 8)) return [];
      return levels.map((L, i) => {
        const f = L / 100;
        const down = legDir !== 'up';
        const y = down ? box.top + height * f : box.bottom - height * f;
        const price = down ? box.topPrice + (box.bottomPrice - box.topPrice) * f : box.bottomPrice + (box.topPrice - box.bottomPrice) * f;
        return { level: L, y, price, colorIndex: i, dashed: L > 100, bold: L === 61.8 };
      });
    }

    // Measurements kept: the newest last, the oldest dropped past the limit.
    const keepMeasure = (list, m) => [...list, m].slice(-MAX_MEASURES);
    const isDrag = (dx, dy) => Math.abs(dx) > DRAG_MIN_PX || Math.abs(dy) > DRAG_MIN_PX;

    // ---- AutoFibo

    // The handle's bar: the stored time looked up, else 20 bars before the last.
    function handleIndex(bars, anchorTime) {
      const n = bars.length;
      if (!n) return -1;
      if (anchorTime !== null && anchorTime !== undefined) return barIndexAt(bars, anchorTime);
      return Math.max(0, n - 1 - AUTO_BACK_BARS);
    }

    // {hi, lo, hiIndex, loIndex, legDir, levels [{level, price}]} from the handle's bar to the last.
    function autoRange(bars, from, levels) {
      const n = bars.length;
      if (n < 2 || from < 0 || from >= n) return null;
      let hi = -Infinity; let lo = Infinity; let hiIndex = from; let loIndex = from;
      for (let i = from; i < n; i++) {
        const h = Number(bars[i].high); const l = Number(bars[i].low);
        if (h > hi) { hi = h; hiIndex = i; }
        if (l < lo) { lo = l; loIndex = i; }
      }
      const legDir = hiIndex >= loIndex ? 'down' : 'up';
      const span = hi - lo;
      const out = span > 0 ? levels.map((L) => ({ level: L, price: legDir === 'down' ? hi - span * L / 100 : lo + span * L / 100 })) : [];
      return { hi, lo, hiIndex, loIndex, legDir, levels: out };
    }

    // ---- the limit-order ticket

    const sideOf = (legDir) => (legDir === 'up' ? 'sell' : 'buy');
    const orderTypeOf = (legDir) => (legDir === 'up' ? 'SELL_LIMIT' : 'BUY_LIMIT');
    const typeLabel = (legDir) => (legDir === 'up' ? 'SELL LIMIT' : 'BUY LIMIT');

    // Levels a ticket can open: above 0 up to 100 with a place on the chart.
    const entryLevels = (frame) => (frame && Array.isArray(frame.levels) ? frame.levels.filter((l) => l.level > 0 && l.level <= 100) : []);

    // The next deeper level of the frame (any, also above 100), or null.
    function deeperLevel(frame, level) {
      let best = null;
      for (const l of (frame && frame.levels) || []) if (l.level > level && (best === null || l.level < best)) best = l.level;
      return best;
    }

    const roundTo = (v, digits) => { const f = 10 ** digits; return Math.round(v * f) / f; };

    function levelPrice(frame, level, digits) {
      const row = frame.levels.find((l) => l.level === level);
      const span = frame.hi - frame.lo;
      const raw = row && isNum(row.price) ? row.price : frame.legDir === 'up' ? frame.lo + span * level / 100 : frame.hi - span * level / 100;
      return roundTo(raw, digits);
    }

    // Money per point per lot, by the symbol's name, for the ticket's display only.
    function pointValueEstimate(symbol, point) {
      const s = String(symbol ?? '').toUpperCase();
      let perPrice = 100000;
      if (s.includes('XAU') || s.includes('GOLD')) perPrice = 100;
      else if (s.includes('XAG') || s.includes('SILVER')) perPrice = 5000;
      else if (s.includes('BTC')) perPrice = 1;
      else if (['US30', 'US500', 'NAS', 'SPX', 'NDX', 'DAX', 'GER', 'UK100', 'JP225', 'HK50'].some((k) => s.includes(k))) perPrice = 1;
      else if (s.includes('JPY')) perPrice = 100000 / 150;
      return perPrice * point;
    }

    // The ticket's numbers, or null when the stop level is missing (nothing can be sent then).
    function ticketNumbers({ frame, level, stopLevel, r, lots, symbol, digits, point }) {
      if (!frame || stopLevel === null || stopLevel === undefined) return null;
      const d = isNum(digits) && digits >= 0 ? digits : 2;
      const pt = point > 0 ? point : 10 ** -d;
      const entry = levelPrice(frame, level, d);
      const sl = levelPrice(frame, stopLevel, d);
      const risk = Math.abs(entry - sl);
      const mult = r > 0 ? r : 1;
      const buy = frame.legDir !== 'up';
      const tp = roundTo(buy ? entry + risk * mult : entry - risk * mult, d);
      const stopPoints = risk / pt;
      const targetPoints = stopPoints * mult;
      const pv = pointValueEstimate(symbol, pt);
      const money = (p) => (lots > 0 ? p * pv * lots : null);
      return { side: sideOf(frame.legDir), orderType: orderTypeOf(frame.legDir), entry, sl, tp, risk, stopPoints, targetPoints, pv, loss: money(stopPoints), gain: money(targetPoints) };
    }

    const moneyText = (v) => (v === null || !isNum(v) ? '—' : Math.abs(v) >= 1000 ? v.toFixed(0) : v.toFixed(2));

    // A limit order rests on the far side of the market: a buy below the ask, a sell above the bid,
    // and its stop on the losing side of the entry. '' when it may go, else the reason.
    function limitProblem({ side, entry, sl, tp, bid, ask }) {
      if (!(sl > 0)) return '没有止损，这张单不提交';
      if (side === 'buy') {
        if (!(sl < entry)) return '止损必须低于挂单价';
        if (tp > 0 && !(tp > entry)) return '止盈必须高于挂单价';
        if (!(ask > 0)) return '没有报价，这张单没有提交';
        if (!(entry < ask)) return `BUY LIMIT 挂单价 ${entry} 必须低于现价 ${ask}`;
      } else {
        if (!(sl > entry)) return '止损必须高于挂单价';
        if (tp > 0 && !(tp < entry)) return '止盈必须低于挂单价';
        if (!(bid > 0)) return '没有报价，这张单没有提交';
        if (!(entry > bid)) return `SELL LIMIT 挂单价 ${entry} 必须高于现价 ${bid}`;
      }
      return '';
    }

    // The volume sent: floored to the step and capped at the maximum; below the minimum it is
    // refused rather than raised, since raising it would risk more than the trader asked.
    function fitVolume(lots, terms = {}) {
      const n = finite(lots);
      if (!isNum(n) || n <= 0) return { error: '请先填好手数和止盈倍数' };
      const step = terms.step > 0 ? terms.step : 0.01;
      const dec = Math.min(10, Math.max(0, Math.ceil(-Math.log10(step) - 1e-9)));
      let v = Number((Math.floor(n / step + 1e-9) * step).toFixed(dec));
      if (terms.max > 0 && v > terms.max) v = Number((Math.floor(terms.max / step + 1e-9) * step).toFixed(dec));
      if (terms.min > 0 && v < terms.min - 1e-9) return { error: `手数 ${n} 小于最小手数 ${terms.min}` };
      if (!(v > 0)) return { error: `手数 ${n} 小于最小手数 ${step}` };
      return { volume: v };
    }

    return Object.freeze({
      LEVELS_KEY, FIX_DEFAULTS, AUTO_DEFAULTS, MAX_MEASURES, AUTO_BACK_BARS, EXCLUDES,
      cleanLevels, dialogLevels, readStored, autoLevels, storedText, nextLevel,
      tfMinutes, durationText, barIndexAt, pointToTime, pointToLogical,
      readings, percentText, boxLines, keepMeasure, isDrag,
      handleIndex, autoRange,
      sideOf, orderTypeOf, typeLabel, entryLevels, deeperLevel, levelPrice, pointValueEstimate, ticketNumbers, moneyText,
      limitProblem, fitVolume,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
