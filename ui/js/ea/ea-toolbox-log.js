// ui/js/ea/ea-toolbox-log.js: ZOLT.eaToolboxLog, the expert-advisor view's log tab: the print
// channel of ZOLT.eaLog as a table, with a day filter, pages of 100 that follow the newest page
// until the user pages back, and a clear button.
(function (root) {
  'use strict';
  root.ZOLT.define('eaToolboxLog', ['eaDom', 'eaLog', 'rail', 'i18n'], (ZOLT, global) => {
    const PAGE_SIZE = 100;
    const FOLLOW_SLACK_PX = 40;
    const DAY_MS = 86400000;
    // Every text is [dictionary key or null, the module's own text]; keyed texts are looked up at
    // each render, so a change of language shows at once, and the module's text stands in where no
    // locale has the key.
    const LEVEL_TEXT = Object.freeze({
      trace: ['pos.zeaLog.level.trace', '跟踪'], debug: ['pos.log.level.debug', '调试'], info: ['pos.log.level.info', '信息'],
      warn: ['pos.log.level.warn', '警告'], error: ['pos.log.level.error', '错误'],
    });
    const FILTERS = Object.freeze([
      ['all', 'pos.log.filter.all', '全部'], ['today', 'pos.log.filter.today', '今天'],
      ['yesterday', 'pos.log.filter.yesterday', '昨天'], ['week', 'pos.log.filter.week', '近7天'],
    ]);
    const TEXT = Object.freeze({
      empty: ['pos.zeaLog.empty', '暂无 ZEA 打印日志（策略 Print / Log.info）'],
      clear: ['pos.zeaLog.clear', '清空日志'],
      prev: ['pos.log.prev', '上一页'],
      next: ['pos.log.next', '下一页'],
      total: ['pos.log.total', '共 {n} 条'],
      page: ['pos.log.page', '第 {page} / {total} 页'],
    });
    const HEADS = Object.freeze([['pos.col.time', '时间'], [null, '级别'], ['pos.log.source', '来源'], ['pos.log.message', '消息']]);

    const lookup = ([key, fallback], vars) => ZOLT.eaDom.say(key, fallback, vars);
    const say = (name, vars) => lookup(TEXT[name], vars);
    const heads = () => HEADS.map((h) => lookup(h));
    const filterLabels = () => FILTERS.map(([value, key, fallback]) => [value, lookup([key, fallback])]);

    // ---- pure logic

    function localMidnight(now) {
      const d = new Date(now);
      d.setHours(0, 0, 0, 0);
      return d.getTime();
    }

    // [from, to) of a filter in ms; to is Infinity when open.
    function filterRange(filter, now) {
      const midnight = localMidnight(now);
      if (filter === 'today') return [midnight, Infinity];
      if (filter === 'yesterday') {
        // The day before, by the calendar (a daylight-saving day is not 24 hours long).
        const d = new Date(midnight);
        d.setDate(d.getDate() - 1);
        return [d.getTime(), midnight];
      }
      if (filter === 'week') {
        const d = new Date(midnight);
        d.setDate(d.getDate() - 7);
        return [d.getTime(), Infinity];
      }
      return [-Infinity, Infinity];
    }

    function filterEntries(entries, filter, now) {
      const [from, to] = filterRange(filter, now);
      return entries.filter((e) => e.ts >= from && e.ts < to);
    }

    // The page to show: the last one while following, else the user's page held within range.
    // state = {page, following}; returns {rows, page, pages, total}.
    function pageOf(entries, state) {
      const total = entries.length;
      const pages = Math.max(1, Math.ceil(total / PAGE_SIZE));
      const wanted = state.following ? pages : Number(state.page) || 1;
      const page = Math.min(pages, Math.max(1, wanted));
      return { rows: entries.slice((page - 1) * PAGE_SIZE, page * PAGE_SIZE), page, pages, total };
    }

    // Paging by `step` from what is shown leaves the newest page; paging forward onto the last
    // page follows it again.
    function stepPage(shown, step) {
      const page = Math.min(shown.pages, Math.max(1, shown.page + step));
      return { page, following: step > 0 && page === shown.pages };
    }

    const levelText = (level) => lookup(Object.hasOwn(LEVEL_TEXT, level) ? LEVEL_TEXT[level] : LEVEL_TEXT.info);

    function messageText(e) {
      const detail = e.data === undefined || e.data === null ? '' : ZOLT.eaLog.formatDetail(e.data);
      return detail ? `${e.msg} ${detail}` : String(e.msg || '');
    }

    // ---- the view

    const doc = global.document;
    const byId = (id) => (doc ? doc.getElementById(id) : null);
    let state = { page: 1, following: true, filter: 'all' };
    let stuckToBottom = true;
    let built = false;
    let frame = null;

    const el = (tag, cls, text) => ZOLT.eaDom.el(tag, cls, text);

    const button = (id, cls, label, onClick) => ZOLT.eaDom.button(cls, label, { id, onClick });

    function build() {
      const host = byId('eaRailLog');
      if (!host || built) return host;
      built = true;
      host.classList.add('zea-log');
      host.textContent = '';

      const head = el('div', 'zea-log-head');
      head.appendChild(button('zeaLogClearBtn', 'ea-rail-action zea-log-clear', say('clear'), () => ZOLT.eaLog.clearPrint()));

      const scroll = el('div', 'zea-log-scroll');
      scroll.id = 'zeaLogScroll';
      const { table } = ZOLT.eaDom.headedTable('zea-log-table', heads(), 'zeaLogBody');
      scroll.appendChild(table);
      scroll.addEventListener('scroll', () => {
        stuckToBottom = scroll.scrollHeight - scroll.scrollTop - scroll.clientHeight <= FOLLOW_SLACK_PX;
      });

      const foot = el('div', 'zea-log-foot');
      const select = el('select', 'zea-log-filter');
      select.id = 'zeaLogFilter';
      for (const [value, label] of filterLabels()) {
        const o = el('option', null, label);
        o.value = value;
        select.appendChild(o);
      }
      select.addEventListener('change', () => {
        state = { page: 1, following: true, filter: select.value };
        stuckToBottom = true;
        render();
      });
      const count = el('span', 'zea-log-count');
      count.id = 'zeaLogCount';
      const prev = button('zeaLogPrev', 'ea-rail-action', say('prev'), () => go(-1));
      const pageLabel = el('span', 'zea-log-page');
      pageLabel.id = 'zeaLogPage';
      const next = button('zeaLogNext', 'ea-rail-action', say('next'), () => go(1));
      foot.append(select, count, prev, pageLabel, next);

      host.append(head, scroll, foot);
      return host;
    }

    let shown = { page: 1, pages: 1, total: 0 };
    function go(step) {
      state = { ...state, ...stepPage(shown, step) };
      render();
    }

    function row(e) {
      const tr = el('tr', `zea-log-row is-${Object.hasOwn(LEVEL_TEXT, e.level) ? e.level : 'info'}`);
      tr.append(
        el('td', 'zea-log-time', ZOLT.eaLog.formatTimeWithDate(e.ts)),
        el('td', 'zea-log-level', levelText(e.level)),
        el('td', 'zea-log-source', String(e.source || 'ZEA')),
        el('td', 'zea-log-msg', messageText(e)));
      return tr;
    }

    function render() {
      if (!doc) return null;
      const host = build();
      const body = byId('zeaLogBody');
      if (!host || !body) return null;
      const entries = filterEntries(ZOLT.eaLog.getPrintEntries(), state.filter, Date.now());
      shown = pageOf(entries, state);
      body.textContent = '';
      if (!shown.rows.length) {
        const tr = el('tr', 'zea-log-empty');
        const td = el('td', null, say('empty'));
        td.colSpan = HEADS.length;
        tr.appendChild(td);
        body.appendChild(tr);
      } else {
        const frag = doc.createDocumentFragment();
        for (const e of shown.rows) frag.appendChild(row(e));
        body.appendChild(frag);
      }
      relabel();
      byId('zeaLogCount').textContent = say('total', { n: shown.total });
      byId('zeaLogPage').textContent = say('page', { page: shown.page, total: shown.pages });
      byId('zeaLogPrev').disabled = shown.page <= 1;
      byId('zeaLogNext').disabled = shown.page >= shown.pages;
      const select = byId('zeaLogFilter');
      if (select.value !== state.filter) select.value = state.filter;
      const scroll = byId('zeaLogScroll');
      if (state.following && stuckToBottom && scroll) scroll.scrollTop = scroll.scrollHeight;
      return shown;
    }

    // The texts built once (headers, buttons, filter options) in the language now in force.
    function relabel() {
      const { setText } = ZOLT.eaDom;
      const ths = byId('eaRailLog').querySelectorAll('thead th');
      const labels = heads();
      for (let i = 0; i < ths.length && i < labels.length; i++) setText(ths[i], labels[i]);
      setText(byId('zeaLogClearBtn'), say('clear'));
      setText(byId('zeaLogPrev'), say('prev'));
      setText(byId('zeaLogNext'), say('next'));
      const options = byId('zeaLogFilter').querySelectorAll('option');
      const names = new Map(filterLabels());
      for (let i = 0; i < options.length; i++) setText(options[i], names.get(options[i].value));
    }

    const isShown = () => {
      const area = byId('eaArea');
      const pane = byId('eaRailLog');
      return !!area && !!pane && !area.hidden && !pane.hidden;
    };

    // New entries arrive in bursts: one redraw per frame, and none while the tab is not shown
    // (the rail renders it when it opens).
    function renderSoon() {
      if (frame !== null || !isShown()) return;
      const run = () => { frame = null; if (isShown()) render(); };
      frame = typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(run) : global.setTimeout(run, 16);
    }

    function switchTab() {
      if (ZOLT.rail.active() !== 'ea') ZOLT.rail.show('ea');
      const tab = doc && doc.querySelector('#eaArea .ea-rail-tab[data-ea-tab="log"]');
      if (tab && byId('eaRailLog')?.hidden) tab.click();
      return render();
    }

    if (doc && typeof global.addEventListener === 'function') {
      ZOLT.whenParsed(() => {
        build();
        global.addEventListener('zolt:ea-log', (ev) => { if (ev.detail && ev.detail.channel === 'print') renderSoon(); });
        global.addEventListener('zolt:ea-log-cleared', () => { if (isShown()) render(); });
        // Hidden, the tab is rendered when it opens.
        global.addEventListener('zolt:locale-change', () => { if (isShown()) render(); });
      });
    }

    return Object.freeze({
      render, switchTab,
      PAGE_SIZE, filterRange, filterEntries, pageOf, stepPage, levelText, heads, filterLabels,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
