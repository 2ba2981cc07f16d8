// ui/js/trading/positions-book-logic.js: the positions book's figures as plain functions over plain data:
// the quote table, live marks, pips, money per point and lot, the summary strip, the figures of a
// position card and its stop rail, the pending ladder, order-type labels and the bulk sheet's plan.
(function (root) {
  'use strict';
  root.ZOLT.define('positionsBookLogic', ['positionsLogic', 'priceSpec', 'wallClock'], (ZOLT) => {
    const P = () => ZOLT.positionsLogic;
    const fin = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
    const num = (v) => { const n = Number(v); return Number.isFinite(n) ? n : 0; };
    const upper = (s) => String(s ?? '').trim().toUpperCase();
    const baseOf = (s) => P().baseOf(s);
    const MINUS = '\u2212';
    const DEFAULT_SPEC = Object.freeze({ digits: 2, point: 0.01, pipSize: 0.01 });

    // ---- quotes

    // {bid, ask, mid} of a quote event; null without a positive mid.
    function quoteOf(q) {
      if (!q || typeof q !== 'object') return null;
      const bid = num(q.bid ?? q.Bid), ask = num(q.ask ?? q.Ask);
      const mid = num(q.mid ?? q.Mid) > 0 ? num(q.mid ?? q.Mid)
        : num(q.price ?? q.Price) > 0 ? num(q.price ?? q.Price)
          : bid > 0 && ask > 0 ? (bid + ask) / 2 : bid > 0 ? bid : ask;
      if (!(mid > 0)) return null;
      return { bid: bid > 0 ? bid : 0, ask: ask > 0 ? ask : 0, mid };
    }

    // Keyed by the upper-cased symbol and by its base, so "XAUUSD.m" finds a quote of "XAUUSD".
    function createQuoteTable() {
      const map = new Map();
      return {
        put(q) {
          const entry = quoteOf(q);
          const symbol = upper(q && (q.symbol ?? q.Symbol ?? q.resolved));
          if (!entry || !symbol) return false;
          map.set(symbol, entry);
          map.set(baseOf(symbol), entry);
          return true;
        },
        get(symbol) { return map.get(upper(symbol)) || map.get(baseOf(symbol)) || null; },
        clear() { map.clear(); },
        size: () => map.size,
      };
    }

    // The price a side reads from a quote: a sell the bid, a buy the ask, no side the mid.
    function sidePrice(q, side) {
      if (!q) return 0;
      const s = String(side ?? '').toLowerCase();
      if (s.includes('sell')) return q.bid > 0 ? q.bid : q.mid;
      if (s.includes('buy')) return q.ask > 0 ? q.ask : q.mid;
      return q.mid > 0 ? q.mid : q.bid || q.ask || 0;
    }

    // The live mark of a symbol for a side: the quote table, else the push hub's last quote, else
    // the current price of a position of the same base, else the chart's last price when the chart
    // shows that base; 0 when nothing is known.
    function liveMark({ symbol, side, table, cached, positions, chartSymbol, chartLast }) {
      const q = (table && table.get(symbol)) || quoteOf(cached);
      const fromQuote = sidePrice(q, side);
      if (fromQuote > 0) return fromQuote;
      const base = baseOf(symbol);
      const row = (positions || []).find((r) => baseOf(r.symbol) === base && fin(r.currentPrice) > 0);
      if (row) return row.currentPrice;
      if (chartSymbol && baseOf(chartSymbol) === base && fin(chartLast) > 0) return chartLast;
      return 0;
    }

    // ---- distances and money

    function specOf(symbol) {
      let s = null;
      try { s = ZOLT.priceSpec.resolveSymbolSpec(symbol); } catch (e) { s = null; }
      if (!s || !(s.point > 0)) return { ...DEFAULT_SPEC };
      return { digits: s.digits, point: s.point, pipSize: s.pipSize > 0 ? s.pipSize : s.point };
    }

    // Whole quote points between two prices.
    function pipsBetween(a, b, symbol) {
      if (!(fin(a) > 0) || !(fin(b) > 0)) return 0;
      return Math.round(Math.abs(ZOLT.priceSpec.priceDiffToPoints(Math.abs(a - b), symbol)));
    }

    // Account money per point and lot, taught by the first position of the base that has moved;
    // else 0.67 for symbols holding JPY and 1 otherwise.
    function moneyPerPoint(symbol, positions, point) {
      const base = baseOf(symbol);
      const pt = point > 0 ? point : specOf(symbol).point;
      for (const r of positions || []) {
        if (baseOf(r.symbol) !== base || !(fin(r.volume) > 0) || !Number.isFinite(r.profit)) continue;
        const moved = (fin(r.currentPrice) - fin(r.openPrice)) * P().direction(r.type);
        if (!(fin(r.currentPrice) > 0) || !(fin(r.openPrice) > 0) || moved === 0) continue;
        const v = Math.abs(r.profit / (moved / pt) / r.volume);
        if (Number.isFinite(v) && v > 0) return v;
      }
      return upper(symbol).includes('JPY') ? 0.67 : 1;
    }

    // The money a price distance is worth for `lots`.
    const distanceMoney = (distance, point, mpp, lots) => (point > 0 ? (Math.abs(distance) / point) * mpp * fin(lots) : 0);

    // ---- texts

    function signed(n, places = 2) {
      const v = fin(n);
      const text = Math.abs(v).toFixed(places);
      if (Number(text) === 0) return text;
      return (v > 0 ? '+' : MINUS) + text;
    }
    const tone = (n) => (fin(n) > 0 ? 'is-up' : fin(n) < 0 ? 'is-down' : '');

    // "{h}H {m}M {s}S", "{d}D " in front from one day on; "—" without a readable open time.
    const holdText = (nowMs, time) => P().holdText(nowMs, time);

    // The clock hold times run on: the platform's (the server's wall clock, as open times are
    // stated), else the local wall clock read the same way.
    function holdNow(platformNow, localDate) {
      if (platformNow && Number.isFinite(platformNow.nowMs)) return platformNow.nowMs;
      const d = localDate || new Date();
      return d.getTime() - d.getTimezoneOffset() * 60000;
    }

    // The summary strip of the open positions.
    function summary(rows) {
      const list = rows || [];
      const lots = list.reduce((s, r) => s + fin(r.volume), 0);
      const net = list.reduce((s, r) => s + fin(r.volume) * P().direction(r.type), 0);
      const profit = list.reduce((s, r) => s + fin(r.profit), 0);
      const swap = list.reduce((s, r) => s + fin(r.swap), 0);
      return {
        symbols: new Set(list.map((r) => baseOf(r.symbol)).filter(Boolean)).size,
        lots: `${lots.toFixed(2)} / ${list.length}`,
        net: signed(net), netTone: tone(net),
        profit: signed(profit), profitTone: tone(profit),
        swap: signed(swap), swapTone: tone(swap),
      };
    }

    // ---- sorting the cards

    const SORT_KEYS = ['time', 'volume', 'profit'];
    function timeValue(r) {
      const ms = ZOLT.wallClock.readWallClock(r.time);
      return ms === null ? 0 : ms;
    }
    function sortPositions(rows, key, dir) {
      const k = SORT_KEYS.includes(key) ? key : 'time';
      const sign = dir === 'asc' ? 1 : -1;
      const value = k === 'time' ? timeValue : k === 'volume' ? (r) => fin(r.volume) : (r) => fin(r.profit);
      return (rows || []).slice().sort((a, b) => {
        const c = value(a) - value(b);
        return c !== 0 ? c * sign : fin(a.ticket) - fin(b.ticket);
      });
    }

    // ---- a position card's extension

    // The stop rail from the stop-loss (0 %) to the take-profit (100 %): every mark within 2..98 %,
    // the fill between entry and current price at least 1.5 % wide.
    function railMarks({ sl, tp, entry, current }) {
      const span = fin(tp) - fin(sl);
      const clamp = (x) => Math.min(98, Math.max(2, x));
      const at = (price) => clamp(span !== 0 ? ((fin(price) - fin(sl)) / span) * 100 : 50);
      const e = at(entry);
      const c = fin(current) > 0 ? at(current) : e;
      let width = Math.max(1.5, Math.abs(c - e));
      let left = Math.min(e, c);
      if (left + width > 98) left = Math.max(2, 98 - width);
      width = Math.min(width, 98 - left);
      return { entry: e, current: c, lossEnd: e, fillLeft: left, fillWidth: width, gaining: c >= e };
    }

    // The figures of a card with both stops; null when one is missing.
    function cardFigures(row, { mark, mpp, terms }) {
      const sl = fin(row.sl), tp = fin(row.tp), open = fin(row.openPrice);
      if (!(sl > 0) || !(tp > 0) || !(open > 0)) return null;
      const s = terms || specOf(row.symbol);
      const current = fin(mark) > 0 ? mark : fin(row.currentPrice) > 0 ? row.currentPrice : open;
      const risk = Math.abs(open - sl), reward = Math.abs(tp - open);
      const dir = P().direction(row.type);
      const walked = pipsBetween(open, current, row.symbol) * Math.sign((current - open) * dir);
      return {
        sl, tp,
        slPips: pipsBetween(open, sl, row.symbol), tpPips: pipsBetween(open, tp, row.symbol),
        slMoney: distanceMoney(risk, s.point, mpp, row.volume), tpMoney: distanceMoney(reward, s.point, mpp, row.volume),
        rr: risk > 0 ? (reward / risk).toFixed(1) : '—',
        floating: fin(row.profit) < 0 ? '浮亏' : '浮盈',
        toSl: pipsBetween(current, sl, row.symbol), walked: walked === 0 ? 0 : walked, toTp: pipsBetween(current, tp, row.symbol),
        rail: railMarks({ sl, tp, entry: open, current }),
      };
    }

    // ---- pending orders

    const TYPE_LABELS = [['SELLSTOPLIMIT', 'SELL STOP LIMIT'], ['BUYSTOPLIMIT', 'BUY STOP LIMIT'], ['BUYLIMIT', 'BUY LIMIT'],
      ['SELLLIMIT', 'SELL LIMIT'], ['BUYSTOP', 'BUY STOP'], ['SELLSTOP', 'SELL STOP']];
    function typeLabel(type) {
      const raw = upper(type);
      const compact = raw.replace(/[\s_]/g, '');
      for (const [key, label] of TYPE_LABELS) if (compact === key || compact.endsWith('TYPE' + key)) return label;
      return raw || 'PENDING';
    }
    // A BUY order fills at the ask, a SELL at the bid.
    const orderSide = (type) => (upper(type).includes('SELL') ? 'sell' : 'buy');

    // The ladder: take-profit, order price, stop-loss and current price from the highest down;
    // each row 48 px below the last, the current-price line 16 px lower than a level row.
    const ROW_PX = 48;
    const CURRENT_DROP_PX = 16;
    function ladder(order, mark) {
      const levels = [
        { kind: 'tp', price: fin(order.tp) }, { kind: 'order', price: fin(order.price) },
        { kind: 'sl', price: fin(order.sl) }, { kind: 'current', price: fin(mark) },
      ].filter((l) => l.price > 0);
      levels.sort((a, b) => b.price - a.price);
      return levels.map((l, i) => ({ ...l, top: i * ROW_PX + (l.kind === 'current' ? CURRENT_DROP_PX : 0) }));
    }

    function pendingFigures(order, { mark, mpp, terms }) {
      const s = terms || specOf(order.symbol);
      const price = fin(order.price);
      const money = (level) => (fin(level) > 0 && price > 0 ? distanceMoney(price - level, s.point, mpp, order.volume) : null);
      return {
        loss: money(order.sl), gain: money(order.tp),
        toFill: fin(mark) > 0 && price > 0 ? pipsBetween(mark, price, order.symbol) : null,
        label: typeLabel(order.type),
        ladder: ladder(order, mark),
      };
    }

    // ---- the bulk sheet

    const ACTIONS = Object.freeze({
      all: { call: 'closeAll', label: '已全部平仓' },
      buy: { call: 'closeFiltered', filter: { side: 'buy' }, label: '已平多' },
      sell: { call: 'closeFiltered', filter: { side: 'sell' }, label: '已平空' },
      win: { call: 'closeFiltered', filter: { profitSign: 'profit' }, label: '已平盈单' },
      loss: { call: 'closeFiltered', filter: { profitSign: 'loss' }, label: '已平亏损' },
      'win-2': { call: 'reduceFiltered', filter: { profitSign: 'profit' }, fraction: 1 / 2, label: '盈单已减 1/2' },
      'win-3': { call: 'reduceFiltered', filter: { profitSign: 'profit' }, fraction: 1 / 3, label: '盈单已减 1/3' },
      'loss-2': { call: 'reduceFiltered', filter: { profitSign: 'loss' }, fraction: 1 / 2, label: '亏单已减 1/2' },
      'loss-3': { call: 'reduceFiltered', filter: { profitSign: 'loss' }, fraction: 1 / 3, label: '亏单已减 1/3' },
      'cut-2': { call: 'reduceFiltered', filter: {}, fraction: 1 / 2, label: '全仓已减 1/2' },
      'cut-3': { call: 'reduceFiltered', filter: {}, fraction: 1 / 3, label: '全仓已减 1/3' },
      'cut-4': { call: 'reduceFiltered', filter: {}, fraction: 1 / 4, label: '全仓已减 1/4' },
      'cut-5': { call: 'reduceFiltered', filter: {}, fraction: 1 / 5, label: '全仓已减 1/5' },
    });

    // What one click does: the toolbox call and its filter, which names the tickets open at the
    // click, so every position is reached once whatever names its symbols carry.
    function bulkPlan(action, positions) {
      const a = ACTIONS[action];
      if (!a) return null;
      const tickets = [...new Set((positions || []).map((r) => Number(r.ticket)).filter(Number.isFinite))];
      if (a.call === 'closeAll') return { action, call: a.call, label: a.label, tickets };
      const filter = { ...a.filter, tickets };
      // How many positions the click asks for: a filtered close answers only with how many closed.
      const asked = (positions || []).filter((r) => ZOLT.positionsLogic.matches(r, filter)).length;
      return { action, call: a.call, label: a.label, fraction: a.fraction, filter, tickets, asked };
    }

    // The sheet's report of a toolbox result: counts only what the broker confirmed. A filtered
    // close answers with its count; fewer than asked means some did not close (its toast says why).
    function bulkReport(plan, result) {
      if (typeof result === 'number') {
        const n = fin(result);
        const missed = fin(plan.asked) > n;
        if (n > 0) return { text: `${plan.label}：${n} 笔${missed ? ' · 平仓没有完成' : ''}`, ok: !missed };
        return missed ? { text: '平仓没有完成', ok: false } : { text: '没有符合的持仓', ok: true };
      }
      const r = result || {};
      if (r.busy) return { text: r.firstError || '正在处理…', ok: false };
      const n = fin(r.closed) || fin(r.ok);
      if (plan.call === 'closeAll' && !fin(r.total) && !n) return { text: '当前无持仓', ok: true };
      if (n > 0) {
        const failed = fin(r.failed) > 0 ? ` · ${r.firstError || '平仓没有完成'}` : '';
        const counted = plan.call === 'closeAll' ? `${plan.label} ${n} 笔` : `${plan.label}：${n} 笔`;
        return { text: counted + failed, ok: !failed };
      }
      if (!fin(r.total)) return { text: '没有符合的持仓', ok: true };
      return { text: r.firstError || '平仓没有完成', ok: false };
    }

    return Object.freeze({
      quoteOf, createQuoteTable, sidePrice, liveMark, specOf, pipsBetween, moneyPerPoint, distanceMoney,
      signed, tone, holdText, holdNow, summary, sortPositions, railMarks, cardFigures, typeLabel, orderSide, ladder,
      pendingFigures, ACTIONS, bulkPlan, bulkReport,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
