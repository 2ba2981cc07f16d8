// The indicator library against the `technicalindicators` package, in Node and in Debian's
// Chromium, on the same seeded random bars (20,000 and 100,000):
//  (a) each standard member, the same indicator of the package where it has one, and two floors,
//      both a one-pass EMA-style loop over a Float64Array of the closes (read, multiply-add, write):
//      the typed floor writes a Float64Array; the list floor writes what a member must return, a
//      plain list with a null warm-up (every number in it is boxed, which the typed array avoids).
//      A member returning several lists is also set against that many list floors;
//  (b) the other members of the library at 20,000 bars (each must stay under 100 ms);
//  (c) every pattern and signal detector at 20,000 bars on random, flat and saw-tooth bars (the
//      saw-tooth has a swing every few bars: the worst case for pair searches), total per set;
//  (d) Chromium only: the worker round trip with every column-aware task at 20,000 bars, beside the
//      page computing the same tasks itself;
//  (e) the WebAssembly SMA, EMA and RSI against the script formulas, per call.
// Times are medians of several runs after a warm-up. Run by hand: node bench/indicators_bench.js
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const vm = require('node:vm');
const { execFileSync } = require('node:child_process');
const { findChromium } = require('../tests/e2e/harness');
const { randomBars, seededRandom } = require('../tests/ui/support/indicator-bars');

const ROOT = path.join(__dirname, '..');
const UI = path.join(ROOT, 'ui');
const LIBRARY = ['js/indicators/classic-core.js', 'js/indicators/classic-levels.js', 'js/indicators/classic-patterns.js'];
// The WebAssembly core falls back to the script formulas, which must load first (as in the page).
const WASM_CORE = ['js/ea/formulas.js', 'js/ea/wasm-loader.js'];
const TI_BROWSER = path.join(ROOT, 'node_modules', 'technicalindicators', 'dist', 'browser.es6.js');

