// ui/js/indicators/chart-indicators.js: ZOLT.chartIndicators, the structure layer: the SMC, ICT and
// supply-demand switches of the chart window, the engines run on the chart's bars and their results
// drawn on a transparent canvas over the chart cell (what is drawn is ZOLT.structurePaint's).
//
// The engines run only on refresh (a load, a new bar, the throttled forming bar); pans, zooms,
// crosshair moves and resizes repaint from the cached results, once per animation frame.
(function (root) {
  'use strict';
  root.ZOLT.define('chartIndicators', ['chart', 'structurePaint', 'windowScope'], (ZOLT, global) => {
    const STORE_KEY = 'zolt_chart_inds_smc_ict_v2';
    const SCOPE_ID = 'smc';
    const CANVAS_ID = 'chartIndicatorLayer';
    const MENU_KEYS = Object.freeze({ SMC: 'smcOn', ICT: 'ictOn', SD: 'sdOn' });

    const state = { smcOn: false, ictOn: false, sdOn: false };
    const results = { smc: null, ict: null, sd: null };
    const view = { times: [], index: new Map(), high: NaN, low: NaN };
    let boundChart = null;
    let queued = false;
    let canvas = null;
    let lastOps = [];

    const attempt = (label, fn) => ZOLT.attempt('structure-layer', label, fn);
    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const frame = (fn) => (typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(fn) : setTimeout(fn, 16));
    const anyOn = () => state.smcOn || state.ictOn || state.sdOn;
    // An engine whose script is absent yields nothing: each is looked up when it runs.
    const engine = (name) => (ZOLT.indicators && ZOLT.indicators[name]) || null;

    // ---- the stored switches

    function storage() { try { return global.localStorage || null; } catch (e) { return null; } }

    function load() {
      let saved = null;
      try { saved = JSON.parse(storage()?.getItem(STORE_KEY) || 'null'); } catch (e) { saved = null; }
      const ok = saved && typeof saved === 'object' && !Array.isArray(saved);
      for (const k of Object.values(MENU_KEYS)) state[k] = ok ? saved[k] === true : false;
    }

    function save() {
      try { storage()?.setItem(STORE_KEY, JSON.stringify({ ...state })); } catch (e) { /* memory only: the switches still hold */ }
      attempt('scope', () => ZOLT.windowScope.touch());
    }

    // ---- engines

    function recompute() {
      // Switched off, nothing is read: the chart refreshes every layer on each load and new bar.
      const bars = anyOn() ? ZOLT.chart.getCandles() : [];
      view.times = bars.map((b) => b.time);
      view.index = new Map();
      let high = -Infinity, low = Infinity;
      bars.forEach((b, i) => {
        view.index.set(b.time, i);
        if (b.high > high) high = b.high;
        if (b.low < low) low = b.low;
      });
      view.high = high;
      view.low = low;
      const run = (on, name) => {
        const e = on && bars.length ? engine(name) : null;
        return e && typeof e.analyze === 'function' ? attempt(`${name} analyze`, () => e.analyze(bars)) || null : null;
      };
      results.ict = run(state.ictOn, 'ict');
      results.smc = run(state.smcOn, 'smc');
      results.sd = run(state.sdOn, 'supplyDemand');
    }

    // ---- the canvas

    function ensureCanvas() {
      if (canvas && canvas.isConnected) return canvas;
      const box = byId('chartContainer');
      if (!box) return null;
      canvas = byId(CANVAS_ID);
      if (!canvas) {
        canvas = doc().createElement('canvas');
        canvas.id = CANVAS_ID;
        canvas.className = 'chart-indicator-layer';
        canvas.setAttribute('aria-hidden', 'true');
        canvas.hidden = true;   // until a structure layer is on
        // Above the classic-indicator canvas, below the boards and badges that follow the mount.
        const after = byId('chartClassicLayer') || byId('zoltChartMount');
        box.insertBefore(canvas, after && after.parentNode === box ? after.nextSibling || null : null);
      }
      sizeCanvas();
      return canvas;
    }

    function sizeCanvas() {
      if (!canvas) return;
      // A hidden canvas keeps no pixels (a chart's worth of memory) and needs no size: it is sized
      // when it shows, so the layout is not read for it at start.
      if (canvas.hidden) {
        if (canvas.width !== 0) canvas.width = 0;
        if (canvas.height !== 0) canvas.height = 0;
        return;
      }
      const mount = byId('zoltChartMount') || byId('chartContainer');
      const r = mount ? mount.getBoundingClientRect() : { width: 0, height: 0 };
      const dpr = global.devicePixelRatio || 1;
      const w = Math.max(1, Math.floor(r.width)), h = Math.max(1, Math.floor(r.height));
      if (mount && mount.id === 'zoltChartMount') {
        canvas.style.left = `${mount.offsetLeft}px`;
        canvas.style.top = `${mount.offsetTop}px`;
      }
      canvas.style.width = `${w}px`;
      canvas.style.height = `${h}px`;
      const pw = Math.round(w * dpr), ph = Math.round(h * dpr);
      if (canvas.width !== pw) canvas.width = pw;
      if (canvas.height !== ph) canvas.height = ph;
    }

    // Off, the canvas lets go of its pixels; on again without them, it is sized first.
    function setShown(c, on) {
      if (c.hidden !== !on) c.hidden = !on;
      if (!on) {
        if (c.width !== 0) c.width = 0;
        if (c.height !== 0) c.height = 0;
      } else if (!c.width || !c.height) sizeCanvas();
    }

    function showCanvas() {
      const c = ensureCanvas();
      if (c) setShown(c, anyOn());
    }

    // ---- drawing

    // The chart's geometry for one paint; null without a chart, a candle series or bars.
    function chartView(width) {
      const chart = ZOLT.chart.getChart();
      const series = ZOLT.chart.getCandleSeries();
      if (!chart || !series || !view.times.length) return null;
      const ts = chart.timeScale();
      const window = ZOLT.structurePaint.timeWindow(view.times, ts.getVisibleLogicalRange());
      if (!window) return null;
      return {
        from: window.from, to: window.to, width, high: view.high, low: view.low,
        // Bar times map through their logical index, which places bars outside the visible range too.
        x: (t) => {
          const i = view.index.get(t);
          const x = i === undefined ? ts.timeToCoordinate(t) : ts.logicalToCoordinate(i);
          return x === null || x === undefined ? NaN : x;
        },
        y: (p) => {
          const y = series.priceToCoordinate(p);
          return y === null || y === undefined ? NaN : y;
        },
      };
    }

    function paintNow() {
      lastOps = [];
      const c = ensureCanvas();
      if (!c) return 0;
      setShown(c, anyOn());
      const ctx = c.getContext('2d');
      if (!ctx) return 0;
      const dpr = global.devicePixelRatio || 1;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, c.width, c.height);
      if (!anyOn()) return 0;
      const insets = ZOLT.chart.getPlotInsets();
      const plotW = c.width / dpr - insets.right, plotH = c.height / dpr - insets.bottom;
      const v = chartView(plotW);
      if (!v || plotW <= 0 || plotH <= 0) return 0;
      const ops = ZOLT.structurePaint.plan({ ...results, ictOn: state.ictOn }, v);
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      ctx.save();
      ctx.beginPath();
      ctx.rect(0, 0, plotW, plotH);          // the axes stay clear
      ctx.clip();
      ZOLT.structurePaint.paint(ctx, ops);
      ctx.restore();
      lastOps = ops;
      return ops.length;
    }

    function draw() {
      if (queued) return;
      queued = true;
      frame(() => { queued = false; attempt('draw', paintNow); });
    }

    // Binds the redraw events once per chart object (the cell may recreate its chart).
    function bindChart() {
      const chart = ZOLT.chart.getChart();
      if (!chart || chart === boundChart) return;
      boundChart = chart;
      attempt('bind range', () => chart.timeScale().subscribeVisibleLogicalRangeChange(draw));
      attempt('bind crosshair', () => chart.subscribeCrosshairMove(draw));
    }

    function syncMenu() {
      const list = byId('chartIndMenuList');
      if (!list) return;
      for (const [key, field] of Object.entries(MENU_KEYS)) {
        for (const el of list.querySelectorAll(`[data-key="${key}"]`)) el.classList.toggle('active', state[field]);
      }
    }

    function refresh() {
      bindChart();
      recompute();
      showCanvas();
      draw();
      syncMenu();
    }

    // ---- switches

    function setSwitch(field, on) {
      state[field] = !!on;
      save();
      refresh();
      return state[field];
    }
    const toggle = (field) => setSwitch(field, !state[field]);

    // ---- per-window memory and start

    function capture() { return { ...state }; }
    function apply(snap) {
      const s = snap && typeof snap === 'object' ? snap : {};
      for (const k of Object.values(MENU_KEYS)) state[k] = s[k] === true;
      results.smc = results.ict = results.sd = null;
      save();
      refresh();
    }

    let started = false;
    function start() {
      if (started) return;
      started = true;
      load();
      ensureCanvas();
      showCanvas();
      syncMenu();
      attempt('scope', () => ZOLT.windowScope.register(SCOPE_ID, capture, apply));
      global.addEventListener('resize', () => { sizeCanvas(); draw(); });
      if (typeof global.ResizeObserver === 'function') {
        const mount = byId('zoltChartMount');
        if (mount) new global.ResizeObserver(() => { sizeCanvas(); draw(); }).observe(mount);
      }
      // The chart may not exist yet: its ready event binds the redraws.
      global.addEventListener('zolt:chart-ready', bindChart);
      // A tick can rescale the price axis without moving the range: the boxes follow it.
      global.addEventListener('zolt:quote-tick', () => { if (anyOn()) draw(); });
      if (anyOn()) refresh(); else bindChart();
    }
    ZOLT.whenParsed(start);

    return Object.freeze({
      setSmc: (on) => setSwitch('smcOn', on),
      setIct: (on) => setSwitch('ictOn', on),
      setSd: (on) => setSwitch('sdOn', on),
      toggleSmc: () => toggle('smcOn'),
      toggleIct: () => toggle('ictOn'),
      toggleSd: () => toggle('sdOn'),
      isSmcOn: () => state.smcOn,
      isIctOn: () => state.ictOn,
      isSdOn: () => state.sdOn,
      refresh,
      draw,
      // What the last paint drew (primitives in CSS pixels), for tests and the data window.
      lastPaint: () => lastOps.slice(),
      paintNow,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
