// The market-structure engines' `analyze` (SMC, ICT, supply and demand) at 20,000 bars, in Node
// and in Debian's Chromium, on seeded random bars and on a saw-tooth (a swing every few bars with
// near-equal highs and lows: the most pivots, breaks and candidate pairs). Goal: each analyze
// under 30 ms in Chromium. Beside each figure a floor measured in the same run: one pass that reads
// the four prices of every bar into typed arrays, the least any engine does before its own work.
// Times are medians of several runs after a warm-up. Run by hand: node bench/structure_engines_bench.js
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const vm = require('node:vm');
const { findChromium } = require('../tests/e2e/harness');
const { randomBars, seededRandom } = require('../tests/ui/support/indicator-bars');

const UI = path.join(__dirname, '..', 'ui');
const ENGINES = ['js/indicators/smc-engine.js', 'js/indicators/ict-engine.js', 'js/indicators/supply-demand.js'];
const GOAL_MS = 30;

// Runs unchanged in Node and in the page (sent there as source): it may use nothing but its argument.
function suite({ indicators, sets }) {
  const now = () => performance.now();
  const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
  function time(fn, runs = 9) {
    fn();
    const out = [];
    for (let r = 0; r < runs; r++) {
      const t = now();
      fn();
      out.push(now() - t);
    }
    return median(out);
  }
  function floor(bars) {
    const n = bars.length;
    const o = new Float64Array(n);
    const h = new Float64Array(n);
    const l = new Float64Array(n);
    const c = new Float64Array(n);
    for (let i = 0; i < n; i++) { const b = bars[i]; o[i] = b.open; h[i] = b.high; l[i] = b.low; c[i] = b.close; }
    return c[n - 1] + o[0] + h[0] + l[0];
  }
  const out = [];
  for (const [set, bars] of Object.entries(sets)) {
    const floorMs = Math.min(time(() => floor(bars)), time(() => floor(bars)), time(() => floor(bars)));
    for (const name of ['smc', 'ict', 'supplyDemand']) {
      const engine = indicators[name];
      let sizes = null;
      const ms = time(() => {
        const r = engine.analyze(bars);
        sizes = Object.entries(r).filter(([, v]) => Array.isArray(v)).map(([k, v]) => `${k} ${v.length}`).join(', ');
      });
      out.push({ set, name, ms, floorMs, sizes });
    }
  }
  return out;
}

function sawTooth(n) {
  const rand = seededRandom(99);
  return Array.from({ length: n }, (_, i) => {
    const up = i % 6 < 3;
    const base = 1.1 + (up ? (i % 3) : 3 - (i % 3)) * 0.001 + (rand() - 0.5) * 0.00002;
    return { time: 1700000100 + i * 300, open: base, high: base + 0.0005, low: base - 0.0005, close: base + (up ? 0.0002 : -0.0002) };
  });
}

function runNode(sets) {
  // The scripts run in this realm (a vm context's global lookups would slow every member down).
  for (const f of ENGINES) vm.runInThisContext(fs.readFileSync(path.join(UI, f), 'utf8'), { filename: f });
  return suite({ indicators: globalThis.ZOLT.indicators, sets });
}

function serve() {
  const page = `<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
${ENGINES.map((f) => `<script src="/${f}"></script>`).join('\n')}
</body></html>`;
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      return res.end(page);
    }
    const file = path.join(UI, path.normalize(url.pathname).replace(/^[/\\]+/, ''));
    if (!ENGINES.some((f) => path.join(UI, f) === file)) { res.writeHead(404); return res.end(); }
    res.writeHead(200, { 'content-type': 'text/javascript', 'cache-control': 'no-store' });
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function runChromium(sets) {
  const { chromium } = require('playwright-core');
  const server = await serve();
  const browser = await chromium.launch({ executablePath: findChromium(), headless: true,
    args: ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-extensions'] });
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    return await page.evaluate(({ source, sets }) => {
      // eslint-disable-next-line no-new-func
      const run = new Function(`return (${source})`)();
      return run({ indicators: window.ZOLT.indicators, sets });
    }, { source: suite.toString(), sets });
  } finally {
    await browser.close();
    server.close();
  }
}

function report(where, rows) {
  console.log(`\n=== ${where}: analyze at 20,000 bars (goal under ${GOAL_MS} ms)`);
  console.log('bars        engine         ms     floor ms   ×floor   goal   result sizes');
  for (const r of rows) {
    console.log(`${r.set.padEnd(11)} ${r.name.padEnd(13)} ${r.ms.toFixed(2).padStart(6)} ${r.floorMs.toFixed(3).padStart(11)} ` +
      `${(r.ms / r.floorMs).toFixed(0).padStart(8)}   ${r.ms < GOAL_MS ? 'ok  ' : 'SLOW'}   ${r.sizes}`);
  }
}

async function main() {
  const sets = { random: randomBars(20000, 1), 'saw-tooth': sawTooth(20000) };
  report('Node ' + process.version, runNode(sets));
  report('Chromium (Debian)', await runChromium(sets));
}

main().catch((e) => { console.error(e); process.exit(1); });
