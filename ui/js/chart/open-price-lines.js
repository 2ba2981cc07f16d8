// ui/js/chart/open-price-lines.js: ZOLT.openPriceLines, dashed lines at the open of the bar now forming
// on other timeframes (M1 to D1), each labelled with the live price's distance from it. The open
// comes from the chart's own newest bar when it shows that timeframe, else from a small cache of
// the bridge's bars fetched by the rule in ZOLT.readoutsLogic.openFetchDue.
(function (root) {
  'use strict';
  root.ZOLT.define('openPriceLines', ['chart', 'readoutsLogic', 'mt', 'mtClock', 'priceSpec', 'activity', 'overlayCanvas'], (ZOLT, global) => {
    const STORE_KEY = 'zolt_open_price_tfs';
    const CANVAS_ID = 'chartOpenPriceLayer';
    const LOOP_MS = 400;
    const FETCH_BARS = 40;
    const DEFAULT_COLOR = '#7eb6ff';
    const LABEL_H = 16;
    const LABEL_BG = 'rgba(8, 12, 10, 0.82)';

    const L = () => ZOLT.readoutsLogic;
    const attempt = (label, fn) => ZOLT.attempt('open-price-lines', label, fn);
    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const frame = (fn) => (typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(fn) : setTimeout(fn, 16));
    const isPopout = () => !!doc()?.body?.classList?.contains('zolt-popout');
    const upper = (s) => String(s ?? '').trim().toUpperCase();

    let tfs = [];
    const cache = new Map();          // SYMBOL|TF -> {open, time, fetchedAt}
    const lines = new Map();          // tf -> {handle, price, title}
    let linesSeries = null;           // the candle series the handles belong to
    let boundChart = null;
    let canvas = null;
    let queued = false;
    let fetching = false;
    let loop = null;
    let lastPaint = [];
    let fetches = 0;

    // ---- the switches

    function storage() { try { return global.localStorage || null; } catch (e) { return null; } }
    function load() {
      let raw = null;
      try { raw = JSON.parse(storage()?.getItem(STORE_KEY) || '[]'); } catch (e) { raw = []; }
      tfs = L().readOpenTfs(raw);
    }
    function save() {
      if (isPopout()) return;
      try { storage()?.setItem(STORE_KEY, JSON.stringify(tfs)); } catch (e) { /* memory only */ }
    }

    function toggle(tf) {
      const code = upper(tf);
      if (!L().isOpenTf(code)) return false;
      const on = !tfs.includes(code);
      tfs = L().readOpenTfs(on ? [...tfs, code] : tfs.filter((x) => x !== code));
      save();
      refresh();
      return on;
    }

    // ---- opens

    const chartSymbol = () => ZOLT.chart.getSymbol();

    // {open, time, own} of the bar forming on tf, or null.
    function openOf(tf) {
      // Demo bars are no prices: no line is drawn from them.
      if (ZOLT.chart.isDemo()) return null;
      const bars = ZOLT.chart.getCandles();
      if (upper(ZOLT.chart.getTimeframe()) === tf) {
        const b = bars[bars.length - 1];
        return b && Number.isFinite(b.open) ? { open: b.open, time: b.time, own: true } : null;
      }
      const e = cache.get(L().openCacheKey(chartSymbol(), tf));
      return e && Number.isFinite(e.open) ? { open: e.open, time: e.time, own: false } : null;
    }

    // The open of the bar holding the server's now on tf (seconds), or null before the clock is known.
    function barOpenNow(tf) {
      const ms = attempt('clock', () => ZOLT.mtClock.nowMs());
      if (!Number.isFinite(ms)) return null;
      const t = attempt('bar open', () => ZOLT.mt.barOpenTime(Math.floor(ms / 1000), tf));
      return Number.isFinite(t) && t > 0 ? t : null;
    }

    // A pop-out has no bridge of its own: it draws what its chart shows and fetches nothing.
    const canFetch = () => !isPopout() && typeof ZOLT.mt.getRateOne === 'function'
      && !!attempt('account', () => ZOLT.mt.getAccountId()) && !attempt('heavy', () => ZOLT.mt.isBridgeHeavy());

    // One pass at a time; each timeframe checked again before its fetch. Failures are silent: the
    // entry stays as it was and the rule asks again later.
    async function fetchDue() {
      if (fetching || !tfs.length) return;
      fetching = true;
      try {
        const symbol = chartSymbol();
        for (const tf of tfs.slice()) {
          if (upper(ZOLT.chart.getTimeframe()) === tf) continue;
          const key = L().openCacheKey(symbol, tf);
          if (!L().openFetchDue(cache.get(key), Date.now(), barOpenNow(tf))) continue;
          if (!canFetch()) break;
          fetches += 1;
          let reply = null;
          try { reply = await ZOLT.mt.getRateOne(symbol, tf, FETCH_BARS); } catch (e) { reply = null; }
          const data = reply && reply.ok !== false && reply.data && typeof reply.data === 'object' ? reply.data : null;
          const opens = data && Array.isArray(data.opens) ? data.opens : [];
          const times = data && Array.isArray(data.times) ? data.times : [];
          const open = Number(opens[opens.length - 1]);
          const time = Number(times[times.length - 1]);
          const prev = cache.get(key);
          // A failed fetch still counts as an attempt, so a broken symbol is not asked every pass.
          if (Number.isFinite(open) && open > 0) cache.set(key, { open, time: Number.isFinite(time) ? time : 0, fetchedAt: Date.now() });
          else cache.set(key, { open: prev ? prev.open : NaN, time: prev ? prev.time : 0, fetchedAt: Date.now(), failed: true });
          if (upper(chartSymbol()) !== upper(symbol)) break;
        }
      } finally {
        fetching = false;
      }
      draw();
    }

    // ---- drawing

    function ensureCanvas() {
      const box = byId('chartContainer');
      if (!box) return null;
      if (canvas && canvas.parentNode === box) return canvas;
      canvas = byId(CANVAS_ID);
      if (!canvas) {
        canvas = doc().createElement('canvas');
        canvas.id = CANVAS_ID;
        canvas.className = 'chart-open-price-layer';
        canvas.setAttribute('aria-hidden', 'true');
      }
      // Below the position lines' labels, which must stay readable over these.
      const before = box.querySelector('.position-lines-layer');
      box.insertBefore(canvas, before || null);
      return canvas;
    }

    function draw() {
      if (queued) return;
      queued = true;
      frame(() => { queued = false; attempt('paint', paint); });
    }

    function livePrice(bars) {
      const last = Number(ZOLT.chart.getLastPrice());
      if (last > 0) return last;
      const mid = ZOLT.priceSpec.midPrice(ZOLT.chart.getBid(), ZOLT.chart.getAsk());
      if (mid > 0) return mid;
      const b = bars[bars.length - 1];
      return b ? b.open : NaN;
    }

    function syncSeriesLines(series, wanted, color) {
      if (series !== linesSeries) { lines.clear(); linesSeries = series; }
      for (const [tf, l] of [...lines]) {
        if (wanted.has(tf)) continue;
        attempt('remove line', () => series.removePriceLine(l.handle));
        lines.delete(tf);
      }
      const dashed = global.LightweightCharts?.LineStyle?.Dashed ?? 2;
      for (const [tf, w] of wanted) {
        const l = lines.get(tf);
        if (!l) {
          const handle = attempt('price line', () => series.createPriceLine({
            price: w.price, color, lineWidth: 1, lineStyle: dashed, axisLabelVisible: false, title: w.title,
          }));
          if (handle) lines.set(tf, { handle, price: w.price, title: w.title, color });
        } else if (l.price !== w.price || l.title !== w.title || l.color !== color) {
          attempt('price line', () => l.handle.applyOptions({ price: w.price, title: w.title, color }));
          Object.assign(l, { price: w.price, title: w.title, color });
        }
      }
    }

    function paint() {
      lastPaint = [];
      const c = ensureCanvas();
      const series = ZOLT.chart.getCandleSeries();
      // The chart hands out a fresh copy of its bars on every read: none is taken while no line is on.
      const bars = tfs.length ? ZOLT.chart.getCandles() : [];
      const box = c && c.parentNode;
      if (!c || !box) return;
      // Hidden first: a hidden canvas keeps no pixels (the price lines below still follow).
      c.hidden = !tfs.length;
      const size = ZOLT.overlayCanvas.fit(c, box);
      const ctx = c.getContext('2d');
      if (!ctx) return;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, c.width, c.height);
      if (!series) return;
      const style = attempt('style', () => ZOLT.chart.getChartStyle()) || {};
      const color = style.openLineColor || DEFAULT_COLOR;
      const insets = ZOLT.chart.getPlotInsets();
      const plotW = size.w - insets.right, plotH = size.h - insets.bottom;
      const live = livePrice(bars);
      const symbol = chartSymbol();
      const wanted = new Map();
      const items = [];
      for (const tf of tfs) {
        const o = openOf(tf);
        if (!o) continue;
        const label = L().openLabel(tf, o.open, live, symbol);
        const y = attempt('y', () => series.priceToCoordinate(o.open));
        const onScreen = Number.isFinite(y) && y >= 0 && y <= plotH;
        wanted.set(tf, { price: o.open, title: onScreen ? '' : label });
        lastPaint.push({ tf, open: o.open, own: o.own, label, onScreen, top: null });
        if (onScreen) items.push({ tf, open: o.open, y, label, up: live >= o.open });
      }
      syncSeriesLines(series, wanted, color);
      if (!items.length || plotW <= 0) return;
      ctx.setTransform(size.ratio, 0, 0, size.ratio, 0, 0);
      ctx.save();
      ctx.beginPath();
      ctx.rect(0, 0, plotW, plotH);
      ctx.clip();
      ctx.strokeStyle = color;
      ctx.lineWidth = 1;
      ctx.setLineDash([6, 4]);
      for (const it of items) {
        const y = Math.round(it.y) + 0.5;
        ctx.beginPath();
        ctx.moveTo(0, y);
        ctx.lineTo(plotW, y);
        ctx.stroke();
      }
      ctx.setLineDash([]);
      ctx.font = '11px Inter, sans-serif';
      ctx.textBaseline = 'middle';
      for (const it of L().stackLabels(items)) {
        const w = Math.ceil(ctx.measureText(it.label).width) + 10;
        const right = plotW - 8;
        ctx.fillStyle = LABEL_BG;
        ctx.fillRect(right - w, it.top, w, LABEL_H);
        ctx.fillStyle = it.up ? style.up || '#26a69a' : style.down || '#ef5350';
        ctx.textAlign = 'right';
        ctx.fillText(it.label, right - 5, it.top + LABEL_H / 2);
        const rec = lastPaint.find((p) => p.tf === it.tf);
        if (rec) rec.top = it.top;
      }
      ctx.restore();
    }

    // ---- timing

    function bindChart() {
      const chart = ZOLT.chart.getChart();
      if (!chart || chart === boundChart) return;
      boundChart = chart;
      attempt('bind range', () => chart.timeScale().subscribeVisibleLogicalRangeChange(draw));
    }

    const chartViewActive = () => (attempt('view', () => ZOLT.activity.getActive()) || 'chart') === 'chart';

    function tick() {
      if (!tfs.length || !chartViewActive()) return;
      bindChart();
      draw();
      attempt('fetch', fetchDue);
    }

    function startLoop() { if (!loop) loop = setInterval(tick, LOOP_MS); }
    function stopLoop() { if (loop) { clearInterval(loop); loop = null; } }

    function refresh() {
      bindChart();
      draw();
      if (tfs.length) { startLoop(); attempt('fetch', fetchDue); } else stopLoop();
    }

    let started = false;
    function start() {
      if (started) return;
      started = true;
      load();
      attempt('view', () => ZOLT.activity.register('openPriceLines', { views: ['chart'], onActivate: refresh, onDeactivate: stopLoop }));
      global.addEventListener('resize', draw);
      global.addEventListener('zolt:quote-tick', () => { if (tfs.length) draw(); });
      global.addEventListener('zolt:chart-style-change', draw);
      global.addEventListener('zolt:chart-ready', refresh);
      global.addEventListener('zolt:chart-symbol-changed', refresh);
      // Another account may quote the same name differently.
      global.addEventListener('zolt:mt-logout', () => { cache.clear(); draw(); });
      if (tfs.length) refresh();
    }
    ZOLT.whenParsed(start);

    return Object.freeze({
      timeframes: () => tfs.slice(),
      isOn: (tf) => tfs.includes(upper(tf)),
      toggle,
      refresh,
      // The lines of the last paint ({tf, open, own, label, onScreen, top}: top of the drawn label
      // box, null when off-screen) and the fetches begun, for tests.
      lastPaint: () => lastPaint.map((p) => ({ ...p })),
      fetchCount: () => fetches,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
