// ui/js/risk/risk-page-logic.js: ZOLT.riskPageLogic, the risk page's decisions over plain data:
// the rule groups, collecting a rule draft into settings, the symbol tags, the log cards and
// filters, and the texts of the status strip.
(function (root) {
  'use strict';
  root.ZOLT.define('riskPageLogic', [], () => {
    // The page's groups in their order: name as the rules carry it, code, tag, accent and subtitle.
    const GROUPS = Object.freeze([
      { name: '品种过滤', code: 'symbol', tag: 'Symbol', color: '#5b8def', sub: '只允许白名单品种持仓' },
      { name: '时间风控', code: 'time', tag: 'Time', color: '#2bb0ed', sub: '按平台时间与持仓时长平仓' },
      { name: '仓位风控', code: 'position', tag: 'Position', color: '#01bc8d', sub: '限制总手数与单笔手数' },
      { name: '单笔风控', code: 'single', tag: 'Single Trade', color: '#e6a817', sub: '单笔浮亏超限即平仓' },
      { name: '频率风控', code: 'freq', tag: 'Frequency', color: '#9b87f5', sub: '限制交易次数与连续亏损' },
      { name: '回撤风控', code: 'drawdown', tag: 'Drawdown', color: '#f6465d', sub: '当日亏损与净值保护' },
    ]);
    const GROUP_COLOR = Object.freeze(Object.fromEntries(GROUPS.flatMap((g) => [[g.code, g.color], [g.name, g.color]])));
    const UNITS = Object.freeze({ minutes: '分钟', lots: '手', money: 'USD', pips: 'PIPS', percent: '%', count: '笔' });
    const FINE_TYPES = Object.freeze({ lots: true, percent: true, pips: true });
    const WHOLE_TYPES = Object.freeze({ minutes: true, count: true });
    const SYMBOL_MAX = 20;
    const LOG_ROWS = 200;
    const FILTERS = Object.freeze({
      all: null,
      close: ['强平出场'],
      stop: ['强行停止', '禁止开仓'],
      recover: ['恢复交易', '恢复操作'],
    });
    // The guard is always on and has nothing to edit.
    const GUARD_KEY = 'forceStopGuard';

    const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
    const clone = (v) => JSON.parse(JSON.stringify(v === undefined ? null : v));

    // Settings keep one value per rule key, either beside `enabled` or under `values`: read and
    // write wherever the stored settings keep them.
    const holder = (settings) => (isObj(settings) && isObj(settings.values) ? settings.values : settings);
    function valueOf(settings, key) {
      const h = holder(settings);
      return isObj(h) ? h[key] : undefined;
    }
    function withValue(settings, key, value) {
      const h = holder(settings);
      if (isObj(h)) h[key] = value;
      return settings;
    }
    const isOn = (settings, key) => !!(isObj(settings) && isObj(settings.enabled) && settings.enabled[key]);

    // The editable rules grouped in page order; a group without rules is left out.
    function groupRules(defs) {
      const list = Array.isArray(defs) ? defs.filter((d) => d && d.key && d.key !== GUARD_KEY) : [];
      return GROUPS.map((g) => ({ ...g, rules: list.filter((d) => d.group === g.name || d.groupCode === g.code) }))
        .filter((g) => g.rules.length);
    }

    const groupCount = (group, settings) => `${group.rules.filter((d) => isOn(settings, d.key)).length}/${group.rules.length} 启用`;

    const unitOf = (def) => (def && (def.unit || UNITS[def.type])) || '';
    const stepOf = (def) => (def && FINE_TYPES[def.type] ? '0.01' : '1');
    const controlOf = (def) => {
      if (!def) return 'none';
      if (def.type === 'toggle') return 'none';
      if (def.type === 'symbols') return 'symbols';
      if (def.type === 'time') return 'time';
      return 'number';
    };

    const cleanSymbol = (raw) => String(raw ?? '').trim().toUpperCase().slice(0, SYMBOL_MAX);
    function symbolList(raw) {
      const out = [];
      for (const s of Array.isArray(raw) ? raw : []) {
        const sym = cleanSymbol(s);
        if (sym && !out.includes(sym)) out.push(sym);
      }
      return out;
    }
    // {list, added}: the trimmed, upper-cased symbol joins the list unless blank or already there.
    function addSymbol(list, raw) {
      const current = symbolList(list);
      const sym = cleanSymbol(raw);
      if (!sym || current.includes(sym)) return { list: current, added: false };
      return { list: [...current, sym], added: true };
    }

    // One number field's text against the draft's value: non-numeric keeps the draft; minutes
    // and counts are whole and at least 1; everything else at least 0.
    function collectNumber(def, text, previous) {
      const t = String(text ?? '').trim();
      const n = t === '' ? NaN : Number(t);
      if (!Number.isFinite(n)) return previous;
      if (WHOLE_TYPES[def.type]) return Math.max(1, Math.round(n));
      return Math.max(0, n);
    }

    // The settings a save stores: switches and tags from the draft, fields from their texts
    // (key -> text); a field left out or emptied keeps the draft's value.
    function collectSettings(draft, texts, defs) {
      const out = clone(isObj(draft) ? draft : {});
      out.enabled = isObj(out.enabled) ? out.enabled : {};
      const fields = isObj(texts) ? texts : {};
      for (const def of Array.isArray(defs) ? defs : []) {
        if (!def || !def.key || def.key === GUARD_KEY) continue;
        out.enabled[def.key] = !!out.enabled[def.key];
        const previous = valueOf(out, def.key);
        const has = Object.prototype.hasOwnProperty.call(fields, def.key);
        switch (controlOf(def)) {
          case 'symbols':
            withValue(out, def.key, symbolList(previous));
            break;
          case 'time': {
            const t = has ? String(fields[def.key] ?? '').trim() : '';
            withValue(out, def.key, t || previous);
            break;
          }
          case 'number':
            withValue(out, def.key, has ? collectNumber(def, fields[def.key], previous) : previous);
            break;
          default:
            break;
        }
      }
      out.version = 1;
      return out;
    }

    // ---- logs

    const pad = (n) => String(n).padStart(2, '0');
    const localDay = (date) => `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
    const localClock = (date) => `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`;
    const entries = (logs) => (Array.isArray(logs) ? logs.filter(isObj) : []);
    const isToday = (entry, today) => typeof entry.time === 'string' && !!today && entry.time.startsWith(today);

    function logKpis(logs, today) {
      const list = entries(logs);
      const count = (action) => list.filter((e) => e.action === action).length;
      const newest = list[0] || null;
      return {
        total: list.length,
        today: list.filter((e) => isToday(e, today)).length,
        closes: count('强平出场'),
        stops: count('强行停止'),
        latest: newest ? { rule: String(newest.rule ?? ''), time: String(newest.time ?? '') } : null,
      };
    }

    // The rows of the log table under a filter (newest first, at most 200).
    function filterLogs(logs, filter) {
      const actions = FILTERS[filter] || null;
      const list = entries(logs);
      return (actions ? list.filter((e) => actions.includes(e.action)) : list).slice(0, LOG_ROWS);
    }

    const tabCount = (n) => (n > 999 ? '999+' : String(Math.max(0, Math.floor(Number(n) || 0))));
    const emptyLogText = (filter) => (FILTERS[filter] ? '当前筛选下无记录' : '暂无风控触发记录');

    // ---- the status strip

    const digits = (v) => /^\d+$/.test(v);
    // The login as the trader knows it: the login when all digits, else the last part of the
    // account id when that is, else the login's digits, else a dash.
    function loginDigits(login, accountId) {
      const l = String(login ?? '').trim();
      if (digits(l)) return l;
      const last = String(accountId ?? '').split(':').pop().trim();
      if (digits(last)) return last;
      const only = l.replace(/\D/g, '');
      return only || '—';
    }

    const num = (v) => (v === null || v === undefined || v === '' ? NaN : Number(v));
    const money = (v) => (Number.isFinite(num(v)) ? num(v).toFixed(2) : '—');
    function signed(v) {
      const n = num(v);
      if (!Number.isFinite(n)) return '—';
      const r = Math.round(n * 100) / 100;
      return (r > 0 ? '+' : r < 0 ? '-' : '') + Math.abs(r).toFixed(2);
    }

    function stripTexts(view) {
      const v = isObj(view) ? view : {};
      const count = Number.isFinite(num(v.openCount)) ? Math.floor(num(v.openCount)) : 0;
      const lots = Number.isFinite(num(v.openLots)) ? num(v.openLots) : 0;
      return {
        account: loginDigits(v.login, v.accountId),
        balance: money(v.balance),
        equity: money(v.equity),
        dayNet: signed(v.dayNet),
        dayNetSign: Number.isFinite(num(v.dayNet)) ? Math.sign(Math.round(num(v.dayNet) * 100)) : 0,
        dayTrades: Number.isFinite(num(v.dayTrades)) ? String(Math.floor(num(v.dayTrades))) : '—',
        positions: `${count} / ${lots.toFixed(2)}`,
        triggers: String(Number.isFinite(num(v.triggerCount)) ? Math.floor(num(v.triggerCount)) : 0),
        engine: v.running ? '运行中' : '已停止',
      };
    }

    // The foot under the rules: what the last save did, else what saving will ask for.
    function footText({ savedAt, hasPassword }) {
      if (savedAt) return `参数已生效 · ${savedAt}`;
      return hasPassword ? '保存参数需输入风控密码' : '尚未设置风控密码 — 点击保存将先引导设置密码';
    }

    const errorText = (e) => String((e && (e.message || e.error)) || e || '未知错误');

    return Object.freeze({
      GROUPS, GROUP_COLOR, UNITS, FILTERS, SYMBOL_MAX, LOG_ROWS, GUARD_KEY,
      clone, valueOf, withValue, isOn, groupRules, groupCount, unitOf, stepOf, controlOf,
      symbolList, addSymbol, collectNumber, collectSettings,
      localDay, localClock, logKpis, filterLogs, tabCount, emptyLogText,
      loginDigits, money, signed, stripTexts, footText, errorText,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
