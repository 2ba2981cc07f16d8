// ui/js/chart/windows.js: ZOLT.chartWindows, the workspace of up to 16 chart windows shown as tabs
// under the chart: opening, switching and closing windows, the per-account saved list and its
// start-up after login (with the broker's suffix), and the background warm-up that preloads the
// other windows' bars so that a switch shows them at once. The chart cell (ZOLT.chart) draws the
// active window; the rules themselves are ZOLT.chartWorkspace's.
(function (root) {
  'use strict';
  root.ZOLT.define('chartWindows', ['chart', 'mt', 'activity', 'windowScope', 'chartWorkspace', 'chartDocs'], (ZOLT, global) => {
    const PREFIX = 'zolt_chart_windows_v1:';
    const WARM_MS = 4500;
    const WARM_PAUSE_MS = 45000;
    const WARM_ENOUGH_BARS = 80;
    const CHECK_MS = 5000;
    const TEXT = Object.freeze({
      replaced: ' 已换到当前窗口',
      opened: (s, tf) => `已新开 ${s} · ${tf}，可再改周期`,
      close: '关闭 ',
      noEngine: '图表引擎未加载，请检查网络后重试',
      restoreFailed: '图表恢复失败: ',
    });

    const rules = () => ZOLT.chartWorkspace;
    const chart = () => ZOLT.chart;
    const mt = () => ZOLT.mt;
    // Members of modules that land later (the floats, the pop-out host): absent ones are skipped.
    const later = (name) => ZOLT[name] || null;
    const attempt = (label, fn) => ZOLT.attempt('chart-windows', label, fn);
    const dispatch = (name, detail) => global.dispatchEvent(new CustomEvent(name, { detail }));
    const doc = () => global.document || null;
    const isPopout = () => !!doc()?.body?.classList?.contains('zolt-popout');
    const split = (name) => mt().splitSymbolParts(name);
    const base = (name) => rules().symbolBase(name, split);
    const errorText = (e) => (typeof e === 'string' ? e : (e && e.message) || String(e));

    // The list starts as the default workspace, built on first use (no member is called while
    // the scripts load).
    const state = {
      windowSeq: 0,
      // The account whose workspace the list is: only then is it saved under that account's key,
      // so a tab clicked before the build never overwrites the saved workspace with the defaults.
      listAccount: '',
      builtAccount: '',          // the last account whose build brought live bars
      building: false,
    };
    let list = null;
    let active = null;
    function ready() {
      if (list) return;
      const d = rules().defaultWorkspace(null);
      list = d.windows;
      active = d.activeId;
      state.windowSeq = d.windowSeq;
    }
    Object.defineProperty(state, 'windows', { get() { ready(); return list; }, set(v) { ready(); list = v; } });
    Object.defineProperty(state, 'activeId', { get() { ready(); return active; }, set(v) { ready(); active = v; } });

    const find = (id) => state.windows.find((w) => w.id === id) || null;
    const copyList = () => state.windows.map((w) => ({ ...w }));
    const getWindows = copyList;
    const getActiveWindowId = () => state.activeId;
    const activeWindow = () => { const w = find(state.activeId); return w ? { ...w } : null; };

    function refreshFloats() {
      const overlays = later('overlays');
      if (overlays && typeof overlays.refresh === 'function') attempt('floats', () => overlays.refresh());
    }

    function toast(text) { attempt('toast', () => chart().showToast(text)); }

    // ---- the saved list

    function saveList() {
      const id = mt().getAccountId();
      if (isPopout() || !id || state.listAccount !== id) return false;
      // A full storage leaves the list in memory only; nothing else is given up for it.
      return ZOLT.chartDocs.write(PREFIX + id, rules().toSaved(state.windows, state.activeId, split, Date.now()));
    }

    // ---- tabs

    let tabsBound = null;

    function bindTabs(box) {
      if (tabsBound === box) return;
      tabsBound = box;
      box.addEventListener('click', (ev) => {
        const target = ev.target && ev.target.closest ? ev.target : null;
        const tab = target ? target.closest('.chart-window-tab') : null;
        if (!tab || !box.contains(tab)) return;
        const id = tab.getAttribute('data-window-id');
        if (!rules().isWindowId(id)) return;
        if (target.closest('.chart-window-tab-close')) {
          ev.stopPropagation();
          closeWindow(id);
        } else {
          switchWindow(id);
        }
      });
    }

    function tabOf(d, w, closable) {
      const tab = d.createElement('button');
      tab.type = 'button';
      tab.className = 'chart-window-tab' + (w.id === state.activeId ? ' is-active' : '');
      tab.setAttribute('data-window-id', w.id);
      tab.setAttribute('role', 'tab');
      tab.setAttribute('aria-selected', w.id === state.activeId ? 'true' : 'false');
      tab.title = `${w.symbol} · ${w.timeframe}`;
      const dot = d.createElement('span');
      dot.className = 'chart-window-tab-dot';
      dot.setAttribute('aria-hidden', 'true');
      const sym = d.createElement('span');
      sym.className = 'chart-window-tab-symbol';
      sym.textContent = w.symbol;
      const tf = d.createElement('span');
      tf.className = 'chart-window-tab-tf';
      tf.textContent = w.timeframe;
      tab.append(dot, sym, tf);
      if (closable) {
        const x = d.createElement('span');
        x.className = 'chart-window-tab-close';
        x.setAttribute('role', 'button');
        x.setAttribute('aria-label', TEXT.close + w.symbol);
        x.title = TEXT.close + w.symbol;
        x.textContent = '×';
        tab.append(x);
      }
      return tab;
    }

    function renderWindowTabs() {
      const d = doc();
      const box = d ? d.getElementById('chartWindowTabs') : null;
      if (box) {
        bindTabs(box);
        const closable = state.windows.length > 1;
        box.textContent = '';
        box.append(...state.windows.map((w) => tabOf(d, w, closable)));
      }
      dispatch('zolt:chart-windows', { windows: copyList(), activeId: state.activeId });
    }

    // ---- switching, focusing, closing, patching

    // The cell shows exactly this window's pair, with bars.
    function showing(w) {
      return !!w && chart().candlesReadyFor(w.symbol, w.timeframe) && chart().getBarCount() > 0;
    }

    // The window left keeps its bars and its tools' state.
    function leaveActive(nextId) {
      const prev = state.activeId;
      if (!prev || prev === nextId || !find(prev)) return;
      attempt('store book', () => chart().storeActiveBook());
      attempt('scope save', () => ZOLT.windowScope.save(prev));
    }

    function switchWindow(id) {
      const w = find(id);
      if (!w) return false;
      if (id === state.activeId && showing(w)) {
        renderWindowTabs();
        return true;
      }
      leaveActive(id);
      state.activeId = id;
      attempt('scope restore', () => ZOLT.windowScope.restore(id));
      renderWindowTabs();
      if (!chart().showCachedWindow(id)) attempt('load', () => chart().loadChartData(w.symbol, w.timeframe, id));
      refreshFloats();
      saveList();
      scheduleWarmWindows(WARM_MS);
      return true;
    }

    // Active without loading bars (tile and pop-out use): the cell is told which pair is in front.
    function focusWindow(id, quote) {
      const w = find(id);
      if (!w) return false;
      if (id !== state.activeId) {
        leaveActive(id);
        state.activeId = id;
        attempt('scope restore', () => ZOLT.windowScope.restore(id));
        saveList();
      }
      renderWindowTabs();
      const q = quote && typeof quote === 'object' ? { price: quote.price, bid: quote.bid, ask: quote.ask } : null;
      dispatch('zolt:chart-symbol-changed', { symbol: w.symbol, timeframe: w.timeframe, windowId: id, quote: q });
      return true;
    }

    function patchWindow(id, patch) {
      const w = find(id);
      if (!w || !patch || typeof patch !== 'object') return false;
      const sym = rules().cleanSymbol(patch.symbol);
      const tf = String(patch.timeframe ?? '').trim().toUpperCase();
      let changed = false;
      if (sym && sym !== w.symbol) { w.symbol = sym; w.base = base(sym); changed = true; }
      if (rules().isTimeframe(tf) && tf !== w.timeframe) { w.timeframe = tf; changed = true; }
      if (!changed) return false;
      renderWindowTabs();
      saveList();
      return true;
    }

    function closeWindow(id) {
      const at = state.windows.findIndex((w) => w.id === id);
      if (at < 0 || state.windows.length <= 1) return false;
      const wasActive = state.activeId === id;
      state.windows.splice(at, 1);
      // A window that is gone takes its pop-out with it.
      const popouts = later('chartPopout');
      if (popouts && typeof popouts.closeFor === 'function') attempt('popout', () => popouts.closeFor(id));
      attempt('drop book', () => chart().dropBook(id));
      attempt('scope forget', () => ZOLT.windowScope.forget(id));
      if (wasActive) {
        // The closed window's bars must not be stored as a book: nothing is active any more.
        state.activeId = null;
        const next = state.windows[Math.min(at, state.windows.length - 1)];
        switchWindow(next.id);
      } else {
        renderWindowTabs();
        saveList();
      }
      return true;
    }

    // ---- opening a symbol

    function currentTimeframe() {
      const tf = String(attempt('timeframe', () => chart().getTimeframe()) || find(state.activeId)?.timeframe || 'M5').toUpperCase();
      return rules().isTimeframe(tf) ? tf : 'M5';
    }

    function openSymbol(symbol, timeframe, opts) {
      const sym = rules().cleanSymbol(symbol);
      if (!sym) return false;
      const asked = String(timeframe ?? '').trim().toUpperCase();
      const tf = rules().isTimeframe(asked) ? asked : currentTimeframe();
      const mode = opts && typeof opts === 'object' ? opts.mode : undefined;
      if (isPopout()) {
        const host = later('popoutHost');
        if (host && typeof host.openSymbol === 'function') return host.openSymbol(sym, tf);
        return false;
      }
      const plan = rules().planOpen(state.windows, state.activeId, sym, tf, mode);
      if (plan.kind === 'replace') {
        const w = find(plan.id);
        w.symbol = sym;
        w.base = base(sym);
        w.timeframe = tf;
        renderWindowTabs();
        attempt('load', () => chart().loadChartData(sym, tf, w.id));
        refreshFloats();
        saveList();
        toast(sym + TEXT.replaced);
        return true;
      }
      if (plan.kind === 'switch') return switchWindow(plan.id);
      if (plan.kind === 'retime') {
        find(plan.id).timeframe = tf;
        return switchWindow(plan.id);
      }
      if (plan.evictId) closeWindow(plan.evictId);
      state.windowSeq = Math.max(state.windowSeq, rules().highestNumber(state.windows)) + 1;
      const w = { id: 'w' + state.windowSeq, symbol: sym, timeframe: tf, base: base(sym) };
      state.windows.push(w);
      switchWindow(w.id);
      if (mode === 'new') toast(TEXT.opened(sym, tf));
      return true;
    }

    function setSymbol(symbol) { return openSymbol(symbol, currentTimeframe()); }

    // ---- building the account's workspace

    function resolverOf() {
      return (name) => {
        const m = mt();
        const viaWorkspace = typeof m.resolveWorkspaceSymbol === 'function' ? m.resolveWorkspaceSymbol(name) : '';
        if (viaWorkspace) return viaWorkspace;
        return typeof m.resolveSymbol === 'function' ? m.resolveSymbol(name) || name : name;
      };
    }

    const liveOnScreen = () => {
      const w = find(state.activeId);
      return chart().getSource() === 'live' && showing(w);
    };

    async function bootstrapWorkspaceWindows(force) {
      const accountId = mt().getAccountId();
      if (!mt().isConnected() || !accountId) return false;
      if (!force && state.builtAccount === accountId) return false;
      if (state.building) return false;
      state.building = true;
      try {
        await mt().primeSymbolResolver();
        // An account switch while the list was fetched: this build is no longer wanted.
        if (mt().getAccountId() !== accountId) return false;
        const resolve = resolverOf();
        const saved = ZOLT.chartDocs.read(PREFIX + accountId);
        const built = rules().normalizeSaved(saved, resolve, split) || rules().defaultWorkspace(resolve);
        const suffix = String(mt().getSuffixInfo()?.suffix || '');
        state.windows = built.windows;
        state.windowSeq = Math.max(built.windowSeq, built.windows.length);
        state.activeId = built.activeId;
        state.listAccount = accountId;
        attempt('drop books', () => chart().dropAllBooks());
        attempt('scope bind', () => ZOLT.windowScope.bindAccount(accountId));
        attempt('scope restore', () => ZOLT.windowScope.restore(state.activeId));
        const active = find(state.activeId);
        console.log('[chart] workspace bootstrap', accountId, suffix || '(no suffix)',
          state.windows.map((w) => `${w.base}→${w.symbol} ${w.timeframe}`).join(', '), active ? active.symbol : '');
        renderWindowTabs();
        saveList();
        if (active) await chart().loadChartData(active.symbol, active.timeframe, active.id);
        // Demonstration bars leave the build open, so the five-second check tries again.
        if (liveOnScreen() && mt().getAccountId() === accountId) state.builtAccount = accountId;
        refreshFloats();
        dispatch('zolt:workspace-ready', { accountId, suffix, windows: copyList(), activeId: state.activeId });
        return true;
      } catch (e) {
        console.warn('[chart] workspace bootstrap failed', errorText(e));
        return false;
      } finally {
        state.building = false;
      }
    }

    function forgetBuiltAccount() {
      state.builtAccount = '';
      state.listAccount = '';
    }

    // ---- start-up after a login

    let startGen = 0;
    let starting = false;          // scheduled or running

    const raf = (fn) => (typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(fn) : setTimeout(fn, 16));

    function resizeSeries(delays) {
      for (const ms of delays) {
        if (ms === 0) attempt('resize', () => chart().scheduleResize());
        else setTimeout(() => attempt('resize', () => chart().scheduleResize()), ms);
      }
    }

    function softWake() {
      const c = chart();
      attempt('guest', () => c.setGuestMode(false));
      resizeSeries([0, 80, 280]);
      attempt('poll', () => c.pollQuoteNow());
      attempt('pushes', () => c.subscribeWorkspacePushes());
      attempt('ticker', () => c.restartQuoteTicker());
    }

    const hasBars = () => chart().getBarCount() > 0;

    async function startRun(gen, soft) {
      if (gen !== startGen) return;
      const c = chart();
      try {
        if (!c.ensureChart()) { toast(TEXT.noEngine); return; }
        const ran = await bootstrapWorkspaceWindows(true);
        if (gen !== startGen) return;
        if (!ran) {
          if (soft && hasBars()) return;
          const w = find(state.activeId);
          if (w) {
            await c.loadChartData(w.symbol, w.timeframe, w.id);
            if (!hasBars() && mt().isConnected()) await c.loadChartData(w.symbol, w.timeframe, w.id);
          }
        }
        resizeSeries([0, 120, 400]);
        attempt('poll', () => c.pollQuoteNow());
      } catch (e) {
        toast(TEXT.restoreFailed + errorText(e));
      } finally {
        if (gen === startGen) starting = false;
      }
    }

    function ensureChartAfterLogin(opts) {
      const soft = !!opts?.soft;
      const force = !!opts?.force;
      if (soft && !force && (starting || (state.builtAccount && state.builtAccount === mt().getAccountId() && liveOnScreen()))) {
        softWake();
        return false;
      }
      if (!force && starting) return false;
      starting = true;
      const gen = ++startGen;
      setTimeout(() => {
        if (gen !== startGen) return;
        attempt('guest', () => chart().setGuestMode(false));
        attempt('resize', () => chart().scheduleResize());
        raf(() => setTimeout(() => startRun(gen, soft), 120));
      }, soft ? 0 : 80);
      return true;
    }

    // ---- warm-up

    const warm = { timer: null, inFlight: false, pausedUntil: new Map() };

    function scheduleWarmWindows(delayMs) {
      if (warm.timer) clearTimeout(warm.timer);
      const ms = Number.isFinite(Number(delayMs)) && delayMs !== null && delayMs !== undefined ? Number(delayMs) : WARM_MS;
      warm.timer = setTimeout(warmStep, Math.max(0, ms));
    }

    function bookBars(w) {
      const book = chart().getBook(w.id);
      if (!book || book.symbol !== w.symbol || book.timeframe !== w.timeframe || !Array.isArray(book.candles)) return 0;
      return book.candles.length;
    }

    async function warmStep() {
      warm.timer = null;
      const c = chart();
      const m = mt();
      if (warm.inFlight || isPopout() || c.isGuestMode()) return;
      if (c.isLoadBusy() || !m.isConnected() || m.isLoginInFlight() || m.isBridgeHeavy()) { scheduleWarmWindows(WARM_MS); return; }
      if (ZOLT.activity.getActive() !== 'chart') return;
      const target = rules().warmTarget(state.windows, state.activeId, warm.pausedUntil, Date.now(), bookBars, WARM_ENOUGH_BARS);
      if (!target) return;
      const { id, symbol, timeframe } = target;
      warm.inFlight = true;
      let stored = false;
      try {
        const reply = await m.getRateOne(symbol, timeframe, c.firstLoadCount(timeframe));
        const w = find(id);
        const data = reply && reply.ok !== false && reply.data && typeof reply.data === 'object' ? reply.data : null;
        if (w && w.symbol === symbol && w.timeframe === timeframe && data && Array.isArray(data.closes) && data.closes.length) {
          const mapped = m.ratesToCandles(data, timeframe);
          if (mapped && mapped.candles && mapped.candles.length) {
            c.storeBook(id, {
              symbol, timeframe, source: 'live', resolved: mapped.resolved || data.resolved || symbol,
              candles: mapped.candles, volumes: mapped.volumes, exhausted: false, visibleRange: null,
            });
            stored = true;
          }
        } else if (w && (w.symbol !== symbol || w.timeframe !== timeframe)) {
          stored = true;                        // the window moved on: no fault of its own
        }
      } catch (e) {
        /* paused below */
      } finally {
        warm.inFlight = false;
      }
      if (!stored) warm.pausedUntil.set(id, Date.now() + WARM_PAUSE_MS);
      scheduleWarmWindows(WARM_MS);
    }

    // ---- start-up triggers (main window only)

    function onSuffix(ev) {
      const suffix = String(ev?.detail?.suffix || mt().getSuffixInfo()?.suffix || '');
      if (!state.builtAccount || rules().wantsSuffixRebuild(state.windows, suffix)) {
        attempt('rebuild', () => bootstrapWorkspaceWindows(true));
      }
    }

    function check() {
      const c = chart();
      const m = mt();
      const d = doc();
      if (c.isGuestMode() || !m.isConnected() || c.getSource() === 'live') return;
      if ((d && (d.hidden || d.visibilityState === 'hidden')) || m.isBridgeHeavy()) return;
      if (ZOLT.activity.getActive() !== 'chart') return;
      ensureChartAfterLogin();
    }

    let started = false;
    function start() {
      if (started || isPopout()) return;
      started = true;
      renderWindowTabs();
      global.addEventListener('zolt:mt-ready', () => {
        attempt('guest', () => chart().setGuestMode(false));
        ensureChartAfterLogin();
        attempt('pushes', () => chart().subscribeWorkspacePushes());
      });
      global.addEventListener('zolt:suffix-detected', onSuffix);
      setInterval(() => attempt('check', check), CHECK_MS);
    }

    const d0 = doc();
    if (d0 && typeof d0.addEventListener === 'function') {
      if (d0.readyState === 'loading') d0.addEventListener('DOMContentLoaded', start);
      else setTimeout(start, 0);
    }

    return Object.freeze({
      MAX_CHART_WINDOWS: 16,
      getWindows, getActiveWindowId, activeWindow, openSymbol, setSymbol, switchWindow, focusWindow, patchWindow,
      closeWindow, renderWindowTabs, bootstrapWorkspaceWindows, ensureChartAfterLogin, scheduleWarmWindows,
      forgetBuiltAccount,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
