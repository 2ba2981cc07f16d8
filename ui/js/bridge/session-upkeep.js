// ui/js/bridge/session-upkeep.js: what runs around a login: the bootstrap after it, the shell leaving its
// logged-out look, the monitor that keeps the active account's bridge session alive, and the
// restore of the session after a page reload.
(function (root) {
  'use strict';
  root.ZOLT.define('mtSession', ['mt', 'mtClock', 'mtSymbols', 'mtLogin', 'mtSaved', 'fields'], (ZOLT, global) => {
    const ACTIVE_ID_KEY = 'zolt_mt_active_id';
    const BOOTSTRAP_LIMIT_MS = 4000;
    const LATE_PRIME_MS = 5000;
    const MONITOR_EVERY_MS = 12000;
    const RESTORE_AFTER_MS = 600;
    // Re-logins while the bridge stays down: the first at the third failed check, then no sooner
    // than this after the last one failed, doubling up to five minutes.
    const RELOGIN_FIRST_WAIT_MS = 60000;
    const RELOGIN_MAX_WAIT_MS = 300000;

    let healthFails = 0;
    let monitorTimer = null;
    let probing = false;            // a round is running (a probe may wait long on a slow bridge)
    let reloginWait = RELOGIN_FIRST_WAIT_MS;
    let reloginNotBefore = 0;
    let restoreDone = false;

    // Members of modules that land later (system log, chart, toolbox); absent ones are skipped.
    const later = (name) => ZOLT[name] || null;

    function storage() {
      try { return global.localStorage || null; } catch (e) { return null; }
    }

    function systemLog(level, text) {
      const log = later('systemLog');
      if (log && typeof log[level] === 'function') {
        try { log[level](text, 'Reconnect'); return; } catch (e) { /* the console still has it */ }
      }
      const write = level === 'error' ? console.error : level === 'warn' ? console.warn : console.info;
      write.call(console, `[Reconnect] ${text}`);
    }

    const settle = (promise) => Promise.resolve().then(() => promise).then((v) => v, () => null);

    // After a login or restore: symbols, account summary, positions and server time together, for
    // at most 4 s; then zolt:mt-ready with what arrived (nulls for the rest).
    async function postLoginBootstrap() {
      const mt = ZOLT.mt;
      const account = mt.getActiveAccount();
      const accountId = mt.getAccountId();
      const tasks = [
        settle(ZOLT.mtSymbols.listSymbols({ force: true })),
        settle(mt.getAccountInfo(false)),
        settle(mt.getPositions()),
        settle(mt.getServerTime()),
      ];
      const got = [null, null, null, null];
      tasks.forEach((task, i) => task.then((v) => { got[i] = v; }));
      let timer = null;
      const timedOut = await Promise.race([
        Promise.all(tasks).then(() => false),
        new Promise((resolve) => { timer = setTimeout(() => resolve(true), BOOTSTRAP_LIMIT_MS); }),
      ]);
      clearTimeout(timer);
      if (timedOut) console.warn(`[mt-session] bootstrap still waiting after ${BOOTSTRAP_LIMIT_MS} ms; going on with what arrived`);
      const [, accountInfo, positions, serverTime] = got;
      ZOLT.mtClock.applyPlatformTimeFromBridge(accountInfo, positions, serverTime);

      const symbols = ZOLT.mtSymbols.getCachedSymbols().slice();
      if (!symbols.length) {
        setTimeout(() => settle(ZOLT.mtSymbols.primeSymbolResolver()), LATE_PRIME_MS);
      }
      const result = { symbols, accountInfo, positions, serverTime };
      // A logout or another login during the wait makes this bootstrap stale: nobody hears of it.
      if (!mt.isConnected() || mt.getAccountId() !== accountId) return result;
      global.dispatchEvent(new global.CustomEvent('zolt:mt-ready', {
        detail: { account, symbols: symbols.slice(), accountInfo, positions, serverTime },
      }));
      return result;
    }

    // The shell leaves its logged-out look.
    function finalizePostLoginShell() {
      ZOLT.mt.clearQuoteBackoffs();
      const chart = later('chart');
      if (chart && typeof chart.setGuestMode === 'function') {
        try { chart.setGuestMode(false); } catch (e) { console.warn('[mt-session] chart guest mode', e); }
      }
      const doc = global.document;
      if (doc) {
        doc.getElementById('chartArea')?.classList.remove('is-guest');
        const splash = doc.getElementById('chartGuestSplash');
        if (splash) splash.hidden = true;
        for (const id of ['positionsDrawer', 'positionsDrawerToggle']) {
          const el = doc.getElementById(id);
          if (el) el.hidden = false;
        }
      }
      const positions = later('positions');
      if (positions && typeof positions.syncDrawerDom === 'function') {
        try { positions.syncDrawerDom(); } catch (e) { console.warn('[mt-session] drawer', e); }
      }
      ZOLT.mtClock.flushPlatformClockUi();
    }

    function hidden() {
      const doc = global.document;
      return !!(doc && (doc.hidden || doc.visibilityState === 'hidden'));
    }

    function canRelogin(account) {
      return !!(account && (account.password || account.hasCred || account.accountId));
    }

    // Where a re-login may go. The active record can carry access points the bridge's reply filled
    // in, and the native side sends a vault password only to points it knows for the server; so the
    // copy names only the points the saved entry kept (none without one) and never a password.
    const ROUTE_FIELDS = ['host', 'port', 'onlineAccess', 'endpointSource'];
    function reloginCopy(account) {
      const saved = ZOLT.mtSaved.loadSavedAccounts().find((e) => e.accountId === account.accountId);
      const copy = { ...account, hasCred: true };
      delete copy.password;   // the native side takes it from the credential vault
      for (const field of ROUTE_FIELDS) {
        delete copy[field];
        if (saved && saved[field] !== undefined) copy[field] = saved[field];
      }
      return copy;
    }

    async function relogin(account) {
      healthFails = 0;
      systemLog('warn', `断线重连：重新登录 ${account.login} @ ${account.server}`);
      const copy = reloginCopy(account);
      try {
        await ZOLT.mtLogin.seamlessLogin(copy, { bootstrap: true });
        reloginWait = RELOGIN_FIRST_WAIT_MS;
        reloginNotBefore = 0;
      } catch (e) {
        reloginNotBefore = Date.now() + reloginWait;
        reloginWait = Math.min(reloginWait * 2, RELOGIN_MAX_WAIT_MS);
        throw e;
      }
    }

    // One round of the monitor. Resolves to what it did: "skip", "ok", "ensure", "wait", "relogin".
    async function monitorRound() {
      const mt = ZOLT.mt;
      if (probing) return 'skip';
      probing = true;
      try {
        const id = mt.getAccountId();
        if (!mt.isConnected() || !id || mt.isLoginInFlight() || hidden() || mt.isBridgeHeavy()) return 'skip';
        // Is the session live? The bridge status lists the sessions the bridge holds; a failed
        // check answers false.
        if (await mt.verifyBridgeSession(id)) {
          if (healthFails > 0) systemLog('info', `会话心跳恢复（accountId=${id}）`);
          healthFails = 0;
          reloginWait = RELOGIN_FIRST_WAIT_MS;
          reloginNotBefore = 0;
          return 'ok';
        }
        healthFails += 1;
        systemLog('warn', `会话心跳失败 #${healthFails}（accountId=${id}）`);
        if (healthFails === 1) {
          // Its failure is the one just counted; the next rounds decide what follows.
          await mt.ensureSession(id).catch(() => null);
          return 'ensure';
        }
        const account = mt.getActiveAccount();
        if (healthFails >= 3 && canRelogin(account) && Date.now() >= reloginNotBefore) {
          await relogin(account);
          return 'relogin';
        }
        return 'wait';
      } catch (e) {
        healthFails += 1;
        systemLog('error', `重连监控异常 #${healthFails}: ${e && e.message ? e.message : String(e)}`);
        return 'error';
      } finally {
        probing = false;
      }
    }

    function startMonitor() {
      stopMonitor();
      healthFails = 0;
      monitorTimer = setInterval(monitorRound, MONITOR_EVERY_MS);
    }

    function stopMonitor() {
      if (monitorTimer !== null) clearInterval(monitorTimer);
      monitorTimer = null;
    }

    // "MT5:Server:123" -> its parts; the server name may itself hold a colon.
    function splitAccountId(id) {
      const text = String(id || '');
      const first = text.indexOf(':');
      const last = text.lastIndexOf(':');
      if (first < 0 || last === first) return { platform: text.trim(), server: '', login: '' };
      return { platform: text.slice(0, first).trim(), server: text.slice(first + 1, last).trim(), login: text.slice(last + 1).trim() };
    }

    // After a reload: the stored account's summary asks the native side to ensure its session on
    // the way; a good answer makes it active again without asking for the password.
    async function restoreSessionOnBoot() {
      const mt = ZOLT.mt;
      const store = storage();
      const storedId = store ? String(store.getItem(ACTIVE_ID_KEY) || '').trim() : '';
      if (!storedId || mt.isConnected() || mt.isLoginInFlight()) return false;
      try {
        const reply = await mt.invoke('mt_account_info_get', { accountId: storedId, includeCashflow: false });
        // The user may have logged in by hand meanwhile.
        if (!reply || reply.ok !== true || mt.isConnected() || mt.isLoginInFlight()) return false;
        const data = reply.data && typeof reply.data === 'object' ? reply.data : {};
        const { pickText } = ZOLT.fields;
        const parts = splitAccountId(storedId);
        const account = mt.normalizeAccount({
          accountId: storedId,
          platform: pickText(data, ['platform'], '') || parts.platform || 'MT5',
          server: pickText(data, ['server'], '') || parts.server,
          login: pickText(data, ['login'], '') || parts.login,
          hasCred: true,
        }, data);
        mt.setActive(account);
        ZOLT.mtClock.applyPlatformTimeFromBridge(reply);
        postLoginBootstrap().catch((e) => console.warn('[mt-session] bootstrap after restore failed', e));
        return true;
      } catch (e) {
        console.warn('[mt-session] session restore failed; staying logged out', e);
        return false;
      }
    }

    // Once per page load, after the other modules' listeners exist: they start when the document
    // is parsed, so the wait counts from then. Counted from this script's own load it was a guess
    // that a busy machine lost: the session came back before the positions list listened, which
    // then never took the account as its own and every engine watching it stayed idle.
    function scheduleRestore() {
      if (restoreDone || !global.document) return;
      restoreDone = true;
      ZOLT.whenParsed(() => setTimeout(() => { restoreSessionOnBoot(); }, RESTORE_AFTER_MS));
    }
    scheduleRestore();

    return Object.freeze({
      postLoginBootstrap, finalizePostLoginShell, startMonitor, stopMonitor, monitorRound,
      restoreSessionOnBoot, splitAccountId,
      getHealthFails: () => healthFails,
      isMonitoring: () => monitorTimer !== null,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
