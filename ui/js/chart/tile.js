// ui/js/chart/tile.js: ZOLT.chartTile, tile mode: every open chart window at once as a small chart
// on a board over the chart cell, rows split by ZOLT.tileRows. Each tile keeps its own bars, loads
// them one tile after another, follows pushed quotes (and a 2 s batch quote when pushes are stale)
// on its newest bar only, and hands the focus back to the workspace when clicked. A window popped
// out into its own native window (ZOLT.chartPopout) keeps a row here too, in or out of tile mode:
// the row's bars and ticks are what its pop-out is sent.
(function (root) {
  'use strict';
  root.ZOLT.define('chartTile', ['chartWindows', 'chart', 'mt', 'pushHub', 'tileRows', 'chartPrice'], (ZOLT, global) => {
    const STYLE_KEY = 'zolt_chart_style';
    const STYLE_DEFAULTS = Object.freeze({
      bg: '#0b0e11', textColor: '#787b86', gridColor: '#1e222d', gridVisible: true, borderColor: '#2a2e39',
      up: '#26a69a', down: '#ef5350', wickUp: '#26a69a', wickDown: '#ef5350',
    });
    const MIN_MOUNT = 40;
    const SHOWN_BARS = 90;
    const RIGHT_GAP = 3;
    const RELOAD_GAP_MS = 5000;
    const BATCH_MS = 2000;
    const TEXT = Object.freeze({
      none: '还没有图表窗口',
      tiled: (n) => `已纵向排列 ${n} 个窗口`,
      single: '当前只有 1 个窗口，已铺满。底部标签再打开品种后，再点一次',
      failed: '排列失败：',
      empty: '没有可排列的图表',
      headTitle: '双击回到单图',
      maximise: '放大到主窗口',
      popout: '把这张图拉到另一屏幕',
      loading: '拉取中',
      demo: '演示',
      noBars: '无K线',
      badBars: 'K线解析失败',
    });

    const rules = () => ZOLT.tileRows;
    const later = (name) => ZOLT[name] || null;
    const attempt = (label, fn) => ZOLT.attempt('chart-tile', label, fn);
    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const errorText = (e) => (typeof e === 'string' ? e : (e && e.message) || String(e));
    const frame = (fn) => (typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(fn) : setTimeout(fn, 16));

    const rowsById = new Map();        // window id -> tile row
    let tiled = false;
    let tileActiveId = null;
    let boardKey = '';
    let chain = Promise.resolve();
    let batchTimer = null;
    let listening = false;
    let toolbarWatch = null;

    // ---- style

    function chartStyle() {
      const c = ZOLT.chart;
      if (c && typeof c.getChartStyle === 'function') {
        const s = attempt('style', () => c.getChartStyle());
        if (s && typeof s === 'object') return { ...STYLE_DEFAULTS, ...s };
      }
      try {
        const saved = JSON.parse(global.localStorage?.getItem(STYLE_KEY) || 'null');
        return saved && typeof saved === 'object' ? { ...STYLE_DEFAULTS, ...saved } : { ...STYLE_DEFAULTS };
      } catch (e) {
        return { ...STYLE_DEFAULTS };
      }
    }

    // The interface's date locale, never the process's: a plain "C" locale is no language tag.
    function dateLocale() {
      const i18n = ZOLT.i18n;
      return (i18n && typeof i18n.dateLocale === 'function' && attempt('locale', () => i18n.dateLocale())) || 'zh-CN';
    }

    // The cell's price format for the row's symbol and last close: the broker's digits when known.
    function priceFormatOf(row) {
      const last = row.candles.length ? row.candles[row.candles.length - 1].close : 0;
      return ZOLT.chartPrice.seriesFormat(row.symbol, last);
    }

    // ---- rows

    function rowFor(w) {
      let row = rowsById.get(w.id);
      if (!row) {
        row = { id: w.id, symbol: w.symbol, timeframe: w.timeframe, candles: [], volumes: [], bid: 0, ask: 0, demo: false,
          chart: null, candleSeries: null, volumeSeries: null, sent: null, mount: null, status: null, demoMark: null,
          observer: null, reloadAt: 0, loading: false };
        rowsById.set(w.id, row);
      } else if (row.symbol !== w.symbol || row.timeframe !== w.timeframe) {
        // Another pair: its bars and quote belong to the old one.
        Object.assign(row, { symbol: w.symbol, timeframe: w.timeframe, candles: [], volumes: [], bid: 0, ask: 0, demo: false });
      }
      row.key = rules().tileKey(row.symbol);
      if (!row.candles.length) adoptKnownBars(row);
      return row;
    }

    // A row without bars takes the cell's bars of exactly its pair, else its window's live book.
    function adoptKnownBars(row) {
      const c = ZOLT.chart;
      if (attempt('ready', () => c.candlesReadyFor(row.symbol, row.timeframe)) && c.getSource() === 'live') {
        // The chart's lists are shared and frozen; the tile's own grow and change with its ticks.
        row.candles = c.getCandles().slice();
        row.volumes = c.getVolumes().slice();
        return;
      }
      const book = attempt('book', () => c.getBook(row.id));
      if (book && book.source === 'live' && book.symbol === row.symbol && book.timeframe === row.timeframe && book.candles?.length) {
        row.candles = book.candles.slice();
        row.volumes = Array.isArray(book.volumes) ? book.volumes.slice() : [];
      }
    }

    function setStatus(row, text) {
      if (row.status) row.status.textContent = text || '';
    }

    function markDemo(row) {
      if (row.demoMark) row.demoMark.hidden = !row.demo;
      row.tile?.classList.toggle('is-demo', !!row.demo);
    }

    // ---- small charts

    function destroyChart(row) {
      if (row.observer) { try { row.observer.disconnect(); } catch (e) { /* gone */ } }
      row.observer = null;
      if (row.chart) { try { row.chart.remove(); } catch (e) { /* gone */ } }
      row.chart = null;
      row.candleSeries = null;
      row.volumeSeries = null;
    }

    function createTileChart(row, width, height) {
      const lib = global.LightweightCharts;
      if (!lib || typeof lib.createChart !== 'function' || !row.mount) return false;
      const s = chartStyle();
      const grid = s.gridVisible === false ? 'transparent' : s.gridColor;
      row.chart = lib.createChart(row.mount, {
        width, height,
        layout: { background: { type: 'solid', color: s.bg }, textColor: s.textColor, fontSize: 10, attributionLogo: false },
        grid: { vertLines: { color: grid }, horzLines: { color: grid } },
        rightPriceScale: { visible: true, minimumWidth: 56, borderColor: s.borderColor, scaleMargins: { top: 0.08, bottom: 0.18 } },
        timeScale: { borderColor: s.borderColor, timeVisible: true, secondsVisible: false },
        crosshair: { mode: 0 },
        localization: { locale: dateLocale() },
        handleScroll: true,
        handleScale: true,
      });
      row.candleSeries = row.chart.addCandlestickSeries({
        upColor: s.up, downColor: s.down, borderUpColor: s.wickUp, borderDownColor: s.wickDown,
        wickUpColor: s.wickUp, wickDownColor: s.wickDown,
      });
      row.volumeSeries = row.chart.addHistogramSeries({ priceFormat: { type: 'volume' }, priceScaleId: '', lastValueVisible: false, priceLineVisible: false });
      row.volumeSeries.priceScale().applyOptions({ scaleMargins: { top: 0.82, bottom: 0 } });
      return true;
    }

    // Waits until the mount measures at least 40 x 40, then creates the chart and follows the size.
    function mountRow(row) {
      const mount = row.mount;
      if (!mount || typeof global.ResizeObserver !== 'function') return;
      row.observer = new global.ResizeObserver(() => {
        const w = Math.floor(mount.clientWidth);
        const h = Math.floor(mount.clientHeight);
        if (w < MIN_MOUNT || h < MIN_MOUNT) return;
        if (!row.chart) {
          if (!createTileChart(row, w, h)) return;
          paint(row);
          if (!row.candles.length) queueLoad(row);
        } else {
          attempt('tile size', () => row.chart.applyOptions({ width: w, height: h }));
        }
      });
      row.observer.observe(mount);
    }

    function paint(row) {
      if (!row.candleSeries) return;
      const clean = rules().dropWildBars(row.candles, row.volumes);
      row.candles = clean.candles;
      row.volumes = clean.volumes;
      attempt('price format', () => row.candleSeries.applyOptions({ priceFormat: priceFormatOf(row) }));
      try {
        row.candleSeries.setData(row.candles);
        row.volumeSeries.setData(row.volumes);
        noteSent(row);
        const n = row.candles.length;
        if (n) row.chart.timeScale().setVisibleLogicalRange({ from: Math.max(0, n - SHOWN_BARS), to: n - 1 + RIGHT_GAP });
      } catch (e) {
        console.warn('[chart-tile] paint failed', row.symbol, errorText(e));
      }
      setStatus(row, '');
      markDemo(row);
    }

    // ---- ticks into the small charts, once a frame

    // A tick changes only the row's bars; its chart is handed them in the next frame, all ticks of
    // a frame at once, and not at all when its newest bar is the one it already shows.
    const flushing = new Set();
    let flushQueued = false;

    function noteSent(row) {
      const last = row.candles.length ? row.candles[row.candles.length - 1] : null;
      row.sent = last ? { time: last.time, open: last.open, high: last.high, low: last.low, close: last.close } : null;
    }

    function flushRow(row) {
      if (!row.candleSeries) return;
      const c = row.candles;
      const due = rules().barsSince(c, row.sent);
      if (due.kind === 'all') { paint(row); return; }
      if (due.kind !== 'from') return;
      const i = due.index;
      try {
        for (let k = i; k < c.length; k += 1) {
          row.candleSeries.update(c[k]);
          const v = row.volumes[k];
          if (k > i && v && v.time === c[k].time) row.volumeSeries.update(v);
        }
        noteSent(row);
      } catch (e) {
        paint(row);
      }
    }

    function flushRows() {
      flushQueued = false;
      const rows = [...flushing];
      flushing.clear();
      for (const row of rows) if (rowsById.get(row.id) === row) flushRow(row);
    }

    function queueFlush(row) {
      flushing.add(row);
      if (flushQueued) return;
      flushQueued = true;
      frame(flushRows);
    }

    // ---- loading, one tile after another

    function paintDemo(row) {
      const demo = rules().demoBars(row.symbol, Math.floor(Date.now() / 1000));
      row.candles = demo.candles;
      row.volumes = demo.volumes;
      row.demo = true;
      paint(row);
    }

    async function loadRow(row) {
      const mt = ZOLT.mt;
      if (!rowsById.has(row.id)) return;
      if (!mt.isConnected()) { paintDemo(row); return; }
      const { symbol, timeframe } = row;
      setStatus(row, TEXT.loading);
      row.loading = true;
      try {
        const reply = await mt.getRateOne(symbol, timeframe, rules().loadCount(timeframe));
        const data = reply && reply.data && typeof reply.data === 'object' ? reply.data : {};
        if (!Array.isArray(data.closes) || !data.closes.length) throw new Error(String(data.error || reply?.error || TEXT.noBars));
        const mapped = mt.ratesToCandles(data, timeframe);
        if (!mapped || !mapped.candles || !mapped.candles.length) throw new Error(TEXT.badBars);
        if (row.symbol !== symbol || row.timeframe !== timeframe) return;   // the row moved on meanwhile
        row.candles = mapped.candles;
        row.volumes = mapped.volumes;
        row.resolved = mapped.resolved || symbol;
        row.demo = false;
        paint(row);
        if (isPoppedOut(row.id)) attempt('snapshot', () => ZOLT.chartPopout.sendSnapshot(row.id));
      } catch (e) {
        if (!row.candles.length) paintDemo(row);
        setStatus(row, '');
        console.warn('[chart-tile] load failed', symbol, timeframe, errorText(e));
      } finally {
        row.loading = false;
      }
    }

    function queueLoad(row) {
      chain = chain.then(() => loadRow(row)).catch(() => { /* the chain goes on */ });
      return chain;
    }

    function reloadThrottled(row) {
      const now = Date.now();
      if (row.loading || now - row.reloadAt < RELOAD_GAP_MS) return;
      row.reloadAt = now;
      queueLoad(row);
    }

    // ---- ticks

    function applyTick(row, q) {
      const price = q.mid > 0 ? q.mid : q.bid > 0 && q.ask > 0 ? (q.bid + q.ask) / 2 : 0;
      if (!(price > 0)) return;
      const last = row.candles.length ? row.candles[row.candles.length - 1] : null;
      const ref = last ? last.close : price;
      if (rules().priceSane(q.bid, ref)) row.bid = q.bid;
      if (rules().priceSane(q.ask, ref)) row.ask = q.ask;
      // Made-up bars never take a real price: they are replaced by a load instead.
      if (!last || row.demo) { if (row.demo && ZOLT.mt.isConnected()) reloadThrottled(row); return; }
      const mt = ZOLT.mt;
      const sec = rules().tickSeconds(q.ts, Date.now());
      let barTime = Number(attempt('bar time', () => mt.barOpenTime(sec, row.timeframe)));
      if (!(barTime > 0)) barTime = last.time;
      const step = (Number(attempt('minutes', () => mt.timeframeMinutes(row.timeframe))) || 15) * 60;
      const effect = rules().tickEffect(row.candles, price, barTime, step);
      if (effect.kind === 'reload') { reloadThrottled(row); return; }
      if (effect.kind === 'append') {
        row.candles.push(effect.bar);
        row.volumes.push(effect.volume);
      } else if (effect.kind === 'update') {
        row.candles[row.candles.length - 1] = effect.bar;
      } else {
        return;
      }
      if (isPoppedOut(row.id)) attempt('forward', () => ZOLT.chartPopout.forwardTick(row.id, { price, bid: row.bid, ask: row.ask, time: sec }));
      if (row.candleSeries) queueFlush(row);
    }

    const quoteOf = (d) => ({
      symbol: String(d?.symbol ?? d?.Symbol ?? ''), resolved: String(d?.resolved ?? ''),
      bid: Number(d?.bid) || 0, ask: Number(d?.ask) || 0, mid: Number(d?.mid) || 0, ts: d?.ts,
    });

    function onQuote(d) {
      if (!rowsById.size) return;
      const q = quoteOf(d);
      const a = rules().tileKey(q.symbol);
      const b = q.resolved ? rules().tileKey(q.resolved) : '';
      for (const row of rowsById.values()) {
        if (row.key && (row.key === a || row.key === b)) applyTick(row, q);
      }
    }

    function batchQuotes() {
      const mt = ZOLT.mt;
      if (!rowsById.size || !mt.isConnected() || mt.isBridgeHeavy() || mt.isLoginInFlight()) return;
      const names = [...new Set([...rowsById.values()].map((r) => r.symbol))].filter((s) => !ZOLT.pushHub.isFresh(s));
      if (!names.length) return;
      mt.getSymbolQuotes(names).then((reply) => {
        const quotes = Array.isArray(reply?.data?.quotes) ? reply.data.quotes : [];
        for (const q of quotes) onQuote(q);
      }, () => { /* the next round asks again */ });
    }

    // ---- the board

    function isPoppedOut(id) {
      const p = later('chartPopout');
      return !!(p && typeof p.isPoppedOut === 'function' && p.isPoppedOut(id));
    }
    const openWindows = () => ZOLT.chartWindows.getWindows().filter((w) => !isPoppedOut(w.id));

    function focusRow(id) {
      tileActiveId = id;
      const board = byId('chartTileBoard');
      if (board) {
        for (const el of board.querySelectorAll('.chart-tile')) el.classList.toggle('is-active', el.getAttribute('data-window-id') === id);
      }
    }

    function headerClicked(row) {
      focusRow(row.id);
      const last = row.candles.length ? row.candles[row.candles.length - 1].close : 0;
      attempt('focus', () => ZOLT.chartWindows.focusWindow(row.id, { price: last, bid: row.bid, ask: row.ask }));
    }

    function tileOf(d, row) {
      const tile = d.createElement('div');
      tile.className = 'chart-tile' + (row.id === tileActiveId ? ' is-active' : '');
      tile.setAttribute('data-window-id', row.id);
      const head = d.createElement('div');
      head.className = 'chart-tile-head';
      head.title = TEXT.headTitle;
      const sym = d.createElement('span');
      sym.className = 'chart-tile-sym';
      sym.textContent = row.symbol;
      const tf = d.createElement('span');
      tf.className = 'chart-tile-tf';
      tf.textContent = row.timeframe;
      const demo = d.createElement('span');
      demo.className = 'chart-tile-demo';
      demo.textContent = TEXT.demo;
      demo.hidden = !row.demo;
      const status = d.createElement('span');
      status.className = 'chart-tile-status';
      const button = (kind, label, mark) => {
        const b = d.createElement('button');
        b.type = 'button';
        b.className = `chart-tile-btn chart-tile-${kind}`;
        b.title = label;
        b.setAttribute('aria-label', label);
        b.textContent = mark;
        return b;
      };
      const max = button('max', TEXT.maximise, '⤢');
      const pop = button('pop', TEXT.popout, '⧉');
      head.append(sym, tf, demo, status, max, pop);
      const mount = d.createElement('div');
      mount.className = 'chart-tile-mount';
      tile.append(head, mount);
      head.addEventListener('click', (ev) => {
        if (ev.target.closest('.chart-tile-btn')) return;
        headerClicked(row);
      });
      head.addEventListener('dblclick', (ev) => { if (!ev.target.closest('.chart-tile-btn')) exitTile(row.id); });
      max.addEventListener('click', () => exitTile(row.id));
      pop.addEventListener('click', () => popout(row.id));
      Object.assign(row, { tile, mount, status, demoMark: demo });
      return tile;
    }

    function clearBoard(keepRows) {
      for (const row of rowsById.values()) destroyChart(row);
      // A popped-out window's row lives on without a tile: it feeds the pop-out.
      if (!keepRows) for (const id of [...rowsById.keys()]) if (!isPoppedOut(id)) rowsById.delete(id);
      for (const row of rowsById.values()) Object.assign(row, { tile: null, mount: null, status: null, demoMark: null });
      const board = byId('chartTileBoard');
      if (board) board.textContent = '';
      boardKey = '';
    }

    // The board lives inside the chart container, over the cell's own chart and under its
    // toolbar, quote board and floats. It starts below the toolbar, so that no header of the first
    // row lies under it; the toolbar wraps onto more lines in a narrow window, so its height is
    // followed while tiled.
    const BOARD_GAP = 4;

    function toolbarBottom(home) {
      const bar = home.querySelector('.chart-toolbar');
      if (!bar || !bar.offsetHeight) return 0;
      if (bar.offsetParent === home) return bar.offsetTop + bar.offsetHeight;
      const r = bar.getBoundingClientRect();
      return Math.max(0, r.bottom - home.getBoundingClientRect().top);
    }

    function placeBoard() {
      const board = byId('chartTileBoard');
      const home = board && board.parentElement;
      if (!home) return;
      const top = Math.ceil(toolbarBottom(home));
      board.style.setProperty('--chart-tile-top', (top > 0 ? top + BOARD_GAP : 0) + 'px');
    }

    function watchToolbar(on) {
      if (toolbarWatch) { try { toolbarWatch.disconnect(); } catch (e) { /* gone */ } }
      toolbarWatch = null;
      const bar = on ? doc()?.querySelector('#chartContainer .chart-toolbar') : null;
      if (bar && typeof global.ResizeObserver === 'function') {
        toolbarWatch = new global.ResizeObserver(() => attempt('place board', placeBoard));
        toolbarWatch.observe(bar);
      }
    }

    function boardElement() {
      const d = doc();
      let board = byId('chartTileBoard');
      const home = byId('chartContainer') || byId('chartStage');
      if (!board && d && home) {
        board = d.createElement('div');
        board.id = 'chartTileBoard';
        board.className = 'chart-tile-board';
      }
      if (board && home && board.parentElement !== home) home.insertBefore(board, home.firstChild);
      return board;
    }

    function renderBoard() {
      const d = doc();
      const board = boardElement();
      if (!d || !board) return 0;
      const open = openWindows();
      const key = open.map((w) => `${w.id}|${w.symbol}|${w.timeframe}`).join(',');
      const activeId = ZOLT.chartWindows.getActiveWindowId();
      if (!open.some((w) => w.id === tileActiveId)) tileActiveId = open.some((w) => w.id === activeId) ? activeId : open[0]?.id || null;
      if (key === boardKey && board.firstElementChild) { focusRow(tileActiveId); return open.length; }
      clearBoard(true);
      for (const id of [...rowsById.keys()]) if (!open.some((w) => w.id === id) && !isPoppedOut(id)) rowsById.delete(id);
      boardKey = key;
      if (!open.length) {
        const empty = d.createElement('div');
        empty.className = 'chart-tile-empty';
        empty.textContent = TEXT.empty;
        board.append(empty);
        return 0;
      }
      const rows = open.map((w) => rowFor(w));
      let at = 0;
      for (const count of rules().rowSplit(rows.length)) {
        const line = d.createElement('div');
        line.className = 'chart-tile-row';
        for (const row of rows.slice(at, at + count)) line.append(tileOf(d, row));
        at += count;
        board.append(line);
      }
      for (const row of rows) mountRow(row);
      attempt('pushes', () => ZOLT.pushHub.subscribe([...new Set(rows.map((r) => r.symbol))]));
      if (tileActiveId && tileActiveId !== activeId) attempt('focus', () => ZOLT.chartWindows.focusWindow(tileActiveId, null));
      return open.length;
    }

    function setTiledState(on) {
      tiled = on;
      byId('chartContainer')?.classList.toggle('is-tiled', on);
      byId('chartArea')?.classList.toggle('is-tiled', on);
      const board = on ? boardElement() : byId('chartTileBoard');
      if (board) board.hidden = !on;
      // The cell's chart under the board is not seen: it waits, parked, until the tiles close.
      attempt('park', () => ZOLT.chart.park(on));
      if (on) attempt('place board', placeBoard);
      watchToolbar(on);
      const btn = byId('chartNavTile');
      if (btn) { btn.classList.toggle('active', on); btn.setAttribute('aria-pressed', on ? 'true' : 'false'); }
    }

    function toast(text) { attempt('toast', () => ZOLT.chart.showToast(text)); }

    function tile() {
      try {
        if (!ZOLT.chartWindows.getWindows().length) { toast(TEXT.none); return false; }
        listen();
        setTiledState(true);
        const n = renderBoard();
        toast(n > 1 ? TEXT.tiled(n) : TEXT.single);
        followQuotes();
        return true;
      } catch (e) {
        toast(TEXT.failed + errorText(e));
        return false;
      }
    }

    function exitTile(id) {
      if (!tiled) return;
      clearBoard(false);
      setTiledState(false);
      followQuotes();
      // The cell shows the chosen window's pair, also when a tile click already made it active
      // without loading it.
      const target = id || ZOLT.chartWindows.getActiveWindowId();
      if (target) attempt('switch', () => ZOLT.chartWindows.switchWindow(target));
      attempt('resize', () => ZOLT.chart.scheduleResize());
    }

    function activeRow() {
      return rowsById.get(tileActiveId) || null;
    }

    function zoomActive(factor) {
      const row = activeRow();
      if (!row || !row.chart) return false;
      const ts = row.chart.timeScale();
      const now = Number(ts.options().barSpacing) || 6;
      const next = Math.min(32, Math.max(1.5, now * (Number(factor) || 1)));
      ts.applyOptions({ barSpacing: next });
      return true;
    }

    function scrollActive() {
      const row = activeRow();
      if (!row || !row.chart) return false;
      row.chart.timeScale().scrollToRealTime();
      return true;
    }

    function popout(id) {
      const host = later('chartPopout');
      if (host && typeof host.popout === 'function') return host.popout(id);
      return false;
    }

    // Quotes are followed while tiles are shown or a pop-out is fed.
    const following = () => tiled || [...rowsById.keys()].some(isPoppedOut);
    function followQuotes() {
      const on = following();
      if (on && !batchTimer) batchTimer = setInterval(batchQuotes, BATCH_MS);
      if (!on && batchTimer) { clearInterval(batchTimer); batchTimer = null; }
    }

    function listen() {
      if (listening) return;
      listening = true;
      global.addEventListener('zolt:push-quote', (ev) => { if (following()) onQuote(ev.detail); });
      global.addEventListener('zolt:chart-windows', () => { if (tiled) attempt('board', renderBoard); });
      global.addEventListener('zolt:locale-change', () => {
        const locale = dateLocale();
        for (const row of rowsById.values()) if (row.chart) attempt('locale', () => row.chart.applyOptions({ localization: { locale } }));
      });
    }

    // ---- rows of popped-out windows (ZOLT.chartPopout)

    function windowRecord(id) {
      const w = ZOLT.chartWindows.getWindows().find((x) => x.id === id);
      if (w) return w;
      // A window the list does not know: the pair the cell shows.
      const c = ZOLT.chart;
      return { id, symbol: String(attempt('symbol', () => c.getSymbol()) || ''), timeframe: String(attempt('timeframe', () => c.getTimeframe()) || '') };
    }

    // The row's quote, else the last pushed one of its symbol while fresh and sane against its bars:
    // a row that just changed its pair (or adopted bars) has none of its own until the next tick.
    function quoteOfRow(row) {
      if (row.bid > 0 && row.ask > 0) return { bid: row.bid, ask: row.ask };
      const hub = ZOLT.pushHub;
      if (!attempt('fresh', () => hub.isFresh(row.symbol))) return { bid: row.bid, ask: row.ask };
      const q = attempt('last quote', () => hub.lastQuote(row.symbol)) || {};
      const ref = row.candles.length ? row.candles[row.candles.length - 1].close : 0;
      const bid = Number(q.bid), ask = Number(q.ask);
      return rules().priceSane(bid, ref) && rules().priceSane(ask, ref) ? { bid, ask } : { bid: row.bid, ask: row.ask };
    }

    const rowView = (row) => (row ? {
      id: row.id, symbol: row.symbol, timeframe: row.timeframe, candles: row.candles.slice(), volumes: row.volumes.slice(),
      ...quoteOfRow(row), demo: !!row.demo, loading: !!row.loading,
    } : null);

    // The row of a window about to be popped out (made when missing), with its pushes followed.
    function popRow(id) {
      listen();
      const row = rowsById.get(id) || rowFor(windowRecord(id));
      if (!row.symbol) return null;
      attempt('pushes', () => ZOLT.pushHub.subscribe([row.symbol]));
      return rowView(row);
    }

    // Loads a popped-out row now (in the chain) when it has no real bars; resolves with its view.
    async function loadPopRow(id) {
      const row = rowsById.get(id);
      if (!row) return null;
      if (!row.candles.length || row.demo) await queueLoad(row);
      return rowView(rowsById.get(id) || null);
    }

    // A pop-out asked for another pair: the row follows and reloads; the load sends the snapshot.
    function retargetRow(id, symbol, timeframe) {
      const row = rowsById.get(id);
      if (!row) return false;
      rowFor({ id, symbol: symbol || row.symbol, timeframe: timeframe || row.timeframe });
      attempt('pushes', () => ZOLT.pushHub.subscribe([row.symbol]));
      queueLoad(row);
      return true;
    }

    // A hello without real bars yet: one load at most every 5 s (the load answers with the snapshot).
    function wantBars(id) {
      const row = rowsById.get(id);
      if (row && (!row.candles.length || row.demo)) reloadThrottled(row);
    }

    // The window list changed: popped rows whose window now shows another pair follow it.
    function syncPopped() {
      for (const w of ZOLT.chartWindows.getWindows()) {
        const row = rowsById.get(w.id);
        if (!row || !isPoppedOut(w.id) || (row.symbol === w.symbol && row.timeframe === w.timeframe)) continue;
        rowFor(w);
        attempt('pushes', () => ZOLT.pushHub.subscribe([row.symbol]));
        queueLoad(row);
      }
    }

    // A window back from its pop-out: outside tile mode its row goes; in tile mode the board takes it.
    function releaseRow(id) {
      if (!tiled) {
        const row = rowsById.get(id);
        if (row) destroyChart(row);
        rowsById.delete(id);
      }
      refreshBoard();
    }

    function refreshBoard() {
      if (tiled) attempt('board', renderBoard);
      followQuotes();
    }

    return Object.freeze({
      tile, isTiled: () => tiled, exitTile, zoomActive, scrollActive,
      popout, popoutActive: () => {
        const host = later('chartPopout');
        return host && typeof host.popoutActive === 'function' ? host.popoutActive() : false;
      },
      activeTileId: () => (tiled ? tileActiveId : null),
      rowOf: (id) => rowView(rowsById.get(id) || null),
      popRow, loadPopRow, retargetRow, wantBars, syncPopped, releaseRow, refreshBoard,
      // For the benchmark and the browser tests: the rows' bars as they stand, how many the series
      // holds and its price format.
      rowBars: (id) => {
        const r = rowsById.get(id);
        if (!r) return null;
        const format = r.candleSeries ? attempt('format', () => r.candleSeries.options().priceFormat) : null;
        return { candles: r.candles.slice(), demo: r.demo, charted: !!r.chart, shown: r.candleSeries ? r.candleSeries.data().length : 0,
          priceFormat: format ? { precision: format.precision, minMove: format.minMove } : null };
      },
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
