// The scene the chart trade assistant's browser tests share: the real core with the stand-in bridge
// on one demo account of exactly 10,000, logged in on EURUSD M15, and what reached the broker read
// back from the stand-in's request trace.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startTestHost, openPage, waitFor, signIn, BUILD_DIR, readJsonLines } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
const ACCOUNT = 'MT5:ZoltSim-Demo:5001001';
const PIP = 0.0001;

function accountsFile(dir) {
  const passwordHash = execFileSync(path.join(BUILD_DIR, 'resources', 'ZOLTcore', 'ZOLTcore'), ['--hash-password'],
    { input: MT5.password }).toString().trim();
  const file = path.join(dir, 'accounts.json');
  fs.writeFileSync(file, JSON.stringify({ accounts: [{
    platform: 'MT5', server: MT5.server, login: MT5.login, passwordHash, name: 'Assist desk', currency: 'USD',
    leverage: 100, commissionPerLot: 0, seedTrades: 0, cashflow: [{ time: '2026-01-05 09:00:00', type: 'deposit', amount: 10000 }],
  }] }));
  return file;
}

// The chart shows this pair with its bars and a real two-sided quote.
const chartShows = (page, symbol, timeframe) => waitFor(`a real ${symbol} quote`, () => page.evaluate(([sym, tf]) => {
  const c = window.ZOLT.chart;
  return c.getSymbol() === sym && c.getBid() > 0 && c.getAsk() > c.getBid() && c.candlesReadyFor(sym, tf);
}, [symbol, timeframe]), 20000);

// One terminal logged in on EURUSD M15, the chart's series settled.
async function openScene({ now, speed, env = {} }) {
  const dir = fs.mkdtempSync('/tmp/zolt-assist-');
  const s = { trace: path.join(dir, 'trace.jsonl'), faults: path.join(dir, 'faults.txt') };
  s.host = await startTestHost({ env: {
    ZOLT_SIM_NOW: String(now), ZOLT_SIM_SPEED: String(speed), ZOLT_SIM_TRACE: s.trace,
    ZOLT_SIM_ACCOUNTS: accountsFile(dir), ZOLT_SIM_FAULTS_FILE: s.faults, ...env,
  } });
  s.opened = await openPage(s.host, '/index.html');
  ({ browser: s.browser, page: s.page } = s.opened);
  await signIn(s.opened, MT5, { limitMs: 30000 });
  await s.page.evaluate(() => window.ZOLT.chart.openSymbol('EURUSD', 'M15'));
  await chartShows(s.page, 'EURUSD', 'M15');
  return s;
}

async function closeScene(s) {
  await s?.browser?.close();
  await s?.host?.stop();
}

const traced = (s, type) => readJsonLines(s.trace).filter((e) => e.type === type);
const plan = (s) => s.page.evaluate(() => window.ZOLT.tradeAssist.getPlan());
const statusText = (s) => s.page.textContent('#taStatus');
function arm(s, items) {
  fs.writeFileSync(s.faults + '.part', items);
  fs.renameSync(s.faults + '.part', s.faults);
}

async function turnOn(s) {
  await s.page.click('#btnTradeAssist');
  await s.page.waitForSelector('#chartTradeAssistPanel', { state: 'visible' });
}

async function sentAndMatched(s, mode) {
  await waitFor(`the plan bound to its ${mode === 'live' ? 'position' : 'pending order'}`, async () => (await plan(s))?.mode === mode, 15000)
    .catch(async (e) => { throw new Error(`${e.message}; the assistant says: ${await statusText(s)}`); });
  return plan(s);
}
const liveAfterSend = (s) => sentAndMatched(s, 'live');

module.exports = {
  MT5, ACCOUNT, PIP, openScene, closeScene, chartShows, traced, plan, statusText, arm, turnOn, sentAndMatched, liveAfterSend,
};
