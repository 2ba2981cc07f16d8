// The chart's right-click menu and display layouts in Chromium against the real core and the
// stand-in bridge, driven with the real mouse and keyboard: a right-click on the plot opens the
// menu and one on the toolbar or a float does not; the right button's own release over an item
// right after opening chooses nothing; a toggle flips its module; applying a built-in layout from
// the layouts menu rewrites the floats record and switches the structure layer without reloading
// the page (and sets the position lines to the layout's record, colours included); a layout saved
// as "__proto__" through the dialog is an ordinary name that survives a reload and can be applied
// and deleted; a capture without a stored floats record takes the elements at the standard sizes;
// a layout saved over a built-in and deleted leaves it away until the next start.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, waitFor, signIn } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server, with the clock frozen so the bars stay put.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);
// Tall enough that the whole menu fits with room above it for the shifted-menu case.
const VIEWPORT = { width: 1440, height: 1200 };

let host, browser, page, ctx, consoleErrors;

const menuOpen = () => page.evaluate(() => !!document.getElementById('chartCtxMenu'));
const menuLabels = () => page.$$eval('#chartCtxMenu .chart-ctx-item .chart-ctx-label', (l) => l.map((e) => e.textContent));
const live = () => page.evaluate(() => window.ZOLT.chart.getSource() === 'live' && !window.ZOLT.chart.isLoadBusy());

// A point of the plot where a right-click lands on the chart itself, not on a float or a board.
async function plotPoint(yFrac = 0.55) {
  const p = await page.evaluate((fy) => {
    const box = document.getElementById('zoltChartMount').getBoundingClientRect();
    const L = window.ZOLT.ctxMenuLogic;
    for (const fx of [0.45, 0.35, 0.55, 0.25, 0.65]) {
      const x = Math.round(box.left + box.width * fx), y = Math.round(box.top + box.height * fy);
      const t = document.elementFromPoint(x, y);
      if (t && L.opensOn((sel) => !!t.closest(sel))) return { x, y };
    }
    return null;
  }, yFrac);
  assert.ok(p, 'a free point on the plot');
  return p;
}

async function rightClick(x, y) {
  await page.mouse.move(x, y);
  await page.mouse.down({ button: 'right' });
  await page.mouse.up({ button: 'right' });
}

async function closeMenu() {
  await page.keyboard.press('Escape');
  await waitFor('the menu closed', async () => !(await menuOpen()), 3000);
}

async function clickItem(label) {
  const item = page.locator('#chartCtxMenu .chart-ctx-item', { has: page.locator('.chart-ctx-label', { hasText: label }) }).first();
  await page.waitForTimeout(320);               // past the opening's release window
  await item.click();
}

async function openMenuOnPlot() {
  const p = await plotPoint();
  await rightClick(p.x, p.y);
  await waitFor('the menu', menuOpen, 3000);
  return p;
}

