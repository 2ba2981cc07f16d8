// ui/js/chart/chart-overlays.js: ZOLT.overlays, the eight chart floats over the plot (bar-close
// countdown, position P/L, daily range, big price, big P/L, big equity, big clock, period P/L):
// their showing, dragging, zoom and font sizes, default places and clamping to the plot, the style
// pickers, the refresh loop and the one stored record. What each float holds (its element and its
// figures) is ZOLT.floatFigures'; record logic from ZOLT.overlaysLogic; faces from ZOLT.floatFaces.
(function (root) {
  'use strict';
  root.ZOLT.define('overlays', ['overlaysLogic', 'floatFaces', 'floatFigures', 'chart', 'activity', 'drag', 'firstPaint'], (ZOLT, global) => {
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
    const FRONT_Z = 59;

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

    function container() { return byId('chartContainer'); }

    // Creates the floats inside #chartContainer once (nothing when the page has none).
    function ensureDom() {
      if (built) return true;
      const box = container();
      if (!box || !doc()) return false;
      for (const name of NAMES) {
        if (byId(FLOATS[name].id)) continue;
        const el = G().build(name);
        box.appendChild(el);
        bindFloat(name, el);
      }
      built = true;
      return true;
    }

    const floatEl = (name) => byId(FLOATS[name].id);
    const isShown = (name) => !!record()[FLOATS[name].vis];

    // ---- what the floats hold (ZOLT.floatFigures, handed these floats at its first use)

    let figuresAttached = false;
    function G() {
      if (!figuresAttached) {
        ZOLT.floatFigures.attach(Object.freeze({
          floats: FLOATS, record, floatEl, isShown, storage,
          pickerOn: (which) => !!(picker && picker.which === which), paintPickers,
        }));
        figuresAttached = true;
      }
      return ZOLT.floatFigures;
    }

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

    // What the clamp needs of a float, read before any float moves: one layout for all of them.
    function measureFloat(el, name, box, cbox) {
      const f = { name, el, shown: !el.hidden, percent: isPercentPlaced(el), left: parseFloat(el.style.left), top: parseFloat(el.style.top),
        z: 1, w: NaN, h: NaN, soft: null, box: { left: NaN, top: NaN, width: 0, height: 0 }, scale: 1 };
      if (!f.shown) return f;
      f.z = zoomFactor(el) / zoomFactor(box);
      const r = el.getBoundingClientRect();
      f.box = { left: r.left - cbox.left, top: r.top - cbox.top, width: r.width, height: r.height };
      const ow = el.offsetWidth, oh = el.offsetHeight;
      f.w = ow * f.z;
      f.h = oh * f.z;
      // Bounding boxes of zoomed elements come in viewport pixels on some engines and in the
      // element's own on others; its own box tells which, and so how far a style pixel moves it.
      const full = zoomFactor(el);
      f.scale = full !== 1 && ow > 0 && Math.abs(r.width - ow) < Math.abs(r.width - ow * full) ? 1 : f.z;
      if (!f.percent && Number.isFinite(f.w) && Number.isFinite(f.h)) {
        const chart = later('chart');
        f.soft = chart && typeof chart.getMoveLimits === 'function' ? attempt('limits', () => chart.getMoveLimits(f.w, f.h, 2)) || null : null;
      }
      return f;
    }

    function writePlace(f, was) {
      if (f.left !== was.left && Number.isFinite(f.left)) f.el.style.left = `${f.left}px`;
      if (f.top !== was.top && Number.isFinite(f.top)) f.el.style.top = `${f.top}px`;
    }

    // Keeps one float inside the plot (see the logic's clampFloat). Percent places and hidden
    // floats are left alone.
    function clampFloat(el) {
      if (!el || suppressed || el.hidden || plotHidden() || isPercentPlaced(el)) return;
      const box = container();
      const f = measureFloat(el, '', box, box.getBoundingClientRect());
      writePlace(L().clampFloat(f, { width: box.clientWidth, height: box.clientHeight }), f);
    }

    function clampAllToPlot() {
      if (suppressed || !built || plotHidden()) return;
      const box = container();
      const cbox = box.getBoundingClientRect();
      const plot = { width: box.clientWidth, height: box.clientHeight };
      const floats = [];
      for (const name of NAMES) {
        const el = floatEl(name);
        if (el) floats.push(measureFloat(el, name, box, cbox));
      }
      // A period float never placed by the user moves below the range float it covers.
      const lift = placed.has('period') ? null : { float: 'period', below: 'range' };
      L().clampFloats(plot, floats, lift).forEach((f, i) => writePlace(f, floats[i]));
    }

    // The default places are laid out again as the chart's axes move (every quote may): a place
    // that has not changed is not written again, as each write costs the float a repaint.
    function setPx(el, prop, text) {
      if (el.style[prop] !== text) el.style[prop] = text;
    }

    function setVisualPlace(el, left, top) {
      if (!Number.isFinite(left) || !Number.isFinite(top)) return;
      const z = zoomFactor(el) / zoomFactor(container());
      setPx(el, 'left', `${Math.max(0, left) / z}px`);
      setPx(el, 'top', `${Math.max(0, top) / z}px`);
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
        G().paintPeriod();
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
        G().paintCountdown();
      } else {
        r.periodStyle = sid;
        r.period.style = sid;
        F().buildPeriodFace(doc(), sid, byId('chartPeriodPnlFace'));
        G().paintPeriod();
      }
      save();
    }

    function paintPickers() {
      if (!picker) return;
      F().paintPicker(picker.box, picker.which === 'countdown' ? G().countdownNow() : G().periodNow());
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
        G().refreshOne(name);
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

    function refresh() {
      if (!ensureDom()) return;
      for (const name of NAMES) if (isShown(name)) attempt(name, () => G().refreshOne(name));
      if (picker) attempt('pickers', paintPickers);
    }

    function setBigTimeMode(mode) {
      record().bigTimeMode = mode === 'local' ? 'local' : 'market';
      applyColors();
      if (isShown('bigTime')) { G().updateBigTime(); save(); } else setVisible('bigTime', true);
    }

    // ---- the refresh loop

    const fastWanted = () => isShown('bigPnl') || isShown('bigEquity') || isShown('bigTime');
    // On the trade server's seconds, which the countdown counts and the status bar's clock shows.
    // Ticked on the local seconds, the countdown could show a server second up to a second after
    // the clock did; on the server's, both turn together, in one frame (the clock's round ticks on
    // them too, and a reply that brings the server's time turns the clock's second there).
    const nextTickMs = () => ZOLT.untilBeat(fastWanted() ? FAST_MS : SLOW_MS, G().serverNow());

    function tick() {
      loopTimer = null;
      if (!loopOn) return;
      refresh();
      loopTimer = global.setTimeout(tick, nextTickMs());
    }

    function startLoop() {
      loopOn = true;
      if (loopTimer) global.clearTimeout(loopTimer);
      loopTimer = global.setTimeout(tick, nextTickMs());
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

    function start() {
      if (!ensureDom()) return;
      takePlacedFromRecord();
      applyAll();
      refresh();
      // The places the floats were given stand for the first paint; the clamp and the default
      // places measure the plot after it, not at the document's start.
      ZOLT.firstPaint.after(() => attempt('relayout', relayoutSoon));
      const frame = global.requestAnimationFrame || ((fn) => global.setTimeout(fn, 16));
      const on = (name, fn) => global.addEventListener(name, (e) => attempt(name, () => fn(e && e.detail)));
      on('resize', () => relayoutDefaults());
      // The plot also changes size without the window (tiles, side panels): one relayout a frame.
      if (typeof global.ResizeObserver === 'function') {
        let queued = false;
        attempt('observe', () => new global.ResizeObserver(() => {
          if (queued) return;
          queued = true;
          frame(() => { queued = false; attempt('relayout', relayoutDefaults); });
        }).observe(container()));
      }
      on('zolt:account-summary', (d) => G().syncFromAccountSummary(d));
      on('zolt:push-position', () => { G().updateBigPnl(); G().updateBigEquity(); });
      on('zolt:push-quote', () => { if (isShown('bigPnl') || isShown('bigEquity')) { G().updateBigPnl(); G().updateBigEquity(); } });
      on('zolt:stats-updated', () => { G().readPeriodSnapshot(); if (isShown('period')) G().paintPeriod(); });
      on('zolt:trade-exit', () => G().refreshPeriod(true));
      on('zolt:mt-login', () => { G().dropPeriod(); G().refreshPeriod(true); });
      on('zolt:chart-ready', () => { G().dropDaily(); refresh(); relayoutSoon(); });
      on('zolt:chart-symbol-changed', () => { G().dropDaily(); G().dropShownPrice(); refresh(); });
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

    // The figures other modules hand in (a quote's mid, the account summary's values).
    const updatePrice = (mid, symbol) => G().updatePrice(mid, symbol);
    const updateBigPnl = (value) => G().updateBigPnl(value);
    const updateBigEquity = (value) => G().updateBigEquity(value);
    const updateBigTime = () => G().updateBigTime();
    const syncFromAccountSummary = (detail) => G().syncFromAccountSummary(detail);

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
