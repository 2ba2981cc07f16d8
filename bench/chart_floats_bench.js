// The chart floats' refresh loop in Debian's Chromium against the test host and the stand-in bridge,
// logged in on an EURUSD M5 chart with all eight floats shown (the loop then runs every 200 ms):
// the script time of one loop tick (ZOLT.overlays.refresh, every figure recomputed and painted),
// p50 and p99 over many ticks, beside a floor measured in the same page: a tick that only writes the
// eight floats' first texts (what any loop with these elements pays). The style picker is opened
// too, so its fifteen previews are painted on every tick as well.
// Run by hand: ZOLT_BUILD_DIR=/work/main/build-ui [ZOLT_E2E_WEB_ROOT=...] node bench/chart_floats_bench.js
'use strict';
const { startTestHost, openPage, waitFor, signIn } = require('../tests/e2e/harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
const TICKS = 2000;

function measure(count) {
  const o = window.ZOLT.overlays;
  const ids = ['chartCountdownFloat', 'chartPnlFloat', 'chartRangeFloat', 'chartPriceFloat', 'chartBigPnlFloat',
    'chartBigEquityFloat', 'chartBigTimeFloat', 'chartPeriodPnlFloat'];
  const firsts = ids.map((id) => document.getElementById(id).querySelector('span, div'));
  const pct = (a, p) => a[Math.min(a.length - 1, Math.floor(a.length * p))];
  const run = (fn) => {
    const t = [];
    for (let i = 0; i < 50; i++) fn(i);                 // warm up
    const begin = performance.now();
    for (let i = 0; i < count; i++) {
      const a = performance.now();
      fn(i);
      t.push(performance.now() - a);
    }
    // The page's timer is coarse (0.1 ms): the mean over the whole run is the finer figure.
    const mean = (performance.now() - begin) / count;
    t.sort((x, y) => x - y);
    return { mean, p50: pct(t, 0.5), p99: pct(t, 0.99) };
  };
  const floor = run((i) => { for (const el of firsts) el.textContent = String(i % 97); });
  const tick = run(() => o.refresh());
  // Layout the browser does after a tick's writes, measured once per tick too.
  const laid = run(() => { o.refresh(); void document.body.offsetHeight; });
  return { tick, floor, withLayout: laid };
}

(async () => {
  const host = await startTestHost({ env: { ZOLT_SIM_NOW: String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000) } });
  const ctx = await openPage(host, '/index.html', { devCharts: false });
  try {
    await signIn(ctx, MT5);
    const { page } = ctx;
    await page.evaluate(() => window.ZOLT.chart.openSymbol('EURUSD', 'M5'));
    await waitFor('the chart', () => page.evaluate(() => window.ZOLT.chart.getCandles().length > 0), 20000);
    await page.evaluate(() => {
      const o = window.ZOLT.overlays;
      for (const f of ['setCountdownVisible', 'setPnlVisible', 'setRangeVisible', 'setPriceVisible', 'setBigPnlVisible',
        'setBigEquityVisible', 'setBigTimeVisible', 'setPeriodPnlVisible']) o[f](true);
    });
    await page.click('#chartCountdownFloat .is-style');
    await page.waitForTimeout(1500);
    const r = await page.evaluate(measure, TICKS);
    const f = (x) => `${x.toFixed(3)} ms`;
    console.log(`floats refresh tick (8 floats + 15 previews), ${TICKS} ticks, budget 200 ms`);
    const line = (x) => `mean ${f(x.mean)}  p50 ${f(x.p50)}  p99 ${f(x.p99)}`;
    console.log(`  ours:         ${line(r.tick)}`);
    console.log(`  with layout:  ${line(r.withLayout)}`);
    console.log(`  floor:        ${line(r.floor)}  (eight text writes)`);
  } finally {
    await ctx.browser.close();
    await host.stop();
  }
})().catch((e) => { console.error(e); process.exit(1); });
