// The conditional exit engine in Chromium against the real core and the stand-in bridge, each scene
// with its own accounts (no commission), a scripted server clock and one fixed spread, so that under
// a frozen clock a 0.01-lot EURUSD buy floats at exactly its spread (5001 points: -50.01). What
// reaches the broker is counted in the stand-in's request trace.
//   - order loss 50 against -50.01 with quotes every 100 ms: exactly one close, logged;
//   - the book trail (high 1250 from a stored state, the book at 0) after a reload on a busy machine,
//     in the session the page restores by itself: exactly one close-all, its log line, and a
//     position opened afterwards is left alone;
//   - a profit lock whose first modify is refused: tried again and then sent once, never again;
//   - after switching from account A (rules off) to B (order loss on): B's rules act, A is untouched;
//   - the toolbar's exit button opens the window, whose switch arms a rule and shows the badge.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startTestHost, openPage, waitFor, BUILD_DIR, readJsonLines } = require('./harness');

const SERVER = 'ZoltSim-Exit';
const PASSWORD = 'ExitDesk7!';
const LOGIN_A = { platform: 'MT5', server: SERVER, login: '7101001', password: PASSWORD };
const LOGIN_B = { platform: 'MT5', server: SERVER, login: '7101002', password: PASSWORD };
const ID_A = `MT5:${SERVER}:7101001`;
const ID_B = `MT5:${SERVER}:7101002`;
const RULES_KEY = 'zolt_exit_mech_v1';
const STATE_KEY = 'zolt_exit_mech_state_v1';
// Wednesday 2026-12-09 10:00 UTC: the forex market is open.
const WEDNESDAY = Date.UTC(2026, 11, 9, 10, 0, 0) / 1000;

let passwordHash = '';
function accountsFile(dir) {
  passwordHash ||= execFileSync(path.join(BUILD_DIR, 'resources', 'ZOLTcore', 'ZOLTcore'), ['--hash-password'],
    { input: PASSWORD }).toString().trim();
  const account = (login) => ({
    platform: 'MT5', server: SERVER, login, passwordHash, name: `Exit ${login}`, currency: 'USD', leverage: 100,
    commissionPerLot: 0, seedTrades: 0, cashflow: [{ time: '2026-01-05 09:00:00', type: 'deposit', amount: 10000 }],
  });
  const file = path.join(dir, 'accounts.json');
  fs.writeFileSync(file, JSON.stringify({ accounts: [account(LOGIN_A.login), account(LOGIN_B.login)] }));
  return file;
}

function recorder() {
  const rec = (window.__exit = { ready: 0, workspace: 0, drawn: 0 });
  window.addEventListener('zolt:mt-ready', () => { rec.ready += 1; });
  window.addEventListener('zolt:workspace-ready', () => { rec.workspace += 1; });
  // Each positions answer drawn is followed by one merged evaluation of the engine.
  window.addEventListener('zolt:positions-rendered', () => { rec.drawn += 1; });
}

// A busy machine parses the page slowly: the last body script arrives `ms` late, so the document is
// parsed well after the scripts before it have started their timers.
async function slowParse(page, ms) {
  await page.route('**/js/app.js*', async (route) => {
    await new Promise((resolve) => setTimeout(resolve, ms));
    await route.continue();
  });
}

// Stored before the page loads: rules and engine state by account id.
async function store(page, { rules = {}, state = {} }) {
  await page.evaluate(([r, s, rk, sk]) => {
    for (const [id, v] of Object.entries(r)) localStorage.setItem(`${rk}_${id}`, JSON.stringify(v));
    for (const [id, v] of Object.entries(s)) localStorage.setItem(`${sk}_${id}`, JSON.stringify(v));
  }, [rules, state, RULES_KEY, STATE_KEY]);
}

