// The AI signal cards, their cover picture and the community signal list: replies applied without
// countdown jitter, the countdown and its in-place validity texts, sorting and filters, the prices a
// card hands to the trade assistant, timeframe mapping, the cover built from numbers only, and the
// community filters, sort, number formats, sparkline and provider link.
'use strict';
const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts, loadWindow, runInto } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');
const { createFakeClock } = require('../support/fake-clock');

const FILES = ['js/assist/signal-cover.js', 'js/assist/aicall-live.js', 'js/assist/signals-panel.js'];
const Z = loadScripts(FILES, { URL });
const A = Z.aicall;
const C = Z.signalCover;
const F = Z.signalFeed;

// Values made in the scripts' context compared as plain data.
const plain = (v) => JSON.parse(JSON.stringify(v));
const sig = (id, extra = {}) => ({ id, symbol: 'XAUUSD', dir: 'long', entryNum: 2350, slNum: 2340, tpNum: 2370, ...extra });

describe('applying a signal reply', () => {
  test('remaining seconds within 8 of the counted value keep the counted value', () => {
    const prev = A.applyReply(null, { modes: { active: [sig('a', { left: 100 })] } });
    for (const [fresh, kept] of [[97, 100], [93, 100], [107, 100], [92, 92], [108, 108], [undefined, undefined]]) {
      const before = A.applyReply(null, { modes: { active: [sig('a', { left: 100 })] } });
      const next = A.applyReply(before, { modes: { active: [sig('a', { left: fresh })] } });
      assert.equal(next.modes.active[0].left, kept, `reply ${fresh}`);
    }
    // Another id, or the same id in another mode, takes its own value.
    const next = A.applyReply(prev, { modes: { active: [sig('b', { left: 97 })], balance: [sig('a', { left: 97 })] } });
    assert.deepEqual([next.modes.active[0].left, next.modes.balance[0].left], [97, 97]);
  });

  test('the change key follows ids, scan time and numbers added; the note gives the added count', () => {
    const base = { modes: { active: [sig('a')], balance: [], steady: [] }, lastScanAt: '10:00', lastAdded: 1 };
    const first = A.applyReply(null, base);
    assert.equal(first.changed, true);
    assert.equal(A.applyReply(first, base).changed, false);
    for (const change of [{ lastScanAt: '10:05' }, { lastAdded: 2 }, { lastAddedBy: { active: 1 } },
      { modes: { active: [sig('a'), sig('b')] } }, { modes: { steady: [sig('a')] } }]) {
      assert.equal(A.applyReply(first, { ...base, ...change }).changed, true, JSON.stringify(change));
    }
    assert.equal(A.applyReply(null, { modes: {}, note: '扫描完成，本轮新增 3 条' }).added, 3);
    assert.equal(A.applyReply(null, { modes: {}, lastAdded: 0, note: '本轮新增 3' }).added, 0);
    assert.equal(A.applyReply(null, { modes: {} }).added, null);
    assert.equal(A.applyReply(null, { modes: {} }).intervalMin, 5, 'five minutes until the service says');
    assert.equal(A.applyReply(null, { modes: {}, intervalMin: 15 }).intervalMin, 15);
  });

  test('symbol colour and card emoji come from the fixed hash (code × (index + 3))', () => {
    // "AB": 65·3 + 66·4 = 459; 459 mod 12 = 3, 459 mod 16 = 11.
    assert.equal(A.symbolColor('AB'), A.PALETTE[3]);
    for (const s of [{ id: 'AB', title: 'zz', symbol: 'q' }, { title: 'AB', symbol: 'q' }, { symbol: 'AB' }]) {
      assert.equal(A.cardEmoji(s), A.EMOJI[11], JSON.stringify(s));
    }
    const applied = A.applyReply(null, { modes: { active: [{ id: 'AB', symbol: 'AB' }] } }).modes.active[0];
    assert.deepEqual([applied.color, applied.emoji], [A.PALETTE[3], A.EMOJI[11]]);
  });

  test('a reply that is not usable fails with its message', () => {
    for (const [reply, text] of [[{ ok: false, message: '额度已满' }, '额度已满'], [{ ok: false }, '信号没有读到'],
      [{ success: false, error: 'x' }, 'x'], [null, '信号没有读到'], [{ intervalMin: 5 }, '信号没有读到'], [{ modes: {} }, '']]) {
      assert.equal(A.replyFailure(reply), text, JSON.stringify(reply));
    }
  });
});