before(async () => {
  const trace = path.join(fs.mkdtempSync('/tmp/zolt-chart-menu-'), 'bridge-trace.jsonl');
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: trace } });
  ctx = await openPage(host, '/index.html', { viewport: VIEWPORT });
  ({ browser, page, consoleErrors } = ctx);
  await signIn(ctx, MT5);
  await waitFor('a live chart', live, 20000);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('a right-click on the plot opens the chart menu; on the toolbar, the dock or a float it does not', async () => {
  const p = await plotPoint(0.2);
  await rightClick(p.x, p.y);
  await waitFor('the menu', menuOpen, 3000);
  const labels = await menuLabels();
  for (const l of ['刷新 K 线', '跳至当前K线', '切换周期', '隐藏/显示 左上角图标', '背景网格线', '图表设置']) assert.ok(labels.includes(l), `entry ${l}`);
  const at = await page.$eval('#chartCtxMenu', (m) => ({ left: parseFloat(m.style.left), top: parseFloat(m.style.top) }));
  assert.deepEqual(at, { left: p.x, top: p.y }, 'opened at the pointer');
  await closeMenu();

  // A float when the floats are on this page, the navigation dock's frame, and the toolbar's. (The
  // quote board lets the pointer through to the plot, so a right-click there is one on the plot.)
  const others = await page.evaluate(() => {
    const visible = (el) => { if (!el) return false; const r = el.getBoundingClientRect(); return r.width > 4 && r.height > 4 && getComputedStyle(el).visibility !== 'hidden'; };
    const centre = (el) => { const r = el.getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }; };
    const edge = (el) => { const r = el.getBoundingClientRect(); return { x: Math.round(r.left + 1), y: Math.round(r.top + r.height / 2) }; };
    const floats = [...document.querySelectorAll('#chartContainer .chart-float, #chartContainer [id$="Float"]')].filter(visible);
    return {
      toolbar: edge(document.getElementById('chartToolbar')),
      button: centre(document.getElementById('btnToolIndicators')),
      dock: edge(document.getElementById('chartNavDock')),
      float: floats.length ? { id: floats[0].id, ...centre(floats[0]) } : null,
    };
  });
  const targets = [['the toolbar', others.toolbar], ['a toolbar button', others.button], ['the navigation dock', others.dock],
    [`the float ${others.float && others.float.id}`, others.float]];
  let tried = 0;
  for (const [name, pt] of targets) {
    if (!pt) continue;
    tried += 1;
    await rightClick(pt.x, pt.y);
    await page.waitForTimeout(150);
    assert.equal(await menuOpen(), false, `no chart menu on ${name}`);
  }
  assert.ok(tried >= 3, 'the toolbar and the chart\'s children were tried');
});

test('the right button\'s release over an item right after opening chooses nothing; a click later does', async () => {
  // Measure the menu once, then open it near the right and bottom edges, so that it is moved left
  // and up under the pointer, which then rests on the first item.
  await openMenuOnPlot();
  const m = await page.evaluate(() => {
    const menu = document.getElementById('chartCtxMenu').getBoundingClientRect();
    const first = document.querySelector('#chartCtxMenu .chart-ctx-item').getBoundingClientRect();
    return { w: menu.width, h: menu.height, offset: first.top - menu.top, itemH: first.height };
  });
  await closeMenu();
  const x = Math.round(VIEWPORT.width - 8 - m.w + 24);
  const y = Math.round(VIEWPORT.height - 8 - m.h + m.offset + m.itemH / 2);
  const inPlot = await page.evaluate(([xx, yy]) => {
    const t = document.elementFromPoint(xx, yy);
    return !!t && window.ZOLT.ctxMenuLogic.opensOn((sel) => !!t.closest(sel));
  }, [x, y]);
  assert.ok(inPlot, `the point ${x},${y} lies on the plot`);
  await page.evaluate(() => {
    window.__rightTimes = [];
    for (const type of ['pointerdown', 'pointerup']) window.addEventListener(type, (e) => { if (e.button === 2) window.__rightTimes.push(performance.now()); }, true);
  });

  // A loaded machine may space the press and release past the window: then the case is retried.
  let judged = false;
  for (let round = 0; round < 3 && !judged; round++) {
    await page.evaluate(() => { window.__rightTimes = []; });
    await page.mouse.move(x, y);
    await page.mouse.down({ button: 'right' });
    await page.mouse.up({ button: 'right' });
    await page.waitForTimeout(150);
    const times = await page.evaluate(() => window.__rightTimes);
    if (times.length === 2 && times[1] - times[0] < 200) {
      judged = true;
      assert.equal(await menuOpen(), true, 'the release chose nothing: the menu is still open');
      const under = await page.evaluate(([xx, yy]) => document.elementFromPoint(xx, yy)?.closest('.chart-ctx-item')?.dataset.id || null, [x, y]);
      assert.equal(under, 'reload', 'the pointer rests on the first item');
    }
    if (!judged && await menuOpen()) await closeMenu();
  }
  assert.ok(judged, 'press and release came close enough together to judge');

  // Past the window a click on the same item is a choice: it reloads and closes the menu.
  await page.waitForTimeout(320);
  await page.mouse.click(x, y);
  await waitFor('the menu closed by the choice', async () => !(await menuOpen()), 3000);
  await waitFor('the reloaded chart', live, 20000);
});

