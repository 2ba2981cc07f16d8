// A local storage with a size limit, for the chart documents' tests: writes past `quota`
// characters (keys and values together) throw the browser's QuotaExceededError.
'use strict';

function quotaStorage(initial = {}, quota = Infinity) {
  const data = new Map(Object.entries(initial));
  const size = () => [...data].reduce((n, [k, v]) => n + k.length + v.length, 0);
  return {
    quota,
    get length() { return data.size; },
    key: (i) => [...data.keys()][i] ?? null,
    getItem: (k) => (data.has(k) ? data.get(k) : null),
    setItem(k, v) {
      const text = String(v);
      const grown = size() - (data.has(k) ? k.length + data.get(k).length : 0) + k.length + text.length;
      if (grown > this.quota) {
        const e = new Error('The quota has been exceeded.');
        e.name = 'QuotaExceededError';
        throw e;
      }
      data.set(k, text);
    },
    removeItem: (k) => { data.delete(k); },
    keys: () => [...data.keys()],
    json: (k) => (data.has(k) ? JSON.parse(data.get(k)) : null),
  };
}

module.exports = { quotaStorage };
