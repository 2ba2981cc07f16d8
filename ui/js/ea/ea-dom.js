// ui/js/ea/ea-dom.js: ZOLT.eaDom, the element builders and text lookup of the strategy views.
// Whatever they are given (manifest names, log lines, broker texts) goes in as text.
(function (root) {
  'use strict';
  root.ZOLT.define('eaDom', ['i18n'], (ZOLT, global) => {
    function el(tag, cls, text) {
      const node = global.document.createElement(tag);
      if (cls) node.className = cls;
      if (text !== undefined && text !== null) node.textContent = String(text);
      return node;
    }

    // button(cls, text, {id, title, onClick})
    function button(cls, text, opts = {}) {
      const b = el('button', cls, text);
      b.type = 'button';
      if (opts.id) b.id = opts.id;
      if (opts.title) { b.title = opts.title; b.setAttribute('aria-label', opts.title); }
      if (opts.onClick) b.addEventListener('click', opts.onClick);
      return b;
    }

    // A table with one header row of `heads` and an empty body with the id `bodyId`: {table, body}.
    function headedTable(cls, heads, bodyId) {
      const table = el('table', cls);
      const thead = el('thead');
      const tr = el('tr');
      for (const h of heads) tr.appendChild(el('th', null, h));
      thead.appendChild(tr);
      const body = el('tbody');
      body.id = bodyId;
      table.append(thead, body);
      return { table, body };
    }

    // The text of a dictionary key in the language now in force, {name} filled from `vars`; the
    // view's own text stands in where no locale has the key, no key is given or no dictionary is
    // loaded.
    function say(key, fallback, vars) {
      const i18n = ZOLT.i18n;
      if (key && i18n) return vars ? i18n.format(key, vars, fallback) : i18n.t(key, fallback);
      return vars ? fallback.replace(/\{(\w+)\}/g, (whole, k) => (k in vars ? String(vars[k]) : whole)) : fallback;
    }

    // Writes a text only when it differs from the one shown.
    function setText(node, text) {
      if (node && node.textContent !== text) node.textContent = text;
    }

    return Object.freeze({ el, button, headedTable, say, setText });
  });
})(typeof self !== 'undefined' ? self : globalThis);
