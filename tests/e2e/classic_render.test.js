// The classic indicators' drawing in Chromium on the real chart library (its development build,
// which checks every data set): every indicator's series, markers and price lines are accepted,
// a rebuild keeps each series, a moved last bar reaches the kept series, and the overlay canvas
// shows the Ichimoku cloud and the pivot labels and hides when there is nothing to draw.
'use strict';
const { test, before, after, describe } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage } = require('./harness');
const { randomBars } = require('../ui/support/indicator-bars');

let host;
before(async () => { host = await startTestHost(); });
after(async () => { await host?.stop(); });

const KEYS = ['MA', 'EMA', 'BOLL', 'DONCHIAN', 'REGCH', 'KELTNER', 'PARCH', 'AUTOTL', 'VWAP', 'SUPERTREND', 'PSAR',
  'SHENLONG', 'ALPHATREND', 'ICHIMOKU', 'RSI', 'ATR', 'MACD', 'KDJ', 'STOCH', 'CCI', 'WR', 'ROC', 'STOCHRSI', 'AO', 'UO',
  'OBV', 'MFI', 'CMF', 'AD', 'ADX', 'ZIGZAG', 'NWE', 'STAI', 'DIV', 'CONF', 'FORCE', 'ELDER'];

describe('classic rendering on the chart library', () => {
  test('every indicator draws, a rebuild creates nothing, and the canvas follows what is on', async () => {
    const { browser, page, consoleErrors } = await openPage(host, '/index.html');
    try {
      await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
      // The manager's own deferred first refresh is over before this test draws by hand.
      await page.waitForTimeout(1000);
      const bars = randomBars(1500, 3, { start: 2000, step: 900 });
      const outcome = await page.evaluate(async ({ bars, keys }) => {
        const Z = window.ZOLT;
        const iw = Z.indicatorWorker;
        const render = Z.classicRender;
        Z.chart.getCandleSeries().setData(bars);
        Z.chart.getChart().timeScale().setVisibleLogicalRange({ from: bars.length - 300, to: bars.length });
        render.createOverlay();
        render.resizeOverlay();
        // A build the page starts itself meanwhile (on a loaded machine its deferred first refresh can
        // come this late) supersedes this one's inputs; it is then prepared again.
        const build = async (state, list) => {
          for (let tries = 0; tries < 10; tries++) {
            if (await iw.prepareBuild(list, [], iw.planTasks(state))) {
              return render.build({ state, core: iw.makeCachedCore(), inputs: iw.buildInputs() });
            }
          }
          throw new Error('every build was superseded by another');
        };
        const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        const canvas = document.getElementById('chartClassicLayer');
        // Painted pixels of the canvas (alpha above 0).
        const painted = () => {
          if (!canvas.width || !canvas.height) return 0;   // hidden, it keeps no pixels at all
          const g = canvas.getContext('2d');
          const { data } = g.getImageData(0, 0, canvas.width, canvas.height);
          let n = 0;
          for (let i = 3; i < data.length; i += 4) if (data[i] > 0) n++;
          return n;
        };
        const all = { active: { PIVOT: true, CAMARILLA: true, VOL: true }, params: {},
          instances: keys.map((key) => ({ id: `${key}#1`, key, on: true, params: {} })) };
        const first = await build(all, bars);
        const kept = keys.reduce((n, k) => n + render.seriesOf(`${k}#1`).length, 0);
        await frames();
        const withAll = { painted: painted(), hidden: canvas.hidden, canvas: render.canvasTypes(),
          pivots: render.pivotTitles(), labels: render.labelTitles() };
        const second = await build(all, bars);
        const moved = bars.slice();
        moved[moved.length - 1] = { ...moved.at(-1), close: moved.at(-1).close + 0.5, high: moved.at(-1).high + 0.5 };
        const third = await build(all, moved);
        await build({ active: {}, params: {}, instances: [{ id: 'ICHIMOKU#1', key: 'ICHIMOKU', on: true, params: {} }] }, moved);
        await frames();
        const cloud = painted();
        const onlyRsi = await build({ active: {}, params: {}, instances: [{ id: 'RSI#1', key: 'RSI', on: true, params: {} }] }, moved);
        // An edited period: the kept series takes the new title and the new values.
        const edited = await build({ active: {}, params: {}, instances: [{ id: 'RSI#1', key: 'RSI', on: true, params: { period: 21 } }] }, moved);
        const rsi21 = Z.indicators.classic.rsi(moved.map((b) => b.close), 21);
        const rsiDrawn = { created: edited.created, series: render.describe('RSI#1'), expected: rsi21[rsi21.length - 1] };
        await frames();
        const afterwards = { hidden: canvas.hidden, painted: painted(), pivots: render.pivotTitles() };
        render.clear();
        return { first, kept, cloud, rsiDrawn, second, third, onlyRsi, withAll, afterwards, left: render.groupIds(), zIndex: getComputedStyle(canvas).zIndex,
          pointer: getComputedStyle(canvas).pointerEvents };
      }, { bars, keys: KEYS });
      assert.deepEqual(outcome.first.groups, KEYS.map((k) => `${k}#1`));
      // Every line of every indicator (the trend lines aside, which depend on the bars) was made.
      assert.ok(outcome.first.created >= 73, `${outcome.first.created} series`);
      assert.equal(outcome.kept, outcome.first.created);
      assert.ok(outcome.first.markers > 0, 'candle markers');
      assert.equal(outcome.second.created, 0);
      assert.equal(outcome.third.created, 0);
      assert.deepEqual(outcome.onlyRsi.groups, ['RSI#1']);
      const [rsi] = outcome.rsiDrawn.series;
      assert.deepEqual([outcome.rsiDrawn.created, rsi.title, rsi.scale, rsi.last], [0, 'RSI21·1', 'rsi', outcome.rsiDrawn.expected]);
      assert.deepEqual(outcome.withAll.canvas, ['SHENLONG#1:shenlong', 'ALPHATREND#1:alpha', 'ICHIMOKU#1:ichimoku', 'ZIGZAG#1:zigzag']);
      assert.deepEqual(outcome.withAll.pivots, ['H5', 'H4', 'H3', 'PP', 'L3', 'L4', 'L5'], 'Camarilla on the price lines');
      assert.deepEqual(outcome.withAll.labels, ['R3', 'R2', 'R1', 'PP', 'S1', 'S2', 'S3', 'PDH', 'PDL'], 'classic labels on the canvas');
      assert.equal(outcome.withAll.hidden, false);
      assert.ok(outcome.withAll.painted > 1000, `${outcome.withAll.painted} pixels painted`);
      assert.ok(outcome.cloud > 1000, `the Ichimoku cloud alone paints ${outcome.cloud} pixels`);
      assert.deepEqual(outcome.afterwards, { hidden: true, painted: 0, pivots: [] });
      assert.deepEqual(outcome.left, []);
      assert.equal(outcome.pointer, 'none');
      assert.deepEqual(consoleErrors, []);
    } finally {
      await browser.close();
    }
  });
});
