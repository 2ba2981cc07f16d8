// ui/js/trading/log-channel.js: ZOLT.logChannel, what the four account log channels share: recent
// entries in memory, every entry stored under the account it was made in, a reload per account
// switch, and the table with its 20-row pager, copy cells and level filter. An entry made while a
// reload runs is held and stored once the reload is done, under its own account, so that a switch
// never drops or misfiles an audit line.
(function (root) {
  'use strict';
  root.ZOLT.define('logChannel', ['logDb', 'logPager', 'logCopy'], (ZOLT, global) => {
    const doc = global.document;

    // create({channel, memory, shown, columns: [{head, text(entry), cls?}], rowText(entry), empty,
    // mountId, filterable, repaintOnPush(): bool, onPush(entry)}).
    function create(o) {
      let list = [];                  // oldest first, entries of the current account
      let account = null;             // the account whose entries are in `list`
      let reloading = true;           // until the first load the store is not known to be ready
      let held = [];                  // entries made while reloading, stored after it
      let reloadSeq = 0;
      let page = 1;
      let filter = 'all';
      let mount = null;
      let paintQueued = false;
      const listeners = new Set();

      const trim = () => { if (list.length > o.memory) list = list.slice(list.length - o.memory); };

      function push(entry) {
        const e = { ts: Date.now(), ...(entry || {}) };
        delete e._dbId;
        const own = String(e.accountId ?? e._accountId ?? '').trim();
        e.accountId = own || ZOLT.logDb.currentAccountId();
        delete e._accountId;
        if (account === null || e.accountId === account) {
          // Kept in time order: an entry stamped when its event happened may arrive after a later one.
          let at = list.length;
          while (at > 0 && Number(list[at - 1].ts) > Number(e.ts)) at -= 1;
          list.splice(at, 0, e);
          trim();
        }
        if (reloading) held.push(e);
        else ZOLT.logDb.append(o.channel, e);
        for (const fn of listeners) ZOLT.attempt('log', 'listener', () => fn(e));
        if (o.onPush) ZOLT.attempt('log', 'push', () => o.onPush(e));
        if (!o.repaintOnPush || o.repaintOnPush()) schedulePaint();
        return e;
      }

      // Loads the entries of `accountId` (resolved when absent) and makes it the channel's account.
      async function hydrate(accountId) {
        const id = ZOLT.logDb.switchAccount(ZOLT.logDb.resolveAccountId(accountId));
        const seq = ++reloadSeq;
        reloading = true;
        account = id;
        list = list.filter((e) => e.accountId === id && held.includes(e));
        await ZOLT.logDb.ready();
        const rows = await ZOLT.logDb.load(o.channel, { limit: o.memory, accountId: id });
        if (seq !== reloadSeq) return list.slice();
        const stored = rows.map((r) => { const e = { ...r, accountId: r._accountId }; delete e._accountId; return e; });
        const seen = new Set(stored.map((e) => `${e.ts}|${e.msg ?? e.message ?? ''}`));
        const early = held.filter((e) => e.accountId === id && !seen.has(`${e.ts}|${e.msg ?? e.message ?? ''}`));
        list = [...stored, ...early].sort((a, b) => Number(a.ts) - Number(b.ts));
        trim();
        reloading = false;
        const toStore = held;
        held = [];
        for (const e of toStore) ZOLT.logDb.append(o.channel, e);
        page = 1;
        schedulePaint();
        return list.slice();
      }

      function clear() {
        list = [];
        held = held.filter((e) => e.accountId !== account);
        page = 1;
        const done = ZOLT.logDb.clear(o.channel, { accountId: account || ZOLT.logDb.currentAccountId() });
        schedulePaint();
        return done;
      }

      const subscribe = (fn) => { listeners.add(fn); return () => listeners.delete(fn); };
      const entries = () => list.slice();

      // ---- the table

      const levelOk = (e) => filter === 'all' || (filter === 'warn' ? e.level === 'warn' : e.level === 'error');

      function schedulePaint() {
        if (paintQueued || !doc) return;
        paintQueued = true;
        const run = () => { paintQueued = false; paint(); };
        if (typeof global.requestAnimationFrame === 'function') global.requestAnimationFrame(run);
        else setTimeout(run, 0);
      }

      function render(container) {
        if (container) mount = container;
        paint();
      }

      function target() {
        if (mount && mount.isConnected) return mount;
        return o.mountId && doc ? doc.getElementById(o.mountId) : null;
      }

      function paint() {
        const host = target();
        if (!host) return;
        const shown = list.filter(levelOk).slice(-o.shown).reverse();
        const { page: p, pages } = ZOLT.logPager.clamp(shown.length, page);
        page = p;
        const size = ZOLT.logPager.SIZE;
        const rows = shown.slice((p - 1) * size, p * size);
        host.textContent = '';
        const view = doc.createElement('div');
        view.className = `log-view log-view-${o.channel}`;
        const bar = doc.createElement('div');
        bar.className = 'log-bar';
        if (o.filterable) {
          for (const [f, label] of [['all', '全部'], ['warn', 'WARN'], ['error', 'ERROR']]) {
            const chip = doc.createElement('button');
            chip.type = 'button';
            chip.className = `log-chip${f === filter ? ' is-active' : ''}`;
            chip.textContent = label;
            chip.addEventListener('click', () => { filter = f; page = 1; paint(); });
            bar.append(chip);
          }
        }
        const clearBtn = doc.createElement('button');
        clearBtn.type = 'button';
        clearBtn.className = 'log-clear';
        clearBtn.textContent = '清空';
        clearBtn.addEventListener('click', () => (o.onClear ? o.onClear() : clear()));
        bar.append(clearBtn);
        const table = doc.createElement('table');
        table.className = 'log-table';
        const head = doc.createElement('tr');
        for (const c of o.columns) {
          if (c.copy) { head.append(ZOLT.logCopy.head()); continue; }
          const th = doc.createElement('th');
          th.textContent = c.head;
          head.append(th);
        }
        const thead = doc.createElement('thead');
        thead.append(head);
        const body = doc.createElement('tbody');
        if (!rows.length) {
          const tr = doc.createElement('tr');
          const td = doc.createElement('td');
          td.colSpan = o.columns.length;
          td.className = 'log-empty';
          td.textContent = o.empty;
          tr.append(td);
          body.append(tr);
        }
        for (const e of rows) {
          const tr = doc.createElement('tr');
          tr.className = `log-row log-level-${e.level || 'info'}`;
          for (const c of o.columns) {
            if (c.copy) { tr.append(ZOLT.logCopy.cell(o.rowText(e))); continue; }
            const td = doc.createElement('td');
            if (c.cls) td.className = c.cls(e);
            td.textContent = c.text(e);
            tr.append(td);
          }
          body.append(tr);
        }
        table.append(thead, body);
        const pager = doc.createElement('div');
        pager.className = 'log-pager';
        ZOLT.logPager.fill(pager, shown.length, p, pages);
        ZOLT.logPager.bind(pager, (next) => { page = next; paint(); });
        view.append(bar, table, pager);
        host.append(view);
        ZOLT.logCopy.bind(body);
      }

      return { push, hydrate, clear, subscribe, entries, render, size: () => list.length, isReloading: () => reloading, account: () => account };
    }

    // The data of an entry as one text: text as it is, anything else as JSON.
    function dataText(data) {
      if (data === undefined || data === null || data === '') return '';
      if (typeof data === 'string') return data;
      try { return JSON.stringify(data); } catch (e) { return String(data); }
    }

    // Every channel follows the logins: the event's account on login, the guest after a logout.
    const accountOfLogin = (detail) => {
      const a = detail && typeof detail === 'object' ? detail.account || detail : {};
      if (String(a.accountId ?? '').trim()) return String(a.accountId).trim();
      return a.platform && a.server && a.login ? `${a.platform}:${a.server}:${a.login}` : '';
    };

    // followLogins(channel): load the channel's account now and again at every login and logout.
    // `channel` is the getter that makes the channel at first use. Called once the page is parsed.
    function followLogins(channel) {
      global.addEventListener('zolt:mt-login', (e) => channel().hydrate(accountOfLogin(e.detail)));
      global.addEventListener('zolt:mt-logout', () => channel().hydrate(ZOLT.logDb.GUEST_ID));
      channel().hydrate();
    }

    return Object.freeze({ create, dataText, accountOfLogin, followLogins });
  });
})(typeof self !== 'undefined' ? self : globalThis);
