// The expert-advisor management window, the chart cards and the strategies' drawing layer in
// Chromium, signed in to the stand-in bridge and driven by clicks and drags: the rail's list opens
// the window, its header drags it, a start from it puts a card on the chart; the card drags and
// keeps its place, the toolbar button hides and shows the cards, the profit opens the parameter
// float near the click and its grip resizes it, the close button stops the plug-in; a zone drawn
// from before the loaded bars paints a band across the plot and clearing it hides the canvas.
// The runtime is a stand-in installed in the page (starting and stopping only flip its states),
// so these views are tested on their own against the real plug-in registry.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage, waitFor, signIn } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server, so the market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

let host, browser, page;
let ID = null;   // the plug-in these tests drive: the last of the rail's list
const cardOf = () => `#chartEaWidgetsLayer .ea-chart-card[data-ea-id="${ID}"]`;
const alerts = [];

// A runtime stand-in: states per registry record, start and stop tell the window events.
function installRuntime() {
  const states = new Map();
  const state = (id) => {
    if (!states.has(id)) states.set(id, { eaId: id, status: 'idle', ctx: {}, inputs: {} });
    return states.get(id);
  };
  const tell = (name, detail) => window.dispatchEvent(new CustomEvent(name, { detail }));
  window.__eaCalls = [];
  window.ZOLT.ea = {
    getAllStates: () => window.ZOLT.eaRegistry.getAll().map((r) => ({ ...state(r.id) })),
    refresh: async () => { window.__eaCalls.push('refresh'); await window.ZOLT.eaRegistry.refresh(); return []; },
    setEaInputs: (id, inputs) => { window.__eaCalls.push(['inputs', id, inputs]); window.ZOLT.eaRegistry.setInputs(id, inputs); },
    startEa: async (id) => {
      window.__eaCalls.push(['start', id]);
      const s = state(id);
      s.status = 'running';
      tell('zolt:ea-started', { eaId: id });
      return { ...s };
    },
    stopEa: async (id, reason) => {
      window.__eaCalls.push(['stop', id, reason]);
      state(id).status = 'idle';
      tell('zolt:ea-stopped', { eaId: id, reason });
      return { ...state(id) };
    },
  };
}