describe('countdown, sorting and filters', () => {
  test('each second takes one off; a signal at 0 is dropped; signals without a validity stay', () => {
    const modes = { active: [sig('a', { left: 1 }), sig('b', { left: 5 }), sig('c')], balance: [sig('d', { left: '2' })] };
    assert.equal(A.tickSignals(modes), 1);
    assert.deepEqual(modes.active.map((s) => [s.id, s.left]), [['b', 4], ['c', undefined]]);
    assert.equal(A.tickSignals(modes), 1);
    assert.deepEqual(modes.balance, []);
  });

  test('validity texts', () => {
    for (const [left, text] of [[125, '有效时间：2分5秒'], [59, '有效时间：0分59秒'], [3600, '有效时间：60分0秒'], [undefined, ''], ['x', '']]) {
      assert.equal(A.validityText(left), text, String(left));
    }
  });

  test('sorts are descending first, keep the service order on ties and put missing values last', () => {
    const list = [sig('a', { rr: '1:1.8', conf: 70, left: 30 }), sig('b', { rr: '1:2.5', conf: 70, left: 10 }),
      sig('c', { rr: '3', conf: 90 }), sig('d', { conf: 55, left: 50 })];
    const ids = (key, desc) => A.sortSignals(list, key, desc).map((s) => s.id).join('');
    assert.equal(ids('rr', true), 'cbad');
    assert.equal(ids('rr', false), 'abcd');
    assert.equal(ids('conf', true), 'cabd');
    assert.equal(ids('left', true), 'dabc');
    assert.equal(ids('', true), 'abcd');
    assert.deepEqual(A.filterSide([sig('l'), sig('s', { dir: 'short' })], 'short').map((s) => s.id), ['s']);
    assert.deepEqual(A.filterSide([sig('l'), sig('s', { dir: 'short' })], 'long').map((s) => s.id), ['l']);
  });

  test('the empty text names the side and, once loaded, the scan period', () => {
    for (const [side, loaded, n, text] of [['', false, 5, '当前没有信号'], ['long', true, 5, '当前没有多信号。引擎每 5 分钟重新扫描'],
      ['short', true, 15, '当前没有空信号。引擎每 15 分钟重新扫描']]) {
      assert.equal(A.emptyText(side, loaded, n), text);
    }
  });
});

describe('what a card hands to the chart and the trade assistant', () => {
  test('timeframes map to chart codes; W1 and MN1 open D1; others the current timeframe', () => {
    for (const [tf, current, want] of [[240, 'M5', 'H4'], ['240', 'M5', 'H4'], [1, '', 'M1'], [60, 'M5', 'H1'], [1440, '', 'D1'],
      ['m15', 'H1', 'M15'], ['W1', 'H1', 'D1'], ['MN1', 'H1', 'D1'], ['H2', 'M30', 'M30'], [45, '', 'H1'], [undefined, undefined, 'H1']]) {
      assert.equal(A.chartTimeframe(tf, current), want, `${tf} on ${current}`);
    }
    // The card shows minutes by their code and codes as they came.
    assert.deepEqual([240, '15', 'w1', 'MN1', 45].map(A.timeframeLabel), ['H4', 'M15', 'W1', 'MN1', '45']);
  });

  test('prices come from the number fields, then the price texts, then the description', () => {
    const desc = '回踩确认后入场价 2350.5 止损 2340 目标价 2370';
    for (const [fields, want] of [
      [{ desc }, [2350.5, 2340, 2370]],
      [{ desc: '入场价：2,350.5，止损：2,340，目标 2,370' }, [2350.5, 2340, 2370]],
      [{ desc, entryNum: 2351, sl: '2,339.5', tpNum: 0 }, [2351, 2339.5, 2370]],
      [{ desc, entryNum: -1, entry: 'abc' }, [2350.5, 2340, 2370]],
      [{ desc: '没有价格' }, [0, 0, 0]],
    ]) {
      const p = A.planOf({ id: 'x', dir: 'long', ...fields }, 'XAUUSD.a', 'H4');
      assert.deepEqual([p.entry, p.sl, p.tp], want, JSON.stringify(fields));
      assert.deepEqual([p.side, p.symbol, p.tf], ['buy', 'XAUUSD.a', 'H4']);
    }
    assert.equal(A.planOf({ dir: 'short', desc }, 'X', 'H1').side, 'sell');
  });
});

