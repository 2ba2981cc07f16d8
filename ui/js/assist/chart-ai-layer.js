// ui/js/assist/chart-ai-layer.js: ZOLT.chartAiLayer, what the chart assistant draws over the chart: the
// entry, stop and target lines of its setups and the marks of a structure reading, each line with a
// "×" that removes it, on the canvas #chartAiPlanLayer and the button layer #chartAiHits.
(function (root) {
  'use strict';
  root.ZOLT.define('chartAiLayer', ['chart', 'chartAnchors', 'overlayCanvas', 'chartAiLogic'], (ZOLT, global) => {
    const L = () => ZOLT.chartAiLogic;
    const ZONE_COLORS = Object.freeze({ sell: '#df5361', hub: '#d9b15f', other: '#25b789' });
    const LOOK_MS = 400;
    const FONT = '11px sans-serif';
    const DELETE_TITLE = '删除这条线';

    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const attempt = (label, fn) => ZOLT.attempt('chart-ai-layer', label, fn);
    const frame = (fn) => (typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(fn) : setTimeout(fn, 16));
    const upper = (s) => String(s || '').toUpperCase();
    const priceText = (v, digits) => L().priceText(v, digits);

    // id -> {id, kind: 'setup' | 'structure', symbol, digits, shown, items: [{id, removed, ...}]}
    const groups = new Map();
    let seq = 0;
    let queued = false;
    let boundChart = null;
    let looker = 0;

    // ---- the drawn groups

    function addGroup(kind, symbol, digits, items) {
      seq += 1;
      const id = `${kind}-${seq}`;
      items.forEach((item, i) => { item.id = `${id}-${i}`; item.removed = false; });
      groups.set(id, { id, kind, symbol: upper(symbol), digits, shown: true, items });
      return id;
    }

    // Draws the accepted setups of one answer and hides those of earlier answers (their cards can
    // show them again). setups: [{id, side, entry, sl, tp, time}]; returns their group ids in order.
    function showSetups(setups, { symbol, digits }) {
      const list = Array.isArray(setups) ? setups : [];
      if (!list.length) return [];
      for (const g of groups.values()) if (g.kind === 'setup') g.shown = false;
      const ids = list.map((s, i) => {
        const n = Number(s.id) || i + 1;
        const colors = L().SETUP_COLORS;
        const base = { n, side: s.side, time: s.time };
        return addGroup('setup', symbol, digits, [
          { ...base, level: 'entry', price: s.entry, color: colors[(n - 1) % colors.length], dash: false },
          { ...base, level: 'sl', price: s.sl, color: L().SL_COLOR, dash: true },
          { ...base, level: 'tp', price: s.tp, color: L().TP_COLOR, dash: true },
        ]);
      });
      trim();
      changed();
      return ids;
    }

    // A structure reading's marks replace the previous reading's.
    function showStructure(marks, { symbol, digits }) {
      for (const [id, g] of groups) if (g.kind === 'structure') groups.delete(id);
      const items = (Array.isArray(marks) ? marks : []).map((m) => ({ ...m }));
      const id = items.length ? addGroup('structure', symbol, digits, items) : null;
      changed();
      return id;
    }

    // Old hidden answers are forgotten so that a long session does not pile them up.
    function trim() {
      const hidden = [...groups.values()].filter((g) => g.kind === 'setup' && !g.shown);
      for (const g of hidden.slice(0, Math.max(0, hidden.length - 12))) groups.delete(g.id);
    }

    // Shows a group again with all its lines, or hides it.
    function setShown(id, on) {
      const g = groups.get(id);
      if (!g) return false;
      g.shown = !!on;
      if (on) for (const item of g.items) item.removed = false;
      changed();
      return true;
    }

    const isShown = (id) => !!groups.get(id)?.shown;

    function removeItem(itemId) {
      for (const g of groups.values()) {
        const item = g.items.find((x) => x.id === itemId);
        if (!item) continue;
        item.removed = true;
        if (g.items.every((x) => x.removed)) g.shown = false;
        changed();
        return true;
      }
      return false;
    }

    function clear() {
      groups.clear();
      changed();
    }

    // What is drawn now, for the panel and for tests: [{id, kind, shown, lines}].
    const summary = () => [...groups.values()].map((g) => ({ id: g.id, kind: g.kind, shown: g.shown, lines: g.items.filter((x) => !x.removed).length }));

    function changed() {
      schedule();
      if ([...groups.values()].some((g) => g.shown)) {
        if (!looker) looker = setInterval(() => attempt('look', look), LOOK_MS);
      } else if (looker) {
        clearInterval(looker);
        looker = 0;
      }
    }

    // ---- following the chart

    // The chart object is replaced on a rebuild; its scale is followed anew then, and the price
    // scale (which moves without a range event) is caught by the periodic look.
    function look() {
      rebind();
      schedule();
    }

    function rebind() {
      const c = attempt('chart', () => ZOLT.chart.getChart()) || null;
      if (!c || c === boundChart) return;
      boundChart = c;
      attempt('range', () => c.timeScale().subscribeVisibleLogicalRangeChange(schedule));
    }

    function schedule() {
      if (queued) return;
      queued = true;
      frame(() => { queued = false; attempt('paint', paint); });
    }

    // ---- elements

    function ensureCanvas() {
      const box = byId('chartContainer');
      if (!box) return null;
      let canvas = byId('chartAiPlanLayer');
      if (canvas) return canvas;
      canvas = doc().createElement('canvas');
      canvas.id = 'chartAiPlanLayer';
      canvas.className = 'chart-ai-plan-layer';
      canvas.setAttribute('aria-hidden', 'true');
      box.appendChild(canvas);
      return canvas;
    }

    function ensureHits() {
      const box = byId('chartContainer');
      if (!box) return null;
      let hits = byId('chartAiHits');
      if (hits) return hits;
      hits = doc().createElement('div');
      hits.id = 'chartAiHits';
      hits.className = 'chart-ai-hits';
      hits.addEventListener('click', (ev) => {
        const b = ev.target.closest ? ev.target.closest('[data-item]') : null;
        if (!b) return;
        ev.stopPropagation();
        removeItem(b.dataset.item);
      });
      box.appendChild(hits);
      return hits;
    }

    // ---- painting

    function projector(bars) {
      const c = attempt('chart', () => ZOLT.chart.getChart());
      const s = attempt('series', () => ZOLT.chart.getCandleSeries());
      if (!c || !s) return null;
      const ts = c.timeScale();
      const num = (v) => (v === null || v === undefined || !Number.isFinite(v) ? null : v);
      return {
        x: (time) => {
          const l = ZOLT.chartAnchors.toLogical(bars, { time: Number(time), bars: 0 });
          return l === null ? null : num(ts.logicalToCoordinate(l));
        },
        y: (price) => (Number.isFinite(Number(price)) ? num(s.priceToCoordinate(Number(price))) : null),
      };
    }

    function stroke(g, points, color, dash, width = 1.5) {
      g.strokeStyle = color;
      g.lineWidth = width;
      g.setLineDash(dash ? [5, 4] : []);
      g.beginPath();
      points.forEach((p, i) => (i ? g.lineTo(p.x, p.y) : g.moveTo(p.x, p.y)));
      g.stroke();
      g.setLineDash([]);
    }

    function label(g, text, x, y, color) {
      g.font = FONT;
      g.textBaseline = 'bottom';
      g.textAlign = 'left';
      const w = g.measureText(text).width;
      g.fillStyle = 'rgba(11, 14, 17, 0.78)';
      g.fillRect(x - 2, y - 13, w + 4, 13);
      g.fillStyle = color;
      g.fillText(text, x, y - 1);
      return w;
    }

    function triangle(g, x, y, up, color) {
      g.fillStyle = color;
      g.beginPath();
      if (up) { g.moveTo(x, y - 1); g.lineTo(x - 5, y + 8); g.lineTo(x + 5, y + 8); } else { g.moveTo(x, y + 1); g.lineTo(x - 5, y - 8); g.lineTo(x + 5, y - 8); }
      g.closePath();
      g.fill();
    }

    // One line of a setup, over the span the rules give from its bar to the plot's right edge.
    function paintLevel(g, item, group, view, hits) {
      const y = view.p.y(item.price);
      if (y === null) return;
      const { x1: x0, x2: x1 } = L().lineSpan(view.p.x(item.time), view.right);
      stroke(g, [{ x: x0, y }, { x: x1, y }], item.color, item.dash);
      if (item.level === 'entry') triangle(g, x0, y, item.side === 'buy', item.color);
      const text = L().lineLabel({ id: item.n, [item.level]: item.price }, item.level, group.digits);
      const tx = x0 + 10;
      const w = label(g, text, tx, y - 2, item.color);
      hits.push({ id: item.id, x: tx + w + 4, y: y - 15 });
    }

    function paintMark(g, item, group, view, hits) {
      const { p } = view;
      if (item.type === 'zone') {
        const top = p.y(item.top), bottom = p.y(item.bottom);
        if (top === null || bottom === null) return;
        const bx = p.x(item.time);
        const x0 = Math.max(0, bx === null ? 0 : bx);
        const x1 = Math.max(x0 + 24, view.right);
        const y0 = Math.min(top, bottom);
        const h = Math.max(2, Math.abs(bottom - top));
        const color = ZONE_COLORS[item.side === 'sell' ? 'sell' : item.side === 'hub' ? 'hub' : 'other'];
        g.globalAlpha = 0.16;
        g.fillStyle = color;
        g.fillRect(x0, y0, x1 - x0, h);
        g.globalAlpha = 1;
        g.strokeStyle = color;
        g.lineWidth = 1;
        g.strokeRect(x0 + 0.5, y0 + 0.5, x1 - x0 - 1, h - 1);
        const text = String(item.label || '');
        const w = label(g, text, x0 + 4, y0 + 13, color);
        hits.push({ id: item.id, x: x0 + 8 + w, y: y0 });
        return;
      }
      if (item.type === 'line') {
        const y = p.y(item.price);
        if (y === null) return;
        const bx = p.x(item.time);
        const x0 = Math.max(8, bx === null ? 8 : bx);
        const color = item.color || ZONE_COLORS.hub;
        stroke(g, [{ x: x0, y }, { x: Math.max(x0 + 40, view.right - 12), y }], color, true, 1.2);
        const text = `${item.label || ''} ${priceText(item.price, group.digits)}`;
        const w = label(g, text, x0 + 4, y - 2, color);
        hits.push({ id: item.id, x: x0 + 8 + w, y: y - 15 });
        return;
      }
      if (item.type === 'path') {
        const pts = (Array.isArray(item.points) ? item.points : [])
          .map((q) => ({ x: p.x(q.time), y: p.y(q.price) })).filter((q) => q.x !== null && q.y !== null);
        if (pts.length < 2) return;
        const color = item.color || ZONE_COLORS.hub;
        stroke(g, pts, color, !!item.dash, 1.5);
        const end = pts.at(-1);
        const w = label(g, String(item.label || ''), end.x + 4, end.y - 2, color);
        hits.push({ id: item.id, x: end.x + 8 + w, y: end.y - 15 });
      }
    }

    function paintHits(layer, hits, view) {
      const have = new Map([...layer.children].map((b) => [b.dataset.item, b]));
      const keep = new Set();
      for (const h of hits) {
        if (h.x < 0 || h.y < 0 || h.x > view.right || h.y > view.bottom) continue;
        let b = have.get(h.id);
        if (!b) {
          b = doc().createElement('button');
          b.type = 'button';
          b.className = 'chart-ai-hit';
          b.dataset.item = h.id;
          b.title = DELETE_TITLE;
          b.setAttribute('aria-label', DELETE_TITLE);
          b.textContent = '×';
          layer.appendChild(b);
        }
        b.style.left = `${Math.round(h.x)}px`;
        b.style.top = `${Math.round(h.y)}px`;
        keep.add(h.id);
      }
      for (const [id, b] of have) if (!keep.has(id)) b.remove();
    }

    function paint() {
      rebind();
      const canvas = ensureCanvas();
      const layer = ensureHits();
      if (!canvas || !layer) return;
      const symbol = upper(attempt('symbol', () => ZOLT.chart.getSymbol()));
      const shown = [...groups.values()].filter((x) => x.shown && x.symbol === symbol);
      // Nothing shown on this symbol: the canvas hides and keeps no pixels (fit sizes it again).
      canvas.hidden = !shown.length;
      const { w, h, ratio } = ZOLT.overlayCanvas.fit(canvas, byId('zoltChartMount') || canvas.parentNode);
      const g = canvas.getContext && canvas.getContext('2d');
      if (!g) return;
      g.setTransform(ratio, 0, 0, ratio, 0, 0);
      g.clearRect(0, 0, w, h);
      const bars = shown.length ? attempt('bars', () => ZOLT.chart.getCandles()) || [] : [];
      const p = shown.length && bars.length ? projector(bars) : null;
      const hits = [];
      if (p) {
        const insets = attempt('insets', () => ZOLT.chart.getPlotInsets()) || { right: 56, bottom: 26 };
        const view = { p, right: w - insets.right, bottom: h - insets.bottom };
        g.save();
        g.beginPath();
        g.rect(0, 0, view.right, view.bottom);
        g.clip();
        for (const group of shown) {
          for (const item of group.items) {
            if (item.removed) continue;
            if (group.kind === 'setup') paintLevel(g, item, group, view, hits);
            else paintMark(g, item, group, view, hits);
          }
        }
        g.restore();
        paintHits(layer, hits, view);
      } else {
        paintHits(layer, [], { right: 0, bottom: 0 });
      }
    }

    ZOLT.whenParsed(() => {
      global.addEventListener('resize', schedule);
      global.addEventListener('zolt:chart-ready', () => { rebind(); schedule(); });
      global.addEventListener('zolt:chart-symbol-changed', schedule);
    });

    return Object.freeze({ showSetups, showStructure, setShown, isShown, removeItem, clear, summary, repaint: schedule });
  });
})(typeof self !== 'undefined' ? self : globalThis);
