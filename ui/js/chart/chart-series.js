// ui/js/chart/chart-series.js: ZOLT.chartSeries, the library chart of the chart cell and its two
// series: building the chart (and building it again), its size and the layers that follow it, the
// plot's geometry, the saved chart style, and setting the candle and volume series from bars
// already ordered. It works on the cell's state, handed over by ZOLT.chart on first use; what
// bars are shown and when is the cell's.
(function (root) {
  'use strict';
  root.ZOLT.define('chartSeries', ['chartPrice', 'chartLive'], (ZOLT, global) => {
    const SHOW_BARS = 160;
    const RIGHT_PAD = 5;
    const STYLE_KEY = 'zolt_chart_style';
    const DEFAULT_STYLE = Object.freeze({
      bg: '#0b0e11', textColor: '#787b86', gridColor: '#1e222d', gridVisible: true, borderColor: '#2a2e39',
      up: '#26a69a', down: '#ef5350', wickUp: '#26a69a', wickDown: '#ef5350', quoteVisible: true, openLineColor: '#7eb6ff',
    });

    const later = (name) => ZOLT[name] || null;
    const attempt = (label, fn) => ZOLT.attempt('chart', label, fn);
    const dispatch = (name, detail) => global.dispatchEvent(new CustomEvent(name, { detail }));
    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const frame = (fn) => (typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(fn) : setTimeout(fn, 16));

    let cell = null;           // the cell's state and the few steps of its own the chart takes (ZOLT.chart hands them over)
    let state = null;
    function attach(hooks) { cell = hooks; state = hooks.state; }

    // ---- library objects

    function libraryReady() { return !!global.LightweightCharts?.createChart; }

    function measure() {
      const mount = byId('zoltChartMount');
      for (const el of [mount, byId('chartContainer'), mount?.parentElement]) {
        if (!el) continue;
        const r = el.getBoundingClientRect ? el.getBoundingClientRect() : { width: el.clientWidth, height: el.clientHeight };
        if (r.width >= 2 && r.height >= 2) return { width: Math.floor(r.width), height: Math.floor(r.height) };
      }
      return { width: 800, height: 480 };
    }

    function dateLocale() {
      const i18n = later('i18n');
      return (i18n && typeof i18n.dateLocale === 'function' && attempt('locale', () => i18n.dateLocale())) || 'zh-CN';
    }

    function createChart() {
      const mount = byId('zoltChartMount');
      if (!mount || !libraryReady()) return false;
      removeChart();
      const LWC = global.LightweightCharts;
      const size = measure();
      const chart = LWC.createChart(mount, {
        width: size.width, height: size.height,
        layout: { background: { type: 'solid', color: DEFAULT_STYLE.bg }, textColor: DEFAULT_STYLE.textColor, fontSize: 11, fontFamily: 'Inter, sans-serif', attributionLogo: false },
        grid: { vertLines: { color: DEFAULT_STYLE.gridColor }, horzLines: { color: DEFAULT_STYLE.gridColor } },
        crosshair: {
          mode: LWC.CrosshairMode ? LWC.CrosshairMode.Normal : 0,
          vertLine: { color: 'rgba(255,255,255,0.2)', labelBackgroundColor: '#2a2e39' },
          horzLine: { color: 'rgba(255,255,255,0.2)', labelBackgroundColor: '#2a2e39' },
        },
        timeScale: { borderColor: '#2a2e39', timeVisible: true, secondsVisible: false },
        rightPriceScale: { visible: true, borderColor: '#2a2e39', scaleMargins: { top: 0.06, bottom: 0.18 } },
        localization: { locale: dateLocale() },
      });
      const candleSeries = chart.addCandlestickSeries({
        upColor: '#26a69a', downColor: '#ef5350', borderUpColor: '#26a69a', borderDownColor: '#ef5350',
        wickUpColor: '#26a69a', wickDownColor: '#ef5350',
      });
      const volumeSeries = chart.addHistogramSeries({ priceFormat: { type: 'volume' }, priceScaleId: '', lastValueVisible: false, priceLineVisible: false });
      volumeSeries.priceScale().applyOptions({ scaleMargins: { top: 0.82, bottom: 0 } });
      Object.assign(state, { chart, candleSeries, volumeSeries });
      // Built under the tiles, its series are empty until the bars are handed over on unparking.
      if (state.parked) state.parkedBars = true;
      setPriceFormat();
      let pagingQueued = false;
      chart.timeScale().subscribeVisibleLogicalRangeChange(() => {
        const skin = later('chartSkin');
        if (skin && typeof skin.scheduleDraw === 'function') attempt('skin', () => skin.scheduleDraw());
        if (pagingQueued) return;
        pagingQueued = true;
        frame(() => { pagingQueued = false; attempt('paging', cell.checkPaging); });
      });
      observeSizes();
      for (const ms of [0, 50, 200]) setTimeout(scheduleResize, ms);
      // The layers that drew on a previous chart draw again once this one has its size, and the
      // data window follows this chart's crosshair.
      for (const ms of [250, 280]) setTimeout(refreshIndicatorLayers, ms);
      setTimeout(() => bindDataWindow(chart), 300);
      applyChartStyle({}, { save: false });
      cell.reloadMarks();
      publishAxes();
      setTimeout(publishAxes, 50);
      setTimeout(() => { publishAxes(); relayoutFloats(); }, 200);
      return true;
    }

    // A rebuilt chart within the 300 ms binds itself; the data window must not be handed a removed one.
    function bindDataWindow(chart) {
      if (state.chart !== chart) return;
      const dw = later('chartDataWindow');
      if (dw && typeof dw.bind === 'function') attempt('data window', () => dw.bind(chart));
    }

    function refreshIndicatorLayers() {
      if (state.parked) return;
      for (const name of ZOLT.chartLive.INDICATOR_LAYERS) {
        const layer = later(name);
        if (layer && typeof layer.refresh === 'function') attempt(`${name} refresh`, () => layer.refresh());
      }
    }

    // The floats keep to the plot, whose size follows the axes.
    function relayoutFloats() {
      const floats = later('overlays');
      if (!floats) return;
      if (typeof floats.relayoutDefaults === 'function') attempt('floats', () => floats.relayoutDefaults());
      if (typeof floats.clampAllToPlot === 'function') attempt('floats', () => floats.clampAllToPlot());
    }

    // What sits on the plot follows its coordinates: marks, skin, floats and the EA drawing.
    function syncLayers() {
      if (state.parked) return;
      const marks = later('chartMarks');
      if (marks && typeof marks.scheduleSync === 'function') attempt('marks', () => marks.scheduleSync());
      redrawSkin();
      relayoutFloats();
      redrawEa();
    }

    function removeChart() {
      if (state.observer) { attempt('observer', () => state.observer.disconnect()); state.observer = null; }
      if (state.chart) attempt('remove', () => state.chart.remove());
      Object.assign(state, { chart: null, candleSeries: null, volumeSeries: null });
    }

    const ensureChart = () => !!state.chart || createChart();

    function observeSizes() {
      if (typeof global.ResizeObserver !== 'function') return;
      const obs = new global.ResizeObserver(() => scheduleResize());
      for (const el of [byId('zoltChartMount'), byId('chartContainer'), byId('chartArea'), doc()?.querySelector('.chart-stage'), byId('mainPanel')]) {
        if (el) obs.observe(el);
      }
      state.observer = obs;
    }

    let lastSize = { width: 0, height: 0 };
    function resize() {
      if (!state.chart) return;
      if (state.parked) return;          // unparking sizes it
      const size = measure();
      if (size.width < 2 || size.height < 2) return;
      if (size.width === lastSize.width && size.height === lastSize.height) { syncLayers(); return; }
      lastSize = size;
      attempt('resize', () => state.chart.applyOptions({ width: size.width, height: size.height, timeScale: { rightOffset: 4 } }));
      publishAxes();
      syncLayers();
      refreshIndicatorLayers();
    }
    let resizeQueued = false;
    function scheduleResize() {
      if (resizeQueued) return;
      resizeQueued = true;
      frame(() => { resizeQueued = false; resize(); });
    }

    function publishAxes() {
      const box = byId('chartContainer');
      if (!box || !state.chart) return;
      const insets = getPlotInsets();
      box.style.setProperty('--chart-price-axis-w', `${insets.right}px`);
      box.style.setProperty('--chart-time-axis-h', `${insets.bottom}px`);
    }

    // ---- geometry

    function getPlotInsets() {
      let right = 56, bottom = 26;
      if (state.chart) {
        const w = attempt('axis', () => state.chart.priceScale('right').width());
        const h = attempt('axis', () => state.chart.timeScale().height());
        if (w > 0) right = w;
        if (h > 0) bottom = h;
      }
      return { left: 0, top: 0, right: Math.max(40, right), bottom: Math.max(18, bottom) };
    }

    function getMoveLimits(w, h, pad = 2) {
      const insets = getPlotInsets();
      const size = measure();
      const plotWidth = size.width - insets.right;
      const plotHeight = size.height - insets.bottom;
      return {
        minLeft: pad, minTop: pad,
        maxLeft: Math.max(pad, plotWidth - w - pad), maxTop: Math.max(pad, plotHeight - h - pad),
        plotWidth, plotHeight, insets,
      };
    }

    function clampPointToPlot(x, y, w, h, pad = 2) {
      const l = getMoveLimits(w, h, pad);
      return { x: Math.min(l.maxLeft, Math.max(l.minLeft, x)), y: Math.min(l.maxTop, Math.max(l.minTop, y)) };
    }

    // ---- style

    function storage() { try { return global.localStorage || null; } catch (e) { return null; } }

    function getChartStyle() {
      let saved = {};
      try { saved = JSON.parse(storage()?.getItem(STYLE_KEY) || '{}') || {}; } catch (e) { saved = {}; }
      return { ...DEFAULT_STYLE, ...(saved && typeof saved === 'object' ? saved : {}) };
    }

    function volumeColor(up) {
      const c = ZOLT.chartPrice.volumeColors(getChartStyle());
      return up ? c.up : c.down;
    }

    function paintVolumeColors() {
      const c = ZOLT.chartPrice.volumeColors(getChartStyle());
      const vols = state.lastVolumes;
      for (let i = 0; i < vols.length; i++) {
        const bar = state.lastCandles[i];
        if (bar) vols[i] = { ...vols[i], color: bar.close >= bar.open ? c.up : c.down };
      }
      state.barsRev += 1;
      if (state.parked) { state.parkedBars = true; return; }
      if (state.volumeSeries && vols.length) attempt('volumes', () => state.volumeSeries.setData(vols));
    }

    function applyChartStyle(fields, opts = {}) {
      const style = { ...getChartStyle(), ...(fields && typeof fields === 'object' ? fields : {}) };
      if (opts.save !== false) { try { storage()?.setItem(STYLE_KEY, JSON.stringify(style)); } catch (e) { /* memory only */ } }
      if (state.chart) {
        attempt('style', () => state.chart.applyOptions({
          layout: { background: { type: 'solid', color: style.bg }, textColor: style.textColor },
          grid: { vertLines: { color: style.gridColor, visible: !!style.gridVisible }, horzLines: { color: style.gridColor, visible: !!style.gridVisible } },
          rightPriceScale: { borderColor: style.borderColor },
          timeScale: { borderColor: style.borderColor },
          crosshair: { vertLine: { labelBackgroundColor: style.borderColor }, horzLine: { labelBackgroundColor: style.borderColor } },
        }));
        attempt('style', () => state.candleSeries.applyOptions({
          upColor: style.up, downColor: style.down, borderVisible: true, wickVisible: true,
          borderUpColor: style.wickUp, borderDownColor: style.wickDown, wickUpColor: style.wickUp, wickDownColor: style.wickDown,
        }));
      }
      cell.migrateStyleSwitch(style);
      if (opts.save !== false || opts.announce) dispatch('zolt:chart-style-change', style);
      const skin = later('chartSkin');
      if (skin && typeof skin.retheme === 'function') attempt('skin', () => skin.retheme(style));
      if (state.lastVolumes.length) paintVolumeColors();
      return style;
    }

    function resetChartStyle() {
      try { storage()?.removeItem(STYLE_KEY); } catch (e) { /* ignored */ }
      // The key stays deleted, but the layers that colour themselves by the style hear the defaults.
      return applyChartStyle({}, { save: false, announce: true });
    }

    // ---- the series

    function setPriceFormat() {
      if (!state.candleSeries) return;
      const sym = state.currentSymbol;
      const last = state.lastCandles.length ? state.lastCandles[state.lastCandles.length - 1].close : 0;
      const format = ZOLT.chartPrice.seriesFormat(sym, last);
      attempt('price format', () => state.candleSeries.applyOptions({ priceFormat: format }));
    }

    // Sets both series from bars already ordered by time; the library checks the order in its
    // development build, so a faulty merge fails loudly there.
    function setSeries(candles, volumes) {
      state.lastCandles = candles;
      state.lastVolumes = volumes;
      state.barsRev += 1;
      if (!state.candleSeries) return;
      if (state.parked) { state.parkedBars = true; return; }
      state.candleSeries.setData(candles);
      state.volumeSeries.setData(volumes);
    }

    function showNewest() {
      if (state.parked) { state.parkedNewest = true; return; }
      const n = state.lastCandles.length;
      const ts = state.chart?.timeScale();
      if (!ts) return;
      try { ts.setVisibleLogicalRange({ from: Math.max(0, n - SHOW_BARS), to: n + RIGHT_PAD }); } catch (e) { attempt('fit', () => ts.fitContent()); }
    }

    function redrawSkin() {
      if (state.parked) return;
      const skin = later('chartSkin');
      if (skin && typeof skin.scheduleDraw === 'function') attempt('skin', () => skin.scheduleDraw());
    }

    function redrawEa() {
      if (state.parked) return;
      const ea = later('eaChartDraw');
      if (ea && typeof ea.scheduleDraw === 'function') attempt('ea draw', () => ea.scheduleDraw());
    }

    function afterBarsChanged() {
      refreshIndicatorLayers();
      redrawEa();
    }

    // ---- parked under the tile board

    // The tiles cover the chart, so while parked the library is handed no bars, no size and no
    // redraw of what lies on its plot: it neither paints nor asks for frames. The bars go on in the
    // cell's state; unparked, the library takes them at once and the layers over the plot follow.
    function park(on) {
      const v = !!on;
      if (v === !!state.parked) return false;
      state.parked = v;
      if (!v) {
        if (state.parkedBars && state.candleSeries) {
          attempt('set data', () => { state.candleSeries.setData(state.lastCandles); state.volumeSeries.setData(state.lastVolumes); });
        }
        if (state.parkedNewest) showNewest();
        state.parkedBars = false;
        state.parkedNewest = false;
        resize();
        refreshIndicatorLayers();
      }
      dispatch('zolt:chart-parked', { parked: v });
      return true;
    }

    return Object.freeze({
      park,
      libraryReady, dateLocale, createChart, removeChart, ensureChart, resize, scheduleResize,
      getPlotInsets, getMoveLimits, clampPointToPlot,
      getChartStyle, volumeColor, paintVolumeColors, applyChartStyle, resetChartStyle,
      setPriceFormat, setSeries, showNewest, redrawSkin, afterBarsChanged,
      attach,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
