// ui/js/shell/settings.js: the settings dialog of the navigation bar's gear: the marquee's symbols and
// mode, the language, the trade sounds and the colour theme. Every control applies at once, so
// nothing waits for a save; the dialog closes only by its buttons or Escape.
(function (root) {
  'use strict';
  root.ZOLT.define('settingsDialog', ['i18n', 'theme', 'sounds', 'modal', 'marquee'], (ZOLT, global) => {
    const MODAL_ID = 'settingsModal';
    const GEAR_ID = 'navSettingsBtn';
    const MAX_SYMBOL_LEN = 32;
    const TABS = Object.freeze([
      { key: 'marquee', pane: 'settingsPaneMarquee', text: 'settings.tab.marquee', fallback: '跑马灯' },
      { key: 'lang', pane: 'settingsPaneLang', text: 'settings.tab.lang', fallback: '语言' },
      { key: 'sound', pane: 'settingsPaneSound', text: 'settings.tab.sound', fallback: '声音' },
      { key: 'skin', pane: 'settingsPaneSkin', text: 'settings.tab.skin', fallback: '皮肤' },
    ]);
    const LANG_CODES = Object.freeze({ 'zh-CN': 'ZH-CN', 'zh-TW': 'ZH-TW', ko: 'KO', en: 'EN', ja: 'JA' });
    // What the list shows while the marquee module is not in the page.
    const FALLBACK_SYMBOLS = Object.freeze(['XAUUSD', 'EURUSD', 'GBPUSD', 'NZDUSD', 'AUDUSD', 'USDCAD', 'USDCHF',
      'USDJPY', 'GBPJPY', 'AUDJPY', 'CADJPY', 'BTCUSD']);

    // ---- pure logic

    // The mapping note of one configured symbol: absent on this account, the broker's own name when
    // it differs, or nothing.
    function mappingNote(row, absentText) {
      if (!row) return '';
      if (row.absent) return absentText;
      const canonical = String(row.canonical ?? '');
      const resolved = String(row.resolved ?? '');
      return resolved && resolved !== canonical ? `→ ${resolved}` : '';
    }

    // The rows the list draws: the marquee's preview when there is one, else its configured (or
    // the default) symbols without mapping.
    function listRows(marquee) {
      if (!marquee) return FALLBACK_SYMBOLS.map((s) => ({ canonical: s, resolved: s, absent: false }));
      const preview = typeof marquee.mappedPreview === 'function' ? marquee.mappedPreview() : null;
      if (Array.isArray(preview)) return preview.filter((r) => r && r.canonical);
      const s = marquee.getSettings?.();
      const symbols = s && Array.isArray(s.symbols) && s.symbols.length ? s.symbols
        : (Array.isArray(marquee.DEFAULT_SYMBOLS) ? marquee.DEFAULT_SYMBOLS : FALLBACK_SYMBOLS);
      return symbols.map((sym) => ({ canonical: String(sym), resolved: String(sym), absent: false }));
    }

    // ---- the dialog

    const doc = global.document;
    const state = { built: false, tab: 'marquee', hint: '', onKey: null };
    const byId = (id) => doc.getElementById(id);
    const t = (key, fallback) => ZOLT.i18n.t(key, fallback);
    // Looked up at each use: a document without the marquee still gets a working dialog.
    const marquee = () => ZOLT.marquee || null;

    function node(tag, attrs, ...kids) {
      const n = doc.createElement(tag);
      for (const [k, v] of Object.entries(attrs || {})) {
        if (v === null || v === undefined || v === false) continue;
        if (k === 'class') n.className = v;
        else if (k === 'text') n.textContent = v;
        else n.setAttribute(k, v === true ? '' : String(v));
      }
      for (const kid of kids) if (kid) n.appendChild(kid);
      return n;
    }

    // An element whose text follows the language: marked for the dictionary pass and filled now.
    function label(tag, key, fallback, attrs) {
      return node(tag, { ...(attrs || {}), 'data-i18n': key, text: t(key, fallback) });
    }

    function switchButton(id, labelKey, labelFallback) {
      return node('button', { type: 'button', id, class: 'settings-switch', role: 'switch', 'aria-checked': 'false' },
        node('span', { class: 'settings-switch-knob', 'aria-hidden': 'true' }),
        node('span', { class: 'settings-switch-state' }),
        labelKey ? label('span', labelKey, labelFallback, { class: 'settings-switch-label' }) : null);
    }

    function paintSwitch(btn, on) {
      if (!btn) return;
      btn.setAttribute('aria-checked', on ? 'true' : 'false');
      btn.classList.toggle('is-on', !!on);
      const st = btn.querySelector('.settings-switch-state');
      if (st) st.textContent = on ? t('settings.on', 'ON') : t('settings.off', 'OFF');
    }

    function buildMarqueePane() {
      const input = node('input', {
        type: 'text', id: 'settingsMarqueeAddInput', class: 'settings-input', maxlength: MAX_SYMBOL_LEN,
        autocomplete: 'off', spellcheck: 'false',
        'data-i18n-placeholder': 'settings.marquee.addPlaceholder',
        placeholder: t('settings.marquee.addPlaceholder', '输入品种代码，如 XAUUSD'),
      });
      input.addEventListener('keydown', (ev) => {
        if (ev.key === 'Enter') { ev.preventDefault(); addFromInput(); }
      });
      const add = label('button', 'settings.marquee.add', '添加', { type: 'button', id: 'settingsMarqueeAddBtn', class: 'settings-btn is-primary' });
      add.addEventListener('click', addFromInput);
      const reset = label('button', 'settings.marquee.reset', '恢复默认', { type: 'button', id: 'settingsMarqueeResetBtn', class: 'settings-btn' });
      reset.addEventListener('click', () => {
        const m = marquee();
        if (m && typeof m.resetDefaults === 'function') ZOLT.attempt('settings', 'marquee reset', () => m.resetDefaults());
        state.hint = '';
        renderMarquee();
      });
      const toggle = switchButton('settingsMarqueeScrollToggle', 'settings.marquee.scroll', '滚动播放');
      toggle.addEventListener('click', () => {
        const m = marquee();
        if (!m || typeof m.setScroll !== 'function') return;
        const on = toggle.getAttribute('aria-checked') !== 'true';
        ZOLT.attempt('settings', 'marquee mode', () => m.setScroll(on));
        renderMarquee();
      });
      return node('section', { id: 'settingsPaneMarquee', class: 'settings-pane', role: 'tabpanel' },
        label('p', 'settings.marquee.hint', '跑马灯显示的品种 · 自动映射到当前账户的品种名', { class: 'settings-hint' }),
        node('div', { class: 'settings-row' }, toggle),
        node('ul', { id: 'settingsMarqueeList', class: 'settings-marquee-list' }),
        node('div', { class: 'settings-row settings-add-row' }, input, add, reset),
        node('p', { id: 'settingsMarqueeNote', class: 'settings-note', role: 'status' }));
    }

    function addFromInput() {
      const input = byId('settingsMarqueeAddInput');
      const m = marquee();
      if (!input || !m || typeof m.addSymbol !== 'function') return;
      const text = String(input.value || '').slice(0, MAX_SYMBOL_LEN);
      const res = ZOLT.attempt('settings', 'marquee add', () => m.addSymbol(text));
      if (res && res.ok) {
        input.value = '';
        state.hint = '';
      } else if (res && res.error === 'duplicate') {
        state.hint = t('settings.marquee.duplicate', '已在列表中');
      } else {
        state.hint = '';
      }
      renderMarquee();
    }

    function renderMarquee() {
      const list = byId('settingsMarqueeList');
      if (!list) return;
      const m = marquee();
      const settings = m && typeof m.getSettings === 'function' ? m.getSettings() : null;
      paintSwitch(byId('settingsMarqueeScrollToggle'), settings ? settings.scroll !== false : true);
      const absentText = t('settings.marquee.absent', '本账户无');
      const rows = listRows(m).map((row) => {
        const sym = String(row.canonical);
        const note = mappingNote(row, absentText);
        const del = node('button', {
          type: 'button', class: 'settings-marquee-del', 'data-symbol': sym,
          title: t('settings.marquee.remove', '删除'), 'aria-label': `${t('settings.marquee.remove', '删除')} ${sym}`, text: '×',
        });
        del.disabled = !m || typeof m.removeSymbol !== 'function';
        del.addEventListener('click', () => {
          const mm = marquee();
          if (mm && typeof mm.removeSymbol === 'function') ZOLT.attempt('settings', 'marquee remove', () => mm.removeSymbol(sym));
          renderMarquee();
        });
        return node('li', { class: `settings-marquee-row${row.absent ? ' is-absent' : ''}`, 'data-symbol': sym },
          node('span', { class: 'settings-marquee-sym', text: sym }),
          node('span', { class: 'settings-marquee-map', text: note }),
          del);
      });
      list.replaceChildren(...rows);
      for (const id of ['settingsMarqueeAddInput', 'settingsMarqueeAddBtn', 'settingsMarqueeResetBtn', 'settingsMarqueeScrollToggle']) {
        const el = byId(id);
        if (el) el.disabled = !m;
      }
      const noteEl = byId('settingsMarqueeNote');
      if (noteEl) noteEl.textContent = state.hint;
    }

    function buildLangPane() {
      const grid = node('div', { class: 'settings-lang-grid' });
      for (const loc of ZOLT.i18n.LOCALES) {
        const btn = node('button', { type: 'button', class: 'settings-lang-btn', 'data-lang': loc.key, 'aria-pressed': 'false' },
          node('span', { class: 'settings-lang-label', text: loc.label }),
          node('span', { class: 'settings-lang-code', text: LANG_CODES[loc.key] || loc.key.toUpperCase() }));
        btn.addEventListener('click', () => { ZOLT.i18n.setLocale(loc.key); syncLang(); });
        grid.appendChild(btn);
      }
      return node('section', { id: 'settingsPaneLang', class: 'settings-pane', role: 'tabpanel' },
        label('p', 'settings.lang.hint', '选择界面语言 · 立即生效', { class: 'settings-hint' }), grid);
    }

    function syncLang() {
      const current = ZOLT.i18n.getLocale();
      for (const btn of doc.querySelectorAll('#settingsPaneLang .settings-lang-btn')) {
        const on = btn.getAttribute('data-lang') === current;
        btn.classList.toggle('is-active', on);
        btn.setAttribute('aria-pressed', on ? 'true' : 'false');
      }
    }

    function buildSoundPane() {
      const toggle = switchButton('settingsSoundToggle', 'settings.sound.toggle', '交易提示音');
      toggle.addEventListener('click', () => {
        ZOLT.sounds.setEnabled(!ZOLT.sounds.isEnabled());
        syncSound();
      });
      const entry = label('button', 'settings.sound.previewEntry', '试听进场', { type: 'button', id: 'settingsSoundPreviewEntry', class: 'settings-btn' });
      entry.addEventListener('click', () => ZOLT.sounds.previewEntry());
      const exit = label('button', 'settings.sound.previewExit', '试听出场', { type: 'button', id: 'settingsSoundPreviewExit', class: 'settings-btn' });
      exit.addEventListener('click', () => ZOLT.sounds.previewExit());
      return node('section', { id: 'settingsPaneSound', class: 'settings-pane', role: 'tabpanel' },
        label('p', 'settings.sound.hint', '成交与平仓时播放提示音', { class: 'settings-hint' }),
        node('div', { class: 'settings-row' }, toggle),
        node('div', { class: 'settings-row' }, entry, exit));
    }

    function syncSound() { paintSwitch(byId('settingsSoundToggle'), ZOLT.sounds.isEnabled()); }

    function buildSkinPane() {
      const grid = node('div', { id: 'settingsSkinGrid', class: 'settings-skin-grid' });
      for (const th of ZOLT.theme.list()) {
        const dots = node('span', { class: 'settings-skin-dots', 'aria-hidden': 'true' });
        for (const c of th.dots) {
          const dot = node('span', { class: 'settings-skin-dot' });
          dot.style.background = c;
          dots.appendChild(dot);
        }
        const card = node('button', { type: 'button', class: 'settings-skin-card', 'data-theme': th.key, 'aria-pressed': 'false' },
          dots,
          node('span', { class: 'settings-skin-name', text: th.name }),
          node('span', { class: 'settings-skin-sub', text: `${th.en} · ${th.sub}` }),
          node('span', { class: 'settings-skin-check', 'aria-hidden': 'true', text: '✓' }));
        card.addEventListener('click', () => { ZOLT.theme.set(th.key); syncSkin(); });
        grid.appendChild(card);
      }
      return node('section', { id: 'settingsPaneSkin', class: 'settings-pane', role: 'tabpanel' },
        label('p', 'settings.skinHint', '选择配色风格 · 仅改变颜色不改变布局 · 点击立即生效并自动记忆', { class: 'settings-hint' }), grid);
    }

    function syncSkin() {
      const current = ZOLT.theme.get();
      for (const card of doc.querySelectorAll('#settingsSkinGrid .settings-skin-card')) {
        const on = card.getAttribute('data-theme') === current;
        card.classList.toggle('is-active', on);
        card.setAttribute('aria-pressed', on ? 'true' : 'false');
      }
    }

    function selectTab(key) {
      const tab = TABS.find((x) => x.key === key) || TABS[0];
      state.tab = tab.key;
      for (const x of TABS) {
        const on = x.key === tab.key;
        const btn = doc.querySelector(`#${MODAL_ID} .settings-tab[data-tab="${x.key}"]`);
        if (btn) {
          btn.setAttribute('aria-selected', on ? 'true' : 'false');
          btn.tabIndex = on ? 0 : -1;
          btn.classList.toggle('is-active', on);
        }
        const pane = byId(x.pane);
        if (pane) pane.hidden = !on;
      }
      return tab.key;
    }

    function build(modal) {
      const closeX = node('button', { type: 'button', id: 'settingsCloseBtn', class: 'settings-x', 'data-i18n-title': 'settings.close',
        title: t('settings.close', '关闭'), 'aria-label': t('settings.close', '关闭'), text: '✕' });
      const tabs = node('div', { class: 'settings-tabs', role: 'tablist' });
      for (const x of TABS) {
        const btn = label('button', x.text, x.fallback, { type: 'button', class: 'settings-tab', role: 'tab', 'data-tab': x.key,
          'aria-controls': x.pane, 'aria-selected': 'false' });
        btn.addEventListener('click', () => selectTab(x.key));
        tabs.appendChild(btn);
      }
      const cancel = label('button', 'settings.close', '关闭', { type: 'button', id: 'settingsCancelBtn', class: 'settings-btn' });
      const done = label('button', 'settings.done', '完成', { type: 'button', id: 'settingsDoneBtn', class: 'settings-btn is-primary' });
      for (const b of [closeX, cancel, done]) b.addEventListener('click', close);
      const card = node('div', { class: 'modal-card settings-card' },
        node('header', { class: 'settings-head' },
          label('h2', 'settings.title', '设置', { id: 'settingsTitle', class: 'settings-title' }),
          label('span', 'settings.saved', '已自动保存', { class: 'settings-saved' }),
          closeX),
        tabs,
        node('div', { class: 'settings-body' }, buildMarqueePane(), buildLangPane(), buildSoundPane(), buildSkinPane()),
        node('footer', { class: 'settings-foot' }, cancel, done));
      modal.setAttribute('aria-labelledby', 'settingsTitle');
      modal.replaceChildren(card);
      state.built = true;
      selectTab(state.tab);
    }

    function syncAll() {
      if (!state.built) return;
      renderMarquee();
      syncLang();
      syncSound();
      syncSkin();
      selectTab(state.tab);
    }

    function isOpen() {
      const modal = byId(MODAL_ID);
      return !!modal && ZOLT.modal.isVisible(modal);
    }

    function open() {
      const modal = byId(MODAL_ID);
      if (!modal) return false;
      if (!state.built) build(modal);
      syncAll();
      ZOLT.modal.show(modal);
      byId(GEAR_ID)?.classList.add('is-open');
      if (!state.onKey) {
        state.onKey = (ev) => {
          if (ev.key !== 'Escape' || !isOpen()) return;
          ev.preventDefault();
          ev.stopPropagation();
          close();
        };
        doc.addEventListener('keydown', state.onKey, true);
      }
      return true;
    }

    function close() {
      const modal = byId(MODAL_ID);
      if (modal) ZOLT.modal.hide(modal);
      byId(GEAR_ID)?.classList.remove('is-open');
      if (state.onKey) {
        doc.removeEventListener('keydown', state.onKey, true);
        state.onKey = null;
      }
    }

    function init() {
      byId(GEAR_ID)?.addEventListener('click', () => (isOpen() ? close() : open()));
      const redrawMarquee = () => { if (state.built) renderMarquee(); };
      for (const ev of ['zolt:marquee-settings', 'zolt:suffix-detected', 'zolt:mt-ready']) global.addEventListener(ev, redrawMarquee);
      global.addEventListener('zolt:locale-change', syncAll);
      global.addEventListener('zolt:theme-change', () => { if (state.built) syncSkin(); });
      global.addEventListener('zolt:sound-setting', () => { if (state.built) syncSound(); });
      // The anti-freeze may hide every overlay itself (Escape among them): finish the close here.
      global.addEventListener('zolt:ui-unlocked', () => { if (state.onKey && !isOpen()) close(); });
    }

    ZOLT.whenParsed(init);

    return Object.freeze({ open, close, isOpen, selectTab, mappingNote, listRows });
  });
})(typeof self !== 'undefined' ? self : globalThis);
