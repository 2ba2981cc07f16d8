// ui/js/indicators/sessions.js: ZOLT.sessions, the background bands of the Asian, European and
// American sessions over the chart, with their dividers and labels.
//
// Bands are computed on refresh and cached by the bars' fingerprint and the merge gap; pans,
// crosshair moves and the broker's clock only repaint them.
(function (root) {
  'use strict';
  root.ZOLT.define('sessions', ['chart', 'candles', 'layerHost', 'moduleLayersLogic', 'windowScope'], (ZOLT, global) => {
    const KIND = 'sessions';
    const MENU_KEY = 'SESSION';
    const SCOPE_ID = 'sessions';
    const DIVIDER = 'rgba(255,255,255,0.18)';
    const LABEL_BG = 'rgba(15,18,24,0.55)';

    const L = () => ZOLT.moduleLayersLogic;
    const H = () => ZOLT.layerHost;
    const store = H().storedSettings({ id: 'sessions', key: () => L().STORE_KEYS[KIND], read: (text) => L().readSettings(KIND, text) });
    const current = store.get;
    let cache = { key: null, bands: null };
    let offsets = null;
    let last = null;

    // ---- bands

    // The merge gap from the chart's timeframe (never from the bars' spacing).
    const gap = () => L().mergeGap(ZOLT.candles.timeframeMinutes(ZOLT.chart.getTimeframe()));

    function bands() {
      if (!current().enabled) return null;
      const bars = ZOLT.chart.getCandles() || [];
      const g = gap();
      const key = L().barsKey(bars, g);
      if (cache.key !== key) {
        offsets = offsets || L().makeOffsets();
        cache = { key, bands: L().sessionBands(bars.map((b) => b.time), g, offsets), gap: g };
      }
      return cache.bands;
    }
    const dropCache = () => { cache = { key: null, bands: null }; };

    // ---- paint

    function paint(ctx, g) {
      const s = current();
      const all = cache.bands;
      last = { bands: [], dividers: [], labels: [], top: 0, bottom: 0 };
      if (!all) return;
      const top = Math.max(28, g.insets.top || 0);
      const bottom = g.h - Math.max(24, g.insets.bottom || 0);
      const plotRight = g.w - (g.insets.right || 0);
      const bw = g.barWidth;
      last.top = top;
      last.bottom = bottom;
      if (bottom <= top) return;
      for (const sess of L().SESSIONS) {
        let labelAt = null;
        for (const b of all[sess.id] || []) {
          const span = L().bandSpan(g.x(b.start), g.x(b.end), bw, g.w);
          if (!span) continue;
          ctx.fillStyle = sess.band;
          ctx.fillRect(span.left, top, span.width, bottom - top);
          last.bands.push({ session: sess.id, start: b.start, end: b.end, left: span.left, width: span.width });
          if (s.showDividers && span.left >= 0) {
            ctx.save();
            ctx.strokeStyle = DIVIDER;
            ctx.lineWidth = 1;
            ctx.setLineDash([3, 4]);
            ctx.beginPath();
            ctx.moveTo(Math.round(span.left) + 0.5, top);
            ctx.lineTo(Math.round(span.left) + 0.5, bottom);
            ctx.stroke();
            ctx.restore();
            last.dividers.push(span.left);
          }
          const mid = span.left + span.width / 2;
          if (labelAt === null && mid >= 0 && mid <= plotRight) labelAt = mid;
        }
        if (s.showLabels && labelAt !== null) {
          paintLabel(ctx, sess, labelAt, bottom);
          last.labels.push({ session: sess.id, text: sess.label, x: labelAt });
        }
      }
    }

    function paintLabel(ctx, sess, x, bottom) {
      ctx.save();
      ctx.font = '11px sans-serif';
      ctx.textBaseline = 'middle';
      ctx.textAlign = 'center';
      const w = ctx.measureText(sess.label).width + 12;
      const boxBottom = bottom - 4, h = 16;
      ctx.fillStyle = LABEL_BG;
      ctx.fillRect(x - w / 2, boxBottom - h, w, h);
      ctx.strokeStyle = sess.text;
      ctx.lineWidth = 1;
      ctx.strokeRect(Math.round(x - w / 2) + 0.5, Math.round(boxBottom - h) + 0.5, Math.round(w), h);
      ctx.fillStyle = sess.text;
      ctx.fillText(sess.label, x, boxBottom - h / 2);
      ctx.restore();
    }

    // ---- life

    // The bottom of the chart's layers, with the volume profile: under the classic-indicator canvas.
    const host = H().lazyLayer({ id: 'sessions', canvasId: 'chartSessionLayer', z: 1, isOn: () => current().enabled, paint, drop: dropCache });

    function refresh() {
      bands();
      host().sync();
      H().markMenu(MENU_KEY, current().enabled);
    }
    const draw = () => host().request();

    function change(patch) {
      store.set({ ...current(), ...patch });
      store.save();
      refresh();
    }

    // The chart layouts write the stored record (labels and dividers on) before switching the layer,
    // so a switch starts from that record; a pop-out stores nothing and keeps its own.
    function setEnabled(on) {
      if (!H().isPopout()) store.reload();
      change({ enabled: !!on });
      return current().enabled;
    }

    H().startLayer({
      id: 'sessions', scopeId: SCOPE_ID, store, refresh, drop: dropCache,
      revive: (snap) => L().applySnapshot(KIND, snap),
      setup: () => { current(); host(); },
      run: () => {
        // The bands do not depend on the broker's time zone: its clock only repaints.
        global.addEventListener('zolt:platform-time', () => { if (current().enabled) draw(); });
        refresh();
      },
    });

    return Object.freeze({
      toggle: () => setEnabled(!current().enabled),
      setEnabled,
      isEnabled: () => current().enabled,
      setShowLabels: (on) => { change({ showLabels: !!on }); return current().showLabels; },
      setShowDividers: (on) => { change({ showDividers: !!on }); return current().showDividers; },
      isShowLabels: () => current().showLabels,
      isShowDividers: () => current().showDividers,
      refresh,
      draw,
      // What the last paint drew (CSS pixels), and the cached bands with their merge gap: for tests.
      lastPaint: () => (last ? JSON.parse(JSON.stringify(last)) : null),
      cachedBands: () => (cache.bands ? { gap: cache.gap, bands: JSON.parse(JSON.stringify(cache.bands)) } : null),
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
