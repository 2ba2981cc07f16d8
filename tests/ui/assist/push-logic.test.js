// The push centre's decisions over plain data: the stored configuration and the move of webhooks
// and the bot token out of it, alert ids and market keys, the event filters, the book sampler
// (priming after login, fills, moved stops, exits), edge-triggered thresholds and alert sides, the
// 15 s send log, the channels a message goes to, the quote batches and placing an alert.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const L = loadScripts(['js/assist/push-notify-logic.js']).pushLogic;
const plain = (v) => JSON.parse(JSON.stringify(v));
// Values made in the scripts' own realm compare by structure once copied into this one.
const eq = (actual, expected, message) => assert.deepEqual(plain(actual), expected, message);
// Local wall-clock time, so the expected texts hold in any time zone.
const at = (h, m, s) => new Date(2026, 2, 5, h, m, s).getTime();
const ACCOUNT = { platform: 'MT5', login: 5001001, server: 'ZoltSim-Demo' };

describe('stored configuration', () => {
  test('defaults, and what a stored object keeps or loses', () => {
    const d = L.defaultConfig();
    assert.equal(d.enabled, false);
    eq(Object.keys(d.channels), ['feishu', 'lark', 'dingtalk', 'wecom', 'telegram']);
    eq(d.position, { lossOn: true, lossBelow: -500, profitOn: true, profitAbove: 500, equityOn: true, equityAbove: 15000, lotsOn: true, lotsAbove: 10 });
    assert.equal(d.events.minLots, 0.01);
    // Two fresh defaults never share lists.
    d.price.alerts.push({});
    assert.equal(L.defaultConfig().price.alerts.length, 0);

    // A stored object without a boolean master switch counts as on; a stored false stays off;
    // something that is not an object is no stored configuration at all.
    assert.equal(L.normalizeConfig({}).enabled, true);
    assert.equal(L.normalizeConfig({ enabled: 'yes' }).enabled, true);
    assert.equal(L.normalizeConfig({ enabled: false }).enabled, false);
    for (const raw of [null, undefined, 'x', [1]]) assert.equal(L.normalizeConfig(raw).enabled, false);
  });

  test('minLots: negative or non-numeric becomes 0.01, zero and numeric text stand', () => {
    const cases = [[-1, 0.01], ['abc', 0.01], [null, 0.01], [NaN, 0.01], [0, 0], ['0.5', 0.5], [2, 2]];
    for (const [given, want] of cases) {
      assert.equal(L.normalizeConfig({ events: { minLots: given } }).events.minLots, want, `minLots ${given}`);
    }
  });

  test('thresholds and switches keep stored values, bad ones fall back', () => {
    const c = L.normalizeConfig({ position: { lossOn: false, lossBelow: '-800', profitAbove: 'x', lotsAbove: 3 }, events: { exit: false, symbols: ['XAUUSD', 'EURUSD'] } });
    assert.equal(c.position.lossOn, false);
    assert.equal(c.position.lossBelow, -800);
    assert.equal(c.position.profitAbove, 500);
    assert.equal(c.position.lotsAbove, 3);
    assert.equal(c.events.exit, false);
    assert.equal(c.events.entry, true);
    assert.equal(c.events.symbols, 'XAUUSD,EURUSD');
  });

  test('alerts: levels above 0 or none; no id or a repeated id drops the row, an empty symbol does not', () => {
    const c = L.normalizeConfig({ price: { enabled: true, alerts: [
      { id: 'a1', symbol: 'XAUUSD', gte: 2400, lte: -5 },
      { id: 'a2', symbol: ' EURUSD ', gte: '1.1', lte: 0 },
      { id: 'a1', symbol: 'GBPUSD', gte: 1.3 },
      { symbol: 'USDJPY', gte: 150 },
      { id: 'a3', symbol: '', gte: 1 },
      { id: 'a4', symbol: 'US30' },
      'junk',
    ] } });
    eq(c.price.alerts, [
      { id: 'a1', symbol: 'XAUUSD', gte: 2400, lte: null },
      { id: 'a2', symbol: 'EURUSD', gte: 1.1, lte: null },
      { id: 'a3', symbol: '', gte: 1, lte: null },
      { id: 'a4', symbol: 'US30', gte: null, lte: null },
    ]);
    // A row without a symbol matches no quote.
    assert.equal(L.quoteMatches('', { symbol: '' }), false);
  });
});

