// Shared library of the built-in one-position experts: the global `ST` with the single-trade
// expert skeleton (one position per symbol and magic, at most one signal per bar), order helpers,
// the price-action detectors and the channel/volatility measures the experts are built from.
// Runs in a strategy worker or on the page; it touches neither the DOM nor ZOLT.
(function (root) {
  'use strict';

  var INIT_SUCCEEDED = 0;

  // ---- small helpers ----

  function num(value, fallback) {
    var n = Number(value);
    return value !== null && value !== '' && Number.isFinite(n) ? n : fallback;
  }

  // An input of the running instance as a number (the fallback when missing or not numeric).
  function input(api, name, fallback) {
    return num(api && api.inputs ? api.inputs[name] : undefined, fallback);
  }

  function errorText(err) {
    return (err && err.message) || String(err);
  }

  function resultReason(result) {
    return (result && (result.error || result.message)) || '未知错误';
  }

  function symbolOf(api) {
    return String((api.ctx && api.ctx.symbol) || '').toUpperCase();
  }

  function magicOf(api) {
    var magic = input(api, 'Magic', 0);
    if (magic > 0) return magic;
    var fromCtx = num(api.ctx && api.ctx.magic, 0);
    return fromCtx > 0 ? fromCtx : undefined;
  }

  function last(list) {
    return list.length ? list[list.length - 1] : null;
  }

  function priceInZone(price, a, b) {
    var p = Number(price), lo = Math.min(a, b), hi = Math.max(a, b);
    return Number.isFinite(p) && p >= lo && p <= hi;
  }

  // ---- standard inputs and symbol points ----

  function standardInputs(magic, timeframe) {
    return [
      { name: 'Lots', type: 'double', label: '开单手数', group: '交易', default: 0.01, min: 0.01, max: 100, step: 0.01 },
      { name: 'SlPoints', type: 'int', label: '止损点数', group: '交易', default: 500, min: 1, max: 50000, step: 1 },
      { name: 'TpPoints', type: 'int', label: '止盈点数', group: '交易', default: 1000, min: 1, max: 50000, step: 1 },
      { name: 'Magic', type: 'int', label: 'Magic', group: '交易', default: num(magic, 0) > 0 ? Number(magic) : 91001, min: 1, max: 999999999, step: 1 },
      { name: 'SignalTimeframe', type: 'string', label: '信号周期', group: '信号', default: timeframe || 'M15' },
      { name: 'TimerSec', type: 'int', label: 'OnTime间隔(秒)', group: '运行', default: 1, min: 1, max: 3600, step: 1 },
      { name: 'TickIntervalMs', type: 'int', label: 'Tick间隔(ms)', group: '运行', default: 2000, min: 500, max: 60000, step: 100 }
    ];
  }

  // Point size by name, for when no broker data is at hand.
  function pointSize(symbol) {
    var s = String(symbol || '').toUpperCase();
    if (s.indexOf('JPY') >= 0 && s.indexOf('XAU') < 0) return 0.001;
    if (s.indexOf('XAU') === 0 || s.indexOf('GOLD') === 0) return 0.01;
    if (s.indexOf('BTC') >= 0 || s.indexOf('ETH') >= 0) return 0.01;
    return 0.00001;
  }

  function ptDelta(symbol, points) {
    return num(points, 0) * pointSize(symbol);
  }

  // ---- time windows ----

  // Seconds of the day of "H:MM", "HH:MM" or either with ":SS"; "24:00" is the day's last second.
  // Null for anything else.
  function daySeconds(text) {
    var t = String(text == null ? '' : text).replace(/\s+/g, '');
    if (t === '24:00' || t === '24:00:00') return 86399;
    var m = /^(\d{1,2}):(\d{2})(?::(\d{2}))?$/.exec(t);
    if (!m) return null;
    var h = Number(m[1]), mi = Number(m[2]), s = m[3] ? Number(m[3]) : 0;
    if (h > 23 || mi > 59 || s > 59) return null;
    return h * 3600 + mi * 60 + s;
  }

  // Duck-typed: a Date made in another global (the page's, a test's) is still a date.
  function isDate(value) {
    return !!value && typeof value.getHours === 'function' && typeof value.getUTCHours === 'function';
  }

  function inWindow(cur, start, end, endInclusive) {
    if (start <= end) return cur >= start && (endInclusive ? cur <= end : cur < end);
    return cur >= start || (endInclusive ? cur <= end : cur < end);
  }

  // Whether the local wall clock lies in [start, end] (over midnight when start is after end).
  // A window that is not two times of day does not filter. `now` (a Date) is for callers that
  // bring their own clock.
  function inWallWindow(start, end, now) {
    var a = daySeconds(start), b = daySeconds(end);
    if (a === null || b === null) return true;
    var d = isDate(now) ? now : new Date();
    var cur = d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds();
    return inWindow(cur, a, b, true);
  }

  // Whether the UTC hour lies in [startHour, endHour) (over midnight when start is after end).
  function inUtcHourRange(startHour, endHour, now) {
    var a = num(startHour, NaN), b = num(endHour, NaN);
    var whole = function (h) { return Number.isInteger(h) && h >= 0 && h <= 24; };
    if (!whole(a) || !whole(b)) return true;
    var d = isDate(now) ? now : new Date();
    return inWindow(d.getUTCHours(), a, b, false);
  }

  // ---- account and market access ----

  function getCandles(api, tf, count) {
    var timeframe = tf || (api.inputs && api.inputs.SignalTimeframe) || (api.ctx && api.ctx.timeframe);
    return Promise.resolve(api.indicators.copyRates(symbolOf(api), timeframe, count > 0 ? count : 200))
      .then(function (bars) { return Array.isArray(bars) ? bars : []; });
  }

  // Whether this expert holds a position of its symbol; a query that fails or answers nonsense
  // rejects, because reading it as "no position" would open a second one.
  function hasPosition(api) {
    return Promise.resolve(api.trade.positionsTotal(symbolOf(api), magicOf(api))).then(function (n) {
      var count = Number(n);
      if (n === null || n === '' || !Number.isFinite(count)) throw new Error('持仓查询失败');
      return count > 0;
    });
  }

  async function openSide(api, long, tag) {
    var word = long ? '开多' : '开空';
    var symbol = symbolOf(api);
    var lots = input(api, 'Lots', 0.01);
    var sl = input(api, 'SlPoints', 0), tp = input(api, 'TpPoints', 0);
    if (!(sl > 0) || !(tp > 0)) {
      api.Log.warn(word + '取消：SL/TP 必须大于 0');
      return { ok: false, error: 'SL/TP 必须大于 0', refused: true };
    }
    try {
      var price = num(await api.indicators.symbolInfoDouble(symbol, long ? 'ASK' : 'BID'), 0);
      if (!(price > 0)) {
        api.Log.warn(word + '取消：' + (long ? '卖价' : '买价') + '无效 (' + price + ')');
        return { ok: false, error: 'no quote', refused: true };
      }
      var fields = symbol + ' ' + lots + '手 SL=' + sl + ' TP=' + tp + ' @' + price;
      api.Log.print('[信号] 准备' + word + ' ' + fields);
      var order = {
        symbol: symbol, lots: lots, price: price, slPoints: sl, tpPoints: tp,
        comment: tag || (long ? 'ZOLT:Long' : 'ZOLT:Short'), magic: magicOf(api)
      };
      var result = await (long ? api.trade.buy(order) : api.trade.sell(order));
      if (result && result.ok === true) {
        api.Log.print('[信号] ' + word + '成功 ' + fields);
      } else if (result && result.unknown) {
        // Sent but not confirmed either way: the trade layer syncs positions; saying "failed"
        // here would invite a second order by hand.
        api.Log.warn('[信号] ' + word + '结果未知: ' + resultReason(result));
      } else {
        api.Log.error('[信号] ' + word + '失败: ' + resultReason(result));
      }
      return result || { ok: false, error: '未知错误' };
    } catch (err) {
      api.Log.error('[信号] ' + word + '异常: ' + errorText(err));
      return { ok: false, error: errorText(err) };
    }
  }

  function openLong(api, tag) { return openSide(api, true, tag); }
  function openShort(api, tag) { return openSide(api, false, tag); }

  // ---- the one-position expert ----

  function createSingleTradeEa(config) {
    var cfg = config || {};
    var title = String(cfg.title || 'ZEA');
    var tag = cfg.tag || title;
    var candleCount = num(cfg.candleCount, 0) > 0 ? Number(cfg.candleCount) : 200;
    var onePerBar = cfg.onePerBar !== false;
    var state = { busy: false, hadPosition: false, signalBar: undefined };

    async function pass(api) {
      if (typeof cfg.sessionFilter === 'function' && !(await cfg.sessionFilter(api))) return;

      var holding;
      try {
        holding = await hasPosition(api);
      } catch (err) {
        api.Log.warn('[持仓] ' + title + ' 持仓查询失败，本轮跳过：' + errorText(err));
        return;
      }
      if (state.hadPosition && !holding) api.Log.print('[平仓] ' + title + ' 持仓已了结（SL/TP 或手动平仓）');
      state.hadPosition = holding;
      if (holding) return;

      var bars;
      try {
        bars = await getCandles(api, null, candleCount);
      } catch (err) {
        return; // the interface has logged the failed copyRates; the next pass asks again
      }
      var newest = last(bars);
      if (!newest) return;
      if (onePerBar && state.signalBar !== undefined && state.signalBar === newest.time) return;

      var side;
      try {
        side = await cfg.onSignal(api, bars);
      } catch (err) {
        api.Log.warn('[信号] ' + title + ' 信号计算失败，本轮跳过：' + errorText(err));
        return;
      }
      if (side && typeof side === 'object') side = side.side;
      if (side !== 'buy' && side !== 'sell') return;
      // Remembered before sending: whatever the order's outcome, this bar has had its one try.
      state.signalBar = newest.time;
      await openSide(api, side === 'buy', tag);
    }

    var ea = {
      OnInit: async function (api) {
        state.busy = false;
        state.hadPosition = false;
        state.signalBar = undefined;
        var every = input(api, 'TimerSec', 1);
        // A worker's scheduler answers with a promise, the page's at once; await covers both.
        await api.scheduler.setTimerSeconds(every > 0 ? every : 1);
        if (typeof cfg.onInit === 'function') await cfg.onInit(api);
        api.Log.print(title + ' 已启动 | 一单一结 | 手数=' + api.inputs.Lots + ' SL=' + api.inputs.SlPoints +
          ' TP=' + api.inputs.TpPoints);
        return api.constants ? api.constants.INIT_SUCCEEDED : INIT_SUCCEEDED;
      },
      OnTick: function (api) {
        return ea.OnTime(api);
      },
      // Tick and timer both land here; a pass still waiting on the page is not overlapped, so two
      // passes cannot both see "no position" and both open.
      OnTime: async function (api) {
        if (state.busy) return;
        state.busy = true;
        try {
          await pass(api);
        } finally {
          state.busy = false;
        }
      },
      OnDeinit: async function (api) {
        // Stopping goes on whatever the scheduler or the drawing layer answer.
        try {
          await api.scheduler.killTimer();
        } catch (err) { /* the instance is going away */ }
        try {
          await api.chart.clear();
        } catch (err) { /* no drawing layer */ }
        api.Log.print(title + ' 已停止');
      }
    };
    return ea;
  }

  // ---- swings and structure (bars oldest first, the newest last) ----

  function swingPoints(bars, left, right) {
    var L = Math.max(1, Math.floor(num(left, 5))), R = Math.max(1, Math.floor(num(right, L)));
    var highs = [], lows = [], n = bars.length;
    for (var i = L; i <= n - R - 1; i++) {
      var isHigh = true, isLow = true;
      for (var j = i - L; j <= i + R; j++) {
        if (j === i) continue;
        if (!(bars[j].high < bars[i].high)) isHigh = false;
        if (!(bars[j].low > bars[i].low)) isLow = false;
      }
      if (isHigh) highs.push({ idx: i, price: bars[i].high, time: bars[i].time });
      if (isLow) lows.push({ idx: i, price: bars[i].low, time: bars[i].time });
    }
    return { highs: highs, lows: lows };
  }

  function detectStructure(bars, len) {
    var n = bars.length;
    if (n < 2) return null;
    var sw = swingPoints(bars, num(len, 5), num(len, 5));
    var H = sw.highs, Lw = sw.lows;
    var close = bars[n - 1].close, prev = bars[n - 2].close;
    var H1 = H[H.length - 2], H2 = H[H.length - 1], L1 = Lw[Lw.length - 2], L2 = Lw[Lw.length - 1];
    if (H.length >= 2 && close > H2.price && !(prev > H2.price)) return { side: 'buy', kind: 'BOS', level: H2.price };
    if (Lw.length >= 2 && close < L2.price && !(prev < L2.price)) return { side: 'sell', kind: 'BOS', level: L2.price };
    if (H.length >= 2 && Lw.length >= 2) {
      if (close > H2.price && L2.price < L1.price) return { side: 'buy', kind: 'CHoCH', level: H2.price };
      if (close < L2.price && H2.price < H1.price) return { side: 'sell', kind: 'CHoCH', level: L2.price };
    }
    return null;
  }

  function detectLiquiditySweep(bars, len) {
    var newest = last(bars);
    if (!newest) return null;
    var sw = swingPoints(bars, num(len, 5), num(len, 5));
    var H = last(sw.highs), Lw = last(sw.lows);
    if (H && newest.high > H.price && newest.close < H.price) return { side: 'sell', level: H.price };
    if (Lw && newest.low < Lw.price && newest.close > Lw.price) return { side: 'buy', level: Lw.price };
    return null;
  }

  function body(bar) { return Math.abs(bar.close - bar.open); }

  function detectOrderBlock(bars, lookback) {
    var n = bars.length, back = Math.max(2, Math.floor(num(lookback, 30)));
    for (var i = n - 2; i >= Math.max(2, n - back); i--) {
      var bar = bars[i], next = bars[i + 1];
      if (!(body(next) > 1.5 * body(bar))) continue;
      if (bar.close < bar.open && next.close > next.open) {
        return { side: 'buy', top: bar.open, bottom: bar.low, idx: i, time: bar.time };
      }
      if (bar.close > bar.open && next.close < next.open) {
        return { side: 'sell', top: bar.high, bottom: bar.open, idx: i, time: bar.time };
      }
    }
    return null;
  }

  function detectFvg(bars) {
    var n = bars.length;
    if (n < 3) return null;
    var newest = bars[n - 1], early = bars[n - 3];
    if (newest.low > early.high) return { side: 'buy', top: newest.low, bottom: early.high };
    if (newest.high < early.low) return { side: 'sell', top: early.low, bottom: newest.high };
    return null;
  }

  function lastSwingRange(bars, len) {
    var sw = swingPoints(bars, len, len);
    var H = last(sw.highs), Lw = last(sw.lows);
    return H && Lw ? { high: H.price, low: Lw.price } : null;
  }

  // The structure signal of the newest bar, else of the bars before it, looking `within` bars back.
  // Premium/discount and OTE entries come after the break, on the pullback: the newest close alone
  // cannot be above the last swing high and in the lower part of that same swing range.
  function recentStructure(bars, len, within) {
    var n = bars.length;
    for (var k = n; k >= Math.max(2, n - within); k--) {
      var s = detectStructure(k === n ? bars : bars.slice(0, k), len);
      if (s) return s;
    }
    return null;
  }

  function detectPremiumDiscount(bars, len) {
    var l = num(len, 8), range = lastSwingRange(bars, l);
    if (!range) return null;
    var s = recentStructure(bars, l, l);
    if (!s) return null;
    var mid = (range.high + range.low) / 2, close = last(bars).close;
    if (s.side === 'buy' && close < mid) return { side: 'buy', mid: mid };
    if (s.side === 'sell' && close > mid) return { side: 'sell', mid: mid };
    return null;
  }

  // The newest close against the last order block: through a bullish block's bottom gives sell,
  // through a bearish block's top buy, and inside the block the block itself.
  function detectBreaker(bars, lookback) {
    var ob = detectOrderBlock(bars, lookback);
    if (!ob) return null;
    var close = last(bars).close;
    var flipped = { side: ob.side === 'buy' ? 'sell' : 'buy', top: ob.top, bottom: ob.bottom, block: ob };
    if (ob.side === 'buy' && close < ob.bottom) return flipped;
    if (ob.side === 'sell' && close > ob.top) return flipped;
    if (priceInZone(close, ob.top, ob.bottom)) return ob;
    return null;
  }

  function detectOte(bars, len) {
    var l = num(len, 8), range = lastSwingRange(bars, l);
    if (!range) return null;
    var r = range.high - range.low;
    if (!(r > 0)) return null;
    var s = recentStructure(bars, l, l);
    if (!s) return null;
    var close = last(bars).close;
    if (s.side === 'buy' && priceInZone(close, range.high - 0.79 * r, range.high - 0.62 * r)) return { side: 'buy' };
    if (s.side === 'sell' && priceInZone(close, range.low + 0.62 * r, range.low + 0.79 * r)) return { side: 'sell' };
    return null;
  }

  // ---- candle patterns ----

  function pinBar(bar) {
    var range = bar.high - bar.low;
    if (!(range > 0)) return null;
    var b = body(bar), upper = bar.high - Math.max(bar.open, bar.close), lower = Math.min(bar.open, bar.close) - bar.low;
    if (!(b / range < 0.35)) return null;
    if (lower > 2 * b && lower > 2 * upper) return 'buy';
    if (upper > 2 * b && upper > 2 * lower) return 'sell';
    return null;
  }

  function engulfing(prev, bar) {
    if (!prev) return null;
    if (bar.close > bar.open && prev.close < prev.open && bar.close >= prev.open && bar.open <= prev.close) return 'buy';
    if (bar.close < bar.open && prev.close > prev.open && bar.close <= prev.open && bar.open >= prev.close) return 'sell';
    return null;
  }

  function detectPinEngulfing(bars, atSwing) {
    var n = bars.length;
    if (n < 2) return null;
    var bar = bars[n - 1], prev = bars[n - 2], range = bar.high - bar.low;
    var sw = swingPoints(bars, 5, 5), H = last(sw.highs), Lw = last(sw.lows);
    var nearHigh = !!H && Math.abs(bar.high - H.price) < 2 * range;
    var nearLow = !!Lw && Math.abs(bar.low - Lw.price) < 2 * range;
    var anywhere = atSwing === false;
    if (!anywhere && !nearHigh && !nearLow) return null;
    var pin = pinBar(bar), eng = engulfing(prev, bar);
    if ((nearLow || anywhere) && (pin === 'buy' || eng === 'buy')) return { side: 'buy', pattern: pin === 'buy' ? 'pin' : 'engulfing' };
    if ((nearHigh || anywhere) && (pin === 'sell' || eng === 'sell')) return { side: 'sell', pattern: pin === 'sell' ? 'pin' : 'engulfing' };
    return null;
  }

  // ---- zones and ranges ----

  function detectSupplyDemand(bars, minMove) {
    var move = Math.max(1, Math.floor(num(minMove, 3)));
    var win = bars.slice(-(move + 5)), count = win.length;
    if (count < move + 3) return null;
    var close = win[count - 1].close;
    for (var i = count - move - 1; i >= 2; i--) {
      var base = win[i], rising = 0, falling = 0;
      for (var j = i + 1; j <= i + move && j < count; j++) {
        if (win[j].close > win[j - 1].close) rising++;
        else if (win[j].close < win[j - 1].close) falling++;
      }
      if (!priceInZone(close, base.low, base.high)) continue;
      if (rising >= move - 1) return { side: 'buy', top: base.high, bottom: base.low };
      if (falling >= move - 1) return { side: 'sell', top: base.high, bottom: base.low };
    }
    return null;
  }

  function highLow(bars) {
    if (!bars.length) return null;
    var hi = -Infinity, lo = Infinity;
    for (var i = 0; i < bars.length; i++) {
      if (bars[i].high > hi) hi = bars[i].high;
      if (bars[i].low < lo) lo = bars[i].low;
    }
    return { high: hi, low: lo };
  }

  function detectBreakRetest(bars, period) {
    var p = Math.max(1, Math.floor(num(period, 20))), n = bars.length;
    if (n < p + 5) return null;
    var box = highLow(bars.slice(n - 3 - p, n - 3));
    var breakBar = bars[n - 3], bar = bars[n - 1];
    if (breakBar.close > box.high && bar.low <= box.high && bar.close > box.high) return { side: 'buy', level: box.high };
    if (breakBar.close < box.low && bar.high >= box.low && bar.close < box.low) return { side: 'sell', level: box.low };
    return null;
  }

  function detectWyckoffSpring(bars, period) {
    var p = Math.max(1, Math.floor(num(period, 20))), n = bars.length;
    if (n < p + 2) return null;
    var box = highLow(bars.slice(n - 2 - p, n - 2));
    var spring = bars[n - 2], bar = bars[n - 1];
    if (spring.low < box.low && spring.close > box.low && bar.close > spring.close) return { side: 'buy', level: box.low };
    if (spring.high > box.high && spring.close < box.high && bar.close < spring.close) return { side: 'sell', level: box.high };
    return null;
  }

  // Highest high and lowest low of the `period` bars before the newest.
  function donchian(bars, period) {
    var p = Math.max(1, Math.floor(num(period, 20))), n = bars.length;
    if (n < p + 1) return null;
    return highLow(bars.slice(n - 1 - p, n - 1));
  }

  function orbRange(bars, count) {
    var k = Math.max(1, Math.floor(num(count, 1)));
    if (bars.length < k) return null;
    return highLow(bars.slice(-k));
  }

  // The opening-range breakout experts' signal: the newest close beyond the range of the `count`
  // bars before it.
  function orbBreakout(bars, count) {
    var range = orbRange(bars.slice(0, -1), count);
    if (!range) return null;
    var close = bars[bars.length - 1].close;
    if (close > range.high) return 'buy';
    if (close < range.low) return 'sell';
    return null;
  }

  // ---- volatility and averages ----

  function atr(bars, period) {
    var p = Math.max(1, Math.floor(num(period, 14))), n = bars.length;
    if (n < p + 1) return 0;
    var sum = 0;
    for (var i = n - p; i < n; i++) {
      var b = bars[i], pc = bars[i - 1].close;
      sum += Math.max(b.high - b.low, Math.abs(b.high - pc), Math.abs(b.low - pc));
    }
    return sum / p;
  }

  function bollinger(closes, period, dev) {
    var p = Math.max(1, Math.floor(num(period, 20))), d = num(dev, 2);
    if (closes.length < p) return null;
    var win = closes.slice(-p).map(Number), mean = 0, v = 0, i;
    for (i = 0; i < p; i++) mean += win[i];
    mean /= p;
    for (i = 0; i < p; i++) v += (win[i] - mean) * (win[i] - mean);
    var sd = Math.sqrt(v / p);
    return { mid: mean, upper: mean + d * sd, lower: mean - d * sd, sd: sd, width: mean ? (2 * d * sd) / mean : 0 };
  }

  function keltner(bars, period, mult) {
    var p = Math.max(1, Math.floor(num(period, 20))), m = num(mult, 1.5), n = bars.length;
    if (n < p + 1) return null;
    var k = 2 / (p + 1), ema = bars[n - 1 - p].close;
    for (var i = n - p; i < n; i++) ema = bars[i].close * k + ema * (1 - k);
    var a = atr(bars, p);
    return { mid: ema, upper: ema + m * a, lower: ema - m * a, atr: a };
  }

  function barVolume(bar) {
    var v = num(bar.volume, 0);
    if (v > 0) return v;
    v = num(bar.tickVolume !== undefined ? bar.tickVolume : bar.tick_volume, 0);
    return v > 0 ? v : 1;
  }

  function vwapApprox(bars) {
    var pv = 0, vol = 0;
    for (var i = 0; i < bars.length; i++) {
      var b = bars[i], v = barVolume(b);
      pv += ((b.high + b.low + b.close) / 3) * v;
      vol += v;
    }
    return vol > 0 ? pv / vol : 0;
  }

  function superTrendSignal(bars, period, mult) {
    var bar = last(bars);
    var a = atr(bars, num(period, 10)), m = num(mult, 3);
    // Without a range to measure (too few bars) every close would clear the band.
    if (!bar || !(a > 0)) return null;
    var mid = (bar.high + bar.low) / 2;
    if (bar.close > mid + m * a) return { side: 'buy', atr: a };
    if (bar.close < mid - m * a) return { side: 'sell', atr: a };
    return null;
  }

  function smcLiteSignal(bars, len) {
    var l = num(len, 5);
    var s = detectStructure(bars, l), f = detectFvg(bars);
    if (s && f && s.side === f.side) return { side: s.side, source: 'structure+fvg' };
    var pd = detectPremiumDiscount(bars, l || 8);
    if (pd) return { side: pd.side, source: 'premium-discount' };
    if (s) return { side: s.side, source: 'structure' };
    return null;
  }

  root.ST = Object.freeze({
    createSingleTradeEa: createSingleTradeEa,
    standardInputs: standardInputs,
    pointSize: pointSize,
    ptDelta: ptDelta,
    inWallWindow: inWallWindow,
    inUtcHourRange: inUtcHourRange,
    daySeconds: daySeconds,
    getCandles: getCandles,
    hasPosition: hasPosition,
    openLong: openLong,
    openShort: openShort,
    input: input,
    swingPoints: swingPoints,
    detectStructure: detectStructure,
    recentStructure: recentStructure,
    detectLiquiditySweep: detectLiquiditySweep,
    detectOrderBlock: detectOrderBlock,
    detectFvg: detectFvg,
    detectPremiumDiscount: detectPremiumDiscount,
    detectBreaker: detectBreaker,
    detectOte: detectOte,
    pinBar: pinBar,
    engulfing: engulfing,
    detectPinEngulfing: detectPinEngulfing,
    detectSupplyDemand: detectSupplyDemand,
    detectBreakRetest: detectBreakRetest,
    detectWyckoffSpring: detectWyckoffSpring,
    donchian: donchian,
    atr: atr,
    bollinger: bollinger,
    keltner: keltner,
    vwapApprox: vwapApprox,
    superTrendSignal: superTrendSignal,
    orbRange: orbRange,
    orbBreakout: orbBreakout,
    smcLiteSignal: smcLiteSignal,
    priceInZone: priceInZone
  });
})(typeof self !== 'undefined' ? self : window);
