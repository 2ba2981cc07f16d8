// ui/js/ea/log.js: ZOLT.eaLog, the one log store of the expert advisors. Two channels: "print" (what
// strategies write; shown in the log views and kept across restarts for seven days) and "runtime"
// (what the runtime, scheduler and sandbox record; only its important entries go on to the system
// log). Also hands each instance its logger.
(function (root) {
  'use strict';
  root.ZOLT.define('eaLog', ['systemLog', 'i18n'], (ZOLT, global) => {
    const STORAGE_KEY = 'zolt_zea_print_logs_v1';
    const MEMORY_CAP = 5000;
    const SAVED_CAP = 10000;
    const KEEP_MS = 7 * 86400000;
    const SAVE_DELAY_MS = 400;
    const DETAIL_CAP = 600;
    const WORKER_MSG_CAP = 2000;
    const WORKER_DATA_CAP = 4000;
    const WORKER_ACTION_CAP = 100;
    const LEVELS = ['trace', 'debug', 'info', 'warn', 'error'];
    const PRINT_CATEGORIES = new Set(['print', 'ea']);
    const RUNTIME_CATEGORIES = new Set(['runtime', 'scheduler', 'sandbox', 'worker', 'lifecycle']);
    const RUNTIME_ACTION = /^(ontick|onbar|ontimer|started|stopped|load)/i;

    // ---- pure logic over plain entries

    const text = (v) => (v === undefined || v === null ? '' : String(v));
    const textOrNull = (v) => (v === undefined || v === null || v === '' ? null : String(v));

    function channelOf(raw) {
      if (raw.channel === 'print' || raw.channel === 'runtime') return raw.channel;
      const category = text(raw.category || 'ea');
      if (PRINT_CATEGORIES.has(category)) return 'print';
      if (RUNTIME_CATEGORIES.has(category)) return 'runtime';
      if (RUNTIME_ACTION.test(text(raw.action))) return 'runtime';
      return 'print';
    }

    function sourceOf(raw) {
      if (raw.source) return String(raw.source);
      const category = text(raw.category || 'ea');
      const parts = [raw.eaName || raw.eaId, PRINT_CATEGORIES.has(category) ? '' : category, raw.action];
      const joined = parts.filter((p) => p !== undefined && p !== null && p !== '').map(String).join(' / ');
      return joined || 'ZEA';
    }

    // One stored entry from whatever a caller passed: defaults, channel and source filled in.
    function normalise(raw, now) {
      const r = raw && typeof raw === 'object' ? raw : { msg: raw };
      const level = LEVELS.includes(r.level) ? r.level : 'info';
      const ts = Number.isFinite(Number(r.ts)) && r.ts !== null && r.ts !== '' ? Number(r.ts) : now;
      const entry = {
        level,
        eaId: textOrNull(r.eaId),
        eaName: textOrNull(r.eaName),
        category: text(r.category) || 'ea',
        action: textOrNull(r.action),
        msg: text(r.msg !== undefined ? r.msg : r.message),
        data: r.data,
        ts,
      };
      entry.source = sourceOf({ ...entry, source: r.source });
      entry.channel = channelOf({ ...entry, channel: r.channel });
      return entry;
    }

    const isPrintEntry = (e) => !!e && e.channel === 'print';

    function isImportant(e) {
      if (!e || e.channel !== 'runtime') return false;
      return e.action === 'started' || e.action === 'stopped' || e.level === 'error' || e.level === 'warn';
    }

    const entryKey = (e) => [e.ts, e.msg, e.source, e.level].join('|');

    // The saved print entries that are still young enough, newest SAVED_CAP.
    function keptPrint(entries, now) {
      const young = entries.filter((e) => isPrintEntry(e) && now - e.ts <= KEEP_MS);
      return young.length > SAVED_CAP ? young.slice(young.length - SAVED_CAP) : young;
    }

    // Entries of a saved array merged into `present` (entries already in memory): only young ones,
    // each key once, sorted by time. Returns {all, added}.
    function mergeSaved(present, saved, now) {
      const seen = new Set(present.map(entryKey));
      const added = [];
      for (const raw of Array.isArray(saved) ? saved : []) {
        if (!raw || typeof raw !== 'object' || !Number.isFinite(Number(raw.ts))) continue;
        if (now - Number(raw.ts) > KEEP_MS) continue;
        const e = normalise({ ...raw, channel: 'print' }, now);
        const key = entryKey(e);
        if (seen.has(key)) continue;
        seen.add(key);
        added.push(e);
      }
      const all = present.concat(added).sort((a, b) => a.ts - b.ts);
      return { all, added };
    }

    function jsonText(data) {
      try {
        const s = JSON.stringify(data);
        return s === undefined ? String(data) : s;
      } catch (e) {
        return String(data);
      }
    }

    const cut = (s, cap) => (s.length > cap ? s.slice(0, cap - 1) + '…' : s);

    // A worker's log message as the page stores it: always a print entry of that instance, its
    // message and details bounded and its time the page's own, so a strategy can neither pose as the
    // runtime nor flood memory.
    function capWorkerEntry(entry) {
      const r = entry && typeof entry === 'object' ? entry : { msg: entry };
      const out = {
        level: LEVELS.includes(r.level) ? r.level : 'info',
        category: 'print',
        channel: 'print',
        action: r.action === undefined || r.action === null ? null : cut(String(r.action), WORKER_ACTION_CAP),
        msg: cut(text(r.msg !== undefined ? r.msg : r.message), WORKER_MSG_CAP),
      };
      if (r.data !== undefined) {
        const json = jsonText(r.data);
        out.data = json.length > WORKER_DATA_CAP ? cut(json, WORKER_DATA_CAP) : r.data;
      }
      return out;
    }

    function formatDetail(data) {
      if (data === undefined || data === null) return '';
      const s = typeof data === 'string' ? data : jsonText(data);
      return s.length > DETAIL_CAP ? s.slice(0, DETAIL_CAP) + '…' : s;
    }

    const pad = (n, w = 2) => String(n).padStart(w, '0');

    function plainClock(d) {
      return `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}.${pad(d.getMilliseconds(), 3)}`;
    }

    let clockFormat = null;   // [locale, Intl.DateTimeFormat]
    function formatTime(ts) {
      const d = new Date(Number(ts) || 0);
      let locale = 'zh-CN';
      try { locale = (ZOLT.i18n && ZOLT.i18n.dateLocale()) || 'zh-CN'; } catch (e) { locale = 'zh-CN'; }
      try {
        if (!clockFormat || clockFormat[0] !== locale) {
          clockFormat = [locale, new Intl.DateTimeFormat(locale, {
            hour: '2-digit', minute: '2-digit', second: '2-digit', fractionalSecondDigits: 3, hourCycle: 'h23',
          })];
        }
        return clockFormat[1].format(d);
      } catch (e) {
        return plainClock(d);
      }
    }

    function formatTimeWithDate(ts, now = Date.now()) {
      const d = new Date(Number(ts) || 0);
      const today = new Date(now);
      const sameDay = d.getFullYear() === today.getFullYear() && d.getMonth() === today.getMonth() && d.getDate() === today.getDate();
      return sameDay ? formatTime(ts) : `${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${formatTime(ts)}`;
    }

    // ---- the store

    let entries = [];        // memory list, oldest first, at most MEMORY_CAP
    let archive = [];        // print entries to save, oldest first, at most SAVED_CAP
    let loaded = false;
    let saveTimer = null;
    const subscribers = new Set();

    const storage = () => {
      try { return global.localStorage || null; } catch (e) { return null; }
    };

    function trimMemory() {
      if (entries.length > MEMORY_CAP) entries.splice(0, entries.length - MEMORY_CAP);
    }

    // Read once, at the first use (never while scripts load).
    function ensureLoaded() {
      if (loaded) return;
      loaded = true;
      let saved = null;
      try {
        const raw = storage() && storage().getItem(STORAGE_KEY);
        saved = raw ? JSON.parse(raw) : null;
      } catch (e) { saved = null; }
      if (!Array.isArray(saved) || !saved.length) return;
      const now = Date.now();
      entries = mergeSaved(entries, saved, now).all;
      trimMemory();
      archive = keptPrint(mergeSaved(archive, saved, now).all, now);
    }

    function writeSaved() {
      saveTimer = null;
      const store = storage();
      if (!store) return;
      archive = keptPrint(archive, Date.now());
      try {
        let body;
        try { body = JSON.stringify(archive); } catch (e) {
          // One detail that cannot be written (a cycle) does not cost the others.
          body = JSON.stringify(archive.map((x) => {
            try { JSON.stringify(x.data); return x; } catch (err) { return { ...x, data: String(x.data) }; }
          }));
        }
        store.setItem(STORAGE_KEY, body);
      } catch (e) { /* storage full or off: the log stays in memory */ }
    }

    function scheduleSave() {
      if (saveTimer !== null) global.clearTimeout(saveTimer);
      saveTimer = global.setTimeout(writeSaved, SAVE_DELAY_MS);
    }

    function cancelSave() {
      if (saveTimer !== null) global.clearTimeout(saveTimer);
      saveTimer = null;
    }

    function removeSaved() {
      cancelSave();
      try { storage() && storage().removeItem(STORAGE_KEY); } catch (e) { /* ignored */ }
    }

    function dispatch(name, detail) {
      if (typeof global.dispatchEvent !== 'function' || typeof global.CustomEvent !== 'function') return;
      global.dispatchEvent(new global.CustomEvent(name, { detail }));
    }

    function forward(e) {
      try {
        ZOLT.systemLog.push({ level: e.level, source: e.eaName || e.eaId || 'ZEA', message: e.msg, data: e.data, ts: e.ts });
      } catch (err) { /* the system log is a courtesy copy */ }
    }

    function push(raw) {
      ensureLoaded();
      const e = Object.freeze(normalise(raw, Date.now()));
      entries.push(e);
      trimMemory();
      if (isPrintEntry(e)) {
        archive.push(e);
        if (archive.length > SAVED_CAP) archive.splice(0, archive.length - SAVED_CAP);
        scheduleSave();
      }
      if (isImportant(e)) forward(e);
      for (const fn of [...subscribers]) {
        try { fn(e); } catch (err) { /* a failing listener does not stop the log */ }
      }
      dispatch('zolt:ea-log', e);
      return e;
    }

    const CONSOLE = { debug: 'debug', info: 'info', warn: 'warn', error: 'error' };

    function toConsole(e) {
      const c = global.console;
      const fn = c && (c[CONSOLE[e.level]] || c.log);
      if (typeof fn !== 'function') return;
      const tag = `[${e.eaName || e.eaId || 'ZEA'}]`;
      if (e.data === undefined) fn.call(c, tag, e.msg);
      else fn.call(c, tag, e.msg, e.data);
    }

    function makeLogger(eaId, eaName) {
      const write = (raw) => {
        const e = push({ eaId, eaName, ...raw, ts: Date.now(), msg: text(raw.msg) });
        if (e.channel === 'print' && e.level !== 'trace') toConsole(e);
        return e;
      };
      const at = (level) => (msg, data) => write({ level, category: 'print', msg, data });
      return Object.freeze({
        print: (msg, data) => write({ level: 'info', category: 'print', action: 'Print', msg, data }),
        trace: at('trace'), debug: at('debug'), info: at('info'), warn: at('warn'), error: at('error'),
        action(category, action, msg, data, level = 'info') {
          const cat = text(category) || 'runtime';
          return write({ level, category: cat, action, msg, data, channel: PRINT_CATEGORIES.has(cat) ? 'print' : 'runtime' });
        },
      });
    }

    // The page side of a worker's "log" message.
    const pushWorkerLog = (eaId, eaName, entry) => push({ ...capWorkerEntry(entry), eaId, eaName });

    function getEntries() { ensureLoaded(); return entries.slice(); }
    function getPrintEntries() { ensureLoaded(); return entries.filter(isPrintEntry); }
    function countPrintByEaId(eaId) {
      ensureLoaded();
      const id = text(eaId);
      let n = 0;
      for (const e of entries) if (e.channel === 'print' && e.eaId === id) n++;
      return n;
    }

    function clear() {
      loaded = true;
      entries = [];
      archive = [];
      removeSaved();
      dispatch('zolt:ea-log-cleared', null);
    }

    function clearPrint() {
      ensureLoaded();
      entries = entries.filter((e) => !isPrintEntry(e));
      archive = [];
      removeSaved();
      dispatch('zolt:ea-log-cleared', null);
    }

    function subscribe(fn) {
      if (typeof fn !== 'function') return () => {};
      subscribers.add(fn);
      return () => { subscribers.delete(fn); };
    }

    ZOLT.whenParsed(ensureLoaded);

    return Object.freeze({
      STORAGE_KEY, MEMORY_CAP, SAVED_CAP, KEEP_MS, SAVE_DELAY_MS,
      push, logAction: push, pushWorkerLog, makeLogger,
      getEntries, getPrintEntries, isPrintEntry, countPrintByEaId,
      clear, clearPrint, subscribe,
      formatTime, formatTimeWithDate, formatDetail,
      // pure helpers, for the views and tests
      normalise, channelOf, sourceOf, isImportant, entryKey, mergeSaved, keptPrint, capWorkerEntry,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
