// Strategy sandboxes in Chromium: the real worker script evaluates a strategy and answers through
// the page's interface, an endless loop in a strategy is ended by the watchdog (the worker thread
// really is stuck), and the inline sandbox loads a bundled strategy by <script src> under the
// page's own policy.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage } = require('./harness');

let host, browser, page;

before(async () => {
  host = await startTestHost();
  ({ browser, page } = await openPage(host, '/index.html'));
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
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
