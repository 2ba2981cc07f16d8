// ui/js/indicators/pattern-radar.js: ZOLT.vipPatterns, the pattern radar over the chart cell:
// double tops and bottoms, head and shoulders, triangles, wedges, channels and boxes, flags and
// harmonic patterns, the nine count, the BBI line and the BIAS and PSY panes, each behind a flag.
//
// A detection is cached by its data key (bars and flags): repaints draw from the cache, so pans
// and crosshair sweeps neither detect nor log; refresh always detects anew. Every detection
// writes its scan line; the nine-count line and detector errors are written once per key.
(function (root) {
  'use strict';
  root.ZOLT.define('vipPatterns', ['chart', 'layerHost', 'patternRadarLogic', 'signalsLogic', 'windowScope'], (ZOLT, global) => {
    const R = () => ZOLT.patternRadarLogic;
    const H = () => ZOLT.layerHost;
    const SCOPE_ID = 'patterns';

    let loggedKey = null;

    const attempt = (label, fn) => ZOLT.attempt('vip-radar', label, fn);
    const doc = () => global.document || null;
    const lib = () => (ZOLT.indicators && ZOLT.indicators.classic) || null;
    // The indicator log may be absent (the pop-out document): it is looked up when written to.
    const log = (level, msg, detail) => { const l = ZOLT.indLog; if (l && typeof l[level] === 'function') attempt('log', () => l[level](R().LOG_TAG, msg, detail)); };

    // ---- the stored flags: the defaults until start reads them; a pop-out stores them too

    function search() { try { return global.location ? global.location.search : ''; } catch (e) { return ''; } }
    const store = H().storedSettings({
      id: 'vip-radar', key: () => R().STORE_KEY, read: (text) => R().readState(H().parseStored(text), search()),
      initial: () => R().readState(null, ''),
    });
    const current = store.get;
    const anyOn = () => R().anyOn(current());

    // ---- detection, cached by the data key

    function detect(bars, key) {
      const result = R().detect(bars, current(), lib());
      const fresh = key !== loggedKey;
      loggedKey = key;
      if (fresh) for (const e of result.errors) log('error', R().errorText(e));
      const { msg, detail } = R().scanLog(result);
      log('log', msg, detail);
      const nines = fresh ? R().nineSignals(result.nine) : 0;
      if (nines) log('log', R().nineText(nines));
      return result;
    }
    const cache = H().keyedDetection(detect, (bars) => R().dataKey(bars, current()), anyOn);

    // ---- painting

    const painter = H().plannedPaint({ result: cache.get, plan: (result, view) => R().plan(result, view) });
    // Level with the signals: over the structure and kinetic-stop canvases, under every drawing tool.
    const host = H().lazyLayer({ id: 'vip-radar', canvasId: 'chartPatternLayer', z: 4, isOn: anyOn, paint: painter.paint, drop: cache.drop });

    function syncMenu() {
      const list = doc()?.getElementById('chartIndMenuList');
      if (!list) return;
      const s = current();
      for (const key of R().KEYS) {
        for (const el of list.querySelectorAll(`[data-key="${key}"]`)) el.classList.toggle('active', s[R().FIELDS[key]] === true);
      }
    }

    function refresh() {
      if (anyOn()) cache.get(ZOLT.chart.getCandles() || [], true);
      else cache.drop();
      host().sync();
      syncMenu();
    }

    // ---- flags

    function set(key, on) {
      const f = R().fieldOf(key);
      if (!f) return false;
      current()[f] = !!on;
      log('log', R().switchText(key, !!on));
      store.save();
      refresh();
      return current()[f];
    }
    const toggle = (key) => { const f = R().fieldOf(key); return f ? set(key, !current()[f]) : false; };
    const isOn = (key) => { const f = R().fieldOf(key); return !!f && current()[f] === true; };

    // ---- per-window memory and start

    H().startLayer({
      id: 'vip-radar', scopeId: SCOPE_ID, store, refresh, drop: cache.drop,
      revive: (snap) => R().readState(snap && typeof snap === 'object' ? snap : null, ''),
      setup: () => { store.reload(); host(); },
      run: () => { syncMenu(); host().sync(); },
    });

    return Object.freeze({
      // A getter: no other member is read while scripts load.
      get labels() { return R().LABELS; },
      toggle,
      set,
      isOn,
      refresh,
      getPatterns: () => (cache.result() ? cache.result().patterns.map((p) => ({ ...p })) : []),
      // For tests: the primitives of the last paint (CSS pixels), how many paints and detections have run.
      lastPaint: painter.lastPaint,
      paintCount: painter.paintCount,
      detectionCount: cache.count,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
