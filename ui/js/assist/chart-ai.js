// ui/js/assist/chart-ai.js: ZOLT.chartAi, the chart assistant's panel over the chart: the model mark and
// its board, the preset questions, the conversation log, the configuration form and the answer
// cards. Every decision is ZOLT.chartAiLogic's; the drawing is ZOLT.chartAiLayer's; requests go
// through native commands that read the model's key from the sealed store, so the page never holds
// a key after it was saved.
(function (root) {
  'use strict';
  root.ZOLT.define('chartAi', ['chart', 'chartAiLogic', 'chartAiLayer', 'structure', 'indicators', 'priceSpec', 'positions',
    'tradeAssist', 'mt', 'modal'], (ZOLT, global) => {
    const L = () => ZOLT.chartAiLogic;
    const KEYS = Object.freeze({ cfg: 'zolt_ai_model_cfg_v1', list: 'zolt_ai_relay_v1', selected: 'zolt_agent_model' });
    // The panel's own labels; the assistant's sentences are ZOLT.chartAiLogic's TEXTS.
    const TEXT = Object.freeze({
      send: '发送', presets: '常用问题', placeholder: '问这张图，Enter 发送，Shift+Enter 换行', noModel: '未选模型',
      configure: '配置', close: '关闭', pickModel: '选择模型', zoomIn: '放大', zoomOut: '缩小',
      groups: { abroad: '国外模型', home: '国内模型', rest: '其他模型' },
      adopt: '采用', show: '显示画线', hide: '删除画线',
      otherSymbol: (s) => `这组价位是 ${s} 的，先切回 ${s} 再采用`,
      keySaved: (hint) => `已保存 ${hint}`, keyNone: '还没有保存 Key', save: '保存', cancel: '取消',
    });
    const T = () => L().TEXTS;

    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const attempt = (label, fn) => ZOLT.attempt('chart-ai', label, fn);
    const toast = (text) => attempt('toast', () => ZOLT.chart.showToast(text));
    const messageOf = (e) => String(e && typeof e === 'object' && 'message' in e ? e.message : e ?? '');
    const upper = (s) => String(s || '').toUpperCase();

    function make(tag, cls, text) {
      const n = doc().createElement(tag);
      if (cls) n.className = cls;
      if (text !== undefined && text !== null) n.textContent = String(text);
      return n;
    }
    function button(cls, text, title) {
      const b = make('button', cls, text);
      b.type = 'button';
      if (title) { b.title = title; b.setAttribute('aria-label', title); }
      return b;
    }

    // ---- storage (no key is ever written here)

    function storage() { try { return global.localStorage || null; } catch (e) { return null; } }
    function readJson(key) {
      try { return JSON.parse(storage()?.getItem(key) || 'null'); } catch (e) { return null; }
    }
    function writeJson(key, value) {
      try { storage()?.setItem(key, JSON.stringify(value)); } catch (e) { /* kept for this page only */ }
    }
    const savedConfigs = () => { const v = readJson(KEYS.cfg); return v && typeof v === 'object' && !Array.isArray(v) ? v : {}; };
    const savedList = () => L().cleanList(readJson(KEYS.list));
    function selectedName() { try { return storage()?.getItem(KEYS.selected) || ''; } catch (e) { return ''; } }
    function storeSelected(name) { try { storage()?.setItem(KEYS.selected, name); } catch (e) { /* page only */ } }

    // ---- native commands

    const native = (cmd, args) => ZOLT.mt.invoke(cmd, args);
    // No command facility, or a build without the command: the request cannot leave the page (the
    // page holds no key and may not connect elsewhere).
    const noCommand = (text) => /^Command \S+ not found$/.test(text) || !ZOLT.mt.isDesktop();

    // {present, hint, unknown}: unknown when the store cannot be asked at all (then the request
    // itself says why it cannot be sent).
    async function hasKey(name) {
      if (!name) return { present: false, hint: '', unknown: false };
      try {
        const r = await native('secret_has', { name });
        return { present: !!(r && r.present), hint: String((r && r.hint) || ''), unknown: false };
      } catch (e) {
        return { present: false, hint: '', unknown: noCommand(messageOf(e)) };
      }
    }

    // A stored configuration or model list from before sealed keys: each key goes into the sealed
    // store first; only when all of them are there is the stored object rewritten without them.
    async function migrate() {
      for (const key of [KEYS.cfg, KEYS.list]) {
        const raw = readJson(key);
        if (!raw) continue;
        const m = L().migrateStored(raw);
        if (!m || !m.changed) continue;
        let ok = true;
        for (const s of m.secrets || []) {
          try { await native('secret_put', { name: s.name, value: s.value }); } catch (e) { ok = false; }
        }
        if (ok) writeJson(key, m.cfg);
      }
    }

    // ---- models

    let list = [];             // the model list of the local model service, without keys
    const reported = new Set();  // retired model names already told about

    // The presets' service hosts are native settings, read once; a host without the command
    // (or a failed read, asked again next time) leaves every preset without a default address.
    let bases = null;
    let basesRead = null;
    function presetBases() {
      if (bases) return Promise.resolve(bases);
      if (!basesRead) {
        basesRead = Promise.resolve()
          .then(() => native('ai_preset_bases', {}))
          .then((hosts) => { bases = L().presetBases(hosts); return bases; },
            (e) => { if (noCommand(messageOf(e))) bases = {}; return {}; })
          .finally(() => { basesRead = null; });
      }
      return basesRead;
    }

    // The configuration a question is sent with. A list entry whose sealed key is missing does not
    // win over the saved configuration of the same name.
    async function configOf(name) {
      if (!name) return null;
      const listed = list.some((e) => e.name === name);
      const relayKey = listed ? (await hasKey(L().keyNameFor(name, true))).present : undefined;
      const cfg = L().modelConfig(name, { list, saved: savedConfigs(), presets: L().PRESETS, bases: await presetBases(), relayKey });
      if (!cfg) return null;
      if (cfg.save) {
        const all = savedConfigs();
        all[name] = cfg.save;
        writeJson(KEYS.cfg, all);
      }
      if (cfg.changed && cfg.changed.note && !reported.has(`${name}\n${cfg.changed.old}`)) {
        reported.add(`${name}\n${cfg.changed.old}`);
        note(cfg.changed.note);
      }
      return cfg;
    }

    function adoptList(next) {
      list = next;
      const pick = L().pickSelected(list, selectedName());
      if (pick && pick.store) storeSelected(pick.name);
      paintHeader();
      paintBoard();
    }

    async function refreshList() {
      let reply;
      try { reply = await native('ai_local_models', {}); } catch (e) { return; }   // the saved list stays
      const fresh = L().cleanList(reply && reply.models);
      if (!fresh.length) return;
      writeJson(KEYS.list, fresh);
      adoptList(fresh);
    }

    // ---- the panel

    let panel = null;
    let shown = false;
    let zoom = 100;     // per cent
    let busy = false;
    let history = [];

    function ensurePanel() {
      if (panel && panel.isConnected) return panel;
      const box = byId('chartContainer');
      if (!box) return null;
      panel = make('div', 'chart-ai-panel');
      panel.id = 'chartAiPanel';
      panel.hidden = true;
      panel.setAttribute('role', 'dialog');
      panel.setAttribute('aria-label', T().title);

      const head = make('div', 'chart-ai-head');
      head.id = 'chartAiHead';
      const mark = button('chart-ai-mark', '', TEXT.pickModel);
      mark.id = 'chartAiMark';
      mark.setAttribute('aria-haspopup', 'true');
      mark.addEventListener('click', (ev) => { ev.stopPropagation(); toggleBoard(); });
      const titles = make('div', 'chart-ai-titles');
      titles.append(make('div', 'chart-ai-title', T().title), make('div', 'chart-ai-sub'));
      titles.lastChild.id = 'chartAiSub';
      const zoomOut = button('chart-ai-zoom', '−', TEXT.zoomOut);
      zoomOut.id = 'chartAiZoomOut';
      const zoomText = make('span', 'chart-ai-zoom-text', '100%');
      zoomText.id = 'chartAiZoomText';
      const zoomIn = button('chart-ai-zoom', '+', TEXT.zoomIn);
      zoomIn.id = 'chartAiZoomIn';
      zoomOut.addEventListener('click', () => setZoom(L().zoomStep(zoom, -1)));
      zoomIn.addEventListener('click', () => setZoom(L().zoomStep(zoom, 1)));
      const close = button('chart-ai-close', '×', TEXT.close);
      close.id = 'chartAiClose';
      close.addEventListener('click', () => setShown(false));
      head.append(mark, titles, zoomOut, zoomText, zoomIn, close);
      head.addEventListener('pointerdown', startDrag);

      const board = make('div', 'chart-ai-board');
      board.id = 'chartAiBoard';
      board.hidden = true;

      const presets = make('select', 'chart-ai-presets');
      presets.id = 'chartAiPresets';
      presets.append(new global.Option(TEXT.presets, ''));
      for (const q of L().PRESET_QUESTIONS) presets.append(new global.Option(q, q));
      presets.addEventListener('change', () => {
        if (!presets.value) return;
        input.value = presets.value;
        presets.value = '';
        input.focus();
      });

      const log = make('div', 'chart-ai-log');
      log.id = 'chartAiLog';
      log.setAttribute('aria-live', 'polite');

      const row = make('div', 'chart-ai-input-row');
      const input = make('textarea', 'chart-ai-input');
      input.id = 'chartAiInput';
      input.rows = 2;
      input.placeholder = TEXT.placeholder;
      input.addEventListener('keydown', (ev) => {
        if (ev.key !== 'Enter' || ev.shiftKey || ev.isComposing) return;
        ev.preventDefault();
        send();
      });
      const sendBtn = button('chart-ai-send', TEXT.send);
      sendBtn.id = 'chartAiSend';
      sendBtn.addEventListener('click', () => send());
      row.append(input, sendBtn);

      const foot = make('div', 'chart-ai-foot', T().foot);
      const grip = make('div', 'chart-ai-resize');
      grip.id = 'chartAiResize';
      grip.setAttribute('aria-hidden', 'true');
      grip.addEventListener('pointerdown', startResize);

      panel.append(head, board, presets, log, row, foot, grip);
      // Presses inside the panel stay out of the chart's own tools.
      panel.addEventListener('pointerdown', (ev) => ev.stopPropagation());
      panel.addEventListener('mousedown', (ev) => ev.stopPropagation());
      box.appendChild(panel);
      setZoom(zoom);
      return panel;
    }

    function syncButton() {
      for (const b of doc().querySelectorAll('#btnChartAi, [data-tool="ai-chart"]')) {
        b.classList.toggle('is-active', shown);
        b.setAttribute('aria-pressed', shown ? 'true' : 'false');
      }
    }

    function setShown(on) {
      const p = ensurePanel();
      if (!p) return false;
      shown = !!on;
      p.hidden = !shown;
      if (!shown) closeBoard();
      syncButton();
      if (shown) {
        list = savedList();
        adoptList(list);
        fitInside();
        attempt('models', refreshList);
        byId('chartAiInput')?.focus();
      }
      return shown;
    }

    const toggle = () => setShown(!shown);

    function setZoom(percent) {
      zoom = percent;
      if (!panel) return;
      panel.style.setProperty('--chart-ai-zoom', String(zoom / 100));
      const t = byId('chartAiZoomText');
      if (t) t.textContent = `${zoom}%`;
    }

    function paintHeader() {
      const name = selectedName();
      const mark = byId('chartAiMark');
      if (mark) paintMark(mark, name);
      const sub = byId('chartAiSub');
      if (sub) {
        const brand = name ? L().brandOf(name) : TEXT.noModel;
        sub.textContent = [brand, ZOLT.chart.getSymbol() || '—', ZOLT.chart.getTimeframe() || '—'].join(' · ');
      }
    }

    // A model's mark: its logo, named as a data attribute too; two letters of its brand when the
    // image cannot be shown, and "AI" without a model.
    function paintMark(el, name) {
      const logo = name ? String(L().logoFor(name) || '') : '';
      const letters = name ? [...L().brandOf(name)].slice(0, 2).join('') : 'AI';
      el.dataset.logo = logo.replace(/^.*\//, '').replace(/\.[a-z]+$/i, '');
      if (!logo) { el.textContent = letters; return; }
      if (el.querySelector('img')?.getAttribute('src') === logo) return;   // repainted header: same logo
      const img = make('img', 'chart-ai-logo');
      img.alt = '';
      img.draggable = false;
      img.addEventListener('error', () => { if (img.parentNode === el) el.textContent = letters; });
      img.src = logo;
      el.replaceChildren(img);
    }

    // ---- the model board

    function toggleBoard() {
      const board = byId('chartAiBoard');
      if (!board) return;
      if (!board.hidden) { closeBoard(); return; }
      paintBoard();
      board.hidden = false;
      doc().addEventListener('pointerdown', outsideBoard, true);
    }

    function closeBoard() {
      const board = byId('chartAiBoard');
      if (board) board.hidden = true;
      doc().removeEventListener('pointerdown', outsideBoard, true);
    }

    function outsideBoard(ev) {
      const inside = [byId('chartAiBoard'), byId('chartAiMark')].some((el) => el && el.contains(ev.target));
      if (!inside) closeBoard();
    }

    function paintBoard() {
      const board = byId('chartAiBoard');
      if (!board) return;
      const current = selectedName();
      const groups = L().groupModels(list);
      const parts = [];
      if (!groups.length) parts.push(make('div', 'chart-ai-board-empty', T().emptyList));
      for (const g of groups) {
        const box = make('div', 'chart-ai-board-group');
        box.append(make('div', 'chart-ai-board-title', TEXT.groups[g.group] || g.group));
        for (const item of g.items) {
          const card = button(`chart-ai-model${item.name === current ? ' is-on' : ''}`);
          card.dataset.model = item.name;
          const m = make('span', 'chart-ai-mark is-small');
          paintMark(m, item.name);
          card.append(m, make('span', 'chart-ai-model-brand', L().brandOf(item.name)), make('span', 'chart-ai-model-name', item.model));
          card.addEventListener('click', () => { storeSelected(item.name); closeBoard(); paintHeader(); });
          box.append(card);
        }
        parts.push(box);
      }
      const cfg = button('chart-ai-board-config', current ? `${TEXT.configure} ${current}` : TEXT.configure);
      cfg.id = 'chartAiBoardConfig';
      cfg.disabled = !current;
      cfg.addEventListener('click', () => { closeBoard(); if (current) openConfig(current); });
      parts.push(cfg);
      board.replaceChildren(...parts);
    }

    // ---- the configuration form

    let formName = '';

    function ensureForm() {
      let overlay = byId('chartAiConfigModal');
      if (overlay) return overlay;
      overlay = make('div', 'modal-overlay chart-ai-config-modal');
      overlay.id = 'chartAiConfigModal';
      overlay.hidden = true;
      overlay.setAttribute('role', 'dialog');
      overlay.setAttribute('aria-modal', 'true');
      const card = make('form', 'modal-card chart-ai-config');
      card.id = 'chartAiConfigForm';
      card.noValidate = true;
      const title = make('h3', 'chart-ai-config-title');
      title.id = 'chartAiCfgTitle';
      const field = (labelText, id, type, extra) => {
        const lab = make('label', 'chart-ai-config-row');
        lab.append(make('span', 'chart-ai-config-label', labelText));
        const inp = make('input', 'chart-ai-config-input');
        inp.id = id;
        inp.type = type;
        inp.autocomplete = 'off';
        inp.spellcheck = false;
        Object.assign(inp, extra || {});
        lab.append(inp);
        return lab;
      };
      const keyHint = make('div', 'chart-ai-config-hint');
      keyHint.id = 'chartAiCfgKeyHint';
      const status = make('div', 'chart-ai-config-status');
      status.id = 'chartAiCfgStatus';
      const actions = make('div', 'chart-ai-config-actions');
      const cancel = button('chart-ai-config-cancel', TEXT.cancel);
      cancel.id = 'chartAiCfgCancel';
      cancel.addEventListener('click', closeForm);
      const save = make('button', 'chart-ai-config-save', TEXT.save);
      save.type = 'submit';
      save.id = 'chartAiCfgSave';
      actions.append(cancel, save);
      card.append(title,
        field('接口地址', 'chartAiCfgBase', 'text', { placeholder: 'https://…/v1' }),
        field('模型名', 'chartAiCfgModel', 'text'),
        field('API Key', 'chartAiCfgKey', 'password', { autocomplete: 'new-password' }),
        keyHint,
        field('温度 0 到 2', 'chartAiCfgTemp', 'number', { min: '0', max: '2', step: '0.1' }),
        make('div', 'chart-ai-config-note', T().formNote), status, actions);
      card.addEventListener('submit', (ev) => { ev.preventDefault(); saveForm(); });
      overlay.addEventListener('keydown', (ev) => { if (ev.key === 'Escape') closeForm(); });
      overlay.append(card);
      doc().body.appendChild(overlay);
      return overlay;
    }

    async function paintKeyHint(name) {
      const el = byId('chartAiCfgKeyHint');
      if (!el) return;
      const has = await hasKey(L().keyNameFor(name, false));
      if (formName !== name) return;
      el.textContent = has.present ? TEXT.keySaved(has.hint) : TEXT.keyNone;
      const key = byId('chartAiCfgKey');
      if (key) key.placeholder = has.present ? has.hint : '';
    }

    // Opens the form of a model (also called by the main window's model board).
    function openConfig(name) {
      const n = String(name || '').trim();
      if (!n) return false;
      const overlay = ensureForm();
      formName = n;
      const formCfg = (b) => L().modelConfig(n, { list: [], saved: savedConfigs(), presets: L().PRESETS, bases: b }) || {};
      const cfg = formCfg(bases || {});
      byId('chartAiCfgTitle').textContent = `${TEXT.configure} ${n}`;
      const baseField = byId('chartAiCfgBase');
      baseField.value = cfg.baseUrl || '';
      if (!bases) {
        // The hosts arrive after the form opened: the preset's address fills the field unless the
        // trader already typed there.
        const shown = baseField.value;
        attempt('preset bases', () => presetBases().then((b) => {
          if (formName === n && baseField.value === shown) baseField.value = formCfg(b).baseUrl || '';
        }));
      }
      byId('chartAiCfgModel').value = cfg.model || '';
      byId('chartAiCfgKey').value = '';
      byId('chartAiCfgTemp').value = Number.isFinite(Number(cfg.temperature)) ? String(cfg.temperature) : '0.4';
      byId('chartAiCfgStatus').textContent = '';
      byId('chartAiCfgKeyHint').textContent = '';
      ZOLT.modal.show(overlay);
      paintHeader();
      attempt('key hint', () => paintKeyHint(n));
      byId('chartAiCfgBase').focus();
      return true;
    }

    function closeForm() {
      const overlay = byId('chartAiConfigModal');
      if (overlay) ZOLT.modal.hide(overlay);
      formName = '';
    }

    async function saveForm() {
      const name = formName;
      if (!name) return;
      const status = byId('chartAiCfgStatus');
      const keyInput = byId('chartAiCfgKey');
      const value = keyInput.value.trim();
      if (value) {
        const keyName = L().keyNameFor(name, false);
        try {
          if (!keyName) throw new Error('密钥名称无效');
          await native('secret_put', { name: keyName, value });
        } catch (e) {
          status.textContent = noCommand(messageOf(e)) ? T().pageUnreachable : messageOf(e);
          return;
        } finally {
          keyInput.value = '';
        }
      }
      const all = savedConfigs();
      all[name] = L().normalizeSavedForm({
        baseUrl: byId('chartAiCfgBase').value, model: byId('chartAiCfgModel').value, temperature: byId('chartAiCfgTemp').value,
      });
      writeJson(KEYS.cfg, all);
      closeForm();
      toast(L().savedToast(name));
      paintHeader();
    }

    // ---- the log

    function logEl() { return byId('chartAiLog'); }
    function append(node) {
      const log = logEl();
      if (!log) return node;
      log.append(node);
      log.scrollTop = log.scrollHeight;
      return node;
    }
    const note = (text) => append(make('div', 'chart-ai-msg is-note', text));
    const userBubble = (text) => append(make('div', 'chart-ai-msg is-user', text));

    function waitingBubble(name) {
      const b = make('div', 'chart-ai-msg is-wait');
      b.append(make('div', 'chart-ai-wait-title', `${T().asking} ${L().brandOf(name)}`), make('div', 'chart-ai-wait-sub', T().reading));
      return append(b);
    }

    function setBusy(on) {
      busy = on;
      const b = byId('chartAiSend');
      if (b) b.disabled = on;
    }

    // ---- asking the model

    function failText(e, cfg) {
      const text = messageOf(e);
      return noCommand(text) ? T().pageUnreachable : L().explainFail(text, { temperature: cfg.temperature, baseUrl: cfg.baseUrl });
    }

    // One request; a model that refuses the temperature is set to 1 (saved) and asked once more.
    // `cfg` is the turn's own copy, so the retry's temperature holds for the rest of the turn.
    async function ask(name, cfg, messages) {
      const call = (temperature) => native('ai_chat_complete_sealed', {
        baseUrl: cfg.baseUrl, keyName: cfg.keyName, model: cfg.model, temperature, messages,
      });
      try {
        return String(await call(cfg.temperature));
      } catch (e) {
        if (!L().retryWithTemperatureOne(messageOf(e), cfg.temperature)) throw e;
        const all = savedConfigs();
        all[name] = { ...(all[name] || { baseUrl: cfg.baseUrl, model: cfg.model }), temperature: 1 };
        writeJson(KEYS.cfg, all);
        cfg.temperature = 1;
        return String(await call(1));
      }
    }

    const chartDigits = (symbol) => Number(attempt('digits', () => ZOLT.priceSpec.priceDigits(symbol, 0)));

    async function send() {
      const input = byId('chartAiInput');
      const question = String(input?.value || '').trim();
      if (!question || busy) return false;
      setBusy(true);
      let waiting = null;
      try {
        const name = selectedName();
        const found = await configOf(name);
        // modelConfig's record is frozen; the turn works on a copy it may change (the retry at 1).
        const cfg = found ? { ...found } : null;
        const key = cfg && cfg.source === 'list' ? { present: true } : await hasKey(cfg && cfg.keyName);
        if (!cfg || !L().isReady(cfg, key.present || key.unknown)) { note(T().chooseModel); return false; }
        const bars = ZOLT.chart.getCandles();
        if (!bars.length) { note(T().noBars); return false; }
        input.value = '';
        userBubble(question);
        waiting = waitingBubble(name);
        const symbol = upper(ZOLT.chart.getSymbol());
        const kind = ZOLT.structure.pick(question);
        if (kind) await answerStructure({ name, cfg, bars, symbol, kind, question });
        else await answerSetups({ name, cfg, bars, symbol, question });
        return true;
      } catch (e) {
        // Whatever went wrong ends as a note; what was drawn before stays.
        note(messageOf(e));
        return false;
      } finally {
        waiting?.remove();
        setBusy(false);
      }
    }

    function contextOf(bars, symbol) {
      return L().buildContext({
        symbol, tf: ZOLT.chart.getTimeframe(), digits: chartDigits(symbol), candles: bars,
        positions: attempt('positions', () => ZOLT.positions.getAll()) || [],
      });
    }

    async function answerSetups({ name, cfg, bars, symbol, question }) {
      const context = contextOf(bars, symbol);
      const messages = L().buildMessages({ system: L().SYSTEM_TEXT, history, context, question });
      let reply;
      try {
        reply = await ask(name, cfg, messages);
      } catch (e) {
        note(failText(e, cfg));
        return;
      }
      const json = L().extractJson(reply);
      const setups = L().validateSetups(json, { hi: context.hi, lo: context.lo, digits: context.digits, symbol, bars: context.candles });
      const around = { digits: context.digits, lo: context.lo, hi: context.hi };
      const summary = L().rewriteNumbers(L().summaryOf(json, setups, reply), around);
      for (const turn of L().answerTurns(question, summary, setups)) history = L().pushTurn(history, turn);
      const groups = ZOLT.chartAiLayer.showSetups(setups, { symbol, digits: context.digits });
      const bubble = make('div', 'chart-ai-msg is-bot');
      bubble.append(make('div', 'chart-ai-summary', summary), make('div', 'chart-ai-drawn', L().drawnNote(setups)));
      setups.forEach((s, i) => bubble.append(setupCard(s, groups[i], context.digits, around)));
      append(bubble);
    }

    function setupCard(setup, group, digits, around) {
      const f = L().setupCard(setup, { digits, pipsOf: (delta, symbol) => ZOLT.priceSpec.priceDiffToPips(delta, symbol) });
      const card = make('div', `chart-ai-card is-${setup.side}`);
      card.dataset.setup = String(setup.id);
      const head = make('div', 'chart-ai-card-head');
      head.append(make('span', 'chart-ai-card-symbol', f.symbol), make('span', 'chart-ai-card-side', f.sideLabel), make('span', 'chart-ai-card-n', `#${f.number}`));
      const prices = make('div', 'chart-ai-card-prices');
      prices.append(make('span', 'chart-ai-card-entry', f.entry), make('span', 'chart-ai-card-sl', f.sl), make('span', 'chart-ai-card-tp', f.tp));
      const figures = make('div', 'chart-ai-card-figures');
      figures.append(make('span', '', f.slText), make('span', '', f.tpText), make('span', 'chart-ai-card-rr', f.rr));
      card.append(head, prices, figures);
      if (f.why) card.append(make('div', 'chart-ai-card-why', L().rewriteNumbers(f.why, around)));
      const actions = make('div', 'chart-ai-card-actions');
      const adopt = button('chart-ai-adopt', TEXT.adopt);
      adopt.addEventListener('click', () => adoptSetup(setup));
      const show = button('chart-ai-show', TEXT.show);
      show.addEventListener('click', () => ZOLT.chartAiLayer.setShown(group, true));
      const hide = button('chart-ai-hide', TEXT.hide);
      hide.addEventListener('click', () => ZOLT.chartAiLayer.setShown(group, false));
      actions.append(adopt, show, hide);
      card.append(actions);
      return card;
    }

    // Adopting only hands the setup to the trade assistant, where the trader still confirms it.
    function adoptSetup(setup) {
      if (upper(ZOLT.chart.getSymbol()) !== upper(setup.symbol)) { toast(TEXT.otherSymbol(setup.symbol)); return false; }
      const plan = { side: setup.side, symbol: setup.symbol, entry: setup.entry, sl: setup.sl, tp: setup.tp, time: setup.time, why: setup.why };
      const r = attempt('adopt', () => ZOLT.tradeAssist.openSignalPlan(plan));
      if (r === false) return false;
      toast(T().adopted);
      return true;
    }

    // Structure questions are answered from the bars; the model only words the reading.
    async function answerStructure({ name, cfg, bars, symbol, kind, question }) {
      const plan = L().structurePlan(kind);
      const digits = Number(contextOf(bars, symbol).digits);
      const rows = bars.slice(-240).map((b) => ({ time: b.time, open: Number(b.open), high: Number(b.high), low: Number(b.low), close: Number(b.close) }))
        .filter((b) => [b.open, b.high, b.low, b.close].every(Number.isFinite));
      const opts = { symbol, digits };
      let reading;
      if (plan.engine === 'dow') {
        const point = Number(attempt('point', () => ZOLT.priceSpec.resolveSymbolSpec(symbol).point));
        const points = ZOLT.indicators.classic.zigzag(rows, 12, 5, 3, point > 0 ? point : 0.01);
        reading = ZOLT.structure.dow(rows, points, opts);
      } else {
        reading = ZOLT.structure[plan.engine](rows, opts);
      }
      ZOLT.chartAiLayer.showStructure(reading.marks, { symbol, digits });
      const facts = { ...reading.facts, digits, question };
      let summary, failure = null;
      try {
        const reply = await ask(name, cfg, L().structureMessages(facts));
        summary = L().structureSummary(reply, facts);
      } catch (e) {
        failure = e;
        summary = L().structureFallback(facts);
      }
      const c = L().structureCard(facts, plan.note);
      const bubble = make('div', 'chart-ai-msg is-bot');
      const card = make('div', 'chart-ai-facts');
      card.append(make('div', 'chart-ai-facts-title', c.title),
        make('div', 'chart-ai-facts-row', c.trigger), make('div', 'chart-ai-facts-row', c.invalid));
      if (c.note) card.append(make('div', 'chart-ai-facts-note', c.note));
      bubble.append(make('div', 'chart-ai-summary', summary), card);
      append(bubble);
      if (failure) note(failText(failure, cfg));
    }

    // ---- dragging and resizing

    function containerRect() {
      const box = byId('chartContainer');
      return box ? { w: box.clientWidth, h: box.clientHeight } : { w: 1024, h: 768 };
    }

    function clampSize(w, h) {
      const c = containerRect();
      const s = L().clampPanelSize({ width: w, height: h }, { containerWidth: c.w, containerHeight: c.h });
      return { w: s.width, h: s.height };
    }

    function clampPlace(left, top) {
      const c = containerRect();
      return {
        left: Math.min(Math.max(0, c.w - panel.offsetWidth), Math.max(0, left)),
        top: Math.min(Math.max(0, c.h - panel.offsetHeight), Math.max(0, top)),
      };
    }

    function fitInside() {
      if (!panel) return;
      const s = clampSize(panel.offsetWidth, panel.offsetHeight);
      panel.style.width = `${s.w}px`;
      panel.style.height = `${s.h}px`;
      const p = clampPlace(panel.offsetLeft, panel.offsetTop);
      panel.style.left = `${p.left}px`;
      panel.style.top = `${p.top}px`;
    }

    function follow(ev, onMove) {
      const target = ev.currentTarget;
      ev.preventDefault();
      attempt('capture', () => target.setPointerCapture(ev.pointerId));
      const move = (e) => onMove(e);
      const up = () => {
        target.removeEventListener('pointermove', move);
        target.removeEventListener('pointerup', up);
        target.removeEventListener('pointercancel', up);
      };
      target.addEventListener('pointermove', move);
      target.addEventListener('pointerup', up);
      target.addEventListener('pointercancel', up);
    }

    function startDrag(ev) {
      if (ev.button !== 0 || (ev.target.closest && ev.target.closest('button'))) return;
      const x0 = ev.clientX, y0 = ev.clientY, left = panel.offsetLeft, top = panel.offsetTop;
      follow(ev, (e) => {
        const p = clampPlace(left + e.clientX - x0, top + e.clientY - y0);
        panel.style.left = `${p.left}px`;
        panel.style.top = `${p.top}px`;
      });
    }

    function startResize(ev) {
      if (ev.button !== 0) return;
      const x0 = ev.clientX, y0 = ev.clientY, w = panel.offsetWidth, h = panel.offsetHeight;
      follow(ev, (e) => {
        const s = clampSize(w + e.clientX - x0, h + e.clientY - y0);
        panel.style.width = `${s.w}px`;
        panel.style.height = `${s.h}px`;
        const p = clampPlace(panel.offsetLeft, panel.offsetTop);
        panel.style.left = `${p.left}px`;
        panel.style.top = `${p.top}px`;
      });
    }

    // ---- start

    ZOLT.whenParsed(() => {
      attempt('migrate', migrate);
      global.addEventListener('zolt:chart-symbol-changed', () => { if (shown) paintHeader(); });
      global.addEventListener('zolt:chart-ready', () => { if (shown) paintHeader(); });
      global.addEventListener('resize', () => { if (shown) fitInside(); });
      global.addEventListener('storage', (ev) => { if (shown && (ev.key === KEYS.selected || ev.key === KEYS.cfg)) paintHeader(); });
    });

    return Object.freeze({
      toggle, openConfig, clear: () => ZOLT.chartAiLayer.clear(),
      isShown: () => shown,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
