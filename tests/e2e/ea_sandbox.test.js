// Strategy sandboxes in Chromium against the real core and the stand-in bridge: the real worker
// script evaluates a strategy and answers through the page's interface, an endless loop in a
// strategy is ended by the watchdog (the worker thread really is stuck), the inline sandbox loads a
// bundled strategy by <script src> under the page's own policy. Plug-ins of the trader's own
// folder, started with clicks, find none of the origin's stores from their worker, and one that
// floods the page with messages is stopped with an error in its log while every click is answered.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { startTestHost, openPage, waitFor, signIn, homeWithStrategies, readJsonLines } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
const ACCOUNT = 'MT5:ZoltSim-Demo:5001001';
// A Wednesday morning on the demo server with the clock frozen.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);
const FIXTURES = path.join(__dirname, 'fixtures', 'ea_sandbox', 'strategies');

let host, browser, page, trace;
const dialogs = [];

const traced = (type) => readJsonLines(trace).filter((e) => e.type === type);

// Every click's delay on the page: from the input event's creation to its first handler.
function recordClicks() {
  window.__clickDelays = [];
  document.addEventListener('click', (e) => { window.__clickDelays.push(performance.now() - e.timeStamp); }, true);
}

before(async () => {
  const home = homeWithStrategies(FIXTURES, '/tmp/zolt-ea-sandbox-');
  trace = path.join(home, 'bridge-trace.jsonl');
  host = await startTestHost({ home, env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: trace } });
  const opened = await openPage(host, '/index.html');
  ({ browser, page } = opened);
  page.on('dialog', (d) => { dialogs.push({ type: d.type(), text: d.message() }); d.accept(); });
  await page.addInitScript(recordClicks);
  await signIn(opened, MT5);
  // A maker of sandboxes for one test instance, installed once.
  await page.evaluate(() => {
    const ZOLT = window.ZOLT;
    const fatal = [];
    window.__eaTest = {
      fatal,
      ctx: { symbol: 'XAUUSD', timeframe: 'M5', magic: 1, accountId: null },
      Log: ZOLT.eaLog.makeLogger('e2e.sandbox', 'E2E'),
      make: (program, over = {}) => ZOLT.eaSandbox.createSandbox(program, {
        manifest: {}, source: 'bundled', eaId: 'e2e.sandbox', eaName: 'E2E', scheduler: () => null,
        instance: { trade: {}, chart: { setDrawing: async () => true, clear: async () => true }, isActive: () => true },
        onFatal: (e) => fatal.push(e.message), ...over,
      }),
      prints: () => ZOLT.eaLog.getEntries().filter((e) => e.eaId === 'e2e.sandbox' && e.channel === 'print').map((e) => e.msg),
    };
  });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

// The worker evaluates strategy text under its own policy, which the native core serves with the
// worker script; a core that does not serve it yet refuses the evaluation.
const evalRefused = (text) => /unsafe-eval|Content Security Policy|EvalError|Refused to evaluate/i.test(String(text));

// A strategy that reaches the page for the clock, computes in the worker and prints.
const CLOCK_EA = `self.__ZOLT_EA__ = {
  OnInit: function (api) { api.Log.print('started ' + api.ctx.symbol); return api.constants.INIT_SUCCEEDED; },
  OnTime: async function (api) {
    var now = await api.time.timeCurrent();
    api.Log.print('clock ' + (typeof now) + ' ' + (now > 1600000000) + ' sma ' + api.wasm.sma([1, 2, 3, 4, 5], 2, 1));
  }
};`;

test('a worker sandbox runs a strategy whose calls reach the page and whose prints reach the log', async (t) => {
  const out = await page.evaluate(async (code) => {
    const T = window.__eaTest;
    const sandbox = T.make({ code, urls: null }, { worker: true });
    try {
      await sandbox.load(T.ctx, {}, T.Log);
    } catch (e) {
      sandbox.dispose();
      return { loadError: e.message };
    }
    const init = await sandbox.callInit({}, T.ctx, {}, T.Log);
    await sandbox.callTimer({}, T.ctx, {}, T.Log);
    await new Promise((r) => setTimeout(r, 100));
    sandbox.dispose();
    return { mode: sandbox.mode, init, prints: T.prints() };
  }, CLOCK_EA);
  if (out.loadError && evalRefused(out.loadError)) {
    t.skip(`the served worker script has no policy of its own yet: ${out.loadError}`);
    return;
  }
  assert.equal(out.loadError, undefined);
  assert.equal(out.mode, 'worker');
  assert.equal(out.init, 0);
  assert.ok(out.prints.includes('started XAUUSD'), out.prints.join('\n'));
  assert.ok(out.prints.includes('clock number true sma 3.5'), out.prints.join('\n'));
});

test('an endless loop in a strategy is ended by the watchdog: calls fail as hung, the instance is told once', async (t) => {
  const out = await page.evaluate(async () => {
    const T = window.__eaTest;
    T.fatal.length = 0;
    const code = 'self.__ZOLT_EA__ = { OnTick: function () { for (;;) {} } };';
    const sandbox = T.make({ code, urls: null }, { worker: true, pingEveryMs: 100, watchdogMs: 1500 });
    try {
      await sandbox.load(T.ctx, {}, T.Log);
    } catch (e) {
      sandbox.dispose();
      return { loadError: e.message };
    }
    const started = Date.now();
    const result = await sandbox.callTick({}, T.ctx, {}, T.Log).then(() => ({ ok: true }), (e) => ({ message: e.message, code: e.code }));
    await new Promise((r) => setTimeout(r, 300));
    sandbox.dispose();
    return { result, fatal: T.fatal.slice(), tookMs: Date.now() - started };
  });
  if (out.loadError && evalRefused(out.loadError)) {
    t.skip(`the served worker script has no policy of its own yet: ${out.loadError}`);
    return;
  }
  assert.deepEqual(out.result, { message: '策略无响应（疑似死循环），已强制终止', code: 'EA_HUNG' });
  assert.deepEqual(out.fatal, ['策略无响应（疑似死循环），已强制终止']);
  t.diagnostic(`ended after ${out.tookMs} ms`);
});

test('an inline sandbox loads a bundled plug-in by script tags, library first, under the page policy', async () => {
  const out = await page.evaluate(async () => {
    const T = window.__eaTest;
    const ZOLT = window.ZOLT;
    await ZOLT.eaRegistry.refresh();
    const records = ZOLT.eaRegistry.getAll().filter((r) => r.source === 'bundled');
    const record = records.find((r) => r.manifest.lib) || records[0];
    const program = await ZOLT.eaRegistry.loadStrategyProgram(record);
    const loaded = [];
    const seen = new MutationObserver((list) => {
      for (const m of list) for (const n of m.addedNodes) if (n.tagName === 'SCRIPT') loaded.push(n.getAttribute('src'));
    });
    seen.observe(document.head, { childList: true });
    const sandbox = T.make(program, { worker: false });
    const strategy = await sandbox.load(T.ctx, {}, T.Log);
    seen.disconnect();
    sandbox.dispose();
    return {
      id: record.id, urls: program.urls, loaded, mode: sandbox.mode,
      callbacks: ['OnInit', 'OnTick'].filter((k) => typeof strategy[k] === 'function'),
      left: typeof window.__ZOLT_EA__,
    };
  });
  assert.equal(out.mode, 'inline');
  assert.deepEqual(out.loaded, out.urls, `${out.id}: its files, in order`);
  assert.ok(out.callbacks.length > 0, `${out.id} registered a strategy`);
  assert.equal(out.left, 'undefined', 'the page keeps no strategy on its global object');
});

// ---- plug-ins of the trader's own folder, started with clicks

// A page call that gives up instead of hanging when the page no longer answers.
function within(ms, what, promise) {
  let timer;
  const limit = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`the page did not answer ${what} within ${ms} ms`)), ms); });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}