describe('the AI signal view', () => {
  // The view in a page of its own, its native fetch answering from `replies` in turn.
  function openView(replies) {
    const clock = createFakeClock();
    const win = createWindow({ clock });
    const doc = win.document;
    const sheet = el(doc, 'div', { class: 'smart-sheet' }, el(doc, 'div', { class: 'smart-sheet-body' }));
    doc.body.append(el(doc, 'section', { id: 'aicallArea' }, sheet));
    const calls = [];
    const views = {};
    const context = loadWindow(['js/assist/signal-cover.js'], win);
    const Zv = context.ZOLT;
    let i = 0;
    Object.assign(Zv, {
      mt: { invoke: async (cmd, args) => { calls.push(['invoke', cmd, args]); return replies[Math.min(i++, replies.length - 1)]; },
        resolveSymbol: (s) => s + '.a' },
      chart: { getTimeframe: () => 'M15', openSymbol: (s, tf) => calls.push(['openSymbol', s, tf]) },
      rail: { registerView: (v) => { views[v.id] = v; }, show: (id) => calls.push(['show', id]) },
      activity: { getActive: () => 'aicall' },
      tradeAssist: { openSignalPlan: (p) => calls.push(['plan', p]) },
      selectSymbol: (s) => calls.push(['select', s]),
    });
    runInto(context, ['js/assist/aicall-live.js']);
    const cards = () => [...doc.querySelectorAll('#aicallArea .aic-card')];
    return { clock, doc, calls, views, cards, body: sheet.firstElementChild };
  }
  const reply = (active) => ({ modes: { active, balance: [], steady: [] }, lastScanAt: '10:00', intervalMin: 5 });

  test('a card with 1 s left goes at the next second; the others update their validity text in place', async () => {
    const v = openView([reply([sig('one', { left: 1 }), sig('two', { left: 125, title: '<img src=x onerror=alert(1)>' })])]);
    v.views.aicall.open();
    await v.clock.flush();
    assert.equal(v.cards().length, 2);
    assert.equal(v.cards()[1].querySelector('.aic-title').textContent.endsWith('<img src=x onerror=alert(1)>'), true);
    await v.clock.advance(1000);
    assert.deepEqual(v.cards().map((c) => c.dataset.id), ['two']);
    const card = v.cards()[0];
    assert.equal(card.querySelector('[data-aic-left]').textContent, '有效时间：2分4秒');
    await v.clock.advance(1000);
    assert.equal(v.cards()[0], card, 'the same card, not a repaint');
    assert.equal(card.querySelector('[data-aic-left]').textContent, '有效时间：2分3秒');
    v.views.aicall.close();
  });

  test('a reload whose validity moved by 3 s keeps the counted-down value', async () => {
    const v = openView([reply([sig('two', { left: 125 })]), reply([sig('two', { left: 116 })])]);
    v.views.aicall.open();
    await v.clock.flush();
    const card = v.cards()[0];
    await v.clock.advance(12000);                     // counted down to 113, then the poll brings 116
    assert.equal(v.calls.filter((c) => c[1] === 'signal_service_get').length, 2);
    assert.equal(v.cards()[0].querySelector('[data-aic-left]').textContent, '有效时间：1分53秒');
    assert.equal(v.cards()[0], card, 'the same scan again is not repainted');
    v.views.aicall.close();
  });

  test('点击即进场 opens the broker symbol at the mapped timeframe, returns to the chart and only then hands over a plan', async () => {
    const v = openView([reply([sig('x', { tf: 240, dir: 'short', entryNum: undefined, slNum: undefined, tpNum: undefined,
      desc: '入场价 2350.5 止损 2360 目标价 2330' })])]);
    v.views.aicall.open();
    await v.clock.flush();
    v.cards()[0].querySelector('.aic-go').click();
    assert.deepEqual(v.calls.slice(-2), [['openSymbol', 'XAUUSD.a', 'H4'], ['show', 'chart']]);
    assert.equal(v.calls.some((c) => c[0] === 'select'), false, 'the button is not a click on the card');
    await v.clock.advance(159);
    assert.equal(v.calls.some((c) => c[0] === 'plan'), false);
    await v.clock.advance(1);
    assert.deepEqual(plain(v.calls.find((c) => c[0] === 'plan')[1]), { side: 'sell', entry: 2350.5, sl: 2360, tp: 2330, symbol: 'XAUUSD.a', tf: 'H4' });
    assert.deepEqual([...new Set(v.calls.filter((c) => c[0] === 'invoke').map((c) => c[1]))], ['signal_service_get'], 'no other native call');
    v.views.aicall.close();
  });

  test('a stale card cannot be entered; a failed first load shows the connection text', async () => {
    const v = openView([reply([sig('s', { stale: true })])]);
    v.views.aicall.open();
    await v.clock.flush();
    const go = v.cards()[0].querySelector('.aic-go');
    assert.deepEqual([go.textContent, go.disabled], ['信号失效', true]);
    v.cards()[0].click();
    assert.deepEqual(v.calls.filter((c) => c[0] === 'select'), [['select', 'XAUUSD']], 'a click on the card selects its symbol');
    const asked = v.calls.filter((c) => c[0] === 'invoke').length;
    v.views.aicall.open();
    v.views.aicall.open();
    await v.clock.flush();
    assert.equal(v.calls.filter((c) => c[0] === 'invoke').length, asked + 1, 'a load already running is not repeated');
    v.views.aicall.close();
    const down = openView([{ ok: false, message: '维护中' }]);
    down.views.aicall.open();
    await down.clock.flush();
    assert.equal(down.body.querySelector('.aic-empty').textContent, '无法连接到信号服务器，请稍后重试。');
    down.views.aicall.close();
  });
});