// prepare: orders placed after a first login; the rules and state are then stored and the page
// reloaded into the session it restores by itself, as after a restart (no second login races it).
async function openScene({ speed = '0', spread = '0', rules = {}, state = {}, prepare, parseDelayMs = 0 }) {
  const dir = fs.mkdtempSync('/tmp/zolt-exit-');
  const scene = { dir, trace: path.join(dir, 'trace.jsonl'), faultsFile: path.join(dir, 'faults.txt') };
  scene.host = await startTestHost({ env: {
    ZOLT_SIM_NOW: String(WEDNESDAY), ZOLT_SIM_SPEED: speed, ZOLT_SIM_SPREAD: spread, ZOLT_SIM_TRACE: scene.trace,
    ZOLT_SIM_ACCOUNTS: accountsFile(dir), ZOLT_SIM_FAULTS_FILE: scene.faultsFile,
  } });
  ({ browser: scene.browser, page: scene.page } = await openPage(scene.host, '/index.html'));
  await scene.page.addInitScript(recorder);
  await scene.page.reload({ waitUntil: 'load' });
  if (prepare) {
    await login(scene.page, LOGIN_A, true);
    await prepare(scene);
    await store(scene.page, { rules, state });
    if (parseDelayMs) await slowParse(scene.page, parseDelayMs);
    await restored(scene.page, ID_A);
    return scene;
  }
  await store(scene.page, { rules, state });
  await login(scene.page, LOGIN_A, true);
  return scene;
}

async function closeScene(scene) {
  await scene?.browser?.close();
  await scene?.host?.stop();
}

async function login(page, account, reload) {
  if (reload) {
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
  }
  const before = await page.evaluate(() => window.__exit.ready);
  await page.evaluate((a) => window.ZOLT.mt.seamlessLogin(a), account);
  await waitFor('the session', () => page.evaluate((n) => window.__exit.ready > n && window.ZOLT.mt.isConnected(), before), 30000);
}

// Reloads and waits for the session the page brings back from its stored account, and its ready.
async function restored(page, accountId) {
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
  await waitFor('the restored session', () => page.evaluate((id) => window.__exit.ready > 0 && window.ZOLT.mt.isConnected()
    && window.ZOLT.mt.getAccountId() === id, accountId), 30000);
}

const traced = (scene, type) => readJsonLines(scene.trace).filter((e) => e.type === type);

async function send(scene, order) {
  const reply = await scene.page.evaluate((o) => window.ZOLT.mt.orderSend({ comment: 'HAND', ...o }), order);
  assert.equal(reply && reply.ok, true, `the broker took ${JSON.stringify(order)}: ${JSON.stringify(reply)}`);
  return Number(reply.data.ticket);
}

const positionsNow = (scene) => scene.page.evaluate(async () => {
  const reply = await window.ZOLT.mt.getPositions({ force: true });
  return window.ZOLT.mt.mapBridgePositions(reply).map((p) => ({ ticket: Number(p.ticket), sl: Number(p.sl), openPrice: Number(p.openPrice), type: p.type }));
});
const exitLines = (scene) => scene.page.evaluate(() => window.ZOLT.exitLog.getEntries().map((e) => e.msg));

function arm(scene, items) {
  fs.writeFileSync(scene.faultsFile + '.part', items);
  fs.renameSync(scene.faultsFile + '.part', scene.faultsFile);
}

// Waits until the page has drawn `n` more positions answers, each of them followed by one merged
// evaluation of the engine (400 ms later), and that window has passed: whatever the engine would do
// twice has then had its chances, however slowly a loaded machine runs them.
async function evaluationsPass(scene, n = 3) {
  const from = await scene.page.evaluate(() => window.__exit.drawn);
  await waitFor(`${n} positions answers drawn`, () => scene.page.evaluate((k) => window.__exit.drawn >= k, from + n), 30000);
  await new Promise((resolve) => setTimeout(resolve, 500));
}

