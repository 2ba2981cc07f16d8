// ui/js/chart/popout-host.js: the host of a pop-out chart window (ZOLT.popoutHost and
// window.__ZOLT_POPOUT__). The window does not log in and never talks to the bridge for market data:
// it says hello on the chart bus until the main window sends its snapshot, takes ticks, the position
// list and the risk state from there, and stands in for the bridge client (ZOLT.mt), the positions
// module (ZOLT.positions) and the risk module (ZOLT.risk) so the chart tools run unchanged. Orders are
// the one thing it sends itself, and only after the main window has confirmed the account and the
// risk state for that very order.
(function (root) {
  'use strict';
  const HELLO_MS = 1000;
  const RPC_MS = 12000;
  const RISK_ASK_MS = 3000;
  const ORDER_MS = 30000;
  const CLOSE_WAIT_MS = 400;
  const BUS = Object.freeze(['snapshot', 'tick', 'book', 'risk', 'rpc-result', 'close']);
  const REMOTE = Object.freeze(['closeFiltered', 'reduceFiltered', 'clearSlTp', 'setAvgSlTp', 'closeAllOrdersAsync']);

  // createPopoutHost(env) builds one window's host; env: {global, native() -> script interface or
  // null, cellId, now(), random(), timers {setTimeout, clearTimeout}, doc}. The page builds one at
  // load; tests build their own over a fake bus.
  function createPopoutHost(ZOLT, env) {
    const L = () => ZOLT.popoutHostLogic;
    const T = () => L().TEXT;
    const global = env.global || {};
    const native = () => (typeof env.native === 'function' ? env.native() : null) || null;
    const events = () => { const n = native(); return n && n.event && typeof n.event.emit === 'function' ? n.event : null; };
    const win = () => native()?.window || null;
    const now = env.now || (() => Date.now());
    const random = env.random || Math.random;
    const timers = env.timers || { setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (t) => clearTimeout(t) };
    const doc = () => env.doc || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const later = (name) => ZOLT[name] || null;
    const attempt = (label, fn) => ZOLT.attempt('popout', label, fn);
    const errorText = (e) => (typeof e === 'string' ? e : (e && e.message) || String(e));
    const dispatch = (name, detail) => {
      if (typeof global.dispatchEvent === 'function' && typeof global.CustomEvent === 'function') global.dispatchEvent(new global.CustomEvent(name, { detail }));
    };

    const state = {
      cellId: String(env.cellId || ''),
      accountId: '',          // only ever from the main window's snapshot
      symbol: '', brokerSymbol: '',
      riskInfo: null,         // null: unknown, and an unknown risk state opens nothing
      book: [],
      snapshotSeen: false,
      busy: false,
      helloTimer: null,
      listening: false,
      fullscreen: false,
    };
    const waiting = new Map();  // rpc id -> resolve

    // ---- the bus

    // Sends that fail are ignored: the bus has no one to report them to.
    function emit(name, payload) {
      const ev = events();
      if (!ev) return Promise.resolve(false);
      try { return Promise.resolve(ev.emit(name, payload)).then(() => true, () => false); } catch (e) { return Promise.resolve(false); }
    }
    const cmd = (action, extra) => emit('chart-bus:cmd', { cellId: state.cellId, action, ...(extra || {}) });

    // Resolves with the main window's result, or null when it does not answer in time.
    function rpc(method, args, timeoutMs) {
      const ms = Number(timeoutMs) > 0 ? Number(timeoutMs) : RPC_MS;
      if (!events()) return Promise.resolve(null);
      const id = L().rpcId(now(), random());
      return new Promise((resolve) => {
        const timer = timers.setTimeout(() => { waiting.delete(id); resolve(null); }, ms);
        waiting.set(id, (result) => { timers.clearTimeout(timer); waiting.delete(id); resolve(result); });
        emit('chart-bus:rpc', { id, cellId: state.cellId, method: String(method), args: Array.isArray(args) ? args : [] });
      });
    }

    const mine = (p) => !!p && typeof p === 'object' && String(p.cellId ?? '') === state.cellId && !!state.cellId;

    function onSnapshot(p) {
      if (!mine(p)) return;
      state.snapshotSeen = true;
      stopHello();
      state.accountId = typeof p.accountId === 'string' ? p.accountId.trim() : '';
      state.symbol = String(p.symbol ?? '').trim();
      state.brokerSymbol = String(p.brokerSymbol ?? '').trim();
      const risk = L().readRisk(p.risk);
      if (risk) state.riskInfo = risk;
      paintTitles(p.symbol, p.timeframe);
      const wait = byId('wait');
      if (wait) wait.hidden = true;
      const chart = later('chart');
      if (chart && typeof chart.applyExternalBook === 'function') attempt('book', () => chart.applyExternalBook(p));
    }

    function onTick(p) {
      if (!mine(p)) return;
      const chart = later('chart');
      if (chart && typeof chart.applyExternalTick === 'function') attempt('tick', () => chart.applyExternalTick(p));
    }

    function onBook(p) {
      if (!p || !Array.isArray(p.positions)) return;
      setBook(p.positions);
    }

    function onRisk(p) {
      const risk = L().readRisk(p);
      if (risk) state.riskInfo = risk;
    }

    function onRpcResult(p) {
      if (!p || typeof p !== 'object') return;
      const done = waiting.get(String(p.id ?? ''));
      if (done) done(p.result === undefined ? null : p.result);
    }

    function onClose(p) { if (mine(p)) closeWindow(); }

    const handlers = { snapshot: onSnapshot, tick: onTick, book: onBook, risk: onRisk, 'rpc-result': onRpcResult, close: onClose };

    function listen() {
      const ev = native()?.event;
      if (state.listening || !ev || typeof ev.listen !== 'function') return false;
      state.listening = true;
      for (const name of BUS) {
        attempt('listen', () => ev.listen(`chart-bus:${name}`, (msg) => attempt(name, () => handlers[name](msg ? msg.payload : null))));
      }
      return true;
    }

    function sayHello() {
      state.helloTimer = null;
      if (state.snapshotSeen) return;
      emit('chart-bus:hello', { cellId: state.cellId });
      state.helloTimer = timers.setTimeout(sayHello, HELLO_MS);
    }
    function stopHello() {
      if (state.helloTimer !== null) timers.clearTimeout(state.helloTimer);
      state.helloTimer = null;
    }

    // ---- the position cache

    function refreshFloats() {
      const overlays = later('overlays');
      if (overlays && typeof overlays.refresh === 'function') attempt('floats', () => overlays.refresh());
    }

    function setBook(list) {
      state.book = list.filter((r) => r && typeof r === 'object').map((r) => ({ ...r }));
      refreshFloats();
      dispatch('zolt:positions-rendered', null);
    }

    // A remote getAll; an empty or missing answer keeps the cache.
    async function refreshBook() {
      const list = await rpc('getAll', []);
      if (Array.isArray(list)) setBook(list);
      return state.book.map((r) => ({ ...r }));
    }

    // Arguments cross the bus as JSON data; one that is not (a function, a cycle) is refused, since
    // dropping it would widen what the main window acts on.
    function jsonArgs(args) {
      try {
        const text = JSON.stringify(args, (k, v) => { if (typeof v === 'function' || typeof v === 'symbol') throw new TypeError('not data'); return v; });
        return text === undefined ? [] : JSON.parse(text);
      } catch (e) {
        return null;
      }
    }

    async function remote(method, args) {
      const data = jsonArgs(args);
      if (!data) return null;
      const result = await rpc(method, data);
      await refreshBook();
      return result;
    }

    // ---- orders

    const refuse = (text) => Object.freeze({ ok: false, error: text });

    function invoke(name, args) {
      const n = native();
      if (!n || typeof n.invoke !== 'function') return Promise.reject(new Error(T().noDesktop));
      try { return Promise.resolve(n.invoke(name, args || {})); } catch (e) { return Promise.reject(e); }
    }

    function withLimit(promise, ms) {
      let timer = null;
      const limit = new Promise((_, reject) => { timer = timers.setTimeout(() => reject(new Error('timeout')), ms); });
      return Promise.race([promise, limit]).finally(() => timers.clearTimeout(timer));
    }

    function afterOrder() {
      cmd('sync-book');
      refreshBook().catch(() => null);
    }

    // The order ticket's and the chart tools' send. Refused unsent unless the account and the risk
    // state are known, the main window confirms both for this order within 3 s, the volume is
    // positive and no other order of this window is on its way. A send whose answer is lost or times
    // out is an unknown outcome: said as such, followed by a sync, never sent again; a broker's
    // refusal is handed back as it came.
    async function orderSend(order) {
      const o = order && typeof order === 'object' ? order : {};
      const early = L().localRefusal({ accountId: state.accountId, riskKnown: !!state.riskInfo, volume: o.volume, busy: state.busy });
      if (early) return refuse(early);
      if (!native() || typeof native().invoke !== 'function') return refuse(T().noDesktop);
      state.busy = true;
      try {
        const account = state.accountId;
        const answer = await rpc('risk', [], RISK_ASK_MS);
        const verdict = L().riskAnswerRefusal(answer, account);
        if (verdict.ok || verdict.kind === 'blocked') state.riskInfo = L().readRisk(answer);
        if (!verdict.ok) {
          if (verdict.kind === 'blocked') showBlock(verdict.info);
          return refuse(verdict.text);
        }
        // The account may have changed while the main window was asked.
        if (state.accountId !== account) return refuse(T().accountMoved);
        const record = L().normalizeOrder({ ...o, symbol: L().brokerName(o.symbol, state.symbol, state.brokerSymbol) }, account);
        let reply;
        try {
          reply = await withLimit(invoke('mt_order_send', { order: record }), ORDER_MS);
        } catch (e) {
          // The core rejects a broker's refusal too: only a lost answer or a time-out is unknown.
          const hold = later('orderHold');
          if (hold && !hold.isUnknownOutcome(e)) throw e;
          afterOrder();
          throw new Error(`${T().unknown}（${errorText(e)}）`);
        }
        afterOrder();
        if (reply && typeof reply === 'object' && reply.ok === false) return reply;
        if (!L().confirmed(reply)) throw new Error(T().unknown);
        return reply;
      } finally {
        state.busy = false;
      }
    }

    // ---- the page

    function toast(text) {
      const chart = later('chart');
      if (chart && typeof chart.showToast === 'function') attempt('toast', () => chart.showToast(text));
    }

    function paintTitles(symbol, timeframe) {
      const t = L().titles(symbol, timeframe);
      const sym = byId('sym');
      if (sym) sym.textContent = t.symbol;
      const tf = byId('tf');
      if (tf) tf.textContent = t.timeframe;
      if (doc()) doc().title = t.document;
    }

    function showBlock(info) {
      const modal = byId('riskOpenBlockModal');
      const d = doc();
      if (!modal || !d) return;
      const el = (tag, cls, text) => { const n = d.createElement(tag); if (cls) n.className = cls; if (text !== undefined) n.textContent = text; return n; };
      modal.textContent = '';
      const card = el('div', 'risk-block-card');
      card.setAttribute('role', 'document');
      card.append(el('h3', 'risk-block-title', info.title), el('p', 'risk-block-message', info.message), el('p', 'risk-block-resume', info.resumeHint));
      const row = el('div', 'risk-block-actions');
      const ok = el('button', '', '知道了');
      ok.type = 'button';
      ok.id = 'riskOpenBlockOk';
      ok.addEventListener('click', () => hideModal(modal));
      row.append(ok);
      card.append(row);
      modal.append(card);
      const m = later('modal');
      if (m && typeof m.show === 'function') attempt('modal', () => m.show(modal));
      else { modal.hidden = false; modal.setAttribute('aria-hidden', 'false'); }
    }
    function hideModal(modal) {
      const m = later('modal');
      if (m && typeof m.hide === 'function') attempt('modal', () => m.hide(modal));
      else { modal.hidden = true; modal.setAttribute('aria-hidden', 'true'); }
    }

    // Closing waits briefly for the last message to leave.
    function closeWindow(last) {
      const go = () => {
        const w = win();
        if (w && typeof w.close === 'function') attempt('close', () => w.close());
        else if (typeof global.close === 'function') global.close();
      };
      Promise.race([Promise.resolve(last), new Promise((r) => timers.setTimeout(r, CLOSE_WAIT_MS))]).then(go, go);
    }

    async function paintMaximized() {
      const btn = byId('maxWin');
      const w = win();
      if (!btn || !w || typeof w.isMaximized !== 'function') return;
      let on = false;
      try { on = !!(await w.isMaximized()); } catch (e) { on = false; }
      const label = on ? T().restore : T().maximize;
      btn.title = label;
      btn.setAttribute('aria-label', label);
      btn.textContent = on ? '❐' : '□';
    }

    async function windowOp(name, failText) {
      const w = win();
      try {
        if (!w || typeof w[name] !== 'function') throw new Error(T().noDesktop);
        await w[name]();
      } catch (e) {
        toast(failText + errorText(e));
      }
    }

    function toggleFullscreen(force) {
      const body = doc()?.body;
      const on = typeof force === 'boolean' ? force : !state.fullscreen;
      state.fullscreen = on;
      body?.classList.toggle('chart-fs', on);
      const btn = byId('chartNavFs');
      if (btn) { btn.classList.toggle('active', on); btn.setAttribute('aria-pressed', on ? 'true' : 'false'); }
      // The native window follows: without it the page alone would only hide its title bar.
      const w = win();
      Promise.resolve()
        .then(() => {
          if (!w || typeof w.setFullscreen !== 'function') throw new Error(T().noDesktop);
          return w.setFullscreen(on);
        })
        .catch((e) => toast(T().fullscreenFailed + errorText(e)));
      dispatch('zolt:chart-fullscreen', { on });
      if (typeof global.dispatchEvent === 'function' && typeof global.Event === 'function') global.dispatchEvent(new global.Event('resize'));
      return on;
    }

    function bindTitleBar() {
      const bar = byId('popoutBar');
      if (!bar || bar.dataset.bound) return;
      bar.dataset.bound = '1';
      byId('dock')?.addEventListener('click', () => closeWindow(cmd('dock')));
      byId('close')?.addEventListener('click', () => closeWindow(emit('chart-bus:bye', { cellId: state.cellId })));
      byId('minWin')?.addEventListener('click', () => windowOp('minimize', T().minimizeFailed));
      byId('maxWin')?.addEventListener('click', () => windowOp('toggleMaximize', T().maximizeFailed).then(paintMaximized));
      bar.addEventListener('mousedown', (ev) => {
        if (ev.button !== 0 || (ev.target && ev.target.closest && ev.target.closest('button'))) return;
        const w = win();
        if (w && typeof w.startDragging === 'function') attempt('drag', () => w.startDragging());
      });
      if (typeof global.addEventListener === 'function') global.addEventListener('resize', () => { paintMaximized(); });
      paintMaximized();
    }

    // Installs the page's side: the title bar, the bus, the entry relay. Without the framework's
    // event interface the page says so and does nothing else.
    function boot() {
      bindTitleBar();
      paintTitles('', '');
      if (!native()?.event || typeof native().event.listen !== 'function') {
        const wait = byId('wait');
        if (wait) { wait.textContent = T().noDesktop; wait.hidden = false; }
        return false;
      }
      listen();
      if (typeof global.addEventListener === 'function') {
        global.addEventListener('zolt:trade-entry', (ev) => cmd('trade-entry', { entry: L().entryRelay(ev && ev.detail) }));
      }
      return true;
    }

    // The chart script calls this once it runs in pop-out mode.
    function attach() {
      if (!listen() && !state.listening) return false;
      stopHello();
      sayHello();
      refreshBook().catch(() => null);
      return true;
    }

    const requestLoad = (symbol, timeframe) => { cmd('timeframe', { symbol: String(symbol ?? ''), timeframe: String(timeframe ?? '') }); return true; };
    const onTimeframe = (timeframe) => { cmd('timeframe', { timeframe: String(timeframe ?? '') }); return true; };
    const onSymbol = (symbol, timeframe) => { cmd('symbol', { symbol: String(symbol ?? ''), timeframe: String(timeframe ?? '') }); return true; };

    // A symbol opened here shows in the badge and the watermark at once; the bars follow the snapshot.
    function openSymbol(symbol, timeframe) {
      const sym = String(symbol ?? '').trim();
      if (!sym) return false;
      const tf = String(timeframe ?? '').trim() || (later('chart') ? attempt('timeframe', () => ZOLT.chart.getTimeframe()) : '') || 'M5';
      const badge = byId('chartSymbolDisplay');
      const s = badge?.querySelector('.badge-symbol');
      if (s) s.textContent = sym;
      const t = badge?.querySelector('.badge-tf');
      if (t) t.textContent = tf;
      const mark = byId('chartWatermark');
      if (mark) mark.textContent = `${sym}, ${tf}`;
      paintTitles(sym, tf);
      return onSymbol(sym, tf);
    }

    function pipSize(symbol) {
      let termsPip = 0;
      const terms = later('priceSpec');
      if (terms && typeof terms.resolveSymbolSpec === 'function') {
        try { termsPip = Number(terms.resolveSymbolSpec(symbol)?.pipSize); } catch (e) { termsPip = 0; }
      }
      return L().pipSize(symbol, termsPip);
    }

    const candles = () => ZOLT.candles;
    // Orders leave this window only through orderSend and its gate; changes to open orders are
    // the main window's (its positions toolbox is reached by remote calls).
    const mainOnly = () => Promise.reject(new Error(T().mainOnly));
    const pageInvoke = (name, args) => (/^mt_order_/.test(String(name)) ? mainOnly() : invoke(name, args));

    const mt = Object.freeze({
      isDesktop: () => !!native() && typeof native().invoke === 'function',
      isConnected: () => !!state.accountId,
      getAccountId: () => state.accountId,
      isBridgeHeavy: () => false,
      isLoginInFlight: () => false,
      orderSend,
      orderModify: mainOnly, orderClose: mainOnly, orderCloseAll: mainOnly, orderDelete: mainOnly,
      invoke: pageInvoke,
      // Pure name and bar rules the chart core applies to every tick and bar.
      splitSymbolParts: (name) => ZOLT.mtSymbols.splitSymbolParts(name),
      ratesToCandles: (data, tf, opts) => candles().ratesToCandles(data, tf, opts),
      timeframeMinutes: (tf) => candles().timeframeMinutes(tf),
      barOpenTime: (seconds, tf) => candles().barOpenTime(seconds, tf),
    });

    const positions = Object.freeze({
      getPipSize: pipSize,
      getAll: () => state.book.map((r) => ({ ...r })),
      getPending: () => [],
      syncFromMt: () => refreshBook(),
      syncPendingFromMt: () => Promise.resolve([]),
      openDrawer: () => {},
      openPosition: () => null,
      watch: () => {},
      getAccountSnapshot: () => null,
      refreshSummary: () => refreshFloats(),
      ...Object.fromEntries(REMOTE.map((name) => [name, (...args) => remote(name, args)])),
    });

    const unknownRisk = () => ({ blocked: true, reason: 'unknown', title: T().blockTitle, message: T().riskUnknown, resumeHint: T().blockResume });
    const risk = Object.freeze({
      isOpenBlocked: () => (state.riskInfo ? !!state.riskInfo.blocked : true),
      getOpenBlockInfo: () => (state.riskInfo ? { ...state.riskInfo } : unknownRisk()),
    });

    const host = Object.freeze({
      cellId: state.cellId,
      onTimeframe, onSymbol, onNeedBars: requestLoad, toggleFullscreen, attach,
    });

    return {
      mt, positions, risk, host,
      api: Object.freeze({
        cellId: state.cellId, requestLoad, openSymbol, toggleFullscreen, rpc, attach, boot,
        accountId: () => state.accountId, riskKnown: () => !!state.riskInfo, isBusy: () => state.busy,
        // for the tests: the bus handlers, as if the main window had sent the message
        receive: (name, payload) => (handlers[name] ? handlers[name](payload) : undefined),
      }),
    };
  }

  let page = null;
  root.ZOLT.define('popoutHost', ['popoutHostLogic', 'chart', 'mtSymbols', 'candles', 'priceSpec', 'modal'], (ZOLT, global) => {
    const doc = global.document || null;
    let cellId = '';
    try { cellId = new URLSearchParams(global.location ? global.location.search : '').get('id') || ''; } catch (e) { cellId = ''; }
    page = createPopoutHost(ZOLT, { global, doc, cellId, native: () => global.__ZOLT_NATIVE__ || null });
    // The chart script switches to pop-out mode when it finds this; it must exist before that runs.
    if (doc) {
      global.__ZOLT_POPOUT__ = page.host;
      ZOLT.whenParsed(() => page.api.boot());
    }
    return Object.freeze({ ...page.api, createPopoutHost: (env) => createPopoutHost(ZOLT, env) });
  });
  root.ZOLT.define('mt', ['popoutHost'], () => page.mt);
  root.ZOLT.define('positions', ['popoutHost'], () => page.positions);
  root.ZOLT.define('risk', ['popoutHost'], () => page.risk);
})(typeof self !== 'undefined' ? self : globalThis);