test('a click on a toggle flips its module, and the menu shows the new state next time', async () => {
  // The toolbar switch is this menu's own.
  await openMenuOnPlot();
  await clickItem('隐藏/显示 左上角图标');
  assert.equal(await menuOpen(), false, 'a toggle closes the menu');
  assert.deepEqual(await page.evaluate(() => [document.getElementById('chartToolbar').classList.contains('is-chrome-hidden'),
    localStorage.getItem('zolt:chartToolbarVisible')]), [true, '0']);
  await openMenuOnPlot();
  const checked = await page.$eval('#chartCtxMenu .chart-ctx-item[data-id="toolbar"]', (e) => e.classList.contains('is-checked'));
  assert.equal(checked, false, 'shown unchecked while hidden');
  await clickItem('隐藏/显示 左上角图标');
  assert.equal(await page.$eval('#chartToolbar', (e) => e.classList.contains('is-chrome-hidden')), false);

  // Position lines, a neighbour's module.
  const before = await page.evaluate(() => window.ZOLT.positionLines.isEnabled());
  await openMenuOnPlot();
  await clickItem('持仓虚线');
  assert.equal(await page.evaluate(() => window.ZOLT.positionLines.isEnabled()), !before);
  await openMenuOnPlot();
  await clickItem('持仓虚线');
  assert.equal(await page.evaluate(() => window.ZOLT.positionLines.isEnabled()), before);

  // A fly-out moves to the body, beside its entry; closing the menu removes it.
  await openMenuOnPlot();
  await page.waitForTimeout(320);
  await page.locator('#chartCtxMenu .chart-ctx-item[data-id="tf"]').click();
  const panel = await page.evaluate(() => {
    const p = document.querySelector('body > .chart-ctx-panel');
    const e = document.querySelector('#chartCtxMenu .chart-ctx-item[data-id="tf"]').getBoundingClientRect();
    if (!p) return null;
    const r = p.getBoundingClientRect();
    return { z: p.style.zIndex, besideRight: Math.abs(r.left - (e.right + 6)) < 1 || Math.abs(r.right - (e.left - 6)) < 1, items: p.querySelectorAll('.chart-ctx-item').length };
  });
  assert.deepEqual(panel, { z: '6010', besideRight: true, items: 8 });
  await closeMenu();
  assert.equal(await page.evaluate(() => document.querySelectorAll('.chart-ctx-panel').length), 0, 'no panel left in the body');
});

const OVERLAYS_KEY = 'zolt_chart_overlays_v6';

