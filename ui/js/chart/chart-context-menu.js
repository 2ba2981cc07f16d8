// ui/js/chart/chart-context-menu.js: ZOLT.ctxMenu, the chart's right-click menu: rebuilt on every opening
// from the modules' present state, its fly-outs beside their entries, and the three chrome switches
// (toolbar, navigation dock, icon rail) applied at start. Which entries there are, where things go
// and which clicks count are ZOLT.ctxMenuLogic's; every module it drives is looked up when used, so
// a page without one simply has no entry for it.
(function (root) {
  'use strict';
  root.ZOLT.define('ctxMenu', ['ctxMenuLogic', 'chart'], (ZOLT, global) => {
    const L = () => ZOLT.ctxMenuLogic;
    const MENU_ID = 'chartCtxMenu';
    const MENU_Z = 6000;
    const PANEL_Z = [6010, 6020];
    const CHROME = Object.freeze({
      toolbar: { key: 'zolt:chartToolbarVisible', el: 'chartToolbar' },
      dock: { key: 'zolt:chartNavDockVisible', el: 'chartNavDock' },
      rail: { key: 'zolt:iconRailVisible', el: 'rightRailWrap' },
    });

    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const attempt = (label, fn) => ZOLT.attempt('ctx-menu', label, fn);
    const now = () => (global.performance && typeof global.performance.now === 'function' ? global.performance.now() : Date.now());
    const view = () => ({ w: global.innerWidth || 1024, h: global.innerHeight || 768 });
    // A member of a module that may be absent on this page (or in a pop-out).
    const fn = (member, name) => {
      const m = ZOLT[member];
      return m && typeof m[name] === 'function' ? m[name].bind(m) : null;
    };
    const call = (member, name, ...args) => { const f = fn(member, name); return f ? attempt(`${member}.${name}`, () => f(...args)) : undefined; };
    const flag = (member, name) => { const f = fn(member, name); return f ? !!attempt(`${member}.${name}`, f) : null; };

    let menu = null;       // the open menu element
    let opened = null;     // {at, x, y} of the opening
    let panels = [];       // [{id, depth, el, entry}] fly-outs open now, all in the body

    function el(tag, cls, text) {
      const n = doc().createElement(tag);
      if (cls) n.className = cls;
      if (text !== undefined) n.textContent = text;
      return n;
    }

    // ---- chrome switches

    function storage() { try { return global.localStorage || null; } catch (e) { return null; } }
    function chromeVisible(name) {
      try { return storage()?.getItem(CHROME[name].key) !== '0'; } catch (e) { return true; }
    }
    function paintChrome(name, on) { byId(CHROME[name].el)?.classList.toggle('is-chrome-hidden', !on); }
    function setChrome(name, on) {
      try { storage()?.setItem(CHROME[name].key, on ? '1' : '0'); } catch (e) { /* memory only */ }
      paintChrome(name, on);
    }

    // ---- the present state

    const shown = (id) => { const e = byId(id); return !!e && !e.hidden && e.style.display !== 'none'; };

    function readState() {
      const hasOverlays = !!ZOLT.overlays;
      const ov = (name) => (hasOverlays ? flag('overlays', name) : null);
      const style = attempt('style', () => ZOLT.chart.getChartStyle()) || {};
      let openLines = null;
      if (fn('openPriceLines', 'isOn')) {
        openLines = {};
        for (const tf of L().TIMEFRAMES) openLines[tf] = !!attempt('open line', () => ZOLT.openPriceLines.isOn(tf));
      }
      const exitKnown = fn('exitMech', 'isOpen') && fn('exitMech', 'open') && fn('exitMech', 'close');
      return {
        timeframe: attempt('timeframe', () => ZOLT.chart.getTimeframe()),
        countdown: ov('isCountdownVisible'),
        range: ov('isRangeVisible'),
        pnl: ov('isPnlVisible'),
        risk: flag('chartFloats', 'isRiskVisible'),
        exit: exitKnown ? flag('exitMech', 'isOpen') : null,
        assist: fn('tradeAssist', 'setActive') ? flag('tradeAssist', 'isActive') : null,
        barStats: fn('barStats', 'setVisible') ? flag('barStats', 'isVisible') : null,
        // The big price's state is read from its element: the toolbar and other code show it too.
        bigPrice: hasOverlays ? (byId('chartPriceFloat') ? shown('chartPriceFloat') : ov('isPriceVisible')) : null,
        bigPnl: ov('isBigPnlVisible'),
        periodPnl: ov('isPeriodPnlVisible'),
        bigEquity: ov('isBigEquityVisible'),
        bigTime: ov('isBigTimeVisible'),
        bigTimeMode: hasOverlays ? call('overlays', 'getBigTimeMode') : null,
        quote: fn('chart', 'isQuoteBoardVisible') ? flag('chart', 'isQuoteBoardVisible') : null,
        toolbar: byId('chartToolbar') ? chromeVisible('toolbar') : null,
        dock: byId('chartNavDock') ? chromeVisible('dock') : null,
        // On unless the module says false.
        posLines: ZOLT.positionLines ? call('positionLines', 'isEnabled') !== false : null,
        openLines,
        grid: style.gridVisible !== false,
        hasIndList: !!fn('indList', 'open'),
        hasSettings: !!fn('chartSettings', 'open'),
        hasPosSettings: !!fn('positionSettings', 'open'),
      };
    }

    // ---- effects

    function flipFloat(setter, getter) { call('overlays', setter, !flag('overlays', getter)); }

    function setClock(choice) {
      const next = L().clockChoice(!!flag('overlays', 'isBigTimeVisible'), call('overlays', 'getBigTimeMode'), choice);
      if (next.visible) call('overlays', 'setBigTimeMode', next.mode);
      call('overlays', 'setBigTimeVisible', next.visible);
    }

    // Runs an item; true when the menu stays open (a re-rendered fly-out).
    function run(id) {
      if (id.startsWith('tf:')) { call('chart', 'setTimeframe', id.slice(3)); return false; }
      if (id.startsWith('open:')) { call('openPriceLines', 'toggle', id.slice(5)); return true; }
      if (id.startsWith('clock:')) { setClock(id.slice(6)); return true; }
      switch (id) {
        case 'reload': call('chart', 'reloadActive'); return false;
        case 'realtime': call('chart', 'scrollToRealtime'); return false;
        case 'countdown': flipFloat('setCountdownVisible', 'isCountdownVisible'); return false;
        case 'range': flipFloat('setRangeVisible', 'isRangeVisible'); return false;
        case 'pnl': flipFloat('setPnlVisible', 'isPnlVisible'); return false;
        case 'risk': call('chartFloats', 'setRiskVisible', !flag('chartFloats', 'isRiskVisible')); return false;
        case 'exit': if (flag('exitMech', 'isOpen')) call('exitMech', 'close'); else call('exitMech', 'open'); return false;
        case 'assist': call('tradeAssist', 'setActive', !flag('tradeAssist', 'isActive')); return false;
        case 'barStats': call('barStats', 'setVisible', !flag('barStats', 'isVisible')); return false;
        case 'big:price': call('overlays', 'setPriceVisible', !readState().bigPrice); return true;
        case 'big:pnl': flipFloat('setBigPnlVisible', 'isBigPnlVisible'); return true;
        case 'big:period': flipFloat('setPeriodPnlVisible', 'isPeriodPnlVisible'); return true;
        case 'big:equity': flipFloat('setBigEquityVisible', 'isBigEquityVisible'); return true;
        case 'big:time': flipFloat('setBigTimeVisible', 'isBigTimeVisible'); return true;
        case 'quote': call('chart', 'setQuoteBoardVisible', !flag('chart', 'isQuoteBoardVisible')); return false;
        case 'toolbar': setChrome('toolbar', !chromeVisible('toolbar')); return false;
        case 'dock': setChrome('dock', !chromeVisible('dock')); return false;
        case 'posLines': call('positionLines', 'setEnabled', call('positionLines', 'isEnabled') === false); return false;
        case 'grid': {
          const style = attempt('style', () => ZOLT.chart.getChartStyle()) || {};
          call('chart', 'applyChartStyle', { gridVisible: style.gridVisible === false });
          return false;
        }
        case 'indList': call('indList', 'open'); return false;
        case 'style': call('chartSettings', 'open'); return false;
        case 'posSettings': call('positionSettings', 'open'); return false;
        default: return false;
      }
    }

    // ---- building

    function brandHead() {
      const brand = (global.APP_BRAND && typeof global.APP_BRAND === 'object') ? global.APP_BRAND : {};
      const logos = brand.logos && typeof brand.logos === 'object' ? brand.logos : {};
      const head = el('div', 'chart-ctx-brand');
      const id = String(brand.id ?? brand.brandId ?? '').toUpperCase();
      const nav = String(brand.navLayout ?? brand.nav?.layout ?? '');
      const img = el('img');
      img.alt = '';
      if (id === 'NORVEX' || nav === 'wordmark') {
        img.className = 'chart-ctx-wordmark';
        img.src = typeof logos.wordmark === 'string' && logos.wordmark ? logos.wordmark : 'assets/brand/wordmark.svg';
        head.append(img, el('span', 'chart-ctx-brand-name', String(brand.brandNameFull || brand.brandName || 'ZOLT Trading')));
      } else {
        img.className = 'chart-ctx-mark';
        img.width = img.height = 22;
        img.src = typeof logos.mark === 'string' && logos.mark ? logos.mark : 'assets/brand/mark.svg';
        head.append(img, el('span', 'chart-ctx-brand-name', String(brand.brandName || 'ZOLT')),
          el('span', 'chart-ctx-brand-em', String(brand.brandEm || 'Trading')));
      }
      // Without the image file the mark is drawn by the style sheet, the wordmark left out.
      img.addEventListener('error', () => {
        if (img.className === 'chart-ctx-mark') img.replaceWith(el('span', 'chart-ctx-mark is-drawn'));
        else img.hidden = true;
      }, { once: true });
      return head;
    }

    function itemRow(e) {
      if (e.kind === 'sep') return el('div', 'chart-ctx-sep');
      if (e.kind === 'heading') return el('div', 'chart-ctx-heading', e.label);
      const row = el('div', `chart-ctx-item is-${e.kind}`);
      row.dataset.id = e.id;
      row.setAttribute('role', 'menuitem');
      const check = el('span', 'chart-ctx-check', e.checked ? '✓' : '');
      if (e.checkable) check.dataset.checkToggle = '1';
      row.append(check, el('span', 'chart-ctx-label', e.label));
      if (e.kind === 'flyout') row.appendChild(el('span', 'chart-ctx-more', '▸'));
      if (e.checked) row.classList.add('is-checked');
      return row;
    }

    function fill(box, list) {
      for (const e of list) box.appendChild(itemRow(e));
    }

    function bindItems(box) {
      box.addEventListener('pointerup', (ev) => { if (ev.button !== 0) choose(ev); });
      box.addEventListener('click', choose);
      box.addEventListener('contextmenu', (ev) => ev.preventDefault());
    }

    // ---- fly-outs

    function removePanels(fromDepth) {
      panels = panels.filter((p) => {
        if (p.depth < fromDepth) return true;
        p.el.remove();
        return false;
      });
      for (const r of doc().querySelectorAll('.chart-ctx-item.is-open')) {
        if (!panels.some((p) => p.id === r.dataset.id)) r.classList.remove('is-open');
      }
    }

    function depthOf(row) {
      const panel = row.closest('.chart-ctx-panel');
      return panel ? Number(panel.dataset.depth) + 1 : 1;
    }

    function openPanel(row, entry) {
      const depth = depthOf(row);
      removePanels(depth);
      const p = el('div', 'chart-ctx-panel');
      p.dataset.depth = String(depth);
      p.dataset.for = entry.id;
      p.setAttribute('role', 'menu');
      p.style.position = 'fixed';
      p.style.zIndex = String(PANEL_Z[Math.min(depth, 2) - 1]);
      fill(p, entry.items);
      bindItems(p);
      doc().body.appendChild(p);
      panels.push({ id: entry.id, depth, el: p });
      row.classList.add('is-open');
      const r = row.getBoundingClientRect();
      const v = view();
      const at = L().placePanel({ left: r.left, right: r.right, top: r.top }, p.offsetWidth, p.offsetHeight, v.w, v.h);
      p.style.left = `${at.left}px`;
      p.style.top = `${at.top}px`;
    }

    // A choice inside a panel re-renders that panel (and the ones it came from) from fresh state.
    function rerender() {
      const list = L().entries(readState());
      for (const p of panels) {
        const entry = L().findEntry(list, p.id);
        if (!entry) continue;
        while (p.el.firstChild) p.el.firstChild.remove();
        fill(p.el, entry.items);
        for (const q of panels) p.el.querySelector(`.chart-ctx-item[data-id="${q.id}"]`)?.classList.add('is-open');
      }
      if (menu) {
        for (const row of menu.querySelectorAll('.chart-ctx-item')) {
          const entry = L().findEntry(list, row.dataset.id);
          if (!entry) continue;
          row.classList.toggle('is-checked', !!entry.checked);
          const check = row.querySelector('.chart-ctx-check');
          if (check) check.textContent = entry.checked ? '✓' : '';
        }
      }
    }

    function choose(ev) {
      const row = ev.target.closest && ev.target.closest('.chart-ctx-item');
      if (!row || !menu) return;
      ev.preventDefault();
      ev.stopPropagation();
      // The release of the right button that opened the menu lands on whatever is under it.
      if (L().isOpeningRelease(opened, now(), ev.clientX, ev.clientY)) return;
      const list = L().entries(readState());
      const entry = L().findEntry(list, row.dataset.id);
      if (!entry) return;
      if (entry.kind === 'flyout') {
        if (entry.checkable && ev.target.closest('[data-check-toggle]')) { run(entry.id); rerender(); return; }
        openPanel(row, entry);
        return;
      }
      const stays = attempt(`item ${entry.id}`, () => run(entry.id));
      if (stays) rerender(); else close();
    }

    // ---- open and close

    function open(x, y) {
      close();
      const d = doc();
      if (!d || !d.body) return false;
      let box = null;
      try {
        box = el('div', 'chart-ctx-menu');
        box.id = MENU_ID;
        box.setAttribute('role', 'menu');
        box.style.position = 'fixed';
        box.style.zIndex = String(MENU_Z);
        box.appendChild(brandHead());
        fill(box, L().entries(readState()));
      } catch (e) {
        global.console?.error?.('[ctx-menu]', e);
        return false;
      }
      bindItems(box);
      d.body.appendChild(box);
      const v = view();
      const at = L().placeMenu(x, y, box.offsetWidth, box.offsetHeight, v.w, v.h);
      box.style.left = `${at.left}px`;
      box.style.top = `${at.top}px`;
      menu = box;
      opened = { at: now(), x: Number(x) || 0, y: Number(y) || 0 };
      return true;
    }

    function close() {
      removePanels(0);
      // Panels of an earlier menu that lost track of them still go.
      for (const p of doc()?.querySelectorAll('.chart-ctx-panel') || []) p.remove();
      if (menu) menu.remove();
      menu = null;
      opened = null;
    }

    const isOpen = () => !!menu && menu.isConnected;

    // ---- start

    const closestOf = (target) => (sel) => !!(target && target.closest && target.closest(sel));
    const targetOf = (ev) => (ev.target && ev.target.nodeType === 1 ? ev.target : ev.target?.parentElement || null);
    const insideMenu = (t) => !!(t && t.closest && t.closest('.chart-ctx-menu, .chart-ctx-panel'));

    function start() {
      const d = doc();
      if (!d) return;
      for (const name of Object.keys(CHROME)) if (!chromeVisible(name)) paintChrome(name, false);
      // Caught before anything else on the page.
      d.addEventListener('contextmenu', (ev) => {
        const t = targetOf(ev);
        if (insideMenu(t)) { ev.preventDefault(); return; }
        if (!L().opensOn(closestOf(t))) return;
        ev.preventDefault();
        ev.stopPropagation();
        open(ev.clientX, ev.clientY);
      }, true);
      // The right press on the chart must not reach the chart library, which would capture the
      // pointer; the context-menu event still follows.
      const stopRightPress = (ev) => {
        if (ev.button !== 2) return;
        const t = targetOf(ev);
        if (!insideMenu(t) && L().opensOn(closestOf(t))) ev.stopPropagation();
      };
      d.addEventListener('pointerdown', stopRightPress, true);
      d.addEventListener('mousedown', stopRightPress, true);
      d.addEventListener('pointerdown', (ev) => {
        if (!isOpen() || ev.button !== 0 || insideMenu(targetOf(ev))) return;
        if (L().closesOnOutsidePress(opened, now())) close();
      }, true);
      // Escape closes the menu only (not full screen or another layer's mode behind it).
      d.addEventListener('keydown', (ev) => {
        if (ev.key !== 'Escape' || !isOpen()) return;
        ev.stopPropagation();
        close();
      }, true);
      global.addEventListener('blur', () => { if (isOpen()) close(); });
      global.addEventListener('resize', () => { if (isOpen()) close(); });
      d.addEventListener('wheel', (ev) => {
        if (isOpen() && closestOf(targetOf(ev))(L().CHART_AREA)) close();
      }, { capture: true, passive: true });
    }

    ZOLT.whenParsed(start);

    return Object.freeze({ open, close, isOpen });
  });
})(typeof self !== 'undefined' ? self : globalThis);
