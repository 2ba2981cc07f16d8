// ui/js/chart/toolbar-logic.js: the chart toolbar's rules over plain data: which tools tile mode
// refuses, the labels of the tools without a handler, the indicator menu's non-classic entries and
// the module each one drives, the menu search, where the dropdowns open and the symbol badge look.
(function (root) {
  'use strict';
  root.ZOLT.define('chartToolbarLogic', [], () => {
    const TIMEFRAMES = Object.freeze(['M1', 'M5', 'M15', 'M30', 'H1', 'H4', 'D1', 'W1']);
    const EDGE = 8;
    const GAP = 4;

    // Tools that draw on the chart need the chart to themselves, which a tile board does not give.
    const TILE_REFUSED = Object.freeze(new Set(['freewrite', 'measure', 'cross-measure', 'channel', 'trade-assist',
      'price-alert', 'overlay-datawin', 'fibo-menu', 'indicators', 'emoji']));
    const TILE_TEXT = '平铺时，画在K线上的功能请先把这张图拉出独立窗口';

    const LABEL_KEYS = Object.freeze({
      emoji: 'chart.tool.emoji', freewrite: 'chart.tool.freewrite', annotate: 'chart.tool.annotate',
      indicators: 'chart.tool.indicators', 'tf-menu': 'chart.tool.tf', 'overlay-range': 'chart.tool.range',
      'overlay-countdown': 'chart.tool.countdown', 'overlay-pnl': 'chart.tool.pnl', 'overlay-price': 'chart.tool.price',
      'overlay-datawin': 'chart.tool.datawin', 'overlay-zea': 'chart.tool.zea', trade: 'chart.tool.trade',
    });
    // "… — coming soon" for a tool nothing handles; t(key, fallback) is the dictionary lookup.
    const comingSoon = (tool, t) => `${LABEL_KEYS[tool] ? t(LABEL_KEYS[tool], tool) : tool} — coming soon`;

    // The indicator menu's entries that toggle a module of their own (the classic keys come from the
    // indicator manager's labels). `module` is the ZOLT member, `call` the toggle it runs.
    const entry = (key, label, module, call, arg) => Object.freeze({ key, label, module, call, arg: !!arg });
    const GROUPS = Object.freeze([
      Object.freeze({ title: '市场结构', entries: Object.freeze([
        entry('SMC', 'SMC', 'chartIndicators', 'toggleSmc'),
        entry('ICT', 'ICT Concepts', 'chartIndicators', 'toggleIct'),
        entry('SD', '供给/需求区', 'chartIndicators', 'toggleSd'),
      ]) }),
      Object.freeze({ title: '图层', entries: Object.freeze([
        entry('SESSION', '亚欧美盘时段', 'sessions', 'toggle'),
        entry('VPROF', 'Volume Profile 量分布', 'volumeProfile', 'toggle'),
        entry('KTS', '动能跟踪止损 KTS', 'kineticStop', 'toggle'),
      ]) }),
      Object.freeze({ title: '信号', entries: Object.freeze([
        entry('PINBAR', 'PIN Bar 针形反转', 'signals', 'togglePinbar'),
        entry('FRACTAL', 'Fractal 威廉分型', 'signals', 'toggleFractal'),
        ...[['ENGULF', 'Engulfing 吞没'], ['DOJI', 'Doji 十字星'], ['HAMMER', '锤子/射击之星'], ['TSC', '三白兵/三乌鸦'],
          ['INOUT', '内包/外包 K 线']].map(([k, l]) => entry(k, l, 'signals', 'togglePattern', true)),
        ...[['UTBOT', 'UT Bot Alerts 箭头'], ['QQE', 'QQE Arrow 箭头'], ['HT', 'HalfTrend 趋势线'], ['XMA', 'MA 交叉箭头'],
          ['XMACD', 'MACD 零轴箭头'], ['XRSI', 'RSI 穿越箭头'], ['XSTOCH', 'Stoch 交叉箭头']].map(([k, l]) => entry(k, l, 'signals', 'toggleArrow', true)),
      ]) }),
      Object.freeze({ title: '形态雷达', entries: Object.freeze([
        ['MTOP', '双顶 M头'], ['WBOT', '双底 W底'], ['HNS', '头肩形态'], ['TRI', '三角形态'], ['WDG', '楔形态'],
        ['CHN', '通道/箱体'], ['FLG', '旗形态'], ['HRM', '谐波 XABCD'], ['NINE', '神奇九转'], ['BBI', 'BBI 多空'],
        ['BIAS', 'BIAS 乖离率'], ['PSY', 'PSY 心理线'],
      ].map(([k, l]) => entry(k, l, 'vipPatterns', 'toggle', true))) }),
    ]);
    // The getter that says whether a module entry is on: the toggle's own counterpart.
    const GETTERS = Object.freeze({
      toggleSmc: 'isSmcOn', toggleIct: 'isIctOn', toggleSd: 'isSdOn', togglePinbar: 'isPinbarOn', toggleFractal: 'isFractalOn',
      togglePattern: 'isPatternOn', toggleArrow: 'isArrowOn',
    });
    const stateGetter = (e) => GETTERS[e.call] || (e.module === 'vipPatterns' ? 'isOn' : 'isEnabled');
    const CLASSIC_TITLE = '经典指标';
    const MODULE_KEYS = Object.freeze(new Set(GROUPS.flatMap((g) => g.entries.map((e) => e.key))));

    // The menu's rows: a heading per group that has at least one usable entry. `has(member, fn)`
    // says whether a module and its toggle exist now; `classicLabels` is the manager's key → label
    // (null without the manager). A key a module entry owns is never also a classic row.
    function menuRows(has, classicLabels) {
      const rows = [];
      const push = (title, options) => {
        if (!options.length) return;
        if (rows.length) rows.push({ kind: 'sep' });
        rows.push({ kind: 'heading', text: title });
        rows.push(...options);
      };
      const [structure, ...rest] = GROUPS;
      const modular = (g) => g.entries.filter((e) => has(e.module, e.call))
        .map((e) => ({ kind: 'option', key: e.key, text: e.label, title: e.label, source: 'module' }));
      push(structure.title, modular(structure));
      if (classicLabels && typeof classicLabels === 'object') {
        push(CLASSIC_TITLE, Object.entries(classicLabels).filter(([k]) => !MODULE_KEYS.has(k))
          .map(([k, l]) => ({ kind: 'option', key: k, text: String(l), title: `${l} (${k})`, source: 'classic' })));
      }
      for (const g of rest) push(g.title, modular(g));
      return rows;
    }

    const moduleEntry = (key) => GROUPS.flatMap((g) => g.entries).find((e) => e.key === key) || null;

    // Which rows a search shows: options whose text, title or key hold the query (any case); a
    // heading only while an option of its group shows. A separator stands before a heading, so it
    // shows while an option of the group after it shows and one before it does (never first).
    function filterRows(rows, query) {
      const q = String(query ?? '').trim().toLowerCase();
      const match = (r) => !q || [r.text, r.title, r.key].some((v) => String(v ?? '').toLowerCase().includes(q));
      const shown = rows.map((r) => r.kind === 'option' && match(r));
      const groupShows = (from, stop) => {
        for (let j = from; j < rows.length && !stop(rows[j]); j++) if (rows[j].kind === 'option' && shown[j]) return true;
        return false;
      };
      let before = false;
      for (let i = 0; i < rows.length; i++) {
        const kind = rows[i].kind;
        if (kind === 'option') { before = before || shown[i]; continue; }
        if (kind === 'heading') shown[i] = groupShows(i + 1, (r) => r.kind !== 'option');
        else shown[i] = before && groupShows(i + 1, (r) => r.kind === 'sep');
      }
      return { shown, empty: !shown.some((v, i) => v && rows[i].kind === 'option') };
    }

    // The indicator menu under (or above) its button: rect is the button's client rectangle, view
    // the window's inner size.
    function placeIndicatorMenu(rect, view) {
      const width = Math.min(280, view.width - 2 * EDGE);
      const left = Math.max(EDGE, Math.min(rect.left, view.width - EDGE - width));
      const below = view.height - rect.bottom - GAP - EDGE;
      const above = rect.top - GAP - EDGE;
      const down = below >= 220 || below > above;
      const height = Math.min(520, Math.max(160, down ? below : above));
      const top = down ? rect.bottom + GAP : Math.max(EDGE, rect.top - GAP - height);
      return { left, top, width, height, down };
    }

    // The Fibonacci menu under its button, moved left to stay inside the window.
    function placeUnder(rect, view, menuWidth) {
      const width = menuWidth > 0 ? menuWidth : 210;
      return { left: Math.max(EDGE, Math.min(rect.left, view.width - EDGE - width)), top: rect.bottom + GAP };
    }

    const BADGE_DEFAULT = Object.freeze({ opacity: 88, color: '#ffffff' });
    // The symbol badge look, from whatever was stored: opacity 0..100 rounded, a six-digit colour.
    function badgeLook(raw) {
      const v = raw && typeof raw === 'object' ? raw : {};
      const n = Number(v.opacity);
      const opacity = v.opacity !== null && v.opacity !== '' && Number.isFinite(n) ? Math.round(Math.min(100, Math.max(0, n))) : BADGE_DEFAULT.opacity;
      const c = String(v.color ?? '').trim();
      return { opacity, color: /^#[0-9a-fA-F]{6}$/.test(c) ? c.toLowerCase() : BADGE_DEFAULT.color };
    }

    return Object.freeze({
      TIMEFRAMES, TILE_REFUSED, TILE_TEXT, comingSoon, menuRows, moduleEntry, stateGetter, filterRows,
      placeIndicatorMenu, placeUnder, badgeLook, BADGE_DEFAULT,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