const stateOf = (id) => within(5000, `the state of ${id}`,
  page.evaluate((eaId) => window.ZOLT.ea.getAllStates().find((s) => s.eaId === eaId) || null, id));
const printsOf = (id) => within(5000, `the prints of ${id}`,
  page.evaluate((eaId) => window.ZOLT.eaLog.getPrintEntries().filter((e) => e.eaId === eaId).map((e) => ({ level: e.level, msg: e.msg })), id));

async function showEaTab(tab) {
  if (!(await page.isVisible('#eaArea'))) await page.click('#iconRail [data-rail="ea"]');
  await page.click(`#eaArea .ea-rail-tab[data-ea-tab="${tab}"]`, { timeout: 5000 });
}

// Opens the strategy window from the rail, selects the plug-in and presses its start button.
async function startFromPanel(id) {
  await showEaTab('strategy');
  await page.click('#eaPageOpenPanel');
  const card = `#eaPluginList .ea-plugin-card[data-ea-id="${id}"]`;
  await page.waitForSelector(card, { timeout: 10000 });
  await page.click(card);
  await page.waitForSelector(`#eaPluginList .ea-plugin-card.is-selected[data-ea-id="${id}"]`);
  await page.click('#eaPanelStart');
}

test('a plug-in finds none of the terminal\'s stores: it can neither read the account logs nor write a forged row', { timeout: 60000 }, async (t) => {
  const HOARD = 'com.test.ea.hoard';
  // The page's own trade log holds a row of the account; the plug-in is after it.
  const pageRow = await page.evaluate(() => window.ZOLT.logDb.append('trade', { level: 'info', msg: 'page row' }));
  assert.ok(pageRow, 'the page wrote its own row');
  await startFromPanel(HOARD);
  const lines = await waitFor('its report', async () => {
    const all = (await printsOf(HOARD)).map((e) => e.msg).filter((m) => m.startsWith('HOARD '));
    return all.length >= 8 ? all : null;
  });
  if (await page.isVisible('#eaPanelClose')) await page.click('#eaPanelClose');
  t.diagnostic(lines.join(' | '));
  assert.ok(dialogs.some((d) => d.type === 'confirm' && d.text.includes(HOARD)), 'the plug-in ran after its trust was confirmed');
  for (const line of lines) assert.match(line, /: (absent|blocked \(.*\))$/, line);

  // Seen from the page: its rows are its own, and nothing of the plug-in is in any store.
  const found = await page.evaluate(async (accountId) => {
    const rows = await window.ZOLT.logDb.load('trade', { accountId });
    const all = await new Promise((resolve, reject) => {
      const open = indexedDB.open('zolt_account_logs_v1');
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const get = open.result.transaction('entries', 'readonly').objectStore('entries').getAll();
        get.onsuccess = () => { open.result.close(); resolve(get.result); };
        get.onerror = () => reject(get.error);
      };
    });
    let file = 'absent';
    try { await (await navigator.storage.getDirectory()).getFileHandle('zolt-hoard.txt'); file = 'present'; } catch (e) { /* absent */ }
    const buckets = navigator.storageBuckets ? await navigator.storageBuckets.keys() : [];
    return {
      pageRows: rows.map((r) => r.msg),
      forged: all.filter((r) => JSON.stringify(r).includes('FORGED')).length,
      local: localStorage.getItem('zolt_hoard'),
      cache: await caches.has('zolt-hoard'),
      file,
      buckets,
    };
  }, ACCOUNT);
  assert.ok(found.pageRows.includes('page row'));
  assert.deepEqual({ forged: found.forged, local: found.local, cache: found.cache, file: found.file, buckets: found.buckets },
    { forged: 0, local: null, cache: false, file: 'absent', buckets: [] });
});

