// AI多空区间战法: a zone grid expert. Daily pivots split the day into a long zone (pp..r2) and a
// short zone (s2..pp); inside them it builds a basket per side (market or virtual pending entries)
// and manages it as a whole (zone exits, day target, layered trailing, small profit, stop, growth).
// All state lives in this script and is lost when the plug-in stops.
(function (root) {
  'use strict';

  // ---- pure helpers (reachable for tests through _test) ----

  function num(value, fallback) {
    var n = Number(value);
    return Number.isFinite(n) ? n : fallback;
  }

  function round(value, digits) {
    var f = Math.pow(10, digits);
    return Math.round((value + (value >= 0 ? 1e-9 : -1e-9)) * f) / f;
  }

  // Points per whole price unit, by the symbol's name.
  function pointsPerUnit(symbol) {
    var s = String(symbol || '').toUpperCase();
    if (s.indexOf('XAU') >= 0 || s.indexOf('XAG') >= 0) return 100;
    if (s.indexOf('JPY') >= 0) return 1000;
    return 10000;
  }

  function classicPivots(high, low, close) {
    var pp = (high + low + close) / 3;
    return {
      pp: pp,
      r1: 2 * pp - low, s1: 2 * pp - high,
      r2: pp + (high - low), s2: pp - (high - low),
      r3: high + 2 * (pp - low), s3: low - 2 * (high - pp)
    };
  }

  function barSeconds(bar) {
    var t = num(bar && bar.time, 0);
    return t > 1e12 ? Math.floor(t / 1000) : t;
  }

  function dayKey(seconds) { return Math.floor(seconds / 86400); }

  // High, low and close of the newest whole day before nowSec's day, from bars of any timeframe
  // (oldest first); null when no earlier day is present.
  function previousDayHlc(bars, nowSec) {
    var today = dayKey(nowSec);
    var day = null, high = -Infinity, low = Infinity, close = null;
    for (var i = (bars || []).length - 1; i >= 0; i--) {
      var b = bars[i];
      var k = dayKey(barSeconds(b));
      if (k >= today) continue;
      if (day === null) day = k;
      if (k !== day) break;
      if (close === null) close = num(b.close, NaN);
      high = Math.max(high, num(b.high, NaN));
      low = Math.min(low, num(b.low, NaN));
    }
    if (day === null || !Number.isFinite(high) || !Number.isFinite(low) || !Number.isFinite(close)) return null;
    return { day: day, high: high, low: low, close: close };
  }

  function parseLayers(text) {
    return String(text || '').split('/').map(function (x) { return Number(x.trim()); })
      .filter(function (x) { return Number.isFinite(x) && x > 0; });
  }

  function openSeconds(p) {
    var t = p.openTime;
    if (t == null || t === '') return null;
    if (typeof t === 'number') return t > 1e12 ? t / 1000 : t;
    var ms = Date.parse(String(t).replace(/\./g, '-').replace(' ', 'T') + (/[zZ]|[+-]\d\d:?\d\d$/.test(t) ? '' : 'Z'));
    return Number.isFinite(ms) ? ms / 1000 : null;
  }

  // The newest position of a list: latest open time, then highest ticket. The bridge lists
  // positions oldest first, so list order cannot stand for "the last one opened".
  function newestOf(list) {
    var best = null, bestT = null;
    list.forEach(function (p) {
      var t = openSeconds(p);
      var later = best === null ||
        (t !== null && (bestT === null || t > bestT)) ||
        ((t === bestT || (t === null && bestT === null)) && num(p.ticket, 0) > num(best.ticket, 0));
      if (later) { best = p; bestT = t; }
    });
    return best;
  }

  // Per-side figures of one basket. "Near" positions are the first ones in list order, the same
  // ones a counted close takes.
  function sideFigures(positions, type, market, nowSec, ppu, nearCount) {
    var list = positions.filter(function (p) { return p.type === type; });
    var f = { type: type, list: list, count: list.length, lots: 0, result: 0, perLot: 0, avgOpen: 0,
      last: null, near: { count: 0, lots: 0, result: 0, perLot: 0 } };
    var weighted = 0;
    list.forEach(function (p, i) {
      var vol = num(p.volume, 0);
      var res = num(p.profit, 0) + num(p.swap, 0) + num(p.commission, 0);
      f.lots += vol; f.result += res; weighted += num(p.openPrice, 0) * vol;
      if (i < nearCount) { f.near.count++; f.near.lots += vol; f.near.result += res; }
    });
    if (f.lots > 0) { f.perLot = f.result / f.lots; f.avgOpen = weighted / f.lots; }
    if (f.near.lots > 0) f.near.perLot = f.near.result / f.near.lots;
    if (list.length) {
      var p = newestOf(list), open = num(p.openPrice, 0), opened = openSeconds(p);
      f.last = {
        ticket: p.ticket, open: open, lot: num(p.volume, 0), sl: p.sl == null ? null : num(p.sl, null),
        dist: (type === 'buy' ? market - open : open - market) * ppu,
        // An unknown open time never counts as old enough for an add-on.
        age: opened == null ? 0 : nowSec - opened
      };
    }
    return f;
  }

  // Level of an added order: how many blocks of deals fit into `deals`; the first block is
  // `repeat` deals long, each next one deal shorter, down to 1.
  function addLevel(deals, repeat) {
    var block = Math.max(1, Math.floor(num(repeat, 1))), left = deals, level = 0;
    while (left >= block && level < 10000) { left -= block; level++; block = Math.max(1, block - 1); }
    return level;
  }

  // Lot of an added order for side figures f (type, count, lots, avgOpen, last.open).
  function addOnLot(inp, f, ppu) {
    var base = num(inp.Lot, 0.01), lot;
    var mode = num(inp.GetAddMode, 3), avPips = num(inp.AvPipS, 0);
    var level = addLevel(f.count, inp.Repeat);
    if (mode === 1) lot = base + num(inp.AddLot, 0) * level;
    else if (mode === 2) lot = base * Math.pow(num(inp.Bsbs, 1), level);
    else if (mode === 3 && avPips > 0 && f.last) {
      var gap = f.type === 'buy'
        ? (f.avgOpen - (f.last.open + avPips / ppu)) * ppu
        : ((f.last.open - avPips / ppu) - f.avgOpen) * ppu;
      lot = f.lots * Math.floor(gap + 1e-6) / avPips;
    } else lot = base;
    lot = round(lot, 2);
    return Math.min(num(inp.MaxLot, 100), Math.max(base, lot));
  }

  // Bars needed against the side: buys want a bearish bar of `need` points, sells a bullish one.
  function candleNeed(inp, deals) {
    var pips = num(inp.OpenSigKPipS, 0);
    return pips + Math.floor(pips * num(inp.OpenSigKWeightN, 0) * deals + 1e-9);
  }

  function candleMet(inp, type, deals, bar, ppu) {
    if (num(inp.OpenSwS, 1) !== 1 || deals < num(inp.OpenSigKStart, 0) - 1) return true;
    if (!bar) return false;
    var body = (num(bar.close, 0) - num(bar.open, 0)) * ppu;
    var need = candleNeed(inp, deals);
    return type === 'buy' ? -body >= need : body >= need;
  }

  // Peak tracking of the layered trailing exit. Returns the new state and whether to close.
  function trailStep(state, w, result, starts, keeps) {
    var s = { armed: state.armed, peak: state.peak };
    if (!starts.length) return { state: s, close: false };
    if (!s.armed) {
      if (result > 0 && w >= Math.min.apply(null, starts)) { s.armed = true; s.peak = w; }
      return { state: s, close: false };
    }
    s.peak = Math.max(s.peak, w);
    var layer = -1;
    starts.forEach(function (v, i) { if (v <= s.peak && (layer < 0 || v >= starts[layer])) layer = i; });
    if (layer < 0) return { state: s, close: false };
    var keep = keeps.length ? keeps[Math.min(layer, keeps.length - 1)] : 0;
    if (w > 0 && s.peak - w >= keep) return { state: { armed: false, peak: 0 }, close: true };
    return { state: s, close: false };
  }

  function zoneDrawing(z, inp) {
    var longColor = inp.BsrzLongColor || 'rgba(34,139,34,0.35)';
    var shortColor = inp.BsrzShortColor || 'rgba(220,20,60,0.35)';
    function dashed(price, color) { return { price: price, color: color, dashed: true, width: 1, fullWidth: true }; }
    return {
      zones: [
        { top: z.r2, bottom: z.pp, fill: longColor, fullWidth: true },
        { top: z.pp, bottom: z.s2, fill: shortColor, fullWidth: true }
      ],
      hlines: [
        { price: z.pp, color: inp.BsrzPpColor || 'rgba(255,215,0,0.9)', dashed: false, width: 2, fullWidth: true },
        dashed(z.r1, longColor), dashed(z.s1, shortColor), dashed(z.r2, longColor),
        dashed(z.s2, shortColor), dashed(z.r3, longColor), dashed(z.s3, shortColor)
      ]
    };
  }

  function inRange(price, a, b) { return price >= Math.min(a, b) && price <= Math.max(a, b); }

  // ---- the expert ----

  var TITLE = 'AI多空区间战法';
  var state = freshState();

  function freshState() {
    return {
      running: false, busy: false,
      virt: { buy: null, sell: null },
      zones: null, zonesAt: null, drawnDay: null,
      trail: { buy: { armed: false, peak: 0 }, sell: { armed: false, peak: 0 } },
      dynLevel: 0, dynSeen: false
    };
  }

  function sideName(type) { return type === 'buy' ? '多' : '空'; }

  async function refreshZones(api, s, nowSec, force) {
    var inp = api.inputs;
    if (num(inp.BsrzSw, 1) !== 1) return;
    if (!force && s.zonesAt !== null && nowSec - s.zonesAt < num(inp.BsrzRefreshSec, 20)) return;
    s.zonesAt = nowSec;
    var sym = api.ctx.symbol, hlc = null;
    var sources = [['D1', 5], ['H4', 48], ['H1', 48]];
    for (var i = 0; i < sources.length && !hlc; i++) {
      try { hlc = previousDayHlc(await api.indicators.copyRates(sym, sources[i][0], sources[i][1]), nowSec); }
      catch (e) { hlc = null; }
    }
    if (!hlc) { api.Log.warn('BSRZ 枢轴计算失败，请确认已登录且 K 线可用'); return; }
    var z = classicPivots(hlc.high, hlc.low, hlc.close);
    z.day = hlc.day;
    s.zones = z;
    if (s.drawnDay !== z.day && s.running) {
      s.drawnDay = z.day;
      await api.chart.setDrawing(zoneDrawing(z, inp));
    }
  }

  async function readPositions(api) {
    try { return await api.trade.getPositions(api.ctx.symbol, api.ctx.magic); }
    catch (e) {
      api.Log.warn('[持仓] ' + TITLE + ' 持仓查询失败，本轮跳过：' + (e && e.message || e));
      return null;
    }
  }

  async function closeSide(api, side, count) {
    var opts = { symbol: api.ctx.symbol, side: side };
    if (count > 0) opts.count = count;
    try { return await api.trade.closePositions(opts); }
    catch (e) { api.Log.warn('[平仓] 平仓失败：' + (e && e.message || e)); return null; }
  }

  async function sendOrder(api, s, type, lot, market, slPoints) {
    if (!s.running) return null;
    var inp = api.inputs;
    var opts = { symbol: api.ctx.symbol, lots: lot, price: market, slPoints: slPoints,
      tpPoints: num(inp.Tptp, 0), comment: String(inp.EaCom == null ? 'AI' : inp.EaCom) };
    var res;
    try { res = type === 'buy' ? await api.trade.buy(opts) : await api.trade.sell(opts); }
    catch (e) { api.Log.warn('[交易] 开' + sideName(type) + '异常：' + (e && e.message || e)); return null; }
    // A refused or failed order is not retried in this pass; the next pass decides afresh.
    if (!res || !res.ok) api.Log.warn('[交易] 开' + sideName(type) + '未成交：' + ((res && (res.error || res.message)) || '未知错误'));
    return res;
  }

  // What a side would open now under the market-entry rules, or null.
  function entryFor(inp, f, zoneOk, candleOk, ppu) {
    if (!zoneOk || !candleOk) return null;
    if (f.count === 0) return { lot: num(inp.Lot, 0.01), slPoints: num(inp.Slsl, 0), kind: 'first' };
    var L = f.last;
    if (L.dist <= -num(inp.AddPip, 0) && L.age >= num(inp.AddSec, 0) && f.count < num(inp.LimitA, 50)) {
      return { lot: addOnLot(inp, f, ppu), slPoints: num(inp.Slsl, 0), kind: 'add' };
    }
    return null;
  }

  function profitAddFor(inp, f) {
    if (num(inp.WAddSw, 0) !== 1 || !f.count) return null;
    var L = f.last;
    if (L.sl == null || L.dist < num(inp.WAddPip, 0)) return null;
    var locked = f.type === 'buy' ? L.sl > L.open : L.sl < L.open;
    return locked ? { lot: L.lot, slPoints: num(inp.WSlsl, 0), kind: 'wadd' } : null;
  }

  async function pass(api) {
    var s = state, inp = api.inputs, sym = api.ctx.symbol;
    var ppu = pointsPerUnit(sym);
    var positions = await readPositions(api);
    if (!positions || !s.running) return;
    var bid = num(await api.indicators.symbolInfoDouble(sym, 'BID'), 0);
    var ask = num(await api.indicators.symbolInfoDouble(sym, 'ASK'), 0);
    if (!(bid > 0 && ask > 0)) return;
    var nowSec = num(await api.time.timeCurrent(), 0);
    var dayClosed = num(await api.trade.getDayClosedProfit(sym, api.ctx.magic), 0);

    var group = num(inp.CloseGroup, 2), nearCount = group > 0 ? group : num(inp.LimitA, 50);
    var buys = sideFigures(positions, 'buy', bid, nowSec, ppu, nearCount);
    var sells = sideFigures(positions, 'sell', ask, nowSec, ppu, nearCount);
    var openResult = buys.result + sells.result;
    var dayNet = dayClosed + openResult;

    await refreshZones(api, s, nowSec, false);
    if (!s.running) return;
    var z = s.zones;
    var zoneTrading = num(inp.BsrzSw, 1) === 1 && num(inp.BsrzTradeSw, 1) === 1;

    // Zone exits: a side whose price has left its zone is closed and its virtual order dropped.
    if (zoneTrading && z) {
      var closedAny = false;
      if (!inRange(bid, z.pp, z.r2)) {
        s.virt.buy = null;
        if (buys.count) {
          var rb = await closeSide(api, 'BUY', 0);
          closedAny = true;
          if (rb) api.Log.print('[平仓] 多单出区 平' + num(rb.closed, 0) + '笔');
        }
      }
      if (!inRange(ask, z.s2, z.pp)) {
        s.virt.sell = null;
        if (sells.count) {
          var rs = await closeSide(api, 'SELL', 0);
          closedAny = true;
          if (rs) api.Log.print('[平仓] 空单出区 平' + num(rs.closed, 0) + '笔');
        }
      }
      // The basket changed under us; the next pass reads it afresh.
      if (closedAny) return;
    }

    // Entry gate.
    var timeOk = await api.time.timeLimitOn(num(inp.AutoTimeSw, 0) === 1, inp.StartTime, inp.EndTime);
    var limitSpr = num(inp.LimitSpr, 0);
    var spreadOk = limitSpr <= 0 || num(await api.trade.getSpread(sym), Infinity) <= limitSpr;
    var dayHit = num(inp.DayTargetSw, 1) === 1 && dayNet >= num(inp.DayTarget, 300);
    if (!s.running) return;

    if (timeOk && spreadOk && !dayHit) {
      var bar = null;
      var needsBar = num(inp.OpenSwS, 1) === 1;
      if (needsBar) {
        try {
          var bars = await api.indicators.copyRates(sym, inp.OpenKTimeframe || 'M5', 3);
          bar = bars && bars.length ? bars[bars.length - 1] : null;
        } catch (e) { bar = null; }
      }
      var zoneOkBuy = !zoneTrading || (!!z && inRange(bid, z.pp, z.r2));
      var zoneOkSell = !zoneTrading || (!!z && inRange(ask, z.s2, z.pp));
      var plan = {
        buy: entryFor(inp, buys, zoneOkBuy, candleMet(inp, 'buy', buys.count, bar, ppu), ppu),
        sell: entryFor(inp, sells, zoneOkSell, candleMet(inp, 'sell', sells.count, bar, ppu), ppu)
      };
      var mode = num(inp.GetOpenMode, 3);

      if (mode === 3) {
        // Touched virtual orders fire first; each is dropped before its order is sent, so a slow
        // answer or an overlapping call can never fire it twice.
        var fired = false;
        var touched = [];
        if (s.virt.buy && ask >= s.virt.buy.price) { touched.push(['buy', s.virt.buy, ask]); s.virt.buy = null; }
        if (s.virt.sell && bid <= s.virt.sell.price) { touched.push(['sell', s.virt.sell, bid]); s.virt.sell = null; }
        for (var t = 0; t < touched.length; t++) {
          var tv = touched[t];
          api.Log.print('[虚挂] 触价' + sideName(tv[0]) + ' ' + tv[1].price + ' 手数=' + tv[1].lot);
          await sendOrder(api, s, tv[0], tv[1].lot, tv[2], num(inp.Slsl, 0));
          fired = true;
        }
        if (fired) return;
        var step = num(inp.StopStep, 0) / ppu;
        var vb = s.virt.buy, vs = s.virt.sell;
        if (vb && vb.price > ask + step + 1e-9) vb.price = round(ask + step, 2);
        if (vs && vs.price < bid - step - 1e-9) vs.price = round(bid - step, 2);
        if (!vb && plan.buy) {
          s.virt.buy = { price: round(ask + step, 2), lot: plan.buy.lot };
          api.Log.print('[虚挂] 新建多 ' + s.virt.buy.price + ' 手数=' + plan.buy.lot);
        }
        if (!vs && plan.sell) {
          s.virt.sell = { price: round(bid - step, 2), lot: plan.sell.lot };
          api.Log.print('[虚挂] 新建空 ' + s.virt.sell.price + ' 手数=' + plan.sell.lot);
        }
      } else {
        var sides = [['buy', buys, ask, zoneOkBuy], ['sell', sells, bid, zoneOkSell]];
        for (var k = 0; k < sides.length; k++) {
          var type = sides[k][0];
          var order = plan[type] || (sides[k][3] ? profitAddFor(inp, sides[k][1]) : null);
          if (order) await sendOrder(api, s, type, order.lot, sides[k][2], order.slPoints);
        }
      }
    }
    if (!s.running) return;
    await exits(api, s, buys, sells, openResult, dayHit);
  }

  // Exits in a fixed order; after one close the pass ends and the next pass reads the basket afresh.
  async function exits(api, s, buys, sells, openResult, dayHit) {
    var inp = api.inputs;
    var total = buys.count + sells.count;
    if (dayHit) {
      s.virt.buy = null; s.virt.sell = null;
      if (total) {
        var r = await closeSide(api, 'ALL', 0);
        if (r) api.Log.print('[平仓] 达到日目标 全平' + num(r.closed, 0) + '笔 浮盈=' + round(openResult, 2));
      }
      return;
    }
    var group = num(inp.CloseGroup, 2);
    if (num(inp.MoveSw, 1) === 1) {
      var starts = parseLayers(inp.StartLayer), keeps = parseLayers(inp.KeepLayer);
      var sides = [buys, sells];
      for (var i = 0; i < sides.length; i++) {
        var f = sides[i];
        if (f.count < num(inp.MoveStartDeal, 6)) { s.trail[f.type] = { armed: false, peak: 0 }; continue; }
        var step = trailStep(s.trail[f.type], f.near.perLot, f.near.result, starts, keeps);
        s.trail[f.type] = step.state;
        if (step.close) {
          var rt = await closeSide(api, f.type === 'buy' ? 'BUY' : 'SELL', group > 0 ? group : 0);
          if (rt) api.Log.print('[平仓] 分层追踪' + sideName(f.type) + ' 平' + num(rt.closed, 0) + '笔');
          return;
        }
      }
    }
    var both = [buys, sells];
    for (var j = 0; j < both.length; j++) {
      var g = both[j], label = g.type === 'buy' ? 'BUY' : 'SELL';
      if (!g.count) continue;
      var miniPnl = num(inp.MiniPnl, 0);
      if (num(inp.MiniSw, 0) === 1 && miniPnl > 0 && g.lots > num(inp.SLot, 0) && g.result >= miniPnl) {
        var rm = await closeSide(api, label, 0);
        if (rm) api.Log.print('[平仓] 小止盈' + sideName(g.type) + ' 平' + num(rm.closed, 0) + '笔');
        return;
      }
      var fixPnl = num(inp.FixSlPnl, 0);
      // The fixed exit closes a side whose result reaches FixSlPnl either way, loss or profit.
      if (num(inp.FixSlSw, 0) === 1 && fixPnl > 0 && Math.abs(g.result) >= fixPnl) {
        var rf = await closeSide(api, label, 0);
        if (rf) api.Log.print('[平仓] 固定止损' + sideName(g.type) + ' 平' + num(rf.closed, 0) + '笔');
        return;
      }
    }
    var dynProfit = num(inp.DynProfit, 0);
    if (num(inp.DynCloseSw, 1) === 1 && dynProfit > 0 && total) {
      if (!s.dynSeen && openResult > 0) { s.dynSeen = true; s.dynLevel = openResult; }
      if (openResult >= s.dynLevel + dynProfit) {
        s.dynLevel = openResult;
        var rd = await closeSide(api, 'ALL', 0);
        if (rd) api.Log.print('[平仓] 增长平仓 全平' + num(rd.closed, 0) + '笔 浮盈=' + round(openResult, 2));
      }
    }
  }

  async function onTime(api) {
    var s = state;
    // Ticks and the timer may overlap; only one pass runs at a time.
    if (!s.running || s.busy) return;
    s.busy = true;
    try { await pass(api); } finally { s.busy = false; }
  }

  root.__ZOLT_EA__ = {
    OnInit: async function (api) {
      state = freshState();
      state.running = true;
      api.Log.print(TITLE + ' ZEA 已启动');
      await api.scheduler.setTimerSeconds(num(api.inputs.TimerSec, 1) || 1);
      try { await refreshZones(api, state, num(await api.time.timeCurrent(), 0), true); }
      catch (e) { api.Log.warn('BSRZ 枢轴计算失败，请确认已登录且 K 线可用'); }
      return api.constants.INIT_SUCCEEDED;
    },
    OnTick: onTime,
    OnTime: onTime,
    OnDeinit: async function (api) {
      state.running = false;
      state.virt.buy = null; state.virt.sell = null;
      await api.scheduler.killTimer();
      await api.chart.clear();
      api.Log.print(TITLE + ' ZEA 已停止');
    },
    _test: {
      pointsPerUnit: pointsPerUnit, classicPivots: classicPivots, previousDayHlc: previousDayHlc,
      addLevel: addLevel, addOnLot: addOnLot, candleNeed: candleNeed, candleMet: candleMet,
      trailStep: trailStep, parseLayers: parseLayers, round: round, newestOf: newestOf,
      virtualOrders: function () { return { buy: state.virt.buy, sell: state.virt.sell }; }
    }
  };
})(typeof self !== 'undefined' ? self : window);
