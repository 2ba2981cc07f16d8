// The expert-advisor log store: which channel and source an entry gets, the memory and saved caps,
// the delayed save and the load after a restart (fake clock, fake local storage), what reaches the
// system log, the instance logger, and the bounds on what a worker may write.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');

const DAY = 86400000;
const KEY = 'zolt_zea_print_logs_v1';

function memoryStorage(initial = {}) {
  const map = new Map(Object.entries(initial));
  return {
    map,
    writes: 0,
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem(k, v) { this.writes++; map.set(k, String(v)); },
    removeItem: (k) => { map.delete(k); },
  };
}

// A page with the log loaded; the system log and i18n are stand-ins that record.
function page({ clock = createFakeClock(), storage = memoryStorage() } = {}) {
  const events = new EventTarget();
  const seen = [];
  const consoleLines = [];
  const quiet = (level) => (...args) => consoleLines.push([level, ...args]);
  const win = loadWindow([], {
    Date: clock.Date, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, CustomEvent,
    localStorage: storage,
    addEventListener: events.addEventListener.bind(events), dispatchEvent: events.dispatchEvent.bind(events),
    console: { log: quiet('log'), info: quiet('info'), debug: quiet('debug'), warn: quiet('warn'), error: quiet('error') },
  });
  win.addEventListener('zolt:ea-log', (e) => seen.push(['log', e.detail]));
  win.addEventListener('zolt:ea-log-cleared', () => seen.push(['cleared']));
  const system = [];
  win.ZOLT.systemLog = { push: (e) => system.push(e) };
  win.ZOLT.i18n = { dateLocale: () => 'zh-CN' };
  require('../support/load-scripts').runInto(win, ['js/ea/log.js']);
  return { win, log: win.ZOLT.eaLog, clock, storage, system, seen, consoleLines };
}

// Values made in the page's own realm, as plain data of this one (deepEqual compares prototypes).
const plain = (v) => JSON.parse(JSON.stringify(v));
const saved = (storage) => JSON.parse(storage.getItem(KEY) || 'null');

describe('channel and source of an entry', () => {
  const { log } = page();
  const cases = [
    // raw, channel, source
    [{ category: 'print', eaName: 'Dual', action: 'Print' }, 'print', 'Dual / Print'],
    [{ category: 'ea', eaId: 'dual' }, 'print', 'dual'],
    [{ category: 'scheduler', eaName: 'Dual', action: 'tick' }, 'runtime', 'Dual / scheduler / tick'],
    [{ category: 'sandbox' }, 'runtime', 'sandbox'],
    [{ category: 'indicator' }, 'print', 'indicator'],
    [{ category: 'trade', action: 'OnTick.error' }, 'runtime', 'trade / OnTick.error'],
    [{ category: 'trade', action: 'STARTED' }, 'runtime', 'trade / STARTED'],
    [{ category: 'trade', action: 'loaded wasm' }, 'runtime', 'trade / loaded wasm'],
    [{ category: 'trade', action: 'buy' }, 'print', 'trade / buy'],
    [{ category: 'scheduler', channel: 'print', source: 'Mine' }, 'print', 'Mine'],
    [{}, 'print', 'ZEA'],
  ];
  for (const [raw, channel, source] of cases) {
    test(`${JSON.stringify(raw)} → ${channel}, "${source}"`, () => {
      const e = log.push(raw);
      assert.equal(e.channel, channel);
      assert.equal(e.source, source);
    });
  }

  test('defaults: level info for an unknown level, text message, ts now', () => {
    const { log: l, clock } = page();
    const e = l.push({ level: 'loud', msg: 42 });
    assert.deepEqual([e.level, e.msg, e.category, e.ts, e.eaId], ['info', '42', 'ea', clock.now(), null]);
  });
});

describe('memory, forwarding, subscribers and events', () => {
  test('5001 entries keep the newest 5000', () => {
    const { log } = page();
    for (let i = 0; i < 5001; i++) log.push({ category: 'runtime', msg: 'm' + i });
    const all = log.getEntries();
    assert.equal(all.length, 5000);
    assert.equal(all[0].msg, 'm1');
    assert.equal(all.at(-1).msg, 'm5000');
  });

  test('only important runtime entries reach the system log, with their name as source', () => {
    const { log, system } = page();
    log.push({ category: 'runtime', level: 'warn', eaName: 'Dual', eaId: 'dual', msg: 'slow', data: { n: 1 } });
    log.push({ category: 'runtime', level: 'debug', msg: 'quiet' });
    log.push({ category: 'lifecycle', action: 'started', eaId: 'dual', msg: 'up' });
    log.push({ category: 'scheduler', level: 'error', msg: 'boom' });
    log.push({ category: 'print', level: 'error', msg: 'strategy error stays in its own log' });
    assert.deepEqual(system.map((e) => [e.level, e.source, e.message]),
      [['warn', 'Dual', 'slow'], ['info', 'dual', 'up'], ['error', 'ZEA', 'boom']]);
    assert.deepEqual(plain(system[0].data), { n: 1 });
  });

  test('a throwing subscriber is skipped, unsubscribe works, each entry is sent as zolt:ea-log', () => {
    const { log, seen } = page();
    const got = [];
    log.subscribe(() => { throw new Error('bad listener'); });
    const off = log.subscribe((e) => got.push(e.msg));
    log.push({ msg: 'a' });
    off();
    log.push({ msg: 'b' });
    assert.deepEqual(got, ['a']);
    assert.deepEqual(seen.filter((s) => s[0] === 'log').map((s) => s[1].msg), ['a', 'b']);
  });
});

