// ui/js/chart/popout.js: ZOLT.chartPopout, the main window's side of pop-out chart windows: opening
// a chart window in a native window of its own, and the chart bus that feeds it (its snapshot,
// ticks, the position list and the risk state) and answers it (reloads, remote calls of an
// allow-list, trade entries for the main window's log). The rows' bars live in ZOLT.chartTile.
(function (root) {
  'use strict';
  root.ZOLT.define('chartPopout', ['popoutLogic', 'chartTile', 'chartWindows', 'chart', 'mt', 'chartWorkspace'], (ZOLT, global) => {
    const ICON_RETRY_MS = 250;
    const ICON_RETRIES = 4;
    const RPC_SEEN_MAX = 500;
    const TEXT = Object.freeze({
      none: '没有可拉出的图表',
      browser: '分屏要在桌面端里用。浏览器里只能排列窗口',
      full: '分屏窗口已有 6 个',
      opening: '正在把这张图拉到新窗口…',
      failed: '分屏失败：',
      notOpened: '分屏窗口没有打开：',
      reopen: '请关掉软件重新打开一次',
      opened: ' 已拉到新窗口，可拖到另一块屏幕',
    });
    const BUS = Object.freeze({
      hello: 'chart-bus:hello', snapshot: 'chart-bus:snapshot', tick: 'chart-bus:tick', cmd: 'chart-bus:cmd',
      rpc: 'chart-bus:rpc', rpcResult: 'chart-bus:rpc-result', book: 'chart-bus:book', risk: 'chart-bus:risk',
      bye: 'chart-bus:bye', close: 'chart-bus:close',
    });

    const rules = () => ZOLT.popoutLogic;
    const tile = () => ZOLT.chartTile;
    const later = (name) => ZOLT[name] || null;
    const attempt = (label, fn) => ZOLT.attempt('chart-popout', label, fn);
    const errorText = (e) => (typeof e === 'string' ? e : (e && e.message) || String(e));
    const doc = () => global.document || null;
    const isPopoutDocument = () => !!doc()?.body?.classList?.contains('zolt-popout');
    const api = () => {
      const n = global.__ZOLT_NATIVE__;
      return n && n.window && n.event && typeof n.window.create === 'function' ? n : null;
    };

    const popped = new Set();            // window ids shown in a pop-out
    let openedAccount = '';              // the account the pop-outs were opened under
    let busBound = false;
    let pageBound = false;
    const rpcSeen = new Set();           // ids answered already: a repeated delivery never runs twice

    function toast(text) { attempt('toast', () => ZOLT.chart.showToast(text)); }

    function emit(name, payload) {
      const a = api();
      if (!a) return;
      // A failed send is dropped: the pop-out asks again (hello) or hears the next change.
      try { Promise.resolve(a.event.emit(name, payload)).catch(() => {}); } catch (e) { /* dropped */ }
    }

    const accountId = () => String(attempt('account', () => ZOLT.mt.getAccountId()) || '') || null;

    function riskInfo() {
      const risk = later('risk');
      let info = null;
      if (risk && typeof risk.getOpenBlockInfo === 'function') info = attempt('risk', () => risk.getOpenBlockInfo());
      else if (risk && typeof risk.isOpenBlocked === 'function') info = { blocked: attempt('risk', () => risk.isOpenBlocked()) === true };
      return rules().riskOf(info);
    }

    // ---- the hold note over the main chart

    function syncHold() {
      const note = doc()?.getElementById('chartPopoutHold');
      if (!note) return;
      const activeId = attempt('active', () => ZOLT.chartWindows.getActiveWindowId());
      note.hidden = !(!tile().isTiled() && popped.has(activeId));
    }

    function rerender() {
      attempt('board', () => tile().refreshBoard());
      syncHold();
    }

    // ---- feeding a pop-out

    function sendSnapshot(id) {
      if (!popped.has(id)) return false;
      const row = tile().rowOf(id);
      if (!row) return false;
      emit(BUS.snapshot, rules().buildSnapshot(row, { risk: riskInfo(), accountId: accountId() }));
      return true;
    }

    function forwardTick(id, tick) {
      if (!popped.has(id) || !tick) return;
      emit(BUS.tick, { cellId: id, price: tick.price, bid: tick.bid || null, ask: tick.ask || null, time: tick.time });
    }

    // ---- opening

    async function applyIcon(label) {
      for (let i = 0; i <= ICON_RETRIES; i++) {
        try {
          await ZOLT.mt.invoke('apply_window_icon', { label });
          return true;
        } catch (e) {
          if (i === ICON_RETRIES) return false;
          await new Promise((r) => setTimeout(r, ICON_RETRY_MS));
        }
      }
      return false;
    }

    async function bounds(a) {
      try {
        const monitors = await a.window.monitors();
        const current = rules().monitorAt(monitors, global.screenX, global.screenY);
        return rules().popoutBounds(monitors, current, global.devicePixelRatio);
      } catch (e) {
        return rules().popoutBounds([], null, 1);
      }
    }

    async function popout(id) {
      const rowView = tile().popRow(id);
      // A refused pop-out leaves no row behind (outside tile mode nobody else would drop it).
      const refuse = (text) => {
        if (!popped.has(id)) attempt('release', () => tile().releaseRow(id));
        toast(text);
        return false;
      };
      if (!rowView || !rowView.symbol) return refuse(TEXT.none);
      const a = api();
      if (!a) return refuse(TEXT.browser);
      if (popped.size >= rules().MAX_POPOUTS && !popped.has(id)) return refuse(TEXT.full);
      bindBus();
      if (!popped.size) openedAccount = accountId() || '';
      const label = rules().labelFor(id);
      // Marked before anything awaits, so two quick clicks cannot pass the limit together.
      popped.add(id);
      await tile().loadPopRow(id);
      let exists = false;
      try { exists = (await a.window.exists(label)) === true; } catch (e) { exists = false; }
      if (exists) {
        applyIcon(label);
        try { await a.window.focus(label); } catch (e) { /* it is there all the same */ }
        sendSnapshot(id);
        rerender();
        return true;
      }
      const where = await bounds(a);
      try {
        await a.window.create(label, {
          url: rules().addressFor(id), title: `${rowView.symbol} ${rowView.timeframe}`,
          decorations: false, shadow: true, resizable: true, focus: true, minWidth: 480, minHeight: 320, ...where,
        });
      } catch (e) {
        popped.delete(id);
        attempt('release', () => tile().releaseRow(id));
        toast(TEXT.notOpened + (errorText(e) || TEXT.reopen));
        rerender();
        return false;
      }
      applyIcon(label);
      rerender();
      toast(rowView.symbol + TEXT.opened);
      return true;
    }

    function popoutActive() {
      const windows = attempt('windows', () => ZOLT.chartWindows.getWindows()) || [];
      const id = tile().activeTileId() || attempt('active', () => ZOLT.chartWindows.getActiveWindowId()) || windows[0]?.id || null;
      if (!id) { toast(TEXT.none); return Promise.resolve(false); }
      toast(TEXT.opening);
      return popout(id).catch((e) => { toast(TEXT.failed + errorText(e)); return false; });
    }

    // ---- closing

    function unmark(id) {
      if (!popped.delete(id)) return false;
      attempt('release', () => tile().releaseRow(id));
      return true;
    }

    // Closes one pop-out from this side: asks it to go and closes its native window.
    function closeOne(id) {
      const was = unmark(id);
      emit(BUS.close, { cellId: id });
      const a = api();
      if (a) {
        try { Promise.resolve(a.window.close(rules().labelFor(id))).catch(() => {}); } catch (e) { /* already gone */ }
      }
      return was;
    }

    function closeFor(id) {
      if (!popped.has(id)) return false;
      closeOne(id);
      rerender();
      return true;
    }

    function closeAll() {
      const ids = [...popped];
      for (const id of ids) closeOne(id);
      openedAccount = '';
      if (ids.length) rerender();
      return ids.length;
    }

    // ---- the bus

    const fromPopped = (p) => !!p && typeof p === 'object' && popped.has(String(p.cellId ?? ''));

    function onHello(p) {
      if (!fromPopped(p)) return;
      const id = String(p.cellId);
      const row = tile().rowOf(id);
      if (!row) return;
      if (row.candles.length && !row.demo) sendSnapshot(id);
      else tile().wantBars(id);
    }

    // The docked window comes back on its own pair: a symbol or timeframe changed in the pop-out
    // went to the window record only, while the main cell still holds the pair it showed before.
    // Tab, chart and ticket must agree, so its book when it holds exactly that pair, else a load.
    function showDocked(id) {
      const w = (attempt('windows', () => ZOLT.chartWindows.getWindows()) || []).find((x) => x && x.id === id);
      if (!w || !w.symbol) { attempt('reload', () => ZOLT.chart.reloadActive()); return; }
      if (attempt('book', () => ZOLT.chart.showCachedWindow(id)) === true) return;
      Promise.resolve(attempt('load', () => ZOLT.chart.loadChartData(w.symbol, w.timeframe, id))).catch(() => {});
    }

    function onDock(id) {
      unmark(id);
      attempt('marks', () => ZOLT.chart.reloadMarks());
      if (tile().isTiled()) { rerender(); return; }
      syncHold();
      attempt('board', () => tile().refreshBoard());
      if (attempt('active', () => ZOLT.chartWindows.getActiveWindowId()) === id) {
        showDocked(id);
      } else {
        attempt('resize', () => ZOLT.chart.scheduleResize());
      }
    }

    function onCmd(p) {
      if (!fromPopped(p)) return;
      const id = String(p.cellId);
      const action = String(p.action || '');
      if (action === 'timeframe' || action === 'symbol') {
        const ws = ZOLT.chartWorkspace;
        const symbol = ws.cleanSymbol(p.symbol) || '';
        const tfAsked = String(p.timeframe ?? '').trim().toUpperCase();
        const timeframe = ws.isTimeframe(tfAsked) ? tfAsked : '';
        if (!symbol && !timeframe) return;
        // The row first: the window list's change then finds it on the new pair already.
        tile().retargetRow(id, symbol, timeframe);
        attempt('patch', () => ZOLT.chartWindows.patchWindow(id, { symbol: symbol || undefined, timeframe: timeframe || undefined }));
      } else if (action === 'sync-book') {
        const positions = later('positions');
        if (positions && typeof positions.syncFromMt === 'function') {
          Promise.resolve(attempt('sync', () => positions.syncFromMt({ force: true }))).catch(() => {});
        }
      } else if (action === 'dock') {
        onDock(id);
      } else if (action === 'trade-entry') {
        global.dispatchEvent(new CustomEvent('zolt:trade-entry', { detail: rules().relayEntry(p.entry) }));
      }
    }

    function remember(id) {
      const key = typeof id === 'string' ? 's:' + id : 'j:' + JSON.stringify(id);
      if (rpcSeen.has(key)) return false;
      rpcSeen.add(key);
      if (rpcSeen.size > RPC_SEEN_MAX) rpcSeen.delete(rpcSeen.values().next().value);
      return true;
    }

    // The reply as JSON data: a result that cannot be sent becomes an error.
    function jsonResult(value) {
      try {
        const text = JSON.stringify(value === undefined ? null : value);
        return text === undefined ? null : JSON.parse(text);
      } catch (e) {
        return { error: errorText(e) };
      }
    }

    async function onRpc(p) {
      if (!fromPopped(p)) return;
      const positions = later('positions');
      const plan = rules().rpcPlan(p, positions);
      if (plan.kind === 'ignore' || !remember(p.id)) return;
      let result;
      if (plan.kind === 'risk') {
        result = { ...riskInfo(), accountId: accountId() };
      } else if (plan.kind === 'refuse') {
        result = plan.result;
      } else {
        try {
          result = jsonResult(await positions[plan.method](...plan.args));
        } catch (e) {
          result = { error: errorText(e) };
        }
      }
      emit(BUS.rpcResult, { id: p.id, result });
    }

    function onBye(p) {
      if (!p || typeof p !== 'object') return;
      if (unmark(String(p.cellId ?? ''))) rerender();
    }

    function bindBus() {
      if (busBound) return;
      const a = api();
      if (!a || typeof a.event.listen !== 'function') return;
      busBound = true;
      const on = (name, fn) => {
        try {
          Promise.resolve(a.event.listen(name, (e) => attempt(name, () => fn(e && e.payload)))).catch((err) => {
            console.warn('[chart-popout] listen failed', name, errorText(err));
          });
        } catch (err) {
          console.warn('[chart-popout] listen failed', name, errorText(err));
        }
      };
      on(BUS.hello, onHello);
      on(BUS.cmd, onCmd);
      on(BUS.rpc, (p) => { onRpc(p).catch((e) => console.warn('[chart-popout] rpc', errorText(e))); });
      on(BUS.bye, onBye);
    }

    // ---- the main window's own events

    function onWindows() {
      if (!popped.size) return;
      const ids = new Set((attempt('windows', () => ZOLT.chartWindows.getWindows()) || []).map((w) => w.id));
      let gone = false;
      for (const id of [...popped]) if (!ids.has(id)) { closeOne(id); gone = true; }
      attempt('sync', () => tile().syncPopped());
      if (gone) rerender();
      else syncHold();
    }

    function bindPage() {
      if (pageBound || isPopoutDocument()) return;
      pageBound = true;
      bindBus();
      global.addEventListener('zolt:positions-rendered', () => {
        if (!popped.size) return;
        const positions = later('positions');
        const list = positions && typeof positions.getAll === 'function' ? attempt('positions', () => positions.getAll()) : null;
        emit(BUS.book, { positions: jsonResult(Array.isArray(list) ? list : []) });
      });
      const risk = () => { if (popped.size) emit(BUS.risk, riskInfo()); };
      global.addEventListener('zolt:risk-engine-changed', risk);
      global.addEventListener('zolt:risk-triggered', risk);
      global.addEventListener('zolt:mt-logout', () => closeAll());
      global.addEventListener('zolt:mt-login', (e) => {
        const id = String(e?.detail?.account?.accountId || '');
        // Pop-outs trade under the account they were opened with: any other one closes them.
        if (popped.size && id !== openedAccount) closeAll();
      });
      global.addEventListener('zolt:chart-windows', onWindows);
    }

    ZOLT.whenParsed(bindPage);

    return Object.freeze({
      popout, popoutActive, closeAll, closeFor,
      isPoppedOut: (id) => popped.has(id),
      poppedIds: () => [...popped],
      sendSnapshot, forwardTick,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
