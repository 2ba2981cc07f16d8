// ui/js/chart/chart-float-figures.js: ZOLT.floatFigures, what each chart float holds: its element as
// first built (title bar, grid or face, handles) and the figures painted into it: the bar-close
// countdown, the position P/L of the chart's symbol, the daily range with its daily bars, the big
// price, account P/L, equity and clock with their flashes, and the period P/L. ZOLT.overlays
// places, drags and shows the floats and keeps their record; it hands this module its floats once
// (attach). Figures come from ZOLT.overlaysLogic; faces from ZOLT.floatFaces.
(function (root) {
  'use strict';
  root.ZOLT.define('floatFigures', ['overlaysLogic', 'floatFaces', 'priceSpec', 'candles'], (ZOLT, global) => {
    const L = () => ZOLT.overlaysLogic;
    const F = () => ZOLT.floatFaces;
    // Members that may be absent (a pop-out document, modules that land later) are looked up here.
    const later = (name) => ZOLT[name] || null;
    const attempt = (label, fn) => ZOLT.attempt('overlays', label, fn);
    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;

    const DAILY_TTL_MS = 60000;
    const PERIOD_FRESH_MS = 20000;
    const PERIOD_RETRY_MS = 3000;
    const FLASH_MS = 320;
    const PRIVACY_KEY = 'zolt_account_privacy_hidden';
    const MASK = '****';

    // The floats' side, handed over by ZOLT.overlays before the first build: {floats (name -> its
    // element id and record keys), record(), floatEl(name), isShown(name), storage(),
    // pickerOn(which): whether that style picker is open, paintPickers()}.
    let host = null;
    const record = () => host.record();
    const floatEl = (name) => host.floatEl(name);
    const isShown = (name) => host.isShown(name);
    const storage = () => host.storage();

    const daily = { symbol: null, at: 0, bars: null };
    const shown = { price: null, bigPnl: null, bigEquity: null };
    const flashTimers = {};
    const period = { snap: null, fetchedAt: 0, loading: false, retry: null };

    function attach(hooks) { host = hooks; }

    // ---- elements

    function make(tag, cls, text) {
      const n = doc().createElement(tag);
      if (cls) n.className = cls;
      if (text !== undefined) n.textContent = text;
      return n;
    }

    function ctlButton(ctl, text, title) {
      const b = make('button', `chart-ovl-btn is-${ctl}`, text);
      b.type = 'button';
      b.dataset.ctl = ctl;
      if (title) { b.title = title; b.setAttribute('aria-label', title); }
      return b;
    }

    function shell(name, extraCls) {
      const def = host.floats[name];
      const el = make('div', `chart-float chart-ovl ${extraCls}`);
      el.id = def.id;
      el.dataset.float = name;
      el.hidden = true;
      return el;
    }

    function buildCountdown() {
      const el = shell('countdown', 'chart-ovl-countdown');
      const bar = make('div', 'chart-ovl-bar');
      bar.append(ctlButton('style', '◐', '倒计时样式'), ctlButton('zoom-out', '−', '缩小'), make('span', 'chart-ovl-zoom', '100%'),
        ctlButton('zoom-in', '+', '放大'), ctlButton('close', '×', '关闭'));
      const face = make('div');
      face.id = 'chartCountdownFace';
      F().buildCountdownFace(doc(), record().countdown.style, face);
      el.append(bar, face, cornerHandle());
      return el;
    }

    function cornerHandle() {
      const c = make('i', 'chart-ovl-corner');
      c.dataset.ctl = 'corner';
      c.title = '拖动缩放';
      return c;
    }

    const PNL_COLS = [['orders', '单数'], ['lots', '手数'], ['avg', '均价'], ['swap', '隔夜'], ['pnl', '盈亏']];

    function buildPnl() {
      const el = shell('pnl', 'chart-ovl-pnl');
      const bar = make('div', 'chart-ovl-bar');
      bar.append(make('span', 'chart-ovl-title', '持仓盈亏'), make('span', 'chart-ovl-sym', ''), ctlButton('close', '×', '关闭'));
      const grid = make('div', 'pnl-grid');
      grid.appendChild(make('span', 'pnl-h', ''));
      for (const [, label] of PNL_COLS) grid.appendChild(make('span', 'pnl-h', label));
      for (const [side, label] of [['buy', '多'], ['sell', '空']]) {
        grid.appendChild(make('span', `pnl-side is-${side}`, label));
        for (const [col] of PNL_COLS) {
          const c = make('span', 'pnl-c', '—');
          c.dataset.cell = `${side}-${col}`;
          grid.appendChild(c);
        }
      }
      const foot = make('div', 'pnl-foot');
      const net = make('span', 'pnl-net', '');
      net.dataset.cell = 'net';
      const total = make('span', 'pnl-total', '');
      total.dataset.cell = 'total';
      foot.append(make('span', 'pnl-k', '净手数'), net, make('span', 'pnl-k', '合计'), total);
      el.append(bar, grid, foot, cornerHandle());
      return el;
    }

    const RANGE_ROWS = [['open', '今开'], ['high', '最高'], ['low', '最低'], ['points', '点数'], ['amplitude', '日波幅'],
      ['avg3', '3日均幅'], ['avg7', '7日均幅'], ['avg12', '12日均幅'], ['avg30', '30日均幅']];

    function buildRange() {
      const el = shell('range', 'chart-ovl-range');
      const bar = make('div', 'chart-ovl-bar');
      bar.append(make('span', 'chart-ovl-title', '波幅统计'), ctlButton('zoom-out', '−', '缩小'), make('span', 'chart-ovl-zoom', '100%'),
        ctlButton('zoom-in', '+', '放大'), ctlButton('close', '×', '关闭'));
      const grid = make('div', 'range-grid');
      for (const [key, label] of RANGE_ROWS) {
        const v = make('span', 'range-v', '—');
        v.dataset.cell = key;
        grid.append(make('span', 'range-k', label), v);
      }
      el.append(bar, grid, cornerHandle());
      return el;
    }

    function buildBig(name, label) {
      const el = shell(name, 'chart-big-float');
      el.title = label;
      const v = make('span', 'big-value', '—');
      const h = make('i', 'chart-ovl-resize');
      h.dataset.ctl = 'resize';
      h.title = '拖动调整字号';
      el.append(v, h);
      if (name === 'bigTime') {
        const mode = ctlButton('mode', '', '平台时间 / 本地时间');
        mode.classList.add('big-mode');
        el.appendChild(mode);
      }
      return el;
    }

    function buildPeriod() {
      const el = shell('period', 'chart-ovl-period');
      const bar = make('div', 'chart-ovl-bar');
      bar.append(ctlButton('style', '◐', '周期盈亏样式'));
      const face = make('div');
      face.id = 'chartPeriodPnlFace';
      F().buildPeriodFace(doc(), record().periodStyle, face);
      el.append(bar, face, cornerHandle());
      return el;
    }

    // name -> its float's element, built hidden and not yet in the document.
    const builders = {
      countdown: buildCountdown, pnl: buildPnl, range: buildRange, price: () => buildBig('price', '大字报价'),
      bigPnl: () => buildBig('bigPnl', '账户浮动盈亏'), bigEquity: () => buildBig('bigEquity', '账户净值'),
      bigTime: () => buildBig('bigTime', '时钟'), period: buildPeriod,
    };
    const build = (name) => builders[name]();

    // ---- figures

    const chartCell = () => later('chart');
    const locale = () => attempt('locale', () => later('i18n')?.dateLocale()) || 'en-US';
    const privacyHidden = () => { try { return storage()?.getItem(PRIVACY_KEY) === '1'; } catch (e) { return false; } };

    function setText(el, text) { if (el && el.textContent !== text) el.textContent = text; }
    function setCls(el, cls, on) { if (el && el.classList.contains(cls) !== !!on) el.classList.toggle(cls, !!on); }

    // The trade server's time the countdown counts (and the floats' loop ticks on).
    const serverNow = () => L().serverNowMs(later('mtClock'), later('platformTime'), Date.now());

    function barOpenTime(sec, tf) {
      const c = later('candles');
      if (c && typeof c.barOpenTime === 'function') return c.barOpenTime(sec, tf);
      const mt = later('mt');
      return mt && typeof mt.barOpenTime === 'function' ? mt.barOpenTime(sec, tf) : Math.floor(sec / 60) * 60;
    }

    function countdownNow() {
      const tf = attempt('tf', () => chartCell()?.getTimeframe()) || 'M5';
      return L().countdownState(tf, serverNow(), barOpenTime);
    }

    function paintCountdown() {
      if (!isShown('countdown') && !host.pickerOn('countdown')) return;
      const face = byId('chartCountdownFace');
      if (face) F().paintCountdown(face, countdownNow());
    }

    function paintPnl() {
      const el = floatEl('pnl');
      if (!el || !isShown('pnl')) return;
      const chart = chartCell();
      const symbol = String(attempt('symbol', () => chart?.getSymbol()) || '');
      const list = attempt('positions', () => later('positions')?.getAll()) || [];
      const agg = L().aggregatePnl(list, symbol);
      const loc = locale();
      const terms = later('priceSpec');
      const firstAvg = agg.buy.avg ?? agg.sell.avg;
      const digits = firstAvg !== null && terms ? terms.priceDigits(symbol, firstAvg) : 1;
      const cell = (k) => el.querySelector(`[data-cell="${k}"]`);
      setText(el.querySelector('.chart-ovl-sym'), symbol.toUpperCase());
      for (const side of ['buy', 'sell']) {
        const s = agg[side];
        setText(cell(`${side}-orders`), String(s.orders));
        setText(cell(`${side}-lots`), L().formatFixed(s.lots, 2, loc));
        setText(cell(`${side}-avg`), s.orders && s.avg !== null ? L().formatFixed(s.avg, digits, loc) : '—');
        setText(cell(`${side}-swap`), L().formatFixed(s.swap, 2, loc));
        const p = L().signed(s.pnl, 2, loc);
        const pc = cell(`${side}-pnl`);
        setText(pc, p.text);
        setCls(pc, 'is-pos', p.cls === 'is-pos');
        setCls(pc, 'is-neg', p.cls === 'is-neg');
      }
      const net = L().signed(agg.netLots, 2, loc);
      setText(cell('net'), net.text);
      const t = L().signed(agg.total, 2, loc);
      const tc = cell('total');
      setText(tc, t.text);
      setCls(tc, 'is-pos', t.cls === 'is-pos');
      setCls(tc, 'is-neg', t.cls === 'is-neg');
    }

    // Daily bars for the range float: one request per symbol a minute (stamped before it is sent,
    // so no second one starts meanwhile); the bars of the last good answer stay until then.
    function requestDaily(symbol) {
      const now = Date.now();
      if (daily.symbol === symbol && now - daily.at < DAILY_TTL_MS) return;
      if (daily.symbol !== symbol) daily.bars = null;
      daily.symbol = symbol;
      daily.at = now;
      const mt = later('mt');
      if (!mt || typeof mt.getRateOne !== 'function' || typeof mt.ratesToCandles !== 'function' || !mt.isConnected()) return;
      Promise.resolve(attempt('daily bars', () => mt.getRateOne(symbol, 'D1', 40))).then((reply) => {
        if (daily.symbol !== symbol || !reply || reply.ok === false) return;
        const mapped = mt.ratesToCandles(reply.data, 'D1');
        if (mapped && mapped.candles && mapped.candles.length) {
          daily.bars = mapped.candles;
          paintRange();
        }
      }, () => { /* the chart's own bars stand in */ });
    }

    function rangeNow() {
      const chart = chartCell();
      const symbol = String(attempt('symbol', () => chart?.getSymbol()) || '');
      if (!symbol) return null;
      requestDaily(symbol);
      const candles = attempt('candles', () => chart.getCandles()) || [];
      const chartDaily = L().aggregateDaily(candles);
      const bars = daily.symbol === symbol && daily.bars ? daily.bars : chartDaily;
      const bid = Number(attempt('bid', () => chart.getBid())) || 0;
      const ask = Number(attempt('ask', () => chart.getAsk())) || 0;
      let live = bid > 0 && ask > 0 ? (bid + ask) / 2 : Number(attempt('last', () => chart.getLastPrice())) || 0;
      if (!(live > 0) && bars.length) live = bars[bars.length - 1].close;
      const todayKey = L().dayKey(Math.floor(serverNow() / 1000));
      const rows = L().liveDaily(bars, live, todayKey, chartDaily);
      const terms = ZOLT.priceSpec;
      const st = L().rangeStats(rows, (d) => terms.priceDiffToPips(d, symbol));
      return st ? { ...st, symbol, digits: terms.priceDigits(symbol, st.open) } : null;
    }

    function paintRange() {
      const el = floatEl('range');
      if (!el || !isShown('range')) return;
      const st = rangeNow();
      const cell = (k) => el.querySelector(`[data-cell="${k}"]`);
      const loc = locale();
      const price = (v) => (st ? L().formatFixed(v, st.digits, loc) : '—');
      setText(cell('open'), price(st && st.open));
      setText(cell('high'), price(st && st.high));
      setText(cell('low'), price(st && st.low));
      for (const k of ['points', 'amplitude']) {
        const s = st ? L().signed(st[k], 1, loc) : { text: '—', cls: '' };
        setText(cell(k), s.text);
        setCls(cell(k), 'is-pos', s.cls === 'is-pos');
        setCls(cell(k), 'is-neg', s.cls === 'is-neg');
      }
      for (const n of L().AVERAGE_SPANS) {
        const v = st ? st.averages[n] : null;
        setText(cell(`avg${n}`), v === null ? '—' : L().formatFixed(v, 1, loc));
      }
    }

    function flash(name, el, dir) {
      setCls(el, 'is-up', dir > 0);
      setCls(el, 'is-down', dir < 0);
      if (!dir) return;
      el.classList.add('is-flash');
      global.clearTimeout(flashTimers[name]);
      flashTimers[name] = global.setTimeout(() => el.classList.remove('is-flash'), FLASH_MS);
    }

    const finite = (v) => v !== null && v !== undefined && v !== '' && Number.isFinite(Number(v));

    function updatePrice(mid, symbol) {
      const el = floatEl('price');
      if (!el || !isShown('price')) return;
      const chart = chartCell();
      const sym = String(symbol || attempt('symbol', () => chart?.getSymbol()) || '');
      let v = Number(mid);
      if (!(v > 0)) v = Number(attempt('last', () => chart?.getLastPrice())) || 0;
      if (!(v > 0)) {
        const b = Number(attempt('bid', () => chart?.getBid())) || 0, a = Number(attempt('ask', () => chart?.getAsk())) || 0;
        v = b > 0 && a > 0 ? (b + a) / 2 : 0;
      }
      const value = el.querySelector('.big-value');
      if (!(v > 0)) { setText(value, '—'); return; }
      const d = sym ? ZOLT.priceSpec.priceDigits(sym, v) : 2;
      const text = L().formatFixed(v, Number.isFinite(d) ? d : 2, locale());
      const prev = shown.price;
      shown.price = v;
      if (value.textContent === text) return;
      setText(value, text);
      if (prev !== null) flash('price', el, v > prev ? 1 : v < prev ? -1 : 0);
    }

    function readNavNumber(id) {
      const t = byId(id)?.textContent || '';
      const n = parseFloat(t.replace(/[^0-9.\-]/g, ''));
      return Number.isFinite(n) ? n : null;
    }

    function accountFigure(given, field, navId) {
      if (finite(given)) return Number(given);
      const pos = later('positions');
      const snap = pos && typeof pos.getAccountSnapshot === 'function' ? attempt('snapshot', () => pos.getAccountSnapshot()) : null;
      if (snap && finite(snap[field])) return Number(snap[field]);
      if (field === 'profit' && pos && typeof pos.getAll === 'function') {
        const rows = attempt('positions', () => pos.getAll()) || [];
        if (rows.length) return rows.reduce((s, r) => s + (finite(r.profit) ? Number(r.profit) : 0), 0);
      }
      return readNavNumber(navId);
    }

    // Account-wide floating P/L, never per symbol.
    function updateBigPnl(value) {
      const el = floatEl('bigPnl');
      if (!el || !isShown('bigPnl')) return;
      const v = accountFigure(value, 'profit', 'navFloatingPnl');
      const out = el.querySelector('.big-value');
      if (privacyHidden()) { setText(out, MASK); return; }
      if (v === null) { setText(out, '—'); return; }
      const s = L().signed(v, 2, locale());
      setCls(el, 'is-pos', s.cls === 'is-pos');
      setCls(el, 'is-neg', s.cls === 'is-neg');
      const prev = shown.bigPnl;
      shown.bigPnl = v;
      if (out.textContent === s.text) return;
      setText(out, s.text);
      if (prev !== null) flash('bigPnl', el, v > prev ? 1 : v < prev ? -1 : 0);
    }

    function updateBigEquity(value) {
      const el = floatEl('bigEquity');
      if (!el || !isShown('bigEquity')) return;
      const v = accountFigure(value, 'equity', 'navEquity');
      const out = el.querySelector('.big-value');
      if (privacyHidden()) { setText(out, MASK); return; }
      if (v === null) { setText(out, '—'); return; }
      const text = L().formatFixed(v, 2, locale());
      const prev = shown.bigEquity;
      shown.bigEquity = v;
      if (out.textContent === text) return;
      setText(out, text);
      if (prev !== null) flash('bigEquity', el, v > prev ? 1 : v < prev ? -1 : 0);
    }

    const pad2 = (n) => String(n).padStart(2, '0');

    // "market" reads the server's wall clock (UTC fields); "local" the machine's own.
    function updateBigTime() {
      const el = floatEl('bigTime');
      if (!el || !isShown('bigTime')) return;
      const out = el.querySelector('.big-value');
      if (record().bigTimeMode === 'local') {
        const d = new Date();
        setText(out, `${pad2(d.getHours())}:${pad2(d.getMinutes())}:${pad2(d.getSeconds())}`);
        return;
      }
      const ms = L().serverNowMs(later('mtClock'), later('platformTime'), NaN);
      if (!Number.isFinite(ms)) { setText(out, '—'); return; }
      const d = new Date(ms);
      setText(out, `${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}:${pad2(d.getUTCSeconds())}`);
    }

    function syncFromAccountSummary(detail) {
      const d = detail && typeof detail === 'object' ? detail : {};
      updateBigPnl(d.totalProfit);
      updateBigEquity(d.equity);
    }

    // ---- period P/L

    function readPeriodSnapshot() {
      const stats = later('stats');
      const s = stats && typeof stats.periodSnapshot === 'function' ? attempt('period snapshot', () => stats.periodSnapshot()) : null;
      if (s && s.ready === true) period.snap = s;
    }

    const periodNow = () => L().periodDisplay(period.snap, record().periodSpan);

    function paintPeriod() {
      const face = byId('chartPeriodPnlFace');
      if (face) F().paintPeriod(face, periodNow());
      if (host.pickerOn('period')) host.paintPickers();
    }

    function refreshPeriod(force) {
      if (!isShown('period')) return;
      const stats = later('stats');
      if (!stats) { paintPeriod(); return; }
      if (!force && Date.now() - period.fetchedAt < PERIOD_FRESH_MS) { readPeriodSnapshot(); paintPeriod(); return; }
      if (period.loading) return;
      period.loading = true;
      period.fetchedAt = Date.now();
      const done = () => {
        period.loading = false;
        readPeriodSnapshot();
        paintPeriod();
        if (!period.snap && !period.retry) {
          period.retry = global.setTimeout(() => { period.retry = null; refreshPeriod(true); }, PERIOD_RETRY_MS);
        }
      };
      Promise.resolve(attempt('period load', () => stats.load(!!force))).then(done, done);
    }

    function refreshOne(name) {
      if (name === 'countdown') paintCountdown();
      else if (name === 'pnl') paintPnl();
      else if (name === 'range') paintRange();
      else if (name === 'price') updatePrice();
      else if (name === 'bigPnl') updateBigPnl();
      else if (name === 'bigEquity') updateBigEquity();
      else if (name === 'bigTime') updateBigTime();
      else if (name === 'period') refreshPeriod(false);
    }

    // ---- forgetting

    function dropDaily() { daily.symbol = null; daily.at = 0; daily.bars = null; }
    // A price of another symbol is no reference for a flash.
    function dropShownPrice() { shown.price = null; }
    // The period figures of another account are fetched afresh.
    function dropPeriod() { period.snap = null; period.fetchedAt = 0; }

    return Object.freeze({
      attach, build, refreshOne, serverNow, countdownNow, periodNow, paintCountdown, paintPeriod, refreshPeriod, readPeriodSnapshot,
      updatePrice, updateBigPnl, updateBigEquity, updateBigTime, syncFromAccountSummary, dropDaily, dropShownPrice, dropPeriod,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
