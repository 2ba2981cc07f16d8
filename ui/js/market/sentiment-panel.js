// ui/js/market/sentiment-panel.js: the market-sentiment sheet: which symbols of one asset class are up or
// down on the current H4, D1 or W1 bar, read from the bridge while an account is connected and
// otherwise placeholder model numbers that are badged as such.
//
// Every refresh takes a token. A result whose token is no longer current (a newer refresh, the sheet
// closed, a logout) is dropped whole: it neither draws nor sets the badge, so model rows can never
// be labelled as live bridge data.
(function (root) {
  'use strict';
  root.ZOLT.define('sentiment', ['mt', 'sentimentUniverse', 'sentimentLogic', 'pushHub', 'priceSpec', 'platformTime',
    'chart', 'rail', 'activity'], (ZOLT, global) => {
    const LOOP_MS = 400;
    const KICK_MS = 200;
    const IN_FLIGHT = 3;
    const upper = (s) => String(s ?? '').trim().toUpperCase();

    // ---- the sheet's state machine, over injected services (the page's, or a test's fakes)
    //
    // env: mt (isConnected, getRateOne, getSymbolQuotes, ratesToCandles, barOpenTime, cancelHeavy),
    // universe, pushHub (subscribe, isFresh, lastQuote), logic, nowSec(), localClock() -> Date,
    // specDigits(name), chartBar(name, tf) -> the chart's last bar or null, isVisible(), timers
    // {setInterval, clearInterval, setTimeout, clearTimeout}, view {draw(state, opts), chrome(state),
    // clock(text)}.
    function createSheet(env) {
      const L = env.logic;
      const mt = env.mt;
      const state = {
        category: 'forex', timeframe: 'D1', source: 'model', badge: 'model', sortMode: 'max', sortDir: 'desc',
        rows: [], token: 0, quoteToken: 0, open: false, loading: false, quoting: false,
        ticking: false, tickQueued: false,
      };
      let loop = null;
      let kick = null;
      let shown = new Set();     // upper-cased broker names of the live rows

      const current = (token) => token === state.token && state.open;

      function stopLoop() {
        if (loop) env.timers.clearInterval(loop);
        loop = null;
        if (kick) env.timers.clearTimeout(kick);
        kick = null;
        state.tickQueued = false;
      }

      function draw(opts) { env.view.draw(state, opts || {}); }

      function showModel(rows) {
        state.source = 'model';
        state.badge = 'model';
        shown = new Set();
        state.rows = L.modelRows(rows, state.timeframe, (r) => env.universe.resolve(r.canonical));
        env.view.chrome(state);
        draw({ rebuild: true });
      }

      const move = (bar, name) => L.moveFromBar(bar, name, env.specDigits(name));

      function emptyRow(row, name) {
        return { ...row, resolved: name || row.resolved || null, pending: false, dir: 'flat',
          livePts: null, maxPts: null, pullPct: null, holdPct: null, base: null, hi: null, lo: null, last: null };
      }

      async function liveRow(row) {
        const name = row.resolved || env.universe.resolve(row.canonical);
        if (!name) return emptyRow(row, null);
        const tf = state.timeframe;
        const readTf = tf === 'W1' ? 'D1' : tf;
        let reply;
        // exact: a row is one broker variant; EURUSD beside EURUSD.m is read as EURUSD itself.
        try { reply = await mt.getRateOne(name, readTf, L.BAR_COUNT, { light: true, exact: true }); } catch (e) { return emptyRow(row, name); }
        if (!reply || reply.ok === false) return emptyRow(row, name);
        const bars = (mt.ratesToCandles(reply.data, readTf, { repair: false }).candles || []).slice().sort((a, b) => a.time - b.time);
        if (!bars.length) return emptyRow(row, name);
        const now = env.nowSec();
        let bar = tf === 'W1' ? L.weekFromDays(bars, now, mt.barOpenTime(now, 'D1')) : null;
        if (!bar) bar = L.widerBar(L.currentBar(bars, readTf, now, mt.barOpenTime(now, readTf)), env.chartBar(name, tf));
        if (!bar) return emptyRow(row, name);
        return { ...row, resolved: name, pending: false, base: bar, hi: bar.high, lo: bar.low, last: bar.close, ...move(bar, name) };
      }

      // Mids of the rows' own broker names, QUOTE_CHUNK names a request, one request after the other;
      // a chunk that fails is skipped and its rows keep what they had.
      async function fetchMids(names) {
        const quotes = [];
        for (let i = 0; i < names.length; i += L.QUOTE_CHUNK) {
          let reply;
          try { reply = await mt.getSymbolQuotes(names.slice(i, i + L.QUOTE_CHUNK), { exact: true }); } catch (e) { continue; }
          if (!reply || reply.ok === false) continue;
          const data = reply.data && typeof reply.data === 'object' ? reply.data : {};
          quotes.push(...(Array.isArray(data.quotes) ? data.quotes : Array.isArray(data.Quotes) ? data.Quotes : []));
        }
        return L.midsOfQuotes(quotes);
      }

      // Rows with bars at most IN_FLIGHT at a time, then one quote round laid over their bars; null
      // when the refresh went stale or the account is gone.
      async function loadLive(rows, token) {
        const out = rows.slice();
        let next = 0;
        let done = 0;
        async function worker() {
          while (next < out.length) {
            const at = next++;
            const built = await liveRow(out[at]);
            if (!current(token)) return;
            out[at] = built;
            done++;
            state.rows = out.slice();
            draw();
            env.view.clock(L.progressText(done, out.length));
          }
        }
        await Promise.all(Array.from({ length: Math.min(IN_FLIGHT, out.length) }, worker));
        if (!current(token) || !mt.isConnected()) return null;
        const names = [...new Set(out.filter((r) => r.base).map((r) => r.resolved))];
        const mids = await fetchMids(names);
        if (!current(token) || !mt.isConnected()) return null;
        return out.map((r) => {
          if (!r.base) return r;
          const bar = L.applyMid(r.base, mids.get(upper(r.resolved))) || r.base;
          return { ...r, base: bar, hi: bar.high, lo: bar.low, last: bar.close, ...move(bar, r.resolved) };
        });
      }

      function finish(token) {
        if (token !== state.token) return;
        state.loading = false;
        env.view.chrome(state);
        env.view.clock(L.clockText(env.localClock()));
      }

      async function refresh() {
        stopLoop();
        const token = ++state.token;
        state.loading = true;
        env.view.chrome(state);
        env.universe.preResolveAll();
        const rows = L.expandRows(env.universe.getCategory(state.category), (it) => env.universe.listBrokerNames(it));
        if (!mt.isConnected() || !state.open) {
          showModel(rows);
          finish(token);
          return;
        }
        state.badge = 'loading';
        state.rows = rows.map((r) => ({ ...r, pending: true }));
        env.view.chrome(state);
        draw({ rebuild: true });
        env.view.clock('读取行情…');
        const built = await loadLive(state.rows, token);
        if (!current(token)) return;
        if (!built) {
          showModel(rows);
        } else {
          state.source = 'live';
          state.badge = 'live';
          state.rows = built;
          shown = new Set(built.filter((r) => r.base).map((r) => upper(r.resolved)));
          env.view.chrome(state);
          draw({ rebuild: true });
          ZOLT.attempt('sentiment', 'push subscribe', () => env.pushHub.subscribe([...new Set(built.filter((r) => r.base).map((r) => r.resolved))]));
          finish(token);
          loop = env.timers.setInterval(() => { tick(); }, LOOP_MS);
          tick();
          return;
        }
        finish(token);
      }

      const tickAllowed = () => state.open && state.source === 'live' && env.isVisible() && mt.isConnected();

      // One live round: push mids where the hub has fresh ones, one quote round for the rest.
      async function tick() {
        if (!tickAllowed()) return;
        if (state.ticking) { state.tickQueued = true; return; }
        state.ticking = true;
        const token = state.token;
        const round = ++state.quoteToken;
        try {
          const mids = new Map();
          const ask = [];
          for (const r of state.rows) {
            if (!r.base) continue;
            const key = upper(r.resolved);
            const pushed = env.pushHub.isFresh(key) ? L.midOf(env.pushHub.lastQuote(key)) : 0;
            if (pushed > 0) mids.set(key, pushed);
            else ask.push(r.resolved);
          }
          if (ask.length) {
            state.quoting = true;
            const fetched = await fetchMids([...new Set(ask)]);
            state.quoting = false;
            for (const [k, v] of fetched) if (!mids.has(k)) mids.set(k, v);
          }
          if (token !== state.token || round !== state.quoteToken || !tickAllowed()) return;
          let changed = false;
          state.rows = state.rows.map((r) => {
            if (!r.base) return r;
            const bar = L.applyMid({ time: r.base.time, open: r.base.open, high: r.hi, low: r.lo, close: r.last }, mids.get(upper(r.resolved)));
            if (!bar) return r;
            const next = { ...r, hi: bar.high, lo: bar.low, last: bar.close, ...move(bar, r.resolved) };
            if (next.livePts !== r.livePts || next.maxPts !== r.maxPts || next.dir !== r.dir) changed = true;
            return next;
          });
          if (changed) {
            draw({ keepScroll: true });
            env.view.clock(L.clockText(env.localClock()));
          }
        } finally {
          state.ticking = false;
          state.quoting = false;
          if (state.tickQueued) {
            state.tickQueued = false;
            tick();
          }
        }
      }

      // A push quote for a shown name: one tick shortly after, one pending at a time.
      function onPushQuote(symbol) {
        if (state.source !== 'live' || state.loading || kick || !shown.has(upper(symbol))) return;
        kick = env.timers.setTimeout(() => { kick = null; tick(); }, KICK_MS);
      }

      // The view shows (opened) or goes (closed, left): a running refresh is dropped when it goes.
      function setOpen(on) {
        state.open = !!on;
        if (!state.open) {
          state.token++;
          state.loading = false;
          stopLoop();
        }
      }

      function leave() {
        setOpen(false);
        ZOLT.attempt('sentiment', 'cancel heavy', () => mt.cancelHeavy());
      }

      function logout() {
        state.token++;
        state.source = 'model';
        state.badge = 'model';
        state.loading = false;
        shown = new Set();
        stopLoop();
        env.view.chrome(state);
        if (state.open) return refresh();
        return undefined;
      }

      function mtReady() {
        env.universe.preResolveAll();
        if (state.open) return refresh();
        return undefined;
      }

      function setCategory(id) {
        if (!env.universe.CATEGORY_META.some((m) => m.id === id)) return undefined;
        state.category = id;
        return refresh();
      }

      function setTimeframe(tf) {
        if (!L.TIMEFRAMES.includes(tf)) return undefined;
        state.timeframe = tf;
        return refresh();
      }

      function setSort(mode) {
        const next = L.sortAfterClick({ mode: state.sortMode, dir: state.sortDir }, mode);
        state.sortMode = next.mode;
        state.sortDir = next.dir;
        env.view.chrome(state);
        draw({ rebuild: true });
      }

      return {
        state, refresh, tick, onPushQuote, setOpen, leave, logout, mtReady, setCategory, setTimeframe, setSort, stopLoop,
      };
    }

    // ---- the page: the DOM view and the wiring

    const doc = global.document;
    const byId = (id) => (doc ? doc.getElementById(id) : null);
    let sheet = null;

    function el(tag, cls, text) {
      const node = doc.createElement(tag);
      if (cls) node.className = cls;
      if (text !== undefined) node.textContent = text;
      return node;
    }

    function setText(node, text) {
      if (node && node.textContent !== text) node.textContent = text;
    }

    function nowSec() {
      const now = ZOLT.platformTime.getNow();
      const ms = now && Number.isFinite(now.nowMs) ? now.nowMs : Date.now();
      return Math.floor(ms / 1000);
    }

    function chartBar(name, tf) {
      const chart = ZOLT.chart;
      try {
        if (upper(chart.getSymbol()) !== upper(name) || String(chart.getTimeframe()).toUpperCase() !== tf) return null;
        const candles = chart.getCandles();
        const last = Array.isArray(candles) && candles.length ? candles[candles.length - 1] : null;
        return last && last.open > 0 ? { time: last.time, open: last.open, high: last.high, low: last.low, close: last.close } : null;
      } catch (e) {
        return null;
      }
    }

    function openRow(name) {
      if (!name) return;
      const chart = ZOLT.chart;
      if (typeof chart.openSymbol === 'function') ZOLT.attempt('sentiment', 'open symbol', () => chart.openSymbol(name, 'M5'));
      else if (typeof ZOLT.selectSymbol === 'function') ZOLT.attempt('sentiment', 'select symbol', () => ZOLT.selectSymbol(name));
      ZOLT.rail.show('chart');
    }

    function createView() {
      const L = ZOLT.sentimentLogic;
      const lists = { up: byId('sentimentUpList'), dn: byId('sentimentDnList') };
      const built = { up: new Map(), dn: new Map() };   // row id -> {node, parts, pending}

      function chrome(state) {
        const badge = byId('sentimentSourceBadge');
        if (badge) {
          setText(badge, state.badge === 'loading' ? L.LOADING_BADGE : L.badgeText(state.badge));
          badge.dataset.source = state.badge;
        }
        setText(byId('sentimentLead'), L.leadText(state.timeframe));
        for (const tab of doc.querySelectorAll('#sentimentArea .sentiment-tab')) tab.classList.toggle('active', tab.dataset.cat === state.category);
        for (const btn of doc.querySelectorAll('#sentimentArea .sentiment-tf-btn')) btn.classList.toggle('active', btn.dataset.tf === state.timeframe);
        for (const btn of doc.querySelectorAll('#sentimentArea [data-sort]')) {
          const on = btn.dataset.sort === state.sortMode;
          btn.classList.toggle('active', on);
          setText(btn, on ? L.sortLabel(btn.dataset.sort, state.sortDir) : (btn.dataset.sort === 'live' ? '实时' : 'MAX'));
        }
        byId('sentimentArea')?.classList.toggle('is-loading', !!state.loading);
      }

      function rowNode(row, side) {
        const node = el('div', 'sentiment-row sentiment-row-' + side);
        node.dataset.id = row.id;
        const name = el('button', 'sentiment-row-name');
        name.type = 'button';
        name.addEventListener('click', () => openRow(node.dataset.resolved || ''));
        const track = el('div', 'sentiment-meter');
        const bar = el('div', 'sentiment-meter-bar');
        const solid = el('div', 'sentiment-meter-live');
        const pull = el('span', 'sentiment-meter-pull');
        solid.appendChild(pull);
        bar.appendChild(solid);
        track.appendChild(bar);
        const stats = el('div', 'sentiment-row-stats');
        const live = el('span', 'sentiment-stat-live');
        const max = el('span', 'sentiment-stat-max');
        stats.append(live, max);
        node.append(name, track, stats);
        return { node, name, bar, solid, pull, live, max, pending: !!row.pending };
      }

      function flash(node, text) {
        if (node.textContent === text) return;
        const had = node.textContent !== '';
        node.textContent = text;
        if (!had) return;
        node.classList.remove('is-tick');
        void node.offsetWidth;
        node.classList.add('is-tick');
      }

      function fill(parts, row, colMax, tf) {
        parts.node.dataset.resolved = row.resolved || '';
        parts.node.classList.toggle('is-unmapped', !row.resolved);
        parts.node.classList.toggle('is-deep', L.isDeep(row));
        parts.node.classList.toggle('is-pending', !!row.pending);
        parts.node.title = L.rowTitle(row, tf);
        setText(parts.name, row.display);
        if (row.pending) {
          parts.bar.style.width = '0%';
          setText(parts.pull, '');
          setText(parts.live, '…');
          setText(parts.max, '');
          return;
        }
        const texts = L.statTexts(row);
        parts.bar.style.width = L.meterWidth(row, colMax) + '%';
        parts.solid.style.width = (L.hasNumbers(row) ? row.holdPct : 0) + '%';
        setText(parts.pull, texts.pull);
        flash(parts.live, texts.live);
        flash(parts.max, texts.max);
      }

      function drawColumn(side, column, state, rebuild) {
        const list = lists[side];
        if (!list) return;
        const map = built[side];
        const ids = column.map((r) => r.id);
        const same = !rebuild && ids.length === map.size && ids.every((id) => map.has(id)) &&
          column.every((r) => map.get(r.id).pending === !!r.pending);
        if (!same) {
          list.textContent = '';
          map.clear();
        }
        if (!column.length) {
          list.appendChild(el('div', 'sentiment-empty', side === 'up' ? '当前分类无上涨品种' : '当前分类无下跌品种'));
          return;
        }
        const colMax = L.columnMax(column);
        for (const row of column) {
          let parts = map.get(row.id);
          if (!parts) {
            parts = rowNode(row, side);
            map.set(row.id, parts);
          }
          fill(parts, row, colMax, state.timeframe);
          list.appendChild(parts.node);   // moves an existing node into its new place
        }
      }

      function draw(state, opts) {
        const area = byId('sentimentArea');
        const scroll = area ? area.querySelector('.smart-sheet') : null;
        const top = scroll ? scroll.scrollTop : 0;
        const cols = L.columns(state.rows, state.sortMode, state.sortDir);
        drawColumn('up', cols.up, state, opts.rebuild);
        drawColumn('dn', cols.dn, state, opts.rebuild);
        const head = L.headFigures(state.rows);
        setText(byId('sentimentKpiUp'), head.upCount);
        setText(byId('sentimentKpiDn'), head.dnCount);
        setText(byId('sentimentKpiUpAvg'), head.upAvg);
        setText(byId('sentimentKpiDnAvg'), head.dnAvg);
        setText(byId('sentimentKpiRatio'), head.ratio);
        const gu = byId('sentimentGaugeUp');
        const gd = byId('sentimentGaugeDn');
        if (gu) gu.style.width = head.gaugeUp + '%';
        if (gd) gd.style.width = head.gaugeDn + '%';
        setText(byId('sentimentKpiExt'), `${head.strongest} / ${head.weakest}`);
        setText(byId('sentimentUpMeta'), L.metaText(cols.up, 'up', state.sortMode, state.sortDir));
        setText(byId('sentimentDnMeta'), L.metaText(cols.dn, 'dn', state.sortMode, state.sortDir));
        if (scroll && opts.keepScroll) scroll.scrollTop = top;
      }

      return { chrome, draw, clock: (text) => setText(byId('sentimentClock'), text) };
    }

    function isShowing() { return ZOLT.rail.active() === 'sentiment'; }

    function open() {
      if (!sheet) return undefined;
      if (!isShowing()) ZOLT.rail.show('sentiment');   // the view's open hook refreshes
      else return sheet.refresh();
      return undefined;
    }

    function close() {
      if (!sheet) return;
      sheet.setOpen(false);
      if (isShowing()) ZOLT.rail.show('chart');
    }

    const toggle = () => (isShowing() ? close() : open());

    function bind() {
      const area = byId('sentimentArea');
      if (!area) return;
      sheet = createSheet({
        mt: ZOLT.mt, universe: ZOLT.sentimentUniverse, pushHub: ZOLT.pushHub, logic: ZOLT.sentimentLogic,
        nowSec, localClock: () => new Date(), chartBar,
        specDigits: (name) => ZOLT.priceSpec.priceDigits(name),
        isVisible: () => !(doc.hidden || doc.visibilityState === 'hidden'),
        timers: {
          setInterval: (fn, ms) => global.setInterval(fn, ms), clearInterval: (id) => global.clearInterval(id),
          setTimeout: (fn, ms) => global.setTimeout(fn, ms), clearTimeout: (id) => global.clearTimeout(id),
        },
        view: createView(),
      });
      ZOLT.rail.registerView({
        id: 'sentiment', element: area, navButton: 'btnMarketSentiment',
        open: () => { sheet.setOpen(true); return sheet.refresh(); },
        close: () => sheet.setOpen(false),
      });
      ZOLT.activity.register('sentiment', { views: ['sentiment'], onDeactivate: () => sheet.leave() });
      area.addEventListener('click', (ev) => {
        const target = ev.target && ev.target.closest ? ev.target : null;
        if (!target) return;
        const tab = target.closest('.sentiment-tab');
        if (tab) return void ZOLT.attempt('sentiment', 'tab', () => sheet.setCategory(tab.dataset.cat));
        const tf = target.closest('.sentiment-tf-btn');
        if (tf) return void ZOLT.attempt('sentiment', 'timeframe', () => sheet.setTimeframe(tf.dataset.tf));
        const sort = target.closest('[data-sort]');
        if (sort) return void sheet.setSort(sort.dataset.sort);
        if (target.closest('#sentimentRefreshBtn')) return void ZOLT.attempt('sentiment', 'refresh', () => sheet.refresh());
        if (target.closest('#sentimentCloseBtn')) close();
      });
      global.addEventListener('zolt:mt-ready', () => ZOLT.attempt('sentiment', 'ready', () => sheet.mtReady()));
      global.addEventListener('zolt:mt-logout', () => ZOLT.attempt('sentiment', 'logout', () => sheet.logout()));
      global.addEventListener('zolt:push-quote', (e) => sheet.onPushQuote(e && e.detail && e.detail.symbol));
    }

    ZOLT.whenParsed(bind);

    return Object.freeze({
      open, close, toggle,
      refresh: () => (sheet ? sheet.refresh() : undefined),
      setCategory: (id) => (sheet ? sheet.setCategory(id) : undefined),
      setTimeframe: (tf) => (sheet ? sheet.setTimeframe(tf) : undefined),
      getCategory: () => (sheet ? sheet.state.category : 'forex'),
      getSource: () => (sheet ? sheet.state.source : 'model'),
      resolve: (id) => ZOLT.sentimentUniverse.resolve(id),
      createSheet,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
