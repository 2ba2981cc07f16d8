// The canvases laid over the chart in Chromium against the stand-in bridge: signed in with live
// bars and every layer off, each hidden canvas in the chart holds no pixels (0x0); a layer switched
// on from the indicator menu is shown at the plot's size on the screen's pixels and draws; switched
// off, it is hidden and lets its pixels go again.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage, waitFor, signIn } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server, so the market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

let host, browser, page, bootQuiet;

// Every canvas in the chart container that is not on screen, with its pixel size.
const hiddenCanvases = () => page.evaluate(() => [...document.querySelectorAll('#chartContainer canvas')]
  .filter((c) => !c.getClientRects().length)
  .map((c) => ({ name: c.id || c.className, pixels: `${c.width}x${c.height}` })));

// One layer's canvas: shown or not, its pixels, and the size it should have while shown.
const layerState = (id) => page.evaluate((canvasId) => {
  const c = document.getElementById(canvasId);
  const mount = document.getElementById('zoltChartMount');
  if (!c || !mount) return null;
  const ratio = window.devicePixelRatio || 1;
  return {
    shown: c.getClientRects().length > 0,
    pixels: `${c.width}x${c.height}`,
    plot: `${Math.round(Math.floor(mount.clientWidth) * ratio)}x${Math.round(Math.floor(mount.clientHeight) * ratio)}`,
  };
}, id);

async function chooseIndicator(key) {
  if (!(await page.isVisible('#chartIndDropdown'))) await page.click('#btnToolIndicators');
  await page.click(`#chartIndMenuList .chart-ind-option[data-key="${key}"]`);
}

before(async () => {
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0' } });
  ({ browser, page, bootQuiet } = await openPage(host, '/index.html'));
  await signIn({ page, bootQuiet }, MT5);
  await waitFor('live bars', () => page.evaluate(() => window.ZOLT.chart.getSource() === 'live' && window.ZOLT.chart.getCandles().length > 50), 20000);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('signed in with every layer off, no hidden canvas over the chart holds pixels', async () => {
  // The layers create their canvases as the chart comes up; wait for the two this file switches.
  await waitFor('the layers\' canvases', () => page.evaluate(() =>
    !!document.getElementById('chartIndicatorLayer') && !!document.getElementById('chartSessionLayer')), 15000);
  const hidden = await waitFor('every hidden canvas without pixels', async () => {
    const list = await hiddenCanvases();
    return list.length && list.every((c) => c.pixels === '0x0') ? list : null;
  }, 10000).catch(async () => hiddenCanvases());
  assert.ok(hidden.length >= 2, JSON.stringify(hidden));
  assert.deepEqual(hidden.filter((c) => c.pixels !== '0x0'), [], 'hidden canvases holding pixels');
});

test('a layer switched on is sized to the plot and draws; switched off, it lets its pixels go', async () => {
  for (const [key, canvasId] of [['SMC', 'chartIndicatorLayer'], ['SESSION', 'chartSessionLayer']]) {
    assert.deepEqual(await layerState(canvasId).then((s) => [s.shown, s.pixels]), [false, '0x0'], `${key} off at start`);
    await chooseIndicator(key);
    const on = await waitFor(`${key} shown and sized`, async () => {
      const s = await layerState(canvasId);
      return s && s.shown && s.pixels === s.plot ? s : null;
    }, 10000).catch(() => layerState(canvasId));
    assert.equal(on.shown, true, `${key} on: ${JSON.stringify(on)}`);
    assert.equal(on.pixels, on.plot, `${key} on: sized to the plot`);
    const inked = await waitFor(`${key} drawn`, () => page.evaluate((id) => {
      const c = document.getElementById(id);
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 3; i < data.length; i += 4) if (data[i]) n++;
      return n;
    }, canvasId), 10000);
    assert.ok(inked > 0, `${key} drew on its canvas`);
    await chooseIndicator(key);
    const off = await waitFor(`${key} hidden without pixels`, async () => {
      const s = await layerState(canvasId);
      return s && !s.shown && s.pixels === '0x0' ? s : null;
    }, 10000).catch(() => layerState(canvasId));
    assert.deepEqual([off.shown, off.pixels], [false, '0x0'], `${key} off again`);
  }
});
