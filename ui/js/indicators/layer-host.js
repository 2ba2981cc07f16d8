// ui/js/indicators/layer-host.js: ZOLT.layerHost, the shared canvas of a module layer drawn over
// the chart cell: creates and sizes the canvas, shows it only while the layer is on, binds the
// chart's range and crosshair once per chart object and coalesces repaints to one per frame.
//
// A layer hands in paint(ctx, g); the host clears the canvas, scales it to CSS pixels and gives
// the geometry of the moment. Painting never recomputes anything: layers cache their results.
// It also holds what the layers share: stored settings, start and window scope, the keyed
// detection and the clipped, planned paint.
(function (root) {
  'use strict';
  root.ZOLT.define('layerHost', ['chart', 'overlayCanvas', 'signalsLogic', 'windowScope'], (ZOLT, global) => {
    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const frame = (fn) => (typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(fn) : setTimeout(fn, 16));

    // barWidth from the time scale's width and the visible bar count: at least 2, 8 when unknown.
    function barWidthOf(width, range) {
      if (!range || !(width > 0)) return 8;
      const span = Number(range.to) - Number(range.from);
      if (!Number.isFinite(span) || span <= 0) return 8;
      return Math.max(2, width / span);
    }

    // time → bar index, shared by every layer and rebuilt only when the bars' count or ends change.
    let shared = { key: null, index: new Map() };
    function indexOf(candles) {
      const n = candles.length;
      const key = n ? `${n}|${candles[0].time}|${candles[n - 1].time}` : '0';
      if (shared.key !== key) {
        const index = new Map();
        for (let i = 0; i < n; i++) index.set(candles[i].time, i);
        shared = { key, index };
      }
      return shared.index;
    }

    // The geometry of one paint; null without a chart or a candle series.
    function geometry(w, h) {
      const chart = ZOLT.chart.getChart();
      const series = ZOLT.chart.getCandleSeries();
      if (!chart || !series) return null;
      const ts = chart.timeScale();
      const candles = ZOLT.chart.getCandles() || [];
      const volumes = ZOLT.chart.getVolumes() || [];
      const insets = ZOLT.chart.getPlotInsets();
      let range = null;
      try { range = ts.getVisibleLogicalRange() || null; } catch (e) { range = null; }
      // Bar times map through their logical index, so bars outside the visible range place too.
      const index = indexOf(candles);
      const num = (v) => (v === null || v === undefined || !Number.isFinite(v) ? null : v);
      return {
        w, h, chart, candleSeries: series, candles, volumes, insets, range,
        barWidth: barWidthOf(w - insets.right, range),
        x: (t) => {
          const i = index.get(t);
          try { return num(i === undefined ? ts.timeToCoordinate(t) : ts.logicalToCoordinate(i)); } catch (e) { return null; }
        },
        y: (p) => { try { return num(series.priceToCoordinate(p)); } catch (e) { return null; } },
        indexOf: (t) => index.get(t),
      };
    }

    function create(opts) {
      const o = opts || {};
      const id = String(o.id || 'layer');
      const canvasId = String(o.canvasId || `chartLayer_${id}`);
      const isOn = typeof o.isOn === 'function' ? o.isOn : () => true;
      const attempt = (label, fn) => ZOLT.attempt(`layer:${id}`, label, fn);
      let canvas = null;
      let boundChart = null;
      let queued = false;
      let started = false;
      let stale = true;   // the next paint sizes the canvas to its box first
      let blank = false;  // the canvas is hidden and holds nothing: an off layer has nothing to clear

      function mountBox() { return byId('zoltChartMount') || byId('chartContainer'); }

      function ensureCanvas() {
        if (canvas && canvas.isConnected) return canvas;
        const box = byId('chartContainer');
        if (!box) return null;
        canvas = byId(canvasId);
        if (!canvas) {
          canvas = doc().createElement('canvas');
          canvas.id = canvasId;
          canvas.className = 'chart-module-layer';
          canvas.setAttribute('aria-hidden', 'true');
          canvas.dataset.layer = id;
          canvas.style.zIndex = String(Number.isFinite(o.z) ? o.z : 3);
          // After the mount so the stacking is by z-index alone; the boards that follow stay above.
          const mount = byId('zoltChartMount');
          if (mount && mount.parentNode === box) box.insertBefore(canvas, mount.nextSibling);
          else box.appendChild(canvas);
          canvas.hidden = true;
        }
        // No pixels until it shows, and no size read now: the page may not be laid out yet (at
        // start this would be the first layout, forced inside a handler); the first paint with a
        // chart under it sizes the canvas.
        ZOLT.overlayCanvas.release(canvas);
        stale = true;
        return canvas;
      }

      function size() {
        if (!canvas) return null;
        const mount = mountBox();
        if (mount && mount.id === 'zoltChartMount') {
          canvas.style.left = `${mount.offsetLeft}px`;
          canvas.style.top = `${mount.offsetTop}px`;
        }
        return ZOLT.overlayCanvas.fit(canvas, mount);
      }

      // The chart refreshes every layer on its own beat: the same state is not written again, as
      // even an unchanged attribute write has the page restyled.
      const showCanvas = (c, on) => { if (c.hidden !== !on) c.hidden = !on; };

      // Whether there is a chart to paint over; without one nothing is sized or painted.
      const chartShown = () => !!(ZOLT.chart.getChart() && ZOLT.chart.getCandleSeries());

      function paintNow() {
        const c = ensureCanvas();
        if (!c) return false;
        const on = !!attempt('isOn', isOn);
        // Off, the canvas lets go of its pixels; on again over a chart, it is sized before the paint.
        showCanvas(c, on);
        if (!on) ZOLT.overlayCanvas.release(c);
        else if (chartShown() && (stale || !c.width || !c.height)) { stale = false; size(); }
        const ctx = c.getContext && c.getContext('2d');
        if (!ctx) return false;
        const ratio = global.devicePixelRatio || 1;
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.clearRect(0, 0, c.width, c.height);
        blank = !on;
        if (!on || !c.width || !c.height || typeof o.paint !== 'function') return false;
        const w = c.width / ratio, h = c.height / ratio;
        const g = geometry(w, h);
        if (!g) return false;
        ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
        ctx.save();
        try { o.paint(ctx, g); } finally { ctx.restore(); }
        return true;
      }

      // A frame for an off layer whose canvas is already blank would change nothing on screen.
      function request() {
        if (queued) return;
        if (blank && canvas && canvas.isConnected && canvas.hidden && !attempt('isOn', isOn)) return;
        queued = true;
        frame(() => { queued = false; attempt('paint', paintNow); });
      }

      // Binds the repaints once per chart object (the cell may recreate its chart).
      function bindChart() {
        const chart = ZOLT.chart.getChart();
        if (!chart || chart === boundChart) return false;
        boundChart = chart;
        attempt('bind range', () => chart.timeScale().subscribeVisibleLogicalRangeChange(request));
        attempt('bind crosshair', () => chart.subscribeCrosshairMove(request));
        return true;
      }

      // The canvas is shown or hidden now and sized in the frame that paints it.
      function sync() {
        start();
        const c = ensureCanvas();
        if (c) {
          const on = !!attempt('isOn', isOn);
          showCanvas(c, on);
          if (on) stale = true; else ZOLT.overlayCanvas.release(c);
        }
        bindChart();
        request();
      }

      function start() {
        if (started || !doc()) return;
        started = true;
        global.addEventListener('resize', () => { size(); request(); });
        if (typeof global.ResizeObserver === 'function') {
          const mount = mountBox();
          if (mount) attempt('observe', () => new global.ResizeObserver(() => { size(); request(); }).observe(mount));
        }
        global.addEventListener('zolt:chart-ready', () => {
          const fresh = ZOLT.chart.getChart() !== boundChart;
          if (fresh && typeof o.onNewChart === 'function') attempt('new chart', o.onNewChart);
          bindChart();
          size();
          request();
        });
        global.addEventListener('zolt:chart-symbol-changed', () => {
          if (typeof o.onSymbolChanged === 'function') attempt('symbol', o.onSymbolChanged);
          request();
        });
        // A tick can rescale the price axis without moving the range.
        global.addEventListener('zolt:quote-tick', () => { if (attempt('isOn', isOn)) request(); });
      }

      ZOLT.whenParsed(() => { ensureCanvas(); start(); bindChart(); });

      return Object.freeze({ request, sync, canvas: () => ensureCanvas(), paintNow });
    }

    // Marks the indicator-menu entries of a layer's key as active while it is on.
    function markMenu(key, on) {
      const list = byId('chartIndMenuList');
      if (!list) return;
      for (const el of list.querySelectorAll(`[data-key="${key}"]`)) el.classList.toggle('active', !!on);
    }

    // A pop-out document keeps no settings or per-window state of its own.
    const isPopout = () => !!doc()?.body?.classList?.contains('zolt-popout');

    // ---- pieces the layers share

    function storage() { try { return global.localStorage || null; } catch (e) { return null; } }

    // A stored JSON record as a value; null when absent or unreadable.
    function parseStored(text) { try { return JSON.parse(text || 'null'); } catch (e) { return null; } }

    // A layer's settings kept in memory over their stored record (key: a name, or a function when
    // the name lives in a logic script). read(text) turns the record (null when absent) into
    // settings; the first get() reads it, or takes initial() when given. A pop-out shares the main
    // window's storage, so save() writes nothing there unless popoutWrites; only the main window
    // tells its window scope.
    function storedSettings({ id, key, read, initial = null, popoutWrites = false }) {
      const name = () => (typeof key === 'function' ? key() : key);
      let value = null;
      function reload() {
        let text = null;
        try { text = storage()?.getItem(name()) ?? null; } catch (e) { text = null; }
        value = read(text);
        return value;
      }
      const get = () => value || (initial ? (value = initial()) : reload());
      const set = (next) => { value = next; return value; };
      function save() {
        const popout = isPopout();
        if (popout && !popoutWrites) return;
        try { storage()?.setItem(name(), JSON.stringify(get())); } catch (e) { /* memory only */ }
        if (!popout) ZOLT.attempt(id, 'scope', () => ZOLT.windowScope.touch());
      }
      return Object.freeze({ get, set, reload, save });
    }

    // A layer's canvas host made on first use, so a member called before the document is parsed
    // still has one; drop empties the layer's caches on a new chart or symbol. Made through the
    // member, for which a test may stand in.
    function lazyLayer({ drop, ...opts }) {
      let layer = null;
      return () => layer || (layer = ZOLT.layerHost.create({ ...opts, onNewChart: drop, onSymbolChanged: drop }));
    }

    // Starts a layer once, when the document is parsed: setup, then its entry in the per-window
    // memory (the main window's alone: a pop-out registers none), then run (refresh when absent).
    // The entry captures a copy of the settings; a snapshot applied becomes them through revive,
    // with the caches dropped, stored and refreshed.
    function startLayer({ id, scopeId, store, revive, drop = null, refresh, setup, run = refresh }) {
      const capture = () => ({ ...store.get() });
      function apply(snap) {
        store.set(revive(snap));
        if (drop) drop();
        store.save();
        refresh();
      }
      let started = false;
      function start() {
        if (started) return;
        started = true;
        setup();
        if (!isPopout()) ZOLT.attempt(id, 'scope', () => ZOLT.windowScope.register(scopeId, capture, apply));
        run();
      }
      ZOLT.whenParsed(start);
      return Object.freeze({ capture, apply, start });
    }

    // One detection kept by its data key: repaints reuse it and only a moved key (or force) runs
    // detect(bars, key) again; null while when() says the layer is off. The key is taken only once
    // detect returns, so a failed run is retried.
    function keyedDetection(detect, keyOf, when = () => true) {
      let key = null, result = null, runs = 0;
      function get(bars, force) {
        if (!when()) return null;
        const k = keyOf(bars);
        if (force || k !== key || !result) {
          runs += 1;
          const r = detect(bars, k);
          key = k;
          result = r;
        }
        return result;
      }
      const drop = () => { key = null; result = null; };
      return Object.freeze({ get, drop, result: () => result, count: () => runs });
    }

    // The plot without the price and time axes, clipped so marks stay off the axes; null when the
    // plot has no room.
    function plotBox(ctx, g) {
      const w = g.w - g.insets.right, h = g.h - g.insets.bottom;
      if (w <= 0 || h <= 0) return null;
      ctx.beginPath();
      ctx.rect(0, 0, w, h);
      ctx.clip();
      return { w, h };
    }

    // The paint of a layer that plans drawing ops (ZOLT.signalsLogic's) from a cached result:
    // result(bars) gives it or null, plan(result, view) the ops. The view's w and h are the plot's,
    // canvasW and canvasH the whole canvas's; ops are clipped to the plot unless marked `whole`
    // (panes laid out on the canvas), which are painted after the rest. Keeps the last ops and the
    // paint count for tests.
    function plannedPaint({ result, plan }) {
      let ops = [], paints = 0;
      function paint(ctx, g) {
        paints += 1;
        ops = [];
        const r = result(g.candles);
        if (!r) return;
        ctx.save();
        const box = plotBox(ctx, g);
        if (!box) { ctx.restore(); return; }
        const S = ZOLT.signalsLogic;
        const planned = plan(r, {
          w: box.w, h: box.h, canvasW: g.w, canvasH: g.h, bars: g.candles, x: g.x, y: g.y,
          span: S.indexWindow(g.candles.length, g.range, g.barWidth),
        });
        S.paint(ctx, planned.filter((o) => !o.whole));
        ctx.restore();
        S.paint(ctx, planned.filter((o) => o.whole));
        ops = planned;
      }
      return Object.freeze({ paint, lastPaint: () => ops.slice(), paintCount: () => paints });
    }

    return Object.freeze({
      create, geometry, barWidthOf, markMenu, isPopout,
      parseStored, storedSettings, lazyLayer, startLayer, keyedDetection, plotBox, plannedPaint,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
