// ui/js/chart/chart-layouts.js: ZOLT.layouts, the display layouts: the toolbar's layouts menu, the save
// dialog, and applying a layout in place (the page is never reloaded: that would drop the bridge
// client's connection). The store, the list order, captures and the writes of an apply are
// ZOLT.layoutsLogic's; the modules it sets are looked up when used.
(function (root) {
  'use strict';
  root.ZOLT.define('layouts', ['layoutsLogic', 'chart', 'modal'], (ZOLT, global) => {
    const L = () => ZOLT.layoutsLogic;
    const MENU_ID = 'chartLayoutsMenu';
    const BUTTON_ID = 'btnChartLayouts';
    const MODAL_ID = 'layoutSaveModal';
    const ERROR_MS = 600;
    const MENU_KEYS = Object.freeze({ SMC: 'smc', ICT: 'ict', SD: 'sd', PINBAR: 'pinbar', FRACTAL: 'fractal', SESSION: 'sessions' });
    const TEXT = Object.freeze({
      empty: '暂无方案', saveNew: '保存当前为新方案', del: '删除',
      title: '保存显示方案', name: '方案名称', desc: '方案描述', hint: '同名方案将被覆盖', cancel: '取消', save: '保存方案',
    });

    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const attempt = (label, fn) => ZOLT.attempt('layouts', label, fn);
    const fn = (member, name) => {
      const m = ZOLT[member];
      return m && typeof m[name] === 'function' ? m[name].bind(m) : null;
    };
    const call = (member, name, ...args) => { const f = fn(member, name); return f ? attempt(`${member}.${name}`, () => f(...args)) : undefined; };
    const locale = () => attempt('locale', () => ZOLT.i18n && ZOLT.i18n.dateLocale && ZOLT.i18n.dateLocale()) || 'zh-CN';

    function el(tag, cls, text) {
      const n = doc().createElement(tag);
      if (cls) n.className = cls;
      if (text !== undefined) n.textContent = text;
      return n;
    }

    // ---- the store

    function storage() { try { return global.localStorage || null; } catch (e) { return null; } }
    const getItem = (key) => { try { return storage()?.getItem(key) ?? null; } catch (e) { return null; } };
    const setItem = (key, value) => { try { storage()?.setItem(key, value); } catch (e) { /* ignored: memory only */ } };
    const removeItem = (key) => { try { storage()?.removeItem(key); } catch (e) { /* ignored */ } };

    // fillMissing at start only: a built-in replaced by a layout of its name and then deleted
    // comes back at the next start, not at the next read.
    function readMap(fillMissing) {
      const { map, filled } = L().readStore(getItem(L().STORE_KEY), { fillMissing: !!fillMissing });
      if (filled) setItem(L().STORE_KEY, L().storeText(map));
      return map;
    }
    const writeMap = (map) => setItem(L().STORE_KEY, L().storeText(map));
    const getActiveId = () => getItem(L().ACTIVE_KEY);
    function setActiveId(id) {
      if (id === null) removeItem(L().ACTIVE_KEY); else setItem(L().ACTIVE_KEY, id);
      paintButton();
    }

    const list = () => L().list(readMap(), locale());

    // ---- the present display

    const parseObj = (v) => { try { const o = JSON.parse(v || 'null'); return o && typeof o === 'object' && !Array.isArray(o) ? o : null; } catch (e) { return null; } };

    // A module's switch, else what its stored record says (the module may be absent on this page).
    function present() {
      const K = L().KEYS;
      const flag = (member, name, fallback) => (fn(member, name) ? !!call(member, name) : fallback());
      const structure = () => parseObj(getItem(K.structure)) || {};
      const signals = () => parseObj(getItem(K.signals)) || {};
      // The stored floats record as it is; without one, what the elements show, at the standard sizes.
      let overlays = fn('overlays', 'snapshotRecord') ? call('overlays', 'snapshotRecord') : null;
      if (!overlays || typeof overlays !== 'object') overlays = parseObj(getItem(K.overlays));
      else if (!parseObj(getItem(K.overlays))) overlays = L().elementOverlays(overlays);
      if (!overlays) overlays = L().builtinOverlays();
      return {
        overlays,
        quote: flag('chart', 'isQuoteBoardVisible', () => getItem(K.quote) !== '0'),
        datawin: flag('chartDataWindow', 'isEnabled', () => (parseObj(getItem(K.datawin)) || {}).enabled === true),
        zea: flag('eaChartWidgets', 'isLayerVisible', () => getItem(K.zea) !== '0'),
        smc: flag('chartIndicators', 'isSmcOn', () => structure().smcOn === true),
        ict: flag('chartIndicators', 'isIctOn', () => structure().ictOn === true),
        sd: flag('chartIndicators', 'isSdOn', () => structure().sdOn === true),
        pinbar: flag('signals', 'isPinbarOn', () => signals().pinbarOn === true),
        fractal: flag('signals', 'isFractalOn', () => signals().fractalOn === true),
        sessions: flag('sessions', 'isEnabled', () => (parseObj(getItem(K.sessions)) || {}).enabled === true),
        posLines: fn('positionLines', 'isEnabled') ? call('positionLines', 'isEnabled') !== false : (parseObj(getItem(K.posLines)) || {}).enabled !== false,
      };
    }

    const capture = (name, desc) => L().capture(present(), name, desc, Date.now());

    // ---- apply

    function markIndicatorMenu(l) {
      const box = byId('chartIndMenuList');
      if (!box) return;
      for (const [key, field] of Object.entries(MENU_KEYS)) {
        for (const e of box.querySelectorAll(`[data-key="${key}"]`)) e.classList.toggle('active', !!l[field]);
      }
    }

    // Accepts a layout or its id; only a layout of the store is applied.
    function apply(layout) {
      const id = typeof layout === 'string' ? layout : layout && layout.id;
      const map = readMap();
      const l = L().get(map, id);
      if (!l) return false;
      const K = L().KEYS;
      for (const [key, value] of L().applyWrites(l, { signals: getItem(K.signals) })) setItem(key, value);
      // The position-line record applyWrites just stored (the store holds normalised layouts only).
      const lines = L().posLinesRecord(l.posLines);
      setActiveId(l.id);
      // Every module re-reads or is set from what was just written.
      call('overlays', 'reloadFromStorage');
      call('chart', 'setQuoteBoardVisible', l.quote);
      call('chartIndicators', 'setSmc', l.smc);
      call('chartIndicators', 'setIct', l.ict);
      call('chartIndicators', 'setSd', l.sd);
      call('signals', 'setPinbar', l.pinbar);
      call('signals', 'setFractal', l.fractal);
      if (fn('sessions', 'reloadFromStorage')) call('sessions', 'reloadFromStorage');
      else call('sessions', 'setEnabled', l.sessions);
      call('positionLines', 'setEnabled', lines.enabled);
      call('positionLines', 'setBuyColor', lines.buyColor);
      call('positionLines', 'setSellColor', lines.sellColor);
      call('positionLines', 'setShowLabel', lines.showLabel);
      call('chartDataWindow', 'setEnabled', l.datawin);
      call('eaChartWidgets', 'setLayerVisible', l.zea);
      markIndicatorMenu(l);
      call('chartToolbar', 'refreshIndicatorMenu');
      if (isMenuOpen()) renderMenu();
      return true;
    }

    // ---- save and delete

    function save(name, desc) {
      const l = capture(name, desc);
      const map = readMap();
      const stored = L().put(map, l);
      if (!stored) return null;
      writeMap(map);
      setActiveId(stored.id);
      if (isMenuOpen()) renderMenu();
      return stored;
    }

    function remove(id) {
      const map = readMap();
      if (!L().remove(map, id)) return false;
      writeMap(map);
      if (getActiveId() === id) setActiveId(null);
      if (isMenuOpen()) renderMenu();
      return true;
    }

    // ---- the menu

    const menuEl = () => byId(MENU_ID);
    const isMenuOpen = () => !!menuEl() && !menuEl().hidden;

    function paintButton() {
      const b = byId(BUTTON_ID);
      if (!b) return;
      b.classList.toggle('active', !!getActiveId());
      b.classList.toggle('is-open', isMenuOpen());
    }

    function renderMenu() {
      const m = menuEl();
      if (!m) return;
      while (m.firstChild) m.firstChild.remove();
      const active = getActiveId();
      const all = list();
      if (!all.length) m.appendChild(el('div', 'chart-layout-empty', TEXT.empty));
      for (const l of all) {
        const row = el('div', 'chart-layout-row');
        row.setAttribute('role', 'menuitemradio');
        row.setAttribute('aria-checked', l.id === active ? 'true' : 'false');
        row.title = l.desc || '';
        if (l.id === active) row.classList.add('is-active');
        row.append(el('span', 'chart-layout-kind', l.builtin ? '★' : '✎'), el('span', 'chart-layout-name', l.name),
          el('span', 'chart-layout-check', l.id === active ? '✓' : ''));
        row.addEventListener('click', (ev) => { ev.stopPropagation(); apply(l.id); closeMenu(); });
        if (!l.builtin) {
          const del = el('button', 'chart-layout-del', '×');
          del.type = 'button';
          del.title = TEXT.del;
          del.setAttribute('aria-label', `${TEXT.del} ${l.name}`);
          del.addEventListener('click', (ev) => { ev.stopPropagation(); remove(l.id); });
          row.appendChild(del);
        }
        m.appendChild(row);
      }
      m.appendChild(el('div', 'chart-layout-sep'));
      const add = el('div', 'chart-layout-row chart-layout-save', TEXT.saveNew);
      add.setAttribute('role', 'menuitem');
      add.addEventListener('click', (ev) => { ev.stopPropagation(); closeMenu(); openSaveDialog(); });
      m.appendChild(add);
    }

    function openMenu() {
      const m = menuEl();
      if (!m) return false;
      renderMenu();
      m.hidden = false;
      // The menu is fixed: it opens under its button, inside the window.
      const b = byId(BUTTON_ID);
      if (b && b.getBoundingClientRect) {
        const r = b.getBoundingClientRect();
        const vw = global.innerWidth || 1024;
        m.style.left = `${Math.max(8, Math.min(r.left, vw - 8 - m.offsetWidth))}px`;
        m.style.top = `${r.bottom + 4}px`;
      }
      paintButton();
      return true;
    }
    function closeMenu() {
      const m = menuEl();
      if (m) m.hidden = true;
      paintButton();
    }
    function toggleMenu() { return isMenuOpen() ? (closeMenu(), false) : openMenu(); }

    // ---- the save dialog

    let dialog = null;

    const overlay = () => ZOLT.modal.ensureOverlay(MODAL_ID);

    function field(label, id, max) {
      const row = el('label', 'layout-save-row');
      const input = el('input', 'layout-save-input');
      input.type = 'text';
      input.id = id;
      input.maxLength = max;
      input.autocomplete = 'off';
      input.spellcheck = false;
      row.append(el('span', 'layout-save-label', label), input);
      return { row, input };
    }

    function buildDialog() {
      if (dialog) return dialog;
      const m = overlay();
      while (m.firstChild) m.firstChild.remove();
      const card = el('div', 'modal-card layout-save-card');
      const title = el('h2', 'layout-save-title', TEXT.title);
      title.id = 'layoutSaveTitle';
      m.setAttribute('aria-labelledby', title.id);
      const name = field(TEXT.name, 'layoutSaveName', L().NAME_MAX);
      const desc = field(TEXT.desc, 'layoutSaveDesc', L().DESC_MAX);
      const hint = el('div', 'layout-save-hint', TEXT.hint);
      const foot = el('div', 'layout-save-foot');
      const cancel = el('button', 'layout-save-btn', TEXT.cancel);
      cancel.type = 'button';
      cancel.dataset.layoutCancel = '';
      const ok = el('button', 'layout-save-btn is-primary', TEXT.save);
      ok.type = 'button';
      ok.dataset.layoutConfirm = '';
      foot.append(cancel, ok);
      card.append(title, name.row, desc.row, hint, foot);
      m.appendChild(card);
      let errorTimer = null;
      const confirm = () => {
        const n = name.input.value.trim();
        if (!n) {
          name.input.classList.add('is-error');
          if (errorTimer) clearTimeout(errorTimer);
          errorTimer = setTimeout(() => name.input.classList.remove('is-error'), ERROR_MS);
          name.input.focus();
          return;
        }
        save(n, desc.input.value);
        closeSaveDialog();
      };
      name.input.addEventListener('keydown', (ev) => { if (ev.key === 'Enter') { ev.preventDefault(); desc.input.focus(); } });
      desc.input.addEventListener('keydown', (ev) => { if (ev.key === 'Enter') { ev.preventDefault(); confirm(); } });
      ok.addEventListener('click', confirm);
      cancel.addEventListener('click', closeSaveDialog);
      m.addEventListener('click', (ev) => { if (ev.target === m) closeSaveDialog(); });
      m.addEventListener('keydown', (ev) => { if (ev.key === 'Escape') { ev.stopPropagation(); closeSaveDialog(); } });
      dialog = { overlay: m, name: name.input, desc: desc.input };
      return dialog;
    }

    function openSaveDialog() {
      const d = buildDialog();
      d.name.value = L().defaultName(new Date(), locale());
      d.desc.value = '';
      d.name.classList.remove('is-error');
      ZOLT.modal.show(d.overlay);
      d.name.focus();
      d.name.select();
      return true;
    }
    function closeSaveDialog() { if (dialog) ZOLT.modal.hide(dialog.overlay); }

    // ---- start

    function start() {
      const d = doc();
      if (!d) return;
      readMap(true);                  // writes the missing built-ins back
      paintButton();
      d.addEventListener('pointerdown', (ev) => {
        if (!isMenuOpen()) return;
        const inside = [menuEl(), byId(BUTTON_ID)].some((e) => e && e.contains(ev.target));
        if (!inside) closeMenu();
      }, true);
      d.addEventListener('keydown', (ev) => { if (ev.key === 'Escape' && isMenuOpen()) closeMenu(); });
    }
    ZOLT.whenParsed(start);

    return Object.freeze({
      list, apply, save, delete: remove, capture, getActiveId, openMenu, closeMenu, toggleMenu, openSaveDialog,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
