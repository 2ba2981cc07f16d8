// ui/js/trading/log-pager.js: ZOLT.logPager, the 20-row pager under every log table: the page kept
// in range, its markup (numbers only) and one click handler per pager element.
(function (root) {
  'use strict';
  root.ZOLT.define('logPager', [], () => {
    const SIZE = 20;

    // {page, pages} with pages ≥ 1 and page within 1..pages.
    function clamp(total, page) {
      const pages = Math.max(1, Math.ceil((Math.max(0, Number(total) || 0)) / SIZE));
      const p = Math.floor(Number(page)) || 1;
      return { page: Math.min(pages, Math.max(1, p)), pages };
    }

    function html(total, page, pages) {
      const n = Math.max(0, Math.floor(Number(total) || 0));
      const c = clamp(n, page);
      const of = Math.max(c.pages, Math.floor(Number(pages)) || 1);
      return `<span class="log-pager-total">共 ${n} 条</span>`
        + `<button type="button" class="log-pager-btn" data-page-step="-1"${c.page <= 1 ? ' disabled' : ''}>‹</button>`
        + `<span class="log-pager-num" data-page="${c.page}">${c.page}/${of}</span>`
        + `<button type="button" class="log-pager-btn" data-page-step="1"${c.page >= of ? ' disabled' : ''}>›</button>`;
    }

    // The same pager as elements, for pages that build their tables from nodes.
    function fill(element, total, page, pages) {
      const doc = element.ownerDocument;
      const n = Math.max(0, Math.floor(Number(total) || 0));
      const c = clamp(n, page);
      const of = Math.max(c.pages, Math.floor(Number(pages)) || 1);
      const part = (tag, cls, text) => {
        const el = doc.createElement(tag);
        el.className = cls;
        el.textContent = text;
        return el;
      };
      const step = (delta, text, disabled) => {
        const b = part('button', 'log-pager-btn', text);
        b.type = 'button';
        b.dataset.pageStep = String(delta);
        b.disabled = disabled;
        return b;
      };
      const num = part('span', 'log-pager-num', `${c.page}/${of}`);
      num.dataset.page = String(c.page);
      element.replaceChildren(part('span', 'log-pager-total', `共 ${n} 条`), step(-1, '‹', c.page <= 1), num,
        step(1, '›', c.page >= of));
    }

    // onPage(next page) on a click of ‹ or ›; the current page is read from the pager's own number.
    function bind(element, onPage) {
      if (!element || element.dataset.pagerBound) return;
      element.dataset.pagerBound = '1';
      element.addEventListener('click', (e) => {
        const btn = e.target.closest && e.target.closest('[data-page-step]');
        if (!btn || btn.disabled) return;
        const now = Number(element.querySelector('[data-page]')?.dataset.page) || 1;
        onPage(now + Number(btn.dataset.pageStep));
      });
    }

    return Object.freeze({ SIZE, clamp, html, fill, bind });
  });
})(typeof self !== 'undefined' ? self : globalThis);