// ---- the suite: runs unchanged in Node and in the page (it is sent there as source), so it may use
// nothing but its argument.
async function suite(env) {
  const { classic: c, TI, eaWasm, sizes } = env;
  const now = () => performance.now();
  const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
  // Median ms per call; each sample repeats the call until it spans at least 10 ms, so a coarse
  // clock (the page's is 0.1 ms) does not round the figures.
  function time(fn, runs) {
    const t0 = now();
    fn();
    const once = Math.max(now() - t0, 0.005);
    const reps = Math.max(1, Math.ceil(10 / once));
    const out = [];
    for (let r = 0; r < runs; r++) {
      const t = now();
      for (let k = 0; k < reps; k++) fn();
      out.push((now() - t) / reps);
    }
    return median(out);
  }
  function floorLoop(values) {
    const n = values.length;
    const out = new Float64Array(n);
    const k = 2 / 21;
    let prev = values[0];
    for (let i = 0; i < n; i++) { prev = values[i] * k + prev * (1 - k); out[i] = prev; }
    return out;
  }
  // The same loop writing the form every member returns: 19 nulls, then numbers, over a copy of a
  // list of nulls made beforehand (the cheapest start of such a list; new Array(n) costs more).
  function listFloorLoop(values, empty) {
    const n = values.length;
    const out = empty.slice();
    const k = 2 / 21;
    let prev = values[0];
    for (let i = 19; i < n; i++) { prev = values[i] * k + prev * (1 - k); out[i] = prev; }
    return out;
  }
  const listCount = (result) => (Array.isArray(result) ? 1 : Object.values(result).filter(Array.isArray).length);
  function inputs(bars) {
    const pick = (f) => bars.map((b) => b[f]);
    return { bars, closes: pick('close'), high: pick('high'), low: pick('low'), close: pick('close'), open: pick('open'),
      volume: bars.map((b) => b.volume || 1), floorInput: Float64Array.from(bars, (b) => b.close) };
  }

  // [member, ours, the package's]
  const standard = (d) => [
    ['sma', () => c.sma(d.closes, 20), () => TI.SMA.calculate({ period: 20, values: d.closes })],
    ['ema', () => c.ema(d.closes, 20), () => TI.EMA.calculate({ period: 20, values: d.closes })],
    ['rsi', () => c.rsi(d.closes, 14), () => TI.RSI.calculate({ period: 14, values: d.closes })],
    ['macd', () => c.macd(d.closes, 12, 26, 9), () => TI.MACD.calculate({ values: d.closes, fastPeriod: 12, slowPeriod: 26,
      signalPeriod: 9, SimpleMAOscillator: false, SimpleMASignal: false })],
    ['bollinger', () => c.bollinger(d.closes, 20, 2), () => TI.BollingerBands.calculate({ period: 20, values: d.closes, stdDev: 2 })],
    ['atr', () => c.atr(d.bars, 14), () => TI.ATR.calculate({ high: d.high, low: d.low, close: d.close, period: 14 })],
    ['stoch', () => c.stoch(d.bars, 14, 3, 3), () => TI.Stochastic.calculate({ high: d.high, low: d.low, close: d.close, period: 14, signalPeriod: 3 })],
    ['williamsR', () => c.williamsR(d.bars, 14), () => TI.WilliamsR.calculate({ high: d.high, low: d.low, close: d.close, period: 14 })],
    ['cci', () => c.cci(d.bars, 20), () => TI.CCI.calculate({ high: d.high, low: d.low, close: d.close, period: 20 })],
    ['roc', () => c.roc(d.closes, 12), () => TI.ROC.calculate({ period: 12, values: d.closes })],
    ['stochRsi', () => c.stochRsi(d.closes, 14, 14, 3, 3), () => TI.StochasticRSI.calculate({ values: d.closes, rsiPeriod: 14,
      stochasticPeriod: 14, kPeriod: 3, dPeriod: 3 })],
    ['awesomeOsc', () => c.awesomeOsc(d.bars, 5, 34), () => TI.AwesomeOscillator.calculate({ high: d.high, low: d.low, fastPeriod: 5, slowPeriod: 34 })],
    ['obv', () => c.obv(d.bars, d.volume), () => TI.OBV.calculate({ close: d.close, volume: d.volume })],
    ['mfi', () => c.mfi(d.bars, d.volume, 14), () => TI.MFI.calculate({ high: d.high, low: d.low, close: d.close, volume: d.volume, period: 14 })],
    ['adl', () => c.adl(d.bars, d.volume), () => TI.ADL.calculate({ high: d.high, low: d.low, close: d.close, volume: d.volume })],
    ['adx', () => c.adx(d.bars, 14), () => TI.ADX.calculate({ high: d.high, low: d.low, close: d.close, period: 14 })],
    ['psar', () => c.psar(d.bars, 0.02, 0.02, 0.2), () => TI.PSAR.calculate({ high: d.high, low: d.low, step: 0.02, max: 0.2 })],
    ['ichimoku', () => c.ichimoku(d.bars, 9, 26, 52, 26), () => TI.IchimokuCloud.calculate({ high: d.high, low: d.low,
      conversionPeriod: 9, basePeriod: 26, spanPeriod: 52, displacement: 26 })],
    ['forceIndex', () => c.forceIndex(d.bars, d.volume, 13), () => TI.ForceIndex.calculate({ open: d.open, high: d.high, low: d.low,
      close: d.close, volume: d.volume, period: 13 })],
    ['keltner', () => c.keltner(d.bars, 20, 10, 2), () => TI.KeltnerChannels.calculate({ high: d.high, low: d.low, close: d.close,
      maPeriod: 20, atrPeriod: 10, useSMA: false, multiplier: 2 })],
    ['vwap', () => c.vwap(d.bars, 'hlc3'), null],           // the package's VWAP never restarts: not the same study
    ['donchian', () => c.donchian(d.bars, 20), null],
    ['kdj', () => c.kdj(d.bars, 9, 3, 3), null],
    ['ultimateOsc', () => c.ultimateOsc(d.bars, 7, 14, 28), null],
    ['cmf', () => c.cmf(d.bars, d.volume, 20), null],
    ['bbi', () => c.bbi(d.closes), null],
    ['bias', () => c.bias(d.closes, 6), null],
    ['psy', () => c.psy(d.closes, 12), null],
    ['elderRay', () => c.elderRay(d.bars, 13), null],
  ];
  const others = (d) => [
    ['supertrend', () => c.supertrend(d.bars, 10, 3)],
    ['alphaTrend', () => c.alphaTrend(d.bars, 14, 1, false, 'close')],
    ['shenlongChannel', () => c.shenlongChannel(d.bars, 25, 90, 3.9)],
    ['nadarayaWatson', () => c.nadarayaWatson(d.bars, 8, 8, 128, 3)],
    ['supertrendAI', () => c.supertrendAI(d.bars, 10, 1, 5, 0.5, 20)],
    ['oscillatorDivergence', () => c.oscillatorDivergence(d.bars, d.volume, 'rsi', 14, 5, 5, 'both')],
    ['confluence', () => c.confluence(d.bars, d.volume)],
    ['sessionBands', () => c.sessionBands(d.bars)],
    ['classicPivots', () => c.classicPivots(d.bars)],
    ['camarillaPivots', () => c.camarillaPivots(d.bars)],
    ['woodiePivots', () => c.woodiePivots(d.bars)],
    ['fibPivots', () => c.fibPivots(d.bars)],
    ['dwOpen', () => c.dwOpen(d.bars)],
    ['regressionChannel', () => c.regressionChannel(d.bars, 100, 2)],
    ['parallelChannel', () => c.parallelChannel(d.bars, 50)],
    ['autoTrendlines', () => c.autoTrendlines(d.bars)],
    ['zigzag', () => c.zigzag(d.bars, 12, 5, 3)],
    ['kineticStop', () => c.kineticStop(d.bars)],
  ];
  const DETECTORS = ['findSwingPoints', 'detectDoubleTop', 'detectDoubleBottom', 'detectHeadShoulders', 'detectBoundaryPatterns',
    'detectFlag', 'detectHarmonic', 'tdSequential', 'detectEngulfing', 'detectDoji', 'detectHammer', 'detectThreeSoldiers',
    'detectInsideOutside', 'utBot', 'qqe', 'halfTrend', 'crossArrows'];
  const safe = (fn) => { try { fn(); return fn; } catch (e) { return null; } };

  const out = { standard: [], others: [], detectors: [], worker: null, wasm: [] };
  for (const n of sizes) {
    const d = inputs(env.bars[n]);
    const runs = 5;
    // A floor is a bound from below: the best of three measures.
    const empty = new Array(n).fill(null);
    const floor = Math.min(...[0, 1, 2].map(() => time(() => floorLoop(d.floorInput), runs)));
    const listFloor = Math.min(...[0, 1, 2].map(() => time(() => listFloorLoop(d.floorInput, empty), runs)));
    for (const [name, ours, theirs] of standard(d)) {
      const o = safe(ours) ? time(ours, runs) : NaN;
      const t = theirs && safe(theirs) ? time(theirs, runs) : NaN;
      const lists = safe(ours) ? listCount(ours()) : NaN;
      out.standard.push({ n, name, ours: o, theirs: t, floor, listFloor, lists });
    }
    if (n === 20000) {
      for (const [name, fn] of others(d)) out.others.push({ n, name, ours: safe(fn) ? time(fn, 5) : NaN });
    }
  }
  for (const [set, bars] of Object.entries(env.detectorBars)) {
    const d = inputs(bars);
    let total = 0;
    const each = [];
    for (const name of DETECTORS) {
      const fn = () => c[name](d.bars);
      const ms = typeof c[name] === 'function' && safe(fn) ? time(fn, 3) : NaN;
      each.push([name, ms]);
      if (Number.isFinite(ms)) total += ms;
    }
    each.sort((a, b) => b[1] - a[1]);
    out.detectors.push({ set, total, slowest: each.slice(0, 3) });
  }

  if (env.worker) {
    const iw = env.worker;
    const bars = env.bars[20000];
    const volumes = bars.map((b) => ({ time: b.time, value: b.volume }));
    const everything = {
      active: Object.fromEntries(['SESSION', 'PIVOT', 'CAMARILLA', 'WOODIE', 'FIBPIVOT', 'DWOPEN'].map((k) => [k, true])),
      params: {},
      instances: ['VWAP', 'SUPERTREND', 'SHENLONG', 'ALPHATREND', 'ICHIMOKU', 'ATR', 'KDJ', 'STOCH', 'CCI', 'WR', 'AO', 'UO', 'OBV',
        'MFI', 'CMF', 'AD', 'ADX', 'PSAR', 'NWE', 'STAI', 'DIV', 'CONF', 'FORCE', 'ELDER'].map((key) => ({ key, on: true, params: {} })),
    };
    const tasks = iw.planTasks(everything).filter((t) => c.colsAware.includes(t.fn));
    const trips = [];
    let got = 0;
    for (let r = 0; r < 6; r++) {
      const copy = bars.slice();                    // a fresh list per build, as the chart hands out
      const t = now();
      const res = await iw.prewarmWorker(copy, volumes, tasks);
      if (r > 0) trips.push(now() - t);
      got = res ? Object.keys(res).length : 0;
    }
    const aligned = iw.alignedVolumes(bars, volumes);
    const withVol = bars.map((b, i) => ({ ...b, volume: aligned[i] }));
    const onPage = time(() => {
      const copy = bars.slice();
      for (const t of tasks) {
        const args = t.kind === 'candlesVol' ? [copy, aligned] : t.kind === 'withVol' ? [withVol] : [copy];
        c[t.fn](...args, ...t.params);
      }
    }, 3);
    out.worker = { tasks: tasks.length, results: got, trip: median(trips), onPage };
  }

  if (eaWasm) {
    await eaWasm.load();
    const closes = env.bars[20000].map((b) => b.close);
    const calls = 20000;
    for (const [name, p] of [['sma', 14], ['ema', 14], ['rsi', 14], ['sma', 200], ['ema', 200], ['rsi', 200]]) {
      const viaWasm = () => { let s = 0; for (let i = 0; i < calls; i++) s += eaWasm[name](closes, p, 0); return s; };
      const viaScript = () => { let s = 0; for (let i = 0; i < calls; i++) s += eaWasm.formulas[name](closes, p, 0); return s; };
      out.wasm.push({ name, p, ready: eaWasm.isReady(), wasm: (time(viaWasm, 5) / calls) * 1000, script: (time(viaScript, 5) / calls) * 1000 });
    }
  }
  return out;
}

