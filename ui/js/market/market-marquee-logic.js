// ui/js/market/market-marquee-logic.js: the price strip's rules as plain functions: canonical names, the
// stored settings, matching a name against the account's symbols, the absent set, the rows to ask
// for, when to stay quiet, turning quotes into drawn items and their price and change texts, and
// the flash mode's picks, and when the scrolling strip moves.
(function (root) {
  'use strict';
  root.ZOLT.define('marqueeLogic', [], () => {
    const SETTINGS_KEY = 'zolt_marquee_settings_v1';
    const DEFAULT_SYMBOLS = Object.freeze(['XAUUSD', 'EURUSD', 'GBPUSD', 'NZDUSD', 'AUDUSD', 'USDCAD',
      'USDCHF', 'USDJPY', 'GBPJPY', 'AUDJPY', 'CADJPY', 'BTCUSD']);
    // Other names brokers give the same instrument.
    const ALIASES = Object.freeze({
      XAUUSD: Object.freeze(['GOLD']),
      XAGUSD: Object.freeze(['SILVER']),
      BTCUSD: Object.freeze(['BTCUSDT']),
      ETHUSD: Object.freeze(['ETHUSDT']),
      USOIL: Object.freeze(['WTI', 'UKOIL', 'BRENT']),
    });
    const FAIL_BLOCK_MS = 60000;
    const FLASH_MAX = 6;
    const FLASH_MIN = 3;
    const SCROLL_PX_PER_S = 48;
    const SCROLL_MIN_S = 30;
    // The strip moves in steps about four a second (12 px at its speed): every frame recomposes the
    // whole window, which without a GPU costs as much as the rest of the idle page, so a step rides
    // on a frame the page draws anyway, the one a pushed quote brings, once STEP_MIN_MS have gone
    // by since the last step; with no quote by STEP_MAX_MS a timer steps.
    const STEP_MIN_MS = 200;
    const STEP_MAX_MS = 300;

    // The canonical form: XAUUSD for " xauusd.cd ". `split` is the bridge client's name splitter
    // when there is one (it also knows trailing suffixes such as EURUSDm).
    function normalizeCanonical(raw, split) {
      const s = String(raw ?? '').trim().toUpperCase().replace(/\s+/g, '');
      if (!s) return '';
      if (typeof split === 'function') {
        const parts = split(s);
        return String((parts && parts.base) || '').toUpperCase().replace(/[^A-Z0-9]/g, '');
      }
      let cut = s;
      const dot = cut.indexOf('.');
      if (dot > 0) cut = cut.slice(0, dot);
      const hash = cut.indexOf('#');
      if (hash >= 0) cut = cut.slice(0, hash);
      return cut.replace(/[^A-Z0-9]/g, '');
    }

    // Normalised, de-duplicated, never empty.
    function normalizeList(list, split) {
      const out = [];
      for (const raw of Array.isArray(list) ? list : []) {
        const name = normalizeCanonical(raw, split);
        if (name && !out.includes(name)) out.push(name);
      }
      return out.length ? out : DEFAULT_SYMBOLS.slice();
    }

    const defaults = () => ({ version: 1, scroll: true, symbols: DEFAULT_SYMBOLS.slice() });

    // The settings from the stored text; anything unreadable gives the defaults with scrolling on.
    function readSettings(text, split) {
      if (text === null || text === undefined || text === '') return defaults();
      let stored;
      try { stored = JSON.parse(String(text)); } catch (e) { return defaults(); }
      if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return defaults();
      return { version: 1, scroll: stored.scroll !== false, symbols: normalizeList(stored.symbols, split) };
    }

    const settingsText = (s) => JSON.stringify({ version: 1, scroll: s.scroll !== false, symbols: s.symbols.slice() });

    // How a canonical name stands with the account: {state: 'unknown'} before the account's list
    // has arrived (nothing is hidden then), {state: 'listed', name} with the broker's name, or
    // {state: 'absent'}.
    function findListed(canonical, accountSymbols, split) {
      const list = Array.isArray(accountSymbols) ? accountSymbols : [];
      if (!list.length) return { state: 'unknown', name: '' };
      const wanted = new Set([canonical, ...(ALIASES[canonical] || [])].map((n) => normalizeCanonical(n, split)).filter(Boolean));
      for (const sym of list) {
        const name = String(sym ?? '').trim();
        if (!name) continue;
        if (wanted.has(name.toUpperCase())) return { state: 'listed', name };
        const base = typeof split === 'function' ? normalizeCanonical((split(name) || {}).base, split) : normalizeCanonical(name);
        if (base && wanted.has(base)) return { state: 'listed', name };
      }
      return { state: 'absent', name: '' };
    }

    // The absent set after the account's list (or the configured names) changed: a new Set.
    function nextAbsent(configured, accountSymbols, split) {
      const out = new Set();
      if (!Array.isArray(accountSymbols) || !accountSymbols.length) return out;
      const names = Array.isArray(configured) && configured.length ? configured : DEFAULT_SYMBOLS;
      for (const name of names) if (findListed(name, accountSymbols, split).state === 'absent') out.add(name);
      return out;
    }

    const sameSet = (a, b) => a.size === b.size && [...a].every((x) => b.has(x));

    // [{canonical, live}] for each configured name not absent. `resolve` holds the bridge client's
    // workspace and plain resolvers (either may be missing).
    function configuredRows(configured, absent, accountSymbols, split, resolve = {}) {
      const rows = [];
      for (const canonical of configured) {
        if (absent.has(canonical)) continue;
        const found = findListed(canonical, accountSymbols, split);
        const live = (found.state === 'listed' && found.name)
          || text(call(resolve.workspace, canonical))
          || text(call(resolve.plain, canonical))
          || canonical;
        rows.push({ canonical, live });
      }
      return rows;
    }

    function call(fn, arg) {
      if (typeof fn !== 'function') return '';
      try { return fn(arg); } catch (e) { return ''; }
    }
    const text = (v) => String(v ?? '').trim();

    // No request while the page is hidden, the bridge is busy with heavy work, a login is in flight
    // or a view other than the chart is in front (no active view counts as the chart).
    function paused({ hidden, heavy, loginInFlight, activeView } = {}) {
      if (hidden || heavy || loginInFlight) return true;
      return !!activeView && activeView !== 'chart';
    }

    // Quotes indexed by upper-case resolved name (else symbol).
    function indexQuotes(quotes) {
      const index = new Map();
      for (const q of Array.isArray(quotes) ? quotes : []) {
        if (!q || typeof q !== 'object') continue;
        const key = text(q.resolved || q.symbol).toUpperCase();
        if (key && !index.has(key)) index.set(key, q);
      }
      return index;
    }

    function matchQuote(row, index, quotes) {
      const live = row.live.toUpperCase();
      if (index.has(live)) return index.get(live);
      const canonical = row.canonical.toUpperCase();
      for (const q of Array.isArray(quotes) ? quotes : []) {
        if (!q || typeof q !== 'object') continue;
        if (text(q.symbol).toUpperCase() === live) return q;
        if (canonical && text(q.resolved).toUpperCase().startsWith(canonical)) return q;
      }
      return null;
    }

    const num = (v) => {
      const n = Number(v);
      return Number.isFinite(n) ? n : 0;
    };

    function quoteMid(q) {
      const mid = num(q && q.mid);
      if (mid > 0) return mid;
      const bid = num(q && q.bid), ask = num(q && q.ask);
      return bid > 0 && ask > 0 ? (bid + ask) / 2 : 0;
    }

    // The drawn item of one quote, or null when its mid is not positive. `refs` (canonical -> first
    // mid seen) is updated in place.
    function quoteToItem(q, row, refs) {
      const price = quoteMid(q);
      if (!(price > 0)) return null;
      if (!(refs.get(row.canonical) > 0)) refs.set(row.canonical, price);
      const ref = refs.get(row.canonical);
      const change = price - ref;
      return {
        canonical: row.canonical,
        symbol: text(q.resolved) || row.live || row.canonical,
        price,
        change,
        pct: (change / ref) * 100,
      };
    }

    // Decimals by name when the price figures give none.
    function digitsByName(name) {
      const s = text(name).toUpperCase();
      if (s.includes('JPY')) return 3;
      if (s.includes('XAU') || s.includes('GOLD')) return 2;
      if (s.includes('XAG') || s.includes('SILVER')) return 3;
      if (['BTC', 'ETH', 'US30', 'NAS', 'US500', 'USOIL'].some((m) => s.includes(m))) return 1;
      return 5;
    }

    // `terms` is the price figures module (priceDigits, inferDigitsFromSymbol, priceDiffToPips).
    function digitsFor(name, price, terms) {
      const t = terms || {};
      for (const fn of [t.priceDigits, t.inferDigitsFromSymbol]) {
        if (typeof fn !== 'function') continue;
        const d = Number(call((s) => fn(s, price), name));
        if (Number.isInteger(d) && d >= 0) return d;
      }
      return digitsByName(name);
    }

    function priceText(price, name, terms) {
      const p = Number(price);
      if (!(p > 0)) return '—';
      return p.toFixed(digitsFor(name, p, terms));
    }

    const signed = (v, places) => (v < 0 ? '-' : '+') + Math.abs(v).toFixed(places);

    // "▲ +12.3 (+0.15%)": pips with one decimal, else the price change at the symbol's decimals
    // (2..5). {text, up}.
    function changeText(change, pct, name, terms) {
      const c = num(change);
      const up = c >= 0;
      const fn = terms && terms.priceDiffToPips;
      const pips = typeof fn === 'function' ? Number(call((s) => fn(c, s), name)) : NaN;
      let move;
      if (Number.isFinite(pips)) move = signed(pips, 1);
      else move = signed(c, Math.min(5, Math.max(2, digitsFor(name, 0, terms))));
      return { text: `${up ? '▲' : '▼'} ${move} (${signed(num(pct), 2)}%)`, up };
    }

    // How many boxes the flash mode shows.
    function flashCount(poolSize, configuredCount) {
      const size = poolSize || configuredCount || FLASH_MAX;
      return Math.min(FLASH_MAX, Math.max(FLASH_MIN, size));
    }

    // n picks from the pool, each re-drawn up to 20 times to avoid one already shown.
    function flashPicks(pool, n, random = Math.random) {
      const out = [];
      if (!pool.length) return out;
      for (let i = 0; i < n; i++) {
        let pick = pool[Math.floor(random() * pool.length) % pool.length];
        for (let tries = 0; tries < 20 && out.some((o) => o.canonical === pick.canonical); tries++) {
          pick = pool[Math.floor(random() * pool.length) % pool.length];
        }
        out.push(pick);
      }
      return out;
    }

    const flashDelay = (random = Math.random) => 5000 + Math.floor(random() * 5000);

    const scrollSeconds = (setWidthPx) => Math.max(SCROLL_MIN_S, num(setWidthPx) / SCROLL_PX_PER_S);

    // The strip's offset (px, within one set's width) after `elapsedMs` more at the lap's speed: a
    // lap is one set's width in scrollSeconds(width). No width known yet, it stands at its start.
    function scrollOffset(offset, setWidthPx, elapsedMs) {
      const width = num(setWidthPx);
      if (!(width > 0)) return 0;
      const next = Math.max(0, num(offset)) + (width / scrollSeconds(width)) * Math.max(0, num(elapsedMs)) / 1000;
      return next % width;
    }

    // Whether a step is due `sinceMs` after the last one: at once for the timer, and for a quote
    // only once STEP_MIN_MS have gone by.
    const stepDue = (sinceMs, byQuote) => !byQuote || num(sinceMs) >= STEP_MIN_MS;

    // Whether the scrolling strip moves now. Without a GPU every moved frame costs the whole
    // machine, so it holds still whenever nobody can see it or it has no prices to show: in the box
    // mode, without a signed-in account, while the page is hidden or the window minimised, and
    // while the strip is off screen. It stays in sight above every view, so the view in front does
    // not stop it.
    function scrollRuns({ scroll, connected, hidden, minimized, onScreen } = {}) {
      return !!scroll && !!connected && !hidden && !minimized && onScreen !== false;
    }

    return Object.freeze({
      SETTINGS_KEY, DEFAULT_SYMBOLS, ALIASES, FAIL_BLOCK_MS,
      normalizeCanonical, normalizeList, readSettings, settingsText, defaults,
      findListed, nextAbsent, sameSet, configuredRows, paused,
      indexQuotes, matchQuote, quoteMid, quoteToItem,
      digitsByName, digitsFor, priceText, changeText,
      flashCount, flashPicks, flashDelay, scrollSeconds, scrollOffset, stepDue, STEP_MIN_MS, STEP_MAX_MS, scrollRuns,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
