// ui/js/bridge/price-terms.js: each symbol's digits, point and pip size (from the broker when its swap rows
// told us, else inferred from the name), price distances in pips and points, and the mid price of a
// quote. Pure logic plus one small cache of the broker's figures.
(function (root) {
  'use strict';
  root.ZOLT.define('priceSpec', ['fields'], (ZOLT) => {
    const MAX_DIGITS = 12;
    const broker = new Map();          // upper-case symbol -> {digits?, point?}

    const num = (v) => ZOLT.fields.num(v, NaN);
    const upper = (s) => String(s ?? '').trim().toUpperCase();
    // Products of powers of ten carry binary noise (10 x 0.00001 is 0.00009999...); twelve
    // significant digits are far more than any price has.
    const tidy = (n) => Number(n.toPrecision(12));

    const has = (s, marks) => marks.some((m) => s.includes(m));
    const INDEX_MARKS = ['US30', 'US500', 'NAS', 'SPX', 'NDX', 'DAX', 'GER', 'UK100', 'JP225', 'HK50', 'DJI'];

    function inferDigitsFromSymbol(name) {
      const s = upper(name);
      if (has(s, ['XAU', 'GOLD', 'XAG', 'SILVER'])) return has(s, ['XAG', 'SILVER']) ? 3 : 2;
      if (has(s, ['BTC', 'ETH', 'SOL', 'XRP'])) return 1;
      if (has(s, INDEX_MARKS)) return 1;
      if (s.includes('JPY')) return 3;
      return 5;
    }

    function effectivePoint(digits, brokerPoint) {
      const p = num(brokerPoint);
      if (p > 0) return p;
      const d = num(digits);
      if (!(d >= 0)) return 0;
      return 1 / 10 ** d;
    }

    // A pip is ten points on 3- and 5-digit quotes (the fractional pip), one point otherwise.
    function pipSizeFromSpec(digits, point) {
      const p = effectivePoint(digits, point);
      if (!(p > 0)) return 0;
      const d = num(digits);
      return d === 3 || d === 5 ? tidy(10 * p) : p;
    }

    const readDigits = (figures) => {
      const d = num(ZOLT.fields.pick(figures, ['digits', 'Digits']));
      return Number.isInteger(d) && d >= 0 && d <= MAX_DIGITS ? d : undefined;
    };
    const readPoint = (figures) => {
      const p = num(ZOLT.fields.pick(figures, ['point', 'Point']));
      return p > 0 ? p : undefined;
    };

    // setBrokerSpec(symbol, figures) or setBrokerSpec(row) for a swap row carrying its own `symbol`.
    // Keeps what is usable of digits and point; null when neither is.
    function setBrokerSpec(symbol, figures) {
      let name = symbol;
      let source = figures;
      if (symbol && typeof symbol === 'object' && figures === undefined) { source = symbol; name = symbol.symbol; }
      const key = upper(name);
      if (!key || !source || typeof source !== 'object') return null;
      const digits = readDigits(source);
      const point = readPoint(source);
      if (digits === undefined && point === undefined) return null;
      const kept = {};
      if (digits !== undefined) kept.digits = digits;
      if (point !== undefined) kept.point = point;
      broker.set(key, kept);
      return { ...kept };
    }

    function getBrokerSpec(symbol) {
      const kept = broker.get(upper(symbol));
      return kept ? { ...kept } : null;
    }
    const hasBrokerSpec = (symbol) => broker.has(upper(symbol));

    const sourceOf = (symbol, given) => (given && typeof given === 'object' ? given : broker.get(upper(symbol)) || null);

    // SymbolSpec {symbol, digits, point, pipSize, fromBroker}. Broker digits of 0 count as unknown here
    // (a quote without decimals is rarer than a bridge that did not fill the field).
    function resolveSymbolSpec(symbol, brokerSpec) {
      const source = sourceOf(symbol, brokerSpec);
      const given = source ? num(ZOLT.fields.pick(source, ['digits', 'Digits'])) : NaN;
      const digits = Number.isInteger(given) && given > 0 ? given : inferDigitsFromSymbol(symbol);
      const point = effectivePoint(digits, source ? ZOLT.fields.pick(source, ['point', 'Point']) : undefined);
      return { symbol: upper(symbol), digits, point, pipSize: pipSizeFromSpec(digits, point), fromBroker: !!source };
    }

    // The decimals to show a price with: the broker's digits, 0 included, else the inferred ones.
    function priceDigits(symbol, price, brokerSpec) {
      const source = sourceOf(symbol, brokerSpec);
      const d = source ? num(ZOLT.fields.pick(source, ['digits', 'Digits'])) : NaN;
      return d >= 0 ? d : inferDigitsFromSymbol(symbol);
    }

    // Rounded half away from zero, so a loss and a gain of the same size read alike.
    function round1(n) {
      const x = Number(n);
      if (!Number.isFinite(x)) return 0;
      return (Math.sign(x) * Math.round(Math.abs(x) * 10)) / 10;
    }

    function priceDiffToPips(delta, symbol, figures) {
      const d = Number(delta);
      const pip = resolveSymbolSpec(symbol, figures).pipSize;
      return pip > 0 && Number.isFinite(d) ? round1(d / pip) : 0;
    }

    function priceDiffToMtPoints(delta, symbol, figures) {
      const d = Number(delta);
      const point = resolveSymbolSpec(symbol, figures).point;
      return point > 0 && Number.isFinite(d) ? round1(d / point) : 0;
    }

    // The last quoted digit counts as one point: 0.00831 at 5 digits is 831, 9.89 at 2 digits is 989.
    function priceDiffToQuotePoints(delta, symbol, figures) {
      const d = Number(delta);
      if (!Number.isFinite(d)) return 0;
      const places = Math.min(8, Math.max(0, Math.floor(priceDigits(symbol, 0, figures))));
      return Math.sign(d) * Math.round(Math.abs(d) * 10 ** places);
    }

    // The mid of a quote: the average only when both sides are quoted, else the side that is. A
    // one-sided quote must never read as half its price.
    function midPrice(bid, ask) {
      const b = num(bid), a = num(ask);
      if (b > 0 && a > 0) return (b + a) / 2;
      if (b > 0) return b;
      if (a > 0) return a;
      return 0;
    }

    return Object.freeze({
      inferDigitsFromSymbol, effectivePoint, pipSizeFromSpec, resolveSymbolSpec,
      setBrokerSpec, getBrokerSpec, hasBrokerSpec,
      priceDiffToPips, priceDiffToPoints: priceDiffToQuotePoints, priceDiffToMtPoints, priceDiffToQuotePoints,
      priceDigits, round1, midPrice,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
