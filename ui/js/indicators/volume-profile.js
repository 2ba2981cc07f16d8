// ui/js/indicators/volume-profile.js: ZOLT.volumeProfile, the volume-by-price histogram of the
// visible bars at the chart's right edge, with the point of control and the 70 % value area.
//
// The profile follows the visible range; it is kept by the bars' fingerprint, the range's bar
// indexes and the bin count, so crosshair moves and ticks that change none of them only repaint.
(function (root) {
  'use strict';
  root.ZOLT.define('volumeProfile', ['chart', 'layerHost', 'moduleLayersLogic', 'windowScope'], (ZOLT, global) => {
    const KIND = 'vprof';
    const MENU_KEY = 'VPROF';
    const SCOPE_ID = 'vprof';
    const VA_LINE = 'rgba(66,165,245,0.55)';
    const VA_TEXT = 'rgba(66,165,245,0.9)';

    const L = () => ZOLT.moduleLayersLogic;
    const H = () => ZOLT.layerHost;
    const store = H().storedSettings({ id: 'volume-profile', key: () => L().STORE_KEYS[KIND], read: (text) => L().readSettings(KIND, text) });
    const current = store.get;
    let memo = { key: null, profile: null };
    let last = null;

    const computeProfile = (bars, volumes, bins) => L().computeProfile(bars, volumes, bins);

    // The profile of the bars around the visible range (null with fewer than 2 bars).
    function profileFor(candles, volumes, range) {
      const { from, to } = L().profileSlice(candles.length, range);
      if (to - from < 2) return null;
      const bins = L().binsOf(current().bins);
      const key = `${L().barsKey(candles, candles.length ? candles[candles.length - 1].close : '')}|${from}|${to}|${bins}`;
      if (memo.key !== key) {
        const bars = candles.slice(from, to);
        const vols = L().alignVolumes(bars, volumes.slice(from, to));
        memo = { key, profile: computeProfile(bars, vols, bins) };
      }
      return memo.profile;
    }

    function paint(ctx, g) {
      last = { bins: [], poc: null, va: null, rightEdge: 0 };
      const p = profileFor(g.candles, g.volumes, g.range);
      if (!p) return;
      const s = current();
      const right = g.w - Math.max(40, g.insets.right || 0) - 2;
      last.rightEdge = right;
      if (right <= 0) return;
      let maxVol = 0;
      for (const b of p.bins) if (b.vol > maxVol) maxVol = b.vol;
      if (!(maxVol > 0)) return;
      const opacity = Math.min(1, Math.max(0, Number(s.opacity) || 0));
      let widest = 0;
      const geo = p.bins.map((b, k) => {
        const yTop = g.y(b.hi), yBot = g.y(b.lo);
        if (yTop === null || yBot === null) return null;
        const w = Math.max(1, (b.vol / maxVol) * right * s.maxBarRatio);
        const top = Math.min(yTop, yBot);
        const h = Math.max(1, Math.abs(yBot - yTop));
        if (w > widest) widest = w;
        return { k, x: right - w, y: top, w, h, mid: top + h / 2 };
      });
      for (const r of geo) {
        if (!r) continue;
        let color;
        if (r.k === p.pocIdx) color = `rgba(255,193,7,${Math.min(0.9, opacity + 0.3)})`;
        else if (r.k >= p.vaLoIdx && r.k <= p.vaHiIdx) color = `rgba(66,165,245,${opacity})`;
        else color = `rgba(120,130,150,${opacity * 0.55})`;
        ctx.fillStyle = color;
        ctx.fillRect(r.x, r.y, r.w, r.h);
        last.bins.push({ idx: r.k, x: r.x, y: r.y, w: r.w, h: r.h, color });
      }
      ctx.save();
      const poc = geo[p.pocIdx];
      if (poc) {
        ctx.font = '10px sans-serif';
        ctx.textAlign = 'right';
        ctx.textBaseline = 'middle';
        ctx.fillStyle = '#ffc107';
        ctx.fillText('POC', right - 4, poc.mid);
        last.poc = { idx: p.pocIdx, y: poc.mid };
      }
      const hi = geo[p.vaHiIdx], lo = geo[p.vaLoIdx];
      if (hi && lo) {
        const x0 = right - widest - 6;
        ctx.strokeStyle = VA_LINE;
        ctx.lineWidth = 1;
        ctx.setLineDash([4, 4]);
        for (const r of [hi, lo]) {
          ctx.beginPath();
          ctx.moveTo(x0, Math.round(r.mid) + 0.5);
          ctx.lineTo(right, Math.round(r.mid) + 0.5);
          ctx.stroke();
        }
        ctx.setLineDash([]);
        ctx.font = '10px sans-serif';
        ctx.textAlign = 'left';
        ctx.fillStyle = VA_TEXT;
        ctx.textBaseline = 'bottom';
        ctx.fillText('VA↑', x0, hi.mid - 8);
        ctx.textBaseline = 'top';
        ctx.fillText('VA↓', x0, lo.mid + 8);
        last.va = { hiIdx: p.vaHiIdx, loIdx: p.vaLoIdx, yHi: hi.mid, yLo: lo.mid };
      }
      ctx.restore();
    }

    // ---- life

    const dropMemo = () => { memo = { key: null, profile: null }; };
    // The bottom of the chart's layers, with the sessions: under the classic-indicator canvas.
    const host = H().lazyLayer({ id: 'vprof', canvasId: 'chartVolumeProfileLayer', z: 1, isOn: () => current().enabled, paint, drop: dropMemo });

    function refresh() {
      host().sync();
      H().markMenu(MENU_KEY, current().enabled);
    }
    const draw = () => host().request();

    function change(patch) {
      store.set(L().mergeSettings(KIND, { ...current(), ...patch }));
      store.save();
      refresh();
    }
    function setEnabled(on) { change({ enabled: !!on }); return current().enabled; }

    // A snapshot keeps the profile cache: its key holds the bin count.
    H().startLayer({
      id: 'volume-profile', scopeId: SCOPE_ID, store, refresh,
      revive: (snap) => L().applySnapshot(KIND, snap),
      setup: () => { current(); host(); },
    });

    return Object.freeze({
      toggle: () => setEnabled(!current().enabled),
      setEnabled,
      setParams: (patch) => { if (patch && typeof patch === 'object') change(patch); return { ...current() }; },
      isEnabled: () => current().enabled,
      getParams: () => ({ ...current() }),
      computeProfile,
      refresh,
      draw,
      lastPaint: () => (last ? JSON.parse(JSON.stringify(last)) : null),
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
