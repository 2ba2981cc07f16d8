// ui/js/chart/chart-scroll-text.js: ZOLT.scrollText, the toolbar's "A" menu (text marks or the scrolling
// band) and the scrolling band itself: a line of large text running endlessly across the chart,
// moved by dragging, sized by the wheel or its corner, coloured from a popover. Its stored state and
// geometry rules are ZOLT.readoutsLogic's.
(function (root) {
  'use strict';
  root.ZOLT.define('scrollText', ['chart', 'readoutsLogic', 'chartToolbarLogic'], (ZOLT, global) => {
    const STORE_KEY = 'zolt_chart_scroll_v1';
    const BUTTON_ID = 'btnToolAnnotate';
    const MENU_ID = 'chartAnnotateMenu';
    const PANEL_ID = 'chartScrollPanel';
    const BAND_ID = 'chartScrollBand';
    const POP_ID = 'chartScrollStylePop';
    const COLORS = Object.freeze(['#f5e6c8', '#ffffff', '#ff4d4f', '#3ddc97', '#7ec8ff']);
    const EDGE = 8;

    const L = () => ZOLT.readoutsLogic;
    const attempt = (label, fn) => ZOLT.attempt('scroll-text', label, fn);
    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const isPopout = () => !!doc()?.body?.classList?.contains('zolt-popout');
    const container = () => byId('chartContainer');

    let state = { ...L().SCROLL_DEFAULTS };
    let shown = false;

    function make(tag, cls, text) {
      const el = doc().createElement(tag);
      if (cls) el.className = cls;
      if (text !== undefined) el.textContent = text;
      return el;
    }

    // ---- state

    function storage() { try { return global.localStorage || null; } catch (e) { return null; } }
    function load() {
      let raw = null;
      try { raw = JSON.parse(storage()?.getItem(STORE_KEY) || 'null'); } catch (e) { raw = null; }
      state = L().readScrollState(raw);
    }
    // The fractions are read back from the band while it is shown, so a drag or a resized window
    // is what gets kept.
    function save() {
      const band = byId(BAND_ID);
      const box = container();
      if (shown && band && box && box.clientWidth > 0) {
        Object.assign(state, L().bandFractions({ left: band.offsetLeft, top: band.offsetTop, width: band.offsetWidth }, box.clientWidth, box.clientHeight));
      }
      state.on = shown;
      state = L().readScrollState(state);
      if (isPopout()) return;
      try { storage()?.setItem(STORE_KEY, JSON.stringify(state)); } catch (e) { /* memory only */ }
    }

    // ---- the menu

    function paintButton() {
      const b = byId(BUTTON_ID);
      const panel = byId(PANEL_ID);
      if (b) b.classList.toggle('is-scroll-on', shown || !!(panel && !panel.hidden));
      const entry = byId(MENU_ID)?.querySelector('[data-entry="scroll"]');
      if (entry) entry.classList.toggle('active', shown);
    }

    // Under the button, kept EDGE px inside the window.
    function placeUnderButton(el) {
      const b = byId(BUTTON_ID);
      if (!b) return;
      const r = b.getBoundingClientRect();
      const w = el.offsetWidth, h = el.offsetHeight;
      const vw = global.innerWidth || 1024, vh = global.innerHeight || 768;
      el.style.left = `${Math.round(Math.max(EDGE, Math.min(r.left, vw - w - EDGE)))}px`;
      el.style.top = `${Math.round(Math.max(EDGE, Math.min(r.bottom + 4, vh - h - EDGE)))}px`;
    }

    function ensureMenu() {
      let m = byId(MENU_ID);
      if (m) return m;
      m = make('div', 'chart-menu chart-annotate-menu');
      m.id = MENU_ID;
      m.hidden = true;
      for (const [entry, text] of [['label', '文字标注'], ['scroll', '滚动大字']]) {
        const b = make('button', 'chart-annotate-option', text);
        b.type = 'button';
        b.dataset.entry = entry;
        m.appendChild(b);
      }
      m.addEventListener('click', (e) => {
        const b = e.target.closest('[data-entry]');
        if (!b) return;
        closeMenu();
        if (b.dataset.entry === 'label') startLabels();
        else openPanel();
      });
      doc().body.appendChild(m);
      return m;
    }

    function startLabels() {
      if (attempt('tiled', () => ZOLT.chartTile && ZOLT.chartTile.isTiled())) {
        ZOLT.chart.showToast(ZOLT.chartToolbarLogic.TILE_TEXT);
        return;
      }
      ZOLT.chart.startAnnotate();
    }

    function toggleMenu() {
      const m = ensureMenu();
      if (!m.hidden) { closeMenu(); return false; }
      closePanel();
      m.hidden = false;
      paintButton();
      placeUnderButton(m);
      return true;
    }
    function closeMenu() {
      const m = byId(MENU_ID);
      if (m) m.hidden = true;
    }

    // ---- the panel

    function ensurePanel() {
      let p = byId(PANEL_ID);
      if (p) return p;
      p = make('div', 'chart-scroll-panel');
      p.id = PANEL_ID;
      p.hidden = true;
      const head = make('div', 'csp-head', '滚动大字');
      const textRow = make('label', 'csp-row');
      textRow.append(make('span', 'csp-label', '文字'));
      const input = make('input', 'csp-text');
      input.type = 'text';
      input.maxLength = 80;
      input.placeholder = '输入要滚动的文字';
      input.dataset.field = 'text';
      textRow.append(input);
      const speedRow = make('label', 'csp-row');
      speedRow.append(make('span', 'csp-label', '速度'), make('span', 'csp-end', '慢'));
      const speed = make('input', 'csp-speed');
      speed.type = 'range';
      speed.min = '4';
      speed.max = '28';
      speed.step = '1';
      speed.dataset.field = 'speed';
      speedRow.append(speed, make('span', 'csp-end', '快'));
      const go = make('button', 'csp-go', '放到图表');
      go.type = 'button';
      const hint = make('div', 'csp-hint', '鼠标放在字带上滚动滚轮即可放大缩小，也可以拖动位置。');
      p.append(head, textRow, speedRow, go, hint);
      input.addEventListener('input', () => {
        state.text = Array.from(input.value).slice(0, 80).join('');
        applyBand();
        save();
      });
      speed.addEventListener('input', () => {
        state.speed = Number(speed.value);
        applyBand();
        save();
      });
      go.addEventListener('click', () => {
        state.text = Array.from(input.value).slice(0, 80).join('');
        showBand();
        closePanel();
      });
      doc().body.appendChild(p);
      return p;
    }

    function openPanel() {
      const p = ensurePanel();
      p.querySelector('[data-field="text"]').value = state.text;
      p.querySelector('[data-field="speed"]').value = String(state.speed);
      p.hidden = false;
      placeUnderButton(p);
      paintButton();
      attempt('focus', () => p.querySelector('[data-field="text"]').focus());
    }
    function closePanel() {
      const p = byId(PANEL_ID);
      if (p) p.hidden = true;
      paintButton();
    }

    // ---- the band

    function ensureBand() {
      let band = byId(BAND_ID);
      if (band) return band;
      const box = container();
      if (!box) return null;
      band = make('div', 'chart-scroll-band');
      band.id = BAND_ID;
      band.hidden = true;
      const viewport = make('div', 'csb-viewport');
      const track = make('div', 'csb-track');
      track.append(make('span', 'csb-text'), make('span', 'csb-text'));
      viewport.append(track);
      const styleBtn = make('button', 'csb-btn csb-style', 'Aa');
      styleBtn.type = 'button';
      styleBtn.title = '样式';
      const close = make('button', 'csb-btn csb-close', '×');
      close.type = 'button';
      close.title = '关闭';
      const corner = make('div', 'csb-corner');
      band.append(viewport, styleBtn, close, corner);
      box.appendChild(band);
      styleBtn.addEventListener('click', (e) => { e.stopPropagation(); togglePopover(); });
      close.addEventListener('click', (e) => { e.stopPropagation(); hideBand(); });
      bindDrag(band, corner);
      band.addEventListener('wheel', (e) => {
        e.preventDefault();
        state.size = L().wheelSize(state.size, e.deltaY);
        applyBand();
        save();
      }, { passive: false });
      return band;
    }

    function applyBand() {
      const band = byId(BAND_ID);
      const box = container();
      if (!band || !box) return;
      const text = state.text || '滚动文字';
      for (const el of band.querySelectorAll('.csb-text')) el.textContent = text;
      band.style.setProperty('--csb-cycle', `${32 - state.speed}s`);
      band.style.color = state.color;
      band.style.fontSize = `${state.size}px`;
      const g = L().bandGeometry(state, box.clientWidth, box.clientHeight);
      band.style.left = `${g.left}px`;
      band.style.top = `${g.top}px`;
      band.style.width = `${g.width}px`;
    }

    function showBand() {
      const band = ensureBand();
      if (!band) return false;
      shown = true;
      band.hidden = false;
      applyBand();
      save();
      paintButton();
      return true;
    }
    function hideBand() {
      const band = byId(BAND_ID);
      if (band) band.hidden = true;
      shown = false;
      closePopover();
      save();
      paintButton();
    }

    function bindDrag(band, corner) {
      band.addEventListener('pointerdown', (e) => {
        if (e.button !== 0 || e.target.closest('button') || e.target.closest('.csb-pop')) return;
        const box = container();
        if (!box) return;
        e.preventDefault();
        const startX = e.clientX, startY = e.clientY;
        const left0 = band.offsetLeft, top0 = band.offsetTop, width0 = band.offsetWidth, size0 = state.size;
        const resizing = e.target === corner;
        const move = (ev) => {
          const dx = ev.clientX - startX, dy = ev.clientY - startY;
          if (resizing) {
            const r = L().resizeBand(size0, width0, dx, dy, box.clientWidth);
            state.size = r.size;
            band.style.fontSize = `${r.size}px`;
            band.style.width = `${r.width}px`;
          } else {
            const p = L().clampBandPosition(left0 + dx, top0 + dy, box.clientWidth, box.clientHeight);
            band.style.left = `${p.left}px`;
            band.style.top = `${p.top}px`;
          }
        };
        const up = () => {
          global.removeEventListener('pointermove', move);
          global.removeEventListener('pointerup', up);
          save();
        };
        global.addEventListener('pointermove', move);
        global.addEventListener('pointerup', up);
      });
    }

    // ---- the style popover

    function ensurePopover() {
      let pop = byId(POP_ID);
      if (pop) return pop;
      const band = ensureBand();
      if (!band) return null;
      pop = make('div', 'csb-pop');
      pop.id = POP_ID;
      pop.hidden = true;
      const swatches = make('div', 'csb-swatches');
      for (const c of COLORS) {
        const b = make('button', 'csb-swatch');
        b.type = 'button';
        b.dataset.color = c;
        b.title = c;
        b.style.background = c;
        swatches.appendChild(b);
      }
      const custom = make('input', 'csb-custom');
      custom.type = 'color';
      const sizeRow = make('label', 'csb-size-row');
      const size = make('input', 'csb-size');
      size.type = 'range';
      size.min = '28';
      size.max = '180';
      size.step = '1';
      sizeRow.append(make('span', '', '字号'), size);
      pop.append(swatches, custom, sizeRow);
      const setColor = (c) => {
        state = L().readScrollState({ ...state, color: c });
        applyBand();
        save();
      };
      swatches.addEventListener('click', (e) => { const b = e.target.closest('[data-color]'); if (b) setColor(b.dataset.color); });
      custom.addEventListener('input', () => setColor(custom.value));
      size.addEventListener('input', () => { state.size = Number(size.value); applyBand(); save(); });
      pop.addEventListener('pointerdown', (e) => e.stopPropagation());
      pop.addEventListener('wheel', (e) => e.stopPropagation());
      band.appendChild(pop);
      return pop;
    }
    function togglePopover() {
      const pop = ensurePopover();
      if (!pop) return;
      if (!pop.hidden) { closePopover(); return; }
      pop.querySelector('.csb-custom').value = state.color;
      pop.querySelector('.csb-size').value = String(state.size);
      pop.hidden = false;
    }
    function closePopover() { const pop = byId(POP_ID); if (pop) pop.hidden = true; }

    // ---- start

    function closeAll() { closeMenu(); closePanel(); closePopover(); }

    let started = false;
    function start() {
      if (started) return;
      started = true;
      load();
      const d = doc();
      d.addEventListener('keydown', (e) => { if (e.key === 'Escape') closeAll(); });
      d.addEventListener('pointerdown', (e) => {
        const t = e.target;
        if (!t || typeof t.closest !== 'function') return;
        if (t.closest(`#${BUTTON_ID}`)) return;
        if (!t.closest(`#${MENU_ID}`)) closeMenu();
        if (!t.closest(`#${PANEL_ID}`)) closePanel();
        if (!t.closest(`#${POP_ID}`) && !t.closest('.csb-style')) closePopover();
      }, true);
      global.addEventListener('resize', () => { if (shown) applyBand(); });
      if (state.on) showBand();
      paintButton();
    }
    ZOLT.whenParsed(start);

    return Object.freeze({
      toggleMenu, closeMenu,
      // The band's state, for tests.
      state: () => ({ ...state, shown }),
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
