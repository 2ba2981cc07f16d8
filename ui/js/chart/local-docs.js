// ui/js/chart/local-docs.js: the chart's per-account documents in local storage (window lists and
// window scopes, the marks). Reading a malformed or missing document gives null. A write that meets
// a full quota leaves the document in memory only; a caller that says how to shrink its document
// (the marks) has its oldest entries given up instead, with one warning.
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
      console.warn('[chart] local storage is full; the oldest saved chart entries are pruned');
      // The chart's toast, when the cell is on the page (it loads after this script).
      const chart = ZOLT.chart;
      if (chart && typeof chart.showToast === 'function') ZOLT.attempt('chart-docs', 'toast', () => chart.showToast(FULL_TEXT));
    }

    // write(key, doc, {shrink}) -> true when stored. A write that meets a full quota fails quietly
    // (the document lives on in memory), unless the caller can give something of the document up:
    // shrink(doc) returns it without its oldest entry (else null), and the write tries again.
    // Nothing outside the document is ever removed to make room.
    function write(key, doc, opts = {}) {
      const s = storage();
      if (!s) return false;
      let current = doc;
      // Each round gives something up, and there is only so much to give up.
      for (let round = 0; round < 1000; round++) {
        let text;
        try { text = JSON.stringify(current); } catch (e) { return false; }
        try {
          s.setItem(key, text);
          return true;
        } catch (e) {
          if (!isQuotaError(e) || typeof opts.shrink !== 'function') return false;
          warnOnce();
          const smaller = opts.shrink(current);
          if (!smaller) return false;
          current = smaller;
        }
      }
      return false;
    }

    return Object.freeze({ read, write, remove, isQuotaError });
  });
})(typeof self !== 'undefined' ? self : globalThis);
