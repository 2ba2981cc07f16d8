// Chart marks in Debian's Chromium against the real core and the stand-in bridge: the re-sync of
// 200 emoji and text marks (100 each) on XAUUSD M5 after a visible-range change, beside a floor
// measured in the same page: the 400 coordinate conversions (time and price per mark) that any
// placement needs, and nothing else. Medians of 60 range changes.
// Run by hand: node bench/chart_marks_bench.js
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startTestHost, openPage, waitFor } = require('../tests/e2e/harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);
const MARKS = 200;
const RUNS = 60;

async function main() {
  process.env.HOME = process.env.HOME || fs.mkdtempSync(path.join(os.tmpdir(), 'zolt-bench-'));
  process.env.ZOLT_VAULT_KEY_SOURCE = process.env.ZOLT_VAULT_KEY_SOURCE || 'file';
  const host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0' } });
  const { browser, page } = await openPage(host, '/index.html');
  try {
    await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
    await page.evaluate((a) => window.ZOLT.mt.seamlessLogin(a), MT5);
    await waitFor('live XAUUSD M5', () => page.evaluate(() => window.ZOLT.chart.getSource() === 'live'
      && window.ZOLT.chart.candlesReadyFor('XAUUSD', 'M5') && !window.ZOLT.chart.isLoadBusy()), 30000);
    const out = await page.evaluate(({ marks, runs }) => {
      const c = window.ZOLT.chart;
      const bars = c.getCandles().slice(-160);
      const store = { 'XAUUSD|M5': { emoji: [], text: [] } };
      for (let i = 0; i < marks; i++) {
        const b = bars[i % bars.length];
        if (i % 2) store['XAUUSD|M5'].text.push({ text: `标注 ${i}`, color: '#00ff88', time: b.time, price: b.close });
        else store['XAUUSD|M5'].emoji.push({ emoji: '🔥', time: b.time, price: b.high });
      }
      localStorage.setItem('zolt_chart_marks_v1', JSON.stringify(store));
      window.ZOLT.chartMarks.reload();
      const ts = c.getChart().timeScale();
      const series = c.getCandleSeries();
      const base = ts.getVisibleLogicalRange();
      const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
      const ours = [], floor = [];
      const all = [...store['XAUUSD|M5'].emoji, ...store['XAUUSD|M5'].text];
      for (let r = 0; r < runs; r++) {
        const shift = (r % 10) - 5;
        ts.setVisibleLogicalRange({ from: base.from + shift, to: base.to + shift });
        let t = performance.now();
        window.ZOLT.chartMarks.sync();
        ours.push(performance.now() - t);
        t = performance.now();
        let sink = 0;
        for (const m of all) sink += (ts.timeToCoordinate(m.time) || 0) + (series.priceToCoordinate(m.price) || 0);
        floor.push(performance.now() - t);
        if (sink === -1) console.log(sink);
      }
      const shown = document.querySelectorAll('#chartEmojiLayer .chart-emoji-mark:not([hidden]), #chartTextLayer .chart-text-mark:not([hidden])').length;
      localStorage.removeItem('zolt_chart_marks_v1');
      return { ours: median(ours), floor: median(floor), shown };
    }, { marks: MARKS, runs: RUNS });
    console.log(`chart marks re-sync, ${MARKS} marks (${out.shown} on screen), median of ${RUNS} range changes`);
    console.log('| what | ms |');
    console.log('|---|---|');
    console.log(`| re-sync of every mark (ours) | ${out.ours.toFixed(3)} |`);
    console.log(`| floor: the coordinate conversions alone | ${out.floor.toFixed(3)} |`);
  } finally {
    await browser.close();
    await host.stop();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
