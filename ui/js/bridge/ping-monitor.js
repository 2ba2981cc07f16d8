// ui/js/bridge/ping-monitor.js: the latency to the trade server in the status bar, measured every 15 s,
// and the pop-up list of the account's access points to switch to. The decisions (what a reply
// says, how the badge and the rows read, where the pop-up goes) are plain functions; the rest only
// writes the status-bar elements, always as text.
(function (root) {
  'use strict';
  root.ZOLT.define('pingMonitor', ['mt', 'fields'], (ZOLT, global) => {
    const PERIOD_MS = 15000;
    const FOLLOW_UP_MS = 700;
    const FOLLOW_UPS_MAX = 4;
    const BOOT_RECHECK_MS = 2500;
    const POP_WIDTH = 360;
    const T = Object.freeze({
      none: '—',
      timeout: '超时',
      measured: (ms, source) => `服务器延迟 ${ms}ms（${source === 'api' ? '协议层实测' : 'TCP 连接'}）`,
      unreachable: '服务器连接超时',
      measuring: '正在测量服务器延迟',
      clickHint: '。点击查看线路',
      account: '当前账户',
      loading: '正在测速…',
      loginFirst: '请先登录。',
      scanFailed: '测速失败',
      switchFailed: '切换失败',
      noRows: '这次登录没有记下可切换的接入点。重新登录后再试。',
      current: '当前线路',
      use: '使用此线路',
      connecting: '连接中',
      restartScan: '请重启终端后再查看线路。',
      restartSwitch: '请重启终端后再切换线路。',
    });

    const errorText = (e) => (typeof e === 'string' ? e : (e && e.message) || '');
    const f = () => ZOLT.fields;

    // ---- pure parts

    // What a ping reply says: {kind: 'value', pingMs, source, platform}, {kind: 'pending'} while the
    // bridge is still measuring, or {kind: 'other'} (which changes nothing).
    function readPingReply(reply) {
      if (!reply || typeof reply !== 'object' || reply.ok === false) return { kind: 'other' };
      const d = reply.data && typeof reply.data === 'object' ? reply.data : reply;
      const ms = f().num(d.pingMs, NaN);
      if (Number.isFinite(ms)) {
        return { kind: 'value', pingMs: ms, source: f().text(d.source), platform: f().text(d.platform) };
      }
      if (d.pending === true || d.pong === true) return { kind: 'pending' };
      return { kind: 'other' };
    }

    function latencyClass(ms) {
      if (ms === null || ms === undefined || !Number.isFinite(Number(ms))) return 'is-none';
      const n = Number(ms);
      if (n < 0) return 'is-down';
      if (n < 80) return 'is-good';
      if (n < 200) return 'is-mid';
      return 'is-slow';
    }

    // {text, className, title} of the status-bar badge for `last` (or null).
    function badgeView(last) {
      const ms = last ? Number(last.pingMs) : NaN;
      const shown = Math.round(ms);
      let text = T.none, title = T.measuring;
      if (last && ms >= 0) { text = `${shown}ms`; title = T.measured(shown, last.source); }
      else if (last && ms < 0) { text = T.timeout; title = T.unreachable; }
      return { text, className: 'asb-item asb-ping ' + latencyClass(last ? ms : null), title: title + T.clickHint };
    }

    // Where the pop-up opens: above its anchor, right edges aligned, kept inside the window.
    function popupPlacement(anchor, width, winW, winH) {
      const w = width > 0 ? width : POP_WIDTH;
      return {
        left: Math.max(8, Math.min(anchor.right - w, winW - w - 8)),
        bottom: Math.max(8, winH - anchor.top + 8),
      };
    }

    function accountLine(account) {
      if (!account) return T.account;
      const login = String(account.login ?? '').trim();
      const parts = [account.platform, login ? '#' + login : '', account.server]
        .map((s) => String(s ?? '').trim()).filter(Boolean);
      return parts.length ? parts.join(' · ') : T.account;
    }

    // {address, host, port, latency: {text, className}, current} of one access-scan row.
    function accessRowView(row) {
      const host = f().text(row && row.host).trim();
      const port = f().num(row && row.port, 0);
      const given = f().text(row && row.access).trim();
      const address = given || (host && port ? `${host}:${port}` : host);
      const ms = f().num(row && row.pingMs, NaN);
      const up = Number.isFinite(ms) && ms >= 0;
      return {
        address, host, port,
        latency: { text: up ? `${Math.round(ms)}ms` : T.timeout, className: up ? latencyClass(ms) : 'is-down' },
        current: !!(row && row.current),
      };
    }

    // An error of the scan or switch as the user reads it: a terminal that lacks the command is
    // asked to restart; anything else is shown as it came.
    function friendlyAccessError(error, kind) {
      const cmd = kind === 'switch' ? 'mt_access_switch' : 'mt_access_scan';
      const text = errorText(error) || (kind === 'switch' ? T.switchFailed : T.scanFailed);
      const low = text.toLowerCase();
      if (low.includes('not found') || low.includes('unknown command') || low.includes(cmd)) {
        return kind === 'switch' ? T.restartSwitch : T.restartScan;
      }
      return text;
    }

    // ---- the probe

    let last = null;
    let failStreak = 0;
    let followUps = 0;
    let inFlight = null;
    let inFlightRound = -1;
    let timer = null;
    let followTimer = null;
    let generation = 0;              // bumped by stop: a reply of an earlier round is ignored

    const doc = global.document;
    const byId = (id) => (doc ? doc.getElementById(id) : null);
    const copyLast = () => (last ? { ...last } : null);

    function drawBadge() {
      const value = byId('accPing');
      if (!value) return;
      const view = badgeView(last);
      const item = value.closest('.asb-ping') || value.parentElement;
      if (value.textContent !== view.text) value.textContent = view.text;
      if (item) {
        if (item.className !== view.className) item.className = view.className;
        if (item.title !== view.title) item.title = view.title;
      }
    }

    function finish() {
      drawBadge();
      global.dispatchEvent(new CustomEvent('zolt:ping-updated', { detail: copyLast() }));
    }

    function refresh() {
      if (doc && doc.hidden) return Promise.resolve(copyLast());
      if (!ZOLT.mt.isConnected()) {
        last = null;
        drawBadge();
        return Promise.resolve(null);
      }
      // Never two probes at once: a probe of an earlier round (before a stop) is waited out first.
      if (inFlight) return inFlightRound === generation ? inFlight : inFlight.then(() => refresh());
      const round = generation;
      inFlightRound = round;
      const probe = Promise.resolve()
        .then(() => ZOLT.mt.ping())
        .then((reply) => {
          if (round !== generation) return;
          const r = readPingReply(reply);
          if (r.kind === 'value') {
            last = { pingMs: r.pingMs, source: r.source, platform: r.platform, ts: Date.now() };
            failStreak = 0;
            followUps = 0;
          } else if (r.kind === 'pending' && followUps < FOLLOW_UPS_MAX) {
            followUps++;
            clearTimeout(followTimer);
            followTimer = setTimeout(() => { followTimer = null; refresh(); }, FOLLOW_UP_MS);
          }
        }, () => {
          if (round !== generation) return;
          failStreak++;
          followUps = 0;
          // One lost probe can be a hiccup; two in a row mean the server is out of reach.
          if (failStreak >= 2) last = { pingMs: -1, source: 'none', platform: '', ts: Date.now() };
        })
        .then(() => {
          if (inFlight === probe) inFlight = null;
          if (round === generation) finish();
          return copyLast();
        });
      inFlight = probe;
      return probe;
    }

    function stop() {
      generation++;
      if (timer) clearInterval(timer);
      if (followTimer) clearTimeout(followTimer);
      timer = null;
      followTimer = null;
    }

    function start() {
      stop();
      followUps = 0;
      timer = setInterval(refresh, PERIOD_MS);
      return refresh();
    }

    // ---- the access-point pop-up

    let scanRound = 0;
    let switching = false;

    const pop = () => byId('accPingPop');
    const isOpen = () => !!pop() && !pop().hidden;

    function place() {
      const el = pop(), anchor = byId('accPingItem');
      if (!el || !anchor) return;
      const at = popupPlacement(anchor.getBoundingClientRect(), el.offsetWidth, global.innerWidth, global.innerHeight);
      el.style.left = at.left + 'px';
      el.style.bottom = at.bottom + 'px';
    }

    function make(tag, className, text) {
      const node = doc.createElement(tag);
      if (className) node.className = className;
      if (text !== undefined) node.textContent = text;
      return node;
    }

    function showMessage(text, isError) {
      const list = byId('accPingList');
      if (!list) return;
      list.textContent = '';
      list.appendChild(make('div', 'acc-ping-msg' + (isError ? ' is-error' : ''), text));
    }

    // A message above the rows, keeping them (a failed switch leaves the list as it was).
    function noteAboveRows(text) {
      const list = byId('accPingList');
      if (!list) return;
      list.querySelector('.acc-ping-msg')?.remove();
      list.insertBefore(make('div', 'acc-ping-msg is-error', text), list.firstElementChild);
    }

    function renderRows(rows) {
      const list = byId('accPingList');
      if (!list) return;
      list.textContent = '';
      for (const row of rows) {
        const view = accessRowView(row);
        const line = make('div', 'acc-ping-row' + (view.current ? ' is-cur' : ''));
        line.appendChild(make('span', 'acc-ping-addr', view.address));
        line.appendChild(make('span', 'acc-ping-ms ' + view.latency.className, view.latency.text));
        if (view.current) {
          line.appendChild(make('span', 'acc-ping-cur', T.current));
        } else {
          const use = make('button', 'acc-ping-use', T.use);
          use.type = 'button';
          use.addEventListener('click', (e) => { e.stopPropagation(); useRow(view, use); });
          line.appendChild(use);
        }
        list.appendChild(line);
      }
    }

    function scan() {
      const round = ++scanRound;
      const current = () => round === scanRound && isOpen();
      if (!ZOLT.mt.isConnected()) {
        showMessage(T.loginFirst, false);
        return Promise.resolve(null);
      }
      if (typeof ZOLT.mt.scanAccess !== 'function') {
        showMessage(T.restartScan, true);
        return Promise.resolve(null);
      }
      showMessage(T.loading, false);
      return Promise.resolve()
        .then(() => ZOLT.mt.scanAccess())
        .then((reply) => {
          if (reply && reply.ok === false) throw reply.error || T.scanFailed;
          const d = reply && reply.data && typeof reply.data === 'object' ? reply.data : reply;
          const rows = d && Array.isArray(d.rows) ? d.rows : [];
          if (!current()) return rows;
          if (rows.length) renderRows(rows); else showMessage(T.noRows, false);
          return rows;
        })
        .catch((e) => {
          if (current()) showMessage(friendlyAccessError(errorText(e) || T.scanFailed, 'scan'), true);
          return null;
        });
    }

    function setUseButtons(disabled) {
      const list = byId('accPingList');
      if (!list) return;
      for (const b of list.querySelectorAll('.acc-ping-use')) b.disabled = disabled;
    }

    // One switch at a time; the list is scanned again afterwards so the current mark is the bridge's.
    function useRow(view, button) {
      if (switching || !view.host || !(view.port > 0)) return Promise.resolve(false);
      if (typeof ZOLT.mt.switchAccess !== 'function') {
        noteAboveRows(T.restartSwitch);
        return Promise.resolve(false);
      }
      switching = true;
      setUseButtons(true);
      button.textContent = T.connecting;
      return Promise.resolve()
        .then(() => ZOLT.mt.switchAccess(view.host, view.port))
        .then((reply) => {
          if (reply && reply.ok === false) throw reply.error || T.switchFailed;
          switching = false;
          refresh();
          scan();
          return true;
        })
        .catch((e) => {
          switching = false;
          button.textContent = T.use;
          setUseButtons(false);
          noteAboveRows(friendlyAccessError(errorText(e) || T.switchFailed, 'switch'));
          return false;
        });
    }

    function openPopup() {
      const el = pop();
      if (!el) return;
      const sub = byId('accPingPopSub');
      if (sub) sub.textContent = accountLine(ZOLT.mt.getActiveAccount());
      el.hidden = false;
      el.setAttribute('aria-hidden', 'false');
      place();
      scan();
    }

    function closePopup() {
      const el = pop();
      if (!el || el.hidden) return;
      scanRound++;
      el.hidden = true;
      el.setAttribute('aria-hidden', 'true');
    }

    // ---- page life

    function init() {
      const item = byId('accPingItem');
      item?.addEventListener('click', (e) => {
        e.stopPropagation();
        if (isOpen()) closePopup(); else openPopup();
      });
      byId('accPingClose')?.addEventListener('click', closePopup);
      byId('accPingRefresh')?.addEventListener('click', () => { refresh(); scan(); });
      doc.addEventListener('click', (e) => {
        const el = pop();
        if (isOpen() && !el.contains(e.target) && !(item && item.contains(e.target))) closePopup();
      });
      doc.addEventListener('keydown', (e) => { if (e.key === 'Escape' && isOpen()) closePopup(); });
      global.addEventListener('resize', () => { if (isOpen()) place(); });
      global.addEventListener('zolt:mt-login', () => { failStreak = 0; start(); });
      global.addEventListener('zolt:mt-logout', () => {
        stop();
        last = null;
        failStreak = 0;
        drawBadge();
        closePopup();
      });
      drawBadge();
      if (ZOLT.mt.isConnected()) start();
      else setTimeout(() => { if (!timer && ZOLT.mt.isConnected()) start(); }, BOOT_RECHECK_MS);
    }

    if (doc && typeof doc.addEventListener === 'function') {
      if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', init);
      else init();
    }

    return Object.freeze({
      start, stop, refresh,
      getLast: copyLast,
      readPingReply, latencyClass, badgeView, popupPlacement, accountLine, accessRowView, friendlyAccessError,
      openPopup, closePopup,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