describe('moving secrets out of the stored configuration', () => {
  const before = {
    enabled: true,
    channels: {
      feishu: { enabled: true, webhook: ' https://open.feishu.example/hook/abc ', keyword: ' zolt ' },
      wecom: { enabled: true, webhook: '' },
      telegram: { enabled: true, botToken: '123:secret', chatId: ' -100 ' },
      dingtalk: { enabled: false, webhook: 'https://oapi.dingtalk.example/robot?x=1' },
    },
  };

  test('webhooks and the token become named secrets; the config keeps no trace of them', () => {
    assert.equal(L.holdsSecrets(before), true);
    const { config, secrets } = L.migrateConfig(before);
    eq(secrets, [
      { name: 'push.webhook.feishu', value: 'https://open.feishu.example/hook/abc' },
      { name: 'push.webhook.dingtalk', value: 'https://oapi.dingtalk.example/robot?x=1' },
      { name: 'push.telegram.token', value: '123:secret' },
    ]);
    const stored = JSON.stringify(config);
    for (const bit of ['webhook', 'botToken', 'feishu.example', '123:secret']) assert.ok(!stored.includes(bit), bit);
    // Fields stay as typed; they are trimmed when a message goes out.
    eq(config.channels.feishu, { enabled: true, keyword: ' zolt ', chatId: '', saved: true });
    eq(config.channels.telegram, { enabled: true, keyword: '', chatId: ' -100 ', saved: true });
    // An empty webhook is nothing to move and leaves the channel unsaved.
    assert.equal(config.channels.wecom.saved, false);
    assert.equal(L.holdsSecrets(config), false);
  });

  test('a migrated config migrates to itself with no secrets; a saved mark survives', () => {
    const once = L.migrateConfig(before).config;
    const again = L.migrateConfig(once);
    eq(again.secrets, []);
    eq(again.config, plain(once));
  });

  test('secret names', () => {
    eq(L.CHANNELS.map((c) => L.secretName(c.id)),
      ['push.webhook.feishu', 'push.webhook.lark', 'push.webhook.dingtalk', 'push.webhook.wecom', 'push.telegram.token']);
  });
});

describe('alert ids and markets', () => {
  test('id: "a", the time in base 36 and 4 random base-36 characters', () => {
    const rolls = [0, 0.5, 0.999999, 1];
    let i = 0;
    const id = L.newAlertId(1767225600000, () => rolls[i++]);
    assert.equal(id, 'a' + (1767225600000).toString(36) + '0izz');
    assert.match(L.newAlertId(Date.now(), Math.random), /^a[0-9a-z]{8,}[0-9a-z]{4}$/);
  });

  test('market keys: upper case, the part before the first ".", letters and digits only', () => {
    const cases = [
      ['XAUUSD.c', 'xauusd.C', true],
      ['XAUUSD.c', 'XAUUSD', true],
      ['XAUUSD.c', 'XAUUSD.pro', true],
      ['XAUUSD#', 'XAUUSD', true],
      ['XAU/USD', 'xauusd', true],
      [' EURUSD ', 'EURUSD', true],
      ['US30.cash', 'us30', true],
      ['XAUUSD.c', 'XAUUSDm', false],
      ['XAUUSD', 'XAGUSD.c', false],
      ['.c', '#', false],
      ['', '', false],
    ];
    for (const [a, b, same] of cases) assert.equal(L.sameMarket(a, b), same, `${a} vs ${b}`);
  });

  test('a quote matches when both symbols reduce to the same market key, by its own name or its resolved one', () => {
    const cases = [
      ['XAUUSD', { symbol: 'XAUUSD.c' }, true],
      ['XAUUSD', { symbol: 'XAUUSD#' }, true],
      ['XAUUSD.c', { symbol: 'XAUUSD.C' }, true],
      ['XAUUSD', { symbol: 'GOLD', resolved: 'XAUUSD.c' }, true],
      ['XAUUSDm', { symbol: 'XAUUSD', resolved: 'XAUUSD.c' }, false],
      ['XAUUSD', { symbol: 'XAGUSD.c' }, false],
      ['XAUUSD', null, false],
    ];
    for (const [symbol, quote, hit] of cases) assert.equal(L.quoteMatches(symbol, quote), hit, `${symbol} / ${JSON.stringify(quote)}`);
  });

  test('distinct alert symbols, once per market key, for the quote poll', () => {
    const alerts = [{ symbol: 'XAUUSD.c' }, { symbol: 'xauusd' }, { symbol: 'XAUUSD#' }, { symbol: 'XAUUSDm' }, { symbol: 'EURUSD' }, { symbol: '' }];
    eq(L.distinctSymbols(alerts), ['XAUUSD.c', 'XAUUSDm', 'EURUSD']);
  });
});

