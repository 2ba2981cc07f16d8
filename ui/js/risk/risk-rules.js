// ui/js/risk/risk-rules.js: ZOLT.riskRules, the risk centre's rules: their definitions, the stored
// settings and the one pure evaluation of an account snapshot against them. Pure functions only.
//
// Settings (stored under zolt_risk_settings):
//   {enabled: {ruleKey: bool}, ruleKey: value (one member per rule key), version: 1}
//   values: symbolFilter a list of upper-case symbols; dailyForceCloseTime "HH:mm"; the others
//   numbers (minutes and counts whole and at least 1, lots, money, pips and percent at least 0). A
//   limit of 0 is the strictest one, not "off": a rule is off only by its switch (hold minutes, loss
//   pips and the equity line excepted, where 0 means no limit). The forced-stop guard has no
//   setting: it is always on. Settings an earlier version kept under `values` are still read, so
//   a trader's saved limits survive the next save, which writes them flat.
//
// evaluate(snapshot, settings, runtime):
//   snapshot {
//     positions: {ok: true, rows: [PositionRow]},      // a reply that was not ok fails the snapshot
//     account:   {ok: true, equity, balance},          // a missing equity fails it
//     serverNowMs: wall-clock ms of the trade server,   // null (no real platform time) fails it
//     dayStats:  {ok: true, dayKey, trades, lots, result, closed: [{closeTime, result, ...}]},
//     terms:     {SYMBOL: {min, step}} for partial closes (default step and minimum 0.01),
//     status:    'normal' | 'stopped',
//     ok:        false marks a snapshot the caller already knows to be partial }
//   runtime {firstTradeLost, consecutiveLosses, dayStartEquity, lastOpenCount, dayKey,
//            equityProtectActive, stopDayKey}
//   → {ok: true, hits, values, runtime, status, rollover?, gate}
//     hits: every rule that fires, in the table's order (the guard second); only the first is
//       ever carried out (pickHit):
//       {key, label, group, groupCode, kind: 'stop' | 'close-all' | 'legs', quiet, detail,
//        legs: [{ticket, symbol, volume, side}]}
//     values: {openCount, openLots, openResult, dayClosed, dayTrades, dayNet, pct, base, equity,
//              balance, dayKey, clock: 'HH:MM'}
//     runtime: the next runtime (day roll, counters from the day's trades, lastOpenCount, gate)
//     status: the status after a day roll ('normal' when it lifted a STOP)
//     rollover: {from, to, lifted} when the platform day moved on
//     gate: {breached, changed, equity, line}
//   → {ok: false, reason, hits: [], runtime: the given runtime unchanged} for any failed or
//     partial fetch, or a day key that would move back.
(function (root) {
  'use strict';
  root.ZOLT.define('riskRules', ['riskDay', 'priceSpec', 'wallClock'], (ZOLT) => {
    const GROUPS = Object.freeze({
      symbol: '品种过滤', time: '时间风控', position: '仓位风控', single: '单笔风控', freq: '频率风控', drawdown: '回撤风控',
    });
    const UNITS = Object.freeze({ symbols: '', time: '', minutes: '分钟', lots: '手', money: 'USD', pips: 'PIPS', percent: '%', count: '笔', toggle: '' });
    const def = (key, label, groupCode, type, value, defOn, action, desc) => Object.freeze({
      key, label, group: GROUPS[groupCode], groupCode, type, def: value, defOn, unit: UNITS[type], action, desc,
    });
    // The thirteen rules a trader sets, in their table order (the forced-stop guard stands apart).
    const RULE_DEFS = Object.freeze([
      def('symbolFilter', '指定交易品种', 'symbol', 'symbols', Object.freeze(['XAUUSD', 'EURUSD']), false, 'close-all',
        '只允许交易名单内的品种；名单外的持仓会被全部强平'),
      def('dailyForceCloseTime', '指定每日强平时间', 'time', 'time', '23:50', false, 'close-all',
        '平台时间到达设定时刻后强平全部持仓，当日剩余时间禁止开仓'),
      def('maxHoldMinutes', '持仓时长止损', 'time', 'minutes', 60, false, 'close-all',
        '任一持仓时长达到限额即强平全部持仓'),
      def('maxTotalLots', '限制总仓位手数', 'position', 'lots', 1.0, true, 'close-all',
        '全部持仓手数之和超过限额即强平全部持仓'),
      def('maxSingleLots', '限制单笔手数', 'position', 'lots', 0.1, true, 'legs',
        '单笔持仓超过限额时按交易步长裁剪超出部分'),
      def('maxSingleLoss', '限制单笔最大亏损金额', 'single', 'money', 30, true, 'legs',
        '单笔浮亏（含库存费）超过限额即平掉该笔'),
      def('maxSingleLossPips', '限制单笔最大亏损点数', 'single', 'pips', 1000, false, 'legs',
        '单笔逆向点数超过限额即平掉该笔'),
      def('maxDailyNetLoss', '限制当日净亏损金额', 'drawdown', 'money', 200, true, 'stop',
        '当日已平仓盈亏加浮动盈亏低于负限额即强行停止：全部平仓并禁止开仓至下一交易日'),
      def('maxDailyNetLossPct', '限制当日净亏损比例', 'drawdown', 'percent', 2.0, true, 'stop',
        '当日净亏占日初净值的比例超过限额即强行停止'),
      def('equityProtect', '净值保护风控', 'drawdown', 'money', 0, false, 'close-all',
        '净值低于保护线时强平全部持仓，并在回升前禁止开仓'),
      def('maxDailyTrades', '限制当日交易笔数', 'freq', 'count', 10, true, 'stop',
        '当日已平仓笔数达到限额后再开新仓即强行停止'),
      def('stopOnFirstLoss', '首笔亏损禁止交易', 'freq', 'toggle', true, false, 'close-all',
        '当日第一笔平仓为亏损后，强平新开持仓并禁止开仓'),
      def('maxConsecutiveLosses', '连续亏损禁止交易', 'freq', 'count', 2, false, 'close-all',
        '连续亏损笔数达到限额后，强平新开持仓并禁止开仓'),
    ]);
    const GUARD = Object.freeze({ key: 'forceStopGuard', label: '强行停止守卫', group: '', groupCode: 'drawdown', type: '', action: 'close-all' });
    const BY_KEY = Object.freeze(Object.fromEntries(RULE_DEFS.map((d) => [d.key, d])));
    // The order the rules are evaluated in: the table's, with the guard second. The first hit is
    // the one carried out.
    const EVAL_ORDER = Object.freeze(['symbolFilter', 'forceStopGuard', 'dailyForceCloseTime', 'maxHoldMinutes',
      'maxTotalLots', 'maxSingleLots', 'maxSingleLoss', 'maxSingleLossPips', 'maxDailyNetLoss', 'maxDailyNetLossPct',
      'equityProtect', 'maxDailyTrades', 'stopOnFirstLoss', 'maxConsecutiveLosses']);
    const TOL = Object.freeze({ lots: 0.001, money: 0.01 });
    const DEFAULT_TERMS = Object.freeze({ min: 0.01, step: 0.01 });

    const { round2, round3 } = ZOLT.riskDay;
    const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
    const finite = (v) => {
      const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
      return Number.isFinite(n) ? n : NaN;
    };
    const upper = (s) => String(s ?? '').trim().toUpperCase();
    const fmt2 = (n) => round2(n).toFixed(2);
    // Tolerant comparisons in whole thousandths of a lot and whole cents, so that binary noise
    // (0.101 - 0.1 is 0.0010000000000000009) never decides a boundary.
    const lotsOver = (x, limit) => Math.round((x - limit) * 1000) > Math.round(TOL.lots * 1000);
    const moneyUnder = (x, limit) => Math.round((x - limit) * 100) < -Math.round(TOL.money * 100);
    const fmtLots = (n) => String(round3(n));

    const getRuleDefs = () => RULE_DEFS.map((d) => ({ ...d, def: Array.isArray(d.def) ? d.def.slice() : d.def }));

    // ---- settings

    function normaliseValue(d, raw) {
      switch (d.type) {
        case 'symbols': {
          if (!Array.isArray(raw)) return d.def.slice();
          const out = [];
          for (const s of raw) { const u = upper(s); if (u && !out.includes(u)) out.push(u); }
          return out;
        }
        case 'time': {
          const m = /^(\d{1,2}):(\d{2})$/.exec(String(raw ?? '').trim());
          return m && ZOLT.riskDay.parseClockText(m[0]) !== null ? `${m[1].padStart(2, '0')}:${m[2]}` : d.def;
        }
        case 'toggle': return d.def;
        case 'minutes': case 'count': {
          const n = finite(raw);
          return Number.isFinite(n) ? Math.max(1, Math.round(n)) : d.def;
        }
        default: {
          const n = finite(raw);
          return Number.isFinite(n) ? Math.max(0, n) : d.def;
        }
      }
    }

    // Stored flags and values override the defaults rule by rule; anything unreadable gives them.
    // A value is read from its own member, else from the `values` record an earlier version
    // stored; what comes out is always the flat form.
    function normaliseSettings(raw) {
      const src = isObject(raw) ? raw : {};
      const flags = isObject(src.enabled) ? src.enabled : {};
      const nested = isObject(src.values) ? src.values : {};
      const enabled = {};
      const values = {};
      for (const d of RULE_DEFS) {
        enabled[d.key] = typeof flags[d.key] === 'boolean' ? flags[d.key] : d.defOn;
        const stored = src[d.key] !== undefined ? src[d.key] : nested[d.key];
        values[d.key] = normaliseValue(d, stored === undefined ? d.def : stored);
      }
      return { enabled, ...values, version: 1 };
    }

    // Settings already in the flat form are taken as they are; anything else is normalised first.
    const settingsOf = (s) => (isObject(s) && isObject(s.enabled) && s.version === 1 && !isObject(s.values) ? s : normaliseSettings(s));

    const defaultSettings = () => normaliseSettings(null);

    // ---- runtime

    const RUNTIME_DEFAULT = Object.freeze({
      firstTradeLost: false, consecutiveLosses: 0, dayStartEquity: 0, lastOpenCount: 0, dayKey: '',
      equityProtectActive: false, stopDayKey: '',
    });

    function normaliseRuntime(raw) {
      const r = isObject(raw) ? raw : {};
      const n = (v) => (Number.isFinite(finite(v)) ? finite(v) : 0);
      return {
        firstTradeLost: r.firstTradeLost === true,
        consecutiveLosses: Math.max(0, Math.floor(n(r.consecutiveLosses))),
        dayStartEquity: n(r.dayStartEquity),
        lastOpenCount: Math.max(0, Math.floor(n(r.lastOpenCount))),
        dayKey: /^\d{4}-\d{2}-\d{2}$/.test(String(r.dayKey ?? '')) ? String(r.dayKey) : '',
        equityProtectActive: r.equityProtectActive === true,
        stopDayKey: /^\d{4}-\d{2}-\d{2}$/.test(String(r.stopDayKey ?? '')) ? String(r.stopDayKey) : '',
      };
    }

    // ---- per-position figures

    const sideOf = (p) => (String(p.type ?? p.side ?? '').toLowerCase().includes('sell') ? 'sell' : 'buy');
    const resultOf = (p) => round2((finite(p.profit) || 0) + (finite(p.swap) || 0));

    // Pips in the position's favour, by the shared price terms; null without both prices.
    function pipsOf(p) {
      const open = finite(p.openPrice), now = finite(p.currentPrice);
      if (!(open > 0) || !(now > 0)) return null;
      const dir = sideOf(p) === 'sell' ? -1 : 1;
      return ZOLT.priceSpec.priceDiffToPips((now - open) * dir, p.symbol);
    }

    function holdMinutes(p, serverNowMs) {
      const at = ZOLT.wallClock.readWallClock(String(p.time ?? '').trim());
      if (at === null || !(serverNowMs >= at)) return null;
      return (serverNowMs - at) / 60000;
    }

    // The part of a position to close so that it stands at `limit` lots: the excess rounded up to
    // the volume step (never below the minimum), or the whole position when what would remain is
    // under the minimum. 0 when nothing needs closing.
    function trimVolume(volume, limit, terms) {
      const v = finite(volume);
      if (!lotsOver(v, limit)) return 0;
      const t = terms || {};
      const step = finite(t.step) > 0 ? finite(t.step) : DEFAULT_TERMS.step;
      const min = finite(t.min) > 0 ? finite(t.min) : DEFAULT_TERMS.min;
      const decimals = Math.min(8, Math.max(3, (String(step).split('.')[1] || '').length));
      const units = Math.ceil((v - limit) / step - 1e-9);
      let leg = Number(Math.max(units * step, min).toFixed(decimals));
      if (v - leg < min - 1e-9) leg = v;
      return Number(Math.min(leg, v).toFixed(decimals));
    }

    const legOf = (p, volume) => ({ ticket: Number(p.ticket), symbol: String(p.symbol ?? ''), volume: volume ?? finite(p.volume), side: sideOf(p) });
    const label = (key) => (key === GUARD.key ? GUARD : BY_KEY[key]);

    function hit(key, kind, detail, legs, quiet = false) {
      const d = label(key);
      return { key, label: d.label, group: d.group, groupCode: d.groupCode, kind, quiet, detail, legs };
    }

    // ---- the snapshot's soundness

    function failure(snapshot, runtime) {
      const s = isObject(snapshot) ? snapshot : null;
      if (!s || s.ok === false) return 'snapshot';
      if (!isObject(s.positions) || s.positions.ok !== true || !Array.isArray(s.positions.rows)) return 'positions';
      if (!isObject(s.account) || s.account.ok !== true || !Number.isFinite(finite(s.account.equity))) return 'account';
      if (typeof s.serverNowMs !== 'number' || !Number.isFinite(s.serverNowMs) || s.serverNowMs <= 0) return 'server-time';
      const day = ZOLT.riskDay.dayKeyOf(s.serverNowMs);
      if (ZOLT.riskDay.nextDayKey(runtime.dayKey, day) === null) return 'day-behind';
      const st = s.dayStats;
      if (!isObject(st) || st.ok !== true || st.dayKey !== day || !Array.isArray(st.closed)) return 'day-stats';
      return '';
    }

    // ---- evaluation

    function evaluate(snapshot, settings, runtimeIn) {
      const runtime = normaliseRuntime(runtimeIn);
      const failed = failure(snapshot, runtime);
      if (failed) return { ok: false, reason: failed, hits: [], runtime: runtimeIn };
      const cfg = settingsOf(settings);
      const on = (key) => cfg.enabled[key] === true;
      const val = (key) => cfg[key];

      const rows = snapshot.positions.rows.filter(isObject);
      const equity = finite(snapshot.account.equity);
      const balance = Number.isFinite(finite(snapshot.account.balance)) ? finite(snapshot.account.balance) : 0;
      const serverNowMs = snapshot.serverNowMs;
      const dayKey = ZOLT.riskDay.dayKeyOf(serverNowMs);
      const stats = snapshot.dayStats;
      let status = snapshot.status === 'stopped' ? 'stopped' : 'normal';

      // The platform day: a new one resets the day's figures and lifts a STOP begun before it.
      const next = { ...runtime };
      let rollover;
      if (dayKey !== runtime.dayKey) {
        rollover = { from: runtime.dayKey, to: dayKey, lifted: false };
        next.dayKey = dayKey;
        next.firstTradeLost = false;
        next.consecutiveLosses = 0;
        next.dayStartEquity = Math.max(equity, balance);
      }
      if (status === 'stopped' && (rollover || (next.stopDayKey && next.stopDayKey < dayKey))) {
        status = 'normal';
        next.stopDayKey = '';
        next.lastOpenCount = 0;
        if (!rollover) rollover = { from: runtime.dayKey, to: dayKey, lifted: true };
        rollover.lifted = true;
      }
      if (!(next.dayStartEquity > 0)) next.dayStartEquity = Math.max(equity, balance);

      // Loss counters from the day's own trades, in the order they closed.
      const counters = ZOLT.riskDay.lossCounters(stats.closed);
      next.firstTradeLost = counters.firstTradeLost;
      next.consecutiveLosses = counters.consecutiveLosses;

      const openCount = rows.length;
      const openLots = round3(rows.reduce((s, p) => s + (finite(p.volume) || 0), 0));
      const openResult = round2(rows.reduce((s, p) => s + resultOf(p), 0));
      const dayClosed = round2(finite(stats.result) || 0);
      const dayTradesN = Math.max(0, Math.floor(finite(stats.trades) || 0));
      const dayNet = round2(dayClosed + openResult);
      const base = next.dayStartEquity > TOL.money ? next.dayStartEquity : Math.max(equity, balance);
      const pct = base > TOL.money ? round2((dayNet / base) * 100) : 0;
      const clock = ZOLT.riskDay.timeOfDay(serverNowMs);
      const last = runtime.lastOpenCount;
      const grew = openCount > last;
      const values = { openCount, openLots, openResult, dayClosed, dayTrades: dayTradesN, dayNet, pct, base: round2(base), equity, balance, dayKey, clock: clock.text };

      // The equity gate, ahead of the rules.
      const line = finite(val('equityProtect')) || 0;
      const breached = on('equityProtect') && line > TOL.money && moneyUnder(equity, line);
      const gate = { breached, changed: breached !== runtime.equityProtectActive, equity: round2(equity), line };
      next.equityProtectActive = breached;

      const all = rows.map((p) => legOf(p));
      const hits = [];
      const check = {
        maxDailyNetLoss() {
          // 0 is the strictest limit; a negative one (never stored) is no limit at all.
          const limit = finite(val('maxDailyNetLoss'));
          if (limit >= 0 && moneyUnder(dayNet, -limit)) hits.push(hit('maxDailyNetLoss', 'stop', `当日净亏 ${fmt2(dayNet)} < -${limit}`, all));
        },
        maxDailyNetLossPct() {
          const limit = finite(val('maxDailyNetLossPct'));
          if (limit >= 0 && base > TOL.money && moneyUnder(pct, -limit)) {
            hits.push(hit('maxDailyNetLossPct', 'stop', `当日净亏比例 ${fmt2(pct)}% < -${limit}%（基准 ${fmt2(base)}）`, all));
          }
        },
        maxDailyTrades() {
          const limit = finite(val('maxDailyTrades'));
          if (limit >= 0 && dayTradesN >= limit && grew) {
            hits.push(hit('maxDailyTrades', 'stop', `当日已交易 ${dayTradesN} 笔 ≥ 限额 ${limit}，且检测到新开仓`, all));
          }
        },
        symbolFilter() {
          const list = (Array.isArray(val('symbolFilter')) ? val('symbolFilter') : []).map(upper).filter(Boolean);
          if (!list.length || !openCount) return;
          const off = [...new Set(rows.map((p) => upper(p.symbol)).filter((s) => !list.includes(s)))];
          if (off.length) hits.push(hit('symbolFilter', 'close-all', `非白名单品种持仓: ${off.join(', ')}（白名单 ${list.length} 个）`, all));
        },
        forceStopGuard() {
          if (status !== 'stopped' || !openCount) return;
          const detail = grew ? `强停状态下检测到新开仓（${openCount - last} 笔），立即平仓` : `强停状态下仍持有 ${openCount} 笔，继续平仓`;
          hits.push(hit('forceStopGuard', 'close-all', detail, all, !grew));
        },
        dailyForceCloseTime() {
          const at = ZOLT.riskDay.parseClockText(val('dailyForceCloseTime'));
          if (at === null || !openCount || clock.minutes < at) return;
          hits.push(hit('dailyForceCloseTime', 'close-all', `平台时间 ${clock.text} 已达强平时间 ${val('dailyForceCloseTime')}`, all));
        },
        maxHoldMinutes() {
          const limit = finite(val('maxHoldMinutes'));
          if (!(limit > 0) || !openCount) return;
          let worst = null;
          for (const p of rows) {
            const m = holdMinutes(p, serverNowMs);
            if (m !== null && (!worst || m > worst.m)) worst = { p, m };
          }
          if (worst && worst.m >= limit) {
            hits.push(hit('maxHoldMinutes', 'close-all', `${worst.p.symbol} 持仓 ${Math.floor(worst.m)} 分钟 ≥ 限额 ${limit} 分钟`, all));
          }
        },
        maxTotalLots() {
          const limit = finite(val('maxTotalLots'));
          if (limit >= 0 && lotsOver(openLots, limit)) hits.push(hit('maxTotalLots', 'close-all', `总手数 ${fmtLots(openLots)} > 限额 ${limit}`, all));
        },
        maxSingleLots() {
          const limit = finite(val('maxSingleLots'));
          if (!(limit >= 0)) return;
          const legs = [];
          for (const p of rows) {
            const cut = trimVolume(p.volume, limit, (snapshot.terms || {})[upper(p.symbol)]);
            if (cut > 0) legs.push(legOf(p, cut));
          }
          if (legs.length) hits.push(hit('maxSingleLots', 'legs', legs.map((l) => `${l.symbol}#${l.ticket} 裁剪 ${fmtLots(l.volume)} 手`).join('; '), legs));
        },
        maxSingleLoss() {
          const limit = finite(val('maxSingleLoss'));
          if (!(limit >= 0)) return;
          const bad = rows.filter((p) => moneyUnder(resultOf(p), -limit));
          if (bad.length) {
            const list = bad.map((p) => `${p.symbol}#${p.ticket} ${fmt2(resultOf(p))}`).join('; ');
            hits.push(hit('maxSingleLoss', 'legs', `单笔浮亏超限: ${list}（限额 ${limit}）`, bad.map((p) => legOf(p))));
          }
        },
        maxSingleLossPips() {
          const limit = finite(val('maxSingleLossPips'));
          if (!(limit > 0)) return;
          const bad = rows.map((p) => ({ p, pips: pipsOf(p) })).filter((x) => x.pips !== null && x.pips < -limit);
          if (bad.length) {
            const list = bad.map((x) => `${x.p.symbol}#${x.p.ticket} ${x.pips}p`).join('; ');
            hits.push(hit('maxSingleLossPips', 'legs', `单笔浮亏点数超限: ${list}（限额 ${limit} PIPS）`, bad.map((x) => legOf(x.p))));
          }
        },
        equityProtect() {
          if (!breached || !openCount) return;
          hits.push(hit('equityProtect', 'close-all', `净值 ${fmt2(equity)} < 保护线 ${line}`, all, runtime.equityProtectActive));
        },
        stopOnFirstLoss() {
          if (next.firstTradeLost && openCount) hits.push(hit('stopOnFirstLoss', 'close-all', '当日首笔交易已亏损，禁止继续交易', all));
        },
        maxConsecutiveLosses() {
          const limit = finite(val('maxConsecutiveLosses'));
          if (limit > 0 && next.consecutiveLosses >= limit && openCount) {
            hits.push(hit('maxConsecutiveLosses', 'close-all', `已连续亏损 ${next.consecutiveLosses} 笔 ≥ 限额 ${limit}`, all));
          }
        },
      };
      for (const key of EVAL_ORDER) if (key === GUARD.key || on(key)) check[key]();

      next.lastOpenCount = openCount;
      return { ok: true, hits, values, runtime: next, status, rollover, gate };
    }

    // ---- choosing the hit to carry out

    // The hit to carry out: the first one, in evaluation order. A STOP hit while in STOP is ignored
    // (nothing after it can hit then: the guard stands before it and every other rule needs an
    // open position). When the first hit cannot act yet, because its rule is within its 5 s
    // cool-down (the guard is exempt, unless a close-all went out less than 800 ms ago) or every one
    // of its legs already has a close in flight, nothing is carried out this tick: a later rule
    // never acts in its place. Legs with a close in flight are left out, so none is sent twice.
    const COOLDOWN_MS = 5000;
    const GUARD_WINDOW_MS = 800;
    function pickHit(hits, { status, cooldowns = {}, now, lastCloseAllAt = 0, inFlight = () => false } = {}) {
      for (const h of Array.isArray(hits) ? hits : []) {
        if (h.kind === 'stop' && status === 'stopped') continue;
        if (h.key === GUARD.key) {
          if (now - lastCloseAllAt < GUARD_WINDOW_MS) return null;
        } else if (now - (Number(cooldowns[h.key]) || 0) < COOLDOWN_MS) {
          return null;
        }
        const open = h.legs.filter((l) => !inFlight(l.ticket));
        if (h.kind !== 'stop' && h.legs.length && !open.length) return null;
        return { ...h, legs: open };
      }
      return null;
    }

    // ---- the open block

    const TEXT = Object.freeze({
      title: '受风控限制，禁止开仓',
      stopMessage: '当前账户已触发「强行停止」。日亏损等风控条件生效期间，交易面板禁止新开仓与挂单。',
      stopResume: '将在下一交易日（D1 新一根 K 线开始 / 平台日切）自动恢复；也可在风控页输入密码后点击「恢复交易」。',
      equityMessage: (equity, line) => `净值保护已生效：当前净值 ${equity} 低于保护线 ${line}。在净值回升到保护线以上之前，交易面板禁止新开仓与挂单。`,
      equityResume: '净值回到保护线以上后自动恢复开仓；有持仓时引擎会先强平。与日亏损「强行停止」不同，无需等到 D1 日切。',
      firstLossMessage: '当日首笔交易已亏损（首笔亏损禁止交易）。今日交易面板禁止新开仓与挂单。',
      lossesMessage: (n, limit) => `已连续亏损 ${n} 笔 ≥ 限额 ${limit}（连续亏损禁止交易）。今日交易面板禁止新开仓与挂单。`,
      dayResume: '将在下一交易日（平台日切）自动恢复；也可在风控页修改该规则（需风控密码）。',
      closeTimeMessage: (clock, time) => `平台时间 ${clock} 已达每日强平时间 ${time}。今日剩余时间内，交易面板禁止新开仓与挂单。`,
      unknownMessage: '无法确认风控状态，暂不允许开仓',
      unknownResume: '请稍后重试，或到风控页查看状态。',
      blindMessage: (seconds) => (seconds === null
        ? '无法确认风控状态，暂不允许开仓：风控引擎尚未读取到当前账户。'
        : `无法确认风控状态，暂不允许开仓：风控引擎已 ${seconds} 秒未能读取账户（持仓、净值或平台时间）。`),
      blindResume: '风控引擎下一次成功读取账户后自动恢复开仓；平仓不受影响。',
    });

    // The one answer to "may this account open now?" (OpenBlockInfo), from the account's state
    // {running, status, runtime}, the settings, the last known equity and the platform now (wall ms,
    // or null). A stored STOP blocks whether or not the engine runs; the other blocks belong to a
    // running engine: the equity gate, the first loss, the losses in a row (today's counters only)
    // and the daily close time once it has passed.
    function openBlock(state, settings, { equity = NaN, platformNowMs = null } = {}) {
      const st = isObject(state) ? state : {};
      const cfg = settingsOf(settings);
      const rt = normaliseRuntime(st.runtime);
      const status = st.status === 'stopped' ? 'stopped' : 'normal';
      const blocked = (reason, message, resumeHint) => ({ blocked: true, status, reason, title: TEXT.title, message, resumeHint });
      if (status === 'stopped') return blocked('forced-stop', TEXT.stopMessage, TEXT.stopResume);
      if (st.running === true) {
        const line = finite(cfg.equityProtect) || 0;
        const eq = finite(equity);
        const below = cfg.enabled.equityProtect && line > TOL.money && Number.isFinite(eq) && moneyUnder(eq, line);
        if (rt.equityProtectActive || below) {
          return blocked('equity-protect', TEXT.equityMessage(Number.isFinite(eq) ? fmt2(eq) : '—', line), TEXT.equityResume);
        }
        const today = ZOLT.riskDay.dayKeyOf(platformNowMs);
        // Counters of an earlier day say nothing about today; with no clock they still hold.
        const current = !today || !rt.dayKey || rt.dayKey === today;
        if (current && cfg.enabled.stopOnFirstLoss && rt.firstTradeLost) return blocked('first-loss', TEXT.firstLossMessage, TEXT.dayResume);
        const limit = finite(cfg.maxConsecutiveLosses);
        if (current && cfg.enabled.maxConsecutiveLosses && limit > 0 && rt.consecutiveLosses >= limit) {
          return blocked('consecutive-losses', TEXT.lossesMessage(rt.consecutiveLosses, limit), TEXT.dayResume);
        }
        const at = ZOLT.riskDay.parseClockText(cfg.dailyForceCloseTime);
        if (cfg.enabled.dailyForceCloseTime && at !== null && today) {
          const clock = ZOLT.riskDay.timeOfDay(platformNowMs);
          if (clock.minutes >= at) return blocked('close-time', TEXT.closeTimeMessage(clock.text, cfg.dailyForceCloseTime), TEXT.dayResume);
        }
      }
      return { blocked: false, status, reason: 'none', title: TEXT.title, message: TEXT.stopMessage, resumeHint: TEXT.stopResume };
    }

    const unknownBlock = () => ({ blocked: true, status: 'unknown', reason: 'unknown', title: TEXT.title, message: TEXT.unknownMessage, resumeHint: TEXT.unknownResume });

    // A running engine that has not read the account for a while cannot tell whether a limit is
    // breached: new orders wait for its next sound look. `blindMs` is how long it has gone without
    // one (null when it has not looked at this account at all).
    const blindBlock = (status, blindMs) => ({
      blocked: true, status: status === 'stopped' ? 'stopped' : 'normal', reason: 'unconfirmed', title: TEXT.title,
      message: TEXT.blindMessage(Number.isFinite(blindMs) ? Math.floor(blindMs / 1000) : null), resumeHint: TEXT.blindResume,
    });

    return Object.freeze({
      RULE_DEFS, GUARD, EVAL_ORDER, TOL, COOLDOWN_MS, GUARD_WINDOW_MS, TEXT, RUNTIME_DEFAULT,
      getRuleDefs, normaliseSettings, defaultSettings, normaliseRuntime,
      trimVolume, evaluate, pickHit, openBlock, unknownBlock, blindBlock,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
