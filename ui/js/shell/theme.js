// ui/js/shell/theme.js: ZOLT.theme, the colour themes for the modules. The head's theme manager has
// already applied the saved theme before the body was drawn; this member lists, reads and sets.
(function (root) {
  'use strict';
  root.ZOLT.define('theme', [], (ZOLT, global) => {
    const T = global.ZOLT_THEMES;

    function storage() {
      try { return global.localStorage || null; } catch (e) { return null; }
    }

    const list = () => T.list();

    // The stored key when the table holds it, else "native".
    const get = () => T.resolve(T.readStored(storage()));

    // Applies, stores and announces the key in force (an unknown key becomes native).
    function set(key) {
      const k = T.apply(global.document, key);
      T.store(storage(), k);
      if (typeof global.dispatchEvent === 'function' && typeof global.CustomEvent === 'function') {
        global.dispatchEvent(new global.CustomEvent('zolt:theme-change', { detail: { theme: k } }));
      }
      return k;
    }

    return Object.freeze({ list, get, set });
  });
})(typeof self !== 'undefined' ? self : globalThis);
