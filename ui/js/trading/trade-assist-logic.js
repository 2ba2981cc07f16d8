// ui/js/trading/trade-assist-logic.js: the chart trade assistant's arithmetic over plain plans: order kind,
// risk lots, keeping a plan sound, the reward lock, partial-close decisions and fill matching.
(function (root) {
  'use strict';
  root.ZOLT.define('tradeAssistLogic', [], () => {
    const COMMENT = 'ZOLT_ASSIST';
    const PARTIAL_COMMENT = 'ZOLT_PARTIAL';
    const LOCKS = Object.freeze([1, 1.5, 2, 3]);
    const MAX_LEVELS = 4;
    const LOT_CAP = 100;
    const KIND_LABEL = Object.freeze({
      MARKET: '市价', BUY_LIMIT: '买限', BUY_STOP: '买止', SELL_LIMIT: '卖限', SELL_STOP: '卖止', INSIDE: '点差内',
      live: '持仓', pending: '挂单',
    });

    const num = (v) => { const n = Number(v); return Number.isFinite(n) ? n : NaN; };
    const pos = (v) => { const n = num(v); return n > 0 ? n : 0; };
    const roundTo = (v, digits) => Number(Number(v).toFixed(Math.max(0, Math.min(10, digits | 0))));
    const decimalsOf = (step) => (step < 0.01 ? 4 : 2);

    // Down to the volume step: a lot the trader typed is never sent larger than typed.
    function floorStep(v, step) {
      const s = pos(step) || 0.01;
      const n = Math.floor(num(v) / s + 1e-9) * s;
      return roundTo(n, decimalsOf(s));
    }
    const nearStep = (v, step) => { const s = pos(step) || 0.01; return roundTo(Math.round(num(v) / s) * s, decimalsOf(s)); };

    // ---- the money table

    // What getSymbolTrade answered, or null when it gave no money per lot (the caller then has no
    // exact figure, and risk lots are not computed).
    function readMoney(reply) {
      const d = reply && typeof reply === 'object' ? (reply.data && typeof reply.data === 'object' ? reply.data : reply) : null;
      if (!d || (reply && reply.ok === false)) return null;
      const dpl = pos(d.dollar_per_lot ?? d.dollarPerLot);
      if (!dpl) return null;
      return Object.freeze({
        exact: true, dpl,
        step: pos(d.volume_step ?? d.volumeStep) || 0.01,
        min: pos(d.volume_min ?? d.volumeMin) || 0.01,
        max: pos(d.volume_max ?? d.volumeMax) || LOT_CAP,
      });
    }

    // A rough money per lot for drawing money on the bands before (or without) the exact figure.
    function estimateDpl(symbol, ask) {
      const s = String(symbol ?? '').toUpperCase();
      if (/XAU|GOLD/.test(s)) return 100;
      if (/XAG|SILVER/.test(s)) return 5000;
      if (/BTC/.test(s)) return 1;
      if (/US30|US500|NAS|SPX|NDX|DAX|GER|UK100|JP225|HK50/.test(s)) return 1;
      if (/JPY/.test(s)) return 100000 / (pos(ask) || 150);
      return 100000;
    }

    // ---- order kind

    function orderKind(side, entry, bid, ask, point, pip) {
      const p = pos(point) || pos(pip) / 10;
      const eps = Math.max(2 * p, pos(pip) / 2);
      const e = num(entry);
      const inside = e < ask - eps && e > bid + eps;
      if (side === 'buy') {
        if (e > ask + eps) return 'BUY_STOP';
        if (e < bid - eps) return 'BUY_LIMIT';
        return inside ? 'INSIDE' : 'MARKET';
      }
      if (e < bid - eps) return 'SELL_STOP';
      if (e > ask + eps) return 'SELL_LIMIT';
      return inside ? 'INSIDE' : 'MARKET';
    }

    // ---- risk lots

    function riskMoney(prefs, equity) {
      if (prefs.riskMode === 'amt') return Math.max(1, num(prefs.riskAmt) || 0);
      const eq = pos(equity);
      if (!eq) return 0;
      return eq * Math.max(0.1, num(prefs.riskPct) || 0) / 100;
    }

    // {money, pips, money table} → {ok, lot, raw, note}. Needs the exact money per lot: an estimate
    // of a symbol's contract could size an order several times too large.
    function riskLot({ money, pips, table, pip }) {
      if (!(money > 0)) return { ok: false, note: '没有读到净值，手数还没按风险重算' };
      if (!table || !table.exact) return { ok: false, note: '品种点值还没读到，手数未按风险重算' };
      const pipValue = table.dpl * pos(pip);
      if (!(pips > 0) || !(pipValue > 0)) return { ok: false, note: '止损点数还没出来，手数未重算' };
      const raw = money / (pips * pipValue);
      const cap = Math.min(LOT_CAP, table.max || LOT_CAP);
      // The nearest volume step: 0.505 lots is 0.51, as a trader sizing by hand would write it.
      let lot = Math.min(nearStep(raw + 1e-9, table.step), floorStep(cap, table.step));
      let note = '';
      if (lot < table.min) {
        lot = table.min;
        note = `按风险约 ${raw.toFixed(3)} 手，低于最小 ${table.min}，已用 ${lot.toFixed(decimalsOf(table.step))}`;
      }
      return { ok: true, lot, raw, note };
    }

    // The account's money a risk budget in percent is taken of: the snapshot's equity, else its
    // balance, else the navigation bar's equity or balance (their texts, as the summary wrote them).
    function figure(text) {
      const t = String(text ?? '').replace(/[\s,\u00a0\u202f]/g, '');
      if (!/^[+-]?\d+(\.\d+)?$/.test(t)) return 0;
      const n = Number(t);
      return n > 0 ? n : 0;
    }
    function equityOf(snapshot, navEquity, navBalance) {
      const s = snapshot && typeof snapshot === 'object' ? snapshot : {};
      return pos(s.equity) || pos(s.balance) || figure(navEquity) || figure(navBalance);
    }

    // ---- the panel's size

    // The size the panel is resized to within the chart of boxW × boxH pixels (0 when not known
    // yet: only the panel's own limits); an absent or unreadable size stays null (the natural size).
    function panelSize(size, boxW, boxH) {
      const given = (v) => v !== null && v !== undefined && v !== '' && Number.isFinite(Number(v));
      const clamp = (v, lo, hi) => (given(v) ? Math.round(Math.max(lo, Math.min(hi, Number(v)))) : null);
      const maxW = Math.min(520, Math.max(280, pos(boxW) ? boxW - 8 : Infinity));
      const maxH = Math.min(900, Math.max(420, pos(boxH) ? boxH - 48 : Infinity));
      const s = size && typeof size === 'object' ? size : {};
      return { w: clamp(s.w, 260, maxW), h: clamp(s.h, 360, maxH) };
    }

    // ---- plan geometry

    const dirOf = (side) => (side === 'sell' ? -1 : 1);
    const farthestIndex = (plan) => {
      let best = -1, far = -1;
      plan.tps.forEach((t, i) => { const d = Math.abs(t.price - plan.entry); if (d > far) { far = d; best = i; } });
      return best;
    };
    const farthest = (plan) => plan.tps[farthestIndex(plan)] || null;
    const stopDistance = (plan) => Math.abs(plan.entry - plan.sl);
    const rOf = (plan, price) => { const d = stopDistance(plan); return d > 0 ? Math.abs(price - plan.entry) / d : 0; };
    const rewardRisk = (plan) => { const f = farthest(plan); return f ? rOf(plan, f.price) : 0; };
    const pipsBetween = (a, b, pip) => (pip > 0 ? Math.abs(a - b) / pip : 0);

    function slices(plan) {
      const open = plan.tps.filter((t) => !t.filled).reduce((s, t) => s + t.pct, 0);
      return plan.tps.map((t) => (t.filled || !(open > 0) ? 0 : plan.lot * t.pct / open));
    }

    // Shares add up to 100 (all equal when they do not add up to anything), the rest of the
    // rounding on the farthest level.
    function rescale(tps, far) {
      const sum = tps.reduce((s, t) => s + (t.pct > 0 ? t.pct : 0), 0);
      const out = tps.map((t) => ({ ...t, pct: sum > 0 ? Math.round((t.pct > 0 ? t.pct : 0) * 100 / sum) : Math.round(100 / tps.length) }));
      const rest = 100 - out.reduce((s, t) => s + t.pct, 0);
      if (out[far]) out[far].pct += rest;
      return out;
    }

    // A plan after any change: {ok, plan} or, for a plan handed over with a stop on the wrong side,
    // {ok:false}: that plan is not ours to rewrite.
    function soundPlan(plan, pip, digits) {
      const d = dirOf(plan.side);
      const pipN = pos(pip) || 0.0001;
      const r = (v) => roundTo(v, digits);
      let sl = num(plan.sl);
      if (!((plan.entry - sl) * d > 0)) {
        if (plan.source === 'signal') return { ok: false, error: '信号的止损在错误一侧' };
        sl = plan.entry - d * 2 * pipN;
      }
      let tps = plan.tps.map((t) => ({ ...t, price: (t.price - plan.entry) * d > 0 ? t.price : plan.entry + d * 2 * pipN }));
      tps.sort((a, b) => (a.price - b.price) * d);
      for (let i = 1; i < tps.length; i += 1) {
        if ((tps[i].price - tps[i - 1].price) * d < pipN - 1e-12) tps[i].price = tps[i - 1].price + d * pipN;
      }
      tps = tps.map((t) => ({ ...t, price: r(t.price) }));
      tps = rescale(tps, tps.length - 1);
      return { ok: true, plan: { ...plan, entry: r(plan.entry), sl: r(sl), tps } };
    }

    // The stop moved: with a lock the farthest level goes to lock × the stop distance, the others
    // keep their R (at least 0.25).
    function applyStop(plan, sl, lock) {
      const before = stopDistance(plan);
      const next = { ...plan, sl, tps: plan.tps.map((t) => ({ ...t })) };
      if (!(lock > 0)) return next;
      const d = dirOf(plan.side);
      const dist = Math.abs(plan.entry - sl);
      const far = farthestIndex(plan);
      next.tps.forEach((t, i) => {
        if (t.filled) return;
        const r = i === far ? lock : Math.max(0.25, before > 0 ? Math.abs(t.price - plan.entry) / before : 1);
        t.price = plan.entry + d * r * dist;
      });
      return next;
    }

    // The farthest level dragged with a lock: the stop follows at its distance ÷ lock.
    function applyFarthest(plan, price, lock) {
      const far = farthestIndex(plan);
      const next = { ...plan, tps: plan.tps.map((t, i) => (i === far ? { ...t, price } : { ...t })) };
      if (!(lock > 0)) return next;
      const before = stopDistance(plan);
      const d = dirOf(plan.side);
      const dist = Math.abs(price - plan.entry) / lock;
      next.sl = plan.entry - d * dist;
      next.tps.forEach((t, i) => {
        if (i === far || t.filled) return;
        const r = Math.max(0.25, before > 0 ? Math.abs(t.price - plan.entry) / before : 1);
        t.price = plan.entry + d * r * dist;
      });
      return next;
    }

    // A new level in the middle of the widest gap of R counted from 0 (the nearest of equal gaps;
    // R read back from rounded prices differs in the last bits), taking half the farthest share.
    function addLevel(plan) {
      if (plan.tps.length >= MAX_LEVELS) return plan;
      const rs = plan.tps.map((t) => rOf(plan, t.price)).sort((a, b) => a - b);
      let at = 0, gap = -1;
      [0, ...rs].forEach((r, i, all) => { if (i && all[i] - all[i - 1] > gap + 1e-9) { gap = all[i] - all[i - 1]; at = (all[i] + all[i - 1]) / 2; } });
      const far = farthestIndex(plan);
      const tps = plan.tps.map((t) => ({ ...t }));
      const half = Math.floor(tps[far].pct / 2);
      tps[far].pct -= half;
      tps.push({ price: plan.entry + dirOf(plan.side) * at * stopDistance(plan), pct: half, filled: false });
      return { ...plan, tps };
    }

    function removeLevel(plan, index) {
      const t = plan.tps[index];
      if (!t || t.filled || plan.tps.length < 2) return plan;
      const tps = plan.tps.filter((_, i) => i !== index).map((x) => ({ ...x }));
      const next = { ...plan, tps };
      tps[farthestIndex(next)].pct += t.pct;
      return next;
    }

    // The preset a typed R of the farthest level selects, else 0 (unlocked).
    const lockFor = (r) => LOCKS.find((l) => Math.abs(l - r) <= 0.051) || 0;

    // ---- partial closes

    // One decision per tick for a live plan: {action:'none'} | {action:'mark', index} (a slice too
    // small to close only marks its level) | {action:'close', index, volume}.
    function nextPartial(plan, mark, position, table) {
      if (plan.mode !== 'live' || plan.tps.length < 2 || !(mark > 0)) return { action: 'none' };
      const far = farthestIndex(plan);
      const d = dirOf(plan.side);
      const order = plan.tps.map((t, i) => ({ t, i })).filter((x) => !x.t.filled && x.i !== far)
        .sort((a, b) => (a.t.price - b.t.price) * d);
      const first = order[0];
      if (!first || (mark - first.t.price) * d < 0) return { action: 'none' };
      const step = (table && table.step) || 0.01;
      const min = (table && table.min) || 0.01;
      const base = pos(plan.originalLot) || pos(position && position.volume);
      const slice = nearStep(base * first.t.pct / 100, step);
      const remaining = pos(position && position.volume);
      if (slice < min || !(slice <= remaining - min / 2)) return { action: 'mark', index: first.i };
      return { action: 'close', index: first.i, volume: slice };
    }

    // Waiting after a failed partial close: 1 s, doubling, at most 30 s.
    const backoffMs = (failures) => Math.min(30000, 1000 * 2 ** Math.max(0, Math.min(10, failures - 1)));

    // ---- matching the fill

    const hasComment = (row) => String(row && row.comment || '').toUpperCase().includes(COMMENT);
    const sideOfRow = (row) => (String(row.type ?? row.side ?? '').toUpperCase().includes('SELL') ? 'sell' : 'buy');

    // The row this plan's order became: the ticket the broker gave when it gave one; else only a
    // row absent from the snapshot taken before sending. Always with the assistant's comment, so a
    // position of the trader's or of another tool is never taken over.
    function matchFill(rows, want) {
      const list = Array.isArray(rows) ? rows : [];
      const ticket = Number(want.ticket) || 0;
      if (ticket) return list.find((r) => Number(r.ticket) === ticket && hasComment(r)) || null;
      const before = want.before instanceof Set ? want.before : new Set(want.before || []);
      const sym = String(want.symbol || '').toUpperCase();
      return list.find((r) => !before.has(Number(r.ticket)) && hasComment(r)
        && String(r.symbol || '').toUpperCase() === sym && sideOfRow(r) === want.side
        && Math.abs(pos(r.volume) - pos(want.lot)) <= 0.02 + 1e-9) || null;
    }

    // ---- plans kept with their chart window

    // One instrument under two spellings: the chart's name and the broker's with its suffix.
    function sameInstrument(a, b) {
      const x = String(a ?? '').trim().toUpperCase(), y = String(b ?? '').trim().toUpperCase();
      return !!x && !!y && (x === y || x.startsWith(y) || y.startsWith(x));
    }

    // A plan from a chart window's memory, fit to take up again, or null. A sent plan comes back
    // only with its ticket and its own symbol (one stored before plans carried a symbol could be of
    // any pair); a draft without one is the window's. A partial close that was on its way when the
    // memory was written, and is not answered in this page, has an unknown outcome: it comes back
    // as a check of the position's lots, never as a close that could go out twice.
    function restorePlan(raw, { symbol = '', inFlight = false, now = 0 } = {}) {
      if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return null;
      const side = raw.side === 'buy' || raw.side === 'sell' ? raw.side : '';
      const mode = raw.mode === 'draft' || raw.mode === 'live' || raw.mode === 'pending' ? raw.mode : '';
      const entry = pos(raw.entry), sl = pos(raw.sl);
      if (!side || !mode || !entry || !sl) return null;
      if (!Array.isArray(raw.tps) || !raw.tps.length || raw.tps.length > MAX_LEVELS) return null;
      const tps = raw.tps.map((t) => ({ price: pos(t && t.price), pct: num(t && t.pct), filled: !!(t && t.filled) }));
      if (tps.some((t) => !t.price || !(t.pct >= 0))) return null;
      const ticket = Number(raw.ticket) > 0 ? Number(raw.ticket) : 0;
      const own = String(raw.symbol ?? '').trim();
      if (mode !== 'draft' && (!ticket || !own)) return null;
      const sym = own || String(symbol ?? '').trim();
      if (!sym) return null;
      const out = {
        ...raw, id: String(raw.id ?? ''), symbol: sym, side, mode, entry, sl, tps, ticket, miss: 0,
        before: Array.isArray(raw.before) ? raw.before.map(Number).filter((n) => n > 0) : [],
      };
      const busy = raw.partialBusy;
      if (busy && !inFlight) {
        out.partialBusy = false;
        const known = busy && typeof busy === 'object' && Number.isInteger(busy.index) && busy.index >= 0 && busy.index < tps.length
          && pos(busy.slice) && pos(busy.volumeBefore);
        // Without the slice and the lots before it nothing can tell the close happened: no more partial closes.
        out.check = known ? { index: busy.index, slice: pos(busy.slice), volumeBefore: pos(busy.volumeBefore), from: now } : { index: -1, from: now };
      }
      return out;
    }

    // ---- texts

    function money(v) {
      const n = num(v);
      if (!Number.isFinite(n)) return '—';
      const sign = n < 0 ? '−' : '+';
      const a = Math.abs(n);
      return sign + (a >= 1000 ? Math.round(a).toString() : a.toFixed(2));
    }

    return Object.freeze({
      COMMENT, PARTIAL_COMMENT, LOCKS, MAX_LEVELS, KIND_LABEL,
      floorStep, readMoney, estimateDpl, orderKind, riskMoney, riskLot, equityOf, panelSize,
      farthestIndex, farthest, stopDistance, rOf, rewardRisk, pipsBetween, slices,
      soundPlan, applyStop, applyFarthest, addLevel, removeLevel, lockFor,
      nextPartial, backoffMs, matchFill, hasComment, money, sameInstrument, restorePlan,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
