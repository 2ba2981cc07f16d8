// Dual moving-average expert: long only, opens when the fast SMA is above the slow one and the ask
// is above the fast one, one position of its magic at a time. The averages come from the
// WebAssembly core (the script formulas when it is not loaded).
(function (root) {
  'use strict';

  var COMMENT = 'ZOLT:DualMaEA';

  function num(value, fallback) {
    var n = Number(value);
    return Number.isFinite(n) ? n : fallback;
  }

  function errorText(err) {
    return (err && err.message) || String(err);
  }

  function reasonOf(result) {
    return (result && (result.error || result.message)) || '未知错误';
  }

  root.__ZOLT_EA__ = {
    startedAt: 0,

    OnInit: async function (api) {
      var every = num(api.inputs.TimerSec, 1) > 0 ? num(api.inputs.TimerSec, 1) : 1;
      // The worker's scheduler and clock answer with promises, the page's at once; await covers both.
      await api.scheduler.setTimerSeconds(every);
      this.startedAt = await api.time.timeCurrent();
      api.Log.print('DualMaEA 初始化, api.inputs.TimerSec=' + api.inputs.TimerSec);
      return api.constants.INIT_SUCCEEDED;
    },

    OnTick: function (api) {
      return this.OnTime(api);
    },

    OnTime: async function (api) {
      var symbol = api.ctx.symbol;
      var tf = api.ctx.timeframe;
      var magic = num(api.inputs.Magic, api.ctx.magic);
      var fast, slow, ask;
      try {
        fast = num(await api.wasm.iMA(symbol, tf, num(api.inputs.FastPeriod, 10), 'SMA', 0), 0);
        slow = num(await api.wasm.iMA(symbol, tf, num(api.inputs.SlowPeriod, 30), 'SMA', 0), 0);
        ask = num(await api.indicators.symbolInfoDouble(symbol, 'ASK'), 0);
      } catch (err) {
        return; // no market data (the interface has logged why); the next period asks again
      }
      if (!(fast > 0) || !(slow > 0)) return;

      var open;
      try {
        open = num(await api.trade.positionsTotal(symbol, magic), NaN);
      } catch (err) {
        // An unknown position count is never read as "flat": that would open a second position.
        api.Log.warn('[持仓] DualMaEA 持仓查询失败，本轮跳过：' + errorText(err));
        return;
      }
      if (!(open === 0)) return;
      if (!(fast > slow) || !(ask > fast)) return;

      api.Log.print('[信号] 金叉开多 fast=' + fast + ' slow=' + slow + ' ask=' + ask);
      var result = await api.trade.buy({
        symbol: symbol,
        lots: num(api.inputs.Lots, 0.01),
        price: ask,
        slPoints: num(api.inputs.SlPoints, 0),
        tpPoints: num(api.inputs.TpPoints, 0),
        comment: COMMENT,
        magic: magic
      });
      if (!result || result.ok === false) api.Log.error('[信号] 开多失败: ' + reasonOf(result));
    },

    OnDeinit: async function (api, reason) {
      try {
        await api.scheduler.killTimer();
      } catch (err) { /* stopping goes on */ }
      api.Log.print('DualMaEA 停止, reason=' + reason);
    }
  };
})(typeof self !== 'undefined' ? self : window);
