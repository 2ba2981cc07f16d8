// ui/js/chart/chart-anchors.js: ZOLT.chartAnchors, drawing anchors held as bar times. A logical index
// counts bars from the first one loaded, so it moves whenever older bars are paged in or dropped;
// a bar's time does not. An anchor is {price, time, bars}: the time of the bar nearest the point
// and the signed distance in bars from that bar (the fraction of a bar, or the bars past the last).
(function (root) {
  'use strict';
  root.ZOLT.define('chartAnchors', [], () => {
    const finite = (v) => typeof v === 'number' && Number.isFinite(v);
    const timeOf = (bar) => Number(bar && bar.time);

    // The anchor of (logical, price) over these bars; null without bars or without a logical index.
    function toAnchor(candles, logical, price) {
      const n = Array.isArray(candles) ? candles.length : 0;
      if (!n || !finite(logical) || !finite(price)) return null;
      const at = Math.min(n - 1, Math.max(0, Math.round(logical)));
      const time = timeOf(candles[at]);
      if (!Number.isFinite(time)) return null;
      return { price, time, bars: logical - at };
    }

    // The typical bar spacing in seconds (the smallest positive step among the first bars), for
    // anchors that lie outside the bars loaded now.
    function stepOf(candles) {
      let step = Infinity;
      for (let i = 1; i < Math.min(candles.length, 50); i += 1) {
        const d = timeOf(candles[i]) - timeOf(candles[i - 1]);
        if (d > 0 && d < step) step = d;
      }
      return Number.isFinite(step) ? step : 0;
    }

    // The logical index of an anchor over the bars of the moment: its bar's index plus its bar
    // offset. A time between two bars (another timeframe) falls in proportion between them; a time
    // before the first or after the last bar is placed by the bar spacing. Null when unplaceable.
    function toLogical(candles, anchor) {
      const n = Array.isArray(candles) ? candles.length : 0;
      if (!n || !anchor || !finite(Number(anchor.time))) return null;
      const time = Number(anchor.time);
      const bars = finite(Number(anchor.bars)) ? Number(anchor.bars) : 0;
      const first = timeOf(candles[0]), last = timeOf(candles[n - 1]);
      if (time < first || time > last) {
        const step = stepOf(candles);
        if (!(step > 0)) return time === first ? bars : null;
        return time < first ? (time - first) / step + bars : n - 1 + (time - last) / step + bars;
      }
      let lo = 0, hi = n - 1;                  // the last bar at or before the time
      while (lo < hi) {
        const mid = (lo + hi + 1) >> 1;
        if (timeOf(candles[mid]) <= time) lo = mid; else hi = mid - 1;
      }
      const t0 = timeOf(candles[lo]);
      const frac = t0 === time || lo === n - 1 ? 0 : (time - t0) / (timeOf(candles[lo + 1]) - t0);
      return lo + frac + bars;
    }

    // A stored anchor read back: numbers only, else null.
    function readAnchor(raw) {
      if (!raw || typeof raw !== 'object') return null;
      const price = Number(raw.price), time = Number(raw.time), bars = Number(raw.bars ?? 0);
      if (!Number.isFinite(price) || !Number.isFinite(time) || !Number.isFinite(bars)) return null;
      return { price, time, bars };
    }

    return Object.freeze({ toAnchor, toLogical, readAnchor, stepOf });
  });
})(typeof self !== 'undefined' ? self : globalThis);
