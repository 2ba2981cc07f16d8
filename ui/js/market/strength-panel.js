// ui/js/market/strength-panel.js: ZOLT.strength, the currency-strength sheet (#strengthPop). While the sheet
// shows it reads the bars of the major crosses (kept for 60 s), ranks the eight currencies on five
// columns and refreshes the asks every 8 s.
(function (root) {
  'use strict';
  root.ZOLT.define('strength', ['mt', 'strengthLogic', 'priceSpec'], (ZOLT, global) => {
    const doc = global.document;
    const L = () => ZOLT.strengthLogic;
    const MS = Object.freeze({ barsFresh: 60000, tick: 8000, busyWait: 400 });
    const PARALLEL = 2;

    const state = { book: new Map(), readAt: 0, generation: 0, loading: false, timer: null };

    const byId = (id) => doc.getElementById(id);
    const sheet = () => byId('strengthPop');
    const visible = () => { const s = sheet(); return !!s && !s.hidden; };
    const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    const digitsOf = (name) => ZOLT.priceSpec.priceDigits(name, 0);

    function el(tag, cls, text) {
      const node = doc.createElement(tag);
      if (cls) node.className = cls;
      if (text !== undefined) node.textContent = String(text);
      return node;
    }

    // ---- status

    function showStatus(text) {
      const line = byId('strengthStatusText');
      if (line) line.textContent = text;
      const count = byId('strengthStatusCount');
      if (count) { count.hidden = true; count.textContent = ''; }
      const ticks = byId('strengthTicks');
      if (ticks) { ticks.hidden = true; ticks.textContent = ''; }
    }

    function showProgress(text, done, total) {
      showStatus(text);
      const count = byId('strengthStatusCount');
      if (count) { count.hidden = false; count.textContent = L().countText(done, total); }
      const ticks = byId('strengthTicks');
      if (!ticks) return;
      ticks.hidden = false;
      for (let i = 0; i < total; i++) ticks.appendChild(el('span', 'strength-tick' + (i < done ? ' is-lit' : '')));
    }

    // ---- the board

    function rowOf(r) {
      const row = el('div', 'strength-row is-' + L().tone(r.value));
      row.dataset.code = r.code;
      row.dataset.value = String(r.value);
      row.appendChild(el('span', 'strength-code', r.code));
      const track = el('span', 'strength-track');
      const bar = el('span', 'strength-bar');
      bar.style.width = r.width + '%';
      track.appendChild(bar);
      track.appendChild(el('span', 'strength-value', L().signed(r.value)));
      row.appendChild(track);
      const range = el('span', 'strength-range');
      range.append(el('span', 'strength-max', 'Max ' + r.max), el('span', 'strength-min', 'Min ' + r.min));
      row.appendChild(range);
      return row;
    }

    function poleOf(label, pole, cls) {
      const node = el('div', 'strength-pole ' + cls + ' is-' + L().tone(pole.value));
      node.appendChild(el('span', 'strength-pole-label', label));
      const bar = el('span', 'strength-pole-bar', pole.code);
      bar.style.width = pole.width + '%';
      node.appendChild(bar);
      node.appendChild(el('span', 'strength-pole-value', L().signed(pole.value)));
      return node;
    }

    function draw() {
      const board = byId('strengthBoard');
      if (!board) return;
      board.textContent = '';
      if (!state.book.size) {
        board.appendChild(el('div', 'strength-empty', L().TEXT.empty));
        return;
      }
      for (const col of L().COLUMNS) {
        const ranked = L().rankColumn(state.book, col.key, digitsOf);
        const box = el('section', 'strength-col');
        box.dataset.column = col.key;
        const head = el('header', 'strength-col-head');
        head.append(el('span', 'strength-col-label', col.label), el('span', 'strength-col-title', col.title));
        box.appendChild(head);
        const list = el('div', 'strength-rows');
        for (const r of ranked.rows) list.appendChild(rowOf(r));
        box.appendChild(list);
        const poles = el('div', 'strength-poles');
        poles.append(poleOf(L().TEXT.strongest, ranked.strongest, 'is-strongest'), poleOf(L().TEXT.weakest, ranked.weakest, 'is-weakest'));
        box.appendChild(poles);
        board.appendChild(box);
      }
    }

    // ---- the 8 s ask refresh

    function stopTimer() {
      if (state.timer) clearInterval(state.timer);
      state.timer = null;
    }

    function startTimer() {
      stopTimer();
      state.timer = setInterval(tick, MS.tick);
    }

    async function tick() {
      if (!visible() || doc.hidden || state.loading || !ZOLT.mt.isConnected() || ZOLT.mt.isBridgeHeavy()) return;
      const gen = state.generation;
      try { await L().readAsks(ZOLT.mt, state.book); } catch (e) { return; }
      if (gen === state.generation) draw();
    }

    // ---- the load

    async function brokerNames() {
      const listed = () => (ZOLT.mt.symbolsForSearch() || []).map((s) => s && s.symbol).filter(Boolean);
      let names = listed();
      if (!names.length) {
        try { await ZOLT.mt.listSymbols({ force: true }); } catch (e) { /* read again below, whatever it holds */ }
        names = listed();
      }
      return names;
    }

    const barsOf = (reply, tf) => (reply && reply.ok !== false
      ? ZOLT.mt.ratesToCandles(reply.data, tf, { repair: false }).candles : []);

    // One cross: its three readings in turn. A reply with ok false leaves that reading empty; a
    // read that throws drops the cross (the caller catches).
    async function readCross(cross, name, previous) {
      const read = {};
      for (const [tf, count] of L().READS) {
        read[tf] = barsOf(await ZOLT.mt.getRateOne(name, tf, count, { light: true }), tf);
      }
      return { cross, name, ask: previous ? previous.ask : 0, bars: L().columnBars(read) };
    }

    async function start(force) {
      if (!visible()) return;
      const mt = ZOLT.mt;
      if (!mt.isConnected() || typeof mt.getRateOne !== 'function') {
        showStatus(L().TEXT.notConnected);
        state.book = new Map();
        draw();
        return;
      }
      if (!force && state.book.size && Date.now() - state.readAt < MS.barsFresh) {
        draw();
        startTimer();
        return;
      }
      if (state.loading && !force) return;
      const gen = ++state.generation;
      const current = () => gen === state.generation;
      state.loading = true;
      stopTimer();
      const total = L().CROSSES.length;
      showProgress(L().TEXT.matching, 0, total);
      try {
        const names = L().resolveCrossNames(await brokerNames());
        if (!current()) return;
        const previous = state.book;
        const book = new Map();
        state.book = book;
        const queue = L().CROSSES.filter((c) => names.has(c));
        const toRead = queue.length;
        let done = 0;
        const worker = async () => {
          while (queue.length && current()) {
            const cross = queue.shift();
            if (mt.isBridgeHeavy()) await sleep(MS.busyWait);
            if (!current()) return;
            try {
              const entry = await readCross(cross, names.get(cross), previous.get(cross));
              if (current()) book.set(cross, entry);
            } catch (e) {
              book.delete(cross);
            }
            done += 1;
            if (!current()) return;
            showProgress(L().TEXT.reading, done, toRead);
            draw();
          }
        };
        await Promise.all(Array.from({ length: PARALLEL }, worker));
        if (!current()) return;
        try { await L().readAsks(mt, book); } catch (e) { /* the bars' closes stand in for the asks */ }
        if (!current()) return;
        state.readAt = Date.now();
        draw();
        showStatus(L().doneText(book));
        startTimer();
      } catch (e) {
        if (!current()) return;
        console.warn('[strength] load failed', e);
        showStatus(L().TEXT.failed);
      } finally {
        if (current()) state.loading = false;
      }
    }

    const open = () => start(false);
    const reload = () => start(true);

    // The sheet loads whenever it becomes visible and stops the timer whenever it is hidden,
    // whoever toggles it.
    function watch() {
      const s = sheet();
      if (!s) return;
      byId('strengthRefresh')?.addEventListener('click', () => { reload(); });
      new global.MutationObserver(() => {
        if (s.hidden) stopTimer();
        else open();
      }).observe(s, { attributes: true, attributeFilter: ['hidden'] });
      if (!s.hidden) open();
    }

    ZOLT.whenParsed(watch);

    return Object.freeze({ open, reload });
  });
})(typeof self !== 'undefined' ? self : globalThis);
