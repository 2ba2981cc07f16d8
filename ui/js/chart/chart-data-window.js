// ui/js/chart/chart-data-window.js: ZOLT.chartDataWindow, the box that follows the crosshair with the
// hovered bar's time, prices, shape in pips, volume and the loaded indicators' values there. The
// rules are ZOLT.readoutsLogic's; this file binds the chart and writes the box.
(function (root) {
  'use strict';
  root.ZOLT.define('chartDataWindow', ['chart', 'readoutsLogic', 'i18n', 'classicIndicators'], (ZOLT, global) => {
    const STORE_KEY = 'zolt_chart_datawin_v1';
    const BOX_ID = 'chartDataWindow';
    const BUTTON_ID = 'btnOverlayDataWin';
    const RECHECK_MS = [500, 1200];
    const RECHECK_EVERY_MS = 3000;

    const L = () => ZOLT.readoutsLogic;
    const attempt = (label, fn) => ZOLT.attempt('data-window', label, fn);
    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const frame = (fn) => (typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(fn) : setTimeout(fn, 16));
    const isPopout = () => !!doc()?.body?.classList?.contains('zolt-popout');
    const t = (key, fallback) => attempt('text', () => ZOLT.i18n.t(key, fallback)) ?? fallback;

    let enabled = false;
    let box = null;
    let pending = null;       // the last crosshair move not yet written
    let queued = false;
    let lastShown = null;     // {index, symbol} of what the box shows, for tests
    const cache = L().createIndicatorCache();
    const binder = L().crosshairBinder(onMove);

    // ---- the switch

    function storage() { try { return global.localStorage || null; } catch (e) { return null; } }
    function load() {
      let saved = null;
      try { saved = JSON.parse(storage()?.getItem(STORE_KEY) || 'null'); } catch (e) { saved = null; }
      enabled = !!(saved && typeof saved === 'object' && saved.enabled === true);
    }
    function save() {
      // A pop-out follows the main window's setting; it does not write it.
      if (isPopout()) return;
      try { storage()?.setItem(STORE_KEY, JSON.stringify({ enabled })); } catch (e) { /* memory only */ }
    }

    function refreshButton() {
      const b = byId(BUTTON_ID);
      if (!b) return;
      b.classList.toggle('active', enabled);
      b.setAttribute('aria-pressed', enabled ? 'true' : 'false');
    }

    function setEnabled(on) {
      enabled = !!on;
      save();
      refreshButton();
      if (enabled) bind(); else hide();
      return enabled;
    }
    const toggle = () => setEnabled(!enabled);

    // ---- binding

    // Subscribes to the chart's crosshair moves once per chart object; a rebuilt chart's old
    // subscription is removed first.
    function bind(chart) {
      const c = chart || attempt('chart', () => ZOLT.chart.getChart());
      if (c) attempt('bind', () => binder.bind(c));
      return binder.bound() === c && !!c;
    }

    // ---- the box

    function ensureBox() {
      if (box && box.isConnected) return box;
      const host = byId('chartContainer');
      if (!host) return null;
      box = byId(BOX_ID);
      if (!box) {
        box = doc().createElement('div');
        box.id = BOX_ID;
        box.className = 'chart-data-window';
        box.setAttribute('role', 'status');
        box.hidden = true;
        host.appendChild(box);
      }
      return box;
    }

    function hide() {
      pending = null;
      lastShown = null;
      const b = box && box.isConnected ? box : byId(BOX_ID);
      if (b) b.hidden = true;
    }

    function onMove(param) {
      if (!enabled) { if (lastShown) hide(); return; }
      pending = param || null;
      if (queued) return;
      queued = true;
      frame(() => { queued = false; attempt('paint', paint); });
    }

    function indicatorRows(bars, volumes, index, digits) {
      const mgr = ZOLT.classicIndicators;
      const sources = L().indicatorSources(mgr.getActive(), mgr.getInstances(), (key) => mgr.getParams(key));
      if (!sources.length) return [];
      return L().indicatorRowsAt(cache.rowsFor(sources, bars, volumes), index, digits, t);
    }

    function render(b, rows) {
      const d = doc();
      const out = [];
      for (const r of rows) {
        const el = d.createElement('div');
        el.className = `cdw-${r.kind}`;
        if (r.kind === 'row') {
          const k = d.createElement('span');
          k.className = 'cdw-label';
          k.textContent = r.label;
          const v = d.createElement('span');
          v.className = 'cdw-value';
          v.textContent = r.value;
          el.append(k, v);
          el.dataset.key = r.key;
        } else {
          el.textContent = r.label;
        }
        out.push(el);
      }
      b.replaceChildren(...out);
    }

    function paint() {
      const param = pending;
      pending = null;
      if (!enabled || !param) return;
      const bars = ZOLT.chart.getCandles();
      if (param.time === undefined || param.time === null || !param.point || !bars.length) { hide(); return; }
      const index = L().barIndexAt(bars, typeof param.time === 'number' ? param.time : NaN);
      if (index < 0) { hide(); return; }
      const bar = bars[index];
      const series = ZOLT.chart.getCandleSeries();
      const seen = series && param.seriesData && typeof param.seriesData.get === 'function' ? param.seriesData.get(series) : null;
      // The series' own point when the crosshair sits on this bar; else the bar as kept.
      const ohlc = seen && seen.time === bar.time && Number.isFinite(seen.open) ? seen : bar;
      const volumes = ZOLT.chart.getVolumes();
      const v = volumes[index];
      const volume = v && typeof v === 'object' && v.time === bar.time ? v.value : bar.volume;
      const symbol = ZOLT.chart.getSymbol();
      const rows = L().dataWindowRows({
        symbol, timeframe: ZOLT.chart.getTimeframe(),
        bar: { time: bar.time, open: ohlc.open, high: ohlc.high, low: ohlc.low, close: ohlc.close },
        volume, lang: attempt('locale', () => ZOLT.i18n.getLocale()) || 'zh-CN', t,
        indicatorRows: attempt('indicator rows', () => indicatorRows(bars, volumes, index, L().readoutDigits(symbol))) || [],
      });
      const b = ensureBox();
      if (!b) return;
      render(b, rows);
      b.hidden = false;
      place(b, param.point);
      lastShown = { index, time: bar.time, symbol };
    }

    function place(b, point) {
      const host = b.parentNode;
      const mount = byId('zoltChartMount');
      const ox = mount && mount.parentNode === host ? mount.offsetLeft : 0;
      const oy = mount && mount.parentNode === host ? mount.offsetTop : 0;
      const p = L().placeBox(point.x + ox, point.y + oy, b.offsetWidth, b.offsetHeight, host.clientWidth, host.clientHeight);
      b.style.left = `${p.left}px`;
      b.style.top = `${p.top}px`;
    }

    // ---- start

    let started = false;
    function start() {
      if (started) return;
      started = true;
      load();
      refreshButton();
      global.addEventListener('zolt:chart-symbol-changed', () => { cache.clear(); hide(); });
      global.addEventListener('zolt:locale-change', hide);
      // The chart cell binds each chart it creates; a chart it rebuilt is also found by looking
      // again now and then.
      for (const ms of RECHECK_MS) setTimeout(() => bind(), ms);
      setInterval(() => bind(), RECHECK_EVERY_MS);
    }
    ZOLT.whenParsed(start);

    return Object.freeze({
      toggle, setEnabled, isEnabled: () => enabled, bind, hide, refreshButton,
      // What the box shows ({index, time, symbol}, or null while hidden) and the cache, for tests.
      shown: () => (lastShown ? { ...lastShown } : null),
      cacheSize: () => cache.size(),
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
