// The trade server's clock: the wall-clock parser (never the local zone), taking the clock from
// replies, the status bar's text and title, and the sync that asks the bridge status, the server
// time and the account summary in turn.
'use strict';
// A zone far from UTC, so a parser that read the fields as local time would be caught.
process.env.TZ = 'America/New_York';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadFamily, ACCOUNT, START } = require('../support/client-family');
const { el } = require('../support/dom');

function withStatusBar(env) {
  const doc = env.win.document;
  const item = el(doc, 'span', { id: 'platformClock' }, el(doc, 'time', { id: 'platformClockValue' }));
  doc.body.appendChild(item);
  return { item, value: doc.getElementById('platformClockValue') };
}

describe('wall-clock values', () => {
  const U = Date.UTC;
  const rows = [
    // [value, milliseconds or null]
    [1_797_000_000_000, 1_797_000_000_000],            // a number above 10^12: milliseconds
    [1_797_000_000, 1_797_000_000_000],                // else seconds
    ['1797000000', 1_797_000_000_000],                 // 10 digits: seconds
    ['1797000000123', 1_797_000_000_123],              // 13 digits: milliseconds
    ['2026.12.16 10:30:05', U(2026, 11, 16, 10, 30, 5)],
    ['2026-12-16T10:30:05Z', U(2026, 11, 16, 10, 30, 5)],
    ['2026-12-16T10:30:05.250+02:00', U(2026, 11, 16, 10, 30, 5)],   // the fields are the wall clock
    ['2026-12-16 10:30', U(2026, 11, 16, 10, 30, 0)],
    ['2026.1.5', U(2026, 0, 5)],
    ['  2026-12-16  ', U(2026, 11, 16)],
    // Any other text: whatever the platform's date parser accepts. A stated zone counts; without
    // one the fields are the server's wall clock, not this machine's local time.
    ['Wed, 16 Dec 2026 10:30:00 GMT', U(2026, 11, 16, 10, 30)],
    ['Wed, 16 Dec 2026 12:30:00 +0200', U(2026, 11, 16, 10, 30)],
    ['12/16/2026 10:30', U(2026, 11, 16, 10, 30)],
    ['Dec 16 2026 10:30:00', U(2026, 11, 16, 10, 30)],
    ['2026/12/16 10:30', U(2026, 11, 16, 10, 30)],
    // What the platform cannot read stays unread, and bare digits are no date ("1" is not 2001).
    ['16.12.2026 10:30', null], ['soon', null], ['1', null], ['12345', null],
    // The calendar form with fields out of range is not a date (not rolled into the next one).
    ['2026-02-30', null], ['2026-13-01', null], ['2026-12-16 24:00', null], ['2026-12-16 10:60', null],
    ['', null], ['—', null], [0, null], [-5, null], [NaN, null], [null, null], [{}, null],
  ];
  test('numbers, digit texts, the dotted or dashed calendar forms read as UTC, else the platform parser', () => {
    const { ZOLT } = loadFamily();
    for (const [value, want] of rows) assert.equal(ZOLT.wallClock.readWallClock(value), want, JSON.stringify(value));
  });

  test('written back as YYYY-MM-DD HH:MM:SS whatever the local zone', () => {
    const { ZOLT } = loadFamily();
    assert.equal(ZOLT.wallClock.formatWall(Date.UTC(2026, 0, 2, 3, 4, 5)), '2026-01-02 03:04:05');
  });
});

describe('the status-bar title', () => {
  for (const [offset, title] of [
    [3, '平台时间（相对北京 +3 小时）'], [-5, '平台时间（相对北京 -5 小时）'], [0, '平台时间（相对北京 0 小时）'],
    [5.5, '平台时间（相对北京 +5.5 小时）'], [null, '平台时间（交易服务器）'], [NaN, '平台时间（交易服务器）'],
  ]) {
    test(`offset ${offset}`, () => {
      const { ZOLT } = loadFamily();
      assert.equal(ZOLT.mtClock.clockTitle(offset), title);
    });
  }
});

