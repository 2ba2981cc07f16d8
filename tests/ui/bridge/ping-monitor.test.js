// The ping monitor: what a ping reply says, how the status-bar badge reads, the probe cycle (quick
// re-polls while the bridge measures, "超时" only after two failures in a row), and the access-point
// pop-up, whose rows and errors go in as text.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');
const { createFakeClock } = require('../support/fake-clock');

const plain = (v) => JSON.parse(JSON.stringify(v));
const ACCOUNT = { accountId: 'MT5:ZoltSim-Demo:5001001', platform: 'MT5', login: '5001001', server: 'ZoltSim-Demo' };

// A page with the status-bar elements, a fake clock and a stand-in client. `pings` answers mt ping
// in turn (the last repeats): an object resolves, an Error rejects.
function page({ pings = [{ ok: true, data: { pingMs: 42, source: 'api', platform: 'MT5' } }], connected = true, scans = [], switches = [] } = {}) {
  const clock = createFakeClock();
  const win = createWindow({ clock });
  const doc = win.document;
  doc.body.append(
    el(doc, 'div', { id: 'accStatusBar' }, el(doc, 'button', { id: 'accPingItem', class: 'asb-item asb-ping is-none' }, el(doc, 'span', { id: 'accPing' }, '—'))),
    el(doc, 'div', { id: 'accPingPop', hidden: true },
      el(doc, 'div', { id: 'accPingPopSub' }), el(doc, 'button', { id: 'accPingRefresh' }), el(doc, 'button', { id: 'accPingClose' }),
      el(doc, 'div', { id: 'accPingList' })),
    el(doc, 'div', { id: 'elsewhere' }));
  // No layout here: the badge sits where the status bar would put it.
  doc.getElementById('accPingItem').getBoundingClientRect = () => new win.DOMRect(20, 800, 100, 22);
  const state = { connected, pings: 0, scans: 0, switched: [] };
  const answer = (list, i) => {
    const next = list[Math.min(i, list.length - 1)];
    if (typeof next === 'function') return next();
    return next instanceof Error ? Promise.reject(next) : Promise.resolve(next);
  };
  const mt = {
    isConnected: () => state.connected,
    getActiveAccount: () => (state.connected ? { ...ACCOUNT } : null),
    ping: () => answer(pings, state.pings++),
    scanAccess: () => answer(scans, state.scans++),
    switchAccess: (host, port) => { state.switched.push([host, port]); return answer(switches, state.switched.length - 1); },
  };
  // The monitor starts at page load when connected: the client must exist before it loads.
  const context = loadWindow(['js/bridge/fields.js'], win);
  const ZOLT = context.ZOLT;
  ZOLT.mt = mt;
  runInto(context, ['js/bridge/ping-monitor.js']);
  const updates = [];
  win.addEventListener('zolt:ping-updated', (e) => updates.push(plain(e.detail)));
  const fire = (name, detail = null) => win.dispatchEvent(new win.CustomEvent(name, { detail }));
  const $ = (id) => doc.getElementById(id);
  const badge = () => ({ text: $('accPing').textContent, cls: $('accPingItem').className, title: $('accPingItem').title });
  return { ZOLT, P: ZOLT.pingMonitor, clock, win, doc, state, mt, updates, fire, $, badge };
}

