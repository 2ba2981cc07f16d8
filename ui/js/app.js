// ui/js/app.js: the last script of the main document. It wires the navigation bar (symbol search,
// view and tool buttons, the account pill and its privacy mask, the user-menu button), the global
// shortcuts, the platform-time synchronisation and the account-summary poll, publishes
// ZOLT.selectSymbol and ZOLT.account, and finally marks the page ready, which ends the boot watchdog.
(function (root) {
  'use strict';
  const NEEDS = ['mt', 'mtClock', 'rail', 'modal', 'i18n', 'activity', 'fields', 'overlaysLogic'];
  const PRIVACY_KEY = 'zolt_account_privacy_hidden';
  const AGENT_MODEL_KEY = 'zolt_agent_model';
  const MASK = '****';
  const MAX_ROWS = 200;
  const SUMMARY_EVERY_MS = 8000;
  const CLOCK_TICK_MS = 1000;
  const CLOCK_SYNC_EVERY_TICKS = 3;
  const TOAST_MS = 1800;

  // Offered by the search while no account is connected.
  const SAMPLE_SYMBOLS = Object.freeze([
    ['XAUUSD', 'Gold vs US Dollar', 'metal'], ['XAGUSD', 'Silver vs US Dollar', 'metal'],
    ['EURUSD', 'Euro vs US Dollar', 'forex'], ['GBPUSD', 'British Pound vs USD', 'forex'],
    ['USDJPY', 'US Dollar vs Yen', 'forex'], ['BTCUSD', 'Bitcoin', 'crypto'], ['ETHUSD', 'Ethereum', 'crypto'],
    ['NVDA', 'NVIDIA Corp', 'stock'], ['AAPL', 'Apple Inc', 'stock'],
  ].map(([symbol, name, type]) => Object.freeze({ symbol, name, type })));
  const FILTERS = [['all', 'nav.search.all', 'All'], ['forex', 'nav.search.forex', 'Forex'],
    ['metal', 'nav.search.metal', 'Metals'], ['crypto', 'nav.search.crypto', 'Crypto']];
  const AGENT_GROUPS = [
    ['国外大模型', ['GPT', 'Claude', 'Gemini', 'Grok', 'Perplexity', 'Llama']],
    ['国内大模型', ['Kimi', 'DeepSeek', '通义千问', 'MiniMax', '智谱 GLM', '混元']],
  ];

  // ---- pure parts

  // The search rows: type filter, then the query (trimmed, any case) as a substring of the code or
  // the name; at most 200.
  function filterSymbols(list, filter, query) {
    const q = String(query || '').trim().toLowerCase();
    const out = [];
    for (const row of list || []) {
      if (filter && filter !== 'all' && row.type !== filter) continue;
      const symbol = String(row.symbol || '');
      if (q && !symbol.toLowerCase().includes(q) && !String(row.name || '').toLowerCase().includes(q)) continue;
      out.push(row);
      if (out.length >= MAX_ROWS) break;
    }
    return out;
  }

  // The colour of a P/L text: "positive", "negative" or "" (no figure, such as "—"). Group
  // separators are not signs: "1,234.50" is a gain.
  function pnlTone(text) {
    const s = String(text ?? '').trim();
    if (!/\d/.test(s)) return '';
    if (s.startsWith('+')) return 'positive';
    if (/^[-−]/.test(s)) return 'negative';
    const n = Number(s.replace(/[\s,'’_\u00a0\u2009\u202f]/g, ''));
    return Number.isFinite(n) && n >= 0 ? 'positive' : '';
  }

  // ---- the navigation bar, built once for both members this script publishes
  let bar = null;
  function navBar(ZOLT, global) {
    if (!bar) bar = createNavBar(ZOLT, global);
    return bar;
  }

  function createNavBar(ZOLT, global) {
    const doc = global.document;
    const byId = (id) => (doc ? doc.getElementById(id) : null);
    const t = (key, fallback) => ZOLT.i18n.t(key, fallback);
    // Members of modules that land later (chart, analysis, toolbox, order ticket, overlays, the
    // sentiment view, the AI settings): absent ones are skipped.
    const later = (name) => ZOLT[name] || null;
    const quiet = (label) => (e) => console.warn(`[app] ${label} failed`, e && e.message ? e.message : e);
    const attempt = (label, fn) => ZOLT.attempt('app', label, fn);
    function store() {
      try { return global.localStorage || null; } catch (e) { return null; }
    }
    const hidden = () => !!(doc && (doc.hidden || doc.visibilityState === 'hidden'));

    let loggedIn = false;
    let currentAccountId = null;
    let filter = 'all';
    let rows = [];
    let selected = 0;
    let menuHome = null;
    let toastTimer = null;

    // ---- short notices
    function toast(text) {
      if (!doc) return;
      let box = byId('navSmartToast');
      if (!box) {
        box = doc.createElement('div');
        box.id = 'navSmartToast';
        box.setAttribute('role', 'status');
        doc.body.appendChild(box);
      }
      box.textContent = String(text);
      box.classList.add('show');
      clearTimeout(toastTimer);
      toastTimer = setTimeout(() => box.classList.remove('show'), TOAST_MS);
    }

    // ---- symbol search
    function searchModal() { return byId('symbolSearchModal'); }

    function buildSearch() {
      const modal = searchModal();
      if (!modal || byId('tickerSearch')) return modal;
      const card = doc.createElement('div');
      card.className = 'modal-card symbol-search-card';
      card.setAttribute('role', 'document');
      const head = doc.createElement('div');
      head.className = 'symbol-search-head';
      const input = doc.createElement('input');
      input.id = 'tickerSearch';
      input.type = 'text';
      input.autocomplete = 'off';
      input.spellcheck = false;
      input.setAttribute('data-i18n-placeholder', 'nav.search.placeholder');
      input.placeholder = t('nav.search.placeholder', '输入品种代码或名称');
      const close = doc.createElement('button');
      close.type = 'button';
      close.className = 'symbol-search-close';
      close.setAttribute('aria-label', '关闭');
      close.textContent = '×';
      head.append(input, close);
      const pills = doc.createElement('div');
      pills.className = 'symbol-search-filters';
      for (const [key, i18nKey, fallback] of FILTERS) {
        const pill = doc.createElement('button');
        pill.type = 'button';
        pill.className = 'symbol-search-filter' + (key === filter ? ' active' : '');
        pill.dataset.filter = key;
        pill.setAttribute('data-i18n', i18nKey);
        pill.textContent = t(i18nKey, fallback);
        pills.appendChild(pill);
      }
      const list = doc.createElement('div');
      list.id = 'tickerResults';
      list.className = 'symbol-search-list';
      list.setAttribute('role', 'listbox');
      card.append(head, pills, list);
      modal.appendChild(card);

      close.addEventListener('click', closeSearch);
      modal.addEventListener('click', (ev) => { if (ev.target === modal) closeSearch(); });
      input.addEventListener('input', () => { selected = 0; renderSearch(); });
      input.addEventListener('keydown', onSearchKey);
      pills.addEventListener('click', (ev) => {
        const pill = ev.target.closest ? ev.target.closest('[data-filter]') : null;
        if (!pill) return;
        filter = pill.dataset.filter;
        for (const p of pills.querySelectorAll('[data-filter]')) p.classList.toggle('active', p === pill);
        selected = 0;
        renderSearch();
      });
      list.addEventListener('click', (ev) => {
        const target = ev.target;
        const row = target.closest ? target.closest('[data-symbol]') : null;
        if (!row) return;
        const action = target.closest('[data-mode]');
        selectSymbol(row.dataset.symbol, action ? action.dataset.mode : 'replace');
      });
      return modal;
    }

    function searchSource() {
      if (ZOLT.mt.isConnected()) {
        const own = ZOLT.mt.symbolsForSearch();
        if (Array.isArray(own) && own.length) return own;
      }
      return SAMPLE_SYMBOLS;
    }

    // How many chart windows already show each symbol.
    function openCounts() {
      const counts = new Map();
      const chart = later('chart');
      if (!chart || typeof chart.getWindows !== 'function') return counts;
      const windows = attempt('chart windows', () => chart.getWindows()) || [];
      for (const w of windows) {
        const sym = String((w && w.symbol) || '').toUpperCase();
        if (sym) counts.set(sym, (counts.get(sym) || 0) + 1);
      }
      return counts;
    }

    function renderSearch() {
      const list = byId('tickerResults');
      const input = byId('tickerSearch');
      if (!list || !input) return;
      rows = filterSymbols(searchSource(), filter, input.value);
      if (selected >= rows.length) selected = Math.max(0, rows.length - 1);
      list.textContent = '';
      if (!rows.length) {
        const empty = doc.createElement('div');
        empty.className = 'symbol-search-empty';
        empty.textContent = t('nav.search.empty', '无匹配结果');
        list.appendChild(empty);
        return;
      }
      const counts = openCounts();
      rows.forEach((row, i) => {
        const item = doc.createElement('div');
        item.className = 'symbol-search-row' + (i === selected ? ' is-selected' : '');
        item.setAttribute('role', 'option');
        item.dataset.symbol = row.symbol;
        const code = doc.createElement('span');
        code.className = 'symbol-search-code';
        code.textContent = row.symbol;
        const name = doc.createElement('span');
        name.className = 'symbol-search-name';
        name.textContent = row.name && row.name !== row.symbol ? row.name : String(row.type || '');
        item.append(code, name);
        const open = counts.get(String(row.symbol).toUpperCase());
        if (open) {
          const badge = doc.createElement('span');
          badge.className = 'symbol-search-open';
          badge.textContent = '已开 ' + open;
          item.appendChild(badge);
        }
        for (const [mode, key, fallback] of [['replace', 'nav.search.openReplace', '原窗口打开'], ['new', 'nav.search.openNew', '新开窗口']]) {
          const btn = doc.createElement('button');
          btn.type = 'button';
          btn.className = 'symbol-search-action';
          btn.dataset.mode = mode;
          btn.textContent = t(key, fallback);
          item.appendChild(btn);
        }
        list.appendChild(item);
      });
    }

    function moveSelection(step) {
      if (!rows.length) return;
      selected = (selected + step + rows.length) % rows.length;
      const items = byId('tickerResults').querySelectorAll('.symbol-search-row');
      items.forEach((el, i) => el.classList.toggle('is-selected', i === selected));
      const current = items[selected];
      if (current && typeof current.scrollIntoView === 'function') current.scrollIntoView({ block: 'nearest' });
    }

    function onSearchKey(ev) {
      if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
        ev.preventDefault();
        moveSelection(ev.key === 'ArrowDown' ? 1 : -1);
      } else if (ev.key === 'Enter') {
        ev.preventDefault();
        if (rows[selected]) selectSymbol(rows[selected].symbol, 'replace');
      }
    }

    function openSearch() {
      const modal = buildSearch();
      if (!modal) return;
      ZOLT.modal.show(modal);
      const input = byId('tickerSearch');
      input.value = '';
      selected = 0;
      renderSearch();
      if (typeof input.focus === 'function') input.focus();
    }

    function closeSearch() {
      const modal = searchModal();
      if (modal && ZOLT.modal.isVisible(modal)) ZOLT.modal.hide(modal);
    }

    // Opens a symbol on the chart: "new" in a new chart window, anything else in the active one.
    function selectSymbol(symbol, mode) {
      const sym = String(symbol ?? '').trim();
      if (!sym) return false;
      const chart = later('chart');
      if (chart) attempt('chart open', () => chart.openSymbol(sym, undefined, { mode: mode === 'new' ? 'new' : 'replace' }));
      const analysis = later('analysis');
      if (analysis) attempt('analysis symbol', () => analysis.setSymbol(sym, { silent: true }));
      closeSearch();
      ZOLT.rail.show('chart');
      return true;
    }

    // ---- user menu
    function accountOf() {
      const account = loggedIn ? ZOLT.mt.getActiveAccount() : null;
      if (!account) return null;
      const { password, ...rest } = account;
      return rest;
    }

    function paintUser() {
      const btn = byId('userMenuBtn');
      if (!btn) return;
      const account = accountOf();
      const label = byId('userMenuLabel');
      const kicker = btn.querySelector('.nav-kicker');
      const avatar = byId('userMenuAvatar');
      if (account) {
        const platform = String(account.platform || 'MT5').toUpperCase();
        const type = /demo/i.test(`${account.server || ''} ${account.type || ''}`) ? 'Demo' : 'Live';
        if (avatar) avatar.textContent = platform.charAt(0);
        if (label) { label.removeAttribute('data-i18n'); label.textContent = String(account.login || ''); }
        if (kicker) { kicker.removeAttribute('data-i18n'); kicker.textContent = `${platform} - ${type}`; }
      } else {
        if (avatar) avatar.textContent = '?';
        if (label) { label.setAttribute('data-i18n', 'nav.login'); label.textContent = t('nav.login', '登录'); }
        if (kicker) { kicker.setAttribute('data-i18n', 'nav.userKicker'); kicker.textContent = t('nav.userKicker', '账户'); }
      }
      const drop = byId('userDropdown');
      if (drop) fillMenu(drop, account);
    }

    // The login dialog draws the menu (saved accounts, switching, removal); without it the menu
    // holds the active account and the logout.
    function fillMenu(drop, account) {
      const dialog = later('loginDialog');
      if (dialog) { attempt('account menu', () => dialog.fillMenu(drop, account)); return; }
      drop.textContent = '';
      const status = doc.createElement('div');
      status.className = 'user-menu-status';
      status.textContent = account ? `#${account.login} · ${account.server}` : t('account.guest', '未登录');
      drop.appendChild(status);
      const item = doc.createElement('button');
      item.type = 'button';
      item.className = 'user-menu-item';
      if (account) {
        item.id = 'menuLogout';
        item.textContent = t('account.logout', '退出登录');
        item.addEventListener('click', () => { logout(); });
      } else {
        item.id = 'menuLogin';
        item.textContent = t('account.login', '登录账户');
        item.addEventListener('click', () => { closeMenu(); openLogin(); });
      }
      drop.appendChild(item);
    }

    const menuOpen = () => { const d = byId('userDropdown'); return !!d && !d.hidden; };

    function placeMenu() {
      const btn = byId('userMenuBtn');
      const drop = byId('userDropdown');
      if (!btn || !drop || drop.hidden) return;
      const r = btn.getBoundingClientRect();
      drop.style.position = 'fixed';
      drop.style.top = `${Math.round(r.bottom + 8)}px`;
      drop.style.right = `${Math.max(0, Math.round(global.innerWidth - r.right))}px`;
      drop.style.left = 'auto';
      drop.style.zIndex = '1200';
    }

    function openMenu() {
      const drop = byId('userDropdown');
      if (!drop) return;
      // Out of the bar's stacking context while open; a marker keeps its place.
      if (!menuHome && drop.parentNode !== doc.body) {
        menuHome = typeof doc.createComment === 'function' ? doc.createComment('userDropdown') : doc.createElement('span');
        drop.parentNode.insertBefore(menuHome, drop);
        doc.body.appendChild(drop);
      }
      fillMenu(drop, accountOf());
      drop.hidden = false;
      byId('userMenuBtn')?.setAttribute('aria-expanded', 'true');
      placeMenu();
    }

    function closeMenu() {
      const drop = byId('userDropdown');
      if (!drop) return;
      drop.hidden = true;
      for (const p of ['position', 'top', 'right', 'left', 'z-index']) drop.style.removeProperty(p);
      if (menuHome && menuHome.parentNode) {
        menuHome.parentNode.insertBefore(drop, menuHome);
        menuHome.remove();
      }
      menuHome = null;
      byId('userMenuBtn')?.setAttribute('aria-expanded', 'false');
    }

    function openLogin() {
      const dialog = later('loginDialog');
      if (dialog) return dialog.open();
      if (typeof global.__zoltOpenLogin === 'function') return global.__zoltOpenLogin();
      return false;
    }

    function bindUserMenu() {
      const btn = byId('userMenuBtn');
      if (!btn) return;
      btn.addEventListener('click', (ev) => {
        ev.preventDefault();
        if (!ZOLT.mt.isConnected()) { openLogin(); return; }
        if (menuOpen()) closeMenu(); else openMenu();
      });
      doc.addEventListener('click', (ev) => {
        if (!menuOpen()) return;
        const target = ev.target;
        const inside = (id) => { const el = byId(id); return !!el && !!target && el.contains(target); };
        if (inside('userDropdown') || inside('userMenuBtn') || inside('accountDeleteModal')) return;
        closeMenu();
      }, true);
      global.addEventListener('scroll', () => { if (menuOpen()) closeMenu(); }, true);
      global.addEventListener('resize', placeMenu);
      ZOLT.__userMenuBound = true;
    }

    // ---- keyboard
    function toggleOrderTicket() {
      const trade = later('trade');
      if (!trade) return;
      const open = ZOLT.modal.isVisible(byId('tradePanelModal'));
      attempt('order ticket', () => (open ? trade.close() : trade.open()));
    }

    function onKey(ev) {
      const mod = ev.ctrlKey || ev.metaKey;
      const key = String(ev.key || '');
      const lower = key.toLowerCase();
      // A reload would lose the logins, charts, floating cards and running advisors; the
      // in-application refresh is Ctrl+Shift+R.
      if (key === 'F5' || (mod && lower === 'r')) { ev.preventDefault(); return; }
      if (mod && lower === 't') {
        ev.preventDefault();
        const positions = later('positions');
        if (positions) attempt('toolbox', () => positions.toggleDrawer());
        return;
      }
      if (key === 'F9') { ev.preventDefault(); toggleOrderTicket(); return; }
      if (mod && lower === 'k') { ev.preventDefault(); openSearch(); return; }
      if (key === 'Escape') {
        closeSearch();
        for (const id of ['loginModal', 'loginSuccessModal']) {
          const el = byId(id);
          if (el && ZOLT.modal.isVisible(el)) ZOLT.modal.hide(el);
        }
        closeMenu();
        ZOLT.rail.show('chart');
      }
    }

    // ---- account pill
    const PILL_IDS = ['navBalance', 'navEquity', 'navFloatingPnl'];

    function isPrivacyHidden() {
      return store()?.getItem(PRIVACY_KEY) === '1';
    }

    function paintPill() {
      const masked = isPrivacyHidden();
      byId('navAccountPill')?.classList.toggle('privacy-hidden', masked);
      const icon = byId('navPrivacyToggle')?.querySelector('i');
      if (icon) {
        icon.classList.toggle('fa-eye', !masked);
        icon.classList.toggle('fa-eye-slash', masked);
      }
      for (const id of PILL_IDS) {
        const el = byId(id);
        if (el) el.textContent = masked ? MASK : (el.dataset.value || '—');
      }
    }

    function applyPrivacy(hiddenFlag) {
      try { store()?.setItem(PRIVACY_KEY, hiddenFlag ? '1' : '0'); } catch (e) { /* shown as asked for this page */ }
      paintPill();
      const overlays = later('overlays');
      if (overlays) {
        attempt('big P/L', () => overlays.updateBigPnl());
        attempt('big equity', () => overlays.updateBigEquity());
      }
    }

    const given = (v) => v !== undefined && v !== null && String(v).trim() !== '';

    // Shows a summary {balance, equity, profit} (texts). While connected, one without balance and
    // equity changes nothing, so an empty answer never blanks the pill.
    function applySummary(summary) {
      const s = summary || {};
      if (ZOLT.mt.isConnected() && !given(s.balance) && !given(s.equity)) return false;
      writePill(s);
      return true;
    }

    function writePill(s) {
      const values = [s.balance, s.equity, s.profit].map((v) => (given(v) ? String(v).trim() : '—'));
      PILL_IDS.forEach((id, i) => { const el = byId(id); if (el) el.dataset.value = values[i]; });
      const pnl = byId('navFloatingPnl');
      if (pnl) {
        const tone = pnlTone(values[2]);
        pnl.classList.toggle('positive', tone === 'positive');
        pnl.classList.toggle('negative', tone === 'negative');
      }
      paintPill();
    }

    function money(n) {
      try {
        return new Intl.NumberFormat(ZOLT.i18n.dateLocale(), { minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(n);
      } catch (e) {
        return Number(n).toFixed(2);
      }
    }

    async function refreshMtSummary() {
      if (!ZOLT.mt.isConnected()) return;
      const positions = later('positions');
      if (positions && typeof positions.syncAccountFromMt === 'function') {
        // The toolbox keeps the pill itself.
        await Promise.resolve(attempt('toolbox summary', () => positions.syncAccountFromMt(false)));
        return;
      }
      try {
        const reply = await ZOLT.mt.getAccountInfo(false);
        const data = ZOLT.mtClock.unwrapBridgeTimePayload(reply);
        const { pick } = ZOLT.fields;
        if (pick(data, ['balance', 'Balance', 'equity', 'Equity'], undefined) === undefined) return;
        const info = ZOLT.mt.mapAccountInfo(reply);
        if (!info) return;
        const profit = Number(info.profit) || 0;
        const texts = { balance: money(info.balance), equity: money(info.equity), profit: (profit >= 0 ? '+' : '') + money(profit) };
        applySummary(texts);
        // The saved-account list arrives with the login dialog; it keeps the last figures.
        if (typeof ZOLT.mt.rememberAccount === 'function') {
          attempt('remember account', () => ZOLT.mt.rememberAccount({ ...ZOLT.mt.getActiveAccount(), ...texts }));
        }
      } catch (e) {
        // The poll tries again; the pill keeps what it shows.
      }
    }

    function summaryRound() {
      if (hidden() || ZOLT.mt.isBridgeHeavy() || !ZOLT.mt.isConnected()) return;
      const view = ZOLT.activity.getActive();
      if (view !== 'chart' && view !== 'account') return;
      refreshMtSummary();
    }

    // ---- platform time
    function syncClock() {
      return Promise.resolve()
        .then(() => ZOLT.mt.syncPlatformTime())
        .then(() => ZOLT.mt.flushPlatformClockUi())
        .catch(quiet('platform time'));
    }

    function sharedClockDisplay() {
      const shared = later('platformTime');
      if (!shared || typeof shared.getNow !== 'function') return false;
      const now = attempt('platform clock', () => shared.getNow());
      return !!(now && now.display);
    }

    let clockTicks = 0;
    // The trade server's time the clock shows. Its round ticks on the server's seconds, as the
    // chart's countdown does: a second that turns changes both, in one frame.
    const serverNowMs = () => ZOLT.overlaysLogic.serverNowMs(ZOLT.mtClock, ZOLT.platformTime, Date.now());

    // The status-bar clock moves every second; with no clock known, a connected client is asked
    // for one every 3 s.
    function clockRound() {
      if (hidden()) return;
      clockTicks += 1;
      if (ZOLT.mtClock.getClock() || sharedClockDisplay()) {
        ZOLT.mt.flushPlatformClockUi();
        return;
      }
      if (clockTicks % CLOCK_SYNC_EVERY_TICKS === 0 && ZOLT.mt.isConnected()) syncClock();
    }

    // ---- tool buttons
    function markPopButton(btn, on) {
      if (btn) { btn.classList.toggle('is-on', on); btn.classList.toggle('active', on); }
    }

    function popOpen(pop) { return !!pop && !pop.hidden; }

    function closePop(pop, btn) {
      if (!pop) return;
      pop.hidden = true;
      pop.classList.remove('show');
      pop.setAttribute('aria-hidden', 'true');
      markPopButton(btn, false);
    }

    function togglePop(btnId, popId) {
      const btn = byId(btnId);
      const pop = byId(popId);
      if (!pop) return;
      if (popOpen(pop)) { closePop(pop, btn); return; }
      // Back to the chart first: that closes the sentiment view and every other pop-up.
      ZOLT.rail.show('chart');
      pop.hidden = false;
      pop.classList.add('show');
      pop.setAttribute('aria-hidden', 'false');
      markPopButton(btn, true);
    }

    function toggleSentiment() {
      const sentiment = later('sentiment');
      const showing = ZOLT.rail.active() === 'sentiment';
      if (sentiment) attempt('sentiment', () => (showing ? sentiment.close() : sentiment.open()));
      else ZOLT.rail.show(showing ? 'chart' : 'sentiment');
    }

    function addCloseButton(pop) {
      const sheet = pop && pop.querySelector('.smart-sheet');
      if (!sheet || sheet.querySelector('[data-smart-close]')) return;
      const btn = doc.createElement('button');
      btn.type = 'button';
      btn.className = 'smart-sheet-close';
      btn.dataset.smartClose = '';
      btn.setAttribute('aria-label', '关闭');
      btn.textContent = '×';
      sheet.insertBefore(btn, sheet.firstChild);
    }

    function chooseAgent(name, open) {
      const board = byId('agentLogoBoard');
      if (!board) return;
      for (const card of board.querySelectorAll('.agent-logo')) card.classList.toggle('is-on', card.dataset.model === name);
      let using = byId('agentUsing');
      if (!using) {
        using = doc.createElement('div');
        using.id = 'agentUsing';
        using.className = 'agent-using';
        board.parentNode.insertBefore(using, board);
      }
      using.textContent = `当前使用 ${name} 模型`;
      if (!open) return;
      try { store()?.setItem(AGENT_MODEL_KEY, name); } catch (e) { /* chosen for this page only */ }
      const chartAi = later('chartAi');
      if (chartAi) attempt('model settings', () => chartAi.openConfig(name));
      else toast(`当前使用 ${name} 模型`);
    }

    function buildAgentBoard() {
      const board = byId('agentLogoBoard');
      if (!board) return;
      if (!board.querySelector('.agent-logo')) {
        for (const [title, names] of AGENT_GROUPS) {
          const group = doc.createElement('div');
          group.className = 'agent-logo-group';
          const head = doc.createElement('div');
          head.className = 'agent-logo-group-title';
          head.textContent = title;
          group.appendChild(head);
          for (const name of names) {
            const card = doc.createElement('button');
            card.type = 'button';
            card.className = 'agent-logo';
            card.dataset.model = name;
            card.textContent = name;
            group.appendChild(card);
          }
          board.appendChild(group);
        }
      }
      board.addEventListener('click', (ev) => {
        const card = ev.target.closest ? ev.target.closest('.agent-logo') : null;
        if (card) chooseAgent(card.dataset.model, true);
      });
      const stored = store()?.getItem(AGENT_MODEL_KEY);
      if (stored && Array.from(board.querySelectorAll('.agent-logo')).some((card) => card.dataset.model === stored)) chooseAgent(stored, false);
    }

    function bindTools() {
      for (const [btnId, view] of [['btnNavPositions', 'positions'], ['btnNavRisk', 'risk'], ['btnNavHistory', 'history']]) {
        byId(btnId)?.addEventListener('click', () => ZOLT.rail.show(view));
      }
      byId('btnMarketSentiment')?.addEventListener('click', toggleSentiment);
      byId('btnSignalScan')?.addEventListener('click', () => togglePop('btnSignalScan', 'strengthPop'));
      byId('btnAiAgent')?.addEventListener('click', () => togglePop('btnAiAgent', 'agentPop'));
      addCloseButton(byId('strengthPop'));
      addCloseButton(byId('agentPop'));
      doc.addEventListener('click', (ev) => {
        const closer = ev.target && ev.target.closest ? ev.target.closest('[data-smart-close]') : null;
        if (!closer) return;
        const pop = closer.closest('.smart-pop');
        const owner = pop && pop.id === 'strengthPop' ? 'btnSignalScan' : pop && pop.id === 'agentPop' ? 'btnAiAgent' : null;
        closePop(pop, owner ? byId(owner) : null);
      });
      buildAgentBoard();
    }

    // ---- login state
    async function logout() {
      const id = currentAccountId || ZOLT.mt.getAccountId();
      loggedIn = false;
      currentAccountId = null;
      if (id) {
        await Promise.resolve().then(() => ZOLT.mt.cancelHeavy(id)).catch(() => null);
        await Promise.resolve().then(() => ZOLT.mt.disconnectSession(id)).catch(() => null);
      }
      ZOLT.mt.clearActive();
      paintUser();
      closeMenu();
    }

    function listen() {
      global.addEventListener('zolt:mt-ready', () => {
        // Later than the other listeners of the event, so as not to compete with them.
        setTimeout(() => {
          attempt('post-login shell', () => ZOLT.mt.finalizePostLoginShell());
          syncClock();
          refreshMtSummary();
          attempt('clock', () => ZOLT.mt.flushPlatformClockUi());
        }, 120);
      });
      global.addEventListener('zolt:mt-login', (ev) => {
        loggedIn = true;
        currentAccountId = ev && ev.detail && ev.detail.account ? ev.detail.account.accountId || null : ZOLT.mt.getAccountId() || null;
        paintUser();
        setTimeout(syncClock, 300);
      });
      global.addEventListener('zolt:mt-logout', () => {
        loggedIn = false;
        currentAccountId = null;
        paintUser();
        closeMenu();
        writePill({});   // nothing of the previous account stays in the pill
      });
      global.addEventListener('zolt:locale-change', () => {
        paintUser();
        for (const el of [doc.querySelector('nav.navbar'), byId('loginModal'), searchModal()]) {
          if (el) ZOLT.i18n.applyDom(el);
        }
        if (byId('tickerResults')) renderSearch();
      });
    }

    function start() {
      if (!doc) return;
      byId('searchTrigger')?.addEventListener('click', openSearch);
      bindUserMenu();
      doc.addEventListener('keydown', onKey);
      byId('navPrivacyToggle')?.addEventListener('click', () => applyPrivacy(!isPrivacyHidden()));
      paintPill();
      ZOLT.everyBeat(CLOCK_TICK_MS, clockRound, 'app', serverNowMs);
      bindTools();
      const demo = byId('btnDemoLogin');
      if (demo) demo.hidden = true;
      listen();
      loggedIn = ZOLT.mt.isConnected();
      currentAccountId = loggedIn ? ZOLT.mt.getAccountId() : null;
      paintUser();
      const positions = later('positions');
      if (positions && typeof positions.refreshSummary === 'function') attempt('summary', () => positions.refreshSummary());
      setInterval(summaryRound, SUMMARY_EVERY_MS);
    }

    const account = Object.freeze({
      isPrivacyHidden,
      applyPrivacy,
      isLoggedIn: () => loggedIn,
      getCurrent: accountOf,
      refreshMtSummary,
      applySummary,
      pnlTone,
      filterSymbols,
      openLogin,
      logout,
      closeMenu,
      toast,
      switchTo: (accountId) => later('loginDialog')?.switchAccount(accountId),
      login: (accountId) => later('loginDialog')?.loginSaved(accountId),
      SAMPLE_SYMBOLS,
    });
    return { account, selectSymbol, start, openSearch, closeSearch, toast };
  }

  root.ZOLT.define('selectSymbol', NEEDS, (ZOLT, global) => navBar(ZOLT, global).selectSymbol);
  root.ZOLT.define('account', NEEDS, (ZOLT, global) => navBar(ZOLT, global).account);

  const doc = root.document;
  function init() {
    const ZOLT = root.ZOLT;
    try {
      navBar(ZOLT, root).start();
    } finally {
      ZOLT.__appReady = true;
      // The desktop smoke test and the test host read the flag from the window itself.
      root.__appReady = true;
      ZOLT.modules.check();
    }
  }
  if (doc) {
    if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', init);
    else init();
  }
})(typeof self !== 'undefined' ? self : globalThis);
