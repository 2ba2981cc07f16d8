// ui/js/trading/exit-mech-logic.js: ZOLT.exitMechLogic, the conditional exit engine's rules and its
// decision over the open positions: which to close, whose stop to move, and the log line of each.
// Pure: plain data in, plain data out; the engine (exit-mech.js) carries the actions out.
(function (root) {
  'use strict';
  root.ZOLT.define('exitMechLogic', [], () => {
    const DEFAULTS = Object.freeze({
      oneLossOn: false, oneLossAmt: 50,
      oneProfitOn: false, oneProfitAmt: 60,
      allLossOn: false, allLossAmt: 500,
      allProfitOn: false, allProfitAmt: 600,
      slOn: false, slPts: 5000,
      tpOn: false, tpPts: 5000,
      guardOn: false, guardStart: 300, guardProtect: 100,
      trailOneOn: false, trailOneStart: 1000, trailOneDist: 200,
      trailSumOn: false, trailSumStart: 1000, trailSumDist: 200,
    });

    // The nine rules in their display order: switch, number keys with their stepper steps.
    const RULES = Object.freeze([
      { on: 'oneLossOn', name: '单笔浮亏金额出场', fields: [['oneLossAmt', 10]] },
      { on: 'oneProfitOn', name: '单笔浮盈金额出场', fields: [['oneProfitAmt', 10]] },
      { on: 'allLossOn', name: '总仓浮亏金额出场', fields: [['allLossAmt', 50]] },
      { on: 'allProfitOn', name: '总仓浮盈金额出场', fields: [['allProfitAmt', 50]] },
      { on: 'slOn', name: '进场设置SL', fields: [['slPts', 100]] },
      { on: 'tpOn', name: '进场设置TP', fields: [['tpPts', 100]] },
      { on: 'guardOn', name: '盈利保护', fields: [['guardStart', 50], ['guardProtect', 10]] },
      { on: 'trailOneOn', name: '独立追踪', fields: [['trailOneStart', 100], ['trailOneDist', 50]] },
      { on: 'trailSumOn', name: '合计追踪', fields: [['trailSumStart', 100], ['trailSumDist', 50]] },
    ].map(Object.freeze));

    const num = (v) => (typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN);
    const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);

    // Stored values override the defaults key by key; a stored value of the wrong kind is ignored.
    function mergeRules(stored) {
      const out = { ...DEFAULTS };
      if (!isObj(stored)) return out;
      for (const k of Object.keys(DEFAULTS)) {
        const v = stored[k];
        if (typeof DEFAULTS[k] === 'boolean') { if (typeof v === 'boolean') out[k] = v; } else if (Number.isFinite(num(v)) && num(v) > 0) out[k] = num(v);
      }
      return out;
    }

    const emptyState = () => ({ guard: [], trailHigh: {}, engineSL: {}, sumHigh: null });
    function mergeState(stored) {
      const s = emptyState();
      if (!isObj(stored)) return s;
      if (Array.isArray(stored.guard)) s.guard = stored.guard.map(Number).filter((t) => t > 0);
      for (const key of ['trailHigh', 'engineSL']) {
        if (isObj(stored[key])) for (const [t, v] of Object.entries(stored[key])) if (Number.isFinite(num(v))) s[key][t] = num(v);
      }
      s.sumHigh = Number.isFinite(num(stored.sumHigh)) ? num(stored.sumHigh) : null;
      return s;
    }

    const rulesOn = (rules) => RULES.filter((r) => rules && rules[r.on] === true);

    // A new value for a number key: finite and > 0, and a lock's protection below its start (a
    // protection at or past the start would put the stop at or beyond the price that triggers it).
    // → {ok, value} or {ok:false, error}.
    function checkValue(rules, key, raw) {
      const v = num(raw);
      if (!(key in DEFAULTS) || typeof DEFAULTS[key] !== 'number') return { ok: false, error: '未知参数' };
      if (!Number.isFinite(v) || !(v > 0)) return { ok: false, error: '请输入大于 0 的数值' };
      const start = key === 'guardStart' ? v : num(rules.guardStart);
      const protect = key === 'guardProtect' ? v : num(rules.guardProtect);
      if ((key === 'guardStart' || key === 'guardProtect') && !(protect < start)) return { ok: false, error: '保护点数须小于启动点数' };
      return { ok: true, value: v };
    }

    // ---- texts

    const money = (v) => `${v < 0 ? '-' : ''}$${Math.abs(v).toFixed(2)}`;
    const pips1 = (v) => (Math.round(v * 10) / 10).toFixed(1);
    const lotsText = (v) => String(Math.round(num(v) * 100) / 100);

    function summary(rules, rule) {
      return rule.fields.map(([k]) => `${k}=${rules[k]}`).join(', ');
    }
    const configSwitchLine = (rules, rule) => `[配置] ${rule.name} → ${rules[rule.on] ? '开启' : '关闭'} | 参数: ${summary(rules, rule)}`;
    const configValueLine = (rule, key, old, now) => `[配置] ${rule.name} · ${key}: ${old} → ${now}`;
    function readyLine(rules) {
      const on = rulesOn(rules);
      const names = on.length ? ` ${on.map((r) => `【${r.name}】`).join('、')}` : '';
      return `[引擎] 条件出场机制就绪 | 已启用 ${on.length}/9 项条件${names}`;
    }

    // ---- deciding

    const isSell = (p) => String(p.type ?? p.side ?? '').toLowerCase().includes('sell');
    const pipOf = (pip, symbol) => { const v = num(typeof pip === 'function' ? pip(symbol) : pip); return v > 0 ? v : 0.0001; };
    // A stop goes to the broker at the symbol's digits; without them, to a tenth of a pip.
    function roundTo(price, pip, digits) {
      const given = Number(digits);
      const d = Number.isInteger(given) && given >= 0 ? given : Math.round(-Math.log10(pip)) + 1;
      return Number(price.toFixed(Math.max(0, Math.min(10, d))));
    }

    function profitPips(p, pip) {
      const open = num(p.openPrice), cur = num(p.currentPrice);
      if (!(open > 0) || !(cur > 0)) return 0;
      // Rounded off the float noise of price differences, so 300 pips reads as 300, not 299.99999.
      return Math.round(((isSell(p) ? open - cur : cur - open) / pip) * 1e6) / 1e6;
    }

    // positions: rows of the positions module; rules: merged rules; state: engine state (not changed);
    // pip: a number or symbol → pip size; digits (optional): a number or symbol → price digits. Returns {state, closeAll: null | {reason, line},
    // closes: [{position, reason, line}], modifies: [{position, sl, lock, line}], notes: [line]}.
    // A lock is spent in the returned state only when it was skipped; a lock carried by a planned
    // modification is spent by the engine once the broker confirms it (`lock: true`).
    function decide(positions, rules, state, pip, digits) {
      const r = mergeRules(rules);
      const s = mergeState(state);
      const out = { state: s, closeAll: null, closes: [], modifies: [], notes: [] };
      const list = (Array.isArray(positions) ? positions : []).filter((p) => p && num(p.ticket) > 0);
      const live = new Set(list.map((p) => String(num(p.ticket))));
      // State of tickets no longer open is dropped.
      s.guard = s.guard.filter((t) => live.has(String(t)));
      for (const key of ['trailHigh', 'engineSL']) for (const t of Object.keys(s[key])) if (!live.has(String(num(t)))) delete s[key][t];
      if (!list.length) { s.sumHigh = null; return out; }

      const sum = list.reduce((a, p) => a + (Number.isFinite(num(p.profit)) ? num(p.profit) : 0), 0);
      if (r.allLossOn && sum <= -Math.abs(r.allLossAmt)) {
        out.closeAll = { reason: 'allLoss', line: `[总仓浮亏出场] 条件: 合计浮亏 ≥${money(Math.abs(r.allLossAmt))} | 当前合计: ${money(sum)} → 全部平仓` };
        return out;
      }
      if (r.allProfitOn && sum >= Math.abs(r.allProfitAmt)) {
        out.closeAll = { reason: 'allProfit', line: `[总仓浮盈出场] 条件: 合计浮盈 ≥${money(Math.abs(r.allProfitAmt))} | 当前合计: ${money(sum)} → 全部平仓` };
        return out;
      }

      const pipsOf = new Map(list.map((p) => [p, profitPips(p, pipOf(pip, p.symbol))]));
      if (r.trailSumOn) {
        let lots = 0, weighted = 0;
        for (const p of list) { const v = num(p.volume) > 0 ? num(p.volume) : 0; lots += v; weighted += pipsOf.get(p) * v; }
        const avg = lots > 0 ? weighted / lots : 0;
        if (avg >= r.trailSumStart) s.sumHigh = s.sumHigh === null ? avg : Math.max(s.sumHigh, avg);
        // The fall is measured from the high even once the average is back below the start.
        if (s.sumHigh !== null && avg <= s.sumHigh - r.trailSumDist) {
          out.closeAll = {
            reason: 'sumTrail',
            line: `[合计追踪出场] 启动条件: 平均盈点 ≥${r.trailSumStart}点 | 最高平均: ${pips1(s.sumHigh)}点 | 当前平均: ${pips1(avg)}点 | 回撤距离: ${r.trailSumDist}点 → 全部平仓`,
          };
          return out;
        }
      } else s.sumHigh = null;

      const closing = new Set();
      for (const p of list) {
        const profit = num(p.profit);
        if (!Number.isFinite(profit)) continue;
        const head = `#${num(p.ticket)} ${p.symbol} ${lotsText(p.volume)}手`;
        if (r.oneLossOn && profit <= -Math.abs(r.oneLossAmt)) {
          out.closes.push({ position: p, reason: 'oneLoss', line: `[单笔浮亏金额出场] ${head} | 条件: 浮亏 ≥${money(Math.abs(r.oneLossAmt))} | 当前盈亏: ${money(profit)} → 市价平仓` });
          closing.add(p);
        } else if (r.oneProfitOn && profit >= Math.abs(r.oneProfitAmt)) {
          out.closes.push({ position: p, reason: 'oneProfit', line: `[单笔浮盈金额出场] ${head} | 条件: 浮盈 ≥${money(Math.abs(r.oneProfitAmt))} | 当前盈亏: ${money(profit)} → 市价平仓` });
          closing.add(p);
        }
      }

      // A lock whose protection is not below its start is never acted on (the window refuses it).
      const lockValid = r.guardProtect < r.guardStart;
      for (const p of list) {
        if (closing.has(p)) continue;
        const t = String(num(p.ticket));
        const pip1 = pipOf(pip, p.symbol);
        const sell = isSell(p);
        const open = num(p.openPrice);
        const cur = num(p.currentPrice);
        const pips = pipsOf.get(p);
        const better = (a, b) => (sell ? a < b : a > b);
        const at = (n) => roundTo(sell ? open - n * pip1 : open + n * pip1, pip1, typeof digits === 'function' ? digits(p.symbol) : digits);
        let lockTarget = null, trailTarget = null, high = null;
        if (r.guardOn && lockValid && open > 0 && pips >= r.guardStart && !s.guard.includes(num(t))) lockTarget = at(r.guardProtect);
        if (r.trailOneOn) {
          if (open > 0 && pips >= r.trailOneStart) {
            high = Math.max(Number.isFinite(s.trailHigh[t]) ? s.trailHigh[t] : pips, pips);
            s.trailHigh[t] = high;
            trailTarget = at(high - r.trailOneDist);
          }
        } else delete s.trailHigh[t];
        if (lockTarget === null && trailTarget === null) continue;
        const target = lockTarget === null ? trailTarget : trailTarget === null ? lockTarget : (better(trailTarget, lockTarget) ? trailTarget : lockTarget);
        const stop = num(p.sl) > 0 ? num(p.sl) : 0;
        const improves = stop <= 0 || (better(target, stop) && Math.abs(target - stop) >= pip1 - pip1 * 1e-9);
        const head = `#${num(t)} ${p.symbol}`;
        const was = stop > 0 ? ` (原 ${stop})` : ' (原无)';
        if (!improves) {
          if (lockTarget !== null) {
            s.guard.push(num(t));
            out.notes.push(`[盈利保护·一次性] ${head} | 启动条件: 浮盈 ≥${r.guardStart}点 | 当前浮盈: ${pips1(pips)}点 | 保护: ${r.guardProtect}点 → 棘轮空过（SL ${stop} 已更高，本次不改价）| 本单一次性机会已消耗`);
          }
          continue;
        }
        // A stop the market has already passed cannot be placed: the position is closed at market.
        if (cur > 0 && (sell ? target <= cur : target >= cur)) {
          out.closes.push({ position: p, reason: 'crossed', line: `[条件出场] ${head} ${lotsText(p.volume)}手 | 目标止损 ${target} 已被市价 ${cur} 越过 → 市价平仓` });
          continue;
        }
        const fromLock = target === lockTarget;
        const line = fromLock
          ? `[盈利保护·一次性] ${head} ${lotsText(p.volume)}手 | 启动条件: 浮盈 ≥${r.guardStart}点 | 当前浮盈: ${pips1(pips)}点 | 保护: ${r.guardProtect}点 | SL → ${target}${was} | 本单一次性机会已消耗`
          : `[独立追踪] ${head} ${lotsText(p.volume)}手 | 启动条件: 浮盈 ≥${r.trailOneStart}点 | 最高浮盈: ${pips1(high)}点 | 追踪距离: ${r.trailOneDist}点 | SL → ${target}${was}`;
        out.modifies.push({ position: p, sl: target, lock: lockTarget !== null, line });
      }
      return out;
    }

    return Object.freeze({
      DEFAULTS, RULES, mergeRules, mergeState, emptyState, rulesOn, checkValue, decide, profitPips,
      money, configSwitchLine, configValueLine, readyLine,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
