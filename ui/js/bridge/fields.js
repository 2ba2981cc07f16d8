// ui/js/bridge/fields.js: reading the bridge's rows, whose field names come in camel, Pascal and snake
// spellings and whose numbers sometimes arrive as text. Pure functions over plain data.
(function (root) {
  'use strict';
  root.ZOLT.define('fields', [], () => {
    const has = (obj, key) => obj != null && typeof obj === 'object' && obj[key] !== undefined && obj[key] !== null;

    // The first of `names` present on obj (not undefined, not null), else `fallback`.
    function pick(obj, names, fallback) {
      for (const name of names) if (has(obj, name)) return obj[name];
      return fallback;
    }

    // A JSON number or numeric text as a finite number, else `fallback`.
    function num(value, fallback = 0) {
      if (typeof value === 'number') return Number.isFinite(value) ? value : fallback;
      if (typeof value === 'string' && value.trim() !== '') {
        const n = Number(value.trim());
        return Number.isFinite(n) ? n : fallback;
      }
      return fallback;
    }

    // pick then num: the usual way a numeric field is read.
    const pickNum = (obj, names, fallback = 0) => num(pick(obj, names, undefined), fallback);

    // Text of a present value, else `fallback`.
    function text(value, fallback = '') {
      if (value === undefined || value === null) return fallback;
      return String(value);
    }
    const pickText = (obj, names, fallback = '') => text(pick(obj, names, undefined), fallback);

    return Object.freeze({ pick, num, pickNum, text, pickText });
  });
})(typeof self !== 'undefined' ? self : globalThis);
