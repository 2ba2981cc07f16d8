// ui/js/ea/ea-toolbox-process.js: ZOLT.eaToolboxProcess, the expert-advisor view's process tab:
// every plug-in instance that is live or has a chart card, as a table or as cards, with its power
// switch, running time, print-log count and the profit of its own positions; also the count on the
// tab and on the chart toolbar's ZEA button.
(function (root) {
  'use strict';
  root.ZOLT.define('eaToolboxProcess', ['eaDom', 'eaContext', 'eaLog', 'eaToolboxLog', 'i18n', 'positions', 'mt', 'systemLog', 'chart'], (ZOLT, global) => {
    const VIEW_KEY = 'zolt.zeaProcess.view';
    const LIVE = new Set(['running', 'starting', 'stopping', 'error']);
    const ORDER = { running: 0, starting: 1, error: 2, stopping: 3 };
    // Texts with a dictionary key are looked up at each draw, so a change of language shows at the
    // next render; the module's own text stands in where no locale has the key. The rest (the
    // removal question, the toasts, the chart button's title) has no key and stays as written.
    const KEYED = Object.freeze({
      empty: ['pos.zeaProcess.empty', '暂无已加载的 ZEA 进程（请先将策略挂到图表或启动）'],
      hintStop: ['pos.zeaProcess.powerOn', '点击关闭'],
      hintStart: ['pos.zeaProcess.powerOff', '点击开启'],
      params: ['pos.zeaProcess.params', '参数'],
      remove: ['pos.zeaProcess.remove', '删除'],
      list: ['pos.zeaProcess.viewList', '列表'],
      card: ['pos.zeaProcess.viewCard', '卡片'],
      count: ['pos.zeaProcess.total', '共 {n} 个进程'],
      expert: ['pos.zeaProcess.typeExpert', '智能交易'],
      indicator: ['pos.zeaProcess.typeIndicator', '指标'],
      script: ['pos.zeaProcess.typeScript', '脚本'],
    });
    // [dictionary key or null, the module's text]
    const HEADS = Object.freeze([
      ['pos.zeaProcess.colName', '名称'], [null, 'Magic'], ['pos.zeaProcess.colType', '类型'],
      ['pos.zeaProcess.colPower', '开关'], ['pos.col.symbol', '品种'], [null, '周期'],
      ['pos.zeaProcess.colStart', '启动时间'], ['pos.zeaProcess.colDuration', '运行时长'],
      ['pos.zeaProcess.colLogs', '日志'], ['pos.col.action', '操作'], ['pos.col.profit', '盈亏'],
    ]);
    const TEXT = Object.freeze({
      on: 'ON', off: 'OFF', busy: '…',
      logs: '运行日志',
      confirm: (name) => `确定删除 ZEA 进程「${name}」？`,
      confirmRunning: '运行中的策略会先停止。',
      confirmKeep: '（策略本身保留，可重新加载）',
      removedLog: (name) => `已删除 ZEA 进程：${name}`,
      removedToast: (name) => `已删除 ZEA 进程「${name}」`,
      viewLog: (id) => `查看 ZEA 日志：${id}`,
      badgeTitle: (n) => (n > 0 ? `量化 ZEA 小卡片（${n} 个 ZEA 进程）` : '量化 ZEA 小卡片'),
    });

    const say = (name, vars) => ZOLT.eaDom.say(KEYED[name][0], KEYED[name][1], vars);
    const heads = () => HEADS.map(([key, fallback]) => ZOLT.eaDom.say(key, fallback));
    const typeText = (type) => (['expert', 'indicator', 'script'].includes(type) ? say(type) : String(type));

    // ---- pure logic over plain data

    function magicOf(state) {
      const s = state || {};
      return ZOLT.eaContext.magicFrom(s.inputs && s.inputs.Magic, s.ctx && s.ctx.magic, s.manifest && s.manifest.magic,
        s.ctx && s.ctx.manifest && s.ctx.manifest.magic);
    }

    const manifestOf = (s) => s.manifest || (s.ctx && s.ctx.manifest) || {};
    const firstText = (...vs) => {
      for (const v of vs) if (v !== undefined && v !== null && String(v) !== '') return String(v);
      return '';
    };

    // A row without a symbol has no positions of its own.
    const symbolsMatch = (a, b) => ZOLT.eaContext.symbolsMatch(a, b);

    function profitOf(positions, magic, symbol) {
      let sum = 0;
      for (const p of Array.isArray(positions) ? positions : []) {
        if (!p || Number(p.magic) !== Number(magic) || !symbolsMatch(p.symbol, symbol)) continue;
        const v = Number(p.profit);
        if (Number.isFinite(v)) sum += v;
      }
      return Math.round(sum * 100) / 100;
    }

    // One row of a state; `env` = {attached: bool, logCount, positions}.
    function buildRow(state, env = {}) {
      const m = manifestOf(state);
      const ctx = state.ctx || {};
      const magic = magicOf(state);
      const symbol = firstText(ctx.symbol, m.symbol) || '—';
      return {
        eaId: String(state.eaId),
        name: firstText(state.name, m.name, state.eaId),
        magic,
        type: firstText(state.type, m.type) || 'expert',
        status: String(state.status || 'idle'),
        symbol,
        timeframe: firstText(ctx.timeframe, m.timeframe) || '—',
        startedAt: Number(state.startedAt) || 0,
        logCount: Number(env.logCount) || 0,
        pnl: symbol === '—' ? 0 : profitOf(env.positions, magic, symbol),
        lastError: state.lastError ? String(state.lastError) : null,
        attached: !!env.attached,
      };
    }

    let collator = null;
    function compareNames(a, b) {
      if (!collator) {
        try { collator = new Intl.Collator('zh-CN'); } catch (e) { collator = { compare: (x, y) => (x < y ? -1 : x > y ? 1 : 0) }; }
      }
      return collator.compare(a, b);
    }

    // Rows of the live or carded instances: running, starting, error, stopping, then the others;
    // by name within a status. deps = {isAttached(id), countLogs(id), positions}.
    function buildRows(states, deps = {}) {
      const isAttached = deps.isAttached || (() => false);
      const countLogs = deps.countLogs || (() => 0);
      const rows = [];
      for (const s of Array.isArray(states) ? states : []) {
        if (!s || s.eaId === undefined || s.eaId === null) continue;
        const attached = !!isAttached(s.eaId);
        if (!LIVE.has(s.status) && !attached) continue;
        rows.push(buildRow(s, { attached, logCount: countLogs(s.eaId), positions: deps.positions }));
      }
      const rank = (r) => (r.status in ORDER ? ORDER[r.status] : 4);
      return rows.sort((a, b) => rank(a) - rank(b) || compareNames(a.name, b.name));
    }

    // fmt(key, vars) formats a localised template (ZOLT.i18n.format).
    function durationText(row, now, fmt) {
      if (!row.startedAt || row.status === 'idle') return '—';
      const total = Math.max(0, Math.floor((now - row.startedAt) / 1000));
      const h = Math.floor(total / 3600);
      const m = Math.floor((total % 3600) / 60);
      const s = total % 60;
      if (h > 0) return fmt('time.countdownHMS', { h, m, s });
      if (m > 0) return fmt('time.countdownMS', { m, s });
      return fmt('time.countdownS', { s });
    }

    const pad = (n) => String(n).padStart(2, '0');
    function startText(ts) {
      if (!ts) return '—';
      const d = new Date(ts);
      return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
    }

    function profitView(v) {
      const n = Number(v) || 0;
      if (n > 0) return { text: '+' + n.toFixed(2), cls: 'is-pos' };
      if (n < 0) return { text: n.toFixed(2), cls: 'is-neg' };
      return { text: '0.00', cls: 'is-flat' };
    }

    // busy: a start or stop of this plug-in is under way from this view.
    function powerOf(row, busy) {
      const moving = row.status === 'starting' || row.status === 'stopping';
      const err = row.lastError ? ` · ${row.lastError}` : '';
      if (moving) return { text: TEXT.busy, action: null, hint: TEXT.busy + err, disabled: true, on: false };
      if (row.status === 'running') return { text: TEXT.on, action: 'stop', hint: say('hintStop') + err, disabled: !!busy, on: true };
      return { text: TEXT.off, action: 'start', hint: say('hintStart') + err, disabled: !!busy, on: false };
    }

    function confirmText(row) {
      const running = row.status === 'running' || row.status === 'starting';
      return [TEXT.confirm(row.name), running ? TEXT.confirmRunning : '', TEXT.confirmKeep].filter(Boolean).join('\n');
    }

    const tabLabel = (base, n) => (n > 0 ? `${base} (${n})` : base);

    // ---- the view

    const doc = global.document;
    const byId = (id) => (doc ? doc.getElementById(id) : null);
    const busy = new Set();
    const shownRows = new Map();  // eaId -> row drawn last
    let renderSeq = 0;
    let built = false;
    let secondTimer = null;
    let ticks = 0;
    let logQuiet = null;

    const fmt = (key, vars) => ZOLT.i18n.format(key, vars);
    const errorText = (e) => (e && e.message ? e.message : String(e));
    const alertText = (msg) => { try { global.alert(msg); } catch (e) { /* no dialogs in this host */ } };

    function getView() {
      let v = null;
      try { v = global.localStorage.getItem(VIEW_KEY); } catch (e) { v = null; }
      return v === 'card' ? 'card' : 'list';
    }

    function setView(mode) {
      const v = mode === 'card' ? 'card' : 'list';
      try { global.localStorage.setItem(VIEW_KEY, v); } catch (e) { /* kept for this session only */ }
      render();
      return v;
    }

    function states() {
      try { return ZOLT.ea.getAllStates() || []; } catch (e) { return []; }
    }
    function attachedFn() {
      return (id) => { try { return !!ZOLT.eaChartWidgets.isAttached(id); } catch (e) { return false; } };
    }

    function collect(positions) {
      let list = positions;
      if (!Array.isArray(list)) { try { list = ZOLT.positions.getAll(); } catch (e) { list = []; } }
      return buildRows(states(), { isAttached: attachedFn(), countLogs: (id) => ZOLT.eaLog.countPrintByEaId(id), positions: list });
    }

    // The positions module's list when it has any (it polls every 5 s); else one bridge query.
    async function positionsNow() {
      let list = [];
      try { list = ZOLT.positions.getAll() || []; } catch (e) { list = []; }
      if (list.length) return list;
      if (!ZOLT.mt.isConnected()) return [];
      try { return ZOLT.mt.mapBridgePositions(await ZOLT.mt.getPositions()); } catch (e) { return []; }
    }

    const el = (tag, cls, text) => ZOLT.eaDom.el(tag, cls, text);

    const button = (cls, label, onClick) => ZOLT.eaDom.button(cls, label, { onClick });

    function build() {
      const host = byId('eaRailProcess');
      if (!host || built) return host;
      built = true;
      host.classList.add('zea-proc');
      host.textContent = '';
      const head = el('div', 'zea-proc-head');
      const count = el('span', 'zea-proc-count');
      count.id = 'zeaProcessCount';
      const views = el('div', 'zea-proc-views');
      for (const mode of ['list', 'card']) {
        const b = button('ea-rail-action zea-proc-view', say(mode), () => setView(mode));
        b.dataset.view = mode;
        views.appendChild(b);
      }
      head.append(count, views);

      const wrap = el('div', 'zea-proc-table-wrap');
      wrap.id = 'zeaProcessList';
      const { table } = ZOLT.eaDom.headedTable('zea-proc-table', heads(), 'zeaProcessBody');
      wrap.appendChild(table);

      const grid = el('div', 'zea-proc-grid');
      grid.id = 'zeaProcessCardGrid';
      const empty = el('div', 'zea-proc-empty', say('empty'));
      empty.id = 'zeaProcessEmpty';
      host.append(head, wrap, grid, empty);
      return host;
    }

    function powerButton(row) {
      const p = powerOf(row, busy.has(row.eaId));
      const b = button(`zea-power${p.on ? ' is-on' : ''}`, p.text, () => togglePower(row.eaId, p.action));
      b.title = p.hint;
      b.disabled = p.disabled;
      b.dataset.eaId = row.eaId;
      b.setAttribute('aria-pressed', p.on ? 'true' : 'false');
      return b;
    }

    function pnlNode(tag, row) {
      const v = profitView(row.pnl);
      const node = el(tag, `zea-pnl ${v.cls}`, v.text);
      node.dataset.role = 'pnl';
      node.dataset.eaId = row.eaId;
      return node;
    }

    function durationNode(tag, row) {
      const node = el(tag, 'zea-duration', durationText(row, Date.now(), fmt));
      node.dataset.role = 'duration';
      node.dataset.eaId = row.eaId;
      return node;
    }

    function listRow(row) {
      const tr = el('tr', `zea-proc-row is-${row.status}`);
      tr.dataset.eaId = row.eaId;
      const cell = (child, cls) => {
        const td = el('td', cls);
        if (typeof child === 'string') td.textContent = child; else td.appendChild(child);
        return td;
      };
      const actions = el('td', 'zea-proc-actions');
      actions.append(button('zea-link', say('params'), (ev) => openParams(row.eaId, ev)),
        button('zea-link is-danger', say('remove'), () => removeRow(row.eaId)));
      tr.append(
        cell(row.name, 'zea-proc-name'),
        cell(row.magic ? String(row.magic) : '—'),
        cell(typeText(row.type)),
        cell(powerButton(row)),
        cell(row.symbol),
        cell(row.timeframe),
        cell(startText(row.startedAt)),
        durationNode('td', row),
        cell(button('zea-link zea-log-count', String(row.logCount), () => openLogs(row.eaId))),
        actions,
        pnlNode('td', row));
      return tr;
    }

    function card(row) {
      const box = el('div', `zea-proc-card is-${row.status}`);
      box.dataset.eaId = row.eaId;
      const top = el('div', 'zea-card-top');
      top.append(el('span', 'zea-card-name', row.name), powerButton(row));
      const meta = el('div', 'zea-card-meta');
      meta.append(durationNode('span', row), el('span', 'zea-card-symbol', row.symbol),
        el('span', 'zea-card-magic', 'Magic ' + (row.magic ? String(row.magic) : '—')));
      const foot = el('div', 'zea-card-foot');
      foot.append(pnlNode('span', row),
        button('ea-rail-action', `${TEXT.logs} · ${row.logCount}`, () => openLogs(row.eaId)),
        button('ea-rail-action', say('params'), (ev) => openParams(row.eaId, ev)),
        button('ea-rail-action is-danger', say('remove'), () => removeRow(row.eaId)));
      box.append(top, meta, foot);
      return box;
    }

    function draw(rows) {
      if (!build()) return;
      const view = getView();
      const body = byId('zeaProcessBody');
      const grid = byId('zeaProcessCardGrid');
      body.textContent = '';
      grid.textContent = '';
      shownRows.clear();
      for (const r of rows) shownRows.set(r.eaId, r);
      if (view === 'list') for (const r of rows) body.appendChild(listRow(r));
      else for (const r of rows) grid.appendChild(card(r));
      byId('zeaProcessList').hidden = view !== 'list' || !rows.length;
      grid.hidden = view !== 'card' || !rows.length;
      byId('zeaProcessEmpty').hidden = rows.length > 0;
      const btns = byId('eaRailProcess').querySelectorAll('.zea-proc-view');
      for (let i = 0; i < btns.length; i++) {
        const on = btns[i].dataset.view === view;
        btns[i].classList.toggle('active', on);
        btns[i].setAttribute('aria-pressed', on ? 'true' : 'false');
      }
      relabel();
      showCount(rows.length);
    }

    // The texts built once (headers, view buttons, the empty line) in the language now in force.
    function relabel() {
      const { setText } = ZOLT.eaDom;
      const ths = byId('eaRailProcess').querySelectorAll('thead th');
      const labels = heads();
      for (let i = 0; i < ths.length && i < labels.length; i++) setText(ths[i], labels[i]);
      const btns = byId('eaRailProcess').querySelectorAll('.zea-proc-view');
      for (let i = 0; i < btns.length; i++) setText(btns[i], say(btns[i].dataset.view === 'card' ? 'card' : 'list'));
      setText(byId('zeaProcessEmpty'), say('empty'));
    }

    // Refreshed every few seconds: only what changed is written, so an idle count costs no frame.
    function showCount(n) {
      if (!doc) return;
      const { setText } = ZOLT.eaDom;
      const count = byId('zeaProcessCount');
      if (count) setText(count, say('count', { n }));
      const tab = doc.querySelector('#eaArea .ea-rail-tab[data-ea-tab="process"]');
      if (tab) {
        const label = tabLabel(ZOLT.i18n.t('rail.ea.tab.process', 'ZEA进程'), n);
        if (tab.textContent !== label) tab.textContent = label;
      }
      const buttons = doc.querySelectorAll('#btnOverlayZea, [data-tool="overlay-zea"]');
      for (let i = 0; i < buttons.length; i++) {
        const b = buttons[i];
        let badge = b.querySelector('.zea-badge');
        if (!badge) {
          badge = el('span', 'zea-badge');
          b.appendChild(badge);
        }
        setText(badge, String(n));
        if (badge.hidden !== (n <= 0)) badge.hidden = n <= 0;
        const title = TEXT.badgeTitle(n);
        if (b.title !== title) b.title = title;
      }
    }

    function refreshCount() {
      showCount(collect([]).length);
    }

    const isShown = () => {
      if (!doc || doc.hidden) return false;
      const area = byId('eaArea');
      const pane = byId('eaRailProcess');
      return !!area && !!pane && !area.hidden && !pane.hidden;
    };

    // A later render wins: an earlier one still waiting for positions draws nothing.
    async function render() {
      if (!doc) return [];
      const seq = ++renderSeq;
      const positions = await positionsNow();
      if (seq !== renderSeq) return null;
      const rows = collect(positions);
      draw(rows);
      armTimers();
      return rows;
    }

    function redrawDurations() {
      const now = Date.now();
      const nodes = byId('eaRailProcess')?.querySelectorAll('[data-role="duration"]') || [];
      for (let i = 0; i < nodes.length; i++) {
        const row = shownRows.get(nodes[i].dataset.eaId);
        if (row) {
          const t = durationText(row, now, fmt);
          if (nodes[i].textContent !== t) nodes[i].textContent = t;
        }
      }
    }

    async function refreshProfits() {
      const seq = renderSeq;
      const positions = await positionsNow();
      if (seq !== renderSeq) return;
      const nodes = byId('eaRailProcess')?.querySelectorAll('[data-role="pnl"]') || [];
      for (let i = 0; i < nodes.length; i++) {
        const row = shownRows.get(nodes[i].dataset.eaId);
        if (!row) continue;
        row.pnl = row.symbol === '—' ? 0 : profitOf(positions, row.magic, row.symbol);
        const v = profitView(row.pnl);
        nodes[i].textContent = v.text;
        nodes[i].className = `zea-pnl ${v.cls}`;
      }
    }

    // The per-second work runs only while the tab shows; it stops itself otherwise and the next
    // render arms it again.
    function armTimers() {
      if (secondTimer !== null || !isShown()) return;
      ticks = 0;
      secondTimer = global.setInterval(() => {
        if (!isShown()) { global.clearInterval(secondTimer); secondTimer = null; return; }
        ticks++;
        redrawDurations();
        if (ticks % 3 === 0) refreshProfits();
      }, 1000);
    }

    function renderOrCount() {
      if (isShown()) render(); else refreshCount();
    }

    function setBusy(eaId, on) {
      if (on) busy.add(eaId); else busy.delete(eaId);
      const nodes = doc.querySelectorAll('#eaRailProcess .zea-power');
      for (let i = 0; i < nodes.length; i++) if (nodes[i].dataset.eaId === eaId) nodes[i].disabled = on;
    }

    async function togglePower(eaId, action) {
      if (!action || busy.has(eaId)) return;
      setBusy(eaId, true);
      try {
        if (action === 'stop') await ZOLT.ea.stopEa(eaId);
        else {
          await ZOLT.ea.startEa(eaId);
          ZOLT.eaChartWidgets.attach(eaId);
        }
      } catch (e) {
        alertText(errorText(e));
      } finally {
        setBusy(eaId, false);
        render();
      }
    }

    function openParams(eaId, ev) {
      try { ZOLT.eaChartWidgets.openParams(eaId, ev); } catch (e) { alertText(errorText(e)); }
    }

    function openLogs(eaId) {
      ZOLT.systemLog.push({ level: 'info', source: 'ZEA', message: TEXT.viewLog(eaId) });
      ZOLT.eaToolboxLog.switchTab();
    }

    async function removeRow(eaId) {
      const row = shownRows.get(eaId) || collect([]).find((r) => r.eaId === eaId);
      if (!row) return;
      if (!global.confirm(confirmText(row))) return;
      try {
        ZOLT.eaChartWidgets.close(eaId);
        await ZOLT.ea.removeEa(eaId);
        ZOLT.systemLog.push({ level: 'info', source: 'ZEA', message: TEXT.removedLog(row.name) });
        ZOLT.chart.showToast(TEXT.removedToast(row.name));
      } catch (e) {
        alertText(errorText(e));
      }
      render();
    }

    function init() {
      build();
      const rerender = () => renderOrCount();
      for (const name of ['zolt:ea-started', 'zolt:ea-stopped', 'zolt:ea-removed', 'zolt:ea-widget-attached',
        'zolt:ea-widget-detached', 'zolt:locale-change', 'zolt:ea-log-cleared']) {
        global.addEventListener(name, rerender);
      }
      global.addEventListener('zolt:ea-log', () => {
        if (logQuiet !== null) global.clearTimeout(logQuiet);
        logQuiet = global.setTimeout(() => { logQuiet = null; renderOrCount(); }, 500);
      });
      global.setInterval(() => { if (!doc.hidden) refreshCount(); }, 5000);
      refreshCount();
    }

    if (doc && typeof global.addEventListener === 'function') ZOLT.whenParsed(init);

    return Object.freeze({
      render, refresh: render, collect, setView, getView,
      // pure logic, for tests
      magicOf, symbolsMatch, profitOf, buildRow, buildRows, durationText, startText, profitView, powerOf,
      confirmText, tabLabel, heads, typeText,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