describe('event filters', () => {
  test('symbol list: exact, same base before ".", or the token base with a suffix; empty passes nothing', () => {
    const cases = [
      ['XAUUSD', 'XAUUSD.c', true],
      ['XAUUSD', 'xauusd', true],
      ['XAUUSD', 'XAGUSD', false],
      ['XAUUSD', 'XAUUSDm', false],
      ['xauusd.c', 'XAUUSD.pro', true],
      ['EURUSD，GBPUSD;USDJPY', 'GBPUSD', true],
      ['EURUSD, GBPUSD  USDJPY', 'USDJPY.i', true],
      ['', 'XAUUSD', false],
      [' , ; ', 'XAUUSD', false],
      ['XAUUSD', '', false],
    ];
    for (const [filter, symbol, pass] of cases) assert.equal(L.symbolFilterPasses(filter, symbol), pass, `${filter} / ${symbol}`);
  });

  test('lot filter: strictly above minLots', () => {
    const cases = [[0.01, 0.01, false], [0.01, 0.02, true], [0.5, -1, true], [0, 0.01, true], [1, 'x', false]];
    for (const [min, volume, pass] of cases) assert.equal(L.lotFilterPasses(min, volume), pass, `${min} / ${volume}`);
  });

  test('an event passes when its kind is on and the switched-on filters pass', () => {
    const cfg = (events) => L.normalizeConfig({ events });
    const ev = { kind: 'entry', position: { symbol: 'XAGUSD', volume: 0.05 } };
    assert.equal(L.eventPasses(cfg({}), ev), true);
    assert.equal(L.eventPasses(cfg({ entry: false }), ev), false);
    assert.equal(L.eventPasses(cfg({ symbolOn: true, symbols: 'XAUUSD' }), ev), false);
    assert.equal(L.eventPasses(cfg({ symbolOn: false, symbols: 'XAUUSD' }), ev), true);
    assert.equal(L.eventPasses(cfg({ lotOn: true, minLots: 0.05 }), ev), false);
    assert.equal(L.eventPasses(cfg({ lotOn: true, minLots: 0.01 }), ev), true);
  });
});

describe('book sampler', () => {
  const pos = (ticket, extra = {}) => ({ ticket, symbol: 'XAUUSD', type: 'buy', volume: 0.1, openPrice: 2400, sl: 0, tp: 0, ...extra });
  const kinds = (events) => events.map((e) => e.kind + ':' + e.position.ticket);

  function run(samples, loginAt = 0) {
    let state = L.createBookState();
    return samples.map((s) => {
      const r = L.stepBook(state, { connected: true, pending: [], loginAt, ...s });
      state = r.state;
      return kinds(r.events);
    });
  }

  test('right after login the positions already open are no entries; one 10 s later is', () => {
    const login = at(9, 0, 0);
    eq(run([
      { now: login + 1000, positions: [] },               // book not here yet: waits
      { now: login + 2000, positions: [pos(1), pos(2)] }, // primes with what was already open
      { now: login + 10000, positions: [pos(1), pos(2), pos(3)] },
    ], login), [[], [], ['entry:3']]);
  });

  test('an empty account primes after 6 s, so its first position is an entry', () => {
    const login = at(9, 0, 0);
    eq(run([
      { now: login + 2000, positions: [] },
      { now: login + 7000, positions: [] },
      { now: login + 9000, positions: [pos(4)] },
    ], login), [[], [], ['entry:4']]);
  });

  test('a pending ticket that becomes a position is a fill; stops moved; a gone ticket exits', () => {
    const t = at(9, 0, 0);
    const got = run([
      { now: t, positions: [pos(1), pos(2, { sl: 2390, tp: 2450 })], pending: [{ ticket: 7 }] },
      { now: t + 2000, positions: [pos(1), pos(2, { sl: 2395, tp: 2450 + 1e-9 }), pos(7)], pending: [] },
      { now: t + 4000, positions: [pos(1, { sl: 2380, tp: 2420 }), pos(7)] },
    ]);
    eq(got, [[], ['modifySl:2', 'pendingFill:7'], ['modifySl:1', 'modifyTp:1', 'exit:2']]);
  });

  test('a moved stop carries the old and new level; an exit carries the last known position', () => {
    const prev = new Map([['2', pos(2, { sl: 2390, profit: 12 })]]);
    const events = L.diffBook(prev, [pos(2, { sl: 2395 })], new Set());
    eq(events.map((e) => [e.kind, e.old, e.new]), [['modifySl', 2390, 2395]]);
    const gone = L.diffBook([pos(2, { profit: 12 })], [], []);
    assert.equal(gone[0].position.profit, 12);
  });

  test('losing the account resets: the next account primes again', () => {
    let r = L.stepBook(L.createBookState(), { connected: true, positions: [pos(1)], pending: [], now: 1e9, loginAt: 0 });
    r = L.stepBook(r.state, { connected: false });
    assert.equal(r.reset, true);
    r = L.stepBook(r.state, { connected: true, positions: [pos(5)], pending: [], now: 1e9 + 2000, loginAt: 0 });
    eq(r.events, []);
  });

  test('message keys: time text for order events, the new level for moved stops', () => {
    const cases = [
      [{ kind: 'entry', position: pos(3) }, '2026-03-05 09:00:00', 'trade:entry:3:2026-03-05 09:00:00'],
      [{ kind: 'pendingFill', position: pos(7) }, 't', 'trade:pendingFill:7:t'],
      [{ kind: 'modifySl', position: pos(3), old: 2390, new: 2395.5 }, 'ignored', 'trade:modifySl:3:2395.5'],
      [{ kind: 'modifyTp', position: pos(3), old: 0, new: 0 }, 'ignored', 'trade:modifyTp:3:0'],
    ];
    for (const [event, time, key] of cases) assert.equal(L.eventKey(event, time), key);
  });
});

