// ui/js/indicators/ind-list-logic.js: ZOLT.indListLogic, the rows of the indicator list over plain data: the
// classic instances with their parameter summaries, the single keys that are on, the module layers
// that are on (in the menu's order) with how each is switched off, and the footer's counts.
(function (root) {
  'use strict';
  root.ZOLT.define('indListLogic', [], () => {
    const SINGLE_KEYS = Object.freeze(['VOL', 'SESSION', 'PIVOT', 'CAMARILLA', 'WOODIE', 'FIBPIVOT', 'DWOPEN']);
    const SUMMARY_FIELDS = Object.freeze({
      BOLL: ['period', 'mult'], MA: ['p1', 'p2', 'p3'], EMA: ['p1', 'p2', 'p3'], RSI: ['period'],
      MACD: ['fast', 'slow', 'signal'], KDJ: ['period', 'kSmooth', 'dSmooth'], ATR: ['period'], ADX: ['period'],
      PSAR: ['afStart', 'afStep', 'afMax'], NWE: ['bandwidth', 'window', 'mult'], STAI: ['atrPeriod', 'minFactor', 'maxFactor'],
      DIV: ['source', 'period', 'left', 'right'], FORCE: ['period'], ELDER: ['period'],
    });

    // A module row: `get` is the state getter, `off` how the list switches it off: the first eight
    // by their toggles (a toggle of a layer that is on), the others by a setter with false.
    const mod = (key, text, module, get, off, arg) => Object.freeze({ key, text, module, get, off, arg: arg || null });
    const MODULES = Object.freeze([
      mod('SMC', 'SMC', 'chartIndicators', 'isSmcOn', { fn: 'toggleSmc' }),
      mod('ICT', 'ICT Concepts', 'chartIndicators', 'isIctOn', { fn: 'toggleIct' }),
      mod('SD', '供给/需求区 SD', 'chartIndicators', 'isSdOn', { fn: 'toggleSd' }),
      mod('VPROF', 'Volume Profile 量分布', 'volumeProfile', 'isEnabled', { fn: 'toggle' }),
      mod('KTS', '动能跟踪止损 KTS', 'kineticStop', 'isEnabled', { fn: 'toggle' }),
      mod('SESSION', '亚欧美盘时段', 'sessions', 'isEnabled', { fn: 'toggle' }),
      mod('PINBAR', 'PIN Bar 针形反转', 'signals', 'isPinbarOn', { fn: 'togglePinbar' }),
      mod('FRACTAL', 'Fractal 威廉分型', 'signals', 'isFractalOn', { fn: 'toggleFractal' }),
      ...[['ENGULF', 'Engulfing 吞没'], ['DOJI', 'Doji 十字星'], ['HAMMER', '锤子/射击之星'], ['TSC', '三白兵/三乌鸦'],
        ['INOUT', '内包/外包 K 线']].map(([k, t]) => mod(k, t, 'signals', 'isPatternOn', { fn: 'setPattern', set: true }, k)),
      ...[['UTBOT', 'UT Bot Alerts 箭头'], ['QQE', 'QQE Arrow 箭头'], ['HT', 'HalfTrend 趋势线'], ['XMA', 'MA 交叉箭头'],
        ['XMACD', 'MACD 零轴箭头'], ['XRSI', 'RSI 穿越箭头'], ['XSTOCH', 'Stoch 交叉箭头']].map(([k, t]) => mod(k, t, 'signals', 'isArrowOn', { fn: 'setArrow', set: true }, k)),
      ...[['MTOP', '双顶 M头'], ['WBOT', '双底 W底'], ['HNS', '头肩形态'], ['TRI', '三角形态'], ['WDG', '楔形态'],
        ['CHN', '通道/箱体'], ['FLG', '旗形态'], ['HRM', '谐波 XABCD'], ['NINE', '神奇九转'], ['BBI', 'BBI 多空'],
        ['BIAS', 'BIAS 乖离率'], ['PSY', 'PSY 心理线']].map(([k, t]) => mod(k, t, 'vipPatterns', 'isOn', { fn: 'set', set: true }, k)),
    ]);

    const hasOwn = (o, k) => !!o && Object.prototype.hasOwnProperty.call(o, k);

    // The main parameters of an instance joined " / " ('' for a key without a summary).
    function summary(key, params) {
      const fields = hasOwn(SUMMARY_FIELDS, key) ? SUMMARY_FIELDS[key] : [];
      const p = params && typeof params === 'object' ? params : {};
      return fields.filter((f) => hasOwn(p, f) && p[f] !== null && p[f] !== undefined && p[f] !== '').map((f) => String(p[f])).join(' / ');
    }

    // "BOLL#2" → 2 (0 when the id carries no number).
    function seqOf(id) {
      const m = /#(\d+)$/.exec(String(id ?? ''));
      return m ? Number(m[1]) : 0;
    }

    // The classic rows from the manager's plain data: {labels, instances, active, params(key)}.
    function classicRows({ labels, instances, active, params } = {}) {
      const label = (k) => (hasOwn(labels, k) ? String(labels[k]) : String(k));
      const paramsOf = (k) => (typeof params === 'function' ? params(k) || {} : {});
      const rows = [];
      for (const inst of Array.isArray(instances) ? instances : []) {
        if (!inst || !inst.id || !inst.key) continue;
        const n = seqOf(inst.id);
        rows.push({
          kind: 'instance', id: String(inst.id), key: String(inst.key), on: inst.on !== false,
          text: `${label(inst.key)} #${n || inst.id}`,
          summary: summary(inst.key, { ...paramsOf(inst.key), ...(inst.params || {}) }),
        });
      }
      for (const key of SINGLE_KEYS) {
        if (!hasOwn(active, key) || active[key] !== true) continue;
        let note = '';
        if (key === 'VOL') {
          const o = Number(paramsOf('VOL').opacity);
          note = `透明度 ${Number.isFinite(o) && o !== 0 ? o : 35}%`;
        }
        rows.push({ kind: 'single', key, text: label(key), summary: note });
      }
      return rows;
    }

    // The module rows that are on; isOn(entry) asks the module.
    function moduleRows(isOn) {
      return MODULES.filter((e) => !!isOn(e)).map((e) => ({ kind: 'module', key: e.key, text: e.text }));
    }

    const entryOf = (key) => MODULES.find((e) => e.key === key) || null;

    const footer = (classic, modules) => `经典 ${classic} · 模块 ${modules}`;

    return Object.freeze({ SINGLE_KEYS, SUMMARY_FIELDS, MODULES, summary, seqOf, classicRows, moduleRows, entryOf, footer });
  });
})(typeof self !== 'undefined' ? self : globalThis);
