// The login dialog against the real client family and paste parser on a fake clock: one login at a
// time by every path, no password left in its fields after a login, the preview's pause before a
// directory search, the vault warning, and the pure rules of the progress layer and error texts.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadFamily, deferred, plain, ID } = require('../support/client-family');

const PASTE = 'MT5\nServer: ZoltSim-Demo\nLogin: 5001001\nPassword: ZoltDemo5!';
const SECRET = 'ZoltDemo5!';

// Every key and value the page's local storage holds.
const storedItems = (storage) => Object.fromEntries(Array.from({ length: storage.length }, (_, i) => storage.key(i)).map((k) => [k, storage.getItem(k)]));

function dialogEnv(handlers = {}) {
  const toasts = [];
  const account = {
    toast: (t) => toasts.push(String(t)), closeMenu() {}, logout() {}, refreshMtSummary() {},
    isLoggedIn: () => false, getCurrent: () => null,
  };
  const env = loadFamily({ handlers, extra: { account }, scripts: ['js/accounts/login-paste.js', 'js/shell/modal-utils.js', 'js/shell/ui-unlock.js'] });
  const doc = env.win.document;
  const modal = doc.createElement('div');
  modal.id = 'loginModal';
  const dialog = doc.createElement('div');
  dialog.id = 'seamlessDialog';
  const busy = doc.createElement('div');
  busy.id = 'seamlessLoginBusy';
  dialog.appendChild(busy);
  modal.appendChild(dialog);
  const success = doc.createElement('div');
  success.id = 'loginSuccessModal';
  doc.body.append(modal, success);
  require('../support/load-scripts').runInto(env.win, ['js/accounts/login-dialog.js']);
  const byId = (id) => doc.getElementById(id);
  const type = (text) => { byId('loginPaste').value = text; byId('loginPaste').dispatchEvent(new env.win.Event('input', { bubbles: true })); };
  const key = (id, init) => byId(id).dispatchEvent(new env.win.KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
  return { ...env, dialog: env.win.ZOLT.loginDialog, byId, type, key, toasts };
}

describe('one login at a time', () => {
  test('a second click, Ctrl+Enter, a reopened dialog after Escape and a saved pick are all refused', async () => {
    const slow = deferred();
    const env = dialogEnv({ mt_seamless_login: () => slow.promise });
    env.mt.rememberAccount({ platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001' }, true);
    env.dialog.open();
    env.type(PASTE);
    env.byId('btnMtLogin').click();
    await env.clock.advance(50);
    assert.equal(env.only('mt_seamless_login').length, 1);

    env.byId('btnMtLogin').click();                                   // a disabled button takes no click
    env.key('loginPaste', { key: 'Enter', ctrlKey: true });
    env.key('loginPaste', { key: 'Escape' });                           // the unlock hides dialog and layer
    assert.equal(env.ZOLT.modal.isVisible(env.byId('seamlessLoginBusy')), false);
    env.dialog.open();
    assert.equal(env.ZOLT.modal.isVisible(env.byId('seamlessLoginBusy')), true, 'the layer comes back while the login runs');
    env.type(PASTE);
    await env.dialog.submitLogin();
    env.byId('loginAccountPicks').querySelector('[data-account-id]').click();
    await env.clock.advance(50);
    assert.equal(env.only('mt_seamless_login').length, 1);
    assert.equal(env.byId('loginMtStatus').textContent, '登录进行中，请稍候');

    slow.resolve({ ok: true, data: { connected: true, accountId: ID } });
    await env.clock.advance(50);
    assert.equal(env.mt.getAccountId(), ID);
    assert.equal(env.dialog.isBusy(), false);
  });
});

describe('no password left behind', () => {
  const outcomes = [
    ['a login that works', () => ({ ok: true, data: { connected: true, accountId: ID } }), ID],
    ['a refused login', () => ({ ok: false, error: '登录失败：账号、密码或服务器不正确' }), null],
  ];
  for (const [name, reply, active] of outcomes) {
    test(`${name}: the paste and the password field hold no password, the saved list neither`, async () => {
      const env = dialogEnv({ mt_seamless_login: reply });
      env.dialog.open();
      env.type(PASTE);
      await env.dialog.submitLogin();
      await env.clock.advance(200);
      assert.equal(env.mt.isConnected() ? env.mt.getAccountId() : null, active);
      assert.equal(env.only('mt_seamless_login')[0].account.password, SECRET, 'the typed password went in the request');
      const kept = JSON.stringify([env.byId('loginPaste').value, env.byId('loginPassword').value, storedItems(env.win.localStorage),
        env.win.document.body.textContent, env.win.console.lines]);
      assert.ok(!kept.includes(SECRET));
      if (!active) assert.match(env.byId('loginPaste').value, /Server: ZoltSim-Demo\nLogin: 5001001\nPassword: $/);
    });
  }

  test('a vault that could not keep the password is said on the success dialog; the entry asks for it next time', async () => {
    const env = dialogEnv({ mt_seamless_login: () => ({ ok: true, data: { connected: true, accountId: ID }, vaultSaveError: '凭据库不可写' }) });
    env.dialog.open();
    env.type(PASTE);
    await env.dialog.submitLogin();
    await env.clock.advance(200);
    assert.match(env.byId('loginSuccessSub').textContent, /密码未能保存.*凭据库不可写/);
    assert.ok(env.toasts.some((t) => t.includes('凭据库不可写')));
    assert.deepEqual(plain(env.mt.loadSavedAccounts().map((e) => e.hasCred)), [false]);
  });
});

describe('the preview', () => {
  test('waits 300 ms after the last key and searches the directory once, for the final text', async () => {
    const env = dialogEnv({ broker_search_online: () => ({ rows: [], message: null, cached: null }) });
    env.dialog.open();
    await env.clock.advance(100);
    env.sent.length = 0;
    const final = 'MT5\nServer: AcmeFx-Live 3\nLogin: 123456';
    for (let i = 10; i <= final.length; i += 6) {
      env.type(final.slice(0, i));
      await env.clock.advance(100);
    }
    env.type(final);
    await env.clock.advance(299);
    assert.deepEqual(env.only('broker_search_online'), []);
    await env.clock.advance(1);
    await env.clock.advance(50);
    const searched = env.only('broker_search_online').map((a) => a.company);
    assert.ok(searched.length >= 1);
    assert.ok(searched.every((c) => c.startsWith('AcmeFx')), searched.join(' | '));
    assert.equal(env.byId('seamlessPreview').textContent, '未在线匹配到，登录时将再次尝试');
  });

  test('a later preview discards an earlier one still searching', async () => {
    const first = deferred();
    const env = dialogEnv({ broker_search_online: (args, n) => (n === 1 ? first.promise : { rows: [] }) });
    env.dialog.open();
    env.type('MT5\nServer: OldFx-Live\nLogin: 123456');
    await env.clock.advance(300);
    env.type('MT5\nServer: NewFx-Live\nLogin: 123456\n1.2.3.4:443');
    await env.clock.advance(300);
    first.resolve({ rows: [{ platform: 'MT5', serverName: 'OldFx-Live', company: 'Old', access: ['9.9.9.9:443'] }] });
    await env.clock.advance(50);
    assert.equal(env.byId('seamlessPreview').textContent.includes('9.9.9.9'), false);
    assert.match(env.byId('seamlessPreview').textContent, /1\.2\.3\.4:443/);
  });
});

describe('pure rules', () => {
  test('progress targets rise by the first matching rule and never fall', () => {
    const { progressTarget, stageOf } = dialogEnv().dialog;
    const cases = [
      ['检查 Bridge / DLL…', 0, 12], ['正在在线匹配服务器接入点…', 12, 28], ['未匹配到接入点，仍尝试连接（可粘贴 IP:端口）…', 28, 38],
      ['已匹配 2 个接入点，正在连接交易服务器…', 38, 48], ['会话已就绪…', 48, 96], ['正在连接…', 96, 96], ['别的', 30, 30],
    ];
    for (const [text, from, to] of cases) assert.equal(progressTarget(text, from), to, text);
    assert.deepEqual([0, 47, 48, 82, 96].map(stageOf), [0, 0, 1, 2, 3]);
  });

  test('tried endpoints come out of the error text with their notes', () => {
    const { triedEndpoints } = dialogEnv().dialog;
    const text = '连接失败，已尝试：1.2.3.4:443（超时）; srv.x.com:443（broker-search:dns, refused）（其中 0 个可用）';
    assert.deepEqual(plain(triedEndpoints(text)), [
      { access: '1.2.3.4:443', note: '超时', skipped: true },
      { access: 'srv.x.com:443', note: 'dns', skipped: false },
    ]);
    assert.deepEqual(plain(triedEndpoints('登录失败')), []);
  });
});
