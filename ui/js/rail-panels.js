// ui/js/rail-panels.js: the icon rail on the right, the slide-out panel beside it and the switch
// between the chart and the full-screen views of the main panel.
(function (ZOLT, global) {
  'use strict';

  var doc = global.document;
  var COLLAPSED_KEY = 'zolt_icon_rail_collapsed';

  // Rail id -> main view it opens. Ids not listed here open a pane of the slide-out panel.
  var RAIL_VIEWS = {
    chart: 'chart', timezone: 'timezone', analysis: 'analysis', radar: 'signals', aicall: 'aicall',
    ea: 'ea', stats: 'stats', news: 'news', tutorial: 'tutorial', account: 'account', push: 'push',
    positions: 'positions', risk: 'risk', history: 'history', carry: 'carry', sentiment: 'sentiment'
  };
  // Main view -> its full-screen element.
  var VIEW_ELEMENTS = {
    stats: 'statsArea', aicall: 'aicallArea', timezone: 'rankingArea', risk: 'riskArea',
    positions: 'positionsBook', sentiment: 'sentimentArea', analysis: 'analysisArea', carry: 'carryArea',
    history: 'historyArea', news: 'newsArea', tutorial: 'tutorialArea', account: 'accountArea',
    push: 'pushArea', signals: 'signalsArea', ea: 'eaArea'
  };
  var NAV_BUTTONS = { positions: 'btnNavPositions', risk: 'btnNavRisk', history: 'btnNavHistory' };
  var CHEAP_VIEWS = { chart: true, timezone: true };
  var POPUP_BUTTONS = ['btnMarketSentiment', 'btnSignalScan', 'btnAiAgent'];

  var activeRail = 'chart';
  var openPanelId = null;
  var eaTab = 'strategy';

  function byId(id) { return doc.getElementById(id); }
  function t(key, fallback) { return ZOLT.i18n?.t ? ZOLT.i18n.t(key, fallback) : (fallback || key); }

  function safe(label, fn) {
    try { return fn(); } catch (e) { console.warn('[rail] ' + label + ' failed', e); }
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
    var area = byId('chartArea');
    if (area) area.style.removeProperty('display');
    var drawer = byId('positionsDrawer');
    if (drawer) drawer.style.removeProperty('display');
  }

  function ensureSheetClose(view) {
    var sheet = view.firstElementChild;
    if (!sheet) return;
    for (var i = 0; i < sheet.children.length; i++) if (sheet.children[i].classList.contains('smart-sheet-close')) return;
    var btn = doc.createElement('button');
    btn.type = 'button';
    btn.className = 'smart-sheet-close';
    btn.title = '关闭';
    btn.setAttribute('aria-label', '关闭');
    btn.textContent = '×';
    btn.addEventListener('click', function () { show('chart'); });
    sheet.insertBefore(btn, sheet.firstChild);
  }

  function openViewModule(viewId) {
    switch (viewId) {
      case 'stats': return ZOLT.stats?.openSoft?.();
      case 'aicall': return ZOLT.aicall?.render?.();
      case 'timezone': {
        var grid = byId('timezoneGrid');
        if (!grid || !grid.children.length) return ZOLT.timezone?.render?.();
        return undefined;
      }
      case 'risk': return ZOLT.risk?.render?.();
      case 'positions': return ZOLT.positionsBook?.render?.();
      case 'sentiment': {
        byId('btnMarketSentiment')?.classList.add('is-on', 'active');
        return ZOLT.sentiment?.refresh?.();
      }
      case 'analysis': return ZOLT.analysis?.render?.();
      case 'carry': return ZOLT.carry?.render?.();
      case 'history': return ZOLT.history?.openSoft?.();
      case 'news': return ZOLT.news?.show?.();
      case 'tutorial': return ZOLT.tutorial?.show?.();
      case 'account': return ZOLT.accountPage?.show?.();
      case 'push': return ZOLT.pushNotify?.show?.();
      case 'ea': return switchEaTab(eaTab);
      default: return undefined;
    }
  }

  // The chart host only has its final size after layout, so the floats are restored a few times.
  function settleChartFloats() {
    function restore() {
      safe('floats', function () {
        ZOLT.overlays?.restorePositions?.();
        ZOLT.overlays?.setSuppressClamp?.(false);
      });
    }
    (global.requestAnimationFrame || setTimeout)(restore);
    setTimeout(restore, 120);
    setTimeout(restore, 350);
  }

  function setMainView(viewId) {
    var current = ZOLT.activity?.getActive?.() || 'chart';
    var target = VIEW_ELEMENTS[viewId] ? viewId : 'chart';
    if (CHEAP_VIEWS[current] && CHEAP_VIEWS[target]) ZOLT.activity?.setActiveDebounced?.(target, 120);
    else ZOLT.activity?.setActive?.(target);

    var panel = byId('mainPanel');
    var views = panel ? panel.querySelectorAll('.smart-pop') : [];
    for (var i = 0; i < views.length; i++) hideEl(views[i]);
    hideEl(byId('strengthPop'));
    hideEl(byId('agentPop'));
    for (var j = 0; j < POPUP_BUTTONS.length; j++) byId(POPUP_BUTTONS[j])?.classList.remove('is-on', 'active');

    showChartSurface();
    if (target !== 'chart') {
      var view = byId(VIEW_ELEMENTS[target]);
      safe('drawer', function () { ZOLT.positions?.syncDrawerDom?.(); });
      safe('floats', function () { ZOLT.overlays?.setSuppressClamp?.(false); });
      if (view) {
        ensureSheetClose(view);
        showEl(view);
      }
      safe('view ' + target, function () {
        var r = openViewModule(target);
        if (r && typeof r.catch === 'function') r.catch(function (e) { console.warn('[rail] view ' + target + ' failed', e); });
      });
      return;
    }
    safe('chart resize', function () { ZOLT.chart?.resize?.(); });
    settleChartFloats();
  }

  function syncNavSlots() {
    var keys = Object.keys(NAV_BUTTONS);
    for (var i = 0; i < keys.length; i++) {
      var btn = byId(NAV_BUTTONS[keys[i]]);
      if (btn) btn.classList.toggle('is-on', activeRail === keys[i]);
    }
    var rail = byId('iconRail');
    var buttons = rail ? rail.querySelectorAll('[data-rail]') : [];
    for (var j = 0; j < buttons.length; j++) {
      var on = buttons[j].getAttribute('data-rail') === activeRail;
      buttons[j].classList.toggle('active', on);
      buttons[j].setAttribute('aria-pressed', on ? 'true' : 'false');
    }
  }

  function closePanel() {
    openPanelId = null;
    byId('rightRailWrap')?.classList.remove('panel-open');
    var panel = byId('rightPanel');
    if (panel) panel.setAttribute('aria-hidden', 'true');
  }

  function titlePanel() {
    var title = byId('rightPanelTitle');
    if (title && openPanelId) title.textContent = t('rail.title.' + openPanelId, openPanelId);
  }

  function openPanel(railId) {
    openPanelId = railId;
    var panes = doc.querySelectorAll('#rightPanel .rail-pane');
    for (var i = 0; i < panes.length; i++) panes[i].hidden = panes[i].id !== 'rail-' + railId;
    titlePanel();
    byId('rightRailWrap')?.classList.add('panel-open');
    byId('rightPanel')?.setAttribute('aria-hidden', 'false');
  }

  function show(railId) {
    var id = String(railId || 'chart');
    if (id === activeRail && id !== 'chart') id = 'chart';
    activeRail = id;
    syncNavSlots();
    if (RAIL_VIEWS[id]) {
      closePanel();
      setMainView(RAIL_VIEWS[id]);
      return;
    }
    setMainView('chart');
    openPanel(id);
  }

  function active() { return activeRail; }

  function isCollapsed() { return !!byId('rightRailWrap')?.classList.contains('rail-collapsed'); }

  function labelToggle() {
    var btn = byId('iconRailToggle');
    if (!btn) return;
    var label = t(isCollapsed() ? 'rail.expand' : 'rail.collapse', isCollapsed() ? '展开侧栏' : '收起侧栏');
    btn.title = label;
    btn.setAttribute('aria-label', label);
    btn.setAttribute('aria-expanded', isCollapsed() ? 'false' : 'true');
  }

  function resizeSoon() {
    function again() {
      safe('resize', function () {
        global.dispatchEvent(new Event('resize'));
        ZOLT.chart?.resize?.();
      });
    }
    (global.requestAnimationFrame || setTimeout)(again);
    setTimeout(again, 240);
  }

  function setCollapsed(on) {
    var wrap = byId('rightRailWrap');
    if (!wrap) return;
    var collapsed = !!on;
    wrap.classList.toggle('rail-collapsed', collapsed);
    if (collapsed) closePanel();
    labelToggle();
    try { global.localStorage.setItem(COLLAPSED_KEY, collapsed ? '1' : '0'); } catch (e) { /* ignored */ }
    resizeSoon();
  }

  // Expert-advisor view tabs: the strategy list is drawn here, the process and log tabs by their modules.
  function twoLetters(name) {
    var letters = String(name || '').replace(/[^A-Za-z0-9\u4e00-\u9fff]/g, '');
    return (letters.slice(0, 2) || 'EA').toUpperCase();
  }

  function pluginStatus(p) {
    var s = String(p && p.status || '').toLowerCase();
    if (s === 'running' || s === 'starting') return 'running';
    if (s === 'error') return 'error';
    return 'stopped';
  }

  function renderStrategyList(plugins) {
    var list = byId('eaRailList');
    if (!list) return;
    list.textContent = '';
    var rows = Array.isArray(plugins) ? plugins : [];
    if (!rows.length) {
      var empty = doc.createElement('div');
      empty.className = 'ea-rail-empty';
      empty.textContent = t('rail.ea.empty', '暂无策略');
      list.appendChild(empty);
      return;
    }
    rows.forEach(function (p) {
      var status = pluginStatus(p);
      var item = doc.createElement('button');
      item.type = 'button';
      item.className = 'ea-rail-item is-' + status;
      item.dataset.eaId = String(p.id);
      var mark = doc.createElement('span');
      mark.className = 'ea-rail-mark';
      mark.textContent = twoLetters(p.name || p.id);
      var name = doc.createElement('span');
      name.className = 'ea-rail-name';
      name.textContent = String(p.name || p.id);
      var meta = doc.createElement('span');
      meta.className = 'ea-rail-meta';
      meta.textContent = p.symbol ? String(p.symbol) : 'v' + String(p.version || '');
      var badge = doc.createElement('span');
      badge.className = 'ea-rail-status';
      badge.textContent = t('rail.ea.status.' + status, status);
      item.append(mark, name, meta, badge);
      item.addEventListener('click', function () { ZOLT.eaPanel?.open?.(p.id); });
      list.appendChild(item);
    });
  }

  function switchEaTab(tab) {
    eaTab = tab === 'process' || tab === 'log' ? tab : 'strategy';
    var tabs = doc.querySelectorAll('#eaArea .ea-rail-tab');
    for (var i = 0; i < tabs.length; i++) {
      var on = tabs[i].getAttribute('data-ea-tab') === eaTab;
      tabs[i].classList.toggle('active', on);
      tabs[i].setAttribute('aria-selected', on ? 'true' : 'false');
    }
    var panes = doc.querySelectorAll('#eaArea [data-ea-pane]');
    for (var j = 0; j < panes.length; j++) panes[j].hidden = panes[j].getAttribute('data-ea-pane') !== eaTab;
    if (eaTab === 'process') return ZOLT.eaToolboxProcess?.render?.();
    if (eaTab === 'log') return ZOLT.eaToolboxLog?.render?.();
    var plugins = safe('plugins', function () { return ZOLT.eaPanel?.getPlugins?.(); });
    if (plugins && typeof plugins.then === 'function') {
      return plugins.then(renderStrategyList, function (e) {
        console.warn('[rail] plugins failed', e);
        renderStrategyList([]);
      });
    }
    renderStrategyList(plugins);
    return undefined;
  }

  function bind() {
    var rail = byId('iconRail');
    rail?.addEventListener('click', function (ev) {
      var btn = ev.target.closest ? ev.target.closest('[data-rail]') : null;
      if (btn && rail.contains(btn)) show(btn.getAttribute('data-rail'));
    });
    byId('rightPanelClose')?.addEventListener('click', function () { show('chart'); });
    byId('iconRailToggle')?.addEventListener('click', function () { setCollapsed(!isCollapsed()); });
    var area = byId('eaArea');
    area?.addEventListener('click', function (ev) {
      var tab = ev.target.closest ? ev.target.closest('.ea-rail-tab') : null;
      if (tab && area.contains(tab)) switchEaTab(tab.getAttribute('data-ea-tab'));
    });
    byId('eaPageOpenPanel')?.addEventListener('click', function () { ZOLT.eaPanel?.open?.(); });
    byId('eaPageRefresh')?.addEventListener('click', function () {
      var r = safe('refresh', function () { return ZOLT.eaPanel?.refresh?.(); });
      Promise.resolve(r).catch(function () { /* the list shows what it has */ }).then(function () { switchEaTab(eaTab); });
    });
    global.addEventListener('zolt:locale-change', function () {
      titlePanel();
      labelToggle();
      var wrap = byId('rightRailWrap');
      if (wrap) ZOLT.i18n?.applyDom?.(wrap);
      if (eaTab === 'strategy' && byId('eaArea') && !byId('eaArea').hidden) switchEaTab('strategy');
    });
  }

  function init() {
    bind();
    var stored = null;
    try { stored = global.localStorage.getItem(COLLAPSED_KEY); } catch (e) { stored = null; }
    var wrap = byId('rightRailWrap');
    if (wrap) wrap.classList.toggle('rail-collapsed', stored === '1');
    labelToggle();
    show('chart');
  }

  ZOLT.rail = {
    show: show,
    syncNavSlots: syncNavSlots,
    active: active,
    setCollapsed: setCollapsed,
    isCollapsed: isCollapsed
  };

  if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', init);
  else init();
})(window.ZOLT = window.ZOLT || {}, window);
