// ui/js/trading/order-math.js: ZOLT.orderMath, the arithmetic every order path shares: prices
// rounded to a symbol's digits, lots floored to the broker's step (partial closes), an order's lots
// checked against that step and range, the steppers' clamp, stop and target levels from pips,
// pending triggers and their check against the market, the money a price move is worth per lot,
// and the price-to-money rate learned from positions. Pure functions only.
(function (root) {
  'use strict';
  root.ZOLT.define('orderMath', [], () => {
    const LOTS = Object.freeze({ min: 0.01, max: 100, fallback: 0.1 });
    const TRIGGER_OFFSET_PIPS = 40;
    const PENDING_TYPES = Object.freeze(['BUY_LIMIT', 'SELL_LIMIT', 'BUY_STOP', 'SELL_STOP']);
    const TEXT = Object.freeze({
      badLots: '请输入有效手数（≥ 0.01）',
      noPrice: '暂无有效价格，请稍后重试',
      badTrigger: '请输入有效触发价格',
    });

    const finite = (v) => (typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN);
    const positive = (v) => { const n = finite(v); return n > 0 && Number.isFinite(n) ? n : 0; };
    const upper = (s) => String(s ?? '').trim().toUpperCase();

    // Half away from zero at `digits` decimals; a scaled epsilon keeps 1.23455 from landing at
    // 1.2345 through its binary form.
    function roundTo(value, digits) {
      const n = finite(value);
      if (!Number.isFinite(n)) return NaN;
      const d = Math.min(10, Math.max(0, Math.floor(finite(digits)) || 0));
      const f = 10 ** d;
      const scaled = Math.abs(n) * f;
      return (Math.sign(n) * Math.round(scaled + scaled * 1e-12)) / f;
    }

    // Decimals of a step such as 0.01 or 0.1 (so that flooring does not leave 0.30000000000000004).
    function stepDecimals(step) {
      const text = String(step);
      if (/e-/i.test(text)) return Number(text.split(/e-/i)[1]) || 0;
      const dot = text.indexOf('.');
      return dot < 0 ? 0 : text.length - dot - 1;
    }

    // The largest multiple of `step` not above `volume` (a little float noise forgiven).
    function floorToStep(volume, step) {
      const v = finite(volume);
      const s = positive(step);
      if (!Number.isFinite(v)) return NaN;
      if (!s) return v;
      const units = Math.floor(v / s + 1e-9);
      return Number((units * s).toFixed(Math.min(10, stepDecimals(s))));
    }

    // The steppers' and quick lots' rule: 0.01..100, two decimals, a non-number becomes 0.10. A lot
    // typed into the field is never clamped: orderVolume sends it as it is or refuses it.
    function clampLots(raw) {
      const n = finite(raw);
      const v = Number.isFinite(n) ? n : LOTS.fallback;
      return Math.min(LOTS.max, Math.max(LOTS.min, Math.round(v * 100) / 100));
    }

    // − and + on the lot field.
    const stepLots = (raw, delta) => clampLots(Math.round((clampLots(raw) + delta) * 100) / 100);

    // The volume an order is sent with: the lots as typed, or a refusal. Nothing is rounded, floored
    // or clamped into a lot the trader did not ask for: a lot off the step (the broker's, else 0.01),
    // below the broker's minimum or above its maximum (never above the ticket's 100) is refused.
    // terms: the broker's {min, step, max}, any may be absent. {volume} or {error}.
    function orderVolume(raw, terms) {
      const n = finite(raw);
      if (!Number.isFinite(n) || n < LOTS.min) return { error: TEXT.badLots };
      const t = terms || {};
      const step = positive(t.step) || LOTS.min;
      const units = Math.round(n / step);
      if (Math.abs(units * step - n) > 1e-9) return { error: `手数 ${typedLots(n)} 不是步长 ${step} 的整数倍` };
      const volume = Number((units * step).toFixed(Math.min(10, stepDecimals(step))));
      const min = positive(t.min);
      const max = Math.min(LOTS.max, positive(t.max) || LOTS.max);
      if (min && volume < min - 1e-9) return { error: `手数 ${typedLots(n)} 小于最小手数 ${min}` };
      if (volume > max + 1e-9) return { error: `手数 ${typedLots(n)} 大于最大手数 ${max}` };
      return { volume };
    }

    // Lots in a refusal: two decimals, or every decimal the trader typed when there are more.
    const typedLots = (n) => (Number(n.toFixed(2)) === n ? n.toFixed(2) : String(n));

    const fmtLots = (v) => { const n = finite(v); return Number.isFinite(n) ? n.toFixed(2) : '—'; };

    // A pip distance from a field: a positive number, else null (empty, zero, negative, text).
    const pipsOf = (raw) => { const n = positive(raw); return n > 0 ? n : null; };

    // Stop-loss and take-profit levels `slPips`/`tpPips` away from `entry` (the ask for a buy, the
    // bid for a sell): a buy's stop below and its target above, a sell the reverse; rounded to
    // `digits` when given. A missing distance gives null.
    function levelsFromPips({ side, entry, slPips, tpPips, pip, digits }) {
      const e = positive(entry);
      const p = positive(pip) || 0.0001;
      const dir = String(side).toLowerCase() === 'sell' ? -1 : 1;
      const at = (pips, sign) => {
        const d = pipsOf(pips);
        if (!e || d === null) return null;
        const level = e + sign * dir * d * p;
        return digits === undefined || digits === null ? level : roundTo(level, digits);
      };
      return { sl: at(slPips, -1), tp: at(tpPips, +1) };
    }

    const sideOfType = (type) => (upper(type).includes('SELL') ? 'sell' : 'buy');
    const isPendingType = (type) => PENDING_TYPES.includes(upper(type));

    // The trigger a pending type starts from: 40 pips below the mid for BUY_LIMIT and SELL_STOP,
    // above it for SELL_LIMIT and BUY_STOP; 0 without a mid.
    function defaultTrigger(type, mid, pip, digits) {
      const m = positive(mid);
      if (!m) return 0;
      const t = upper(type);
      const below = t === 'BUY_LIMIT' || t === 'SELL_STOP';
      const level = m + (below ? -1 : 1) * TRIGGER_OFFSET_PIPS * (positive(pip) || 0.0001);
      return digits === undefined || digits === null ? level : roundTo(level, digits);
    }

    // Why a trigger cannot be placed against the market, or null when it can: BUY_LIMIT below the
    // ask, SELL_LIMIT above the bid, BUY_STOP above the ask, SELL_STOP below the bid.
    function triggerProblem(type, trigger, bid, ask) {
      const t = upper(type);
      const price = positive(trigger);
      if (!price) return TEXT.badTrigger;
      const b = positive(bid), a = positive(ask);
      if (!b || !a) return TEXT.noPrice;
      const label = t.replace(/_/g, ' ');
      switch (t) {
        case 'BUY_LIMIT': return price < a ? null : `${label} 触发价须低于卖价 ${a}`;
        case 'SELL_LIMIT': return price > b ? null : `${label} 触发价须高于买价 ${b}`;
        case 'BUY_STOP': return price > a ? null : `${label} 触发价须高于卖价 ${a}`;
        case 'SELL_STOP': return price < b ? null : `${label} 触发价须低于买价 ${b}`;
        default: return `不支持的挂单类型: ${t || '—'}`;
      }
    }

    const INDEX_NAMES = ['US30', 'US500', 'NAS', 'SPX', 'NDX', 'DAX', 'GER', 'UK100', 'JP225', 'HK50'];

    // Account money per lot for a price move of 1.0, estimated while the broker's figure is unknown.
    function dollarPerLotEstimate(symbol, ask) {
      const s = upper(symbol);
      if (s.includes('XAU') || s.includes('GOLD')) return 100;
      if (s.includes('XAG') || s.includes('SILVER')) return 5000;
      if (s.includes('BTC')) return 1;
      if (INDEX_NAMES.some((n) => s.includes(n))) return 1;
      if (s.includes('JPY')) return 100000 / (positive(ask) || 150);
      return 100000;
    }

    // The broker's money per lot from a symbol-trade reply, else 0.
    function dollarPerLotOf(reply) {
      const d = reply && typeof reply === 'object' && reply.data && typeof reply.data === 'object' ? reply.data : null;
      if (!d) return 0;
      return positive(d.dollar_per_lot) || positive(d.dollarPerLot);
    }

    // The broker's volume terms {min, step, max} from the same reply (absent fields stay absent).
    function volumeTermsOf(reply) {
      const d = reply && typeof reply === 'object' && reply.data && typeof reply.data === 'object' ? reply.data : {};
      const read = (...names) => { for (const n of names) { const v = positive(d[n]); if (v) return v; } return undefined; };
      return {
        min: read('volume_min', 'volumeMin'), step: read('volume_step', 'volumeStep'), max: read('volume_max', 'volumeMax'),
      };
    }

    // The ticket's price text: "—" when not finite; two decimals for XAU and JPY symbols and for
    // prices above 10, else five.
    function ticketPrice(symbol, price) {
      const n = finite(price);
      if (!Number.isFinite(n)) return '—';
      const s = upper(symbol);
      return n.toFixed(s.includes('XAU') || s.includes('JPY') || n > 10 ? 2 : 5);
    }

    // A level in a toast: five decimals, then trailing zeros and a trailing point removed.
    const levelText = (level) => (Number.isFinite(finite(level)) ? finite(level).toFixed(5).replace(/0+$/, '').replace(/\.$/, '') : '');

    // Price-to-money rate (account money per lot per 1.0 of price) learned from one position's
    // move: Δprofit ÷ (Δprice × direction × volume); null when the move says nothing.
    function rateFromMove({ fromPrice, fromProfit, toPrice, toProfit, side, volume }) {
      const dp = finite(toPrice) - finite(fromPrice);
      const dm = finite(toProfit) - finite(fromProfit);
      const v = positive(volume);
      const dir = String(side).toLowerCase() === 'sell' ? -1 : 1;
      if (!Number.isFinite(dp) || !Number.isFinite(dm) || !v || dp === 0) return null;
      const r = dm / (dp * dir * v);
      return Number.isFinite(r) ? r : null;
    }

    // The rate kept after a sample: a sample is taken only when positive and finite and, when a
    // rate is already known, within one eighth to eight times it (a 12× jump is a glitch, not a
    // new contract size).
    function keepRate(known, sample) {
      const s = finite(sample);
      const k = positive(known);
      if (!(s > 0) || !Number.isFinite(s)) return k || null;
      if (k && (s < k / 8 || s > k * 8)) return k;
      return s;
    }

    return Object.freeze({
      LOTS, PENDING_TYPES, TEXT,
      roundTo, floorToStep, clampLots, stepLots, orderVolume, fmtLots, pipsOf,
      levelsFromPips, sideOfType, isPendingType, defaultTrigger, triggerProblem,
      dollarPerLotEstimate, dollarPerLotOf, volumeTermsOf, ticketPrice, levelText,
      rateFromMove, keepRate,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
