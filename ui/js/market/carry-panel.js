// ui/js/market/carry-panel.js: ZOLT.carry, the carry view (#carryArea): every symbol of the account ranked
// by the overnight interest its better side collects. The swap terms are read once per account and
// day, in batches at an idle moment after login, and kept in local storage.
(function (root) {
  'use strict';
  root.ZOLT.define('carry', ['mt', 'carryLogic', 'rail'], (ZOLT, global) => {
    const doc = global.document;
    const L = () => ZOLT.carryLogic;
    const RANK_MARKS = ['is-gold', 'is-silver', 'is-bronze'];

    const state = { fetching: false, fetched: false, failed: false, retried: false, timer: null, showAll: false };

    const byId = (id) => doc.getElementById(id);
    const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

    function el(tag, cls, text) {
      const node = doc.createElement(tag);
      if (cls) node.className = cls;
      if (text !== undefined) node.textContent = String(text);
      return node;
    }

    function storage() {
      try { return global.localStorage || null; } catch (e) { return null; }
    }

    function storedText() {
      try { return storage()?.getItem(L().STORE_KEY) ?? null; } catch (e) { return null; }
    }

    function accountId() {
      const acc = ZOLT.mt.getActiveAccount();
      const id = acc ? (acc.accountId ?? acc.id) : null;
      return String(id ?? ZOLT.mt.getAccountId() ?? '');
    }

    const stored = () => L().parseStored(storedText());

    // ---- drawing

    function getList() {
      const rec = stored();
      return L().rankRows(rec ? rec.rows : [], state.showAll);
    }

    function emptyRow(text) {
      const tr = el('tr', 'carry-empty');
      const td = el('td', '', text);
      td.colSpan = 3 + L().PERIODS.length;
      tr.appendChild(td);
      return tr;
    }

    function rowOf(r, i) {
      const tr = el('tr', 'carry-row' + (r.dim ? ' is-dim' : ''));
      tr.dataset.symbol = r.symbol;
      tr.dataset.side = r.side;
      const name = el('td', 'carry-sym');
      name.append(el('span', 'carry-rank' + (i < 3 ? ' is-top ' + RANK_MARKS[i] : ''), i + 1),
        el('span', 'carry-name', r.symbol),
        el('span', 'carry-side is-' + r.side, r.side === 'buy' ? L().TEXT.buy : L().TEXT.sell));
      tr.appendChild(name);
      const day = el('td', 'carry-triple');
      const badge = el('span', 'carry-day' + (r.triple === '周五' ? ' is-fri' : r.triple === '周三' ? ' is-wed' : ''), r.triple);
      day.appendChild(badge);
      tr.appendChild(day);
      for (const p of L().PERIODS) {
        const td = el('td', 'carry-val carry-' + p.key, L().money(r[p.key]));
        td.dataset.period = p.key;
        tr.appendChild(td);
      }
      return tr;
    }

    function render() {
      const rec = stored();
      const list = L().rankRows(rec ? rec.rows : [], state.showAll);
      const count = byId('carryCountChip');
      if (count) count.textContent = state.showAll ? L().TEXT.countAll(list.length) : L().TEXT.countRanked(list.length);
      const toggle = byId('carryAllToggle');
      if (toggle) {
        toggle.textContent = state.showAll ? L().TEXT.toggleAll : L().TEXT.toggleRanked;
        toggle.setAttribute('aria-pressed', state.showAll ? 'true' : 'false');
        toggle.classList.toggle('is-on', state.showAll);
      }
      const source = byId('carrySourceChip');
      if (source) source.textContent = L().sourceText({ fetching: state.fetching, failed: state.failed, stored: rec, now: Date.now() });
      byId('carryRefreshBtn')?.classList.toggle('is-spinning', state.fetching);
      const body = byId('carryTableBody');
      if (!body) return;
      body.textContent = '';
      if (!list.length) {
        body.appendChild(emptyRow(L().emptyText({ connected: ZOLT.mt.isConnected(), fetching: state.fetching, showAll: state.showAll })));
        return;
      }
      const note = emptyRow(L().noteText(list[0], state.showAll));
      note.className = 'carry-note';
      body.appendChild(note);
      list.forEach((r, i) => body.appendChild(rowOf(r, i)));
    }

    // ---- reading

    function clearTimer() {
      if (state.timer) clearTimeout(state.timer);
      state.timer = null;
    }

    async function readRows() {
      const mt = ZOLT.mt;
      let names = [];
      try {
        const reply = await mt.listSymbols();
        const data = reply && reply.ok !== false && reply.data && typeof reply.data === 'object' ? reply.data : {};
        const list = Array.isArray(data.symbols) ? data.symbols : Array.isArray(data.Symbols) ? data.Symbols : [];
        names = list.map((s) => String(s ?? '').trim()).filter(Boolean);
      } catch (e) { names = []; }
      if (!names.length) return L().rowsOfReply(await mt.getSymbolSwaps());
      const rows = [];
      const groups = L().batches(names);
      for (let i = 0; i < groups.length; i++) {
        if (i > 0) await sleep(L().MS.batchGap);
        rows.push(...L().rowsOfReply(await mt.getSymbolSwaps(groups[i])));
      }
      return rows;
    }

    async function fetchAllSwaps(force) {
      if (!ZOLT.mt.isConnected() || state.fetching) return;
      const id = accountId();
      if (!force && L().readStored(storedText(), id, Date.now())) {
        state.fetched = true;
        state.failed = false;
        render();
        return;
      }
      state.fetching = true;
      render();
      try {
        const rows = await readRows();
        if (!rows.length) throw new Error(L().TEXT.noRows);
        // Rows that arrive after the account changed belong to no one shown now.
        if (accountId() !== id) return;
        try { storage()?.setItem(L().STORE_KEY, JSON.stringify({ accountId: id, ts: Date.now(), rows })); } catch (e) { /* shown, not kept */ }
        state.fetched = true;
        state.failed = false;
      } catch (e) {
        console.warn('[carry] swap read failed', e);
        state.failed = true;
        if (!state.retried) {
          state.retried = true;
          clearTimer();
          state.timer = setTimeout(() => { state.timer = null; fetchAllSwaps(force); }, L().MS.retry);
        }
      } finally {
        state.fetching = false;
        render();
      }
    }

    // After login: 12 s later, at the page's next idle moment.
    function scheduleRead() {
      clearTimer();
      state.timer = setTimeout(() => {
        state.timer = null;
        const run = () => { fetchAllSwaps(false); };
        if (typeof global.requestIdleCallback === 'function') global.requestIdleCallback(run, { timeout: L().MS.idleLimit });
        else run();
      }, L().MS.idleDelay);
    }

    const refresh = () => fetchAllSwaps(true);

    function bind() {
      byId('carryRefreshBtn')?.addEventListener('click', () => { refresh(); });
      byId('carryAllToggle')?.addEventListener('click', () => {
        state.showAll = !state.showAll;
        render();
      });
      byId('carryTableBody')?.addEventListener('click', (ev) => {
        const row = ev.target.closest ? ev.target.closest('tr[data-symbol]') : null;
        if (row) ZOLT.attempt('carry', 'open symbol', () => ZOLT.selectSymbol(row.dataset.symbol));
      });
      global.addEventListener('zolt:mt-ready', () => {
        state.retried = false;
        state.failed = false;
        scheduleRead();
        render();
      });
      global.addEventListener('zolt:mt-logout', () => {
        clearTimer();
        render();
      });
      ZOLT.rail.registerView({ id: 'carry', element: 'carryArea', open: render });
      render();
    }

    ZOLT.whenParsed(bind);

    return Object.freeze({ render, getList, refresh, fetchAllSwaps });
  });
})(typeof self !== 'undefined' ? self : globalThis);
