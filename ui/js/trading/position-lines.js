// ui/js/trading/position-lines.js: ZOLT.positionLines, the chart's lines at each position's price
// and stops, each pending order's price and stops and each side's cost, their labels on a canvas
// over the chart, and the drags of stop and pending lines that modify the order at the broker:
// once per drag, checked against the quote first, and a refusal puts the line back.
(function (root) {
  'use strict';
  root.ZOLT.define('positionLines', ['positionLinesLogic', 'positions', 'chart', 'priceSpec', 'mt', 'activity', 'orderHold'], (ZOLT, global) => {
    const STORE_KEY = 'zolt_position_lines_v1';
    const REFRESH_MS = 2000;
    const FIRST_REFRESH_MS = 500;
    const TERMS_RETRY_MS = 30000;
    const LINE_H = 14;
    const PAD = 4;
    const FONT = '11px Inter, sans-serif';
    // Presses on these never take a line: they belong to the control under the pointer.
    const NOT_A_LINE = 'button, input, textarea, select, a, .chart-toolbar, .chart-float, [class*="chart-float"], .modal-overlay';

    const L = () => ZOLT.positionLinesLogic;
    const tell = (label, fn) => ZOLT.attempt('position-lines', label, fn);
    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const errorText = (e) => (typeof e === 'string' ? e : (e && e.message) || '');
    const frame = (fn) => (typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(fn) : setTimeout(fn, 16));

    // ---- settings

    function storage() { try { return global.localStorage || null; } catch (e) { return null; } }
    function loadSettings() {
      let raw = null;
      try { raw = JSON.parse(storage()?.getItem(STORE_KEY) || 'null'); } catch (e) { raw = null; }
      return L().normaliseSettings(raw);
    }
    let settings = loadSettings();
    function setSetting(key, value) {
      settings = L().normaliseSettings({ ...settings, [key]: value });
      try { storage()?.setItem(STORE_KEY, JSON.stringify(settings)); } catch (e) { /* kept in memory */ }
      refresh();
      return settings[key];
    }

    // ---- state

    let lines = [];                 // {kind, ticket, source, price, handle}
    let rows = { positions: [], pending: [] };
    let press = null;               // {line, startY}: a press on a line, not yet past the dead zone
    let drag = null;                // {line, ticket, kind, origin, price, source, order, stopsAtStart, stopLines}
    let boundChart = null;
    let canvas = null;
    let drawQueued = false;
    let painted = null;             // {canvas, key}: the labels on screen
    const inFlight = new Map();     // ticket -> {price?, sl, tp}: a modify awaiting its answer
    const termsAsked = new Map();    // symbol -> time the trading terms were asked for

    const chart = () => ZOLT.chart;
    const series = () => tell('series', () => chart().getCandleSeries()) || null;

    // {digits, point} from the broker's figures for the symbol; null while none are known, and a
    // drag is refused then: rounding or the half-point test on guessed digits could move an order.
    function termsOf(symbol) {
      const P = ZOLT.priceSpec;
      if (!symbol || !P.hasBrokerSpec(symbol)) return null;
      const point = Number(P.resolveSymbolSpec(symbol).point);
      const digits = Number(P.priceDigits(symbol, 0));
      return point > 0 && Number.isInteger(digits) ? { digits, point } : null;
    }

    // Asks the broker's figures once per symbol (again after a while when the answer was no use).
    function askTerms(symbol) {
      if (!symbol || termsOf(symbol) || !ZOLT.mt.isConnected()) return;
      const at = termsAsked.get(symbol);
      if (at && Date.now() - at < TERMS_RETRY_MS) return;
      termsAsked.set(symbol, Date.now());
      Promise.resolve().then(() => ZOLT.mt.getSymbolTrade(symbol)).then((reply) => {
        if (reply && reply.ok === true && reply.data && typeof reply.data === 'object') ZOLT.priceSpec.setBrokerSpec(symbol, reply.data);
      }).catch(() => { /* asked again after TERMS_RETRY_MS */ });
    }

    const digitsFor = (symbol) => { const d = Number(tell('digits', () => ZOLT.priceSpec.priceDigits(symbol, 0))); return Number.isInteger(d) && d >= 0 ? d : 2; };

    // ---- price lines

    function removeLines() {
      const s = series();
      for (const l of lines) if (s && l.handle) tell('remove line', () => s.removePriceLine(l.handle));
      lines = [];
    }

    // Rows as they will stand once the modify in flight is answered: the line stays where it was
    // dropped meanwhile.
    function withIntents(list, isPending) {
      return list.map((r) => {
        const i = inFlight.get(Number(r.ticket));
        if (!i) return r;
        return isPending ? { ...r, price: i.price ?? r.price, sl: i.sl, tp: i.tp } : { ...r, sl: i.sl, tp: i.tp };
      });
    }

    let planKey = '';
    // Rebuilds the lines when what they show changed (rows, settings, symbol, a new chart); skipped,
    // apart from a label redraw, while a line is held.
    function refresh() {
      if (press || drag) { draw(); return; }
      rebind();
      const symbol = tell('symbol', () => chart().getSymbol()) || '';
      const P = ZOLT.positions;
      const found = L().forSymbol(tell('positions', () => P.getAll()) || [], tell('pending', () => P.getPending()) || [], symbol);
      rows = { positions: withIntents(found.positions, false), pending: withIntents(found.pending, true) };
      const s = series();
      const plan = s ? L().linePlan(rows, settings) : [];
      const key = JSON.stringify(plan);
      if (key !== planKey || lines.length !== plan.length) {
        removeLines();
        for (const p of plan) {
          const handle = tell('line', () => s.createPriceLine({
            price: p.price, color: p.color, lineWidth: p.width, lineStyle: p.dashed ? 2 : 0, axisLabelVisible: p.axisLabel, title: '',
          }));
          if (handle) lines.push({ ...p, handle });
        }
        planKey = key;
      }
      if (rows.positions.length || rows.pending.length) askTerms(symbol);
      draw();
    }

    // Every line back at the price it was drawn for.
    function snapBack() {
      for (const l of lines) tell('snap', () => l.handle.applyOptions({ price: l.price }));
      draw();
    }

    // ---- labels

    function ensureCanvas() {
      const box = byId('chartContainer');
      if (!box) return null;
      if (canvas && canvas.parentNode === box) return canvas;
      canvas = doc().createElement('canvas');
      canvas.className = 'position-lines-layer';
      canvas.setAttribute('aria-hidden', 'true');
      canvas.hidden = true;   // until there is a label to draw
      canvas.width = 0;
      canvas.height = 0;
      box.appendChild(canvas);
      return canvas;
    }

    // Parked under the tile board, the chart's labels wait: unparking refreshes them. Without a
    // row to label and with the layer already blank, a frame would change nothing: none is asked.
    function draw() {
      if (drawQueued || (typeof chart().isParked === 'function' && chart().isParked())) return;
      if (!rows.positions.length && !rows.pending.length && !(canvas && !canvas.hidden)) return;
      drawQueued = true;
      frame(() => { drawQueued = false; tell('labels', paint); });
    }

    function paint() {
      const c = ensureCanvas();
      const s = series();
      if (!c) return;
      const w = c.parentNode.clientWidth, h = c.parentNode.clientHeight;
      const insets = tell('insets', () => chart().getPlotInsets()) || {};
      const axis = Number(insets.right) > 0 ? Number(insets.right) : 56;
      const plotH = h - (Number(insets.bottom) > 0 ? Number(insets.bottom) : 26);
      const symbol = tell('symbol', () => chart().getSymbol()) || '';
      const digits = digitsFor(symbol);
      const yOf = (price) => {
        const y = s ? s.priceToCoordinate(price) : null;
        return y === null || y === undefined || y < 0 || y > plotH ? null : y;
      };
      const boxes = s && w > 0 && h > 0 ? L().labelBoxes(rows, settings, yOf, digits) : [];
      c.hidden = !boxes.length;
      if (!boxes.length) {
        // Hidden, it keeps no pixels; shown again, the size check below sizes it.
        if (c.width !== 0) c.width = 0;
        if (c.height !== 0) c.height = 0;
        painted = null;
        return;
      }
      const dpr = global.devicePixelRatio || 1;
      // The same labels at the same places on the same canvas are on screen already.
      const key = JSON.stringify([w, h, dpr, axis, plotH, boxes]);
      if (painted && painted.canvas === c && painted.key === key && c.width === Math.round(w * dpr) && c.height === Math.round(h * dpr)) return;
      if (c.width !== Math.round(w * dpr) || c.height !== Math.round(h * dpr)) {
        c.width = Math.round(w * dpr);
        c.height = Math.round(h * dpr);
        c.style.width = `${w}px`;
        c.style.height = `${h}px`;
      }
      const g = c.getContext('2d');
      if (!g) return;
      g.setTransform(dpr, 0, 0, dpr, 0, 0);
      g.clearRect(0, 0, w, h);
      g.font = FONT;
      g.textBaseline = 'middle';
      const sized = boxes.map((b) => ({
        ...b, h: b.lines.length * LINE_H + PAD, w: Math.ceil(Math.max(...b.lines.map((l) => g.measureText(l.text).width))) + PAD * 2 + 3,
      }));
      for (const b of L().stack(sized.filter((b) => b.group === 'left'), { height: plotH })) box(g, 8, b);
      for (const b of L().stack(sized.filter((b) => b.group === 'right'), { height: plotH, pitch: L().PENDING_PITCH_PX })) box(g, w - axis - 8 - b.w, b);
      for (const b of sized.filter((x) => x.group === 'cost')) costTag(g, w, axis, b);
      painted = { canvas: c, key };
    }

    function box(g, x, b) {
      g.fillStyle = 'rgba(11, 14, 17, 0.86)';
      g.fillRect(x, b.top, b.w, b.h);
      g.strokeStyle = b.color;
      g.lineWidth = 1;
      g.strokeRect(x + 0.5, b.top + 0.5, b.w - 1, b.h - 1);
      g.fillStyle = b.color;
      g.fillRect(x, b.top, 3, b.h);
      b.lines.forEach((l, i) => {
        g.fillStyle = l.color;
        g.fillText(l.text, x + 3 + PAD, b.top + PAD / 2 + LINE_H * i + LINE_H / 2);
      });
    }

    // A tag ending at the price axis and the price over the axis, at the exact price.
    function costTag(g, w, axis, b) {
      const top = b.y - b.h / 2;
      g.fillStyle = b.color;
      g.fillRect(w - axis - b.w, top, b.w, b.h);
      g.fillStyle = '#0b0e11';
      g.fillText(b.lines[0].text, w - axis - b.w + PAD + 1, b.y);
      g.fillStyle = b.color;
      g.fillText(b.price, w - axis + PAD, b.y);
    }

    // ---- binding to the chart of the moment

    function rebind() {
      const c = tell('chart', () => chart().getChart()) || null;
      if (c === boundChart) return;
      // Lines of a chart that was rebuilt went with its series.
      lines = [];
      planKey = '';
      boundChart = c;
      if (!c) return;
      tell('range', () => c.timeScale().subscribeVisibleLogicalRangeChange(draw));
      tell('crosshair', () => c.subscribeCrosshairMove(draw));
    }

    // ---- dragging

    function chartShowing() {
      return ZOLT.activity.getActive() === 'chart' && !!boundChart && !byId('chartArea')?.classList.contains('is-guest');
    }

    // The pointer's row within the chart's plot, or null outside it.
    function plotY(ev) {
      const mount = byId('zoltChartMount');
      if (!mount) return null;
      const r = mount.getBoundingClientRect();
      const insets = tell('insets', () => chart().getPlotInsets()) || { right: 56, bottom: 26 };
      const x = ev.clientX - r.left, y = ev.clientY - r.top;
      if (x < 0 || y < 0 || x > r.width - insets.right || y > r.height - insets.bottom) return null;
      return y;
    }

    function lineAt(ev) {
      if (!chartShowing()) return null;
      const target = ev.target;
      const mount = byId('zoltChartMount');
      if (!mount || !target || !mount.contains(target) || (target.closest && target.closest(NOT_A_LINE))) return null;
      const y = plotY(ev);
      if (y === null) return null;
      const s = series();
      if (!s) return null;
      const candidates = lines.filter((l) => L().isDraggable(l, settings)).map((l) => ({ line: l, y: s.priceToCoordinate(l.price) }));
      const hit = L().pickLine(candidates.map((c) => ({ ...c, y: c.y === null ? NaN : c.y })), y);
      return hit ? { line: hit.line, y } : null;
    }

    const orderOf = (line) => (line.source === 'pending' ? rows.pending : rows.positions).find((r) => Number(r.ticket) === Number(line.ticket)) || null;
    const swallow = (ev) => { ev.preventDefault(); ev.stopPropagation(); ev.stopImmediatePropagation?.(); };

    function setHover(on) { byId('chartContainer')?.classList.toggle('position-lines-hover', !!on); }

    function onDown(ev) {
      if (ev.button !== 0 || press || drag) return;
      const hit = lineAt(ev);
      if (!hit) return;
      swallow(ev);
      if (inFlight.has(Number(hit.line.ticket))) { toast(L().TEXT.busy(hit.line.ticket)); return; }
      press = { line: hit.line, startY: hit.y };
    }

    function startDrag() {
      const line = press.line;
      const order = orderOf(line);
      press = null;
      if (!order) return;
      const stopLines = line.source === 'pending' && line.kind === 'pending'
        ? lines.filter((l) => l.source === 'pending' && Number(l.ticket) === Number(line.ticket) && (l.kind === 'sl' || l.kind === 'tp'))
        : [];
      drag = {
        line, ticket: line.ticket, kind: line.kind, origin: line.price, price: line.price, source: line.source, order: { ...order },
        stopsAtStart: { sl: order.sl, tp: order.tp }, stopLines,
      };
    }

    function onMove(ev) {
      if (!press && !drag) {
        setHover(!!lineAt(ev));
        return;
      }
      swallow(ev);
      const y = plotY(ev) ?? clampedY(ev);
      if (press && !drag) {
        if (!L().pastDeadZone(press.startY, y)) return;
        startDrag();
        if (!drag) return;
      }
      const s = series();
      const raw = s ? s.coordinateToPrice(y) : null;
      if (raw === null || !(Number(raw) > 0)) return;
      const digits = termsOf(drag.order.symbol)?.digits ?? digitsFor(drag.order.symbol);
      drag.price = L().roundTo(raw, digits);
      tell('move', () => drag.line.handle.applyOptions({ price: drag.price }));
      if (drag.stopLines.length) {
        const moved = L().shiftedStops({ ...drag.order, price: drag.origin }, drag.price, digits);
        for (const l of drag.stopLines) tell('move', () => l.handle.applyOptions({ price: moved[l.kind] }));
      }
      draw();
    }

    // A pointer dragged past the plot's edge keeps the line at the edge.
    function clampedY(ev) {
      const mount = byId('zoltChartMount');
      const r = mount.getBoundingClientRect();
      const insets = tell('insets', () => chart().getPlotInsets()) || { bottom: 26 };
      return Math.min(Math.max(ev.clientY - r.top, 0), r.height - insets.bottom);
    }

    function onUp(ev) {
      if (!press && !drag) return;
      swallow(ev);
      press = null;
      if (!drag) return;
      const d = drag;
      drag = null;
      commit(d);
    }

    // The gesture ends without a release (the window lost the pointer, or Escape): nothing is sent.
    function cancel() {
      press = null;
      if (!drag) return;
      drag = null;
      snapBack();
    }

    function toast(text) { tell('toast', () => chart().showToast(text)); }

    async function commit(d) {
      const quote = { bid: tell('bid', () => chart().getBid()), ask: tell('ask', () => chart().getAsk()) };
      const decision = L().release(d, d.price, termsOf(d.order.symbol), quote);
      if (decision.action !== 'modify') {
        if (decision.action === 'refuse') toast(decision.text);
        snapBack();
        refresh();
        return;
      }
      const key = Number(d.ticket);
      if (inFlight.has(key)) { toast(L().TEXT.busy(d.ticket)); snapBack(); return; }
      const req = decision.request;
      inFlight.set(key, { price: d.source === 'pending' ? req.price : undefined, sl: req.sl, tp: req.tp });
      refresh();
      const P = ZOLT.positions;
      const resync = () => Promise.resolve().then(() => (d.source === 'pending' ? P.syncPendingFromMt() : P.syncFromMt({ force: true }))).catch(() => null);
      let reply = null, error = null;
      try { reply = await ZOLT.mt.orderModify(req); } catch (e) { error = e; }
      inFlight.delete(key);
      if (error) {
        if (ZOLT.orderHold.isUnknownOutcome(errorText(error))) {
          // The broker may have taken it: the broker's own list decides, never a resend.
          toast(L().TEXT.unknown(decision.label));
          refresh();
          await resync();
          refresh();
        } else {
          toast(L().TEXT.failed(decision.label, errorText(error)));
          snapBack();
          refresh();
        }
        return;
      }
      const outcome = L().modifyOutcome(reply, decision.label);
      if (!outcome.ok) { toast(outcome.text); snapBack(); refresh(); return; }
      const fields = d.source === 'pending' ? { price: req.price, sl: req.sl, tp: req.tp } : { sl: req.sl, tp: req.tp };
      tell('patch', () => (d.source === 'pending' ? P.patchPending(d.ticket, fields) : P.patchPosition(d.ticket, fields)));
      refresh();
      toast(decision.successText);
      await resync();
    }

    // ---- start

    let timer = null;
    function startTimer() { if (!timer) timer = setInterval(() => tell('refresh', refresh), REFRESH_MS); }
    function stopTimer() { if (timer) { clearInterval(timer); timer = null; } }

    function start() {
      const d = doc();
      if (!d) return;
      // Capture phase on the window: the drag sees the press before the chart pans with it.
      global.addEventListener('mousedown', onDown, true);
      global.addEventListener('mousemove', onMove, true);
      global.addEventListener('mouseup', onUp, true);
      global.addEventListener('blur', cancel);
      global.addEventListener('keydown', (ev) => { if (ev.key === 'Escape' && (press || drag)) { swallow(ev); cancel(); } }, true);
      global.addEventListener('resize', () => tell('refresh', refresh));
      for (const name of ['zolt:positions-rendered', 'zolt:chart-ready', 'zolt:chart-symbol-changed', 'zolt:chart-parked']) {
        global.addEventListener(name, () => tell('refresh', refresh));
      }
      ZOLT.activity.register('positionLines', { views: ['chart'], onActivate: () => { startTimer(); refresh(); }, onDeactivate: stopTimer });
      if (ZOLT.activity.getActive() === 'chart') startTimer();
      setTimeout(() => tell('refresh', refresh), FIRST_REFRESH_MS);
    }
    ZOLT.whenParsed(start);

    const flag = (key) => (on) => setSetting(key, !!on);
    const color = (key) => (value) => { setSetting(key, value); };

    return Object.freeze({
      setEnabled: flag('enabled'), setPendEnabled: flag('pendEnabled'), setCostEnabled: flag('costEnabled'),
      setShowLabel: (on) => { setSetting('showLabel', !!on); }, setPendShowLabel: (on) => { setSetting('pendShowLabel', !!on); },
      setBuyColor: color('buyColor'), setSellColor: color('sellColor'),
      setPendBuyColor: color('pendBuyColor'), setPendSellColor: color('pendSellColor'),
      setCostBuyColor: color('costBuyColor'), setCostSellColor: color('costSellColor'),
      isEnabled: () => settings.enabled, isShowLabel: () => settings.showLabel,
      getBuyColor: () => settings.buyColor, getSellColor: () => settings.sellColor,
      isPendEnabled: () => settings.pendEnabled, isPendShowLabel: () => settings.pendShowLabel,
      getPendBuyColor: () => settings.pendBuyColor, getPendSellColor: () => settings.pendSellColor,
      isCostEnabled: () => settings.costEnabled, getCostBuyColor: () => settings.costBuyColor, getCostSellColor: () => settings.costSellColor,
      refresh, draw,
      // What is drawn now: [{kind, ticket, source, price}] (the price as it stands, mid-drag too).
      getLines: () => lines.map((l) => ({ kind: l.kind, ticket: l.ticket, source: l.source, price: lineNow(l) })),
      isDragging: () => !!drag,
    });

    function lineNow(l) {
      const p = tell('price', () => l.handle.options().price);
      return Number.isFinite(p) ? p : l.price;
    }
  });
})(typeof self !== 'undefined' ? self : globalThis);
