// ui/js/accounts/login-dialog.js: the login dialog, its progress layer and success dialog, the saved-account
// picks, and the user menu's account list with switching and removal. The decisions (progress
// targets, labels, badges, texts) are pure functions exported for tests; the rest reads and writes
// this dialog's own elements. One login at a time: the running mark is state, not a disabled button
// or a visible layer, so no path (a second click, a key, a pick, a hidden layer) starts another.
// The password leaves the paste box and the form as soon as a login starts.
(function (root) {
  'use strict';
  const NEEDS = ['mt', 'modal', 'uiUnlock', 'account'];
  const PREVIEW_WAIT_MS = 300;
  const PROGRESS_TICK_MS = 120;
  const WATCHDOG_MS = 18000;
  const FOCUS_DELAY_MS = 40;
  const DEFAULT_TIMEOUT_MS = 60000;
  const STAGES = ['匹配', '连接', '校验', '进入'];
  const TEXT = Object.freeze({
    title: '无感登录',
    parse: '智能解析',
    connect: '连接账户',
    connecting: '连接中…',
    inFlight: '登录进行中，请稍候',
    incomplete: '请先粘贴完整登录信息（服务器 / 账号 / 密码）',
    notDesktop: '当前页面不在桌面窗口里，无法登录（请用已弹出的 ZOLT 窗口）',
    channelOk: '桌面通道就绪 · 无感登录可用',
    channelOff: '当前页面不在桌面窗口里 · 请用已弹出的 ZOLT 窗口登录',
    matching: '正在在线匹配接入点…',
    notMatched: '未在线匹配到，登录时将再次尝试',
    matchFailed: '在线匹配失败，请检查网络',
    autoMatch: '登录时自动匹配',
    noPicks: '填写下方服务器 / 账号 / 密码进行 DLL 登录',
    noSaved: '未找到已保存账户',
    switching: '正在切换账户，请稍候…',
    menuGuest: '登录后可在此切换多个交易账户',
    vaultNotSaved: '登录成功，但密码未能保存，下次登录需重新输入：',
    savedPlaceholder: '(已保存，可留空直接登录)',
    placeholder: 'MT5\nServer: ICMarkets-Demo02\nLogin: 51234567\nPassword: ********\n\n支持中英文标签、逗号 / 竖线分隔、JSON，末尾可附 IP:端口',
  });

  // ---- pure parts

  // The progress target after a text: raised by the first matching rule, never lowered.
  const PROGRESS_RULES = [
    [(t) => t.includes('Bridge') || t.includes('DLL'), 12],
    [(t) => t.includes('在线匹配'), 28],
    [(t) => t.includes('未匹配'), 38],
    [(t) => t.includes('已匹配') && t.includes('接入点'), 48],
    [(t) => t.includes('会话已就绪') || t.includes('准备进入'), 96],
    [(t) => t.includes('校验会话'), 82],
    [(t) => t.includes('加载品种'), 92],
    [(t) => t.includes('已连接'), 100],
    [(t) => t.includes('正在连接'), 15],
  ];
  function progressTarget(text, current) {
    const t = String(text ?? '');
    const rule = PROGRESS_RULES.find(([test]) => test(t));
    return rule ? Math.max(current, rule[1]) : current;
  }

  // One tick of the bar: 2.5 towards the target; between 48 and 74 it creeps on by itself.
  function progressStep(value, target) {
    let v = value;
    let goal = target;
    if (v >= 48 && v < 74 && goal <= v + 0.35) goal = Math.min(74, v + 0.35);
    v = v < goal ? Math.min(goal, v + 2.5) : v;
    return { value: v, target: Math.max(target, goal) };
  }

  const stageOf = (value) => (value >= 96 ? 3 : value >= 82 ? 2 : value >= 48 ? 1 : 0);

  function busyLabel(text, pickLoading) {
    if (pickLoading) return '正在登录所选账户…';
    const t = String(text ?? '');
    return t.includes('…') || t.length < 24 ? t : '正在连接账户…';
  }

  function badgeOf(parsed) {
    const p = parsed || {};
    if (p.server && p.login && p.password) return '可连接';
    if (p.server || p.login || p.password || p.platform) return '信息不完整';
    return '等待粘贴';
  }

  // A typed password that only stands for the stored one.
  function isEmptyPassword(password) {
    const t = String(password ?? '');
    return !t.trim() || /已保存|留空/.test(t) || /^\*+$/.test(t.trim());
  }

  // The paste area's text for a saved account; its password is never written back.
  function prefillText(account, extraLines = []) {
    const a = account || {};
    return [
      String(a.platform || 'MT5').toUpperCase(),
      `Server: ${a.server || ''}`,
      `Login: ${a.login || ''}`,
      a.hasCred ? `Password: ${TEXT.savedPlaceholder}` : 'Password: ',
      ...extraLines,
    ].join('\n');
  }

  function routeSummary(list) {
    const head = list.slice(0, 3).join(', ');
    return list.length > 3 ? `${head} 等${list.length}个` : head;
  }

  // The endpoints an error says were tried: "…已尝试：a:443（超时）; b:443（broker-search:x, …）（其中…".
  function triedEndpoints(errorText) {
    const text = String(errorText ?? '');
    const at = text.indexOf('已尝试：');
    if (at < 0) return [];
    let rest = text.slice(at + 4);
    const end = rest.search(/[（(]其中/);
    if (end >= 0) rest = rest.slice(0, end);
    return rest.split(';').map((s) => s.trim()).filter(Boolean).map((entry) => {
      const m = /^([^\s（(]+)\s*[（(]([^）)]*)[）)]?/.exec(entry);
      const access = m ? m[1] : entry;
      const note = m ? m[2].split(/[,，]/)[0].trim().replace(/^broker-search:/, '').replace(/:dns\b/, '').trim() : '';
      return { access, note, skipped: /超时|timeout|跳过/i.test(m ? m[2] : '') };
    });
  }

  function successTexts(account) {
    const a = account || {};
    const demo = /demo/i.test(`${a.server || ''} ${a.type || ''}`);
    return {
      platform: String(a.platform || 'MT5').toUpperCase(),
      server: String(a.server || a.name || ''),
      type: demo ? '模拟账户 · 已就绪' : '实盘账户 · 已就绪',
      sub: demo ? '模拟账户已连接，可开始交易' : '实盘账户已连接，可开始交易',
      login: String(a.login || ''),
    };
  }

  // The login input from a parse, the hidden form and the saved list.
  function accountFromParse(parsed, form, saved) {
    const p = parsed || {};
    const f = form || {};
    let password = f.password || p.password || '';
    if (isEmptyPassword(password)) password = '';
    const server = String(p.server || f.server || '').trim();
    const login = String(p.login || f.login || '').trim();
    const account = {
      platform: String(f.platform || p.platform || 'MT5').toUpperCase(),
      server, login,
      broker: String(p.broker || f.broker || '').trim(),
      timeoutMs: DEFAULT_TIMEOUT_MS,
      password,
      hasCred: !!p.hasCred,
    };
    for (const key of ['host', 'port', 'serverGroup']) if (p[key]) account[key] = p[key];
    if (Array.isArray(p.onlineAccess) && p.onlineAccess.length) account.onlineAccess = p.onlineAccess.slice();
    const same = (saved || []).find((s) => String(s.login) === login && String(s.server || '').toLowerCase() === server.toLowerCase());
    if (same) {
      account.accountId = same.accountId;
      account.hasCred = true;
    }
    return account;
  }

  // ---- the dialog

  function createDialog(ZOLT, global) {
    const doc = global.document;
    const byId = (id) => (doc ? doc.getElementById(id) : null);
    const later = (name) => ZOLT[name] || null;
    const attempt = (label, fn) => ZOLT.attempt('login', label, fn);
    const toast = (text) => attempt('toast', () => ZOLT.account.toast(text));
    const errorText = (e) => (typeof e === 'string' ? e : (e && e.message) || '');

    let running = false;          // a login started here is in flight
    let switching = false;
    let entering = false;         // the success dialog is leaving once
    let pickLoading = null;
    let previewSeq = 0;
    let previewTimer = null;
    let previewCancel = { cancelled: false };
    const bar = { value: 0, target: 0, timer: null, watchdog: null, open: false };

    function h(tag, attrs, ...kids) {
      const node = doc.createElement(tag);
      for (const [k, v] of Object.entries(attrs || {})) {
        if (v === undefined || v === null || v === false) continue;
        if (k === 'text') node.textContent = String(v);
        else if (k === 'class') node.className = v;
        else node.setAttribute(k, v === true ? '' : String(v));
      }
      for (const kid of kids) if (kid) node.appendChild(kid);
      return node;
    }

    // ---- building (once; the document holds the empty frames)

    function build() {
      const dialog = byId('seamlessDialog');
      if (!dialog || byId('loginPaste')) return;
      let busy = byId('seamlessLoginBusy');
      if (!busy) busy = h('div', { id: 'seamlessLoginBusy', hidden: true, 'aria-hidden': 'true', 'aria-busy': 'false' });
      const head = h('div', { id: 'seamlessHead', class: 'seamless-head' },
        h('div', { class: 'seamless-title', text: TEXT.title }),
        h('button', { type: 'button', id: 'btnParsePaste', class: 'seamless-btn', text: TEXT.parse }),
        h('button', { type: 'button', id: 'btnDemoLogin', class: 'seamless-btn', hidden: true, text: '演示' }),
        h('button', { type: 'button', id: 'btnMtLogin', class: 'seamless-btn is-primary' },
          h('span', { id: 'btnMtLoginLabel', text: TEXT.connect })),
        h('button', { type: 'button', id: 'btnCloseLogin', class: 'seamless-close', 'aria-label': '关闭', text: '×' }));
      const desc = h('div', { id: 'seamlessDesc', class: 'seamless-desc' });
      const tick = (id, label) => h('span', { class: 'seamless-tick' }, h('em', { text: label }), h('b', { id, text: '—' }));
      const ticker = h('div', { class: 'seamless-ticker' },
        tick('seamlessTickPlatform', '平台'), tick('seamlessTickServer', '服务器'), tick('seamlessTickLogin', '账号'),
        tick('seamlessTickTimeout', '超时'),
        h('span', { id: 'seamlessChannelRow', class: 'seamless-channel' }, h('span', { id: 'seamlessChannelText' })));
      const paste = h('textarea', { id: 'loginPaste', rows: '7', spellcheck: 'false', autocomplete: 'off', placeholder: TEXT.placeholder });
      const picks = h('div', { id: 'loginAccountPicks', class: 'seamless-picks' });
      const form = h('form', { id: 'loginMtForm', hidden: true, autocomplete: 'off' },
        h('select', { id: 'loginPlatform' }, h('option', { value: 'MT5', selected: true, text: 'MT5' }), h('option', { value: 'MT4', text: 'MT4' })),
        h('input', { id: 'loginServer', type: 'text' }), h('input', { id: 'loginUser', type: 'text' }),
        h('input', { id: 'loginPassword', type: 'password', autocomplete: 'off' }), h('input', { id: 'loginBroker', type: 'text' }));
      const result = h('div', { class: 'seamless-result' },
        h('div', { id: 'seamlessParseBadge', class: 'seamless-badge', text: '等待粘贴' }),
        h('div', { id: 'seamlessPreview', class: 'seamless-preview' }),
        h('div', { id: 'loginMtStatus', class: 'seamless-status', role: 'status' }),
        form);
      const body = h('div', { class: 'seamless-body' }, h('div', { class: 'seamless-paste' }, paste, picks), result);
      busy.textContent = '';
      const track = h('div', { id: 'seamlessLoginBusyTrack', class: 'seamless-busy-track' });
      const names = h('div', { id: 'seamlessLoginBusyNames', class: 'seamless-busy-names' });
      for (const name of STAGES) {
        track.appendChild(h('span', { class: 'seamless-busy-seg' }));
        names.appendChild(h('span', { text: name }));
      }
      busy.append(h('div', { class: 'seamless-busy-card' },
        h('div', { id: 'seamlessLoginBusyLabel', class: 'seamless-busy-label' }), track, names,
        h('div', { id: 'seamlessLoginBusyHint', class: 'seamless-busy-hint' })));
      dialog.textContent = '';
      dialog.append(head, desc, ticker, body, busy);
      buildSuccess();
      bind();
    }

    function buildSuccess() {
      const modal = byId('loginSuccessModal');
      if (!modal || byId('btnLoginSuccessOk')) return;
      modal.appendChild(h('div', { class: 'modal-card login-success-card', role: 'document' },
        h('button', { type: 'button', id: 'btnCloseLoginSuccess', class: 'seamless-close', 'aria-label': '关闭', text: '×' }),
        h('div', { id: 'loginSuccessPlatform', class: 'login-success-platform' }),
        h('div', { id: 'loginSuccessServer', class: 'login-success-server' }),
        h('div', { id: 'loginSuccessType', class: 'login-success-type' }),
        h('div', { id: 'loginSuccessLogin', class: 'login-success-login' }),
        h('div', { id: 'loginSuccessStatus', class: 'login-success-status' }),
        h('div', { id: 'loginSuccessSub', class: 'login-success-sub' }),
        h('button', { type: 'button', id: 'btnLoginSuccessOk', class: 'seamless-btn is-primary', text: '进入终端' })));
    }

    function bind() {
      byId('btnCloseLogin').addEventListener('click', close);
      byId('btnParsePaste').addEventListener('click', () => refreshPreview());
      byId('btnMtLogin').addEventListener('click', (ev) => { ev.preventDefault(); submitLogin(); });
      byId('loginMtForm').addEventListener('submit', (ev) => { ev.preventDefault(); submitLogin(); });
      const paste = byId('loginPaste');
      paste.addEventListener('input', schedulePreview);
      paste.addEventListener('keydown', (ev) => {
        if (ev.key === 'Enter' && (ev.ctrlKey || ev.metaKey)) { ev.preventDefault(); submitLogin(); }
      });
      byId('loginAccountPicks').addEventListener('click', (ev) => {
        const pick = ev.target && ev.target.closest ? ev.target.closest('[data-account-id]') : null;
        if (pick) loginSaved(pick.dataset.accountId);
      });
      bindDrag(byId('seamlessHead'), byId('seamlessDialog'));
      const success = byId('loginSuccessModal');
      byId('btnLoginSuccessOk')?.addEventListener('click', enterTerminal);
      byId('btnCloseLoginSuccess')?.addEventListener('click', enterTerminal);
      success?.addEventListener('click', (ev) => { if (ev.target === success) enterTerminal(); });
      // On the window, in the capture phase: ahead of the document's Escape handlers, which would
      // hide the success dialog without entering the terminal.
      global.addEventListener('keydown', (ev) => {
        if ((ev.key === 'Enter' || ev.key === 'Escape') && ZOLT.modal.isVisible(byId('loginSuccessModal'))) {
          ev.preventDefault();
          enterTerminal();
        }
      }, true);
    }

    // The header drags the dialog; buttons and fields in it do not.
    function bindDrag(handle, dialog) {
      if (!handle || !dialog) return;
      let drag = null;
      handle.addEventListener('pointerdown', (ev) => {
        if (ev.button !== 0 || (ev.target.closest && ev.target.closest('button, input, select, textarea'))) return;
        const r = dialog.getBoundingClientRect();
        drag = { dx: ev.clientX - r.left, dy: ev.clientY - r.top, w: r.width };
        try { handle.setPointerCapture(ev.pointerId); } catch (e) { /* the drag still follows */ }
        ev.preventDefault();
      });
      handle.addEventListener('pointermove', (ev) => {
        if (!drag) return;
        const left = Math.min(Math.max(8, ev.clientX - drag.dx), Math.max(8, global.innerWidth - drag.w - 8));
        const top = Math.min(Math.max(8, ev.clientY - drag.dy), Math.max(8, global.innerHeight - 48));
        dialog.style.position = 'fixed';
        dialog.style.margin = '0';
        dialog.style.left = `${left}px`;
        dialog.style.top = `${top}px`;
      });
      const end = () => { drag = null; };
      handle.addEventListener('pointerup', end);
      handle.addEventListener('pointercancel', end);
    }

    // ---- opening and closing

    const savedAccounts = () => attempt('saved accounts', () => ZOLT.mt.loadSavedAccounts()) || [];

    function open() {
      build();
      const modal = byId('loginModal');
      if (!modal) return false;
      attempt('unlock', () => ZOLT.uiUnlock.unlock('open-login'));
      renderPicks();
      byId('seamlessDesc').textContent = '粘贴券商发来的登录信息，自动识别服务器、账号与密码并匹配接入点。';
      if (!running) {
        setStatus('');
        hideProgress();
      }
      setStep(running ? 'connect' : 'paste');
      const paste = byId('loginPaste');
      const saved = savedAccounts();
      if (!String(paste.value ?? '').trim() && saved.length) paste.value = prefillText(saved[0]);
      const dialog = byId('seamlessDialog');
      for (const p of ['position', 'left', 'top', 'margin']) dialog.style.removeProperty(p);
      ZOLT.modal.show(modal, { display: 'flex' });
      if (running) paintBar();          // a login still runs: its layer comes back with the dialog
      refreshPreview();
      setTimeout(() => { if (typeof paste.focus === 'function') paste.focus(); }, FOCUS_DELAY_MS);
      return true;
    }

    function close() {
      const modal = byId('loginModal');
      if (modal) ZOLT.modal.hide(modal);
    }

    function setStep(step) {
      const dialog = byId('seamlessDialog');
      if (dialog) dialog.dataset.step = step;
    }

    function setStatus(text, kind) {
      const el = byId('loginMtStatus');
      if (!el) return;
      el.textContent = String(text || '');
      el.classList.toggle('is-error', kind === 'error');
      el.classList.toggle('is-ok', kind === 'ok');
    }

    // ---- preview

    const pasteText = () => String(byId('loginPaste')?.value ?? '');

    function parse(text) {
      try { return ZOLT.mt.parseMtLoginPaste(text) || {}; } catch (e) { return {}; }
    }

    // Typing waits for a pause: one directory search per pause, never one per key.
    function schedulePreview() {
      clearTimeout(previewTimer);
      previewCancel.cancelled = true;
      previewTimer = setTimeout(() => { previewTimer = null; refreshPreview(); }, PREVIEW_WAIT_MS);
    }

    function routeRow(access, server, state) {
      return h('div', { class: `seamless-route is-${state}` },
        h('span', { class: 'seamless-route-access', text: access }), h('span', { class: 'seamless-route-server', text: server || '' }));
    }

    function showRoutes(list, server, state, summary) {
      const box = byId('seamlessPreview');
      box.textContent = '';
      for (const access of list) box.appendChild(routeRow(access, server, state));
      box.appendChild(h('div', { class: 'seamless-route-summary', text: summary }));
    }

    async function refreshPreview() {
      clearTimeout(previewTimer);
      previewTimer = null;
      previewCancel.cancelled = true;
      const cancel = (previewCancel = { cancelled: false });
      const seq = ++previewSeq;
      const parsed = parse(pasteText());
      byId('seamlessParseBadge').textContent = badgeOf(parsed);
      byId('seamlessTickPlatform').textContent = String(parsed.platform || 'MT5').toUpperCase();
      byId('seamlessTickServer').textContent = parsed.server || '—';
      byId('seamlessTickLogin').textContent = parsed.login || '—';
      byId('seamlessTickTimeout').textContent = `${parsed.timeoutMs || DEFAULT_TIMEOUT_MS} ms`;
      const desktop = ZOLT.mt.isDesktop();
      byId('seamlessChannelText').textContent = desktop ? TEXT.channelOk : TEXT.channelOff;
      fillForm(parsed);
      if (parsed.server && parsed.login && parsed.password) setStep(running ? 'connect' : 'parse');
      const pasted = Array.isArray(parsed.onlineAccess) ? parsed.onlineAccess : [];
      if (!pasted.length && !parsed.host && parsed.server && desktop) {
        showRoutes([], parsed.server, 'wait', TEXT.matching);
        let found;
        try {
          found = await ZOLT.mt.resolveOnlineAccessForAccount({ ...parsed, password: '' }, { cancel });
        } catch (e) {
          if (seq === previewSeq) showRoutes([], parsed.server, 'skip', TEXT.matchFailed);
          return;
        }
        if (seq !== previewSeq) return;
        const list = Array.isArray(found?.onlineAccess) ? found.onlineAccess : [];
        if (list.length) showRoutes(list, found.serverGroup || parsed.server, 'ok', routeSummary(list));
        else showRoutes([], parsed.server, 'skip', TEXT.notMatched);
        return;
      }
      if (pasted.length) showRoutes(pasted, parsed.server, 'ok', pasted.join(', '));
      else if (parsed.host) showRoutes([parsed.host], parsed.server, 'ok', String(parsed.host));
      else showRoutes([], '', 'wait', TEXT.autoMatch);
    }

    function fillForm(parsed) {
      const set = (id, v) => { const el = byId(id); if (el) el.value = v == null ? '' : String(v); };
      set('loginPlatform', parsed.platform === 'MT4' ? 'MT4' : 'MT5');
      set('loginServer', parsed.server);
      set('loginUser', parsed.login);
      set('loginPassword', parsed.password);
      set('loginBroker', parsed.broker);
    }

    function formValues() {
      const v = (id) => String(byId(id)?.value ?? '');
      return { platform: v('loginPlatform'), server: v('loginServer'), login: v('loginUser'), password: v('loginPassword'), broker: v('loginBroker') };
    }

    // The password leaves the page's fields: the paste keeps what identifies the account.
    function scrubPassword(account) {
      const paste = byId('loginPaste');
      if (paste) {
        const parsed = parse(String(paste.value ?? ''));
        const a = { ...parsed, ...account };
        const routes = (Array.isArray(a.onlineAccess) ? a.onlineAccess : a.host ? [a.port ? `${a.host}:${a.port}` : a.host] : [])
          .map((r) => `IP: ${r}`);
        paste.value = a.server || a.login ? prefillText({ ...a, hasCred: false }, routes) : '';
      }
      const field = byId('loginPassword');
      if (field) field.value = '';
    }

    // ---- connecting

    function refuse() {
      setStatus(TEXT.inFlight, 'error');
      toast(TEXT.inFlight);
    }

    const busyNow = () => running || switching || ZOLT.mt.isLoginInFlight();

    function submitLogin() {
      if (busyNow()) { refuse(); return Promise.resolve(null); }
      if (!ZOLT.mt.isDesktop()) { setStatus(TEXT.notDesktop, 'error'); return Promise.resolve(null); }
      // The hidden form mirrors the paste; a keystroke still inside the preview's pause counts too.
      const parsed = parse(pasteText());
      refreshPreview();
      const account = accountFromParse(parsed, formValues(), savedAccounts());
      if (!account.server || !account.login || (!account.password && !account.hasCred)) {
        setStatus(TEXT.incomplete, 'error');
        return Promise.resolve(null);
      }
      return loginWithMtAccount(account);
    }

    function loginSaved(accountId) {
      if (busyNow()) { refuse(); return Promise.resolve(null); }
      const saved = savedAccounts().find((s) => s.accountId === accountId);
      if (!saved) { toast(TEXT.noSaved); return Promise.resolve(null); }
      if (!ZOLT.modal.isVisible(byId('loginModal'))) open();
      return loginWithMtAccount({ ...saved, timeoutMs: DEFAULT_TIMEOUT_MS }, { pick: accountId });
    }

    function paintConnect() {
      const btn = byId('btnMtLogin');
      if (btn) btn.disabled = running;
      const label = byId('btnMtLoginLabel');
      if (label) label.textContent = running ? TEXT.connecting : TEXT.connect;
      for (const pick of byId('loginAccountPicks')?.querySelectorAll('[data-account-id]') || []) {
        pick.disabled = running && pick.dataset.accountId !== pickLoading;
        pick.classList.toggle('is-loading', running && pick.dataset.accountId === pickLoading);
      }
    }

    async function loginWithMtAccount(account, opts = {}) {
      if (busyNow()) { refuse(); return null; }
      running = true;
      pickLoading = opts.pick || null;
      build();
      setStep('connect');
      setStatus('');
      openProgress('正在连接…', 10);
      paintConnect();
      scrubPassword(account);
      let connected = null;
      try {
        connected = await ZOLT.mt.seamlessLogin(account, { bootstrap: true, onProgress: onProgress });
      } catch (e) {
        const message = errorText(e) || '登录失败';
        hideProgress();
        setStatus(message, 'error');
        showTried(message);
        toast(message);
        setStep('parse');
      } finally {
        running = false;
        pickLoading = null;
        scrubPassword(account);
        paintConnect();
        renderPicks();
      }
      if (connected) {
        // Nothing of this login stays in the paste: the next opening fills in the saved account.
        const paste = byId('loginPaste');
        if (paste) paste.value = '';
        succeeded(connected);
      }
      return connected;
    }

    function onProgress(text) {
      const t = String(text ?? '');
      bar.target = progressTarget(t, bar.target);
      byId('seamlessLoginBusyLabel').textContent = busyLabel(t, !!pickLoading);
      byId('seamlessLoginBusyHint').textContent = t;
      setStatus(t);
      paintBar();
    }

    function succeeded(connected) {
      const platform = String(connected.platform || 'MT5').toUpperCase();
      const done = `已连接 ${platform} #${connected.login}`;
      bar.target = 100;
      bar.value = 100;
      paintBar();
      setStatus(done, 'ok');
      toast(`已登录 ${connected.name || connected.login}`);
      hideProgress();
      close();
      openSuccess(connected);
      attempt('post-login shell', () => ZOLT.mt.finalizePostLoginShell());
      const id = connected.accountId;
      setTimeout(() => {
        if (ZOLT.mt.getAccountId() !== id) return;
        attempt('summary', () => ZOLT.account.refreshMtSummary());
        attempt('platform time', () => ZOLT.mt.syncPlatformTime());
        const positions = later('positions');
        if (positions && typeof positions.syncFromMt === 'function') attempt('positions', () => positions.syncFromMt());
        const chart = later('chart');
        if (chart && typeof chart.ensureChartAfterLogin === 'function') attempt('chart', () => chart.ensureChartAfterLogin());
      }, 100);
      setTimeout(() => {
        const marquee = later('marquee');
        if (marquee && typeof marquee.refreshLive === 'function') attempt('marquee', () => marquee.refreshLive());
      }, 2800);
    }

    function showTried(message) {
      const tried = triedEndpoints(message);
      if (!tried.length) return;
      const box = byId('seamlessPreview');
      box.textContent = '';
      for (const t of tried) box.appendChild(routeRow(t.access, t.note, t.skipped ? 'skip' : 'fail'));
      byId('seamlessParseBadge').textContent = '未连上';
    }

    // ---- progress layer

    function openProgress(text, target) {
      bar.open = true;
      bar.value = 0;
      bar.target = target || 8;
      const busy = byId('seamlessLoginBusy');
      ZOLT.modal.show(busy, { ariaBusy: true, display: 'flex' });
      byId('seamlessLoginBusyLabel').textContent = busyLabel(text, !!pickLoading);
      byId('seamlessLoginBusyHint').textContent = text;
      clearInterval(bar.timer);
      clearTimeout(bar.watchdog);
      bar.timer = setInterval(() => {
        Object.assign(bar, progressStep(bar.value, bar.target));
        paintBar();
      }, PROGRESS_TICK_MS);
      // Whatever the login is doing, the layer never holds the dialog longer than this; the login
      // itself stays marked as running until it ends.
      bar.watchdog = setTimeout(hideProgress, WATCHDOG_MS);
      paintBar();
    }

    function paintBar() {
      const busy = byId('seamlessLoginBusy');
      if (!busy) return;
      if (running && bar.open && !ZOLT.modal.isVisible(busy)) ZOLT.modal.show(busy, { ariaBusy: true, display: 'flex' });
      const stage = stageOf(bar.value);
      const segs = byId('seamlessLoginBusyTrack')?.querySelectorAll('.seamless-busy-seg') || [];
      segs.forEach((seg, i) => {
        seg.classList.toggle('is-lit', i <= stage);
        seg.classList.toggle('is-current', i === stage && bar.value < 100);
      });
      busy.dataset.progress = String(Math.round(bar.value));
    }

    function hideProgress() {
      bar.open = false;
      clearInterval(bar.timer);
      clearTimeout(bar.watchdog);
      bar.timer = null;
      bar.watchdog = null;
      const busy = byId('seamlessLoginBusy');
      if (busy) ZOLT.modal.hide(busy);
    }

    // ---- success dialog

    function openSuccess(connected) {
      const modal = byId('loginSuccessModal');
      if (!modal) return;
      const s = successTexts(connected);
      const badge = byId('loginSuccessPlatform');
      badge.textContent = s.platform;
      badge.classList.toggle('is-mt4', s.platform === 'MT4');
      byId('loginSuccessServer').textContent = s.server;
      byId('loginSuccessType').textContent = s.type;
      byId('loginSuccessLogin').textContent = s.login;
      byId('loginSuccessStatus').textContent = s.type;
      const vault = connected.vaultSaveError ? TEXT.vaultNotSaved + connected.vaultSaveError : '';
      byId('loginSuccessSub').textContent = vault || s.sub;
      byId('loginSuccessSub').classList.toggle('is-warn', !!vault);
      if (vault) toast(vault);
      entering = false;
      ZOLT.modal.show(modal, { display: 'flex' });
    }

    function enterTerminal() {
      const modal = byId('loginSuccessModal');
      if (entering || !ZOLT.modal.isVisible(modal)) return;
      entering = true;
      ZOLT.modal.hide(modal);
      const frame = typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame : (fn) => setTimeout(fn, 16);
      frame(() => frame(() => {
        attempt('post-login shell', () => ZOLT.mt.finalizePostLoginShell());
        const chart = later('chart');
        if (chart && typeof chart.ensureChartAfterLogin === 'function') attempt('chart', () => chart.ensureChartAfterLogin({ soft: true }));
        setTimeout(() => {
          const overlays = later('overlays');
          if (overlays && typeof overlays.refresh === 'function') attempt('overlays', () => overlays.refresh());
        }, 160);
      }));
    }

    // ---- saved-account picks

    const kindOf = (a) => (/demo/i.test(`${a.server || ''} ${a.type || ''}`) ? '模拟' : '实盘');

    function renderPicks() {
      const box = byId('loginAccountPicks');
      if (!box) return;
      box.textContent = '';
      const saved = savedAccounts();
      if (!saved.length) {
        box.appendChild(h('div', { class: 'seamless-picks-hint', text: TEXT.noPicks }));
        return;
      }
      for (const a of saved) {
        box.appendChild(h('button', { type: 'button', class: 'seamless-pick', 'data-account-id': a.accountId },
          h('span', { class: 'seamless-pick-platform', text: String(a.platform || 'MT5').toUpperCase() }),
          h('span', { class: 'seamless-pick-login', text: String(a.login) }),
          h('span', { class: 'seamless-pick-server', text: String(a.server) }),
          h('span', { class: 'seamless-pick-kind', text: kindOf(a) })));
      }
      paintConnect();
    }

    // ---- user menu: saved accounts, switching, removal

    function menuItem(id, text, onClick) {
      const item = h('button', { type: 'button', id, class: 'user-menu-item', text });
      item.addEventListener('click', onClick);
      return item;
    }

    function fillMenu(drop, account) {
      drop.textContent = '';
      const nav = ZOLT.account;
      drop.appendChild(h('div', { class: 'user-menu-title', text: account ? '切换账户' : '账户' }));
      drop.appendChild(h('div', { class: 'user-menu-status', text: account ? `#${account.login}` : '未登录' }));
      const list = h('div', { id: 'accountMenuList', class: 'account-menu-list' });
      drop.appendChild(list);
      if (!account) {
        list.appendChild(h('div', { class: 'account-menu-hint', text: TEXT.menuGuest }));
        drop.appendChild(menuItem('menuLogin', '登录账户', () => { nav.closeMenu(); open(); }));
        return;
      }
      for (const a of savedAccounts()) list.appendChild(menuRow(a, account.accountId));
      drop.appendChild(menuItem('menuAddAccount', '添加账户', () => { nav.closeMenu(); open(); }));
      drop.appendChild(menuItem('menuLogout', '退出登录', () => { nav.logout(); }));
    }

    function menuRow(a, activeId) {
      const name = String(a.name || `${a.platform} ${a.login}`);
      const del = h('button', { type: 'button', class: 'account-menu-delete', 'aria-label': '删除', text: '×' });
      const row = h('div', { class: 'account-menu-row' + (a.accountId === activeId ? ' is-active' : ''), role: 'button', tabindex: '0',
        'data-account-id': a.accountId },
        h('span', { class: 'account-menu-initial', text: name.slice(0, 1).toUpperCase() }),
        h('span', { class: 'account-menu-name', text: name }),
        h('span', { class: 'account-menu-sub', text: `#${a.login} · ${a.server}` }),
        h('span', { class: 'account-menu-kind', text: kindOf(a) }),
        a.accountId === activeId ? h('span', { class: 'account-menu-check', text: '✓' }) : null,
        del);
      row.addEventListener('click', (ev) => {
        if (ev.target && ev.target.closest && ev.target.closest('.account-menu-delete')) return;
        switchAccount(a.accountId);
      });
      row.addEventListener('keydown', (ev) => {
        if (ev.key === 'Enter' || ev.key === ' ') { ev.preventDefault(); switchAccount(a.accountId); }
      });
      del.addEventListener('click', (ev) => { ev.stopPropagation(); askDelete(a); });
      return row;
    }

    function repaintMenu() {
      const drop = byId('userDropdown');
      if (drop && !drop.hidden) fillMenu(drop, ZOLT.account.getCurrent());
    }

    async function switchAccount(accountId) {
      const nav = ZOLT.account;
      const current = nav.getCurrent();
      if (!nav.isLoggedIn() || !accountId || (current && current.accountId === accountId)) { nav.closeMenu(); return null; }
      if (busyNow()) { toast(TEXT.switching); return null; }
      const saved = savedAccounts().find((s) => s.accountId === accountId);
      if (!saved) { toast(TEXT.noSaved); return null; }
      switching = true;
      const row = byId('accountMenuList')?.querySelector(`[data-account-id="${accountId}"] .account-menu-sub`);
      if (row) row.textContent = '切换中…';
      toast(`正在切换到 #${saved.login}…`);
      let connected = null;
      try {
        connected = await ZOLT.mt.seamlessLogin({ ...saved }, {
          bootstrap: true, isSwitch: true, switchFrom: current ? current.accountId : ZOLT.mt.getAccountId(), onProgress: toast,
        });
        toast(`已切换至 ${String(connected.platform).toUpperCase()} #${connected.login}`);
        attempt('post-login shell', () => ZOLT.mt.finalizePostLoginShell());
        attempt('summary', () => nav.refreshMtSummary());
        const positions = later('positions');
        if (positions && typeof positions.syncFromMt === 'function') attempt('positions', () => positions.syncFromMt());
        const chart = later('chart');
        if (chart && typeof chart.ensureChartAfterLogin === 'function') attempt('chart', () => chart.ensureChartAfterLogin());
        setTimeout(() => {
          const marquee = later('marquee');
          if (marquee && typeof marquee.refreshLive === 'function') attempt('marquee', () => marquee.refreshLive());
        }, 2000);
      } catch (e) {
        toast(errorText(e).split('\n')[0] || '切换失败');
      } finally {
        switching = false;
        repaintMenu();
      }
      return connected;
    }

    function deleteModal() {
      let modal = byId('accountDeleteModal');
      if (modal) return modal;
      modal = h('div', { id: 'accountDeleteModal', class: 'modal-overlay', hidden: true, 'aria-hidden': 'true', role: 'dialog', 'aria-modal': 'true' });
      doc.body.appendChild(modal);
      modal.addEventListener('click', (ev) => { if (ev.target === modal) ZOLT.modal.hide(modal); });
      return modal;
    }

    function askDelete(a) {
      const modal = deleteModal();
      modal.textContent = '';
      const cancel = h('button', { type: 'button', id: 'btnAccountDeleteCancel', class: 'seamless-btn', text: '取消' });
      const confirm = h('button', { type: 'button', id: 'btnAccountDeleteOk', class: 'seamless-btn is-danger', text: '删除' });
      modal.appendChild(h('div', { class: 'modal-card account-delete-card', role: 'document' },
        h('div', { class: 'account-delete-title', text: '删除已保存账户' }),
        h('div', { class: 'account-delete-text', text: `确定删除已保存账户 ${String(a.platform || 'MT5').toUpperCase()} #${a.login}？删除后这份登录资料会从列表里消失。` }),
        h('div', { class: 'account-delete-chips' }, h('span', { text: String(a.server) }), h('span', { text: kindOf(a) })),
        h('div', { class: 'account-delete-actions' }, cancel, confirm)));
      cancel.addEventListener('click', () => ZOLT.modal.hide(modal));
      confirm.addEventListener('click', () => {
        ZOLT.modal.hide(modal);
        const removed = attempt('forget', () => ZOLT.mt.forgetAccount(a.accountId));
        if (!removed) { toast('删除失败，请重试'); return; }
        renderPicks();
        repaintMenu();
        toast(`已删除账户 #${a.login}`);
        const current = ZOLT.account.getCurrent();
        if (current && current.accountId === a.accountId) ZOLT.account.logout();
      });
      ZOLT.modal.show(modal, { display: 'flex' });
    }

    return {
      build, open, close, submitLogin, loginSaved, loginWithMtAccount, refreshPreview, schedulePreview, switchAccount,
      fillMenu, renderPicks, isBusy: busyNow,
    };
  }

  root.ZOLT.define('loginDialog', NEEDS, (ZOLT, global) => {
    const dialog = createDialog(ZOLT, global);
    const doc = global.document;
    // The markup is there before anything opens the dialog (the boot opener and the unlock hotkey
    // show the frame directly).
    if (doc && typeof doc.getElementById === 'function') {
      if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', dialog.build);
      else dialog.build();
    }
    return Object.freeze({
      ...dialog,
      progressTarget, progressStep, stageOf, busyLabel, badgeOf, isEmptyPassword, prefillText, routeSummary,
      triedEndpoints, successTexts, accountFromParse, TEXT,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
