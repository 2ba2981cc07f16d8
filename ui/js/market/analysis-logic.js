// ui/js/market/analysis-logic.js: the symbol analysis cards as plain data. Every direction, confidence,
// text and level comes from a seeded generator over the symbol's name (levels also from the
// price), so one symbol always reads the same; none of it is market analysis.
(function (root) {
  'use strict';
  root.ZOLT.define('analysisLogic', [], () => {
    const DEFAULT_SYMBOLS = Object.freeze(['XAUUSD', 'XAGUSD', 'EURUSD', 'GBPUSD', 'USDJPY', 'AUDUSD',
      'USOIL', 'NAS100', 'US30', 'BTCUSD', 'ETHUSD', 'GBPJPY']);
    const REFERENCE_PRICES = Object.freeze({
      XAUUSD: 2650, XAGUSD: 31.2, EURUSD: 1.085, GBPUSD: 1.27, USDJPY: 152.3, AUDUSD: 0.665,
      USOIL: 78.5, NAS100: 20500, US30: 39500, BTCUSD: 67000, ETHUSD: 3200, GBPJPY: 193.5,
    });
    const FALLBACK_PRICE = 100;
    const PICKER_MAX = 60;
    const TWO_32 = 4294967296;

    const CATEGORY_NAMES = Object.freeze({ forex: '外汇', metal: '金银', crypto: '加密', energy: '能源' });
    const CRYPTO_MARKS = ['BTC', 'ETH', 'SOL', 'XRP', 'DOGE', 'ADA', 'BNB', 'LTC'];
    const ENERGY_MARKS = ['OIL', 'WTI', 'BRENT', 'NGAS'];

    const DRIVERS = Object.freeze({
      metal: ['美元指数 DXY 回落，实际利率承压', '全球央行持续增持黄金储备', '地缘避险需求维持高位'],
      crypto: ['现货 ETF 资金净流入回暖', '减半后供给收缩效应显现', '宏观流动性预期边际宽松'],
      energy: ['OPEC+ 延长减产协议', '季节性需求旺季临近', '库存数据低于预期'],
      forex: ['央行利率决议信号分化', '最新就业与通胀数据背离', '利差与资金流向驱动明显'],
    });

    const TIMEFRAMES = Object.freeze([
      { name: 'H1', unit: 0.0035, note: '日内节奏' },
      { name: 'H4', unit: 0.009, note: '波段结构' },
      { name: 'D1', unit: 0.022, note: '中期趋势' },
    ]);

    const BIASES = Object.freeze({
      bull: Object.freeze({ key: 'bull', label: '看多', cls: 'is-bull' }),
      bear: Object.freeze({ key: 'bear', label: '看空', cls: 'is-bear' }),
      neutral: Object.freeze({ key: 'neutral', label: '中性', cls: 'is-neutral' }),
    });

    const OVERALL_TEXT = Object.freeze({
      bull: '三周期共振偏多（H1/H4/D1 结构一致），以回调做多为主基调。',
      bear: '三周期共振偏空（H1/H4/D1 结构一致），以反弹做空为主基调。',
      neutral: '周期间信号分化，建议降低仓位、等待方向共振后再介入。',
    });

    // ---- seeded numbers

    // Polynomial hash over UTF-16 code units, mod 2^32; 0 is kept away from the generator.
    function seedOf(text) {
      const s = String(text);
      let h = 0;
      for (let i = 0; i < s.length; i++) h = (Math.imul(h, 31) + s.charCodeAt(i)) >>> 0;
      return h === 0 ? 7 : h;
    }

    // xorshift32; the right shift is the signed one on purpose, so draws match the stored formula.
    function generator(seed) {
      let x = (seed >>> 0) || 1;
      return function next() {
        x ^= x << 13;
        x >>>= 0;
        x ^= x >> 17;
        x ^= x << 5;
        x >>>= 0;
        return x / TWO_32;
      };
    }

    // ---- classification

    function categoryOf(symbol) {
      const s = String(symbol || '').toUpperCase();
      if (/^(XAU|XAG|GOLD|SILVER)/.test(s)) return 'metal';
      if (CRYPTO_MARKS.some((m) => s.includes(m))) return 'crypto';
      if (ENERGY_MARKS.some((m) => s.includes(m))) return 'energy';
      return 'forex';
    }

    function biasOf(v) {
      if (v > 0.6) return BIASES.bull;
      if (v < 0.4) return BIASES.bear;
      return BIASES.neutral;
    }

    // ---- price

    function formatPrice(p) {
      const n = Number(p);
      if (!Number.isFinite(n)) return '—';
      const a = Math.abs(n);
      return n.toFixed(a >= 10000 ? 1 : a >= 100 ? 2 : a >= 10 ? 3 : 5);
    }

    const readNumber = (text) => {
      const n = Number(String(text == null ? '' : text).replace(/,/g, '').trim());
      return Number.isFinite(n) ? n : NaN;
    };

    const referencePrice = (symbol) => REFERENCE_PRICES[String(symbol || '').toUpperCase()] || FALLBACK_PRICE;

    // chart: {symbol, lastPrice, bidText, askText}, what the chart shows now. Only the chart's own
    // symbol gets a live price; any other reads its fixed reference.
    function priceFor(symbol, chart) {
      const sym = String(symbol || '').toUpperCase();
      const c = chart || {};
      const onChart = String(c.symbol || 'XAUUSD').toUpperCase() === sym;
      if (onChart) {
        const last = Number(c.lastPrice);
        if (Number.isFinite(last) && last > 0) return last;
        const bid = readNumber(c.bidText);
        const ask = readNumber(c.askText);
        if (bid > 0 && ask > 0) return (bid + ask) / 2;
      }
      return referencePrice(sym);
    }

    // ---- the cards

    const span = (a, b) => formatPrice(a) + ' – ' + formatPrice(b);
    const pick = (bias, bull, bear) => (bias.key === 'bull' ? bull : bear);

    const ADVICE = [
      {
        id: 'macro', kicker: 'MACRO AI', title: '宏观面 AI 结论', base: 0.3, spread: 0.5, unit: 0,
        neutral: '多空因素交织，宏观方向待明朗；建议区间思路对待。',
        directional: (b) => pick(b, '宏观环境偏暖，风险资产有望继续获得支撑；关注回调做多机会。',
          '宏观逆风明显，上行空间受限；建议反弹沽空或观望。'),
        points: (ctx) => DRIVERS[ctx.category].slice(),
      },
      {
        id: 'intraday', kicker: 'INTRADAY', title: '日内交易建议', base: 0.25, spread: 0.5, unit: 0.004,
        trade: [0.6, 1.6, 1.8],
        neutral: '日内料维持区间震荡，建议高抛低吸或等待突破确认。',
        directional: (b) => '日内趋势偏' + pick(b, '多', '空') + '，回踩关键位后顺势跟进，快进快出。',
        points: ({ p, u }) => ['关注欧美盘切换时段的动能放大', '参考波动区间 ' + span(p - 2 * u, p + 2 * u),
          '消息面清淡时以技术形态为主'],
      },
      {
        id: 'swing', kicker: 'SWING', title: '周内交易建议', base: 0.25, spread: 0.5, unit: 0.012,
        trade: [0.35, 0.9, 1.6],
        neutral: '本周大概率宽幅震荡，周初区间边缘布局，周中确认方向。',
        directional: (b) => '周线结构偏' + pick(b, '多', '空') + '，建议分批建仓、滚动持有至周内目标。',
        points: ({ p, u, dir }) => ['周内关键枢轴与前期高低点共振', '目标区间 ' + span(p + dir * u, p + dir * 2 * u),
          '持仓过夜注意库存费与重大数据窗口'],
      },
      {
        id: 'longterm', kicker: 'LONG-TERM', title: '大周期长线建议', base: 0.3, spread: 0.45, unit: 0.05,
        trade: [0.25, 0.7, 1],
        neutral: '月线以上级别仍处构建阶段，长线仓位于区间边缘分批布局。',
        directional: (b) => '大周期趋势' + pick(b, '向上', '向下') + '未破坏，回调视为加仓机会，逢' + pick(b, '低', '高') + '分批。',
        points: ({ p, u, dir }) => ['月线/周线均线系统多空排列', '季度目标参考 ' + formatPrice(p + dir * u),
          '仓位控制在总资金 20% 以内，做好长线回撤预案'],
      },
    ];

    function adviceCard(def, symbol, p, category) {
      const next = generator(seedOf(symbol + ':' + def.id));
      const v = def.base + next() * def.spread;
      const bias = biasOf(v);
      const dir = bias.key === 'bear' ? -1 : 1;
      const u = p * def.unit;
      const trade = def.trade ? {
        entry: p - dir * u * def.trade[0],
        stop: p - dir * u * def.trade[1],
        target: p + dir * u * def.trade[2],
      } : null;
      return {
        id: def.id, kicker: def.kicker, title: def.title, value: v, bias,
        confidence: Math.round(v * 100),
        verdict: bias.key === 'neutral' ? def.neutral : def.directional(bias),
        points: def.points({ p, u, dir, category }),
        trade,
      };
    }

    function levelCard(tf, symbol, p) {
      const next = generator(seedOf(symbol + ':lv:' + tf.name));
      const r1 = next();
      const r2 = next();
      const base = p + (r1 - 0.5) * p * tf.unit * 0.5;
      const u = p * tf.unit;
      const bias = biasOf(0.25 + r2 * 0.5);
      const R = [0.9, 1.7, 2.6].map((m) => base + u * m);
      const S = [0.9, 1.7, 2.6].map((m) => base - u * m);
      let summary;
      if (bias.key === 'bull') summary = '多头结构占优：支撑 ' + formatPrice(S[0]) + ' 附近可低多，跌破 ' + formatPrice(S[1]) + ' 转弱。';
      else if (bias.key === 'bear') summary = '空头压力明显：反弹至 ' + formatPrice(R[0]) + ' 附近承压可空，突破 ' + formatPrice(R[1]) + ' 转强。';
      else summary = '多空拉锯：预计 ' + span(base - u, base + u) + ' 区间运行，边缘操作。';
      return {
        name: tf.name, note: tf.note, bias, base,
        resistances: R, supports: S,
        ladder: [['R3', R[2]], ['R2', R[1]], ['R1', R[0]], ['现价', p], ['S1', S[0]], ['S2', S[1]], ['S3', S[2]]],
        summary,
      };
    }

    function overallOf(levels) {
      let total = 0;
      for (const l of levels) total += l.bias.key === 'bull' ? 1 : l.bias.key === 'bear' ? -1 : 0;
      const bias = total >= 2 ? BIASES.bull : total <= -2 ? BIASES.bear : BIASES.neutral;
      return { bias, total, text: OVERALL_TEXT[bias.key] };
    }

    // Everything the view draws for one symbol at one price.
    function analyse(symbol, price) {
      const sym = String(symbol || '').toUpperCase();
      const p = Number(price) > 0 ? Number(price) : referencePrice(sym);
      const category = categoryOf(sym);
      const advice = ADVICE.map((def) => adviceCard(def, sym, p, category));
      const levels = TIMEFRAMES.map((tf) => levelCard(tf, sym, p));
      return { symbol: sym, price: p, category, advice, levels, overall: overallOf(levels) };
    }

    // ---- the picker

    // searchItems: the bridge client's search symbols (names or {symbol}), null when it has none.
    // Returns the entries to list and the known symbols they imply.
    function pickerEntries({ searchItems, active, known, filter, query }) {
      const act = String(active || '').toUpperCase();
      let names;
      let nextKnown = (known || []).slice();
      const fromBridge = Array.isArray(searchItems) ? searchItems
        .map((it) => (it && typeof it === 'object' ? it.symbol : it))
        .filter((n) => typeof n === 'string' && n.trim()) : [];
      if (fromBridge.length) {
        const seen = new Set();
        names = [];
        for (const n of [act, ...fromBridge]) {
          if (!n || seen.has(n)) continue;
          seen.add(n);
          names.push(n);
        }
        nextKnown = names.slice();
      } else {
        names = nextKnown.slice();
      }
      const f = filter || 'all';
      const q = String(query || '').trim().toUpperCase();
      const entries = [];
      for (const name of names) {
        const category = categoryOf(name);
        if (f !== 'all' && category !== f) continue;
        if (q && !name.toUpperCase().includes(q)) continue;
        entries.push({ name, category, categoryName: CATEGORY_NAMES[category], active: name === act });
        if (entries.length >= PICKER_MAX) break;
      }
      return { entries, known: nextKnown };
    }

    return Object.freeze({
      DEFAULT_SYMBOLS, REFERENCE_PRICES, FALLBACK_PRICE, TIMEFRAMES, DRIVERS, CATEGORY_NAMES, PICKER_MAX,
      seedOf, generator, categoryOf, biasOf, formatPrice, referencePrice, priceFor, analyse, pickerEntries,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
