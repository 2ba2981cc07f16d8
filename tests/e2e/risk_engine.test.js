// The risk engine in Chromium against the real core and the stand-in bridge, each scene with its own
// accounts file (closed trades of today with exact results, no commission), a scripted server clock
// and one fixed spread, so that under a frozen clock an open position floats at exactly its spread
// (0.00 with a spread of 0). What reaches the broker is
// counted in the stand-in's request trace; what the broker booked is read from its history.
//   - a day's net of -200.02 against a limit of 200: STOP, one close per position with the comment
//     ZOLT_RISK, the pending order deleted, the ticket refuses; a position that appears during the
//     STOP is closed at the next tick;
//   - the rules act in their table's order, one hit at a time: with the symbol filter on and a
//     GBPUSD position open on a day past its loss limit, the filter's close-all comes first and
//     the STOP after it;
//   - two 0.25-lot positions against a single-lot limit of 0.1: two closes of 0.15, none repeated
//     while they are in flight; the engine keeps acting with the page hidden and on the history view;
//   - a failed positions, account or server-time answer changes nothing (no close, no log, the same
//     runtime), whereas treating any of them as a fact would fire a rule or move the day;
//   - the server's midnight lifts a STOP ("日切自动恢复") and the old day's loss does not stop the new one;
//   - a limit of 0 is the strictest limit: a single-loss, single-lot and total-lot limit of 0 each
//     close a new 0.05-lot position once, and every limit at 0 on a losing day is a STOP;
//   - an engine that cannot read the account (its account or positions answer failing) refuses new
//     orders from the ticket once three ticks went by without a sound look, lets closes through,
//     and lets one order through again after its next sound tick.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startTestHost, openPage, waitFor, BUILD_DIR, readJsonLines } = require('./harness');

const LOGIN = { platform: 'MT5', server: 'ZoltSim-Risk', login: '7001001', password: 'RiskDesk7!' };
const ACCOUNT = 'MT5:ZoltSim-Risk:7001001';
const MAP_KEY = 'zolt_risk_engine_map_v1';
const SETTINGS_KEY = 'zolt_risk_settings';
const RULE_KEYS = ['symbolFilter', 'dailyForceCloseTime', 'maxHoldMinutes', 'maxTotalLots', 'maxSingleLots',
  'maxSingleLoss', 'maxSingleLossPips', 'maxDailyNetLoss', 'maxDailyNetLossPct', 'equityProtect', 'maxDailyTrades',
  'stopOnFirstLoss', 'maxConsecutiveLosses'];
// Wednesday 2026-12-09 10:00 UTC, 12:00 on the (winter, UTC+2) trade server: a trading day that is
// not the day this test runs, so a local clock standing in for the server's would show.
const WEDNESDAY_NOON = Date.UTC(2026, 11, 9, 10, 0, 0) / 1000;
const DAY = '2026-12-09';

// Only the rules named are on (with their limits); the forced-stop guard is always on.
function settingsWith(on) {
  const enabled = Object.fromEntries(RULE_KEYS.map((k) => [k, k in on]));
  return { enabled, ...on, version: 1 };
}

let passwordHash = '';
function accountsFile(dir, history) {
  passwordHash ||= execFileSync(path.join(BUILD_DIR, 'resources', 'ZOLTcore', 'ZOLTcore'), ['--hash-password'],
    { input: LOGIN.password }).toString().trim();
  const file = path.join(dir, 'accounts.json');
  fs.writeFileSync(file, JSON.stringify({ accounts: [{
    platform: 'MT5', server: LOGIN.server, login: LOGIN.login, passwordHash, name: 'Risk desk', currency: 'USD',
    leverage: 100, commissionPerLot: 0, seedTrades: 0,
    cashflow: [{ time: '2026-01-05 09:00:00', type: 'deposit', amount: 10000 }], history,
  }] }));
  return file;
}