describe('the community view', () => {
  function openFeed(answer) {
    const clock = createFakeClock();
    const win = createWindow({ clock });
    const doc = win.document;
    doc.body.append(el(doc, 'section', { id: 'signalsArea' }, el(doc, 'div', { class: 'smart-sheet' }, el(doc, 'div', { class: 'smart-sheet-body' }))));
    const asked = [];
    const views = {};
    const context = loadWindow([], win);
    Object.assign(context.ZOLT, {
      mt: { invoke: async (cmd, args) => { asked.push(args); return answer(args); } },
      rail: { registerView: (v) => { views[v.id] = v; } },
      activity: { getActive: () => 'signals' },
    });
    runInto(context, ['js/assist/signals-panel.js']);
    return { clock, doc, asked, views, feed: context.ZOLT.signalFeed, text: () => doc.getElementById('sigList').textContent };
  }

  test('no answer from either address shows the connection text', async () => {
    const v = openFeed(() => { throw new Error('信号服务无响应'); });
    v.views.signals.open();
    assert.equal(v.text(), '加载中…');
    await v.clock.flush();
    assert.equal(v.text(), '无法连接到社区服务器，请稍后重试。');
    const bad = openFeed(() => ({ ok: true, data: 'none' }));
    bad.views.signals.open();
    await bad.clock.flush();
    assert.equal(bad.text(), '无法连接到社区服务器，请稍后重试。');
  });

  test('every failed load shows the connection text, a forced refresh included; the rows read before stay under it', async () => {
    let down = false;
    const v = openFeed((args) => {
      if (args.service !== 'community') return { data: { equityCurve: [] } };
      if (down) throw new Error('信号服务无响应');
      return { ok: true, data: [{ id: 'p1', name: 'Gold Rush' }] };
    });
    const shown = () => [[...v.doc.querySelectorAll('.sig-empty.is-error')].map((n) => n.textContent),
      [...v.doc.querySelectorAll('.sig-row')].map((r) => r.dataset.id)];
    v.views.signals.open();
    await v.clock.flush();
    assert.deepEqual(plain(shown()), [[], ['p1']]);
    const cases = [
      // [service down, what the refresh answers, notice shown]
      [true, 'no answer from either address', true],
      [false, 'the list again', false],
    ];
    for (const [isDown, label, notice] of cases) {
      down = isDown;
      v.doc.getElementById('sigRefresh').click();
      await v.clock.flush();
      assert.deepEqual(plain(shown()), [notice ? ['无法连接到社区服务器，请稍后重试。'] : [], ['p1']], label);
    }
    down = true;
    await v.clock.advance(61000);
    v.views.signals.open();
    await v.clock.flush();
    assert.deepEqual(plain(shown()), [['无法连接到社区服务器，请稍后重试。'], ['p1']], 'a reload on showing the view that fails');
    assert.equal(v.asked.filter((a) => a.service === 'community').length, 4);
  });

  test('a provider row links to its page on the site the list was read from', async () => {
    const cases = [
      // [site named by the answer, link]
      ['https://community.example.test:8443', 'https://community.example.test:8443/community/signal.html?id=p%2F1'],
      ['http://127.0.0.1:5182', 'http://127.0.0.1:5182/community/signal.html?id=p%2F1'],
      [undefined, ''],
      ['javascript:alert(1)', ''],
    ];
    for (const [site, href] of cases) {
      const v = openFeed((args) => (args.service === 'community' ? { ok: true, data: [{ id: 'p/1', name: 'A' }], site } : { data: {} }));
      v.views.signals.open();
      await v.clock.flush();
      assert.equal(v.doc.querySelector('.sig-row a.sig-detail').href, href, String(site));
    }
  });

  test('a list younger than 60 s is only rendered; a refresh forces; the empty text', async () => {
    const v = openFeed((args) => (args.service === 'community' ? { ok: true, data: [] } : { data: { equityCurve: [] } }));
    v.views.signals.open();
    await v.clock.flush();
    assert.equal(v.text(), '暂无符合条件的信号');
    await v.clock.advance(59000);
    v.views.signals.open();
    await v.clock.flush();
    assert.equal(v.asked.length, 1);
    await v.clock.advance(1000);
    v.views.signals.open();
    await v.clock.flush();
    v.doc.getElementById('sigRefresh').click();
    await v.clock.flush();
    assert.deepEqual(plain(v.asked), [{ service: 'community' }, { service: 'community' }, { service: 'community', force: true }]);
  });
});

