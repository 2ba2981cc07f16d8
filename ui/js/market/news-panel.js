// ui/js/market/news-panel.js: ZOLT.news, the economic calendar view (#newsArea): this week's merged events
// of get_finance_news, re-rated to stars, filtered by a minimum and drawn as a week grid or a
// timeline, refreshed every 5 minutes while the view shows.
(function (root) {
  'use strict';
  root.ZOLT.define('news', ['newsImportance', 'newsFlags', 'rail', 'activity'], (ZOLT, global) => {
    const doc = global.document;
    const VIEW = 'news';
    const REFRESH_MS = 5 * 60 * 1000;
    const DEMO_DELAY_MS = 300;
    const DAY_MS = 86400000;
    const LABELS = Object.freeze({ 1: '低', 2: '中', 3: '高', 4: '重要', 5: '重磅' });
    const CHIPS = Object.freeze({ 1: 'imp-low', 2: 'imp-low', 3: 'imp-mid', 4: 'imp-high', 5: 'imp-vip' });
    const WEEK_HEADS = Object.freeze(['周一', '周二', '周三', '周四', '周五', '周六', '周日']);
    const WEEKDAYS = Object.freeze(['周日', '周一', '周二', '周三', '周四', '周五', '周六']);
    const SOURCE_TAGS = Object.freeze({ wallstreetcn: '见闻', forexfactory: 'FF' });
    const TEXT = Object.freeze({
      loading: '加载中…', empty: '当前筛选下无事件', emptyHint: '试试调低重要性，或点刷新',
      failed: '数据拉取失败', noEvents: '— 无事件 —', outside: '本周范围外 · ',
      commandFailed: '后端调用失败: ', proxyStatus: '代理 HTTP ',
      noChannel: '无可用数据通道：命令接口不存在，且未设置代理地址 ZOLT_NEWS_PROXY',
      proxyNote: '诊断: 命令接口不可用，当前为代理模式',
    });

    // The one clock of the panel; tests and previews replace it to fix "now".
    let clock = () => Date.now();
    const now = () => clock();
    function setClock(fn) { clock = typeof fn === 'function' ? fn : () => Date.now(); }

    // ---- pure logic over plain data

    const pad2 = (n) => String(n).padStart(2, '0');
    const hhmm = (ms) => { const d = new Date(ms); return pad2(d.getHours()) + ':' + pad2(d.getMinutes()); };
    const mmdd = (ms) => { const d = new Date(ms); return pad2(d.getMonth() + 1) + '-' + pad2(d.getDate()); };
    const dayKey = (ms) => { const d = new Date(ms); return d.getFullYear() + '-' + pad2(d.getMonth() + 1) + '-' + pad2(d.getDate()); };
    const starsOf = (e) => Math.max(0, Math.min(5, Math.trunc(Number(e && e.importance)) || 0));
    const starText = (n) => '★'.repeat(n) + '☆'.repeat(Math.max(0, 5 - n));
    const labelOf = (n) => LABELS[n] || String(n);
    const present = (v) => v !== null && v !== undefined && String(v).trim() !== '';

    // The seven local days Monday..Sunday of the week holding `at` (Sunday is the 7th day).
    function weekDays(at) {
      const today = new Date(at);
      const back = (today.getDay() + 6) % 7;
      const todayKey = dayKey(at);
      const out = [];
      for (let i = 0; i < 7; i++) {
        const start = new Date(today.getFullYear(), today.getMonth(), today.getDate() - back + i).getTime();
        const end = new Date(today.getFullYear(), today.getMonth(), today.getDate() - back + i + 1).getTime();
        out.push({ head: WEEK_HEADS[i], start, end, key: dayKey(start), date: mmdd(start), isToday: dayKey(start) === todayKey });
      }
      return out;
    }

    // The events at or above `min` stars, by time (equal times keep their order).
    function visibleEvents(events, min) {
      const list = Array.isArray(events) ? events.filter((e) => e && starsOf(e) >= min) : [];
      return list.map((e, i) => [e, i]).sort((a, b) => (Number(a[0].time) - Number(b[0].time)) || (a[1] - b[1])).map((p) => p[0]);
    }

    // The visible list laid out on the week: per-day lists and the events outside it.
    function weekLayout(visible, at) {
      const days = weekDays(at).map((d) => ({ ...d, events: [] }));
      const outside = [];
      for (const e of visible) {
        const t = Number(e.time);
        const day = days.find((d) => t >= d.start && t < d.end);
        if (day) day.events.push(e); else outside.push(e);
      }
      return { days, outside };
    }

    // Groups by local calendar day, in time order.
    function timelineGroups(visible, at) {
      const todayKey = dayKey(at);
      const groups = [];
      for (const e of visible) {
        const key = dayKey(Number(e.time));
        let g = groups[groups.length - 1];
        if (!g || g.key !== key) {
          const d = new Date(Number(e.time));
          g = { key, weekday: WEEKDAYS[d.getDay()], isToday: key === todayKey, events: [] };
          groups.push(g);
        }
        g.events.push(e);
      }
      return groups;
    }

    // The status line: count and filter, last update, the last error, the proxy-mode note.
    function statusText({ count, minImportance, lastFetchAt, lastError, hasInvoke }) {
      let s = '共 ' + count + ' 项（重要性 ≥ ' + labelOf(minImportance) + '）';
      if (lastFetchAt) s += ' · 更新于 ' + hhmm(lastFetchAt);
      if (lastError) s += ' · ⚠ ' + lastError;
      if (!hasInvoke) s += ' · ' + TEXT.proxyNote;
      return s;
    }

    // An outside link is followed only when it is a plain http or https address.
    function safeLink(url) {
      if (typeof url !== 'string' || !url.trim()) return null;
      try {
        const u = new URL(url.trim());
        return u.protocol === 'http:' || u.protocol === 'https:' ? u.href : null;
      } catch (e) {
        return null;
      }
    }

    const filterValue = (raw) => { const n = Number(raw); return Number.isFinite(n) ? n : 0; };

    // ---- channels

    function nativeApi() { return global.__ZOLT_NATIVE__; }
    function invokeFn() {
      const api = nativeApi();
      return api && typeof api.invoke === 'function' ? api.invoke : null;
    }
    const proxyAddress = () => (typeof global.ZOLT_NEWS_PROXY === 'string' ? global.ZOLT_NEWS_PROXY.trim() : '');
    const errorText = (e) => (typeof e === 'string' ? e : (e && (e.message || e.error)) || String(e));

    function isDemo() {
      try { return new URLSearchParams(global.location.search).get('news-demo') === '1'; } catch (e) { return false; }
    }

    // A sample week for previews: 23 weekly-feed events from this Monday to next Tuesday.
    function demoEvents(at) {
      const monday = weekDays(at)[0].start;
      const rows = [
        ['USD', 'ISM Manufacturing PMI', 3], ['EUR', 'German Factory Orders', 1], ['AUD', 'RBA Cash Rate', 3],
        ['GBP', 'BRC Retail Sales Monitor', 2], ['USD', 'JOLTS Job Openings', 2], ['JPY', 'Household Spending', 1],
        ['USD', 'ADP Non-Farm Employment Change', 3], ['CAD', 'Trade Balance', 1], ['EUR', 'Retail Sales m/m', 2],
        ['USD', 'ISM Services PMI', 2], ['CNY', 'Trade Balance', 2], ['GBP', 'Halifax HPI m/m', 1],
        ['USD', 'Unemployment Claims', 2], ['EUR', 'ECB Interest Rate Decision', 3], ['CHF', 'CPI m/m', 2],
        ['USD', 'Non-Farm Employment Change', 3], ['CAD', 'Employment Change', 3], ['USD', 'Unemployment Rate', 3],
        ['NZD', 'Visitor Arrivals m/m', 1], ['JPY', 'Current Account', 1], ['USD', 'Consumer Credit m/m', 1],
        ['GBP', 'GDP m/m', 2], ['USD', 'Core CPI m/m', 3],
      ];
      return rows.map(([code, title, importance], i) => {
        const day = Math.floor((i * 9) / rows.length);
        const slot = i - Math.ceil((day * rows.length) / 9);
        const time = monday + day * DAY_MS + (9 + slot * 4) * 3600000 + 30 * 60000;
        return { id: 'demo-' + i, time, country: code, code, title, importance, source: 'forexfactory',
          actual: null, forecast: i % 2 ? '0.3%' : null, previous: '0.2%', url: null };
      });
    }

    function fetchEvents(force) {
      if (isDemo()) return new Promise((resolve) => setTimeout(() => resolve({ events: demoEvents(now()) }), DEMO_DELAY_MS));
      const invoke = invokeFn();
      if (invoke) {
        let pending;
        try { pending = Promise.resolve(invoke('get_finance_news', { minImportance: 1, force: !!force })); } catch (e) { pending = Promise.reject(e); }
        return pending.catch((e) => { throw new Error(TEXT.commandFailed + errorText(e)); });
      }
      const proxy = proxyAddress();
      if (!proxy) return Promise.reject(new Error(TEXT.noChannel));
      const target = proxy + (proxy.includes('?') ? '&' : '?') + 'min_importance=1' + (force ? '&force=1' : '');
      return global.fetch(target, { headers: { Accept: 'application/json' } }).then((res) => {
        if (!res.ok) throw new Error(TEXT.proxyStatus + res.status);
        return res.json();
      });
    }

    function diagnosis(error) {
      const api = nativeApi();
      const hasInvoke = !!invokeFn();
      const lines = [
        '错误: ' + error, '', '—— 诊断信息 ——',
        '命令调用函数: ' + (hasInvoke ? '可用' : '不可用'),
        '__ZOLT_NATIVE__: ' + (api ? '存在（invoke: ' + typeof api.invoke + '，event: ' + typeof api.event + '）' : '不存在'),
        '代理地址 ZOLT_NEWS_PROXY: ' + (proxyAddress() || '未配置'),
        '提示: ' + (hasInvoke
          ? '命令接口可用，请检查网络与数据服务地址（news.macro_url / news.weekly_url），稍后点刷新重试'
          : '未检测到命令接口：请在桌面程序中打开，或设置 ZOLT_NEWS_PROXY 代理地址'),
      ];
      return lines.join('\n');
    }

    // ---- state

    const state = {
      allEvents: [], view: 'week', minImportance: 3, loading: false,
      lastFetchAt: 0, lastError: '', bound: false,
    };
    let timer = null;

    function startTimer() {
      if (timer) return;
      timer = setInterval(() => refresh(false), REFRESH_MS);
    }
    function stopTimer() {
      if (timer) clearInterval(timer);
      timer = null;
    }

    function refresh(force) {
      if (state.loading) return Promise.resolve(false);
      state.loading = true;
      markLoading(true);
      return fetchEvents(force).then((reply) => {
        state.allEvents = ZOLT.newsImportance.remapAll(reply && Array.isArray(reply.events) ? reply.events : []);
        state.lastFetchAt = now();
        state.lastError = '';
        render();
        return true;
      }, (e) => {
        state.lastError = errorText(e);
        renderFailure();
        return false;
      }).finally(() => {
        state.loading = false;
        markLoading(false);
      });
    }

    function show() {
      init();
      if (!state.allEvents.length && !state.lastFetchAt) drawStatus(TEXT.loading);
      else render();
      startTimer();
      return refresh(false);
    }

    function destroy() { stopTimer(); }

    // ---- drawing (text only: every outside string goes in as text)

    const byId = (id) => doc && doc.getElementById(id);

    function el(tag, cls, text) {
      const node = doc.createElement(tag);
      if (cls) node.className = cls;
      if (text !== undefined && text !== null) node.textContent = String(text);
      return node;
    }

    function markLoading(on) {
      const btn = byId('newsRefreshBtn');
      if (!btn) return;
      btn.disabled = on;
      btn.classList.toggle('is-loading', on);
    }

    function drawStatus(text) {
      const stat = byId('newsStat');
      if (stat) stat.textContent = text;
    }

    function titleNode(e) {
      const title = String(e.title ?? '');
      const href = safeLink(e.url);
      let node;
      if (href) {
        node = el('a', 'news-title', title);
        node.href = href;
        node.target = '_blank';
        node.rel = 'noopener noreferrer';
      } else {
        node = el('span', 'news-title', title);
      }
      node.title = title;
      return node;
    }

    function starsNode(n) {
      const node = el('span', 'news-stars', starText(n));
      node.title = '重要性 ' + n + '/5';
      return node;
    }

    function valuesNode(e, actualLabel) {
      const box = el('div', 'news-values');
      if (present(e.actual)) {
        if (actualLabel) box.appendChild(el('span', 'news-val-label', actualLabel));
        box.appendChild(el('b', 'news-actual', e.actual));
      }
      if (present(e.forecast)) box.appendChild(el('span', 'news-forecast', '预期 ' + e.forecast));
      if (present(e.previous)) box.appendChild(el('span', 'news-previous', '前值 ' + e.previous));
      return box;
    }

    function emptyBlock(title, body) {
      const box = el('div', 'news-empty');
      box.appendChild(el('div', 'news-empty-title', title));
      box.appendChild(el('div', 'news-empty-body', body));
      return box;
    }

    function card(e, at) {
      const n = starsOf(e);
      const past = Number(e.time) < at;
      const node = el('div', 'news-card accent-' + Math.min(n, 3) + (past ? ' is-past' : ''));
      node.dataset.newsId = String(e.id ?? '');
      const top = el('div', 'news-card-top');
      top.appendChild(el('span', 'news-time', hhmm(Number(e.time))));
      const place = el('span', 'news-place');
      place.title = String(e.country ?? '');
      place.append(ZOLT.newsFlags.flag(doc, e.code, 18), el('span', 'news-code', e.code || e.country || ''));
      top.append(place, starsNode(n));
      node.append(top, titleNode(e), valuesNode(e, ''));
      return node;
    }

    function renderWeek(visible, at) {
      const grid = byId('newsWeekGrid');
      const area = byId('newsWeekArea');
      if (!grid || !area) return;
      grid.textContent = '';
      area.querySelector('.news-outside')?.remove();
      if (!visible.length) {
        grid.appendChild(emptyBlock(TEXT.empty, TEXT.emptyHint));
        return;
      }
      const { days, outside } = weekLayout(visible, at);
      let todayCol = null;
      for (const d of days) {
        const col = el('div', 'news-day' + (d.isToday ? ' is-today' : ''));
        col.dataset.day = d.key;
        const head = el('div', 'news-day-head');
        head.append(el('span', 'news-day-name', d.head), el('span', 'news-day-date', d.date));
        if (d.isToday) head.appendChild(el('span', 'news-today-tag', '今天'));
        head.appendChild(el('span', 'news-day-count', d.events.length ? String(d.events.length) : ''));
        const body = el('div', 'news-day-body');
        if (!d.events.length) body.appendChild(el('div', 'news-day-none', TEXT.noEvents));
        for (const e of d.events) body.appendChild(card(e, at));
        col.append(head, body);
        grid.appendChild(col);
        if (d.isToday) todayCol = col;
      }
      if (outside.length) {
        const box = el('div', 'news-outside');
        box.appendChild(el('div', 'news-outside-label', TEXT.outside + outside.length + ' 项'));
        for (const e of outside) {
          const row = el('div', 'news-outside-row');
          row.append(el('span', 'news-time', mmdd(Number(e.time)) + ' ' + hhmm(Number(e.time))),
            ZOLT.newsFlags.flag(doc, e.code, 16), titleNode(e));
          box.appendChild(row);
        }
        area.appendChild(box);
      }
      if (todayCol && typeof todayCol.scrollIntoView === 'function') {
        todayCol.scrollIntoView({ behavior: 'smooth', inline: 'center', block: 'nearest' });
      }
    }

    function renderTimeline(visible, at) {
      const body = byId('newsTimelineBody');
      if (!body) return;
      body.textContent = '';
      if (!visible.length) {
        body.appendChild(emptyBlock(TEXT.empty, TEXT.emptyHint));
        return;
      }
      for (const g of timelineGroups(visible, at)) {
        const group = el('div', 'news-group' + (g.isToday ? ' is-today' : ''));
        const head = el('div', 'news-group-head');
        head.append(el('span', 'news-group-date', g.key), el('span', 'news-group-weekday', g.weekday + (g.isToday ? ' · 今天' : '')),
          el('span', 'news-group-count', g.events.length + ' 项'));
        group.appendChild(head);
        for (const e of g.events) {
          const n = starsOf(e);
          const row = el('div', 'news-row' + (Number(e.time) < at ? ' is-past' : ''));
          const chip = el('span', 'news-chip ' + (CHIPS[n] || 'imp-low'), labelOf(n) + ' ' + '★'.repeat(n));
          chip.title = '重要性 ' + n + '/5';
          const src = String(e.source ?? '');
          row.append(el('span', 'news-time', hhmm(Number(e.time))), ZOLT.newsFlags.flag(doc, e.code, 20),
            el('span', 'news-country', e.country || e.code || ''), chip,
            el('span', 'news-source', SOURCE_TAGS[src] || src));
          const main = el('div', 'news-row-main');
          main.append(titleNode(e), valuesNode(e, '实际 '));
          row.appendChild(main);
          group.appendChild(row);
        }
        body.appendChild(group);
      }
    }

    function render() {
      if (!doc) return;
      const at = now();
      const visible = visibleEvents(state.allEvents, state.minImportance);
      renderWeek(visible, at);
      renderTimeline(visible, at);
      drawStatus(statusText({ count: visible.length, minImportance: state.minImportance,
        lastFetchAt: state.lastFetchAt, lastError: state.lastError, hasInvoke: !!invokeFn() }));
    }

    function renderFailure() {
      const text = diagnosis(state.lastError);
      for (const id of ['newsWeekGrid', 'newsTimelineBody']) {
        const box = byId(id);
        if (!box) continue;
        box.textContent = '';
        box.appendChild(emptyBlock(TEXT.failed, text));
      }
      byId('newsWeekArea')?.querySelector('.news-outside')?.remove();
      const visible = visibleEvents(state.allEvents, state.minImportance);
      drawStatus(statusText({ count: visible.length, minImportance: state.minImportance,
        lastFetchAt: state.lastFetchAt, lastError: state.lastError, hasInvoke: !!invokeFn() }));
    }

    // ---- controls (the markup is the #newsArea block of the document)

    function setView(view) {
      state.view = view === 'timeline' ? 'timeline' : 'week';
      for (const b of doc.querySelectorAll('#newsArea [data-news-view]')) b.classList.toggle('active', b.dataset.newsView === state.view);
      const week = byId('newsWeekArea');
      const timeline = byId('newsTimelineArea');
      if (week) week.hidden = state.view !== 'week';
      if (timeline) timeline.hidden = state.view !== 'timeline';
      render();
    }

    function setFilter(raw) {
      state.minImportance = filterValue(raw);
      for (const b of doc.querySelectorAll('#newsArea [data-news-filter]')) b.classList.toggle('active', filterValue(b.dataset.newsFilter) === state.minImportance);
      render();
    }

    function init() {
      const area = byId('newsArea');
      if (!area || state.bound) return;
      state.bound = true;
      area.addEventListener('click', (ev) => {
        const target = ev.target && ev.target.closest ? ev.target : null;
        if (!target) return;
        const tab = target.closest('[data-news-view]');
        if (tab && area.contains(tab)) return setView(tab.dataset.newsView);
        const filter = target.closest('[data-news-filter]');
        if (filter && area.contains(filter)) return setFilter(filter.dataset.newsFilter);
        if (target.closest('#newsRefreshBtn')) refresh(true);
        return undefined;
      });
    }

    function boot() {
      if (!byId('newsArea')) return;
      init();
      ZOLT.rail.registerView({ id: VIEW, open: show, close: stopTimer });
      ZOLT.activity.register(VIEW, { views: [VIEW], onActivate: startTimer, onDeactivate: stopTimer });
    }
    ZOLT.whenParsed(boot);

    return Object.freeze({
      init, show, refresh, destroy, render, setClock,
      // pure pieces, for tests
      weekDays, visibleEvents, weekLayout, timelineGroups, statusText, safeLink, starText, labelOf, filterValue,
      demoEvents, timerRunning: () => timer !== null,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
