// ui/js/assist/aicall-live.js: ZOLT.aicall, the AI signal view (#aicallArea): signal cards of the three
// modes read from the signal service through the native fetch, counted down each second, sorted and
// filtered, and "点击即进场", which opens the card's idea on the chart as a trade plan (never an order).
(function (root) {
  'use strict';
  root.ZOLT.define('aicall', ['signalCover', 'mt', 'chart', 'rail', 'activity', 'tradeAssist', 'selectSymbol'], (ZOLT, global) => {
    const VIEW = 'aicall';
    const AREA = 'aicallArea';
    const MODES = Object.freeze([['active', '进取'], ['balance', '稳健'], ['steady', '审慎']]);
    const SORTS = Object.freeze([['rr', '盈亏比RR'], ['conf', '置信度'], ['left', '剩余时间']]);
    const SIDES = Object.freeze([['long', '多信号'], ['short', '空信号']]);
    const PALETTE = Object.freeze(['#3dff9a', '#f5c16c', '#5ab0ff', '#ff7eb6', '#b18cff', '#37d6d0',
      '#ffb454', '#8be04e', '#ff8a65', '#64b5f6', '#e1e36b', '#f06292']);
    const EMOJI = Object.freeze(['🚀', '📈', '📉', '🎯', '⚡', '🔥', '💎', '🧭', '🛡️', '🌊', '🦅', '🐂', '🐻', '⏳', '🔔', '🧠']);
    const JITTER_S = 8;
    const MS = Object.freeze({ tick: 1000, poll: 12000, planDelay: 160 });
    const DEFAULT_INTERVAL_MIN = 5;
    const TEXT = Object.freeze({
      loading: '正在读取 AI 信号…', notRead: '信号没有读到', offline: '无法连接到信号服务器，请稍后重试。',
      refresh: '刷新', go: '点击即进场', stale: '信号失效', pend: '预挂单', now: '即时单', long: '做多', short: '做空',
      nowDev: '现价/偏离', conf: 'AI置信度',
    });
    // Chart codes of the signal service's timeframes (minutes or codes); W1 and MN1 open on D1.
    const TF_CODES = Object.freeze({
      1: 'M1', 5: 'M5', 15: 'M15', 30: 'M30', 60: 'H1', 240: 'H4', 1440: 'D1',
      M1: 'M1', M5: 'M5', M15: 'M15', M30: 'M30', H1: 'H1', H4: 'H4', D1: 'D1', W1: 'D1', MN1: 'D1',
    });

    // ---- pure logic

    // A timeframe as the card shows it: minutes as their code (240 -> H4), codes as they are.
    function timeframeLabel(tf) {
      const key = String(tf ?? '').trim().toUpperCase();
      return /^\d+$/.test(key) && TF_CODES[key] ? TF_CODES[key] : key;
    }

    // The fixed hash of the palette and the emoji: sum of code × (index + 3), modulo n.
    function hashIndex(text, n) {
      const s = String(text ?? '');
      let sum = 0;
      for (let i = 0; i < s.length; i++) sum += s.charCodeAt(i) * (i + 3);
      return sum % n;
    }
    const symbolColor = (symbol) => PALETTE[hashIndex(symbol, PALETTE.length)];
    const cardEmoji = (sig) => EMOJI[hashIndex(sig.id || sig.title || sig.symbol || '', EMOJI.length)];

    // The number the last scan added: `lastAdded`, else the number after "本轮新增" in `note`; null when neither.
    function addedOf(reply) {
      const n = Number(reply && reply.lastAdded);
      if (reply && reply.lastAdded !== null && reply.lastAdded !== undefined && reply.lastAdded !== '' && Number.isFinite(n)) return n;
      const m = /本轮新增\s*(\d+)/.exec(String(reply && reply.note || ''));
      return m ? Number(m[1]) : null;
    }

    function addedByOf(reply) {
      const by = reply && reply.lastAddedBy;
      if (!by || typeof by !== 'object') return null;
      const out = {};
      for (const [mode] of MODES) if (Number.isFinite(Number(by[mode]))) out[mode] = Number(by[mode]);
      return Object.keys(out).length ? out : null;
    }

    const changeKeyOf = (modes, scanAt, added, addedBy) =>
      JSON.stringify([MODES.map(([m]) => (modes[m] || []).map((s) => String(s.id ?? ''))), scanAt, added, addedBy]);

    const leftOf = (sig) => {
      if (sig.left === null || sig.left === undefined || sig.left === '') return NaN;
      const n = Number(sig.left);
      return Number.isFinite(n) ? n : NaN;
    };

    // The view state after a service reply: each mode's list replaced; a signal whose remaining
    // seconds moved by less than the jitter window keeps the value counted here. A signal already
    // known keeps its object (so its cover stays cached while nothing it shows changed).
    function applyReply(prev, reply) {
      const before = new Map();
      for (const [mode] of MODES) for (const s of (prev && prev.modes && prev.modes[mode]) || []) before.set(mode + '\u0000' + String(s.id ?? ''), s);
      const modes = {};
      const src = (reply && reply.modes) || {};
      for (const [mode] of MODES) {
        const list = Array.isArray(src[mode]) ? src[mode] : [];
        modes[mode] = list.filter((s) => s && typeof s === 'object').map((fresh) => {
          const old = fresh.id !== undefined && fresh.id !== null ? before.get(mode + '\u0000' + String(fresh.id)) : undefined;
          const was = old ? leftOf(old) : NaN;
          const sig = old || {};
          if (old) for (const k of Object.keys(old)) delete old[k];
          Object.assign(sig, fresh);
          const left = leftOf(fresh);
          if (Number.isFinite(left) && Number.isFinite(was) && Math.abs(left - was) < JITTER_S) sig.left = was;
          sig.color = symbolColor(sig.symbol);
          sig.emoji = cardEmoji(sig);
          return sig;
        });
      }
      const interval = Number(reply && reply.intervalMin);
      const scanAt = reply && reply.lastScanAt != null ? String(reply.lastScanAt) : '';
      const added = addedOf(reply);
      const addedBy = addedByOf(reply);
      const changeKey = changeKeyOf(modes, scanAt, added, addedBy);
      return {
        modes, intervalMin: interval > 0 ? interval : DEFAULT_INTERVAL_MIN, lastScanAt: scanAt, added, addedBy,
        changeKey, changed: !prev || prev.changeKey !== changeKey,
      };
    }

    // One second passes: every counted signal loses a second and those at 0 are dropped. Returns
    // the number dropped (the list needs repainting only then).
    function tickSignals(modes) {
      let dropped = 0;
      for (const [mode] of MODES) {
        const list = modes[mode];
        if (!Array.isArray(list)) continue;
        modes[mode] = list.filter((sig) => {
          const left = leftOf(sig);
          if (!Number.isFinite(left)) return true;
          sig.left = left - 1;
          if (sig.left > 0) return true;
          dropped += 1;
          return false;
        });
      }
      return dropped;
    }

    function validityText(left) {
      const n = Number(left);
      if (left === null || left === undefined || left === '' || !Number.isFinite(n)) return '';
      const s = Math.max(0, Math.floor(n));
      return `有效时间：${Math.floor(s / 60)}分${s % 60}秒`;
    }

    // The reward part of an RR text ("1:2.5" -> 2.5, "2.1" -> 2.1).
    function rrValue(rr) {
      const parts = String(rr ?? '').split(/[:：]/);
      const n = Number(String(parts[parts.length - 1]).replace(/[^0-9.+-]/g, ''));
      return String(rr ?? '').trim() && Number.isFinite(n) ? n : NaN;
    }

    const SORT_VALUE = Object.freeze({ rr: (s) => rrValue(s.rr), conf: (s) => Number(s.conf), left: (s) => leftOf(s) });

    // Sorted by rr, conf or left, descending unless asked otherwise; equal values (and no sort)
    // keep the service's order; signals without the value go last.
    function sortSignals(list, key, descending = true) {
      const value = SORT_VALUE[key];
      if (!value) return list.slice();
      return list.map((sig, i) => ({ sig, i, v: value(sig) })).sort((a, b) => {
        const av = Number.isFinite(a.v), bv = Number.isFinite(b.v);
        if (av !== bv) return av ? -1 : 1;
        if (av && a.v !== b.v) return descending ? b.v - a.v : a.v - b.v;
        return a.i - b.i;
      }).map((x) => x.sig);
    }

    const isShort = (sig) => String(sig && sig.dir).toLowerCase() === 'short';
    const filterSide = (list, side) => (side === 'long' ? list.filter((s) => !isShort(s)) : side === 'short' ? list.filter(isShort) : list.slice());

    // The chart code of a signal's timeframe; anything unknown opens on the chart's own (H1 without one).
    function chartTimeframe(tf, current) {
      const key = String(tf ?? '').trim().toUpperCase();
      if (key && Object.prototype.hasOwnProperty.call(TF_CODES, key)) return TF_CODES[key];
      const cur = String(current ?? '').trim().toUpperCase();
      return cur || 'H1';
    }

    // What the trade assistant receives for a card.
    function planOf(sig, symbol, tf) {
      const p = ZOLT.signalCover.signalPrices(sig);
      const clean = (v) => (v > 0 ? v : 0);
      return { side: isShort(sig) ? 'sell' : 'buy', entry: clean(p.entry), sl: clean(p.sl), tp: clean(p.tp), symbol, tf };
    }

    function emptyText(side, loaded, intervalMin) {
      const which = side === 'long' ? '多' : side === 'short' ? '空' : '';
      return '当前没有' + which + '信号' + (loaded ? `。引擎每 ${intervalMin || DEFAULT_INTERVAL_MIN} 分钟重新扫描` : '');
    }

    // The reply's failure text, or '' for a usable reply.
    function replyFailure(reply) {
      if (!reply || typeof reply !== 'object') return TEXT.notRead;
      if (reply.ok === false || reply.success === false || !reply.modes || typeof reply.modes !== 'object') {
        return String(reply.message || reply.error || '') || TEXT.notRead;
      }
      return '';
    }

    // ---- the view

    const doc = global.document;
    const state = {
      data: null, loaded: false, loading: false, error: '', inFlight: null,
      mode: 'active', sort: '', descending: true, side: '',
    };
    let tickTimer = null;
    let pollTimer = null;

    const byId = (id) => doc && doc.getElementById(id);
    const isShown = () => ZOLT.activity.getActive() === VIEW;
    const errText = (e) => (typeof e === 'string' ? e : (e && (e.message || e.error)) || '');

    function load(force) {
      if (state.inFlight) return state.inFlight;
      if (!force && state.loaded) { paint(); return Promise.resolve(state.data); }
      state.loading = true;
      syncRefresh();
      if (!state.loaded) paint();
      let same = false;   // the same scan again: only the validity texts change
      const run = Promise.resolve()
        .then(() => ZOLT.mt.invoke('signal_service_get', { service: 'signals' }))
        .then((reply) => {
          const failure = replyFailure(reply);
          if (failure) throw new Error(failure);
          const next = applyReply(state.data, reply);
          same = state.loaded && !next.changed && !state.error;
          state.data = next;
          state.loaded = true;
          state.error = '';
          return next;
        })
        .catch((e) => { state.error = errText(e) || TEXT.notRead; return null; })
        .finally(() => {
          if (state.inFlight === run) state.inFlight = null;
          state.loading = false;
          syncRefresh();
          if (same) showValidity(); else paint();
        });
      state.inFlight = run;
      return run;
    }

    const render = () => load(false);
    const reload = () => load(true);

    function el(tag, cls, text) {
      const node = doc.createElement(tag);
      if (cls) node.className = cls;
      if (text !== undefined && text !== null) node.textContent = String(text);
      return node;
    }
    function button(cls, text, on) {
      const b = el('button', cls, text);
      b.type = 'button';
      if (on) b.classList.add('is-on');
      return b;
    }

    function body() {
      const area = byId(AREA);
      return area && area.querySelector('.smart-sheet-body');
    }

    function syncRefresh() {
      const btn = byId('aicallRefreshBtn');
      if (btn) btn.classList.toggle('is-spinning', state.loading);
    }

    function toolbar() {
      const data = state.data;
      const bar = el('div', 'aic-toolbar');
      const tabs = el('div', 'aic-tabs');
      for (const [mode, name] of MODES) {
        const count = data ? (data.modes[mode] || []).length : 0;
        const tab = button('aic-tab', `${name} (${count})`, state.mode === mode);
        tab.dataset.aicMode = mode;
        tabs.append(tab);
      }
      const refresh = button('aic-refresh', TEXT.refresh);
      refresh.id = 'aicallRefreshBtn';
      refresh.classList.toggle('is-spinning', state.loading);
      bar.append(tabs, refresh);

      const info = el('div', 'aic-info');
      if (data && data.lastScanAt) info.append(el('span', 'aic-scan', '信号刷新时间 ' + data.lastScanAt));
      const added = data ? (data.addedBy && data.addedBy[state.mode] !== undefined ? data.addedBy[state.mode] : data.added) : null;
      if (added !== null && added !== undefined) info.append(el('span', 'aic-added', `本轮新增 ${added} 条`));

      const tools = el('div', 'aic-tools');
      for (const [key, name] of SORTS) {
        const b = button('aic-sort', name, state.sort === key);
        b.dataset.aicSort = key;
        if (state.sort === key) b.dataset.dir = state.descending ? 'desc' : 'asc';
        tools.append(b);
      }
      for (const [side, name] of SIDES) {
        const b = button('aic-side', name, state.side === side);
        b.dataset.aicSide = side;
        tools.append(b);
      }
      const wrap = el('div', 'aic-head');
      wrap.append(bar, info, tools);
      return wrap;
    }

    function card(sig) {
      const c = el('div', 'aic-card' + (sig.stale ? ' is-stale' : ''));
      c.dataset.id = String(sig.id ?? '');
      c.dataset.symbol = String(sig.symbol ?? '');
      const short = isShort(sig);

      const head = el('div', 'aic-card-head');
      const sym = el('span', 'aic-sym', sig.symbol ?? '');
      sym.style.color = sig.color;
      head.append(sym, el('span', 'aic-rr', 'RR ' + String(sig.rr ?? '—')), el('span', 'aic-time', sig.time ?? ''),
        el('span', 'aic-kind', sig.pend === true ? TEXT.pend : TEXT.now));

      const dir = el('div', 'aic-dir ' + (short ? 'is-short' : 'is-long'),
        `${timeframeLabel(sig.tf)} ${short ? '↓' : '↑'} ${short ? TEXT.short : TEXT.long}`);
      const title = el('div', 'aic-title', `${sig.emoji} ${String(sig.title ?? '')}`);
      const desc = el('div', 'aic-desc', sig.desc ?? '');

      const svg = ZOLT.signalCover.signalCover(sig);
      const cover = el('img', 'aic-cover');
      cover.alt = '';
      if (svg) cover.src = ZOLT.signalCover.coverUrl(svg);
      else cover.hidden = true;

      const stats = el('div', 'aic-stats');
      const nowText = String(sig.now ?? '—');
      const stat = (label, value, cls) => {
        const box = el('div', 'aic-stat');
        box.append(el('span', 'aic-stat-label', label), el('span', 'aic-stat-value' + (cls ? ' ' + cls : ''), value));
        return box;
      };
      stats.append(stat(TEXT.nowDev, nowText, nowText.includes('/-') ? 'is-down' : 'is-up'),
        stat('SL_PIPS', String(sig.slPips ?? '—')), stat('TP_PIPS', String(sig.tpPips ?? '—')));

      const conf = Math.max(0, Math.min(100, Number(sig.conf) || 0));
      const confRow = el('div', 'aic-conf');
      const bar = el('div', 'aic-conf-bar');
      const fill = el('div', 'aic-conf-fill');
      fill.style.width = conf + '%';
      bar.append(fill);
      confRow.append(el('span', 'aic-conf-label', TEXT.conf), bar, el('span', 'aic-conf-pct', Math.round(conf) + '%'));

      const left = el('div', 'aic-left', validityText(sig.left));
      left.dataset.aicLeft = '1';

      const go = button('aic-go', sig.stale ? TEXT.stale : TEXT.go);
      if (sig.stale) go.disabled = true;
      go.addEventListener('click', (ev) => {
        ev.stopPropagation();
        if (!sig.stale) enter(sig);
      });
      c.addEventListener('click', () => ZOLT.attempt('aicall', 'select symbol', () => ZOLT.selectSymbol(String(sig.symbol ?? ''))));
      c.append(head, dir, title, desc, cover, stats, confRow, left, go);
      c.__signal = sig;
      return c;
    }

    function paint() {
      const host = body();
      if (!host) return;
      const data = state.data;
      const list = data ? sortSignals(filterSide(data.modes[state.mode] || [], state.side), state.sort, state.descending) : [];
      const grid = el('div', 'aic-grid');
      if (!data && state.loading) grid.append(el('div', 'aic-empty', TEXT.loading));
      else if (!list.length && state.error && !hasCards()) grid.append(el('div', 'aic-empty is-error', TEXT.offline));
      else if (!list.length) grid.append(el('div', 'aic-empty', emptyText(state.side, state.loaded, data && data.intervalMin)));
      for (const sig of list) grid.append(card(sig));
      host.replaceChildren(toolbar(), grid);
    }

    const hasCards = () => !!state.data && MODES.some(([m]) => (state.data.modes[m] || []).length > 0);

    // Validity texts change in place; the list repaints only when a signal ran out.
    function tick() {
      if (!state.data) return;
      const dropped = tickSignals(state.data.modes);
      if (dropped) paint();
      else showValidity();
    }

    function showValidity() {
      const host = body();
      if (!host) return;
      for (const node of host.querySelectorAll('.aic-card')) {
        const sig = node.__signal;
        const left = node.querySelector('[data-aic-left]');
        if (sig && left) left.textContent = validityText(sig.left);
      }
    }

    // "点击即进场": the chart opens the broker's symbol at the card's timeframe, then the trade
    // assistant draws the plan; nothing is sent.
    function enter(sig) {
      const given = String(sig.symbol ?? '').trim();
      if (!given) return;
      const resolved = ZOLT.attempt('aicall', 'resolve symbol', () => ZOLT.mt.resolveSymbol(given));
      const symbol = String(resolved || given).trim() || given;
      const current = ZOLT.attempt('aicall', 'timeframe', () => ZOLT.chart.getTimeframe());
      const tf = chartTimeframe(sig.tf, current);
      const plan = planOf(sig, symbol, tf);
      ZOLT.attempt('aicall', 'open symbol', () => ZOLT.chart.openSymbol(symbol, tf));
      ZOLT.rail.show('chart');
      setTimeout(() => ZOLT.attempt('aicall', 'signal plan', () => ZOLT.tradeAssist.openSignalPlan(plan)), MS.planDelay);
    }

    function onClick(ev) {
      const t = ev.target && ev.target.closest ? ev.target : null;
      if (!t) return;
      const mode = t.closest('[data-aic-mode]');
      if (mode) { state.mode = mode.dataset.aicMode; paint(); return; }
      const sort = t.closest('[data-aic-sort]');
      if (sort) {
        const key = sort.dataset.aicSort;
        if (state.sort === key) state.descending = !state.descending;
        else { state.sort = key; state.descending = true; }
        paint();
        return;
      }
      const side = t.closest('[data-aic-side]');
      if (side) { state.side = state.side === side.dataset.aicSide ? '' : side.dataset.aicSide; paint(); return; }
      if (t.closest('#aicallRefreshBtn')) reload();
    }

    function open() {
      paint();
      reload();
      if (!tickTimer) tickTimer = setInterval(() => ZOLT.attempt('aicall', 'tick', tick), MS.tick);
      if (!pollTimer) {
        pollTimer = setInterval(() => {
          if (!isShown() || (doc && doc.visibilityState && doc.visibilityState !== 'visible')) return;
          load(true);
        }, MS.poll);
      }
    }

    function close() {
      if (tickTimer) clearInterval(tickTimer);
      if (pollTimer) clearInterval(pollTimer);
      tickTimer = null;
      pollTimer = null;
    }

    function init() {
      byId(AREA)?.addEventListener('click', onClick);
      ZOLT.rail.registerView({ id: VIEW, open, close });
    }
    ZOLT.whenParsed(init);

    return Object.freeze({
      render, reload,
      // pure logic
      hashIndex, symbolColor, cardEmoji, addedOf, applyReply, tickSignals, validityText, rrValue, sortSignals, filterSide,
      chartTimeframe, timeframeLabel, planOf, emptyText, replyFailure, MODES, PALETTE, EMOJI,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
