// ui/js/ea/formulas.js: the strategies' SMA, EMA and RSI over closes, in script. The page's
// WebAssembly loader falls back to them and the strategy worker computes with them, so both load
// this one file (it sets a plain global, not a ZOLT member, so a worker can importScripts it alone).
(function (root) {
  'use strict';

  // The WebAssembly core's arithmetic in the same order, so both agree to the last bit. Unlike the
  // module these make no p <= 0 test (an SMA of period 0 is 0 / 0).

  const count = (values) => (values && typeof values.length === 'number' ? values.length : 0);

  function sma(values, period, shift = 0) {
    const n = count(values);
    const p = period;
    const s = shift;
    if (n < p + s) return NaN;
    let sum = 0;
    for (let j = n - p - s; j < n - s; j++) sum += +values[j];
    return sum / p;
  }

  // Seeded with the first of the p values ending `shift` before the newest.
  function ema(values, period, shift = 0) {
    const n = count(values);
    const p = period;
    const s = shift;
    if (n < p + s) return NaN;
    const i = n - 1 - s;
    if (i < p - 1) return NaN;
    const k = 2 / (p + 1);
    const keep = 1 - k;
    let prev = +values[i - p + 1];
    for (let j = i - p + 2; j <= i; j++) prev = +values[j] * k + prev * keep;
    return prev;
  }

  // Plain sums of the last p differences, a zero difference counting as a gain; always ends at
  // the newest value.
  function rsi(values, period) {
    const n = count(values);
    const p = period;
    if (n <= p) return NaN;
    let gains = 0;
    let losses = 0;
    for (let j = n - p; j < n; j++) {
      const d = +values[j] - +values[j - 1];
      if (d >= 0) gains += d;
      else losses -= d;
    }
    if (losses === 0) return 100;
    return 100 - 100 / (1 + gains / losses);
  }

  root.ZoltEaFormulas = Object.freeze({ sma, ema, rsi });
})(typeof self !== 'undefined' ? self : globalThis);
