// The indicator worker in Chromium: a real Worker loads the library from the web root and answers
// with exactly the page's results; a worker that cannot load breaks at once and the build falls back
// to the page. And the strategies' WebAssembly core loads in the browser when the web root has it.
'use strict';
const { test, before, after, describe } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage } = require('./harness');
const { randomBars } = require('../ui/support/indicator-bars');

let host;
before(async () => { host = await startTestHost(); });
after(async () => { await host?.stop(); });

async function bootedPage(options = {}) {
  const opened = await openPage(host, '/index.html', options);
  await opened.page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
  return opened;
}

// Every indicator key with default settings, one instance each, and every single key on.
const KEYS = ['MA', 'EMA', 'BOLL', 'VWAP', 'SUPERTREND', 'SHENLONG', 'ALPHATREND', 'ICHIMOKU', 'RSI', 'ATR', 'MACD', 'KDJ',
  'STOCH', 'CCI', 'WR', 'ROC', 'STOCHRSI', 'AO', 'UO', 'OBV', 'MFI', 'CMF', 'AD', 'ADX', 'PSAR', 'NWE', 'STAI', 'DIV', 'CONF',
  'FORCE', 'ELDER'];
const SINGLES = ['SESSION', 'PIVOT', 'CAMARILLA', 'WOODIE', 'FIBPIVOT', 'DWOPEN'];

describe('indicator worker', () => {
  test('a real worker gives the page\'s results bit for bit for every column-aware task', async () => {
    const { browser, page, consoleErrors } = await bootedPage();
    try {
      const bars = randomBars(3000, 23);
      const volumes = bars.map((b, i) => ({ time: b.time, value: i % 9 === 4 ? 0 : b.volume + 1 }));
      const outcome = await page.evaluate(async ({ bars, volumes, keys, singles }) => {
        const iw = window.ZOLT.indicatorWorker;
        const classic = window.ZOLT.indicators.classic;
        const plan = iw.planTasks({
          active: Object.fromEntries(singles.map((k) => [k, true])),
          params: {},
          instances: keys.map((key) => ({ id: `${key}#1`, key, on: true, params: {} })),
        });
        // The page gives the worker 800 ms, then computes on its own; a loaded machine may take longer
        // to start the worker and load its library than that. What is checked here is the answer, so
        // the worker is asked again (it stays up) until it answers in time.
        let results;
        for (let tries = 0; tries < 8 && !results; tries++) results = await iw.prewarmWorker(bars, volumes, plan);
        if (!results) return { answered: false };
        const aligned = iw.alignedVolumes(bars, volumes);
        const withVol = bars.map((b, i) => ({ ...b, volume: aligned[i] }));
        // Same structure, numbers compared with Object.is (NaN equal, -0 apart).
        const same = (a, b) => {
          if (typeof a === 'number' || typeof b === 'number') return Object.is(a, b);
          if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return a === b;
          const ka = Object.keys(a);
          return ka.length === Object.keys(b).length && ka.every((k) => same(a[k], b[k]));
        };
        const expected = plan.filter((t) => classic.colsAware.includes(t.fn) && typeof classic[t.fn] === 'function');
        const differing = [];
        for (const t of expected) {
          const args = t.kind === 'candlesVol' ? [bars, aligned] : t.kind === 'withVol' ? [withVol] : [bars];
          const key = iw.taskKey(t.fn, t.params);
          if (!same(results[key], classic[t.fn](...args, ...t.params))) differing.push(key);
        }
        return {
          answered: true,
          keys: Object.keys(results).sort(),
          expected: [...new Set(expected.map((t) => iw.taskKey(t.fn, t.params)))].sort(),
          differing,
          perf: iw.perf(),
        };
      }, { bars, volumes, keys: KEYS, singles: SINGLES });
      assert.equal(outcome.answered, true, 'the worker answered within 800 ms once it was up');
      assert.deepEqual(outcome.keys, outcome.expected);
      assert.ok(outcome.keys.length >= 20, `${outcome.keys.length} results`);
      assert.deepEqual(outcome.differing, []);
      assert.equal(outcome.perf.workerReady, true);
      assert.deepEqual(consoleErrors, []);
    } finally {
      await browser.close();
    }
  });

  test('a worker script that cannot load breaks the worker at once; the build computes on the page', async () => {
    const opened = await openPage(host, '/index.html', { waitUntil: 'domcontentloaded' });
    const { browser, page } = opened;
    try {
      await page.route('**/js/indicators/indicators-worker.js*', (route) => route.fulfill({ status: 404, body: '' }));
      await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
      const bars = randomBars(500, 29);
      const outcome = await page.evaluate(async (bars) => {
        const iw = window.ZOLT.indicatorWorker;
        const plan = iw.planTasks({ active: {}, params: {}, instances: [{ key: 'ATR', on: true, params: {} }] });
        const started = performance.now();
        const drawn = await iw.prepareBuild(bars, [], plan);
        const waited = performance.now() - started;
        const core = iw.makeCachedCore();
        const own = iw.buildInputs();
        const atr = core.atr(own.bars, 14);
        const direct = window.ZOLT.indicators.classic.atr(bars, 14);
        return {
          drawn, broken: iw.perf().workerBroken, beforeTimeout: waited < 800,
          equal: atr.length === direct.length && atr.every((v, i) => Object.is(v, direct[i])),
          log: window.ZOLT.indLog.getEntries().map((e) => e.msg).filter((m) => m.startsWith('指标计算')),
        };
      }, bars);
      assert.equal(outcome.drawn, true);
      assert.equal(outcome.broken, true);
      assert.equal(outcome.beforeTimeout, true, 'an error event answers before the 800 ms timer');
      assert.equal(outcome.equal, true);
      assert.ok(outcome.log.includes('指标计算：Worker 不可用/超时，主线程同步兜底（任务 1 项）'), JSON.stringify(outcome.log));
    } finally {
      await browser.close();
    }
  });
});

describe('WebAssembly core', () => {
  test('loads from the web root when it holds the module, else every call uses the script formulas', async () => {
    const { browser, page } = await bootedPage();
    try {
      const outcome = await page.evaluate(async () => {
        // (the host answers an unknown path with the main document)
        const res = await fetch('wasm/zolt_ea_core.wasm', { cache: 'no-store' });
        const present = res.ok && String(res.headers.get('content-type')).startsWith('application/wasm');
        const w = window.ZOLT.eaWasm;
        const instance = await w.load();
        const closes = Array.from({ length: 400 }, (_, i) => 100 + Math.sin(i / 7) * 3 + i * 0.01);
        return {
          present, loaded: instance !== null, ready: w.isReady(),
          rsiZero: String(w.rsi(closes, 0)), scriptRsiZero: w.formulas.rsi(closes, 0),
          sma: w.sma(closes, 20, 3) === w.formulas.sma(closes, 20, 3),
          ema: w.ema(closes, 50) === w.formulas.ema(closes, 50),
          rsi: w.rsi(closes, 14) === w.formulas.rsi(closes, 14),
        };
      });
      assert.equal(outcome.loaded, outcome.present);
      assert.equal(outcome.ready, outcome.present);
      // p <= 0: the module answers NaN where the formula answers 100, which tells the paths apart.
      assert.equal(outcome.rsiZero, outcome.present ? 'NaN' : '100');
      assert.equal(outcome.scriptRsiZero, 100);
      assert.deepEqual([outcome.sma, outcome.ema, outcome.rsi], [true, true, true]);
    } finally {
      await browser.close();
    }
  });
});
