// ui/js/trading/log-copy.js: ZOLT.logCopy, the copy button of every log row: it copies the whole row
// as text through the clipboard, falling back to a hidden text area, and shows ✓ or ✗ briefly.
(function (root) {
  'use strict';
  root.ZOLT.define('logCopy', [], (ZOLT, global) => {
    const doc = global.document;
    const MARK_MS = 900;

    const head = () => { const th = doc.createElement('th'); th.className = 'log-copy-head'; return th; };

    // The row's text rides in an attribute, so an outside string is never read as markup.
    function cell(text) {
      const td = doc.createElement('td');
      td.className = 'log-copy-cell';
      const b = doc.createElement('button');
      b.type = 'button';
      b.className = 'log-copy-btn';
      b.title = '复制';
      b.textContent = '⧉';
      b.setAttribute('data-copy', String(text ?? ''));
      td.append(b);
      return td;
    }

    function fallbackCopy(text) {
      const area = doc.createElement('textarea');
      area.value = text;
      area.setAttribute('readonly', '');
      area.style.cssText = 'position:fixed;left:-9999px;top:0;opacity:0';
      doc.body.append(area);
      area.select();
      let ok = false;
      try { ok = doc.execCommand('copy'); } catch (e) { ok = false; }
      area.remove();
      return ok;
    }

    async function copyText(text) {
      const t = String(text ?? '');
      try {
        if (global.navigator?.clipboard?.writeText) { await global.navigator.clipboard.writeText(t); return true; }
      } catch (e) { /* the fallback below */ }
      return fallbackCopy(t);
    }

    function bind(selector) {
      const body = typeof selector === 'string' ? doc.querySelector(selector) : selector;
      if (!body || body.dataset.copyBound) return;
      body.dataset.copyBound = '1';
      body.addEventListener('click', async (e) => {
        const btn = e.target.closest && e.target.closest('.log-copy-btn');
        if (!btn) return;
        const ok = await copyText(btn.getAttribute('data-copy'));
        btn.textContent = ok ? '✓' : '✗';
        if (!ok) ZOLT.attempt('logCopy', 'toast', () => ZOLT.chart?.showToast?.('复制失败，请手动选择文本'));
        setTimeout(() => { btn.textContent = '⧉'; }, MARK_MS);
      });
    }

    return Object.freeze({ head, cell, bind, copyText });
  });
})(typeof self !== 'undefined' ? self : globalThis);