describe('order loss: one close however many quotes arrive', () => {
  let scene;
  before(async () => { scene = await openScene({ spread: '5001', rules: { [ID_A]: { oneLossOn: true, oneLossAmt: 50 } } }); });
  after(() => closeScene(scene));

  test('-50.01 against 50 with quotes every 100 ms: exactly one close, logged', async () => {
    await scene.page.evaluate(() => {
      window.__quotes = setInterval(() => window.dispatchEvent(new CustomEvent('zolt:quote-updated', { detail: { symbol: 'EURUSD', bid: 1.1, ask: 1.1 } })), 100);
    });
    const ticket = await send(scene, { symbol: 'EURUSD', volume: 0.01, side: 'buy' });
    await waitFor('the close', () => traced(scene, 'order_close').length > 0, 20000);
    await waitFor('the position gone', async () => !(await positionsNow(scene)).some((p) => p.ticket === ticket), 10000);
    await evaluationsPass(scene);
    assert.deepEqual(traced(scene, 'order_close').map((c) => [c.ticket, c.volume]), [[ticket, 0.01]]);
    const lines = await exitLines(scene);
    assert.ok(lines.includes(`[单笔浮亏金额出场] #${ticket} EURUSD 0.01手 | 条件: 浮亏 ≥$50.00 | 当前盈亏: -$50.01 → 市价平仓`), lines.join('\n'));
  });
});

describe('book trail: one close-all, and nothing opened after it is touched', () => {
  let scene;
  const tickets = [];
  before(async () => {
    scene = await openScene({
      parseDelayMs: 1500,
      rules: { [ID_A]: { trailSumOn: true } },
      // The book's high of 1250 pips is from before the restart; it now stands at 0.
      state: { [ID_A]: { guard: [], trailHigh: {}, engineSL: {}, sumHigh: 1250 } },
      prepare: async (s) => {
        tickets.push(await send(s, { symbol: 'EURUSD', volume: 0.01, side: 'buy' }));
        tickets.push(await send(s, { symbol: 'EURUSD', volume: 0.02, side: 'sell' }));
      },
    });
  });
  after(() => closeScene(scene));

  test('the fall from 1250 to 0 closes all once, with its log line', async () => {
    await waitFor('the close-all', () => traced(scene, 'order_close_all').length > 0, 20000);
    await waitFor('the book empty', async () => (await positionsNow(scene)).length === 0, 10000);
    const later = await send(scene, { symbol: 'EURUSD', volume: 0.01, side: 'buy' });
    await evaluationsPass(scene);
    assert.equal(traced(scene, 'order_close_all').length, 1);
    assert.equal(traced(scene, 'order_close').length, 0);
    assert.deepEqual((await positionsNow(scene)).map((p) => p.ticket), [later], 'the position opened afterwards stays');
    const lines = await exitLines(scene);
    assert.ok(lines.includes('[合计追踪出场] 启动条件: 平均盈点 ≥1000点 | 最高平均: 1250.0点 | 当前平均: 0.0点 | 回撤距离: 200点 → 全部平仓'), lines.join('\n'));
    const history = await scene.page.evaluate(() => window.ZOLT.history.getAllRows().map((r) => Number(r.ticket)));
    for (const t of tickets) assert.ok(history.includes(t), `#${t} handed to the history`);
  });
});