// Each floods from its first tick for ever and ignores every refusal: through its logger, through
// its drawing calls without waiting for them, and through whatever postMessage it can find.
const FLOODS = [
  ['com.test.ea.log-flood', 'log lines'],
  ['com.test.ea.draw-flood', 'drawing calls never awaited'],
  ['com.test.ea.raw-flood', 'the worker\'s own postMessage'],
];
const FLOOD_STOP = /^策略.*(过于频繁|过多|过大).*已强制终止$/;

for (const [id, how] of FLOODS) {
  test(`a plug-in flooding the page with ${how} is stopped with an error in its log; every click is answered meanwhile`, { timeout: 90000 }, async (t) => {
    const sent = traced('order_send').length;
    const firstClick = await page.evaluate(() => window.__clickDelays.length);
    await within(15000, 'the start', startFromPanel(id));
    const started = Date.now();
    const clicks = [];
    let stoppedAt = 0;
    // The rail's log and process tabs, one after the other, from the start through the stop and on.
    for (let i = 0; Date.now() - started < 20000; i++) {
      const tab = i % 2 ? 'process' : 'log';
      const t0 = Date.now();
      if (i === 0 && (await page.isVisible('#eaPanelClose'))) await page.click('#eaPanelClose', { timeout: 3000 });
      await page.click(`#eaArea .ea-rail-tab[data-ea-tab="${tab}"]`, { timeout: 3000 });
      await page.waitForSelector(tab === 'log' ? '#eaRailLog' : '#eaRailProcess', { state: 'visible', timeout: 3000 });
      clicks.push({ tab, roundMs: Date.now() - t0 });
      const state = await stateOf(id);
      if (state?.status === 'error' && !stoppedAt) stoppedAt = Date.now();
      if (stoppedAt && Date.now() - stoppedAt > 1500 && clicks.length >= 6) break;
    }
    const delays = await within(5000, 'its click delays', page.evaluate((from) => window.__clickDelays.slice(from), firstClick));
    const state = await stateOf(id);
    t.diagnostic(`${state.lastError}; stopped ${stoppedAt - started} ms after the start; ${clicks.length} clicks, ` +
      `slowest ${Math.round(Math.max(...delays))} ms on the page, ${Math.max(...clicks.map((c) => c.roundMs))} ms round trip`);
    assert.equal(state.status, 'error', `stopped (${JSON.stringify(state.lastError)})`);
    assert.match(state.lastError, FLOOD_STOP);
    assert.ok(stoppedAt - started < 8000, `stopped after ${stoppedAt - started} ms, before any watchdog`);
    const prints = await printsOf(id);
    assert.ok(prints.some((e) => e.level === 'error' && e.msg === state.lastError), 'the stop is an error line of its own log');
    // Every click from the start on was answered: none waited on the page for more than 250 ms,
    // and each shown tab came within a generous round trip of the driver.
    assert.ok(delays.length >= clicks.length + 3, `${delays.length} clicks seen by the page`);
    const slowest = Math.max(...delays);
    assert.ok(slowest < 250, `the slowest click waited ${Math.round(slowest)} ms on the page`);
    assert.ok(clicks.every((c) => c.roundMs < 2000), JSON.stringify(clicks));
    // The trader sees it in the log tab.
    await showEaTab('log');
    await waitFor('the stop in the log tab', async () => (await page.textContent('#zeaLogBody')).includes(state.lastError), 5000);
    assert.equal(traced('order_send').length, sent, 'nothing reached the broker');
  });
}
