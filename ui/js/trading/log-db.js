// ui/js/trading/log-db.js: ZOLT.logDb, the store of the four account log channels (system, trade,
// indicator, exit) in the web view's indexed database, one row per entry, kept apart by account.
// Writes run one after another on one chain; each channel is pruned to 5000 rows and 90 days at
// its first write and every 40th. Without a database every call answers empty, never an error.
(function (root) {
  'use strict';
  root.ZOLT.define('logDb', ['mt'], (ZOLT, global) => {
    const DB_NAME = 'zolt_account_logs_v1';
    const STORE = 'entries';
    const GUEST_ID = '_guest';
    const CHANNELS = Object.freeze(['system', 'trade', 'indicator', 'exit']);
    const MAX_PER_CHANNEL = 5000;
    const RETAIN_DAYS = 90;
    const PRUNE_EVERY = 40;
    const DEFAULT_LOAD = 2000;
    const LEGACY_INDICATOR_KEY = 'zolt_indicator_log_v1';

    let current = GUEST_ID;
    let backendPromise = null;           // resolves to a backend or null
    let chain = Promise.resolve();
    const writes = new Map();            // `${account}|${channel}` -> writes this page session
    const clock = { now: () => Date.now() };

    const pad = (n, w = 2) => String(n).padStart(w, '0');
    function formatDateTime(ts, opts = {}) {
      const n = Number(ts);
      const d = new Date(n);
      if (!Number.isFinite(n) || Number.isNaN(d.getTime())) return '—';
      const text = `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
      return opts.ms ? `${text}.${pad(d.getMilliseconds(), 3)}` : text;
    }

    // An explicit id; else the bridge client's active account; else the guest.
    function resolveAccountId(explicit) {
      const given = String(explicit ?? '').trim();
      if (given) return given;
      const id = String(ZOLT.mt.getAccountId() || '').trim();
      if (id) return id;
      const a = ZOLT.mt.getActiveAccount ? ZOLT.mt.getActiveAccount() : null;
      if (a && typeof a === 'object') {
        if (String(a.accountId ?? '').trim()) return String(a.accountId).trim();
        if (a.platform && a.server && a.login) return `${a.platform}:${a.server}:${a.login}`;
      }
      return GUEST_ID;
    }

    const currentAccountId = () => current;
    function switchAccount(id) { current = String(id ?? '').trim() || GUEST_ID; return current; }

    // ---- the indexed-database backend: add, rows (oldest first), remove, clearChannel

    const done = (req) => new Promise((resolve, reject) => { req.onsuccess = () => resolve(req.result); req.onerror = () => reject(req.error); });
    const finished = (tx) => new Promise((resolve, reject) => { tx.oncomplete = () => resolve(); tx.onerror = () => reject(tx.error); tx.onabort = () => reject(tx.error); });

    function indexedDbBackend(idb, KeyRange) {
      return new Promise((resolve, reject) => {
        const req = idb.open(DB_NAME, 1);
        req.onupgradeneeded = () => {
          const db = req.result;
          if (db.objectStoreNames.contains(STORE)) return;
          const store = db.createObjectStore(STORE, { keyPath: 'id', autoIncrement: true });
          store.createIndex('byAccountChannelTs', ['accountId', 'channel', 'ts'], { unique: false });
          store.createIndex('byAccountChannel', ['accountId', 'channel'], { unique: false });
          store.createIndex('byTs', 'ts', { unique: false });
        };
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error);
        req.onblocked = () => reject(new Error('log database blocked'));
      }).then((db) => ({
        async add(row) {
          const tx = db.transaction(STORE, 'readwrite');
          const id = await done(tx.objectStore(STORE).add(row));
          await finished(tx);
          return id;
        },
        async rows(accountId, channel) {
          const tx = db.transaction(STORE, 'readonly');
          const range = KeyRange.bound([accountId, channel, -Infinity], [accountId, channel, Infinity]);
          return done(tx.objectStore(STORE).index('byAccountChannelTs').getAll(range));
        },
        async remove(ids) {
          if (!ids.length) return;
          const tx = db.transaction(STORE, 'readwrite');
          const store = tx.objectStore(STORE);
          for (const id of ids) store.delete(id);
          await finished(tx);
        },
        async clearChannel(accountId, channel) {
          const tx = db.transaction(STORE, 'readwrite');
          const store = tx.objectStore(STORE);
          const keys = await done(store.index('byAccountChannel').getAllKeys(KeyRange.only([accountId, channel])));
          for (const k of keys) store.delete(k);
          await finished(tx);
        },
      }));
    }

    function backend() {
      if (!backendPromise) {
        const idb = global.indexedDB;
        backendPromise = idb && global.IDBKeyRange
          ? indexedDbBackend(idb, global.IDBKeyRange).catch((e) => { global.console?.warn?.('[logDb] open failed', e?.message || e); return null; })
          : Promise.resolve(null);
      }
      return backendPromise;
    }

    // Tests (and a host without a database) hand in their own backend.
    function useBackend(b, opts = {}) {
      backendPromise = Promise.resolve(b || null);
      chain = Promise.resolve();
      writes.clear();
      if (opts.now) clock.now = opts.now;
    }

    const ready = () => backend().then((b) => !!b);

    // One after another: transactions of all channels never overlap.
    function queue(step) {
      const run = chain.then(() => backend()).then((b) => (b ? step(b) : null));
      chain = run.catch(() => null);
      return run;
    }

    async function prune(b, accountId, channel) {
      const rows = await b.rows(accountId, channel);
      const cutoff = clock.now() - RETAIN_DAYS * 86400000;
      const gone = [];
      const kept = [];
      for (const r of rows) (Number(r.ts) < cutoff ? gone : kept).push(r);
      if (kept.length > MAX_PER_CHANNEL) for (const r of kept.slice(0, kept.length - MAX_PER_CHANNEL)) gone.push(r);
      await b.remove(gone.map((r) => r.id));
      return gone.length;
    }

    function bodyOf(entry) {
      const body = { ...entry };
      delete body.accountId; delete body._accountId; delete body._dbId;
      return body;
    }

    // append(channel, entry) → the row id, or null (unknown channel, no database, failed write).
    function append(channel, entry) {
      if (!CHANNELS.includes(channel) || !entry || typeof entry !== 'object') return Promise.resolve(null);
      // The account is fixed now, not when the chain reaches the write: an entry made during a
      // switch belongs to the account it was made under.
      const accountId = String(entry.accountId ?? entry._accountId ?? '').trim() || current;
      const ts = Number(entry.ts) || clock.now();
      const row = { accountId, channel, ts, body: bodyOf(entry) };
      return queue(async (b) => {
        const id = await b.add(row);
        const key = `${accountId}|${channel}`;
        const n = (writes.get(key) || 0) + 1;
        writes.set(key, n);
        if (n === 1 || n % PRUNE_EVERY === 0) await prune(b, accountId, channel);
        return id;
      }).catch((e) => { global.console?.warn?.('[logDb] write failed', e?.message || e); return null; });
    }

    // The last `limit` entries of one account and channel, oldest first.
    function load(channel, opts = {}) {
      if (!CHANNELS.includes(channel)) return Promise.resolve([]);
      const accountId = String(opts.accountId ?? '').trim() || current;
      const limit = Math.max(1, Math.floor(Number(opts.limit)) || DEFAULT_LOAD);
      return queue(async (b) => {
        const rows = await b.rows(accountId, channel);
        return rows.slice(-limit).map((r) => ({ ...r.body, ts: r.body && r.body.ts !== undefined ? r.body.ts : r.ts, _accountId: r.accountId, _dbId: r.id }));
      }).then((list) => list || [], (e) => { global.console?.warn?.('[logDb] load failed', e?.message || e); return []; });
    }

    function clear(channel, opts = {}) {
      if (!CHANNELS.includes(channel)) return Promise.resolve(false);
      const accountId = String(opts.accountId ?? '').trim() || current;
      return queue(async (b) => { await b.clearChannel(accountId, channel); return true; })
        .then((r) => !!r, (e) => { global.console?.warn?.('[logDb] clear failed', e?.message || e); return false; });
    }

    // The old single-list indicator log moves into the guest's indicator channel, once.
    async function migrateLegacyIndicatorLogs() {
      let store;
      try { store = global.localStorage; } catch (e) { return 0; }
      if (!store) return 0;
      let raw;
      try { raw = store.getItem(LEGACY_INDICATOR_KEY); } catch (e) { return 0; }
      if (raw === null || raw === undefined) return 0;
      let list = null;
      try { list = JSON.parse(raw); } catch (e) { list = null; }
      const rows = Array.isArray(list) ? list.slice(-MAX_PER_CHANNEL) : [];
      for (const e of rows) {
        if (!e || typeof e !== 'object') continue;
        await append('indicator', { accountId: GUEST_ID, ts: Number(e.ts) || clock.now(), level: e.level || 'info', source: e.source || '—', msg: e.msg ?? '', data: e.data ?? '' });
      }
      try { store.removeItem(LEGACY_INDICATOR_KEY); } catch (e) { /* stays for the next start */ }
      return rows.length;
    }

    if (global.document) ready().then((ok) => { if (ok) migrateLegacyIndicatorLogs(); });

    return Object.freeze({
      GUEST_ID, CHANNELS, MAX_PER_CHANNEL, RETAIN_DAYS,
      formatDateTime, resolveAccountId, currentAccountId, switchAccount,
      append, load, clear, ready, migrateLegacyIndicatorLogs, useBackend,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