before(async () => {
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0' } });
  const opened = await openPage(host, '/index.html');
  ({ browser, page } = opened);
  page.on('dialog', (d) => { alerts.push(d.message()); d.dismiss(); });
  await signIn(opened, MT5);
  await page.evaluate(() => window.localStorage.removeItem('zolt_ea_chart_widgets_detached_v1'));
  await page.evaluate(installRuntime);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const box = (sel) => page.locator(sel).boundingBox();

async function drag(sel, dx, dy) {
  const b = await box(sel);
  const x = b.x + 8;
  const y = b.y + b.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx / 2, y + dy / 2, { steps: 4 });
  await page.mouse.move(x + dx, y + dy, { steps: 4 });
  await page.mouse.up();
}

test('the rail lists the plug-ins; the window opens from it, drags by its header and starts a plug-in onto the chart', async () => {
  await page.click('#iconRail [data-rail="ea"]');
  await page.waitForSelector('#eaRailList .ea-rail-item', { timeout: 10000 });
  const railIds = await page.$$eval('#eaRailList .ea-rail-item', (items) => items.map((i) => i.dataset.eaId));
  assert.ok(railIds.length > 0);
  ID = railIds[railIds.length - 1];

  await page.click('#eaPageOpenPanel');
  await page.waitForSelector('#eaPanelWindow #eaPluginList .ea-plugin-card', { timeout: 10000 });
  assert.equal((await page.evaluate(() => window.__eaCalls))[0], 'refresh', 'opening reloads the plug-ins first');

  const before = await box('#eaPanelWindow');
  await drag('#eaPanelHead', -120, 60);
  const after = await box('#eaPanelWindow');
  assert.ok(Math.abs(after.x - (before.x - 120)) < 3 && Math.abs(after.y - (before.y + 60)) < 3, JSON.stringify({ before, after }));

  await page.click(`#eaPluginList .ea-plugin-card[data-ea-id="${ID}"]`);
  await page.waitForSelector(`#eaPluginList .ea-plugin-card.is-selected[data-ea-id="${ID}"]`);
  assert.ok((await page.textContent('#eaPanelDetail .ea-detail-desc')).endsWith(' · ID: ' + ID));
  await page.click('#eaPanelStart');
  await page.waitForSelector(cardOf(), { timeout: 5000 });
  await waitFor('the start button to read 运行中', async () => (await page.textContent('#eaPanelStart')) === '运行中');
  assert.equal(await page.isDisabled('#eaPanelStart'), true);
  assert.deepEqual(alerts, []);
  await page.click('#eaPanelClose');
  await page.click('#iconRail [data-rail="ea"]');   // back to the chart
  await page.waitForSelector('#chartEaWidgetsLayer .ea-chart-card', { state: 'visible' });
});

test('a card drags and keeps its place, the toolbar button hides and shows the cards', async () => {
  assert.match(await page.textContent(`${cardOf()} .ea-card-title`), /^Magic · \d+/);
  assert.equal(await page.getAttribute(`${cardOf()} .ea-card-status`, 'title'), '点击停止');
  const b0 = await box(cardOf());
  await drag(`${cardOf()} .ea-card-head`, 200, -40);
  const b1 = await box(cardOf());
  assert.ok(Math.abs(b1.x - b0.x - 200) < 3 && Math.abs(b1.y - b0.y + 40) < 3, JSON.stringify({ b0, b1 }));
  const saved = (await page.evaluate(() => JSON.parse(localStorage.getItem('zolt_ea_chart_widgets_v1'))))[ID];
  const layer = await box('#chartEaWidgetsLayer');
  assert.equal(parseFloat(saved.left), Math.round(b1.x - layer.x));

  await page.click('#btnOverlayZea');
  await page.waitForSelector(cardOf(), { state: 'hidden' });
  assert.equal(await page.getAttribute('#btnOverlayZea', 'aria-pressed'), 'false');
  await page.click('#btnOverlayZea');
  await page.waitForSelector(cardOf(), { state: 'visible' });
  assert.equal(await page.getAttribute('#btnOverlayZea', 'aria-pressed'), 'true');
});

test('the profit opens the parameter float near the click; its grip resizes it and the size is kept', async () => {
  const pnl = await box(`${cardOf()} .ea-card-pnl`);
  await page.mouse.click(pnl.x + 10, pnl.y + 5);
  await page.waitForSelector('#eaParamsFloat', { state: 'visible' });
  const f0 = await box('#eaParamsFloat');
  const view = page.viewportSize();
  const want = { x: Math.min(view.width - 540, Math.max(12, pnl.x + 10 - 80)), y: Math.min(view.height - 200, Math.max(12, pnl.y + 5 - 20)) };
  const keptX = Math.max(12, Math.min(want.x, view.width - f0.width - 12));
  const keptY = Math.max(12, Math.min(want.y, view.height - f0.height - 12));
  assert.ok(Math.abs(f0.x - keptX) < 2 && Math.abs(f0.y - keptY) < 2, JSON.stringify({ f0, keptX, keptY }));
  assert.equal(await page.isDisabled('#eaParamsFloat .ea-btn.is-danger'), false, 'stop enabled while running');

  const grip = await box('#eaParamsFloatResize');
  await page.mouse.move(grip.x + 5, grip.y + 5);
  await page.mouse.down();
  await page.mouse.move(grip.x + 65, grip.y + 45, { steps: 5 });
  await page.mouse.up();
  const f1 = await box('#eaParamsFloat');
  assert.ok(Math.abs(f1.width - f0.width - 60) < 3 && Math.abs(f1.height - f0.height - 40) < 3, JSON.stringify({ f0, f1 }));
  const size = await page.evaluate(() => JSON.parse(localStorage.getItem('zolt_ea_params_float_size')));
  assert.deepEqual(size, { w: Math.round(f1.width), h: Math.round(f1.height) });
  await page.click('#eaParamsFloat .ea-params-float-close');
  await page.waitForSelector('#eaParamsFloat', { state: 'hidden' });
});

test('closing a card stops its plug-in and keeps it off the chart until it starts again', async () => {
  await page.click(`${cardOf()} .ea-card-close`);
  await page.waitForSelector(cardOf(), { state: 'detached' });
  const calls = await page.evaluate(() => window.__eaCalls.filter((c) => c[0] === 'stop'));
  assert.deepEqual(calls, [['stop', ID, 0]]);
  assert.equal(await page.evaluate((id) => window.ZOLT.eaChartWidgets.attach(id), ID), false);
  await page.evaluate((id) => window.ZOLT.ea.startEa(id), ID);
  await page.waitForSelector(cardOf(), { state: 'visible' });
});

test('a zone from before the loaded bars paints a band across the plot; clearing it hides the canvas', async () => {
  const probe = await page.evaluate(() => {
    const candles = window.ZOLT.chart.getCandles();
    const last = candles[candles.length - 1];
    const mid = (last.high + last.low) / 2;
    const span = Math.max(last.high - last.low, mid * 0.0005);
    window.__draw = window.ZOLT.eaChartDraw.createChartApi('probe');
    window.__draw.setDrawing({ zones: [{ t0: candles[0].time - 86400 * 365, t1: last.time, top: mid + span, bottom: mid - span, fill: 'rgb(255, 0, 0)' }] });
    return { y: window.ZOLT.chart.getCandleSeries().priceToCoordinate(mid) };
  });
  await waitFor('the drawing layer', () => page.evaluate(() => {
    const c = document.getElementById('chartEaDrawLayer');
    return !!c && !c.hidden;
  }));
  const pixel = (x, y) => page.evaluate(([px, py]) => {
    const c = document.getElementById('chartEaDrawLayer');
    const r = window.devicePixelRatio || 1;
    return [...c.getContext('2d').getImageData(Math.round(px * r), Math.round(py * r), 1, 1).data];
  }, [x, y]);
  await waitFor('the band', async () => (await pixel(3, probe.y))[0] === 255);
  assert.deepEqual(await pixel(3, probe.y), [255, 0, 0, 255], 'the band starts at the plot\'s left edge');
  await page.evaluate(() => window.__draw.clear());
  await waitFor('the canvas to hide', () => page.evaluate(() => document.getElementById('chartEaDrawLayer').hidden));
});
