// ui/js/trading/exit-log.js: ZOLT.exitLog, every action of the conditional exit engine and the
// ticket's entry stops taken from it, kept per account (ZOLT.logChannel). Usable from the moment
// the script runs: entries made before the database opens are kept through the first reload.
(function (root) {
  'use strict';
  root.ZOLT.define('exitLog', ['logChannel', 'logDb'], (ZOLT, global) => {
    const MEMORY = 400;
    const formatTime = (ts) => ZOLT.logDb.formatDateTime(ts);
    const LEVELS = Object.freeze({ info: 'INFO', warn: 'WARN', error: 'ERROR' });

    // Made at the first use: no other member is called while scripts load.
    let made = null;
    const channel = () => made || (made = ZOLT.logChannel.create({
      channel: 'exit', memory: MEMORY, shown: MEMORY, mountId: 'exitLogMount', empty: '暂无条件出场日志', filterable: true,
      columns: [
        { head: '时间', text: (e) => formatTime(e.ts) },
        { head: '级别', text: (e) => LEVELS[e.level] || LEVELS.info, cls: (e) => `log-chip-level log-level-${e.level || 'info'}` },
        { copy: true },
        { head: '消息', text: (e) => [e.msg, e.data].filter(Boolean).join(' ') },
      ],
      rowText: (e) => `${formatTime(e.ts)} [${LEVELS[e.level] || LEVELS.info}] ${[e.msg, e.data].filter(Boolean).join(' ')}`,
    }));

    const at = (level) => (msg, data) => {
      const text = ZOLT.logChannel.dataText(data);
      global.console?.log?.(`[exit] ${msg ?? ''} ${text}`);
      return channel().push({ level, source: 'exit', msg: String(msg ?? ''), data: text });
    };

    ZOLT.whenParsed(() => ZOLT.logChannel.followLogins(channel));

    return Object.freeze({
      log: at('info'), warn: at('warn'), error: at('error'), render: (c) => channel().render(c), clear: () => channel().clear(),
      hydrate: (id) => channel().hydrate(id), size: () => channel().size(), getEntries: () => channel().entries(),
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
