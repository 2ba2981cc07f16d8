// ui/js/bridge/symbols.js: the active account's symbol list, the learning of the broker's symbol suffix
// (so EURUSD finds the account's EURUSD.rc or EURUSDm), name resolution and aliases, the search
// list and its classification, and the 30 s refresh. The bar conversion is ZOLT.candles', handed on.
(function (root) {
  'use strict';
  root.ZOLT.define('mtSymbols', ['mt', 'candles', 'activity'], (ZOLT, global) => {
    const LIST_KEY = 'zolt_mt_symbols';
    const SUFFIX_KEY = 'zolt_symbol_suffix';
    const REFRESH_MS = 30000;
    const TRAILING = ['PRO', 'RAW', 'CASH', 'EC', 'M', 'A'];
    const TOP_MAX = 5;
    const ALIASES = Object.freeze({
      XAUUSD: ['GOLD', 'XAUUSDM'],
      XAGUSD: ['SILVER', 'XAGUSDM'],
      EURUSD: ['EURUSDM'],
      GBPUSD: ['GBPUSDM'],
      USDJPY: ['USDJPYM'],
    });
    const NOT_LOGGED_IN = '未登录';

    // ---- pure name rules

    // {base, suffix}: "EURUSDm" -> EURUSD + m, "XAUUSD.rc" -> XAUUSD + .rc; a "#" or "." in first place
    // does not split, and a trailing PRO/RAW/CASH/EC/M/A splits only off a base of six or more.
    function splitSymbolParts(name) {
      const s = String(name ?? '').trim();
      if (!s) return { base: '', suffix: '' };
      for (const mark of ['#', '.']) {
        const at = s.indexOf(mark);
        if (at > 0) return { base: s.slice(0, at).toUpperCase(), suffix: s.slice(at).toLowerCase() };
      }
      const upper = s.toUpperCase();
      for (const tail of TRAILING) {
        if (upper.length > tail.length + 3 && upper.endsWith(tail) && upper.length - tail.length >= 6) {
          return { base: upper.slice(0, -tail.length), suffix: tail.toLowerCase() };
        }
      }
      return { base: upper, suffix: '' };
    }

    function endsWithSuffix(name, suffix) {
      const n = String(name ?? '').toLowerCase();
      const s = String(suffix ?? '').toLowerCase();
      if (!s) return !n.includes('.') && !n.includes('#');
      if (s[0] === '.' || s[0] === '#') return n.endsWith(s);
      return n.endsWith(s) && !n.includes('.');
    }

    // The suffix state of a list: {suffix, top: [{suffix, count}], map: base -> chosen name}.
    function analyzeSuffixes(names) {
      const counts = new Map();                 // insertion order = first appearance
      const byBase = new Map();
      for (const name of names) {
        const { base, suffix } = splitSymbolParts(name);
        if (suffix) counts.set(suffix, (counts.get(suffix) || 0) + 1);
        if (!byBase.has(base)) byBase.set(base, []);
        byBase.get(base).push({ name, suffix });
      }
      const top = [...counts].map(([suffix, count], i) => ({ suffix, count, i }))
        .sort((a, b) => b.count - a.count || a.i - b.i).slice(0, TOP_MAX).map(({ suffix, count }) => ({ suffix, count }));
      const dominant = top.length ? top[0].suffix : '';
      const map = Object.create(null);
      for (const [base, entries] of byBase) {
        const pick = (dominant && entries.find((e) => e.suffix === dominant)) || entries.find((e) => !e.suffix) || entries[0];
        map[base] = pick.name;
      }
      return { suffix: dominant, top, map };
    }

    // classifySymbol: "metal", "crypto", "index", "energy", "stock" or "forex".
    const CLASSES = [
      ['metal', ['XAU', 'XAG', 'GOLD', 'SILVER']],
      ['crypto', ['BTC', 'ETH', 'SOL', 'XRP', 'CRYPTO']],
      ['index', ['US30', 'US500', 'NAS', 'GER', 'UK100', 'JP225', 'HK50', 'SPX', 'NDX']],
      ['energy', ['OIL', 'WTI', 'BRENT', 'USOIL', 'UKOIL']],
    ];
    const CURRENCIES = ['USD', 'EUR', 'JPY', 'GBP', 'AUD', 'CAD', 'CHF', 'NZD'];
    function classifySymbol(name) {
      const s = String(name ?? '').trim().toUpperCase();
      for (const [kind, marks] of CLASSES) if (marks.some((m) => s.includes(m))) return kind;
      const letters = s.replace(/[^A-Z]/g, '');
      if (s.length <= 5 && letters.length >= 1 && letters.length <= 5 && !CURRENCIES.some((c) => s.includes(c))) return 'stock';
      return 'forex';
    }

    // ---- state of the active account

    let list = [];                // the held list, as the broker names them
    let fromAccount = false;
    let info = { suffix: '', top: [], map: Object.create(null) };
    let infoAccount = '';         // whose list the suffix state was learned from
    let listing = null;           // {accountId, promise}: the listing in flight
    let refreshTimer = null;

    function storage() {
      try { return global.localStorage || null; } catch (e) { return null; }
    }
    function readStored(key) {
      try { return JSON.parse(storage()?.getItem(key) || 'null'); } catch (e) { return null; }
    }
    function store(key, value) {
      try { storage()?.setItem(key, JSON.stringify(value)); } catch (e) { /* storage full or off: memory still holds it */ }
    }
    function unstore(key) {
      try { storage()?.removeItem(key); } catch (e) { /* ignored */ }
    }

    const sameName = (a, b) => String(a).toUpperCase() === String(b).toUpperCase();
    const findEntry = (name) => list.find((s) => sameName(s, name));

    function adopt(accountId, names, flag) {
      const before = info.suffix;
      list = names;
      fromAccount = flag;
      info = analyzeSuffixes(names);
      infoAccount = accountId;
      store(LIST_KEY, { accountId, symbols: names, fromAccount: flag });
      store(SUFFIX_KEY, { accountId, suffix: info.suffix, top: info.top });
      if (info.suffix !== before) {
        global.dispatchEvent(new CustomEvent('zolt:suffix-detected', {
          detail: { suffix: info.suffix, top: info.top.map((t) => ({ ...t })), count: names.length },
        }));
      }
    }

    // listSymbols(opts) -> the reply, or {ok: true, data: {symbols, fromAccount}} for a held list.
    // Every caller shares the listing in flight, forced or not.
    function listSymbols(opts) {
      const accountId = ZOLT.mt.getAccountId();
      if (!accountId) return Promise.reject(new Error(NOT_LOGGED_IN));
      if (!opts?.force && list.length) return Promise.resolve({ ok: true, data: { symbols: list.slice(), fromAccount } });
      if (listing && listing.accountId === accountId) return listing.promise;
      const promise = ZOLT.mt.invoke('mt_list_symbols', { request: { accountId } }).then((reply) => {
        const data = reply && reply.ok !== false && reply.data && typeof reply.data === 'object' ? reply.data : null;
        const raw = data ? (Array.isArray(data.symbols) ? data.symbols : Array.isArray(data.Symbols) ? data.Symbols : null) : null;
        // A reply for an account that is no longer active must not become this account's list.
        if (raw && ZOLT.mt.getAccountId() === accountId) {
          const names = raw.map((s) => String(s ?? '').trim()).filter(Boolean);
          adopt(accountId, names, !!(data.fromAccount ?? data.from_account));
        }
        return reply;
      });
      const entry = { accountId, promise };
      listing = entry;
      const done = () => { if (listing === entry) listing = null; };
      promise.then(done, done);
      return promise;
    }

    // The list entry for base + the dominant suffix, or the base's own pick when it carries it.
    function dominantLookup(base) {
      const suffix = info.suffix;
      const exact = findEntry(base + suffix);
      if (exact) return exact;
      const chosen = info.map[base];
      if (chosen && (!suffix || endsWithSuffix(chosen, suffix))) return chosen;
      if (!suffix) return null;
      return list.find((s) => splitSymbolParts(s).base === base && endsWithSuffix(s, suffix)) || null;
    }

    // The account's name for `name` from the held list and the learned suffix (no request).
    function resolveSymbol(name) {
      const s = String(name ?? '').trim();
      if (!s || !list.length) return s;
      const { base, suffix } = splitSymbolParts(s);
      if (suffix) {
        const held = findEntry(s);
        if (held) return held;
      } else if (info.suffix) {
        const found = dominantLookup(base);
        if (found) return found;
      }
      return findEntry(s) || info.map[s.toUpperCase()] || (base !== s ? info.map[base] : null) || s;
    }

    // The account's name for a workspace's canonical name (XAUUSD may be GOLD at this broker).
    function resolveWorkspaceSymbol(canonical) {
      const base = splitSymbolParts(canonical).base;
      if (!base) return '';
      const tried = [base, ...(ALIASES[base] || [])];
      if (list.length) {
        for (const name of tried) {
          const found = dominantLookup(name);
          if (found) return found;
        }
        for (const name of tried) {
          if (info.map[name]) return info.map[name];
          const local = resolveSymbol(name);
          if (findEntry(local)) return findEntry(local);
        }
        const sameBase = list.find((s) => splitSymbolParts(s).base === base);
        if (sameBase) return sameBase;
      }
      if (info.suffix) return base + info.suffix;
      return resolveSymbol(base) || base;
    }

    // For a request that sends a symbol: list first when connected and nothing is held (callers
    // asking together share the one listing), then the local resolution. With `exact`, a name the
    // account lists as it stands is sent as the list spells it: a caller that holds the broker's own
    // names (one row per variant, EURUSD beside EURUSD.m) reads each variant, never its sibling.
    async function resolveSymbolForRequest(name, opts) {
      const s = String(name ?? '').trim();
      if (ZOLT.mt.isConnected() && !list.length) {
        try { await listSymbols({ force: true }); } catch (e) { /* sent as given */ }
      }
      if (opts?.exact && s) {
        const held = findEntry(s);
        if (held) return held;
      }
      return resolveSymbol(s);
    }

    function getSuffixInfo() {
      if (infoAccount || list.length) return { suffix: info.suffix, top: info.top.map((t) => ({ ...t })) };
      const saved = readStored(SUFFIX_KEY);
      const id = ZOLT.mt.getAccountId();
      if (id && saved && saved.accountId === id) {
        return { suffix: String(saved.suffix || ''), top: Array.isArray(saved.top) ? saved.top.map((t) => ({ ...t })) : [] };
      }
      return { suffix: '', top: [] };
    }

    // A forced listing when connected; the suffix state, or null when nothing could be listed.
    async function primeSymbolResolver() {
      if (!ZOLT.mt.isConnected() || !ZOLT.mt.getAccountId()) return null;
      try { await listSymbols({ force: true }); } catch (e) { return null; }
      return getSuffixInfo();
    }

    function getCachedSymbols() {
      if (list.length) return list.slice();
      const saved = readStored(LIST_KEY);
      const id = ZOLT.mt.getAccountId();
      if (id && saved && saved.accountId === id && Array.isArray(saved.symbols)) return saved.symbols.map(String);
      return [];
    }

    function symbolsForSearch() {
      const names = getCachedSymbols();
      if (!names.length) return null;
      return names.map((symbol) => ({ symbol, name: symbol, type: classifySymbol(symbol), price: 0, change: 0, pct: 0 }));
    }

    // Another account became active, or none is: its list and learned suffix go.
    function accountChanged() {
      list = [];
      fromAccount = false;
      info = { suffix: '', top: [], map: Object.create(null) };
      infoAccount = '';
      listing = null;
      unstore(SUFFIX_KEY);
    }

    // ---- the refresh, while the chart or the account page shows

    function refreshDue() {
      const mt = ZOLT.mt;
      if (!mt.isConnected() || mt.isLoginInFlight() || mt.isBridgeHeavy()) return false;
      if (global.document && global.document.hidden) return false;
      const view = ZOLT.activity.getActive() || 'chart';
      return view === 'chart' || view === 'account';
    }

    function startRefresh() {
      stopRefresh();
      refreshTimer = setInterval(() => { if (refreshDue()) primeSymbolResolver(); }, REFRESH_MS);
    }

    function stopRefresh() {
      if (refreshTimer) clearInterval(refreshTimer);
      refreshTimer = null;
    }

    return Object.freeze({
      listSymbols, resolveSymbol, resolveWorkspaceSymbol, resolveSymbolForRequest, splitSymbolParts, endsWithSuffix,
      analyzeSuffixes, getSuffixInfo, primeSymbolResolver, getCachedSymbols, symbolsForSearch, classifySymbol,
      accountChanged, startRefresh, stopRefresh,
      ratesToCandles: (data, timeframe, opts) => ZOLT.candles.ratesToCandles(data, timeframe, opts),
      timeframeMinutes: (tf) => ZOLT.candles.timeframeMinutes(tf),
      barOpenTime: (seconds, tf) => ZOLT.candles.barOpenTime(seconds, tf),
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
