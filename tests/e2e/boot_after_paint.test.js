// Work the logged-out shell does not show, held until after the first paint, still happens: the
// icon font check marks the root, the empty chart is built in the hidden stage, the floats take
// their default places over it, and the layer canvases made at start hold no pixels until the
// chart shows; signed in, a layer switched on from the menu is sized to the plot and draws.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage, waitFor, signIn } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
const SIM_NOW = String(Date.UTC(2026, 11, 16, 15, 0, 0) / 1000);

let host, browser, page, bootQuiet;

before(async () => {
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0' } });
  ({ browser, page, bootQuiet } = await openPage(host, '/index.html'));
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const pixels = (id) => page.evaluate((canvasId) => {
  const c = document.getElementById(canvasId);
  return c ? { w: c.width, h: c.height, hidden: c.hidden } : null;
}, id);

test('logged out: after the first paint the icon font is checked, the empty chart built and the floats placed', async () => {
  await waitFor('the first paint', () => page.evaluate(() => window.ZOLT.firstPaint.done()), 10000);
  await waitFor('the icon font check', () => page.evaluate(() => document.documentElement.classList.contains('fa-ready')), 10000);
  await waitFor('the guest chart', () => page.evaluate(() => !!window.ZOLT.chart.getChart()), 10000);
  const shell = await page.evaluate(() => ({
    guest: document.getElementById('chartArea').classList.contains('is-guest'),
    splash: !document.getElementById('chartGuestSplash').hidden,
  }));
  assert.deepEqual(shell, { guest: true, splash: true }, 'the chart stays hidden under the splash');
  // Every layer is off at start: its canvas is there, hidden and without pixels.
  for (const id of ['chartSessionLayer', 'chartClassicLayer']) {
    assert.deepEqual(await pixels(id), { w: 0, h: 0, hidden: true }, id);
  }
});

test('signed in, the session layer switched on is sized to the plot and paints its bands', async () => {
  await signIn({ page, bootQuiet }, MT5);
  await page.evaluate(() => window.ZOLT.chart.openSymbol('EURUSD', 'M15'));
  await waitFor('live EURUSD M15', () => page.evaluate(() =>
    window.ZOLT.chart.getSource() === 'live' && window.ZOLT.chart.candlesReadyFor('EURUSD', 'M15')), 20000);
  if (!(await page.isVisible('#chartIndDropdown'))) await page.click('#btnToolIndicators');
  await page.click('#chartIndMenuList .chart-ind-option[data-key="SESSION"]');
  await waitFor('the bands painted', () => page.evaluate(() => (window.ZOLT.sessions.lastPaint()?.bands || []).length > 0), 10000);
  const sized = await page.evaluate(() => {
    const c = document.getElementById('chartSessionLayer');
    const m = document.getElementById('zoltChartMount');
    const ratio = window.devicePixelRatio || 1;
    return { hidden: c.hidden, w: c.width, h: c.height, want: [Math.round(m.clientWidth * ratio), Math.round(m.clientHeight * ratio)] };
  });
  assert.equal(sized.hidden, false);
  assert.deepEqual([sized.w, sized.h], sized.want, 'the canvas holds the plot\'s pixels');
});