describe('pure parts', () => {
  const { P } = page({ connected: false });

  test('ping replies', () => {
    const cases = [
      [{ ok: true, data: { pingMs: 42, source: 'api', platform: 'MT5' } }, { kind: 'value', pingMs: 42, source: 'api', platform: 'MT5' }],
      [{ pingMs: '17', source: 'tcp' }, { kind: 'value', pingMs: 17, source: 'tcp', platform: '' }],
      [{ ok: true, data: { pending: true } }, { kind: 'pending' }],
      [{ ok: true, data: { pong: true, source: 'none' } }, { kind: 'pending' }],
      [{ ok: true, data: { pong: false } }, { kind: 'other' }],
      [{ ok: false, error: 'x', data: { pingMs: 5 } }, { kind: 'other' }],
      [null, { kind: 'other' }],
    ];
    for (const [reply, said] of cases) assert.deepEqual(plain(P.readPingReply(reply)), said, JSON.stringify(reply));
  });

  test('badge text, class and title', () => {
    const hint = '。点击查看线路';
    const cases = [
      [null, '—', 'is-none', '正在测量服务器延迟' + hint],
      [{ pingMs: 0, source: 'api' }, '0ms', 'is-good', '服务器延迟 0ms（协议层实测）' + hint],
      [{ pingMs: 79.6, source: 'api' }, '80ms', 'is-good', '服务器延迟 80ms（协议层实测）' + hint],
      [{ pingMs: 80, source: 'tcp' }, '80ms', 'is-mid', '服务器延迟 80ms（TCP 连接）' + hint],
      [{ pingMs: 199, source: '' }, '199ms', 'is-mid', '服务器延迟 199ms（TCP 连接）' + hint],
      [{ pingMs: 200, source: 'api' }, '200ms', 'is-slow', '服务器延迟 200ms（协议层实测）' + hint],
      [{ pingMs: -1, source: 'none' }, '超时', 'is-down', '服务器连接超时' + hint],
    ];
    for (const [last, text, cls, title] of cases) {
      assert.deepEqual(plain(P.badgeView(last)), { text, className: 'asb-item asb-ping ' + cls, title }, JSON.stringify(last));
    }
  });

  test('pop-up placement stays inside the window', () => {
    const cases = [
      // anchor, width, window, expected
      [{ right: 600, top: 800 }, 360, [1440, 900], { left: 240, bottom: 108 }],
      [{ right: 100, top: 800 }, 360, [1440, 900], { left: 8, bottom: 108 }],
      [{ right: 1440, top: 800 }, 0, [1000, 900], { left: 632, bottom: 108 }],
      [{ right: 600, top: 950 }, 360, [1440, 900], { left: 240, bottom: 8 }],
    ];
    for (const [anchor, width, [w, h], expected] of cases) assert.deepEqual(plain(P.popupPlacement(anchor, width, w, h)), expected);
  });

  test('account line, access rows and error texts', () => {
    assert.equal(P.accountLine(ACCOUNT), 'MT5 · #5001001 · ZoltSim-Demo');
    assert.equal(P.accountLine({ platform: '', login: '', server: 'S' }), 'S');
    assert.equal(P.accountLine(null), '当前账户');
    assert.deepEqual(plain(P.accessRowView({ host: 'a.example', port: 443, pingMs: 31 })),
      { address: 'a.example:443', host: 'a.example', port: 443, latency: { text: '31ms', className: 'is-good' }, current: false });
    assert.deepEqual(plain(P.accessRowView({ access: 'b:1', host: 'b', port: '1', current: true })).latency, { text: '超时', className: 'is-down' });
    const cases = [
      ['Command mt_access_scan not found', 'scan', '请重启终端后再查看线路。'],
      ['unknown command: access_switch', 'switch', '请重启终端后再切换线路。'],
      ['MT_ACCESS_SWITCH failed', 'switch', '请重启终端后再切换线路。'],
      ['账户会话未连接', 'scan', '账户会话未连接'],
      [new Error('timeout'), 'switch', 'timeout'],
      ['', 'switch', '切换失败'],
    ];
    for (const [error, kind, shown] of cases) assert.equal(P.friendlyAccessError(error, kind), shown, String(error));
  });
});

