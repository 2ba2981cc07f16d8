// ui/js/chart/history.js: ZOLT.chartHistory, the chart's rules for history: bar steps, how many bars
// a load and a page ask for, when a load is good enough, whether the bars' spacing fits their
// timeframe, and the merges of older pages and re-synchronised tails. Pure logic over plain bars;
// every merge hands back bars ascending by whole-second time with no time twice, which is what the
// chart library demands of setData.
(function (root) {
  'use strict';
  root.ZOLT.define('chartHistory', [], () => {
    const MAX_BARS = 20000;
    const STEPS = Object.freeze({ M1: 60, M5: 300, M15: 900, M30: 1800, H1: 3600, H4: 14400, D1: 86400, W1: 604800 });
    const FIRST = Object.freeze({ M1: 1200, M5: 1000, M15: 800, M30: 700, H1: 600, H4: 400, D1: 260, W1: 120 });
    const PAGE = Object.freeze({ M1: 200, M5: 200, M15: 200, M30: 200, H1: 150, H4: 150, D1: 120, W1: 100 });
    const FIRST_OTHER = 800;
    const PAGE_OTHER = 200;
    const MISMATCH_FACTOR = 2.5;

    const code = (tf) => String(tf ?? '').trim().toUpperCase();

    // Seconds per bar; other codes through `minutesOf` (the bridge client's), 15 minutes when unknown.
    function stepOf(tf, minutesOf) {
      const known = STEPS[code(tf)];
      if (known) return known;
      const m = typeof minutesOf === 'function' ? Number(minutesOf(tf)) : NaN;
      return m > 0 ? m * 60 : 900;
    }

    const historyCount = (tf) => FIRST[code(tf)] || FIRST_OTHER;
    const historyPageSize = (tf) => PAGE[code(tf)] || PAGE_OTHER;

    // Bars a load must bring before it counts as complete.
    function acceptThreshold(tf, count) {
      const c = code(tf);
      return Math.min(c === 'W1' ? 16 : c === 'D1' ? 40 : 120, count);
    }

    // {medianMinutes} when the bars are spaced for another timeframe (median gap ≥ 2.5 steps), else null.
    function detectBarStepMismatch(candles, tf, minutesOf) {
      if (!Array.isArray(candles) || candles.length < 4) return null;
      const gaps = [];
      for (let i = 1; i < candles.length; i++) {
        const g = candles[i].time - candles[i - 1].time;
        if (g > 0) gaps.push(g);
      }
      if (gaps.length < 3) return null;
      gaps.sort((a, b) => a - b);
      const median = gaps[Math.floor(gaps.length / 2)];
      return median >= MISMATCH_FACTOR * stepOf(tf, minutesOf) ? { medianMinutes: Math.round(median / 60) } : null;
    }

    const wholeSecond = (t) => Math.floor(Number(t));

    // Bars (and their parallel volumes) sorted by whole-second time; of bars sharing a second the
    // later one wins. Already ordered input (the usual case) costs one pass.
    function orderBars(candles, volumes) {
      const vols = Array.isArray(volumes) ? volumes : [];
      let clean = vols.length === candles.length;
      for (let i = 0; i < candles.length && clean; i++) {
        const t = candles[i].time;
        clean = Number.isInteger(t) && (i === 0 || t > candles[i - 1].time) && vols[i] && vols[i].time === t;
      }
      if (clean) return { candles: candles.slice(), volumes: vols.slice() };
      let ordered = true;
      for (let i = 1; i < candles.length && ordered; i++) ordered = wholeSecond(candles[i].time) > wholeSecond(candles[i - 1].time);
      const idx = candles.map((_, i) => i);
      if (!ordered) idx.sort((a, b) => wholeSecond(candles[a].time) - wholeSecond(candles[b].time) || a - b);
      const outC = [], outV = [];
      for (const i of idx) {
        const t = wholeSecond(candles[i].time);
        if (!Number.isFinite(t)) continue;
        const bar = { ...candles[i], time: t };
        const vol = vols[i] ? { ...vols[i], time: t } : { time: t, value: 0 };
        if (outC.length && outC[outC.length - 1].time === t) { outC[outC.length - 1] = bar; outV[outV.length - 1] = vol; }
        else { outC.push(bar); outV.push(vol); }
      }
      return { candles: outC, volumes: outV };
    }

    // A page of older bars put in front of the bars on screen: only bars strictly older than
    // `untilTime` (and so older than the first bar shown) join; the newest `cap` are kept.
    // {candles, volumes, added, dropped}; added 0 means the history has nothing older.
    function mergeOlderPage(candles, volumes, page, pageVolumes, untilTime, cap = MAX_BARS) {
      const until = wholeSecond(untilTime);
      const first = candles.length ? candles[0].time : Infinity;
      const limit = Math.min(until, first);
      const older = orderBars(page || [], pageVolumes);
      let n = 0;
      while (n < older.candles.length && older.candles[n].time < limit) n++;
      const added = n;
      const total = added + candles.length;
      const dropped = Math.max(0, total - cap);
      const outC = new Array(total - dropped);
      const outV = new Array(total - dropped);
      let k = 0;
      for (let i = dropped; i < total; i++, k++) {
        if (i < added) { outC[k] = older.candles[i]; outV[k] = older.volumes[i]; }
        else { outC[k] = candles[i - added]; outV[k] = volumes[i - added] || { time: candles[i - added].time, value: 0 }; }
      }
      return { candles: outC, volumes: outV, added, dropped };
    }

    // The server's newest bars laid over the local ones: a server bar replaces the local bar of the
    // same time, older local history stays, and local bars later than the server's newest bar plus
    // one step (a forming bar invented ahead of the server) go. Without server volumes, volumes are
    // rebuilt from the bars by `volumeOf(bar, previousClose)`.
    function mergeResync(local, localVolumes, server, serverVolumes, step, volumeOf, cap = MAX_BARS) {
      const s = orderBars(server || [], serverVolumes);
      if (!s.candles.length) return { candles: local.slice(), volumes: localVolumes.slice() };
      const newest = s.candles[s.candles.length - 1].time;
      const outC = [], outV = [];
      let i = 0, j = 0;
      while (i < local.length || j < s.candles.length) {
        const lt = i < local.length ? local[i].time : Infinity;
        const st = j < s.candles.length ? s.candles[j].time : Infinity;
        if (st <= lt) {
          outC.push(s.candles[j]); outV.push(s.volumes[j]);
          j++;
          if (st === lt) i++;
        } else {
          if (lt <= newest + step) { outC.push(local[i]); outV.push(localVolumes[i] || { time: lt, value: 0 }); }
          i++;
        }
      }
      const hasVolumes = Array.isArray(serverVolumes) && serverVolumes.length > 0;
      if (!hasVolumes && typeof volumeOf === 'function') {
        for (let k = 0; k < outC.length; k++) outV[k] = volumeOf(outC[k], k > 0 ? outC[k - 1].close : null);
      }
      const drop = Math.max(0, outC.length - cap);
      return { candles: drop ? outC.slice(drop) : outC, volumes: drop ? outV.slice(drop) : outV };
    }

    // Hands out one frozen copy of a bar list per change, shared by every reader until the bars
    // change: the chart is read many times a second (indicator layers, floats, tiles) and a copy per
    // read was garbage at that rate. A new copy is made when the list was replaced, its length or
    // either end changed, or the revision moved (the owner bumps it whenever it writes a bar in
    // place). A record that is still the same object with the same fields keeps its frozen copy, so
    // readers can tell the untouched head of a list by identity.
    function barSnapshots() {
      const copies = new WeakMap();
      let list = null, rev = NaN, size = -1, first = null, last = null;
      let out = Object.freeze([]);
      const sameFields = (copy, rec) => {
        let n = 0;
        for (const k in rec) { if (copy[k] !== rec[k]) return false; n += 1; }
        return n === Object.keys(copy).length;
      };
      function copyOf(rec) {
        if (!rec || typeof rec !== 'object') return rec;
        let copy = copies.get(rec);
        if (!copy || !sameFields(copy, rec)) {
          copy = Object.freeze({ ...rec });
          copies.set(rec, copy);
        }
        return copy;
      }
      function read(source, revision) {
        const src = Array.isArray(source) ? source : [];
        const n = src.length;
        if (src === list && revision === rev && n === size && src[0] === first && src[n - 1] === last) return out;
        out = Object.freeze(src.map(copyOf));
        list = src; rev = revision; size = n; first = src[0]; last = src[n - 1];
        return out;
      }
      // The frozen copy of one record of the list (the newest bar, say) without copying the list.
      const one = (rec) => (rec === undefined ? null : copyOf(rec));
      return Object.freeze({ read, one });
    }

    return Object.freeze({
      MAX_BARS, STEPS, stepOf, historyCount, historyPageSize, acceptThreshold, detectBarStepMismatch,
      orderBars, mergeOlderPage, mergeResync, barSnapshots,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