describe('saving and loading the print channel', () => {
  test('the save runs 400 ms after the last print entry and holds print entries only', async () => {
    const { log, clock, storage } = page();
    log.push({ category: 'print', msg: 'p1' });
    await clock.advance(300);
    log.push({ category: 'scheduler', msg: 'runtime entries do not restart or join the save' });
    log.push({ category: 'print', msg: 'p2' });
    await clock.advance(399);
    assert.equal(storage.writes, 0, 'each print entry restarts the wait');
    await clock.advance(1);
    assert.equal(storage.writes, 1);
    assert.deepEqual(saved(storage).map((e) => [e.msg, e.channel]), [['p1', 'print'], ['p2', 'print']]);
  });

  test('the saved array keeps the newest 10 000 print entries though memory keeps 5000', async () => {
    const { log, clock, storage } = page();
    for (let i = 0; i < 10050; i++) log.push({ category: 'print', msg: 'p' + i });
    await clock.advance(400);
    const arr = saved(storage);
    assert.equal(arr.length, 10000);
    assert.equal(arr[0].msg, 'p50');
    assert.equal(arr.at(-1).msg, 'p10049');
    assert.equal(log.getEntries().length, 5000);
  });

  test('after a restart, entries older than 7 days are gone and the others are back once each', async () => {
    const clock = createFakeClock(1_750_000_000_000);
    const storage = memoryStorage();
    const first = page({ clock, storage });
    const now = clock.now();
    first.log.push({ category: 'print', msg: 'old', ts: now - 6.5 * DAY });
    first.log.push({ category: 'print', msg: 'young', ts: now - DAY });
    first.log.push({ category: 'scheduler', msg: 'runtime' });
    await clock.advance(400);
    // The stored array was written twice over by an older build: duplicates load once.
    const arr = saved(storage);
    storage.setItem(KEY, JSON.stringify([...arr, arr[1], { msg: 'no time' }, 'junk']));

    await clock.advance(DAY);   // "old" is now 7.5 days old
    const second = page({ clock, storage });
    assert.deepEqual(plain(second.log.getEntries().map((e) => [e.msg, e.channel])), [['young', 'print']]);
    second.log.push({ category: 'print', msg: 'new' });
    await clock.advance(400);
    assert.deepEqual(saved(storage).map((e) => e.msg), ['young', 'new']);
  });

  test('unreadable or unwritable storage leaves the log working in memory', async () => {
    const broken = { getItem: () => '{not json', setItem: () => { throw new Error('quota'); }, removeItem() {} };
    const { log, clock } = page({ storage: broken });
    log.push({ category: 'print', msg: 'kept' });
    await clock.advance(400);
    assert.deepEqual(plain(log.getEntries().map((e) => e.msg)), ['kept']);
  });

  test('an entry whose data cannot be written as JSON does not cost the others their save', async () => {
    const { log, clock, storage } = page();
    const loop = {};
    loop.self = loop;
    log.push({ category: 'print', msg: 'loop', data: loop });
    log.push({ category: 'print', msg: 'plain', data: { a: 1 } });
    await clock.advance(400);
    assert.deepEqual(saved(storage).map((e) => [e.msg, e.data]), [['loop', '[object Object]'], ['plain', { a: 1 }]]);
  });
});

