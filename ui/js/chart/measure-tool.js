// ui/js/chart/measure-tool.js: ZOLT.measureTool, FixFibo: drag from one point to another to read the price
// difference, points, percent, bars and duration, with the Fibonacci retracement of the box. Up to
// 12 measurements per chart window; their ends are held as bar times so paging history in never
// moves them.
(function (root) {
  'use strict';
  root.ZOLT.define('measureTool', ['chart', 'fiboLogic', 'priceSpec', 'windowScope', 'autoFibo', 'overlayCanvas'], (ZOLT, global) => {
    const F = () => ZOLT.fiboLogic;
    const PALETTE = ['#787b86', '#f23645', '#ff9800', '#ffc107', '#4caf50', '#2962ff', '#9c27b0', '#00bcd4', '#e91e63'];
    const UP = '#26a69a';
    const DOWN = '#ef5350';
    const TEXT = Object.freeze({
      on: 'FixFibo：按住拖动量点数与K线根数，松开画出回调线。Esc 退出',
      offKept: '已退出 FixFibo（已画测量保留，✕ 可全部清除）', off: '已退出 FixFibo',
      toDown: '已切换：下跌浪（顶 0% → 底 100%）', toUp: '已切换：上涨浪（底 0% → 顶 100%）',
      cleared: '已清除全部测量', saved: (n) => `已保存 ${n} 档斐波那契比例`,
      dialog: '斐波那契比例设置', add: '+ 添加比例', reset: '恢复默认', cancel: '取消', save: '保存',
    });

    const attempt = (label, fn) => ZOLT.attempt('measure-tool', label, fn);
    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const frameLater = (fn) => (typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(fn) : setTimeout(fn, 16));
    const isPopout = () => !!doc()?.body?.classList?.contains('zolt-popout');
    const make = (tag, cls, text) => {
      const n = doc().createElement(tag);
      if (cls) n.className = cls;
      if (text !== undefined) n.textContent = text;
      return n;
    };

    const memory = new Map();     // window key -> measurements
    let key = null;
    let active = false;
    let measures = [];            // [{a: {time, offset, price}, b: …, legDir}]
    let live = null;              // {a, b} (logical points) while dragging
    let widgets = [];             // [{act, x, y}] of the last paint
    let lastRefY = null;

    const windowKey = () => ZOLT.windowScope.currentKey || `sym:${ZOLT.chart.getSymbol() || ''}`;
    const bars = () => ZOLT.chart.getCandles();
    const readPrefs = () => { let t = null; try { t = global.localStorage.getItem(F().LEVELS_KEY); } catch (e) { t = null; } return F().readStored(t); };
    const writePrefs = (levels, legDir) => { try { global.localStorage.setItem(F().LEVELS_KEY, F().storedText(levels, legDir)); } catch (e) { /* storage full: this session only */ } };
    const touchScope = () => { if (!isPopout()) attempt('scope', () => ZOLT.windowScope.touch()); };
    const priceText = (p) => {
      const d = attempt('digits', () => ZOLT.priceSpec.priceDigits(ZOLT.chart.getSymbol(), p));
      return Number(p).toFixed(Number.isInteger(d) && d >= 0 ? d : 5);
    };

    function followWindow() {
      const k = windowKey();
      if (k === key) return;
      if (key !== null) memory.set(key, measures);
      key = k;
      measures = memory.get(k) || [];
      live = null;
    }

    // ---- canvas and coordinates

    function canvas() {
      let c = byId('chartMeasureLayer');
      if (c) return c;
      const box = byId('chartContainer');
      if (!box) return null;
      c = doc().createElement('canvas');
      c.id = 'chartMeasureLayer';
      c.className = 'chart-measure-layer';
      c.setAttribute('aria-hidden', 'true');
      box.appendChild(c);
      c.addEventListener('pointerdown', onDown);
      return c;
    }

    function fit(c) {
      return ZOLT.overlayCanvas.fit(c, byId('zoltChartMount') || byId('chartContainer'));
    }

    function toPixels(pt) {
      const chart = ZOLT.chart.getChart();
      const series = ZOLT.chart.getCandleSeries();
      if (!chart || !series || !pt) return null;
      const x = attempt('x', () => chart.timeScale().logicalToCoordinate(pt.logical));
      const y = attempt('y', () => series.priceToCoordinate(pt.price));
      return Number.isFinite(x) && Number.isFinite(y) ? { x, y } : null;
    }

    function fromPixels(x, y) {
      const chart = ZOLT.chart.getChart();
      const series = ZOLT.chart.getCandleSeries();
      if (!chart || !series) return null;
      const l = attempt('logical', () => chart.timeScale().coordinateToLogical(x));
      const p = attempt('price', () => series.coordinateToPrice(y));
      return Number.isFinite(l) && Number.isFinite(p) ? { logical: Math.round(l), price: p } : null;
    }

    const logicalOf = (m) => {
      const list = bars();
      const la = F().pointToLogical(list, m.a);
      const lb = F().pointToLogical(list, m.b);
      return la === null || lb === null ? null : { a: { logical: la, price: m.a.price }, b: { logical: lb, price: m.b.price } };
    };

    // ---- painting

    let queued = false;
    function repaint() {
      if (queued) return;
      queued = true;
      frameLater(() => { queued = false; attempt('paint', paint); });
    }

    function paint() {
      followWindow();
      const c = canvas();
      if (!c) return;
      c.classList.toggle('is-active', active);
      // Hidden first: a hidden canvas keeps no pixels.
      c.hidden = !active && !measures.length;
      const { w, h, ratio } = fit(c);
      const g = c.getContext && c.getContext('2d');
      if (!g) return;
      g.setTransform(ratio, 0, 0, ratio, 0, 0);
      g.clearRect(0, 0, w, h);
      widgets = [];
      const prefs = readPrefs();
      measures.forEach((m, i) => {
        const pts = logicalOf(m);
        if (pts) paintMeasure(g, w, h, pts.a, pts.b, m.legDir, prefs.levels, i === measures.length - 1);
      });
      if (live) paintMeasure(g, w, h, live.a, live.b, prefs.legDir, prefs.levels, false);
      const ref = live ? live.a : measures.length ? logicalOf(measures[measures.length - 1])?.a : null;
      lastRefY = ref ? toPixels(ref)?.y ?? null : null;
    }

    function paintMeasure(g, w, h, a, b, legDir, levels, newest) {
      const pa = toPixels(a);
      const pb = toPixels(b);
      if (!pa || !pb) return;
      const r = F().readings(a, b, { tf: ZOLT.chart.getTimeframe(), toPoints: (d) => ZOLT.priceSpec.priceDiffToQuotePoints(d, ZOLT.chart.getSymbol()) });
      const color = r.rising ? UP : DOWN;
      const left = Math.min(pa.x, pb.x); const right = Math.max(pa.x, pb.x);
      const top = Math.min(pa.y, pb.y); const bottom = Math.max(pa.y, pb.y);
      g.save();
      g.setLineDash([6, 4]);
      g.lineWidth = 1.2;
      g.strokeStyle = color;
      g.globalAlpha = 0.08;
      g.fillStyle = color;
      g.fillRect(left, top, right - left, bottom - top);
      g.globalAlpha = 1;
      g.strokeRect(left, top, right - left, bottom - top);
      g.setLineDash([]);
      g.beginPath(); g.moveTo(pa.x, pa.y); g.lineTo(pb.x, pb.y); g.stroke();
      for (const p of [pa, pb]) {
        g.beginPath(); g.arc(p.x, p.y, 3, 0, Math.PI * 2); g.fillStyle = color; g.fill(); g.strokeStyle = '#ffffff'; g.lineWidth = 1; g.stroke();
      }
      const hiPrice = Math.max(a.price, b.price); const loPrice = Math.min(a.price, b.price);
      const lines = F().boxLines({ top, bottom, width: right - left, topPrice: hiPrice, bottomPrice: loPrice }, levels, legDir);
      g.font = '10px Inter, sans-serif';
      g.textBaseline = 'middle';
      for (const l of lines) {
        g.strokeStyle = PALETTE[l.colorIndex % PALETTE.length];
        g.globalAlpha = l.dashed ? 0.55 : 0.85;
        g.setLineDash(l.dashed ? [4, 4] : []);
        g.lineWidth = l.bold ? 2 : 1;
        g.beginPath(); g.moveTo(left, l.y); g.lineTo(right, l.y); g.stroke();
        g.globalAlpha = 1;
        g.setLineDash([]);
        const label = `${l.level}%  ·  ${priceText(l.price)}`;
        g.font = `${l.bold ? 'bold ' : ''}10px Inter, sans-serif`;
        const tw = g.measureText(label).width + 6;
        g.fillStyle = 'rgba(19,23,34,0.85)';
        g.fillRect(left + 2, l.y - 7, tw, 14);
        g.fillStyle = PALETTE[l.colorIndex % PALETTE.length];
        g.fillText(label, left + 5, l.y);
      }
      if (lines.length) {
        g.textAlign = 'right';
        g.fillStyle = '#d1d4dc';
        const zeroY = legDir === 'up' ? bottom : top;
        const fullY = legDir === 'up' ? top : bottom;
        g.fillText('0%', left - 4, zeroY);
        g.fillText('100%', left - 4, fullY);
        g.textAlign = 'left';
      }
      if (newest) paintWidgets(g, left, (top + bottom) / 2, legDir);
      paintReadings(g, w, h, pb, r, color, a, b);
      g.restore();
    }

    function paintWidgets(g, left, mid, legDir) {
      const x = left - 40 < 4 ? left + 6 : left - 40;
      const rows = [
        { act: 'dir', y: mid - 36, text: legDir === 'up' ? '▲' : '▼', color: legDir === 'up' ? UP : DOWN },
        { act: 'settings', y: mid, text: '⚙', color: '#ffd54f' },
        { act: 'clear', y: mid + 36, text: '✕', color: DOWN },
      ];
      g.font = '13px Inter, sans-serif';
      g.textAlign = 'center';
      g.textBaseline = 'middle';
      for (const wdg of rows) {
        g.beginPath(); g.arc(x, wdg.y, 13, 0, Math.PI * 2);
        g.fillStyle = 'rgba(19,23,34,0.92)'; g.fill();
        g.strokeStyle = wdg.color; g.lineWidth = 1.2; g.stroke();
        g.fillStyle = wdg.color;
        g.fillText(wdg.text, x, wdg.y);
        widgets.push({ act: wdg.act, x, y: wdg.y });
      }
      g.textAlign = 'left';
    }

    function paintReadings(g, w, h, pb, r, color, a, b) {
      const arrow = r.rising ? '▲' : '▼';
      const rows = [
        { text: `${arrow} 价格差  ${priceText(Math.abs(r.diff))}`, font: 'bold 16px', color },
        { text: `${arrow} 点  ${r.points === null ? '—' : Math.round(r.points)}`, font: 'bold 16px', color },
        { text: `百分比  ${F().percentText(r.percent)}`, font: 'bold 16px', color: '#e0e3eb' },
        { text: `${r.bars} 根K线${r.duration ? ` · ${r.duration}` : ''}`, font: '15px', color: '#9598a1' },
        { text: `${priceText(a.price)} → ${priceText(b.price)}`, font: '15px', color: '#9598a1' },
      ];
      let bw = 0;
      for (const row of rows) { g.font = `${row.font} Inter, sans-serif`; bw = Math.max(bw, g.measureText(row.text).width); }
      bw += 20;
      const bh = rows.length * 22 + 12;
      let x = pb.x + 14;
      let y = pb.y - 14 - bh;
      if (x + bw > w) x = pb.x - 14 - bw;
      if (y < 0) y = pb.y + 14;
      y = Math.min(y, h - 6 - bh);
      g.fillStyle = 'rgba(19,23,34,0.94)';
      g.fillRect(x, y, bw, bh);
      g.strokeStyle = color;
      g.lineWidth = 1.5;
      g.strokeRect(x, y, bw, bh);
      g.textBaseline = 'middle';
      rows.forEach((row, i) => {
        g.font = `${row.font} Inter, sans-serif`;
        g.fillStyle = row.color;
        g.fillText(row.text, x + 10, y + 17 + i * 22);
      });
    }

    // ---- pointer

    const local = (ev) => {
      const r = byId('chartMeasureLayer')?.getBoundingClientRect();
      return r ? { x: ev.clientX - r.left, y: ev.clientY - r.top } : null;
    };
    const widgetAt = (p) => widgets.find((wdg) => Math.abs(p.x - wdg.x) <= 16 && Math.abs(p.y - wdg.y) <= 16) || null;

    // Widgets answer also while the tool is off: a capture listener takes a press inside one.
    function onWidgetPress(ev) {
      if (ev.button !== 0 || !measures.length || byId('chartMeasureLayer')?.hidden) return;
      const p = local(ev);
      const wdg = p && widgetAt(p);
      if (!wdg) return;
      ev.preventDefault();
      ev.stopPropagation();
      runWidget(wdg.act);
    }

    function runWidget(act) {
      if (act === 'dir') {
        const m = measures[measures.length - 1];
        m.legDir = m.legDir === 'up' ? 'down' : 'up';
        writePrefs(readPrefs().levels, m.legDir);
        ZOLT.chart.showToast(m.legDir === 'up' ? TEXT.toUp : TEXT.toDown);
        touchScope();
        repaint();
      } else if (act === 'settings') openDialog();
      else if (act === 'clear') clearAll(true);
    }

    function onDown(ev) {
      if (!active || ev.button !== 0) return;
      const p = local(ev);
      const start = p && fromPixels(p.x, p.y);
      if (!start) return;
      ev.preventDefault();
      attempt('capture', () => ev.target.setPointerCapture(ev.pointerId));
      live = { a: start, b: start, x0: p.x, y0: p.y };
      const move = (e) => {
        const q = local(e);
        const end = q && fromPixels(q.x, q.y);
        if (end) { live.b = end; live.x1 = q.x; live.y1 = q.y; repaint(); }
      };
      const up = (e) => {
        ev.target.removeEventListener('pointermove', move);
        ev.target.removeEventListener('pointerup', up);
        ev.target.removeEventListener('pointercancel', up);
        const q = local(e) || { x: live?.x0, y: live?.y0 };
        if (live && e.type === 'pointerup' && F().isDrag(q.x - live.x0, q.y - live.y0)) {
          const end = fromPixels(q.x, q.y) || live.b;
          const list = bars();
          measures = F().keepMeasure(measures, {
            a: F().pointToTime(list, live.a.logical, live.a.price), b: F().pointToTime(list, end.logical, end.price), legDir: readPrefs().legDir,
          });
          touchScope();
        }
        live = null;
        repaint();
      };
      ev.target.addEventListener('pointermove', move);
      ev.target.addEventListener('pointerup', up);
      ev.target.addEventListener('pointercancel', up);
    }

    // ---- the level dialog

    function openDialog() {
      let o = byId('measureFibOverlay');
      if (!o) {
        o = make('div', 'measure-fib-overlay');
        o.id = 'measureFibOverlay';
        o.setAttribute('role', 'dialog');
        o.setAttribute('aria-modal', 'true');
        const card = make('div', 'measure-fib-card');
        const head = make('div', 'measure-fib-head');
        head.append(make('span', 'measure-fib-title', TEXT.dialog));
        const x = make('button', 'measure-fib-x', '×'); x.type = 'button'; x.dataset.act = 'cancel';
        head.append(x);
        const rows = make('div', 'measure-fib-rows'); rows.dataset.f = 'rows';
        const add = make('button', 'measure-fib-add', TEXT.add); add.type = 'button'; add.dataset.act = 'add';
        const foot = make('div', 'measure-fib-foot');
        for (const [act, label] of [['reset', TEXT.reset], ['cancel', TEXT.cancel], ['save', TEXT.save]]) {
          const b = make('button', `measure-fib-${act}`, label); b.type = 'button'; b.dataset.act = act; foot.append(b);
        }
        card.append(head, rows, add, foot);
        o.append(card);
        doc().body.append(o);
        o.addEventListener('click', (ev) => {
          const b = ev.target.closest?.('button');
          if (!b) return;
          if (b.dataset.act === 'cancel') closeDialog();
          else if (b.dataset.act === 'reset') fillRows(F().FIX_DEFAULTS.slice());
          else if (b.dataset.act === 'add') { const cur = dialogValues(); fillRows([...cur, F().nextLevel(cur)]); }
          else if (b.dataset.act === 'save') saveDialog();
          else if (b.dataset.act === 'del') {
            const row = b.closest('.measure-fib-row');
            if (row && row.parentElement.children.length > 1) row.remove();
            renumber();
          }
        });
      }
      fillRows(readPrefs().levels);
      o.hidden = false;
    }

    const dialogRows = () => byId('measureFibOverlay')?.querySelector('[data-f="rows"]');
    const dialogValues = () => [...(dialogRows()?.querySelectorAll('input') || [])].map((i) => Number(i.value)).filter((n) => Number.isFinite(n));
    const renumber = () => [...(dialogRows()?.children || [])].forEach((row, i) => { row.firstChild.textContent = String(i + 1); });

    function fillRows(levels) {
      const rows = dialogRows();
      if (!rows) return;
      rows.replaceChildren(...levels.map((L, i) => {
        const row = make('div', 'measure-fib-row');
        row.append(make('span', 'measure-fib-n', String(i + 1)));
        const input = make('input', 'measure-fib-input');
        input.type = 'number'; input.min = '0.1'; input.max = '500'; input.step = '0.1'; input.value = String(L);
        const del = make('button', 'measure-fib-del', '×'); del.type = 'button'; del.dataset.act = 'del';
        row.append(input, make('span', 'measure-fib-pct', '%'), del);
        return row;
      }));
    }

    function saveDialog() {
      const levels = F().dialogLevels(dialogValues()) || F().FIX_DEFAULTS.slice();
      writePrefs(levels, readPrefs().legDir);
      closeDialog();
      repaint();
      ZOLT.chart.showToast(TEXT.saved(levels.length));
    }

    const dialogOpen = () => { const o = byId('measureFibOverlay'); return !!o && !o.hidden; };
    function closeDialog() { const o = byId('measureFibOverlay'); if (o) o.hidden = true; }

    // ---- activation

    function turnOffSiblings() {
      for (const name of F().EXCLUDES.measureTool) {
        // The sibling tools are optional members: a pop-out or a page may load without them.
        const m = ZOLT[name];
        if (m && typeof m.setActive === 'function' && (typeof m.isActive !== 'function' || m.isActive())) attempt(`${name} off`, () => m.setActive(false));
      }
    }

    function setActive(on) {
      followWindow();
      const want = !!on;
      if (want === active) return active;
      active = want;
      if (want) {
        turnOffSiblings();
        ZOLT.chart.showToast(TEXT.on);
      } else {
        live = null;
        ZOLT.chart.showToast(measures.length ? TEXT.offKept : TEXT.off);
      }
      touchScope();
      attempt('chrome', () => ZOLT.autoFibo.syncChrome());
      repaint();
      return active;
    }

    function clearAll(withToast) {
      followWindow();
      measures = [];
      live = null;
      touchScope();
      if (withToast) ZOLT.chart.showToast(TEXT.cleared);
      repaint();
    }

    function bindChart() {
      const chart = ZOLT.chart.getChart();
      if (!chart || chart.__zoltMeasure) return;
      chart.__zoltMeasure = true;
      attempt('bind', () => chart.timeScale().subscribeVisibleLogicalRangeChange(repaint));
    }

    ZOLT.whenParsed(() => {
      const d = doc();
      if (!d) return;
      canvas();
      d.addEventListener('pointerdown', onWidgetPress, true);
      d.addEventListener('keydown', (ev) => {
        if (ev.key !== 'Escape') return;
        if (dialogOpen()) { closeDialog(); return; }
        const t = ev.target;
        if (t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName || ''))) return;
        if (active) setActive(false);
      });
      for (const name of ['zolt:chart-ready', 'zolt:chart-symbol-changed']) global.addEventListener(name, () => { bindChart(); repaint(); });
      global.addEventListener('resize', repaint);
      // Window switches and a price scale dragged without a chart event.
      setInterval(() => attempt('probe', () => {
        const before = key;
        followWindow();
        if (before !== key) { repaint(); return; }
        const ref = live ? live.a : measures.length ? logicalOf(measures[measures.length - 1])?.a : null;
        const y = ref ? toPixels(ref)?.y ?? null : null;
        if (Number.isFinite(y) && Number.isFinite(lastRefY) && Math.abs(y - lastRefY) > 0.5) repaint();
      }), 150);
      ZOLT.windowScope.register('fixfibo', () => ({
        active, measurements: measures.map((m) => ({ a: { ...m.a }, b: { ...m.b }, legDir: m.legDir })),
      }), (snap) => {
        followWindow();
        const s = snap && typeof snap === 'object' ? snap : {};
        const ok = (p) => p && typeof p === 'object' && Number.isFinite(p.price);
        measures = Array.isArray(s.measurements) ? s.measurements.filter((m) => m && ok(m.a) && ok(m.b))
          .map((m) => ({ a: { ...m.a }, b: { ...m.b }, legDir: m.legDir === 'up' ? 'up' : 'down' })).slice(-F().MAX_MEASURES) : [];
        active = !!s.active;
        memory.set(key, measures);
        repaint();
      });
    });

    return Object.freeze({
      toggle: () => setActive(!active), setActive, isActive: () => active, clearAll: () => clearAll(false),
      count: () => { followWindow(); return measures.length; },
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
