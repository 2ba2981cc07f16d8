// ui/js/ea/trade-api.js: ZOLT.eaTrade, the strategies' orders and positions (market orders with
// stops in points, positions of a symbol and magic, spread, closing with hedge pairing, the day's
// closed profit) over the bridge client, and createStrategyTrade, the guarded per-instance trade
// that is a running strategy's only road to orders.
(function (root) {
  'use strict';
  root.ZOLT.define('eaTrade', [
    'mt', 'fields', 'wallClock', 'priceSpec', 'chart', 'history', 'positions', 'openGuard', 'orderHold', 'platformTime',
  ], (ZOLT, global) => {
    const COMMENT_MAX = 31;
    const HEDGE_ROUNDS = 30;
    const PLAIN_PASSES = 12;
    const PASS_PAUSE_MS = 300;
    const LATCH_MS = 5000;
    const DAY_MS = 86400000;
    const TEXT = Object.freeze({
      noTrade: '交易 API 不可用，请先登录',
      positionsFailed: '持仓查询失败',
      noClose: 'orderClose 不可用',
      unknownError: '未知错误',
      badLots: (v) => `手数无效: ${v}`,
      noQuote: (s) => `无法获取 ${s} 报价，无法计算止损止盈`,
      stopping: '策略正在停止，已拒绝下单',
      inFlight: '上一笔订单尚未完成，已拒绝重复下单',
      justOrdered: '刚刚已下单，等待持仓同步',
      unknown: '订单结果未知，正在同步确认',
      noMagic: '策略 Magic 无效（须为大于 0 的整数），已拒绝交易',
    });

    const upper = (s) => String(s ?? '').trim().toUpperCase();
    const num = (v, fallback = 0) => ZOLT.fields.num(v, fallback);
    const errorText = (e) => (typeof e === 'string' ? e : (e && (e.message || e.error)) || '');
    const sideWord = (side) => (side === 'sell' ? '开空' : '开多');
    const sleep = (ms) => new Promise((resolve) => global.setTimeout(resolve, ms));

    function dispatch(name, detail) {
      if (typeof global.dispatchEvent !== 'function' || typeof global.CustomEvent !== 'function') return;
      ZOLT.attempt('eaTrade', name, () => global.dispatchEvent(new global.CustomEvent(name, { detail })));
    }

    // ---- pure rules

    // A strategy's order comment: printable ASCII only, "ZOLT" when nothing is left, then "#magic".
    // A long comment gives way to the magic suffix, which is what tells the strategy's orders apart.
    function buildEaComment(comment, magic) {
      const base = String(comment ?? '').replace(/[^\x20-\x7e]/g, '').trim() || 'ZOLT';
      const m = Math.floor(num(magic, 0));
      const tail = m > 0 ? `#${m}` : '';
      return (base.slice(0, Math.max(0, COMMENT_MAX - tail.length)).trimEnd() + tail).slice(0, COMMENT_MAX);
    }

    // The bridge's comment rule: other characters become blanks, blanks collapse; "ZOLT-EA" when empty.
    function sanitizeComment(raw) {
      const text = String(raw ?? '').replace(/[^\x20-\x7e]/g, ' ').replace(/\s+/g, ' ').trim() || 'ZOLT-EA';
      return text.slice(0, COMMENT_MAX).trim();
    }

    // The point of a symbol by its name, when the broker has not told us.
    function pointByName(symbol) {
      const s = upper(symbol);
      if (s.includes('JPY') && !s.includes('XAU')) return 0.001;
      if (s.startsWith('XAU') || s.startsWith('GOLD')) return 0.01;
      if (s.includes('BTC') || s.includes('ETH')) return 0.01;
      return 0.00001;
    }

    // Stop levels a number of points away from `price` (null where the points are 0).
    function levelsFromPoints({ side, price, slPoints, tpPoints, point }) {
      const dir = side === 'sell' ? -1 : 1;
      const at = (pts, sign) => (pts > 0 ? Number((price + sign * dir * pts * point).toPrecision(12)) : null);
      return { sl: at(slPoints, -1), tp: at(tpPoints, 1) };
    }

    // A position as strategies see it, from a mapped bridge row.
    function normalizePosition(r) {
      const pick = (names, fallback) => ZOLT.fields.pick(r, names, fallback);
      const openPrice = num(pick(['openPrice', 'price', 'open_price']), 0);
      const current = num(pick(['currentPrice', 'priceCurrent', 'closePrice']), 0);
      const stop = (names) => { const v = num(pick(names), 0); return v ? v : null; };
      const openTime = pick(['openTime', 'open_time', 'time'], null);
      return {
        ticket: num(pick(['ticket', 'Ticket']), 0),
        symbol: upper(pick(['symbol', 'Symbol'], '')),
        type: String(pick(['type', 'side', 'Type'], '')).toLowerCase().includes('sell') ? 'sell' : 'buy',
        volume: num(pick(['volume', 'lots', 'Volume']), 0),
        openPrice,
        currentPrice: current || openPrice,
        sl: stop(['sl', 'stopLoss']),
        tp: stop(['tp', 'takeProfit']),
        profit: num(pick(['profit', 'pnl']), 0),
        swap: num(pick(['swap']), 0),
        commission: num(pick(['commission']), 0),
        magic: num(pick(['magic', 'Magic']), 0),
        comment: String(pick(['comment', 'Comment'], '')),
        openTime: openTime === null || openTime === '' ? null : openTime,
      };
    }

    // The close targets among positions: by side ("B"/"BUY", "S"/"SELL", else all), ticket, count.
    function pickTargets(positions, { side = 'ALL', ticket = 0, count = 0 } = {}) {
      const s = upper(side);
      let out = positions.filter((p) => p.type === 'buy' || p.type === 'sell');
      if (s === 'B' || s === 'BUY') out = out.filter((p) => p.type === 'buy');
      else if (s === 'S' || s === 'SELL') out = out.filter((p) => p.type === 'sell');
      if (num(ticket) > 0) out = out.filter((p) => p.ticket === num(ticket));
      if (num(count) > 0) out = out.slice(0, Math.floor(num(count)));
      return out;
    }

    // The next hedge pair: the buy and the sell with the highest tickets, and the smaller volume.
    function hedgePair(targets) {
      const top = (type) => targets.filter((p) => p.type === type).sort((a, b) => b.ticket - a.ticket)[0] || null;
      const buy = top('buy');
      const sell = top('sell');
      if (!buy || !sell) return null;
      return { buy, sell, volume: Number(Math.min(buy.volume, sell.volume).toFixed(2)) };
    }

    // ---- symbols and prices

    const resolved = (symbol) => upper(ZOLT.mt.resolveSymbol(upper(symbol)) || symbol);
    // Whether a row's symbol is the strategy's: its own spelling or the broker's name for it.
    function sameSymbol(rowSymbol, symbol) {
      const row = upper(rowSymbol);
      return row === upper(symbol) || row === resolved(symbol);
    }

    function pointSize(symbol) {
      for (const name of [resolved(symbol), upper(symbol)]) {
        if (!ZOLT.priceSpec.hasBrokerSpec(name)) continue;
        const p = ZOLT.priceSpec.resolveSymbolSpec(name).point;
        if (p > 0) return p;
      }
      return pointByName(symbol);
    }

    const termCalls = new Map();        // broker name -> the one swap request in flight
    function ensureSymbolSpec(symbol) {
      const name = resolved(symbol);
      if (ZOLT.priceSpec.hasBrokerSpec(name) || ZOLT.priceSpec.hasBrokerSpec(upper(symbol))) return Promise.resolve();
      if (!termCalls.has(name)) {
        const call = Promise.resolve().then(() => ZOLT.mt.getSymbolSwaps([name])).catch(() => null)
          .then(() => { termCalls.delete(name); });
        termCalls.set(name, call);
      }
      return termCalls.get(name);
    }

    // The chart's bid and ask when it shows the symbol and both are live, else null.
    function chartQuote(symbol) {
      const chart = ZOLT.chart;
      if (!sameSymbol(chart.getSymbol(), symbol)) return null;
      const bid = num(chart.getBid(), 0);
      const ask = num(chart.getAsk(), 0);
      return bid > 0 && ask > 0 ? { bid, ask } : null;
    }

    async function bridgeQuote(symbol) {
      try {
        const reply = await ZOLT.mt.getSymbolQuote(symbol);
        const d = reply && reply.ok !== false && reply.data && typeof reply.data === 'object' ? reply.data : null;
        return d ? { bid: num(d.bid, 0), ask: num(d.ask, 0), spread: num(d.spread ?? d.Spread, NaN) } : null;
      } catch (e) {
        return null;
      }
    }

    async function quoteOf(symbol) {
      const q = chartQuote(symbol) || await bridgeQuote(symbol);
      return { bid: q && q.bid > 0 ? q.bid : 0, ask: q && q.ask > 0 ? q.ask : 0 };
    }

    async function getSpread(symbol) {
      const s = upper(symbol);
      await ensureSymbolSpec(s);
      const point = pointSize(s);
      const fromChart = chartQuote(s);
      if (fromChart) return Math.round((fromChart.ask - fromChart.bid) / point);
      const q = await bridgeQuote(s);
      if (q && q.bid > 0 && q.ask > 0) return Math.round((q.ask - q.bid) / point);
      return q && Number.isFinite(q.spread) ? q.spread : 0;
    }

    // ---- positions

    // A reply that carries a list of positions (an empty list included); anything else is a failed query.
    function listedPositions(reply) {
      if (Array.isArray(reply)) return true;
      if (!reply || typeof reply !== 'object' || reply.ok === false) return false;
      const d = reply.data;
      return Array.isArray(d) || Array.isArray(d?.positions) || Array.isArray(reply.positions);
    }

    // fresh: a new request, never one already in flight, which may have left before an order this
    // strategy just had filled (a close decision must see the book as the broker has it now).
    async function getPositions(symbol, magic, opts) {
      const reply = await ZOLT.mt.getPositions(opts && opts.fresh ? { force: true } : {});
      if (!listedPositions(reply)) throw new Error(reply?.error || TEXT.positionsFailed);
      const wantMagic = magic !== null && magic !== undefined && magic !== '';
      const m = num(magic, NaN);
      const s = upper(symbol);
      return ZOLT.mt.mapBridgePositions(reply).map(normalizePosition).filter((p) => p.ticket > 0
        && (!s || sameSymbol(p.symbol, s)) && (!wantMagic || p.magic === m));
    }

    const positionsTotal = async (symbol, magic) => (await getPositions(symbol, magic)).length;

    // ---- market orders

    // A market order. hooks.beforeSend() may refuse at the last moment (the instance stopped while
    // the symbol's terms were being read); its refusal is returned unsent.
    async function marketOrder(side, opts = {}, hooks = {}) {
      if (typeof ZOLT.mt.orderSend !== 'function') throw new Error(TEXT.noTrade);
      // The broker's spelling of the name ("XAUUSDm"), so the request, the events and the log agree.
      const symbol = String(ZOLT.mt.resolveSymbol(upper(opts.symbol)) || upper(opts.symbol));
      const volume = num(opts.lots ?? opts.volume ?? 0.01, NaN);
      if (!(volume > 0)) return { ok: false, error: TEXT.badLots(opts.lots ?? opts.volume) };
      let price = num(opts.price, 0);
      const slPoints = num(opts.slPoints ?? opts.sl, 0);
      const tpPoints = num(opts.tpPoints ?? opts.tp, 0);
      let sl = null;
      let tp = null;
      if (slPoints > 0 || tpPoints > 0) {
        await ensureSymbolSpec(symbol);
        // Without a price the stops are measured from the price the order fills at, never from 0.
        let from = price;
        if (!(from > 0)) {
          const q = await quoteOf(symbol);
          from = side === 'buy' ? q.ask : q.bid;
          if (!(from > 0)) return { ok: false, error: TEXT.noQuote(symbol) };
        }
        ({ sl, tp } = levelsFromPoints({ side, price: from, slPoints, tpPoints, point: pointSize(symbol) }));
      }
      const refused = hooks.beforeSend ? hooks.beforeSend() : null;
      if (refused) return refused;
      const magic = Math.floor(num(opts.magic, 0));
      const reply = await ZOLT.mt.orderSend({
        symbol, volume, side: side.toUpperCase(), price: price > 0 ? price : null, sl, tp,
        comment: sanitizeComment(opts.comment), magic,
      });
      if (reply && reply.ok === true) {
        const data = reply.data && typeof reply.data === 'object' ? reply.data : {};
        price = num(data.price, 0) > 0 ? num(data.price, 0) : price;
        dispatch('zolt:trade-entry', {
          symbol, side, volume, price, source: 'ZEA', magic, ticket: data.ticket ?? null,
          message: `ZEA ${sideWord(side)} ${volume} ${symbol}`,
        });
      }
      return reply;
    }

    const buy = (opts) => marketOrder('buy', opts);
    const sell = (opts) => marketOrder('sell', opts);

    // ---- closing

    // Closes `volume` of one position (against `against` when given). → {ok, detail} or {ok: false, error, unknown}.
    async function closeOne(p, volume, quote, against = null) {
      const price = p.type === 'buy' ? quote.bid : quote.ask;
      const request = {
        ticket: p.ticket, symbol: p.symbol, volume, side: p.type, price: price > 0 ? price : null, comment: 'ZOLT-EA-CLOSE',
      };
      if (against) request.closeByTicket = against.ticket;
      let reply;
      try {
        reply = await ZOLT.mt.orderClose(request);
      } catch (e) {
        return { ok: false, error: errorText(e) || TEXT.unknownError, unknown: ZOLT.orderHold.isUnknownOutcome(e) };
      }
      if (!reply || reply.ok !== true) {
        const error = reply?.error || TEXT.unknownError;
        return { ok: false, error, unknown: ZOLT.orderHold.isUnknownOutcome(error) };
      }
      const data = reply.data && typeof reply.data === 'object' ? reply.data : {};
      const share = p.volume > 0 ? Math.min(1, volume / p.volume) : 1;
      const closedPrice = num(data.price, 0) > 0 ? num(data.price, 0) : price;
      const profit = Number.isFinite(num(data.profit, NaN)) ? num(data.profit, 0) : Number((p.profit * share).toFixed(2));
      const closed = { ...p, volume, currentPrice: closedPrice, profit };
      ZOLT.attempt('eaTrade', 'history', () => ZOLT.history.noteClosed(closed));
      if (against) ZOLT.attempt('eaTrade', 'history', () => ZOLT.history.noteClosed({ ...against, volume, currentPrice: closedPrice, profit: 0 }));
      dispatch('zolt:trade-exit', {
        ticket: p.ticket, symbol: p.symbol, side: p.type, volume, price: closedPrice, profit, source: 'ZEA',
        message: `ZEA 平仓 #${p.ticket} ${p.symbol} ${volume}`,
      });
      return {
        ok: true,
        detail: {
          ticket: p.ticket, symbol: p.symbol, side: p.type, volume, price: closedPrice, profit,
          hedge: !!against, closeByTicket: against ? against.ticket : 0,
        },
      };
    }

    // closePositions: hedge pairs first, then plain passes. A read that fails after closes began, or
    // a close whose outcome is unknown, ends the work with what was confirmed (never a blind retry).
    async function closePositions(opts = {}) {
      const { symbol = '', magic, side = 'ALL', count = 0, ticket = 0, hedgeFirst = true } = opts || {};
      const filters = { side, count, ticket };
      // With a count the first read chooses the positions; later reads only follow those, or each
      // pass would take the next `count` and close them all.
      let chosen = null;
      const read = async () => {
        const rows = await getPositions(symbol, magic, { fresh: true });
        return chosen ? pickTargets(rows, { side }).filter((p) => chosen.has(p.ticket)) : pickTargets(rows, filters);
      };
      let targets = await read();
      if (num(count) > 0) chosen = new Set(targets.map((p) => p.ticket));
      const details = [];
      const done = (extra = {}) => ({ closed: details.length, details, ...extra });
      if (!targets.length) return done();
      if (typeof ZOLT.mt.orderClose !== 'function') return done({ skipped: true });
      const reread = async () => {
        try { targets = await read(); return null; } catch (e) { return done({ error: errorText(e) || TEXT.positionsFailed }); }
      };
      const unknownEnd = (error) => {
        ZOLT.attempt('eaTrade', 'sync', () => ZOLT.positions.syncFromMt({ force: true }));
        return done({ unknown: true, error });
      };

      const bothSides = () => targets.some((p) => p.type === 'buy') && targets.some((p) => p.type === 'sell');
      if (hedgeFirst && upper(side) === 'ALL' && bothSides()) {
        for (let round = 0; round < HEDGE_ROUNDS; round++) {
          const pair = hedgePair(targets);
          if (!pair || !(pair.volume > 0)) break;
          const r = await closeOne(pair.buy, pair.volume, await quoteOf(pair.buy.symbol), pair.sell);
          if (!r.ok) { if (r.unknown) return unknownEnd(r.error); break; }
          details.push(r.detail);
          const failed = await reread();
          if (failed) return failed;
        }
        const failed = await reread();
        if (failed) return failed;
      }

      for (let pass = 0; pass < PLAIN_PASSES && targets.length; pass++) {
        const quotes = new Map();
        let closedNow = 0;
        for (const p of targets) {
          if (!quotes.has(p.symbol)) quotes.set(p.symbol, await quoteOf(p.symbol));
          const r = await closeOne(p, p.volume, quotes.get(p.symbol));
          if (r.ok) { details.push(r.detail); closedNow += 1; } else if (r.unknown) return unknownEnd(r.error);
        }
        const failed = await reread();
        if (failed) return failed;
        if (!targets.length || !closedNow) break;
        await sleep(PASS_PAUSE_MS);
      }
      return done();
    }

    // ---- the day's closed profit

    // Today's first millisecond on the trade server's wall clock (as UTC); the local day without one.
    function dayStart() {
      const now = ZOLT.platformTime.getNow();
      if (now && Number.isFinite(now.nowMs)) return { at: Math.floor(now.nowMs / DAY_MS) * DAY_MS, read: ZOLT.wallClock.parseWallText };
      const d = new Date();
      d.setHours(0, 0, 0, 0);
      const local = (text) => { const t = Date.parse(String(text ?? '').trim().replace(/\./g, '-').replace(' ', 'T')); return Number.isFinite(t) ? t : null; };
      return { at: d.getTime(), read: local };
    }

    async function getDayClosedProfit(symbol, magic) {
      try {
        const reply = await ZOLT.mt.getHistoryOrders(2);
        if (!reply || reply.ok === false) return 0;
        // The mapped rows leave out the magic number; it is read from the reply's own rows.
        const raw = ZOLT.fields.pick(reply.data, ['orders'], Array.isArray(reply.data) ? reply.data : []);
        const magicOf = new Map((Array.isArray(raw) ? raw : []).map((r) => [num(ZOLT.fields.pick(r, ['ticket', 'order', 'deal']), 0),
          num(ZOLT.fields.pick(r, ['magic', 'Magic']), 0)]));
        const wantMagic = magic !== null && magic !== undefined && magic !== '';
        const { at, read } = dayStart();
        let sum = 0;
        for (const r of ZOLT.mt.mapHistoryOrders(reply)) {
          if (symbol && !sameSymbol(r.symbol, symbol)) continue;
          if (wantMagic && magicOf.get(r.ticket) !== num(magic, NaN)) continue;
          const closed = read(String(r.closeTime).replace(/\./g, '-'));
          if (closed === null || closed < at) continue;
          // Mapped rows carry their net (swap and commission in); a gross row adds its swap.
          sum += r.profitIsNet ? num(r.profit, 0) : num(r.profit, 0) + num(r.swap, 0);
        }
        return Number(sum.toFixed(2));
      } catch (e) {
        return 0;
      }
    }

    // ---- the guarded trade of one strategy instance

    // {eaId, eaName, getCtx, isActive, Log} → the trade members a running strategy gets. Every
    // order and close is bound to the instance's magic and the broker's name of its symbol (the
    // reads take the magic the strategy names), asks the open guard, and acts once per intent: no
    // second order while one is in flight, none for a moment after a fill the positions do not
    // show yet, none while an identical order's fate is unknown.
    function createStrategyTrade({ eaId, eaName, getCtx, isActive, Log }) {
      const inFlight = new Set();       // "SYMBOL|side"
      const recent = new Map();         // "SYMBOL|side" -> {at, ticket}
      const ctx = () => getCtx() || {};
      // A whole number above 0, else 0: under 0 the manual orders would read as the strategy's own,
      // so no order and no close goes out then (the runtime already refuses such a start).
      const magicOf = () => { const m = num(ctx().magic, NaN); return Number.isSafeInteger(m) && m > 0 ? m : 0; };
      const active = () => { try { return !!isActive(); } catch (e) { return false; } };
      const say = (level, msg, data) => ZOLT.attempt('eaTrade', 'log', () => Log && Log[level] && Log[level](msg, data));
      const refusal = (error, extra = {}) => {
        say('warn', `[交易] ${error}`, { eaId, ...extra });
        return { ok: false, error, refused: true };
      };

      // Positions of the symbol (the instance's when none is given) with the magic the strategy
      // names, any magic when it names none; they also end the latch of an order whose ticket
      // they show.
      async function readPositions(symbol, magic) {
        const rows = await getPositions(ZOLT.mt.resolveSymbol(upper(symbol || ctx().symbol)), magic);
        const open = new Set(rows.map((p) => p.ticket));
        for (const [key, r] of recent) if (r.ticket !== null && open.has(r.ticket)) recent.delete(key);
        return rows;
      }

      // The order's own price (what the strategy gave, 0 for a plain market order) follows "@".
      function tradeLine(side, reply, lots, symbol, price, comment) {
        if (reply && reply.ok === true) {
          const data = reply.data && typeof reply.data === 'object' ? reply.data : {};
          const ticket = reply.ticket ?? data.ticket ?? data.order;
          let line = `[交易] ${sideWord(side)} ${lots}手 ${symbol}`;
          if (ticket) line += ` #${ticket}`;
          line += ` @${price}`;
          say('print', `${line} [${comment}]`);
        } else {
          say('print', `[交易] ${sideWord(side)}失败: ${reply?.error || reply?.message || TEXT.unknownError}`);
        }
      }

      async function order(side, opts = {}) {
        const o = opts && typeof opts === 'object' ? opts : {};
        if (!active()) return refusal(TEXT.stopping);
        if (!magicOf()) return refusal(TEXT.noMagic);
        const given = upper(o.symbol || ctx().symbol);
        const symbol = String(ZOLT.mt.resolveSymbol(given) || given);
        const volume = num(o.lots ?? o.volume ?? 0.01, NaN);
        const key = `${upper(symbol)}|${side}`;
        if (inFlight.has(key)) return refusal(TEXT.inFlight, { symbol, side });
        const last = recent.get(key);
        if (last && Date.now() - last.at < LATCH_MS) return refusal(TEXT.justOrdered, { symbol, side });
        recent.delete(key);
        const accountId = ZOLT.mt.getAccountId();
        const intent = { accountId, symbol, side, volume, orderType: side.toUpperCase() };
        const held = ZOLT.orderHold.heldReason(intent);
        if (held) return refusal(held, { symbol, side });
        const guard = ZOLT.openGuard.check({ accountId, symbol, side, volume, source: 'ZEA' });
        if (!guard.ok) return refusal(`${guard.title}：${guard.message}`, { symbol, side });

        const magic = magicOf();
        const comment = buildEaComment(o.comment, magic);
        inFlight.add(key);
        const mark = ZOLT.orderHold.markSend();
        let reply;
        try {
          reply = await marketOrder(side, { ...o, symbol, magic, comment }, {
            beforeSend: () => (active() ? null : refusal(TEXT.stopping)),
          });
        } catch (e) {
          reply = { ok: false, error: errorText(e) || TEXT.unknownError };
        } finally {
          inFlight.delete(key);
        }
        if (reply && reply.refused) return reply;
        if (reply && reply.ok !== true && ZOLT.orderHold.isUnknownOutcome(reply.error)) {
          ZOLT.orderHold.hold(intent, mark.tickets, mark);
          ZOLT.attempt('eaTrade', 'sync', () => ZOLT.positions.syncFromMt({ force: true }));
          say('warn', `[交易] ${sideWord(side)} ${symbol} ${TEXT.unknown}：${reply.error}`, { symbol, side, volume });
          return { ok: false, unknown: true, error: TEXT.unknown };
        }
        const plain = JSON.parse(JSON.stringify(reply ?? { ok: false, error: TEXT.unknownError }));
        if (plain.ok === true) {
          const data = plain.data && typeof plain.data === 'object' ? plain.data : {};
          const ticket = num(plain.ticket ?? data.ticket ?? data.order, 0);
          recent.set(key, { at: Date.now(), ticket: ticket > 0 ? ticket : null });
        }
        tradeLine(side, plain, volume, symbol, num(o.price, 0), comment);
        return plain;
      }

      async function closeOwn(opts = {}) {
        if (!active()) return refusal(TEXT.stopping);
        if (!magicOf()) return refusal(TEXT.noMagic);
        const o = opts && typeof opts === 'object' ? opts : {};
        const given = upper(o.symbol || ctx().symbol);
        const result = await closePositions({ ...o, symbol: ZOLT.mt.resolveSymbol(given) || given, magic: magicOf() });
        if (result.closed > 0) {
          say('print', `[交易] 平仓完成 ${result.closed} 笔 ${result.details.map((d) => `#${d.ticket}`).join(', ')}`);
          for (const d of result.details) {
            say('print', `#${d.ticket} ${d.side === 'sell' ? '多→平' : '空→平'} ${d.volume}手@${d.price} 盈亏=${d.profit}`);
          }
        }
        if (result.unknown) say('warn', `[交易] 平仓${TEXT.unknown}：${result.error}`);
        return JSON.parse(JSON.stringify(result));
      }

      const plainCopy = (v) => JSON.parse(JSON.stringify(v));
      return Object.freeze({
        buy: (opts) => order('buy', opts),
        sell: (opts) => order('sell', opts),
        positionsTotal: async (symbol, magic) => (await readPositions(symbol, magic)).length,
        getPositions: async (symbol, magic) => plainCopy(await readPositions(symbol, magic)),
        getSpread: (symbol) => getSpread(symbol || ctx().symbol),
        // Closes stay on the instance's own magic whatever the strategy names.
        closePositions: closeOwn,
        getDayClosedProfit: (symbol, magic) => getDayClosedProfit(ZOLT.mt.resolveSymbol(upper(symbol || ctx().symbol)), magic),
      });
    }

    return Object.freeze({
      TEXT, buildEaComment, sanitizeComment, pointSize, pointByName, levelsFromPoints, normalizePosition,
      pickTargets, hedgePair, ensureSymbolSpec, buy, sell, positionsTotal, getPositions, getSpread,
      closePositions, getDayClosedProfit, createStrategyTrade,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
