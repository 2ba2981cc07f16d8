// ui/js/market/market-marquee.js: the live price strip above the chart: the user's symbols mapped to the
// account's names, their mid prices and the change since the first price seen, as an endless
// scroll or a row of boxes that re-draws itself; a click opens the symbol on the chart. The list
// and the mode are edited through it by the settings dialog.
(function (root) {
  'use strict';
  const NEEDS = ['marqueeLogic', 'mt', 'pushHub', 'priceSpec', 'platformTime', 'activity', 'selectSymbol', 'i18n'];

  root.ZOLT.define('marketMarquee', NEEDS, (ZOLT, global) => {
    const REFRESH_MS = 15000;
    const DIM_MS = 420;
    const FIRST_SHOWN = 6;
    const L = () => ZOLT.marqueeLogic;

    let settings = null;
    let quotes = [];
    let pool = [];
    const refs = new Map();        // canonical -> first positive mid
    const failUntil = new Map();   // upper-case broker name -> ms
    let absent = new Set();
    let refreshing = false;
    let flashTimer = null;
    let dimTimer = null;
    let started = false;

    const now = () => Date.now();
    const split = (name) => ZOLT.mt.splitSymbolParts(name);
    const canonical = (raw) => L().normalizeCanonical(raw, split);
    const accountSymbols = () => {
      const list = ZOLT.attempt('marquee', 'symbol list', () => ZOLT.mt.getCachedSymbols());
      return Array.isArray(list) ? list : [];
    };

    // ---- settings

    function storage() {
      try { return global.localStorage || null; } catch (e) { return null; }
    }

    function loadSettings() {
      let text = null;
      try { text = storage()?.getItem(L().SETTINGS_KEY) ?? null; } catch (e) { text = null; }
      settings = L().readSettings(text, split);
    }

    const current = () => {
      if (!settings) loadSettings();
      return settings;
    };
    const copy = () => ({ version: 1, scroll: current().scroll, symbols: current().symbols.slice() });

    function emit() {
      if (typeof global.dispatchEvent !== 'function' || typeof global.CustomEvent !== 'function') return;
      global.dispatchEvent(new global.CustomEvent('zolt:marquee-settings', { detail: copy() }));
    }

    function save(next) {
      settings = { version: 1, scroll: next.scroll !== false, symbols: L().normalizeList(next.symbols, split) };
      try { storage()?.setItem(L().SETTINGS_KEY, L().settingsText(settings)); } catch (e) { /* kept for this page */ }
      recheckAbsent(false);
      emit();
      applyMode();
      redraw();
      ZOLT.attempt('marquee', 'refresh', refreshLive);
      return copy();
    }

    function setScroll(on) {
      return save({ ...current(), scroll: !!on });
    }

    function setSymbols(list) {
      refs.clear();
      return save({ ...current(), symbols: Array.isArray(list) ? list : [] });
    }

    function addSymbol(raw) {
      const name = canonical(raw);
      if (!name) return { ok: false, error: 'invalid' };
      if (current().symbols.includes(name)) return { ok: false, error: 'duplicate', settings: copy() };
      return { ok: true, settings: save({ ...current(), symbols: [...current().symbols, name] }) };
    }

    function removeSymbol(raw) {
      const name = canonical(raw);
      return setSymbols(current().symbols.filter((s) => s !== name));
    }

    function resetDefaults() {
      refs.clear();
      return save({ scroll: true, symbols: L().DEFAULT_SYMBOLS.slice() });
    }

    // ---- the account's symbols

    // Re-reads the absent set; tells the settings dialog when it changed (unless a save will).
    function recheckAbsent(announce = true) {
      const next = L().nextAbsent(current().symbols, accountSymbols(), split);
      if (L().sameSet(next, absent)) return false;
      absent = next;
      if (announce) emit();
      return true;
    }

    function resolvers() {
      return {
        workspace: (name) => ZOLT.mt.resolveWorkspaceSymbol(name),
        plain: (name) => ZOLT.mt.resolveSymbol(name),
      };
    }

    const rows = () => L().configuredRows(current().symbols, absent, accountSymbols(), split, resolvers());

    function mappedPreview() {
      const list = accountSymbols();
      const live = new Map(rows().map((r) => [r.canonical, r.live]));
      return current().symbols.map((name) => {
        const isOut = absent.has(name) || L().findListed(name, list, split).state === 'absent';
        return { canonical: name, resolved: isOut ? '' : (live.get(name) || name), absent: isOut };
      });
    }

    const isAbsent = (raw) => absent.has(canonical(raw));

    // ---- refresh

    function pageHidden() {
      const doc = global.document;
      return !!(doc && (doc.hidden || doc.visibilityState === 'hidden'));
    }

    function pausedNow() {
      return L().paused({
        hidden: pageHidden(),
        heavy: ZOLT.mt.isBridgeHeavy(),
        loginInFlight: ZOLT.mt.isLoginInFlight(),
        activeView: ZOLT.activity.getActive(),
      });
    }

    const blocked = (name, at) => (failUntil.get(String(name).toUpperCase()) || 0) > at;
    const block = (name, at) => failUntil.set(String(name).toUpperCase(), at + L().FAIL_BLOCK_MS);

    // A refresh asked while one runs is dropped: the running one holds the quote request, and the
    // next tick (every 15 s) picks up whatever changed meanwhile.
    async function refreshLive() {
      if (refreshing || !ZOLT.mt.isConnected() || pausedNow()) return false;
      refreshing = true;
      try {
        return await refreshOnce();
      } finally {
        refreshing = false;
      }
    }

    async function refreshOnce() {
      const list = rows();
      if (list.length) ZOLT.attempt('marquee', 'push subscribe', () => ZOLT.pushHub.subscribe(list.map((r) => r.live)));
      const at = now();
      const pushed = [];
      const asked = [];
      for (const row of list) {
        if (blocked(row.live, at)) continue;
        const q = ZOLT.pushHub.isFresh(row.live) ? ZOLT.pushHub.lastQuote(row.live) : null;
        if (q) pushed.push({ row, q });
        else asked.push(row);
      }
      const answered = [];
      if (asked.length && !pausedNow()) {
        let reply = null;
        try {
          // In batches within the client's limit, so no name past the first batch is starved.
          reply = await ZOLT.mt.getSymbolQuotesAll(asked.map((r) => r.live));
        } catch (e) {
          reply = null;
        }
        const failedAt = now();
        if (reply && reply.ok !== false) {
          const got = Array.isArray(reply.data?.quotes) ? reply.data.quotes : [];
          for (const q of got) {
            if (q && q.symbol) failUntil.delete(String(q.symbol).toUpperCase());
            if (q && q.resolved) failUntil.delete(String(q.resolved).toUpperCase());
          }
          const index = L().indexQuotes(got);
          const names = accountSymbols();
          const had = absent.size;
          for (const row of asked) {
            const q = L().matchQuote(row, index, got);
            if (q) answered.push({ row, q });
            else if (L().findListed(row.canonical, names, split).state === 'absent') absent.add(row.canonical);
            else block(row.live, failedAt);
          }
          if (absent.size !== had) emit();
        } else {
          for (const row of asked) block(row.live, failedAt);
        }
      }
      return take([...pushed, ...answered]);
    }

    // Draws what the refresh produced.
    function take(fed) {
      const items = [];
      for (const { row, q } of fed) {
        const item = L().quoteToItem(q, row, refs);
        if (!item) continue;
        if (q.ts !== undefined && q.ts !== null) ZOLT.attempt('marquee', 'platform clock', () => ZOLT.platformTime.syncFromTs(q.ts));
        items.push(item);
      }
      const keep = (q) => current().symbols.includes(q.canonical) && !absent.has(q.canonical);
      if (items.length) {
        quotes = items.filter(keep);
        pool = quotes.slice();
        if (current().scroll) drawScroll();
        else if (!boxes().length) drawFlash();
        else updateBoxes();
        return true;
      }
      if (absent.size) {
        quotes = quotes.filter(keep);
        pool = pool.filter(keep);
        redraw();
      }
      return false;
    }

    // ---- drawing

    const host = () => global.document?.querySelector('.market-marquee') || null;
    const track = () => global.document?.getElementById('marketTrack') || null;
    const boxes = () => [...(track()?.querySelectorAll('.mq-box') || [])];
    const t = (key, fallback) => ZOLT.i18n.t(key, fallback);

    function el(tag, cls, text) {
      const node = global.document.createElement(tag);
      if (cls) node.className = cls;
      if (text !== undefined) node.textContent = text;
      return node;
    }

    function fillTexts(node, q) {
      node.querySelector('.mq-price').textContent = L().priceText(q.price, q.symbol, ZOLT.priceSpec);
      const change = node.querySelector('.mq-change');
      const c = L().changeText(q.change, q.pct, q.symbol, ZOLT.priceSpec);
      change.textContent = q.price > 0 ? c.text : '';
      change.classList.toggle('positive', q.price > 0 && c.up);
      change.classList.toggle('negative', q.price > 0 && !c.up);
    }

    function item(q, cls, hidden) {
      const b = el('button', cls);
      b.type = 'button';
      b.dataset.symbol = q.canonical;
      b.title = `${t('marquee.switchTo', '切换到')} ${q.symbol}`;
      if (hidden) b.tabIndex = -1;
      b.append(el('span', 'mq-name', q.symbol), el('span', 'mq-price'), el('span', 'mq-change'));
      fillTexts(b, q);
      // The broker's own name: a broker that calls its gold GOLD has no XAUUSD chart to open.
      b.addEventListener('click', () => ZOLT.selectSymbol(q.symbol || q.canonical));
      return b;
    }

    // Before any price has come: the first defaults, unpriced (shown as "—"), whatever the list;
    // a default the account was found to lack is dropped from them.
    function placeholders() {
      return L().DEFAULT_SYMBOLS.slice(0, FIRST_SHOWN).filter((n) => !absent.has(n))
        .map((n) => ({ canonical: n, symbol: n, price: 0, change: 0, pct: 0 }));
    }

    function drawScroll() {
      const box = track();
      if (!box) return;
      stopFlash();
      const set = (hidden) => {
        const part = el('div', 'mq-set');
        if (hidden) part.setAttribute('aria-hidden', 'true');
        for (const q of quotes) part.append(item(q, 'mq-item', hidden));
        return part;
      };
      box.replaceChildren(set(false), set(true));
      fitSoon();
      updateMotion();
    }

    // The lap is the set's width, measured in the next frame (when the page lays itself out anyway)
    // rather than forcing a layout right after the strip was rebuilt; one frame for any number of
    // redraws.
    let fitQueued = false;
    function fitSoon() {
      if (fitQueued) return;
      fitQueued = true;
      const frame = typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame : (fn) => setTimeout(fn, 16);
      frame(() => { fitQueued = false; fitDuration(); });
    }

    function fitDuration() {
      const box = track();
      const first = box?.querySelector('.mq-set');
      if (!first) return;
      lapPx = first.getBoundingClientRect ? first.getBoundingClientRect().width : 0;
      offset = lapPx > 0 ? offset % lapPx : 0;
      place();
    }

    function drawFlash() {
      const box = track();
      if (!box) return;
      const from = pool.length ? pool : quotes;
      const n = L().flashCount(pool.length, current().symbols.length);
      const picks = L().flashPicks(from, n);
      offset = 0;
      place();
      box.replaceChildren(...picks.map((q) => item(q, 'mq-item mq-box', false)));
      box.classList.add('is-dim');
      if (dimTimer) clearTimeout(dimTimer);
      dimTimer = setTimeout(() => { dimTimer = null; box.classList.remove('is-dim'); }, DIM_MS);
      scheduleFlash();
    }

    function updateBoxes() {
      const byName = new Map(quotes.map((q) => [q.canonical, q]));
      for (const b of boxes()) {
        const q = byName.get(b.dataset.symbol);
        if (q) fillTexts(b, q);
      }
    }

    function scheduleFlash() {
      if (flashTimer) clearTimeout(flashTimer);
      flashTimer = setTimeout(() => { flashTimer = null; if (!current().scroll) drawFlash(); }, L().flashDelay());
    }

    function stopFlash() {
      if (flashTimer) clearTimeout(flashTimer);
      flashTimer = null;
    }

    function applyMode() {
      const h = host();
      if (!h) return;
      h.classList.toggle('is-scroll', current().scroll);
      h.classList.toggle('is-flash', !current().scroll);
      if (current().scroll) stopFlash();
      updateMotion();
    }

    // ---- motion: the strip is one unchanging layer shifted in steps at the lap's speed, only while
    // it can be watched (the host then has the class is-moving). A step rides on the frame a pushed
    // quote brings, or comes by a timer when none does (marqueeLogic.stepDue); under the pointer
    // the strip holds its place.

    let onScreen = true;   // until the observer has said otherwise
    let minimized = false; // as the host last said
    let moving = false;
    let offset = 0;        // px into the lap
    let lapPx = 0;         // one set's width
    let lastStep = 0;
    let stepTimer = null;

    function place() {
      const box = track();
      if (box) box.style.transform = offset > 0 ? `translateX(${-Math.round(offset)}px)` : '';
    }

    function armStep() {
      if (stepTimer) clearTimeout(stepTimer);
      stepTimer = setTimeout(() => { stepTimer = null; step(false); }, L().STEP_MAX_MS);
    }

    function step(byQuote) {
      if (!moving) return;
      const at = now();
      const since = at - lastStep;
      if (!L().stepDue(since, byQuote)) return;
      lastStep = at;
      armStep();
      if (ZOLT.attempt('marquee', 'hover', () => host()?.matches?.(':hover'))) return;
      offset = L().scrollOffset(offset, lapPx, since);
      place();
    }

    function updateMotion() {
      const h = host();
      if (!h) return;
      const runs = L().scrollRuns({
        scroll: current().scroll,
        connected: !!ZOLT.attempt('marquee', 'connection', () => ZOLT.mt.isConnected()),
        hidden: pageHidden(),
        minimized,
        onScreen,
      });
      h.classList.toggle('is-moving', runs);
      const was = moving;
      moving = runs;
      if (runs && !was) { lastStep = now(); armStep(); }
      if (!runs && stepTimer) { clearTimeout(stepTimer); stepTimer = null; }
    }

    // The page is told it is hidden when its window is minimised on most desktops; where it is
    // not, the host is asked when the window's focus moves (and, while it has none, at each tick:
    // the window manager may iconify it only after the focus has gone).
    function askHost() {
      const win = global.__ZOLT_NATIVE__?.window;
      if (!win || typeof win.isMinimized !== 'function') return;
      ZOLT.attempt('marquee', 'window state', () => Promise.resolve(win.isMinimized()).then((on) => {
        minimized = on === true;
        updateMotion();
      }));
    }

    function watchMotion() {
      const h = host();
      if (h && typeof global.IntersectionObserver === 'function') {
        const seen = new global.IntersectionObserver((entries) => {
          const last = entries[entries.length - 1];
          if (!last) return;
          onScreen = last.isIntersecting;
          updateMotion();
        });
        seen.observe(h);
      }
      global.document?.addEventListener?.('visibilitychange', updateMotion);
      global.addEventListener('blur', askHost);
      global.addEventListener('focus', askHost);
    }

    function redraw() {
      if (!track()) return;
      const keep = (q) => current().symbols.includes(q.canonical) && !absent.has(q.canonical);
      // Only priced items are the list's; until one comes the unpriced defaults stand.
      quotes = quotes.filter((q) => q.price > 0 && keep(q));
      pool = pool.filter(keep);
      if (!quotes.length) quotes = placeholders();
      if (current().scroll) drawScroll();
      else drawFlash();
    }

    // ---- page life

    function start() {
      if (started || !track()) return;
      started = true;
      loadSettings();
      quotes = placeholders();
      applyMode();
      redraw();
      watchMotion();
      setInterval(() => {
        // A session that ended without a word stops the strip here at the latest.
        updateMotion();
        if (current().scroll && global.document?.hasFocus?.() === false) askHost();
        if (!ZOLT.mt.isConnected() || pausedNow()) return;
        ZOLT.attempt('marquee', 'refresh', refreshLive);
      }, REFRESH_MS);
      const accountChanged = () => {
        updateMotion();
        recheckAbsent();
        redraw();
        ZOLT.attempt('marquee', 'refresh', refreshLive);
      };
      global.addEventListener('zolt:mt-ready', accountChanged);
      global.addEventListener('zolt:suffix-detected', accountChanged);
      global.addEventListener('zolt:push-quote', () => step(true));
      global.addEventListener('zolt:mt-logout', () => {
        offset = 0;
        place();
        refs.clear();
        absent = new Set();
        failUntil.clear();
        quotes = [];
        pool = [];
        redraw();
        updateMotion();
      });
      global.addEventListener('zolt:mt-login', updateMotion);
      global.addEventListener('zolt:locale-change', redraw);
      global.addEventListener('resize', fitSoon);
    }

    ZOLT.whenParsed(start);

    return Object.freeze({
      quotes: () => quotes.map((q) => ({ ...q })),
      refreshLive,
      getSettings: copy,
      setScroll, setSymbols, addSymbol, removeSymbol, resetDefaults,
      normalizeCanonical: canonical,
      mappedPreview, isAbsent,
      get DEFAULT_SYMBOLS() { return L().DEFAULT_SYMBOLS.slice(); },
    });
  });

  // The settings dialog and the login flow know the strip by its short name.
  root.ZOLT.define('marquee', ['marketMarquee'], (ZOLT) => ZOLT.marketMarquee);
})(typeof self !== 'undefined' ? self : globalThis);
