// ui/js/indicators/signals.js: ZOLT.signals, the signal layer over the chart cell: pin bars,
// fractals, the candle patterns and the arrow sources, each behind its own switch, drawn as arrows
// with short tags on a module-layer canvas.
//
// Detections are cached by their data key (bars and switches, ZOLT.signalsLogic.dataKey): pans,
// zooms, crosshair moves, resizes and the chart's periodic refreshes over unchanged bars reuse the
// cache; only a changed key (or a new chart or symbol) runs the detectors again.
(function (root) {
  'use strict';
  root.ZOLT.define('signals', ['chart', 'layerHost', 'signalsLogic', 'windowScope'], (ZOLT, global) => {
    const L = () => ZOLT.signalsLogic;
    const H = () => ZOLT.layerHost;
    const SCOPE_ID = 'signals';
    const MENU_FIELDS = () => ({ PINBAR: 'pinbarOn', FRACTAL: 'fractalOn', ...L().PATTERN_FIELDS, ...L().ARROW_FIELDS });

    const doc = () => global.document || null;
    const lib = () => (ZOLT.indicators && ZOLT.indicators.classic) || null;
    // The defaults until start reads the stored switches; a pop-out stores them too.
    const store = H().storedSettings({
      id: 'signals', key: () => L().STORE_KEY, read: (text) => L().readState(H().parseStored(text)),
      initial: () => L().readState(null),
    });
    const current = store.get;
    const anyOn = () => L().anyOn(current());

    // ---- detection, cached by the data key

    function detect(bars) {
      const result = L().detect(bars, current(), lib());
      for (const e of result.errors) global.console?.warn?.(`[signals] detector failed: ${e}`);
      return result;
    }
    const cache = H().keyedDetection(detect, (bars) => L().dataKey(bars, current()), anyOn);

    // ---- painting

    const painter = H().plannedPaint({ result: cache.get, plan: (result, view) => L().plan(result, view) });
    // Over the structure and kinetic-stop canvases (3), under every drawing tool (5 and up).
    const host = H().lazyLayer({ id: 'signals', canvasId: 'chartSignalLayer', z: 4, isOn: anyOn, paint: painter.paint, drop: cache.drop });

    function syncMenu() {
      const list = doc()?.getElementById('chartIndMenuList');
      if (!list) return;
      const s = current();
      for (const [key, field] of Object.entries(MENU_FIELDS())) {
        for (const el of list.querySelectorAll(`[data-key="${key}"]`)) el.classList.toggle('active', s[field] === true);
      }
    }

    // The detection for the chart's bars as they stand (run again only when their key moved), then a repaint.
    function refresh() {
      if (anyOn()) cache.get(ZOLT.chart.getCandles() || []);
      else cache.drop();
      host().sync();
      syncMenu();
    }

    const draw = () => host().request();

    // ---- switches

    function setField(field, on) {
      current()[field] = !!on;
      store.save();
      refresh();
      return current()[field];
    }
    const keyField = (table, key) => (Object.prototype.hasOwnProperty.call(table, key) ? table[key] : null);
    function setKeyed(table, key, on) {
      const f = keyField(table, key);
      return f ? setField(f, on) : false;
    }
    const toggleKeyed = (table, key) => { const f = keyField(table, key); return f ? setField(f, !current()[f]) : false; };
    const isKeyedOn = (table, key) => { const f = keyField(table, key); return !!f && current()[f] === true; };

    function setParams(partial) {
      store.set(L().mergeState(current(), partial));
      store.save();
      refresh();
      return { ...current() };
    }

    // ---- per-window memory and start

    const copies = (list) => (list || []).map((m) => ({ ...m }));

    H().startLayer({
      id: 'signals', scopeId: SCOPE_ID, store, refresh, drop: cache.drop,
      revive: (snap) => L().readState(snap && typeof snap === 'object' ? snap : null),
      setup: () => { store.reload(); host(); },
      run: () => { syncMenu(); if (anyOn()) refresh(); else host().sync(); },
    });

    return Object.freeze({
      togglePinbar: () => setField('pinbarOn', !current().pinbarOn),
      toggleFractal: () => setField('fractalOn', !current().fractalOn),
      setPinbar: (on) => setField('pinbarOn', on),
      setFractal: (on) => setField('fractalOn', on),
      setPattern: (key, on) => setKeyed(L().PATTERN_FIELDS, key, on),
      togglePattern: (key) => toggleKeyed(L().PATTERN_FIELDS, key),
      setArrow: (key, on) => setKeyed(L().ARROW_FIELDS, key, on),
      toggleArrow: (key) => toggleKeyed(L().ARROW_FIELDS, key),
      setParams,
      isPinbarOn: () => current().pinbarOn === true,
      isFractalOn: () => current().fractalOn === true,
      isPatternOn: (key) => isKeyedOn(L().PATTERN_FIELDS, key),
      isArrowOn: (key) => isKeyedOn(L().ARROW_FIELDS, key),
      getParams: () => ({ ...current() }),
      getSignals: () => {
        const r = cache.result() || {};
        return { pinbar: copies(r.pinbar), fractal: copies(r.fractal), patterns: copies(r.patterns), arrows: copies(r.arrows) };
      },
      refresh,
      draw,
      // For tests: the primitives of the last paint (CSS pixels), how many paints and detections have run.
      lastPaint: painter.lastPaint,
      paintCount: painter.paintCount,
      detectionCount: cache.count,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
