// Driver of the hand-run pop-out bus benchmark (bench/popout_bus.sh), injected by the desktop
// host's test-only setting into every app window. The main window logs in to the stand-in, pops
// its active chart out and then, turn about, sends ROUNDS bursts of ticks of that window over the
// chart bus and as many events of a name nobody else listens to (the floor: the same road between
// the same two windows without the pop-out's tick handling). The pop-out measures emit-to-dispatch
// for both; the snapshot's size is measured for the newest 700 bars of the row.
(function () {
  'use strict';
  var kit = typeof zoltDriverKit === 'object' ? zoltDriverKit : null;
  if (!kit || window.__zoltBenchDriver) return;
  window.__zoltBenchDriver = true;
  var api = kit.api, log = kit.log, sleep = kit.sleep, MT5 = kit.MT5;
  var waitFor = function (what, fn, ms) { return kit.waitFor(what, fn, ms, 100); };
  var me = api.window.label;
  var params = { rounds: 5, perRound: 200, gapMs: 4 };
  var now = function () { return performance.timeOrigin + performance.now(); };
  function percentiles(xs) {
    var s = xs.slice().sort(function (a, b) { return a - b; });
    var at = function (p) { return s.length ? +s[Math.min(s.length - 1, Math.floor(p * s.length))].toFixed(3) : null; };
    return { n: s.length, p50: at(0.5), p99: at(0.99) };
  }

  function popoutSide() {
    var cellId = new URLSearchParams(location.search).get('id') || '';
    var got = { tick: [], floor: [] };
    // Registered after the pop-out's own listeners: a tick is timed once its handler ran.
    api.event.listen('chart-bus:tick', function (e) { var p = e.payload; if (p && p.cellId === cellId && p.sentAt) got.tick.push(now() - p.sentAt); });
    api.event.listen('bench:floor', function (e) { var p = e.payload; if (p && p.cellId === cellId && p.sentAt) got.floor.push(now() - p.sentAt); });
    api.event.listen('test:do', function (e) {
      var p = e.payload || {};
      if (p.label !== me) return;
      var result = null;
      if (p.step === 'ready') result = { bars: window.ZOLT && window.ZOLT.chart ? window.ZOLT.chart.getCandles().length : 0 };
      if (p.step === 'take') { result = { tick: got.tick, floor: got.floor }; got = { tick: [], floor: [] }; }
      api.event.emitTo('main', 'test:done', { seq: p.seq, result: result });
    });
  }

  var seq = 0, waiting = {};
  function ask(label, step, ms) {
    var n = ++seq;
    return new Promise(function (resolve, reject) {
      var timer = setTimeout(function () { delete waiting[n]; reject(new Error('no answer to ' + step)); }, ms || 10000);
      waiting[n] = function (p) { clearTimeout(timer); delete waiting[n]; resolve(p.result); };
      api.event.emitTo(label, 'test:do', { label: label, step: step, seq: n });
    });
  }

  async function burst(name, id, price) {
    for (var i = 0; i < params.perRound; i++) {
      api.event.emit(name, { cellId: id, price: price, bid: price - 0.1, ask: price + 0.1, time: Math.floor(Date.now() / 1000), sentAt: now() });
      await sleep(params.gapMs);
    }
    await sleep(300);
  }

  async function mainSide() {
    api.event.listen('test:done', function (e) { var p = e.payload || {}; if (waiting[p.seq]) waiting[p.seq](p); });
    var out = {};
    try {
      var Z = function () { return window.ZOLT; };
      await waitFor('the app', function () { return window.__appReady === true && Z() && Z().chartPopout; }, 60000);
      await Z().mt.seamlessLogin(MT5);
      await waitFor('live bars', function () { return Z().chart.getSource() === 'live' && Z().chart.getCandles().length > 700; }, 60000);
      await sleep(2000);
      var id = Z().chartWindows.getActiveWindowId();
      await Z().chartPopout.popout(id);
      var label = 'chart-' + id;
      await waitFor('the pop-out\'s snapshot', async function () { var r = await ask(label, 'ready', 2000).catch(function () { return null; }); return r && r.bars > 0; }, 40000);
      var row = Z().chartTile.rowOf(id);
      var last700 = Object.assign({}, row, { candles: row.candles.slice(-700), volumes: row.volumes.slice(-700) });
      var snap = Z().popoutLogic.buildSnapshot(last700, { risk: { blocked: false }, accountId: Z().mt.getAccountId() });
      out.snapshot = { bars: snap.candles.length, bytes: new TextEncoder().encode(JSON.stringify(snap)).length };
      var price = row.candles[row.candles.length - 1].close;
      var tick = [], floor = [];
      await ask(label, 'take');
      // One warm-up round, not counted; then the two kinds turn about which goes first.
      await burst('bench:floor', id, price);
      await burst('chart-bus:tick', id, price);
      await ask(label, 'take');
      for (var r = 0; r < params.rounds; r++) {
        var order = r % 2 ? ['chart-bus:tick', 'bench:floor'] : ['bench:floor', 'chart-bus:tick'];
        await burst(order[0], id, price);
        await burst(order[1], id, price);
        var got = await ask(label, 'take');
        floor = floor.concat(got.floor);
        tick = tick.concat(got.tick);
      }
      out.sent = params.rounds * params.perRound;
      out.tick = percentiles(tick);
      out.floor = percentiles(floor);
      await Z().chartPopout.closeAll();
    } catch (e) {
      out.error = String(e && e.message || e);
    }
    await log({ bench: out });
    await sleep(300);
    api.window.close();
  }

  function start() { if (me === 'main') mainSide(); else popoutSide(); }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