test('applying SMC_Style from the layouts menu rewrites the floats and switches SMC on, without a reload', async () => {
  await page.evaluate(() => {
    window.__stillHere = 'same page';
    window.ZOLT.chartIndicators.setSmc(false);
    window.ZOLT.chartIndicators.setSd(true);
    window.ZOLT.positionLines.setBuyColor('#123456');
    window.ZOLT.positionLines.setSellColor('#abcdef');
    window.ZOLT.positionLines.setShowLabel(false);
    window.ZOLT.chart.setQuoteBoardVisible(true);
    localStorage.setItem('zolt_chart_overlays_v6', JSON.stringify({ version: 6, priceVisible: false, bigPnlVisible: true, countdown: { left: '40px', top: '50px' } }));
  });
  await page.click('#btnChartLayouts');
  await waitFor('the layouts menu', () => page.evaluate(() => !document.getElementById('chartLayoutsMenu').hidden), 3000);
  const names = await page.$$eval('#chartLayoutsMenu .chart-layout-name', (l) => l.map((e) => e.textContent));
  assert.deepEqual(names.slice(0, 3), ['PinBar_Style', 'SD_Style', 'SMC_Style'], 'built-ins first, by name');
  await page.locator('#chartLayoutsMenu .chart-layout-row', { has: page.locator('.chart-layout-name', { hasText: 'SMC_Style' }) }).click();

  const after = await page.evaluate((key) => ({
    stillHere: window.__stillHere,
    overlays: JSON.parse(localStorage.getItem(key)),
    smc: window.ZOLT.chartIndicators.isSmcOn(), sd: window.ZOLT.chartIndicators.isSdOn(),
    board: localStorage.getItem('zolt:chartQuoteBoardVisible'),
    boardHidden: document.getElementById('chartQuote').classList.contains('is-quote-hidden'),
    lines: JSON.parse(localStorage.getItem('zolt_position_lines_v1')),
    linesOn: window.ZOLT.positionLines.isEnabled(), buy: window.ZOLT.positionLines.getBuyColor(),
    sell: window.ZOLT.positionLines.getSellColor(), label: window.ZOLT.positionLines.isShowLabel(),
    sessions: JSON.parse(localStorage.getItem('zolt_chart_sessions_v1')),
    active: window.ZOLT.layouts.getActiveId(),
    button: document.getElementById('btnChartLayouts').classList.contains('active'),
    menuClosed: document.getElementById('chartLayoutsMenu').hidden,
    bigPnl: window.ZOLT.overlays && window.ZOLT.overlays.isBigPnlVisible ? window.ZOLT.overlays.isBigPnlVisible() : null,
  }), OVERLAYS_KEY);
  assert.equal(after.stillHere, 'same page', 'no page reload');
  assert.deepEqual(after.overlays, {
    version: 6, priceVisible: true, countdownVisible: true, pnlVisible: true, rangeVisible: true,
    priceFontSize: 180, rangeZoom: 1.5, countdown: null, pnl: null, range: null, price: null,
  });
  assert.deepEqual([after.smc, after.sd], [true, false], 'the structure layers follow the layout');
  assert.deepEqual([after.board, after.boardHidden], ['0', true], 'the quote board is hidden');
  const { enabled, buyColor, sellColor, showLabel } = after.lines;
  assert.deepEqual({ enabled, buyColor, sellColor, showLabel }, { enabled: true, buyColor: '#26a69a', sellColor: '#ffb300', showLabel: true },
    'zolt_position_lines_v1 = {enabled, buyColor "#26a69a", sellColor "#ffb300", showLabel true}');
  assert.deepEqual([after.linesOn, after.buy, after.sell, after.label], [true, '#26a69a', '#ffb300', true], 'the position lines are set from the written values');
  assert.deepEqual(after.sessions, { enabled: true, showLabels: true, showDividers: true });
  assert.deepEqual([after.active, after.button, after.menuClosed], ['SMC_Style', true, true]);
  if (after.bigPnl !== null) assert.equal(after.bigPnl, false, 'the big P/L float is hidden by the layout');
});

