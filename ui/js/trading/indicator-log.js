// ui/js/trading/indicator-log.js: ZOLT.indLog, the runs of the chart's indicators, kept per account
// (ZOLT.logChannel) and echoed on the console.
(function (root) {
  'use strict';
  root.ZOLT.define('indLog', ['logChannel', 'logDb'], (ZOLT, global) => {
    const MEMORY = 400;
    const formatTime = (ts) => ZOLT.logDb.formatDateTime(ts);
    const LEVELS = Object.freeze({ info: 'INFO', warn: 'WARN', error: 'ERROR' });
    const mountId = 'indLogMount';
    const shownNow = () => { const m = global.document?.getElementById(mountId); return !!(m && m.offsetParent !== null); };

    // Made at the first use: no other member is called while scripts load.
    let made = null;
    const channel = () => made || (made = ZOLT.logChannel.create({
      channel: 'indicator', memory: MEMORY, shown: MEMORY, mountId, empty: '暂无指标日志', filterable: true,
      columns: [
        { head: '时间', text: (e) => formatTime(e.ts) },
        { head: '级别', text: (e) => LEVELS[e.level] || LEVELS.info, cls: (e) => `log-chip-level log-level-${e.level || 'info'}` },
        { head: '来源', text: (e) => e.source || '—' },
        { copy: true },
        { head: '消息', text: (e) => [e.msg, e.data].filter(Boolean).join(' ') },
      ],
      rowText: (e) => `${formatTime(e.ts)} [${LEVELS[e.level] || LEVELS.info}] ${e.source || '—'} ${[e.msg, e.data].filter(Boolean).join(' ')}`,
      repaintOnPush: shownNow,
    }));

    const at = (level) => (source, msg, data) => {
      const text = ZOLT.logChannel.dataText(data);
      global.console?.log?.(`[ind:${source || '—'}] ${msg ?? ''} ${text}`);
      return channel().push({ level, source: String(source || '—'), msg: String(msg ?? ''), data: text });
    };

    ZOLT.whenParsed(() => ZOLT.logChannel.followLogins(channel));

    return Object.freeze({
      log: at('info'), warn: at('warn'), error: at('error'), render: (c) => channel().render(c), clear: () => channel().clear(),
      hydrate: (id) => channel().hydrate(id), size: () => channel().size(), getEntries: () => channel().entries(),
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
