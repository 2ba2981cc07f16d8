// ui/js/trading/history-panel.js: ZOLT.history, the account's closed orders for the whole interface:
// the history view and the toolbox's history tab, period filters, a summary strip and pages of 30.
// A close the interface makes is listed at once, before the broker's history shows it; loads are
// careful (long look-backs are heavy for the bridge), shared, and dropped when no longer wanted.
(function (root) {
  'use strict';
  root.ZOLT.define('history', ['mt', 'historyRows', 'activity', 'modal', 'wallClock'], (ZOLT, global) => {
    const doc = global.document;
    const H = () => ZOLT.historyRows;
    const SOFT_DAYS = 30;
    const FRESH_MS = 90000;
    const PAGE_SIZE = 30;
    const TOOLBOX_MAX_DAYS = 7;
    const STILL_OPEN_GRACE_MS = 4000;
    const SOFT_DELAY_MS = 40;
    const TEXT = Object.freeze({
      loading: '正在加载历史订单…', empty: '暂无历史成交记录', notLoggedIn: '请先登录交易账户', failed: '拉取历史失败',
    });
    const COLUMNS = ['品种', '订单号', '方向', '手数', '进场时间', '平仓时间', '开/平价', '止损', '止盈', '库存费', '盈亏', '持仓时长', '订单备注'];
    const CHIPS = [['today', '今日'], ['yesterday', '昨日'], ['last3', '近3天'], ['last7', '近7天'], ['week', '本周'], ['month', '本月'], ['all', '全部'], ['custom', '自定义']];

    const state = {
      rows: [], page: 1, loading: false, error: '', loadedAt: 0, loadedDays: 0, inFlight: null,
      seq: { view: 0, toolbox: 0 }, filter: { mode: 'last7', from: '', to: '' }, accountId: '',
    };

    const historyDays = () => { const n = Number(ZOLT.HISTORY_DAYS); return n >= 1 ? Math.floor(n) : 365; };
    const softDays = () => SOFT_DAYS;
    const isFresh = (days = SOFT_DAYS) => state.loadedAt > 0 && Date.now() - state.loadedAt < FRESH_MS && state.loadedDays >= days;
    const errorText = (e) => (typeof e === 'string' ? e : (e && (e.message || e.error)) || '');

    // Today in the trade server's calendar when its clock is known.
    function todayDay() {
      let display = null;
      try { display = ZOLT.platformTime?.getNow?.()?.display ?? null; } catch (e) { display = null; }
      return H().today(display);
    }
    const range = () => H().periodRange(state.filter.mode, todayDay(), state.filter);
    const neededDays = () => H().neededDays(state.filter.mode, range(), todayDay());
    const getDisplayRows = () => H().filterRows(state.rows, range());
    const historyViewActive = () => ZOLT.activity.getActive() === 'history';

    // ---- loading

    function loadFromMt(days, opts = {}) {
      const lookback = Math.floor(Number(days)) || (opts.soft ? SOFT_DAYS : historyDays());
      if (!ZOLT.mt.isConnected()) {
        state.rows = [];
        state.error = TEXT.notLoggedIn;
        state.loading = false;
        renderAll();
        return Promise.resolve(null);
      }
      if (!opts.force) {
        if (isFresh(lookback)) { renderAll(); return Promise.resolve(null); }
        if (state.inFlight) return state.inFlight;
      }
      const which = opts.live ? 'toolbox' : 'view';
      const seq = ++state.seq[which];
      const current = () => state.seq[which] === seq;
      state.loading = true;
      renderAll();
      const run = Promise.resolve().then(() => ZOLT.mt.getHistoryOrders(lookback, { force: !!opts.force })).then((reply) => {
        if (!current()) return null;
        if (opts.soft && !historyViewActive()) return null;
        if (!reply || reply.ok !== true) throw new Error(reply?.error || reply?.message || TEXT.failed);
        const data = reply.data && typeof reply.data === 'object' ? reply.data : {};
        if (data.fetchOk === false) return null;
        const incoming = ZOLT.mt.mapHistoryOrders(reply);
        state.rows = H().merge(state.rows, incoming, { fromCache: data.fromCache === true, loadedDays: state.loadedDays, days: lookback });
        state.error = '';
        state.loadedAt = Date.now();
        state.loadedDays = Math.max(state.loadedDays, lookback);
        state.page = 1;
        return reply;
      }).catch((e) => {
        if (!current()) return null;
        const text = errorText(e);
        if (/cancelled/i.test(text)) return null;
        if (!state.rows.length) state.error = text || TEXT.failed;
        return null;
      }).finally(() => {
        if (state.inFlight === run) state.inFlight = null;
        if (current()) state.loading = false;
        renderAll();
      });
      if (!opts.force) state.inFlight = run;
      return run;
    }

    const reload = (days) => loadFromMt(days || Math.max(SOFT_DAYS, neededDays()), { soft: true });
    const reloadForce = () => loadFromMt(historyDays(), { force: true });

    // Enough data for the filter: a forced load of what it needs when the loaded look-back is shorter.
    function ensureEnough() {
      if (!ZOLT.mt.isConnected()) return null;
      const need = neededDays();
      if (state.loadedDays >= need) return null;
      return loadFromMt(Math.min(Math.max(need, SOFT_DAYS), 365), { force: true });
    }

    function openSoft() {
      renderFullscreen();
      const need = Math.max(SOFT_DAYS, neededDays());
      if (!ZOLT.mt.isConnected() || isFresh(need)) return;
      setTimeout(() => { if (historyViewActive()) loadFromMt(need, { soft: true }); }, SOFT_DELAY_MS);
    }

    function openToolbox() {
      renderToolbox();
      const need = Math.min(TOOLBOX_MAX_DAYS, Math.max(1, neededDays()));
      if (ZOLT.mt.isConnected() && !isFresh(need)) loadFromMt(need, { live: true });
    }

    // Leaving the view abandons its load and asks the bridge to stop heavy work.
    function leave() {
      state.seq.view += 1;
      state.loading = false;
      state.inFlight = null;
      ZOLT.attempt('history', 'cancel heavy', () => ZOLT.mt.cancelHeavy());
    }

    // ---- rows the interface notes itself

    function platformDisplay() {
      try { return ZOLT.platformTime?.getNow?.()?.display ?? null; } catch (e) { return null; }
    }
    function localStamp() {
      const d = new Date();
      const p = (n) => String(n).padStart(2, '0');
      return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
    }

    function noteClosed(position) {
      const ticket = Number(position?.ticket);
      if (!(ticket > 0) || !String(position?.symbol || '').trim()) return false;
      if (state.rows.some((r) => Number(r.ticket) === ticket)) return false;
      state.rows.unshift(H().notedRow(position, platformDisplay() || localStamp()));
      state.page = 1;
      state.loadedAt = 0;
      ZOLT.attempt('history', 'cache', () => ZOLT.mt.invalidateHistoryCache());
      renderAll();
      return true;
    }

    function dropPendingStillOpen(openTickets) {
      const open = new Set([...(openTickets || [])].map(Number));
      const now = Date.now();
      const before = state.rows.length;
      state.rows = state.rows.filter((r) => !(r.pendingSync && open.has(Number(r.ticket)) && now - (Number(r.notedAt) || 0) >= STILL_OPEN_GRACE_MS));
      if (state.rows.length !== before) renderAll();
    }

    function setRows(rows, options = {}) {
      state.rows = Array.isArray(rows) ? rows.slice() : [];
      if (rows || options.markSynced) {
        state.loadedAt = Date.now();
        state.loadedDays = Math.max(state.loadedDays, Number(options.days) || 365);
      }
      state.page = 1;
      if (!options.skipRender) renderAll();
    }

    function setFilter(mode, custom = {}) {
      const m = H().MODES.includes(mode) ? mode : 'last7';
      state.filter = { mode: m, from: custom.from || (m === 'custom' ? state.filter.from : ''), to: custom.to || (m === 'custom' ? state.filter.to : '') };
      state.page = 1;
      ensureEnough();
      renderAll();
    }
    const getFilter = () => { const r = range(); return { mode: state.filter.mode, from: r ? r.from : '', to: r ? r.to : '' }; };

    // ---- drawing

    const el = (tag, cls, text) => {
      const e = doc.createElement(tag);
      if (cls) e.className = cls;
      if (text !== undefined) e.textContent = text;
      return e;
    };
    const locale = () => { try { return ZOLT.i18n?.getLocale?.() || 'zh-CN'; } catch (e) { return 'zh-CN'; } };

    function tableRows(shown) {
      const body = el('tbody');
      const msg = state.loading && !shown.length ? TEXT.loading : state.error && !shown.length ? state.error : !shown.length ? TEXT.empty : '';
      if (msg) {
        const tr = el('tr', 'history-empty');
        const td = el('td', '', msg);
        td.colSpan = COLUMNS.length;
        tr.append(td);
        body.append(tr);
        return body;
      }
      for (const r of shown) {
        const tr = el('tr', `history-row${r.pendingSync ? ' is-noted' : ''}`);
        tr.dataset.ticket = String(r.ticket);
        const net = H().netOf(r);
        const cells = [
          [r.symbol], [`#${r.ticket}`], [r.type === 'sell' ? '卖出' : '买入', r.type === 'sell' ? 'is-sell' : 'is-buy'],
          [(Number(r.volume) || 0).toFixed(2)], [r.openTime || '—'], [r.closeTime || '—'], [`${r.openPrice} → ${r.closePrice}`],
          [H().stopText(r.sl)], [H().stopText(r.tp)], [H().signedText(r.swap, locale())],
          [H().signedText(net, locale()), net > 0 ? 'is-buy' : net < 0 ? 'is-sell' : ''], [H().holdText(r.holdSeconds)], [r.comment || '—'],
        ];
        for (const [text, cls] of cells) tr.append(el('td', cls || '', String(text)));
        body.append(tr);
      }
      return body;
    }

    function summaryStrip(rows) {
      const s = H().summary(rows);
      const strip = el('div', 'history-summary');
      const item = (label, value, cls) => { const d = el('span', 'history-sum-item'); d.append(el('em', '', label), el('b', cls || '', value)); strip.append(d); return d; };
      item('笔数', String(s.trades));
      item('手数', s.lots.toFixed(2));
      item('净盈亏', H().signedText(s.net, locale()), s.net > 0 ? 'is-buy' : s.net < 0 ? 'is-sell' : '');
      item('胜率', `${s.winRate.toFixed(1)}%`);
      item('盈亏比', s.ratio.toFixed(2)).title = `盈 ${s.win.toFixed(2)} · 亏 ${s.loss.toFixed(2)}`;
      return strip;
    }

    function view(compact) {
      const wrap = el('div', `history-view${compact ? ' is-toolbox' : ''}`);
      const bar = el('div', 'history-bar');
      for (const [mode, label] of CHIPS) {
        const chip = el('button', `history-chip${state.filter.mode === mode ? ' is-active' : ''}`, mode === 'custom' && state.filter.mode === 'custom' ? `${getFilter().from} ~ ${getFilter().to}` : label);
        chip.type = 'button';
        chip.dataset.historyMode = mode;
        bar.append(chip);
      }
      if (!compact) {
        const refresh = el('button', 'history-refresh', '刷新');
        refresh.type = 'button';
        refresh.id = 'historyRefreshBtn';
        bar.append(refresh);
      }
      const shown = getDisplayRows();
      const pages = Math.max(1, Math.ceil(shown.length / PAGE_SIZE));
      state.page = Math.min(pages, Math.max(1, state.page));
      const table = el('table', 'history-table');
      const head = el('tr');
      for (const c of COLUMNS) head.append(el('th', '', c));
      const thead = el('thead');
      thead.append(head);
      table.append(thead, tableRows(shown.slice((state.page - 1) * PAGE_SIZE, state.page * PAGE_SIZE)));
      const foot = el('div', 'history-foot');
      const count = shown.length === state.rows.length ? `共 ${state.rows.length} 条记录` : `筛选 ${shown.length} / 共 ${state.rows.length} 条`;
      foot.append(el('span', 'history-count', `${count} · 每页 ${PAGE_SIZE} 条`));
      const prev = el('button', 'history-page', '上一页');
      prev.type = 'button'; prev.dataset.historyPage = '-1'; prev.disabled = state.page <= 1 || state.loading;
      const next = el('button', 'history-page', '下一页');
      next.type = 'button'; next.dataset.historyPage = '1'; next.disabled = state.page >= pages || state.loading;
      foot.append(prev, el('span', 'history-page-num', `第 ${state.page} / ${pages} 页`), next);
      if (state.loadedAt > 0) {
        const t = new Date(state.loadedAt);
        const p = (n) => String(n).padStart(2, '0');
        foot.append(el('span', 'history-loaded', `${p(t.getHours())}:${p(t.getMinutes())}:${p(t.getSeconds())} · ${state.loadedDays}d`));
      }
      wrap.append(bar, summaryStrip(shown), table, foot);
      return wrap;
    }

    function mountFull() {
      let content = doc && doc.getElementById('historyContent');
      if (content) return content;
      const body = doc && doc.querySelector('#historyArea .smart-sheet-body');
      if (!body) return null;
      content = el('div', 'history-content');
      content.id = 'historyContent';
      body.append(content);
      bindEvents(content);
      return content;
    }

    function paintInto(host, compact) {
      if (!host) return;
      host.textContent = '';
      host.append(view(compact));
    }

    function renderFullscreen() { if (doc) paintInto(mountFull(), false); }
    function renderToolbox() {
      const host = doc && doc.getElementById('historyPanelMount');
      if (!host) return;
      bindEvents(host);
      paintInto(host, true);
    }
    function renderAll() { renderFullscreen(); renderToolbox(); }
    // The table as markup, every outside text escaped by the serialiser.
    const renderMarkup = () => (doc ? view(false).outerHTML : '');

    function bindEvents(rootEl) {
      if (!rootEl || rootEl.dataset.historyBound) return;
      rootEl.dataset.historyBound = '1';
      rootEl.addEventListener('click', (e) => {
        const t = e.target.closest ? e.target : null;
        if (!t) return;
        const chip = t.closest('[data-history-mode]');
        if (chip) {
          if (chip.dataset.historyMode === 'custom') openRangeDialog();
          else setFilter(chip.dataset.historyMode);
          return;
        }
        const pageBtn = t.closest('[data-history-page]');
        if (pageBtn && !pageBtn.disabled) { state.page += Number(pageBtn.dataset.historyPage); renderAll(); return; }
        if (t.closest('#historyRefreshBtn')) loadFromMt(365, { force: true });
      });
    }

    // ---- the custom range dialog

    function openRangeDialog() {
      const modal = doc && doc.getElementById('historyRangeModal');
      if (!modal) return;
      const today = todayDay();
      modal.textContent = '';
      const card = el('div', 'history-range-card');
      const from = el('input'); from.type = 'date'; from.id = 'historyRangeFrom'; from.max = today;
      from.value = state.filter.mode === 'custom' && state.filter.from ? state.filter.from : H().addDays(today, -6);
      const to = el('input'); to.type = 'date'; to.id = 'historyRangeTo'; to.max = today;
      to.value = state.filter.mode === 'custom' && state.filter.to ? state.filter.to : today;
      const tip = el('p', 'history-range-tip', '结束日期须不早于开始日期');
      const err = el('p', 'history-range-error');
      const ok = el('button', 'history-range-ok', '确定'); ok.type = 'button';
      const cancel = el('button', 'history-range-cancel', '取消'); cancel.type = 'button';
      ok.addEventListener('click', () => {
        if (!from.value || !to.value) { err.textContent = '请选择开始与结束日期'; return; }
        if (from.value > to.value) { err.textContent = '开始日期不能晚于结束日期'; return; }
        ZOLT.modal.hide(modal);
        setFilter('custom', { from: from.value, to: to.value });
      });
      cancel.addEventListener('click', () => ZOLT.modal.hide(modal));
      const row = el('div', 'history-range-row');
      row.append(from, el('span', '', '~'), to);
      const actions = el('div', 'history-range-actions');
      actions.append(cancel, ok);
      card.append(el('h3', '', '自定义时间段'), row, tip, err, actions);
      modal.append(card);
      ZOLT.modal.show(modal);
    }

    // ---- start

    function clearAll() {
      state.rows = [];
      state.error = '';
      state.loadedAt = 0;
      state.loadedDays = 0;
      state.inFlight = null;
      state.seq.view += 1;
      state.seq.toolbox += 1;
      state.loading = false;
      state.page = 1;
      renderAll();
    }

    function init() {
      global.addEventListener('zolt:mt-logout', clearAll);
      // Another account's closes never show under this one.
      global.addEventListener('zolt:mt-login', (e) => {
        const id = String(e.detail?.account?.accountId ?? '').trim();
        if (state.accountId && id !== state.accountId) clearAll();
        state.accountId = id;
      });
      global.addEventListener('zolt:locale-change', renderAll);
      ZOLT.attempt('history', 'view', () => ZOLT.activity.register('history', { views: ['history'], onActivate: openSoft, onDeactivate: leave }));
    }
    if (doc) {
      if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', init);
      else init();
    }

    return Object.freeze({
      renderFullscreen, renderToolbox, renderAll, renderMarkup, bindEvents, reload, reloadForce, openSoft, openToolbox,
      noteClosed, dropPendingStillOpen, getRows: getDisplayRows, getAllRows: () => state.rows.slice(), getDisplayRows,
      setFilter, getFilter, setRows, historyDays, softDays, isFresh, loadFromMt,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