// Before any script: the engine's events, and every tick it skipped (polled from its own record,
// which stays until the next sound tick).
function recorder() {
  const rec = (window.__risk = { triggered: [], changed: [], skips: [], ready: 0, workspace: 0 });
  window.addEventListener('zolt:risk-triggered', (e) => rec.triggered.push(e.detail));
  window.addEventListener('zolt:risk-engine-changed', (e) => rec.changed.push(e.detail));
  window.addEventListener('zolt:mt-ready', () => { rec.ready += 1; });
  window.addEventListener('zolt:workspace-ready', () => { rec.workspace += 1; });
  let last = null;
  setInterval(() => {
    const risk = window.ZOLT && window.ZOLT.risk;
    const s = risk && typeof risk.lastSkip === 'function' ? risk.lastSkip() : null;
    if (s && (!last || s.at !== last.at)) rec.skips.push(s);
    last = s;
  }, 20);
}

// One terminal against one stand-in. `prepare(scene)` runs logged in with the engine not yet
// running (positions and orders placed then exist before its first tick); then the engine's state
// `engine` is stored and the page loaded afresh, as after a restart.
async function openScene({ now = WEDNESDAY_NOON, speed = '0', spread = '0', history = [], settings, engine, prepare }) {
  const dir = fs.mkdtempSync('/tmp/zolt-risk-');
  const scene = { dir, trace: path.join(dir, 'trace.jsonl'), faultsFile: path.join(dir, 'faults.txt') };
  scene.host = await startTestHost({ env: {
    ZOLT_SIM_NOW: String(now), ZOLT_SIM_SPEED: speed, ZOLT_SIM_SPREAD: spread, ZOLT_SIM_TRACE: scene.trace,
    ZOLT_SIM_ACCOUNTS: accountsFile(dir, history), ZOLT_SIM_FAULTS_FILE: scene.faultsFile,
  } });
  ({ browser: scene.browser, context: scene.context, page: scene.page, consoleErrors: scene.consoleErrors } =
    await openPage(scene.host, '/index.html'));
  const page = scene.page;
  await page.addInitScript(recorder);
  await page.evaluate(([s, k, map]) => { localStorage.setItem(k, JSON.stringify(s)); localStorage.removeItem(map); },
    [settings, SETTINGS_KEY, MAP_KEY]);
  await login(page);
  if (prepare) await prepare(scene);
  await page.evaluate(([state, id, key]) => localStorage.setItem(key, JSON.stringify({ [id]: { accountId: id, ...state } })),
    [engine, ACCOUNT, MAP_KEY]);
  await login(page);
  await waitFor('the engine bound to the account', () => page.evaluate((id) => window.ZOLT.risk.getBoundAccountId() === id, ACCOUNT), 10000);
  return scene;
}

async function closeScene(scene) {
  await scene?.browser?.close();
  await scene?.host?.stop();
}

async function login(page) {
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
  await page.evaluate((a) => window.ZOLT.mt.seamlessLogin(a), LOGIN);
  await waitFor('the session and its workspace', () => page.evaluate(() => window.__risk.ready > 0 && window.__risk.workspace > 0), 30000);
}

const traced = (scene, type) => readJsonLines(scene.trace).filter((e) => e.type === type);
const stored = (scene) => scene.page.evaluate(([k, id]) => (JSON.parse(localStorage.getItem(k) || '{}')[id] || null), [MAP_KEY, ACCOUNT]);
const logs = (scene) => scene.page.evaluate(() => window.ZOLT.risk.getLogs());
const rec = (scene) => scene.page.evaluate(() => window.__risk);

// The engine asks the server's time once per tick (nobody else does while a fresh clock is at hand):
// waits until `n` more ticks have asked it.
async function ticksPass(scene, n) {
  const from = traced(scene, 'get_server_time').length;
  await waitFor(`${n} more engine ticks`, () => traced(scene, 'get_server_time').length >= from + n, 30000);
}

// Arms request faults from the next request on (written beside and renamed: never read half-written).
function arm(scene, items) {
  fs.writeFileSync(scene.faultsFile + '.part', items);
  fs.renameSync(scene.faultsFile + '.part', scene.faultsFile);
}

