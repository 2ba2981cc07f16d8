// ui/js/chart/chart-menu-logic.js: ZOLT.ctxMenuLogic, the chart's right-click menu over plain data: the
// entries for a given state of the modules, where the menu and its fly-outs go, which right-clicks
// open it, and the rule that keeps the right button's own release from choosing an item.
(function (root) {
  'use strict';
  root.ZOLT.define('ctxMenuLogic', [], () => {
    const TIMEFRAMES = Object.freeze(['M1', 'M5', 'M15', 'M30', 'H1', 'H4', 'D1', 'W1']);
    const EDGE = 8;              // the menu and its panels stay this far inside the window
    const PANEL_GAP = 6;         // a fly-out opens this far right of its entry
    const RELEASE_MS = 280;      // the right button's release right after opening...
    const RELEASE_PX = 6;        // ...near the opening point is not a choice
    const OUTSIDE_MS = 250;      // a left press this soon after opening does not close it

    // Where a right-click counts as one on the chart, and the parts of the chart that keep their own.
    const CHART_AREA = '#chartContainer, .chart-stage, .chart-tile, #zoltChartMount, .chart-mount';
    const OWN_MENU = [
      'input', 'select', 'textarea', 'button', 'a', 'label', '[contenteditable="true"]',
      '.chart-ctx-menu', '.chart-ctx-panel', '#chartToolbar', '.chart-toolbar',
      '.chart-float', '.chart-price-float', '[id^="chart"][id$="Float"]', '.chart-data-window', '.chart-bar-stats',
      '#chartNavDock', '.chart-nav-dock', '#chartQuote', '.chart-quote', '#chartSymbolDisplay', '.chart-symbol-badge',
      '.chart-menu', '.modal-overlay', '[role="dialog"]', '#userDropdown', '#userMenuBtn',
      '#tradePanelModal', '.trade-panel', '#positionsDrawer', '#positionsDrawerToggle',
    ].join(', ');

    // closest(selector) -> truthy when the event's target lies in an element matching it.
    function opensOn(closest) {
      if (typeof closest !== 'function') return false;
      return !!closest(CHART_AREA) && !closest(OWN_MENU);
    }

    // The menu at the pointer, moved left or up so that all of it stays inside the window.
    function placeMenu(x, y, w, h, vw, vh) {
      const left = Math.max(EDGE, Math.min(Number(x) || 0, vw - EDGE - w));
      const top = Math.max(EDGE, Math.min(Number(y) || 0, vh - EDGE - h));
      return { left, top };
    }

    // A fly-out beside its entry: right of it, flipped to its left when it would pass the window's
    // right edge, moved up when it would pass the bottom.
    function placePanel(entry, w, h, vw, vh) {
      let left = entry.right + PANEL_GAP;
      if (left + w > vw - EDGE) left = Math.max(EDGE, entry.left - PANEL_GAP - w);
      let top = Math.max(EDGE, entry.top);
      if (top + h > vh - EDGE) top = Math.max(EDGE, vh - EDGE - h);
      return { left, top };
    }

    // opened: {at, x, y} of the opening; the release of the right button that opened the menu.
    function isOpeningRelease(opened, at, x, y) {
      if (!opened) return false;
      return at - opened.at < RELEASE_MS && Math.hypot(x - opened.x, y - opened.y) <= RELEASE_PX;
    }
    const closesOnOutsidePress = (opened, at) => !opened || at - opened.at >= OUTSIDE_MS;

    // The clock's time panel: a mode already shown hides the clock, another mode shows it so.
    function clockChoice(visible, mode, choice) {
      if (visible && mode === choice) return { visible: false, mode };
      return { visible: true, mode: choice };
    }

    const toggle = (id, label, on) => (on === null || on === undefined ? null : { id, kind: 'toggle', label, checked: !!on });
    const action = (id, label, present) => (present ? { id, kind: 'action', label } : null);

    // The big-figures panel; the entries whose float is unknown are left out.
    function bigItems(s) {
      const out = [
        toggle('big:price', '显示报价', s.bigPrice),
        toggle('big:pnl', '显示持仓盈亏', s.bigPnl),
        toggle('big:period', '显示日周月盈亏', s.periodPnl),
        toggle('big:equity', '显示净值', s.bigEquity),
      ];
      if (s.bigTime !== null && s.bigTime !== undefined) {
        const shown = !!s.bigTime;
        out.push({
          id: 'big:time', kind: 'flyout', label: '显示时间', checked: shown, checkable: true,
          items: [
            { id: 'clock:market', kind: 'choice', label: '市场', checked: shown && s.bigTimeMode === 'market' },
            { id: 'clock:local', kind: 'choice', label: '本地', checked: shown && s.bigTimeMode === 'local' },
          ],
        });
      }
      return out.filter(Boolean);
    }

    function openLineItems(s) {
      const on = s.openLines || {};
      return TIMEFRAMES.map((tf) => ({ id: `open:${tf}`, kind: 'choice', label: tf, checked: !!on[tf], keepOpen: true }));
    }

    // The whole menu for a state read from the modules just before opening. A field that is null or
    // absent means its module is not on this page: the entry is left out.
    function entries(s) {
      const st = s || {};
      const tf = String(st.timeframe || '').toUpperCase();
      const list = [
        action('reload', '刷新 K 线', true),
        action('realtime', '跳至当前K线', true),
        { id: 'tf', kind: 'flyout', label: '切换周期', items: TIMEFRAMES.map((t) => ({ id: `tf:${t}`, kind: 'choice', label: t, checked: t === tf })) },
        { kind: 'sep' },
        { kind: 'heading', label: '窗口显示' },
        toggle('countdown', '收盘倒计时', st.countdown),
        toggle('range', '波幅统计窗口', st.range),
        toggle('pnl', '持仓盈亏统计', st.pnl),
        toggle('risk', '风控统计窗口', st.risk),
        toggle('exit', '订单条件出场', st.exit),
        toggle('assist', '交易助理', st.assist),
        toggle('barStats', '跟随K统计窗口', st.barStats),
        { kind: 'sep' },
      ];
      const big = bigItems(st);
      if (big.length) list.push({ id: 'big', kind: 'flyout', label: '大字显示数据', items: big }, { kind: 'sep' });
      list.push(
        toggle('quote', '隐藏/显示 ASK/BID报价', st.quote),
        toggle('toolbar', '隐藏/显示 左上角图标', st.toolbar),
        toggle('dock', '隐藏/显示 右下角图标', st.dock),
        { kind: 'sep' },
        toggle('posLines', '持仓虚线', st.posLines),
      );
      if (st.openLines) list.push({ id: 'open', kind: 'flyout', label: '显示K线开盘价格画线', items: openLineItems(st) });
      list.push(
        toggle('grid', '背景网格线', st.grid),
        { kind: 'sep' },
        action('indList', '技术指标列表', st.hasIndList),
        action('style', '图表设置', st.hasSettings),
        action('posSettings', '持仓设置', st.hasPosSettings),
      );
      // No separator at either end or twice in a row once entries are left out.
      const kept = list.filter(Boolean);
      return kept.filter((e, i) => e.kind !== 'sep' || (i > 0 && i < kept.length - 1 && kept[i + 1].kind !== 'sep'));
    }

    // The id of a fly-out's panel in a menu tree, for re-rendering one panel from a fresh state.
    function findEntry(list, id) {
      for (const e of list || []) {
        if (e.id === id) return e;
        if (e.items) { const f = findEntry(e.items, id); if (f) return f; }
      }
      return null;
    }

    return Object.freeze({
      TIMEFRAMES, EDGE, RELEASE_MS, RELEASE_PX, OUTSIDE_MS, CHART_AREA, OWN_MENU,
      opensOn, placeMenu, placePanel, isOpeningRelease, closesOnOutsidePress, clockChoice, entries, findEntry,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
