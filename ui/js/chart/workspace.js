// ui/js/chart/workspace.js: the rules of the chart workspace as pure functions over plain data: the
// default windows, window ids and their numbers, a saved list read back into a usable one, where
// openSymbol puts a symbol, which window makes room for a seventeenth, which window the warm-up
// fills next, and when a learned suffix asks for a rebuild. ZOLT.chartWindows holds the state.
(function (root) {
  'use strict';
  root.ZOLT.define('chartWorkspace', [], () => {
    const MAX_CHART_WINDOWS = 16;
    const TIMEFRAMES = Object.freeze(['M1', 'M5', 'M15', 'M30', 'H1', 'H4', 'D1', 'W1']);
    const FALLBACK_TF = 'M5';
    const ACTIVE_BASE = 'XAUUSD';
    const DEFAULT_WINDOWS = Object.freeze([
      Object.freeze({ id: 'w1', base: 'EURUSD', timeframe: 'M5' }),
      Object.freeze({ id: 'w2', base: 'GBPUSD', timeframe: 'M15' }),
      Object.freeze({ id: 'w3', base: 'USDJPY', timeframe: 'M5' }),
      Object.freeze({ id: 'w4', base: 'XAUUSD', timeframe: 'M5' }),
    ]);
    // A stored name is outside text: it is cut to a sane length and loses control characters, so a
    // tampered document can neither flood the tabs nor carry line breaks into titles and logs.
    const SYMBOL_MAX = 40;
    const ID_FORM = /^w\d+$/;

    const isTimeframe = (tf) => TIMEFRAMES.includes(String(tf ?? '').trim().toUpperCase());
    const isWindowId = (id) => typeof id === 'string' && ID_FORM.test(id);
    const idNumber = (id) => (isWindowId(id) ? Number(id.slice(1)) : NaN);

    function cleanSymbol(raw) {
      if (typeof raw !== 'string' && typeof raw !== 'number') return '';
      // eslint-disable-next-line no-control-regex
      return String(raw).replace(/[\u0000-\u001f\u007f]/g, '').trim().slice(0, SYMBOL_MAX);
    }

    // The symbol without the broker's suffix: `split` is the bridge client's splitSymbolParts when
    // it answers, else the part before the first "." or "#", upper-cased.
    function symbolBase(name, split) {
      const s = cleanSymbol(name);
      if (!s) return '';
      if (typeof split === 'function') {
        try {
          const base = split(s)?.base;
          if (base) return String(base);
        } catch (e) { /* the plain rule below */ }
      }
      return s.split(/[.#]/)[0].toUpperCase();
    }

    const sameSymbol = (a, b) => cleanSymbol(a).toUpperCase() === cleanSymbol(b).toUpperCase();

    function highestNumber(windows) {
      let top = 0;
      for (const w of windows) {
        const n = idNumber(w.id);
        if (n > top) top = n;
      }
      return top;
    }

    // The list as the saved document will hold it.
    const toSaved = (windows, activeId, split, at) => ({
      activeId,
      windows: windows.map((w) => ({ id: w.id, base: w.base || symbolBase(w.symbol, split), symbol: w.symbol, timeframe: w.timeframe })),
      savedAt: at,
    });

    // The default windows, each base through `resolve`.
    function defaultWorkspace(resolve) {
      const windows = DEFAULT_WINDOWS.map((d) => ({ id: d.id, base: d.base, symbol: resolved(resolve, d.base) || d.base, timeframe: d.timeframe }));
      return { windows, activeId: activeOf(windows, null), windowSeq: windows.length };
    }

    function resolved(resolve, base) {
      if (typeof resolve !== 'function') return '';
      try { return cleanSymbol(resolve(base)); } catch (e) { return ''; }
    }

    // The saved activeId when it is in the list, else the XAUUSD window, else the last one.
    function activeOf(windows, wanted) {
      if (wanted && windows.some((w) => w.id === wanted)) return wanted;
      const gold = windows.find((w) => w.base === ACTIVE_BASE);
      return gold ? gold.id : windows.length ? windows[windows.length - 1].id : null;
    }

    // A saved document ({activeId, windows}) as a usable workspace {windows, activeId, windowSeq},
    // or null when it holds no usable window (the caller then takes the defaults). At most 16
    // windows in saved order; a window without a base is skipped; an unknown timeframe becomes M5;
    // the symbol is the resolver's answer for the base, else the saved symbol, else the base. An id
    // is kept when it has the form "w" + digits and is the first of its kind; the others get the
    // smallest free numbers counted up from the list's length + 1.
    function normalizeSaved(doc, resolve, split) {
      if (!doc || typeof doc !== 'object' || !Array.isArray(doc.windows) || !doc.windows.length) return null;
      const picked = [];
      for (const raw of doc.windows) {
        if (picked.length === MAX_CHART_WINDOWS) break;
        if (!raw || typeof raw !== 'object') continue;
        const savedSymbol = cleanSymbol(raw.symbol);
        const base = (cleanSymbol(raw.base) || symbolBase(savedSymbol, split)).toUpperCase();
        if (!base) continue;
        const tf = String(raw.timeframe ?? '').trim().toUpperCase();
        picked.push({
          rawId: raw.id,
          base,
          symbol: resolved(resolve, base) || savedSymbol || base,
          timeframe: isTimeframe(tf) ? tf : FALLBACK_TF,
        });
      }
      if (!picked.length) return null;
      const taken = new Set();
      for (const w of picked) {
        if (isWindowId(w.rawId) && !taken.has(w.rawId)) { taken.add(w.rawId); w.id = w.rawId; }
      }
      let n = picked.length;
      for (const w of picked) {
        if (w.id) continue;
        do { n += 1; } while (taken.has('w' + n));
        w.id = 'w' + n;
        taken.add(w.id);
      }
      const windows = picked.map(({ id, base, symbol, timeframe }) => ({ id, base, symbol, timeframe }));
      const activeId = activeOf(windows, isWindowId(doc.activeId) ? doc.activeId : null);
      return { windows, activeId, windowSeq: Math.max(highestNumber(windows), windows.length) };
    }

    // The window that makes room for a new one: the first that is not active, else the first.
    function evictionId(windows, activeId) {
      if (!windows.length) return null;
      const other = windows.find((w) => w.id !== activeId);
      return (other || windows[0]).id;
    }

    // Where openSymbol puts `symbol` at `timeframe`: {kind, id, evictId}. kind "replace" (the
    // active window takes it), "switch" (a window shows exactly this pair), "retime" (a window shows
    // the symbol in another timeframe) or "append" (a new window, evicting `evictId` first when the
    // list is full). Mode "new" always appends; "replace" needs an active window.
    function planOpen(windows, activeId, symbol, timeframe, mode) {
      const active = windows.find((w) => w.id === activeId) || null;
      if (mode === 'replace' && active) return { kind: 'replace', id: active.id, evictId: null };
      if (mode !== 'new') {
        const same = windows.find((w) => sameSymbol(w.symbol, symbol) && w.timeframe === timeframe);
        if (same) return { kind: 'switch', id: same.id, evictId: null };
        const other = windows.find((w) => sameSymbol(w.symbol, symbol));
        if (other) return { kind: 'retime', id: other.id, evictId: null };
      }
      const evictId = windows.length >= MAX_CHART_WINDOWS ? evictionId(windows, activeId) : null;
      return { kind: 'append', id: null, evictId };
    }

    // The next window the warm-up fills: in tab order after the active one (wrapping round), not
    // the active one, not one paused after a failure, not one whose book already holds enough bars.
    // `bookBars(w)` gives the bars its book holds of exactly its pair.
    function warmTarget(windows, activeId, pausedUntil, now, bookBars, enough = 80) {
      const start = Math.max(0, windows.findIndex((w) => w.id === activeId));
      for (let k = 1; k <= windows.length; k++) {
        const w = windows[(start + k) % windows.length];
        if (w.id === activeId) continue;
        if ((pausedUntil.get(w.id) || 0) > now) continue;
        if (bookBars(w) >= enough) continue;
        return w;
      }
      return null;
    }

    // With a known suffix, the workspace wants rebuilding when a window still shows its bare base
    // or a name that does not end with the suffix.
    function wantsSuffixRebuild(windows, suffix) {
      const sfx = String(suffix ?? '').toLowerCase();
      if (!sfx) return false;
      return windows.some((w) => w.base && (sameSymbol(w.symbol, w.base) || !String(w.symbol).toLowerCase().endsWith(sfx)));
    }

    return Object.freeze({
      MAX_CHART_WINDOWS, TIMEFRAMES, DEFAULT_WINDOWS,
      isTimeframe, isWindowId, idNumber, cleanSymbol, symbolBase, sameSymbol, highestNumber,
      toSaved, defaultWorkspace, activeOf, normalizeSaved, evictionId, planOpen, warmTarget, wantsSuffixRebuild,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