describe('messages', () => {
  const position = { ticket: 123, symbol: 'XAUUSD', type: 'buy', volume: 0.1, openPrice: 2345.5, sl: 2330, tp: 0 };

  test('order event and the price fallbacks', () => {
    assert.equal(L.orderEventText('pendingFill', position, ACCOUNT, 2, at(9, 5, 7)), [
      '[ZOLT Trading 挂单进场]', '账户：MT5 5001001 ZoltSim-Demo', '单号：123', '品种：XAUUSD', '方向：BUY',
      '手数：0.1', '价格：2,345.50', '时间：2026-03-05 09:05:07',
    ].join('\n'));
    const line = (p) => L.orderEventText('exit', p, null, undefined, at(0, 0, 0)).split('\n');
    assert.equal(line({ price: 1.5, currentPrice: 2 })[6], '价格：1.50');
    assert.equal(line({ currentPrice: 2 })[6], '价格：2.00');
    // Nothing known: every value is "—".
    eq(line({}).slice(1, 7), ['账户：—', '单号：—', '品种：—', '方向：—', '手数：—', '价格：—']);
  });

  test('moved stop: five head lines, the title with old → new, then the time', () => {
    const text = L.eventText({ kind: 'modifyTp', position, old: 0, new: 2400.25 }, ACCOUNT, 2, at(23, 59, 59));
    eq(text.split('\n').slice(0, 1).concat(text.split('\n').slice(6)),
      ['[ZOLT Trading 修改TP]', '修改TP：— → 2,400.25', '时间：2026-03-05 23:59:59']);
    assert.equal(text.split('\n').length, 8);
    assert.equal(L.eventText({ kind: 'modifySl', position: { ...position, symbol: 'EURUSD' }, old: 1.1, new: 1.10525 }, ACCOUNT, 5, 0).split('\n')[6],
      '修改SL：1.10000 → 1.10525');
  });

  test('threshold, price alert and test messages', () => {
    const cfg = L.normalizeConfig({ position: { profitOn: false, equityOn: false, lotsOn: false } });
    const [loss] = L.thresholdTests(cfg, { profit: -612.345, equity: 9387.6, lots: 1.5 });
    assert.equal(L.thresholdText(loss, { profit: -612.345, equity: 9387.6, lots: 1.5 }, ACCOUNT, at(1, 2, 3)), [
      '[ZOLT Trading 持仓状态]', '提醒：浮亏小于 -500', '账户：MT5 5001001 ZoltSim-Demo', '浮盈亏：-612.35',
      '净值：9,387.60', '持仓手数：1.50', '时间：2026-03-05 01:02:03',
    ].join('\n'));
    assert.equal(L.priceAlertText({ id: 'a1', symbol: 'EURUSD', gte: null, lte: 1.08 }, 'lte', 1.07995, ACCOUNT, 5, at(10, 0, 0)), [
      '[ZOLT Trading 价格预警]', '账户：MT5 5001001 ZoltSim-Demo', '品种：EURUSD', '条件：低于等于 1.08000',
      '现价：1.07995', '时间：2026-03-05 10:00:00',
    ].join('\n'));
    assert.equal(L.testText('飞书', at(8, 0, 0)),
      '[ZOLT Trading 推送测试]\n渠道：飞书\n时间：2026-03-05 08:00:00\n状态：Webhook 连通正常');
  });
});

