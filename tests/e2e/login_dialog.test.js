// The login dialog in Chromium against the real core and the stand-in bridge, driven with real
// clicks and keys: a typed login, the saved account, logout, a login from the saved account without
// a password, switching between the MT5 and MT4 demo accounts, a wrong password (also for the account
// that is logged in), and second logins refused while one runs (counted in the stand-in's own trace). After every login no password is
// left in the document, its fields, local or session storage, or the console.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, waitFor, readJsonLines } = require('./harness');

const MT5 = { id: 'MT5:ZoltSim-Demo:5001001', paste: 'MT5\nServer: ZoltSim-Demo\nLogin: 5001001\nPassword: ZoltDemo5!', password: 'ZoltDemo5!' };
const MT4 = { id: 'MT4:ZoltSim-Demo4:4001001', paste: 'MT4\nServer: ZoltSim-Demo4\nLogin: 4001001\nPassword: ZoltDemo4!', password: 'ZoltDemo4!' };
const WRONG = 'NotThePassword9';
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

let host, browser, page, trace;
const consoleLines = [];

const logins = () => readJsonLines(trace).filter((e) => e.type === 'connect_mt5');
const activeId = () => page.evaluate(() => window.ZOLT.mt.isConnected() ? window.ZOLT.mt.getAccountId() : null);
const saved = () => page.evaluate(() => JSON.parse(localStorage.getItem('zolt_mt_accounts') || '[]'));
const status = () => page.textContent('#loginMtStatus');

async function noPasswordLeft(where) {
  const kept = await page.evaluate(() => JSON.stringify([{ ...localStorage }, { ...sessionStorage }, document.documentElement.outerHTML,
    [...document.querySelectorAll('input, textarea, select')].map((el) => el.value)]));
  for (const secret of [MT5.password, MT4.password, WRONG]) {
    assert.ok(!kept.includes(secret), `no password in the document, its fields or storage (${where})`);
    assert.ok(!consoleLines.some((l) => l.includes(secret)), `no password in a console line (${where})`);
  }
}

async function openDialog() {
  if (!(await page.isVisible('#loginModal'))) await page.click('#userMenuBtn');
  await page.waitForSelector('#loginPaste', { state: 'visible' });
}

// Types the paste with real keys (each line break is an Enter in the text area).
async function typePaste(text) {
  await page.click('#loginPaste');
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Delete');
  await page.keyboard.type(text);
}

async function enterTerminal() {
  await page.waitForSelector('#loginSuccessModal', { state: 'visible', timeout: 15000 })
    .catch(async (e) => { throw new Error(`no success dialog; status: ${await status()}`, { cause: e }); });
  await page.keyboard.press('Enter');
  await page.waitForSelector('#loginSuccessModal', { state: 'hidden' });
}

async function openMenu() {
  if (!(await page.isVisible('#userDropdown'))) await page.click('#userMenuBtn');
  await page.waitForSelector('#accountMenuList', { state: 'visible' });
}

async function logout() {
  await openMenu();
  await page.click('#menuLogout');
  await waitFor('logged out', async () => (await activeId()) === null);
}

