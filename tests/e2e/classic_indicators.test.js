// The classic indicators in Chromium against the real core and the stand-in bridge: RSI, MACD and
// Bollinger loaded from the manager's dialog draw on the price pane and in the lower band, an
// edited period redraws with the new value, a typed 0 is refused, each chart window keeps its own
// set across a reload, and pushes inside a forming bar rebuild at most once per 2.5 s.
// The simulated clock is frozen, so the bridge pushes nothing by itself: every push here is
// injected on the native event road the bridge's pushes take.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage, waitFor } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server, so the forex market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

let host, browser, page, consoleErrors, bootQuiet;

// Kept across reloads: registered before any page script. Records the workspace events and every
// series the chart creates, so a test can read the titles and data of what is drawn.
function instrument() {
  const rec = (window.__rec = { events: [] });
  for (const name of ['zolt:workspace-ready', 'zolt:push-quote']) {
    window.addEventListener(name, (e) => rec.events.push({ name, detail: e.detail }));
  }
  window.__series = new Map();       // series -> the chart object it belongs to
  const wrap = (chart) => {
    if (!chart || chart.__wrapped) return;
    chart.__wrapped = true;
    for (const m of ['addLineSeries', 'addHistogramSeries', 'addAreaSeries', 'addBaselineSeries']) {
      const orig = chart[m].bind(chart);
      chart[m] = (...a) => { const s = orig(...a); window.__series.set(s, chart); return s; };
    }
    const remove = chart.removeSeries.bind(chart);
    chart.removeSeries = (s) => { window.__series.delete(s); return remove(s); };
  };
  // Each chart is wrapped as it is made, before anything draws on it: the library's global is
  // caught as it is set, and handed out as a copy whose createChart wraps.
  let lib;
  Object.defineProperty(window, 'LightweightCharts', {
    configurable: true,
    get: () => lib,
    set: (v) => {
      lib = { ...v };
      lib.createChart = (...a) => { const chart = v.createChart(...a); wrap(chart); return chart; };
    },
  });
  // Every toast shown (the chart's own load toasts may follow a refusal at once).
  window.__toasts = [];
  document.addEventListener('DOMContentLoaded', () => {
    const el = document.getElementById('chartToast');
    new MutationObserver(() => { if (!el.hidden) window.__toasts.push(el.textContent); })
      .observe(el, { childList: true, characterData: true, subtree: true, attributes: true });
  });
  // The series of the chart shown now (a recreated chart leaves its old series behind).
  window.liveSeries = () => {
    const chart = window.ZOLT.chart.getChart();
    return [...window.__series].filter(([, c]) => c === chart).map(([s]) => s);
  };
}

const events = (name) => page.evaluate((n) => window.__rec.events.filter((e) => e.name === n), name);
const liveFor = (symbol, tf) => page.evaluate(([s, t]) => window.ZOLT.chart.getSource() === 'live' && window.ZOLT.chart.candlesReadyFor(s, t), [symbol, tf]);

// The drawn series of the chart: title, price scale and last value.
const drawn = () => page.evaluate(() => window.liveSeries().map((s) => {
  const o = s.options();
  const data = s.data();
  const last = data.length ? data[data.length - 1] : null;
  return { title: o.title, scale: o.priceScaleId || 'right', n: data.length, last: last && 'value' in last ? last.value : null };
}));
const titles = async () => (await drawn()).map((s) => s.title).filter(Boolean).sort();
const instances = () => page.evaluate(() => window.ZOLT.classicIndicators.getInstances().map((i) => `${i.id}${i.on ? '' : '-'}`));

// The toolbar's indicator menu and the key's entry in it, clicked as a trader does.
async function clickMenuEntry(key) {
  await page.click('#btnToolIndicators');
  const entry = page.locator(`#chartIndMenuList [data-ind-key="${key}"]`);
  await entry.scrollIntoViewIfNeeded();
  await entry.click();
}
const menuEntryActive = async (key) => {
  await page.click('#btnToolIndicators');
  const on = await page.$eval(`#chartIndMenuList [data-ind-key="${key}"]`, (el) => el.classList.contains('active'));
  await page.click('#btnToolIndicators');
  return on;
};

// A key without instances: its menu entry opens the dialog for a new one.
async function openFor(key) {
  await clickMenuEntry(key);
  await page.waitForSelector('#indParamsOverlay.show');
}
// A key with instances: its menu entry opens the instance manager.
async function openForManager(key) {
  await clickMenuEntry(key);
  await page.waitForSelector('#instMgrOverlay.show');
}

async function typeField(id, value) {
  const input = page.locator(`#indParamsOverlay [data-field="${id}"]`);
  await input.click();
  await input.press('Control+A');
  await input.press('Backspace');
  if (value !== '') await input.type(value);
}
const clickAct = (overlay, act) => page.click(`#${overlay} [data-act="${act}"]`);
const toasts = () => page.evaluate(() => window.__toasts.slice());
const toastsSince = async (n) => (await toasts()).slice(n);

