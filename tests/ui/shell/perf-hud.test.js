// The performance overlay: on and off in place, the command rate and the bridge line.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');
const { createWindow } = require('../support/dom');

// A bridge client with its call seam: every invoke is reported to the listeners once it settles.
function fakeMt(overrides = {}) {
  const listeners = new Set();
  const mt = {
    isConnected: () => false,
    isBridgeHeavy: () => false,
    getBridgeStats: () => Promise.resolve({}),
    listeners,
    onCall(fn) { listeners.add(fn); return () => listeners.delete(fn); },
    invoke(cmd) {
      return Promise.resolve('ok').then((v) => { for (const fn of listeners) fn({ cmd, ms: 1, ok: true }); return v; });
    },
    ...overrides,
  };
  return mt;
}

function setup({ storage = {}, search = '', mt = fakeMt() } = {}) {
  const clock = createFakeClock();
  const globals = createWindow({ clock, storage, search });
  globals.ZOLT = { activity: { getActive: () => 'chart' }, mt };
  // A reload would lose the page's state; the overlay must never ask for one.
  globals.location.reload = () => { throw new Error('reload called'); };
  const win = loadWindow(['js/shell/perf-hud.js'], globals);
  const box = () => win.document.getElementById('zoltPerfHud');
  const text = () => box()?.querySelector('.zolt-perf-hud-body')?.textContent ?? null;
  return { win, clock, box, text };
}

describe('perfHud switch', () => {
  test('off by default; enable shows the box at once and stores "1"; disable removes it and stores "0"', async () => {
    const { win, clock, box, text } = setup();
    await clock.flush();
    assert.equal(box(), null);
    win.ZOLT.perfHud.enable();
    await clock.flush();
    assert.ok(box());
    assert.equal(win.localStorage.getItem('zoltPerfHud'), '1');
    assert.match(text(), /^view: chart\nheavy: n\ncmd\/s: 0\.0$/);
    win.ZOLT.perfHud.disable();
    assert.equal(box(), null);
    assert.equal(win.localStorage.getItem('zoltPerfHud'), '0');
    await clock.advance(10000);
    assert.equal(box(), null);
    assert.equal(clock.pending(), 0);                     // its timer stopped too
  });

  for (const [name, opts] of [['stored "1"', { storage: { zoltPerfHud: '1' } }], ['?perf=1', { search: '?perf=1' }]]) {
    test(`on at start with ${name}`, async () => {
      const { box, clock } = setup(opts);
      await clock.flush();
      assert.ok(box());
    });
  }

  test('the close button stores "0" and removes the box', async () => {
    const { win, box, clock } = setup({ storage: { zoltPerfHud: '1' } });
    await clock.flush();
    box().querySelector('.zolt-perf-hud-close').click();
    assert.equal(box(), null);
    assert.equal(win.localStorage.getItem('zoltPerfHud'), '0');
  });
});

describe('perfHud figures', () => {
  test('counts bridge-client calls over 5 s and shows the bridge queues while connected', async () => {
    const mt = fakeMt({
      isConnected: () => true,
      isBridgeHeavy: () => true,
      getBridgeStats: () => Promise.resolve({ highPriorityDepth: 2, normalPriorityDepth: 0, dataLaneDepth: 5, sessions: 1 }),
    });
    const { win, clock, text } = setup({ mt });
    win.ZOLT.perfHud.enable();
    await clock.flush();
    for (let i = 0; i < 10; i++) win.ZOLT.mt.invoke('mt_ping');
    await clock.advance(2000);
    assert.equal(text(), 'view: chart\nheavy: Y\ncmd/s: 2.0\nbridge: hi=2 no=0 data=5 heavy=? sess=1');
    await clock.advance(6000);
    assert.match(text(), /cmd\/s: 0\.0/);
  });

  test('a failing statistics call shows "bridge: err"; a guest shows no bridge line', async () => {
    const mt = fakeMt({ isConnected: () => true, getBridgeStats: () => Promise.reject(new Error('down')) });
    const { win, clock, text } = setup({ mt });
    win.ZOLT.perfHud.enable();
    await clock.flush();
    assert.match(text(), /\nbridge: err$/);
    mt.isConnected = () => false;
    await clock.advance(2000);
    assert.doesNotMatch(text(), /bridge/);
  });

  test('the count comes from the client\'s call seam, heard only while the box is open', async () => {
    const mt = fakeMt();
    const original = mt.invoke;
    const { win, clock, text } = setup({ mt });
    await clock.flush();
    assert.equal(mt.listeners.size, 0);                   // off: nothing listens
    win.ZOLT.perfHud.enable();
    await clock.flush();
    assert.equal(mt.invoke, original, 'the client\'s members are never replaced');
    for (let i = 0; i < 5; i++) await mt.invoke('mt_ping');
    await clock.advance(2000);
    assert.match(text(), /cmd\/s: 1\.0/);
    win.ZOLT.perfHud.disable();
    assert.equal(mt.listeners.size, 0);
    win.ZOLT.perfHud.enable();
    await clock.flush();
    assert.match(text(), /cmd\/s: 0\.0/, 'calls before the box opened again are not counted');
  });
});