before(async () => {
  trace = path.join(fs.mkdtempSync('/tmp/zolt-login-dialog-'), 'bridge-trace.jsonl');
  // A slow login leaves time to try a second one while the first is in flight.
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_CONNECT_MS: '1500', ZOLT_SIM_TRACE: trace } });
  ({ browser, page } = await openPage(host, '/index.html'));
  page.on('console', (m) => consoleLines.push(m.text()));
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('a typed MT5 login; a second one by click, key or reopened dialog is refused while it runs', async () => {
  await openDialog();
  assert.equal(await page.textContent('#loginAccountPicks'), '填写下方服务器 / 账号 / 密码进行 DLL 登录');
  await typePaste(MT5.paste);
  await waitFor('the preview', async () => (await page.textContent('#seamlessParseBadge')) === '可连接');
  assert.equal(await page.textContent('#seamlessTickServer'), 'ZoltSim-Demo');
  await page.click('#btnMtLogin');
  await page.waitForSelector('#seamlessLoginBusy[aria-busy="true"]');
  await noPasswordLeft('while the login runs');

  // The layer covers the dialog, so the tries go around it: a key in the paste area, then Escape (which hides the dialog and its layer) and the dialog
  // opened again from the account button.
  await page.focus('#loginPaste');
  await page.keyboard.press('Control+Enter');
  assert.equal(await status(), '登录进行中，请稍候');
  await page.keyboard.press('Escape');
  await page.waitForSelector('#loginModal', { state: 'hidden' });
  await page.click('#userMenuBtn');
  await page.waitForSelector('#loginPaste', { state: 'visible' });
  assert.equal(await page.isDisabled('#btnMtLogin'), true);
  await page.focus('#loginPaste');
  await page.keyboard.press('Control+Enter');
  assert.equal(await status(), '登录进行中，请稍候');

  await enterTerminal();
  assert.equal(await activeId(), MT5.id);
  assert.equal(logins().length, 1, 'one connect_mt5 for one login');
  assert.deepEqual((await saved()).map((s) => [s.accountId, s.hasCred, 'password' in s]), [[MT5.id, true, false]]);
  await openMenu();
  assert.match(await page.textContent('#accountMenuList'), /#5001001 · ZoltSim-Demo/);
  await noPasswordLeft('after the typed login');
});

test('logout, then the saved account logs in without a password; a second click on it is refused', async () => {
  await logout();
  await openDialog();
  assert.match(await page.inputValue('#loginPaste'), /Password: \(已保存，可留空直接登录\)/);
  const before = logins().length;
  const pick = `#loginAccountPicks [data-account-id="${MT5.id}"]`;
  await page.click(pick);
  await page.waitForSelector('#seamlessLoginBusy[aria-busy="true"]');
  await page.dispatchEvent(pick, 'click');   // beneath the layer, as a script or a stray event would
  assert.equal(await page.textContent('#navSmartToast'), '登录进行中，请稍候');
  await enterTerminal();
  assert.equal(await activeId(), MT5.id);
  assert.equal(logins().length, before + 1);
  await noPasswordLeft('after the saved-account login');
});

test('an MT4 account is added, then the menu switches MT5 and MT4 back and forth', async () => {
  await openMenu();
  await page.click('#menuAddAccount');
  await openDialog();
  await typePaste(MT4.paste);
  await page.click('#btnMtLogin');
  await enterTerminal();
  assert.equal(await activeId(), MT4.id);
  assert.deepEqual((await saved()).map((s) => s.accountId), [MT4.id, MT5.id], 'most recent first');
  await noPasswordLeft('after the MT4 login');

  for (const target of [MT5, MT4]) {
    await openMenu();
    await page.click(`#accountMenuList [data-account-id="${target.id}"]`);
    await waitFor(`switched to ${target.id}`, async () => (await activeId()) === target.id && !(await page.evaluate(() => window.ZOLT.mt.isLoginInFlight())));
    await noPasswordLeft(`after switching to ${target.id}`);
  }
  await openMenu();
  assert.equal(await page.textContent('#accountMenuList .account-menu-row.is-active .account-menu-sub'), '#4001001 · ZoltSim-Demo4');
});

test('a wrong password shows the error, saves nothing, and the stored password still logs in', async () => {
  await logout();
  const list = await saved();
  await openDialog();
  await typePaste(MT5.paste.replace(MT5.password, WRONG));
  await page.click('#btnMtLogin');
  await waitFor('the error', async () => (await page.$eval('#loginMtStatus', (el) => el.classList.contains('is-error'))) && !(await page.evaluate(() => window.ZOLT.loginDialog.isBusy())));
  assert.ok((await status()).length > 0);
  assert.equal(await page.isVisible('#loginModal'), true, 'the dialog stays open');
  assert.equal(await activeId(), null);
  assert.deepEqual(await saved(), list, 'the saved list is unchanged');
  assert.doesNotMatch(await page.inputValue('#loginPaste'), new RegExp(WRONG));
  await noPasswordLeft('after the wrong password');

  // The vault still holds the right password: the saved pick logs in.
  await page.click(`#loginAccountPicks [data-account-id="${MT5.id}"]`);
  await enterTerminal();
  assert.equal(await activeId(), MT5.id);
  await noPasswordLeft('after the login that followed');
});

test('while logged in, the same account added with a wrong password is refused and the saved pick still logs in', async () => {
  assert.equal(await activeId(), MT5.id);
  const list = await saved();
  await openMenu();
  await page.click('#menuAddAccount');
  await openDialog();
  await typePaste(MT5.paste.replace(MT5.password, WRONG));
  const before = logins().length;
  await page.click('#btnMtLogin');
  await waitFor('the login to end', async () => (await page.isVisible('#loginSuccessModal')) ||
    ((await page.$eval('#loginMtStatus', (el) => el.classList.contains('is-error'))) && !(await page.evaluate(() => window.ZOLT.loginDialog.isBusy()))));
  // The live session is no proof of this password: the broker is asked, and refuses it.
  assert.equal(await page.isVisible('#loginSuccessModal'), false, `no success dialog (status: ${await status()})`);
  assert.equal(await status(), '登录失败：账号、密码或服务器不正确（MT5 5001001@ZoltSim-Demo）');
  assert.equal(logins().length, before + 1, 'the typed password went to the broker to be checked');
  assert.equal(await page.isVisible('#loginModal'), true, 'the dialog stays open');
  assert.equal(await activeId(), MT5.id, 'the account logged in before stays logged in');
  assert.deepEqual(await saved(), list, 'the saved list is unchanged');
  await noPasswordLeft('after the wrong password for the live account');

  // The vault kept the right password: after a logout the saved pick logs in with it.
  await page.keyboard.press('Escape');
  await page.waitForSelector('#loginModal', { state: 'hidden' });
  await logout();
  await openDialog();
  await page.click(`#loginAccountPicks [data-account-id="${MT5.id}"]`);
  await enterTerminal();
  assert.equal(await activeId(), MT5.id);
  assert.equal(logins().length, before + 2);
  await noPasswordLeft('after the saved pick');
});
