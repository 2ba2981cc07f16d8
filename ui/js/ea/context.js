// ui/js/ea/context.js: ZOLT.eaContext, the run context of one strategy instance: the symbol,
// timeframe, magic number and account it trades with, and its own copy of the inputs.
(function (root) {
  'use strict';
  root.ZOLT.define('eaContext', ['chart', 'mt'], (ZOLT) => {
    const INIT_SUCCEEDED = 0;
    const INIT_FAILED = 1;
    const CONSTANTS = Object.freeze({ INIT_SUCCEEDED, INIT_FAILED });

    const text = (v) => (v == null ? '' : String(v).trim());
    const present = (v) => v !== undefined && v !== null && v !== '';

    // The manifest's symbol wins over the chart's: a plug-in built for one instrument keeps
    // trading it whatever the chart shows.
    function resolveSymbol(manifest) {
      const own = text(manifest && manifest.symbol);
      return (own || text(ZOLT.chart.getSymbol()) || 'XAUUSD').toUpperCase();
    }

    function resolveTimeframe(manifest) {
      const own = text(manifest && manifest.timeframe);
      return (own || text(ZOLT.chart.getTimeframe()) || 'M5').toUpperCase();
    }

    // The Magic input, else the manifest's magic; anything that is not a finite number is 0. A start
    // asks checkMagic first, so no instance ever trades under the 0 this may give.
    function resolveMagic(manifest, inputs) {
      const raw = inputs && present(inputs.Magic) ? inputs.Magic : manifest && manifest.magic;
      const n = Number(raw);
      return present(raw) && Number.isFinite(n) ? n : 0;
    }

    // Magic 0 is the number of the trader's own manual orders: a strategy under it would count,
    // manage and close them as its own. So the magic an instance starts under is a whole number
    // above 0: the Magic input as the trader left it (a cleared number field reads as NaN), and only
    // when the input is missing altogether (never set, or a blank stored as null, which the form
    // shows as the default again) the manifest's magic. Anything else refuses the start; nothing
    // falls back to 0.
    const MAGIC_REFUSED = 'Magic 必须是大于 0 的整数（0 是手动交易的编号），策略未启动';

    function checkMagic(manifest, inputs) {
      const own = inputs ? inputs.Magic : undefined;
      const raw = own === undefined || own === null ? manifest && manifest.magic : own;
      const n = typeof raw === 'number' ? raw : typeof raw === 'string' && raw.trim() ? Number(raw) : NaN;
      return Number.isSafeInteger(n) && n > 0 ? { ok: true, magic: n } : { ok: false, error: MAGIC_REFUSED };
    }

    const accountOf = () => text(ZOLT.mt.getAccountId()) || null;

    // The first of the candidates that is a finite number (blank and missing skipped), else 0: the
    // magic a view shows for a plug-in from its inputs, context and manifest, in that order.
    function magicFrom(...candidates) {
      for (const v of candidates) {
        if (!present(v)) continue;
        const n = Number(v);
        if (Number.isFinite(n)) return n;
      }
      return 0;
    }

    const cleanSymbol = (s) => String(s ?? '').replace(/\uFEFF/g, '').trim().toUpperCase();
    const prefixEither = (a, b) => a === b || a.startsWith(b) || b.startsWith(a);

    // Whether a position's symbol is a plug-in's: equal, or one a prefix of the other, as written
    // or with everything but letters and digits removed, so broker suffixes ("XAUUSD.m",
    // "XAUUSDm") match their plain symbol. `emptyMatches`: what a missing side gives.
    function symbolsMatch(a, b, { emptyMatches = false } = {}) {
      const x = cleanSymbol(a);
      const y = cleanSymbol(b);
      if (!x || !y) return emptyMatches;
      if (prefixEither(x, y)) return true;
      const xs = x.replace(/[^A-Z0-9]/g, '');
      const ys = y.replace(/[^A-Z0-9]/g, '');
      return !!xs && !!ys && prefixEither(xs, ys);
    }

    function createContext(manifest, inputs) {
      const m = manifest || {};
      const own = { ...(inputs || {}) };
      return {
        symbol: resolveSymbol(m),
        timeframe: resolveTimeframe(m),
        magic: resolveMagic(m, own),
        accountId: accountOf(),
        manifest: m,
        inputs: own,
        constants: CONSTANTS,
      };
    }

    // The chart and the account may change under a running instance; the magic never does, so
    // its positions stay its own.
    function refreshContext(ctx) {
      if (!ctx) return ctx;
      ctx.symbol = resolveSymbol(ctx.manifest);
      ctx.timeframe = resolveTimeframe(ctx.manifest);
      ctx.accountId = accountOf();
      return ctx;
    }

    return Object.freeze({
      INIT_SUCCEEDED, INIT_FAILED, CONSTANTS,
      MAGIC_REFUSED, createContext, refreshContext, resolveSymbol, resolveTimeframe, resolveMagic, checkMagic, magicFrom,
      cleanSymbol, symbolsMatch,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
