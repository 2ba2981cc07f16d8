// ui/js/ea/registry.js: ZOLT.eaRegistry, the strategy plug-ins that exist (the bundled web assets
// and the user's strategies folder), their input values, and the program text of each.
(function (root) {
  'use strict';
  root.ZOLT.define('eaRegistry', ['mt'], (ZOLT, global) => {
    const STRATEGIES_ROOT = 'strategies/';
    const SAVED_KEY = 'zolt_ea_saved_inputs';
    const CLASH_REASON = '与内置策略 ID 冲突，已忽略';

    const records = new Map();          // id -> record, in insertion order
    let flagged = [];                   // user plug-ins ignored for a clash: [{id, basePath, reason}]

    const messageOf = (e) => (e && e.message) || String(e);
    const isObject = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
    const trimBase = (p) => String(p ?? '').replace(/^[/\\]+/, '');
    const encodePath = (p) => p.split('/').map(encodeURIComponent).join('/');

    // ---- inputs

    function defaultOf(def) {
      if (def.default !== undefined) return def.default;
      if (def.type === 'bool') return false;
      if (def.type === 'string') return '';
      return 0;
    }

    function defaultInputs(manifest) {
      const out = {};
      const defs = manifest && Array.isArray(manifest.inputs) ? manifest.inputs : [];
      for (const def of defs) {
        if (def && typeof def.name === 'string' && def.name) out[def.name] = defaultOf(def);
      }
      return out;
    }

    function storage() {
      try { return global.localStorage || null; } catch (e) { return null; }
    }

    function readSaved() {
      try {
        const all = JSON.parse(storage()?.getItem(SAVED_KEY) || 'null');
        return isObject(all) ? all : {};
      } catch (e) {
        return {};
      }
    }

    function writeSaved(id, values) {
      try {
        const all = readSaved();
        all[id] = values;
        storage()?.setItem(SAVED_KEY, JSON.stringify(all));
      } catch (e) { /* storage full or off: the values still hold for this session */ }
    }

    function makeRecord(id, manifest, basePath, source, saved) {
      const own = isObject(saved[id]) ? saved[id] : {};
      return { id, manifest, basePath, inputs: { ...defaultInputs(manifest), ...own }, source, flagged: false };
    }

    // ---- file names and fetches

    // A manifest names files inside its own package: anything but a bare file name could reach
    // outside it.
    function isBareName(name) {
      if (typeof name !== 'string' || !name) return false;
      if (name === '.' || name.includes('..')) return false;
      if (/[/\\\0]/.test(name)) return false;
      return !/^[A-Za-z]:/.test(name);
    }

    function checkNames(manifest) {
      const entry = manifest && manifest.entry;
      if (!isBareName(entry)) throw new Error(`策略入口文件名无效: ${entry ?? ''}`);
      const lib = manifest.lib;
      if (lib !== undefined && lib !== null && lib !== '' && !isBareName(lib)) throw new Error(`策略库文件名无效: ${lib}`);
      return { entry, lib: lib || '' };
    }

    async function fetchText(url) {
      const res = await global.fetch(url, { cache: 'no-store' });
      if (!res || !res.ok) throw new Error(`HTTP ${res ? res.status : 0}: ${url}`);
      return res.text();
    }

    async function fetchJson(url) {
      return JSON.parse(await fetchText(url));
    }

    const libUrl = (lib) => `${STRATEGIES_ROOT}lib/${encodeURIComponent(lib)}`;
    const entryUrl = (basePath, entry) => {
      const base = trimBase(basePath);
      return `${STRATEGIES_ROOT}${base ? `${encodePath(base)}/` : ''}${encodeURIComponent(entry)}`;
    };

    // The script text of a bundled plug-in: the library (when named), a line feed, the entry.
    async function loadStrategyCode(basePath, entry, manifest) {
      const names = checkNames({ ...(manifest || {}), entry });
      let libText = '';
      if (names.lib) {
        const url = libUrl(names.lib);
        try { libText = await fetchText(url); } catch (e) { throw new Error(`无法加载策略库: ${url}`); }
      }
      const url = entryUrl(basePath, names.entry);
      let code;
      try { code = await fetchText(url); } catch (e) { throw new Error(`无法加载策略: ${url}`); }
      return names.lib ? `${libText}\n${code}` : code;
    }

    // {code, urls} of a bundled plug-in, {code, sha256, urls: null} of one from the user's folder
    // (read natively by id, never by a path the page names).
    async function loadStrategyProgram(record) {
      if (!record) throw new Error('策略不存在');
      const manifest = record.manifest || {};
      const names = checkNames(manifest);
      if (record.source === 'desktop') {
        let reply;
        try { reply = await ZOLT.mt.invoke('ea_read_plugin', { id: record.id }); } catch (e) { throw new Error(messageOf(e)); }
        if (!reply || typeof reply.code !== 'string') throw new Error(`无法加载策略: ${names.entry}`);
        return { code: reply.code, sha256: String(reply.sha256 || ''), urls: null };
      }
      const code = await loadStrategyCode(record.basePath, names.entry, manifest);
      const urls = [];
      if (names.lib) urls.push(libUrl(names.lib));
      urls.push(entryUrl(record.basePath, names.entry));
      return { code, urls };
    }

    // ---- listing

    // An unreadable index fails the listing ("HTTP 404: strategies/index.json"): a list of the
    // native entries alone would look complete while every bundled plug-in is missing from it.
    async function readIndex(saved) {
      const index = await fetchJson(`${STRATEGIES_ROOT}index.json`);
      const entries = isObject(index) && Array.isArray(index.plugins) ? index.plugins : [];
      const loaded = await Promise.all(entries.map(async (entry) => {
        if (!isObject(entry)) return null;
        const basePath = trimBase(entry.path || entry.id);
        const murl = `${STRATEGIES_ROOT}${encodePath(basePath)}/manifest.json`;
        try {
          const manifest = await fetchJson(murl);
          if (!isObject(manifest)) throw new Error(`manifest is not an object: ${murl}`);
          const id = String(manifest.id || entry.id || '');
          if (!id) throw new Error(`manifest without id: ${murl}`);
          return makeRecord(id, manifest, basePath, 'bundled', saved);
        } catch (e) {
          global.console?.warn?.('[ea-registry] plug-in skipped', messageOf(e));
          return null;
        }
      }));
      return loaded.filter(Boolean);
    }

    async function readNative() {
      if (!ZOLT.mt.isDesktop()) return [];
      try {
        const reply = await ZOLT.mt.invoke('ea_list_plugins', {});
        return reply && Array.isArray(reply.plugins) ? reply.plugins : [];
      } catch (e) {
        global.console?.warn?.('[ea-registry] native plug-in listing failed', messageOf(e));
        return [];
      }
    }

    // Folds the native listing into the bundled records. A "builtin" entry is one of the bundled
    // web assets; anything else is the user's own code, which never takes the place of a bundled
    // id (it could otherwise pose as a trusted plug-in).
    function mergeNative(entries, saved) {
      for (const entry of entries) {
        if (!isObject(entry) || !entry.id || !isObject(entry.manifest)) continue;
        const id = String(entry.id);
        const basePath = trimBase(entry.basePath || id);
        const existing = records.get(id);
        if (entry.origin === 'builtin') {
          if (!existing) records.set(id, makeRecord(id, entry.manifest, basePath, 'bundled', saved));
          continue;
        }
        if (existing) {
          if (existing.source === 'bundled') {
            existing.flagged = true;
            flagged.push({ id, basePath, reason: CLASH_REASON });
          }
          continue;
        }
        records.set(id, makeRecord(id, entry.manifest, basePath, 'desktop', saved));
      }
    }

    let pending = null;
    // One listing at a time: a refresh asked while one runs shares it.
    function refresh() {
      if (pending) return pending;
      pending = (async () => {
        const saved = readSaved();
        let bundled;
        try {
          bundled = await readIndex(saved);
        } catch (e) {
          records.clear();
          flagged = [];
          throw e instanceof Error ? e : new Error(messageOf(e));
        }
        const native = await readNative();
        records.clear();
        flagged = [];
        for (const r of bundled) records.set(r.id, r);
        mergeNative(native, saved);
        return getAll();
      })().finally(() => { pending = null; });
      return pending;
    }

    const get = (id) => records.get(String(id)) || null;
    const getAll = () => [...records.values()];
    const getFlagged = () => flagged.map((f) => ({ ...f }));

    // Merges the values into the record's own inputs object (which its instance shares) and stores
    // them all; null for an unknown id.
    function setInputs(id, inputs) {
      const record = get(id);
      if (!record) return null;
      Object.assign(record.inputs, isObject(inputs) ? inputs : {});
      writeSaved(record.id, { ...record.inputs });
      return { ...record.inputs };
    }

    return Object.freeze({
      STRATEGIES_ROOT, SAVED_KEY, CLASH_REASON,
      refresh, get, getAll, getFlagged, setInputs, defaultInputs,
      loadStrategyCode, loadStrategyProgram, isBareName,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
