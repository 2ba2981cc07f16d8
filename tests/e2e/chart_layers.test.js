// The session and volume-profile layers in Chromium against the stand-in bridge on a day of M15
// EURUSD bars: switched on from the indicator menu, the bands sit on the sessions' hours and are
// merged by the timeframe's step, the profile's bars stand at the right edge with the point of
// control inside the value area, both read on the canvases' pixels; the indicator list shows every
// layer that is on and switches them off by clicks.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage, waitFor, signIn } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday afternoon on the demo server (winter time everywhere), so a whole Tuesday is loaded.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 15, 0, 0) / 1000);

let host, browser, page, bootQuiet;

async function openLive(symbol, tf) {
  await page.evaluate(([s, t]) => window.ZOLT.chart.openSymbol(s, t), [symbol, tf]);
  await waitFor(`live ${symbol} ${tf}`, () => page.evaluate(([s, t]) =>
    window.ZOLT.chart.getSource() === 'live' && window.ZOLT.chart.candlesReadyFor(s, t), [symbol, tf]), 20000);
  await waitFor('no load running', () => page.evaluate(() => !window.ZOLT.chart.isLoadBusy()), 10000);
}

// Zooms out with the mouse wheel over the plot until at least `bars` bars are in view.
async function zoomOut(bars) {
  const box = await page.locator('#zoltChartMount').boundingBox();
  await page.mouse.move(box.x + box.width * 0.4, box.y + box.height * 0.5);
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
const menuActive = (key) => page.getAttribute(`#chartIndMenuList .chart-ind-option[data-key="${key}"]`, 'class')
  .then((c) => /\bactive\b/.test(c || ''));

// After two frames: the layer's paint record and the RGBA of canvas pixels at CSS points.
const paintOf = (member, canvasId, points = []) => page.evaluate(async ([m, id, pts]) => {
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const c = document.getElementById(id);
  const ratio = c.width / c.clientWidth;
  const ctx = c.getContext('2d');
  const px = pts.map(([x, y]) => Array.from(ctx.getImageData(Math.round(x * ratio), Math.round(y * ratio), 1, 1).data));
  return { paint: window.ZOLT[m].lastPaint(), hidden: c.hidden, px };
}, [member, canvasId, points]);

before(async () => {
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0' } });
  ({ browser, page, bootQuiet } = await openPage(host, '/index.html'));
  await page.setViewportSize({ width: 1500, height: 900 });
  await signIn({ page, bootQuiet }, MT5);
  await openLive('EURUSD', 'M15');
  await zoomOut(150);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('session bands from the menu: on the sessions\' hours, one per session and day on M15, inked on the canvas', async () => {
  await chooseIndicator('SESSION');
  assert.equal(await page.evaluate(() => window.ZOLT.sessions.isEnabled()), true);
  assert.equal(await menuActive('SESSION'), true);
  const cached = await page.evaluate(() => window.ZOLT.sessions.cachedBands());
  assert.equal(cached.gap, 3600, 'M15 merges within an hour');

  // Tuesday 15 December 2026 is wholly loaded: Tokyo 09-18, London 08-17, New York 08-17 in winter.
  const day = Date.UTC(2026, 11, 15) / 1000;
  const at = (h, m = 0) => day + h * 3600 + m * 60;
  const onDay = (list) => list.filter((b) => b.start >= day && b.start < day + 86400).map((b) => [b.start, b.end]);
  assert.deepEqual(onDay(cached.bands.asia), [[at(0), at(8, 45)]]);
  assert.deepEqual(onDay(cached.bands.europe), [[at(8), at(16, 45)]]);
  assert.deepEqual(onDay(cached.bands.america), [[at(13), at(21, 45)]]);

  // The painted bands: each placed on its bars (an end off screen pinned one bar beyond the edge),
  // Europe's inked, a band-free gap between New York's close and Tokyo's open.
  const coords = await page.evaluate((times) => {
    const ts = window.ZOLT.chart.getChart().timeScale();
    return times.map((t) => ts.timeToCoordinate(t));
  }, [at(8), at(16, 45), at(23)]);
  const mount = await page.evaluate(() => document.getElementById('zoltChartMount').clientHeight);
  const midY = mount / 2;
  const { paint, hidden, px } = await paintOf('sessions', 'chartSessionLayer', [[(coords[0] + coords[1]) / 2, midY], [coords[2], midY]]);
  assert.equal(hidden, false);
  const bw = await page.evaluate(() => {
    const c = window.ZOLT.chart;
    const r = c.getChart().timeScale().getVisibleLogicalRange();
    return (document.getElementById('zoltChartMount').clientWidth - c.getPlotInsets().right) / (r.to - r.from);
  });
  const tuesday = paint.bands.filter((b) => b.start >= day && b.start < day + 86400);
  assert.equal(tuesday.length, 3, 'Tuesday\'s three bands are painted');
  const x = await page.evaluate((ts) => ts.map((t) => window.ZOLT.chart.getChart().timeScale().timeToCoordinate(t)), tuesday.flatMap((b) => [b.start, b.end]));
  tuesday.forEach((b, i) => {
    const x0 = x[2 * i], x1 = x[2 * i + 1];
    assert.ok(Math.abs(b.left - (x0 < 0 ? -bw : x0)) < 0.5, `${b.session} starts at its first bar: ${b.left} vs ${x0}`);
    assert.ok(Math.abs(b.left + b.width - (x1 + bw)) < 0.5, `${b.session} runs one bar past its last`);
  });
  assert.ok(coords[0] > 0 && coords[2] > coords[1], 'Europe and the evening gap are in view');
  assert.ok(px[0][3] > 0, 'the band is inked');
  assert.equal(px[1][3], 0, 'no band between the sessions');
  assert.ok(paint.labels.some((l) => l.session === 'asia' && l.text === '亚盘'));
  assert.ok(paint.dividers.length >= paint.bands.filter((b) => b.left >= 0).length);
});

test('the volume profile from the menu: bars at the right edge, the POC amber inside the value area', async () => {
  await chooseIndicator('VPROF');
  assert.equal(await page.evaluate(() => window.ZOLT.volumeProfile.isEnabled()), true);
  assert.equal(await menuActive('VPROF'), true);
  let { paint } = await paintOf('volumeProfile', 'chartVolumeProfileLayer');
  assert.equal(paint.bins.length, 48);
  assert.ok(paint.poc && paint.va, 'POC and value area drawn');
  assert.ok(paint.va.loIdx <= paint.poc.idx && paint.poc.idx <= paint.va.hiIdx);
  for (const b of paint.bins) assert.ok(Math.abs(b.x + b.w - paint.rightEdge) < 0.01, 'every bar ends at the right edge');
  const poc = paint.bins.find((b) => b.idx === paint.poc.idx);
  const widest = Math.max(...paint.bins.map((b) => b.w));
  assert.equal(poc.w, widest, 'the POC is the widest bar');
  const out = paint.bins.find((b) => b.idx > paint.va.hiIdx || b.idx < paint.va.loIdx);
  const points = [[poc.x + poc.w - 2, poc.y + poc.h / 2]];
  if (out) points.push([out.x + out.w / 2, out.y + out.h / 2]);
  const seen = await paintOf('volumeProfile', 'chartVolumeProfileLayer', points);
  const [r, g, bl, a] = seen.px[0];
  assert.ok(a > 100 && r > 200 && g > 150 && bl < 80, `the POC pixel is amber: ${seen.px[0]}`);
  if (out) {
    const [r2, g2, b2] = seen.px[1];
    assert.ok(Math.abs(r2 - g2) < 30 && b2 >= r2, `a bar outside the value area is grey: ${seen.px[1]}`);
  }
  // Panning by a drag moves the window of bars: the profile follows the new range.
  const box = await page.locator('#zoltChartMount').boundingBox();
  await page.mouse.move(box.x + box.width * 0.3, box.y + box.height * 0.5);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.7, box.y + box.height * 0.5, { steps: 8 });
  await page.mouse.up();
  ({ paint } = await paintOf('volumeProfile', 'chartVolumeProfileLayer'));
  assert.equal(paint.bins.length, 48);
});

test('the indicator list shows every layer that is on and switches each off by its row', async () => {
  await chooseIndicator('KTS');
  await chooseIndicator('SMC');
  const extra = await page.evaluate(() => {
    const on = [];
    if (window.ZOLT.signals && window.ZOLT.signals.setPinbar) { window.ZOLT.signals.setPinbar(true); on.push('PIN Bar 针形反转'); }
    if (window.ZOLT.vipPatterns && window.ZOLT.vipPatterns.set) { window.ZOLT.vipPatterns.set('BBI', true); on.push('BBI 多空'); }
    window.ZOLT.classicIndicators.set('VOL', true);
    return on;
  });
  await page.keyboard.press('Escape');
  await page.evaluate(() => window.ZOLT.indList.open());
  const read = () => page.evaluate(() => {
    const o = document.getElementById('indListOverlay');
    const rows = (kind) => [...o.querySelectorAll(`.ind-list-row[data-kind="${kind}"] .ind-list-name`)].map((n) => n.textContent);
    return { shown: !o.hidden, modules: rows('module'), classic: rows('single'), count: o.querySelector('.ind-list-count').textContent };
  });
  let list = await read();
  assert.equal(list.shown, true);
  const wanted = ['SMC', 'Volume Profile 量分布', '动能跟踪止损 KTS', '亚欧美盘时段', ...extra];
  assert.deepEqual(list.modules, wanted, 'in the menu\'s order');
  assert.deepEqual(list.classic, ['成交量']);
  assert.equal(list.count, `经典 1 · 模块 ${wanted.length}`);

  const offBy = async (text) => {
    const row = page.locator('#indListOverlay .ind-list-row[data-kind="module"]', { hasText: text });
    await row.locator('[data-act="module-off"]').click();
  };
  for (const text of wanted) await offBy(text);
  list = await read();
  assert.deepEqual(list.modules, []);
  assert.equal(list.count, '经典 1 · 模块 0');
  const state = await page.evaluate(() => ({
    smc: window.ZOLT.chartIndicators.isSmcOn(), vprof: window.ZOLT.volumeProfile.isEnabled(),
    kts: window.ZOLT.kineticStop.isEnabled(), sessions: window.ZOLT.sessions.isEnabled(),
    pin: window.ZOLT.signals ? !!window.ZOLT.signals.isPinbarOn() : false,
    bbi: window.ZOLT.vipPatterns ? !!window.ZOLT.vipPatterns.isOn('BBI') : false,
    canvases: ['chartSessionLayer', 'chartVolumeProfileLayer', 'chartKineticStopLayer'].map((id) => document.getElementById(id).hidden),
  }));
  assert.deepEqual(state, { smc: false, vprof: false, kts: false, sessions: false, pin: false, bbi: false, canvases: [true, true, true] });
  for (const key of ['SESSION', 'VPROF', 'KTS', 'SMC']) assert.equal(await menuActive(key), false, key);

  // The single key's ✕ switches it off; then the list says nothing is loaded; "完成" closes it.
  await page.locator('#indListOverlay .ind-list-row[data-kind="single"] [data-act="delete"]').click();
  assert.equal(await page.evaluate(() => window.ZOLT.classicIndicators.getActive().VOL), false);
  assert.equal(await page.textContent('#indListOverlay .ind-list-body'), '当前窗口未加载任何指标');
  await page.click('#indListOverlay .ind-list-done');
  assert.equal(await page.isHidden('#indListOverlay'), true);
});

test('the indicator list hides and shows a classic instance by its eye and drags by its header', async () => {
  await page.evaluate(() => window.ZOLT.indList.open());
  const before = await page.evaluate(() => window.ZOLT.classicIndicators.getInstances().length);
  // A new MA instance through its dialog, as the menu entry does.
  await page.evaluate(() => window.ZOLT.indList.close());
  await page.evaluate(() => window.ZOLT.classicIndicators.openSettings('MA'));
  await page.locator('#indParamsOverlay [data-act="apply"]').first().click();
  const insts = await page.evaluate(() => window.ZOLT.classicIndicators.getInstances());
  assert.equal(insts.length, before + 1);
  const id = insts[insts.length - 1].id;
  await page.evaluate(() => window.ZOLT.indList.open());
  const row = page.locator(`#indListOverlay .ind-list-row[data-inst="${id}"]`);
  assert.match(await row.locator('.ind-list-name').textContent(), /^MA 均线 #\d+$/);
  assert.match(await row.locator('.ind-list-sum').textContent(), /^\d+ \/ \d+ \/ \d+$/);
  await row.locator('[data-act="eye"]').click();
  const hiddenInst = await page.evaluate((i) => window.ZOLT.classicIndicators.getInstances().find((x) => x.id === i), id);
  assert.equal(hiddenInst.on, false, 'hidden but kept');
  assert.equal(await row.locator('[data-act="eye"]').textContent(), '○');
  await row.locator('[data-act="eye"]').click();
  assert.equal(await page.evaluate((i) => window.ZOLT.classicIndicators.getInstances().find((x) => x.id === i).on, id), true);

  const head = await page.locator('#indListOverlay .ind-list-head').boundingBox();
  await page.mouse.move(head.x + 40, head.y + head.height / 2);
  await page.mouse.down();
  await page.mouse.move(head.x - 4000, head.y - 4000, { steps: 5 });
  await page.mouse.up();
  const card = await page.locator('#indListOverlay .ind-list-card').boundingBox();
  assert.ok(Math.abs(card.x - 8) < 1 && Math.abs(card.y - 8) < 1, `kept 8 px inside the window: ${card.x},${card.y}`);
  await page.keyboard.press('Escape');
  assert.equal(await page.isHidden('#indListOverlay'), true);
});
