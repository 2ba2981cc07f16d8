// The structure layer in Chromium against the stand-in bridge: SMC, ICT and supply-demand switched
// on from the chart toolbar's indicator menu draw their boxes and labels over live XAUUSD bars; a
// fair value gap that later bars filled is never drawn though its box would be on screen; the
// switches survive a reload.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage, waitFor } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server, so the market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

let host, browser, page, bootQuiet;

function recordEvents() {
  const rec = (window.__rec = { ready: 0, workspace: 0 });
  window.addEventListener('zolt:workspace-ready', () => { rec.workspace += 1; });
  window.addEventListener('zolt:mt-ready', () => { rec.ready += 1; });
}

async function login() {
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
  await page.evaluate((a) => window.ZOLT.mt.seamlessLogin(a), MT5);
  await waitFor('the session and its workspace', () => page.evaluate(() => window.__rec.ready > 0 && window.__rec.workspace > 0), 20000);
  await bootQuiet(Date.now());                   // the boot rebuilds the chart and syncs once more after a login
}

async function openLive(symbol, tf) {
  await page.evaluate(([s, t]) => window.ZOLT.chart.openSymbol(s, t), [symbol, tf]);
  await waitFor(`live ${symbol} ${tf}`, () => page.evaluate(([s, t]) =>
    window.ZOLT.chart.getSource() === 'live' && window.ZOLT.chart.candlesReadyFor(s, t), [symbol, tf]), 20000);
  await waitFor('no load running', () => page.evaluate(() => !window.ZOLT.chart.isLoadBusy()), 10000);
}

// Zooms out with the mouse wheel over the plot until at least `bars` bars are in view.
async function zoomOut(bars) {
  const box = await page.locator('#zoltChartMount').boundingBox();
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.5);
  for (let i = 0; i < 40; i++) {
    const shown = await page.evaluate(() => {
      const r = window.ZOLT.chart.getChart().timeScale().getVisibleLogicalRange();
      return r ? r.to - r.from : 0;
    });
    if (shown >= bars) return;
    await page.mouse.wheel(0, 400);
    await page.waitForTimeout(50);
  }
}

async function chooseIndicator(key) {
  if (!(await page.isVisible('#chartIndDropdown'))) await page.click('#btnToolIndicators');
  await page.click(`#chartIndMenuList .chart-ind-option[data-key="${key}"]`);
}

// What the layer drew last (primitives in CSS pixels) after one more animation frame, and the
// number of painted pixels on its canvas.
const painted = () => page.evaluate(async () => {
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const c = document.getElementById('chartIndicatorLayer');
  const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let inked = 0;
  for (let i = 3; i < data.length; i += 4) if (data[i]) inked++;
  return { ops: window.ZOLT.chartIndicators.lastPaint(), inked, hidden: c.hidden };
});
const labels = (ops) => ops.filter((o) => o.op === 'label').map((o) => o.text);

