// DORN Martin: a virtual-pending martingale expert. It keeps one virtual stop order per side in
// memory (price and lot), sends a market order when the market touches it, grows the lot by K_Lot
// per position and closes the whole basket, hedges paired first, once the combined result reaches
// CloseAll. No stop loss, no one-sided close. State lives in this script and ends with the plug-in.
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

  // Point size by the symbol's name (no broker data in a plug-in).
  function pointSize(symbol) {
    var s = String(symbol || '').toUpperCase();
    if (s.indexOf('JPY') >= 0 && s.indexOf('XAU') < 0) return 0.001;
    if (s.indexOf('XAU') === 0 || s.indexOf('GOLD') === 0) return 0.01;
    if (s.indexOf('BTC') >= 0 || s.indexOf('ETH') >= 0) return 0.01;
    return 0.00001;
  }

  function priceDigits(point) { return point >= 0.01 ? 2 : point >= 0.001 ? 3 : 5; }

  function lotDigits(value) { return Math.min(4, Math.max(0, Math.floor(num(value, 2)))); }

  // Lot of the next order of a side holding n positions.
  function ladderLot(inp, n) {
    var base = num(inp.Lot, 0.01);
    var lot = n === 0 ? base : base * Math.pow(num(inp.K_Lot, 1), n) + n * num(inp.PlusLot, 0);
    return Math.min(num(inp.MaxLot, 100), round(lot, lotDigits(inp.DigitsLot)));
  }

  // Seconds of the day of an "HH:MM" or "HH:MM:SS" text; "24:00" is the day's last second.
  function clockSeconds(text) {
    var m = /^\s*(\d{1,2}):(\d{2})(?::(\d{2}))?\s*$/.exec(String(text == null ? '' : text));
    if (!m) return null;
    var h = +m[1], mi = +m[2], se = m[3] ? +m[3] : 0;
    if (h === 24 && mi === 0 && se === 0) return 86399;
    if (h > 23 || mi > 59 || se > 59) return null;
    return h * 3600 + mi * 60 + se;
  }

  // Inclusive window when start < end, over midnight otherwise; an unreadable bound never blocks.
  function inWindow(startText, stopText, daySec) {
    var a = clockSeconds(startText), b = clockSeconds(stopText);
    if (a === null || b === null) return true;
    return a < b ? daySec >= a && daySec <= b : daySec >= a || daySec <= b;
  }

  function openSeconds(p) {
    var t = p.openTime;
    if (t == null || t === '') return null;
    if (typeof t === 'number') return t > 1e12 ? t / 1000 : t;
    var ms = Date.parse(String(t).replace(/\./g, '-').replace(' ', 'T') + (/[zZ]|[+-]\d\d:?\d\d$/.test(t) ? '' : 'Z'));
    return Number.isFinite(ms) ? ms / 1000 : null;
  }

  function basket(positions) {
    function side(type) {
      var f = { count: 0, lots: 0, result: 0, highest: null, lowest: null, newest: null };
      positions.forEach(function (p) {
        if (p.type !== type) return;
        var open = num(p.openPrice, 0), t = openSeconds(p);
        f.count++; f.lots += num(p.volume, 0);
        f.result += num(p.profit, 0) + num(p.swap, 0) + num(p.commission, 0);
        f.highest = f.highest === null ? open : Math.max(f.highest, open);
        f.lowest = f.lowest === null ? open : Math.min(f.lowest, open);
        if (t !== null) f.newest = f.newest === null ? t : Math.max(f.newest, t);
      });
      f.lots = round(f.lots, 4);
      return f;
    }
    var b = { buy: side('buy'), sell: side('sell') };
    b.total = b.buy.count + b.sell.count;
    b.combined = b.buy.result + b.sell.result;
    b.buy.imbalanced = b.buy.count > 0 && b.sell.lots > 3 * b.buy.lots && b.sell.lots - b.buy.lots > 0.2;
    b.sell.imbalanced = b.sell.count > 0 && b.buy.lots > 3 * b.sell.lots && b.buy.lots - b.sell.lots > 0.2;
    return b;
  }

  // Price of a new (or trailed) virtual order of `type`; market is the ask for buys, the bid for sells.
  function virtualPrice(type, market, own, params, pt) {
    var dir = type === 'buy' ? 1 : -1;
    if (own.count === 0) return market + dir * params.firstStep * pt;
    var price = market + dir * params.minDistance * pt;
    if (type === 'buy' && price < own.highest - params.step * pt) price = market + params.step * pt;
    if (type === 'sell' && price > own.lowest + params.step * pt) price = market - params.step * pt;
    return price;
  }

  function placeable(type, price, b, params, pt) {
    var own = b[type], eps = pt / 10;
    if (own.count === 0) return true;
    var stepPx = params.step * pt;
    var equalLots = Math.abs(b.buy.lots - b.sell.lots) < 1e-9;
    if (type === 'buy') {
      return price <= own.highest - stepPx + eps ||
        (own.imbalanced && price >= own.lowest + stepPx - eps) ||
        (params.homeopathy && price >= own.lowest + stepPx - eps && equalLots);
    }
    return price >= own.lowest + stepPx - eps ||
      (own.imbalanced && price <= own.highest - stepPx + eps) ||
      (params.homeopathy && price <= own.highest - stepPx + eps && equalLots);
  }

  // ---- the expert ----

  var TITLE = 'DORN Martin';
  var BUFFER = 0.25;
  var state = freshState();

  function freshState() {
    return { running: false, busy: false, virt: { buy: null, sell: null }, cooldownUntil: 0,
      lastBarTime: 0, statusAt: null, modeNoted: false, drawnKey: null };
  }

  function sideName(type) { return type === 'buy' ? '多' : '空'; }

  async function readBasket(api) {
    try { return basket(await api.trade.getPositions(api.ctx.symbol, api.ctx.magic)); }
    catch (e) {
      api.Log.warn('[持仓] ' + TITLE + ' 持仓查询失败，本轮跳过：' + (e && e.message || e));
      return null;
    }
  }

  async function localDaySeconds(api) {
    var d = new Date(num(await api.time.timeLocal(), 0) * 1000);
    return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds();
  }

  async function draw(api, s, digits) {
    var lines = [];
    if (s.virt.buy) lines.push({ price: s.virt.buy.price, color: 'rgba(30,144,255,0.85)', dashed: true, width: 1, fullWidth: true });
    if (s.virt.sell) lines.push({ price: s.virt.sell.price, color: 'rgba(255,99,71,0.85)', dashed: true, width: 1, fullWidth: true });
    var key = lines.map(function (l) { return l.color + '@' + l.price.toFixed(digits); }).join('|');
    if (key === s.drawnKey || !s.running) return;
    s.drawnKey = key;
    if (lines.length) await api.chart.setDrawing({ zones: [], hlines: lines });
    else await api.chart.clear();
  }

  // Closes the whole basket, hedged pairs first, after checking the total once more.
  async function closeBasket(api, s, target, pdig) {
    var b = await readBasket(api);
    if (!b || !s.running) return false;
    if (b.combined < target - BUFFER) {
      api.Log.warn('整体平仓取消：合计=' + b.combined.toFixed(2) + ' 目标=' + target + ' 缓冲=' + BUFFER);
      return false;
    }
    api.Log.print('触发整体平仓 合计=' + b.combined.toFixed(2) + ' 目标=' + target + ' 多=' + b.buy.count + ' 空=' + b.sell.count);
    s.virt.buy = null; s.virt.sell = null;
    var res;
    try { res = await api.trade.closePositions({ symbol: api.ctx.symbol, side: 'ALL', hedgeFirst: true }); }
    catch (e) { api.Log.warn('整体平仓失败：' + (e && e.message || e)); return true; }
    ((res && res.details) || []).forEach(function (d) {
      api.Log.print('平仓 #' + d.ticket + ' ' + (d.side === 'sell' ? '空' : '多') + ' ' + d.volume + '手@' +
        num(d.price, 0).toFixed(pdig) + ' 盈亏=' + num(d.profit, 0).toFixed(2) + (d.hedge ? ' 对冲#' + d.closeByTicket : ''));
    });
    return true;
  }

  async function pass(api) {
    var s = state, inp = api.inputs, sym = api.ctx.symbol;
    var pt = pointSize(sym), pdig = priceDigits(pt);
    var bid = num(await api.indicators.symbolInfoDouble(sym, 'BID'), 0);
    var ask = num(await api.indicators.symbolInfoDouble(sym, 'ASK'), 0);
    if (!(bid > 0 && ask > 0) || !s.running) return;
    var b = await readBasket(api);
    if (!b || !s.running) return;
    var nowSec = num(await api.time.timeCurrent(), 0);
    var daySec = await localDaySeconds(api);
    var openMode = num(inp.GetOpenMode, 2);
    if (openMode === 1 && !s.modeNoted) {
      s.modeNoted = true;
      api.Log.print('挂单进场 Phase2 暂未支持，已按虚挂处理');
    }
    var comment = String(inp.EaCom == null ? 'Qiro' : inp.EaCom);

    // Touched virtual orders become market orders; each is dropped before its order is sent.
    var fired = { buy: false, sell: false };
    var touched = [];
    if (s.virt.buy && ask >= s.virt.buy.price) { touched.push(['buy', s.virt.buy, ask]); s.virt.buy = null; }
    if (s.virt.sell && bid <= s.virt.sell.price) { touched.push(['sell', s.virt.sell, bid]); s.virt.sell = null; }
    for (var t = 0; t < touched.length; t++) {
      var type = touched[t][0], v = touched[t][1], market = touched[t][2];
      fired[type] = true;
      if (!s.running) return;
      api.Log.print('虚挂触价[' + sideName(type) + '] ' + v.price.toFixed(pdig) + ' 手数=' + v.lot);
      var opts = { symbol: sym, lots: v.lot, price: market, comment: comment };
      var res;
      try { res = type === 'buy' ? await api.trade.buy(opts) : await api.trade.sell(opts); }
      catch (e) { res = { ok: false, error: e && e.message || String(e) }; }
      // Not retried: the virtual order is gone and the next pass decides afresh.
      if (!res || !res.ok) api.Log.warn('虚挂触价[' + sideName(type) + '] 下单未成交：' + ((res && (res.error || res.message)) || '未知错误'));
    }
    if (touched.length) {
      b = await readBasket(api);
      if (!b || !s.running) return;
    }

    // Permissions.
    var allow = { buy: true, sell: true };
    var maxSpread = num(inp.MaxSpread, 0), totals = num(inp.Totals, 0);
    var spread = maxSpread > 0 ? num(await api.trade.getSpread(sym), Infinity) : 0;
    var eaOpen = inWindow(inp.EA_StartTime, inp.EA_StopTime, daySec);
    if ((totals > 0 && b.total >= totals) || (maxSpread > 0 && spread > maxSpread) || !eaOpen ||
        nowSec < s.cooldownUntil) {
      allow.buy = allow.sell = false;
    }
    var over = num(inp.Over, 0) === 1;
    if (over) { if (!b.buy.count) allow.buy = false; if (!b.sell.count) allow.sell = false; }

    // Basket close.
    var target = num(inp.CloseAll, 2.5);
    if (b.total && b.combined >= target) {
      if (over) allow.buy = allow.sell = false;
      var closed = await closeBasket(api, s, target, pdig);
      if (closed && !over && num(inp.NextTime, 0) > 0) s.cooldownUntil = nowSec + num(inp.NextTime, 0);
      await draw(api, s, pdig);
      return;
    }

    if (b.total && (s.statusAt === null || nowSec - s.statusAt >= 60)) {
      s.statusAt = nowSec;
      api.Log.print('持仓监控：合计=' + b.combined.toFixed(2) + ' 目标=' + target +
        ' 多=' + b.buy.count + '(' + b.buy.result.toFixed(2) + ') 空=' + b.sell.count + '(' + b.sell.result.toFixed(2) + ')');
    }

    var money = num(inp.Money, 0);
    var second = money > 0 && b.combined <= -money;
    var params = {
      firstStep: num(inp.FirstStep, 0),
      minDistance: num(second ? inp.TwoMinDistance : inp.MinDistance, 0),
      step: num(second ? inp.TwoStep : inp.Step, 0),
      homeopathy: num(inp.Homeopathy, 0) === 1
    };

    // Open gate.
    var mode = num(inp.OpenMode, 2), gate = true;
    if (mode === 1) {
      var barTime = 0;
      try {
        var bars = await api.indicators.copyRates(sym, inp.TimeZone || 'M15', 2);
        barTime = bars && bars.length ? num(bars[bars.length - 1].time, 0) : 0;
      } catch (e) { barTime = 0; }
      gate = barTime > 0 && barTime !== s.lastBarTime;
      if (barTime > 0) s.lastBarTime = barTime;
    }
    if (!s.running) return;
    var limitOn = inWindow(inp.LimitStartTime, inp.LimitStopTime, daySec);
    var maxLoss = Math.abs(num(inp.MaxLoss, 0));

    ['buy', 'sell'].forEach(function (type) {
      var own = b[type], market = type === 'buy' ? ask : bid;
      if (s.virt[type] || !gate || !allow[type] || !eaOpen || !(own.result > -maxLoss)) return;
      var price = round(virtualPrice(type, market, own, params, pt), pdig);
      if (!placeable(type, price, b, params, pt)) return;
      if (limitOn) {
        var limit = type === 'buy'
          ? num(own.count ? inp.OnTopNotBuy : inp.OnTopNotBuyFirst, 0)
          : num(own.count ? inp.OnUnderNotSell : inp.OnUnderNotSellFirst, 0);
        if (limit > 0 && (type === 'buy' ? price <= limit : price >= limit)) return;
      }
      if (mode === 2 && own.count && own.newest !== null && nowSec - own.newest < num(inp.SleepSec, 0)) return;
      if (fired[type]) return;
      var crossed = type === 'buy' ? ask >= price : bid <= price;
      if (crossed) {
        api.Log.print('虚挂跳过[' + sideName(type) + '] 价格已穿越 ' + price.toFixed(pdig));
        return;
      }
      var lot = ladderLot(inp, own.count);
      if (!(lot > 0)) return;
      s.virt[type] = { price: price, lot: lot };
      api.Log.print('虚挂新建[' + sideName(type) + '] ' + price.toFixed(pdig) + ' 手数=' + lot);
    });

    // Trailing: a virtual order drifts with the market while the new price stays placeable.
    var trail = num(inp.StepTrallOrders, 0) * pt;
    ['buy', 'sell'].forEach(function (type) {
      var v = s.virt[type];
      if (!v || !allow[type]) return;
      var market = type === 'buy' ? ask : bid;
      var price = round(virtualPrice(type, market, b[type], params, pt), pdig);
      var better = type === 'buy' ? v.price - trail > price : v.price + trail < price;
      var crossed = type === 'buy' ? ask >= price : bid <= price;
      if (!better || crossed || !placeable(type, price, b, params, pt)) return;
      api.Log.print('虚挂追踪[' + sideName(type) + '] ' + v.price.toFixed(pdig) + ' → ' + price.toFixed(pdig));
      v.price = price;
    });

    await draw(api, s, pdig);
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
      api.Log.print(TITLE + ' 已启动（仅合计盈利整体平仓，无逆势/止损/单边平仓）');
      await api.scheduler.setTimerSeconds(num(api.inputs.TimerSec, 1) || 1);
      return api.constants.INIT_SUCCEEDED;
    },
    OnTick: onTime,
    OnTime: onTime,
    OnDeinit: async function (api) {
      state.running = false;
      state.virt.buy = null; state.virt.sell = null;
      await api.scheduler.killTimer();
      await api.chart.clear();
      api.Log.print(TITLE + ' 已停止');
    },
    _test: {
      pointSize: pointSize, priceDigits: priceDigits, ladderLot: ladderLot, clockSeconds: clockSeconds,
      inWindow: inWindow, basket: basket, virtualPrice: virtualPrice, placeable: placeable,
      virtualOrders: function () { return { buy: state.virt.buy, sell: state.virt.sell }; }
    }
  };
})(typeof self !== 'undefined' ? self : window);
