// ui/js/market/carry-logic.js: the carry ranking over plain data: swap rows normalised to US dollars per
// lot and night where the terms allow it, the collecting side, the triple-swap weekday, the period
// projections, the stored read's validity and the panel's texts.
(function (root) {
  'use strict';
  root.ZOLT.define('carryLogic', [], () => {
    const STORE_KEY = 'zolt_carry_swaps_v1';
    const MS = Object.freeze({ idleDelay: 12000, idleLimit: 8000, batchGap: 400, retry: 60000, cacheLife: 24 * 3600 * 1000 });
    const BATCH = 30;
    const ALL_LIMIT = 200;
    // Five nights a week: the triple-swap day covers the weekend.
    const nightsOf = (days) => Math.max(1, Math.round(days * 5 / 7));
    const PERIODS = Object.freeze([
      ['d1', '过夜利息', 1], ['d5', '5天利息', 5], ['d10', '10天利息', 10],
      ['d30', '30天利息', 30], ['d180', '180天利息', 180], ['d365', '365天利息', 365],
    ].map(([key, header, days]) => Object.freeze({ key, header, days, nights: nightsOf(days) })));
    const WEEKDAYS = Object.freeze(['周日', '周一', '周二', '周三', '周四', '周五', '周六']);
    // Symbols that charge the weekend on Friday when the broker does not say.
    const FRIDAY_MARKS = Object.freeze(['XAU', 'GOLD', 'XAG', 'SILVER', 'XPT', 'XPD', 'BTC', 'ETH', 'US30', 'US500',
      'NAS', 'USTEC', 'SPX', 'DAX', 'UK100', 'JP225', 'HK50', 'GER40', 'GER30', 'FRA40', 'EU50', 'WTI', 'USOIL',
      'UKOIL', 'BRENT']);
    const USD_MODES = Object.freeze([2, 3, 4, 6]);
    const TEXT = Object.freeze({
      countRanked: (n) => '正息品种 ' + n + ' 个',
      countAll: (n) => '全部品种 ' + n + ' 个',
      toggleRanked: '仅正息',
      toggleAll: '全部品种',
      loading: '⟳ 空闲时机读取利息数据…',
      failed: '利息数据读取失败，稍后自动重试（可手动刷新）',
      idle: '登录后将自动读取过夜利息',
      notConnected: '请先登录交易账户 — 登录后将在空闲时机自动读取过夜利息',
      reading: '⟳ 正在空闲时机读取全品种过夜利息…',
      emptyAll: '暂无品种数据',
      emptyRanked: '暂无正过夜利息品种（可点右上「仅正息」切换全部品种查看）',
      noRows: '未读到任何品种的利息数据',
      buy: '做多收息',
      sell: '做空收息',
    });

    const numOr = (v, fallback) => {
      if (v === null || v === undefined || v === '' || typeof v === 'boolean') return fallback;
      const n = Number(v);
      return Number.isFinite(n) ? n : fallback;
    };
    const pick = (row, keys) => {
      for (const k of keys) if (row[k] !== undefined && row[k] !== null) return row[k];
      return undefined;
    };

    // One side's swap: {usd (number or null), raw, unit 'usd'|'raw'}.
    function normaliseSwap(swap, mode, row) {
      const raw = numOr(swap, NaN);
      if (!Number.isFinite(raw) || raw === 0) return { usd: 0, raw: Number.isFinite(raw) ? raw : 0, unit: 'usd' };
      if (mode === 1) {
        const point = numOr(pick(row, ['point', 'Point']), 0);
        const tickValue = numOr(row.tickValue, 0);
        const tickSize = numOr(row.tickSize, 0);
        if (point > 0 && tickValue > 0 && tickSize > 0) return { usd: raw * point * tickValue / tickSize, raw, unit: 'usd' };
        return { usd: null, raw, unit: 'raw' };
      }
      if (USD_MODES.includes(mode)) return { usd: raw, raw, unit: 'usd' };
      return { usd: null, raw, unit: 'raw' };
    }

    function tripleDay(row, symbol) {
      const d = numOr(row.swapRollover3Days, NaN);
      if (Number.isInteger(d) && d >= 0 && d <= 6) return WEEKDAYS[d];
      const up = symbol.toUpperCase();
      return FRIDAY_MARKS.some((m) => up.includes(m)) ? WEEKDAYS[5] : WEEKDAYS[3];
    }

    // Dollars against dollars; where either side has none (a raw mode, where a zero side still
    // reads 0 USD), raw against raw, so a side that collects in raw units is never beaten by a zero
    // or hidden behind a paying side. Ties collect on the buy side.
    function buySide(long, short) {
      if (long.usd !== null && short.usd !== null) return long.usd >= short.usd;
      return long.raw >= short.raw;
    }

    function normaliseRow(input) {
      const row = input && typeof input === 'object' ? input : {};
      const symbol = String(row.symbol ?? '').trim();
      const mode = numOr(row.swapMode, -1);
      const long = normaliseSwap(row.swapLong ?? 0, mode, row);
      const short = normaliseSwap(row.swapShort ?? 0, mode, row);
      const buy = buySide(long, short);
      const best = buy ? long : short;
      const out = {
        symbol, long, short, side: buy ? 'buy' : 'sell',
        bestUsd: best.usd, bestRaw: best.raw, unit: best.unit, triple: tripleDay(row, symbol),
      };
      const per = best.usd !== null ? best.usd : best.raw;
      for (const p of PERIODS) out[p.key] = per * p.nights;
      return out;
    }

    const rankValue = (r) => (r.bestUsd !== null ? r.bestUsd : r.bestRaw);

    // The ranked view: symbols that collect, best first; the all-symbols view: every named row in
    // the same order, at most ALL_LIMIT, those that do not collect marked dim.
    function rankRows(rows, showAll) {
      const list = (Array.isArray(rows) ? rows : []).map(normaliseRow).filter((r) => r.symbol);
      const chosen = showAll ? list : list.filter((r) => r.bestRaw > 0);
      chosen.sort((a, b) => rankValue(b) - rankValue(a));
      const out = showAll ? chosen.slice(0, ALL_LIMIT) : chosen;
      for (const r of out) r.dim = !(r.bestRaw > 0);
      return out;
    }

    // ---- the stored read

    // The stored record when it belongs to the account and is younger than a day; else null.
    function readStored(text, accountId, now) {
      let rec;
      try { rec = JSON.parse(text); } catch (e) { return null; }
      if (!rec || typeof rec !== 'object' || !Array.isArray(rec.rows)) return null;
      if (String(rec.accountId ?? '') !== String(accountId ?? '')) return null;
      const ts = Number(rec.ts);
      if (!Number.isFinite(ts) || !(now - ts >= 0 && now - ts < MS.cacheLife)) return null;
      return rec;
    }

    // The record for display, whatever its account or age (a logout keeps the rows shown).
    function parseStored(text) {
      try {
        const rec = JSON.parse(text);
        return rec && typeof rec === 'object' && Array.isArray(rec.rows) ? rec : null;
      } catch (e) { return null; }
    }

    function batches(names, size = BATCH) {
      const out = [];
      for (let i = 0; i < names.length; i += size) out.push(names.slice(i, i + size));
      return out;
    }

    // The swap rows of a reply: `symbols` of data, or data itself when it is a list.
    function rowsOfReply(reply) {
      if (!reply || reply.ok === false) return [];
      const data = reply.data;
      if (Array.isArray(data)) return data;
      if (data && Array.isArray(data.symbols)) return data.symbols;
      return Array.isArray(reply.symbols) ? reply.symbols : [];
    }

    // ---- texts

    const pad = (n) => String(n).padStart(2, '0');

    function stamp(ms) {
      const d = new Date(ms);
      return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()) + ' ' +
        pad(d.getHours()) + ':' + pad(d.getMinutes()) + ':' + pad(d.getSeconds());
    }

    // The status chip: reading, failed, the stored read's time and size, or the idle hint.
    function sourceText({ fetching, failed, stored, now }) {
      if (fetching) return TEXT.loading;
      if (failed) return TEXT.failed;
      if (stored && stored.rows.length) {
        const hours = Math.max(0, Math.floor((now - Number(stored.ts)) / 3600000));
        return '数据时间 ' + stamp(Number(stored.ts)) + '（' + hours + 'h 前 · ' + stored.rows.length + ' 品种）';
      }
      return TEXT.idle;
    }

    function emptyText({ connected, fetching, showAll }) {
      if (!connected) return TEXT.notConnected;
      if (fetching) return TEXT.reading;
      return showAll ? TEXT.emptyAll : TEXT.emptyRanked;
    }

    function noteText(first, showAll) {
      let text = '单位：' + (first && first.unit === 'usd' ? 'USD/标准手' : '原始值') +
        '/夜 · 方向为收息方向 · 天数列按 每周5夜（三倍日×3 覆盖周末）折算计息夜数';
      if (showAll) text += ' · 全部品种视图：零息/负息品种灰显（用于排查）';
      return text;
    }

    function money(v) {
      if (typeof v !== 'number' || !Number.isFinite(v)) return '—';
      const text = Math.abs(v).toFixed(2);
      if (Number(text) === 0) return '0.00';
      return (v > 0 ? '+' : '-') + text;
    }

    return Object.freeze({
      STORE_KEY, MS, BATCH, ALL_LIMIT, PERIODS, WEEKDAYS, TEXT,
      nightsOf, normaliseSwap, normaliseRow, rankRows, readStored, parseStored, batches, rowsOfReply,
      stamp, sourceText, emptyText, noteText, money,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