before(async () => {
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0' } });
  ({ browser, page, bootQuiet } = await openPage(host, '/index.html'));
  await page.addInitScript(recordEvents);
  await page.reload({ waitUntil: 'load' });
  await login();
  await openLive('XAUUSD', 'M5');
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('SMC from the indicator menu draws its structure; a filled gap in view is not drawn', async () => {
  await zoomOut(400);
  await chooseIndicator('SMC');
  assert.equal(await page.evaluate(() => window.ZOLT.chartIndicators.isSmcOn()), true);
  assert.equal(await page.getAttribute('#chartIndMenuList .chart-ind-option[data-key="SMC"]', 'class').then((c) => /\bactive\b/.test(c)), true);
  await waitFor('SMC labels', async () => labels((await painted()).ops).some((t) => /^i?(BOS|CHoCH)$/.test(t)), 5000);
  const { ops, inked, hidden } = await painted();
  assert.equal(hidden, false);
  assert.ok(inked > 0, 'the canvas carries ink');

  // Every three-bar gap of the loaded bars, filled or not by a later bar, placed as its box would be.
  const gaps = await page.evaluate(() => {
    const c = window.ZOLT.chart;
    const bars = c.getCandles();
    const ts = c.getChart().timeScale();
    const s = c.getCandleSeries();
    const out = [];
    for (let i = 2; i < bars.length; i++) {
      const a = bars[i - 2], b = bars[i];
      let g = null;
      if (a.high < b.low) g = { bull: true, top: b.low, bottom: a.high };
      else if (a.low > b.high) g = { bull: false, top: a.low, bottom: b.high };
      if (!g) continue;
      let filled = false;
      for (let j = i + 1; j < bars.length && !filled; j++) filled = g.bull ? bars[j].low <= g.bottom : bars[j].high >= g.top;
      out.push({ ...g, filled, x: ts.logicalToCoordinate(i - 1), yTop: s.priceToCoordinate(g.top), yBottom: s.priceToCoordinate(g.bottom) });
    }
    return out;
  });
  const width = await page.evaluate(() => document.getElementById('zoltChartMount').clientWidth);
  const inView = (g) => g.x > 0 && g.x < width && g.yTop !== null && g.yBottom !== null;
  const boxes = ops.filter((o) => o.op === 'box' && /0\.16\)$/.test(o.fill));
  const drawn = (g) => boxes.some((b) => Math.abs(b.x1 - g.x) < 0.5 && Math.abs(b.y1 - Math.min(g.yTop, g.yBottom)) < 0.5);
  const filledInView = gaps.filter((g) => g.filled && inView(g));
  assert.ok(filledInView.length > 0, 'the bars hold a filled gap whose box would be on screen');
  assert.deepEqual(filledInView.filter(drawn), [], 'no filled gap is drawn');
  assert.ok(boxes.length > 0, 'open gaps are drawn');
  assert.ok(boxes.every((b) => gaps.some((g) => !g.filled && Math.abs(b.x1 - g.x) < 0.5)), 'every gap drawn is an open one');
});

test('ICT and supply-demand switched on from the menu draw their own labels, and all three come back after a reload', async () => {
  await chooseIndicator('ICT');
  await chooseIndicator('SD');
  assert.deepEqual(await page.evaluate(() => [window.ZOLT.chartIndicators.isIctOn(), window.ZOLT.chartIndicators.isSdOn()]), [true, true]);
  assert.equal(await page.isVisible('#chartIndDropdown'), true, 'the menu stays open for the next choice');
  const ictLabel = (t) => /^(MSS|BSL|SSL|NDOG|NWOG|Disp|BB|IFVG|BPR|VI)$/.test(t);
  const sdLabel = (t) => /^(DEM|SUP) (RBR|DBR|RBD|DBD)$/.test(t);
  await waitFor('ICT and SD labels', async () => {
    const l = labels((await painted()).ops);
    return l.some(ictLabel) && l.some(sdLabel);
  }, 5000).catch(async (e) => { throw new Error(`${e.message}; drawn: ${[...new Set(labels((await painted()).ops))].join(', ')}`); });
  const { ops } = await painted();
  assert.equal(ops.filter((o) => o.op === 'box' && o.fill === 'rgba(239, 83, 80, 0.08)').length, 1, 'one premium zone, from ICT');

  // The window's memory saves touched state within 800 ms; the reload comes after that.
  await waitFor('the window memory holds the switches', () => page.evaluate(() => Object.keys(localStorage)
    .filter((k) => k.startsWith('zolt_window_scope_v1:MT5:'))
    .some((k) => { const w = JSON.parse(localStorage.getItem(k)).byId.w4; return !!(w && w.smc && w.smc.smcOn && w.smc.ictOn && w.smc.sdOn); })), 5000);
  await page.reload({ waitUntil: 'load' });
  await login();
  await openLive('XAUUSD', 'M5');
  assert.deepEqual(await page.evaluate(() => ['isSmcOn', 'isIctOn', 'isSdOn'].map((k) => window.ZOLT.chartIndicators[k]())), [true, true, true]);
  await waitFor('labels again', async () => labels((await painted()).ops).some(sdLabel), 5000);
});
