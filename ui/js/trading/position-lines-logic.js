// ui/js/trading/position-lines-logic.js: the decisions behind the chart's position and pending-order
// lines over plain data: settings, which rows belong to the chart, the lines to draw, cost prices,
// label texts and their layout, and what a drag of a line asks of the broker.
(function (root) {
  'use strict';
  root.ZOLT.define('positionLinesLogic', [], () => {
    const STOP_COLOR = '#ef5350';
    const DEFAULTS = Object.freeze({
      enabled: true, buyColor: '#26a69a', sellColor: '#ffb300', showLabel: true,
      pendEnabled: true, pendBuyColor: '#2962ff', pendSellColor: '#ef5350', pendShowLabel: true,
      costEnabled: true, costBuyColor: '#66bb6a', costSellColor: '#ff7043',
    });
    const HIT_PX = 8;          // a press this close to a draggable line takes it
    const DEAD_ZONE_PX = 4;    // a press must travel this far before the line moves
    const STACK_GAP_PX = 2;    // position boxes start at least this far below the one above
    const PENDING_PITCH_PX = 34;
    const TEXT = Object.freeze({
      label: { pending: '挂单价', sl: '止损', tp: '止盈' },
      changed: (ticket, label, price) => `#${ticket} ${label}已改为 ${price}`,
      changedWithStops: (ticket, price) => `#${ticket} 挂单价已改为 ${price}，止损止盈已同步`,
      failed: (label, message) => `${label}未能修改：${message || '经纪商拒绝'}`,
      unknown: (label) => `${label}修改结果未知，正在同步确认`,
      replyFailed: '修改失败',
      noTerms: '缺少该品种的价格规格',
      noQuote: '暂无实时报价，无法核对价位',
      busy: (ticket) => `#${ticket} 正在修改中，请稍候`,
      badLevel: '价位无效',
      slBelowBid: '多单止损须低于当前买价（Bid）',
      tpAboveBid: '多单止盈须高于当前买价（Bid）',
      slAboveAsk: '空单止损须高于当前卖价（Ask）',
      tpBelowAsk: '空单止盈须低于当前卖价（Ask）',
      pendingSide: (type, rel, side) => `${type} 挂单价须${rel}当前${side}`,
      pendingStop: (which, rel) => `${which}须${rel}挂单价`,
    });

    const num = (v) => { const n = Number(v); return Number.isFinite(n) ? n : 0; };
    const upper = (s) => String(s ?? '').trim().toUpperCase();
    const isColor = (v) => typeof v === 'string' && /^#[0-9a-f]{6}$/i.test(v);

    // ---- settings: stored values override the defaults key by key, each only when of its kind

    function normaliseSettings(raw) {
      const src = raw && typeof raw === 'object' ? raw : {};
      const out = { ...DEFAULTS };
      for (const key of Object.keys(DEFAULTS)) {
        const v = src[key];
        if (typeof DEFAULTS[key] === 'boolean' ? typeof v === 'boolean' : isColor(v)) out[key] = v;
      }
      return out;
    }

    // ---- rows of the chart

    // Exact names only: a position on XAUUSD.m is another instrument than XAUUSD.
    function forSymbol(positions, pending, symbol) {
      const want = String(symbol ?? '').trim();
      const match = (s) => !want || String(s ?? '').trim() === want;
      return {
        positions: (Array.isArray(positions) ? positions : []).filter((p) => p && num(p.openPrice) > 0 && match(p.symbol)),
        pending: (Array.isArray(pending) ? pending : []).filter((o) => o && num(o.price) > 0 && match(o.symbol)),
      };
    }

    const positionSide = (row) => (String(row?.type ?? '').toLowerCase().includes('sell') ? 'sell' : 'buy');
    const pendingSide = (type) => (upper(type).includes('SELL') ? 'SELL' : 'BUY');

    // The volume-weighted open price of each side, over rows with both lots and a price.
    function costLevels(positions) {
      const acc = { buy: { px: 0, lots: 0 }, sell: { px: 0, lots: 0 } };
      for (const p of positions || []) {
        const lots = num(p.volume), price = num(p.openPrice);
        if (!(lots > 0 && price > 0)) continue;
        const a = acc[positionSide(p)];
        a.px += price * lots;
        a.lots += lots;
      }
      const avg = (a) => (a.lots > 0 ? a.px / a.lots : null);
      return { buy: avg(acc.buy), sell: avg(acc.sell), buyLots: acc.buy.lots, sellLots: acc.sell.lots };
    }

    // The price lines of the chart's rows: {kind, ticket, source, price, color, width, dashed, axisLabel}.
    function linePlan(rows, settings) {
      const s = normaliseSettings(settings);
      const out = [];
      const add = (kind, row, source, price, color, extra = {}) => {
        if (!(num(price) > 0)) return;
        out.push({ kind, ticket: row ? row.ticket : null, source, price: num(price), color, width: 1, dashed: true, axisLabel: true, ...extra });
      };
      if (s.enabled) {
        for (const p of rows.positions) {
          add('open', p, 'position', p.openPrice, positionSide(p) === 'sell' ? s.sellColor : s.buyColor);
          add('sl', p, 'position', p.sl, STOP_COLOR);
          add('tp', p, 'position', p.tp, STOP_COLOR);
        }
      }
      if (s.costEnabled) {
        const cost = costLevels(rows.positions);
        const solid = { width: 2, dashed: false, axisLabel: false };
        if (cost.buy) add('cost', null, 'position', cost.buy, s.costBuyColor, { side: 'buy', ...solid });
        if (cost.sell) add('cost', null, 'position', cost.sell, s.costSellColor, { side: 'sell', ...solid });
      }
      if (s.pendEnabled) {
        for (const o of rows.pending) {
          add('pending', o, 'pending', o.price, pendingSide(o.type) === 'SELL' ? s.pendSellColor : s.pendBuyColor);
          add('sl', o, 'pending', o.sl, STOP_COLOR);
          add('tp', o, 'pending', o.tp, STOP_COLOR);
        }
      }
      return out;
    }

    // Stop lines of positions while position lines are on; price and stop lines of pending orders
    // while pending lines are on. Open and cost lines never move.
    function isDraggable(line, settings) {
      const s = normaliseSettings(settings);
      if (!line) return false;
      if (line.source === 'position') return s.enabled && (line.kind === 'sl' || line.kind === 'tp');
      if (line.source === 'pending') return s.pendEnabled && ['pending', 'sl', 'tp'].includes(line.kind);
      return false;
    }

    // The nearest of the candidate lines [{y, ...}] within HIT_PX of the pointer, else null.
    function pickLine(candidates, y) {
      let best = null;
      for (const c of candidates || []) {
        if (!Number.isFinite(c?.y)) continue;
        const d = Math.abs(c.y - y);
        if (d <= HIT_PX && (!best || d < best.d)) best = { d, line: c };
      }
      return best ? best.line : null;
    }

    const pastDeadZone = (startY, y) => Math.abs(num(y) - num(startY)) > DEAD_ZONE_PX;

    // ---- prices

    function roundTo(price, digits) {
      const d = Math.min(10, Math.max(0, Math.floor(num(digits))));
      const f = 10 ** d;
      return Math.round(num(price) * f) / f;
    }

    // A pending price moved by delta carries its stops with it; a stop that would fall to 0 or
    // below keeps its value, and no stop stays no stop.
    function shiftedStops(order, newPrice, digits) {
      const delta = num(newPrice) - num(order.price);
      const shift = (v) => {
        const stop = num(v);
        if (!(stop > 0)) return stop;
        const moved = roundTo(stop + delta, digits);
        return moved > 0 ? moved : stop;
      };
      return { sl: shift(order.sl), tp: shift(order.tp) };
    }

    // The code the bridge takes for a pending type: "BUY LIMIT" -> "BUY_LIMIT".
    const orderTypeCode = (type) => upper(type).replace(/[\s-]+/g, '_').replace(/_+/g, '_');

    // The pre-check against the quote before anything is sent. Position stops are judged against
    // the price they would close at (bid for buys, ask for sells); a pending price against the
    // side it fills on; a pending order's own stops against its price. '' when it may go.
    function levelProblem({ source, kind, side, orderType, price, level, bid, ask }) {
      const v = num(level);
      if (!(v > 0)) return TEXT.badLevel;
      if (source === 'pending' && kind !== 'pending') {
        const buy = side === 'BUY';
        const ok = kind === 'sl' ? (buy ? v < price : v > price) : (buy ? v > price : v < price);
        if (ok) return '';
        return TEXT.pendingStop(TEXT.label[kind], (kind === 'sl') === buy ? '低于' : '高于');
      }
      if (!(num(bid) > 0 && num(ask) > 0)) return TEXT.noQuote;
      if (source === 'position') {
        if (side === 'buy') return kind === 'sl' ? (v < bid ? '' : TEXT.slBelowBid) : (v > bid ? '' : TEXT.tpAboveBid);
        return kind === 'sl' ? (v > ask ? '' : TEXT.slAboveAsk) : (v < ask ? '' : TEXT.tpBelowAsk);
      }
      const t = orderTypeCode(orderType);
      const sell = t.startsWith('SELL');
      const isLimit = t.endsWith('LIMIT') && !t.includes('STOP');
      // A limit buys below the ask and sells above the bid; a stop (and a stop-limit's trigger)
      // buys above the ask and sells below the bid.
      const above = sell ? isLimit : !isLimit;
      const ref = sell ? num(bid) : num(ask);
      if (above ? v > ref : v < ref) return '';
      return TEXT.pendingSide(typeLabel(orderType), above ? '高于' : '低于', sell ? '买价（Bid）' : '卖价（Ask）');
    }

    // What a release decides: {action: 'snap'} (too small a move), {action: 'refuse', text}, or
    // {action: 'modify', request, label, successText}. drag = {kind, source, origin, order},
    // terms = the broker's {digits, point} or null, quote = {bid, ask}.
    function release(drag, newPrice, terms, quote) {
      const label = TEXT.label[drag.kind] || TEXT.label.pending;
      if (!terms || !(num(terms.point) > 0) || !Number.isInteger(terms.digits)) return { action: 'refuse', text: TEXT.failed(label, TEXT.noTerms) };
      const level = roundTo(newPrice, terms.digits);
      if (Math.abs(level - num(drag.origin)) <= terms.point / 2) return { action: 'snap' };
      const o = drag.order;
      const isPending = drag.source === 'pending';
      const side = isPending ? pendingSide(o.type) : positionSide(o);
      const problem = levelProblem({
        source: drag.source, kind: drag.kind, side, orderType: o.type, price: num(o.price), level, bid: quote?.bid, ask: quote?.ask,
      });
      if (problem) return { action: 'refuse', text: TEXT.failed(label, problem) };
      let price, sl = num(o.sl), tp = num(o.tp);
      if (isPending && drag.kind === 'pending') {
        price = level;
        ({ sl, tp } = shiftedStops(o, level, terms.digits));
      } else {
        price = isPending ? num(o.price) : num(o.openPrice);
        if (drag.kind === 'sl') sl = level; else tp = level;
      }
      const request = {
        ticket: o.ticket, symbol: o.symbol, volume: num(o.volume), side: isPending ? side : side.toUpperCase(),
        orderType: isPending ? orderTypeCode(o.type) : '', price, sl, tp, magic: num(o.magic),
        comment: isPending ? 'ZOLT_DRAG_PENDING' : 'ZOLT_DRAG_SLTP',
      };
      const shown = level.toFixed(terms.digits);
      const withStops = isPending && drag.kind === 'pending' && (num(o.sl) > 0 || num(o.tp) > 0);
      return {
        action: 'modify', request, label, level,
        successText: withStops ? TEXT.changedWithStops(o.ticket, shown) : TEXT.changed(o.ticket, label, shown),
      };
    }

    // The broker's answer to a modify: {ok} or {ok: false, text}.
    function modifyOutcome(reply, label) {
      if (reply && reply.ok === true) return { ok: true };
      return { ok: false, text: TEXT.failed(label, (reply && reply.error) || TEXT.replyFailed) };
    }

    // ---- label texts

    function typeLabel(type) {
      const t = upper(type).replace(/[\s_]+/g, '');
      for (const [prefix, label] of [['BUYSTOPLIMIT', 'BuyStopLimit'], ['SELLSTOPLIMIT', 'SellStopLimit'],
        ['BUYLIMIT', 'BuyLimit'], ['SELLLIMIT', 'SellLimit'], ['BUYSTOP', 'BuyStop'], ['SELLSTOP', 'SellStop']]) {
        if (t.startsWith(prefix)) return label;
      }
      return String(type ?? '').trim().replace(/[^\x20-\x7e]/g, '').replace(/\s+/g, ' ').trim() || 'Pending';
    }

    // "至 MM-DD HH:mm" for a year-month-day hour:minute expiry; another text shows its first 12
    // characters; none (empty, 0, the epoch) shows nothing.
    function expiryText(expiration) {
      const s = String(expiration ?? '').trim();
      if (!s || s === '0') return '';
      const m = /^(\d{4})[-./](\d{1,2})[-./](\d{1,2})[ T](\d{1,2}):(\d{2})/.exec(s);
      if (!m) return `至 ${s.slice(0, 12)}`;
      if (Number(m[1]) <= 1970) return '';
      const two = (x) => String(x).padStart(2, '0');
      return `至 ${two(m[2])}-${two(m[3])} ${two(m[4])}:${m[5]}`;
    }

    const lotsText = (v) => num(v).toFixed(2);
    const signed = (v) => `${num(v) >= 0 ? '+' : ''}${num(v).toFixed(2)}`;
    // The cost tag's price: the symbol's digits, else 2 decimals from 100 up and 5 below.
    const costPriceText = (price, digits) => num(price).toFixed(Number.isInteger(digits) && digits >= 0 ? Math.min(10, digits)
      : (num(price) >= 100 ? 2 : 5));

    // The label boxes of the chart's rows, before layout: {group: 'left'|'right'|'cost', y, lines:
    // [{text, color}], color}. yOf(price) gives the pixel row or null off the chart.
    function labelBoxes(rows, settings, yOf, digits) {
      const s = normaliseSettings(settings);
      const px = (v) => num(v).toFixed(Math.min(10, Math.max(0, digits)));
      const out = [];
      const at = (price) => { const y = yOf(price); return Number.isFinite(y) ? y : null; };
      if (s.enabled && s.showLabel) {
        for (const p of rows.positions) {
          const color = positionSide(p) === 'sell' ? s.sellColor : s.buyColor;
          const head = `${p.ticket}_${lotsText(p.volume)}`;
          const y = at(p.openPrice);
          if (y !== null) {
            out.push({ group: 'left', y, color, lines: [{ text: head, color: '#d1d4dc' }, { text: signed(p.profit), color: num(p.profit) >= 0 ? '#26a69a' : '#ef5350' }] });
          }
          for (const kind of ['sl', 'tp']) {
            const ys = num(p[kind]) > 0 ? at(p[kind]) : null;
            if (ys !== null) out.push({ group: 'left', y: ys, color: STOP_COLOR, lines: [{ text: `${head}_${kind.toUpperCase()}:${px(p[kind])}`, color: STOP_COLOR }] });
          }
        }
      }
      if (s.pendEnabled && s.pendShowLabel) {
        for (const o of rows.pending) {
          const color = pendingSide(o.type) === 'SELL' ? s.pendSellColor : s.pendBuyColor;
          const type = typeLabel(o.type);
          const y = at(o.price);
          if (y !== null) {
            const lines = [{ text: `${type} ${lotsText(o.volume)}`, color }, { text: px(o.price), color: '#d1d4dc' }];
            const exp = expiryText(o.expiration);
            if (exp) lines.push({ text: exp, color: '#d1d4dc' });
            out.push({ group: 'right', y, color, lines });
          }
          for (const kind of ['sl', 'tp']) {
            const ys = num(o[kind]) > 0 ? at(o[kind]) : null;
            if (ys !== null) out.push({ group: 'right', y: ys, color, lines: [{ text: `${type} ${kind.toUpperCase()}`, color }, { text: px(o[kind]), color: '#d1d4dc' }] });
          }
        }
      }
      if (s.costEnabled) {
        const cost = costLevels(rows.positions);
        for (const [side, text, color] of [['buy', '多成本', s.costBuyColor], ['sell', '空成本', s.costSellColor]]) {
          const y = cost[side] ? at(cost[side]) : null;
          if (y !== null) out.push({ group: 'cost', y, color, lines: [{ text, color }], price: costPriceText(cost[side], digits) });
        }
      }
      return out;
    }

    // Tops for boxes [{y (centre), h}] so that none overlaps the one above: sorted top to bottom and
    // pushed down by `minStep(prev)` (the previous box's height plus a gap, or a fixed pitch), then
    // pulled back up from the bottom so that the stack stays within [0, height]. Returns the boxes
    // in top-to-bottom order, each with `top`.
    function stack(boxes, { height, gap = STACK_GAP_PX, pitch = 0 } = {}) {
      const list = [...boxes].sort((a, b) => a.y - b.y).map((b) => ({ ...b, top: b.y - b.h / 2 }));
      const step = (prev) => (pitch > 0 ? Math.max(pitch, prev.h + gap) : prev.h + gap);
      for (let i = 1; i < list.length; i++) list[i].top = Math.max(list[i].top, list[i - 1].top + step(list[i - 1]));
      if (Number.isFinite(height)) {
        for (let i = list.length - 1; i >= 0; i--) {
          const limit = i === list.length - 1 ? height - list[i].h : list[i + 1].top - step(list[i]);
          list[i].top = Math.min(list[i].top, limit);
        }
        for (let i = 0; i < list.length; i++) list[i].top = Math.max(list[i].top, i ? list[i - 1].top + step(list[i - 1]) : 0);
      }
      return list;
    }

    return Object.freeze({
      DEFAULTS, STOP_COLOR, HIT_PX, DEAD_ZONE_PX, STACK_GAP_PX, PENDING_PITCH_PX, TEXT,
      normaliseSettings, forSymbol, positionSide, pendingSide, costLevels, linePlan, isDraggable, pickLine, pastDeadZone,
      roundTo, shiftedStops, orderTypeCode, levelProblem, release, modifyOutcome,
      typeLabel, expiryText, lotsText, signed, costPriceText, labelBoxes, stack,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