describe('edge-triggered thresholds and the send log', () => {
  // Feeds samples through the latches and the send log as the sampler does; returns what was sent.
  function feed(config, samples) {
    const latches = {};
    let log = L.createSendLog();
    const sent = [];
    for (const { t, ...snapshot } of samples) {
      for (const test of L.thresholdTests(config, snapshot)) {
        const step = L.stepLatch(latches[test.id], test.hit);
        latches[test.id] = step.state;
        if (!step.fire) continue;
        const r = L.shouldSend(log, test.key, t);
        log = r.log;
        sent.push([test.key, t, r.send]);
      }
    }
    return sent;
  }

  test('the loss series is due twice; the second within 15 s is dropped, after 15 s it goes', () => {
    const cfg = L.normalizeConfig({ position: { profitOn: false, equityOn: false, lotsOn: false } });
    const series = (gap) => [-400, -600, -700, -450, -650].map((profit, i) => ({ t: i * gap, profit }));
    eq(feed(cfg, series(2000)), [['pos-loss', 2000, true], ['pos-loss', 8000, false]]);
    eq(feed(cfg, series(5000)), [['pos-loss', 5000, true], ['pos-loss', 20000, true]]);
  });

  test('a value already past the threshold when first seen only arms', () => {
    const cfg = L.normalizeConfig({});
    eq(feed(cfg, [{ t: 0, profit: 900, equity: 20000, lots: 12 }, { t: 20000, profit: 900, equity: 20000, lots: 12 }]), []);
  });

  test('each test by its own comparison; a missing value never hits', () => {
    const cfg = L.normalizeConfig({});
    const hits = (s) => Object.fromEntries(L.thresholdTests(cfg, s).map((x) => [x.id, x.hit]));
    eq(hits({ profit: -500, equity: 15000, lots: 10 }), { loss: false, profit: false, equity: false, lots: false });
    eq(hits({ profit: -500.01, equity: 15000.01, lots: 10.01 }), { loss: true, profit: false, equity: true, lots: true });
    eq(hits({ profit: 500.01 }), { loss: false, profit: true, equity: false, lots: false });
    eq(L.thresholdTests(L.normalizeConfig({ position: { lossOn: false, profitOn: false } }), {}).map((x) => x.key), ['pos-equity', 'pos-lots']);
  });

  test('account snapshot: lots are the sum of absolute volumes', () => {
    eq(L.accountSnapshot({ profit: '-12.5', equity: 900 }, [{ volume: 0.1 }, { volume: -0.2 }, { volume: 'x' }]),
      { profit: -12.5, equity: 900, lots: 0.3 });
  });

  test('send log: a key within 15 s is dropped, another key is not; a stored log holds across a reload', () => {
    let r = L.shouldSend(L.createSendLog(), 'px:a1:gte:2400', 1000);
    assert.equal(r.send, true);
    const reloaded = L.createSendLog(JSON.parse(JSON.stringify(r.log)));
    assert.equal(L.shouldSend(reloaded, 'px:a1:gte:2400', 15999).send, false);
    assert.equal(L.shouldSend(reloaded, 'px:a1:lte:2300', 15999).send, true);
    assert.equal(L.shouldSend(reloaded, 'px:a1:gte:2400', 16000).send, true);
    // Old entries are pruned; a stamp from the future (clock set back) does not hold messages back.
    eq(Object.keys(L.shouldSend(reloaded, 'k', 60000).log), ['k']);
    assert.equal(L.shouldSend({ k: 90000 }, 'k', 60000).send, true);
    eq(L.createSendLog({ a: 5, b: 'x', c: -1 }), { a: 5 });
  });
});

