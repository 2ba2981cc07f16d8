// ui/js/chart/channel-draw.js: ZOLT.channelDraw, parallel channels on the chart: drag out one border, the
// other is fitted through the farthest bar of that stretch; ends, width and position are dragged,
// a disc deletes. Up to eight per chart window, kept through the window scope with their anchors
// as bar times so paging history never moves them. The rules are ZOLT.channelDrawLogic's.
(function (root) {
  'use strict';
  root.ZOLT.define('channelDraw', ['chart', 'channelDrawLogic', 'chartAnchors', 'windowScope', 'overlayCanvas'], (ZOLT, global) => {
    const L = () => ZOLT.channelDrawLogic;
    const TEXT = Object.freeze({
      on: '平行通道：拖出一条边，另一边贴住这段最远的高低点。拖外轨改宽度，点 × 删除',
      off: '已退出平行通道',
      deleted: '已删除这条通道',
    });
    // Presses over these never reach the channels.
    const NOT_PLOT = '#chartToolbar, .chart-menu, .chart-float, #chartWindowTabs, button, a, input, textarea, select, [role="dialog"], dialog, #chartFiboDropdown, .modal-overlay, .trade-window, .risk-stats-float';
    const EDITABLE = 'input, textarea, select, [contenteditable=""], [contenteditable="true"]';

    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const attempt = (label, fn) => ZOLT.attempt('channel-draw', label, fn);
    const frame = (fn) => (typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(fn) : setTimeout(fn, 16));
    const toast = (text) => attempt('toast', () => ZOLT.chart.showToast(text));
    // Neighbouring tools are optional (a pop-out window loads fewer); each is turned off when there.
    const peer = (member, name, ...args) => {
      const m = ZOLT[member];
      return m && typeof m[name] === 'function' ? attempt(`${member}.${name}`, () => m[name](...args)) : undefined;
    };

    let active = false;
    let channels = [];      // [{a, b, offset}], a and b anchors {price, time, bars}
    let drag = null;        // {part, index, start: {channel, price}, channel, x0, y0, moved}
    let boundChart = null;
    let queued = false;

    const candles = () => attempt('bars', () => ZOLT.chart.getCandles()) || [];
    const chartApi = () => attempt('chart', () => ZOLT.chart.getChart()) || null;
    const series = () => attempt('series', () => ZOLT.chart.getCandleSeries()) || null;

    // ---- anchors and points

    // A channel in logical indexes over the bars of the moment (null when it cannot be placed).
    function placed(ch, bars) {
      const la = ZOLT.chartAnchors.toLogical(bars, ch.a);
      const lb = ZOLT.chartAnchors.toLogical(bars, ch.b);
      if (la === null || lb === null) return null;
      return { a: { logical: la, price: ch.a.price }, b: { logical: lb, price: ch.b.price }, offset: ch.offset };
    }

    function anchored(ch, bars) {
      const a = ZOLT.chartAnchors.toAnchor(bars, ch.a.logical, ch.a.price);
      const b = ZOLT.chartAnchors.toAnchor(bars, ch.b.logical, ch.b.price);
      return a && b ? { a, b, offset: ch.offset } : null;
    }

    function projector() {
      const c = chartApi(), s = series();
      if (!c || !s) return null;
      const ts = c.timeScale();
      return (l, p) => {
        const x = ts.logicalToCoordinate(l), y = s.priceToCoordinate(p);
        return { x: x === null ? NaN : x, y: y === null ? NaN : y };
      };
    }

    // The pointer as {x, y} relative to the chart container, and its {logical, price} (or null).
    function pointOf(ev) {
      const box = byId('chartContainer');
      const c = chartApi(), s = series();
      if (!box || !c || !s) return null;
      const r = box.getBoundingClientRect();
      const x = ev.clientX - r.left, y = ev.clientY - r.top;
      const logical = c.timeScale().coordinateToLogical(x);
      const price = s.coordinateToPrice(y);
      if (logical === null || price === null || !Number.isFinite(logical) || !Number.isFinite(price)) return { x, y, at: null };
      return { x, y, at: { logical, price } };
    }

    function overPlot(ev, pos) {
      const t = ev.target;
      if (t && t.closest && t.closest(NOT_PLOT)) return false;
      const box = byId('chartContainer');
      if (!box || !t || !box.contains(t)) return false;
      const r = box.getBoundingClientRect();
      const insets = attempt('insets', () => ZOLT.chart.getPlotInsets()) || { right: 56, bottom: 26 };
      return pos.x >= 0 && pos.y >= 0 && pos.x <= r.width - insets.right && pos.y <= r.height - insets.bottom;
    }

    const swallow = (ev) => { ev.preventDefault(); ev.stopPropagation(); ev.stopImmediatePropagation?.(); };

    // ---- presses, moves, releases

    // The capture-phase press: a hit on a channel is taken with the tool on or off (its disc,
    // ends and borders stay live); any other press reaches the chart unless the tool is on and
    // starts a new channel with it.
    function onDown(ev) {
      // Channels answer whether or not the tool is on; only a new channel needs it on.
      if (ev.button !== 0 || drag) return;
      if (!active && !channels.length) return;
      const pos = pointOf(ev);
      if (!pos || !overPlot(ev, pos)) return;
      const bars = candles();
      const live = channels.map((ch) => placed(ch, bars));
      const project = projector();
      const shown = live.map((ch) => ch || { a: { logical: NaN, price: NaN }, b: { logical: NaN, price: NaN }, offset: 0 });
      const hit = project ? L().hitTest(shown, { x: pos.x, y: pos.y }, project) : null;
      if (hit) {
        swallow(ev);
        if (hit.part === 'delete') {
          channels = channels.filter((_, i) => i !== hit.index);
          told();
          toast(TEXT.deleted);
          schedule();
          return;
        }
        if (!pos.at) return;
        drag = { part: hit.part, index: hit.index, start: { channel: live[hit.index], price: pos.at.price }, channel: live[hit.index], x0: pos.x, y0: pos.y, moved: 0 };
        return;
      }
      if (!active || !pos.at) return;
      swallow(ev);
      const seed = { a: { ...pos.at }, b: { ...pos.at }, offset: 0 };
      drag = { part: 'create', index: -1, start: { channel: seed, price: pos.at.price }, channel: seed, x0: pos.x, y0: pos.y, moved: 0 };
      schedule();
    }

    function onMove(ev) {
      if (!drag) return;
      const pos = pointOf(ev);
      if (!pos) return;
      drag.moved = Math.max(drag.moved, Math.hypot(pos.x - drag.x0, pos.y - drag.y0));
      if (!pos.at) return;
      drag.channel = L().dragTo(drag.part, drag.start, pos.at, candles());
      schedule();
    }

    function onUp() {
      if (!drag) return;
      const d = drag;
      drag = null;
      const bars = candles();
      if (d.part === 'create') {
        if (L().keepsCreation(d.channel, d.moved)) {
          const ch = anchored(d.channel, bars);
          if (ch) channels = L().added(channels, ch);
        }
      } else if (d.index >= 0 && d.index < channels.length) {
        const ch = anchored(d.channel, bars);
        if (ch) channels = channels.map((c, i) => (i === d.index ? ch : c));
      }
      told();
      schedule();
    }

    function onKey(ev) {
      if (ev.key !== 'Escape' || !active) return;
      const t = ev.target;
      if (t && t.closest && (t.closest(EDITABLE) || t.isContentEditable)) return;
      setActive(false, true);
    }

    // ---- activation

    function chrome() {
      const b = byId('btnToolChannel');
      if (b) {
        b.classList.toggle('active', active);
        b.setAttribute('aria-pressed', active ? 'true' : 'false');
      }
      const mount = byId('zoltChartMount');
      if (mount) mount.style.cursor = active ? 'crosshair' : '';
    }

    function setActive(on, withToast = false) {
      const next = !!on;
      if (next === active) return active;
      active = next;
      if (active) {
        peer('measureTool', 'setActive', false);
        peer('crossMeasure', 'setActive', false);
        peer('tradeAssist', 'setActive', false);
        peer('autoFibo', 'setActive', false);
      } else {
        drag = null;
      }
      if (withToast) toast(active ? TEXT.on : TEXT.off);
      chrome();
      told();
      schedule();
      return active;
    }

    const toggle = () => setActive(!active, true);

    // ---- the window scope

    function told() { attempt('scope', () => ZOLT.windowScope.touch()); }

    const capture = () => ({ active, channels: channels.map((c) => ({ a: { ...c.a }, b: { ...c.b }, offset: c.offset })) });

    function apply(snap) {
      drag = null;
      const list = snap && Array.isArray(snap.channels) ? snap.channels : [];
      channels = list.map((c) => {
        const a = ZOLT.chartAnchors.readAnchor(c && c.a), b = ZOLT.chartAnchors.readAnchor(c && c.b);
        const offset = Number(c && c.offset);
        return a && b && Number.isFinite(offset) ? { a, b, offset } : null;
      }).filter(Boolean).slice(-L().MAX_CHANNELS);
      active = !!(snap && snap.active);
      chrome();
      schedule();
    }

    // ---- painting

    function layer() {
      let canvas = byId('chartChannelLayer');
      if (canvas) return canvas;
      const box = byId('chartContainer');
      if (!box) return null;
      canvas = doc().createElement('canvas');
      canvas.id = 'chartChannelLayer';
      canvas.className = 'chart-channel-layer';
      canvas.setAttribute('aria-hidden', 'true');
      box.appendChild(canvas);
      return canvas;
    }

    function size(canvas) {
      return ZOLT.overlayCanvas.fit(canvas, byId('zoltChartMount'));
    }

    function schedule() {
      if (queued) return;
      queued = true;
      frame(() => { queued = false; attempt('paint', paint); });
    }

    function line(g, p1, p2, style, width, dash) {
      g.strokeStyle = style;
      g.lineWidth = width;
      g.setLineDash(dash || []);
      g.beginPath();
      g.moveTo(p1.x, p1.y);
      g.lineTo(p2.x, p2.y);
      g.stroke();
    }

    function paintOne(g, ch, project, lastIndex, finished) {
      const lo = Math.min(ch.a.logical, ch.b.logical), hi = Math.max(ch.a.logical, ch.b.logical);
      const at = (x, off) => project(x, L().basePrice(ch, x) + off);
      const rows = [
        [0, 'rgba(230,195,106,0.95)', 1.6, null, [5, 4], 1.2],
        [ch.offset / 2, 'rgba(255,255,255,0.45)', 1, [4, 4], [3, 4], 1],
        [ch.offset, 'rgba(125,255,224,0.9)', 1.6, null, [5, 4], 1.2],
      ];
      const extend = lastIndex > hi + 0.5;
      for (const [off, style, width, dash, moreDash, moreWidth] of rows) {
        line(g, at(lo, off), at(hi, off), style, width, dash);
        if (extend) line(g, at(hi, off), at(lastIndex, off), style, moreWidth, moreDash);
      }
      g.setLineDash([]);
      g.fillStyle = '#e6c36a';
      for (const end of [ch.a, ch.b]) {
        const p = project(end.logical, end.price);
        g.beginPath();
        g.arc(p.x, p.y, 3.5, 0, Math.PI * 2);
        g.fill();
      }
      if (!finished) return;
      const pa = project(ch.a.logical, ch.a.price);
      const cy = pa.y - L().SLOP.discLift;
      g.beginPath();
      g.arc(pa.x, cy, 8, 0, Math.PI * 2);
      g.fillStyle = 'rgba(8,16,18,0.92)';
      g.fill();
      g.strokeStyle = 'rgba(125,255,224,0.9)';
      g.lineWidth = 1;
      g.stroke();
      g.fillStyle = '#f4fffb';
      g.font = 'bold 12px sans-serif';
      g.textAlign = 'center';
      g.textBaseline = 'middle';
      g.fillText('×', pa.x, cy);
    }

    function paint() {
      rebind();
      const canvas = layer();
      if (!canvas) return;
      // No channel and no drag: the canvas hides and keeps no pixels (fit sizes it again).
      canvas.hidden = !channels.length && !drag;
      const { w, h, ratio } = size(canvas);
      const g = canvas.getContext && canvas.getContext('2d');
      if (!g) return;
      g.setTransform(ratio, 0, 0, ratio, 0, 0);
      g.clearRect(0, 0, w, h);
      if (canvas.hidden) return;
      const project = projector();
      if (!project) return;
      const bars = candles();
      const insets = attempt('insets', () => ZOLT.chart.getPlotInsets()) || { right: 56, bottom: 26 };
      g.save();
      g.beginPath();
      g.rect(0, 0, w - insets.right, h - insets.bottom);
      g.clip();
      channels.forEach((ch, i) => {
        if (drag && drag.index === i) return;
        const p = placed(ch, bars);
        if (p) paintOne(g, p, project, bars.length - 1, true);
      });
      if (drag) paintOne(g, drag.channel, project, bars.length - 1, false);
      g.restore();
    }

    function rebind() {
      const c = chartApi();
      if (!c || c === boundChart) return;
      boundChart = c;
      attempt('range', () => c.timeScale().subscribeVisibleLogicalRangeChange(schedule));
    }

    ZOLT.whenParsed(() => {
      const d = doc();
      d.addEventListener('pointerdown', onDown, true);
      global.addEventListener('pointermove', onMove);
      global.addEventListener('pointerup', onUp);
      global.addEventListener('pointercancel', onUp);
      global.addEventListener('keydown', onKey);
      global.addEventListener('resize', schedule);
      global.addEventListener('zolt:chart-ready', () => { rebind(); schedule(); });
      global.addEventListener('zolt:chart-symbol-changed', schedule);
      attempt('scope', () => ZOLT.windowScope.register('channel', capture, apply));
      chrome();
    });

    return Object.freeze({
      toggle, setActive: (on) => setActive(on, false), isActive: () => active,
      // The channels over the bars of the moment: anchors with their logical indexes.
      getChannels: () => {
        const bars = candles();
        return channels.map((ch) => {
          const p = placed(ch, bars);
          return { a: { ...ch.a, logical: p ? p.a.logical : null }, b: { ...ch.b, logical: p ? p.b.logical : null }, offset: ch.offset };
        });
      },
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
