// The saved-accounts list: no password is ever stored, an old list with plain passwords hands each
// one to the vault once and is rewritten without them, a removed account stays removed for the
// summary poll, and background vault failures are logged by their tag alone.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadFamily, plain, ID } = require('../support/client-family');

const KEY = 'zolt_mt_accounts';
const OLD = [
  { accountId: ID, platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'OldSecret1' },
  { accountId: 'MT4:ZoltSim-Demo4:4001001', server: 'ZoltSim-Demo4', login: '4001001', password: 'OldSecret2' },
  { accountId: 'x', server: '', login: '1' },            // no server: ignored
];
const stored = (env) => JSON.parse(env.win.localStorage.getItem(KEY));

describe('an old list with plain passwords', () => {
  test('goes to the vault once per account and is rewritten without passwords', async () => {
    const env = loadFamily({ storage: { [KEY]: JSON.stringify(OLD) } });
    const list = env.mt.loadSavedAccounts();
    env.mt.loadSavedAccounts();
    await env.clock.flush();
    assert.deepEqual(env.only('cred_vault_save'), [
      { accountId: ID, platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'OldSecret1' },
      { accountId: 'MT4:ZoltSim-Demo4:4001001', platform: 'MT5', server: 'ZoltSim-Demo4', login: '4001001', password: 'OldSecret2' },
    ]);
    assert.deepEqual(plain(list.map((e) => [e.accountId, e.hasCred, 'password' in e])), [[ID, true, false], ['MT4:ZoltSim-Demo4:4001001', true, false]]);
    assert.doesNotMatch(env.win.localStorage.getItem(KEY), /OldSecret/);
  });

  test('a list that cannot be rewritten still sends each password only once; a vault failure logs the tag only', async () => {
    const env = loadFamily({ storage: { [KEY]: JSON.stringify(OLD) }, handlers: { cred_vault_save: () => { throw 'vault locked: OldSecret1'; } } });
    const full = () => { throw new env.win.DOMException('The quota has been exceeded.', 'QuotaExceededError'); };
    Object.defineProperty(env.win.localStorage, 'setItem', { value: full, configurable: true });
    for (let i = 0; i < 3; i++) env.mt.loadSavedAccounts();
    await env.clock.flush();
    assert.equal(env.only('cred_vault_save').length, 2);
    const lines = env.win.console.lines.map((l) => l.text);
    assert.ok(lines.includes('[cred-vault] migrate failed'));
    assert.doesNotMatch(JSON.stringify(lines), /OldSecret|5001001|ZoltSim/);
  });
});

describe('remember and forget', () => {
  test('a remembered account keeps no password; its password goes to the vault; an unchanged identity writes nothing', async () => {
    const env = loadFamily();
    env.mt.rememberAccount({ platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'Typed1!', investorPassword: 'Ro1' });
    await env.clock.flush();
    assert.deepEqual(env.only('cred_vault_save').map((a) => a.password), ['Typed1!']);
    assert.doesNotMatch(env.win.localStorage.getItem(KEY), /Typed1|Ro1/);
    env.win.localStorage.removeItem(KEY);
    env.mt.rememberAccount({ platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', balance: '1.00' });
    assert.equal(env.win.localStorage.getItem(KEY), null, 'the summary poll with the same identity writes nothing');
  });

  test('a removed account is not revived by a background remember, only by a login (force); its vault entry is dropped', async () => {
    const env = loadFamily();
    const account = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001' };
    env.mt.rememberAccount(account, true);
    assert.equal(env.mt.forgetAccount(ID), true);
    assert.equal(env.mt.forgetAccount(''), false);
    assert.equal(env.win.localStorage.getItem('zolt_mt_active_id'), null);
    env.mt.rememberAccount({ ...account, balance: '2.00' });
    assert.deepEqual(stored(env), []);
    env.mt.rememberAccount(account, true);
    assert.deepEqual(stored(env).map((e) => e.accountId), [ID]);
    await env.clock.flush();
    assert.deepEqual(env.only('cred_vault_delete'), [{ accountId: ID }]);
  });

  test('merged over the entry of the same account id where it stands, or inserted at the front; a background remember never changes the access points an entry names', () => {
    const env = loadFamily();
    const A = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001' };
    const B = { platform: 'MT4', server: 'ZoltSim-Demo4', login: '4001001' };
    env.mt.rememberAccount({ ...A, onlineAccess: ['10.0.0.1:443'] }, true);
    env.mt.rememberAccount(B, true);
    assert.deepEqual(stored(env).map((e) => e.login), ['4001001', '5001001'], 'a new account goes to the front');
    env.mt.rememberAccount({ ...A, name: 'renamed', onlineAccess: ['6.6.6.6:443'] });
    assert.deepEqual(stored(env).map((e) => [e.login, e.name, e.onlineAccess]),
      [['4001001', 'MT4 4001001', undefined], ['5001001', 'renamed', ['10.0.0.1:443']]]);
    env.mt.rememberAccount({ ...A, password: 'Again1!' }, true);          // logging A in again
    assert.deepEqual(stored(env).map((e) => e.login), ['4001001', '5001001'], 'a known account keeps its place');
    assert.equal(env.win.localStorage.getItem('zolt_mt_active_id'), ID);
  });
});
