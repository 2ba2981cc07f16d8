// ui/js/stats/stats-view.js: ZOLT.stats, the trading statistics view (#statsArea): loading the
// account's balance, cash flows and a year of closed orders (one load at a time, an answer for an
// account that is no longer active dropped), the period list with its cumulative curve, the three
// profit calendars, and the period snapshot the chart's period-profit float reads.
(function (root) {
  'use strict';
  root.ZOLT.define('stats', ['statsEngine', 'floatTrack', 'mt', 'rail', 'activity'], (ZOLT, global) => {
    const doc = global.document;
    const E = () => ZOLT.statsEngine;
    const VIEW = 'stats';
    const MS = Object.freeze({ stale: 120000, cashflow: 180000, poll: 30000, floatRepaint: 250 });
    const TEXT = Object.freeze({
      notLoggedIn: '请先登录交易账户', historyFailed: '拉取历史失败', accountFailed: '拉取账户信息失败',
      busy: '桥忙碌或短暂超时，请稍后再点刷新', loading: '正在同步历史…', empty: '暂无统计数据',
    });
    const BUSY = /Bridge 已关闭|响应超时|正在关闭|bridge busy/i;
    const PERIODS = Object.freeze([['day', '按日统计'], ['week', '按周统计'], ['month', '按月统计'], ['year', '按年统计']]);
    const TABS = Object.freeze([['list', '账户统计'], ['dayCal', '盈亏日历'], ['weekCal', '盈亏周历'], ['monthCal', '盈亏月历']]);
    const COLUMNS = Object.freeze([
      ['date', '日期'], ['lots', '交易手数'], ['lotRange', '最大/最小'], ['trades', '交易笔数'], ['pnl', '盈亏金额'],
      ['cum', '累积盈亏'], ['pct', '百分比%'], ['deposit', '入金金额'], ['withdraw', '出金金额'], ['balance', '账户余额'],
      ['winRate', '交易胜率'], ['ratio', '盈亏比'], ['maxL', '最大浮亏金额'], ['maxLR', '最大浮亏比例'], ['maxP', '最大浮盈金额'], ['maxPR', '最大浮盈比例'],
    ]);

    const state = {
      accountId: '', balance: 0, trades: [], accountFlows: null, flowsAt: 0, flows: [],
      loaded: false, loadedAt: 0, loading: false, error: '', inFlight: null, seq: 0,
      mode: 'day', tab: 'list', calMonth: '', calWeekYear: '', calMonthYear: '', deferred: false,
    };
    let pollTimer = null;
    let floatTimer = null;

    const errorText = (e) => (typeof e === 'string' ? e : (e && (e.message || e.error)) || '');
    const isShown = () => ZOLT.activity.getActive() === VIEW;
    const emit = (name, detail) => {
      if (typeof global.dispatchEvent === 'function' && typeof global.CustomEvent === 'function') global.dispatchEvent(new global.CustomEvent(name, { detail }));
    };

    // ---- loading

    function dropData() {
      state.seq += 1;              // an answer in flight now belongs to nobody
      Object.assign(state, {
        balance: 0, trades: [], accountFlows: null, flowsAt: 0, flows: [],
        loaded: false, loadedAt: 0, loading: false, error: '', inFlight: null, deferred: false,
      });
    }

    // The rows of a closed-orders reply as the bridge sent them (their cash-flow marks included).
    function rawRows(reply) {
      const data = reply && reply.data;
      if (Array.isArray(reply)) return reply;
      if (data && Array.isArray(data.orders)) return data.orders;
      if (Array.isArray(data)) return data;
      return reply && Array.isArray(reply.orders) ? reply.orders : [];
    }

    // Balance and cash flows from the account, a year of closed orders from the history. A failure
    // changes nothing that was known; a result that arrives after the account changed is dropped.
    function load(force) {
      const mt = ZOLT.mt;
      const id = String(mt.getAccountId() || '');
      if (id !== state.accountId) { dropData(); state.accountId = id; }
      if (!mt.isConnected() || !id) {
        dropData();
        state.error = TEXT.notLoggedIn;
        state.loading = false;
        render();
        emit('zolt:stats-updated', { accountId: id || null, ok: false, error: state.error, dropped: false });
        return Promise.resolve(null);
      }
      if (state.inFlight) return state.inFlight;
      if (!force && mt.isBridgeHeavy()) {
        // Stood aside for heavy work; the view asks again once the gate reopens.
        state.deferred = true;
        return Promise.resolve(null);
      }
      state.deferred = false;
      const seq = ++state.seq;
      const current = () => state.seq === seq && state.accountId === id && String(mt.getAccountId() || '') === id;
      const wantFlows = !!force || state.accountFlows === null || Date.now() - state.flowsAt > MS.cashflow;
      const opts = { force: !!force };
      let dropped = false;
      state.loading = true;
      render();
      const run = Promise.all([
        mt.getAccountInfo(false, opts),
        wantFlows ? Promise.resolve().then(() => mt.getAccountInfo(true, opts)).catch(() => null) : Promise.resolve(undefined),
        mt.getHistoryOrders(ZOLT.HISTORY_DAYS || 365, opts),
      ]).then(([account, flowReply, history]) => {
        if (!current()) { dropped = true; return null; }
        const info = account && account.ok !== false ? mt.mapAccountInfo(account) : null;
        if (!info) throw new Error(account?.error || account?.message || TEXT.accountFailed);
        if (!history || history.ok !== true || history.data?.fetchOk === false) {
          throw new Error(history?.error || history?.message || TEXT.historyFailed);
        }
        if (flowReply && flowReply.ok !== false) {
          const flowInfo = mt.mapAccountInfo(flowReply);
          if (flowInfo) {
            state.accountFlows = E().cashflowsFromAccount(flowInfo, mt.mapCashflowRecords(flowReply));
            state.flowsAt = Date.now();
          }
        }
        const raw = rawRows(history);
        state.balance = info.balance;
        state.trades = E().tradeRows(mt.mapHistoryOrders(history), raw);
        state.flows = E().mergeCashflows(state.accountFlows || [], E().cashflowsFromHistory(raw));
        state.loaded = true;
        state.loadedAt = Date.now();
        state.error = '';
        return { ok: true };
      }).catch((e) => {
        if (!current()) { dropped = true; return null; }
        const text = errorText(e);
        state.error = BUSY.test(text) ? TEXT.busy : text || TEXT.historyFailed;
        return null;
      }).finally(() => {
        if (state.inFlight === run) state.inFlight = null;
        if (state.seq === seq) {
          state.loading = false;
          render();
        }
        emit('zolt:stats-updated', { accountId: id, ok: !dropped && !state.error, error: dropped ? '' : state.error, dropped });
      });
      state.inFlight = run;
      return run;
    }

    const sync = () => load(true);
    const syncSilent = () => load(false);

    // ---- what the chart's period float reads

    function periodSnapshot() {
      if (!state.loaded) return null;
      const keys = ZOLT.floatTrack.currentKeys();
      const sums = { day: 0, week: 0, month: 0 };
      for (const row of state.trades) {
        const day = E().rowDayKey(row);
        if (!day) continue;
        const v = E().netOf(row);
        for (const mode of ['day', 'week', 'month']) if (E().periodKey(mode, day) === keys[mode]) sums[mode] += v;
      }
      const r2 = (n) => Math.round(n * 100) / 100;
      return { ready: true, day: r2(sums.day), week: r2(sums.week), month: r2(sums.month) };
    }
    const hasPeriodData = () => state.loaded && state.trades.length > 0;

    // ---- derived data

    function extremesFor(mode, key) {
      const bound = ZOLT.floatTrack.boundId();
      return bound && bound === state.accountId ? ZOLT.floatTrack.read(mode, key) : null;
    }
    function bucketsOf(mode) {
      const current = ZOLT.floatTrack.currentKey(mode);
      return E().buckets(mode, state.trades, state.flows, { extremes: extremesFor, currentKey: current });
    }
    const ledger = () => E().ledger(E().buckets('day', state.trades, state.flows), state.balance);

    // ---- drawing helpers

    function el(tag, cls, text) {
      const e = doc.createElement(tag);
      if (cls) e.className = cls;
      if (text !== undefined) e.textContent = String(text);
      return e;
    }
    const tone = (v) => (v > 0 ? 'is-gain' : v < 0 ? 'is-loss' : '');
    const toneOf = (word) => (word ? `is-${word}` : '');
    function button(cls, text, data) {
      const b = el('button', cls, text);
      b.type = 'button';
      for (const [k, v] of Object.entries(data || {})) b.dataset[k] = v;
      return b;
    }

    // ---- the list view

    // The list's percentage and balance come from its own start (listFigures); only the calendars
    // measure against the cash-flow ledger.
    function listRow(b, mode, figures, isTotal) {
      const x = E();
      const tr = el('tr', isTotal ? 'stats-total' : 'stats-row');
      if (!isTotal) tr.dataset.key = b.key;
      const rate = x.winRate(b), ratio = x.profitLossRatio(b);
      const fig = isTotal ? figures.total : figures.rows.get(b.key);
      const pct = fig.pct;
      const cells = {
        date: [isTotal ? '合计' : x.keyLabel(mode, b.key)],
        lots: [b.lots.toFixed(2)],
        lotRange: [b.maxLot > 0 ? `${b.maxLot.toFixed(2)}/${b.minLot.toFixed(2)}` : '—'],
        trades: [String(b.trades)],
        pnl: [x.signed(b.pnl), tone(b.pnl)],
        cum: [x.signed(b.cumPnl), tone(b.cumPnl)],
        pct: [x.signed(pct), tone(pct)],
        deposit: [x.signed(b.deposit)],
        withdraw: [x.signed(-b.withdraw)],
        balance: [fig.balance.toFixed(2)],
        winRate: [`${rate.toFixed(2)}%`, toneOf(x.rateTone(rate))],
        ratio: [ratio.toFixed(2), toneOf(x.ratioTone(ratio))],
        maxL: [x.signed(b.maxL), tone(b.maxL)],
        maxLR: [`${b.maxLR.toFixed(2)}%`, tone(b.maxLR)],
        maxP: [x.signed(b.maxP), tone(b.maxP)],
        maxPR: [`${b.maxPR.toFixed(2)}%`, tone(b.maxPR)],
      };
      for (const [col] of COLUMNS) {
        const [text, cls] = cells[col];
        const td = el('td', cls || '', text);
        td.dataset.col = col;
        tr.append(td);
      }
      return tr;
    }

    function drawCurve(canvas, list) {
      const ctx = canvas && typeof canvas.getContext === 'function' ? canvas.getContext('2d') : null;
      if (!ctx) return;
      const values = list.slice().reverse().map((b) => b.cumPnl);
      const g = E().curveGeometry(values, canvas.width, canvas.height);
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      if (!g.points.length) return;
      const up = values[values.length - 1] >= 0;
      const stroke = up ? '#26a69a' : '#ef5350';
      ctx.beginPath();
      g.points.forEach((p, i) => (i ? ctx.lineTo(p.x, p.y) : ctx.moveTo(p.x, p.y)));
      ctx.lineTo(g.points[g.points.length - 1].x, g.bottom);
      ctx.lineTo(g.points[0].x, g.bottom);
      ctx.closePath();
      ctx.fillStyle = up ? 'rgba(38,166,154,0.15)' : 'rgba(239,83,80,0.15)';
      ctx.fill();
      ctx.beginPath();
      g.points.forEach((p, i) => (i ? ctx.lineTo(p.x, p.y) : ctx.moveTo(p.x, p.y)));
      ctx.strokeStyle = stroke;
      ctx.lineWidth = 1.5;
      ctx.stroke();
      if (g.zeroY !== null && typeof ctx.setLineDash === 'function') {
        ctx.beginPath();
        ctx.setLineDash([4, 4]);
        ctx.moveTo(0, g.zeroY);
        ctx.lineTo(canvas.width, g.zeroY);
        ctx.strokeStyle = 'rgba(150,150,150,0.6)';
        ctx.lineWidth = 1;
        ctx.stroke();
        ctx.setLineDash([]);
      }
    }

    function emptyState() {
      if (state.error && !state.loaded) return state.error;
      if (state.loading && !state.loaded) return TEXT.loading;
      return '';
    }

    function listView() {
      const wrap = el('div', 'stats-list');
      const bar = el('div', 'stats-periods');
      for (const [mode, label] of PERIODS) bar.append(button(`stats-period${state.mode === mode ? ' is-active' : ''}`, label, { statsMode: mode }));
      wrap.append(bar);
      const msg = emptyState();
      const list = msg ? [] : bucketsOf(state.mode);
      if (msg || !list.length) {
        wrap.append(el('div', 'stats-empty', msg || TEXT.empty));
        return wrap;
      }
      const total = E().totals(list);
      const head = el('div', 'stats-summary');
      const curveBox = el('div', 'stats-curve');
      const caption = el('div', 'stats-curve-head');
      const oldest = list[list.length - 1].key, newest = list[0].key;
      caption.append(el('span', 'stats-curve-title', '累积盈亏曲线'), el('span', 'stats-curve-range', `${oldest.replace(/-/g, '.')} → ${newest.replace(/-/g, '.')}`));
      const canvas = el('canvas', 'stats-curve-canvas');
      canvas.width = 800;
      canvas.height = 168;
      canvas.setAttribute('role', 'img');
      canvas.setAttribute('aria-label', '累积盈亏曲线');
      curveBox.append(caption, canvas);
      const flows = el('div', 'stats-flow-totals');
      const kpi = (label, value, col) => { const d = el('div', 'stats-kpi'); d.dataset.kpi = col; d.append(el('em', '', label), el('b', '', value)); return d; };
      flows.append(kpi('入金金额', E().signed(total.deposit), 'deposit'), kpi('出金金额', E().signed(-total.withdraw), 'withdraw'));
      head.append(curveBox, flows);
      const table = el('table', 'stats-table');
      const thead = el('thead');
      const hr = el('tr');
      for (const [, label] of COLUMNS) hr.append(el('th', '', label));
      thead.append(hr);
      const body = el('tbody');
      const figures = E().listFigures(list, state.balance);
      for (const b of list) body.append(listRow(b, state.mode, figures, false));
      body.append(listRow(total, state.mode, figures, true));
      table.append(thead, body);
      const scroller = el('div', 'stats-table-wrap');
      scroller.append(table);
      if (state.error) wrap.append(el('div', 'stats-error', state.error));
      wrap.append(head, scroller);
      drawCurve(canvas, list);
      return wrap;
    }

    // ---- calendars

    const today = () => ZOLT.floatTrack.today();
    const lotsText = (n) => Number(n || 0).toFixed(2);

    function calendarHead(title, prevLabel, nextLabel, shift) {
      const head = el('div', 'stats-cal-head');
      head.append(button('stats-cal-nav', prevLabel, { statsShift: `${shift}:-1` }), el('span', 'stats-cal-title', title), button('stats-cal-nav', nextLabel, { statsShift: `${shift}:1` }));
      return head;
    }
    function kpis(items) {
      const row = el('div', 'stats-cal-kpis');
      for (const [label, value, cls] of items) {
        const d = el('div', 'stats-kpi');
        d.append(el('em', '', label), el('b', cls || '', value));
        row.append(d);
      }
      return row;
    }

    function dayCalendar() {
      const x = E();
      const ym = state.calMonth || today().slice(0, 7);
      const wrap = el('div', 'stats-cal stats-cal-days');
      wrap.append(el('h3', 'stats-cal-name', '盈亏日历'), calendarHead(`${ym.slice(0, 4)}.${ym.slice(5, 7)}`, '上月', '下月', 'month'));
      const byDay = new Map(x.buckets('day', state.trades, state.flows).map((b) => [b.key, b]));
      const led = ledger();
      const grid = el('div', 'stats-cal-grid');
      for (const name of x.WEEKDAYS) grid.append(el('div', 'stats-cal-wd', name));
      for (const week of x.monthGrid(ym)) {
        for (const day of week) {
          const cell = el('div', day ? 'stats-cal-day' : 'stats-cal-day is-out');
          if (day) {
            cell.dataset.day = day;
            cell.append(el('span', 'stats-cal-num', String(Number(day.slice(8)))));
            const b = byDay.get(day);
            if (b && b.trades > 0) {
              cell.classList.add(b.pnl > 0 ? 'is-gain' : b.pnl < 0 ? 'is-loss' : 'is-flat');
              cell.title = `${day} · 相对上日余额`;
              cell.append(el('b', 'stats-cal-pnl', x.signed(b.pnl)), el('span', 'stats-cal-meta', `${b.trades}笔 · ${lotsText(b.lots)}手`),
                el('span', 'stats-cal-pct', x.percentText(b.pnl, x.dayBase(led, day))));
            }
          }
          grid.append(cell);
        }
      }
      wrap.append(grid);
      return wrap;
    }

    function weekCalendar() {
      const x = E();
      const year = state.calWeekYear || today().slice(0, 4);
      const wrap = el('div', 'stats-cal stats-cal-weeks');
      wrap.append(el('h3', 'stats-cal-name', '盈亏周历'), calendarHead(`${year}年 · 自然周`, '上一年', '下一年', 'weekYear'));
      const byWeek = new Map(x.buckets('week', state.trades, state.flows).map((b) => [b.key, b]));
      const led = ledger();
      const weeks = x.yearWeeks(year).map((w) => ({ ...w, b: byWeek.get(w.monday) })).filter((w) => w.b && w.b.trades > 0);
      if (!weeks.length) {
        wrap.append(el('div', 'stats-empty', '今年还没有交易周'), el('div', 'stats-empty-hint', '有成交之后从那一周开始显示'));
        return wrap;
      }
      const peak = Math.max(...weeks.map((w) => Math.abs(w.b.pnl))) || 1;
      let total = 0, trades = 0, up = 0, down = 0;
      const cards = el('div', 'stats-cal-cards');
      for (const w of weeks) {
        total += w.b.pnl; trades += w.b.trades;
        if (w.b.pnl > 0) up += 1; else if (w.b.pnl < 0) down += 1;
        const card = el('div', `stats-cal-card ${tone(w.b.pnl)}`);
        card.dataset.week = w.monday;
        card.style.setProperty('--stats-intensity', String(Math.round((Math.abs(w.b.pnl) / peak) * 100) / 100));
        card.title = `第${w.n}周 · 相对上周日余额`;
        card.append(el('b', 'stats-cal-card-name', `第${w.n}周`), el('span', 'stats-cal-range', `${w.monday.slice(5)} ~ ${w.sunday.slice(5)}`),
          el('b', 'stats-cal-pnl', x.signed(w.b.pnl)), el('span', 'stats-cal-meta', `${w.b.trades}笔 · ${lotsText(w.b.lots)}手`),
          el('span', 'stats-cal-pct', x.percentText(w.b.pnl, x.baseOf(led, 'week', w.monday))));
        cards.append(card);
      }
      wrap.append(el('div', 'stats-cal-line', `盈利 ${up} 周 · 亏损 ${down} 周 · 周一至周日`),
        kpis([['年度盈亏', x.signed(total), tone(total)], ['有数据周数', String(weeks.length)], ['年度总笔数', String(trades)]]), cards);
      return wrap;
    }

    function monthCalendar() {
      const x = E();
      const year = state.calMonthYear || today().slice(0, 4);
      const wrap = el('div', 'stats-cal stats-cal-months');
      wrap.append(el('h3', 'stats-cal-name', '盈亏月历'), calendarHead(`${year}年`, '上一年', '下一年', 'monthYear'));
      const byMonth = new Map(x.buckets('month', state.trades, state.flows).map((b) => [b.key, b]));
      const led = ledger();
      let total = 0, trades = 0, months = 0;
      const cards = el('div', 'stats-cal-cards');
      for (let m = 1; m <= 12; m++) {
        const key = `${year}-${String(m).padStart(2, '0')}`;
        const b = byMonth.get(key);
        const card = el('div', 'stats-cal-card');
        card.dataset.month = key;
        card.append(el('b', 'stats-cal-card-name', `${m}月`));
        if (b && b.trades > 0) {
          months += 1; total += b.pnl; trades += b.trades;
          card.classList.add(b.pnl > 0 ? 'is-gain' : b.pnl < 0 ? 'is-loss' : 'is-flat');
          card.title = `${m}月 · 相对上月末余额`;
          card.append(el('b', 'stats-cal-pnl', x.signed(b.pnl)), el('span', 'stats-cal-meta', `${b.trades}笔 · ${lotsText(b.lots)}手`),
            el('span', 'stats-cal-pct', x.percentText(b.pnl, x.baseOf(led, 'month', key))));
        } else {
          card.append(el('span', 'stats-cal-meta', '无数据'));
        }
        cards.append(card);
      }
      wrap.append(kpis([['年度盈亏', x.signed(total), tone(total)], ['有数据月份', `${months} 个月`], ['年度总笔数', String(trades)]]), cards);
      return wrap;
    }

    // ---- the view

    function host() {
      let content = doc && doc.getElementById('statsContent');
      if (content) return content;
      const body = doc && doc.querySelector('#statsArea .smart-sheet-body');
      if (!body) return null;
      content = el('div', 'stats-content');
      content.id = 'statsContent';
      body.append(content);
      content.addEventListener('click', onClick);
      return content;
    }

    function render() {
      if (!doc || !isShown()) return;
      const target = host();
      if (!target) return;
      const view = el('div', 'stats-view');
      const tabs = el('div', 'stats-tabs');
      for (const [tab, label] of TABS) tabs.append(button(`stats-tab${state.tab === tab ? ' is-active' : ''}`, label, { statsTab: tab }));
      const refresh = button('stats-refresh', '刷新');
      refresh.id = 'statsRefreshBtn';
      refresh.disabled = state.loading;
      tabs.append(refresh);
      view.append(tabs);
      const msg = state.tab === 'list' ? '' : emptyState();
      if (msg) view.append(el('div', 'stats-empty', msg));
      else view.append(state.tab === 'dayCal' ? dayCalendar() : state.tab === 'weekCal' ? weekCalendar() : state.tab === 'monthCal' ? monthCalendar() : listView());
      target.textContent = '';
      target.append(view);
    }

    function shiftCalendar(which, step) {
      const t = today();
      if (which === 'month') state.calMonth = E().shiftMonth(state.calMonth || t.slice(0, 7), step);
      else if (which === 'weekYear') state.calWeekYear = String(Number(state.calWeekYear || t.slice(0, 4)) + step);
      else if (which === 'monthYear') state.calMonthYear = String(Number(state.calMonthYear || t.slice(0, 4)) + step);
    }

    function onClick(ev) {
      const t = ev.target && ev.target.closest ? ev.target : null;
      if (!t) return;
      const mode = t.closest('[data-stats-mode]');
      if (mode) { state.mode = mode.dataset.statsMode; render(); return; }
      const tab = t.closest('[data-stats-tab]');
      if (tab) { state.tab = tab.dataset.statsTab; render(); return; }
      const shift = t.closest('[data-stats-shift]');
      if (shift) { const [which, step] = shift.dataset.statsShift.split(':'); shiftCalendar(which, Number(step)); render(); return; }
      if (t.closest('#statsRefreshBtn')) load(true);
    }

    // ---- entering and leaving

    function openSoft() {
      ZOLT.attempt('stats', 'sample', () => ZOLT.floatTrack.sample(true));
      render();
      if (!state.loaded || Date.now() - state.loadedAt > MS.stale) load(false);
      if (!pollTimer) {
        pollTimer = setInterval(() => {
          if (!isShown()) return;
          ZOLT.attempt('stats', 'sample', () => ZOLT.floatTrack.sample(false));
          load(false);
        }, MS.poll);
      }
    }
    function open() {
      if (!isShown()) ZOLT.rail.show(VIEW);
      else openSoft();
    }
    function leave() {
      if (pollTimer) clearInterval(pollTimer);
      pollTimer = null;
    }

    function init() {
      ZOLT.rail.registerView({ id: VIEW, open: openSoft, close: leave });
      global.addEventListener('zolt:mt-login', (e) => {
        const id = String(e.detail?.account?.accountId ?? '').trim();
        if (id !== state.accountId) { dropData(); state.accountId = id; render(); }
        if (isShown()) load(true);
      });
      global.addEventListener('zolt:mt-logout', () => { dropData(); state.accountId = ''; render(); });
      global.addEventListener('zolt:trade-exit', () => { if (isShown()) load(true); });
      global.addEventListener('zolt:bridge-heavy', (e) => {
        if (e.detail && e.detail.busy === false && state.deferred && isShown()) load(false);
      });
      // Extremes change up to once a second; the list repaints once for a burst of them.
      global.addEventListener('zolt:float-track', () => {
        if (floatTimer || !isShown() || state.tab !== 'list') return;
        floatTimer = setTimeout(() => { floatTimer = null; render(); }, MS.floatRepaint);
      });
    }
    ZOLT.whenParsed(init);

    return Object.freeze({ open, openSoft, render, sync, syncSilent, load, periodSnapshot, hasPeriodData });
  });
})(typeof self !== 'undefined' ? self : globalThis);