test('a layout saved as "__proto__" through the dialog survives a reload and can be applied and deleted', async () => {
  await page.click('#btnChartLayouts');
  await page.click('#chartLayoutsMenu .chart-layout-save');
  await waitFor('the save dialog', () => page.evaluate(() => !document.getElementById('layoutSaveModal').hidden), 3000);
  const first = await page.inputValue('#layoutSaveName');
  assert.match(first, /^Custom_\d{8}$/, 'prefilled with the date');
  // An empty name is refused and marked.
  await page.fill('#layoutSaveName', '');
  await page.click('#layoutSaveModal [data-layout-confirm]');
  assert.equal(await page.$eval('#layoutSaveName', (e) => e.classList.contains('is-error')), true);
  assert.equal(await page.evaluate(() => !document.getElementById('layoutSaveModal').hidden), true, 'still open');
  await page.focus('#layoutSaveName');
  await page.keyboard.type('__proto__');
  await page.keyboard.press('Enter');              // on to the description
  assert.equal(await page.evaluate(() => document.activeElement.id), 'layoutSaveDesc');
  await page.keyboard.type('<b>mine</b>');
  await page.keyboard.press('Enter');              // saves
  await waitFor('the dialog closed', () => page.evaluate(() => document.getElementById('layoutSaveModal').hidden), 3000);
  const saved = await page.evaluate(() => ({
    ids: window.ZOLT.layouts.list().map((l) => [l.id, l.builtin]),
    active: window.ZOLT.layouts.getActiveId(),
    polluted: ({}).smc !== undefined || ({}).overlays !== undefined,
  }));
  assert.deepEqual(saved.ids.slice(-1), [['__proto__', false]]);
  assert.deepEqual([saved.active, saved.polluted], ['__proto__', false]);

  // Another layout becomes active, then the page reloads.
  await page.evaluate(() => window.ZOLT.layouts.apply('SD_Style'));
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
  await waitFor('a live chart after the reload', live, 20000);
  await page.click('#btnChartLayouts');
  const row = page.locator('#chartLayoutsMenu .chart-layout-row', { has: page.locator('.chart-layout-name', { hasText: '__proto__' }) });
  assert.equal(await row.count(), 1, 'still listed');
  assert.equal(await row.getAttribute('title'), '<b>mine</b>', 'the description kept as text');
  assert.equal(await page.$$eval('#chartLayoutsMenu b', (l) => l.length), 0, 'no markup from the description');
  await row.locator('.chart-layout-name').click();
  assert.deepEqual(await page.evaluate(() => [window.ZOLT.layouts.getActiveId(), window.ZOLT.chartIndicators.isSdOn()]), ['__proto__', false]);

  await page.click('#btnChartLayouts');
  await row.locator('.chart-layout-del').click();
  assert.deepEqual(await page.evaluate(() => [window.ZOLT.layouts.list().some((l) => l.id === '__proto__'), window.ZOLT.layouts.getActiveId()]), [false, null]);
  assert.equal(await row.count(), 0, 'gone from the menu');
  assert.deepEqual(consoleErrors.filter((e) => /ctx-menu|layouts|chart-skin/.test(e)), []);
});

// Saves the present display through the layouts menu's dialog under a name.
async function saveThroughDialog(name) {
  if (await page.evaluate(() => document.getElementById('chartLayoutsMenu').hidden)) await page.click('#btnChartLayouts');
  await page.click('#chartLayoutsMenu .chart-layout-save');
  await waitFor('the save dialog', () => page.evaluate(() => !document.getElementById('layoutSaveModal').hidden), 3000);
  await page.fill('#layoutSaveName', name);
  await page.focus('#layoutSaveName');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  await waitFor('the dialog closed', () => page.evaluate(() => document.getElementById('layoutSaveModal').hidden), 3000);
}

const storedLayout = (id) => page.evaluate((i) => JSON.parse(localStorage.getItem('zolt_chart_layouts_v1')).presets[i] || null, id);

