// ui/js/assist/push-notify.js: ZOLT.pushNotify, the push centre at run time: the settings view ("push"),
// the book and threshold sampling and the price-alert watch that send messages to the user's
// chat-bot channels through the sealed webhook command. The price-alert lines on the chart are
// ZOLT.priceAlertLines', over the alerts of this configuration. Every decision is ZOLT.pushLogic's;
// this file reads the account, keeps the state and draws its view. Sampling, quote polling and
// sending run in the main window only; a pop-out chart window only shows, places and drags its
// chart's alert lines (the configuration is shared through storage).
(function (root) {
  'use strict';
  root.ZOLT.define('pushNotify', ['pushLogic', 'priceAlertLines', 'mt', 'positions', 'chart', 'priceSpec', 'rail'], (ZOLT, global) => {
    const STORE_KEY = 'zolt_push_notify_v1';
    // The send log of the last seconds and the latches, kept per window so that a reload neither
    // sends an event again nor misses a crossing it had armed for.
    const RUNTIME_KEY = 'zolt_push_runtime_v1';
    const MS = Object.freeze({ sample: 2000, quotes: 2000 });
    const TEXT = Object.freeze({
      masterOn: '已开启，按下面的设置推送', masterOff: '已关闭，里面的提醒都不会发送',
      toastOn: '推送信号已开启', toastOff: '推送信号已关闭',
      noChannel: '没有已启用并填写完成的推送渠道', notDesktop: '推送需要在桌面端运行',
      sent: (titles) => `已推送 ${titles.join('、')}`,
      needWebhook: '请先填写 Webhook', needTelegram: '请先填写 Bot Token 和 Chat ID',
      testSent: (title) => `${title} 测试已发送`,
      saved: (hint) => `已保存：${hint}`, savedNone: '未保存',
    });
    const TABS = Object.freeze([['channels', '推送渠道'], ['events', '开平仓提醒'], ['position', '持仓状态提醒'], ['price', '价格预警提醒']]);
    const EVENT_BOXES = Object.freeze(['entry', 'exit', 'modifySl', 'modifyTp', 'pendingFill']);
    const THRESHOLD_ROWS = Object.freeze([
      ['lossOn', 'lossBelow', '浮亏小于多少提醒'], ['profitOn', 'profitAbove', '浮盈大于多少提醒'],
      ['equityOn', 'equityAbove', '净值大于多少提醒'], ['lotsOn', 'lotsAbove', '持仓手数大于多少提醒'],
    ]);

    const L = () => ZOLT.pushLogic;
    const tell = (label, fn) => ZOLT.attempt('push-notify', label, fn);
    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const isPopout = () => !!global.__ZOLT_POPOUT__;
    const errorText = (e) => (typeof e === 'string' ? e : (e && e.message) || String(e || ''));
    const firstLine = (text) => String(text || '').split('\n')[0];
    const toast = (text) => tell('toast', () => ZOLT.chart.showToast(text));
    const chart = () => ZOLT.chart;
    const digitsFor = (symbol) => {
      const d = Number(tell('digits', () => ZOLT.priceSpec.priceDigits(symbol)));
      return Number.isInteger(d) && d >= 0 ? d : 2;
    };

    // ---- stores

    function local() { try { return global.localStorage || null; } catch (e) { return null; } }
    function session() { try { return global.sessionStorage || null; } catch (e) { return null; } }
    function readJson(store, key) {
      try { return JSON.parse(store?.getItem(key) || 'null'); } catch (e) { return null; }
    }
    function writeJson(store, key, value) {
      try { store?.setItem(key, JSON.stringify(value)); } catch (e) { /* kept in memory */ }
    }

    let config = null;            // the PushConfig, loaded at start
    // secret name -> {present, hint} as the native store last answered.
    const secrets = new Map();

    // Loads the stored configuration. A webhook or token still held there (an older version kept
    // them in the page's storage) is sealed first and only then dropped from the stored object:
    // a failed seal leaves it where it was, to be sealed on a later load.
    function loadConfig() {
      const raw = readJson(local(), STORE_KEY);
      const moved = L().migrateConfig(raw);
      config = moved.config;
      if (!moved.secrets.length) return;
      if (!ZOLT.mt.isDesktop()) return;
      Promise.all(moved.secrets.map((s) => ZOLT.mt.invoke('secret_put', { name: s.name, value: s.value })
        .then((reply) => secrets.set(s.name, { present: true, hint: String(reply?.hint || '') }))))
        .then(() => {
          // Written over the latest stored object: another window may have saved since.
          const now = L().migrateConfig(readJson(local(), STORE_KEY));
          writeJson(local(), STORE_KEY, now.config);
          paintChannels();
        }, (e) => console.warn('[push-notify] sealing the stored webhooks failed', errorText(e)));
    }

    function saveConfig() {
      config = L().normalizeConfig(config);
      writeJson(local(), STORE_KEY, config);
    }

    function refreshSecrets() {
      if (!ZOLT.mt.isDesktop()) return Promise.resolve();
      return Promise.all(L().CHANNELS.map((ch) => {
        const name = L().secretName(ch.id);
        return ZOLT.mt.invoke('secret_has', { name }).then((reply) => {
          secrets.set(name, { present: !!reply?.present, hint: String(reply?.hint || '') });
        }, () => null);
      })).then(() => paintChannels());
    }

    // Until the store has answered, a channel's saved mark stands for its secret.
    const hasSecret = (name) => {
      const s = secrets.get(name);
      if (s) return s.present;
      const ch = L().CHANNELS.find((c) => L().secretName(c.id) === name);
      return !!(ch && config.channels[ch.id]?.saved);
    };

    // ---- runtime state kept across reloads of this window

    let book = null;              // the sampler's state between samples (ZOLT.pushLogic.stepBook)
    let loginAt = 0;
    let wasConnected = false;
    let runtime = null;           // {accountId, sent, thresholds, alerts}, read at start

    function emptyRuntime(accountId) {
      return { accountId: accountId || '', sent: L().createSendLog(), thresholds: {}, alerts: {} };
    }
    function readRuntime() {
      const r = readJson(session(), RUNTIME_KEY);
      if (!r || typeof r !== 'object' || typeof r.accountId !== 'string') return emptyRuntime('');
      return {
        accountId: r.accountId, sent: L().createSendLog(r.sent),
        thresholds: r.thresholds && typeof r.thresholds === 'object' ? r.thresholds : {},
        alerts: r.alerts && typeof r.alerts === 'object' ? r.alerts : {},
      };
    }
    function saveRuntime() {
      const now = Date.now();
      const sent = {};
      // Only keys still inside the window are worth keeping.
      for (const [key, at] of Object.entries(runtime.sent || {})) if (now - Number(at) < L().DEDUPE_MS) sent[key] = at;
      runtime.sent = sent;
      writeJson(session(), RUNTIME_KEY, runtime);
    }
    // Latches belong to one account: another account starts them afresh.
    function runtimeFor(accountId) {
      if (runtime.accountId !== accountId) { runtime = { ...emptyRuntime(accountId), sent: runtime.sent }; saveRuntime(); }
      return runtime;
    }
    function clearThresholdLatches() { runtime.thresholds = {}; saveRuntime(); }
    function clearAlertLatches(id) {
      for (const key of Object.keys(runtime.alerts)) if (key.split(':')[0] === id) delete runtime.alerts[key];
      saveRuntime();
    }

    // ---- sending

    // The account a message names: the active one, else the desk's account snapshot.
    function activeAccount() {
      return tell('account', () => ZOLT.mt.getActiveAccount()) || tell('snapshot', () => ZOLT.positions.getAccountSnapshot()) || null;
    }

    function sendTo(channel, text) {
      if (!ZOLT.mt.isDesktop()) return Promise.reject(new Error(TEXT.notDesktop));
      const request = { channel: channel.id, text };
      if (channel.keyword) request.keyword = channel.keyword;
      if (channel.chatId) request.chatId = channel.chatId;
      return ZOLT.mt.invoke('push_webhook_send_sealed', { request });
    }

    // emit(key, text): once per key within the dedupe window, to every enabled and filled-in channel.
    function emit(key, text) {
      if (!config.enabled) return Promise.resolve(false);
      const step = L().shouldSend(runtime.sent, key, Date.now());
      runtime.sent = step.log;
      saveRuntime();
      if (!step.send) return Promise.resolve(false);
      const targets = L().channelsToSend(config, hasSecret);
      if (!targets.length) { toast(TEXT.noChannel); return Promise.resolve(false); }
      return Promise.allSettled(targets.map((ch) => sendTo(ch, text))).then((results) => {
        const failed = results.find((r) => r.status === 'rejected');
        if (failed) toast(firstLine(errorText(failed.reason)));
        else toast(TEXT.sent(targets.map((ch) => ch.title)));
        return !failed;
      });
    }

    // ---- order events and thresholds

    function resetBook() { book = L().createBookState(); }

    // The account's live figures: the summary the positions desk last worked out, else its snapshot.
    let summary = null;
    function figures() {
      const snap = tell('snapshot', () => ZOLT.positions.getAccountSnapshot()) || null;
      if (!snap) return null;
      const live = (v, fallback) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
      if (!summary) return snap;
      return { ...snap, equity: live(summary.equity, snap.equity), profit: live(summary.totalProfit, snap.profit) };
    }

    function sampleBook() {
      if (isPopout()) return;
      const connected = ZOLT.mt.isConnected();
      const positions = connected ? tell('positions', () => ZOLT.positions.getAll()) || [] : [];
      const pending = connected ? tell('pending', () => ZOLT.positions.getPending()) || [] : [];
      const now = Date.now();
      const step = L().stepBook(book, { connected, positions, pending, now, loginAt });
      book = step.state;
      if (step.reset) {
        // A page that has not connected yet (just reloaded) keeps the latches it stored.
        if (wasConnected) clearThresholdLatches();
        wasConnected = false;
        return;
      }
      wasConnected = true;
      runtimeFor(ZOLT.mt.getAccountId());
      const account = activeAccount();
      for (const ev of step.events) {
        if (!L().eventPasses(config, ev)) continue;
        const symbol = ev.position?.symbol || '';
        emit(L().eventKey(ev, eventTimeText(ev, now)), L().eventText(ev, account, digitsFor(symbol), now));
      }
      // Until the book and the account's figures are in, a threshold's test says nothing: fed as
      // "not crossed" it would arm the latch and send at the first real value.
      if (book.primed) sampleThresholds(positions, now);
    }

    // The time an order event is keyed by: the position's own open time, which does not move
    // between samples, so the same event seen twice within the window is sent once.
    function eventTimeText(ev, now) {
      const t = String(ev.position?.time || '').trim();
      return t || L().formatTime(now);
    }

    const KNOWN = Object.freeze({ loss: 'profit', profit: 'profit', equity: 'equity', lots: 'lots' });
    function sampleThresholds(positions, now) {
      const held = figures();
      if (!held) return;
      const snap = L().accountSnapshot(held, positions);
      const account = activeAccount();
      let changed = false;
      for (const test of L().thresholdTests(config, snap)) {
        if (!Number.isFinite(snap[KNOWN[test.id]])) continue;
        const step = L().stepLatch(runtime.thresholds[test.id] ?? L().createLatch(), test.hit);
        runtime.thresholds[test.id] = step.state;
        changed = true;
        if (step.fire) emit(test.key, L().thresholdText(test, snap, account, now));
      }
      if (changed) saveRuntime();
    }

    // ---- price alerts

    // One quote ({symbol, resolved?, mid?, bid?, ask?}) against the alerts of its market.
    function watchQuote(quote) {
      const price = L().quotePrice(quote);
      if (isPopout() || !config.price.enabled || !(price > 0) || !ZOLT.mt.isConnected()) return;
      runtimeFor(ZOLT.mt.getAccountId());
      const account = activeAccount();
      const now = Date.now();
      let changed = false;
      for (const alert of config.price.alerts) {
        if (!L().quoteMatches(alert.symbol, quote)) continue;
        for (const hit of L().alertHits(alert, price)) {
          const id = `${alert.id}:${hit.side}`;
          const held = runtime.alerts[id];
          const state = held && held.level === hit.level ? held.state : L().createLatch();
          const step = L().stepLatch(state, hit.hit);
          runtime.alerts[id] = { level: hit.level, state: step.state };
          changed = true;
          if (step.fire) emit(L().alertKey(alert, hit.side, hit.level), L().priceAlertText(alert, hit.side, price, account, digitsFor(alert.symbol), now));
        }
      }
      if (changed) saveRuntime();
    }

    let polling = false;
    async function pollQuotes() {
      if (isPopout() || polling || !config.enabled || !config.price.enabled || !config.price.alerts.length || !ZOLT.mt.isConnected()) return;
      const symbols = L().distinctSymbols(config.price.alerts);
      polling = true;
      try {
        for (const batch of L().chunk(symbols, L().QUOTE_BATCH)) {
          let reply = null;
          try { reply = await ZOLT.mt.getSymbolQuotes(batch); } catch (e) { continue; }
          const data = reply && reply.ok !== false && reply.data && typeof reply.data === 'object' ? reply.data : null;
          const quotes = Array.isArray(data?.quotes) ? data.quotes : [];
          for (const q of quotes) watchQuote(q);
        }
      } finally {
        polling = false;
      }
    }

    // ---- the alert lines on the chart (ZOLT.priceAlertLines, handed this configuration at its first use)

    let linesAttached = false;
    function A() {
      if (!linesAttached) {
        ZOLT.priceAlertLines.attach(Object.freeze({ config: () => config, saveConfig, clearAlertLatches, paintPriceRows, toast, digitsFor }));
        linesAttached = true;
      }
      return ZOLT.priceAlertLines;
    }
    const setArmed = (on) => A().setArmed(on);
    const refreshLines = (force) => A().refreshLines(force);

    // ---- the settings view

    let tab = 'channels';
    const make = (tag, cls, text) => {
      const n = doc().createElement(tag);
      if (cls) n.className = cls;
      if (text !== undefined) n.textContent = text;
      return n;
    };
    const sheet = () => byId('pushArea')?.querySelector('.smart-sheet-body') || null;

    function checkbox(id, checked, onChange, labelText) {
      const label = make('label', 'push-check');
      const box = make('input');
      box.type = 'checkbox';
      box.id = id;
      box.checked = !!checked;
      box.addEventListener('change', () => onChange(box.checked));
      label.append(box, make('span', '', labelText));
      return label;
    }

    function field(id, labelText, value, onChange, opts = {}) {
      const wrap = make('label', 'push-field');
      wrap.append(make('span', 'push-field-label', labelText));
      const input = make('input', 'push-input');
      input.id = id;
      input.type = opts.type || 'text';
      if (opts.step) input.step = opts.step;
      if (opts.placeholder) input.placeholder = opts.placeholder;
      input.autocomplete = 'off';
      input.spellcheck = false;
      input.value = value === null || value === undefined ? '' : String(value);
      input.addEventListener('change', () => onChange(input.value, input));
      wrap.append(input);
      return wrap;
    }

    function button(cls, text, onClick, id) {
      const b = make('button', cls, text);
      b.type = 'button';
      if (id) b.id = id;
      b.addEventListener('click', onClick);
      return b;
    }

    function setMaster(on) {
      config.enabled = !!on;
      saveConfig();
      if (!config.enabled) setArmed(false);
      toast(config.enabled ? TEXT.toastOn : TEXT.toastOff);
      paintMaster();
      refreshLines(true);
    }

    function paintMaster() {
      const box = byId('pushMaster');
      if (box) box.checked = !!config.enabled;
      const state = byId('pushMasterState');
      if (state) state.textContent = config.enabled ? TEXT.masterOn : TEXT.masterOff;
    }

    function show() {
      const body = sheet();
      if (!body || !config) return;
      body.replaceChildren();
      const page = make('div', 'push-page');
      const head = make('div', 'push-master');
      head.append(checkbox('pushMaster', config.enabled, setMaster, '推送信号'), make('span', 'push-master-state'));
      head.lastChild.id = 'pushMasterState';
      const tabs = make('div', 'push-tabs');
      tabs.setAttribute('role', 'tablist');
      for (const [id, title] of TABS) {
        const b = button('push-tab', title, () => { tab = id; paintTab(); });
        b.dataset.tab = id;
        b.setAttribute('role', 'tab');
        tabs.append(b);
      }
      const panel = make('div', 'push-panel');
      panel.id = 'pushPanel';
      page.append(head, tabs, panel);
      body.append(page);
      paintMaster();
      paintTab();
      refreshSecrets();
    }

    function paintTab() {
      const panel = byId('pushPanel');
      if (!panel) return;
      for (const b of byId('pushArea').querySelectorAll('.push-tab')) {
        b.classList.toggle('is-active', b.dataset.tab === tab);
        b.setAttribute('aria-selected', b.dataset.tab === tab ? 'true' : 'false');
      }
      panel.replaceChildren();
      if (tab === 'channels') panel.append(channelCards());
      else if (tab === 'events') panel.append(eventFields());
      else if (tab === 'position') panel.append(thresholdFields());
      else panel.append(priceFields());
    }

    // The channel cards again (a secret's hint arrived), when they are showing.
    function paintChannels() {
      if (tab === 'channels' && byId('pushPanel')) {
        const focused = doc().activeElement;
        // A field being typed in is not pulled away from under the user.
        if (focused && focused.closest?.('#pushPanel') && focused.tagName === 'INPUT' && focused.type !== 'checkbox') return;
        paintTab();
      }
    }

    function setChannel(id, patch) {
      config.channels[id] = { ...config.channels[id], ...patch };
      saveConfig();
    }

    // Seals what was typed (an empty field leaves the stored value alone) and empties the field.
    function saveSecret(name, value, input) {
      const v = String(value || '').trim();
      input.value = '';
      if (!v) return;
      if (!ZOLT.mt.isDesktop()) { toast(TEXT.notDesktop); return; }
      ZOLT.mt.invoke('secret_put', { name, value: v }).then((reply) => {
        secrets.set(name, { present: true, hint: String(reply?.hint || '') });
        const chId = L().CHANNELS.find((c) => L().secretName(c.id) === name)?.id;
        if (chId) setChannel(chId, { saved: true });
        paintTab();
      }, (e) => toast(firstLine(errorText(e))));
    }

    function forgetSecret(name, chId) {
      if (!ZOLT.mt.isDesktop()) return;
      ZOLT.mt.invoke('secret_delete', { name }).then(() => {
        secrets.set(name, { present: false, hint: '' });
        setChannel(chId, { saved: false });
        paintTab();
      }, (e) => toast(firstLine(errorText(e))));
    }

    function savedNote(name, chId) {
      const s = secrets.get(name);
      const row = make('div', 'push-saved');
      row.append(make('span', 'push-saved-text', s && s.present ? TEXT.saved(s.hint || '…') : TEXT.savedNone));
      if (s && s.present) row.append(button('push-btn push-btn-small', '清除', () => forgetSecret(name, chId)));
      return row;
    }

    function channelCards() {
      const list = make('div', 'push-channels');
      for (const ch of L().CHANNELS) {
        const c = config.channels[ch.id] || {};
        const card = make('div', 'push-card');
        card.dataset.channel = ch.id;
        const head = make('div', 'push-card-head');
        head.append(make('span', 'push-card-title', ch.title), make('span', 'push-card-hint', ch.hint),
          checkbox(`pushCh-${ch.id}-enabled`, c.enabled, (on) => setChannel(ch.id, { enabled: on }), '启用'));
        card.append(head);
        const name = L().secretName(ch.id);
        if (ch.telegram) {
          card.append(field(`pushCh-${ch.id}-token`, 'Bot Token', '', (v, input) => saveSecret(name, v, input), { type: 'password' }));
          card.append(savedNote(name, ch.id));
          card.append(field(`pushCh-${ch.id}-chatId`, '群 Chat ID', c.chatId, (v) => setChannel(ch.id, { chatId: String(v).trim() })));
        } else {
          if (ch.keyword) card.append(field(`pushCh-${ch.id}-keyword`, '关键词', c.keyword, (v) => setChannel(ch.id, { keyword: String(v).trim() })));
          card.append(field(`pushCh-${ch.id}-webhook`, 'Webhook', '', (v, input) => saveSecret(name, v, input), { placeholder: 'https://' }));
          card.append(savedNote(name, ch.id));
        }
        card.append(button('push-btn', '测试推送', () => testSend(ch), `pushCh-${ch.id}-test`));
        list.append(card);
      }
      return list;
    }

    function testSend(ch) {
      const c = config.channels[ch.id] || {};
      const present = hasSecret(L().secretName(ch.id));
      if (ch.telegram && (!present || !String(c.chatId || '').trim())) { toast(TEXT.needTelegram); return Promise.resolve(false); }
      if (!ch.telegram && !present) { toast(TEXT.needWebhook); return Promise.resolve(false); }
      const target = { id: ch.id, title: ch.title, keyword: ch.keyword ? String(c.keyword || '').trim() : '', chatId: ch.telegram ? String(c.chatId || '').trim() : '' };
      return sendTo(target, L().testText(ch.title, Date.now())).then(
        () => { toast(TEXT.testSent(ch.title)); return true; },
        (e) => { toast(firstLine(errorText(e))); return false; });
    }

    function eventFields() {
      const wrap = make('div', 'push-section');
      const boxes = make('div', 'push-row');
      for (const kind of EVENT_BOXES) {
        boxes.append(checkbox(`pushEv-${kind}`, config.events[kind], (on) => { config.events[kind] = on; saveConfig(); }, L().TITLES[kind]));
      }
      const symbols = make('div', 'push-row');
      symbols.append(checkbox('pushEv-symbolOn', config.events.symbolOn, (on) => { config.events.symbolOn = on; saveConfig(); }, '只推送这些品种'),
        field('pushEv-symbols', '品种', config.events.symbols, (v) => { config.events.symbols = String(v); saveConfig(); }, { placeholder: 'XAUUSD, EURUSD' }));
      const lots = make('div', 'push-row');
      lots.append(checkbox('pushEv-lotOn', config.events.lotOn, (on) => { config.events.lotOn = on; saveConfig(); }, '只推送手数大于'),
        field('pushEv-minLots', '手数', config.events.minLots, (v, input) => {
          config.events.minLots = v;
          saveConfig();
          input.value = String(config.events.minLots);
        }, { type: 'number', step: '0.01' }));
      wrap.append(boxes, symbols, lots);
      return wrap;
    }

    function thresholdFields() {
      const wrap = make('div', 'push-section');
      for (const [on, value, title] of THRESHOLD_ROWS) {
        const row = make('div', 'push-row');
        row.append(checkbox(`pushPos-${on}`, config.position[on], (v) => { config.position[on] = v; saveConfig(); clearThresholdLatches(); }, title),
          field(`pushPos-${value}`, '', config.position[value], (v, input) => {
            config.position[value] = Number(v);
            saveConfig();
            clearThresholdLatches();
            input.value = String(config.position[value]);
          }, { type: 'number', step: 'any' }));
        wrap.append(row);
      }
      return wrap;
    }

    function priceFields() {
      const wrap = make('div', 'push-section');
      wrap.append(checkbox('pushPriceOn', config.price.enabled, (on) => {
        config.price.enabled = on;
        saveConfig();
        if (!on) setArmed(false);
        refreshLines(true);
      }, '开启价格预警'));
      const list = make('div', 'push-price-list');
      list.id = 'pushPriceList';
      wrap.append(list, button('push-btn', '添加一行', addRow, 'pushPriceAdd'));
      fillPriceRows(list);
      return wrap;
    }

    function paintPriceRows() {
      const list = byId('pushPriceList');
      if (list) fillPriceRows(list);
    }

    function editAlert(id, patch) {
      config.price.alerts = config.price.alerts.map((a) => {
        if (a.id !== id) return a;
        let next = { ...a };
        if ('symbol' in patch) next.symbol = String(patch.symbol || '').trim();
        for (const side of ['gte', 'lte']) if (side in patch) next = L().setAlertLevel(next, side, patch[side]);
        return next;
      });
      clearAlertLatches(id);
      saveConfig();
      refreshLines(true);
    }

    function fillPriceRows(list) {
      list.replaceChildren();
      for (const a of config.price.alerts) {
        const row = make('div', 'push-price-row');
        row.dataset.alertId = a.id;
        row.append(
          field(`pushPx-${a.id}-symbol`, '品种', a.symbol, (v) => editAlert(a.id, { symbol: v })),
          field(`pushPx-${a.id}-gte`, '高于等于', a.gte ?? '', (v, input) => { editAlert(a.id, { gte: v }); input.value = levelText(a.id, 'gte'); }, { type: 'number', step: 'any' }),
          field(`pushPx-${a.id}-lte`, '低于等于', a.lte ?? '', (v, input) => { editAlert(a.id, { lte: v }); input.value = levelText(a.id, 'lte'); }, { type: 'number', step: 'any' }),
          button('push-btn push-btn-small', '删除', () => {
            config.price.alerts = config.price.alerts.filter((x) => x.id !== a.id);
            clearAlertLatches(a.id);
            saveConfig();
            paintPriceRows();
            refreshLines(true);
          }));
        list.append(row);
      }
    }

    function levelText(id, side) {
      const a = config.price.alerts.find((x) => x.id === id);
      return a && a[side] !== null && a[side] !== undefined ? String(a[side]) : '';
    }

    function addRow() {
      const symbol = tell('symbol', () => chart().getSymbol()) || '';
      config.price.alerts = [...config.price.alerts, { id: L().newAlertId(Date.now(), Math.random), symbol, gte: null, lte: null }];
      saveConfig();
      paintPriceRows();
    }

    // ---- start

    // Another window saved the configuration: take it over and show it.
    function onStorage(ev) {
      if (ev.key !== STORE_KEY) return;
      const before = JSON.stringify(config.position);
      config = L().normalizeConfig(readJson(local(), STORE_KEY));
      if (JSON.stringify(config.position) !== before) clearThresholdLatches();
      const ids = new Set(config.price.alerts.map((a) => a.id));
      for (const key of Object.keys(runtime.alerts)) if (!ids.has(key.split(':')[0])) delete runtime.alerts[key];
      if (!config.enabled || !config.price.enabled) setArmed(false);
      paintMaster();
      if (byId('pushPanel')) paintTab();
      refreshLines(true);
    }

    function start() {
      runtime = readRuntime();
      loadConfig();
      global.addEventListener('storage', onStorage);
      A().start();
      if (isPopout()) return;
      tell('view', () => ZOLT.rail.registerView({ id: 'push', open: show }));
      global.addEventListener('zolt:mt-login', () => { resetBook(); summary = null; loginAt = Date.now(); });
      global.addEventListener('zolt:mt-logout', () => { resetBook(); summary = null; clearThresholdLatches(); });
      global.addEventListener('zolt:account-summary', (ev) => { summary = ev && ev.detail ? { ...ev.detail } : null; });
      global.addEventListener('zolt:positions-rendered', () => tell('sample', sampleBook));
      global.addEventListener('zolt:push-quote', (ev) => {
        const d = ev && ev.detail;
        if (d) tell('quote', () => watchQuote(d));
      });
      // The push centre needs the positions kept current whatever view shows.
      tell('watch', () => ZOLT.positions.watch('pushNotify', true));
      resetBook();
      loginAt = Date.now();
      setInterval(() => tell('sample', sampleBook), MS.sample);
      setInterval(() => { pollQuotes().catch(() => null); }, MS.quotes);
      refreshSecrets();
    }
    ZOLT.whenParsed(start);

    return Object.freeze({
      show,
      togglePlaceMode: () => A().togglePlaceMode(),
      getAlerts: () => (config ? config.price.alerts.map((a) => ({ ...a })) : []),
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
