// ui/js/risk/risk-page.js: ZOLT.riskPage, the risk centre's page in #riskArea: its header and
// status strip, the rule editor, the trigger log, the password dialog and the page's toasts.
//
// Every action that weakens or alters risk control (save the rules, start or stop the engine,
// lift a forced stop, clear the log) runs only after the password step has succeeded, once per
// click, against the account it was asked for. The engine itself is ZOLT.risk; this page only
// asks it to act and shows what it holds.
(function (root) {
  'use strict';
  root.ZOLT.define('riskPage', ['risk', 'riskAuth', 'riskPageLogic', 'modal', 'rail', 'mt'], (ZOLT, global) => {
    const doc = global.document;
    const L = () => ZOLT.riskPageLogic;
    const STRIP_MS = 2000;
    const TOAST_MS = 2200;
    const TEXT = Object.freeze({
      stopped: '强行停止', normal: '正常',
      engineStop: '◼ 停止引擎', engineStart: '▶ 启动引擎',
      engineStopTitle: '点击停止风控引擎（需风控密码）', engineStartTitle: '点击启动风控引擎（需风控密码）',
      resume: '恢复交易', password: '修改风控密码',
      lockNote: '风控密码只是本机上的自律锁，并不能阻止有权限的人修改本机数据。',
      dirty: '有未保存的参数修改 — 点击保存并输入风控密码后生效',
      saved: '风控参数已保存并生效', started: '风控引擎已启动', halted: '风控引擎已停止',
      resumed: '已恢复交易（解除强行停止）', notLifted: '未能解除强行停止', cleared: '风控日志已清空',
      pwdSet: '风控密码设置成功', pwdChanged: '风控密码已修改',
      failed: (m) => `操作失败: ${m}`, switched: '账户已切换，请重新操作', clearFailed: '风控日志未能清空',
    });
    const DIALOG = Object.freeze({
      setup: { title: '设置风控密码', sub: '首次使用风控：设置密码后，每次修改风控参数都需要输入此密码', fields: [['new', '新密码（至少 6 位）'], ['confirm', '确认新密码']] },
      verify: { title: '输入风控密码', sub: '风控参数修改需要密码验证后才能生效', fields: [['current', '当前密码']] },
      change: { title: '修改风控密码', sub: '请输入当前密码与新密码', fields: [['current', '当前密码'], ['new', '新密码（至少 6 位）'], ['confirm', '确认新密码']] },
    });
    const STRIP = [['account', '账户'], ['balance', '余额'], ['equity', '净值'], ['dayNet', '当日净盈亏'], ['dayTrades', '当日笔数'],
      ['positions', '持仓 笔/手'], ['triggers', '触发次数'], ['engine', '引擎']];
    const LOG_FILTERS = [['all', '全部'], ['close', '强平出场'], ['stop', '强行停止'], ['recover', '恢复']];

    const state = {
      tab: 'params', filter: 'all',
      draft: null, draftFrom: '', texts: {}, dirty: false, savedAt: '',
      seenNewest: null, dot: false,
      stripTimer: null, frame: 0, toastTimer: null,
    };
    const dialog = { mode: null, pending: null, busy: false };

    // ---- small DOM helpers (outside strings always as text)

    function el(tag, attrs = {}, text) {
      const e = doc.createElement(tag);
      for (const [k, v] of Object.entries(attrs)) {
        if (v === undefined || v === null || v === false) continue;
        if (k === 'class') e.className = v;
        else if (k === 'dataset') Object.assign(e.dataset, v);
        else e.setAttribute(k, v === true ? '' : String(v));
      }
      if (text !== undefined) e.textContent = String(text);
      return e;
    }
    const byId = (id) => doc.getElementById(id);
    const area = () => byId('riskArea');
    const isShown = () => { const a = area(); return !!a && !a.hidden; };
    const body = () => doc.querySelector('#riskArea .smart-sheet-body');

    // ---- what the engine holds

    const risk = () => ZOLT.risk;
    const defs = () => { const d = risk().getRuleDefs(); return Array.isArray(d) ? d : []; };
    const logs = () => { const l = risk().getLogs(); return Array.isArray(l) ? l : []; };
    const newestKey = (list) => (list.length ? JSON.stringify([list[0].time, list[0].rule, list[0].action, list[0].detail]) : '');

    // The draft follows the stored settings until the trader changes something.
    function syncDraft() {
      const stored = risk().getSettings();
      const json = JSON.stringify(stored ?? null);
      if (state.dirty && state.draft) return false;
      if (state.draft && json === state.draftFrom) return false;
      state.draft = L().clone(stored || {});
      state.draftFrom = json;
      state.texts = {};
      return true;
    }

    // ---- toasts: bottom centre, green for success and red otherwise

    function toast(text, ok = true) {
      let t = byId('riskToast');
      if (!t) {
        t = el('div', { id: 'riskToast', class: 'risk-toast', role: 'status', 'aria-live': 'polite' });
        doc.body.append(t);
      }
      t.textContent = String(text);
      t.classList.toggle('is-ok', !!ok);
      t.classList.toggle('is-error', !ok);
      t.hidden = false;
      t.classList.add('show');
      if (state.toastTimer) clearTimeout(state.toastTimer);
      state.toastTimer = setTimeout(() => {
        t.classList.remove('show');
        state.toastTimer = setTimeout(() => { t.hidden = true; state.toastTimer = null; }, 300);
      }, TOAST_MS);
    }

    // ---- header and strip

    function buildHead() {
      const head = el('div', { class: 'risk-head' });
      const badge = el('span', { id: 'riskStatusBadge', class: 'risk-status' });
      const engine = el('button', { type: 'button', id: 'riskEngineBtn', class: 'risk-btn risk-engine' });
      const resume = el('button', { type: 'button', id: 'riskResumeBtn', class: 'risk-btn risk-resume' }, TEXT.resume);
      const pwd = el('button', { type: 'button', id: 'riskPwdBtn', class: 'risk-btn' }, TEXT.password);
      engine.addEventListener('click', askEngine);
      resume.addEventListener('click', askResume);
      pwd.addEventListener('click', askPassword);
      head.append(badge, el('span', { class: 'risk-head-gap' }), engine, resume, pwd);
      return [head, el('p', { class: 'risk-lock-note' }, TEXT.lockNote)];
    }

    function paintHead() {
      const stopped = risk().getStatus() === 'stopped';
      const running = !!risk().isRunning();
      const badge = byId('riskStatusBadge');
      if (badge) {
        badge.textContent = stopped ? TEXT.stopped : TEXT.normal;
        badge.classList.toggle('is-stopped', stopped);
      }
      const engine = byId('riskEngineBtn');
      if (engine) {
        engine.textContent = running ? TEXT.engineStop : TEXT.engineStart;
        engine.title = running ? TEXT.engineStopTitle : TEXT.engineStartTitle;
        engine.classList.toggle('is-running', running);
      }
      const resume = byId('riskResumeBtn');
      if (resume) resume.disabled = !stopped;
    }

    function buildStrip() {
      const strip = el('div', { id: 'riskStrip', class: 'risk-strip' });
      for (const [key, label] of STRIP) {
        const cell = el('div', { class: 'risk-strip-cell', dataset: { strip: key } });
        cell.append(el('span', { class: 'risk-strip-label' }, label), el('span', { class: 'risk-strip-value' }, '—'));
        strip.append(cell);
      }
      return strip;
    }

    function paintStrip() {
      const texts = L().stripTexts(risk().getStripView());
      for (const [key] of STRIP) {
        const value = doc.querySelector(`#riskStrip [data-strip="${key}"] .risk-strip-value`);
        if (!value) continue;
        if (value.textContent !== texts[key]) value.textContent = texts[key];
        if (key === 'dayNet') {
          value.classList.toggle('is-up', texts.dayNetSign > 0);
          value.classList.toggle('is-down', texts.dayNetSign < 0);
        }
        if (key === 'engine') value.classList.toggle('is-up', texts.engine === '运行中');
      }
    }

    // ---- tabs

    function buildTabs() {
      const bar = el('div', { class: 'risk-tabs', role: 'tablist' });
      const params = el('button', { type: 'button', id: 'riskTabParams', class: 'risk-tab', role: 'tab', dataset: { riskTab: 'params' } }, '风控参数');
      const logsBtn = el('button', { type: 'button', id: 'riskTabLogs', class: 'risk-tab', role: 'tab', dataset: { riskTab: 'logs' } });
      logsBtn.append(el('span', {}, '风控日志'), el('span', { id: 'riskLogCount', class: 'risk-tab-count' }, '0'),
        el('span', { id: 'riskLogDot', class: 'risk-tab-dot', hidden: true }));
      for (const b of [params, logsBtn]) b.addEventListener('click', () => switchTab(b.dataset.riskTab));
      bar.append(params, logsBtn);
      return bar;
    }

    function switchTab(tab) {
      state.tab = tab === 'logs' ? 'logs' : 'params';
      paintTabs();
      if (state.tab === 'logs') paintLogs();
    }

    function paintTabs() {
      const list = logs();
      const newest = newestKey(list);
      if (state.seenNewest === null || state.tab === 'logs') { state.seenNewest = newest; state.dot = false; }
      else if (newest && newest !== state.seenNewest) state.dot = true;
      for (const b of doc.querySelectorAll('#riskPage .risk-tab')) {
        const on = b.dataset.riskTab === state.tab;
        b.classList.toggle('is-active', on);
        b.setAttribute('aria-selected', on ? 'true' : 'false');
      }
      const count = byId('riskLogCount');
      if (count) count.textContent = L().tabCount(list.length);
      const dot = byId('riskLogDot');
      if (dot) dot.hidden = !state.dot;
      const pp = byId('riskParamsPane');
      const lp = byId('riskLogsPane');
      if (pp) pp.hidden = state.tab !== 'params';
      if (lp) lp.hidden = state.tab !== 'logs';
    }

    // ---- the rules

    function markDirty() {
      state.dirty = true;
      state.savedAt = '';
      paintFoot();
    }

    function paintFoot() {
      const notice = byId('riskDirtyNotice');
      if (notice) notice.hidden = !state.dirty;
      const foot = byId('riskFootText');
      if (foot) foot.textContent = L().footText({ savedAt: state.savedAt, hasPassword: ZOLT.riskAuth.hasPassword() });
    }

    function tagsControl(def) {
      const box = el('div', { class: 'risk-tags', dataset: { ruleTags: def.key } });
      const list = el('div', { class: 'risk-tag-list' });
      const input = el('input', { type: 'text', class: 'risk-tag-input', maxlength: String(L().SYMBOL_MAX), placeholder: '输入品种，如 XAUUSD', dataset: { ruleField: def.key } });
      const add = el('button', { type: 'button', class: 'risk-tag-add' }, '添加');
      const paintTags = () => {
        list.textContent = '';
        for (const sym of L().symbolList(L().valueOf(state.draft, def.key))) {
          const tag = el('span', { class: 'risk-tag' }, sym);
          const x = el('button', { type: 'button', class: 'risk-tag-x', title: '移除', 'aria-label': `移除 ${sym}` }, '×');
          x.addEventListener('click', () => {
            if (x.disabled) return;
            L().withValue(state.draft, def.key, L().symbolList(L().valueOf(state.draft, def.key)).filter((s) => s !== sym));
            paintTags();
            markDirty();
          });
          tag.append(x);
          list.append(tag);
        }
      };
      const addNow = () => {
        if (input.disabled) return;
        const r = L().addSymbol(L().valueOf(state.draft, def.key), input.value);
        input.value = '';
        if (!r.added) return;
        L().withValue(state.draft, def.key, r.list);
        paintTags();
        markDirty();
      };
      add.addEventListener('click', addNow);
      input.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); addNow(); } });
      paintTags();
      box.append(list, input, add);
      return box;
    }

    function fieldControl(def) {
      const kind = L().controlOf(def);
      if (kind === 'symbols') return tagsControl(def);
      if (kind === 'none') return null;
      const stored = L().valueOf(state.draft, def.key);
      const text = Object.prototype.hasOwnProperty.call(state.texts, def.key) ? state.texts[def.key] : String(stored ?? '');
      const attrs = kind === 'time'
        ? { type: 'time', class: 'risk-field', dataset: { ruleField: def.key } }
        : { type: 'number', class: 'risk-field', step: L().stepOf(def), min: '0', inputmode: 'decimal', dataset: { ruleField: def.key } };
      const input = el('input', attrs);
      input.value = text;
      input.addEventListener('input', () => { state.texts[def.key] = input.value; markDirty(); });
      const wrap = el('div', { class: 'risk-field-wrap' });
      wrap.append(input);
      const unit = kind === 'number' ? L().unitOf(def) : '';
      if (unit) wrap.append(el('span', { class: 'risk-unit' }, unit));
      return wrap;
    }

    function setRuleEnabled(row, on) {
      row.classList.toggle('is-off', !on);
      for (const c of row.querySelectorAll('.risk-rule-control input, .risk-rule-control button')) c.disabled = !on;
    }

    function ruleRow(def, countEl, group) {
      const row = el('div', { class: 'risk-rule' + (L().controlOf(def) === 'symbols' ? ' has-tags' : ''), dataset: { rule: def.key } });
      const text = el('div', { class: 'risk-rule-text' });
      text.append(el('div', { class: 'risk-rule-label' }, def.label ?? def.key), el('div', { class: 'risk-rule-desc' }, def.desc ?? ''));
      const sw = el('label', { class: 'risk-switch' });
      const box = el('input', { type: 'checkbox', dataset: { ruleSwitch: def.key }, 'aria-label': String(def.label ?? def.key) });
      box.checked = L().isOn(state.draft, def.key);
      sw.append(box, el('span', { class: 'risk-switch-track' }));
      const control = el('div', { class: 'risk-rule-control' });
      const field = fieldControl(def);
      if (field) control.append(field);
      box.addEventListener('change', () => {
        if (!state.draft.enabled || typeof state.draft.enabled !== 'object') state.draft.enabled = {};
        state.draft.enabled[def.key] = box.checked;
        setRuleEnabled(row, box.checked);
        countEl.textContent = L().groupCount(group, state.draft);
        markDirty();
      });
      row.append(text, control, sw);
      setRuleEnabled(row, box.checked);
      return row;
    }

    function buildParams(pane) {
      pane.textContent = '';
      const grid = el('div', { class: 'risk-groups' });
      for (const group of L().groupRules(defs())) {
        const card = el('section', { class: 'risk-group', dataset: { group: group.code } });
        card.style.setProperty('--risk-accent', group.color);
        const head = el('div', { class: 'risk-group-head' });
        const count = el('span', { class: 'risk-group-count' }, L().groupCount(group, state.draft));
        const titles = el('div', { class: 'risk-group-titles' });
        titles.append(el('div', { class: 'risk-group-name' }, group.name), el('div', { class: 'risk-group-sub' }, group.sub));
        head.append(el('span', { class: 'risk-group-tag' }, group.tag), titles, count);
        card.append(head);
        for (const def of group.rules) card.append(ruleRow(def, count, group));
        grid.append(card);
      }
      const foot = el('div', { class: 'risk-foot' });
      const save = el('button', { type: 'button', id: 'riskSaveBtn', class: 'risk-btn risk-save' }, '保存参数');
      save.addEventListener('click', askSave);
      foot.append(el('span', { id: 'riskDirtyNotice', class: 'risk-dirty', hidden: !state.dirty }, TEXT.dirty),
        el('span', { id: 'riskFootText', class: 'risk-foot-text' }), save);
      pane.append(grid, foot);
      paintFoot();
    }

    // The texts of every number and time field as typed (the tags live in the draft).
    function fieldTexts() {
      const out = { ...state.texts };
      for (const input of doc.querySelectorAll('#riskParamsPane input[data-rule-field]')) {
        if (input.type === 'text') continue;
        out[input.dataset.ruleField] = input.value;
      }
      return out;
    }

    // ---- the logs

    function kpiCard(label, value, sub, cls) {
      const card = el('div', { class: 'risk-kpi' + (cls ? ' ' + cls : '') });
      card.append(el('div', { class: 'risk-kpi-label' }, label), el('div', { class: 'risk-kpi-value' }, value));
      if (sub !== undefined) card.append(el('div', { class: 'risk-kpi-sub' }, sub));
      return card;
    }

    function paintLogs() {
      const pane = byId('riskLogsPane');
      if (!pane) return;
      const list = logs();
      const today = L().localDay(new Date());
      const stopped = risk().getStatus() === 'stopped';
      const triggers = L().stripTexts(risk().getStripView()).triggers;
      // Ticks repaint often; the table is redrawn only when what it shows has changed.
      const sign = JSON.stringify([state.filter, list.length, newestKey(list), today, stopped, triggers]);
      if (pane.dataset.sign === sign && pane.firstChild) return;
      pane.dataset.sign = sign;
      const k = L().logKpis(list, today);
      pane.textContent = '';
      const kpis = el('div', { class: 'risk-kpis', id: 'riskKpis' });
      kpis.append(
        kpiCard('累计触发', String(k.total)), kpiCard('今日触发', String(k.today)),
        kpiCard('强平出场', String(k.closes)), kpiCard('强行停止', String(k.stops)),
        kpiCard('最近触发', k.latest ? k.latest.rule : '—', k.latest ? k.latest.time : '暂无记录'),
        kpiCard('当前状态', stopped ? TEXT.stopped : TEXT.normal, `触发次数 ${triggers}`, stopped ? 'is-stopped' : ''));
      const bar = el('div', { class: 'risk-log-bar' });
      for (const [id, label] of LOG_FILTERS) {
        const chip = el('button', { type: 'button', class: 'risk-chip' + (state.filter === id ? ' is-active' : ''), dataset: { riskFilter: id } }, label);
        chip.addEventListener('click', () => { state.filter = id; paintLogs(); });
        bar.append(chip);
      }
      const clear = el('button', { type: 'button', id: 'riskClearLogsBtn', class: 'risk-btn risk-clear' }, '清空日志');
      clear.addEventListener('click', askClear);
      bar.append(clear);
      const rows = L().filterLogs(list, state.filter);
      const table = el('table', { class: 'risk-log-table', id: 'riskLogTable' });
      const head = el('tr');
      for (const c of ['时间', '规则', '动作', '详情']) head.append(el('th', {}, c));
      const thead = el('thead');
      thead.append(head);
      const tbody = el('tbody');
      if (!rows.length) {
        const tr = el('tr', { class: 'risk-log-empty' });
        tr.append(el('td', { colspan: '4' }, L().emptyLogText(state.filter)));
        tbody.append(tr);
      }
      for (const e of rows) {
        const tr = el('tr');
        const color = L().GROUP_COLOR[e.group];
        if (color) tr.style.setProperty('--risk-accent', color);
        tr.append(el('td', { class: 'risk-log-time' }, e.time ?? ''), el('td', { class: 'risk-log-rule' }, e.rule ?? ''),
          el('td', { class: 'risk-log-action' }, e.action ?? ''), el('td', { class: 'risk-log-detail' }, e.detail ?? ''));
        tbody.append(tr);
      }
      table.append(thead, tbody);
      pane.append(kpis, bar, table);
    }

    // ---- drawing

    function build() {
      const host = body();
      if (!host) return null;
      let page = byId('riskPage');
      if (page) return page;
      page = el('div', { id: 'riskPage', class: 'risk-page' });
      page.append(...buildHead(), buildStrip(), buildTabs(),
        el('div', { id: 'riskParamsPane', class: 'risk-pane' }), el('div', { id: 'riskLogsPane', class: 'risk-pane', hidden: true }));
      host.textContent = '';
      host.append(page);
      return page;
    }

    // Everything but the rules, which are rebuilt only when the stored settings changed and the
    // trader has nothing unsaved (a field being typed in keeps its focus).
    function repaint() {
      if (!byId('riskPage')) return;
      paintHead();
      paintStrip();
      if (syncDraft()) buildParams(byId('riskParamsPane'));
      else paintFoot();
      paintTabs();
      if (state.tab === 'logs') paintLogs();
    }

    function schedule() {
      if (state.frame || !isShown() || !byId('riskPage')) return;
      const run = () => { state.frame = 0; ZOLT.attempt('risk-page', 'repaint', repaint); };
      state.frame = (global.requestAnimationFrame || ((fn) => setTimeout(fn, 16)))(run) || 1;
    }

    // Draws the whole page (the view's open and the engine's render both land here) and asks for
    // fresh day statistics; the strip is repainted while the page shows.
    function render() {
      const fresh = !byId('riskPage');
      if (!build()) return;
      if (fresh) {
        syncDraft();
        buildParams(byId('riskParamsPane'));
      }
      repaint();
      startStrip();
      Promise.resolve().then(() => risk().refreshDayStats()).then(() => schedule(), () => { /* the strip shows what it has */ });
    }

    function startStrip() {
      if (state.stripTimer) return;
      state.stripTimer = setInterval(() => {
        if (!isShown()) { stopStrip(); return; }
        ZOLT.attempt('risk-page', 'strip', () => { paintStrip(); paintHead(); });
      }, STRIP_MS);
    }
    function stopStrip() {
      if (state.stripTimer) clearInterval(state.stripTimer);
      state.stripTimer = null;
    }

    // ---- protected actions

    // Each action is fixed when clicked (what it does and for which account) and carried out
    // once, after the password step.
    const activeId = () => String(ZOLT.mt.getAccountId() || '');
    function protect(run) {
      if (dialog.mode) return;
      const account = activeId();
      const action = async () => {
        if (activeId() !== account) throw new Error(TEXT.switched);
        await run();
      };
      openDialog(ZOLT.riskAuth.hasPassword() ? 'verify' : 'setup', action);
    }

    function askSave() {
      protect(() => {
        const next = L().collectSettings(state.draft, fieldTexts(), defs());
        risk().saveSettings(next);
        state.dirty = false;
        state.draft = null;
        state.savedAt = L().localClock(new Date());
        syncDraft();
        buildParams(byId('riskParamsPane'));
        toast(TEXT.saved);
      });
    }

    function askEngine() {
      const on = !risk().isRunning();
      protect(() => {
        risk().setRunning(on);
        toast(on ? TEXT.started : TEXT.halted);
      });
    }

    function askResume() {
      if (risk().getStatus() !== 'stopped') return;
      protect(() => {
        // The button only shows in STOP: an engine that lifts nothing has not resumed trading.
        if (!risk().manualResume()) throw new Error(TEXT.notLifted);
        toast(TEXT.resumed);
      });
    }

    function askClear() {
      protect(() => {
        if (risk().clearLogs() === false) throw new Error(TEXT.clearFailed);
        toast(TEXT.cleared);
      });
    }

    function askPassword() {
      if (dialog.mode) return;
      openDialog(ZOLT.riskAuth.hasPassword() ? 'change' : 'setup', null);
    }

    // ---- the password dialog

    const modal = () => byId('riskPwdModal');
    const dialogInput = (name) => byId(`riskPwd-${name}`);
    function dialogError(text) {
      const err = byId('riskPwdError');
      if (err) err.textContent = text || '';
    }

    function openDialog(mode, pending) {
      const m = modal();
      if (!m) return;
      dialog.mode = mode;
      dialog.pending = pending;
      dialog.busy = false;
      drawDialog();
      if (!m.dataset.bound) {
        m.addEventListener('click', (e) => { if (e.target === m) closeDialog(); });
        m.dataset.bound = '1';
      }
      ZOLT.modal.show(m);
      const first = m.querySelector('input');
      if (first) first.focus();
    }

    function drawDialog(error) {
      const m = modal();
      const form = DIALOG[dialog.mode];
      m.textContent = '';
      const card = el('div', { class: 'modal-card risk-pwd-card', role: 'document', 'data-mode': dialog.mode });
      card.append(el('h3', { id: 'riskPwdTitle', class: 'risk-pwd-title' }, form.title), el('p', { id: 'riskPwdSub', class: 'risk-pwd-sub' }, form.sub));
      for (const [name, label] of form.fields) {
        const input = el('input', { type: 'password', id: `riskPwd-${name}`, class: 'risk-pwd-input', placeholder: label, 'aria-label': label, autocomplete: name === 'current' ? 'current-password' : 'new-password' });
        input.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); confirmDialog(); } });
        const row = el('label', { class: 'risk-pwd-field' });
        row.append(el('span', {}, label), input);
        card.append(row);
      }
      card.append(el('p', { id: 'riskPwdError', class: 'risk-pwd-error', role: 'alert' }, error || ''));
      const actions = el('div', { class: 'risk-pwd-actions' });
      const cancel = el('button', { type: 'button', id: 'riskPwdCancel', class: 'risk-btn' }, '取消');
      const ok = el('button', { type: 'button', id: 'riskPwdOk', class: 'risk-btn risk-save' }, '确定');
      cancel.addEventListener('click', closeDialog);
      ok.addEventListener('click', confirmDialog);
      actions.append(cancel, ok);
      card.append(actions);
      m.append(card);
    }

    function setDialogBusy(on) {
      dialog.busy = on;
      const ok = byId('riskPwdOk');
      if (ok) ok.disabled = on;
      modal()?.setAttribute('aria-busy', on ? 'true' : 'false');
    }

    function closeDialog() {
      if (dialog.busy) return;
      dialog.mode = null;
      dialog.pending = null;
      const m = modal();
      if (m) { m.textContent = ''; ZOLT.modal.hide(m); }
    }

    // The password step of the open mode; true when it passed (its own message shown otherwise).
    async function passwordStep(mode) {
      const value = (name) => (dialogInput(name) ? dialogInput(name).value : '');
      const auth = ZOLT.riskAuth;
      if (mode === 'setup') {
        const pw = value('new');
        if (pw.length < auth.MIN_LENGTH) { dialogError('密码至少 6 位'); return false; }
        if (pw !== value('confirm')) { dialogError('两次输入不一致'); return false; }
        await auth.setPassword(pw);
        toast(TEXT.pwdSet);
        return true;
      }
      if (mode === 'verify') {
        if (!(await auth.verify(value('current')))) { dialogError('密码错误'); return false; }
        return true;
      }
      const next = value('new');
      if (next.length < auth.MIN_LENGTH) { dialogError('新密码至少 6 位'); return false; }
      if (next !== value('confirm')) { dialogError('两次新密码不一致'); return false; }
      if (!(await auth.changePassword(value('current'), next))) { dialogError('当前密码错误'); return false; }
      toast(TEXT.pwdChanged);
      return true;
    }

    async function confirmDialog() {
      if (dialog.busy || !dialog.mode) return;
      const mode = dialog.mode;
      setDialogBusy(true);
      dialogError('');
      let passed = false;
      try {
        passed = await passwordStep(mode);
      } catch (e) {
        dialogError(TEXT.failed(L().errorText(e)));
      }
      if (!passed) { setDialogBusy(false); return; }
      const action = dialog.pending;
      dialog.pending = null;
      try {
        if (action) await action();
      } catch (e) {
        // Nothing was carried out; a password set a moment ago is now asked for again.
        setDialogBusy(false);
        dialog.mode = 'verify';
        dialog.pending = action;
        drawDialog(TEXT.failed(L().errorText(e)));
        dialogInput('current')?.focus();
        ZOLT.attempt('risk-page', 'repaint', repaint);
        return;
      }
      setDialogBusy(false);
      closeDialog();
      ZOLT.attempt('risk-page', 'repaint', repaint);
      paintFoot();
    }

    // ---- start

    function init() {
      ZOLT.rail.registerView({ id: 'risk', open: () => risk().render(), close: stopStrip });
      for (const name of ['zolt:risk-triggered', 'zolt:risk-engine-changed', 'zolt:risk-settings-changed', 'zolt:risk-tick',
        'zolt:account-summary', 'zolt:positions-rendered']) {
        global.addEventListener(name, () => {
          if (name === 'zolt:risk-triggered' && state.tab !== 'logs') state.dot = true;
          schedule();
        });
      }
    }
    ZOLT.whenParsed(init);

    return Object.freeze({
      render, repaint, repaintStrip: () => { if (byId('riskPage')) paintStrip(); }, isShown, toast,
      isDialogOpen: () => !!dialog.mode, getTab: () => state.tab, switchTab,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
