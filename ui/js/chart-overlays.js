// ui/js/chart-overlays.js: the eight chart floats over the plot (bar-close countdown, position P/L,
// daily range, big price, big P/L, big equity, big clock, period P/L): their elements, dragging,
// zoom and font sizes, default places and clamping to the plot, the style pickers, the refresh loop
// and the one stored record. Figures come from ZOLT.overlaysLogic; faces from ZOLT.floatFaces.
(function (root) {
  'use strict';
  root.ZOLT.define('overlays', ['overlaysLogic', 'floatFaces', 'chart', 'priceSpec', 'activity', 'drag', 'candles'], (ZOLT, global) => {
    const L = () => ZOLT.overlaysLogic;
    const F = () => ZOLT.floatFaces;
    // Members that may be absent (a pop-out document, modules that land later) are looked up here.
    const later = (name) => ZOLT[name] || null;
    const attempt = (label, fn) => ZOLT.attempt('overlays', label, fn);
    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const isPopout = () => !!doc()?.body?.classList?.contains('zolt-popout');

    const SLOW_MS = 1000;
    const FAST_MS = 200;
    const DAILY_TTL_MS = 60000;
    const PERIOD_FRESH_MS = 20000;
    const PERIOD_RETRY_MS = 3000;
    const FLASH_MS = 320;
    const FRONT_Z = 59;
    const PRIVACY_KEY = 'zolt_account_privacy_hidden';
    const MASK = '****';

    // name -> element id, visibility key, position key, kind; big floats also their font key and
    // default place (percentages, never clamped).
    const FLOATS = Object.freeze({
      countdown: { id: 'chartCountdownFloat', vis: 'countdownVisible', pos: 'countdown', kind: 'card', btn: 'btnOverlayCountdown' },
      pnl: { id: 'chartPnlFloat', vis: 'pnlVisible', pos: 'pnl', kind: 'card', btn: 'btnOverlayPnl' },
      range: { id: 'chartRangeFloat', vis: 'rangeVisible', pos: 'range', kind: 'card', btn: 'btnOverlayRange' },
      price: { id: 'chartPriceFloat', vis: 'priceVisible', pos: 'price', kind: 'big', font: 'priceFontSize', place: ['42%', '38%'], btn: 'btnOverlayPrice' },
      bigPnl: { id: 'chartBigPnlFloat', vis: 'bigPnlVisible', pos: 'bigPnl', kind: 'big', font: 'bigPnlFontSize', place: ['12%', '52%'] },
      bigEquity: { id: 'chartBigEquityFloat', vis: 'bigEquityVisible', pos: 'bigEquity', kind: 'big', font: 'bigEquityFontSize', place: ['12%', '68%'] },
      bigTime: { id: 'chartBigTimeFloat', vis: 'bigTimeVisible', pos: 'bigTime', kind: 'big', font: 'bigTimeFontSize', place: ['58%', '16%'] },
      period: { id: 'chartPeriodPnlFloat', vis: 'periodVisible', pos: 'period', kind: 'card' },
    });
    const NAMES = Object.keys(FLOATS);
    // Floats whose default place follows the layout until the user moves them.
    const PLACEABLE = new Set(['countdown', 'pnl', 'range', 'period']);

    let rec = null;                       // the floats record (version 6), always complete
    const placed = new Set();             // floats the user placed (or whose place was stored)
    const dragging = new Set();           // floats under the pointer now: no default place moves them
    let suppressed = false;
    let built = false;
    let loopTimer = null;
    let loopOn = false;
    let picker = null;                    // {which, box}
    const daily = { symbol: null, at: 0, bars: null };
    const shown = { price: null, bigPnl: null, bigEquity: null };
    const flashTimers = {};
    const period = { snap: null, fetchedAt: 0, loading: false, retry: null };

    // ---- storage

    function storage() { try { return global.localStorage || null; } catch (e) { return null; } }

    function record() {
      if (!rec) rec = attempt('read', () => L().readRecord(storage())) || L().defaults();
      return rec;
    }

    // The record goes to storage as a whole; the style keys beside it keep the chosen styles. A
    // pop-out shows the main window's floats but never writes them.
    function save() {
      if (isPopout()) return false;
      const r = record();
      const s = storage();
      if (!s) return false;
      try {
        s.setItem(L().KEY, JSON.stringify(r));
        s.setItem(L().COUNTDOWN_STYLE_KEY, r.countdown.style);
        s.setItem(L().PERIOD_STYLE_KEY, r.periodStyle);
        return true;
      } catch (e) {
        return false;
      }
    }

    function takePlacedFromRecord() {
      placed.clear();
      for (const name of PLACEABLE) {
        const p = record()[FLOATS[name].pos];
        if (p && p.left && p.top) placed.add(name);
      }
    }

    // ---- elements

    function make(tag, cls, text) {
      const n = doc().createElement(tag);
      if (cls) n.className = cls;
      if (text !== undefined) n.textContent = text;
      return n;
    }

    function ctlButton(ctl, text, title) {
      const b = make('button', `chart-ovl-btn is-${ctl}`, text);
      b.type = 'button';
      b.dataset.ctl = ctl;
      if (title) { b.title = title; b.setAttribute('aria-label', title); }
      return b;
    }

    function shell(name, extraCls) {
      const def = FLOATS[name];
      const el = make('div', `chart-float chart-ovl ${extraCls}`);
      el.id = def.id;
      el.dataset.float = name;
      el.hidden = true;
      return el;
    }

    function buildCountdown() {
      const el = shell('countdown', 'chart-ovl-countdown');
      const bar = make('div', 'chart-ovl-bar');
      bar.append(ctlButton('style', '◐', '倒计时样式'), ctlButton('zoom-out', '−', '缩小'), make('span', 'chart-ovl-zoom', '100%'),
        ctlButton('zoom-in', '+', '放大'), ctlButton('close', '×', '关闭'));
      const face = make('div');
      face.id = 'chartCountdownFace';
      F().buildCountdownFace(doc(), record().countdown.style, face);
      el.append(bar, face, cornerHandle());
      return el;
    }

    function cornerHandle() {
      const c = make('i', 'chart-ovl-corner');
      c.dataset.ctl = 'corner';
      c.title = '拖动缩放';
      return c;
    }

    const PNL_COLS = [['orders', '单数'], ['lots', '手数'], ['avg', '均价'], ['swap', '隔夜'], ['pnl', '盈亏']];

    function buildPnl() {
      const el = shell('pnl', 'chart-ovl-pnl');
      const bar = make('div', 'chart-ovl-bar');
      bar.append(make('span', 'chart-ovl-title', '持仓盈亏'), make('span', 'chart-ovl-sym', ''), ctlButton('close', '×', '关闭'));
      const grid = make('div', 'pnl-grid');
      grid.appendChild(make('span', 'pnl-h', ''));
      for (const [, label] of PNL_COLS) grid.appendChild(make('span', 'pnl-h', label));
      for (const [side, label] of [['buy', '多'], ['sell', '空']]) {
        grid.appendChild(make('span', `pnl-side is-${side}`, label));
        for (const [col] of PNL_COLS) {
          const c = make('span', 'pnl-c', '—');
          c.dataset.cell = `${side}-${col}`;
          grid.appendChild(c);
        }
      }
      const foot = make('div', 'pnl-foot');
      const net = make('span', 'pnl-net', '');
      net.dataset.cell = 'net';
      const total = make('span', 'pnl-total', '');
      total.dataset.cell = 'total';
      foot.append(make('span', 'pnl-k', '净手数'), net, make('span', 'pnl-k', '合计'), total);
      el.append(bar, grid, foot, cornerHandle());
      return el;
    }

    const RANGE_ROWS = [['open', '今开'], ['high', '最高'], ['low', '最低'], ['points', '点数'], ['amplitude', '日波幅'],
      ['avg3', '3日均幅'], ['avg7', '7日均幅'], ['avg12', '12日均幅'], ['avg30', '30日均幅']];

    function buildRange() {
      const el = shell('range', 'chart-ovl-range');
      const bar = make('div', 'chart-ovl-bar');
      bar.append(make('span', 'chart-ovl-title', '波幅统计'), ctlButton('zoom-out', '−', '缩小'), make('span', 'chart-ovl-zoom', '100%'),
        ctlButton('zoom-in', '+', '放大'), ctlButton('close', '×', '关闭'));
      const grid = make('div', 'range-grid');
      for (const [key, label] of RANGE_ROWS) {
        const v = make('span', 'range-v', '—');
        v.dataset.cell = key;
        grid.append(make('span', 'range-k', label), v);
      }
      el.append(bar, grid, cornerHandle());
      return el;
    }

    function buildBig(name, label) {
      const el = shell(name, 'chart-big-float');
      el.title = label;
      const v = make('span', 'big-value', '—');
      const h = make('i', 'chart-ovl-resize');
      h.dataset.ctl = 'resize';
      h.title = '拖动调整字号';
      el.append(v, h);
      if (name === 'bigTime') {
        const mode = ctlButton('mode', '', '平台时间 / 本地时间');
        mode.classList.add('big-mode');
        el.appendChild(mode);
      }
      return el;
    }

    function buildPeriod() {
      const el = shell('period', 'chart-ovl-period');
      const bar = make('div', 'chart-ovl-bar');
      bar.append(ctlButton('style', '◐', '周期盈亏样式'));
      const face = make('div');
      face.id = 'chartPeriodPnlFace';
      F().buildPeriodFace(doc(), record().periodStyle, face);
      el.append(bar, face, cornerHandle());
      return el;
    }

    function container() { return byId('chartContainer'); }

    // Creates the floats inside #chartContainer once (nothing when the page has none).
    function ensureDom() {
      if (built) return true;
      const box = container();
      if (!box || !doc()) return false;
      const builders = {
        countdown: buildCountdown, pnl: buildPnl, range: buildRange, price: () => buildBig('price', '大字报价'),
        bigPnl: () => buildBig('bigPnl', '账户浮动盈亏'), bigEquity: () => buildBig('bigEquity', '账户净值'),
        bigTime: () => buildBig('bigTime', '时钟'), period: buildPeriod,
      };
      for (const name of NAMES) {
        if (byId(FLOATS[name].id)) continue;
        const el = builders[name]();
        box.appendChild(el);
        bindFloat(name, el);
      }
      built = true;
      return true;
    }

    const floatEl = (name) => byId(FLOATS[name].id);
    const isShown = (name) => !!record()[FLOATS[name].vis];

    // ---- applying the record

    function zoomOf(name) {
      const r = record();
      if (name === 'countdown') return r.countdown.zoom;
      if (name === 'pnl') return r.pnlZoom;
      if (name === 'range') return r.rangeZoom;
      if (name === 'period') return r.periodZoom;
      return 1;
    }

    function setZoomValue(name, z) {
      const r = record();
      const [lo, hi] = L().ZOOM[name];
      const v = Math.round(Math.min(hi, Math.max(lo, z)) * 100) / 100;
      if (name === 'countdown') r.countdown.zoom = v;
      else if (name === 'pnl') r.pnlZoom = v;
      else if (name === 'range') r.rangeZoom = v;
      else if (name === 'period') { r.periodZoom = v; r.period.zoom = v; }
      return v;
    }

    // Sets a float's zoom keeping its on-screen top-left where it is (style offsets are scaled by
    // the element's own zoom).
    function applyZoom(name, keepPlace) {
      const el = floatEl(name);
      if (!el || !L().ZOOM[name]) return;
      const z = zoomOf(name);
      const old = parseFloat(el.style.zoom) || 1;
      if (keepPlace && old !== z && !isPercentPlaced(el)) {
        const left = parseFloat(el.style.left), top = parseFloat(el.style.top);
        if (Number.isFinite(left)) el.style.left = `${(left * old) / z}px`;
        if (Number.isFinite(top)) el.style.top = `${(top * old) / z}px`;
      }
      el.style.zoom = String(z);
      const label = el.querySelector('.chart-ovl-zoom');
      if (label) label.textContent = `${Math.round(z * 100)}%`;
    }

    function applyFont(name) {
      const def = FLOATS[name];
      const el = floatEl(name);
      if (!el || !def.font) return;
      el.style.fontSize = `${record()[def.font]}px`;
    }

    function applyColors() {
      const r = record();
      const eq = floatEl('bigEquity');
      if (eq) eq.style.setProperty('--big-color', L().normalizeColor(r.bigEquityColor));
      const t = floatEl('bigTime');
      if (t) {
        t.style.setProperty('--big-color', L().normalizeColor(r.bigTimeColor));
        const mode = t.querySelector('.big-mode');
        if (mode) mode.textContent = r.bigTimeMode === 'local' ? '本地' : '平台';
      }
    }

    const isPercentPlaced = (el) => L().isPercent(el.style.left) || L().isPercent(el.style.top);

    // Stored places go on as they are (they were checked when read); floats without one take their
    // default: a percentage for the big figures, the layout's place for the others.
    function applyPosition(name) {
      const el = floatEl(name);
      if (!el) return;
      const def = FLOATS[name];
      const p = record()[def.pos] || {};
      const left = L().position(p.left), top = L().position(p.top);
      if (left && top) {
        el.style.left = left;
        el.style.top = top;
      } else if (def.place) {
        el.style.left = def.place[0];
        el.style.top = def.place[1];
      } else if (name === 'period') {
        el.style.left = '16px';
        el.style.top = '72px';
      }
      el.style.right = 'auto';
      el.style.bottom = 'auto';
    }

    function applyVisibility() {
      for (const name of NAMES) {
        const el = floatEl(name);
        if (el) el.hidden = !isShown(name);
      }
      paintButtons();
    }

    function paintButtons() {
      for (const name of NAMES) {
        const id = FLOATS[name].btn;
        const b = id && byId(id);
        if (!b) continue;
        const on = isShown(name);
        b.classList.toggle('active', on);
        b.setAttribute('aria-pressed', on ? 'true' : 'false');
      }
    }

    function applyAll() {
      if (!ensureDom()) return;
      const r = record();
      const cf = byId('chartCountdownFace');
      if (cf && cf.dataset.style !== r.countdown.style) F().buildCountdownFace(doc(), r.countdown.style, cf);
      const pf = byId('chartPeriodPnlFace');
      if (pf && pf.dataset.style !== r.periodStyle) F().buildPeriodFace(doc(), r.periodStyle, pf);
      applyVisibility();
      for (const name of NAMES) {
        applyFont(name);
        if (L().ZOOM[name]) applyZoom(name, false);
        applyPosition(name);
      }
      applyColors();
    }

    // ---- geometry

    function zoomFactor(el) {
      const d = later('drag');
      const z = d ? d.readZoom(el) : parseFloat(el.style.zoom) || 1;
      return z > 0 ? z : 1;
    }

    // The container's box and a float's box inside it, in the container's (on-screen) pixels.
    function boxIn(el, box) {
      const r = el.getBoundingClientRect();
      const c = box.getBoundingClientRect();
      return { left: r.left - c.left, top: r.top - c.top, width: r.width, height: r.height, right: r.right - c.left, bottom: r.bottom - c.top };
    }

    const seen = (el) => !!el && !el.hidden && el.getBoundingClientRect().height > 0;

    function plotHidden() {
      const area = byId('chartArea');
      const box = container();
      if (!box || (area && (area.hidden || getComputedStyleSafe(area)?.display === 'none'))) return true;
      // A hidden ancestor (another full-page view) leaves the container without a size.
      return !(box.clientWidth >= 2 && box.clientHeight >= 2);
    }

    function getComputedStyleSafe(el) {
      try { return global.getComputedStyle(el); } catch (e) { return null; }
    }

    // Keeps one float inside the plot: soft limits from the chart cell's move limits, hard limits
    // from the container, then a last push back for any edge still outside. Percent places and
    // hidden floats are left alone.
    function clampFloat(el) {
      if (!el || suppressed || el.hidden || plotHidden() || isPercentPlaced(el)) return;
      const box = container();
      const z = zoomFactor(el) / zoomFactor(box);
      const left = parseFloat(el.style.left), top = parseFloat(el.style.top);
      if (!Number.isFinite(left) || !Number.isFinite(top)) return;
      const w = el.offsetWidth * z, h = el.offsetHeight * z;
      if (!Number.isFinite(w) || !Number.isFinite(h)) return;
      const chart = later('chart');
      const soft = chart && typeof chart.getMoveLimits === 'function' ? attempt('limits', () => chart.getMoveLimits(w, h, 2)) : null;
      const next = L().clampBox(left * z, top * z, w, h, soft, { width: box.clientWidth, height: box.clientHeight });
      if (!Number.isFinite(next.left) || !Number.isFinite(next.top)) return;
      el.style.left = `${next.left / z}px`;
      el.style.top = `${next.top / z}px`;
      pushInside(el, box, z);
    }

    function pushInside(el, box, z) {
      const b = boxIn(el, box);
      const cw = box.clientWidth, ch = box.clientHeight;
      if (![b.left, b.top, b.right, b.bottom, cw, ch, z].every(Number.isFinite) || !(parseFloat(el.style.left) >= 0)) return;
      let dx = 0, dy = 0;
      if (b.right > cw) dx = cw - b.right;
      if (b.left + dx < 0) dx = -b.left;
      if (b.bottom > ch) dy = ch - b.bottom;
      if (b.top + dy < 0) dy = -b.top;
      if (dx) el.style.left = `${parseFloat(el.style.left) + dx / z}px`;
      if (dy) el.style.top = `${parseFloat(el.style.top) + dy / z}px`;
    }

    function clampAllToPlot() {
      if (suppressed || !built) return;
      for (const name of NAMES) clampFloat(floatEl(name));
      // A period float never placed by the user moves below the range float it covers.
      const p = floatEl('period'), r = floatEl('range'), box = container();
      if (p && r && box && !placed.has('period') && seen(p) && seen(r) && !isPercentPlaced(p)) {
        const pb = boxIn(p, box), rb = boxIn(r, box);
        if (L().overlapsMuch(pb, rb) && pb.left < box.clientWidth * 0.45) {
          const z = zoomFactor(p) / zoomFactor(box);
          p.style.top = `${(rb.bottom + 10) / z}px`;
          clampFloat(p);
        }
      }
      for (const name of NAMES) {
        const el = floatEl(name);
        if (el && !el.hidden && !isPercentPlaced(el) && !plotHidden()) pushInside(el, box, zoomFactor(el) / zoomFactor(box));
      }
    }

    function setVisualPlace(el, left, top) {
      if (!Number.isFinite(left) || !Number.isFinite(top)) return;
      const z = zoomFactor(el) / zoomFactor(container());
      el.style.left = `${Math.max(0, left) / z}px`;
      el.style.top = `${Math.max(0, top) / z}px`;
    }

    const boardBottom = () => {
      const q = byId('chartQuote');
      const box = container();
      return seen(q) && box ? boxIn(q, box).bottom : null;
    };

    const usesDefault = (name) => !placed.has(name) && !dragging.has(name) && !L().position(record()[FLOATS[name].pos]?.left);

    function rightSideLeft(el) {
      const box = container();
      const chart = later('chart');
      const insets = chart && typeof chart.getPlotInsets === 'function' ? attempt('insets', () => chart.getPlotInsets()) : null;
      const right = insets && insets.right > 0 ? insets.right : 56;
      return box.clientWidth - right - 10 - el.getBoundingClientRect().width;
    }

    function applyCountdownDefaultPosition() {
      const el = floatEl('countdown');
      if (!el || el.hidden || !usesDefault('countdown') || plotHidden()) return;
      const b = boardBottom();
      setVisualPlace(el, rightSideLeft(el), b === null ? 62 : b + 10);
      clampFloat(el);
    }

    function applyPnlDefaultPosition() {
      const el = floatEl('pnl');
      if (!el || el.hidden || !usesDefault('pnl') || plotHidden()) return;
      const cd = floatEl('countdown');
      const box = container();
      let top;
      if (seen(cd)) top = boxIn(cd, box).bottom + 10;
      else { const b = boardBottom(); top = b === null ? 62 : b + 10; }
      setVisualPlace(el, rightSideLeft(el), top);
      clampFloat(el);
    }

    // Below the symbol badge, on its left edge; this layout keeps the badge at the plot's foot, so
    // where there is no room below it the float goes above it.
    function applyRangeDefaultPosition() {
      const el = floatEl('range');
      if (!el || el.hidden || !usesDefault('range') || plotHidden()) return;
      const badge = byId('chartSymbolDisplay');
      const box = container();
      if (!seen(badge)) { setVisualPlace(el, 14, 48); clampFloat(el); return; }
      const bb = boxIn(badge, box);
      const h = el.getBoundingClientRect().height;
      const chart = later('chart');
      const limits = chart && typeof chart.getMoveLimits === 'function' ? attempt('limits', () => chart.getMoveLimits(0, h, 2)) : null;
      const floor = limits ? limits.plotHeight : box.clientHeight;
      const below = bb.bottom + 10;
      setVisualPlace(el, bb.left, below + h <= floor ? below : bb.top - 10 - h);
      clampFloat(el);
    }

    function relayoutPnlIfDefault() { applyPnlDefaultPosition(); }

    function relayoutDefaults() {
      if (suppressed || !built) return;
      applyCountdownDefaultPosition();
      applyPnlDefaultPosition();
      applyRangeDefaultPosition();
      clampAllToPlot();
    }

    function relayoutSoon() {
      relayoutDefaults();
      global.setTimeout(relayoutDefaults, 80);
      global.setTimeout(relayoutDefaults, 300);
    }

    // ---- front order

    function bringFloatToFront(el) {
      if (!el) return;
      const eight = NAMES.map(floatEl).filter(Boolean);
      if (eight.includes(el)) {
        for (const other of eight) other.style.zIndex = other === el ? String(FRONT_Z) : String(FRONT_Z - 1);
        return;
      }
      const box = container() || doc()?.body;
      if (!box) return;
      const others = [...box.querySelectorAll('.chart-float, .chart-price-float')].filter((n) => n !== el && !eight.includes(n));
      const { z, reset } = L().otherFloatZ(others.map((n) => parseInt(n.style.zIndex, 10)));
      if (reset) for (const n of others) n.style.zIndex = '32';
      el.style.zIndex = String(z);
    }

    // ---- interactions

    function bindFloat(name, el) {
      el.addEventListener('pointerdown', (e) => {
        bringFloatToFront(el);
        const ctl = e.target && e.target.closest ? e.target.closest('[data-ctl]') : null;
        if (e.button !== 0) return;
        if (ctl) {
          if (ctl.dataset.ctl === 'corner') startZoomDrag(name, el, e);
          else if (ctl.dataset.ctl === 'resize') startFontDrag(name, el, e);
          return;
        }
        startDrag(name, el, e);
      });
      el.addEventListener('click', (e) => {
        const ctl = e.target && e.target.closest ? e.target.closest('[data-ctl]') : null;
        if (!ctl) return;
        e.stopPropagation();
        onControl(name, ctl, e);
      });
      el.addEventListener('contextmenu', (e) => e.stopPropagation());
      el.addEventListener('wheel', (e) => onWheel(name, e), { passive: false });
    }

    function onControl(name, ctl, e) {
      const what = ctl.dataset.ctl;
      if (what === 'close') { setVisible(name, false); return; }
      if (what === 'zoom-in' || what === 'zoom-out') {
        setZoomValue(name, zoomOf(name) + (what === 'zoom-in' ? 0.1 : -0.1));
        applyZoom(name, true);
        clampFloat(floatEl(name));
        save();
        return;
      }
      if (what === 'style') { togglePicker(name, ctl); return; }
      if (what === 'mode') { setBigTimeMode(record().bigTimeMode === 'local' ? 'market' : 'local'); return; }
      if (what === 'rail' && ctl.dataset.span) {
        const r = record();
        r.periodSpan = ctl.dataset.span;
        r.period.span = r.periodSpan;
        save();
        paintPeriod();
      }
      void e;
    }

    function onWheel(name, e) {
      const def = FLOATS[name];
      const up = e.deltaY < 0;
      if (def.font) {
        e.preventDefault();
        e.stopPropagation();
        const r = record();
        r[def.font] = Math.min(L().FONT_MAX, Math.max(L().FONT_MIN, r[def.font] + (up ? 6 : -6)));
        r[def.pos].fontSize = r[def.font];
        applyFont(name);
        clampFloat(floatEl(name));
        save();
        return;
      }
      if (name === 'pnl' || name === 'period' || name === 'range') {
        e.preventDefault();
        e.stopPropagation();
        setZoomValue(name, zoomOf(name) + (up ? 0.08 : -0.08));
        applyZoom(name, true);
        clampFloat(floatEl(name));
        save();
      }
    }

    // One pointer gesture: move(dx, dy) in viewport pixels, end() on release.
    function track(e, move, end) {
      const d = doc();
      const sx = e.clientX, sy = e.clientY;
      const onMove = (ev) => { ev.preventDefault(); move(ev.clientX - sx, ev.clientY - sy, ev); };
      const onUp = (ev) => {
        d.removeEventListener('pointermove', onMove, true);
        d.removeEventListener('pointerup', onUp, true);
        d.removeEventListener('pointercancel', onUp, true);
        end(ev);
      };
      d.addEventListener('pointermove', onMove, true);
      d.addEventListener('pointerup', onUp, true);
      d.addEventListener('pointercancel', onUp, true);
      e.preventDefault();
      e.stopPropagation();
    }

    function startDrag(name, el, e) {
      const box = container();
      if (!box) return;
      // Start from where the float is seen, in style pixels (a percent place turns into pixels).
      const z = zoomFactor(el) / zoomFactor(box);
      const b = boxIn(el, box);
      const start = { left: b.left / z, top: b.top / z };
      let moved = false;
      el.classList.add('is-dragging');
      dragging.add(name);
      track(e, (dx, dy) => {
        moved = moved || Math.abs(dx) + Math.abs(dy) > 0;
        el.style.left = `${start.left + dx / zoomFactor(el)}px`;
        el.style.top = `${start.top + dy / zoomFactor(el)}px`;
        el.style.right = 'auto';
        el.style.bottom = 'auto';
        clampFloat(el);
      }, () => {
        el.classList.remove('is-dragging');
        dragging.delete(name);
        if (!moved) return;
        clampFloat(el);
        storePosition(name, el);
        save();
      });
    }

    function storePosition(name, el) {
      const def = FLOATS[name];
      const r = record();
      const left = L().position(roundPx(el.style.left));
      const top = L().position(roundPx(el.style.top));
      if (!left || !top) return;
      r[def.pos] = { ...r[def.pos], left, top };
      if (PLACEABLE.has(name)) placed.add(name);
    }

    // "312.4px" stays a plain number of pixels; negative or odd values never reach the record.
    function roundPx(text) {
      const s = String(text || '');
      if (/%$/.test(s)) return s;
      const n = parseFloat(s);
      return Number.isFinite(n) && n >= 0 ? `${Math.round(n * 10) / 10}px` : '';
    }

    function startZoomDrag(name, el, e) {
      if (!L().ZOOM[name]) return;
      const z0 = zoomOf(name);
      track(e, (dx, dy) => {
        setZoomValue(name, z0 + (dx + dy) / 220);
        applyZoom(name, true);
      }, () => {
        clampFloat(el);
        if (!isPercentPlaced(el) && (placed.has(name) || !PLACEABLE.has(name))) storePosition(name, el);
        save();
      });
    }

    function startFontDrag(name, el, e) {
      const def = FLOATS[name];
      if (!def.font) return;
      const start = record()[def.font];
      track(e, (dx, dy) => {
        const r = record();
        r[def.font] = Math.round(Math.min(L().FONT_MAX, Math.max(L().FONT_MIN, start + (-dy) * 0.6)));
        r[def.pos].fontSize = r[def.font];
        applyFont(name);
      }, () => {
        clampFloat(el);
        save();
      });
    }

    // ---- style pickers

    function closePicker() {
      if (!picker) return;
      picker.box.remove();
      doc()?.removeEventListener('pointerdown', picker.outside, true);
      picker = null;
    }

    function togglePicker(name, anchor) {
      const which = name === 'countdown' ? 'countdown' : name === 'period' ? 'period' : null;
      if (!which) return;
      const again = picker && picker.which === which;
      closePicker();
      if (again) return;
      const r = record();
      const current = which === 'countdown' ? r.countdown.style : r.periodStyle;
      const box = F().buildPicker(doc(), which, current, (id) => { pickStyle(which, id); closePicker(); });
      box.classList.add('is-open');
      doc().body.appendChild(box);
      const outside = (ev) => {
        if (box.contains(ev.target) || anchor.contains(ev.target)) return;
        closePicker();
      };
      doc().addEventListener('pointerdown', outside, true);
      picker = { which, box, outside };
      placePicker(box, floatEl(name));
      paintPickers();
    }

    // Under the float, above it when there is no room, at least 8 px inside the window.
    function placePicker(box, el) {
      const r = el.getBoundingClientRect();
      const w = box.offsetWidth, h = box.offsetHeight;
      const vw = global.innerWidth || 1280, vh = global.innerHeight || 800;
      let top = r.bottom + 6;
      if (top + h > vh - 8) top = r.top - 6 - h;
      top = Math.max(8, Math.min(vh - 8 - h, top));
      const left = Math.max(8, Math.min(vw - 8 - w, r.left));
      box.style.left = `${left}px`;
      box.style.top = `${top}px`;
    }

    function pickStyle(which, id) {
      const r = record();
      const sid = L().styleId(id);
      if (!sid) return;
      if (which === 'countdown') {
        r.countdown.style = sid;
        F().buildCountdownFace(doc(), sid, byId('chartCountdownFace'));
        paintCountdown();
      } else {
        r.periodStyle = sid;
        r.period.style = sid;
        F().buildPeriodFace(doc(), sid, byId('chartPeriodPnlFace'));
        paintPeriod();
      }
      save();
    }

    function paintPickers() {
      if (!picker) return;
      F().paintPicker(picker.box, picker.which === 'countdown' ? countdownNow() : periodNow());
    }

    // ---- figures

    const chartCell = () => later('chart');
    const locale = () => attempt('locale', () => later('i18n')?.dateLocale()) || 'en-US';
    const privacyHidden = () => { try { return storage()?.getItem(PRIVACY_KEY) === '1'; } catch (e) { return false; } };

    function setText(el, text) { if (el && el.textContent !== text) el.textContent = text; }
    function setCls(el, cls, on) { if (el && el.classList.contains(cls) !== !!on) el.classList.toggle(cls, !!on); }

    const serverNow = () => L().serverNowMs(later('mtClock'), later('platformTime'), Date.now());

    function barOpenTime(sec, tf) {
      const c = later('candles');
      if (c && typeof c.barOpenTime === 'function') return c.barOpenTime(sec, tf);
      const mt = later('mt');
      return mt && typeof mt.barOpenTime === 'function' ? mt.barOpenTime(sec, tf) : Math.floor(sec / 60) * 60;
    }

    function countdownNow() {
      const tf = attempt('tf', () => chartCell()?.getTimeframe()) || 'M5';
      return L().countdownState(tf, serverNow(), barOpenTime);
    }

    function paintCountdown() {
      if (!isShown('countdown') && !(picker && picker.which === 'countdown')) return;
      const face = byId('chartCountdownFace');
      if (face) F().paintCountdown(face, countdownNow());
    }

    function paintPnl() {
      const el = floatEl('pnl');
      if (!el || !isShown('pnl')) return;
      const chart = chartCell();
      const symbol = String(attempt('symbol', () => chart?.getSymbol()) || '');
      const list = attempt('positions', () => later('positions')?.getAll()) || [];
      const agg = L().aggregatePnl(list, symbol);
      const loc = locale();
      const terms = later('priceSpec');
      const firstAvg = agg.buy.avg ?? agg.sell.avg;
      const digits = firstAvg !== null && terms ? terms.priceDigits(symbol, firstAvg) : 1;
      const cell = (k) => el.querySelector(`[data-cell="${k}"]`);
      setText(el.querySelector('.chart-ovl-sym'), symbol.toUpperCase());
      for (const side of ['buy', 'sell']) {
        const s = agg[side];
        setText(cell(`${side}-orders`), String(s.orders));
        setText(cell(`${side}-lots`), L().formatFixed(s.lots, 2, loc));
        setText(cell(`${side}-avg`), s.orders && s.avg !== null ? L().formatFixed(s.avg, digits, loc) : '—');
        setText(cell(`${side}-swap`), L().formatFixed(s.swap, 2, loc));
        const p = L().signed(s.pnl, 2, loc);
        const pc = cell(`${side}-pnl`);
        setText(pc, p.text);
        setCls(pc, 'is-pos', p.cls === 'is-pos');
        setCls(pc, 'is-neg', p.cls === 'is-neg');
      }
      const net = L().signed(agg.netLots, 2, loc);
      setText(cell('net'), net.text);
      const t = L().signed(agg.total, 2, loc);
      const tc = cell('total');
      setText(tc, t.text);
      setCls(tc, 'is-pos', t.cls === 'is-pos');
      setCls(tc, 'is-neg', t.cls === 'is-neg');
    }

    // Daily bars for the range float: one request per symbol a minute (stamped before it is sent,
    // so no second one starts meanwhile); the bars of the last good answer stay until then.
    function requestDaily(symbol) {
      const now = Date.now();
      if (daily.symbol === symbol && now - daily.at < DAILY_TTL_MS) return;
      if (daily.symbol !== symbol) daily.bars = null;
      daily.symbol = symbol;
      daily.at = now;
      const mt = later('mt');
      if (!mt || typeof mt.getRateOne !== 'function' || typeof mt.ratesToCandles !== 'function' || !mt.isConnected()) return;
      Promise.resolve(attempt('daily bars', () => mt.getRateOne(symbol, 'D1', 40))).then((reply) => {
        if (daily.symbol !== symbol || !reply || reply.ok === false) return;
        const mapped = mt.ratesToCandles(reply.data, 'D1');
        if (mapped && mapped.candles && mapped.candles.length) {
          daily.bars = mapped.candles;
          paintRange();
        }
      }, () => { /* the chart's own bars stand in */ });
    }

    function rangeNow() {
      const chart = chartCell();
      const symbol = String(attempt('symbol', () => chart?.getSymbol()) || '');
      if (!symbol) return null;
      requestDaily(symbol);
      const candles = attempt('candles', () => chart.getCandles()) || [];
      const chartDaily = L().aggregateDaily(candles);
      const bars = daily.symbol === symbol && daily.bars ? daily.bars : chartDaily;
      const bid = Number(attempt('bid', () => chart.getBid())) || 0;
      const ask = Number(attempt('ask', () => chart.getAsk())) || 0;
      let live = bid > 0 && ask > 0 ? (bid + ask) / 2 : Number(attempt('last', () => chart.getLastPrice())) || 0;
      if (!(live > 0) && bars.length) live = bars[bars.length - 1].close;
      const todayKey = L().dayKey(Math.floor(serverNow() / 1000));
      const rows = L().liveDaily(bars, live, todayKey, chartDaily);
      const terms = ZOLT.priceSpec;
      const st = L().rangeStats(rows, (d) => terms.priceDiffToPips(d, symbol));
      return st ? { ...st, symbol, digits: terms.priceDigits(symbol, st.open) } : null;
    }

    function paintRange() {
      const el = floatEl('range');
      if (!el || !isShown('range')) return;
      const st = rangeNow();
      const cell = (k) => el.querySelector(`[data-cell="${k}"]`);
      const loc = locale();
      const price = (v) => (st ? L().formatFixed(v, st.digits, loc) : '—');
      setText(cell('open'), price(st && st.open));
      setText(cell('high'), price(st && st.high));
      setText(cell('low'), price(st && st.low));
      for (const k of ['points', 'amplitude']) {
        const s = st ? L().signed(st[k], 1, loc) : { text: '—', cls: '' };
        setText(cell(k), s.text);
        setCls(cell(k), 'is-pos', s.cls === 'is-pos');
        setCls(cell(k), 'is-neg', s.cls === 'is-neg');
      }
      for (const n of L().AVERAGE_SPANS) {
        const v = st ? st.averages[n] : null;
        setText(cell(`avg${n}`), v === null ? '—' : L().formatFixed(v, 1, loc));
      }
    }

    function flash(name, el, dir) {
      setCls(el, 'is-up', dir > 0);
      setCls(el, 'is-down', dir < 0);
      if (!dir) return;
      el.classList.add('is-flash');
      global.clearTimeout(flashTimers[name]);
      flashTimers[name] = global.setTimeout(() => el.classList.remove('is-flash'), FLASH_MS);
    }

    const finite = (v) => v !== null && v !== undefined && v !== '' && Number.isFinite(Number(v));

    function updatePrice(mid, symbol) {
      const el = floatEl('price');
      if (!el || !isShown('price')) return;
      const chart = chartCell();
      const sym = String(symbol || attempt('symbol', () => chart?.getSymbol()) || '');
      let v = Number(mid);
      if (!(v > 0)) v = Number(attempt('last', () => chart?.getLastPrice())) || 0;
      if (!(v > 0)) {
        const b = Number(attempt('bid', () => chart?.getBid())) || 0, a = Number(attempt('ask', () => chart?.getAsk())) || 0;
        v = b > 0 && a > 0 ? (b + a) / 2 : 0;
      }
      const value = el.querySelector('.big-value');
      if (!(v > 0)) { setText(value, '—'); return; }
      const d = sym ? ZOLT.priceSpec.priceDigits(sym, v) : 2;
      const text = L().formatFixed(v, Number.isFinite(d) ? d : 2, locale());
      const prev = shown.price;
      shown.price = v;
      if (value.textContent === text) return;
      setText(value, text);
      if (prev !== null) flash('price', el, v > prev ? 1 : v < prev ? -1 : 0);
    }

    function readNavNumber(id) {
      const t = byId(id)?.textContent || '';
      const n = parseFloat(t.replace(/[^0-9.\-]/g, ''));
      return Number.isFinite(n) ? n : null;
    }

    function accountFigure(given, field, navId) {
      if (finite(given)) return Number(given);
      const pos = later('positions');
      const snap = pos && typeof pos.getAccountSnapshot === 'function' ? attempt('snapshot', () => pos.getAccountSnapshot()) : null;
      if (snap && finite(snap[field])) return Number(snap[field]);
      if (field === 'profit' && pos && typeof pos.getAll === 'function') {
        const rows = attempt('positions', () => pos.getAll()) || [];
        if (rows.length) return rows.reduce((s, r) => s + (finite(r.profit) ? Number(r.profit) : 0), 0);
      }
      return readNavNumber(navId);
    }

    // Account-wide floating P/L, never per symbol.
    function updateBigPnl(value) {
      const el = floatEl('bigPnl');
      if (!el || !isShown('bigPnl')) return;
      const v = accountFigure(value, 'profit', 'navFloatingPnl');
      const out = el.querySelector('.big-value');
      if (privacyHidden()) { setText(out, MASK); return; }
      if (v === null) { setText(out, '—'); return; }
      const s = L().signed(v, 2, locale());
      setCls(el, 'is-pos', s.cls === 'is-pos');
      setCls(el, 'is-neg', s.cls === 'is-neg');
      const prev = shown.bigPnl;
      shown.bigPnl = v;
      if (out.textContent === s.text) return;
      setText(out, s.text);
      if (prev !== null) flash('bigPnl', el, v > prev ? 1 : v < prev ? -1 : 0);
    }

    function updateBigEquity(value) {
      const el = floatEl('bigEquity');
      if (!el || !isShown('bigEquity')) return;
      const v = accountFigure(value, 'equity', 'navEquity');
      const out = el.querySelector('.big-value');
      if (privacyHidden()) { setText(out, MASK); return; }
      if (v === null) { setText(out, '—'); return; }
      const text = L().formatFixed(v, 2, locale());
      const prev = shown.bigEquity;
      shown.bigEquity = v;
      if (out.textContent === text) return;
      setText(out, text);
      if (prev !== null) flash('bigEquity', el, v > prev ? 1 : v < prev ? -1 : 0);
    }

    const pad2 = (n) => String(n).padStart(2, '0');

    // "market" reads the server's wall clock (UTC fields); "local" the machine's own.
    function updateBigTime() {
      const el = floatEl('bigTime');
      if (!el || !isShown('bigTime')) return;
      const out = el.querySelector('.big-value');
      if (record().bigTimeMode === 'local') {
        const d = new Date();
        setText(out, `${pad2(d.getHours())}:${pad2(d.getMinutes())}:${pad2(d.getSeconds())}`);
        return;
      }
      const ms = L().serverNowMs(later('mtClock'), later('platformTime'), NaN);
      if (!Number.isFinite(ms)) { setText(out, '—'); return; }
      const d = new Date(ms);
      setText(out, `${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}:${pad2(d.getUTCSeconds())}`);
    }

    function syncFromAccountSummary(detail) {
      const d = detail && typeof detail === 'object' ? detail : {};
      updateBigPnl(d.totalProfit);
      updateBigEquity(d.equity);
    }

    // ---- period P/L

    function readPeriodSnapshot() {
      const stats = later('stats');
      const s = stats && typeof stats.periodSnapshot === 'function' ? attempt('period snapshot', () => stats.periodSnapshot()) : null;
      if (s && s.ready === true) period.snap = s;
    }

    const periodNow = () => L().periodDisplay(period.snap, record().periodSpan);

    function paintPeriod() {
      const face = byId('chartPeriodPnlFace');
      if (face) F().paintPeriod(face, periodNow());
      if (picker && picker.which === 'period') paintPickers();
    }

    function refreshPeriod(force) {
      if (!isShown('period')) return;
      const stats = later('stats');
      if (!stats) { paintPeriod(); return; }
      if (!force && Date.now() - period.fetchedAt < PERIOD_FRESH_MS) { readPeriodSnapshot(); paintPeriod(); return; }
      if (period.loading) return;
      period.loading = true;
      period.fetchedAt = Date.now();
      const done = () => {
        period.loading = false;
        readPeriodSnapshot();
        paintPeriod();
        if (!period.snap && !period.retry) {
          period.retry = global.setTimeout(() => { period.retry = null; refreshPeriod(true); }, PERIOD_RETRY_MS);
        }
      };
      Promise.resolve(attempt('period load', () => stats.load(!!force))).then(done, done);
    }

    // ---- visibility

    function setVisible(name, on) {
      if (!ensureDom()) { record()[FLOATS[name].vis] = !!on; save(); return; }
      const r = record();
      const was = r[FLOATS[name].vis];
      r[FLOATS[name].vis] = !!on;
      const el = floatEl(name);
      if (el) el.hidden = !on;
      if (on && !was && name === 'period' && !L().position(r.period.left)) applyPosition('period');
      paintButtons();
      if (on) {
        refreshOne(name);
        if (name === 'countdown') { applyCountdownDefaultPosition(); applyPnlDefaultPosition(); }
        else if (name === 'pnl') applyPnlDefaultPosition();
        else if (name === 'range') applyRangeDefaultPosition();
        clampFloat(el);
        if (name === 'period') clampAllToPlot();
      } else if (name === 'countdown') {
        applyPnlDefaultPosition();
      }
      save();
      restartLoop();
    }

    function refreshOne(name) {
      if (name === 'countdown') paintCountdown();
      else if (name === 'pnl') paintPnl();
      else if (name === 'range') paintRange();
      else if (name === 'price') updatePrice();
      else if (name === 'bigPnl') updateBigPnl();
      else if (name === 'bigEquity') updateBigEquity();
      else if (name === 'bigTime') updateBigTime();
      else if (name === 'period') refreshPeriod(false);
    }

    function refresh() {
      if (!ensureDom()) return;
      for (const name of NAMES) if (isShown(name)) attempt(name, () => refreshOne(name));
      if (picker) attempt('pickers', paintPickers);
    }

    function setBigTimeMode(mode) {
      record().bigTimeMode = mode === 'local' ? 'local' : 'market';
      applyColors();
      if (isShown('bigTime')) { updateBigTime(); save(); } else setVisible('bigTime', true);
    }

    // ---- the refresh loop

    const fastWanted = () => isShown('bigPnl') || isShown('bigEquity') || isShown('bigTime');

    function tick() {
      loopTimer = null;
      if (!loopOn) return;
      refresh();
      loopTimer = global.setTimeout(tick, fastWanted() ? FAST_MS : SLOW_MS);
    }

    function startLoop() {
      loopOn = true;
      if (loopTimer) global.clearTimeout(loopTimer);
      loopTimer = global.setTimeout(tick, fastWanted() ? FAST_MS : SLOW_MS);
    }

    function stopLoop() {
      loopOn = false;
      if (loopTimer) global.clearTimeout(loopTimer);
      loopTimer = null;
    }

    function restartLoop() { if (loopOn) startLoop(); }

    // ---- record in and out

    function reloadFromStorage() {
      rec = attempt('read', () => L().readRecord(storage())) || L().defaults();
      takePlacedFromRecord();
      applyAll();
      refresh();
      relayoutDefaults();
      restartLoop();
    }

    function restorePositions() {
      const fresh = attempt('read', () => L().readRecord(storage()));
      if (fresh) for (const name of NAMES) record()[FLOATS[name].pos] = { ...record()[FLOATS[name].pos], left: fresh[FLOATS[name].pos].left, top: fresh[FLOATS[name].pos].top };
      takePlacedFromRecord();
      for (const name of NAMES) applyPosition(name);
      relayoutDefaults();
    }

    // A complete version-6 record of what is shown: the stored one, else the present state with the
    // places the user gave the floats read from their elements.
    function snapshotRecord() {
      const got = attempt('read', () => L().readRecordFrom(storage()));
      if (got && got.source === L().KEY) return got.record;
      const copy = JSON.parse(JSON.stringify(record()));
      for (const name of NAMES) {
        const el = floatEl(name);
        if (!el || (PLACEABLE.has(name) && !placed.has(name))) continue;
        const left = L().position(roundPx(el.style.left)), top = L().position(roundPx(el.style.top));
        if (left && top) copy[FLOATS[name].pos] = { ...copy[FLOATS[name].pos], left, top };
      }
      return L().normalizeRecord(copy, null);
    }

    function setSuppressClamp(on) { suppressed = !!on; }

    // ---- start

    function dropDaily() { daily.symbol = null; daily.at = 0; daily.bars = null; }

    function start() {
      if (!ensureDom()) return;
      takePlacedFromRecord();
      applyAll();
      refresh();
      clampAllToPlot();
      relayoutSoon();
      const on = (name, fn) => global.addEventListener(name, (e) => attempt(name, () => fn(e && e.detail)));
      on('resize', () => relayoutDefaults());
      // The plot also changes size without the window (tiles, side panels): one relayout a frame.
      if (typeof global.ResizeObserver === 'function') {
        let queued = false;
        const frame = global.requestAnimationFrame || ((fn) => global.setTimeout(fn, 16));
        attempt('observe', () => new global.ResizeObserver(() => {
          if (queued) return;
          queued = true;
          frame(() => { queued = false; attempt('relayout', relayoutDefaults); });
        }).observe(container()));
      }
      on('zolt:account-summary', (d) => syncFromAccountSummary(d));
      on('zolt:push-position', () => { updateBigPnl(); updateBigEquity(); });
      on('zolt:push-quote', () => { if (isShown('bigPnl') || isShown('bigEquity')) { updateBigPnl(); updateBigEquity(); } });
      on('zolt:stats-updated', () => { readPeriodSnapshot(); if (isShown('period')) paintPeriod(); });
      on('zolt:trade-exit', () => refreshPeriod(true));
      on('zolt:mt-login', () => { period.snap = null; period.fetchedAt = 0; refreshPeriod(true); });
      on('zolt:chart-ready', () => { dropDaily(); refresh(); relayoutSoon(); });
      on('zolt:chart-symbol-changed', () => { dropDaily(); shown.price = null; refresh(); });
      on('zolt:locale-change', () => refresh());
      const activity = later('activity');
      if (activity) {
        activity.register('chartOverlays', { views: ['chart'], onActivate: () => { refresh(); startLoop(); }, onDeactivate: stopLoop });
        if (activity.getActive() === 'chart') startLoop();
      } else {
        startLoop();
      }
    }

    ZOLT.whenParsed(() => attempt('start', start));

    const toggle = (name) => () => setVisible(name, !isShown(name));
    const setter = (name) => (on) => setVisible(name, !!on);
    const getter = (name) => () => isShown(name);

    return Object.freeze({
      toggleCountdown: toggle('countdown'), togglePnl: toggle('pnl'), toggleRange: toggle('range'), togglePrice: toggle('price'),
      toggleBigPnl: toggle('bigPnl'), toggleBigEquity: toggle('bigEquity'),
      setCountdownVisible: setter('countdown'), setPnlVisible: setter('pnl'), setRangeVisible: setter('range'),
      setPriceVisible: setter('price'), setBigPnlVisible: setter('bigPnl'), setBigEquityVisible: setter('bigEquity'),
      setBigTimeVisible: setter('bigTime'), setPeriodPnlVisible: setter('period'), setBigTimeMode,
      isCountdownVisible: getter('countdown'), isPnlVisible: getter('pnl'), isRangeVisible: getter('range'),
      isPriceVisible: getter('price'), isBigPnlVisible: getter('bigPnl'), isBigEquityVisible: getter('bigEquity'),
      isBigTimeVisible: getter('bigTime'), isPeriodPnlVisible: getter('period'), getBigTimeMode: () => record().bigTimeMode,
      // The live feed asks whether an account-wide figure is on show before refreshing the summary.
      isBigFloatVisible: () => isShown('bigPnl') || isShown('bigEquity'),
      updatePrice, updateBigPnl, updateBigEquity, updateBigTime, syncFromAccountSummary, refresh,
      clampAllToPlot, relayoutPnlIfDefault, relayoutDefaults, applyPnlDefaultPosition, applyCountdownDefaultPosition,
      applyRangeDefaultPosition, bringFloatToFront, setSuppressClamp, restorePositions, reloadFromStorage, snapshotRecord,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