describe('taking the clock from replies', () => {
  test('the first usable reply wins; the status bar shows it and keeps time; the title names the offset', async () => {
    const env = loadFamily();
    const bar = withStatusBar(env);
    const clock = env.ZOLT.mtClock;
    const taken = clock.applyPlatformTimeFromBridge(
      null,
      { ok: false, data: { serverTime: '2020.01.01 00:00:00' } },      // refused: not taken
      { ok: true, data: { positions: [] } },                           // no time: passed over
      { ok: true, data: { data: { account: { serverTime: '2026.12.16 10:00:00', serverTimeOffsetHours: 3 } } } },
      { ok: true, data: { serverTime: '2030.01.01 00:00:00' } },
    );
    assert.equal(taken, true);
    assert.equal(bar.value.textContent, '2026-12-16 10:00:00');
    assert.equal(bar.value.getAttribute('datetime'), '2026-12-16T10:00:00');
    assert.equal(bar.item.title, '平台时间（相对北京 +3 小时）');
    assert.deepEqual(env.events.map(([n]) => n), ['zolt:platform-time']);
    assert.equal(env.win.__ZOLT_PENDING_PLATFORM_TIME__.serverTime, '2026.12.16 10:00:00');

    await env.clock.advance(65_000);
    clock.flushPlatformClockUi();
    assert.equal(bar.value.textContent, '2026-12-16 10:01:05');
  });

  test('flushes within the same second write nothing into the status bar; the next second is written', async () => {
    const env = loadFamily();
    const bar = withStatusBar(env);
    const clock = env.ZOLT.mtClock;
    clock.applyPlatformTimeFromBridge({ ok: true, data: { serverTime: '2026.12.16 10:00:00', serverTimeOffsetHours: 3 } });
    const records = [];
    const seen = new env.win.MutationObserver((list) => records.push(...list));
    seen.observe(bar.item, { subtree: true, childList: true, characterData: true, attributes: true });
    const taken = async () => { await env.clock.advance(0); records.push(...seen.takeRecords()); return records.splice(0); };
    for (let i = 0; i < 3; i++) clock.flushPlatformClockUi();
    assert.deepEqual((await taken()).map((r) => `${r.type} ${r.attributeName || ''}`), []);
    await env.clock.advance(1000);
    clock.flushPlatformClockUi();
    assert.equal(bar.value.textContent, '2026-12-16 10:00:01');
    assert.equal(bar.value.getAttribute('datetime'), '2026-12-16T10:00:01');
    assert.ok((await taken()).length > 0);
    seen.disconnect();
  });

  test('ts stands in for a missing or unreadable server time; a reply without the offset keeps the known one', () => {
    const env = loadFamily();
    const bar = withStatusBar(env);
    const clock = env.ZOLT.mtClock;
    clock.applyPlatformTimeFromBridge({ ok: true, data: { serverTime: '2026.12.16 10:00:00', serverTimeOffsetHours: 2 } });
    assert.equal(clock.applyPlatformTimeFromBridge({ ok: true, data: { serverTime: 'soon', ts: Date.UTC(2026, 11, 16, 11, 0, 0) / 1000 } }), true);
    assert.equal(bar.value.textContent, '2026-12-16 11:00:00');
    assert.equal(bar.item.title, '平台时间（相对北京 +2 小时）');
    assert.equal(clock.applyPlatformTimeFromBridge({ ok: true, data: { serverTime: 'soon' } }), false);
  });

  test('clearing drops the cache, the kept payload and the shown time', () => {
    const env = loadFamily();
    const bar = withStatusBar(env);
    const clock = env.ZOLT.mtClock;
    clock.applyPlatformTimeFromBridge({ ok: true, data: { serverTime: '2026.12.16 10:00:00' } });
    clock.clearPlatformClockCache();
    assert.equal(clock.getClock(), null);
    assert.equal(env.win.__ZOLT_PENDING_PLATFORM_TIME__, undefined);
    assert.equal(bar.value.textContent, '—');
    assert.equal(clock.flushPlatformClockUi(), false);
    assert.equal(bar.value.textContent, '—');
  });
});

describe('syncPlatformTime', () => {
  test('logged out: false, nothing asked', async () => {
    const env = loadFamily();
    assert.equal(await env.ZOLT.mtClock.syncPlatformTime(), false);
    assert.deepEqual(env.sent, []);
  });

  test('a clock younger than 15 s is only repainted; an older one is asked of the bridge status first', async () => {
    const env = loadFamily();
    env.mt.setActive({ ...ACCOUNT, password: undefined });
    const clock = env.ZOLT.mtClock;
    clock.applyPlatformTimeFromBridge({ ok: true, data: { serverTime: '2026.12.16 10:00:00' } });
    env.ZOLT.mtSession.stopMonitor();     // its probe replies carry the clock too
    const asked = env.cmds;
    await env.clock.advance(14_000);
    assert.equal(await clock.syncPlatformTime(), true);
    assert.deepEqual(asked(), []);
    await env.clock.advance(2_000);
    assert.equal(await clock.syncPlatformTime(), true);
    assert.deepEqual(asked(), ['mt_bridge_status']);
    assert.equal(clock.getClock().takenAt, START + 16_000);
  });

  test('bridgeStatus, getServerTime and getAccountInfo (false) in turn until one reply gives the clock; none gives false', async () => {
    const timeout = () => { throw 'Bridge 通信超时'; };
    const noClock = () => ({ ok: true, data: { sessions: [] } });
    const cases = [
      // [what fails, handlers, the calls made, the outcome]
      ['a status without a clock', { mt_bridge_status: noClock }, ['mt_bridge_status', 'mt_server_time_get'], true],
      ['a failing status and server time', { mt_bridge_status: timeout, mt_server_time_get: timeout },
        ['mt_bridge_status', 'mt_server_time_get', 'mt_account_info_get'], true],
      ['nothing answering', { mt_bridge_status: timeout, mt_server_time_get: timeout, mt_account_info_get: () => ({ ok: false, error: 'y' }) },
        ['mt_bridge_status', 'mt_server_time_get', 'mt_account_info_get'], false],
    ];
    for (const [what, handlers, calls, outcome] of cases) {
      const env = loadFamily({ handlers });
      env.mt.setActive({ ...ACCOUNT, password: undefined });
      env.ZOLT.mtSession.stopMonitor();
      assert.equal(await env.ZOLT.mtClock.syncPlatformTime(), outcome, what);
      assert.deepEqual(env.cmds(), calls, what);
    }
  });
});
