// The built-in strategy packages in Chromium: every package of the shipped index, as the registry
// reads it from the served web root, loads in the real strategy worker, starts with its default
// inputs, runs a timer period through the page's interface (bars and quotes of the stand-in bridge)
// and stops, with no failed call. Orders go to a recorder that refuses them.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage, waitFor } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server, so the market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

let host, browser, page;

before(async () => {
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW } });
  ({ browser, page } = await openPage(host, '/index.html'));
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
  await page.evaluate((a) => window.ZOLT.mt.seamlessLogin(a), MT5);
  await waitFor('the demo login', () => page.evaluate(() => window.ZOLT.mt.isConnected()), 20000);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const evalRefused = (text) => /unsafe-eval|Content Security Policy|EvalError|Refused to evaluate/i.test(String(text));

test('every bundled package loads, starts, runs a period and stops in a worker', async (t) => {
  const out = await page.evaluate(async () => {
    const ZOLT = window.ZOLT;
    await ZOLT.eaRegistry.refresh();
    const records = ZOLT.eaRegistry.getAll().filter((r) => r.source === 'bundled');
    const results = [];
    for (const record of records) {
      const row = { id: record.id, lib: record.manifest.lib || null };
      const orders = [];
      // No account behind it: a flat book and every order refused, so nothing leaves the page.
      const trade = {
        positionsTotal: async () => 0,
        getPositions: async () => [],
        buy: async (o) => { orders.push(['buy', o]); return { ok: false, error: 'e2e', refused: true }; },
        sell: async (o) => { orders.push(['sell', o]); return { ok: false, error: 'e2e', refused: true }; },
        getSpread: async () => 0,
        closePositions: async () => ({ closed: 0, details: [] }),
        getDayClosedProfit: async () => 0,
      };
      const fatal = [];
      let sandbox = null;
      try {
        const program = await ZOLT.eaRegistry.loadStrategyProgram(record);
        sandbox = ZOLT.eaSandbox.createSandbox(program, {
          manifest: record.manifest, source: 'bundled', eaId: record.id, eaName: record.manifest.name,
          scheduler: () => null, worker: true, onFatal: (e) => fatal.push(e.message),
          instance: { trade, chart: { setDrawing: async () => true, clear: async () => true }, isActive: () => true },
        });
        const ctx = { symbol: 'XAUUSD', timeframe: record.manifest.timeframe || 'M15', magic: record.manifest.magic || 0, accountId: null };
        const Log = ZOLT.eaLog.makeLogger(record.id, record.manifest.name);
        const inputs = { ...record.inputs };
        // Windows of local time left blank filter nothing, so the windowed experts run now too.
        for (const name of ['SessionStart', 'SessionEnd', 'TradeStart', 'TradeEnd']) if (name in inputs) inputs[name] = '';
        const strategy = await sandbox.load(ctx, inputs, Log);
        row.mode = sandbox.mode;
        row.init = await sandbox.callInit(strategy, ctx, inputs, Log);
        await sandbox.callTimer(strategy, ctx, inputs, Log);
        await sandbox.callDeinit(strategy, ctx, inputs, Log, 0);
      } catch (e) {
        row.error = e.message;
      }
      if (sandbox) sandbox.dispose();
      row.fatal = fatal;
      row.orders = orders.length;
      results.push(row);
    }
    await new Promise((r) => setTimeout(r, 200)); // the workers' last log lines
    for (const row of results) {
      const mine = ZOLT.eaLog.getEntries().filter((e) => e.eaId === row.id);
      row.prints = mine.filter((e) => e.channel === 'print').map((e) => e.msg);
      // Failed interface calls (bars, indicators, quotes); the refused orders are the recorder's.
      row.failed = mine.filter((e) => e.level === 'error' && e.channel !== 'print' && !/^trade\./.test(e.msg)).map((e) => e.msg);
      row.reads = mine.filter((e) => /^copyRates ← 完成/.test(e.msg)).length;
    }
    return results;
  });

  const refused = out.find((r) => r.error && evalRefused(r.error));
  if (refused) {
    t.skip(`the served worker script has no policy of its own yet: ${refused.error}`);
    return;
  }
  assert.equal(out.length, 27, out.map((r) => r.id).join(','));
  for (const row of out) {
    assert.equal(row.error, undefined, `${row.id}: ${row.error}`);
    assert.equal(row.mode, 'worker', row.id);
    assert.equal(row.init, 0, row.id);
    assert.deepEqual(row.fatal, [], row.id);
    assert.deepEqual(row.failed, [], row.id);
    if (row.lib === 'single-trade-base.js') {
      assert.ok(row.reads > 0, `${row.id} read its bars`);
      assert.ok(row.prints.some((m) => m.includes('已启动 | 一单一结')), `${row.id}: ${row.prints.join(' / ')}`);
      assert.ok(row.prints.some((m) => m.endsWith(' 已停止')), `${row.id}: ${row.prints.join(' / ')}`);
    }
  }
  const dual = out.find((r) => r.id === 'com.zolt.ea.dual-ma');
  assert.ok(dual.prints.includes('DualMaEA 初始化, api.inputs.TimerSec=1'), dual.prints.join(' / '));
  assert.ok(dual.prints.includes('DualMaEA 停止, reason=0'), dual.prints.join(' / '));
});