// Places an order the way a fill from elsewhere would arrive: through the bridge client itself,
// past every order path's open block.
async function sendRaw(scene, order) {
  const reply = await scene.page.evaluate((o) => window.ZOLT.mt.orderSend({ comment: 'ELSEWHERE', ...o }), order);
  assert.equal(reply && reply.ok, true, `the broker took ${JSON.stringify(order)}: ${JSON.stringify(reply)}`);
  return Number(reply.data.ticket);
}

const positionsNow = (scene) => scene.page.evaluate(async () => {
  const reply = await window.ZOLT.mt.getPositions({ force: true });
  return window.ZOLT.mt.mapBridgePositions(reply).map((p) => ({ ticket: Number(p.ticket), volume: Number(p.volume) }));
});
const historyNow = (scene) => scene.page.evaluate(async () => {
  const reply = await window.ZOLT.mt.getHistoryOrders(1, { force: true });
  return (reply.data.orders || []).map((r) => ({ ticket: r.ticket, volume: r.volume, closeComment: r.closeComment }));
});

// Closes in the trace by ticket: {ticket: [volumes]}.
function closesByTicket(scene) {
  const out = {};
  for (const c of traced(scene, 'order_close')) (out[c.ticket] ||= []).push(c.volume);
  return out;
}

// Playwright keeps every page it drives visible (a tab brought to the front does not hide the
// others), so the page is hidden the way the browser reports it: visibilityState, hidden and the
// visibilitychange event.
async function setHidden(page, hidden) {
  await page.evaluate((h) => {
    if (h) {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    } else {
      delete document.visibilityState;
      delete document.hidden;
    }
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

describe('a day\'s net loss past its limit: STOP', () => {
  let scene;
  const tickets = {};
  before(async () => {
    scene = await openScene({
      // Closed an hour ago today: -200.00, and each of the two positions below floats at -0.01 (one
      // point of spread), so the day's net is -200.02. A chart takes a quote without spread for a
      // made-up one, so the ticket below gets a real one.
      spread: '1',
      history: [{ symbol: 'EURUSD', side: 'BUY', volume: 0.1, openTime: -7200, closeTime: -3600, profit: -200 }],
      settings: settingsWith({ maxDailyNetLoss: 200 }),
      engine: { running: true, status: 'normal' },
      prepare: async (s) => {
        tickets.euro = await sendRaw(s, { symbol: 'EURUSD', volume: 0.01, side: 'buy' });
        tickets.gold = await sendRaw(s, { symbol: 'XAUUSD', volume: 0.01, side: 'sell' });
        const floating = await s.page.evaluate(async () => (await window.ZOLT.mt.getAccountInfo(false, { force: true })).data.profit);
        assert.equal(floating, -0.02, 'the positions float at one point of spread each');
        const bid = await s.page.evaluate(async () => (await window.ZOLT.mt.getSymbolQuote('EURUSD')).data.bid);
        tickets.limit = await sendRaw(s, { symbol: 'EURUSD', volume: 0.01, side: 'buy', orderType: 'BUY_LIMIT', price: Number((bid - 0.005).toFixed(5)) });
      },
    });
  });
  after(() => closeScene(scene));

  test('-200.02 against 200: STOP, one ZOLT_RISK close per position, the pending order deleted, logged', async () => {
    await waitFor('the forced stop stored', async () => (await stored(scene))?.status === 'stopped', 20000);
    await waitFor('both positions closed', async () => (await positionsNow(scene)).length === 0, 20000);
    await waitFor('the pending order deleted', () => traced(scene, 'order_delete').length > 0, 20000);
    await ticksPass(scene, 3);                      // a repeat would have reached the trace by now

    assert.deepEqual(closesByTicket(scene), { [tickets.euro]: [0.01], [tickets.gold]: [0.01] }, 'one whole close per position');
    const booked = await historyNow(scene);
    for (const t of [tickets.euro, tickets.gold]) {
      const row = booked.find((r) => r.ticket === t);
      assert.ok(row, `#${t} is in the broker's history`);
      assert.equal(row.closeComment, 'ZOLT_RISK');
    }
    assert.deepEqual(traced(scene, 'order_delete').map((d) => d.ticket), [tickets.limit], 'the pending order deleted once');
    const pending = await scene.page.evaluate(async () => window.ZOLT.mt.mapBridgePendingOrders(await window.ZOLT.mt.getPendingOrders()).length);
    assert.equal(pending, 0);

    const entries = await logs(scene);
    const stop = entries.find((e) => e.action === '强行停止' && e.rule === '限制当日净亏损金额');
    assert.ok(stop, `the STOP is logged: ${JSON.stringify(entries)}`);
    assert.match(stop.detail, /^当日净亏 -200\.02 < -200$/);
    assert.ok(entries.some((e) => e.action === '强行停止' && e.detail.includes(`#${tickets.limit}`)), 'the deletion is logged');
    assert.ok((await rec(scene)).changed.some((c) => c.reason === 'forced-stop' && c.status === 'stopped'));
    assert.equal((await stored(scene)).runtime.stopDayKey, DAY);
  });

  test('the ticket refuses while the STOP holds: F9, BUY, nothing reaches the broker', async () => {
    const page = scene.page;
    await page.evaluate(() => window.ZOLT.chart.openSymbol('EURUSD', 'M15'));
    await waitFor('a EURUSD quote on the chart', () => page.evaluate(() => window.ZOLT.chart.getSymbol() === 'EURUSD' && window.ZOLT.chart.getBid() > 0), 20000)
      .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await page.evaluate(() => [window.ZOLT.chart.getSymbol(), window.ZOLT.chart.getBid(), window.ZOLT.chart.getAsk(), window.ZOLT.chart.getLastPrice()]))}`); });
    const sent = traced(scene, 'order_send').length;
    await page.keyboard.press('F9');
    await page.waitForSelector('#tradePanelWindow', { state: 'visible', timeout: 5000 });
    await page.click('#tradeBuyBtn');
    await page.waitForSelector('#riskOpenBlockModal', { state: 'visible', timeout: 5000 });
    assert.match(await page.textContent('#riskOpenBlockModal'), /强行停止/);
    await page.click('#riskOpenBlockOk');
    await page.keyboard.press('Escape');
    await ticksPass(scene, 1);
    assert.equal(traced(scene, 'order_send').length, sent, 'no order reached the broker');
    assert.equal(await page.evaluate(() => window.ZOLT.risk.isOpenBlocked()), true);
  });

  test('a position that appears during the STOP is closed at the next tick, once, and logged as new', async () => {
    // The STOP's own closes done and seen by a tick: what opens now is new.
    await waitFor('the STOP in force, nothing open', async () => (await stored(scene))?.status === 'stopped' && !(await positionsNow(scene)).length, 20000);
    await ticksPass(scene, 1);
    const logged = (await logs(scene)).length;
    const ticket = await sendRaw(scene, { symbol: 'GBPUSD', volume: 0.03, side: 'buy' });
    await waitFor(`#${ticket} closed`, async () => !(await positionsNow(scene)).some((p) => p.ticket === ticket), 20000);
    await ticksPass(scene, 3);
    assert.deepEqual(closesByTicket(scene)[ticket], [0.03], 'one whole close');
    const all = await logs(scene);
    const entries = all.slice(0, all.length - logged);   // newest first
    assert.ok(entries.some((e) => e.rule === '强行停止守卫' && e.detail === '强停状态下检测到新开仓（1 笔），立即平仓'),
      `the guard's close is logged: ${JSON.stringify(entries)}`);
    assert.equal((await stored(scene)).status, 'stopped', 'the STOP still holds');
  });
});

describe('single-lot limit: partial closes of the excess, one per position while in flight', () => {
  let scene;
  before(async () => {
    scene = await openScene({
      settings: settingsWith({ maxSingleLots: 0.1 }),
      engine: { running: true, status: 'normal' },
    });
  });
  after(() => closeScene(scene));

  async function trimmed(ticket) {
    await waitFor(`a close of #${ticket}`, () => closesByTicket(scene)[ticket], 30000);
    await waitFor(`#${ticket} down to 0.10`, async () => (await positionsNow(scene)).find((p) => p.ticket === ticket)?.volume === 0.1, 30000);
  }

  test('two 0.25-lot positions against 0.1: two closes of 0.15, none repeated while in flight', async () => {
    // Every close answered 8 s late (the account's closes queue one after another): the engine
    // ticks several times past the rule's 5 s cool-down while they are in flight.
    arm(scene, 'order_close#1+:delay=8000');
    const a = await sendRaw(scene, { symbol: 'EURUSD', volume: 0.25, side: 'buy' });
    const b = await sendRaw(scene, { symbol: 'EURUSD', volume: 0.25, side: 'sell' });
    await trimmed(a);
    await trimmed(b);
    arm(scene, '');
    await ticksPass(scene, 3);
    assert.deepEqual(closesByTicket(scene), { [a]: [0.15], [b]: [0.15] });
    const booked = await historyNow(scene);
    for (const t of [a, b]) assert.deepEqual(booked.filter((r) => r.ticket === t).map((r) => [r.volume, r.closeComment]), [[0.15, 'ZOLT_RISK']]);
    const entries = await logs(scene);
    assert.ok(entries.length >= 1 && entries.every((e) => e.rule === '限制单笔手数' && e.action === '强平出场'), JSON.stringify(entries));
    assert.ok(entries.some((e) => e.detail.includes(`EURUSD#${a} 裁剪 0.15 手`)) && entries.some((e) => e.detail.includes(`EURUSD#${b} 裁剪 0.15 手`)));
    assert.equal((await stored(scene)).status, 'normal', 'a partial close is no STOP');
  });

  test('the engine keeps acting while the page is hidden and on the history view', async () => {
    await setHidden(scene.page, true);
    assert.equal(await scene.page.evaluate(() => document.visibilityState), 'hidden');
    const hidden = await sendRaw(scene, { symbol: 'GBPUSD', volume: 0.25, side: 'buy' });
    await trimmed(hidden);
    await ticksPass(scene, 2);
    await setHidden(scene.page, false);

    await scene.page.click('#btnNavHistory');
    await waitFor('the history view', () => scene.page.evaluate(() => window.ZOLT.activity.getActive() === 'history'), 5000);
    const onHistory = await sendRaw(scene, { symbol: 'AUDUSD', volume: 0.25, side: 'buy' });
    await trimmed(onHistory);
    await ticksPass(scene, 2);
    const closes = closesByTicket(scene);
    assert.deepEqual([closes[hidden], closes[onHistory]], [[0.15], [0.15]]);
  });
});

describe('a failed answer is not a fact', () => {
  let scene;
  before(async () => {
    scene = await openScene({
      // One closed trade today: with the limit of 1, a position that seems new would STOP the
      // account; an equity read as 0 would fall under the protection line of 100.
      history: [{ symbol: 'EURUSD', side: 'SELL', volume: 0.1, openTime: -5400, closeTime: -3600, profit: -5 }],
      settings: settingsWith({ maxDailyTrades: 1, equityProtect: 100 }),
      engine: { running: true, status: 'normal', runtime: { lastOpenCount: 1, dayKey: DAY } },
      prepare: async (s) => { await sendRaw(s, { symbol: 'EURUSD', volume: 0.01, side: 'buy' }); },
    });
    await ticksPass(scene, 2);
  });
  after(() => closeScene(scene));

  test('a failed positions, account or server-time answer: no close, no log, the runtime as it was', async () => {
    const page = scene.page;
    const before = await stored(scene);
    assert.equal(before.status, 'normal', `nothing fired before the glitches: ${JSON.stringify(await logs(scene))}`);
    assert.equal(before.runtime.dayKey, DAY);
    assert.equal(before.runtime.lastOpenCount, 1);
    const quiet = { logs: (await logs(scene)).length, triggered: (await rec(scene)).triggered.length };
    const cases = [['get_positions', 'positions'], ['get_account_info', 'account'], ['get_server_time', 'server-time']];
    for (const [type, reason] of cases) {
      const skipsBefore = (await rec(scene)).skips.length;
      // Failing from the next request of the type until the engine has skipped a tick on it (others
      // polling the same answers may see the glitch too).
      arm(scene, `${type}#1+:error=glitch`);
      await waitFor(`a tick skipped on ${type}`, async () => (await rec(scene)).skips.slice(skipsBefore).some((s) => s.reason === reason), 30000)
        .finally(() => arm(scene, ''));
      await waitFor(`a sound tick after the ${type} glitch`, () => page.evaluate(() => window.ZOLT.risk.lastSkip() === null), 30000);
      await ticksPass(scene, 1);
      const now = await stored(scene);
      assert.deepEqual(now.runtime, before.runtime, `the runtime after a failed ${type}`);
      assert.deepEqual([now.status, now.triggerCount], [before.status, before.triggerCount], `no rule fired on a failed ${type}`);
      assert.equal((await logs(scene)).length, quiet.logs, `nothing logged on a failed ${type}`);
      assert.equal((await rec(scene)).triggered.length, quiet.triggered);
      assert.equal(traced(scene, 'order_close').length, 0);
      assert.ok(traced(scene, type).some((l) => l.fault === 'error'), `the glitch reached ${type}`);
    }
    assert.equal(await page.evaluate(() => window.ZOLT.risk.isOpenBlocked()), false);
  });
});

describe('the server\'s midnight lifts a STOP', () => {
  let scene;
  before(async () => {
    scene = await openScene({
      // 23:59:20 on the server, two simulated seconds a real one: midnight some ten seconds after
      // the login. The STOP began today (however late the first tick comes, the day still has to
      // turn), and today's loss must not stop the next day.
      now: Date.UTC(2026, 11, 9, 21, 59, 20) / 1000,
      speed: '2',
      history: [{ symbol: 'EURUSD', side: 'BUY', volume: 0.1, openTime: -900, closeTime: -300, profit: -200.02 }],
      settings: settingsWith({ maxDailyNetLoss: 200 }),
      engine: { running: true, status: 'stopped', runtime: { dayKey: DAY, stopDayKey: DAY } },
    });
  });
  after(() => closeScene(scene));

  test('the new platform day lifts the STOP, logged as 日切自动恢复, and it stays lifted', async () => {
    await waitFor('the day roll', async () => (await logs(scene)).some((e) => e.rule === '日切自动恢复'), 60000);
    const roll = (await logs(scene)).find((e) => e.rule === '日切自动恢复');
    assert.equal(roll.action, '恢复操作');
    assert.equal(roll.detail, '平台日 2026-12-09 → 2026-12-10（D1 新交易日），自动解除强行停止，允许开仓');
    assert.ok((await rec(scene)).changed.some((c) => c.reason === 'd1-rollover' && c.status === 'normal'));
    await ticksPass(scene, 2);
    const now = await stored(scene);
    assert.equal(now.status, 'normal', 'the old day\'s loss does not stop the new day');
    assert.equal(now.runtime.dayKey, '2026-12-10');
    assert.equal(now.runtime.stopDayKey, '');
    assert.equal(await scene.page.evaluate(() => window.ZOLT.risk.isOpenBlocked()), false);
    assert.equal((await logs(scene)).filter((e) => e.action === '强行停止').length, 0, 'no new STOP');
  });
});

describe('the rules in their order: the first hit acts', () => {
  let scene;
  let ticket;
  before(async () => {
    scene = await openScene({
      history: [{ symbol: 'EURUSD', side: 'BUY', volume: 0.1, openTime: -7200, closeTime: -3600, profit: -300 }],
      settings: settingsWith({ symbolFilter: ['XAUUSD', 'EURUSD'], maxDailyNetLoss: 200 }),
      engine: { running: true, status: 'normal' },
      prepare: async (s) => { ticket = await sendRaw(s, { symbol: 'GBPUSD', volume: 0.01, side: 'buy' }); },
    });
  });
  after(() => closeScene(scene));

  test('the symbol filter\'s close-all before a day-loss STOP: the GBPUSD position closed once, then the STOP', async () => {
    await waitFor('the forced stop stored', async () => (await stored(scene))?.status === 'stopped', 20000);
    await ticksPass(scene, 2);
    assert.deepEqual(closesByTicket(scene), { [ticket]: [0.01] }, 'one close, of the GBPUSD position');
    assert.deepEqual((await historyNow(scene)).filter((r) => r.ticket === ticket).map((r) => r.closeComment), ['ZOLT_RISK']);
    const oldestFirst = (await logs(scene)).slice().reverse().map((e) => [e.rule, e.action, e.detail]);
    assert.deepEqual(oldestFirst.slice(0, 2), [
      ['指定交易品种', '强平出场', '非白名单品种持仓: GBPUSD（白名单 2 个）'],
      ['限制当日净亏损金额', '强行停止', '当日净亏 -300.00 < -200'],
    ]);
  });
});

describe('a limit of 0 is the strictest limit', () => {
  let scene;
  before(async () => {
    scene = await openScene({
      // 200 points of spread: under the frozen clock a 0.05-lot EURUSD buy floats at exactly -10.00
      // and closes at that result. The day closed -50.00 an hour ago.
      spread: '200',
      history: [{ symbol: 'EURUSD', side: 'BUY', volume: 0.1, openTime: -7200, closeTime: -3600, profit: -50 }],
      settings: settingsWith({}),
      engine: { running: true, status: 'normal' },
    });
  });
  after(() => closeScene(scene));

  const useSettings = (settings) => scene.page.evaluate(([k, v]) => localStorage.setItem(k, JSON.stringify(v)), [SETTINGS_KEY, settings]);

  // Each rule alone, its limit 0: the new position is closed once, whole, and the log says why.
  const closing = [
    ['maxSingleLoss', '限制单笔最大亏损金额', (t) => `单笔浮亏超限: EURUSD#${t} -10.00（限额 0）`],
    ['maxSingleLots', '限制单笔手数', (t) => `EURUSD#${t} 裁剪 0.05 手`],
    ['maxTotalLots', '限制总仓位手数', () => '总手数 0.05 > 限额 0'],
  ];
  for (const [key, label, detail] of closing) {
    test(`${label} 0: a 0.05-lot position at -10.00 is closed once`, async () => {
      await useSettings(settingsWith({ [key]: 0 }));
      await ticksPass(scene, 1);                    // the engine has read the new settings
      const ticket = await sendRaw(scene, { symbol: 'EURUSD', volume: 0.05, side: 'buy' });
      await waitFor(`#${ticket} closed`, async () => !(await positionsNow(scene)).some((p) => p.ticket === ticket), 20000);
      await ticksPass(scene, 3);                    // a repeat would have reached the trace by now
      assert.deepEqual(closesByTicket(scene)[ticket], [0.05], 'one whole close');
      const entry = (await logs(scene)).find((e) => e.rule === label);
      assert.ok(entry, `${label} is logged`);
      assert.deepEqual([entry.action, entry.detail], ['强平出场', detail(ticket)]);
      assert.equal((await stored(scene)).status, 'normal', 'a close is no STOP');
    });
  }

  test('every limit at 0 on a losing day: STOP, the position closed once', async () => {
    await useSettings(settingsWith({ maxDailyNetLoss: 0, maxDailyNetLossPct: 0, maxDailyTrades: 0, maxTotalLots: 0, maxSingleLots: 0, maxSingleLoss: 0 }));
    await ticksPass(scene, 1);
    const ticket = await sendRaw(scene, { symbol: 'EURUSD', volume: 0.05, side: 'buy' });
    await waitFor('the forced stop stored', async () => (await stored(scene))?.status === 'stopped', 20000);
    await waitFor(`#${ticket} closed`, async () => !(await positionsNow(scene)).some((p) => p.ticket === ticket), 20000);
    await ticksPass(scene, 3);
    assert.deepEqual(closesByTicket(scene)[ticket], [0.05], 'one whole close');
    const stop = (await logs(scene)).find((e) => e.action === '强行停止' && e.rule === '限制当日净亏损金额');
    assert.ok(stop, `the STOP is logged: ${JSON.stringify(await logs(scene))}`);
    // The day closed -50.00 and -10.00 for each of the three positions closed above; the new one
    // floats at -10.00 once a quote has reached it.
    const net = /^当日净亏 (-\d+\.\d{2}) < -0$/.exec(stop.detail);
    assert.ok(net && Number(net[1]) <= -80, stop.detail);
    assert.equal(await scene.page.evaluate(() => window.ZOLT.risk.isOpenBlocked()), true);
  });
});

describe('an engine that cannot read the account refuses new orders; closes still go', () => {
  let scene;
  let held;
  before(async () => {
    scene = await openScene({
      // One point of spread: a chart takes a quote without spread for a made-up one.
      spread: '1',
      settings: settingsWith({ maxTotalLots: 5 }),
      engine: { running: true, status: 'normal' },
      prepare: async (s) => { held = await sendRaw(s, { symbol: 'EURUSD', volume: 0.01, side: 'buy' }); },
    });
    const page = scene.page;
    await page.evaluate(() => window.ZOLT.chart.openSymbol('EURUSD', 'M15'));
    await waitFor('a EURUSD quote on the chart', () => page.evaluate(() => window.ZOLT.chart.getSymbol() === 'EURUSD' && window.ZOLT.chart.getBid() > 0), 20000);
    await page.keyboard.press('F9');
    await page.waitForSelector('#tradePanelWindow', { state: 'visible', timeout: 5000 });
  });
  after(() => closeScene(scene));

  const blockReason = () => scene.page.evaluate(() => window.ZOLT.risk.getOpenBlockInfo().reason);

  for (const [type, reason] of [['get_account_info', 'account'], ['get_positions', 'positions']]) {
    test(`${type} failing: BUY shows the block and sends nothing; once it answers again one BUY is one order`, async () => {
      const page = scene.page;
      await waitFor('a sound tick', () => page.evaluate(() => window.ZOLT.risk.lastSkip() === null), 30000);
      assert.equal(await blockReason(), 'none');
      const sent = traced(scene, 'order_send').length;
      const skipsBefore = (await rec(scene)).skips.length;
      arm(scene, `${type}#1+:error=账户暂不可读`);
      try {
        await waitFor(`a tick skipped on ${type}`, async () => (await rec(scene)).skips.slice(skipsBefore).some((s) => s.reason === reason), 30000);
        await waitFor('the open block', async () => (await blockReason()) === 'unconfirmed', 30000);
        await page.click('#tradeBuyBtn');
        await page.waitForSelector('#riskOpenBlockModal', { state: 'visible', timeout: 5000 });
        const said = await page.textContent('#riskOpenBlockModal');
        assert.match(said, /受风控限制，禁止开仓/);
        assert.match(said, /无法确认风控状态，暂不允许开仓/);
        await page.click('#riskOpenBlockOk');
        if (type === 'get_account_info') {
          // Closing is never held back by the block.
          await page.click('#tradePanelWindow [data-tab="close"]');
          await page.click('[data-close-action="close-buy"]');
          await waitFor(`a close of #${held}`, () => closesByTicket(scene)[held], 20000);
          assert.deepEqual(closesByTicket(scene)[held], [0.01]);
          await page.click('#tradePanelWindow [data-tab="instant"]');
        }
        await ticksPass(scene, 1);
        assert.equal(traced(scene, 'order_send').length, sent, 'no order reached the broker');
      } finally {
        arm(scene, '');
      }
      await waitFor('the block lifted by a sound tick', async () => (await blockReason()) === 'none', 30000);
      await page.click('#tradeBuyBtn');
      await waitFor('one order at the broker', () => traced(scene, 'order_send').length === sent + 1, 10000);
      await ticksPass(scene, 1);
      assert.equal(traced(scene, 'order_send').length, sent + 1);
      assert.equal(await page.isVisible('#riskOpenBlockModal'), false);
    });
  }
});