describe('profit lock: a refused modify is tried again, then sent once', () => {
  let scene;
  // A running clock with both sides open: one of them reaches +5 pips within a few minutes of market.
  before(async () => { scene = await openScene({ speed: '120', rules: { [ID_A]: { guardOn: true, guardStart: 5, guardProtect: 1 } } }); });
  after(() => closeScene(scene));

  test('the first modify refused, the next taken; the lock is then spent', async () => {
    arm(scene, 'order_modify#1:error=服务器忙');
    const buy = await send(scene, { symbol: 'EURUSD', volume: 0.01, side: 'buy' });
    const sell = await send(scene, { symbol: 'EURUSD', volume: 0.01, side: 'sell' });
    await waitFor('a stop written by the lock', async () => (await positionsNow(scene)).some((p) => p.sl > 0), 90000);
    await evaluationsPass(scene);
    const [locked] = (await positionsNow(scene)).filter((p) => p.sl > 0);
    assert.ok([buy, sell].includes(locked.ticket));
    const want = Number((locked.type === 'buy' ? locked.openPrice + 0.0001 : locked.openPrice - 0.0001).toFixed(5));
    assert.equal(locked.sl, want, 'stop at open ± 1 pip');
    const modifies = traced(scene, 'order_modify');
    const mine = modifies.filter((m) => m.ticket === locked.ticket);
    assert.deepEqual(mine.map((m) => [m.sl, !!m.fault]), [[want, true], [want, false]], JSON.stringify(modifies));
    // The other side may lock too later, once; neither is ever written twice by the lock.
    for (const t of [buy, sell]) assert.ok(modifies.filter((m) => m.ticket === t && !m.fault).length <= 1);
  });
});

describe('an account switch: the new account\'s rules apply', () => {
  let scene;
  before(async () => {
    scene = await openScene({ spread: '5001', rules: { [ID_A]: { oneLossOn: false }, [ID_B]: { oneLossOn: true, oneLossAmt: 50 } } });
  });
  after(() => closeScene(scene));

  test('A (off) keeps its losing position; B (on) closes its own once', async () => {
    const a = await send(scene, { symbol: 'EURUSD', volume: 0.01, side: 'buy' });
    await evaluationsPass(scene);
    assert.equal(traced(scene, 'order_close').length, 0, 'account A has the rule off');
    await login(scene.page, LOGIN_B, false);
    await waitFor('account B active', () => scene.page.evaluate((id) => window.ZOLT.mt.getAccountId() === id, ID_B), 10000);
    const b = await send(scene, { symbol: 'EURUSD', volume: 0.01, side: 'buy' });
    await waitFor('B\'s close', () => traced(scene, 'order_close').length > 0, 20000);
    await evaluationsPass(scene);
    assert.deepEqual(traced(scene, 'order_close').map((c) => [c.ticket, c.accountId]), [[b, ID_B]]);
    assert.equal(await scene.page.evaluate(() => window.ZOLT.exitMech.getRules().oneLossOn), true);
    assert.ok(a !== b);
  });
});

describe('the window from the toolbar', () => {
  let scene;
  before(async () => { scene = await openScene({}); });
  after(() => closeScene(scene));

  test('the exit button opens it; a switch arms the rule, stores it and shows the badge', async () => {
    const page = scene.page;
    const btn = page.locator('#chartToolbar [data-tool="exit-mech"]');
    await btn.waitFor({ state: 'visible' });
    assert.equal(await btn.locator('.exit-mech-badge').isHidden(), true);
    await btn.click();
    const win = page.locator('#exitMech');
    await win.waitFor({ state: 'visible' });
    assert.equal(await win.locator('.exit-mech-status').textContent(), 'IDLE');
    await win.locator('.exit-mech-rule[data-rule="oneLossOn"] input[type="checkbox"]').click();
    assert.equal(await win.locator('.exit-mech-status').textContent(), 'ARMED');
    assert.equal(await btn.locator('.exit-mech-badge').textContent(), '1');
    assert.equal(await btn.getAttribute('title'), '订单条件出场机制（已启用 1 项条件）');
    // A refused entry shows the stored value again; a good one is stored.
    const amount = win.locator('input[data-key="oneLossAmt"]');
    await amount.fill('-5');
    await amount.press('Enter');
    assert.equal(await amount.inputValue(), '50');
    await win.locator('[data-step="oneLossAmt:1"]').click();
    const stored = await page.evaluate((k) => JSON.parse(localStorage.getItem(k)), `${RULES_KEY}_${ID_A}`);
    assert.equal(stored.oneLossOn, true);
    assert.equal(stored.oneLossAmt, 60);
    await page.keyboard.press('Escape');
    await win.waitFor({ state: 'hidden' });
  });
});
