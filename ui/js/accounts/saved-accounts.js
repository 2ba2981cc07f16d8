// ui/js/accounts/saved-accounts.js: the saved-accounts list in local storage, most recently added first. Entries
// never hold a password: the native credential vault keeps it, and `hasCred` says one is there.
// Vault calls run in the background and never fail the caller; their failures are logged by tag
// only, so no account detail or secret reaches the console.
(function (root) {
  'use strict';
  root.ZOLT.define('mtSaved', ['mt'], (ZOLT, global) => {
    const LIST_KEY = 'zolt_mt_accounts';
    const ACTIVE_ID_KEY = 'zolt_mt_active_id';
    const ROUTE_KEYS = ['onlineAccess', 'host', 'port'];

    const forgotten = new Set();     // removed during this page's life: a background remember must not revive them
    const migrated = new Set();      // ids whose old plain password already went to the vault
    let lastSignature = null;

    function storage() {
      try { return global.localStorage || null; } catch (e) { return null; }
    }

    const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
    const withoutPassword = ({ password, investorPassword, ...rest }) => rest;
    const signatureOf = (r) => JSON.stringify([r.accountId, r.platform, r.server, r.login, r.name, r.type]);

    function background(cmd, args, tag) {
      if (!ZOLT.mt.isDesktop()) return;
      Promise.resolve().then(() => ZOLT.mt.invoke(cmd, args)).catch(() => { console.warn(tag); });
    }

    function vaultSave(entry, password) {
      background('cred_vault_save', {
        accountId: entry.accountId, platform: entry.platform || 'MT5', server: entry.server, login: entry.login, password,
      }, '[cred-vault] save failed');
    }

    function readRaw() {
      let list;
      try { list = JSON.parse(storage()?.getItem(LIST_KEY) || '[]'); } catch (e) { return []; }
      return Array.isArray(list) ? list.filter((e) => isObject(e) && e.login && e.server) : [];
    }

    // An entry whose password could not be kept says so (hasCred false), so the dialog asks for it.
    function writeList(list) {
      const clean = list.map((e) => ({ ...withoutPassword(e), hasCred: e.hasCred !== false }));
      try { storage()?.setItem(LIST_KEY, JSON.stringify(clean)); } catch (e) { console.warn('[mt-saved] list not written'); }
      return clean;
    }

    // The list; a list from an older version that still holds plain passwords hands each one to the
    // vault (once per page, even when the rewrite below cannot be stored) and is rewritten without them.
    function loadSavedAccounts() {
      const list = readRaw();
      if (!list.some((e) => 'password' in e)) return list;
      for (const e of list) {
        if (typeof e.password !== 'string' || !e.password || !e.accountId || migrated.has(e.accountId)) continue;
        migrated.add(e.accountId);
        background('cred_vault_save', {
          accountId: e.accountId, platform: e.platform || 'MT5', server: e.server, login: e.login, password: e.password,
        }, '[cred-vault] migrate failed');
      }
      return writeList(list.map((e) => (typeof e.password === 'string' && e.password ? { ...e, hasCred: true } : e)));
    }

    // Merges the account over its entry where that entry stands (a new account goes to the front)
    // and marks it active. The summary poll calls this with every new balance; an unchanged identity
    // without a password writes nothing. Without force, an account removed during this page is left out.
    function rememberAccount(account, force) {
      const record = ZOLT.mt.normalizeAccount(account || {});
      if (isObject(account) && account.hasCred === false) record.hasCred = false;
      const password = isObject(account) && typeof account.password === 'string' ? account.password : '';
      if (!force && forgotten.has(record.accountId)) return record;
      if (force) forgotten.delete(record.accountId);
      const signature = signatureOf(record);
      if (signature === lastSignature && !password) return record;
      const extras = isObject(account) ? withoutPassword(account) : {};
      // Access points are the login's business: a background remember (the summary poll, with the
      // active record) never changes which ones an entry names.
      const fresh = { ...extras, ...record };
      if (!force) for (const key of ROUTE_KEYS) delete fresh[key];
      const list = loadSavedAccounts();
      const at = list.findIndex((e) => e.accountId === record.accountId);
      if (at >= 0) list[at] = { ...list[at], ...fresh };
      else list.unshift(fresh);
      writeList(list);
      try { storage()?.setItem(ACTIVE_ID_KEY, record.accountId); } catch (e) { /* memory still holds it */ }
      lastSignature = signature;
      if (password) vaultSave(record, password);
      return record;
    }

    function forgetAccount(accountId) {
      const id = String(accountId ?? '');
      if (!id) return false;
      forgotten.add(id);
      writeList(loadSavedAccounts().filter((e) => e.accountId !== id));
      try { if (storage()?.getItem(ACTIVE_ID_KEY) === id) storage().removeItem(ACTIVE_ID_KEY); } catch (e) { /* ignored */ }
      lastSignature = null;
      background('cred_vault_delete', { accountId: id }, '[cred-vault] delete failed');
      return true;
    }

    return Object.freeze({ loadSavedAccounts, rememberAccount, forgetAccount });
  });
})(typeof self !== 'undefined' ? self : globalThis);
