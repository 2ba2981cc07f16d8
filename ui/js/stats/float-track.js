// ui/js/stats/float-track.js: ZOLT.floatTrack, the largest floating loss and profit seen in each day,
// week, month and year of an account, sampled from the open positions and kept in local storage so
// that an extreme stays recorded after the position recovers or closes.
(function (root) {
  'use strict';
  root.ZOLT.define('floatTrack', ['statsEngine', 'mt', 'mtClock', 'wallClock', 'positions', 'platformTime'], (ZOLT, global) => {
    const KEY_PREFIX = 'zolt_terminal_float_track_v1:';
    const MIN_GAP_MS = 180;
    const SAMPLE_MS = 1000;
    const KEEP_PER_MODE = 400;          // periods kept per mode (a little over a year of days)
    const E = () => ZOLT.statsEngine;

    let boundId = null;
    let record = null;                  // {v: 1, accountId, keys: {"mode:key": extremes}, at}
    let lastSampleAt = 0;

    const finite = (v) => (typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN);
    const numOr0 = (v) => { const n = finite(v); return Number.isFinite(n) ? n : 0; };
    const r2 = (n) => Math.round(n * 100) / 100;
    const storage = () => { try { return global.localStorage || null; } catch (e) { return null; } };
    const blank = () => ({ maxL: 0, maxLR: 0, maxP: 0, maxPR: 0 });

    // The account of a hint: a non-blank id other than "guest"; an object's accountId (account_id),
    // else its platform, server and login; else the active account.
    function accountIdOf(hint) {
      if (typeof hint === 'string') {
        const id = hint.trim();
        if (id && id.toLowerCase() !== 'guest') return id;
      } else if (hint && typeof hint === 'object') {
        const id = String(hint.accountId ?? hint.account_id ?? '').trim();
        if (id && id.toLowerCase() !== 'guest') return id;
        const platform = String(hint.platform ?? '').trim().toUpperCase();
        const server = String(hint.server ?? hint.serverGroup ?? '').trim();
        const login = String(hint.login ?? '').trim();
        if (platform && server && login) return `${platform}:${server}:${login}`;
      }
      const mt = ZOLT.mt;
      if (mt.isConnected()) {
        const active = mt.getActiveAccount();
        if (active && active.accountId) return String(active.accountId);
      }
      return String(mt.getAccountId() || '') || null;
    }

    function load(id) {
      const fresh = { v: 1, accountId: id, keys: {}, at: 0 };
      let text = null;
      try { text = storage()?.getItem(KEY_PREFIX + id) ?? null; } catch (e) { text = null; }
      if (!text) return fresh;
      try {
        const parsed = JSON.parse(text);
        if (parsed && parsed.v === 1 && parsed.keys && typeof parsed.keys === 'object') return { v: 1, accountId: id, keys: parsed.keys, at: numOr0(parsed.at) };
      } catch (e) { /* unreadable: start afresh */ }
      return fresh;
    }

    // Only the newest periods of each mode are kept.
    function prune(keys) {
      const byMode = new Map();
      for (const k of Object.keys(keys)) {
        const mode = k.split(':')[0];
        if (!byMode.has(mode)) byMode.set(mode, []);
        byMode.get(mode).push(k);
      }
      for (const list of byMode.values()) {
        if (list.length <= KEEP_PER_MODE) continue;
        list.sort();
        for (const k of list.slice(0, list.length - KEEP_PER_MODE)) delete keys[k];
      }
    }

    function store() {
      if (!record) return;
      try { storage()?.setItem(KEY_PREFIX + record.accountId, JSON.stringify(record)); } catch (e) { /* full or denied: kept in memory */ }
    }

    function bind(hint) {
      const id = accountIdOf(hint);
      if (!id) return null;
      if (id !== boundId) {
        boundId = id;
        record = load(id);
        lastSampleAt = 0;
      }
      return boundId;
    }
    function unbind() {
      boundId = null;
      record = null;
    }

    // Today in the trade server's calendar (the shared platform clock, else the bridge client's),
    // else the local one.
    function today() {
      let display = '';
      try { display = ZOLT.platformTime.getNow()?.display || ''; } catch (e) { display = ''; }
      const day = E().dayKeyOf(display);
      if (day) return day;
      const serverMs = ZOLT.mtClock.nowMs();
      if (serverMs !== null) return E().dayKeyOf(ZOLT.wallClock.formatWall(serverMs));
      const d = new Date();
      const pad = (n) => String(n).padStart(2, '0');
      return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
    }
    const currentKeys = () => E().keysOfDay(today());
    const currentKey = (mode) => currentKeys()[E().MODES.includes(mode) ? mode : 'day'];

    // floating = Σ(profit + swap + commission) of the open positions, a missing part counting 0
    // (positions often come without a commission); without positions the snapshot's profit.
    function floatingOf(positions, snapshot) {
      if (positions.length) return positions.reduce((s, p) => s + numOr0(p.profit) + numOr0(p.swap) + numOr0(p.commission), 0);
      return numOr0(snapshot?.profit);
    }
    function balanceOf(snapshot) {
      const b = numOr0(snapshot?.balance);
      if (b) return b;
      return numOr0(snapshot?.equity);
    }

    // Folds one reading into the extremes of the current periods; true when one changed.
    function fold(keys, periodKeys, floating, balance, at) {
      const value = r2(floating);
      const ratio = balance ? r2((floating / balance) * 100) : 0;
      let changed = false;
      for (const mode of E().MODES) {
        const k = `${mode}:${periodKeys[mode]}`;
        const cur = keys[k] || blank();
        const next = { ...cur };
        if (value < numOr0(cur.maxL)) { next.maxL = value; next.maxLR = ratio; }
        if (value > numOr0(cur.maxP)) { next.maxP = value; next.maxPR = ratio; }
        if (next.maxL !== cur.maxL || next.maxP !== cur.maxP) {
          keys[k] = { ...next, at };
          changed = true;
        }
      }
      return changed;
    }

    function sample(force) {
      const now = Date.now();
      if (!force && now - lastSampleAt < MIN_GAP_MS) return false;
      const mt = ZOLT.mt;
      if (!mt.isConnected()) return false;
      if (!boundId || boundId !== accountIdOf()) bind();
      if (!record) return false;
      lastSampleAt = now;
      const positions = ZOLT.positions.getAll();
      const snapshot = ZOLT.positions.getAccountSnapshot();
      const changed = fold(record.keys, currentKeys(), floatingOf(positions, snapshot), balanceOf(snapshot), now);
      if (!changed) return false;
      record.at = now;
      prune(record.keys);
      store();
      if (typeof global.dispatchEvent === 'function' && typeof global.CustomEvent === 'function') {
        global.dispatchEvent(new global.CustomEvent('zolt:float-track', { detail: { accountId: boundId } }));
      }
      return true;
    }

    function read(mode, key, accountHint) {
      const id = accountHint === undefined ? boundId : accountIdOf(accountHint);
      if (!id) return blank();
      const rec = id === boundId && record ? record : load(id);
      const x = rec.keys[`${mode}:${key}`];
      return x ? { maxL: numOr0(x.maxL), maxLR: numOr0(x.maxLR), maxP: numOr0(x.maxP), maxPR: numOr0(x.maxPR) } : blank();
    }

    function start() {
      // A login or a ready account is bound at once; the sample waits a turn so that the positions
      // module has dropped the previous account's rows first.
      const rebind = (ev) => { bind(ev?.detail?.account || undefined); setTimeout(() => sample(true), 0); };
      global.addEventListener('zolt:mt-ready', rebind);
      global.addEventListener('zolt:mt-login', rebind);
      global.addEventListener('zolt:mt-logout', unbind);
      global.addEventListener('zolt:push-position', () => setTimeout(() => sample(true), 0));
      setInterval(() => ZOLT.attempt('float-track', 'sample', () => sample(false)), SAMPLE_MS);
    }
    ZOLT.whenParsed(start);

    return Object.freeze({
      sample, read, bind, unbind, boundId: () => boundId, currentKey, currentKeys, today,
      weekKeyFromDay: (d) => E().weekKeyFromDay(d), monthKeyFromDay: (d) => E().monthKeyFromDay(d), yearKeyFromDay: (d) => E().yearKeyFromDay(d),
      floatingOf, fold, accountIdOf,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
