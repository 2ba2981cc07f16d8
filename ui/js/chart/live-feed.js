// ui/js/chart/live-feed.js: ZOLT.chartLive, the chart cell's live price path: pushed and polled
// quotes through one gate (ZOLT.chartTicks decides what each may touch), the forming bar and the
// next bar, the quote board and headline, the 800 ms poll that runs only while pushes are stale,
// the soft re-synchronisation of the newest bars and its timers, and pause/resume with the chart
// view. It works on the cell's state, handed over by ZOLT.chart when the cell starts.
(function (root) {
  'use strict';
  root.ZOLT.define('chartLive', ['mt', 'pushHub', 'priceSpec', 'chartTicks', 'chartHistory', 'chartPrice', 'chartLiveTiming', 'activity'], (ZOLT, global) => {
    const POLL_MS = 800;
    const POLL_GUARD_MS = 8000;
    const RESYNC_TIMER_MS = 20000;
    const RESYNC_AGAIN_MS = 600;
    const FORMING_REFRESH_MS = 2500;
    const QUOTE_BOARD_KEY = 'zolt:chartQuoteBoardVisible';
    const TEXT = Object.freeze({
      spacing: (tf, min) => `周期数据异常: 请求 ${tf} 但间距≈${min}分钟（请重启 Bridge）`,
    });
    const INDICATOR_LAYERS = ['classicIndicators', 'chartIndicators', 'volumeProfile', 'sessions', 'kineticStop', 'signals', 'vipPatterns'];

    const T = () => ZOLT.chartTicks;
    const later = (name) => ZOLT[name] || null;
    const attempt = (label, fn) => ZOLT.attempt('chart-live', label, fn);
    const dispatch = (name, detail) => global.dispatchEvent(new CustomEvent(name, { detail }));
    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const upper = (s) => String(s ?? '').trim().toUpperCase();
    const split = (name) => ZOLT.mt.splitSymbolParts(name);

    let cell = null;          // the cell's state and drawing hooks (ZOLT.chart hands them over)
    const loops = {
      quoteTimer: null, resyncTimer: null, resyncInFlight: false, resyncNeeded: false, resyncPending: null,
      pollBusy: false, pollGuard: null, resumeGen: 0, resumeTimers: [], indicatorTimer: null,
    };
    // What the loops did, for diagnostics and the browser tests (never read by the loops themselves).
    const counts = { resyncScheduled: 0, resyncRuns: 0, resyncRequests: 0, polls: 0 };
    const resyncBackoff = new ZOLT.chartLiveTiming.ResyncBackoff();
    const polls = new ZOLT.chartLiveTiming.PollOrder();
    const board = { prevBid: 0, prevAsk: 0, symbol: '' };

    const s = () => cell.state;
    const isChartView = () => ZOLT.activity.getActive() === 'chart';
    const chartName = () => s().liveResolvedSymbol || s().currentSymbol;
    // Only live bars may judge a price: demo bars are no reference for anything.
    const judgeBars = () => (s().chartSource === 'live' ? s().lastCandles : []);

    function attach(hooks) { cell = hooks; }

    // A new pair (a load or a shown book): its quotes start afresh.
    function onPairChange() {
      polls.resetQuotes();
      resyncBackoff.reset();
      board.prevBid = 0; board.prevAsk = 0; board.symbol = '';
    }

    // ---- indicator layers

    function refreshIndicatorsNow() {
      if (loops.indicatorTimer) { clearTimeout(loops.indicatorTimer); loops.indicatorTimer = null; }
      // Parked under the tiles, the layers refresh when the chart is unparked.
      if (s().guestMode || s().chartSource !== 'live' || s().parked) return;
      for (const name of INDICATOR_LAYERS) {
        const layer = later(name);
        if (layer && typeof layer.refresh === 'function') attempt(`${name} refresh`, () => layer.refresh());
      }
    }

    // The first delay wins: ticks of a forming bar coalesce into one refresh.
    function scheduleLiveIndicatorRefresh(delayMs) {
      if (loops.indicatorTimer) return;
      loops.indicatorTimer = setTimeout(() => { loops.indicatorTimer = null; refreshIndicatorsNow(); }, delayMs);
    }

    // ---- the quote board and the headline

    function digitsFor(symbol, price) {
      let d = null;
      try { d = ZOLT.priceSpec.priceDigits(symbol, price); } catch (e) { d = null; }
      return ZOLT.chartPrice.boardDigits(symbol, price, Number.isFinite(Number(d)) ? d : null);
    }

    const setText = (id, text) => { const el = byId(id); if (el && el.textContent !== text) el.textContent = text; };

    // Shows a quote on the board. Without a real bid and ask a fixed spread is laid around mid and
    // the quote is flagged synthetic: the board shows it, nothing prices an order from it.
    function updateQuoteBoard(symbol, mid, quote) {
      const bid = Number(quote?.bid), ask = Number(quote?.ask);
      const real = bid > 0 && ask > 0 && !T().quoteSpreadZero(quote);
      let m = Number(mid);
      if (!(m > 0) && !(bid > 0 && ask > 0)) return false;
      const pip = cell.pipSize(symbol);
      let b, a;
      if (real) {
        b = bid; a = ask;
        m = Number(quote.mid) > 0 ? Number(quote.mid) : (bid + ask) / 2;
      } else {
        if (!(m > 0)) m = (bid + ask) / 2;
        const sym = upper(symbol);
        const same = board.symbol === sym;
        const half = same && board.prevAsk > board.prevBid
          ? (board.prevAsk - board.prevBid) / 2
          : ((sym.includes('XAU') ? 2.4 : sym.includes('JPY') ? 1.8 : 1.2) * pip) / 2;
        b = m - half; a = m + half;
      }
      board.prevBid = b; board.prevAsk = a; board.symbol = upper(symbol);
      const st = s();
      st.currentBid = b; st.currentAsk = a; st.quoteSynthetic = !real;
      const d = digitsFor(symbol, m);
      const fmt = ZOLT.chartPrice.formatPrice;
      setText('chartAskPrice', fmt(a, d));
      setText('chartBidPrice', fmt(b, d));
      setText('chartSpreadPoints', (Math.round(((a - b) / pip) * 10) / 10).toFixed(1));
      const overlays = later('overlays');
      if (overlays && typeof overlays.updatePrice === 'function') attempt('overlays price', () => overlays.updatePrice(m, symbol));
      dispatch('zolt:quote-updated', { symbol, bid: b, ask: a, mid: m, ts: Date.now(), synthetic: !real });
      return true;
    }

    // Badge, watermark and headline; the board follows from the last price (a bar close, so a
    // synthetic quote unless a real one comes). Demo bars leave the board empty.
    function updateHeadline(symbol, last, prevClose) {
      const st = s();
      const tf = st.currentTimeframe;
      const badge = byId('chartSymbolDisplay');
      if (badge) {
        const sym = badge.querySelector('.badge-symbol');
        const tfEl = badge.querySelector('.badge-tf');
        if (sym) sym.textContent = symbol || '—';
        if (tfEl) tfEl.textContent = tf || '';
      }
      setText('chartWatermark', symbol ? (tf ? `${symbol}, ${tf}` : symbol) : '—');
      setText('chartSymbol', symbol || '—');
      if (st.chartSource !== 'live' || !(last > 0)) {
        for (const id of ['chartHeadlinePrice', 'chartHeadlineChange', 'chartAskPrice', 'chartBidPrice', 'chartSpreadPoints']) setText(id, '—');
        return;
      }
      const d = digitsFor(symbol, last);
      setText('chartHeadlinePrice', ZOLT.chartPrice.formatPrice(last, d));
      setText('chartHeadlineChange', ZOLT.chartPrice.headlineChange(last, prevClose, d));
      const change = byId('chartHeadlineChange');
      if (change) change.classList.toggle('is-down', prevClose > 0 && last < prevClose);
      // A real quote of this symbol on the board stays: laying a spread around a bar close over it
      // would leave the ticket without a price until the next quote comes.
      const realOnBoard = board.symbol === upper(symbol) && st.quoteSynthetic === false && st.currentBid > 0;
      if (!realOnBoard) updateQuoteBoard(symbol, last, null);
    }

    // ---- applying a quote

    // The platform clock decides which bar a tick belongs to: a quote's ts may lag it (a quote
    // stamped just before the bar turned still opens the new bar once the clock says so).
    function tickSeconds(q) {
      const pt = later('platformTime');
      const now = pt && typeof pt.getNow === 'function' ? attempt('platform time', () => pt.getNow()) : null;
      if (now && Number.isFinite(now.nowMs)) return Math.floor(now.nowMs / 1000);
      const ts = Number(q?.ts);
      if (ts > 0) return Math.floor(ts > 1e12 ? ts / 1000 : ts);
      return Math.floor(Date.now() / 1000);
    }

    // The one path for pushed and polled quotes. Returns what it did, for the callers' bookkeeping.
    function applyQuotePayload(raw, opts = {}) {
      const st = s();
      if (!raw || typeof raw !== 'object') return 'dropped';
      const bid = Number(raw.bid) || 0, ask = Number(raw.ask) || 0;
      const mid = Number(raw.mid) > 0 ? Number(raw.mid) : bid > 0 && ask > 0 ? (bid + ask) / 2 : 0;
      const q = { ...raw, bid, ask, mid };
      if (!T().quoteBelongs(q, chartName(), split) || !(mid > 0)) return 'dropped';
      const bars = judgeBars();
      const synthetic = T().quoteSpreadZero(q);
      const sane = T().tickPriceSane(mid, bars);
      const near = !bars.length || T().candleTickNear(mid, bars);
      const candleOk = sane && near && !synthetic;
      if (!candleOk && bars.length && !synthetic) scheduleLiveBarResync(200, { once: true });
      const boardOk = sane && !(synthetic && bars.length && !near);
      if (!boardOk) return 'refused';
      const changed = mid !== st.currentLastPrice;
      st.currentLastPrice = mid;
      polls.noteApplied(q.ts, opts.pollNumber || 0);
      updateQuoteBoard(chartName(), mid, q);
      setText('chartHeadlinePrice', ZOLT.chartPrice.formatPrice(mid, digitsFor(chartName(), mid)));
      const pt = later('platformTime');
      if (q.ts && pt && typeof pt.syncFromTs === 'function') attempt('platform time', () => pt.syncFromTs(q.ts));
      if (candleOk && st.chartSource === 'live' && st.lastCandles.length) applyLiveTickToCandle(mid, tickSeconds(q));
      if (changed) {
        const n = st.lastCandles.length;
        // A position's price on both sides is no quote: its sides are not handed on.
        dispatch('zolt:quote-tick', {
          symbol: chartName(), price: mid, bid: synthetic ? 0 : bid || 0, ask: synthetic ? 0 : ask || 0,
          barTime: n && st.chartSource === 'live' ? st.lastCandles[n - 1].time : 0,
        });
        const overlays = later('overlays');
        const positions = later('positions');
        if (overlays && positions && typeof overlays.isBigFloatVisible === 'function' && attempt('floats', () => overlays.isBigFloatVisible())) {
          attempt('positions summary', () => positions.refreshSummary());
        }
      }
      return candleOk && st.chartSource === 'live' && st.lastCandles.length ? 'bars' : 'board';
    }

    // ---- ticks into bars

    function applyLiveTickToCandle(price, unixSec) {
      const st = s();
      const bars = st.lastCandles;
      if (!bars.length || !(price > 0) || st.activeChartEpoch !== st.chartLoadSeq) return;
      if (!T().tickPriceSane(price, bars)) return;
      const healed = T().healTailWick(bars, price);
      if (healed) cell.replaceLastBar(healed, null);
      const step = cell.step();
      const action = T().tickToBar(st.lastCandles, price, unixSec, st.currentTimeframe, step, (t, tf) => ZOLT.mt.barOpenTime(t, tf));
      if (!action) return;
      if (action.kind === 'same') {
        cell.replaceLastBar(action.bar, null);
        scheduleLiveIndicatorRefresh(FORMING_REFRESH_MS);
      } else if (action.kind === 'new') {
        cell.appendBar(action.bar, { time: action.volume.time, value: action.volume.value, color: cell.volumeColor(action.volume.up) });
        refreshIndicatorsNow();
        resyncBackoff.reset();
        if (st.currentTimeframe === 'M1' || st.currentTimeframe === 'M5') scheduleLiveBarResync(800);
      } else {
        // Ahead of the newest bar by more than a step: the server may simply have no newer bar
        // yet (a clock ahead of it, a closed market), so repeated asks back off.
        const delay = resyncBackoff.gapDelay();
        if (delay !== null) scheduleLiveBarResync(delay, { once: true });
      }
    }

    // ---- the quote poll

    function pushUsable(symbol) {
      const hub = ZOLT.pushHub;
      if (!hub.isFresh(symbol)) return false;
      const q = hub.lastQuote(symbol);
      if (!q || !(Number(q.mid) > 0) || T().quoteSpreadZero(q)) return false;
      const bars = judgeBars();
      return !bars.length || T().candleTickNear(Number(q.mid), bars);
    }

    function releasePoll() {
      loops.pollBusy = false;
      if (loops.pollGuard) { clearTimeout(loops.pollGuard); loops.pollGuard = null; }
    }

    function pollLiveQuote() {
      const st = s();
      const mt = ZOLT.mt;
      if (st.guestMode || !mt.isConnected()) {
        if (st.chartSource === 'live' && st.currentLastPrice > 0) updateQuoteBoard(chartName(), st.currentLastPrice, null);
        return null;
      }
      if (mt.isLoginInFlight() || !isChartView() || loops.pollBusy) return null;
      const symbol = chartName();
      if (!symbol) return null;
      if (st.chartSource === 'live' && pushUsable(symbol)) return null;
      loops.pollBusy = true;
      loops.pollGuard = setTimeout(releasePoll, POLL_GUARD_MS);
      const seq = st.chartLoadSeq;
      const n = polls.begin();
      counts.polls += 1;
      let p;
      try { p = Promise.resolve(mt.getSymbolQuote(symbol)); } catch (e) { p = Promise.reject(e); }
      return p.then((reply) => {
        if (seq !== s().chartLoadSeq || !T().sameInstrument(symbol, chartName(), split)) return;
        if (!reply || !reply.ok || !reply.data || typeof reply.data !== 'object') return;
        const data = { symbol, ...reply.data };
        if (!data.symbol) data.symbol = symbol;
        if (!polls.accepts(n, data.ts)) return;
        applyQuotePayload(data, { pollNumber: n });
      }).catch(() => { /* the last quote stays */ }).finally(releasePoll);
    }

    function restartQuoteTicker() {
      if (loops.quoteTimer) clearInterval(loops.quoteTimer);
      loops.quoteTimer = setInterval(() => attempt('quote poll', pollLiveQuote), POLL_MS);
    }

    function stopQuoteTicker() {
      if (loops.quoteTimer) clearInterval(loops.quoteTimer);
      loops.quoteTimer = null;
    }

    // ---- pushes

    function subscribeQuotePush() {
      const st = s();
      if (st.guestMode) return Promise.resolve(false);
      const names = [];
      const wins = later('chartWindows');
      const list = wins ? attempt('windows', () => wins.getWindows()) || [] : [];
      for (const w of list) if (w && w.symbol) names.push(w.symbol);
      const own = chartName();
      if (own) names.push(own);
      return ZOLT.pushHub.subscribe(names);
    }

    function onPush(ev) {
      if (!cell) return;
      const st = s();
      if (st.guestMode || st.chartSource !== 'live') return;
      const q = ev?.detail;
      if (!q || (!q.symbol && !q.resolved)) return;
      applyQuotePayload(q, { push: true });
    }

    // ---- soft re-synchronisation

    function scheduleLiveBarResync(delayMs = 200, opts = {}) {
      if (opts.once && (loops.resyncPending || loops.resyncInFlight)) return;
      loops.resyncNeeded = true;
      if (loops.resyncInFlight) return;
      counts.resyncScheduled += 1;
      if (loops.resyncPending) clearTimeout(loops.resyncPending);
      loops.resyncPending = setTimeout(() => { loops.resyncPending = null; softResyncLiveBars(); }, delayMs);
    }

    async function softResyncLiveBars(opts = {}) {
      const st = s();
      const mt = ZOLT.mt;
      if (st.chartSource !== 'live') return false;
      if (loops.resyncInFlight) { loops.resyncNeeded = true; return false; }
      if (!mt.isConnected() || st.guestMode || !st.lastCandles.length || !isChartView()) return false;
      loops.resyncNeeded = false;
      counts.resyncRuns += 1;
      const step = cell.step();
      const newest = st.lastCandles[st.lastCandles.length - 1].time;
      const age = newest > 0 ? tickSeconds(null) - newest : NaN;
      const count = ZOLT.chartLiveTiming.resyncCount({
        ageSec: age, step, timeframe: st.currentTimeframe, force: !!opts.force,
        mt4: mt.getPlatform() === 'MT4', poisoned: T().barWickPoisoned(st.lastCandles),
      });
      if (!count) {
        // Nothing asked: a gap tick meanwhile must not re-arm this on every tick either.
        resyncBackoff.settle(newest, newest);
        scheduleLiveIndicatorRefresh(300);
        return false;
      }
      const seq = st.chartLoadSeq, symbol = st.currentSymbol, tf = st.currentTimeframe;
      loops.resyncInFlight = true;
      counts.resyncRequests += 1;
      let advanced = false;
      try {
        const reply = await mt.getRateOne(symbol, tf, count, { light: true });
        if (seq !== s().chartLoadSeq || symbol !== s().currentSymbol || !isChartView()) return false;
        const data = reply && reply.ok && reply.data && typeof reply.data === 'object' ? reply.data : null;
        if (!data || !Array.isArray(data.closes) || !data.closes.length) { resyncBackoff.settle(newest, newest); return false; }
        const mapped = mt.ratesToCandles(data, tf);
        if (!mapped || !mapped.candles || !mapped.candles.length) return false;
        const mismatch = ZOLT.chartHistory.detectBarStepMismatch(mapped.candles, tf, (x) => mt.timeframeMinutes(x));
        if (mismatch && !st.warned.resyncSpacing) {
          st.warned.resyncSpacing = true;
          cell.toast(TEXT.spacing(tf, mismatch.medianMinutes));
        }
        const merged = ZOLT.chartHistory.mergeResync(st.lastCandles, st.lastVolumes, mapped.candles,
          Array.isArray(data.volumes) ? mapped.volumes : null, step, cell.rebuiltVolume);
        if (mapped.resolved) st.liveResolvedSymbol = String(mapped.resolved);
        cell.setBars(merged.candles, merged.volumes);
        const after = merged.candles.length ? merged.candles[merged.candles.length - 1].time : newest;
        advanced = after > newest;
        resyncBackoff.settle(newest, after);
        const n = merged.candles.length;
        const last = n ? merged.candles[n - 1].close : 0;
        updateHeadline(chartName(), st.currentLastPrice > 0 ? st.currentLastPrice : last, n > 1 ? merged.candles[n - 2].close : 0);
        cell.storeActiveBook();
        refreshIndicatorsNow();
        return true;
      } catch (e) {
        return false;                           // live ticks go on
      } finally {
        loops.resyncInFlight = false;
        if (loops.resyncNeeded && isChartView() && (advanced || resyncBackoff.gapDelay() !== null)) {
          loops.resyncNeeded = false;
          scheduleLiveBarResync(RESYNC_AGAIN_MS);
        } else {
          loops.resyncNeeded = false;
        }
      }
    }

    function startResyncTimer() {
      if (loops.resyncTimer) clearInterval(loops.resyncTimer);
      loops.resyncTimer = setInterval(() => {
        const st = s();
        if (st.guestMode || st.chartSource !== 'live' || !isChartView()) return;
        if (['M1', 'M5', 'M15', 'M30'].includes(st.currentTimeframe) && !ZOLT.mt.isBridgeHeavy()) attempt('resync', () => softResyncLiveBars());
        else scheduleLiveIndicatorRefresh(200);
      }, RESYNC_TIMER_MS);
    }

    function stopResyncTimer() {
      if (loops.resyncTimer) clearInterval(loops.resyncTimer);
      loops.resyncTimer = null;
    }

    // ---- pause and resume with the chart view

    function clearResumeTimers() {
      for (const t of loops.resumeTimers) clearTimeout(t);
      loops.resumeTimers = [];
    }

    function pauseBackgroundLoops() {
      loops.resumeGen += 1;
      clearResumeTimers();
      stopQuoteTicker();
      stopResyncTimer();
    }

    function resumeBackgroundLoops() {
      const gen = ++loops.resumeGen;
      clearResumeTimers();
      restartQuoteTicker();
      startResyncTimer();
      if (s().guestMode) return;
      const at = (ms, fn) => loops.resumeTimers.push(setTimeout(() => {
        if (gen === loops.resumeGen && isChartView()) attempt('resume', fn);
      }, ms));
      at(220, pollLiveQuote);
      at(1200, () => { if (s().chartSource === 'live') softResyncLiveBars(); });
      at(1600, () => {
        const positions = later('positions');
        if (positions && !ZOLT.mt.isBridgeHeavy()) positions.syncFromMt();
      });
      at(2000, () => later('chartWindows')?.scheduleWarmWindows(0));
    }

    // ---- the quote-board switch

    function readBoardVisible() {
      try { return global.localStorage?.getItem(QUOTE_BOARD_KEY) !== '0'; } catch (e) { return true; }
    }
    const boardKeyWritten = () => { try { return global.localStorage?.getItem(QUOTE_BOARD_KEY) !== null; } catch (e) { return false; } };

    function paintBoardVisible(on) {
      byId('chartQuote')?.classList.toggle('is-quote-hidden', !on);
      const btn = byId('btnToggleQuote');
      if (btn) { btn.classList.toggle('active', on); btn.setAttribute('aria-pressed', on ? 'true' : 'false'); }
    }

    function setQuoteBoardVisible(on) {
      const v = !!on;
      try { global.localStorage?.setItem(QUOTE_BOARD_KEY, v ? '1' : '0'); } catch (e) { /* memory only */ }
      paintBoardVisible(v);
      return v;
    }

    const isQuoteBoardVisible = () => readBoardVisible();

    // A style saved before the switch existed may say quoteVisible false: it counts only while the
    // switch was never written.
    function migrateStyleSwitch(style) {
      if (style && style.quoteVisible === false && !boardKeyWritten()) setQuoteBoardVisible(false);
    }

    function start() {
      if (typeof global.addEventListener === 'function') global.addEventListener('zolt:push-quote', onPush);
      paintBoardVisible(readBoardVisible());
      restartQuoteTicker();
    }

    return Object.freeze({
      attach, start, onPairChange, INDICATOR_LAYERS: Object.freeze(INDICATOR_LAYERS.slice()),
      applyQuotePayload, applyLiveTickToCandle, updateQuoteBoard, updateHeadline,
      pollLiveQuote, restartQuoteTicker, stopQuoteTicker, subscribeQuotePush,
      softResyncLiveBars, scheduleLiveBarResync, startResyncTimer, stopResyncTimer,
      pauseBackgroundLoops, resumeBackgroundLoops, scheduleLiveIndicatorRefresh, refreshIndicatorsNow,
      setQuoteBoardVisible, isQuoteBoardVisible, migrateStyleSwitch,
      // What the loops did, and whether a quote poll or a re-synchronisation is out now.
      stats: () => ({ ...counts, pollBusy: loops.pollBusy, resyncInFlight: loops.resyncInFlight }),
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