describe('probes', () => {
  test('at load when connected, then every 15 s; each probe redraws and announces', async () => {
    const { clock, state, badge, updates } = page();
    await clock.flush();
    assert.equal(state.pings, 1);
    assert.deepEqual(badge(), { text: '42ms', cls: 'asb-item asb-ping is-good', title: '服务器延迟 42ms（协议层实测）。点击查看线路' });
    assert.equal(updates.length, 1);
    assert.equal(updates[0].pingMs, 42);
    await clock.advance(15000);
    assert.equal(state.pings, 2);
  });

  test('while the bridge is measuring: at most four re-polls, 700 ms apart', async () => {
    const { clock, state, badge } = page({ pings: [{ ok: true, data: { pending: true } }] });
    await clock.flush();
    const times = [];
    for (let t = 0; t < 5000; t += 100) {
      const before = state.pings;
      await clock.advance(100);
      if (state.pings > before) times.push(t + 100);
    }
    assert.deepEqual(times, [700, 1400, 2100, 2800]);
    assert.equal(badge().text, '—');
  });

  test('one failure keeps the last figure; two in a row show "超时"; a success clears the streak', async () => {
    const fail = new Error('bridge timed out');
    const ok = { ok: true, data: { pingMs: 30, source: 'api' } };
    const { P, clock, badge } = page({ pings: [ok, fail, fail, ok, fail] });
    await clock.flush();
    const seen = [badge().text];
    for (let i = 0; i < 4; i++) { await P.refresh(); seen.push(badge().text); }
    assert.deepEqual(seen, ['30ms', '30ms', '超时', '30ms', '30ms']);
    assert.equal(P.getLast().pingMs, 30);
  });

  test('never two probes at once; a reply after logout changes nothing', async () => {
    let release;
    const { P, clock, state, fire, badge } = page({ pings: [() => new Promise((r) => { release = r; })] });
    await clock.flush();
    P.refresh();
    P.refresh();
    assert.equal(state.pings, 1);
    state.connected = false;
    fire('zolt:mt-logout');
    release({ ok: true, data: { pingMs: 12, source: 'api' } });
    await clock.flush();
    assert.equal(P.getLast(), null);
    assert.equal(badge().text, '—');
    await clock.advance(60000);
    assert.equal(state.pings, 1, 'stopped at logout');
  });

  test('not connected at load: checks again after 2.5 s; a login starts it', async () => {
    const { clock, state, fire } = page({ connected: false });
    await clock.advance(2000);
    state.connected = true;
    await clock.advance(600);
    assert.equal(state.pings, 1, 'the boot re-check found the session');
    fire('zolt:mt-login', { account: ACCOUNT });
    await clock.flush();
    assert.equal(state.pings, 2);
  });

  test('a hidden document skips the round', async () => {
    const { clock, state, doc } = page();
    await clock.flush();
    for (const [k, v] of [['hidden', true], ['visibilityState', 'hidden']]) Object.defineProperty(doc, k, { value: v, configurable: true });
    await clock.advance(30000);
    assert.equal(state.pings, 1);
  });
});