describe('price alerts', () => {
  test('each side above 0 hits at or beyond its level', () => {
    const alert = { id: 'a1', symbol: 'XAUUSD', gte: 2400, lte: 2300 };
    const cases = [
      [2400, { gte: true, lte: false }],
      [2399.99, { gte: false, lte: false }],
      [2300, { gte: false, lte: true }],
      [0, { gte: false, lte: false }],
    ];
    for (const [price, want] of cases) {
      eq(Object.fromEntries(L.alertHits(alert, price).map((h) => [h.side, h.hit])), want, `price ${price}`);
    }
    eq(L.alertHits({ id: 'a2', gte: 0, lte: null }, 1), []);
  });

  test('two identical crossings within 15 s send once', () => {
    const alert = { id: 'a1', symbol: 'XAUUSD', gte: 2400, lte: null };
    let latch = L.createLatch(), log = L.createSendLog();
    const sent = [];
    for (const [t, price] of [[0, 2390], [1000, 2401], [2000, 2395], [3000, 2402], [4000, 2403]]) {
      const [h] = L.alertHits(alert, price);
      const step = L.stepLatch(latch, h.hit);
      latch = step.state;
      if (!step.fire) continue;
      const r = L.shouldSend(log, L.alertKey(alert, h.side, h.level), t);
      log = r.log;
      if (r.send) sent.push(t);
    }
    eq(sent, [1000]);
    assert.equal(L.alertKey(alert, 'gte', 2400), 'px:a1:gte:2400');
  });

  test('quote price: mid, else the mean of bid and ask, else either', () => {
    const cases = [[{ mid: 2, bid: 1, ask: 5 }, 2], [{ bid: 1, ask: 2 }, 1.5], [{ bid: 1 }, 1], [{ ask: '3' }, 3], [{}, 0], [null, 0]];
    for (const [q, want] of cases) assert.equal(L.quotePrice(q), want);
  });

  test('placing: below the last price is at-or-below, else at-or-above, rounded to the digits', () => {
    const cases = [
      [['XAUUSD.c', 2389.876, 2400, 2], { gte: null, lte: 2389.88 }],
      [['XAUUSD.c', 2410.1, 2400, 2], { gte: 2410.1, lte: null }],
      [['EURUSD', 1.1, 1.1, 5], { gte: 1.1, lte: null }],
      [['EURUSD', 1.0912345, 0, 5], { gte: 1.09123, lte: null }],
      [['US30', 39000.4, 39100, undefined], { gte: null, lte: 39000.4 }],
    ];
    for (const [[symbol, price, last, digits], want] of cases) {
      eq(L.placeAlert(symbol, price, last, digits, 'a1'), { id: 'a1', symbol, ...want }, `${symbol} ${price}`);
    }
    assert.equal(L.placeAlert('', 1, 1, 2, 'a1'), null);
    assert.equal(L.placeAlert('EURUSD', 0, 1, 2, 'a1'), null);
  });

  test('clearing the last side removes the alert; setting a level of 0 clears it', () => {
    const alert = { id: 'a1', symbol: 'XAUUSD', gte: 2400, lte: 2300 };
    eq(L.clearSide(alert, 'gte'), { id: 'a1', symbol: 'XAUUSD', gte: null, lte: 2300 });
    assert.equal(L.clearSide(L.clearSide(alert, 'gte'), 'lte'), null);
    assert.equal(L.setAlertLevel(alert, 'lte', '0').lte, null);
    assert.equal(L.setAlertLevel(alert, 'lte', '1.123456').lte, 1.123456);
    assert.equal(L.setAlertLevel(alert, 'lte', 1.123456, 3).lte, 1.123);
  });
});

