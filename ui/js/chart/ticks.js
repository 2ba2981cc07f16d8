// ui/js/chart/ticks.js: ZOLT.chartTicks, what a quote may do to the bars: whether it belongs to the
// chart's instrument, whether its price is sane and near the candles, whether it is a synthetic
// quote (a position's price on both sides), and the tick -> bar machine that moves the forming bar,
// opens the next one or asks for a re-synchronisation, with the healing of spoiled tail wicks.
// Pure logic over plain bars (ascending {time, open, high, low, close}).
(function (root) {
  'use strict';
  root.ZOLT.define('chartTicks', [], () => {
    const SANE_SHARE = 0.12;

    const upper = (s) => String(s ?? '').trim().toUpperCase();
    const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

    function baseOf(name, split) {
      let base = '';
      if (typeof split === 'function') { try { base = upper(split(name)?.base); } catch (e) { base = ''; } }
      return base || upper(name).split(/[.#]/)[0];
    }

    // Equal names, or equal bases of at least six characters ("XAUUSD" and "XAUUSD.sc"); a prefix
    // never matches ("USD" is not "USDJPY") and an empty name matches nothing.
    function sameInstrument(a, b, split) {
      const x = upper(a), y = upper(b);
      if (!x || !y) return false;
      if (x === y) return true;
      const bx = baseOf(x, split), by = baseOf(y, split);
      return bx.length >= 6 && by.length >= 6 && bx === by;
    }

    // The quote belongs to a chart showing `chartName` (a quote naming nothing belongs).
    function quoteBelongs(quote, chartName, split) {
      const names = [quote?.symbol, quote?.resolved].map(upper).filter(Boolean);
      if (!names.length) return true;
      if (!upper(chartName)) return false;
      return names.some((n) => sameInstrument(n, chartName, split));
    }

    // Median close of the up to 20 bars before the newest (which may already hold a bad price);
    // the newest close with fewer than 4 of them; 0 without bars.
    function referencePrice(candles) {
      const n = candles.length;
      if (!n) return 0;
      const closes = [];
      for (let i = Math.max(0, n - 21); i <= n - 2; i++) if (candles[i].close > 0) closes.push(candles[i].close);
      return closes.length >= 4 ? median(closes) : candles[n - 1].close;
    }

    // Median high - low of bars end-40..end-1 with a plausible range (positive, under 5 % of the
    // close); 0 when fewer than 6 qualify.
    function typicalBarRange(candles, end) {
      const ranges = [];
      for (let i = Math.max(0, end - 40); i <= end - 1 && i < candles.length; i++) {
        const c = candles[i];
        const r = c.high - c.low;
        if (r > 0 && c.close > 0 && r < 0.05 * c.close) ranges.push(r);
      }
      return ranges.length >= 6 ? median(ranges) : 0;
    }

    function wickLimit(candles, end) {
      const range = typicalBarRange(candles, end);
      const ref = referencePrice(candles) || (end >= 1 && candles[end - 1] ? candles[end - 1].close : 0);
      return range > 0 && ref > 0 ? Math.max(8 * range, 0.002 * ref) : 0;
    }

    const within = (p, ref, share) => ref > 0 && Math.abs(p - ref) <= share * ref;

    function tickPriceSane(p, candles) {
      if (!(p > 0)) return false;
      if (!candles.length) return true;
      return within(p, referencePrice(candles), SANE_SHARE) || within(p, candles[candles.length - 1].close, SANE_SHARE);
    }

    function candleTickNear(p, candles) {
      const n = candles.length;
      const close = n ? candles[n - 1].close : 0;
      const ref = referencePrice(candles);
      const anchor = ref || close;
      if (!(anchor > 0)) return true;
      const step = typicalBarRange(candles, n - 1) || 0.001 * anchor;
      const band = Math.max(6 * step, 0.002 * anchor);
      const closeTrusted = !ref || !close || Math.abs(close - ref) <= Math.max(3 * band, 0.01 * ref);
      if (closeTrusted && Math.abs(p - close) <= band) return true;
      return ref > 0 && Math.abs(p - ref) <= Math.max(4 * band, 0.012 * ref);
    }

    // A quote whose two sides are equal: the bridge fills both with a position's price when it has
    // no quote of its own. A real quote has a spread.
    function quoteSpreadZero(q) {
      const bid = Number(q?.bid), ask = Number(q?.ask), mid = Number(q?.mid);
      return bid > 0 && ask > 0 && mid > 0 && Math.abs(bid - ask) <= mid * 1e-8;
    }

    // The newest bar with a bad open/close replaced and wild wicks pulled back to the body; null
    // when nothing changes.
    function healTailWick(candles, price) {
      const n = candles.length;
      if (!n) return null;
      const limit = wickLimit(candles, n - 1);
      if (!(limit > 0)) return null;
      const bar = { ...candles[n - 1] };
      const anchor = price > 0 ? price : bar.close;
      const ref = referencePrice(candles);
      let changed = false;
      if (within(anchor, ref, SANE_SHARE)) {
        if (!within(bar.open, ref, SANE_SHARE)) { bar.open = anchor; changed = true; }
        if (!within(bar.close, ref, SANE_SHARE)) { bar.close = anchor; changed = true; }
      }
      const lo = Math.min(bar.open, anchor), hi = Math.max(bar.open, anchor);
      if (bar.low < lo - limit) { bar.low = lo; changed = true; }
      if (bar.high > hi + limit) { bar.high = hi; changed = true; }
      if (bar.low > Math.min(bar.open, bar.close)) { bar.low = Math.min(bar.open, bar.close); changed = true; }
      if (bar.high < Math.max(bar.open, bar.close)) { bar.high = Math.max(bar.open, bar.close); changed = true; }
      return changed ? bar : null;
    }

    function barWickPoisoned(candles, index = candles.length - 1) {
      if (candles.length < 8 || !candles[index]) return false;
      const limit = wickLimit(candles, index);
      if (!(limit > 0)) return false;
      const c = candles[index];
      const body = c.close > 0 ? c.close : c.open;
      return c.low < body - limit || c.high > body + limit;
    }

    // The open time of the bar a tick at `unixSec` falls in. Weekly bars follow the phase of the
    // loaded bars (the server's week), not the epoch's Thursday; the rest use `barOpenTime` (the
    // bridge client's), else whole steps.
    function tickBarTime(candles, unixSec, tf, step, barOpenTime) {
      const last = candles[candles.length - 1];
      if (String(tf).toUpperCase() === 'W1' && last) return last.time + Math.floor((unixSec - last.time) / step) * step;
      let t = NaN;
      if (typeof barOpenTime === 'function') { try { t = Number(barOpenTime(unixSec, tf)); } catch (e) { t = NaN; } }
      return Number.isFinite(t) && t > 0 ? t : Math.floor(unixSec / step) * step;
    }

    // What a sane tick does to the bars:
    //   {kind: 'same', bar}          the forming bar moved (high/low kept within the wick limit)
    //   {kind: 'new', bar, volume}   the next bar opened at the previous close
    //   {kind: 'gap'}                more than one step ahead: nothing drawn, a re-sync is due
    // Flat filler bars are never invented.
    function tickToBar(candles, price, unixSec, tf, step, barOpenTime) {
      const n = candles.length;
      if (!n || !(price > 0)) return null;
      const last = candles[n - 1];
      const barTime = tickBarTime(candles, unixSec, tf, step, barOpenTime);
      const ahead = barTime - last.time;
      if (ahead < step) {
        const limit = wickLimit(candles, n - 1);
        let high = Math.max(last.high, price), low = Math.min(last.low, price);
        if (limit > 0) {
          high = Math.min(high, Math.max(last.open, price) + limit);
          low = Math.max(low, Math.min(last.open, price) - limit);
        }
        return { kind: 'same', bar: { time: last.time, open: last.open, high, low, close: price } };
      }
      if (ahead === step) {
        const prev = last.close;
        return {
          kind: 'new',
          bar: { time: barTime, open: prev, high: Math.max(prev, price), low: Math.min(prev, price), close: price },
          volume: { time: barTime, value: Math.max(1, Math.abs(price - prev) * 1000), up: price >= prev },
        };
      }
      return { kind: 'gap', barTime };
    }

    return Object.freeze({
      sameInstrument, quoteBelongs, referencePrice, typicalBarRange, wickLimit, tickPriceSane, candleTickNear,
      quoteSpreadZero, healTailWick, barWickPoisoned, tickBarTime, tickToBar,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