describe('access-point pop-up', () => {
  const rows = [
    { access: 'cur.example:443', host: 'cur.example', port: 443, pingMs: 25, current: true },
    { access: '<img src=x onerror=alert(1)>', host: 'alt.example', port: 444, pingMs: 150, current: false },
    { host: 'far.example', port: 445, pingMs: -1, current: false },
  ];
  const scanReply = { ok: true, data: { rows } };

  const rowsOf = ($) => [...$('accPingList').children].filter((c) => c.className.startsWith('acc-ping-row')).map((r) => [...r.children].map((c) => c.textContent));

  test('opens on the badge with the account line and the scanned rows, as text', async () => {
    const { clock, $, doc, win } = page({ scans: [scanReply] });
    await clock.flush();
    $('accPingItem').click();
    assert.equal($('accPingPop').hidden, false);
    assert.equal($('accPingPopSub').textContent, 'MT5 · #5001001 · ZoltSim-Demo');
    assert.equal($('accPingList').textContent, '正在测速…');
    await clock.flush();
    assert.deepEqual(rowsOf($), [
      ['cur.example:443', '25ms', '当前线路'],
      ['<img src=x onerror=alert(1)>', '150ms', '使用此线路'],
      ['far.example:445', '超时', '使用此线路'],
    ]);
    assert.equal(doc.querySelectorAll('img').length, 0, 'an address is never markup');
    assert.ok($('accPingList').children[0].classList.contains('is-cur'));
    assert.equal($('accPingPop').style.left, '8px');
    assert.equal($('accPingPop').style.bottom, '108px');
    // Closed by the badge again, by a click elsewhere and by Escape.
    $('accPingItem').click();
    assert.equal($('accPingPop').hidden, true);
    $('accPingItem').click();
    $('elsewhere').click();
    assert.equal($('accPingPop').hidden, true);
    $('accPingItem').click();
    doc.dispatchEvent(new win.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    assert.equal($('accPingPop').hidden, true);
  });

  test('scan outcomes: no rows, refused, a terminal without the command, logged out', async () => {
    const cases = [
      [{ ok: true, data: { rows: [] } }, '这次登录没有记下可切换的接入点。重新登录后再试。'],
      [{ ok: false, error: '' }, '测速失败'],
      [new Error('Command mt_access_scan not found'), '请重启终端后再查看线路。'],
      [new Error('账户会话未连接'), '账户会话未连接'],
    ];
    for (const [reply, shown] of cases) {
      const { clock, $ } = page({ scans: [reply] });
      await clock.flush();
      $('accPingItem').click();
      await clock.flush();
      assert.equal($('accPingList').textContent, shown);
    }
    const out = page({ connected: false });
    out.$('accPingItem').click();
    assert.equal(out.$('accPingList').textContent, '请先登录。');
    assert.equal(out.$('accPingPopSub').textContent, '当前账户');
  });

  test('using a row: one switch at a time, then a probe and a new scan', async () => {
    let release;
    const after = { ok: true, data: { rows: rows.map((r, i) => ({ ...r, current: i === 1 })) } };
    const { clock, $, state } = page({ scans: [scanReply, after], switches: [() => new Promise((r) => { release = r; })] });
    await clock.flush();
    $('accPingItem').click();
    await clock.flush();
    const [, second, third] = $('accPingList').children;
    const use = second.children[2];
    use.click();
    assert.equal(use.textContent, '连接中');
    assert.equal(use.disabled, true);
    third.children[2].click();
    await clock.flush();
    assert.deepEqual(state.switched, [['alt.example', 444]], 'a second click while switching sends nothing');
    const pingsBefore = state.pings;
    release({ ok: true, data: { access: 'alt.example:444' } });
    await clock.flush();
    assert.equal(state.pings, pingsBefore + 1);
    assert.deepEqual(rowsOf($).map((r) => r[2]), ['使用此线路', '当前线路', '使用此线路']);
  });

  test('a failed switch restores the button and says why; rows without host or port do nothing', async () => {
    const { clock, $, state } = page({ scans: [{ ok: true, data: { rows: [...rows, { access: 'noport', host: 'x', port: 0 }] } }],
      switches: [{ ok: false, error: 'Command mt_access_switch not found' }, new Error('连接被拒绝')] });
    await clock.flush();
    $('accPingItem').click();
    await clock.flush();
    const use = () => $('accPingList').querySelectorAll('.acc-ping-use');
    use()[2].click();
    assert.deepEqual(state.switched, [], 'no port: not sent');
    use()[0].click();
    await clock.flush();
    assert.equal($('accPingList').children[0].textContent, '请重启终端后再切换线路。');
    assert.deepEqual([use()[0].textContent, use()[0].disabled], ['使用此线路', false]);
    use()[0].click();
    await clock.flush();
    assert.equal($('accPingList').children[0].textContent, '连接被拒绝', 'one message at a time');
    assert.equal(rowsOf($).length, 4, 'the rows stay');
    assert.equal(state.switched.length, 2);
  });

  test('a logout closes it', async () => {
    const { clock, $, fire, state } = page({ scans: [scanReply] });
    await clock.flush();
    $('accPingItem').click();
    state.connected = false;
    fire('zolt:mt-logout');
    assert.equal($('accPingPop').hidden, true);
  });
});