// ---- data shared by both runs

function detectorSets() {
  const rand = seededRandom(99);
  const flat = Array.from({ length: 20000 }, (_, i) => ({ time: 1700000100 + i * 300, open: 1.1, high: 1.1, low: 1.1, close: 1.1, volume: 10 }));
  // A swing every 3 bars with near-equal highs and lows: many pivots, many candidate pairs.
  const saw = Array.from({ length: 20000 }, (_, i) => {
    const up = i % 6 < 3;
    const base = 1.1 + (up ? (i % 3) : 3 - (i % 3)) * 0.001 + (rand() - 0.5) * 0.00002;
    return { time: 1700000100 + i * 300, open: base, high: base + 0.0005, low: base - 0.0005, close: base + (up ? 0.0002 : -0.0002), volume: 5 };
  });
  return { random: randomBars(20000, 2), flat, 'saw-tooth': saw };
}

function assembleWasm() {
  const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'zolt-bench-wasm-')), 'zolt_ea_core.wasm');
  execFileSync('wat2wasm', [path.join(UI, 'wasm', 'zolt_ea_core.wat'), '-o', out]);
  return fs.readFileSync(out);
}

// ---- Node

async function runNode(data, wasmBytes) {
  // The scripts run in this realm (a vm context's global lookups would slow every member down).
  globalThis.window = globalThis;
  for (const f of ['js/module-registry.js', ...LIBRARY, ...WASM_CORE]) {
    vm.runInThisContext(fs.readFileSync(path.join(UI, f), 'utf8'), { filename: f });
  }
  globalThis.fetch = async () => ({ ok: true, arrayBuffer: async () => wasmBytes.buffer.slice(wasmBytes.byteOffset, wasmBytes.byteOffset + wasmBytes.length) });
  return suite({ classic: globalThis.ZOLT.indicators.classic, TI: require('technicalindicators'), eaWasm: globalThis.ZOLT.eaWasm,
    sizes: [20000, 100000], bars: data.bars, detectorBars: data.detectorBars, worker: null });
}

