// ui/js/bridge/candles.js: the bridge's parallel bar arrays turned into the chart's candle and volume
// records, timeframe steps and bar open times, and the repair of stray outlier bars. Pure logic
// over plain data; ZOLT.mtSymbols hands these on as members of the bridge client's family.
(function (root) {
  'use strict';
  root.ZOLT.define('candles', ['fields'], (ZOLT, global) => {
    const MINUTES = Object.freeze({ M1: 1, M5: 5, M15: 15, M30: 30, H1: 60, H4: 240, D1: 1440, W1: 10080, MN1: 43200 });
    const DEFAULT_TF = 'M15';
    const MIN_TIME = 946684800;          // 2000-01-01: anything earlier is not a bar time
    const MS_ABOVE = 1e12;               // times above this are milliseconds
    const WEEK = 604800;
    // Bar times are the trade server's wall clock read as UTC, and its weeks open Sunday 00:00.
    // The epoch fell on a Thursday, so Sundays are three days off a multiple of a week.
    const WEEK_START = 3 * 86400;
    const UP = 'rgba(38,166,154,0.35)';
    const DOWN = 'rgba(239,83,80,0.35)';

    // Repair tuning: a bar is judged against the closes of the 8 bars before it and the 4 after it.
    const BARS_BEFORE = 8;
    const BARS_AFTER = 4;
    const MIN_BARS = 8;
    const MIN_RANGES = 6;

    const num = (v) => ZOLT.fields.num(v, NaN);
    const code = (tf) => String(tf || DEFAULT_TF).trim().toUpperCase() || DEFAULT_TF;

    // Minutes of a timeframe code; M15 for a blank code and for one the charts do not know.
    function timeframeMinutes(tf) {
      return MINUTES[code(tf)] || MINUTES[DEFAULT_TF];
    }

    // The open time (Unix seconds) of the bar holding `seconds`. W1 opens on the server's Sunday,
    // MN1 on the first of the calendar month; the others are whole multiples of their step.
    function barOpenTime(seconds, tf) {
      const s = Math.floor(Number(seconds));
      if (!Number.isFinite(s)) return 0;
      const c = code(tf);
      if (c === 'MN1') {
        const d = new Date(s * 1000);
        return Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), 1) / 1000;
      }
      if (c === 'W1') return Math.floor((s - WEEK_START) / WEEK) * WEEK + WEEK_START;
      const step = timeframeMinutes(c) * 60;
      return Math.floor(s / step) * step;
    }

    // The open of the bar `k` bars before the one opening at `open` (months count as months).
    function barsBack(open, k, tf) {
      if (code(tf) !== 'MN1') return open - k * timeframeMinutes(tf) * 60;
      const d = new Date(open * 1000);
      return Date.UTC(d.getUTCFullYear(), d.getUTCMonth() - k, 1) / 1000;
    }

    // The trade server's "now" in seconds when the platform clock is on the page (it arrives with
    // the positions toolbox, later than this script), else the local clock.
    function nowSeconds() {
      const clock = ZOLT.platformTime;
      const now = clock && typeof clock.getNow === 'function' ? clock.getNow() : null;
      const ms = now && Number.isFinite(now.nowMs) ? now.nowMs : Date.now();
      return Math.floor(ms / 1000);
    }

    function readTime(raw) {
      let t = num(raw);
      if (!Number.isFinite(t)) return 0;
      if (t > MS_ABOVE) t /= 1000;
      t = Math.floor(t);
      return t >= MIN_TIME ? t : 0;
    }

    const volumeOf = (c) => ({
      time: c.time,
      value: Math.max(1, Math.abs(c.close - c.open) * 1000),
      color: c.close >= c.open ? UP : DOWN,
    });

    // {candles, volumes, lastPrice, resolved, barCount} from a get_rate_one / get_rate_before reply's data.
    // opts.repair false keeps every bar as sent.
    function ratesToCandles(data, timeframe, opts) {
      const d = data && typeof data === 'object' ? data : {};
      const o = opts || {};
      const tf = code(timeframe || d.timeframe);
      const list = (k) => (Array.isArray(d[k]) ? d[k] : []);
      const [opens, highs, lows, closes, times] = ['opens', 'highs', 'lows', 'closes', 'times'].map(list);
      let n = Math.min(opens.length, highs.length, lows.length, closes.length);
      if (times.length) n = Math.min(n, times.length);

      let bars = [];
      for (let i = 0; i < n; i++) {
        const open = num(opens[i]), high = num(highs[i]), low = num(lows[i]), close = num(closes[i]);
        if (!(open > 0 && high > 0 && low > 0 && close > 0)) continue;
        bars.push({ time: readTime(times[i]), open, high, low, close });
      }

      if (bars.length && !bars.some((b) => b.time > 0)) {
        // No usable times at all: lay the bars out backwards from the current bar, one step apart.
        const anchor = barOpenTime(nowSeconds(), tf);
        const k = bars.length;
        bars.forEach((b, i) => { b.time = barsBack(anchor, k - 1 - i, tf); });
      } else {
        bars = bars.filter((b) => b.time > 0);
      }

      // Sorted by time; of bars sharing a time the later one in the reply wins.
      const order = bars.map((b, i) => [b, i]).sort((a, b) => a[0].time - b[0].time || a[1] - b[1]);
      const candles = [];
      for (const [b] of order) {
        if (candles.length && candles[candles.length - 1].time === b.time) candles[candles.length - 1] = b;
        else candles.push(b);
      }
      const volumes = candles.map(volumeOf);

      if (o.repair !== false) repairOutlierBars(candles, volumes);
      return {
        candles,
        volumes,
        lastPrice: candles.length ? candles[candles.length - 1].close : 0,
        resolved: d.resolved || d.symbol,
        barCount: candles.length,
      };
    }

    // The upper median, as the ranges and references are read.
    function median(values) {
      const sorted = values.slice().sort((a, b) => a - b);
      return sorted[Math.floor(sorted.length / 2)];
    }

    function closesAround(candles, from, to, skip) {
      const out = [];
      for (let j = Math.max(0, from); j <= Math.min(candles.length - 1, to); j++) {
        if (j !== skip && candles[j].close > 0) out.push(candles[j].close);
      }
      return out;
    }

    // Drops isolated spikes and clamps stray wicks, in place; candles and volumes stay parallel.
    // A bar is dropped when it lies far from the closes around it, unless the closes before it and
    // those after it disagree with each other: inside a genuine level shift (a weekend gap, a news
    // jump) they do, so those bars are real and kept. Near the edges a side of one or two closes
    // still counts; the first bar has none before it and is judged by the distance alone. The
    // newest bar is never dropped: with no close after it, a spike cannot be told from the forming
    // bar of a real gap, and that bar must not vanish from the chart. Returns {dropped, clamped}.
    function repairOutlierBars(candles, volumes, log = global.console) {
      const none = { dropped: 0, clamped: 0 };
      if (!Array.isArray(candles) || candles.length < MIN_BARS) return none;
      const ranges = [];
      for (const c of candles) {
        const r = c.high - c.low;
        if (r > 0 && c.close > 0 && r < 0.05 * c.close) ranges.push(r);
      }
      if (ranges.length < MIN_RANGES) return none;
      const medRange = median(ranges);

      const drop = [];
      let clamped = 0;
      for (let i = 0; i < candles.length; i++) {
        const c = candles[i];
        const refs = closesAround(candles, i - BARS_BEFORE, i + BARS_AFTER, i);
        if (refs.length < 4) continue;
        const ref = median(refs);
        if (!(ref > 0)) continue;
        const far = Math.max(15 * medRange, 0.004 * ref);
        const wickCap = Math.max(8 * medRange, 0.002 * ref);

        const before = closesAround(candles, i - BARS_BEFORE, i - 1, i);
        const after = closesAround(candles, i + 1, i + BARS_AFTER, i);
        const sidesAgree = after.length > 0 && (before.length === 0 || Math.abs(median(before) - median(after)) <= far);
        if (sidesAgree && (Math.abs(c.close - ref) > 2 * far || Math.abs(c.open - ref) > 2 * far)) {
          drop.push(i);
          continue;
        }

        const lo = Math.min(c.open, c.close), hi = Math.max(c.open, c.close);
        let changed = false;
        if (c.low < lo - wickCap) { c.low = lo; changed = true; }
        if (c.high > hi + wickCap) { c.high = hi; changed = true; }
        if (c.high < c.low) { const t = c.high; c.high = c.low; c.low = t; changed = true; }
        if (changed) clamped++;
      }

      for (let k = drop.length - 1; k >= 0; k--) {
        candles.splice(drop[k], 1);
        if (Array.isArray(volumes)) volumes.splice(drop[k], 1);
      }
      if (drop.length) log?.info?.('[rates] dropped', drop.length);
      else if (clamped) log?.info?.('[rates] clamped', clamped);
      return { dropped: drop.length, clamped };
    }

    return Object.freeze({
      TIMEFRAME_MINUTES: MINUTES,
      timeframeMinutes, barOpenTime, ratesToCandles, repairOutlierBars,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
