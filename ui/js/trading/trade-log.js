// ui/js/trading/trade-log.js: ZOLT.tradeLog, every entry and exit of the account as the broker
// confirmed it (`zolt:trade-entry`, `zolt:trade-exit`), kept per account (ZOLT.logChannel).
(function (root) {
  'use strict';
  root.ZOLT.define('tradeLog', ['logChannel', 'logDb'], (ZOLT, global) => {
    const MEMORY = 2000;
    const SHOWN = 500;
    const ACTIONS = Object.freeze({ entry: '进场', exit: '出场' });
    const dispatch = (name, detail) => global.dispatchEvent(new CustomEvent(name, { detail }));
    const formatTime = (ts) => ZOLT.logDb.formatDateTime(ts);

    // The row's words: the entry's own message, else built from the parts it has.
    function messageOf(e) {
      if (e.message) return String(e.message);
      const verb = e.action === 'exit' ? '平仓' : e.side === 'sell' ? '开空' : '开多';
      const parts = [verb];
      if (e.symbol) parts.push(e.symbol);
      if (e.volume !== undefined && e.volume !== null && e.volume !== '') parts.push(`${e.volume} 手`);
      if (e.price !== undefined && e.price !== null && e.price !== '') parts.push(`@ ${e.price}`);
      if (e.ticket) parts.push(`#${e.ticket}`);
      return parts.join(' ');
    }

    // Made at the first use: no other member is called while scripts load.
    let made = null;
    const channel = () => made || (made = ZOLT.logChannel.create({
      channel: 'trade', memory: MEMORY, shown: SHOWN, mountId: 'tradeLogMount', empty: '暂无交易日志',
      columns: [
        { head: '时间', text: (e) => formatTime(e.ts) },
        { head: '动作', text: (e) => ACTIONS[e.action] || ACTIONS.entry, cls: (e) => `log-action log-action-${e.action}` },
        { head: '来源', text: (e) => e.source || 'Trade' },
        { head: '品种', text: (e) => e.symbol || '—' },
        { copy: true },
        { head: '消息', text: messageOf },
      ],
      rowText: (e) => `${formatTime(e.ts)} ${ACTIONS[e.action] || ACTIONS.entry} ${e.source || 'Trade'} ${e.symbol || '—'} ${messageOf(e)}`,
      onPush: (e) => dispatch('zolt:trade-log', e),
    }));

    const sideOf = (d) => {
      const t = String(d.side ?? d.type ?? '').toLowerCase();
      return t.includes('sell') ? 'sell' : t.includes('buy') ? 'buy' : '';
    };

    // An event detail as a log entry of `action`.
    function fromDetail(action, detail) {
      const d = detail && typeof detail === 'object' ? detail : {};
      const e = {
        level: d.level || 'info', action, side: sideOf(d), source: d.source || 'Trade', symbol: d.symbol || '',
        volume: d.volume ?? d.lots ?? '', price: d.price ?? (action === 'exit' ? d.closePrice : d.openPrice) ?? '',
        ticket: d.ticket !== undefined && d.ticket !== null ? String(d.ticket) : '', message: d.message || '', data: d,
      };
      if (d.accountId) e.accountId = d.accountId;
      if (action === 'exit' && d.count !== undefined && !d.ticket && !d.symbol) e.message = `批量平仓 ${d.count} 笔`;
      return e;
    }

    function push(entry) {
      const e = entry && typeof entry === 'object' ? entry : {};
      return channel().push({ level: 'info', source: 'Trade', ...e, action: e.action === 'exit' ? 'exit' : 'entry' });
    }
    const entry = (fields) => push(fromDetail('entry', fields));

    // A close reaches this log by its event and, from the toolbox, by a direct call as well: the
    // same ticket and volume within a few seconds is one exit.
    const recentExits = new Map();        // `${ticket}|${volume}` -> ms
    const EXIT_SAME_MS = 10000;
    function exit(fields) {
      const e = fromDetail('exit', fields);
      if (e.ticket) {
        const key = `${e.ticket}|${e.volume}`;
        const now = Date.now();
        for (const [k, at] of recentExits) if (now - at > EXIT_SAME_MS) recentExits.delete(k);
        if (recentExits.has(key)) return null;
        recentExits.set(key, now);
      }
      return push(e);
    }

    function clear() {
      const done = channel().clear();
      dispatch('zolt:trade-log-cleared', null);
      return done;
    }

    ZOLT.whenParsed(() => {
      global.addEventListener('zolt:trade-entry', (e) => entry(e.detail));
      global.addEventListener('zolt:trade-exit', (e) => exit(e.detail));
      ZOLT.logChannel.followLogins(channel);
    });

    return Object.freeze({
      push, entry, exit, getEntries: () => channel().entries(), clear, render: (c) => channel().render(c), hydrate: (id) => channel().hydrate(id),
      subscribe: (fn) => channel().subscribe(fn), messageOf,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