test('a capture without a stored floats record reads the elements, with font size 180 and range zoom 1.5', async () => {
  // The floats show a record of their own (big price hidden, small sizes), then the stored record goes.
  await page.evaluate((key) => {
    localStorage.setItem(key, JSON.stringify({ version: 6, priceVisible: false, rangeVisible: true, priceFontSize: 72, rangeZoom: 1 }));
    window.ZOLT.overlays.reloadFromStorage();
    localStorage.removeItem(key);
  }, OVERLAYS_KEY);
  await saveThroughDialog('NoStoredFloats');
  const saved = await storedLayout('NoStoredFloats');
  assert.ok(saved, 'stored under its name');
  assert.deepEqual([saved.overlays.priceFontSize, saved.overlays.rangeZoom], [180, 1.5]);
  assert.deepEqual([saved.overlays.version, saved.overlays.priceVisible, saved.overlays.rangeVisible], [6, false, true], 'visibility as the elements show it');

  // With a stored record, the capture is that record as stored.
  await page.evaluate((key) => localStorage.setItem(key, JSON.stringify({ version: 6, priceVisible: true, priceFontSize: 96, rangeZoom: 1.2 })), OVERLAYS_KEY);
  await saveThroughDialog('StoredFloats');
  const kept = await storedLayout('StoredFloats');
  assert.deepEqual([kept.overlays.priceVisible, kept.overlays.priceFontSize, kept.overlays.rangeZoom], [true, 96, 1.2]);
  for (const id of ['NoStoredFloats', 'StoredFloats']) await page.evaluate((i) => window.ZOLT.layouts.delete(i), id);
});

test('saving a layout named "SMC_Style" replaces the built-in; after deleting it, the built-in is written back at the next start', async () => {
  const rows = () => page.$$eval('#chartLayoutsMenu .chart-layout-row:not(.chart-layout-save)', (l) => l.map((r) => r.querySelector('.chart-layout-kind').textContent + r.querySelector('.chart-layout-name').textContent));
  await saveThroughDialog('SMC_Style');
  await page.click('#btnChartLayouts');
  await waitFor('the layouts menu', () => page.evaluate(() => !document.getElementById('chartLayoutsMenu').hidden), 3000);
  assert.ok((await rows()).includes('✎SMC_Style'), 'the saved one counts as the trader\'s');
  assert.ok(!(await rows()).includes('★SMC_Style'));
  const mine = page.locator('#chartLayoutsMenu .chart-layout-row', { has: page.locator('.chart-layout-name', { hasText: /^SMC_Style$/ }) });
  await mine.locator('.chart-layout-del').click();
  const now = await rows();
  assert.ok(!now.some((r) => r.endsWith('SMC_Style')), `not listed again at once: ${now.join(', ')}`);
  assert.equal(await page.evaluate(() => window.ZOLT.layouts.list().some((l) => l.id === 'SMC_Style')), false);
  assert.equal(await storedLayout('SMC_Style'), null, 'gone from the store');

  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
  await waitFor('a live chart after the reload', live, 20000);
  await page.click('#btnChartLayouts');
  await waitFor('the layouts menu', () => page.evaluate(() => !document.getElementById('chartLayoutsMenu').hidden), 3000);
  assert.ok((await rows()).includes('★SMC_Style'), 'the built-in is back after the start');
  assert.equal((await storedLayout('SMC_Style')).builtin, true);
  await page.keyboard.press('Escape');
});

