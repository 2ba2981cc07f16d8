// ui/js/chart/local-docs.js: the chart's per-account documents in local storage (window lists and
// window scopes). Reading a malformed or missing document gives null. A write that meets a full
// quota warns once, then makes room: first by shrinking the document itself (the caller says how),
// then by removing the oldest documents of other accounts, and tries again; when nothing is left to
// give up, the document lives only in memory.
(function (root) {
  'use strict';
  root.ZOLT.define('chartDocs', [], (ZOLT, global) => {
    const FULL_TEXT = '本地存储已满：已删除最早保存的图表记录';
    let warned = false;

    function storage() {
      try { return global.localStorage || null; } catch (e) { return null; }
    }

    function read(key) {
      try {
        const text = storage()?.getItem(key);
        if (!text) return null;
        const doc = JSON.parse(text);
        return doc && typeof doc === 'object' && !Array.isArray(doc) ? doc : null;
      } catch (e) {
        return null;
      }
    }

    function remove(key) {
      try { storage()?.removeItem(key); } catch (e) { /* storage off */ }
    }

    const isQuotaError = (e) => !!e && (e.name === 'QuotaExceededError' || e.name === 'NS_ERROR_DOM_QUOTA_REACHED'
      || e.code === 22 || e.code === 1014);

    function warnOnce() {
      if (warned) return;
      warned = true;
      console.warn('[chart] local storage is full; the oldest saved chart documents are pruned');
      // The chart's toast, when the cell is on the page (it loads after this script).
      const chart = ZOLT.chart;
      if (chart && typeof chart.showToast === 'function') ZOLT.attempt('chart-docs', 'toast', () => chart.showToast(FULL_TEXT));
    }

    // {key, at} of the stored document, among those starting with one of `prefixes` and not in
    // `keep`, saved longest ago (one without `savedAt` counts as oldest); earlier prefixes first.
    function oldestOther(s, prefixes, keep) {
      for (const prefix of prefixes) {
        let victim = null;
        for (let i = 0; i < s.length; i++) {
          const key = s.key(i);
          if (!key || !key.startsWith(prefix) || keep.includes(key)) continue;
          const at = Number(read(key)?.savedAt) || 0;
          if (!victim || at < victim.at) victim = { key, at };
        }
        if (victim) return victim;
      }
      return null;
    }

    // write(key, doc, {shrink, prefixes, keep}) -> true when stored. Under a full quota the oldest
    // entry goes first, whether it is one inside this document or another account's document:
    // shrink(doc, olderThan) returns the document without its oldest entry when that entry is older
    // than `olderThan` (else null); prefixes name the families of documents that may be removed;
    // keep lists keys never removed.
    function write(key, doc, opts = {}) {
      const s = storage();
      if (!s) return false;
      const keep = [key, ...(opts.keep || [])];
      let current = doc;
      // Each round gives something up, and there is only so much to give up.
      for (let round = 0; round < 1000; round++) {
        let text;
        try { text = JSON.stringify(current); } catch (e) { return false; }
        try {
          s.setItem(key, text);
          return true;
        } catch (e) {
          if (!isQuotaError(e)) return false;
          warnOnce();
          const victim = oldestOther(s, opts.prefixes || [], keep);
          const smaller = typeof opts.shrink === 'function' ? opts.shrink(current, victim ? victim.at : Infinity) : null;
          if (smaller) { current = smaller; continue; }
          if (!victim) return false;
          remove(victim.key);
        }
      }
      return false;
    }

    return Object.freeze({ read, write, remove, isQuotaError });
  });
})(typeof self !== 'undefined' ? self : globalThis);
