// ui/js/trading/trade-assist-layer.js: ZOLT.tradeAssistLayer, the trade assistant's drawing on the
// chart: the plan's entry, stop and take-profit bands with their R, pips and money on a canvas over
// the price chart, redrawn once per frame, and the presses that drag those marks up and down the
// price scale. It works on the assistant's plan and steps, handed over by ZOLT.tradeAssist on first use.
(function (root) {
  'use strict';
  root.ZOLT.define('tradeAssistLayer', ['tradeAssistLogic', 'chart', 'positions'], (ZOLT, global) => {
    const L = () => ZOLT.tradeAssistLogic;
    const COLORS = Object.freeze({ entry: '#3b82f6', tp: 'rgba(34, 197, 94, 0.16)', tpFilled: 'rgba(34, 197, 94, 0.06)', sl: 'rgba(239, 68, 68, 0.16)', tpLine: '#22c55e', slLine: '#ef4444', quote: 'rgba(148, 163, 184, 0.5)' });

    const doc = () => global.document;
    const byId = (id) => doc().getElementById(id);
    const attempt = (label, fn) => ZOLT.attempt('trade-assist', label, fn);
    const num = (v) => { const n = Number(v); return Number.isFinite(n) ? n : NaN; };

    let ta = null;             // the assistant's plan and steps (ZOLT.tradeAssist hands them over)
    let boundChart = null;
    let canvas = null;
    let drawQueued = false;
    function attach(hooks) { ta = hooks; }

    function el(tag, attrs = {}, text) {
      const e = doc().createElement(tag);
      for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
      if (text !== undefined) e.textContent = text;
      return e;
    }

    function rebind() {
      const c = attempt('chart', () => ZOLT.chart.getChart()) || null;
      if (c === boundChart) return;
      boundChart = c;
      if (!c) return;
      attempt('range', () => c.timeScale().subscribeVisibleLogicalRangeChange(schedulePaint));
      attempt('crosshair', () => c.subscribeCrosshairMove(schedulePaint));
    }

    function schedulePaint() {
      if (drawQueued) return;
      drawQueued = true;
      const frame = global.requestAnimationFrame || ((f) => setTimeout(f, 16));
      frame(() => { drawQueued = false; attempt('paint', paint); });
    }

    function ensureCanvas() {
      const box = byId('chartContainer');
      if (!box) return null;
      if (canvas && canvas.parentNode === box) return canvas;
      canvas = el('canvas', { class: 'ta-layer', 'aria-hidden': 'true' });
      canvas.hidden = true;   // until a plan has handles to draw
      canvas.width = 0;
      canvas.height = 0;
      box.append(canvas);
      return canvas;
    }

    function geometry(w) {
      const colW = Math.max(132, Math.min(176, Math.round(w * 0.3)));
      const right = w - 64;
      const left = Math.max(8, right - colW);
      return { left, right };
    }

    // The marks of the plan with their screen heights: [{key, price, y}].
    function handles() {
      const s = attempt('series', () => ZOLT.chart.getCandleSeries());
      if (!ta.plan || !s || !ta.onItsChart()) return [];
      const y = (p) => { const v = s.priceToCoordinate(p); return v === null || v === undefined ? null : v; };
      const out = [{ key: 'entry', price: ta.plan.entry, y: y(ta.plan.entry) }, { key: 'sl', price: ta.plan.sl, y: y(ta.plan.sl) }];
      ta.plan.tps.forEach((t, i) => out.push({ key: `tp${i}`, price: t.price, y: y(t.price), filled: t.filled, index: i }));
      return out.filter((h) => h.y !== null);
    }

    function paint() {
      const c = ensureCanvas();
      if (!c) return;
      const w = c.parentNode.clientWidth, h = c.parentNode.clientHeight;
      const hs = handles();
      c.hidden = !ta.plan || !hs.length;
      if (c.hidden) {
        // Hidden, it keeps no pixels; shown again, the size check below sizes it.
        if (c.width !== 0) c.width = 0;
        if (c.height !== 0) c.height = 0;
        return;
      }
      const dpr = global.devicePixelRatio || 1;
      if (c.width !== Math.round(w * dpr) || c.height !== Math.round(h * dpr)) {
        c.width = Math.round(w * dpr); c.height = Math.round(h * dpr);
        c.style.width = `${w}px`; c.style.height = `${h}px`;
      }
      const g = c.getContext('2d');
      if (!g) return;
      g.setTransform(dpr, 0, 0, dpr, 0, 0);
      g.clearRect(0, 0, w, h);
      const col = geometry(w);
      const s = ta.symbolTerms(ta.plan.symbol);
      const pv = ta.pipValue(ta.plan.symbol).value;
      const slices = L().slices(ta.plan);
      const series = ZOLT.chart.getCandleSeries();
      const q = ta.quotesOf(ta.plan.symbol);
      g.strokeStyle = COLORS.quote; g.lineWidth = 1;
      for (const p of [q.bid, q.ask]) { const y = p > 0 ? series.priceToCoordinate(p) : null; if (y !== null && y !== undefined) line(g, 0, col.right, y); }
      const sorted = [...hs].sort((a, b) => a.y - b.y);
      const entryY = hs.find((x) => x.key === 'entry').y;
      g.font = '11px sans-serif'; g.textBaseline = 'middle';
      for (let i = 1; i < sorted.length; i += 1) {
        const a = sorted[i - 1], b = sorted[i];
        const owner = Math.abs(a.price - ta.plan.entry) > Math.abs(b.price - ta.plan.entry) ? a : b;
        if (owner.key === 'entry') continue;
        const isSl = owner.key === 'sl';
        g.fillStyle = isSl ? COLORS.sl : (owner.filled ? COLORS.tpFilled : COLORS.tp);
        g.fillRect(0, a.y, col.right, b.y - a.y);
        g.strokeStyle = isSl ? COLORS.slLine : COLORS.tpLine;
        g.strokeRect(col.left + 0.5, a.y + 0.5, col.right - col.left - 1, b.y - a.y - 1);
        const bandH = b.y - a.y;
        if (bandH < 16) continue;
        const r = L().rOf(ta.plan, owner.price).toFixed(2);
        const pips = L().pipsBetween(owner.price, ta.plan.entry, s.pip);
        const t = isSl ? null : ta.plan.tps[owner.index];
        const head = isSl ? `SL  ${r}R` : `TP${tpRank(owner.index)}  ${Math.round(t.pct)}%${t.filled ? '  已平' : ''}  ${r}R`;
        const moneyText = isSl ? L().money(-pips * pv * ta.plan.lot) : L().money(pips * pv * slices[owner.index]);
        g.fillStyle = '#e5e7eb';
        const mid = (a.y + b.y) / 2;
        g.fillText(head, col.left + 6, bandH >= 32 ? mid - 7 : mid);
        if (bandH >= 32) g.fillText(`${pips.toFixed(1)} 点   ${moneyText}`, col.left + 6, mid + 7);
      }
      g.strokeStyle = COLORS.entry; g.lineWidth = 2;
      line(g, 0, col.right, entryY);
      const rr = L().rewardRisk(ta.plan).toFixed(2);
      const risk = L().money(-L().pipsBetween(ta.plan.entry, ta.plan.sl, s.pip) * pv * ta.plan.lot);
      const live = ta.plan.mode === 'live' ? ZOLT.positions.getAll().find((r) => Number(r.ticket) === ta.plan.ticket) : null;
      const text = ta.plan.mode === 'live' ? [`OPEN  RR ${rr}`, L().money(num(live && live.profit) || 0)] : [`计划  1 : ${rr}`, `风险 ${risk}`];
      g.fillStyle = 'rgba(11, 14, 17, 0.9)';
      g.fillRect(col.left, entryY - 16, col.right - col.left, 32);
      g.fillStyle = '#93c5fd';
      g.fillText(text[0], col.left + 6, entryY - 7);
      g.fillText(text[1], col.left + 6, entryY + 7);
      placeDock(col, entryY);
    }

    function tpRank(index) {
      const d = ta.plan.side === 'buy' ? 1 : -1;
      return ta.plan.tps.map((t, i) => ({ t, i })).sort((a, b) => (a.t.price - b.t.price) * d).findIndex((x) => x.i === index) + 1;
    }

    function line(g, x0, x1, y) { g.beginPath(); g.moveTo(x0, Math.round(y) + 0.5); g.lineTo(x1, Math.round(y) + 0.5); g.stroke(); }

    function placeDock(col, entryY) {
      const dock = byId('signalPlanDock');
      if (!dock || dock.hidden) return;
      dock.style.top = `${Math.max(48, entryY - 14)}px`;
      dock.style.left = `${Math.max(8, col.left - dock.offsetWidth - 8)}px`;
    }

    // ---- dragging handles on the chart

    function onPress(e) {
      if (e.button !== 0 || !ta.plan || !(ta.active || ta.plan.source === 'signal')) return;
      if (e.target.closest && e.target.closest('#chartTradeAssistPanel, #signalPlanDock, #chartToolbar, #chartAiPanel, #chartAiHits')) return;
      const box = byId('chartContainer');
      const rect = box.getBoundingClientRect();
      const x = e.clientX - rect.left, y = e.clientY - rect.top;
      const col = geometry(box.clientWidth);
      const reach = x >= col.left && x <= col.right ? 14 : 7;
      const pick = handles().filter((h) => !(h.key === 'entry' && ta.plan.mode === 'live') && !h.filled && Math.abs(h.y - y) <= reach)
        .sort((a, b) => Math.abs(a.y - y) - Math.abs(b.y - y))[0];
      if (!pick) return;
      e.preventDefault();
      e.stopPropagation();
      const held = { key: pick.key, top: rect.top, id: ta.plan.id };
      ta.drag = held;
      ta.focusHandle = pick.key;
      // A drag belongs to the plan it picked: one that leaves the screen meanwhile is not moved.
      const own = () => ta.drag === held && !!ta.plan && ta.plan.id === held.id && ta.onItsChart();
      const move = (ev) => {
        if (!own()) return;
        const price = ZOLT.chart.getCandleSeries().coordinateToPrice(ev.clientY - held.top);
        if (num(price) > 0) ta.moveHandle(held.key, num(price), false);
      };
      const up = () => {
        global.removeEventListener('mousemove', move, true);
        global.removeEventListener('mouseup', up, true);
        const mine = own();
        if (ta.drag === held) ta.drag = null;
        if (mine) ta.planChangedByHand();
      };
      global.addEventListener('mousemove', move, true);
      global.addEventListener('mouseup', up, true);
    }

    // A chart built anew is bound again on the next tick.
    const unbind = () => { boundChart = null; };

    return Object.freeze({ attach, rebind, unbind, schedulePaint, onPress });
  });
})(typeof self !== 'undefined' ? self : globalThis);
