// ui/js/indicators/kinetic-stop.js: ZOLT.kineticStop, the kinetic trailing stop drawn over the
// chart: its cloud and stop line, the recent flips, the profit milestones of each leg and a small
// dashboard of the current leg.
//
// The stop is computed on refresh and kept by bar count, last time, last close and the parameters;
// every repaint draws the kept result.
(function (root) {
  'use strict';
  root.ZOLT.define('kineticStop', ['chart', 'layerHost', 'moduleLayersLogic', 'windowScope'], (ZOLT, global) => {
    const KIND = 'kts';
    const MENU_KEY = 'KTS';
    const SCOPE_ID = 'kts';
    const rgba = (rgb, a) => `rgba(${rgb},${a})`;
    const GREEN = '38,166,154', RED = '239,83,80', GOLD = '255,213,79';

    const L = () => ZOLT.moduleLayersLogic;
    const H = () => ZOLT.layerHost;
    const attempt = (label, fn) => ZOLT.attempt('kinetic-stop', label, fn);
    const lib = () => (ZOLT.indicators && ZOLT.indicators.classic) || null;
    const store = H().storedSettings({ id: 'kinetic-stop', key: () => L().STORE_KEYS[KIND], read: (text) => L().readSettings(KIND, text) });
    const current = store.get;
    let memo = { key: null, result: null, bars: [] };
    let last = null;

    const dropCache = () => { memo = { key: null, result: null, bars: [] }; };

    function recompute() {
      const p = current();
      if (!p.enabled) return;
      const bars = ZOLT.chart.getCandles() || [];
      const key = L().ktsKey(bars, p);
      if (memo.key === key) return;
      const k = lib();
      const result = k && typeof k.kineticStop === 'function' && bars.length
        ? attempt('compute', () => k.kineticStop(bars, p.len, p.sensitivity, p.bandMult, p.guardFrac, p.spacing)) || null
        : null;
      memo = { key, result, bars };
    }

    // ---- paint

    function paint(ctx, g) {
      last = { targets: [], cloud: 0, segments: 0, flips: [], dashboard: null };
      const { result: r, bars } = memo;
      if (!r || !bars.length) return;
      const w = g.w - (g.insets.right || 0);
      const xs = bars.map((b) => g.x(b.time));
      const near = (x, pad) => x !== null && x >= -pad && x <= g.w + pad;
      paintTargets(ctx, g, r, bars, xs, w);
      paintCloud(ctx, g, r, bars, xs, near);
      paintLine(ctx, g, r, xs);
      paintFlips(ctx, g, r, bars, xs, near);
      paintDashboard(ctx, r, bars, w);
    }

    function paintTargets(ctx, g, r, bars, xs, w) {
      const spacing = current().spacing;
      const legs = r.legs || [];
      ctx.save();
      ctx.font = '10px sans-serif';
      ctx.textBaseline = 'middle';
      legs.forEach((leg, li) => {
        const cur = li === legs.length - 1;
        const x0 = xs[leg.originI];
        for (const t of leg.targets || []) {
          const y = g.y(t.price);
          if (y === null) continue;
          if (t.hitI >= 0) {
            const x1 = xs[t.hitI];
            if (x0 === null || x1 === null) continue;
            ctx.strokeStyle = rgba(GOLD, cur ? 0.7 : 0.3);
            ctx.lineWidth = 1;
            ctx.setLineDash([4, 4]);
            ctx.beginPath(); ctx.moveTo(x0, y); ctx.lineTo(x1, y); ctx.stroke();
            ctx.setLineDash([]);
            const text = L().targetText(t.n, spacing, true, leg.dir);
            ctx.textAlign = 'left';
            ctx.fillStyle = rgba(GOLD, cur ? 0.95 : 0.5);
            ctx.fillText(text, x1 + 4, y);
            last.targets.push({ leg: li, n: t.n, hit: true, text });
          } else if (cur) {
            const from = Math.max(6, x0 === null ? 6 : x0), to = w - 8;
            if (to <= from) continue;
            ctx.strokeStyle = rgba(GOLD, 0.45);
            ctx.lineWidth = 1;
            ctx.beginPath(); ctx.moveTo(from, y); ctx.lineTo(to, y); ctx.stroke();
            const text = L().targetText(t.n, spacing, false, leg.dir);
            ctx.textAlign = 'right';
            ctx.fillStyle = rgba(GOLD, 0.75);
            ctx.fillText(text, to, y - 7);
            last.targets.push({ leg: li, n: t.n, hit: false, text });
          }
        }
      });
      ctx.restore();
    }

    function paintCloud(ctx, g, r, bars, xs, near) {
      for (let i = 1; i < bars.length; i++) {
        const s0 = r.stop[i - 1], s1 = r.stop[i];
        if (s0 == null || s1 == null) continue;
        const x0 = xs[i - 1], x1 = xs[i];
        if (!near(x0, 80) || !near(x1, 80)) continue;
        const yc0 = g.y(bars[i - 1].close), yc1 = g.y(bars[i].close), ys0 = g.y(s0), ys1 = g.y(s1);
        if (yc0 === null || yc1 === null || ys0 === null || ys1 === null) continue;
        ctx.fillStyle = rgba(r.dir[i] > 0 ? GREEN : RED, 0.08);
        ctx.beginPath();
        ctx.moveTo(x0, yc0); ctx.lineTo(x1, yc1); ctx.lineTo(x1, ys1); ctx.lineTo(x0, ys0);
        ctx.closePath();
        ctx.fill();
        last.cloud++;
      }
    }

    // One path per run of one direction, broken where the stop is undefined.
    function paintLine(ctx, g, r, xs) {
      ctx.save();
      ctx.lineWidth = 2;
      let runDir = 0, open = false;
      const finish = () => { if (open) { ctx.stroke(); last.segments++; } open = false; };
      for (let i = 0; i < xs.length; i++) {
        const s = r.stop[i];
        const y = s == null ? null : g.y(s);
        if (y === null || xs[i] === null) { finish(); runDir = 0; continue; }
        const d = r.dir[i] > 0 ? 1 : -1;
        if (!open || d !== runDir) {
          const prev = open ? [xs[i - 1], g.y(r.stop[i - 1])] : null;
          finish();
          ctx.strokeStyle = rgba(d > 0 ? GREEN : RED, 0.9);
          ctx.beginPath();
          if (prev && prev[1] !== null) ctx.moveTo(prev[0], prev[1]); else ctx.moveTo(xs[i], y);
          open = true;
          runDir = d;
        }
        ctx.lineTo(xs[i], y);
      }
      finish();
      ctx.restore();
    }

    function paintFlips(ctx, g, r, bars, xs, near) {
      const marks = [...(r.buy || []).map((m) => ({ ...m, dir: 1 })), ...(r.sell || []).map((m) => ({ ...m, dir: -1 }))]
        .sort((a, b) => a.i - b.i).slice(-8);
      for (const m of marks) {
        const x = xs[m.i], y = g.y(bars[m.i].close);
        if (!near(x, 10) || y === null) continue;
        ctx.save();
        ctx.translate(x, y);
        ctx.rotate(Math.PI / 4);
        ctx.fillStyle = rgba(m.dir > 0 ? GREEN : RED, 0.95);
        ctx.strokeStyle = 'rgba(255,255,255,0.55)';
        ctx.lineWidth = 1;
        ctx.fillRect(-4.25, -4.25, 8.5, 8.5);
        ctx.strokeRect(-4.25, -4.25, 8.5, 8.5);
        ctx.restore();
        last.flips.push({ i: m.i, dir: m.dir });
      }
    }

    function paintDashboard(ctx, r, bars, w) {
      const d = L().ktsDashboard(r, bars);
      if (!d) return;
      const bw = 168, h = 18 + 20 * d.rows.length;
      const x = w - 12 - bw, y = 12;
      ctx.save();
      ctx.fillStyle = 'rgba(19,23,34,0.88)';
      ctx.fillRect(x, y, bw, h);
      ctx.strokeStyle = rgba(GOLD, 0.35);
      ctx.lineWidth = 1;
      ctx.strokeRect(Math.round(x) + 0.5, y + 0.5, bw, h);
      ctx.textBaseline = 'middle';
      ctx.font = 'bold 11px sans-serif';
      ctx.textAlign = 'left';
      ctx.fillStyle = rgba(GOLD, 0.95);
      ctx.fillText(d.title, x + 8, y + 10);
      ctx.font = '11px sans-serif';
      d.rows.forEach((row, k) => {
        const ry = y + 18 + 20 * k + 10;
        ctx.textAlign = 'left';
        ctx.fillStyle = 'rgba(200,206,218,0.85)';
        ctx.fillText(row.label, x + 8, ry);
        ctx.textAlign = 'right';
        ctx.fillStyle = row.tone === 'up' ? rgba(GREEN, 1) : row.tone === 'down' ? rgba(RED, 1) : '#e6e9ef';
        ctx.fillText(row.value, x + bw - 8, ry);
      });
      ctx.restore();
      last.dashboard = { x, y, w: bw, h, rows: d.rows.map((row) => [row.label, row.value]) };
    }

    // ---- life

    // Level with the structure canvas: over the classic indicators, under the signals and the drawing tools.
    const host = H().lazyLayer({ id: 'kts', canvasId: 'chartKineticStopLayer', z: 3, isOn: () => current().enabled, paint, drop: dropCache });

    function refresh() {
      recompute();
      host().sync();
      H().markMenu(MENU_KEY, current().enabled);
    }
    const draw = () => host().request();

    function change(patch, drop) {
      store.set(L().mergeSettings(KIND, { ...current(), ...patch }));
      if (drop) dropCache();
      store.save();
      refresh();
    }
    function setEnabled(on) { change({ enabled: !!on }, false); return current().enabled; }

    H().startLayer({
      id: 'kinetic-stop', scopeId: SCOPE_ID, store, refresh, drop: dropCache,
      revive: (snap) => L().applySnapshot(KIND, snap),
      setup: () => { current(); host(); },
    });

    return Object.freeze({
      toggle: () => setEnabled(!current().enabled),
      setEnabled,
      setParams: (patch) => { if (patch && typeof patch === 'object') change(patch, true); return { ...current() }; },
      isEnabled: () => current().enabled,
      getParams: () => ({ ...current() }),
      refresh,
      draw,
      lastPaint: () => (last ? JSON.parse(JSON.stringify(last)) : null),
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
