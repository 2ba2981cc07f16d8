// ui/js/risk/risk-store.js: ZOLT.riskStore, what the risk centre keeps in local storage: the rule
// settings, the engine state of each account and each account's trigger log, with the handling of
// the older global keys. A store that cannot be read says so, so that the open block can refuse.
(function (root) {
  'use strict';
  root.ZOLT.define('riskStore', ['riskRules'], (ZOLT, global) => {
    const KEYS = Object.freeze({
      settings: 'zolt_risk_settings',
      engineMap: 'zolt_risk_engine_map_v1',
      logsMap: 'zolt_risk_logs_map_v1',
      legacyEngine: 'zolt_risk_engine',
      legacyLogs: 'zolt_risk_logs',
    });
    const LOG_MAX = 200;
    const LEGACY_BUCKET = '_legacy';

    const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

    function storage() {
      try { return global.localStorage || null; } catch (e) { return null; }
    }

    // {ok, value}: ok false when storage is missing, refuses, or holds text that is not JSON.
    function read(key) {
      const s = storage();
      if (!s) return { ok: false, value: undefined };
      let raw;
      try { raw = s.getItem(key); } catch (e) { return { ok: false, value: undefined }; }
      if (raw === null || raw === undefined) return { ok: true, value: undefined };
      try { return { ok: true, value: JSON.parse(raw) }; } catch (e) { return { ok: false, value: undefined }; }
    }

    // Storage failures are not fatal to the engine: it keeps its state in memory.
    function write(key, value) {
      try { storage().setItem(key, JSON.stringify(value)); return true; } catch (e) { return false; }
    }
    function remove(key) {
      try { storage().removeItem(key); } catch (e) { /* ignored */ }
    }

    // ---- settings

    const readSettings = () => ZOLT.riskRules.normaliseSettings(read(KEYS.settings).value);

    function writeSettings(settings) {
      const clean = ZOLT.riskRules.normaliseSettings(settings);
      return write(KEYS.settings, clean) ? clean : null;
    }

    // ---- engine state per account

    function defaultState(accountId) {
      return {
        running: false, status: 'normal', triggerCount: 0,
        runtime: { ...ZOLT.riskRules.RUNTIME_DEFAULT }, cooldowns: {}, accountId: String(accountId || ''),
      };
    }

    function normaliseState(raw, accountId) {
      const s = isObject(raw) ? raw : {};
      const cooldowns = {};
      if (isObject(s.cooldowns)) for (const [k, v] of Object.entries(s.cooldowns)) if (Number.isFinite(v)) cooldowns[k] = v;
      return {
        running: s.running === true,
        status: s.status === 'stopped' ? 'stopped' : 'normal',
        triggerCount: Number.isFinite(s.triggerCount) && s.triggerCount > 0 ? Math.floor(s.triggerCount) : 0,
        runtime: ZOLT.riskRules.normaliseRuntime(s.runtime),
        cooldowns,
        accountId: String(accountId || ''),
      };
    }

    // {ok, map}: ok false when the map cannot be read (a list or text in its place counts so).
    function readMap() {
      const r = read(KEYS.engineMap);
      if (!r.ok) return { ok: false, map: {} };
      if (r.value === undefined) return { ok: true, map: {} };
      return isObject(r.value) ? { ok: true, map: r.value } : { ok: false, map: {} };
    }

    // {ok, state, stored}: the account's state (a fresh default when none is stored).
    function readState(accountId) {
      const id = String(accountId || '');
      const { ok, map } = readMap();
      const stored = ok && id && isObject(map[id]);
      return { ok, stored, state: stored ? normaliseState(map[id], id) : defaultState(id) };
    }

    function writeState(accountId, state) {
      const id = String(accountId || '');
      if (!id) return false;
      const { ok, map } = readMap();
      // An unreadable map is replaced rather than merged into: what it held cannot be kept anyway.
      const next = ok ? { ...map } : {};
      next[id] = { ...normaliseState(state, id) };
      return write(KEYS.engineMap, next);
    }

    // ---- trigger logs

    function readLogsMap() {
      const r = read(KEYS.logsMap);
      return r.ok && isObject(r.value) ? r.value : {};
    }

    const getLogs = (accountId) => {
      const list = readLogsMap()[String(accountId || '')];
      return Array.isArray(list) ? list.filter(isObject).map((e) => ({ ...e })) : [];
    };

    function addLog(accountId, entry) {
      const id = String(accountId || '');
      const map = readLogsMap();
      const list = Array.isArray(map[id]) ? map[id] : [];
      const row = { ...entry, accountId: id };
      map[id] = [row, ...list].slice(0, LOG_MAX);
      write(KEYS.logsMap, map);
      return { ...row };
    }

    function clearLogs(accountId) {
      const map = readLogsMap();
      map[String(accountId || '')] = [];
      return write(KEYS.logsMap, map);
    }

    // At start: the old global engine state is dropped (it cannot be told which account it was);
    // the old global log becomes the `_legacy` bucket when the per-account map does not exist yet.
    function migrate() {
      remove(KEYS.legacyEngine);
      const map = read(KEYS.logsMap);
      if (!map.ok || map.value !== undefined) return;
      const old = read(KEYS.legacyLogs);
      if (old.ok && Array.isArray(old.value) && old.value.length) {
        if (write(KEYS.logsMap, { [LEGACY_BUCKET]: old.value.slice(0, LOG_MAX) })) remove(KEYS.legacyLogs);
      }
    }

    return Object.freeze({
      KEYS, LOG_MAX, LEGACY_BUCKET,
      readSettings, writeSettings, defaultState, normaliseState, readMap, readState, writeState,
      getLogs, addLog, clearLogs, migrate,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
