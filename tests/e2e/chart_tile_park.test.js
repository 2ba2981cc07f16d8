// Tile mode and the chart cell under its board, in Chromium against the real core and the stand-in
// bridge: while the tiles are shown the cell's own chart is covered, so nothing is drawn into it
// (every drawing call on its canvases is counted), yet the pushed quotes go on into its bars; when
// the tiles close, the chart shows those bars at once, the forming bar and one opened meanwhile.
// The simulated clock is frozen, so every quote here is pushed on the native event road the
// bridge's pushes take. The cell shows H1 bars: on M1 and M5 a new bar asks the server for the
// newest bars within a second, whose frozen clock has not opened it.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage, waitFor } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server, so the forex market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

let host, browser, page, consoleErrors;

// Counts drawing calls per canvas group: the cell's chart (under #zoltChartMount) and the tiles.
function countDrawing() {
  const counts = (window.__drawn = { cell: 0, tiles: 0 });
  const proto = CanvasRenderingContext2D.prototype;
  for (const name of ['fillRect', 'fill', 'stroke', 'fillText', 'drawImage', 'clearRect', 'putImageData', 'strokeRect']) {
    const orig = proto[name];
    proto[name] = function (...args) {
      const c = this.canvas;
      if (c && c.closest && c.closest('#zoltChartMount')) counts.cell += 1;
      else if (c && c.closest && c.closest('#chartTileBoard')) counts.tiles += 1;
      return orig.apply(this, args);
    };
  }
}
const drawn = () => page.evaluate(() => ({ ...window.__drawn }));
const resetDrawn = () => page.evaluate(() => { window.__drawn.cell = 0; window.__drawn.tiles = 0; });

// The bars as the cell holds them and as its library chart holds them.
const cellBars = () => page.evaluate(() => {
  const c = window.ZOLT.chart;
  const shown = c.getCandleSeries().data();
  const last = shown[shown.length - 1];
  return {
    held: c.getBarCount(), last: c.getLastBar(), shown: shown.length,
    shownLast: last ? { time: last.time, open: last.open, high: last.high, low: last.low, close: last.close } : null,
  };
});

async function push(quote) {
  await page.evaluate((q) => window.__ZOLT_NATIVE__.event.emit('bridge://quote', { accountId: window.ZOLT.mt.getAccountId(), ...q }), quote);
}
const quoteAt = (symbol, mid, ts, half = 0.1) => ({ symbol, resolved: symbol, bid: mid - half, ask: mid + half, mid, ts });
const tiled = () => page.evaluate(() => window.ZOLT.chartTile.isTiled());

before(async () => {
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0' } });
  ({ browser, page, consoleErrors } = await openPage(host, '/index.html'));
  await page.addInitScript(countDrawing);
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
  await page.evaluate((a) => window.ZOLT.mt.seamlessLogin(a), MT5);
  // A sign-in is followed by the start-up checks' refreshes, each building the chart afresh; one
  // that runs through (not refused as busy or too soon) leaves none still to come.
  await waitFor('a refresh run through after the sign-in', () => page.evaluate(async () => (await window.ZOLT.boot.hardRefresh('test')).ok), 20000);
  await waitFor('live XAUUSD M5 bars in the cell', () => page.evaluate(() => window.ZOLT.chart.getSource() === 'live'
    && window.ZOLT.chart.candlesReadyFor('XAUUSD', 'M5') && !window.ZOLT.chart.isLoadBusy()), 20000);
  await page.evaluate(() => window.ZOLT.chart.setTimeframe('H1'));
  await waitFor('live XAUUSD H1 bars in the cell', () => page.evaluate(() => window.ZOLT.chart.getSource() === 'live'
    && window.ZOLT.chart.candlesReadyFor('XAUUSD', 'H1') && !window.ZOLT.chart.isLoadBusy()), 20000);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('under the tiles nothing is drawn into the cell\'s chart while quotes move its bars; closed, the chart shows them at once', async () => {
  await waitFor('the cell\'s chart drawn', async () => (await drawn()).cell > 0, 10000);
  await page.click('#chartNavTile');
  assert.equal(await tiled(), true);
  await waitFor('live bars in every tile', () => page.evaluate(() => ['w1', 'w2', 'w3', 'w4'].every((id) => {
    const r = window.ZOLT.chartTile.rowBars(id);
    return r && r.charted && !r.demo && r.shown > 0;
  })), 20000);
  // A frame asked for before the board went up may still draw the cell once: the count starts after it.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await resetDrawn();

  const before = await cellBars();
  const t0 = before.last.time;
  const p = before.last.close;
  // The forming bar moves, then the boundary opens the next bar.
  await push(quoteAt('XAUUSD', p + 0.3, t0 + 60));
  await waitFor('the forming bar at the pushed close', async () => (await cellBars()).last.close === p + 0.3, 5000);
  await push(quoteAt('XAUUSD', p + 0.5, t0 + 3600 + 2));
  // The new bar is the cell's own until the server's next bars replace it (its clock is frozen).
  const under = await waitFor('the next bar opened', async () => {
    const bars = await cellBars();
    return bars.last.time === t0 + 3600 ? bars : null;
  }, 5000);
  assert.equal(under.held, before.held + 1, 'the cell holds the new bar');
  // The tiles go on drawing meanwhile, so frames did run; the cell's chart took none of them.
  await waitFor('the tiles drawn since', async () => (await drawn()).tiles > 0, 5000);
  assert.equal((await drawn()).cell, 0, 'nothing drawn into the covered chart');
  assert.equal(under.shown, before.shown, 'nor was its library chart handed the bars');

  await page.click('#chartNavTile');
  assert.equal(await tiled(), false);
  const after = await cellBars();
  assert.equal(after.shown, after.held, 'every bar the cell holds is on the chart at once');
  assert.deepEqual(after.shownLast, { ...after.last }, 'its last bar is the current one');
  await waitFor('the chart drawn again', async () => (await drawn()).cell > 0, 5000);
  assert.deepEqual(consoleErrors, []);
});
