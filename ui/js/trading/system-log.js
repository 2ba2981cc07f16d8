// ui/js/trading/system-log.js: ZOLT.systemLog, the account's system log: sign-ins and sign-outs,
// sessions, expert advisors, and what other modules report. Kept per account (ZOLT.logChannel).
(function (root) {
  'use strict';
  root.ZOLT.define('systemLog', ['logChannel', 'logDb'], (ZOLT, global) => {
    const LEVELS = Object.freeze({ info: '信息', warn: '警告', error: '错误', debug: '调试' });
    const MEMORY = 1500;
    const SHOWN = 500;
    const dispatch = (name, detail) => global.dispatchEvent(new CustomEvent(name, { detail }));
    const formatTime = (ts) => ZOLT.logDb.formatDateTime(ts, { ms: true });
    const messageOf = (e) => [e.message, ZOLT.logChannel.dataText(e.data)].filter(Boolean).join(' ');

    // Made at the first use: no other member is called while scripts load.
    let made = null;
    const channel = () => made || (made = ZOLT.logChannel.create({
      channel: 'system', memory: MEMORY, shown: SHOWN, mountId: 'systemLogMount', empty: '暂无系统日志',
      columns: [
        { head: '时间', text: (e) => formatTime(e.ts) },
        { head: '级别', text: (e) => LEVELS[e.level] || LEVELS.info, cls: (e) => `log-level log-level-${e.level || 'info'}` },
        { head: '来源', text: (e) => e.source || 'System' },
        { copy: true },
        { head: '消息', text: messageOf },
      ],
      rowText: (e) => `${formatTime(e.ts)} [${LEVELS[e.level] || LEVELS.info}] ${e.source || 'System'} ${messageOf(e)}`,
      onPush: (e) => dispatch('zolt:system-log', e),
      onClear: () => clear(),
    }));

    function push(entry) {
      const e = entry && typeof entry === 'object' ? entry : { message: String(entry ?? '') };
      const level = LEVELS[e.level] ? e.level : 'info';
      return channel().push({ ...e, level, source: e.source || 'System', message: String(e.message ?? '') });
    }
    const at = (level) => (message, source, data) => push({ level, message, source, data });

    function clear() {
      const done = channel().clear();
      dispatch('zolt:system-log-cleared', null);
      push({ level: 'info', message: '系统日志已清空', source: 'System' });
      return done;
    }

    const accountOf = (d) => ZOLT.logChannel.accountOfLogin(d);

    async function start() {
      const entries = await channel().hydrate();
      if (!entries.length) push({ level: 'info', message: 'ZOLT Terminal 已启动', source: 'System' });
    }

    function init() {
      global.addEventListener('zolt:mt-login', async (e) => {
        const a = (e.detail && e.detail.account) || e.detail || {};
        const id = accountOf(e.detail);
        const ts = Date.now();            // the time of the login, not of the reload that follows it
        await channel().hydrate(id);
        push({ level: 'info', source: 'Login', message: `账户已登录 ${a.platform || ''} #${a.login || ''} @ ${a.server || ''}`, data: { accountId: id }, ts });
      });
      global.addEventListener('zolt:mt-ready', (e) => {
        const d = e.detail || {};
        push({ level: 'info', source: 'Bridge', message: `会话就绪，品种与账户已加载（${d.accountId || accountOf(d) || 'connected'}）` });
      });
      global.addEventListener('zolt:mt-logout', () => {
        // Written under the account that was active, then the guest's log is shown.
        push({ level: 'warn', source: 'Login', message: '账户已登出', accountId: channel().account() || ZOLT.logDb.currentAccountId() });
        channel().hydrate(ZOLT.logDb.GUEST_ID);
      });
      global.addEventListener('zolt:ea-started', (e) => {
        const d = e.detail || {};
        push({ level: 'info', source: 'ZEA', message: `策略已挂载 ${d.name || d.id || ''}`, data: { symbol: d.symbol, timeframe: d.timeframe } });
      });
      global.addEventListener('zolt:ea-stopped', (e) => {
        const d = e.detail || {};
        push({ level: 'info', source: 'ZEA', message: `策略已卸载 ${d.id || ''}`, data: { reason: d.reason } });
      });
      start();
    }

    const doc = global.document;
    if (doc) {
      if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', init);
      else init();
    }

    return Object.freeze({
      push, info: at('info'), warn: at('warn'), error: at('error'),
      getEntries: () => channel().entries(), clear, render: (c) => channel().render(c), formatTime, hydrate: (id) => channel().hydrate(id), subscribe: (fn) => channel().subscribe(fn),
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
