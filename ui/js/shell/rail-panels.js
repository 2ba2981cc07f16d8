// ui/js/shell/rail-panels.js: the icon rail on the right, the slide-out panel beside it and the switch
// between the chart and the full-screen views of the main panel.
//
// The rail knows the views only by their elements. A module that builds a view registers it
// (registerView) and is told when it opens and closes; until it does, its view shows bare. The
// chart's own upkeep is the rail's: a switch to the chart resizes it and, once the host has its
// final size, puts the chart floats back where the trader dragged them. Everyone else hears each
// switch as zolt:main-view.
(function (root) {
  'use strict';
  root.ZOLT.define('rail', ['activity', 'i18n'], (ZOLT, global) => {
    const doc = global.document;
    const COLLAPSED_KEY = 'zolt_icon_rail_collapsed';

    // Rail ids that open a view of another name.
    const RAIL_ALIASES = { radar: 'signals' };
    // The full-screen views of the main document (view id -> element id).
    const BARE_VIEWS = {
      stats: 'statsArea', aicall: 'aicallArea', timezone: 'rankingArea', risk: 'riskArea',
      positions: 'positionsBook', sentiment: 'sentimentArea', analysis: 'analysisArea', carry: 'carryArea',
      history: 'historyArea', news: 'newsArea', tutorial: 'tutorialArea', account: 'accountArea',
      push: 'pushArea', signals: 'signalsArea', ea: 'eaArea'
    };
    // Buttons of the navigation bar marked while their view shows.
    const BARE_NAV_BUTTONS = {
      positions: 'btnNavPositions', risk: 'btnNavRisk', history: 'btnNavHistory', sentiment: 'btnMarketSentiment'
    };
    const CHEAP_VIEWS = { chart: true, timezone: true };
    const POPUP_BUTTONS = ['btnMarketSentiment', 'btnSignalScan', 'btnAiAgent'];
    // The chart host only has its final size after layout: the floats settle on the next frame and twice more.
    const SETTLE_AFTER_MS = [120, 350];

    const registered = new Map();   // view id -> registration
    let activeRail = 'chart';
    let currentView = 'chart';
    let starting = false;                 // the page's first show('chart')
    let openPanelId = null;
    let eaTab = 'strategy';

    const byId = (id) => doc.getElementById(id);
    const t = (key, fallback) => ZOLT.i18n.t(key, fallback);
    const elementOf = (ref) => (typeof ref === 'string' ? byId(ref) : ref || null);

    function safe(label, fn) {
      try {
        const r = fn();
        if (r && typeof r.catch === 'function') r.catch((e) => console.warn('[rail] ' + label + ' failed', e));
        return r;
      } catch (e) {
        console.warn('[rail] ' + label + ' failed', e);
        return undefined;
      }
    }

    // registerView({id, element, navButton, open, close}) -> unregister().
    // element and navButton are elements or ids (default: the document's own for that view); open()
    // runs each time the view is shown, close() when another replaces it. The ea view may add
    // plugins(), openPlugin(id) (no id: the manager), refresh() and renderTab(name) for its process
    // and log tabs. A later registration of an id replaces the earlier one.
    function registerView(view) {
      const id = view && typeof view.id === 'string' ? view.id.trim() : '';
      if (!id) throw new TypeError('rail.registerView: a view id is required');
      const reg = Object.freeze({ ...view, id });
      registered.set(id, reg);
      return function unregister() {
        if (registered.get(id) === reg) registered.delete(id);
      };
    }

    // The registration of a view, or its bare form when the document has its element; null otherwise.
    function viewOf(id) {
      if (registered.has(id)) return registered.get(id);
      if (id === 'chart' || BARE_VIEWS[id]) return { id };
      return null;
    }

    const viewElement = (view) => elementOf(view.element) || byId(BARE_VIEWS[view.id]);
    const navButtonOf = (view) => elementOf(view.navButton) || byId(BARE_NAV_BUTTONS[view.id]);

    function call(view, hook, ...args) {
      if (typeof view[hook] !== 'function') return undefined;
      return safe('view ' + view.id + ' ' + hook, () => view[hook](...args));
    }

    function showEl(el) {
      if (!el) return;
      el.hidden = false;
      el.classList.add('show');
      el.style.removeProperty('display');
      el.setAttribute('aria-hidden', 'false');
    }

    function hideEl(el) {
      if (!el) return;
      el.classList.remove('show', 'is-open');
      el.hidden = true;
      el.setAttribute('aria-hidden', 'true');
    }

    function showChartSurface() {
      const area = byId('chartArea');
      if (area) area.style.removeProperty('display');
      const drawer = byId('positionsDrawer');
      if (drawer) drawer.style.removeProperty('display');
    }

    function ensureSheetClose(el) {
      const sheet = el.firstElementChild;
      if (!sheet) return;
      for (let i = 0; i < sheet.children.length; i++) if (sheet.children[i].classList.contains('smart-sheet-close')) return;
      const btn = doc.createElement('button');
      btn.type = 'button';
      btn.className = 'smart-sheet-close';
      btn.title = '关闭';
      btn.setAttribute('aria-label', '关闭');
      btn.textContent = '×';
      btn.addEventListener('click', () => show('chart'));
      sheet.insertBefore(btn, sheet.firstChild);
    }

    // The chart and its floats, reached at the moment of use: a page without them switches bare.
    const resizeChart = () => safe('chart resize', () => ZOLT.chart?.resize?.());
    const liftClamp = () => safe('floats clamp', () => ZOLT.overlays?.setSuppressClamp?.(false));

    // Once the chart host has its final size: the floats back where the trader dragged them.
    function settleFloats() {
      const run = () => {
        safe('floats restore', () => ZOLT.overlays?.restorePositions?.());
        liftClamp();
      };
      (global.requestAnimationFrame || setTimeout)(run);
      for (const ms of SETTLE_AFTER_MS) setTimeout(run, ms);
    }

    function setMainView(viewId) {
      const target = viewOf(viewId) ? viewId : 'chart';
      const previous = currentView;
      if (CHEAP_VIEWS[ZOLT.activity.getActive() || 'chart'] && CHEAP_VIEWS[target]) ZOLT.activity.setActiveDebounced(target, 120);
      else ZOLT.activity.setActive(target);

      const panel = byId('mainPanel');
      const pops = panel ? panel.querySelectorAll('.smart-pop') : [];
      for (let i = 0; i < pops.length; i++) hideEl(pops[i]);
      hideEl(byId('strengthPop'));
      hideEl(byId('agentPop'));
      for (const id of POPUP_BUTTONS) byId(id)?.classList.remove('is-on', 'active');
      if (previous !== target && viewOf(previous)) call(viewOf(previous), 'close');

      currentView = target;
      syncNavSlots();
      showChartSurface();
      const view = viewOf(target);
      if (target !== 'chart') {
        // The drawer and the floats stay live under the view.
        safe('drawer sync', () => ZOLT.positions?.syncDrawerDom?.());
        liftClamp();
        const el = viewElement(view);
        if (el) {
          ensureSheetClose(el);
          showEl(el);
        }
        if (target === 'ea') switchEaTab(eaTab);
        call(view, 'open');
      } else if (starting) {
        // The page's first view: the chart sizes itself when it is built and the floats stand where
        // their record puts them (they measure the plot after the first paint): nothing to settle.
        call(view, 'open');
        liftClamp();
      } else {
        resizeChart();
        call(view, 'open');
        settleFloats();
      }
      global.dispatchEvent(new CustomEvent('zolt:main-view', { detail: { view: target, previous } }));
    }

    function syncNavSlots() {
      const ids = new Set([...Object.keys(BARE_NAV_BUTTONS), ...registered.keys()]);
      for (const id of ids) {
        const view = viewOf(id);
        const btn = view && navButtonOf(view);
        if (btn) btn.classList.toggle('is-on', currentView === id);
      }
      const rail = byId('iconRail');
      const buttons = rail ? rail.querySelectorAll('[data-rail]') : [];
      for (let j = 0; j < buttons.length; j++) {
        const on = buttons[j].getAttribute('data-rail') === activeRail;
        buttons[j].classList.toggle('active', on);
        buttons[j].setAttribute('aria-pressed', on ? 'true' : 'false');
      }
    }

    function closePanel() {
      openPanelId = null;
      byId('rightRailWrap')?.classList.remove('panel-open');
      byId('rightPanel')?.setAttribute('aria-hidden', 'true');
    }

    function titlePanel() {
      const title = byId('rightPanelTitle');
      if (title && openPanelId) title.textContent = t('rail.title.' + openPanelId, openPanelId);
    }

    function openPanel(railId) {
      openPanelId = railId;
      const panes = doc.querySelectorAll('#rightPanel .rail-pane');
      for (let i = 0; i < panes.length; i++) panes[i].hidden = panes[i].id !== 'rail-' + railId;
      titlePanel();
      byId('rightRailWrap')?.classList.add('panel-open');
      byId('rightPanel')?.setAttribute('aria-hidden', 'false');
    }

    function show(railId) {
      let id = String(railId || 'chart');
      if (id === activeRail && id !== 'chart') id = 'chart';
      activeRail = id;
      const viewId = RAIL_ALIASES[id] || id;
      if (viewOf(viewId)) {
        closePanel();
        setMainView(viewId);
        return;
      }
      setMainView('chart');
      openPanel(id);
    }

    const active = () => activeRail;

    const isCollapsed = () => !!byId('rightRailWrap')?.classList.contains('rail-collapsed');

    function labelToggle() {
      const btn = byId('iconRailToggle');
      if (!btn) return;
      const collapsed = isCollapsed();
      const label = t(collapsed ? 'rail.expand' : 'rail.collapse', collapsed ? '展开侧栏' : '收起侧栏');
      btn.title = label;
      btn.setAttribute('aria-label', label);
      btn.setAttribute('aria-expanded', collapsed ? 'false' : 'true');
    }

    // The chart host changes width with the rail: tell the window and resize the chart.
    function resizeSoon() {
      const again = () => {
        safe('resize', () => global.dispatchEvent(new Event('resize')));
        resizeChart();
      };
      (global.requestAnimationFrame || setTimeout)(again);
      setTimeout(again, 240);
    }

    function setCollapsed(on) {
      const wrap = byId('rightRailWrap');
      if (!wrap) return;
      const collapsed = !!on;
      wrap.classList.toggle('rail-collapsed', collapsed);
      if (collapsed) closePanel();
      labelToggle();
      try { global.localStorage.setItem(COLLAPSED_KEY, collapsed ? '1' : '0'); } catch (e) { /* ignored */ }
      resizeSoon();
    }

    // Expert-advisor view tabs: the strategy list is drawn here from the ea registration's plug-ins,
    // the process and log tabs by whoever registered the view.
    function twoLetters(name) {
      const letters = String(name || '').replace(/[^A-Za-z0-9\u4e00-\u9fff]/g, '');
      return (letters.slice(0, 2) || 'EA').toUpperCase();
    }

    function pluginStatus(p) {
      const s = String(p && p.status || '').toLowerCase();
      if (s === 'running' || s === 'starting') return 'running';
      if (s === 'error') return 'error';
      return 'stopped';
    }

    function span(cls, text) {
      const node = doc.createElement('span');
      node.className = cls;
      node.textContent = text;
      return node;
    }

    function renderStrategyList(plugins) {
      const list = byId('eaRailList');
      if (!list) return;
      list.textContent = '';
      const rows = Array.isArray(plugins) ? plugins : [];
      if (!rows.length) {
        const empty = doc.createElement('div');
        empty.className = 'ea-rail-empty';
        empty.textContent = t('rail.ea.empty', '暂无策略');
        list.appendChild(empty);
        return;
      }
      for (const p of rows) {
        const status = pluginStatus(p);
        const item = doc.createElement('button');
        item.type = 'button';
        item.className = 'ea-rail-item is-' + status;
        item.dataset.eaId = String(p.id);
        item.append(
          span('ea-rail-mark', twoLetters(p.name || p.id)),
          span('ea-rail-name', String(p.name || p.id)),
          span('ea-rail-meta', p.symbol ? String(p.symbol) : 'v' + String(p.version || '')),
          span('ea-rail-status', t('rail.ea.status.' + status, status)));
        item.addEventListener('click', () => call(viewOf('ea'), 'openPlugin', p.id));
        list.appendChild(item);
      }
    }

    function switchEaTab(tab) {
      eaTab = tab === 'process' || tab === 'log' ? tab : 'strategy';
      const tabs = doc.querySelectorAll('#eaArea .ea-rail-tab');
      for (let i = 0; i < tabs.length; i++) {
        const on = tabs[i].getAttribute('data-ea-tab') === eaTab;
        tabs[i].classList.toggle('active', on);
        tabs[i].setAttribute('aria-selected', on ? 'true' : 'false');
      }
      const panes = doc.querySelectorAll('#eaArea [data-ea-pane]');
      for (let j = 0; j < panes.length; j++) panes[j].hidden = panes[j].getAttribute('data-ea-pane') !== eaTab;
      const view = viewOf('ea');
      if (eaTab !== 'strategy') return call(view, 'renderTab', eaTab);
      const plugins = typeof view.plugins === 'function' ? safe('plugins', () => view.plugins()) : [];
      if (plugins && typeof plugins.then === 'function') {
        return plugins.then(renderStrategyList, (e) => {
          console.warn('[rail] plugins failed', e);
          renderStrategyList([]);
        });
      }
      renderStrategyList(plugins);
      return undefined;
    }

    function bind() {
      const rail = byId('iconRail');
      rail?.addEventListener('click', (ev) => {
        const btn = ev.target.closest ? ev.target.closest('[data-rail]') : null;
        if (btn && rail.contains(btn)) show(btn.getAttribute('data-rail'));
      });
      byId('rightPanelClose')?.addEventListener('click', () => show('chart'));
      byId('iconRailToggle')?.addEventListener('click', () => setCollapsed(!isCollapsed()));
      const area = byId('eaArea');
      area?.addEventListener('click', (ev) => {
        const tab = ev.target.closest ? ev.target.closest('.ea-rail-tab') : null;
        if (tab && area.contains(tab)) switchEaTab(tab.getAttribute('data-ea-tab'));
      });
      byId('eaPageOpenPanel')?.addEventListener('click', () => call(viewOf('ea'), 'openPlugin'));
      byId('eaPageRefresh')?.addEventListener('click', () => {
        const r = call(viewOf('ea'), 'refresh');
        Promise.resolve(r).catch(() => { /* the list shows what it has */ }).then(() => switchEaTab(eaTab));
      });
      global.addEventListener('zolt:locale-change', () => {
        // The dictionary pass first: the toggle's label follows the collapsed state, which no
        // dictionary key can know, so it is written last.
        const wrap = byId('rightRailWrap');
        if (wrap) ZOLT.i18n.applyDom(wrap);
        titlePanel();
        labelToggle();
        if (eaTab === 'strategy' && byId('eaArea') && !byId('eaArea').hidden) switchEaTab('strategy');
      });
    }

    function init() {
      bind();
      let stored = null;
      try { stored = global.localStorage.getItem(COLLAPSED_KEY); } catch (e) { stored = null; }
      const wrap = byId('rightRailWrap');
      if (wrap) wrap.classList.toggle('rail-collapsed', stored === '1');
      labelToggle();
      starting = true;
      try { show('chart'); } finally { starting = false; }
    }

    if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', init);
    else init();

    return Object.freeze({ show, syncNavSlots, active, setCollapsed, isCollapsed, registerView });
  });
})(typeof self !== 'undefined' ? self : globalThis);