describe('the cover picture', () => {
  const TEXT_NODE = /^(推演行情|(SL|入场|TP) \d+(\.\d+)?)$/;
  const hostile = '<script>alert(1)</script>"\'&ZQX';

  test('holds only numbers and fixed labels, whatever the signal\'s texts', () => {
    const s = { id: hostile, symbol: hostile, title: hostile, desc: hostile + ' 入场价 2350.50 止损 2340 目标价 2370', rr: hostile,
      time: hostile, now: hostile, tf: hostile, dir: 'long', last: 2352 };
    const svg = C.coverSvg(s);
    assert.ok(svg.startsWith('<svg'));
    assert.equal(/ZQX|script|alert|&/.test(svg), false);
    const texts = [...svg.matchAll(/<text[^>]*>([^<]*)<\/text>/g)].map((m) => m[1]);
    assert.deepEqual(texts.sort(), ['SL 2340.00', 'TP 2370.00', '入场 2350.50', '推演行情'].sort());
    for (const t of texts) assert.match(t, TEXT_NODE);
    const tags = [...svg.matchAll(/<([a-z]+)[\s>]/g)].map((m) => m[1]);
    assert.deepEqual([...new Set(tags)].sort(), ['circle', 'line', 'polygon', 'rect', 'svg', 'text']);
    // Every attribute value is a number, a colour, a fixed keyword or a list of numbers.
    for (const [, value] of svg.matchAll(/="([^"]*)"/g)) assert.match(value, /^(http:\/\/www\.w3\.org\/2000\/svg|#[0-9a-f]{6}|[a-z-]+|[-\d., ]+)$/);
  });

  test('the projection stays between the adverse limit and 4 % short of the target; tags 26 px apart inside', () => {
    // [dir, entry, sl, tp]: a wide stop (the 18 % × 78 % limit binds) and a tight one (35 % of the stop binds).
    for (const [dir, entry, sl, tp, id] of [['long', 100, 90, 120, 'a'], ['short', 100, 110, 80, 'b'], ['long', 100, 99.9, 120, 'c'],
      ['long', 1.1, 1.098, 1.104, 'd'], ['short', 2350, 2351, 2330, 'e'], ['long', 100, 90, 120, 'f'], ['long', 100, 90, 120, 'g']]) {
      const g = C.coverGeometry({ id, symbol: 'EURUSD', dir, entryNum: entry, slNum: sl, tpNum: tp });
      const [ySl, yTp, yEntry] = g.lines.map((l) => l.y);
      const frac = (y) => (yEntry - y) / (yEntry - yTp);
      const adverse = Math.min(0.18 * 0.78 * Math.abs(tp - entry), 0.35 * Math.abs(entry - sl)) / Math.abs(tp - entry);
      for (const c of g.projected) {
        for (const y of [c.yHigh, c.yLow, c.yOpen, c.yClose]) {
          assert.ok(frac(y) <= 0.96 + 1e-9 && frac(y) >= -adverse - 1e-9, `${id}: ${frac(y)} outside [${-adverse}, 0.96]`);
        }
      }
      assert.equal(g.history.length, 24);
      assert.equal(g.projected.length, 8);
      assert.ok(frac(ySl) < 0, 'the stop lies behind the entry');
      const ys = g.tags.map((t) => t.y).sort((a, b) => a - b);
      for (let i = 1; i < ys.length; i++) assert.ok(ys[i] - ys[i - 1] >= 26 - 1e-9, `${id}: tags ${ys}`);
      assert.ok(ys[0] >= 0 && ys[ys.length - 1] <= g.height, `${id}: tags inside`);
    }
  });

  test('history from the signal\'s bars when at least 8 are usable, else the synthetic 24', () => {
    const bar = (c) => [c, c + 1, c - 1, c + 0.5];
    const base = { id: 'h', symbol: 'XAUUSD', dir: 'long', entryNum: 100, slNum: 95, tpNum: 110 };
    const many = Array.from({ length: 30 }, (_, i) => bar(95 + i * 0.2));
    assert.equal(C.coverGeometry({ ...base, bars: many }).history.length, 24);
    const nine = [...Array.from({ length: 9 }, (_, i) => ({ o: 100, h: 101, l: 99, c: 100 + i * 0.1 })), [1, 0, 2, 1], null, ['a', 1, 1, 1]];
    const g9 = C.coverGeometry({ ...base, bars: nine });
    assert.equal(g9.history.length, 9, 'the usable bars only, right-aligned before the projection');
    assert.ok(g9.history[0].x > C.coverGeometry(base).history[0].x);
    const seven = Array.from({ length: 7 }, () => bar(100));
    assert.equal(C.coverGeometry({ ...base, bars: seven }).history.length, 24, 'too few: synthetic');
  });

  test('empty without prices; cached until something it shows changes; window.signalCover is the same', () => {
    assert.equal(C.signalCover({ id: 'x', symbol: 'EURUSD' }), '');
    assert.equal(C.signalCover(null), '');
    const s = { id: 'x', symbol: 'EURUSD', dir: 'long', entry: '1.10000', sl: '1.09800', tp: '1.10400', last: 1.1001 };
    const first = C.signalCover(s);
    assert.match(first, /入场 1\.10000/);
    assert.equal(C.signalCover(s), first);
    s.conf = 90;                                     // not shown on the cover
    assert.equal(C.signalCover(s), first);
    s.last = 1.1003;
    assert.notEqual(C.signalCover(s), first);
    const w = loadWindow(['js/assist/signal-cover.js']);
    assert.equal(typeof w.signalCover, 'function');
    assert.equal(w.signalCover(s), C.signalCover(s));
    assert.match(C.coverUrl(first), /^data:image\/svg\+xml;charset=utf-8,%3Csvg/);
  });
});

