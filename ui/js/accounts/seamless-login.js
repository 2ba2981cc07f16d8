// ui/js/accounts/seamless-login.js: the client side of the broker login, one at a time per window. The
// password travels once, in the login request; afterwards the native side keeps it in the
// credential vault and nothing here holds or logs it.
(function (root) {
  'use strict';
  root.ZOLT.define('mtLogin', ['mt', 'mtSession', 'mtClock', 'mtEndpoints'], (ZOLT, global) => {
    const ACTIVE_ID_KEY = 'zolt_mt_active_id';
    const SWITCH_REVERIFY_MS = 400;
    const TEXT = Object.freeze({
      inFlight: '登录进行中，请稍候',
      needServer: '请填写服务器和账号',
      needPassword: '请填写服务器、账号和密码',
      failed: '登录失败',
      unconfirmed: '登录失败：Bridge 未确认连接',
      switchNotReady: '切换登录后会话未就绪（可能被旧账户重连覆盖），请再试一次',
      noBridge: '未找到交易桥接程序 ZOLTcore.exe，请先构建 Bridge 后再登录',
      noMt5: '缺少 MT5 客户端组件 MicroZOLTNet2.dll（应位于 DLL_New 目录），无法登录 MT5 账户',
    });

    // Texts that stand in for a stored password rather than being one.
    const PLACEHOLDER = /已保存|可留空|leave\s*blank|saved\s*cred/i;
    const MASK_ONLY = /^(?:\*+|[•●]+)$/;

    function isPlaceholderPassword(password) {
      const text = String(password ?? '').trim();
      return !!text && (PLACEHOLDER.test(text) || MASK_ONLY.test(text));
    }

    // A copy without members that are null, undefined or the empty text, in nested objects too.
    function stripNullish(value) {
      if (Array.isArray(value)) return value.map(stripNullish);
      if (value === null || typeof value !== 'object') return value;
      const out = {};
      for (const [key, v] of Object.entries(value)) {
        if (v === null || v === undefined || v === '') continue;
        out[key] = stripNullish(v);
      }
      return out;
    }

    const fail = (text) => new Error(text);
    const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

    function storage() {
      try { return global.localStorage || null; } catch (e) { return null; }
    }

    function progress(opts, text) {
      if (typeof opts.onProgress !== 'function') return;
      try { opts.onProgress(text); } catch (e) { /* a broken listener never fails a login */ }
    }

    // Leaves the previous account before a switch; a failure here is logged and ignored.
    async function leavePrevious(previousId, opts) {
      const mt = ZOLT.mt;
      progress(opts, '正在断开当前账户…');
      try {
        ZOLT.mtSession.stopMonitor();
        await Promise.resolve(mt.cancelHeavy(previousId)).catch(() => null);
        storage()?.removeItem(ACTIVE_ID_KEY);
        mt.clearActive();
        await mt.disconnectSession(previousId);
      } catch (e) {
        console.warn('[mt-login] leaving the previous account failed', e && e.message ? e.message : e);
      }
    }

    async function checkComponents(platform) {
      let status = null;
      try { status = await ZOLT.mt.dllStatus(); } catch (e) { status = null; }
      if (!status) return;
      if (status.bridgeExists === false) throw fail(TEXT.noBridge);
      if (status.mt5Exists === false && platform === 'MT5') throw fail(TEXT.noMt5);
    }

    async function vaultHas(accountId) {
      try { return (await ZOLT.mt.invoke('cred_vault_has', { accountId })) === true; } catch (e) { return false; }
    }

    const hasRoutes = (a) => (Array.isArray(a?.onlineAccess) && a.onlineAccess.length > 0) || !!String(a?.host ?? '').trim();

    // The account with the directory's access points for its server, when the directory knows it.
    // opts.cancel ({cancelled}) stops the search between keywords once a newer one has begun.
    async function resolveOnlineAccessForAccount(account, opts) {
      const a = account && typeof account === 'object' ? account : {};
      const server = String(a.server ?? '').trim();
      if (hasRoutes(a) || !ZOLT.mt.isDesktop() || !server) return a;
      const match = ZOLT.mtEndpoints;
      const platform = String(a.platform ?? '').trim().toUpperCase();
      const platformFilter = platform === 'MT4' || platform === 'MT5' ? platform : 'all';
      for (const company of match.serverSearchKeywords(server)) {
        if (opts?.cancel?.cancelled) break;
        let reply;
        try { reply = await ZOLT.mt.invoke('broker_search_online', { company, platformFilter }); } catch (e) { continue; }
        const rows = Array.isArray(reply?.rows) ? reply.rows : Array.isArray(reply?.data?.rows) ? reply.data.rows : [];
        const row = match.matchBrokerServerRow(rows, server, platform || undefined);
        const access = Array.isArray(row?.access) ? row.access.map(String).filter(Boolean) : [];
        if (!access.length) continue;
        // The core may still accept a loose MT4 match; the page only takes the same server.
        const name = match.rowServerName(row);
        if (platform === 'MT4' && !match.sameServerName(name, server) && match.matchKey(name) !== match.matchKey(server)) continue;
        return {
          ...a,
          onlineAccess: access,
          broker: String(a.broker ?? '').trim() || row.company || '',
          serverGroup: String(a.serverGroup ?? '').trim() || name || server,
        };
      }
      return a;
    }

    // The login itself, inside the in-flight mark.
    async function connect(account, opts, isSwitch) {
      const mt = ZOLT.mt;
      if (isSwitch) {
        const previousId = mt.getActiveAccount()?.accountId || storage()?.getItem(ACTIVE_ID_KEY) || opts.switchFrom || '';
        if (previousId) await leavePrevious(previousId, opts);
      }

      progress(opts, '检查 Bridge / DLL…');
      // The record never carries a password; the typed one joins the request only.
      let payload = stripNullish(mt.normalizeAccount(account || {}));
      await checkComponents(String(payload.platform || 'MT5').toUpperCase());
      if (!payload.server || !payload.login) throw fail(TEXT.needServer);

      let typed = typeof account?.password === 'string' ? account.password : '';
      if (isPlaceholderPassword(typed)) {
        typed = '';
        payload.hasCred = true;
      }
      if (typed) {
        payload.password = typed;
      } else {
        const stored = await vaultHas(payload.accountId);
        if (!stored && !account?.hasCred && !payload.hasCred) throw fail(TEXT.needPassword);
        // An empty password asks the native side to take the stored one.
        payload.password = '';
        payload.hasCred = true;
      }

      progress(opts, '正在在线匹配服务器接入点…');
      const resolved = await resolveOnlineAccessForAccount(payload);
      if (resolved !== payload) {
        const keep = { password: payload.password, hasCred: payload.hasCred };
        payload = stripNullish(mt.normalizeAccount({ ...resolved, hasCred: keep.hasCred }));
        payload.password = keep.password ?? '';
        if (keep.hasCred) payload.hasCred = true;
      }

      const routes = Array.isArray(payload.onlineAccess) ? payload.onlineAccess.length : 0;
      progress(opts, routes || payload.host
        ? `已匹配 ${routes || 1} 个接入点，正在连接交易服务器…`
        : '未匹配到接入点，仍尝试连接（可粘贴 IP:端口）…');

      const reply = await mt.invoke('mt_seamless_login', { account: payload });
      if (!reply || reply.ok !== true) throw fail(reply && reply.error ? String(reply.error) : TEXT.failed);
      if (!reply.data || reply.data.connected !== true) throw fail(reply.error ? String(reply.error) : TEXT.unconfirmed);

      // From here on the password lives only in the vault.
      const { password, ...withoutPassword } = payload;
      // The login worked but the vault could not keep the password: the saved entry says so, and
      // the caller tells the trader.
      const vaultSaveError = reply.vaultSaveError ? String(reply.vaultSaveError) : '';
      const connected = mt.normalizeAccount({ ...withoutPassword, hasCred: true }, reply.data);
      // Only the access points this login named are kept with it: the core sends a stored password
      // only to those, so routes the bridge merely reported would make the next login refuse.
      const remembered = { ...connected, hasCred: !vaultSaveError };
      if (!hasRoutes(payload)) { delete remembered.onlineAccess; delete remembered.host; delete remembered.port; }
      mt.rememberAccount(remembered, true);
      mt.setActive(connected);
      if (vaultSaveError) connected.vaultSaveError = vaultSaveError;
      ZOLT.mtClock.applyPlatformTimeFromBridge(reply);

      if (isSwitch && !(await mt.verifyBridgeSession(connected.accountId))) {
        await delay(SWITCH_REVERIFY_MS);
        if (!(await mt.verifyBridgeSession(connected.accountId))) throw fail(TEXT.switchNotReady);
      }

      return connected;
    }

    // The workspace after a login. It runs once the in-flight mark is gone: the client refuses the
    // account summary and positions while a login is in flight, so a bootstrap started inside it
    // would only ever collect nulls.
    function enterTerminal(opts) {
      const warn = (what) => (e) => console.warn(`[mt-login] ${what} failed`, e && e.message ? e.message : e);
      progress(opts, '会话已就绪…');
      if (opts.bootstrap !== false) {
        progress(opts, '准备进入终端…');
        ZOLT.mtSession.postLoginBootstrap().catch(warn('bootstrap'));
      }
      ZOLT.mtSession.finalizePostLoginShell();
      ZOLT.mtClock.syncPlatformTime().catch(warn('clock sync'));
    }

    // seamlessLogin(account, {bootstrap, isSwitch, switchFrom, onProgress}) -> the connected record.
    async function seamlessLogin(account, options) {
      const opts = options || {};
      const mt = ZOLT.mt;
      if (mt.isLoginInFlight()) throw fail(TEXT.inFlight);
      const isSwitch = !!(opts.isSwitch || opts.switchFrom);
      mt.setLoginInFlight(true);
      if (isSwitch) mt.beginHeavyBridgeOp('account-switch');
      let connected;
      try {
        connected = await connect(account, opts, isSwitch);
      } finally {
        if (isSwitch) mt.endHeavyBridgeOp('account-switch');
        mt.setLoginInFlight(false);
      }
      enterTerminal(opts);
      return connected;
    }

    return Object.freeze({ seamlessLogin, resolveOnlineAccessForAccount, isPlaceholderPassword, stripNullish, TEXT });
  });
})(typeof self !== 'undefined' ? self : globalThis);
