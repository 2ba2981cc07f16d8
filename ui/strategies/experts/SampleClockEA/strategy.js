// A sample expert: reports the trade server's clock and the chart's symbol on every timer period.
// It never trades, so it is safe to start on any account.
(function (root) {
  'use strict';

  function pad(n) { return (n < 10 ? '0' : '') + n; }

  function clockText(seconds) {
    var d = new Date(Number(seconds) * 1000);
    return d.getUTCFullYear() + '-' + pad(d.getUTCMonth() + 1) + '-' + pad(d.getUTCDate()) + ' ' +
      pad(d.getUTCHours()) + ':' + pad(d.getUTCMinutes()) + ':' + pad(d.getUTCSeconds());
  }

  root.__ZOLT_EA__ = {
    OnInit: function (api) {
      var every = Number(api.inputs.TimerSec) > 0 ? Number(api.inputs.TimerSec) : 60;
      api.scheduler.setTimerSeconds(every);
      api.Log.print('时钟心跳已启动，每 ' + every + ' 秒报告一次');
      return api.constants.INIT_SUCCEEDED;
    },
    OnTime: async function (api) {
      var now = await api.time.timeCurrent();
      var symbol = (api.ctx && api.ctx.symbol) || '';
      var note = api.inputs.Note ? ' | ' + api.inputs.Note : '';
      api.Log.print('服务器时间 ' + clockText(now) + ' | ' + symbol + note);
    },
    OnDeinit: function (api, reason) {
      api.scheduler.killTimer();
      api.Log.print('时钟心跳已停止（' + reason + '）');
    }
  };
})(typeof self !== 'undefined' ? self : window);