// ---- Chromium: a local page with the library, the worker client and the package's browser build.

function serve(wasmBytes) {
  const page = `<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<script src="/js/module-registry.js"></script>
<script>ZOLT.define('indLog', [], () => ({ log() {}, warn() {} }));</script>
${LIBRARY.map((f) => `<script src="/${f}"></script>`).join('\n')}
<script src="/js/indicators/worker-client.js"></script>
${WASM_CORE.map((f) => `<script src="/${f}"></script>`).join('\n')}
<script src="/ti.js"></script>
</body></html>`;
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const send = (type, body) => { res.writeHead(200, { 'content-type': type, 'cache-control': 'no-store' }); res.end(body); };
    if (url.pathname === '/' || url.pathname === '/bench.html') return send('text/html; charset=utf-8', page);
    if (url.pathname === '/ti.js') return send('text/javascript', fs.readFileSync(TI_BROWSER));
    if (url.pathname === '/wasm/zolt_ea_core.wasm') return send('application/wasm', wasmBytes);
    const file = path.join(UI, path.normalize(url.pathname).replace(/^[/\\]+/, ''));
    if (!file.startsWith(UI + path.sep) || !fs.existsSync(file)) { res.writeHead(404); return res.end(); }
    send(file.endsWith('.js') ? 'text/javascript' : 'application/octet-stream', fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function runChromium(data, wasmBytes) {
  const { chromium } = require('playwright-core');
  const server = await serve(wasmBytes);
  const browser = await chromium.launch({ executablePath: findChromium(), headless: true,
    args: ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-extensions'] });
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/bench.html`);
    // The package's browser build sets its members on `window`; gathered here as one namespace.
    await page.evaluate(() => {
      const names = ['SMA', 'EMA', 'RSI', 'MACD', 'BollingerBands', 'ATR', 'Stochastic', 'WilliamsR', 'CCI', 'ROC', 'StochasticRSI',
        'AwesomeOscillator', 'OBV', 'MFI', 'ADL', 'ADX', 'PSAR', 'IchimokuCloud', 'ForceIndex', 'KeltnerChannels'];
      window.TI = Object.fromEntries(names.map((k) => [k, window[k]]));
    });
    return await page.evaluate(async ({ source, data }) => {
      // eslint-disable-next-line no-new-func
      const run = new Function(`return (${source})`)();
      return run({ classic: window.ZOLT.indicators.classic, TI: window.TI, eaWasm: window.ZOLT.eaWasm, sizes: [20000, 100000],
        bars: data.bars, detectorBars: data.detectorBars, worker: window.ZOLT.indicatorWorker });
    }, { source: suite.toString(), data });
  } finally {
    await browser.close();
    server.close();
  }
}

// ---- report

const ms = (x) => (Number.isFinite(x) ? x.toFixed(2) : '—');
const times = (x) => (Number.isFinite(x) ? `${x.toFixed(1)}×` : '—');

function report(where, r) {
  console.log(`\n=== ${where}`);
  console.log('floors: "typed" writes a Float64Array; "list" writes a plain list with a null warm-up, as members do;');
  console.log('"ours/lists" sets the member against one list floor per list it returns.');
  console.log('bars     member            ours ms   package ms   faster   typed ms    list ms  lists   ours/typed  ours/lists');
  for (const row of r.standard) {
    console.log(`${String(row.n).padEnd(8)} ${row.name.padEnd(16)} ${ms(row.ours).padStart(8)} ${ms(row.theirs).padStart(12)} ` +
      `${times(row.theirs / row.ours).padStart(8)} ${ms(row.floor).padStart(10)} ${ms(row.listFloor).padStart(10)} ` +
      `${String(row.lists).padStart(6)} ${times(row.ours / row.floor).padStart(12)} ${times(row.ours / (row.lists * row.listFloor)).padStart(11)}`);
  }
  console.log('\nother members at 20,000 bars (ms):');
  console.log(r.others.map((o) => `  ${o.name} ${ms(o.ours)}`).join('\n'));
  console.log('\ndetectors at 20,000 bars, total ms (slowest three):');
  for (const d of r.detectors) console.log(`  ${d.set.padEnd(10)} ${ms(d.total).padStart(8)}   ${d.slowest.map(([n, t]) => `${n} ${ms(t)}`).join(', ')}`);
  if (r.worker) {
    console.log(`\nworker round trip, ${r.worker.tasks} column-aware tasks at 20,000 bars: ${ms(r.worker.trip)} ms ` +
      `(${r.worker.results} results); the page computing them itself: ${ms(r.worker.onPage)} ms`);
  }
  console.log('\nWebAssembly core vs script formulas, µs per call on 20,000 closes:');
  for (const w of r.wasm) console.log(`  ${w.name} p=${String(w.p).padEnd(4)} wasm ${w.wasm.toFixed(3)}  script ${w.script.toFixed(3)}  (module ${w.ready ? 'loaded' : 'MISSING'})`);
}

async function main() {
  const data = { bars: { 20000: randomBars(20000, 1), 100000: randomBars(100000, 1) }, detectorBars: detectorSets() };
  const wasmBytes = assembleWasm();
  report('Node ' + process.version, await runNode(data, wasmBytes));
  report('Chromium (Debian)', await runChromium(data, wasmBytes));
}

main().catch((e) => { console.error(e); process.exit(1); });