test('the dock: the neon skin draws the candles itself, zoom steps stop at 32, full screen comes and goes', async () => {
  await page.click('#chartNavSkin');
  await page.click('#chartSkinPop .chart-skin-option[data-skin="neon"]');
  await waitFor('a skin frame', () => page.evaluate(() => window.ZOLT.chartSkin.drawCount() > 0), 5000);
  const skinned = await page.evaluate(() => {
    const o = window.ZOLT.chart.getCandleSeries().options();
    return { id: window.ZOLT.chartSkin.getId(), stored: localStorage.getItem('zolt_chart_skin'), up: o.upColor, wick: o.wickVisible,
      layer: !document.getElementById('chartSkinLayer').hidden, pop: document.getElementById('chartSkinPop').hidden };
  });
  assert.deepEqual(skinned, { id: 'neon', stored: 'neon', up: 'rgba(0,0,0,0)', wick: false, layer: true, pop: true });
  // A style applied later (a preset) must not bring the library's candles back.
  await page.evaluate(() => window.ZOLT.chart.applyChartStyle({ up: '#00e676' }));
  assert.equal(await page.evaluate(() => window.ZOLT.chart.getCandleSeries().options().upColor), 'rgba(0,0,0,0)');

  // Work the dock's zoom on a chart the page leaves alone: a reload an earlier test asked for, or
  // the session's own rebuilds, re-fit the view when they land. On a loaded machine such a rebuild
  // can still come between two clicks; the steps are then taken again on the settled chart.
  const spacing = () => page.evaluate(() => window.ZOLT.chart.getChart().timeScale().options().barSpacing);
  const settled = () => waitFor('a settled chart', async () => {
    const look = () => page.evaluate(() => JSON.stringify([!window.ZOLT.chart.isLoadBusy(), window.ZOLT.chart.getCandles().length,
      window.ZOLT.chart.getChart().timeScale().getVisibleLogicalRange()]));
    const a = await look();
    await page.waitForTimeout(700);
    return a === await look() && JSON.parse(a)[0];
  }, 20000);
  let zoomed = null;
  for (let round = 0; round < 3 && !zoomed; round++) {
    await settled();
    await page.evaluate(() => window.ZOLT.chart.getChart().timeScale().applyOptions({ barSpacing: 30 }));
    await page.click('#chartNavZoomIn');
    const capped = await waitFor('zoomed in', async () => (await spacing()) !== 30, 3000).then(spacing, () => null);
    await page.click('#chartNavZoomOut');
    const out = await waitFor('zoomed out', async () => (await spacing()) !== capped, 3000).then(spacing, () => null);
    if (capped === 32 && out !== null && Math.abs(out - 25.6) < 1e-9) zoomed = { capped, out };
  }
  assert.ok(zoomed, 'zooming in from 30 stops at 32, zooming out takes a fifth off');

  await page.evaluate(() => { window.__fs = []; window.addEventListener('zolt:chart-fullscreen', (e) => window.__fs.push(e.detail.on)); });
  await page.click('#chartNavFs');
  const on = await page.evaluate(() => ({ fs: document.body.classList.contains('chart-fs'), title: document.getElementById('chartNavFs').title,
    nav: getComputedStyle(document.querySelector('.navbar')).display, events: window.__fs.slice() }));
  assert.deepEqual(on, { fs: true, title: '退出全屏', nav: 'none', events: [true] });
  await page.keyboard.press('Escape');
  assert.deepEqual(await page.evaluate(() => [document.body.classList.contains('chart-fs'), document.getElementById('chartNavFs').title, window.__fs.slice()]),
    [false, '图表全屏', [true, false]]);

  await page.click('#chartNavSkin');
  await page.click('#chartSkinPop .chart-skin-option[data-skin="classic"]');
  assert.deepEqual(await page.evaluate(() => [window.ZOLT.chart.getCandleSeries().options().upColor, document.getElementById('chartSkinLayer').hidden]), ['#00e676', true]);
});

test('the chart style dialog from the menu applies a preset and closes on Escape', async () => {
  await openMenuOnPlot();
  await clickItem('图表设置');
  await waitFor('the style dialog', () => page.evaluate(() => !document.getElementById('chartStyleModal')?.hidden), 3000);
  assert.equal(await page.textContent('#chartStyleModal .chart-style-title'), '图表设置');
  await page.click('#chartStyleModal .chart-style-preset[data-preset="paper"]');
  const st = await page.evaluate(() => ({ style: window.ZOLT.chart.getChartStyle(), bg: document.querySelector('#chartStyleModal input[data-field="bg"]').value }));
  assert.deepEqual([st.style.bg, st.style.wickUp, st.style.name, st.bg], ['#f7f3e8', '#1f6f43', '米纸', '#f7f3e8']);
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.getElementById('chartStyleModal').hidden), true);
  await page.evaluate(() => window.ZOLT.chart.resetChartStyle());
});