describe('the community list', () => {
  const P = (id, f) => F.normalizeProvider({ id, name: id, ...f });
  const list = [
    P('Gold Rush', { style: 'gold', returnPct: 12, drawdown: 8.5, pnlTotal: 500, winRate: 61, followers: 10 }),
    P('XAU scalper', { returnPct: 30, drawdown: 2.1, pnlTotal: -20, winRate: 48, followers: 50, hot: true }),
    P('Silver', { style: 'metal', returnPct: -3, drawdown: 15, pnlTotal: 900, winRate: 70, followers: 3, provider: 'Ann', broker: 'IC' }),
    P('黄金趋势', { returnPct: 5, drawdown: 0, pnlTotal: 100, followers: 0 }),
    P('EURUSD grid', { returnPct: 8, pnlTotal: 40, winRate: 55, followers: 7, broker: 'Tickmill' }),
  ];
  const names = (rows) => rows.map((p) => p.name);

  test('filters, search and sorts', () => {
    const view = (filter, search, sort) => names(F.visibleProviders(list, { filter, search, sort }));
    assert.deepEqual(view('gold', '', 'return'), ['XAU scalper', 'Gold Rush', '黄金趋势', 'Silver']);
    assert.deepEqual(view('metal', '', 'return'), ['XAU scalper', 'Gold Rush', 'Silver']);
    assert.deepEqual(view('hot', '', 'return'), ['XAU scalper']);
    assert.deepEqual(view('all', 'TICK', 'return'), ['EURUSD grid'], 'search covers the broker, any case');
    assert.deepEqual(view('all', 'ann', 'return'), ['Silver'], 'and the provider');
    assert.deepEqual(view('all', '', 'drawdown'), ['黄金趋势', 'XAU scalper', 'Gold Rush', 'Silver', 'EURUSD grid'],
      'smallest drawdown first, missing last');
    assert.deepEqual(view('all', '', 'pnl'), ['Silver', 'Gold Rush', '黄金趋势', 'EURUSD grid', 'XAU scalper']);
    assert.deepEqual(view('all', '', 'followers'), ['XAU scalper', 'Gold Rush', 'EURUSD grid', 'Silver', '黄金趋势']);
    assert.deepEqual(view('all', '', 'win'), ['Silver', 'Gold Rush', 'EURUSD grid', 'XAU scalper', '黄金趋势']);
  });

  test('a list reply counts only as {ok: true, data: [...]}; missing style and hot take their defaults', () => {
    assert.deepEqual(F.providersOf({ ok: true, data: [] }), []);
    for (const bad of [{ ok: false, data: [] }, { data: [] }, { ok: true, data: {} }, null, 'x']) assert.equal(F.providersOf(bad), null);
    const [p] = F.providersOf({ ok: true, data: [{ id: 7, name: 'A' }] });
    assert.deepEqual([p.id, p.style, p.hot, F.byline(p)], ['7', 'forex', false, '— · —']);
    assert.equal(F.byline(list[2]), 'Ann · IC');
  });

  test('number formats', () => {
    for (const [fn, value, text] of [
      ['formatPnl', 1234567.891, '+$1,234,567.89'], ['formatPnl', -1234.5, '-$1,234.5'], ['formatPnl', 0, '+$0'], ['formatPnl', undefined, '—'],
      ['formatReturn', 12.34, '+12.3%'], ['formatReturn', -3, '-3.0%'], ['formatReturn', null, '—'],
      ['formatRate', 61, '61.0%'], ['formatRate', '8.46', '8.5%'], ['formatRate', '', '—'],
    ]) assert.equal(F[fn](value), text, `${fn}(${value})`);
  });

  test('sparkline geometry: inside the 3 px margin, green when the last equity is at least the first', () => {
    assert.equal(F.sparkGeometry([1000]), null);
    assert.equal(F.sparkGeometry(F.curveOf({ data: { equityCurve: [{ equity: 5 }, { equity: 'x' }] } })), null);
    for (const [curve, up] of [[[1000, 900, 1000], true], [[1000, 1100, 999], false], [[5, 5, 5], true]]) {
      const g = F.sparkGeometry(curve);
      assert.equal(g.up, up, String(curve));
      assert.equal(g.color, up ? '#2fd67b' : '#f87171');
      for (const [x, y] of g.points) assert.ok(x >= 3 && x <= 97 && y >= 3 && y <= 33, `${x},${y}`);
    }
    assert.deepEqual(plain(F.sparkGeometry([1, 2]).points), [[3, 33], [97, 3]]);
  });

  test('the provider link is an http(s) address with the id encoded', () => {
    assert.equal(F.providerUrl('http://127.0.0.1:5182', 'a&b=<c> d'), 'http://127.0.0.1:5182/community/signal.html?id=a%26b%3D%3Cc%3E%20d');
    assert.equal(F.providerUrl('https://x.example/app/', '1'), 'https://x.example/community/signal.html?id=1');
    for (const bad of ['javascript:alert(1)', 'file:///etc/passwd', 'not a url']) assert.equal(F.providerUrl(bad, '1'), '');
  });
});