describe('alert lines on the chart', () => {
  test('the chart draws the sides of alerts with its own market key only', () => {
    const alerts = [
      { id: 'a1', symbol: 'XAUUSD', gte: 2400, lte: 2300 },
      { id: 'a2', symbol: 'XAUUSDm', gte: 2401, lte: null },
      { id: 'a3', symbol: 'xauusd.c', gte: null, lte: null },
      { id: 'a4', symbol: 'XAUUSD#', gte: null, lte: 2250 },
    ];
    const gold = [{ id: 'a1', side: 'gte', price: 2400 }, { id: 'a1', side: 'lte', price: 2300 }, { id: 'a4', side: 'lte', price: 2250 }];
    eq(L.alertLines(alerts, 'XAUUSD.c'), gold);
    eq(L.alertLines(alerts, 'XAUUSD'), gold);
    eq(L.alertLines(alerts, 'XAUUSDM'), [{ id: 'a2', side: 'gte', price: 2401 }]);
    eq(L.alertLines(alerts, 'XAGUSD.c'), []);
  });

  test('tags stay 18 px apart, pushed down, in the order given', () => {
    const cases = [
      [[100, 300], [100, 300]],
      [[100, 105, 110], [100, 118, 136]],
      [[110, 100], [118, 100]],
      [[50, 50], [50, 68]],
    ];
    for (const [ys, want] of cases) eq(L.layoutTags(ys, 18), want, `ys ${ys}`);
  });

  test('a press grabs the nearest line within 8 px', () => {
    const lines = [{ y: 100 }, { y: 112 }];
    const cases = [[92, 0], [107, 1], [106, 0], [121, -1], [NaN, -1]];
    for (const [y, want] of cases) assert.equal(L.lineAt(lines, y, 8), want, `y ${y}`);
  });
});

describe('what the user is told', () => {
  test('placing needs the master switch, then price alerts', () => {
    assert.equal(L.placeRefusal(L.normalizeConfig({ enabled: false, price: { enabled: true } })), '推送信号已关闭');
    assert.equal(L.placeRefusal(L.normalizeConfig({ enabled: true })), '未开启价格预警功能');
    assert.equal(L.placeRefusal(L.normalizeConfig({ enabled: true, price: { enabled: true } })), '');
  });

  test('a test push needs the webhook, or for Telegram the token and the chat id', () => {
    const config = L.normalizeConfig({ channels: { feishu: { saved: true }, telegram: { saved: true, chatId: '' } } });
    const cases = [
      ['feishu', undefined, ''],
      ['lark', undefined, '请先填写 Webhook'],
      ['feishu', () => false, '请先填写 Webhook'],
      ['telegram', undefined, '请先填写 Bot Token 和 Chat ID'],
    ];
    for (const [id, has, want] of cases) assert.equal(L.testRefusal(config, id, has), want, id);
    config.channels.telegram.chatId = '-100';
    assert.equal(L.testRefusal(config, 'telegram'), '');
  });

  test('send toast: the titles when all went, else the first failure\'s first line', () => {
    assert.equal(L.sendToast([]), '没有已启用并填写完成的推送渠道');
    assert.equal(L.sendToast([{ title: '飞书', ok: true }, { title: '飞机群', ok: true }]), '已推送飞书、飞机群');
    assert.equal(L.sendToast([{ title: '飞书', ok: true }, { title: '钉钉', ok: false, error: new Error('钉钉返回错误 310000\nkeywords not in content') }]),
      '钉钉返回错误 310000');
  });
});

describe('channels and batches', () => {
  test('only enabled channels whose secret is stored; Telegram also needs the chat id; keywords trimmed', () => {
    const config = L.normalizeConfig({ channels: {
      feishu: { enabled: true, keyword: ' zolt ', saved: true },
      lark: { enabled: true, saved: true },
      dingtalk: { enabled: false, saved: true },
      wecom: { enabled: true, keyword: 'ignored', saved: true },
      telegram: { enabled: true, chatId: '  ', saved: true },
    } });
    eq(L.channelsToSend(config), [
      { id: 'feishu', title: '飞书', keyword: 'zolt' },
      { id: 'lark', title: 'LARK' },
      { id: 'wecom', title: '企业微信' },
    ]);
    config.channels.telegram.chatId = '-100';
    const stored = new Set(['push.webhook.lark', 'push.telegram.token']);
    eq(L.channelsToSend(config, (name) => stored.has(name)), [
      { id: 'lark', title: 'LARK' },
      { id: 'telegram', title: '飞机群', chatId: '-100' },
    ]);
    eq(L.channelsToSend(L.defaultConfig()), []);
  });

  test('49 symbols poll in batches of 24, 24 and 1', () => {
    const symbols = Array.from({ length: 49 }, (_, i) => 'S' + i);
    const batches = L.chunk(symbols, L.QUOTE_BATCH);
    eq(batches.map((b) => b.length), [24, 24, 1]);
    eq(batches.flat(), symbols);
    eq(L.chunk([], 24), []);
  });
});
