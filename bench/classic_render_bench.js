// The classic indicators' series build in Debian's Chromium against the test host, at 20,000 bars
// with ten indicators (MA, EMA, BOLL, SUPERTREND, PSAR, ICHIMOKU, RSI, MACD, KDJ, ADX):
//  - first build: every series created and filled;
//  - rebuild on the same bars: nothing created, nothing handed over again;
//  - rebuild after the last bar moved (the live case): every series gets new data, none created;
//  - two floors, measured in the same run: the chart library alone creating and filling as many
//    series with as many points (the least a first build pays), and taking a moved last point on
//    each (the least a live rebuild pays).
// Times are medians of several runs (ms); the worker's round trip (prepareBuild) is shown apart.
// Run by hand after staging the interface: eval "$(/tmp/stage-ui.sh TAG)"; node bench/classic_render_bench.js
'use strict';
const { startTestHost, openPage } = require('../tests/e2e/harness');
const { randomBars } = require('../tests/ui/support/indicator-bars');

const BARS = 20000;
const RUNS = 7;
const IDS = ['MA#1', 'EMA#1', 'BOLL#1', 'SUPERTREND#1', 'PSAR#1', 'ICHIMOKU#1', 'RSI#1', 'MACD#1', 'KDJ#1', 'ADX#1'];

async function main() {
  const host = await startTestHost();
  const { browser, page } = await openPage(host, '/index.html', { devCharts: false });
  try {
    await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
    await new Promise((r) => setTimeout(r, 1200));   // the manager's deferred first refresh is over
    const bars = randomBars(BARS, 11, { start: 2000 });
    const figures = await page.evaluate(async ({ bars, ids, runs }) => {
      const Z = window.ZOLT;
      const iw = Z.indicatorWorker;
      const render = Z.classicRender;
      const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
      const state = { active: {}, params: {}, instances: ids.map((id) => ({ id, key: id.split('#')[0], on: true, params: {} })) };
      const plan = iw.planTasks(state);
      Z.chart.getCandleSeries().setData(bars);
      const volumes = bars.map((b) => ({ time: b.time, value: b.volume }));
      const prepare = async (list) => { const t = performance.now(); await iw.prepareBuild(list, volumes, plan); return performance.now() - t; };
      const build = () => {
        const t = performance.now();
        const r = render.build({ state, core: iw.makeCachedCore(), inputs: iw.buildInputs() });
        return { ms: performance.now() - t, created: r.created };
      };
      const out = { first: [], same: [], moved: [], worker: [], createdSame: [], createdMoved: [], floor: [], floorLive: [], series: 0 };
      for (let r = 0; r < runs; r++) {
        render.clear();
        out.worker.push(await prepare(bars));
        const first = build();
        out.first.push(first.ms);
        out.series = first.created;
        await prepare(bars);
        const same = build();
        out.same.push(same.ms);
        out.createdSame.push(same.created);
        const moved = bars.slice();
        const last = moved[moved.length - 1];
        moved[moved.length - 1] = { ...last, close: last.close + 0.01 * (r + 1), high: Math.max(last.high, last.close + 0.01 * (r + 1)) };
        await prepare(moved);
        const m = build();
        out.moved.push(m.ms);
        out.createdMoved.push(m.created);
      }
      render.clear();
      // The floors: the chart library alone doing the least any build must do, with the same number
      // of series and points: creating and filling them (first build), and taking a moved last
      // point on each (live rebuild).
      const chart = Z.chart.getChart();
      const pts = bars.map((b) => ({ time: b.time, value: b.close }));
      for (let r = 0; r < runs; r++) {
        const t = performance.now();
        const made = [];
        for (let k = 0; k < out.series; k++) {
          const s = chart.addLineSeries({ priceLineVisible: false, lastValueVisible: false });
          s.setData(pts);
          made.push(s);
        }
        out.floor.push(performance.now() - t);
        const last = pts[pts.length - 1];
        const t2 = performance.now();
        for (const s of made) s.update({ time: last.time, value: last.value + r + 1 });
        out.floorLive.push(performance.now() - t2);
        for (const s of made) chart.removeSeries(s);
      }
      return {
        series: out.series, first: median(out.first), same: median(out.same), moved: median(out.moved),
        floor: median(out.floor), floorLive: median(out.floorLive), worker: median(out.worker),
        createdSame: Math.max(...out.createdSame), createdMoved: Math.max(...out.createdMoved),
      };
    }, { bars, ids: IDS, runs: RUNS });
    const row = (name, ms, note = '') => console.log(`${name.padEnd(44)} ${ms.toFixed(2).padStart(9)} ms  ${note}`);
    console.log(`classic rendering, ${BARS} bars, ${IDS.length} indicators, ${figures.series} series (Chromium, median of ${RUNS})`);
    row('first build (series created)', figures.first);
    row('rebuild, same bars', figures.same, `series created: ${figures.createdSame}`);
    row('rebuild, last bar moved', figures.moved, `series created: ${figures.createdMoved}`);
    row('floor: create + setData, library alone', figures.floor);
    row('floor: update of the last point, library alone', figures.floorLive);
    row('worker round trip (prepareBuild), apart', figures.worker);
  } finally {
    await browser.close();
    await host.stop();
  }
}

main().catch((e) => { console.error(e); process.exitCode = 1; });
