// ui/js/chart/chart-skin.js: ZOLT.chartSkin, the candle skins, the chart's navigation dock and full-screen
// mode. A skin other than "classic" hides the library's candles and draws them on #chartSkinLayer,
// at most once per animation frame; the geometry is ZOLT.chartSkinLogic's.
(function (root) {
  'use strict';
  root.ZOLT.define('chartSkin', ['chartSkinLogic', 'chart'], (ZOLT, global) => {
    const K = () => ZOLT.chartSkinLogic;
    const STORE_KEY = 'zolt_chart_skin';
    const CANVAS_ID = 'chartSkinLayer';
    const CLEAR = 'rgba(0,0,0,0)';
    const TEXT = Object.freeze({ fsOn: '退出全屏', fsOff: '图表全屏' });

    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const attempt = (label, fn) => ZOLT.attempt('chart-skin', label, fn);
    const frame = (fn) => (typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(fn) : setTimeout(fn, 16));
    const fn = (member, name) => {
      const m = ZOLT[member];
      return m && typeof m[name] === 'function' ? m[name].bind(m) : null;
    };
    const call = (member, name, ...args) => { const f = fn(member, name); return f ? attempt(`${member}.${name}`, () => f(...args)) : undefined; };
    const isPopout = () => !!doc()?.body?.classList?.contains('zolt-popout');
    const isTiled = () => !!call('chartTile', 'isTiled');

    function storage() { try { return global.localStorage || null; } catch (e) { return null; } }
    function readSkin() {
      let v = null;
      try { v = storage()?.getItem(STORE_KEY) ?? null; } catch (e) { v = null; }
      return K().normalizeSkin(v);
    }

    let skin = readSkin();
    let canvas = null;
    let queued = false;
    let lastPriceLine = '';
    let draws = 0;

    // ---- the library's candles

    function style() { return attempt('style', () => ZOLT.chart.getChartStyle()) || {}; }

    // Skins draw the candles themselves: the library keeps only its price line and last value.
    function hideLibraryCandles() {
      const series = ZOLT.chart.getCandleSeries();
      if (!series) return;
      lastPriceLine = '';
      attempt('hide candles', () => series.applyOptions({
        upColor: CLEAR, downColor: CLEAR, borderVisible: false, wickVisible: false,
        borderUpColor: CLEAR, borderDownColor: CLEAR, wickUpColor: CLEAR, wickDownColor: CLEAR,
      }));
      paintPriceLine(style());
    }

    function paintPriceLine(st) {
      const series = ZOLT.chart.getCandleSeries();
      const bars = ZOLT.chart.getCandles();
      if (!series || !bars.length) return;
      const b = bars[bars.length - 1];
      const color = b.close >= b.open ? st.up : st.down;
      if (!color || color === lastPriceLine) return;
      lastPriceLine = color;
      attempt('price line', () => series.applyOptions({ priceLineColor: color }));
    }

    // ---- the canvas

    function ensureCanvas() {
      if (canvas && canvas.isConnected) return canvas;
      const box = byId('chartContainer');
      const mount = byId('zoltChartMount');
      if (!box) return null;
      canvas = byId(CANVAS_ID);
      if (!canvas) {
        canvas = doc().createElement('canvas');
        canvas.id = CANVAS_ID;
        canvas.className = 'chart-skin-layer';
        canvas.setAttribute('aria-hidden', 'true');
        canvas.hidden = true;   // until a skin draws on it
        canvas.width = 0;
        canvas.height = 0;
        // Right over the library's own canvases, under every other layer.
        box.insertBefore(canvas, mount && mount.parentNode === box ? mount.nextSibling : box.firstChild);
      }
      return canvas;
    }

    function sizeCanvas(c) {
      const mount = byId('zoltChartMount') || byId('chartContainer');
      const r = mount.getBoundingClientRect();
      const dpr = Math.min(2, global.devicePixelRatio || 1);
      const w = Math.max(1, Math.floor(r.width)), h = Math.max(1, Math.floor(r.height));
      if (mount.id === 'zoltChartMount') {
        c.style.left = `${mount.offsetLeft}px`;
        c.style.top = `${mount.offsetTop}px`;
      }
      c.style.width = `${w}px`;
      c.style.height = `${h}px`;
      const pw = Math.round(w * dpr), ph = Math.round(h * dpr);
      if (c.width !== pw) c.width = pw;
      if (c.height !== ph) c.height = ph;
      return { w, h, dpr };
    }

    // ---- drawing

    function wickLine(ctx, x, top, bottom) {
      ctx.beginPath();
      ctx.moveTo(x, top);
      ctx.lineTo(x, bottom);
      ctx.stroke();
    }

    function roundRect(ctx, x, y, w, h, r) {
      const rr = Math.max(0, Math.min(r, w / 2, h / 2));
      ctx.beginPath();
      ctx.moveTo(x + rr, y);
      ctx.arcTo(x + w, y, x + w, y + h, rr);
      ctx.arcTo(x + w, y + h, x, y + h, rr);
      ctx.arcTo(x, y + h, x, y, rr);
      ctx.arcTo(x, y, x + w, y, rr);
      ctx.closePath();
    }

    const PAINTERS = {
      sketch(ctx, b, col) {
        const x = Math.round(b.x) + 0.5;
        const left = b.x - b.width / 2;
        ctx.strokeStyle = col.wick;
        ctx.lineWidth = 1;
        if (b.slot >= 8) {
          const span = b.low - b.high;
          ctx.beginPath();
          ctx.moveTo(x, b.high);
          ctx.lineTo(x + K().jitter(b.time + 11), b.high + span * 0.35);
          ctx.lineTo(x + K().jitter(b.time + 19), b.high + span * 0.7);
          ctx.lineTo(x, b.low);
          ctx.stroke();
          ctx.save();
          ctx.beginPath();
          ctx.rect(left, b.top, b.width, b.height);
          ctx.clip();
          ctx.strokeStyle = col.body;
          ctx.beginPath();
          for (let d = -b.height; d < b.width; d += 3.2) {
            ctx.moveTo(left + d, b.top + b.height);
            ctx.lineTo(left + d + b.height, b.top);
          }
          ctx.stroke();
          ctx.restore();
        } else {
          wickLine(ctx, x, b.high, b.low);
          ctx.globalAlpha = 0.9;
          ctx.fillStyle = col.body;
          ctx.fillRect(left, b.top, b.width, b.height);
          ctx.globalAlpha = 1;
        }
        ctx.strokeStyle = col.wick;
        ctx.strokeRect(left, b.top, b.width, b.height);
      },
      cartoon(ctx, b, col) {
        const x = b.x;
        const left = b.x - b.width / 2;
        ctx.strokeStyle = col.wick;
        ctx.lineWidth = K().cartoonWick(b.slot);
        ctx.lineCap = 'round';
        // The wick stops at the body.
        wickLine(ctx, x, b.high, b.top);
        wickLine(ctx, x, b.top + b.height, b.low);
        ctx.fillStyle = col.body;
        const r = K().cartoonRadius(b.slot, b.width);
        if (r > 0) { roundRect(ctx, left, b.top, b.width, b.height, r); ctx.fill(); } else ctx.fillRect(left, b.top, b.width, b.height);
      },
      neon(ctx, b, col, glow) {
        ctx.shadowBlur = glow;
        ctx.shadowColor = glow ? col.body : 'transparent';
        ctx.strokeStyle = col.wick;
        ctx.lineWidth = 1;
        wickLine(ctx, b.x, b.high, b.low);
        ctx.fillStyle = col.body;
        ctx.fillRect(b.x - b.width / 2, b.top, b.width, b.height);
      },
      fui(ctx, b, col) {
        const cap = 3;
        ctx.strokeStyle = col.wick;
        ctx.lineWidth = 1;
        wickLine(ctx, b.x, b.high, b.low);
        ctx.beginPath();
        ctx.moveTo(b.x - cap, b.high); ctx.lineTo(b.x + cap, b.high);
        ctx.moveTo(b.x - cap, b.low); ctx.lineTo(b.x + cap, b.low);
        ctx.stroke();
        const left = b.x - b.width / 2;
        ctx.globalAlpha = 0.9;
        ctx.fillStyle = col.body;
        ctx.fillRect(left, b.top, b.width, b.height);
        ctx.globalAlpha = 1;
        ctx.strokeRect(left, b.top, b.width, b.height);
      },
    };

    function brackets(ctx, x, y, w, h, arm) {
      ctx.beginPath();
      ctx.moveTo(x, y + arm); ctx.lineTo(x, y); ctx.lineTo(x + arm, y);
      ctx.moveTo(x + w - arm, y); ctx.lineTo(x + w, y); ctx.lineTo(x + w, y + arm);
      ctx.moveTo(x + w, y + h - arm); ctx.lineTo(x + w, y + h); ctx.lineTo(x + w - arm, y + h);
      ctx.moveTo(x + arm, y + h); ctx.lineTo(x, y + h); ctx.lineTo(x, y + h - arm);
      ctx.stroke();
    }

    // The FUI frame over the plot: corner brackets, the newest close's dashed line and the figures.
    function fuiFrame(ctx, geo, plotW, plotH, st, bars, series) {
      const last = bars[bars.length - 1];
      ctx.strokeStyle = st.textColor || '#787b86';
      ctx.lineWidth = 1;
      brackets(ctx, 4.5, 4.5, plotW - 9, plotH - 9, 12);
      const newest = geo.length ? geo[geo.length - 1] : null;
      if (newest && newest.i === bars.length - 1) {
        ctx.strokeStyle = newest.up ? st.up : st.down;
        brackets(ctx, newest.x - newest.width / 2 - 3, newest.high - 3, newest.width + 6, newest.low - newest.high + 6, 4);
      }
      const yLast = series.priceToCoordinate(last.close);
      if (Number.isFinite(yLast)) {
        ctx.save();
        ctx.setLineDash([2, 3]);
        ctx.strokeStyle = last.close >= last.open ? st.up : st.down;
        ctx.beginPath();
        ctx.moveTo(0, Math.round(yLast) + 0.5);
        ctx.lineTo(plotW, Math.round(yLast) + 0.5);
        ctx.stroke();
        ctx.restore();
      }
      let hi = -Infinity, lo = Infinity;
      for (const g of geo) {
        const b = bars[g.i];
        if (b.high > hi) hi = b.high;
        if (b.low < lo) lo = b.low;
      }
      const t = K().fuiTexts(last.close, hi, lo);
      ctx.fillStyle = st.textColor || '#787b86';
      ctx.font = '11px Inter, sans-serif';
      ctx.textAlign = 'right';
      ctx.textBaseline = 'top';
      ctx.fillText(t.last, plotW - 22, 20);
      ctx.fillText(t.range, plotW - 22, 34);
    }

    function redrawNow() {
      const c = ensureCanvas();
      if (!c) return 0;
      const on = skin !== 'classic' && !isTiled();
      c.hidden = !on;
      if (!on) {
        // Hidden, it keeps no pixels; sizeCanvas sizes it again when the skin is back.
        if (c.width !== 0) c.width = 0;
        if (c.height !== 0) c.height = 0;
        return 0;
      }
      const chart = ZOLT.chart.getChart();
      const series = ZOLT.chart.getCandleSeries();
      const { w, h, dpr } = sizeCanvas(c);
      const ctx = c.getContext('2d');
      if (!ctx) return 0;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, c.width, c.height);
      const bars = ZOLT.chart.getCandles();
      if (!chart || !series || !bars.length) return 0;
      const ts = chart.timeScale();
      const range = attempt('range', () => ts.getVisibleLogicalRange());
      const spacing = Number(attempt('spacing', () => ts.options().barSpacing));
      const geo = K().layout(bars, range, (i) => ts.logicalToCoordinate(i), (p) => series.priceToCoordinate(p), spacing);
      const insets = ZOLT.chart.getPlotInsets();
      const plotW = w - insets.right, plotH = h - insets.bottom;
      const st = style();
      paintPriceLine(st);
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      ctx.save();
      ctx.beginPath();
      ctx.rect(0, 0, plotW, plotH);
      ctx.clip();
      const paint = PAINTERS[skin];
      const visible = range ? Math.max(0, Math.ceil(range.to) - Math.floor(range.from)) : geo.length;
      const glow = K().neonGlow(visible);
      const up = { body: st.up, wick: st.wickUp || st.up };
      const down = { body: st.down, wick: st.wickDown || st.down };
      for (const b of geo) paint(ctx, b, b.up ? up : down, glow);
      ctx.shadowBlur = 0;
      if (skin === 'fui') fuiFrame(ctx, geo, plotW, plotH, st, bars, series);
      ctx.restore();
      draws += 1;
      return geo.length;
    }

    function scheduleDraw() {
      if (queued || skin === 'classic') return;
      queued = true;
      frame(() => { queued = false; attempt('draw', redrawNow); });
    }

    // The chart cell calls this after every chart style it applies (which re-shows the candles).
    function retheme() {
      if (skin !== 'classic') hideLibraryCandles();
      applyOverlayTheme();
      scheduleDraw();
    }

    function applyOverlayTheme() {
      const body = doc()?.body;
      if (body) body.dataset.chartSkin = skin;
    }

    // ---- the skin popover

    function paintPopover() {
      const pop = byId('chartSkinPop');
      if (!pop) return;
      if (!pop.childElementCount) {
        for (const s of K().SKINS) {
          const b = doc().createElement('button');
          b.type = 'button';
          b.className = 'chart-skin-option';
          b.dataset.skin = s.id;
          b.textContent = s.label;
          pop.appendChild(b);
        }
      }
      for (const b of pop.querySelectorAll('.chart-skin-option')) {
        const on = b.dataset.skin === skin;
        b.classList.toggle('active', on);
        b.setAttribute('aria-pressed', on ? 'true' : 'false');
      }
    }
    const popover = () => byId('chartSkinPop');
    const closePopover = () => { const p = popover(); if (p) p.hidden = true; };
    function togglePopover() {
      const p = popover();
      if (!p) return;
      paintPopover();
      p.hidden = !p.hidden;
    }

    function setSkin(id) {
      skin = K().normalizeSkin(id);
      try { storage()?.setItem(STORE_KEY, skin); } catch (e) { /* memory only */ }
      paintPopover();
      closePopover();
      // Re-applying the style re-themes the series and comes back through retheme().
      call('chart', 'applyChartStyle', {});
      if (skin === 'classic') { const c = ensureCanvas(); if (c) c.hidden = true; }
      applyOverlayTheme();
      return skin;
    }

    // ---- full screen

    const isFullscreen = () => !!doc()?.body?.classList.contains('chart-fs');

    function paintFsButton(on) {
      const b = byId('chartNavFs');
      if (!b) return;
      const label = on ? TEXT.fsOn : TEXT.fsOff;
      b.title = label;
      b.setAttribute('aria-label', label);
      b.setAttribute('aria-pressed', on ? 'true' : 'false');
      b.classList.toggle('active', on);
    }

    function setFullscreen(on) {
      const want = !!on;
      const host = global.__ZOLT_POPOUT__;
      if (isPopout() && host && typeof host.toggleFullscreen === 'function') {
        attempt('popout fullscreen', () => host.toggleFullscreen(want));
        paintFsButton(isFullscreen());
        return isFullscreen();
      }
      const body = doc()?.body;
      if (!body) return false;
      body.classList.toggle('chart-fs', want);
      paintFsButton(want);
      frame(() => frame(() => {
        call('chart', 'resize');
        attempt('resize event', () => global.dispatchEvent(new Event('resize')));
      }));
      attempt('event', () => global.dispatchEvent(new CustomEvent('zolt:chart-fullscreen', { detail: { on: want } })));
      return want;
    }
    const toggleFullscreen = () => setFullscreen(!isFullscreen());

    // ---- the dock

    function zoom(factor) {
      if (isTiled()) { call('chartTile', 'zoomActive', factor); return; }
      const chart = ZOLT.chart.getChart();
      if (!chart) return;
      const ts = chart.timeScale();
      const now = Number(attempt('spacing', () => ts.options().barSpacing));
      attempt('zoom', () => ts.applyOptions({ barSpacing: K().zoomSpacing(now, factor) }));
    }

    function scrollNow() {
      if (isTiled()) call('chartTile', 'scrollActive');
      else call('chart', 'scrollToRealtime');
    }

    function toggleTile() {
      if (isTiled()) call('chartTile', 'exitTile');
      else call('chartTile', 'tile');
    }

    function bindDock() {
      const dock = byId('chartNavDock');
      if (!dock || dock.dataset.bound) return;
      dock.dataset.bound = '1';
      if (isPopout()) for (const b of dock.querySelectorAll('[data-main-only]')) b.hidden = true;
      const on = (id, type, handler) => byId(id)?.addEventListener(type, (ev) => { ev.stopPropagation(); handler(ev); });
      on('chartNavNow', 'click', scrollNow);
      on('chartNavZoomIn', 'click', () => zoom(K().ZOOM_IN));
      on('chartNavZoomOut', 'click', () => zoom(K().ZOOM_OUT));
      on('chartNavSkin', 'click', togglePopover);
      // Handled on press: the tile board and the pop-out window take the pointer away.
      on('chartNavTile', 'pointerdown', (ev) => { if (ev.button === 0) toggleTile(); });
      on('chartNavPopout', 'pointerdown', (ev) => { if (ev.button === 0) call('chartTile', 'popoutActive'); });
      on('chartNavFs', 'click', toggleFullscreen);
      popover()?.addEventListener('click', (ev) => {
        const b = ev.target.closest && ev.target.closest('.chart-skin-option');
        if (b) setSkin(b.dataset.skin);
      });
      doc().addEventListener('pointerdown', (ev) => {
        const p = popover();
        if (p && !p.hidden && !dock.contains(ev.target)) closePopover();
      }, true);
      doc().addEventListener('keydown', (ev) => {
        if (ev.key !== 'Escape') return;
        if (isFullscreen()) setFullscreen(false);
        else closePopover();
      });
      paintPopover();
      paintFsButton(isFullscreen());
    }

    // Binds the redraws to each chart object the cell creates.
    let boundChart = null;
    function bindChart() {
      const chart = ZOLT.chart.getChart();
      if (!chart || chart === boundChart) return;
      boundChart = chart;
      attempt('bind crosshair', () => chart.subscribeCrosshairMove(() => { if (skin === 'fui') scheduleDraw(); }));
      if (skin !== 'classic') retheme();
    }

    function start() {
      applyOverlayTheme();
      bindDock();
      ensureCanvas();
      global.addEventListener('zolt:chart-ready', bindChart);
      global.addEventListener('zolt:quote-tick', () => scheduleDraw());
      global.addEventListener('resize', () => scheduleDraw());
      global.addEventListener('zolt:tile-change', () => scheduleDraw());
      if (skin !== 'classic' && ZOLT.chart.getChart()) { bindChart(); retheme(); }
    }
    ZOLT.whenParsed(start);

    return Object.freeze({
      getId: () => skin, setSkin, applyOverlayTheme, redrawNow, scheduleDraw, retheme,
      isFullscreen, setFullscreen, toggleFullscreen, volumeColor: () => null,
      drawCount: () => draws,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
