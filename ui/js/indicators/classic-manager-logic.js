// ui/js/indicators/classic-manager-logic.js: ZOLT.classicManagerLogic, the pure side of the classic
// indicator manager: the indicator table (labels, form fields, line styles), the chart menu's keys,
// the reading of typed form values, the stored form and its repair, instance ids and summaries.
(function (root) {
  'use strict';
  root.ZOLT.define('classicManagerLogic', [], () => {
    const STORE_KEY = 'zolt_chart_inds_classic_v2';
    const LEGACY_KEY = 'zolt_chart_inds_classic_v1';

    const hasOwn = (o, k) => !!o && typeof o === 'object' && Object.prototype.hasOwnProperty.call(o, k);
    const isObject = (v) => !!v && typeof v === 'object' && !Array.isArray(v);

    // ---- the table

    // num(id, label, default, min, max, step?, hint?); sel(id, label, default, [[value, label], ...]).
    const num = (id, label, def, min, max, step = 1, hint = '') => Object.freeze({ id, label, def, min, max, step, hint, type: 'number' });
    const sel = (id, label, def, options) => Object.freeze({ id, label, def, type: 'select', options: Object.freeze(options.map((o) => Object.freeze(o))) });
    const line = (id, label, color, width = 1) => Object.freeze({ id, label, color, width });
    const maFields = [num('p1', '周期 1', 20, 1, 500), num('p2', '周期 2', 50, 0, 500, 1, '填 0 隐藏'), num('p3', '周期 3', 200, 0, 500, 1, '填 0 隐藏')];
    const SHOW_HIDE = [['1', '显示'], ['0', '隐藏']];

    const def = (key, label, fields, lines) => Object.freeze({ key, label, fields: Object.freeze(fields), lines: Object.freeze(lines) });
    const TABLE = Object.freeze([
      def('MA', 'MA 均线', maFields, [line('l0', '线1', '#f0b429'), line('l1', '线2', '#42a5f5'), line('l2', '线3', '#ab47bc')]),
      def('EMA', 'EMA 指数均线', maFields, [line('l0', '线1', '#ff7043'), line('l1', '线2', '#26c6da'), line('l2', '线3', '#ec407a')]),
      def('BOLL', 'BOLL 布林带', [num('period', '周期', 20, 2, 200), num('mult', '标准差倍数', 2, 0.5, 5, 0.1)],
        [line('mid', '中轨', '#90a4ae'), line('up', '上轨', '#4dd0e1'), line('lo', '下轨', '#4dd0e1')]),
      def('DONCHIAN', '唐奇安通道', [num('period', '周期', 20, 2, 200)],
        [line('mid', '中线', '#e6c36a'), line('up', '上轨', '#7dffe0'), line('lo', '下轨', '#7dffe0')]),
      def('REGCH', '线性回归通道', [num('period', '回归周期', 100, 5, 500), num('mult', '标准差倍数', 2, 0.5, 5, 0.1)],
        [line('mid', '回归线', '#f0b429'), line('up', '上轨', '#42a5f5'), line('lo', '下轨', '#42a5f5')]),
      def('KELTNER', '肯特纳通道', [num('period', 'EMA 周期', 20, 2, 200), num('atrPeriod', 'ATR 周期', 10, 2, 200), num('mult', 'ATR 倍数', 2, 0.5, 5, 0.1)],
        [line('mid', '中线', '#ce93d8'), line('up', '上轨', '#ab47bc'), line('lo', '下轨', '#ab47bc')]),
      def('PARCH', '平行通道', [num('period', '通道周期', 50, 5, 500)],
        [line('mid', '中线', '#ff8a65'), line('up', '上轨', '#26a69a'), line('lo', '下轨', '#26a69a')]),
      def('AUTOTL', '自动趋势线', [num('pivot', '摆动左右根数', 8, 2, 40), num('minTouches', '最少触及', 2, 2, 6),
        num('atrMult', '贴近容差（ATR 倍）', 0.6, 0.15, 2, 0.05), num('lookback', '回看根数', 200, 60, 500, 10)],
      [line('sup', '支撑', '#26a69a', 2), line('res', '压力', '#ef5350', 2)]),
      def('VWAP', 'VWAP', [sel('source', '价格源', 'hlc3', [['hlc3', 'HLC3（典型价）'], ['ohlc4', 'OHLC4'], ['close', '收盘价']])],
        [line('s', 'VWAP', '#ffd54f', 2)]),
      def('MACD', 'MACD', [num('fast', '快线 EMA', 12, 2, 100), num('slow', '慢线 EMA', 26, 2, 200), num('signal', '信号线', 9, 2, 50)],
        [line('macd', 'DIF', '#42a5f5'), line('signal', 'DEA', '#ef5350'), line('hist', '柱', '#26a69a')]),
      def('RSI', 'RSI', [num('period', '周期', 14, 2, 100), num('ob', '超买线', 70, 50, 95), num('os', '超卖线', 30, 5, 50)],
        [line('rsi', 'RSI', '#ce93d8')]),
      def('ATR', 'ATR 波动', [num('period', '周期', 14, 2, 100)], [line('atr', 'ATR', '#ffb74d')]),
      def('KDJ', 'KDJ', [num('period', 'RSV 周期', 9, 2, 100), num('kSmooth', 'K 平滑', 3, 1, 20), num('dSmooth', 'D 平滑', 3, 1, 20)],
        [line('k', 'K', '#42a5f5'), line('d', 'D', '#ef5350'), line('j', 'J', '#ffd54f')]),
      def('VOL', '成交量', [num('opacity', '透明度 %', 35, 10, 90, 5)], []),
      def('SESSION', '亚欧美盘时段', [], []),
      def('PIVOT', '枢轴/前日高低', [], []),
      def('ZIGZAG', 'ZigZag', [num('depth', 'Depth 深度', 12, 2, 500), num('deviation', 'Deviation 偏差', 5, 0, 100000, 1, '点'),
        num('backstep', 'Back Step 回退', 3, 1, 499, 1, '须小于 Depth')], [line('m', 'ZigZag', '#ffee58')]),
      def('SUPERTREND', 'SuperTrend', [], [line('up', '多头线', '#26a69a', 2), line('dn', '空头线', '#ef5350', 2)]),
      def('ALPHATREND', 'Alpha Trend', [num('length', '周期 Length', 14, 1, 200), num('atrMult', 'ATR 倍数', 1, 0.1, 10, 0.1),
        sel('price', '价格源', 'close', [['close', '收盘价'], ['open', '开盘价'], ['high', '最高价'], ['low', '最低价'],
          ['hl2', '中价 (H+L)/2'], ['hlc3', '典型价 HLC3'], ['ohlc4', 'OHLC4']]),
        sel('useVolume', '用成交量 (MFI)', '0', [['0', '否 · 用 RSI'], ['1', '是 · 用 MFI']]),
        sel('showSignals', '买卖箭头', '1', SHOW_HIDE)],
      [line('up', '多头线', '#1e90ff', 2), line('dn', '空头线', '#ff6347', 2), line('off', '偏移线', '#b4bec6')]),
      def('SHENLONG', '神龙通道 Shenlong', [num('xma', '中心均线', 25, 3, 100), num('belt', '灰带平滑', 90, 10, 300),
        num('extend', '止损外推', 3.9, 1, 8, 0.1), sel('showSignals', '多空文字', '1', SHOW_HIDE)],
      [line('edge', '通道边', '#e8eef6'), line('stopHi', '空损', '#c6f54a'), line('stopLo', '多损', '#ef5350'),
        line('up', '多头带', '#c45c6a'), line('dn', '空头带', '#2f9e6b'), line('side', '震荡带', '#8b939e'), line('belt', '灰带', '#6e7680')]),
      def('ICHIMOKU', 'Ichimoku', [], [line('tenkan', '转换线', '#42a5f5'), line('kijun', '基准线', '#ef5350'),
        line('spanA', '先行A', '#26a69a'), line('spanB', '先行B', '#ef5350'), line('chikou', '迟行线', '#ab47bc')]),
      def('STOCH', 'Stochastic 随机', [], [line('k', '%K', '#42a5f5'), line('d', '%D', '#ef5350')]),
      def('CCI', 'CCI 商品通道', [], [line('m', 'CCI', '#26c6da')]),
      def('WR', 'Williams %R', [], [line('m', '%R', '#ab47bc')]),
      def('ROC', 'ROC 变化率', [], [line('m', 'ROC', '#ff7043')]),
      def('STOCHRSI', 'Stochastic RSI', [], [line('k', 'K', '#42a5f5'), line('d', 'D', '#ef5350')]),
      def('AO', 'AO 震荡加速', [], [line('m', 'AO', '#26a69a')]),
      def('UO', 'UO 终极震荡', [], [line('m', 'UO', '#7e57c2')]),
      def('OBV', 'OBV 能量潮', [], [line('m', 'OBV', '#4dd0e1')]),
      def('MFI', 'MFI 资金流量', [], [line('m', 'MFI', '#aed581')]),
      def('CMF', 'CMF 蔡金流量', [], [line('m', 'CMF', '#ff8a65')]),
      def('AD', 'A/D 收集派发', [], [line('m', 'A/D', '#90caf9')]),
      def('CAMARILLA', 'Camarilla 枢轴', [], []),
      def('WOODIE', 'Woodie 枢轴', [], []),
      def('FIBPIVOT', 'Fibonacci 枢轴', [], []),
      def('DWOPEN', '日/周开盘线', [], []),
      def('ADX', 'ADX/DMI 趋势强度', [num('period', '周期', 14, 2, 100)],
        [line('adx', 'ADX', '#ffd54f', 2), line('pdi', '+DI', '#26a69a'), line('mdi', '-DI', '#ef5350')]),
      def('PSAR', 'Parabolic SAR', [num('afStart', '初始 AF', 0.02, 0.002, 0.1, 0.002), num('afStep', 'AF 步进', 0.02, 0.002, 0.1, 0.002),
        num('afMax', 'AF 上限', 0.2, 0.05, 0.5, 0.01)], [line('up', '多头点', '#26a69a'), line('dn', '空头点', '#ef5350')]),
      def('NWE', '核回归包络', [num('bandwidth', '带宽', 8, 1, 50, 0.5), num('alpha', '核权重', 8, 0.25, 25, 0.25),
        num('window', '回看根数', 128, 8, 500), num('mult', '包络倍数', 3, 0.5, 8, 0.1)],
      [line('mid', '中轨', '#ffd54f', 2), line('up', '上轨', '#4dd0e1'), line('lo', '下轨', '#4dd0e1')]),
      def('STAI', '自适应 SuperTrend', [num('atrPeriod', 'ATR 周期', 10, 2, 100), num('minFactor', '最小倍数', 1, 0.5, 10, 0.1),
        num('maxFactor', '最大倍数', 5, 1, 15, 0.1), num('step', '倍数步长', 0.5, 0.1, 2, 0.1), num('perfMem', '表现记忆', 20, 5, 200)],
      [line('up', '多头线', '#26a69a', 2), line('dn', '空头线', '#ef5350', 2), line('osc', '振荡器', '#ce93d8')]),
      def('DIV', 'RSI/MFI 背离', [sel('source', '振荡器', 'rsi', [['rsi', 'RSI'], ['mfi', 'MFI 资金流量']]), num('period', '周期', 14, 2, 100),
        num('left', '左侧摆动', 5, 1, 30), num('right', '右侧确认', 5, 1, 30),
        sel('mode', '类型', 'both', [['both', '常规 + 隐藏'], ['regular', '仅常规'], ['hidden', '仅隐藏']])],
      [line('osc', '振荡器', '#ce93d8'), line('up', '看涨', '#26a69a'), line('dn', '看跌', '#ef5350')]),
      def('CONF', '共振分数', [], [line('m', '共振', '#ffd54f', 2)]),
      def('FORCE', '力度指数', [num('period', 'EMA 周期', 13, 2, 100)], [line('m', '力度', '#4dd0e1')]),
      def('ELDER', 'Elder Ray 多空力量', [num('period', 'EMA 周期', 13, 2, 100)], [line('bull', '多头力量', '#26a69a'), line('bear', '空头力量', '#ef5350')]),
    ]);
    const BY_KEY = Object.freeze(Object.fromEntries(TABLE.map((d) => [d.key, d])));
    const KEYS = Object.freeze(TABLE.map((d) => d.key));
    const SINGLE_KEYS = Object.freeze(['VOL', 'SESSION', 'PIVOT', 'CAMARILLA', 'WOODIE', 'FIBPIVOT', 'DWOPEN']);
    const MULTI_KEYS = Object.freeze(KEYS.filter((k) => !SINGLE_KEYS.includes(k)));
    const LOWER_KEYS = Object.freeze(['MACD', 'RSI', 'ATR', 'KDJ', 'STOCH', 'CCI', 'WR', 'ROC', 'STOCHRSI', 'AO', 'UO', 'OBV',
      'MFI', 'CMF', 'AD', 'ADX', 'STAI', 'DIV', 'CONF', 'FORCE', 'ELDER']);
    const BATCH1 = Object.freeze(['MA', 'EMA', 'BOLL', 'VWAP', 'MACD', 'RSI', 'ATR', 'KDJ', 'VOL', 'ALPHATREND', 'ADX', 'PSAR', 'SHENLONG']);
    // The later multi-instance studies never had a switch.
    const SWITCH_KEYS = Object.freeze(KEYS.filter((k) => !['NWE', 'STAI', 'DIV', 'CONF', 'FORCE', 'ELDER'].includes(k)));
    const LABELS = Object.freeze(Object.fromEntries(TABLE.map((d) => [d.key, d.label])));

    const isKey = (key) => hasOwn(BY_KEY, key);
    const isMulti = (key) => MULTI_KEYS.includes(key);
    const isSingle = (key) => SINGLE_KEYS.includes(key);
    const fieldsOf = (key) => (isKey(key) ? BY_KEY[key].fields : []);
    const linesOf = (key) => (isKey(key) ? BY_KEY[key].lines : []);
    const hasSettings = (key) => BATCH1.includes(key) || fieldsOf(key).length > 0 || linesOf(key).length > 0;

    // ---- the chart's indicator menu: entries that are not classic keys drive other modules.
    // {key, module, op, withKey, label}: ZOLT[module][op](withKey ? key : nothing).
    const menu = (module, op, withKey, entries) => entries.map(([key, label]) => Object.freeze({ key, module, op, withKey, label }));
    const MENU_ENTRIES = Object.freeze([
      ...menu('chartIndicators', 'toggleSmc', false, [['SMC', 'SMC']]),
      ...menu('chartIndicators', 'toggleIct', false, [['ICT', 'ICT Concepts']]),
      ...menu('chartIndicators', 'toggleSd', false, [['SD', '供给/需求区']]),
      ...menu('sessions', 'toggle', false, [['SESSION', '亚欧美盘时段']]),
      ...menu('volumeProfile', 'toggle', false, [['VPROF', 'Volume Profile 量分布']]),
      ...menu('kineticStop', 'toggle', false, [['KTS', '动能跟踪止损 KTS']]),
      ...menu('signals', 'togglePinbar', false, [['PINBAR', 'PIN Bar 针形反转']]),
      ...menu('signals', 'toggleFractal', false, [['FRACTAL', 'Fractal 威廉分型']]),
      ...menu('signals', 'togglePattern', true, [['ENGULF', 'Engulfing 吞没'], ['DOJI', 'Doji 十字星'], ['HAMMER', '锤子/射击之星'],
        ['TSC', '三白兵/三乌鸦'], ['INOUT', '内包/外包 K 线']]),
      ...menu('signals', 'toggleArrow', true, [['UTBOT', 'UT Bot Alerts 箭头'], ['QQE', 'QQE Arrow 箭头'], ['HT', 'HalfTrend 趋势线'],
        ['XMA', 'MA 交叉箭头'], ['XMACD', 'MACD 零轴箭头'], ['XRSI', 'RSI 穿越箭头'], ['XSTOCH', 'Stoch 交叉箭头']]),
      ...menu('vipPatterns', 'toggle', true, [['MTOP', '双顶 M头'], ['WBOT', '双底 W底'], ['HNS', '头肩形态'], ['TRI', '三角形态'],
        ['WDG', '楔形态'], ['CHN', '通道/箱体'], ['FLG', '旗形态'], ['HRM', '谐波 XABCD'], ['NINE', '神奇九转'],
        ['BBI', 'BBI 多空'], ['BIAS', 'BIAS 乖离率'], ['PSY', 'PSY 心理线']]),
    ]);
    const menuEntry = (key) => MENU_ENTRIES.find((e) => e.key === key) || null;

    // ---- parameters

    const defaultsOf = (key) => Object.fromEntries(fieldsOf(key).map((f) => [f.id, f.def]));
    const isInteger = (field) => Number.isInteger(field.step);
    const clip = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

    // One stored value made safe for the library: a select keeps only one of its options; a
    // number that is not finite, or not above 0 where the field's minimum is, takes the default;
    // integer fields are rounded; every number is held within [min, max].
    function repairValue(field, value) {
      if (field.type === 'select') {
        const text = value === undefined || value === null ? '' : String(value);
        return field.options.some(([v]) => v === text) ? text : field.def;
      }
      const v = typeof value === 'string' && value.trim() === '' ? NaN : Number(value);
      if (!Number.isFinite(v) || (field.min > 0 && v <= 0)) return field.def;
      return clip(isInteger(field) ? Math.round(v) : v, field.min, field.max);
    }

    // The key's parameters: the defaults merged with the given values, each repaired. Values of
    // names the form does not have are dropped; a set the dialog would refuse as a whole (a fast
    // MACD line not below the slow one) is the defaults.
    function repairParams(key, params) {
      const src = isObject(params) ? params : {};
      const out = {};
      for (const f of fieldsOf(key)) out[f.id] = repairValue(f, hasOwn(src, f.id) ? src[f.id] : f.def);
      return crossCheck(key, out) ? defaultsOf(key) : out;
    }

    const HEX6 = /^#[0-9a-fA-F]{6}$/;
    const isColor = (c) => typeof c === 'string' && HEX6.test(c);
    const width = (w, fallback) => {
      const v = typeof w === 'string' && w.trim() === '' ? NaN : Number(w);
      return Number.isFinite(v) ? clip(Math.round(v), 1, 4) : fallback;
    };

    // Line styles of the key's lines only; a colour not "#" + six hex digits falls back to the
    // line's default; widths are held at 1 … 4.
    function repairStyles(key, styles) {
      const src = isObject(styles) ? styles : {};
      const out = {};
      for (const l of linesOf(key)) {
        const s = src[l.id];
        if (!isObject(s)) continue;
        out[l.id] = { color: isColor(s.color) ? s.color : l.color, width: width(s.width, l.width) };
      }
      return out;
    }

    // Typed form values of one key: {ok: true, params} or {ok: false, error} with the text the
    // trader sees. `raw` maps field ids to the texts typed (or chosen).
    function readForm(key, raw) {
      const typed = isObject(raw) ? raw : {};
      const values = {};
      for (const f of fieldsOf(key)) {
        const text = typed[f.id] === undefined || typed[f.id] === null ? '' : String(typed[f.id]).trim();
        if (f.type === 'select') { values[f.id] = repairValue(f, text); continue; }
        if (text === '') return { ok: false, error: `${f.label} 不能为空` };
        const v = Number(text);
        if (!Number.isFinite(v)) return { ok: false, error: `${f.label} 须为数字` };
        values[f.id] = isInteger(f) ? Math.round(v) : v;
      }
      // The study's own checks speak first, on the values as typed ...
      const asTyped = crossCheck(key, values);
      if (asTyped) return { ok: false, error: asTyped };
      for (const f of fieldsOf(key)) {
        if (f.type === 'number' && f.min > 0 && values[f.id] <= 0) return { ok: false, error: `${f.label} 必须大于 0` };
      }
      // ... then every number is held within its field's range, and checked again so that the
      // clamped set still holds together.
      const params = {};
      for (const f of fieldsOf(key)) params[f.id] = f.type === 'select' ? values[f.id] : clip(values[f.id], f.min, f.max);
      const clamped = crossCheck(key, params);
      return clamped ? { ok: false, error: clamped } : { ok: true, params };
    }

    function crossCheck(key, p) {
      switch (key) {
        case 'MACD': return p.fast >= p.slow ? '快线周期需小于慢线' : null;
        case 'RSI': return p.os >= p.ob ? '超卖线需小于超买线' : null;
        case 'STAI':
          if (p.minFactor >= p.maxFactor) return '最小倍数需小于最大倍数';
          return p.step < 0.1 ? '倍数步长至少 0.1' : null;
        case 'ZIGZAG':
          if (p.depth < 2) return 'Depth 至少为 2';
          if (p.backstep < 1 || p.backstep >= p.depth) return 'Back Step 须大于 0，并且小于 Depth';
          return p.deviation < 0 ? 'Deviation 不能为负' : null;
        case 'MA': case 'EMA': return p.p1 > 0 ? null : '周期 1 必须大于 0';
        default: return null;
      }
    }

    // Line styles as chosen in the form: {lineId: {color, width}} for every line of the key.
    function readStyles(key, raw) {
      const src = isObject(raw) ? raw : {};
      const out = {};
      for (const l of linesOf(key)) {
        const s = isObject(src[l.id]) ? src[l.id] : {};
        out[l.id] = { color: isColor(s.color) ? s.color : l.color, width: width(s.width, l.width) };
      }
      return out;
    }

    // The values shown in the instance manager: the form's fields in order, joined " / "; a
    // select by its option's label.
    function summary(key, params) {
      const p = repairParams(key, params);
      const parts = fieldsOf(key).map((f) => {
        if (f.type !== 'select') return String(p[f.id]);
        const opt = f.options.find(([v]) => v === p[f.id]);
        return opt ? opt[1] : String(p[f.id]);
      });
      return parts.length ? parts.join(' / ') : '默认参数';
    }

    // ---- instance ids

    // The sequence number of an id of the key ("BOLL#2" -> 2), or 0.
    function seqOf(key, id) {
      const m = /^(.+)#(\d+)$/.exec(String(id ?? ''));
      return m && m[1] === key ? Number(m[2]) : 0;
    }

    // The next id of a key; its sequence number is above every number issued or in use, so no
    // id is given twice. Returns {id, n, instSeq} (a new sequence map).
    function nextId(key, instances, instSeq) {
      let top = Number(instSeq && instSeq[key]) || 0;
      for (const inst of instances || []) if (inst && inst.key === key) top = Math.max(top, seqOf(key, inst.id));
      const n = Math.floor(top) + 1;
      return { id: `${key}#${n}`, n, instSeq: { ...(instSeq || {}), [key]: n } };
    }

    // ---- state

    function emptyState() {
      return {
        active: Object.fromEntries(SWITCH_KEYS.map((k) => [k, false])),
        params: Object.fromEntries(KEYS.map((k) => [k, defaultsOf(k)])),
        instances: [],
        instSeq: {},
      };
    }

    function firstStart() {
      const s = emptyState();
      s.active.VOL = true;
      return s;
    }

    // Every multi-instance key that is switched on becomes its instance #1 (the old form knew
    // only switches).
    function switchesToInstances(s) {
      for (const key of MULTI_KEYS) {
        if (s.active[key] !== true) continue;
        const made = nextId(key, s.instances, s.instSeq);
        s.instances.push({ id: made.id, key, on: true, params: { ...s.params[key] }, styles: {} });
        s.instSeq = made.instSeq;
      }
      for (const key of MULTI_KEYS) if (hasOwn(s.active, key)) s.active[key] = false;
      return s;
    }

    // Instances of multi-instance keys only, each with a unique id; sequence numbers raised to
    // the highest id in use.
    function repairInstances(list, instSeq) {
      const seq = {};
      if (isObject(instSeq)) {
        for (const key of MULTI_KEYS) {
          const v = Number(instSeq[key]);
          if (Number.isFinite(v) && v > 0) seq[key] = Math.floor(v);
        }
      }
      const out = [];
      const ids = new Set();
      for (const raw of Array.isArray(list) ? list : []) {
        if (!isObject(raw) || !isMulti(raw.key)) continue;
        const key = raw.key;
        const id = typeof raw.id === 'string' && raw.id.trim() !== '' ? raw.id : null;
        out.push({ id, key, on: raw.on !== false, params: repairParams(key, raw.params), styles: repairStyles(key, raw.styles) });
        if (id) seq[key] = Math.max(seq[key] || 0, seqOf(key, id));
      }
      // A missing or repeated id gets a fresh one, after every number already in use.
      for (const inst of out) {
        if (inst.id && !ids.has(inst.id)) { ids.add(inst.id); continue; }
        const made = nextId(inst.key, out, seq);
        inst.id = made.id;
        seq[inst.key] = made.n;
        ids.add(inst.id);
      }
      return { instances: out, instSeq: seq };
    }

    // The state from the stored texts (either may be null). SESSION always ends off: its drawing
    // belongs to the session layer.
    function loadState(storedText, legacyText) {
      const parse = (t) => { try { return typeof t === 'string' ? JSON.parse(t) : null; } catch (e) { return null; } };
      const stored = parse(storedText);
      let s;
      if (isObject(stored)) {
        s = emptyState();
        const active = isObject(stored.active) ? stored.active : {};
        for (const key of SWITCH_KEYS) s.active[key] = active[key] === true;
        const params = isObject(stored.params) ? stored.params : {};
        for (const key of KEYS) s.params[key] = repairParams(key, params[key]);
        if (Array.isArray(stored.instances)) {
          const fixed = repairInstances(stored.instances, stored.instSeq);
          s.instances = fixed.instances;
          s.instSeq = fixed.instSeq;
          for (const key of MULTI_KEYS) if (hasOwn(s.active, key)) s.active[key] = false;
        } else {
          switchesToInstances(s);
        }
      } else if (storedText == null && isObject(parse(legacyText))) {
        const legacy = parse(legacyText);
        s = firstStart();
        for (const key of SWITCH_KEYS) if (typeof legacy[key] === 'boolean') s.active[key] = legacy[key];
        switchesToInstances(s);
      } else {
        s = firstStart();
      }
      s.active.SESSION = false;
      return s;
    }

    // The state of a chart window's snapshot; nothing (a window never seen) gives no indicator
    // and no volume.
    function stateFromSnapshot(snap) {
      const s = emptyState();
      if (!isObject(snap)) return s;
      const active = isObject(snap.active) ? snap.active : {};
      for (const key of SWITCH_KEYS) if (typeof active[key] === 'boolean') s.active[key] = active[key];
      const params = isObject(snap.params) ? snap.params : {};
      for (const key of KEYS) s.params[key] = repairParams(key, params[key]);
      const list = (Array.isArray(snap.instances) ? snap.instances : []).filter((i) => isObject(i) && i.key && i.id);
      const fixed = repairInstances(list, snap.instSeq);
      s.instances = fixed.instances;
      s.instSeq = fixed.instSeq;
      for (const key of MULTI_KEYS) if (hasOwn(s.active, key)) s.active[key] = false;
      s.active.SESSION = false;
      return s;
    }

    // A deep copy, as stored and captured.
    const copyState = (s) => ({
      active: { ...s.active },
      params: Object.fromEntries(Object.entries(s.params).map(([k, v]) => [k, { ...v }])),
      instances: s.instances.map((i) => ({ id: i.id, key: i.key, on: i.on !== false, params: { ...i.params },
        styles: Object.fromEntries(Object.entries(i.styles || {}).map(([l, st]) => [l, { ...st }])) })),
      instSeq: { ...s.instSeq },
    });

    const isOn = (s, key) => (isMulti(key) ? s.instances.some((i) => i.key === key && i.on !== false) : s.active[key] === true);

    // The dialog's title.
    function dialogTitle(key, instances, editingId) {
      const label = LABELS[key] || key;
      if (editingId) return `${label} · 实例 ${seqOf(key, editingId) || editingId} 设置`;
      if (isMulti(key) && (instances || []).some((i) => i.key === key)) return `${label} · 新实例`;
      return `${label} · 参数`;
    }

    // ---- live refreshes

    // While only the forming bar changes, builds run at most once per `everyMs`; a new bar, a
    // new load or other data builds at once. decide() answers {run: true} or {run: false,
    // waitMs} (the time until the next allowed build).
    class LiveGate {
      constructor(everyMs = 2500) { this.everyMs = everyMs; this.lastAt = -Infinity; this.shape = ''; }
      static shapeOf(bars) {
        const n = Array.isArray(bars) ? bars.length : 0;
        return n ? `${n}:${bars[0].time}:${bars[n - 1].time}` : '0';
      }
      decide(now, bars) {
        const shape = LiveGate.shapeOf(bars);
        if (shape !== this.shape || now - this.lastAt >= this.everyMs) return { run: true };
        return { run: false, waitMs: this.everyMs - (now - this.lastAt) };
      }
      ran(now, bars) { this.lastAt = now; this.shape = LiveGate.shapeOf(bars); }
      reset() { this.lastAt = -Infinity; this.shape = ''; }
    }

    return Object.freeze({
      STORE_KEY, LEGACY_KEY, TABLE, KEYS, SINGLE_KEYS, MULTI_KEYS, LOWER_KEYS, BATCH1, SWITCH_KEYS, LABELS, MENU_ENTRIES,
      isKey, isMulti, isSingle, fieldsOf, linesOf, hasSettings, menuEntry, defaultsOf,
      repairValue, repairParams, repairStyles, readForm, readStyles, summary,
      seqOf, nextId, emptyState, loadState, stateFromSnapshot, copyState, isOn, dialogTitle, LiveGate,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
