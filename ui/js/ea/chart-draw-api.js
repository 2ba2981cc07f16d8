// ui/js/ea/chart-draw-api.js: ZOLT.eaChartDraw, the price zones and horizontal lines strategies
// paint on the main chart: one layer per plug-in id, all drawn together on one canvas over the chart.
(function (root) {
  'use strict';
  root.ZOLT.define('eaChartDraw', ['overlayCanvas', 'chart'], (ZOLT, global) => {
    const CANVAS_ID = 'chartEaDrawLayer';
    const DEFAULT_INSETS = Object.freeze({ left: 0, top: 0, right: 56, bottom: 26 });
    const LINE_WIDTH = 1.5;
    const DASH = [5, 4];
    const PROBE_MS = 120;
    const PROBE_PRESSED_MS = 30;
    const DRIFT_PX = 0.5;

    // ---- pure geometry

    const finite = (v) => typeof v === 'number' && Number.isFinite(v);
    const hasTime = (t) => t !== null && t !== undefined && t !== '' && Number.isFinite(Number(t));
    const coord = (v) => (v === null || v === undefined || !Number.isFinite(Number(v)) ? null : Number(v));

    // A drawing replaces the whole layer; anything that is not an array counts as none.
    function normalizeLayer(drawing) {
      const s = drawing && typeof drawing === 'object' ? drawing : {};
      return {
        visible: s.visible !== false,
        zones: Array.isArray(s.zones) ? s.zones.filter((z) => z && typeof z === 'object') : [],
        hlines: Array.isArray(s.hlines) ? s.hlines.filter((l) => l && typeof l === 'object') : [],
      };
    }

    // The plot: the mount's size less the chart's axes.
    function plotRect(size, insets) {
      const ins = { ...DEFAULT_INSETS, ...(insets || {}) };
      const left = Number(ins.left) || 0;
      const top = Number(ins.top) || 0;
      return {
        left, top,
        width: Math.max(0, (Number(size && size.w) || 0) - left - (Number(ins.right) || 0)),
        height: Math.max(0, (Number(size && size.h) || 0) - top - (Number(ins.bottom) || 0)),
      };
    }

    // zoneRect(zone, {x0, x1, yTop, yBottom}, plot) -> {x, y, w, h} or null (no price coordinate).
    // Without a usable time (full width asked, missing, or off the loaded bars) the zone is a band
    // across the plot, so a zone that starts before the first bar still shows.
    function zoneRect(zone, c, plot) {
      const yTop = coord(c.yTop);
      const yBottom = coord(c.yBottom);
      if (yTop === null || yBottom === null) return null;
      const y = Math.min(yTop, yBottom);
      const h = Math.max(1, Math.abs(yBottom - yTop));
      const x0 = coord(c.x0);
      const x1 = coord(c.x1);
      const band = zone.fullWidth === true || !hasTime(zone.t0) || !hasTime(zone.t1) || x0 === null || x1 === null;
      if (band) return { x: plot.left, y, w: plot.width, h };
      const x = Math.min(x0, x1);
      return { x, y, w: Math.max(2, Math.abs(x1 - x0)), h };
    }

    // lineSegment(line, {x0, x1, y}, plot) -> {x0, x1, y} or null (no price coordinate).
    function lineSegment(line, c, plot) {
      const y = coord(c.y);
      if (y === null) return null;
      const x0 = coord(c.x0);
      const x1 = coord(c.x1);
      const across = line.fullWidth === true || !hasTime(line.t0) || !hasTime(line.t1) || x0 === null || x1 === null;
      if (across) return { x0: plot.left, x1: plot.left + plot.width, y };
      return { x0: Math.min(x0, x1), x1: Math.max(x0, x1), y };
    }

    // The price the drift probe follows: the first visible layer's first zone top, else its first line.
    function anchorPrice(layers) {
      for (const layer of layers) {
        if (!layer.visible) continue;
        if (layer.zones.length && finite(Number(layer.zones[0].top))) return Number(layer.zones[0].top);
        if (layer.hlines.length && finite(Number(layer.hlines[0].price))) return Number(layer.hlines[0].price);
        return null;
      }
      return null;
    }

    // ---- state

    const layers = new Map();          // eaId -> layer, in insertion order
    let frameId = null;
    let subscribedChart = null;
    let anchorY = null;
    let probeTimer = null;
    let probeEvery = 0;
    let pressed = false;
    let bound = false;

    const doc = () => global.document || null;
    const byId = (id) => (doc() ? doc().getElementById(id) : null);
    const raf = (fn) => (global.requestAnimationFrame ? global.requestAnimationFrame(fn) : global.setTimeout(fn, 16));
    const caf = (id) => (global.cancelAnimationFrame ? global.cancelAnimationFrame(id) : global.clearTimeout(id));

    function canvasEl(create) {
      let canvas = byId(CANVAS_ID);
      if (canvas || !create) return canvas;
      const host = byId('chartContainer');
      if (!host) return null;
      canvas = doc().createElement('canvas');
      canvas.id = CANVAS_ID;
      canvas.className = 'chart-ea-draw-layer';
      canvas.setAttribute('aria-hidden', 'true');
      canvas.hidden = true;
      host.appendChild(canvas);
      return canvas;
    }

    function timeX(chart, t) {
      if (!hasTime(t)) return null;
      try { return coord(chart.timeScale().timeToCoordinate(Number(t))); } catch (e) { return null; }
    }

    function priceY(series, p) {
      if (!series || !finite(Number(p))) return null;
      try { return coord(series.priceToCoordinate(Number(p))); } catch (e) { return null; }
    }

    function subscribe() {
      const chart = ZOLT.chart.getChart();
      if (!chart || chart === subscribedChart) return;
      subscribedChart = chart;
      try { chart.timeScale().subscribeVisibleLogicalRangeChange(scheduleDraw); } catch (e) { /* an older chart */ }
      try { chart.subscribeCrosshairMove(scheduleDraw); } catch (e) { /* an older chart */ }
    }

    function paint(ctx, plot, chart, series) {
      for (const layer of layers.values()) {
        if (!layer.visible) continue;
        for (const z of layer.zones) {
          const r = zoneRect(z, { x0: timeX(chart, z.t0), x1: timeX(chart, z.t1), yTop: priceY(series, z.top), yBottom: priceY(series, z.bottom) }, plot);
          if (!r) continue;
          ctx.fillStyle = String(z.fill || 'rgba(59,130,246,0.18)');
          ctx.fillRect(r.x, r.y, r.w, r.h);
        }
        for (const l of layer.hlines) {
          const s = lineSegment(l, { x0: timeX(chart, l.t0), x1: timeX(chart, l.t1), y: priceY(series, l.price) }, plot);
          if (!s) continue;
          ctx.save();
          ctx.strokeStyle = String(l.color || '#f59e0b');
          ctx.lineWidth = finite(Number(l.width)) && Number(l.width) > 0 ? Number(l.width) : LINE_WIDTH;
          ctx.setLineDash(l.dashed === true ? DASH : []);
          ctx.beginPath();
          ctx.moveTo(s.x0, s.y);
          ctx.lineTo(s.x1, s.y);
          ctx.stroke();
          ctx.restore();
        }
      }
    }

    function currentAnchorY() {
      const price = anchorPrice([...layers.values()]);
      return price === null ? null : priceY(ZOLT.chart.getCandleSeries(), price);
    }

    function draw() {
      frameId = null;
      subscribe();
      const canvas = canvasEl(layers.size > 0);
      if (!canvas) return;
      const box = byId('zoltChartMount') || byId('chartContainer');
      // Hidden before the fit: a hidden canvas keeps no pixels.
      canvas.hidden = !layers.size;
      const size = ZOLT.overlayCanvas.fit(canvas, box);
      const ctx = typeof canvas.getContext === 'function' ? canvas.getContext('2d') : null;
      if (ctx) {
        ctx.setTransform(size.ratio, 0, 0, size.ratio, 0, 0);
        ctx.clearRect(0, 0, size.w, size.h);
      }
      if (!layers.size) {
        anchorY = null;
        syncProbe();
        return;
      }
      const chart = ZOLT.chart.getChart();
      const series = ZOLT.chart.getCandleSeries();
      if (ctx && chart && series) paint(ctx, plotRect(size, ZOLT.chart.getPlotInsets()), chart, series);
      anchorY = currentAnchorY();
      syncProbe();
    }

    // At most one drawing per frame: a new request replaces the pending one.
    function scheduleDraw() {
      if (frameId !== null) caf(frameId);
      frameId = raf(draw);
    }

    // The chart says nothing when its price scale is dragged: a slow poll (fast while a pointer is
    // down) compares the anchor's y with the one of the last drawing.
    function probe() {
      if (anchorY === null) return;
      const y = currentAnchorY();
      if (y !== null && Math.abs(y - anchorY) > DRIFT_PX) scheduleDraw();
    }

    function syncProbe() {
      const want = layers.size && anchorY !== null ? (pressed ? PROBE_PRESSED_MS : PROBE_MS) : 0;
      if (want === probeEvery) return;
      if (probeTimer !== null) global.clearInterval(probeTimer);
      probeTimer = want ? global.setInterval(probe, want) : null;
      probeEvery = want;
    }

    function bind() {
      if (bound || !doc()) return;
      bound = true;
      global.addEventListener('resize', scheduleDraw);
      global.addEventListener('zolt:chart-symbol-changed', scheduleDraw);
      global.addEventListener('zolt:chart-ready', () => { subscribedChart = null; scheduleDraw(); });
      global.addEventListener('zolt:ea-stopped', (ev) => {
        const id = ev && ev.detail ? ev.detail.eaId : null;
        if (id !== null && id !== undefined && layers.has(String(id))) clearLayer(id);
      });
      const host = byId('chartContainer');
      host?.addEventListener('pointerdown', () => { pressed = true; syncProbe(); });
      global.addEventListener('pointerup', () => { pressed = false; syncProbe(); });
      global.addEventListener('pointercancel', () => { pressed = false; syncProbe(); });
    }

    function setLayer(eaId, drawing) {
      if (eaId === null || eaId === undefined || eaId === '') return false;
      bind();
      layers.set(String(eaId), normalizeLayer(drawing));
      scheduleDraw();
      return true;
    }

    // No id: every layer.
    function clearLayer(eaId) {
      bind();
      if (eaId === null || eaId === undefined) layers.clear();
      else layers.delete(String(eaId));
      scheduleDraw();
      return true;
    }

    function createChartApi(eaId) {
      const id = String(eaId);
      return Object.freeze({
        setDrawing: (drawing) => { try { return setLayer(id, drawing); } catch (e) { return false; } },
        clear: () => { try { return clearLayer(id); } catch (e) { return false; } },
      });
    }

    ZOLT.whenParsed(bind);

    return Object.freeze({
      createChartApi, setLayer, clearLayer, scheduleDraw,
      layerIds: () => [...layers.keys()],
      // pure geometry, for tests
      normalizeLayer, plotRect, zoneRect, lineSegment, anchorPrice,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