describe('clearing', () => {
  test('clearPrint keeps runtime entries, drops the stored key and a save still waiting', async () => {
    const { log, clock, storage, seen } = page();
    log.push({ category: 'print', msg: 'p1', eaId: 'a' });
    await clock.advance(400);
    log.push({ category: 'print', msg: 'p2', eaId: 'a' });
    log.push({ category: 'scheduler', msg: 'r1', eaId: 'a' });
    log.clearPrint();
    await clock.advance(400);
    assert.equal(storage.getItem(KEY), null);
    assert.deepEqual(plain(log.getEntries().map((e) => e.msg)), ['r1']);
    assert.equal(log.countPrintByEaId('a'), 0);
    assert.ok(seen.some((s) => s[0] === 'cleared'));
  });

  test('clear empties everything', () => {
    const { log, storage } = page({ storage: memoryStorage({ [KEY]: JSON.stringify([{ msg: 'x', ts: Date.now() }]) }) });
    log.push({ category: 'scheduler', msg: 'r' });
    log.clear();
    assert.deepEqual([log.getEntries().length, storage.getItem(KEY)], [0, null]);
  });
});

describe('the instance logger', () => {
  test('levels, categories and channels; print-channel writes but trace go to the console', () => {
    const { log, consoleLines } = page();
    const L = log.makeLogger('dual', 'Dual MA');
    L.print('hello', { a: 1 });
    L.trace('fine detail');
    L.warn('careful');
    L.action('scheduler', 'EventSetTimer', 'timer armed');
    L.action('ea', 'note', 'shown to the user');
    L.action(undefined, 'load', 'loaded', null, 'debug');
    const rows = plain(log.getEntries().map((e) => [e.level, e.category, e.action, e.channel, e.msg]));
    assert.deepEqual(rows, [
      ['info', 'print', 'Print', 'print', 'hello'],
      ['trace', 'print', null, 'print', 'fine detail'],
      ['warn', 'print', null, 'print', 'careful'],
      ['info', 'scheduler', 'EventSetTimer', 'runtime', 'timer armed'],
      ['info', 'ea', 'note', 'print', 'shown to the user'],
      ['debug', 'runtime', 'load', 'runtime', 'loaded'],
    ]);
    assert.deepEqual(plain(consoleLines.map((c) => c.slice(0, 3))),
      [['info', '[Dual MA]', 'hello'], ['warn', '[Dual MA]', 'careful'], ['info', '[Dual MA]', 'shown to the user']]);
    assert.equal(log.countPrintByEaId('dual'), 4);
    assert.equal(log.countPrintByEaId('other'), 0);
  });
});

describe('worker entries', () => {
  const { log } = page();
  const long = 'x'.repeat(5000);

  test('are print entries of the instance that sent them, whatever they claim', () => {
    const e = log.pushWorkerLog('dual', 'Dual MA', {
      level: 'error', category: 'runtime', channel: 'runtime', source: 'System', action: 'started',
      eaId: 'someone-else', msg: 'hi', ts: 1,
    });
    assert.ok(e.ts > 1, 'the time is the page\'s own');
    assert.deepEqual(plain([e.category, e.channel, e.eaId, e.eaName, e.level, e.source]),
      ['print', 'print', 'dual', 'Dual MA', 'error', 'Dual MA / started']);
  });

  const cases = [
    // entry, check
    ['message capped at 2000 characters', { msg: long }, (c) => c.msg.length === 2000 && c.msg.endsWith('…')],
    ['short message kept', { msg: 'ok' }, (c) => c.msg === 'ok'],
    ['data over 4000 characters of JSON becomes cut JSON text', { data: { big: long } },
      (c) => typeof c.data === 'string' && c.data.length === 4000 && c.data.startsWith('{"big":"xxx')],
    ['small data kept as data', { data: { n: 1 } }, (c) => c.data.n === 1],
    ['unknown level becomes info', { level: 'fatal' }, (c) => c.level === 'info'],
    ['a bare text is the message', 'plain', (c) => c.msg === 'plain' && c.category === 'print'],
  ];
  for (const [name, entry, check] of cases) {
    test(name, () => assert.ok(check(log.capWorkerEntry(entry)), JSON.stringify(log.capWorkerEntry(entry)).slice(0, 200)));
  }
});

describe('formatting', () => {
  const { log } = page();
  test('formatDetail', () => {
    assert.equal(log.formatDetail(undefined), '');
    assert.equal(log.formatDetail(null), '');
    assert.equal(log.formatDetail('as is'), 'as is');
    assert.equal(log.formatDetail({ a: [1, 2] }), '{"a":[1,2]}');
    const cut = log.formatDetail('y'.repeat(700));
    assert.equal(cut, 'y'.repeat(600) + '…');
  });

  test('time with milliseconds; the date only for another day', () => {
    const ts = new Date(2026, 2, 5, 9, 7, 3, 45).getTime();
    assert.match(log.formatTime(ts), /^09:07:03[.,]045$/);
    assert.equal(log.formatTimeWithDate(ts, ts + 1000), log.formatTime(ts));
    assert.equal(log.formatTimeWithDate(ts, ts + 86400000), '03-05 ' + log.formatTime(ts));
  });
});
