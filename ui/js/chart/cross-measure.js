// ui/js/chart/cross-measure.js: ZOLT.crossMeasure, the point-to-point measure: drag from one point to
// another (the tool's canvas with the primary button, or the middle button over the plot at any
// time) for the bars between them, the price move in points and the difference, on a large plate.
// One measurement per chart window, kept through the window scope with its ends as bar times.
(function (root) {
  'use strict';
  root.ZOLT.define('crossMeasure', ['chart', 'crossMeasureLogic', 'chartAnchors', 'windowScope', 'priceSpec', 'overlayCanvas'], (ZOLT, global) => {
    const X = () => ZOLT.crossMeasureLogic;
    const TEXT = Object.freeze({
      on: '十字测量：按住从一点拖到另一点。线角上的 × 可删除。Esc 也会清除',
      off: '已退出十字测量',
      deleted: '已删除这条测量',
      close: '删除这条测量',
    });
    const NOT_PLOT = '#chartToolbar, .chart-menu, .chart-float, #chartWindowTabs, button, a, input, textarea, select, [role="dialog"], dialog, .modal-overlay, .trade-window, .risk-stats-float';
    const EDITABLE = 'input, textarea, select, [contenteditable=""], [contenteditable="true"]';

    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const attempt = (label, fn) => ZOLT.attempt('cross-measure', label, fn);
    const frame = (fn) => (typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(fn) : setTimeout(fn, 16));
    const toast = (text) => attempt('toast', () => ZOLT.chart.showToast(text));
    const peer = (member, name, ...args) => {
      const m = ZOLT[member];
      return m && typeof m[name] === 'function' ? attempt(`${member}.${name}`, () => m[name](...args)) : undefined;
    };
    const chartApi = () => attempt('chart', () => ZOLT.chart.getChart()) || null;
    const series = () => attempt('series', () => ZOLT.chart.getCandleSeries()) || null;
    const candles = () => attempt('bars', () => ZOLT.chart.getCandles()) || [];
    const terms = {
      points: (d, s) => ZOLT.priceSpec.priceDiffToQuotePoints(d, s),
      digits: (s) => ZOLT.priceSpec.priceDigits(s),
    };

    let active = false;
    let slot = null;        // {a, b}: anchors {price, time, bars}
    let drag = null;        // {button, a: {logical, price}, b}
    let queued = false;
    let lastAy = null;

    // ---- points

    function pointOf(ev) {
      const canvas = layer();
      const c = chartApi(), s = series();
      if (!canvas || !c || !s) return null;
      const r = canvas.getBoundingClientRect();
      // A scaled canvas (zoomed page, transformed parent) reads in its own pixels.
      const sx = r.width > 0 ? (canvas.offsetWidth || r.width) / r.width : 1;
      const sy = r.height > 0 ? (canvas.offsetHeight || r.height) / r.height : 1;
      const x = (ev.clientX - r.left) * sx, y = (ev.clientY - r.top) * sy;
      const price = s.coordinateToPrice(y);
      if (price === null || !Number.isFinite(price)) return null;
      const raw = c.timeScale().coordinateToLogical(x);
      const logical = raw === null || !Number.isFinite(raw) ? null : Math.round(raw);
      return { logical, price };
    }

    function overPlot(ev) {
      const t = ev.target;
      if (t && t.closest && t.closest(NOT_PLOT)) return false;
      const box = byId('chartContainer');
      if (!box || !t || !box.contains(t)) return false;
      const r = box.getBoundingClientRect();
      const insets = attempt('insets', () => ZOLT.chart.getPlotInsets()) || { right: 56, bottom: 26 };
      const x = ev.clientX - r.left, y = ev.clientY - r.top;
      return x >= 0 && y >= 0 && x <= r.width - insets.right && y <= r.height - insets.bottom;
    }

    const swallow = (ev) => { ev.preventDefault(); ev.stopPropagation(); ev.stopImmediatePropagation?.(); };
    const tiled = () => !!peer('chartTile', 'isTiled');

    function start(ev, button) {
      const p = pointOf(ev);
      if (!p) return;
      swallow(ev);
      drag = { button, a: p, b: p };
      schedule();
    }

    // The tool's own canvas: a primary press while the tool is on.
    function onLayerDown(ev) {
      if (!active || ev.button !== 0 || drag) return;
      start(ev, 0);
    }

    // The middle button measures over the plot at any time (not while the workspace is tiled).
    function onMiddleDown(ev) {
      if (ev.button !== 1 || drag || tiled() || !overPlot(ev)) return;
      start(ev, 1);
    }

    function onMiddleDefault(ev) {
      if (ev.button === 1 && (drag || overPlot(ev)) && !tiled()) ev.preventDefault();
    }

    function onMove(ev) {
      if (!drag) return;
      const p = pointOf(ev);
      if (!p) return;
      drag.b = p;
      schedule();
    }

    function onUp(ev) {
      if (!drag || (ev.type === 'pointerup' && ev.button !== drag.button)) return;
      const d = drag;
      drag = null;
      if (ev.type === 'pointerup') { const p = pointOf(ev); if (p) d.b = p; }
      if (X().keeps(d.a, d.b)) {
        const bars = candles();
        const a = ZOLT.chartAnchors.toAnchor(bars, d.a.logical ?? NaN, d.a.price);
        const b = ZOLT.chartAnchors.toAnchor(bars, d.b.logical ?? NaN, d.b.price);
        // Without bars (or without a logical index) no anchor can be held; the drawing goes.
        slot = a && b ? { a, b } : null;
        told();
      }
      schedule();
    }

    // An open indicator dialog owns Escape. Its manager may close it on the same key press before
    // onKey runs, so whether one was open is noted when the press starts its way down, in the
    // window's capture phase, ahead of every document listener.
    const IND_DIALOG = '.ind-overlay:not([hidden])';
    const dialogEscapes = new WeakSet();
    function noteDialog(ev) {
      if (ev.key === 'Escape' && doc()?.querySelector(IND_DIALOG)) dialogEscapes.add(ev);
    }
    global.addEventListener('keydown', noteDialog, true);

    function onKey(ev) {
      if (ev.key !== 'Escape') return;
      const t = ev.target;
      if (t && t.closest && (t.closest(EDITABLE) || t.isContentEditable)) return;
      if (dialogEscapes.has(ev) || doc()?.querySelector(IND_DIALOG)) return;
      if (!active && !slot && !drag) return;
      drag = null;
      slot = null;
      told();
      if (active) setActive(false, true); else schedule();
    }

    // ---- activation

    function chrome() {
      const b = byId('btnToolCross');
      if (b) {
        b.classList.toggle('active', active);
        b.setAttribute('aria-pressed', active ? 'true' : 'false');
      }
      const canvas = layer();
      if (!canvas) return;
      canvas.classList.toggle('is-active', active);
      // On, it takes the pointer at once; the paint sizes it.
      if (active) canvas.hidden = false;
    }

    function setActive(on, withToast = false) {
      const next = !!on;
      if (next === active) return active;
      active = next;
      if (active) {
        peer('measureTool', 'setActive', false);
        peer('tradeAssist', 'setActive', false);
        peer('channelDraw', 'setActive', false);
      } else {
        drag = null;
      }
      if (withToast) toast(active ? TEXT.on : TEXT.off);
      chrome();
      told();
      schedule();
      return active;
    }

    function clear() {
      drag = null;
      slot = null;
      told();
      schedule();
    }

    // ---- the window scope

    function told() { attempt('scope', () => ZOLT.windowScope.touch()); }
    const capture = () => ({ active, slot: slot ? { a: { ...slot.a }, b: { ...slot.b } } : null });
    function apply(snap) {
      drag = null;
      const a = ZOLT.chartAnchors.readAnchor(snap?.slot?.a), b = ZOLT.chartAnchors.readAnchor(snap?.slot?.b);
      slot = a && b ? { a, b } : null;
      active = !!(snap && snap.active);
      chrome();
      schedule();
    }

    // ---- painting

    function layer() {
      let canvas = byId('chartCrossLayer');
      if (canvas) return canvas;
      const box = byId('chartContainer');
      if (!box) return null;
      canvas = doc().createElement('canvas');
      canvas.id = 'chartCrossLayer';
      canvas.className = 'chart-cross-layer';
      canvas.addEventListener('pointerdown', onLayerDown);
      box.appendChild(canvas);
      const close = doc().createElement('button');
      close.type = 'button';
      close.id = 'chartCrossClose';
      close.className = 'chart-cross-close';
      close.textContent = '×';
      close.title = TEXT.close;
      close.setAttribute('aria-label', TEXT.close);
      close.hidden = true;
      close.addEventListener('pointerdown', (ev) => ev.stopPropagation());
      close.addEventListener('click', (ev) => { ev.stopPropagation(); clear(); toast(TEXT.deleted); });
      box.appendChild(close);
      return canvas;
    }

    function schedule() {
      if (queued) return;
      queued = true;
      frame(() => { queued = false; attempt('paint', paint); });
    }

    // The measurement shown: the drag in progress, else the window's, in logical indexes.
    function shown() {
      if (drag) return { a: drag.a, b: drag.b, finished: false };
      if (!slot) return null;
      const bars = candles();
      const la = ZOLT.chartAnchors.toLogical(bars, slot.a), lb = ZOLT.chartAnchors.toLogical(bars, slot.b);
      if (la === null || lb === null) return null;
      return { a: { logical: la, price: slot.a.price }, b: { logical: lb, price: slot.b.price }, finished: true };
    }

    function paint() {
      const canvas = layer();
      const close = byId('chartCrossClose');
      if (!canvas) return;
      const m = shown();
      // Neither placing nor showing a measurement: the canvas hides and keeps no pixels (fit sizes
      // it again); while the tool is on it stays to take the pointer.
      canvas.hidden = !active && !m;
      const { w, h, ratio } = ZOLT.overlayCanvas.fit(canvas, byId('zoltChartMount'));
      const g = canvas.getContext && canvas.getContext('2d');
      if (!g) return;
      g.setTransform(ratio, 0, 0, ratio, 0, 0);
      g.clearRect(0, 0, w, h);
      const c = chartApi(), s = series();
      if (close) close.hidden = true;
      lastAy = null;
      if (!m || !c || !s) return;
      const ts = c.timeScale();
      const xa = ts.logicalToCoordinate(m.a.logical ?? 0), xb = ts.logicalToCoordinate(m.b.logical ?? 0);
      const ya = s.priceToCoordinate(m.a.price), yb = s.priceToCoordinate(m.b.price);
      if ([xa, xb, ya, yb].some((v) => v === null || !Number.isFinite(v))) return;
      lastAy = ya;
      const r = X().reading(m.a, m.b, ZOLT.chart.getSymbol(), terms);
      g.strokeStyle = r.color;
      g.lineWidth = 1.5;
      g.setLineDash([5, 4]);
      g.beginPath(); g.moveTo(xa, ya); g.lineTo(xb, ya); g.lineTo(xb, yb); g.stroke();
      g.setLineDash([]);
      g.beginPath(); g.moveTo(xa, ya); g.lineTo(xb, yb); g.stroke();
      g.fillStyle = r.color;
      for (const [x, y] of [[xa, ya], [xb, yb]]) { g.beginPath(); g.arc(x, y, 3.5, 0, Math.PI * 2); g.fill(); }
      plate(g, r, xb, yb, w, h);
      if (close && m.finished) {
        const box = X().closeBox(xb, ya, w, h);
        close.style.left = `${box.x}px`;
        close.style.top = `${box.y}px`;
        close.hidden = false;
      }
    }

    function plate(g, r, xb, yb, w, h) {
      const insets = attempt('insets', () => ZOLT.chart.getPlotInsets()) || { right: 56, bottom: 26 };
      const widths = [
        ['12px sans-serif', r.kicker, 0.16 * 12], ['bold 28px sans-serif', r.face, 0.08 * 28], ['13px monospace', r.sub, 0.04 * 13],
      ].map(([font, text, spacing]) => { g.font = font; return g.measureText(text).width + spacing * text.length; });
      const box = X().plateBox(xb, yb, Math.max(...widths), { right: w - insets.right, bottom: h - insets.bottom });
      g.save();
      g.shadowColor = 'rgba(94, 224, 160, 0.45)';
      g.shadowBlur = 16;
      g.fillStyle = 'rgba(8, 16, 18, 0.9)';
      g.fillRect(box.x, box.y, box.width, box.height);
      g.restore();
      g.strokeStyle = '#7dffe0';
      g.lineWidth = 1.5;
      const arm = 14, { x, y, width, height } = box;
      g.beginPath();
      for (const [cx, cy, dx, dy] of [[x, y, 1, 1], [x + width, y, -1, 1], [x, y + height, 1, -1], [x + width, y + height, -1, -1]]) {
        g.moveTo(cx + dx * arm, cy); g.lineTo(cx, cy); g.lineTo(cx, cy + dy * arm);
      }
      g.stroke();
      const hair = g.createLinearGradient(x + 16, 0, x + width - 16, 0);
      hair.addColorStop(0, 'rgba(125, 255, 224, 0)');
      hair.addColorStop(0.5, 'rgba(125, 255, 224, 0.85)');
      hair.addColorStop(1, 'rgba(125, 255, 224, 0)');
      g.fillStyle = hair;
      g.fillRect(x + 16, y + 56, width - 32, 1);
      g.textAlign = 'center';
      g.textBaseline = 'middle';
      const mid = x + width / 2;
      const text = (font, fill, value, top, spacing) => {
        g.font = font;
        g.fillStyle = fill;
        if ('letterSpacing' in g) g.letterSpacing = `${spacing}em`;
        g.fillText(value, mid, y + top);
      };
      text('12px sans-serif', '#d7fff4', r.kicker, 16, 0.16);
      text('bold 28px sans-serif', '#f4fffb', r.face, 42, 0.08);
      text('13px monospace', '#b7f6e4', r.sub, 66, 0.04);
      if ('letterSpacing' in g) g.letterSpacing = '0px';
    }

    // The price scale can be dragged without an event: repaint when point a's row moved.
    function probe() {
      if (!slot && !drag) return;
      const s = series();
      const m = shown();
      if (!s || !m) return;
      const y = s.priceToCoordinate(m.a.price);
      if (y !== null && (lastAy === null || Math.abs(y - lastAy) > 0.5)) schedule();
    }

    ZOLT.whenParsed(() => {
      const d = doc();
      layer();
      d.addEventListener('pointerdown', onMiddleDown, true);
      d.addEventListener('mousedown', onMiddleDefault, true);
      d.addEventListener('auxclick', onMiddleDefault, true);
      global.addEventListener('pointermove', onMove);
      global.addEventListener('pointerup', onUp);
      global.addEventListener('pointercancel', onUp);
      global.addEventListener('keydown', onKey);
      global.addEventListener('resize', schedule);
      global.addEventListener('zolt:chart-ready', () => {
        const c = chartApi();
        if (c) attempt('range', () => c.timeScale().subscribeVisibleLogicalRangeChange(schedule));
        schedule();
      });
      global.addEventListener('zolt:chart-symbol-changed', schedule);
      setInterval(() => attempt('probe', probe), 150);
      attempt('scope', () => ZOLT.windowScope.register('cross', capture, apply));
      chrome();
    });

    return Object.freeze({
      toggle: () => setActive(!active, true),
      setActive: (on) => setActive(on, false),
      isActive: () => active,
      clear,
      hasMeasurement: () => !!slot,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
