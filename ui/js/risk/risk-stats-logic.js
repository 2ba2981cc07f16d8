// ui/js/risk/risk-stats-logic.js: ZOLT.riskStatsLogic, the risk statistics float over plain data:
// the rules in force with today's trigger counts, their ranking, the pill and badge texts and the
// float's stored geometry.
(function (root) {
  'use strict';
  root.ZOLT.define('riskStatsLogic', [], () => {
    const GUARD_KEY = 'forceStopGuard';
    const SIZE = Object.freeze({ width: 430, height: 520, minWidth: 360, maxWidth: 720, minHeight: 420, maxHeight: 780 });
    const FIRST_TOP = 180;
    const EDGE = 16;
    const MIN_BAR_PCT = 4;

    const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
    const holder = (s) => (isObj(s) && isObj(s.values) ? s.values : s);
    const valueOf = (s, key) => (isObj(holder(s)) ? holder(s)[key] : undefined);
    const isOn = (s, key) => !!(isObj(s) && isObj(s.enabled) && s.enabled[key]);

    function condition(def, value) {
      switch (def.type) {
        case 'toggle': return '开启';
        case 'symbols': {
          const list = Array.isArray(value) ? value.map((v) => String(v).trim()).filter(Boolean) : [];
          return list.length ? list.join(',') : '—';
        }
        case 'time': return String(value ?? '—');
        case 'minutes': return `${value} 分钟`;
        case 'lots': return `${value} 手`;
        case 'money': return `${value} USD`;
        case 'pips': return `${value} PIPS`;
        case 'percent': return `${value} %`;
        case 'count': return `${value} 笔`;
        default: return String(value ?? '');
      }
    }

    // [{key, label, cond, count, group}] for the enabled rules, in rule order; a count is the
    // trigger-log entries of today (local date) carrying the rule's label. Entries of another
    // account never count, whatever list they came in.
    function rows(defs, settings, logs, today, accountId) {
      const list = Array.isArray(logs) ? logs.filter(isObj) : [];
      const counts = new Map();
      for (const e of list) {
        if (typeof e.time !== 'string' || !today || !e.time.startsWith(today)) continue;
        if (accountId && e.accountId && e.accountId !== accountId) continue;
        const label = String(e.rule ?? '');
        counts.set(label, (counts.get(label) || 0) + 1);
      }
      return (Array.isArray(defs) ? defs : [])
        .filter((d) => d && d.key && d.key !== GUARD_KEY && isOn(settings, d.key))
        .map((d) => ({
          key: d.key, label: String(d.label ?? d.key), cond: condition(d, valueOf(settings, d.key)),
          count: counts.get(String(d.label ?? d.key)) || 0, group: d.groupCode || d.group || '',
        }));
    }

    // The rows by count, highest first (rule order among equals), each with its rank, its bar
    // width in percent of the highest count (at least 4) and whether it is among the highest.
    function ranking(list) {
      const items = (Array.isArray(list) ? list : []).map((r, i) => ({ r, i }));
      items.sort((a, b) => (b.r.count - a.r.count) || (a.i - b.i));
      const top = items.length ? items[0].r.count : 0;
      return items.map(({ r }, i) => ({
        ...r, rank: i + 1,
        pct: top > 0 ? Math.max(MIN_BAR_PCT, (r.count / top) * 100) : MIN_BAR_PCT,
        hot: top > 0 && r.count === top,
      }));
    }

    // The rule's name without a leading 限制, 禁止 or 最大, cut to 8 characters.
    const shortLabel = (label) => Array.from(String(label ?? '').replace(/^(限制|禁止|最大)/, '')).slice(0, 8).join('');

    // The hottest rule (among equal highest counts the first by label), or null when none fired.
    function hottest(list) {
      const fired = (Array.isArray(list) ? list : []).filter((r) => r.count > 0);
      if (!fired.length) return null;
      const top = Math.max(...fired.map((r) => r.count));
      const best = fired.filter((r) => r.count === top).map((r) => r.label).sort()[0];
      return { label: best, short: shortLabel(best), count: top };
    }

    const total = (list) => (Array.isArray(list) ? list : []).reduce((n, r) => n + (r.count || 0), 0);

    function pill(running, status) {
      if (!running) return { text: '未启用', kind: 'off', sub: '请在风控面板启用引擎' };
      if (status === 'stopped') return { text: '已停止', kind: 'stopped', sub: '风控引擎已停止' };
      return { text: '运行中', kind: 'running', sub: '已开启规则实时统计' };
    }

    function badge(running, enabledCount) {
      const n = Math.max(0, Math.floor(Number(enabledCount) || 0));
      return {
        count: running ? n : 0,
        title: running ? `风控统计（引擎运行中 · 已开启 ${n} 条规则）` : '风控统计（已开启规则与今日触发次数）',
      };
    }

    // ---- geometry of the float

    const clamp = (v, lo, hi) => Math.min(Math.max(v, lo), Math.max(lo, hi));
    const pixelText = (v) => (typeof v === 'string' && /^-?\d+(\.\d+)?px$/.test(v) ? v : null);

    // The stored geometry {visible, left, top, width, height}; anything unreadable takes its default.
    function readGeometry(raw) {
      let g = raw;
      if (typeof raw === 'string') { try { g = JSON.parse(raw); } catch (e) { g = null; } }
      if (!isObj(g)) g = {};
      const w = Number(g.width);
      const h = Number(g.height);
      return {
        visible: g.visible === true,
        left: pixelText(g.left),
        top: pixelText(g.top),
        width: Number.isFinite(w) ? clamp(Math.round(w), SIZE.minWidth, SIZE.maxWidth) : SIZE.width,
        height: Number.isFinite(h) ? clamp(Math.round(h), SIZE.minHeight, SIZE.maxHeight) : SIZE.height,
      };
    }

    // The size limits inside a chart of this size.
    const sizeLimits = (chartW, chartH) => ({
      minWidth: SIZE.minWidth, maxWidth: Math.max(SIZE.minWidth, Math.min(SIZE.maxWidth, chartW - 24)),
      minHeight: SIZE.minHeight, maxHeight: Math.max(SIZE.minHeight, Math.min(SIZE.maxHeight, chartH - 24)),
    });

    function clampSize(width, height, chartW, chartH) {
      const l = sizeLimits(chartW, chartH);
      return { width: clamp(Math.round(width), l.minWidth, l.maxWidth), height: clamp(Math.round(height), l.minHeight, l.maxHeight) };
    }

    // Where the float first shows: left of the price axis with a margin, 180 px from the top.
    const firstPosition = (chartW, axisW, width) => ({ left: Math.max(8, chartW - axisW - width - EDGE), top: FIRST_TOP });

    // Kept whole inside the chart (the top-left corner wins when the float is larger).
    const clampPosition = (left, top, width, height, chartW, chartH) => ({
      left: clamp(Math.round(left), 0, chartW - width), top: clamp(Math.round(top), 0, chartH - height),
    });

    return Object.freeze({
      SIZE, condition, rows, ranking, shortLabel, hottest, total, pill, badge,
      readGeometry, sizeLimits, clampSize, firstPosition, clampPosition,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
