// ui/js/chart/auto-fibo.js: ZOLT.autoFibo, AutoFibo: a draggable vertical handle and the retracement of
// the highest high and lowest low from it to the current bar, redrawn when the current bar breaks
// out. Its levels go to the limit-order ticket (ZOLT.autoFiboLimit) after every repaint.
(function (root) {
  'use strict';
  root.ZOLT.define('autoFibo', ['chart', 'fiboLogic', 'priceSpec', 'windowScope', 'autoFiboLimit', 'overlayCanvas'], (ZOLT, global) => {
    const F = () => ZOLT.fiboLogic;
    const PALETTE = ['#d5dbe6', '#f23645', '#ff9800', '#ffc107', '#4caf50', '#2962ff', '#9c27b0', '#00bcd4', '#e91e63'];
    const IGNORE = '#chartToolbar, .chart-menu, .chart-float, .chart-window-tabs, button, input, select, textarea, dialog, [role="dialog"], .af-limit-ticket, .af-limit-peg, #afStatPlate';
    const TEXT = Object.freeze({
      on: (n) => `AutoFibo：竖线先放在当前 K 往前 ${n} 根。拖这根竖线可改起点，当前 K 突破高低会马上重画`,
      off: '已关闭 AutoFibo', hide: '隐藏读数', show: '显示读数',
    });

    const attempt = (label, fn) => ZOLT.attempt('auto-fibo', label, fn);
    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const frameLater = (fn) => (typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(fn) : setTimeout(fn, 16));

    const memory = new Map();   // window key -> {active, anchorTime, plateOn}
    let key = null;
    let cur = { active: false, anchorTime: null, plateOn: true };
    let dragging = false;
    let pollTimer = null;
    let lastSeen = '';
    let lastHiY = null;
    let geometry = null;        // {box, handleX, closeX, closeY} of the last paint

    const windowKey = () => ZOLT.windowScope.currentKey || `sym:${ZOLT.chart.getSymbol() || ''}`;
    const bars = () => ZOLT.chart.getCandles();
    const storedLevels = () => { try { return global.localStorage.getItem(F().LEVELS_KEY); } catch (e) { return null; } };
    const priceText = (p) => {
      const s = ZOLT.chart.getSymbol();
      const d = attempt('digits', () => ZOLT.priceSpec.priceDigits(s, p));
      return Number(p).toFixed(Number.isInteger(d) && d >= 0 ? d : 5);
    };

    // The window shown changed: file this window's state, take the new one's.
    function followWindow() {
      const k = windowKey();
      if (k === key) return;
      if (key !== null) memory.set(key, { ...cur });
      key = k;
      cur = { active: false, anchorTime: null, plateOn: true, ...(memory.get(k) || {}) };
      syncChrome();
      ensurePoll();
    }

    function canvas() {
      let c = byId('chartAutoFiboLayer');
      if (c) return c;
      const box = byId('chartContainer');
      if (!box) return null;
      c = doc().createElement('canvas');
      c.id = 'chartAutoFiboLayer';
      c.className = 'chart-autofibo-layer';
      c.setAttribute('aria-hidden', 'true');
      box.appendChild(c);
      const plate = doc().createElement('div');
      plate.id = 'afStatPlate';
      plate.className = 'af-stat-plate';
      plate.hidden = true;
      const eye = doc().createElement('button');
      eye.type = 'button';
      eye.id = 'afStatEye';
      eye.className = 'af-stat-eye';
      eye.hidden = true;
      eye.addEventListener('click', () => {
        cur.plateOn = !cur.plateOn;
        memory.set(key, { ...cur });
        ZOLT.windowScope.touch();
        repaint();
      });
      box.append(plate, eye);
      return c;
    }

    function fit(c) {
      return ZOLT.overlayCanvas.fit(c, byId('zoltChartMount') || byId('chartContainer'));
    }

    let queued = false;
    function repaint() {
      if (queued) return;
      queued = true;
      frameLater(() => { queued = false; attempt('paint', paint); });
    }

    function publish(frame) { attempt('limit sync', () => ZOLT.autoFiboLimit.sync(frame)); }

    function paint() {
      followWindow();
      const c = canvas();
      const plate = byId('afStatPlate');
      const eye = byId('afStatEye');
      if (!c) return;
      // Hidden first: a hidden canvas keeps no pixels.
      c.hidden = !cur.active;
      const { w, h, ratio } = fit(c);
      const g = c.getContext && c.getContext('2d');
      if (g) { g.setTransform(ratio, 0, 0, ratio, 0, 0); g.clearRect(0, 0, w, h); }
      // The chart hands out a fresh copy of its bars on every read: none is taken while off.
      const list = cur.active ? bars() : [];
      const chart = ZOLT.chart.getChart();
      const series = ZOLT.chart.getCandleSeries();
      if (!cur.active || list.length < 2 || !chart || !series || !g) {
        geometry = null;
        if (plate) plate.hidden = true;
        if (eye) eye.hidden = true;
        publish(null);
        return;
      }
      const from = F().handleIndex(list, cur.anchorTime);
      cur.anchorTime = Number(list[from].time);
      const levels = F().autoLevels(storedLevels());
      const range = F().autoRange(list, from, levels);
      const insets = ZOLT.chart.getPlotInsets();
      const box = { left: 8, top: 8, right: w - (insets.right || 8), bottom: h - (insets.bottom || 8) };
      const ts = chart.timeScale();
      const hx = attempt('x', () => ts.logicalToCoordinate(from));
      const handleX = Number.isFinite(hx) ? hx : null;
      const startX = handleX === null ? box.left : Math.min(box.right, Math.max(box.left, handleX));
      const y = (p) => { const v = attempt('y', () => series.priceToCoordinate(p)); return Number.isFinite(v) ? v : null; };
      lastHiY = y(range.hi);
      const published = [];
      g.save();
      for (let i = 0; i < range.levels.length; i++) {
        const L = range.levels[i];
        const ly = y(L.price);
        published.push({ level: L.level, price: L.price, y: ly });
        if (ly === null || ly < box.top - 20 || ly > box.bottom + 20) continue;
        g.strokeStyle = PALETTE[i % PALETTE.length];
        g.globalAlpha = L.level > 100 ? 0.55 : 0.9;
        g.setLineDash(L.level > 100 ? [4, 4] : []);
        g.lineWidth = L.level === 61.8 ? 2 : 1;
        g.beginPath(); g.moveTo(startX, ly); g.lineTo(box.right, ly); g.stroke();
        g.globalAlpha = 1;
        g.setLineDash([]);
        const label = `${L.level}%  ${priceText(L.price)}`;
        g.font = `${L.level === 61.8 ? 'bold ' : ''}11px Inter, sans-serif`;
        const tw = g.measureText(label).width + 8;
        const lx = Math.min(startX + 48, box.right - tw);
        g.fillStyle = 'rgba(12, 14, 18, 0.82)';
        g.fillRect(lx, ly - 8, tw, 16);
        g.fillStyle = PALETTE[i % PALETTE.length];
        g.textBaseline = 'middle';
        g.fillText(label, lx + 4, ly);
      }
      const closeX = handleX;
      const closeY = box.top + 8;
      const shown = handleX !== null && handleX >= box.left - 4 && handleX <= box.right + 4;
      if (shown) {
        g.strokeStyle = 'rgba(230, 195, 106, 0.95)';
        g.lineWidth = 2.5;
        g.setLineDash([2, 3]);
        g.beginPath(); g.moveTo(handleX, closeY + 10); g.lineTo(handleX, box.bottom); g.stroke();
        g.setLineDash([]);
        g.fillStyle = 'rgba(16, 14, 10, 0.96)';
        g.strokeStyle = 'rgba(230, 195, 106, 0.95)';
        g.lineWidth = 1.5;
        g.beginPath(); g.arc(closeX, closeY, 8, 0, Math.PI * 2); g.fill(); g.stroke();
        g.strokeStyle = '#ffe3ad';
        g.beginPath(); g.moveTo(closeX - 3.5, closeY - 3.5); g.lineTo(closeX + 3.5, closeY + 3.5);
        g.moveTo(closeX + 3.5, closeY - 3.5); g.lineTo(closeX - 3.5, closeY + 3.5); g.stroke();
      }
      g.restore();
      geometry = { box, handleX, closeX, closeY, shown };
      paintPlate(plate, eye, list, from, box, handleX, shown);
      publish({ hi: range.hi, lo: range.lo, legDir: range.legDir, xPeg: (handleX ?? box.left) + 8, levels: published });
    }

    function paintPlate(plate, eye, list, from, box, handleX, shown) {
      if (!plate || !eye) return;
      eye.hidden = !shown;
      plate.hidden = !shown || !cur.plateOn;
      if (!shown) return;
      eye.textContent = cur.plateOn ? '◉' : '◎';
      eye.title = cur.plateOn ? TEXT.hide : TEXT.show;
      eye.style.left = `${handleX - 8}px`;
      eye.style.top = `${box.top + 23}px`;
      if (!cur.plateOn) return;
      const a = Number(list[from].close);
      const b = Number(list[list.length - 1].close);
      const diff = b - a;
      const n = list.length - 1 - from;
      const pct = a > 0 ? diff / a * 100 : null;
      const pips = attempt('pips', () => ZOLT.priceSpec.priceDiffToPips(Math.abs(diff), ZOLT.chart.getSymbol()));
      const sign = diff < 0 ? '−' : '+';
      const cells = [
        ['价格差', priceText(Math.abs(diff))],
        ['时长', F().durationText(n * F().tfMinutes(ZOLT.chart.getTimeframe()))],
        ['K线数量', `${n} K`],
        ['涨跌', pct === null ? '—' : `${sign}${Math.abs(pct).toFixed(2)}%`],
        ['点', Number.isFinite(pips) ? `${sign}${Math.floor(Math.abs(pips))}` : '—'],
        ['', `${priceText(a)} → ${priceText(b)}`],
      ];
      plate.replaceChildren(...cells.map(([k, v]) => {
        const row = doc().createElement('div');
        row.className = 'af-stat-row';
        const kk = doc().createElement('span'); kk.className = 'af-stat-key'; kk.textContent = k;
        const vv = doc().createElement('span'); vv.className = 'af-stat-val'; vv.textContent = v;
        row.append(kk, vv);
        return row;
      }));
      plate.classList.toggle('is-down', diff < 0);
      plate.style.left = `${handleX - 306}px`;
      plate.style.top = `${box.top}px`;
    }

    // ---- pointer

    const localPoint = (ev) => {
      const r = byId('chartAutoFiboLayer')?.getBoundingClientRect();
      return r ? { x: ev.clientX - r.left, y: ev.clientY - r.top, inside: ev.clientY >= r.top && ev.clientY <= r.bottom } : null;
    };
    const nearClose = (p) => geometry?.shown && Math.hypot(p.x - geometry.closeX, p.y - geometry.closeY) <= 14;
    // Only the handle's x counts, anywhere up the chart's height (the strip above the plot box
    // included); a press below or above the chart itself is not on the handle.
    const nearHandle = (p) => p.inside && geometry?.handleX !== null && geometry?.handleX !== undefined && Math.abs(p.x - geometry.handleX) <= 8;

    function barUnder(x) {
      const chart = ZOLT.chart.getChart();
      const n = bars().length;
      const l = chart ? attempt('logical', () => chart.timeScale().coordinateToLogical(x)) : null;
      if (!Number.isFinite(l) || !n) return null;
      return Math.min(n - 1, Math.max(0, Math.round(l)));
    }

    function onDown(ev) {
      if (!cur.active || ev.button !== 0 || ev.target?.closest?.(IGNORE)) return;
      const p = localPoint(ev);
      if (!p) return;
      if (nearClose(p)) { ev.preventDefault(); ev.stopPropagation(); setActive(false); return; }
      if (!nearHandle(p)) return;
      ev.preventDefault(); ev.stopPropagation();
      dragging = true;
      doc().body.style.cursor = 'ew-resize';
    }

    function onMove(ev) {
      if (!cur.active) return;
      const p = localPoint(ev);
      if (!p) return;
      if (dragging) {
        const i = barUnder(p.x);
        if (i !== null) { cur.anchorTime = Number(bars()[i].time); repaint(); }
        ev.preventDefault(); ev.stopPropagation();
        return;
      }
      if (ev.target?.closest?.(IGNORE)) return;
      const cursor = nearClose(p) ? 'pointer' : nearHandle(p) ? 'ew-resize' : '';
      const mount = byId('chartContainer');
      if (mount && mount.style.cursor !== cursor) mount.style.cursor = cursor;
    }

    function onUp() {
      if (!dragging) return;
      dragging = false;
      doc().body.style.cursor = '';
      memory.set(key, { ...cur });
      ZOLT.windowScope.touch();
      repaint();
    }

    // ---- activation

    function turnOffSiblings() {
      for (const name of F().EXCLUDES.autoFibo) {
        // The sibling tools are optional members: a pop-out or a page may load without them.
        const m = ZOLT[name];
        if (m && typeof m.setActive === 'function' && (typeof m.isActive !== 'function' || m.isActive())) attempt(`${name} off`, () => m.setActive(false));
      }
    }

    function setActive(on) {
      followWindow();
      const want = !!on;
      if (want === cur.active) { syncChrome(); return cur.active; }
      if (want) {
        turnOffSiblings();
        cur.active = true;
        const n = bars().length;
        ZOLT.chart.showToast(TEXT.on(Math.max(0, Math.min(F().AUTO_BACK_BARS, n - 1))));
      } else {
        cur.active = false;
        dragging = false;
        const mount = byId('chartContainer');
        if (mount) mount.style.cursor = '';
        publish(null);
        ZOLT.chart.showToast(TEXT.off);
      }
      memory.set(key, { ...cur });
      ZOLT.windowScope.touch();
      ensurePoll();
      syncChrome();
      repaint();
      return cur.active;
    }

    function syncChrome() {
      const fixOn = !!(ZOLT.measureTool && typeof ZOLT.measureTool.isActive === 'function' && ZOLT.measureTool.isActive());
      byId('btnToolMeasure')?.classList.toggle('active', fixOn || cur.active);
      for (const o of doc()?.querySelectorAll?.('[data-fibo]') || []) o.classList.toggle('active', o.dataset.fibo === 'fix' ? fixOn : cur.active);
    }

    // The current bar's breakout and a dragged price scale fire no chart event.
    function ensurePoll() {
      if (cur.active && !pollTimer) {
        pollTimer = setInterval(() => attempt('poll', () => {
          followWindow();
          const list = bars();
          const last = list[list.length - 1];
          const seen = last ? `${list.length}|${last.time}|${last.high}|${last.low}` : '';
          const series = ZOLT.chart.getCandleSeries();
          const range = geometry && list.length ? F().autoRange(list, F().handleIndex(list, cur.anchorTime), [0]) : null;
          const hiY = range && series ? attempt('y', () => series.priceToCoordinate(range.hi)) : null;
          const drift = Number.isFinite(hiY) && Number.isFinite(lastHiY) && Math.abs(hiY - lastHiY) > 0.5;
          if (seen !== lastSeen || drift) { lastSeen = seen; repaint(); }
        }), 200);
      } else if (!cur.active && pollTimer) {
        clearInterval(pollTimer);
        pollTimer = null;
      }
    }

    function bindChart() {
      const chart = ZOLT.chart.getChart();
      if (!chart || chart.__zoltAutoFibo) return;
      chart.__zoltAutoFibo = true;
      attempt('bind', () => chart.timeScale().subscribeVisibleLogicalRangeChange(repaint));
    }

    ZOLT.whenParsed(() => {
      const d = doc();
      if (!d) return;
      d.addEventListener('pointerdown', onDown, true);
      d.addEventListener('pointermove', onMove, true);
      d.addEventListener('pointerup', onUp, true);
      d.addEventListener('pointercancel', onUp, true);
      for (const name of ['zolt:chart-ready', 'zolt:chart-symbol-changed']) global.addEventListener(name, () => { bindChart(); repaint(); });
      global.addEventListener('resize', repaint);
      ZOLT.windowScope.register('autofibo', () => ({ active: cur.active, anchorTime: cur.anchorTime, plateOn: cur.plateOn }), (snap) => {
        followWindow();
        const s = snap && typeof snap === 'object' ? snap : {};
        cur = { active: !!s.active, anchorTime: Number.isFinite(s.anchorTime) ? s.anchorTime : null, plateOn: s.plateOn !== false };
        memory.set(key, { ...cur });
        ensurePoll();
        syncChrome();
        repaint();
      });
    });

    return Object.freeze({ setActive, isActive: () => cur.active, syncChrome, repaint });
  });
})(typeof self !== 'undefined' ? self : globalThis);
