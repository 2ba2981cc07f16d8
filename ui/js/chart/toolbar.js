// ui/js/chart/toolbar.js: ZOLT.chartToolbar, the chart cell's toolbar (#chartToolbar): the tool
// buttons, the timeframe, Fibonacci, indicator and emoji menus, and the symbol badge's look. The
// modules it drives are called at click time and only when present; the rules are
// ZOLT.chartToolbarLogic's, the marks and annotation modes ZOLT.chartMarks'.
(function (root) {
  'use strict';
  root.ZOLT.define('chartToolbar', ['chart', 'chartToolbarLogic', 'chartMarks', 'chartMarksLogic', 'i18n'], (ZOLT, global) => {
    const T = () => ZOLT.chartToolbarLogic;
    const BADGE_KEY = 'zolt:symbolBadgeLook';
    const TEXT = Object.freeze({
      loaded: '已加载 ', removed: '已移除 ',
      exitPopout: '条件出场在主窗口执行，改动对所有窗口生效',
      zeaPopout: '量化卡片跟随主窗口里正在运行的 EA',
      fiboFix: '固定斐波那契', fiboAuto: '自动斐波那契', fiboNone: '斐波那契工具尚未加载',
    });
    const MENUS = Object.freeze({
      tf: { menu: 'chartTfDropdown', button: 'chartTfCycleBtn' },
      fibo: { menu: 'chartFiboDropdown', button: 'btnToolMeasure' },
      ind: { menu: 'chartIndDropdown', button: 'btnToolIndicators' },
      emoji: { menu: 'chartEmojiDropdown', button: 'btnToolEmoji' },
      badge: { menu: 'chartSymbolStylePop', button: 'chartSymbolStyleBtn' },
    });

    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const attempt = (label, fn) => ZOLT.attempt('chart-toolbar', label, fn);
    const frame = (fn) => (typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(fn) : setTimeout(fn, 16));
    const toast = (text) => attempt('toast', () => ZOLT.chart.showToast(text));
    const t = (key, fallback) => { const v = attempt('i18n', () => ZOLT.i18n.t(key, fallback)); return typeof v === 'string' && v && v !== key ? v : fallback; };
    const make = (tag, cls, text) => {
      const n = doc().createElement(tag);
      if (cls) n.className = cls;
      if (text !== undefined) n.textContent = text;
      return n;
    };
    // A module's member when the module and that member exist now.
    const fn = (member, name) => {
      const m = ZOLT[member];
      return m && typeof m[name] === 'function' ? m[name].bind(m) : null;
    };
    const call = (member, name, ...args) => { const f = fn(member, name); return f ? attempt(`${member}.${name}`, () => f(...args)) : undefined; };
    const isTiled = () => !!call('chartTile', 'isTiled');
    const isPopout = () => !!doc()?.body?.classList?.contains('zolt-popout');
    const view = () => ({ width: global.innerWidth || 1024, height: global.innerHeight || 768 });

    let open = null;   // the name of the open menu

    // ---- menus

    function closeMenus(except) {
      for (const [name, ids] of Object.entries(MENUS)) {
        if (name === except) continue;
        const m = byId(ids.menu);
        if (m) m.hidden = true;
        byId(ids.button)?.classList.remove('is-open');
      }
      if (open !== except) open = null;
    }

    function showMenu(name) {
      closeMenus(name);
      const m = byId(MENUS[name].menu);
      if (!m) return null;
      m.hidden = false;
      byId(MENUS[name].button)?.classList.add('is-open');
      open = name;
      return m;
    }

    const isOpen = (name) => open === name && !byId(MENUS[name].menu)?.hidden;

    function toggleMenu(name, onOpen) {
      if (isOpen(name)) { closeMenus(); return false; }
      const m = showMenu(name);
      if (m && onOpen) onOpen(m);
      return !!m;
    }

    function placeUnder(name) {
      const m = byId(MENUS[name].menu);
      const b = byId(MENUS[name].button);
      if (!m || !b) return;
      const p = T().placeUnder(b.getBoundingClientRect(), view(), m.offsetWidth);
      m.style.left = `${p.left}px`;
      m.style.top = `${p.top}px`;
    }

    // ---- timeframe

    function paintTimeframe(tf) {
      const code = String(tf || ZOLT.chart.getTimeframe() || '').toUpperCase();
      for (const o of doc().querySelectorAll('.chart-tf-option')) o.classList.toggle('active', o.dataset.tf === code);
      for (const id of ['chartTimeframeBadge', 'chartTfCycleLabel', 'chartSymbolTf']) {
        const el = byId(id);
        if (el) el.textContent = code;
      }
    }

    function buildTimeframes() {
      const m = byId('chartTfDropdown');
      if (!m || m.childElementCount) return;
      for (const tf of T().TIMEFRAMES) {
        const o = make('button', 'chart-tf-option', tf);
        o.type = 'button';
        o.dataset.tf = tf;
        m.append(o);
      }
      m.addEventListener('click', (ev) => {
        const o = ev.target.closest('.chart-tf-option');
        if (!o) return;
        closeMenus();
        ZOLT.chart.setTimeframe(o.dataset.tf);
      });
    }

    // ---- Fibonacci

    function openFibo() {
      toggleMenu('fibo', (m) => {
        const items = [];
        if (fn('measureTool', 'toggle')) items.push(['fix', TEXT.fiboFix, !!call('measureTool', 'isActive')]);
        if (fn('autoFibo', 'setActive')) items.push(['auto', TEXT.fiboAuto, !!call('autoFibo', 'isActive')]);
        m.replaceChildren(...items.map(([key, label, on]) => {
          const b = make('button', `chart-fibo-option${on ? ' active' : ''}`, label);
          b.type = 'button';
          b.dataset.fibo = key;
          return b;
        }));
        if (!items.length) m.append(make('div', 'chart-menu-empty', TEXT.fiboNone));
        call('autoFibo', 'syncChrome');
        placeUnder('fibo');
      });
    }

    function onFibo(ev) {
      const o = ev.target.closest('[data-fibo]');
      if (!o) return;
      if (o.dataset.fibo === 'fix') call('measureTool', 'toggle');
      else if (o.dataset.fibo === 'auto') call('autoFibo', 'setActive', !call('autoFibo', 'isActive'));
      closeMenus();
    }

    // ---- indicators

    const has = (member, name) => !!fn(member, name);
    function classicLabels() {
      const c = ZOLT.classicIndicators;
      return c && c.labels && typeof c.labels === 'object' ? c.labels : null;
    }

    // Whether an entry is on now, as its module says (false when it cannot say).
    function entryOn(row) {
      if (row.source === 'classic') return !!call('classicIndicators', 'isOn', row.key);
      const e = T().moduleEntry(row.key);
      if (!e) return false;
      return !!call(e.module, T().stateGetter(e), e.arg ? e.key : undefined);
    }

    let rows = [];
    function buildIndicatorList() {
      const list = byId('chartIndMenuList');
      if (!list) return;
      rows = T().menuRows(has, classicLabels());
      list.replaceChildren(...rows.map((r) => {
        if (r.kind === 'sep') return make('div', 'chart-ind-sep');
        if (r.kind === 'heading') return make('div', 'chart-ind-heading', r.text);
        const o = make('button', `chart-ind-option${entryOn(r) ? ' active' : ''}`, r.text);
        o.type = 'button';
        o.title = r.title;
        o.dataset.key = r.key;
        o.dataset.source = r.source;
        // The manager marks its own entries by this attribute after every change.
        if (r.source === 'classic') o.dataset.indKey = r.key;
        return o;
      }));
      filterIndicators();
    }

    function filterIndicators() {
      const list = byId('chartIndMenuList');
      if (!list) return;
      const { shown, empty } = T().filterRows(rows, byId('chartIndSearch')?.value || '');
      [...list.children].forEach((el, i) => { el.hidden = !shown[i]; });
      const note = byId('chartIndEmpty');
      if (note) note.hidden = !empty;
    }

    function placeIndicatorMenu() {
      const m = byId('chartIndDropdown');
      const b = byId('btnToolIndicators');
      if (!m || !b || m.hidden) return;
      const p = T().placeIndicatorMenu(b.getBoundingClientRect(), view());
      Object.assign(m.style, { left: `${p.left}px`, top: `${p.top}px`, width: `${p.width}px`, maxHeight: `${p.height}px` });
      m.classList.toggle('is-up', !p.down);
    }

    function openIndicators() {
      toggleMenu('ind', () => {
        ZOLT.chartMarks.setMode('none', { quiet: true });
        const search = byId('chartIndSearch');
        if (search) search.value = '';
        buildIndicatorList();
        placeIndicatorMenu();
        search?.focus();
      });
    }

    function onIndicator(ev) {
      const o = ev.target.closest('.chart-ind-option');
      if (!o) return;
      const key = o.dataset.key;
      if (o.dataset.source === 'classic') {
        closeMenus();
        if (fn('classicIndicators', 'menuClick')) call('classicIndicators', 'menuClick', key);
        else if (call('classicIndicators', 'hasSettings', key)) call('classicIndicators', 'openSettings', key);
        else call('classicIndicators', 'toggle', key);
        return;
      }
      const e = T().moduleEntry(key);
      if (!e || !fn(e.module, e.call)) return;
      const was = o.classList.contains('active');
      const r = e.arg ? call(e.module, e.call, key) : call(e.module, e.call);
      const on = typeof r === 'boolean' ? r : !was;
      o.classList.toggle('active', on);
      toast((on ? TEXT.loaded : TEXT.removed) + e.label);
      // Kept open so that several can be loaded in a row.
      frame(placeIndicatorMenu);
    }

    // ---- emoji

    function buildEmojis() {
      const m = byId('chartEmojiDropdown');
      if (!m || m.childElementCount) return;
      for (const e of ZOLT.chartMarksLogic.EMOJIS) {
        const b = make('button', 'chart-emoji-option', e);
        b.type = 'button';
        b.dataset.emoji = e;
        m.append(b);
      }
      m.addEventListener('click', (ev) => {
        const b = ev.target.closest('.chart-emoji-option');
        if (!b) return;
        closeMenus();
        ZOLT.chartMarks.pickEmoji(b.dataset.emoji);
      });
    }

    // ---- tool buttons

    function leaveAnnotation() { if (ZOLT.chartMarks.getMode() !== 'none') ZOLT.chartMarks.setMode('none'); }

    function onTool(tool) {
      if (isTiled() && T().TILE_REFUSED.has(tool)) { closeMenus(); toast(T().TILE_TEXT); return; }
      switch (tool) {
        case 'tf-menu': toggleMenu('tf', () => paintTimeframe()); return;
        case 'fibo-menu': openFibo(); return;
        case 'indicators': openIndicators(); return;
        case 'emoji': toggleMenu('emoji', () => placeUnder('emoji')); return;
        case 'annotate':
          closeMenus();
          // The annotation menu of the readouts when it is there; else straight into text marks.
          if (fn('scrollText', 'toggleMenu')) call('scrollText', 'toggleMenu');
          else ZOLT.chartMarks.setMode('annotate');
          return;
        case 'freewrite': closeMenus(); ZOLT.chartMarks.setMode('freewrite'); return;
        case 'measure': closeMenus(); call('measureTool', 'toggle'); return;
        case 'cross-measure': closeMenus(); leaveAnnotation(); call('crossMeasure', 'toggle'); return;
        case 'channel': closeMenus(); call('channelDraw', 'toggle'); return;
        case 'trade': call('trade', 'open'); return;
        case 'exit-mech': if (fn('exitMech', 'toggle')) call('exitMech', 'toggle'); else toast(TEXT.exitPopout); return;
        case 'risk-stats':
          // The float binds its own button; this is only for a page where it did not.
          if (!byId('btnRiskStats')?.dataset.riskStatsBound) call('riskStats', 'toggle');
          return;
        case 'trade-assist':
          closeMenus(); leaveAnnotation(); call('measureTool', 'setActive', false); call('tradeAssist', 'toggle');
          return;
        case 'overlay-datawin': call('chartDataWindow', 'toggle'); return;
        case 'overlay-countdown': call('overlays', 'toggleCountdown'); return;
        case 'overlay-pnl': call('overlays', 'togglePnl'); return;
        case 'overlay-range': call('overlays', 'toggleRange'); return;
        case 'overlay-price': call('overlays', 'togglePrice'); return;
        case 'quote-board': call('chart', 'setQuoteBoardVisible', !call('chart', 'isQuoteBoardVisible')); return;
        case 'layouts': closeMenus(); call('layouts', 'toggleMenu'); return;
        case 'overlay-zea':
          if (fn('eaChartWidgets', 'toggleLayerVisible')) call('eaChartWidgets', 'toggleLayerVisible'); else toast(TEXT.zeaPopout);
          return;
        case 'price-alert': call('pushNotify', 'togglePlaceMode'); return;
        case 'ai-chart': call('chartAi', 'toggle'); return;
        case 'tile': if (isTiled()) call('chartTile', 'exitTile'); else call('chartTile', 'tile'); return;
        default: toast(T().comingSoon(tool, t));
      }
    }

    // ---- the symbol badge look

    function readLook() {
      let raw = null;
      try { raw = JSON.parse(global.localStorage?.getItem(BADGE_KEY) || 'null'); } catch (e) { raw = null; }
      return T().badgeLook(raw);
    }

    function applyLook(look, save) {
      const v = T().badgeLook(look);
      const badge = byId('chartSymbolDisplay');
      if (badge) {
        badge.style.setProperty('--symbol-badge-opacity', String(v.opacity / 100));
        badge.style.setProperty('--symbol-badge-color', v.color);
      }
      const slider = byId('chartSymbolOpacity');
      if (slider) slider.value = String(v.opacity);
      const shown = byId('chartSymbolOpacityValue');
      if (shown) shown.textContent = `${v.opacity}%`;
      const custom = byId('chartSymbolColorCustom');
      if (custom) custom.value = v.color;
      for (const s of doc().querySelectorAll('#chartSymbolColors [data-color]')) s.classList.toggle('active', s.dataset.color.toLowerCase() === v.color);
      if (save) { try { global.localStorage?.setItem(BADGE_KEY, JSON.stringify(v)); } catch (e) { /* memory only */ } }
      return v;
    }

    function bindLook() {
      const btn = byId('chartSymbolStyleBtn');
      if (!btn) return;
      btn.addEventListener('click', (ev) => {
        ev.stopPropagation();
        toggleMenu('badge', () => placeUnder('badge'));
      });
      byId('chartSymbolOpacity')?.addEventListener('input', (ev) => applyLook({ ...readLook(), opacity: ev.target.value }, true));
      byId('chartSymbolColors')?.addEventListener('click', (ev) => {
        const s = ev.target.closest('[data-color]');
        if (s) applyLook({ ...readLook(), color: s.dataset.color }, true);
      });
      byId('chartSymbolColorCustom')?.addEventListener('input', (ev) => applyLook({ ...readLook(), color: ev.target.value }, true));
      applyLook(readLook(), false);
    }

    // ---- start

    // Buttons of modules this page does not have are left out rather than shown dead.
    function pruneButtons(bar) {
      for (const b of bar.querySelectorAll('[data-needs]')) b.hidden = !ZOLT[b.dataset.needs];
      if (isPopout()) for (const b of bar.querySelectorAll('[data-main-only]')) b.hidden = true;
    }

    function start() {
      const bar = byId('chartToolbar');
      if (!bar || bar.dataset.bound) return;
      bar.dataset.bound = '1';
      pruneButtons(bar);
      buildTimeframes();
      buildEmojis();
      paintTimeframe();
      bar.addEventListener('click', (ev) => {
        const btn = ev.target.closest('.chart-tool-btn');
        if (!btn || !bar.contains(btn)) return;
        ev.stopPropagation();
        onTool(btn.dataset.tool);
      });
      byId('chartFiboDropdown')?.addEventListener('click', onFibo);
      byId('chartIndMenuList')?.addEventListener('click', onIndicator);
      byId('chartIndSearch')?.addEventListener('input', filterIndicators);
      bindLook();
      // A press outside an open menu and its button closes it.
      doc().addEventListener('pointerdown', (ev) => {
        if (!open) return;
        const ids = MENUS[open];
        const inside = [byId(ids.menu), byId(ids.button)].some((el) => el && el.contains(ev.target));
        if (!inside) closeMenus();
      }, true);
      doc().addEventListener('keydown', (ev) => {
        if (ev.key !== 'Escape' || ZOLT.chartMarks.isDialogOpen()) return;
        closeMenus();
        leaveAnnotation();
      });
      global.addEventListener('resize', () => { placeIndicatorMenu(); if (open === 'fibo' || open === 'emoji') placeUnder(open); });
      doc().addEventListener('scroll', (ev) => {
        if (ev.target && byId('chartIndDropdown')?.contains(ev.target)) return;
        placeIndicatorMenu();
      }, true);
      global.addEventListener('zolt:chart-symbol-changed', (ev) => paintTimeframe(ev.detail?.timeframe));
      global.addEventListener('zolt:chart-ready', (ev) => paintTimeframe(ev.detail?.timeframe));
    }

    ZOLT.whenParsed(start);

    return Object.freeze({
      closeMenus: () => closeMenus(), openMenu: () => open, onTool, paintTimeframe,
      refreshIndicatorMenu: () => { if (isOpen('ind')) buildIndicatorList(); },
      applyBadgeLook: (look) => applyLook(look, true),
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
