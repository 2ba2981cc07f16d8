// ui/js/ea/ea-panel.js: ZOLT.eaPanel, the expert-advisor management window (plug-in list, detail,
// parameters, start and stop) and the registration of the rail's "ea" view that lists the plug-ins.
(function (root) {
  'use strict';
  root.ZOLT.define('eaPanel', ['eaDom', 'modal', 'drag', 'i18n', 'mt', 'rail', 'eaLog', 'eaToolboxLog', 'eaRegistry', 'eaParamsForm', 'eaChartWidgets', 'ea', 'eaToolboxProcess'], (ZOLT, global) => {
    const LOG_ROWS = 120;
    const STATUS = {
      idle: ['ea.status.stopped', '已停止'],
      running: ['ea.status.running', '运行中'],
      starting: ['ea.status.starting', '启动中'],
      stopping: ['ea.status.stopping', '停止中'],
      error: ['ea.status.error', '错误'],
    };
    const TABS = [['params', 'ea.action.params', '参数'], ['info', 'ea.detail.info', '信息'], ['log', 'ea.action.logs', '日志']];

    const t = (key, fallback) => ZOLT.i18n.t(key, fallback);
    const statusLabel = (s) => { const e = STATUS[s] || STATUS.idle; return t(e[0], e[1]); };
    const dotClass = (s) => (s === 'running' ? 'is-running' : s === 'error' ? 'is-error' : 'is-idle');

    // ---- pure logic

    // The rail's list rows from the registry records and the instance states.
    function pluginRows(records, states) {
      const byId = new Map((states || []).map((s) => [String(s.eaId), s]));
      return (records || []).map((r) => {
        const m = r.manifest || {};
        const s = byId.get(String(r.id));
        return {
          id: String(r.id),
          name: String(m.name || r.id),
          version: String(m.version || ''),
          symbol: m.symbol ? String(m.symbol) : '',
          status: (s && s.status) || 'idle',
        };
      });
    }

    // The newest `max` log entries, oldest first.
    const newestEntries = (entries, max) => (Array.isArray(entries) ? entries.slice(-max) : []);

    // ---- state

    let selectedId = null;
    let tab = 'params';
    let busy = false;
    // The reason the last start of a plug-in failed, shown under its buttons until it is tried again.
    let startFailure = null;           // {id, text}

    const doc = () => global.document;
    const byId = (id) => doc().getElementById(id);
    const modalEl = () => byId('eaPanelModal');
    const isOpen = () => ZOLT.modal.isVisible(modalEl());
    const states = () => ZOLT.ea.getAllStates();
    const stateOf = (id) => states().find((s) => String(s.eaId) === String(id)) || null;

    const el = (tag, cls, text) => ZOLT.eaDom.el(tag, cls, text);
    const button = (cls, text, title) => ZOLT.eaDom.button(cls, text, { title });

    function getPlugins() {
      return pluginRows(ZOLT.eaRegistry.getAll(), states());
    }

    // ---- the window frame, built once

    function ensureFrame() {
      const modal = modalEl();
      if (!modal) return null;
      let win = byId('eaPanelWindow');
      if (win) return win;
      win = el('div', 'ea-panel-window');
      win.id = 'eaPanelWindow';
      const head = el('div', 'ea-panel-head');
      head.id = 'eaPanelHead';
      const title = el('span', 'ea-panel-title', t('ea.panel.title', 'ZEA 策略管理'));
      const refreshBtn = button('ea-panel-refresh', '⟳', t('ea.list.refresh', '刷新列表'));
      refreshBtn.id = 'eaPanelRefresh';
      const closeBtn = button('ea-panel-close', '×', t('ea.window.close', '关闭'));
      closeBtn.id = 'eaPanelClose';
      head.append(title, refreshBtn, closeBtn);
      const body = el('div', 'ea-panel-body');
      const list = el('div', 'ea-plugin-list');
      list.id = 'eaPluginList';
      const detail = el('div', 'ea-panel-detail');
      detail.id = 'eaPanelDetail';
      body.append(list, detail);
      const flagged = el('div', 'ea-panel-flagged');
      flagged.id = 'eaPanelFlagged';
      win.append(head, body, flagged);
      modal.appendChild(win);
      refreshBtn.addEventListener('click', () => { refresh(); });
      closeBtn.addEventListener('click', close);
      modal.addEventListener('click', (ev) => { if (ev.target === modal) close(); });
      enableDrag(win, head);
      return win;
    }

    function enableDrag(win, head) {
      head.addEventListener('pointerdown', (ev) => {
        if (ev.button !== 0 || (ev.target.closest && ev.target.closest('button'))) return;
        ev.preventDefault();
        const pos = ZOLT.drag.pinAtVisualPos(win);
        const sx = ev.clientX;
        const sy = ev.clientY;
        const move = (e) => {
          const p = ZOLT.drag.clampStylePos(win, pos.left + e.clientX - sx, pos.top + e.clientY - sy, 0);
          win.style.left = p.left + 'px';
          win.style.top = p.top + 'px';
        };
        const up = () => {
          global.removeEventListener('pointermove', move);
          global.removeEventListener('pointerup', up);
        };
        global.addEventListener('pointermove', move);
        global.addEventListener('pointerup', up);
      });
    }

    // ---- list and detail

    // Why the last reload of the plug-ins failed, shown under an empty list; '' after a good one.
    let listError = '';

    function renderList() {
      const list = byId('eaPluginList');
      if (!list) return;
      list.textContent = '';
      const rows = getPlugins();
      if (!rows.length) {
        list.appendChild(el('div', 'ea-plugin-empty', t('ea.list.empty', '暂无 EA 插件')));
        // An empty list because the plug-in index could not be read says why.
        if (listError) list.appendChild(el('div', 'ea-plugin-empty ea-plugin-error', listError));
        return;
      }
      for (const p of rows) {
        const card = button('ea-plugin-card' + (p.id === selectedId ? ' is-selected' : ''));
        card.dataset.eaId = p.id;
        card.setAttribute('aria-pressed', p.id === selectedId ? 'true' : 'false');
        const top = el('div', 'ea-plugin-top');
        top.append(el('span', 'ea-plugin-name', p.name), el('span', 'ea-status-dot ' + dotClass(p.status)),
          el('span', 'ea-plugin-status', statusLabel(p.status)));
        const meta = el('div', 'ea-plugin-meta');
        meta.append(el('span', '', 'v' + p.version), el('span', '', p.symbol || '—'));
        card.append(top, meta);
        card.addEventListener('click', () => {
          selectedId = p.id;
          render();
        });
        list.appendChild(card);
      }
    }

    function renderFlagged() {
      const box = byId('eaPanelFlagged');
      if (!box) return;
      box.textContent = '';
      const items = ZOLT.eaRegistry.getFlagged();
      box.hidden = !items.length;
      for (const f of items) {
        box.appendChild(el('div', 'ea-flagged-item', String(f.id) + ' (' + String(f.basePath || '') + '): ' + String(f.reason || '')));
      }
    }

    const infoRow = (label, value) => {
      const row = el('div', 'ea-info-row');
      row.append(el('span', 'ea-info-label', label), el('span', 'ea-info-value', value === undefined || value === null || value === '' ? '—' : value));
      return row;
    };

    function renderInfo(pane, rec, state) {
      const m = rec.manifest || {};
      const ctx = (state && state.ctx) || {};
      const tick = state && state.lastTickAt ? ZOLT.eaLog.formatTime(state.lastTickAt) : '—';
      pane.append(
        infoRow(t('ea.detail.status', '状态'), statusLabel((state && state.status) || 'idle')),
        infoRow(t('ea.detail.symbol', '品种'), ctx.symbol || m.symbol),
        infoRow(t('ea.detail.timeframe', '周期'), ctx.timeframe || m.timeframe),
        infoRow(t('ea.detail.magic', '魔术号'), ZOLT.eaChartWidgets.magicOf(rec, state)),
        infoRow(t('ea.detail.sandbox', '沙箱'), (state && state.sandbox) || m.sandbox),
        infoRow(t('ea.detail.compileTarget', '编译目标'), (state && state.compileTarget) || m.compileTarget || 'js'),
        infoRow(t('ea.detail.version', '版本'), m.version),
        infoRow(t('ea.detail.source', '来源'), rec.source),
        infoRow(t('ea.detail.lastTick', '最后 Tick'), tick),
        infoRow(t('ea.detail.apiVersion', '接口版本'), m.apiVersion));
      if (state && state.lastError) pane.appendChild(el('div', 'ea-info-error', state.lastError));
    }

    function renderLog(pane) {
      const rows = newestEntries(ZOLT.eaLog.getEntries(), LOG_ROWS);
      if (!rows.length) {
        pane.appendChild(el('div', 'ea-log-empty', t('ea.log.empty', '暂无日志')));
        return;
      }
      const list = el('div', 'ea-panel-log');
      for (const e of rows) {
        const line = el('div', 'ea-log-line is-' + String(e.level || 'info'));
        line.append(el('span', 'ea-log-time', ZOLT.eaLog.formatTime(e.ts)), el('span', 'ea-log-msg', e.msg));
        list.appendChild(line);
      }
      pane.appendChild(list);
      list.scrollTop = list.scrollHeight || 0;
    }

    function renderDetail() {
      const detail = byId('eaPanelDetail');
      if (!detail) return;
      detail.textContent = '';
      const rec = selectedId ? ZOLT.eaRegistry.get(selectedId) : null;
      if (!rec) return;
      const m = rec.manifest || {};
      const state = stateOf(rec.id);
      const status = (state && state.status) || 'idle';
      const running = status === 'running';
      detail.appendChild(el('div', 'ea-detail-name', m.name || rec.id));
      detail.appendChild(el('div', 'ea-detail-desc', String(m.description || '') + ' · ID: ' + rec.id));

      const actions = el('div', 'ea-detail-actions');
      const start = button('ea-btn is-primary', running ? t('ea.status.running', '运行中') : t('ea.action.start', '启动 EA'));
      start.id = 'eaPanelStart';
      start.disabled = running || busy || status === 'starting' || status === 'stopping' || !ZOLT.mt.isConnected();
      const stop = button('ea-btn is-danger', t('ea.action.stop', '停止'));
      stop.id = 'eaPanelStop';
      stop.disabled = !running || busy;
      const save = button('ea-btn', t('ea.params.save', '保存参数'));
      save.id = 'eaPanelSave';
      save.disabled = running;
      actions.append(start, stop, save);
      detail.appendChild(actions);
      const failed = startFailure && startFailure.id === rec.id ? startFailure.text : '';
      const notice = el('div', 'ea-detail-notice', failed);
      notice.id = 'eaPanelNotice';
      notice.setAttribute('role', 'alert');
      notice.hidden = !failed;
      detail.appendChild(notice);

      const tabs = el('div', 'ea-detail-tabs');
      tabs.setAttribute('role', 'tablist');
      for (const [key, i18nKey, label] of TABS) {
        const b = button('ea-detail-tab' + (tab === key ? ' active' : ''), t(i18nKey, label));
        b.dataset.tab = key;
        b.setAttribute('role', 'tab');
        b.setAttribute('aria-selected', tab === key ? 'true' : 'false');
        b.addEventListener('click', () => { tab = key; renderDetail(); });
        tabs.appendChild(b);
      }
      detail.appendChild(tabs);
      const pane = el('div', 'ea-detail-pane');
      pane.id = 'eaPanelPane';
      pane.dataset.tab = tab;
      if (tab === 'params') {
        const values = { ...(rec.inputs || {}), ...((state && state.inputs) || {}) };
        pane.appendChild(ZOLT.eaParamsForm.renderParamsTable(m.inputs || [], values));
      } else if (tab === 'info') {
        renderInfo(pane, rec, state);
      } else {
        renderLog(pane);
      }
      detail.appendChild(pane);

      const collect = () => ZOLT.eaParamsForm.collectParamsFrom(byId('eaPanelPane'));
      start.addEventListener('click', () => startSelected(rec.id, tab === 'params' ? collect() : null));
      stop.addEventListener('click', () => stopSelected(rec.id));
      save.addEventListener('click', () => {
        if (tab !== 'params') return;
        ZOLT.attempt('ea-panel', 'save', () => ZOLT.ea.setEaInputs(rec.id, collect()));
      });
    }

    async function startSelected(id, inputs) {
      busy = true;
      startFailure = null;
      render();
      try {
        if (inputs) await ZOLT.ea.setEaInputs(id, inputs);
        await ZOLT.ea.startEa(id);
        ZOLT.eaChartWidgets.attach(id);
      } catch (e) {
        const text = String((e && e.message) || e);
        startFailure = { id: String(id), text };
        global.alert(text);
      } finally {
        busy = false;
        render();
      }
    }

    async function stopSelected(id) {
      busy = true;
      render();
      try { await ZOLT.ea.stopEa(id, 0); } catch (e) { global.alert(String((e && e.message) || e)); }
      busy = false;
      render();
    }

    function render() {
      if (!byId('eaPanelWindow')) return;
      const rows = getPlugins();
      if (!rows.some((r) => r.id === selectedId)) selectedId = rows.length ? rows[0].id : null;
      renderList();
      renderDetail();
      renderFlagged();
    }

    // Reloads every plug-in (the runtime stops the running ones first), then the list and the detail.
    async function refresh() {
      try {
        await ZOLT.ea.refresh();
        listError = '';
      } catch (e) {
        listError = e && e.message ? e.message : String(e);
        console.warn('[ea-panel] refresh failed', listError);
      }
      render();
      return getPlugins();
    }

    function open(eaId) {
      const modal = modalEl();
      if (!ensureFrame()) return Promise.resolve([]);
      if (eaId !== undefined && eaId !== null && eaId !== '') selectedId = String(eaId);
      ZOLT.modal.show(modal);
      return refresh();
    }

    function close() {
      ZOLT.modal.hide(modalEl());
    }

    // ---- the rail's expert-advisor view

    function registerRailView() {
      ZOLT.rail.registerView({
        id: 'ea',
        plugins: getPlugins,
        openPlugin: (id) => open(id),
        refresh: async () => {
          try { await ZOLT.ea.refresh(); } catch (e) { /* the list shows what it has */ }
          if (isOpen()) render();
          return getPlugins();
        },
        renderTab: (name) => {
          if (name === 'process') return ZOLT.eaToolboxProcess.render();
          if (name === 'log') return ZOLT.eaToolboxLog.render();
          return undefined;
        },
      });
    }

    function init() {
      registerRailView();
      const whenOpen = () => { if (isOpen()) render(); };
      global.addEventListener('zolt:ea-started', whenOpen);
      global.addEventListener('zolt:ea-stopped', whenOpen);
      global.addEventListener('zolt:mt-ready', whenOpen);
      global.addEventListener('zolt:locale-change', () => {
        if (!isOpen()) return;
        const title = byId('eaPanelWindow')?.querySelector('.ea-panel-title');
        if (title) title.textContent = t('ea.panel.title', 'ZEA 策略管理');
        render();
      });
      global.addEventListener('zolt:ea-log', () => { if (isOpen() && tab === 'log') renderDetail(); });
    }

    ZOLT.whenParsed(init);

    return Object.freeze({ open, close, refresh, getPlugins, render, pluginRows, newestEntries });
  });
})(typeof self !== 'undefined' ? self : globalThis);
