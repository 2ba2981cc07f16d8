// ui/js/chart/chart-cell.js: ZOLT.chart, the one price chart of the chart view. It loads a
// symbol's history through the bridge client with retries and an acceptance threshold, falls back
// to demo bars (marked as such), pages older history in as the user drags left, keeps every chart
// window's last bars for instant switching and offers the geometry and style helpers other chart
// layers use. The rules are ZOLT.chartHistory's; the library chart and its series are
// ZOLT.chartSeries'; the live price path is ZOLT.chartLive's; the window list is ZOLT.chartWindows'.
(function (root) {
  'use strict';
  root.ZOLT.define('chart', [
    'mt', 'priceSpec', 'chartHistory', 'chartDemoBars', 'chartPrice', 'chartSeries', 'chartLive', 'chartWindows', 'activity', 'i18n',
    'firstPaint',
  ], (ZOLT, global) => {
    const LOAD_TIMEOUT_MS = 28000;
    const ATTEMPTS = 5;
    const RETRY_STEP_MS = 600;
    const PAGE_RETRY_MS = 1800;
    const DEMO_COUNT = 120;
    const WARM_AFTER_LOAD_MS = 1200;
    const WARM_AFTER_SHOW_MS = 4500;
    const RELOAD_MERGE_MS = 60;
    const TOAST_MS = 3400;
    const COOLING = 'bars-cooling';
    const TEXT = Object.freeze({
      loading: (s, tf) => `拉取 ${s} ${tf}…`,
      timeout: (label, sec) => `${label}超时（${sec}s）`,
      loadLabel: (s, tf) => `拉取 ${s} ${tf}`,
      pageLabel: (s, tf) => `分页拉取 ${s} ${tf}`,
      failed: 'K 线请求失败',
      empty: 'K 线为空，请检查品种名或后缀',
      partialWarn: (got, count) => `K线不完整：${got}/${count} 根，重试…`,
      partial: (got, min) => `K 线仅 ${got} 根（期望 ≥${min}），等待服务器历史就绪`,
      loaded: (got, count) => `K线加载完成：${got}/${count} 根`,
      retry: (s, tf, n) => `重试 ${s} ${tf}（${n}/${ATTEMPTS}）…`,
      acceptPartial: (got, count) => `K线重试后仍不完整：接受 ${got}/${count} 根（服务器历史有限）`,
      parseFailed: 'K 线解析失败',
      spacing: (tf, min) => `警告: ${tf} 数据间距≈${min}分钟，请重启更新后的 Bridge`,
      resolved: (name, n) => `品种解析: ${name} · ${n} 根`,
      shown: (n, tf) => `已加载 ${n} 根 ${tf}`,
      demo: '行情失败（演示波形）: ',
      drawFailed: '图表渲染异常: ',
      cap: (max) => `已到加载上限（${max / 10000} 万根）`,
      paged: (added, total) => `历史分页：+${added} 根（共 ${total}）`,
      pageFailed: '历史分页失败：',
      noLibrary: '图表库未就绪，正在重试…',
      noChart: '无法创建图表，请 Ctrl+F5 刷新',
    });

    const H = () => ZOLT.chartHistory;
    // The live path works on this cell's state; it is handed over on first use.
    let liveAttached = false;
    const live = () => {
      if (!liveAttached) { ZOLT.chartLive.attach(liveHooks); liveAttached = true; }
      return ZOLT.chartLive;
    };
    // The library chart and its series work on this cell's state too, handed over the same way.
    let seriesAttached = false;
    const series = () => {
      if (!seriesAttached) { ZOLT.chartSeries.attach(seriesHooks); seriesAttached = true; }
      return ZOLT.chartSeries;
    };
    const seriesStep = (name) => (...args) => series()[name](...args);
    const libraryReady = seriesStep('libraryReady'), dateLocale = seriesStep('dateLocale');
    const createChart = seriesStep('createChart'), removeChart = seriesStep('removeChart'), ensureChart = seriesStep('ensureChart');
    const resize = seriesStep('resize'), scheduleResize = seriesStep('scheduleResize');
    const getPlotInsets = seriesStep('getPlotInsets'), getMoveLimits = seriesStep('getMoveLimits'), clampPointToPlot = seriesStep('clampPointToPlot');
    const getChartStyle = seriesStep('getChartStyle'), volumeColor = seriesStep('volumeColor'), paintVolumeColors = seriesStep('paintVolumeColors');
    const applyChartStyle = seriesStep('applyChartStyle'), resetChartStyle = seriesStep('resetChartStyle');
    const setPriceFormat = seriesStep('setPriceFormat'), setSeries = seriesStep('setSeries'), showNewest = seriesStep('showNewest');
    const redrawSkin = seriesStep('redrawSkin'), afterBarsChanged = seriesStep('afterBarsChanged');
    const later = (name) => ZOLT[name] || null;
    const attempt = (label, fn) => ZOLT.attempt('chart', label, fn);
    const dispatch = (name, detail) => global.dispatchEvent(new CustomEvent(name, { detail }));
    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const upper = (v) => String(v ?? '').trim().toUpperCase();
    const errorText = (e) => (typeof e === 'string' ? e : (e && e.message) || String(e));
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    // A pop-out window's host object is set before this script runs (see ZOLT.popoutHost).
    const popoutHost = () => global.__ZOLT_POPOUT__ || null;
    const isPopout = () => !!doc()?.body?.classList?.contains('zolt-popout') || !!popoutHost();
    const frame = (fn) => (typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(fn) : setTimeout(fn, 16));

    const state = {
      chart: null, candleSeries: null, volumeSeries: null, observer: null,
      currentSymbol: 'XAUUSD', currentTimeframe: 'M5',
      lastLoadedSymbol: '', lastLoadedTf: '',
      lastCandles: [], lastVolumes: [],
      // Bumped wherever a bar is written in place (the forming bar, a new bar, repainted volumes).
      barsRev: 0,
      // Under the tile board (ZOLT.chartSeries.park): bars changed meanwhile reach the library once
      // it is unparked, as does a wanted scroll to the newest bars.
      parked: false, parkedBars: false, parkedNewest: false,
      liveResolvedSymbol: '',
      chartSource: 'mock',
      guestMode: true,
      chartLoadSeq: 0, activeChartEpoch: 0, chartLoadBusy: 0,
      historyPaging: { inflight: false, exhausted: false, markFrom: null, retryAt: 0 },
      currentLastPrice: 0, currentBid: 0, currentAsk: 0, quoteSynthetic: true,
      warned: { demoToast: false, spacing: false, resyncSpacing: false },
    };
    const books = new Map();
    let copies = null;
    const barCopies = () => copies || (copies = { candles: H().barSnapshots(), volumes: H().barSnapshots() });

    function log(text, warn, tag = 'chart') {
      const sink = later('indLog');
      if (sink && typeof sink[warn ? 'warn' : 'log'] === 'function') attempt('log', () => sink[warn ? 'warn' : 'log'](tag, text));
      else global.console?.[warn ? 'warn' : 'info']?.(`[${tag}] ${text}`);
    }

    // ---- badges, toast, demo marking

    function showBadge(text) {
      const el = byId('chartLoadBadge');
      if (!el) return;
      el.textContent = text;
      el.hidden = false;
    }
    function hideBadge() { const el = byId('chartLoadBadge'); if (el) el.hidden = true; }

    // The tag rides in an attribute (drawn by the style sheet), so the toast's text stays the text.
    let toastTimer = null;
    function showToast(text) {
      const el = byId('chartToast');
      if (!el) { log(String(text)); return; }
      el.textContent = String(text ?? '');
      const tags = later('chartToastTags');
      el.dataset.tag = tags ? tags.tagOf(el.textContent) : 'SYS';
      el.hidden = false;
      if (toastTimer) clearTimeout(toastTimer);
      toastTimer = setTimeout(() => { el.hidden = true; }, TOAST_MS);
    }

    // Demo bars are always visibly marked: the badge and the area's class follow the bars drawn.
    function markDemo(on) {
      byId('chartArea')?.classList.toggle('is-demo', !!on);
      const el = byId('chartDemoBadge');
      if (el) el.hidden = !on;
      // Nor does the price axis label a demo close as the last price.
      if (state.candleSeries) attempt('last value', () => state.candleSeries.applyOptions({ lastValueVisible: !on, priceLineVisible: !on }));
    }

    // ---- drawing

    // Draws bars of the pair as the current picture. False when the load is no longer current.
    function drawBars(seq, bars, source, windowId) {
      if (seq !== state.chartLoadSeq) return false;
      state.activeChartEpoch = seq;
      const ordered = H().orderBars(bars.candles, bars.volumes);
      state.chartSource = source;
      try {
        ensureChart();
        if (state.currentSymbol !== state.lastLoadedSymbol && state.chart) {
          attempt('auto scale', () => state.chart.priceScale('right').applyOptions({ autoScale: true }));
        }
        setSeries(ordered.candles, ordered.volumes);
        setPriceFormat();
        redrawSkin();
        showNewest();
      } catch (e) {
        showToast(TEXT.drawFailed + errorText(e));
      }
      markDemo(source !== 'live');
      state.lastLoadedSymbol = state.currentSymbol;
      state.lastLoadedTf = state.currentTimeframe;
      if (source === 'live') storeBookOf(windowId);
      return true;
    }

    function headline() {
      const c = state.lastCandles;
      const n = c.length;
      if (state.chartSource !== 'live') state.currentLastPrice = 0;
      else if (n) state.currentLastPrice = c[n - 1].close;
      live().updateHeadline(state.liveResolvedSymbol || state.currentSymbol, state.currentLastPrice, n > 1 ? c[n - 2].close : 0);
    }

    function liveExtras() {
      attempt('quote', () => live().pollLiveQuote());
      live().startResyncTimer();
      attempt('pushes', () => live().subscribeQuotePush());
    }

    function drawDemo(seq) {
      const demo = ZOLT.chartDemoBars.generateMockCandles(state.currentSymbol, state.currentTimeframe, DEMO_COUNT);
      state.liveResolvedSymbol = '';
      if (!drawBars(seq, demo, 'mock', null)) return false;
      headline();
      return true;
    }

    // ---- window books

    const activeWindowId = () => attempt('active window', () => ZOLT.chartWindows.getActiveWindowId()) || null;
    const windowOf = (id) => (attempt('windows', () => ZOLT.chartWindows.getWindows()) || []).find((w) => w && w.id === id) || null;

    function visibleRange() {
      const r = state.chart ? attempt('range', () => state.chart.timeScale().getVisibleLogicalRange()) : null;
      return r && Number.isFinite(r.from) && Number.isFinite(r.to) ? { from: r.from, to: r.to } : null;
    }

    // Stored only while the window still shows the same pair; an absent resolved name or range
    // keeps the previous one.
    function storeBook(id, book) {
      if (!id || !book || !Array.isArray(book.candles) || !book.candles.length) return false;
      const w = windowOf(id);
      if (!w || upper(w.symbol) !== upper(book.symbol) || upper(w.timeframe) !== upper(book.timeframe)) return false;
      const prev = books.get(id);
      const same = prev && prev.symbol === w.symbol && prev.timeframe === w.timeframe;
      const range = book.range || book.visibleRange || (same ? prev.range : null) || null;
      const ordered = H().orderBars(book.candles, book.volumes);
      books.set(id, {
        symbol: w.symbol, timeframe: w.timeframe, source: book.source === 'live' ? 'live' : 'mock',
        resolved: book.resolved || (same ? prev.resolved : '') || '',
        candles: ordered.candles, volumes: ordered.volumes, range, visibleRange: range,
        exhausted: !!book.exhausted, at: Date.now(),
      });
      return true;
    }

    function storeBookOf(id) {
      if (!id || !state.lastCandles.length) return false;
      return storeBook(id, {
        symbol: state.currentSymbol, timeframe: state.currentTimeframe, source: state.chartSource,
        // storeBook keeps its own copies
        resolved: state.liveResolvedSymbol, candles: state.lastCandles, volumes: state.lastVolumes,
        range: visibleRange(), exhausted: state.historyPaging.exhausted,
      });
    }

    function storeActiveBook() {
      if (state.chartSource !== 'live' || state.activeChartEpoch !== state.chartLoadSeq) return false;
      return storeBookOf(activeWindowId());
    }

    function getBook(id) {
      const b = books.get(id);
      return b ? { ...b, candles: b.candles.slice(), volumes: b.volumes.slice() } : null;
    }
    const dropBook = (id) => books.delete(id);
    const dropAllBooks = () => books.clear();

    const forgetQuote = () => {
      state.currentLastPrice = 0; state.currentBid = 0; state.currentAsk = 0; state.quoteSynthetic = true;
    };
    // Another pair's price must not be read as this one's while its first quote is on the way (a
    // ticket or a plan would price an order of this pair at it).
    const forgetQuoteUnlessSamePair = (symbol) => {
      if (upper(symbol) !== upper(state.currentSymbol)) forgetQuote();
    };

    function showCachedWindow(id) {
      const w = windowOf(id);
      const book = books.get(id);
      if (!w || !book || !book.candles.length || book.symbol !== w.symbol || book.timeframe !== w.timeframe) return false;
      const seq = ++state.chartLoadSeq;
      state.activeChartEpoch = seq;
      setGuestMode(false);
      forgetQuoteUnlessSamePair(w.symbol);
      state.currentSymbol = w.symbol;
      state.currentTimeframe = w.timeframe;
      state.chartSource = book.source;
      state.liveResolvedSymbol = book.resolved || '';
      state.historyPaging = { inflight: false, exhausted: !!book.exhausted, markFrom: null, retryAt: 0 };
      live().onPairChange();
      try {
        ensureChart();
        if (w.symbol !== state.lastLoadedSymbol && state.chart) attempt('auto scale', () => state.chart.priceScale('right').applyOptions({ autoScale: true }));
        setSeries(book.candles.slice(), book.volumes.slice());
        setPriceFormat();
        const ts = state.chart?.timeScale();
        if (book.range && ts) { try { ts.setVisibleLogicalRange(book.range); } catch (e) { showNewest(); } } else showNewest();
      } catch (e) {
        showToast(TEXT.drawFailed + errorText(e));
      }
      markDemo(book.source !== 'live');
      state.lastLoadedSymbol = w.symbol;
      state.lastLoadedTf = w.timeframe;
      headline();
      redrawSkin();
      hideBadge();
      dispatch('zolt:chart-symbol-changed', { symbol: w.symbol, timeframe: w.timeframe });
      afterBarsChanged();
      dispatch('zolt:chart-ready', { symbol: w.symbol, timeframe: w.timeframe });
      if (book.source === 'live') {
        const last = attempt('push quote', () => ZOLT.pushHub.lastQuote(state.liveResolvedSymbol || w.symbol));
        if (last) live().applyQuotePayload(last);
        liveExtras();
      }
      attempt('warm-up', () => ZOLT.chartWindows.scheduleWarmWindows(WARM_AFTER_SHOW_MS));
      return true;
    }

    // ---- loading history

    const sessionActive = () => ZOLT.mt.isConnected();

    function withTimeout(promise, label) {
      let timer = null;
      const limit = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(TEXT.timeout(label, Math.floor(LOAD_TIMEOUT_MS / 1000)))), LOAD_TIMEOUT_MS);
      });
      return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
    }

    // The bridge client's bar back-off refuses with a typed error: no request went out, and
    // retrying before it expires only repeats the refusal.
    const isCooling = (e) => !!e && e.code === COOLING;

    const barsIn = (res) => (res && res.data && Array.isArray(res.data.closes) ? res.data.closes.length : 0);

    function convert(res, tf) {
      const mapped = ZOLT.mt.ratesToCandles(res.data, tf);
      return mapped && Array.isArray(mapped.candles) ? mapped : { candles: [], volumes: [], barCount: 0 };
    }

    // The first picture of a partial reply: drawn at once while the retries go on.
    function revealLiveBars(seq, res, windowId) {
      if (seq !== state.chartLoadSeq) return;
      const mapped = convert(res, state.currentTimeframe);
      if (!mapped.candles.length) return;
      if (state.chartSource === 'live' && state.lastLoadedSymbol === state.currentSymbol && state.lastLoadedTf === state.currentTimeframe
        && state.lastCandles.length >= mapped.candles.length && state.activeChartEpoch === seq) return;
      state.liveResolvedSymbol = String(mapped.resolved || state.currentSymbol);
      if (!drawBars(seq, mapped, 'live', windowId)) return;
      headline();
      hideBadge();
      liveExtras();
    }

    async function loadChartData(symbol, timeframe, windowId) {
      if (isPopout()) return requestExternal(symbol, timeframe);
      if (!sessionActive()) { setGuestMode(true); return false; }
      setGuestMode(false);
      ensureChart();
      const sym = upper(symbol) ? String(symbol).trim() : state.currentSymbol;
      const tf = upper(timeframe) || state.currentTimeframe;
      const seq = ++state.chartLoadSeq;
      const wid = windowId || activeWindowId();
      forgetQuoteUnlessSamePair(sym);
      state.currentSymbol = sym;
      state.currentTimeframe = tf;
      state.historyPaging = { inflight: false, exhausted: false, markFrom: null, retryAt: 0 };
      dispatch('zolt:chart-symbol-changed', { symbol: sym, timeframe: tf });
      state.liveResolvedSymbol = '';
      live().onPairChange();
      state.chartLoadBusy += 1;
      showBadge(TEXT.loading(sym, tf));
      const count = H().historyCount(tf);
      let res = null;
      let error = null;
      try {
        for (let n = 1; n <= ATTEMPTS; n++) {
          try {
            const reply = await withTimeout(ZOLT.mt.getRateOne(sym, tf, count), TEXT.loadLabel(sym, tf));
            res = reply;
            if (seq !== state.chartLoadSeq) break;
            if (!reply || !reply.ok) throw new Error(String(reply?.error || TEXT.failed));
            const got = barsIn(reply);
            if (!got && reply.data?.error) throw new Error(String(reply.data.error));
            if (!got) throw new Error(TEXT.empty);
            const minAccept = H().acceptThreshold(tf, count);
            const fetchLog = Array.isArray(reply.data.fetchLog) ? reply.data.fetchLog.filter((l) => String(l).includes('Bridge:')) : [];
            if (fetchLog.length) log(fetchLog.join(' | ').slice(0, 300), false, 'bridge');
            if (got < minAccept) {
              revealLiveBars(seq, reply, wid);
              log(TEXT.partialWarn(got, count), true);
              throw new Error(TEXT.partial(got, minAccept));
            }
            log(TEXT.loaded(got, count));
            error = null;
            break;
          } catch (e) {
            if (seq !== state.chartLoadSeq) return false;
            // A cool-down right after this load's own failure is that failure's echo: the load
            // ends with the failure itself.
            if (isCooling(e)) { if (!error) error = e; break; }
            error = e;
            if (n < ATTEMPTS) {
              showBadge(TEXT.retry(sym, tf, n));
              await sleep(RETRY_STEP_MS * n);
              if (seq !== state.chartLoadSeq) return false;
            }
          }
        }
        if (seq !== state.chartLoadSeq) {
          // A newer load took the screen: these bars are kept for the window that asked.
          if (barsIn(res)) {
            const mapped = convert(res, tf);
            storeBook(wid, { symbol: sym, timeframe: tf, source: 'live', resolved: mapped.resolved || sym, candles: mapped.candles, volumes: mapped.volumes });
          }
          return false;
        }
        let mapped = null;
        if (error && res && res.ok && barsIn(res)) {
          log(TEXT.acceptPartial(res.data.closes.length, count), true);
          error = null;
        }
        if (!error) {
          mapped = convert(res, tf);
          if (!mapped.candles.length) error = new Error(TEXT.parseFailed);
        }
        if (error) return failLoad(seq, error);
        state.liveResolvedSymbol = String(mapped.resolved || sym);
        state.warned.demoToast = false;
        state.warned.resyncSpacing = false;
        const mismatch = H().detectBarStepMismatch(mapped.candles, tf, (x) => ZOLT.mt.timeframeMinutes(x));
        if (mismatch) showToast(TEXT.spacing(tf, mismatch.medianMinutes));
        else if (mapped.resolved && upper(mapped.resolved) !== upper(sym)) showToast(TEXT.resolved(mapped.resolved, mapped.barCount ?? mapped.candles.length));
        else showToast(TEXT.shown(mapped.barCount ?? mapped.candles.length, tf));
        if (!drawBars(seq, mapped, 'live', wid)) return false;
        finishDraw(true);
        return true;
      } finally {
        state.chartLoadBusy = Math.max(0, state.chartLoadBusy - 1);
        if (seq === state.chartLoadSeq) {
          hideBadge();
          attempt('warm-up', () => ZOLT.chartWindows.scheduleWarmWindows(WARM_AFTER_LOAD_MS));
        }
      }
    }

    function failLoad(seq, error) {
      if (seq !== state.chartLoadSeq) return false;
      const cooling = isCooling(error);
      if (cooling && state.chartSource === 'mock' && state.lastCandles.length) { hideBadge(); return false; }
      state.chartSource = 'mock';
      if (!cooling && !state.warned.demoToast) {
        state.warned.demoToast = true;
        showToast(TEXT.demo + errorText(error));
      }
      if (drawDemo(seq)) finishDraw(false);
      return false;
    }

    function finishDraw(isLive) {
      headline();
      if (isLive) liveExtras();
      afterBarsChanged();
      dispatch('zolt:chart-ready', { symbol: state.currentSymbol, timeframe: state.currentTimeframe });
    }

    // ---- paging older history

    function checkPaging() {
      const p = state.historyPaging;
      if (p.inflight || p.exhausted || Date.now() < p.retryAt || state.chartSource !== 'live' || !state.lastCandles.length) return;
      const r = visibleRange();
      if (!r) return;
      const page = H().historyPageSize(state.currentTimeframe);
      if (p.markFrom === null) {
        p.markFrom = r.from;
        if (r.from < page) requestOlderBars();
        return;
      }
      if (p.markFrom - r.from >= page || r.from < page) requestOlderBars();
    }

    async function requestOlderBars() {
      const p = state.historyPaging;
      if (p.inflight || p.exhausted || state.chartSource !== 'live' || !state.lastCandles.length) return;
      if (state.lastCandles.length >= H().MAX_BARS) {
        p.exhausted = true;
        showToast(TEXT.cap(H().MAX_BARS));
        return;
      }
      const seq = state.chartLoadSeq;
      const sym = state.currentSymbol, tf = state.currentTimeframe;
      const pageSize = H().historyPageSize(tf);
      const page = Math.max(100, pageSize);
      const untilTime = Math.floor(state.lastCandles[0].time);
      p.inflight = true;
      try {
        const reply = await withTimeout(ZOLT.mt.getRateBefore(sym, tf, untilTime, page), TEXT.pageLabel(sym, tf));
        if (seq !== state.chartLoadSeq) return;
        if (!reply || !reply.ok) { p.retryAt = Date.now() + PAGE_RETRY_MS; return; }
        const mapped = barsIn(reply) ? convert(reply, tf) : { candles: [], volumes: [] };
        // Only the page's own volume bars take the style's colours: the bars on screen have theirs.
        const colors = ZOLT.chartPrice.volumeColors(getChartStyle());
        mapped.volumes = mapped.candles.map((c, i) => ({ ...(mapped.volumes[i] || { time: c.time, value: 0 }), color: c.close >= c.open ? colors.up : colors.down }));
        const merged = H().mergeOlderPage(state.lastCandles, state.lastVolumes, mapped.candles, mapped.volumes, untilTime, H().MAX_BARS);
        if (!merged.added) { p.exhausted = true; return; }
        const shift = merged.added - merged.dropped;
        const before = visibleRange();
        setSeries(merged.candles, merged.volumes);
        if (before && state.chart) {
          const ts = state.chart.timeScale();
          try { ts.setVisibleLogicalRange({ from: before.from + shift, to: before.to + shift }); } catch (e) { attempt('fit', () => ts.fitContent()); }
        }
        if (p.markFrom !== null) p.markFrom += shift - pageSize;
        storeActiveBook();
        redrawSkin();
        log(TEXT.paged(merged.added, merged.candles.length));
        afterBarsChanged();
      } catch (e) {
        p.retryAt = Date.now() + PAGE_RETRY_MS;
        log(TEXT.pageFailed + errorText(e), true);
      } finally {
        p.inflight = false;
        if (seq === state.chartLoadSeq && !p.exhausted) frame(() => attempt('paging', checkPaging));
      }
    }

    // ---- pop-out mode: bars and ticks come from the main window over the chart bus

    // A load in a pop-out is a request to the main window, which answers with a snapshot. The pair
    // shows at once; the bars on screen take no more ticks until the snapshot replaces them.
    function requestExternal(symbol, timeframe) {
      const sym = upper(symbol) ? String(symbol).trim() : state.currentSymbol;
      const tf = upper(timeframe) || state.currentTimeframe;
      state.chartLoadSeq += 1;
      state.currentSymbol = sym;
      state.currentTimeframe = tf;
      dispatch('zolt:chart-symbol-changed', { symbol: sym, timeframe: tf });
      headline();
      const host = later('popoutHost');
      if (host && typeof host.requestLoad === 'function') return Promise.resolve(host.requestLoad(sym, tf));
      return Promise.resolve(false);
    }

    const finiteBar = (c) => !!c && typeof c === 'object' && Number.isFinite(Number(c.time))
      && ['open', 'high', 'low', 'close'].every((k) => Number.isFinite(Number(c[k])));

    // A snapshot of the main window: its pair, bars and quote replace the picture.
    function applyExternalBook(snap) {
      if (!snap || typeof snap !== 'object') return false;
      const sym = String(snap.symbol ?? '').trim() || state.currentSymbol;
      const tf = upper(snap.timeframe) || state.currentTimeframe;
      const rawC = Array.isArray(snap.candles) ? snap.candles : [];
      const rawV = Array.isArray(snap.volumes) ? snap.volumes : [];
      const candles = [], volumes = [];
      for (let i = 0; i < rawC.length; i++) {
        const c = rawC[i];
        if (!finiteBar(c)) continue;
        const bar = { time: Number(c.time), open: Number(c.open), high: Number(c.high), low: Number(c.low), close: Number(c.close) };
        const v = rawV[i] && typeof rawV[i] === 'object' && Number(rawV[i].time) === bar.time ? rawV[i] : null;
        candles.push(bar);
        volumes.push({ time: bar.time, value: Number.isFinite(Number(v?.value)) ? Number(v.value) : 0, color: typeof v?.color === 'string' ? v.color : volumeColor(bar.close >= bar.open) });
      }
      const seq = ++state.chartLoadSeq;
      state.activeChartEpoch = seq;
      state.currentSymbol = sym;
      state.currentTimeframe = tf;
      state.liveResolvedSymbol = sym;
      // Older history is the main window's to page in: the snapshot is all this window asks for.
      state.historyPaging = { inflight: false, exhausted: true, markFrom: null, retryAt: 0 };
      if (candles.length) state.chartSource = 'live';
      setGuestMode(false);
      live().onPairChange();
      const ordered = H().orderBars(candles, volumes);
      const over = Math.max(0, ordered.candles.length - H().MAX_BARS);
      try {
        ensureChart();
        if (sym !== state.lastLoadedSymbol && state.chart) attempt('auto scale', () => state.chart.priceScale('right').applyOptions({ autoScale: true }));
        setSeries(ordered.candles.slice(over), ordered.volumes.slice(over));
        setPriceFormat();
        redrawSkin();
        showNewest();
      } catch (e) {
        showToast(TEXT.drawFailed + errorText(e));
      }
      markDemo(false);
      state.lastLoadedSymbol = sym;
      state.lastLoadedTf = tf;
      headline();
      const bid = Number(snap.bid), ask = Number(snap.ask);
      if (bid > 0 && ask > 0) attempt('quote', () => live().updateQuoteBoard(sym, (bid + ask) / 2, { bid, ask }));
      reloadMarks();
      afterBarsChanged();
      scheduleResize();
      dispatch('zolt:chart-symbol-changed', { symbol: sym, timeframe: tf });
      dispatch('zolt:chart-ready', { symbol: sym, timeframe: tf });
      return true;
    }

    // One live price of the window's symbol, through the one quote path.
    function applyExternalTick(tick) {
      if (!tick || typeof tick !== 'object') return 'dropped';
      const price = Number(tick.price), time = Number(tick.time);
      return live().applyQuotePayload({
        symbol: state.liveResolvedSymbol || state.currentSymbol,
        bid: Number(tick.bid) || 0, ask: Number(tick.ask) || 0,
        mid: price > 0 ? price : 0, ts: time > 0 ? time : 0,
      });
    }

    // The pop-out start: no login, no tabs, no workspace, no warm-up, no view; the quote poll
    // stays off (quotes come as ticks) and the host is told the chart is ready for its snapshot.
    function startPopout() {
      live().stopQuoteTicker();
      global.addEventListener('zolt:locale-change', applyLocale);
      state.guestMode = true;
      setGuestMode(false);
      state.chartSource = 'live';
      state.currentSymbol = '图表';
      state.currentTimeframe = 'M5';
      ensureChart();
      headline();
      const host = popoutHost();
      if (host && typeof host.attach === 'function') attempt('attach', () => host.attach());
    }

    // ---- guest mode

    // Without a session the chart holds no bars under the guest splash: both series are emptied
    // and nothing of a former session's quote stays.
    let guestChartLater = false;          // the page's start: the empty chart is built after the first paint
    function setGuestMode(on) {
      const v = !!on;
      const area = byId('chartArea');
      const was = state.guestMode;
      state.guestMode = v;
      area?.classList.toggle('is-guest', v);
      const splash = byId('chartGuestSplash');
      if (splash) splash.hidden = !v;
      if (v) {
        state.chartLoadSeq += 1;
        state.chartSource = 'mock';
        state.liveResolvedSymbol = '';
        forgetQuote();
        hideBadge();
        const w = attempt('active window', () => ZOLT.chartWindows.activeWindow());
        if (w && w.symbol) { state.currentSymbol = w.symbol; state.currentTimeframe = w.timeframe || state.currentTimeframe; }
        if (!guestChartLater) ensureChart();
        state.lastCandles = [];
        state.lastVolumes = [];
        if (state.parked) state.parkedBars = true;
        else {
          if (state.candleSeries) attempt('empty', () => state.candleSeries.setData([]));
          if (state.volumeSeries) attempt('empty', () => state.volumeSeries.setData([]));
        }
        markDemo(false);
        headline();
        redrawSkin();
      } else if (was) {
        scheduleResize();
      }
      return v;
    }

    // ---- other members

    let reload = null;
    function reloadActive() {
      if (reload) return reload.promise;
      let resolve;
      const promise = new Promise((r) => { resolve = r; });
      reload = { promise };
      setTimeout(() => {
        reload = null;
        Promise.resolve(loadChartData(state.currentSymbol, state.currentTimeframe, activeWindowId())).then(resolve, () => resolve(false));
      }, RELOAD_MERGE_MS);
      return promise;
    }

    async function hardRecreate() {
      if (!sessionActive()) { setGuestMode(true); return false; }
      if (!libraryReady()) { showToast(TEXT.noLibrary); return false; }
      removeChart();
      state.lastCandles = []; state.lastVolumes = [];
      state.chartSource = 'mock';
      if (!createChart()) { showToast(TEXT.noChart); return false; }
      await loadChartData(state.currentSymbol, state.currentTimeframe, activeWindowId());
      if (!state.lastCandles.length) await loadChartData(state.currentSymbol, state.currentTimeframe, activeWindowId());
      for (const ms of [0, 100, 350]) setTimeout(scheduleResize, ms);
      attempt('quote', () => live().pollLiveQuote());
      return state.lastCandles.length > 0;
    }

    // An unknown code or the one shown changes nothing (the toolbar only closes its menu); a
    // pop-out hands the change to its host through loadChartData.
    function setTimeframe(tf) {
      const code = upper(tf);
      if (!H().STEPS[code] || code === upper(state.currentTimeframe)) return false;
      const id = isPopout() ? null : activeWindowId();
      if (id) attempt('patch', () => ZOLT.chartWindows.patchWindow(id, { timeframe: code }));
      loadChartData(state.currentSymbol, code, id);
      showToast(`周期: ${code}`);
      return true;
    }

    // The marks and the annotation modes live in their own module, loaded after this one.
    function startAnnotate() {
      const marks = later('chartMarks');
      if (marks) attempt('annotate', () => marks.setMode('annotate', { enter: true }));
    }
    function reloadMarks() {
      const marks = later('chartMarks');
      if (marks) attempt('marks', () => marks.reload());
    }

    function scrollToRealtime() { if (state.chart) attempt('realtime', () => state.chart.timeScale().scrollToRealTime()); }

    function applyLocale() {
      if (state.chart) attempt('locale', () => state.chart.applyOptions({ localization: { locale: dateLocale() } }));
      const i18n = later('i18n');
      if (i18n && typeof i18n.apply === 'function') {
        for (const el of [byId('chartArea'), doc()?.querySelector('.chart-tabs-bar')]) if (el) attempt('texts', () => i18n.apply(el));
      }
    }

    function getPipSize(symbol) {
      let pip = 0;
      try { pip = Number(ZOLT.priceSpec.resolveSymbolSpec(symbol)?.pipSize); } catch (e) { pip = 0; }
      return ZOLT.chartPrice.pipSize(symbol, pip);
    }

    const step = () => H().stepOf(state.currentTimeframe, (x) => ZOLT.mt.timeframeMinutes(x));

    // The live path's view of the cell: its state and the few drawing steps it may take. A tick
    // only ever updates the forming bar (or appends one): never a full setData.
    const liveHooks = Object.freeze({
      state,
      step,
      pipSize: getPipSize,
      toast: showToast,
      volumeColor,
      rebuiltVolume: (bar, prevClose) => ({
        time: bar.time,
        value: prevClose > 0 ? Math.max(1, Math.abs(bar.close - prevClose) * 1000) : 1,
        color: volumeColor(bar.close >= bar.open),
      }),
      storeActiveBook,
      setBars(candles, volumes) {
        setSeries(candles, volumes);
        redrawSkin();
      },
      replaceLastBar(bar) {
        const c = state.lastCandles;
        if (!c.length) return;
        c[c.length - 1] = bar;
        state.barsRev += 1;
        if (!state.candleSeries) return;
        if (state.parked) { state.parkedBars = true; return; }
        try { state.candleSeries.update(bar); } catch (e) { attempt('set data', () => state.candleSeries.setData(c)); }
        redrawSkin();
      },
      appendBar(bar, volume) {
        state.lastCandles.push(bar);
        state.lastVolumes.push(volume);
        state.barsRev += 1;
        const over = state.lastCandles.length - H().MAX_BARS;
        if (over > 0) { state.lastCandles.splice(0, over); state.lastVolumes.splice(0, over); }
        if (!state.candleSeries) return;
        if (state.parked) { state.parkedBars = true; return; }
        try { state.candleSeries.update(bar); state.volumeSeries.update(volume); } catch (e) {
          attempt('set data', () => { state.candleSeries.setData(state.lastCandles); state.volumeSeries.setData(state.lastVolumes); });
        }
        redrawSkin();
      },
    });

    // The series' view of the cell: its state, the paging the chart's scrolling asks for, the marks
    // a new chart loads again and the live path's style switch.
    const seriesHooks = Object.freeze({
      state,
      checkPaging: () => checkPaging(),
      reloadMarks: () => reloadMarks(),
      migrateStyleSwitch: (style) => live().migrateStyleSwitch(style),
    });

    // ---- start

    function onLogout() {
      state.chartSource = 'mock';
      state.liveResolvedSymbol = '';
      attempt('built account', () => ZOLT.chartWindows.forgetBuiltAccount());
      dropAllBooks();
      setGuestMode(true);
    }

    let started = false;
    function start() {
      if (started) return;
      started = true;
      live().start();
      if (isPopout()) { startPopout(); return; }
      global.addEventListener('zolt:mt-logout', onLogout);
      global.addEventListener('zolt:locale-change', applyLocale);
      attempt('view', () => ZOLT.activity.register('chart', {
        onActivate: () => live().resumeBackgroundLoops(),
        onDeactivate: () => live().pauseBackgroundLoops(),
      }));
      if (sessionActive()) {
        setGuestMode(false);
        const id = activeWindowId();
        if (!(id && showCachedWindow(id))) attempt('after login', () => ZOLT.chartWindows.ensureChartAfterLogin({ soft: true }));
      } else {
        // Logged out, the chart stands empty and hidden under the guest splash: it is built after
        // the first paint rather than in the document's start.
        guestChartLater = true;
        try { setGuestMode(true); } finally { guestChartLater = false; }
        ZOLT.firstPaint.after(() => { if (!state.chart) { ensureChart(); redrawSkin(); } });
      }
    }

    const d0 = doc();
    if (d0 && typeof d0.addEventListener === 'function') {
      if (d0.readyState === 'loading') d0.addEventListener('DOMContentLoaded', start);
      else setTimeout(start, 0);
    }

    const windows = (name) => (...args) => ZOLT.chartWindows[name](...args);

    return Object.freeze({
      getSymbol: () => state.currentSymbol,
      getTimeframe: () => state.currentTimeframe,
      // Frozen copies, one per change of the bars and shared by every reader: what a reader does
      // never reaches the bars on screen. A reader that edits the list copies it first.
      getCandles: () => barCopies().candles.read(state.lastCandles, state.barsRev),
      getVolumes: () => barCopies().volumes.read(state.lastVolumes, state.barsRev),
      getBarCount: () => state.lastCandles.length,
      getLastBar: () => barCopies().candles.one(state.lastCandles[state.lastCandles.length - 1]),
      candlesReadyFor: (symbol, tf) => !!state.lastCandles.length && state.activeChartEpoch === state.chartLoadSeq
        && upper(symbol) === upper(state.lastLoadedSymbol) && upper(tf) === upper(state.lastLoadedTf),
      // Demo bars give no price; a quote synthesised around a bar close gives no bid or ask.
      getLastPrice: () => (state.chartSource === 'live' ? state.currentLastPrice : 0),
      getBid: () => (state.quoteSynthetic ? 0 : state.currentBid),
      getAsk: () => (state.quoteSynthetic ? 0 : state.currentAsk),
      isQuoteSynthetic: () => state.quoteSynthetic,
      getPipSize,
      getChart: () => state.chart,
      getCandleSeries: () => state.candleSeries,
      getVolumeSeries: () => state.volumeSeries,
      getSource: () => state.chartSource,
      isGuestMode: () => state.guestMode,
      setGuestMode,
      isDemo: () => state.chartSource !== 'live' && state.lastCandles.length > 0,
      getWindows: windows('getWindows'),
      getActiveWindowId: windows('getActiveWindowId'),
      openSymbol: windows('openSymbol'),
      setSymbol: windows('setSymbol'),
      switchWindow: windows('switchWindow'),
      focusWindow: windows('focusWindow'),
      patchWindow: windows('patchWindow'),
      bootstrapWorkspaceWindows: windows('bootstrapWorkspaceWindows'),
      ensureChartAfterLogin: windows('ensureChartAfterLogin'),
      // Tile mode parks the chart under its board (see ZOLT.chartSeries.park).
      park: (on) => series().park(on),
      isParked: () => state.parked,
      setTimeframe, startAnnotate, reloadMarks, reloadActive, hardRecreate, resize, scheduleResize,
      getPlotInsets, getMoveLimits, clampPointToPlot, showToast, scrollToRealtime,
      applyChartStyle: (fields) => applyChartStyle(fields), getChartStyle, resetChartStyle, paintVolumeColors,
      setQuoteBoardVisible: (on) => live().setQuoteBoardVisible(on),
      isQuoteBoardVisible: () => live().isQuoteBoardVisible(),
      pauseBackgroundLoops: () => live().pauseBackgroundLoops(),
      resumeBackgroundLoops: () => live().resumeBackgroundLoops(),
      applyLocale, applyExternalBook, applyExternalTick,
      // for the windows module
      loadChartData, showCachedWindow, getBook, storeBook, storeActiveBook, dropBook, dropAllBooks,
      isLoadBusy: () => state.chartLoadBusy > 0,
      firstLoadCount: (tf) => H().historyCount(tf),
      ensureChart,
      pollQuoteNow: () => live().pollLiveQuote(),
      subscribeWorkspacePushes: () => live().subscribeQuotePush(),
      restartQuoteTicker: () => live().restartQuoteTicker(),
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