// Waits until the titles of the drawn series satisfy `pred`.
const drawnSo = (what, pred) => waitFor(what, async () => pred(await titles()), 10000);
const has = (title) => (t) => t.includes(title);
const lacks = (title) => (t) => !t.includes(title);

before(async () => {
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0' } });
  ({ browser, page, consoleErrors, bootQuiet } = await openPage(host, '/index.html'));
  await page.addInitScript(instrument);
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
  await page.evaluate((a) => window.ZOLT.mt.seamlessLogin(a), MT5);
  await waitFor('the workspace', async () => (await events('zolt:workspace-ready')).length > 0, 20000);
  await bootQuiet(Date.now());                   // the boot rebuilds the chart and syncs once more after a login
  await waitFor('live XAUUSD M5', () => liveFor('XAUUSD', 'M5'), 20000);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('RSI, MACD and Bollinger from the manager draw on the price pane and in the lower band', async () => {
  for (const [key, title] of [['RSI', 'RSI14·1'], ['MACD', 'DIF·1'], ['BOLL', 'BB20·1']]) {
    await openFor(key);
    await clickAct('indParamsOverlay', 'apply');
    await drawnSo(`${key} drawn`, has(title));
    assert.equal(await page.isVisible('#indParamsOverlay'), false, 'the dialog closes');
  }
  assert.deepEqual(await instances(), ['RSI#1', 'MACD#1', 'BOLL#1']);
  assert.deepEqual([await menuEntryActive('RSI'), await menuEntryActive('ATR')], [true, false], 'the menu shows what is on');
  const series = await drawn();
  const byTitle = Object.fromEntries(series.map((s) => [s.title, s]));
  for (const t of ['RSI14·1', 'DIF·1', 'DEA', 'Hist', 'BB20·1', 'BB Up', 'BB Low']) assert.ok(byTitle[t], `${t} drawn (${Object.keys(byTitle)})`);
  assert.equal(byTitle['BB20·1'].scale, 'right', 'Bollinger on the price scale');
  assert.equal(byTitle['RSI14·1'].scale, 'rsi', 'RSI in the lower band');
  assert.equal(byTitle['DIF·1'].scale, 'macd');
  const rsi = byTitle['RSI14·1'].last;
  assert.ok(rsi > 0 && rsi < 100, `RSI value ${rsi}`);
  const margins = await page.evaluate(() => window.ZOLT.chart.getChart().priceScale('right').options().scaleMargins);
  assert.equal(margins.bottom, 0.38, 'the price leaves room for the lower band');
});

test('a typed 0 or an empty field is refused with the dialog left open; an edited period redraws', async () => {
  // With instances the menu entry opens the instance manager; its gear opens the instance's dialog.
  await openForManager('RSI');
  await page.click('#instMgrOverlay [data-inst="RSI#1"] [data-act="edit"]');
  await page.waitForSelector('#indParamsOverlay.show');
  assert.equal(await page.textContent('#indParamsOverlay .ind-title'), 'RSI · 实例 1 设置');

  for (const [typed, refusal] of [['0', '周期 必须大于 0'], ['', '周期 不能为空']]) {
    await typeField('period', typed);
    const n = (await toasts()).length;
    await clickAct('indParamsOverlay', 'apply');
    await waitFor(refusal, async () => (await toastsSince(n)).includes(refusal), 3000);
    assert.equal(await page.isVisible('#indParamsOverlay'), true);
  }
  assert.deepEqual(await page.evaluate(() => window.ZOLT.classicIndicators.getInstances()[0].params.period), 14);

  await typeField('period', '21');
  const n = (await toasts()).length;
  await clickAct('indParamsOverlay', 'apply');
  await drawnSo('RSI 21 drawn', has('RSI21·1'));
  assert.ok((await toastsSince(n)).includes('已更新 RSI RSI #1'));
  const t = await titles();
  assert.ok(t.includes('RSI21·1') && !t.includes('RSI14·1'), String(t));
  // The value drawn is the RSI of 21 bars, not the old one.
  const [drawnLast, expected] = await page.evaluate(() => {
    const bars = window.ZOLT.chart.getCandles();
    const values = window.ZOLT.indicators.classic.rsi(bars.map((b) => b.close), 21);
    const s = window.liveSeries().find((x) => x.options().title === 'RSI21·1');
    const d = s.data();
    return [d[d.length - 1].value, values[values.length - 1]];
  });
  assert.ok(Math.abs(drawnLast - expected) < 1e-9, `${drawnLast} vs ${expected}`);
});

test('each chart window keeps its own set, across a reload', async () => {
  const first = await page.evaluate(() => window.ZOLT.chart.getActiveWindowId());
  await page.click('#chartWindowTabs .chart-window-tab[data-window-id="w1"]');
  await waitFor('live EURUSD M5', () => liveFor('EURUSD', 'M5'), 20000);
  await waitFor('a window without a set', async () => (await instances()).length === 0 && (await titles()).length === 0, 10000);
  assert.equal(await page.evaluate(() => window.ZOLT.classicIndicators.isOn('VOL')), false, 'no volume in a new window');
  await openFor('ATR');
  await clickAct('indParamsOverlay', 'apply');
  await drawnSo('ATR drawn', has('ATR·1'));
  assert.deepEqual(await instances(), ['ATR#1']);

  // The window scope writes its document of snapshots a moment later.
  await waitFor('the snapshot stored', () => page.evaluate(() => Object.keys(localStorage)
    .filter((k) => k.startsWith('zolt_window_scope_v1:')).some((k) => localStorage.getItem(k).includes('"ATR#1"'))), 10000);
  await page.reload({ waitUntil: 'load' });
  await waitFor('the restored workspace', async () => (await events('zolt:workspace-ready')).length > 0, 20000);
  await waitFor('live EURUSD M5 again', () => liveFor('EURUSD', 'M5'), 20000);
  await waitFor('ATR back', async () => (await titles()).includes('ATR·1'), 10000);
  assert.deepEqual(await instances(), ['ATR#1']);

  await page.click(`#chartWindowTabs .chart-window-tab[data-window-id="${first}"]`);
  await waitFor('live XAUUSD M5 again', () => liveFor('XAUUSD', 'M5'), 20000);
  await waitFor('its set back', async () => (await titles()).includes('RSI21·1'), 10000);
  assert.deepEqual(await instances(), ['RSI#1', 'MACD#1', 'BOLL#1']);
  assert.ok(!(await titles()).includes('ATR·1'));
});

test('the instance manager hides, shows and deletes copies; a deleted number is not issued again', async () => {
  await openForManager('MACD');
  const row = '#instMgrOverlay [data-inst="MACD#1"]';
  await page.click(`${row} [data-act="eye"]`);
  await drawnSo('MACD hidden', lacks('DIF·1'));
  assert.deepEqual([await page.textContent(`${row} [data-act="eye"]`), await page.getAttribute(`${row} [data-act="eye"]`, 'title')], ['○', '显示']);
  assert.ok(await page.$eval(row, (el) => el.classList.contains('is-hidden')));
  assert.ok(!(await titles()).includes('DIF·1'), 'a hidden copy is not drawn');
  await page.click(`${row} [data-act="eye"]`);
  await drawnSo('MACD shown', has('DIF·1'));
  assert.ok((await titles()).includes('DIF·1'));
  await clickAct('instMgrOverlay', 'done');

  await openForManager('BOLL');
  assert.equal(await page.textContent('#instMgrOverlay .ind-inst-sum'), '20 / 2');
  await page.click('#instMgrOverlay [data-inst="BOLL#1"] [data-act="delete"]');
  await drawnSo('BOLL deleted', lacks('BB20·1'));
  assert.equal(await page.textContent('#instMgrOverlay .ind-inst-empty'), '暂无实例');
  assert.ok(!(await titles()).includes('BB20·1'));
  await page.click('#instMgrOverlay [data-act="add"]');
  await page.waitForSelector('#indParamsOverlay.show');
  await clickAct('indParamsOverlay', 'apply');
  await drawnSo('BOLL again', has('BB20·2'));
  assert.deepEqual(await instances(), ['RSI#1', 'MACD#1', 'BOLL#2']);
  assert.ok((await titles()).includes('BB20·2'));

  // A click beside the dialog leaves it open; Escape closes it.
  await openForManager('RSI');
  await page.mouse.click(5, 5);
  assert.equal(await page.isVisible('#instMgrOverlay'), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#instMgrOverlay'), false);
});

test('pushes inside the forming bar rebuild at most once per 2.5 s', async () => {
  const lastBar = () => page.evaluate(() => { const b = window.ZOLT.chart.getCandles(); return b[b.length - 1]; });
  const bar = await lastBar();
  const since = await page.evaluate(() => Date.now());
  const buildsOfBar = () => page.evaluate(([from, time]) => window.ZOLT.classicIndicators._perf.trace
    .filter((t) => t.at >= from && t.lastTime === time), [since, bar.time]);
  // Twenty-four pushes 250 ms apart, all inside the newest bar, around its close.
  for (let i = 0; i < 24; i++) {
    const mid = bar.close + (i % 2 ? 0.05 : -0.05);
    await page.evaluate((q) => window.__ZOLT_NATIVE__.event.emit('bridge://quote', { accountId: window.ZOLT.mt.getAccountId(), ...q }),
      { symbol: 'XAUUSD', resolved: 'XAUUSD', bid: mid - 0.1, ask: mid + 0.1, mid, ts: bar.time + 5 + i });
    await page.waitForTimeout(250);
  }
  const after = await lastBar();
  assert.equal(after.time, bar.time, 'still the same bar');
  assert.notEqual(after.close, bar.close, 'the pushes moved it');
  await waitFor('a build of the last push', async () => (await buildsOfBar()).some((t) => t.close === after.close), 10000);
  const builds = await buildsOfBar();
  assert.ok(builds.length >= 2, `the forming bar refreshed the indicators while it formed (${builds.length})`);
  for (let i = 1; i < builds.length; i++) {
    assert.ok(builds[i].at - builds[i - 1].at >= 2450, `builds ${builds[i].at - builds[i - 1].at} ms apart`);
  }
  assert.deepEqual(consoleErrors.filter((e) => !/favicon/.test(e)), []);
});
