// ui/js/chart/window-scope.js: ZOLT.windowScope, the per-chart-window memory of the drawing tools
// and indicator layers. Each module registers a capture and an apply; switching windows saves the
// state of the window left and applies the state of the window shown. One document per account
// ("local" before one is bound) holds every window's snapshots.
(function (root) {
  'use strict';
  root.ZOLT.define('windowScope', ['mt', 'chartWindows', 'chartDocs', 'chartWorkspace'], (ZOLT, global) => {
    const PREFIX = 'zolt_window_scope_v1:';
    const LOCAL = 'local';
    const SAVE_EVERY_MS = 800;

    const rows = new Map();               // module id -> {id, capture, apply}, in registration order
    const state = {
      accountId: LOCAL, currentKey: null, appliedKey: null, applying: false, dirty: false,
      doc: { migrated: false, byId: {}, at: {} },
    };
    let saveTimer = null;

    const isPopout = () => !!global.document?.body?.classList?.contains('zolt-popout');
    const isKey = (key) => ZOLT.chartWorkspace.isWindowId(key);
    const docKey = () => PREFIX + state.accountId;

    // A stored document as {migrated, byId, at}; bags under keys that are not window ids are dropped.
    function readDoc(accountId) {
      const raw = ZOLT.chartDocs.read(PREFIX + accountId);
      const doc = { migrated: false, byId: {}, at: {} };
      if (!raw) return doc;
      doc.migrated = raw.migrated === true;
      const byId = raw.byId && typeof raw.byId === 'object' ? raw.byId : {};
      const at = raw.at && typeof raw.at === 'object' ? raw.at : {};
      for (const key of Object.keys(byId)) {
        const bag = byId[key];
        if (!isKey(key) || !bag || typeof bag !== 'object' || Array.isArray(bag)) continue;
        doc.byId[key] = bag;
        doc.at[key] = Number(at[key]) || 0;
      }
      return doc;
    }

    // A full or missing storage leaves the document in memory only: every window keeps its tools
    // for this session, and no other account's document is touched.
    function writeDoc() {
      ZOLT.chartDocs.write(docKey(), { migrated: state.doc.migrated, byId: state.doc.byId, at: state.doc.at });
    }

    // ---- the registry of modules

    function register(id, capture, apply) {
      const key = String(id ?? '').trim();
      if (!key || typeof capture !== 'function' || typeof apply !== 'function') return false;
      rows.set(key, { id: key, capture, apply });
      return true;
    }

    // Every module's present state, as plain JSON (a capture that throws, or whose result cannot
    // be stored, is left out).
    function captureAll() {
      const bag = {};
      for (const row of rows.values()) {
        try {
          const snap = row.capture();
          bag[row.id] = snap === undefined ? null : JSON.parse(JSON.stringify(snap));
        } catch (e) {
          console.warn('[window-scope] capture', row.id, e && e.message ? e.message : e);
        }
      }
      return bag;
    }

    function applyAll(bag) {
      state.applying = true;
      try {
        for (const row of rows.values()) {
          const snap = bag && Object.prototype.hasOwnProperty.call(bag, row.id) ? bag[row.id] : null;
          try { row.apply(snap); } catch (e) { console.warn('[window-scope] apply', row.id, e && e.message ? e.message : e); }
        }
      } finally {
        state.applying = false;
      }
    }

    function store(key, bag) {
      state.doc.byId = { ...state.doc.byId, [key]: bag };
      state.doc.at = { ...state.doc.at, [key]: Date.now() };
    }

    // ---- save, restore, forget

    function save(key) {
      if (isPopout() || !isKey(key) || !rows.size) return false;
      store(key, captureAll());
      state.dirty = false;
      writeDoc();
      return true;
    }

    function restore(key) {
      if (!isKey(key)) return;
      if (!rows.size) { state.currentKey = key; return; }
      if (state.currentKey && state.currentKey !== key) save(state.currentKey);
      const stored = state.doc.byId[key];
      if (state.appliedKey === key && stored) { state.currentKey = key; return; }
      state.currentKey = key;
      if (!stored) {
        if (!state.doc.migrated) {
          // The state from before per-window memory existed moves into the first window shown.
          state.doc.migrated = true;
          store(key, captureAll());
        } else {
          applyAll(null);
          store(key, captureAll());
        }
        state.appliedKey = key;
        state.dirty = false;
        writeDoc();
        return;
      }
      applyAll(stored);
      state.appliedKey = key;
      state.dirty = false;
    }

    function forget(key) {
      if (!isKey(key)) return;
      const byId = { ...state.doc.byId };
      const at = { ...state.doc.at };
      delete byId[key];
      delete at[key];
      state.doc.byId = byId;
      state.doc.at = at;
      if (state.currentKey === key) state.currentKey = null;
      if (state.appliedKey === key) state.appliedKey = null;
      state.dirty = false;
      writeDoc();
    }

    function bindAccount(id) {
      const next = String(id ?? '').trim();
      if (!next || next === state.accountId) return false;
      if (!isPopout() && rows.size && state.currentKey) save(state.currentKey);
      state.accountId = next;
      state.doc = readDoc(next);
      state.currentKey = null;
      state.appliedKey = null;
      state.dirty = false;
      return true;
    }

    function touch() {
      if (isPopout() || state.applying || !state.currentKey) return;
      state.dirty = true;
    }

    function saveIfDirty() {
      if (!state.dirty || isPopout() || !rows.size || state.applying || !state.currentKey) return;
      save(state.currentKey);
    }

    // ---- page start (main window only)

    function start() {
      if (isPopout()) return;
      state.doc = readDoc(state.accountId);
      saveTimer = setInterval(saveIfDirty, SAVE_EVERY_MS);
      // A change made just before a reload or close is kept: the page leaves before the next beat.
      if (typeof global.addEventListener === 'function') {
        global.addEventListener('pagehide', () => ZOLT.attempt('window-scope', 'save on leave', saveIfDirty));
      }
      // The next task: every module of the document has registered by then.
      setTimeout(() => {
        ZOLT.attempt('window-scope', 'start', () => {
          const id = ZOLT.mt.getAccountId();
          if (id) bindAccount(id);
          const active = ZOLT.chartWindows.getActiveWindowId();
          if (active) restore(active);
        });
      }, 0);
    }

    const doc = global.document;
    if (doc && typeof doc.addEventListener === 'function') {
      if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', start);
      else start();
    }

    return Object.freeze({
      register, save, restore, forget, bindAccount, touch, saveIfDirty,
      get currentKey() { return state.currentKey; },
      isApplying: () => state.applying,
      accountId: () => state.accountId,
      stop: () => { if (saveTimer) clearInterval(saveTimer); saveTimer = null; },
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
