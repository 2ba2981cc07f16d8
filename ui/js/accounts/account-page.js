// ui/js/accounts/account-page.js: the account view, the logged-in account's money in large numerals,
// polled every 30 s while it is the active view and refreshed after position pushes.
(function (root) {
  'use strict';
  root.ZOLT.define('accountPage', ['accountPageLogic', 'mt', 'mtClock', 'indLog', 'activity', 'rail'], (ZOLT, global) => {
    const doc = global.document;
    const VIEW = 'account';
    const POLL_MS = 30000;
    const PUSH_SETTLE_MS = 350;

    let summary = null;
    let pollTimer = null;
    let pushTimer = null;
    // Each refresh and each logout takes a new number; an answer for an older number is dropped,
    // so a refresh that outlives a logout never draws the old account again.
    let generation = 0;

    const byId = (id) => doc.getElementById(id);
    const isActive = () => ZOLT.activity.getActive() === VIEW;

    function setText(id, text) {
      const node = byId(id);
      if (node) node.textContent = text;
    }

    function span(cls, text) {
      const node = doc.createElement('span');
      node.className = cls;
      node.textContent = text;
      return node;
    }

    function drawEmpty() {
      const cards = byId('accountCards');
      const empty = byId('accountEmpty');
      if (cards) cards.hidden = true;
      if (empty) empty.hidden = false;
      const head = byId('accountPageHead');
      if (head) head.textContent = '';
    }

    // The trade server's wall clock, or the machine's when the server has not told its time yet.
    const wallNow = () => {
      const ms = ZOLT.mtClock.nowMs();
      return Number.isFinite(ms) ? ms : Date.now();
    };

    function drawHead(v) {
      const head = byId('accountPageHead');
      if (!head) return;
      head.textContent = '';
      head.append(
        span('account-head-login', v.login), span('account-head-at', '@'), span('account-head-server', v.server),
        span('account-badge account-badge-platform', v.platform), span('account-badge account-badge-currency', v.currency),
        span('account-head-item', '开户日期 ' + v.opening), span('account-head-item', '交易天数 ' + v.days));
    }

    function draw(info) {
      if (!info) return drawEmpty();
      const v = ZOLT.accountPageLogic.pageView(info, wallNow());
      const cards = byId('accountCards');
      const empty = byId('accountEmpty');
      if (empty) empty.hidden = true;
      if (cards) {
        cards.hidden = false;
        for (const d of ['up', 'down', 'flat']) cards.classList.toggle('is-' + d, v.direction === d);
      }
      drawHead(v);
      setText('accountHeroEquity', v.equity);
      setText('accountHeroEquityNote', v.equityNote);
      setText('accountHeroProfit', v.profit);
      setText('accountEquityDirection', v.directionText);
      setText('accountHeroBalance', v.balance);
      setText('accountHeroBalanceNote', v.balanceNote);
      setText('accountMetricFree', v.free);
      setText('accountMetricFreeNote', v.freeNote);
      setText('accountMetricMargin', v.margin);
      setText('accountMetricLevel', v.level);
      const equity = byId('accountHeroEquity');
      if (equity) {
        equity.classList.toggle('is-up', v.direction === 'up');
        equity.classList.toggle('is-down', v.direction === 'down');
      }
      byId('accountMetricLevel')?.classList.toggle('is-warning', v.levelWarning);
      return undefined;
    }

    function forget() {
      generation++;
      summary = null;
      drawEmpty();
    }

    async function refresh() {
      const mt = ZOLT.mt;
      if (!mt.isConnected()) return forget();
      const mine = ++generation;
      const accountId = mt.getAccountId();
      try {
        const reply = await mt.getAccountInfo(false);
        if (mine !== generation || !mt.isConnected() || mt.getAccountId() !== accountId) return undefined;
        if (!reply || reply.ok === false) throw new Error(reply?.error || reply?.message || 'no answer');
        const info = mt.mapAccountInfo(reply);
        if (info) {
          summary = info;
          draw(summary);
        }
      } catch (e) {
        if (mine === generation) ZOLT.indLog.warn('account', '账户数据拉取失败: ' + (e && e.message ? e.message : String(e)));
      }
      return undefined;
    }

    function poll() {
      if (doc.hidden || !isActive()) return;
      ZOLT.attempt('account', 'poll', refresh);
    }

    function startTimer() {
      if (!pollTimer) pollTimer = global.setInterval(poll, POLL_MS);
    }

    function stopTimer() {
      if (pollTimer) global.clearInterval(pollTimer);
      pollTimer = null;
      if (pushTimer) global.clearTimeout(pushTimer);
      pushTimer = null;
    }

    // Draws the last summary at once, then asks for a fresh one.
    function open() {
      draw(summary);
      startTimer();
      return refresh();
    }

    // Brings the view to the front (the rail then opens it) or, when it is in front, opens it again.
    function show() {
      const area = byId('accountArea');
      if (area && area.hidden) {
        ZOLT.rail.show(VIEW);
        return Promise.resolve();
      }
      return open();
    }

    function onPush() {
      if (!isActive()) return;
      if (pushTimer) global.clearTimeout(pushTimer);
      pushTimer = global.setTimeout(() => {
        pushTimer = null;
        if (isActive()) ZOLT.attempt('account', 'push refresh', refresh);
      }, PUSH_SETTLE_MS);
    }

    function boot() {
      if (!byId('accountArea')) return;
      byId('accountRefreshBtn')?.addEventListener('click', () => ZOLT.attempt('account', 'refresh', refresh));
      byId('accountBackBtn')?.addEventListener('click', () => ZOLT.rail.show('chart'));
      global.addEventListener('zolt:mt-logout', forget);
      global.addEventListener('zolt:push-position', onPush);
      // A login while the page is in front fills it at once rather than at the next poll.
      global.addEventListener('zolt:mt-ready', () => { if (isActive()) ZOLT.attempt('account', 'login refresh', refresh); });
      ZOLT.rail.registerView({ id: VIEW, open, close: stopTimer });
      ZOLT.activity.register(VIEW, { views: [VIEW], onActivate: startTimer, onDeactivate: stopTimer });
      drawEmpty();
    }
    ZOLT.whenParsed(boot);

    return Object.freeze({ show, refresh });
  });
})(typeof self !== 'undefined' ? self : globalThis);
