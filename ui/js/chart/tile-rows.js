// ui/js/chart/tile-rows.js: the pure rules of tile mode: how many tiles each row of the board
// holds, the price sanity of a small chart, wild bars dropped before painting, the demonstration
// bars of a tile, the bars a tile loads, what a tick does to a tile's newest bar, and what its
// chart is handed in a frame.
(function (root) {
  'use strict';
  root.ZOLT.define('tileRows', [], () => {
    const MS_ABOVE = 1e12;
    const LOAD_COUNTS = Object.freeze({ M1: 500, M5: 700, D1: 300 });
    const LOAD_OTHER = 450;
    const UP = 'rgba(38,166,154,0.45)';
    const DOWN = 'rgba(239,83,80,0.45)';

    // Tiles per row: cols = ceil(√n), rows = ceil(n / cols); each row floor(n / rows), the first
    // n mod rows rows one more (5 -> 3 + 2, 7 -> 3 + 2 + 2, 10 -> 4 + 3 + 3).
    function rowSplit(n) {
      const count = Math.max(0, Math.floor(Number(n)) || 0);
      if (!count) return [];
      const cols = Math.ceil(Math.sqrt(count));
      const rows = Math.ceil(count / cols);
      const each = Math.floor(count / rows);
      const extra = count % rows;
      return Array.from({ length: rows }, (_, i) => each + (i < extra ? 1 : 0));
    }

    // p is sane against r: positive and, when r is known, within a factor of two of it.
    function priceSane(p, r) {
      if (!(p > 0)) return false;
      if (!(r > 0)) return true;
      const q = p / r;
      return q >= 0.5 && q <= 2;
    }

    function medianClose(candles) {
      const closes = candles.map((c) => c.close).filter((v) => v > 0).sort((a, b) => a - b);
      return closes.length ? closes[Math.floor(closes.length / 2)] : 0;
    }

    const barSane = (c, ref) => priceSane(c.open, ref) && priceSane(c.high, ref) && priceSane(c.low, ref)
      && priceSane(c.close, ref) && c.high >= c.low;

    // {candles, volumes} without the bars far from the median close or with high below low (all of
    // them kept when that would drop every bar); volumes follow their candles by time.
    function dropWildBars(candles, volumes) {
      const list = Array.isArray(candles) ? candles : [];
      const vols = Array.isArray(volumes) ? volumes : [];
      if (list.length < 2) return { candles: list, volumes: vols };
      const ref = medianClose(list);
      const kept = list.filter((c) => barSane(c, ref));
      if (!kept.length || kept.length === list.length) return { candles: list, volumes: vols };
      const times = new Set(kept.map((c) => c.time));
      return { candles: kept, volumes: vols.filter((v) => times.has(v.time)) };
    }

    const loadCount = (tf) => LOAD_COUNTS[String(tf || '').toUpperCase()] || LOAD_OTHER;

    // 121 made-up bars 300 s apart ending at nowSec, the same for the same name.
    function demoBars(symbol, nowSec) {
      const name = String(symbol || '');
      let h = 0;
      for (let i = 0; i < name.length; i++) h = (Math.imul(h, 33) + name.charCodeAt(i)) >>> 0;
      const upper = name.toUpperCase();
      let price = upper.includes('XAU') || upper.includes('GOLD') ? 2650 : upper.includes('BTC') ? 67000 : upper.includes('JPY') ? 150 : 1.1;
      const end = Math.floor(Number(nowSec) || Date.now() / 1000);
      const candles = [];
      const volumes = [];
      for (let i = 120; i >= 0; i--) {
        const drift = ((h % 9) - 4) * (price > 50 ? 0.35 : 0.00015);
        const open = price;
        const close = Math.max(price * 0.5, price + drift);
        const wick = Math.abs(drift) * 0.4;
        const time = end - i * 300;
        candles.push({ time, open, high: Math.max(open, close) + wick, low: Math.min(open, close) - wick, close });
        volumes.push({ time, value: 8 + (h % 30), color: close >= open ? UP : DOWN });
        price = close;
        h = (Math.imul(h, 1664525) + 1013904223) >>> 0;
      }
      return { candles, volumes };
    }

    // Tick time in seconds: ms above 10^12, now when missing.
    function tickSeconds(ts, nowMs) {
      const t = Number(ts);
      if (!(t > 0)) return Math.floor((Number(nowMs) || Date.now()) / 1000);
      return Math.floor(t > MS_ABOVE ? t / 1000 : t);
    }

    // What a tick at `price` and bar open `barTime` does to bars of `stepSec`:
    // {kind: "reload"} (not sane against the last close, a gap of more than one step, or a newest
    // bar whose wicks are already wild), {kind: "append", bar, volume}, {kind: "update", bar}, or
    // {kind: "none"} without bars. The bars themselves are not changed.
    function tickEffect(candles, price, barTime, stepSec) {
      const last = candles && candles.length ? candles[candles.length - 1] : null;
      if (!last) return { kind: 'none' };
      if (!priceSane(price, last.close)) return { kind: 'reload' };
      const t = Number.isFinite(barTime) && barTime > 0 ? barTime : last.time;
      if (t - last.time > stepSec) return { kind: 'reload' };
      if (t > last.time) {
        const prev = last.close;
        const bar = { time: t, open: prev, high: Math.max(prev, price), low: Math.min(prev, price), close: price };
        return { kind: 'append', bar, volume: { time: t, value: 1, color: price >= prev ? UP : DOWN } };
      }
      if (!priceSane(last.high, last.close) || !priceSane(last.low, last.close)) return { kind: 'reload' };
      return { kind: 'update', bar: { time: last.time, open: last.open, high: Math.max(last.high, price), low: Math.min(last.low, price), close: price } };
    }

    // What a tile's chart is handed of `candles` once a frame, given `sent`, the newest bar it last
    // took (a copy): {kind: "none"} while that bar is still the newest and unchanged (or there are no
    // bars), {kind: "all"} when the bars no longer hold its time (new bars loaded, none taken yet),
    // else {kind: "from", index}: every bar from there on, as updates in order (the bar it took, in
    // its final state, and any opened since).
    function barsSince(candles, sent) {
      const n = candles ? candles.length : 0;
      if (!n) return { kind: 'none' };
      if (!sent) return { kind: 'all' };
      let i = n - 1;
      while (i > 0 && candles[i].time > sent.time) i -= 1;
      const at = candles[i];
      if (at.time !== sent.time) return { kind: 'all' };
      if (i === n - 1 && at.open === sent.open && at.high === sent.high && at.low === sent.low && at.close === sent.close) return { kind: 'none' };
      return { kind: 'from', index: i };
    }

    // Names of one instrument for a tile: equal upper-cased, or equal before the first "." or "#"
    // (the first implies the second, so the part before the mark is the key a row is found by).
    const tileKey = (name) => String(name ?? '').trim().toUpperCase().split(/[.#]/)[0];
    function sameTileSymbol(a, b) {
      const x = tileKey(a);
      return !!x && x === tileKey(b);
    }

    return Object.freeze({ rowSplit, priceSane, dropWildBars, loadCount, demoBars, tickSeconds, tickEffect, barsSince, tileKey, sameTileSymbol });
  });
})(typeof self !== 'undefined' ? self : globalThis);
