// ui/js/assist/price-alert-lines.js: ZOLT.priceAlertLines, the price alerts on the chart: the placing
// mode (a click on the plot marks an alert at that price), the dashed alert lines of the chart's
// market with their price tags and delete buttons, and dragging a line to a new level. The alerts
// are in ZOLT.pushNotify's configuration, which it hands over once (attach); watching quotes and
// sending stay there. Runs in every chart window, a pop-out one included.
(function (root) {
  'use strict';
  root.ZOLT.define('priceAlertLines', ['pushLogic', 'chart'], (ZOLT, global) => {
    const MS = Object.freeze({ lines: 300 });
    const LINE = Object.freeze({ color: '#9aa3b2', width: 1, grabPx: 8, tagGapPx: 18, tagInsetPx: 4 });
    const TEXT = Object.freeze({
      toastOff: '推送信号已关闭', priceOff: '未开启价格预警功能', armed: '在图上点一个价格，标上预警虚线',
      marked: (symbol, price) => `已标记 ${symbol} ${price}`,
    });
    // Presses and clicks on these belong to the control under the pointer, never to an alert line.
    const NOT_ON_CHART = 'button, input, textarea, select, a, label, .chart-toolbar, .chart-float, [class*="chart-float"], '
      + '.price-alert-tag, .modal-overlay, #chartTradeAssistPanel, #signalPlanDock, .chart-menu';

    const L = () => ZOLT.pushLogic;
    const tell = (label, fn) => ZOLT.attempt('push-notify', label, fn);
    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const chart = () => ZOLT.chart;
    const round = (price, digits) => Number(Number(price).toFixed(digits));

    // The push centre's side, handed over by ZOLT.pushNotify: {config() (its PushConfig, whose
    // price.alerts these lines show and edit), saveConfig(), clearAlertLatches(id),
    // paintPriceRows(), toast(text), digitsFor(symbol)}.
    let host = null;
    const config = () => host.config();
    const saveConfig = () => host.saveConfig();
    const clearAlertLatches = (id) => host.clearAlertLatches(id);
    const paintPriceRows = () => host.paintPriceRows();
    const toast = (text) => host.toast(text);
    const digitsFor = (symbol) => host.digitsFor(symbol);

    function attach(hooks) { host = hooks; }

    // ---- placing mode

    let armed = false;
    function setArmed(on) {
      armed = !!on;
      byId('chartContainer')?.classList.toggle('price-alert-armed', armed);
      const btn = byId('btnPriceAlert');
      if (btn) {
        btn.classList.toggle('is-on', armed);
        btn.setAttribute('aria-pressed', armed ? 'true' : 'false');
      }
    }

    function togglePlaceMode() {
      if (!config()) return false;
      if (!config().enabled) { setArmed(false); toast(TEXT.toastOff); return false; }
      if (!config().price.enabled) { setArmed(false); toast(TEXT.priceOff); return false; }
      setArmed(!armed);
      if (armed) toast(TEXT.armed);
      return armed;
    }

    // The pointer's row in the chart's plot, or null outside it.
    function plotY(ev, clamp) {
      const mount = byId('zoltChartMount');
      if (!mount) return null;
      const r = mount.getBoundingClientRect();
      const insets = tell('insets', () => chart().getPlotInsets()) || { right: 56, bottom: 26 };
      const x = ev.clientX - r.left, y = ev.clientY - r.top;
      if (clamp) return Math.min(Math.max(y, 0), r.height - insets.bottom);
      if (x < 0 || y < 0 || x > r.width - insets.right || y > r.height - insets.bottom) return null;
      return y;
    }

    function onChartClick(ev) {
      if (!armed || ev.button !== 0) return;
      const target = ev.target;
      const box = byId('chartContainer');
      if (!box || !target || !box.contains(target) || target.closest?.(NOT_ON_CHART)) return;
      const y = plotY(ev, false);
      const s = tell('series', () => chart().getCandleSeries());
      if (y === null || !s) return;
      const raw = tell('price', () => s.coordinateToPrice(y));
      if (!(Number(raw) > 0)) return;
      ev.preventDefault();
      ev.stopPropagation();
      const symbol = tell('symbol', () => chart().getSymbol()) || '';
      const digits = digitsFor(symbol);
      const last = Number(tell('last', () => chart().getLastPrice())) || Number(tell('bid', () => chart().getBid())) || 0;
      const price = round(raw, digits);
      const alert = L().placeAlert(symbol, price, last, digits, L().newAlertId(Date.now(), Math.random));
      config().price.alerts = [...config().price.alerts, alert];
      saveConfig();
      setArmed(false);
      toast(TEXT.marked(symbol, L().formatPrice(price, digits)));
      paintPriceRows();
      refreshLines(true);
    }

    // ---- alert lines and their tags

    let lines = [];             // {alertId, side, level, handle}
    let boundSeries = null;
    let linesKey = '';
    let drag = null;            // {line, price}

    function chartAlerts() {
      const symbol = tell('symbol', () => chart().getSymbol()) || '';
      if (!symbol) return [];
      return config().price.alerts.filter((a) => L().sameMarket(a.symbol, symbol));
    }

    function layer() {
      const box = byId('chartContainer');
      if (!box) return null;
      let el = byId('priceAlertLayer');
      if (!el || el.parentNode !== box) {
        el = doc().createElement('div');
        el.id = 'priceAlertLayer';
        el.className = 'price-alert-layer';
        box.appendChild(el);
      }
      return el;
    }

    function removeLines() {
      const s = boundSeries;
      for (const l of lines) if (s && l.handle) tell('remove line', () => s.removePriceLine(l.handle));
      lines = [];
    }

    function refreshLines(force) {
      if (drag) { placeTags(); return; }
      const s = tell('series', () => chart().getCandleSeries()) || null;
      const symbol = tell('symbol', () => chart().getSymbol()) || '';
      const plan = [];
      for (const a of chartAlerts()) for (const side of ['gte', 'lte']) if (Number(a[side]) > 0) plan.push({ alertId: a.id, side, level: Number(a[side]) });
      const key = symbol + '|' + JSON.stringify(plan);
      if (force || s !== boundSeries || key !== linesKey) {
        // Lines of a rebuilt chart went with its old series.
        if (s === boundSeries) removeLines(); else lines = [];
        boundSeries = s;
        linesKey = key;
        if (s) {
          for (const p of plan) {
            const handle = tell('line', () => s.createPriceLine({
              price: p.level, color: LINE.color, lineWidth: LINE.width, lineStyle: 2, axisLabelVisible: false, title: '',
            }));
            if (handle) lines.push({ ...p, handle });
          }
        }
        buildTags(symbol);
      }
      placeTags();
    }

    function buildTags(symbol) {
      const el = layer();
      if (!el) return;
      el.replaceChildren();
      const digits = digitsFor(symbol);
      for (const l of lines) {
        const tag = doc().createElement('div');
        tag.className = 'price-alert-tag';
        tag.dataset.alertId = l.alertId;
        tag.dataset.side = l.side;
        const text = doc().createElement('span');
        text.className = 'price-alert-price';
        text.textContent = L().formatPrice(l.level, digits);
        const x = doc().createElement('button');
        x.type = 'button';
        x.className = 'price-alert-del';
        x.title = '删除';
        x.setAttribute('aria-label', '删除');
        x.textContent = '×';
        x.addEventListener('click', (ev) => { ev.stopPropagation(); removeSide(l.alertId, l.side); });
        tag.append(text, x);
        l.tag = tag;
        l.text = text;
        el.appendChild(tag);
      }
    }

    function placeTags() {
      const s = boundSeries;
      const box = byId('chartContainer');
      if (!box) return;
      const insets = tell('insets', () => chart().getPlotInsets()) || {};
      const axis = Number(insets.right) > 0 ? Number(insets.right) : 56;
      const rows = [];
      for (const l of lines) {
        if (!l.tag) continue;
        const price = drag && drag.line === l ? drag.price : l.level;
        const y = s ? tell('y', () => s.priceToCoordinate(price)) : null;
        if (y === null || y === undefined || !Number.isFinite(y)) { l.tag.hidden = true; continue; }
        l.tag.hidden = false;
        rows.push({ l, y });
      }
      rows.sort((a, b) => a.y - b.y);
      let last = -Infinity;
      for (const r of rows) {
        const y = Math.max(r.y, last + LINE.tagGapPx);
        last = y;
        r.l.tag.style.top = `${Math.round(y)}px`;
        r.l.tag.style.right = `${axis + LINE.tagInsetPx}px`;
      }
    }

    function removeSide(alertId, side) {
      const next = [];
      for (const a of config().price.alerts) {
        if (a.id !== alertId) { next.push(a); continue; }
        const kept = L().clearSide(a, side);
        if (kept) next.push(kept);
      }
      config().price.alerts = next;
      clearAlertLatches(alertId);
      saveConfig();
      paintPriceRows();
      refreshLines(true);
    }

    // ---- dragging a line

    function lineAt(ev) {
      const box = byId('chartContainer');
      const target = ev.target;
      if (!box || !target || !box.contains(target)) return null;
      const tag = target.closest?.('.price-alert-tag');
      if (tag) {
        if (target.closest('.price-alert-del')) return null;
        return lines.find((l) => l.tag === tag) || null;
      }
      if (target.closest?.(NOT_ON_CHART)) return null;
      const y = plotY(ev, false);
      const s = boundSeries;
      if (y === null || !s) return null;
      let best = null;
      for (const l of lines) {
        const ly = tell('y', () => s.priceToCoordinate(l.level));
        if (ly === null || ly === undefined) continue;
        const d = Math.abs(ly - y);
        if (d <= LINE.grabPx && (!best || d < best.d)) best = { l, d };
      }
      return best ? best.l : null;
    }

    const swallow = (ev) => { ev.preventDefault(); ev.stopPropagation(); ev.stopImmediatePropagation?.(); };

    function onDown(ev) {
      if (ev.button !== 0 || armed || drag) return;
      const line = lineAt(ev);
      if (!line) return;
      swallow(ev);
      drag = { line, price: line.level };
      byId('chartContainer')?.classList.add('price-alert-dragging');
    }

    function onMove(ev) {
      if (!drag) {
        if (lines.length) byId('chartContainer')?.classList.toggle('price-alert-hover', !armed && !!lineAt(ev));
        return;
      }
      swallow(ev);
      const s = boundSeries;
      const raw = s ? tell('price', () => s.coordinateToPrice(plotY(ev, true))) : null;
      if (!(Number(raw) > 0)) return;
      const symbol = tell('symbol', () => chart().getSymbol()) || '';
      const digits = digitsFor(symbol);
      drag.price = round(raw, digits);
      tell('move', () => drag.line.handle.applyOptions({ price: drag.price }));
      if (drag.line.text) drag.line.text.textContent = L().formatPrice(drag.price, digits);
      placeTags();
    }

    function onUp(ev) {
      if (!drag) return;
      swallow(ev);
      const d = drag;
      drag = null;
      byId('chartContainer')?.classList.remove('price-alert-dragging');
      if (d.price === d.line.level) return;
      config().price.alerts = config().price.alerts.map((a) => (a.id === d.line.alertId ? L().setAlertLevel(a, d.line.side, d.price, digitsFor(a.symbol)) : a));
      clearAlertLatches(d.line.alertId);
      saveConfig();
      paintPriceRows();
      refreshLines(true);
    }

    function cancelDrag() {
      if (!drag) return;
      const d = drag;
      drag = null;
      byId('chartContainer')?.classList.remove('price-alert-dragging');
      tell('snap', () => d.line.handle.applyOptions({ price: d.line.level }));
      refreshLines(true);
    }

    // ---- start

    // The chart's pointer and keys, in every window that shows a chart (a pop-out one included).
    function start() {
      global.addEventListener('click', onChartClick, true);
      global.addEventListener('mousedown', onDown, true);
      global.addEventListener('mousemove', onMove, true);
      global.addEventListener('mouseup', onUp, true);
      global.addEventListener('blur', cancelDrag);
      global.addEventListener('keydown', (ev) => {
        if (ev.key !== 'Escape') return;
        if (drag) { swallow(ev); cancelDrag(); } else if (armed) setArmed(false);
      }, true);
      setInterval(() => tell('lines', () => refreshLines(false)), MS.lines);
    }

    return Object.freeze({ attach, start, setArmed, togglePlaceMode, refreshLines });
  });
})(typeof self !== 'undefined' ? self : globalThis);
