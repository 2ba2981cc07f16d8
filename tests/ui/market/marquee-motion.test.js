// When the scrolling price strip moves: only in the scrolling mode, with an account signed in, the
// page shown, the window not minimised and the strip on screen (whatever view is in front); and its
// speed and steps from the width of one set. Then the module in a page: the host's class is-moving
// (which lets the animation run) follows the session, the page's visibility, the host's window
// state, the strip's place on screen and the mode.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts, loadWindow, runInto } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');
const { createFakeClock } = require('../support/fake-clock');

const L = loadScripts(['js/market/market-marquee-logic.js']).marqueeLogic;

describe('whether the strip moves', () => {
  const watched = { scroll: true, connected: true, hidden: false, onScreen: true };
  const cases = [
    // what differs from a watched strip, moves
    [{}, true],
    [{ scroll: false }, false],
    [{ connected: false }, false],
    [{ hidden: true }, false],
    [{ minimized: true }, false],
    [{ onScreen: false }, false],
    [{ onScreen: undefined }, true],
    [{ connected: false, hidden: true }, false],
  ];
  for (const [diff, moves] of cases) {
    test(`${JSON.stringify(diff)} ${moves ? 'moves' : 'holds still'}`, () => {
      assert.equal(L.scrollRuns({ ...watched, ...diff }), moves);
    });
  }
  test('with nothing known it holds still', () => {
    assert.equal(L.scrollRuns(), false);
    assert.equal(L.scrollRuns({}), false);
  });
});

describe('scroll speed', () => {
  // 48 px a second, never a lap under 30 s, in four steps a second (12 px at that speed).
  const cases = [
    // width of one set, seconds a lap, steps a lap
    [0, 30, 120], [undefined, 30, 120], [-50, 30, 120], [1440, 30, 120],
    [1464, 30.5, 122], [1470, 30.625, 123], [2400, 50, 200], [9600, 200, 800],
  ];
  for (const [width, seconds, steps] of cases) {
    test(`a set ${width} px wide laps in ${seconds} s, ${steps} steps`, () => {
      assert.equal(L.scrollSeconds(width), seconds);
      assert.equal(L.scrollSteps(width), steps);
    });
  }
});

describe('the strip in a page', () => {
  // A page with the strip, a bridge client whose session the test sets, an activity manager that
  // calls its registered views back, and an intersection observer the test drives.
  function page({ stored = null } = {}) {
    const clock = createFakeClock();
    const win = createWindow({ clock, storage: stored ? { zolt_marquee_settings_v1: JSON.stringify(stored) } : {} });
    const doc = win.document;
    doc.body.appendChild(el(doc, 'div', { class: 'market-marquee is-scroll' }, el(doc, 'div', { id: 'marketTrack' })));
    const observers = [];
    win.IntersectionObserver = class {
      constructor(cb) { this.cb = cb; this.targets = []; observers.push(this); }
      observe(target) { this.targets.push(target); }
      unobserve() {}
      disconnect() {}
    };
    let hidden = false;
    let focused = true;
    doc.hasFocus = () => focused;
    Object.defineProperty(doc, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
    Object.defineProperty(doc, 'hidden', { configurable: true, get: () => hidden });
    let minimized = false;
    win.__ZOLT_NATIVE__ = { window: { label: 'main', isMinimized: async () => minimized } };
    const Z = loadWindow(['js/bridge/fields.js', 'js/bridge/symbols.js', 'js/bridge/price-terms.js'], win).ZOLT;
    let connected = false;
    Z.mt = {
      splitSymbolParts: Z.mtSymbols.splitSymbolParts, getCachedSymbols: () => [],
      resolveWorkspaceSymbol: () => '', resolveSymbol: (n) => n,
      isConnected: () => connected, isBridgeHeavy: () => false, isLoginInFlight: () => false,
      getSymbolQuotesAll: async () => ({ ok: true, data: { quotes: [] } }),
    };
    Z.pushHub = { subscribe: () => {}, isFresh: () => false, lastQuote: () => null };
    let view = 'chart';
    const views = [];
    Z.activity = {
      getActive: () => view,
      register: (name, opts) => { views.push(opts); return {}; },
    };
    Z.i18n = { t: (k, f) => f };
    runInto(win, ['js/market/market-marquee-logic.js', 'js/market/market-marquee.js']);
    const strip = doc.querySelector('.market-marquee');
    return {
      Z, win, clock,
      dropSession() { connected = false; },
      // Minimised by the window manager after the focus had gone (no event on the way).
      iconifyQuietly() { focused = false; minimized = true; },
      moving: () => strip.classList.contains('is-moving'),
      signIn() { connected = true; win.dispatchEvent(new win.CustomEvent('zolt:mt-ready', { detail: {} })); },
      signOut() { connected = false; win.dispatchEvent(new win.CustomEvent('zolt:mt-logout', { detail: {} })); },
      // The window minimised (or restored) while the page is still told it is visible.
      async setMinimized(on) {
        minimized = on;
        win.dispatchEvent(new win.Event(on ? 'blur' : 'focus'));
        await new Promise((r) => setImmediate(r));
      },
      setHidden(on) { hidden = on; doc.dispatchEvent(new win.Event('visibilitychange')); },
      onScreen(on) {
        assert.equal(observers.length, 1, 'the strip is watched for its place on screen');
        assert.equal(observers[0].targets[0], strip);
        observers[0].cb([{ target: strip, isIntersecting: on }]);
      },
      showView(next) {
        const was = view;
        view = next;
        for (const v of views) {
          if (v.views.includes(was) && !v.views.includes(next)) v.onDeactivate();
          if (!v.views.includes(was) && v.views.includes(next)) v.onActivate();
        }
      },
    };
  }

  test('holds still while logged out and moves once an account is signed in, until it signs out', () => {
    const p = page();
    assert.equal(p.moving(), false, 'logged out at load');
    p.signIn();
    assert.equal(p.moving(), true, 'signed in');
    p.signOut();
    assert.equal(p.moving(), false, 'signed out');
  });

  test('holds still while the page is hidden or off screen, and moves again after; the view in front does not stop it', () => {
    const p = page();
    p.signIn();
    const steps = [
      // what happens, moves after it
      [() => p.setHidden(true), false],
      [() => p.setHidden(false), true],
      [() => p.onScreen(false), false],
      [() => p.setHidden(true), false],
      [() => p.onScreen(true), false],
      [() => p.setHidden(false), true],
      [() => p.showView('news'), true],
      [() => p.showView('positions'), true],
      [() => p.showView('chart'), true],
    ];
    steps.forEach(([act, moves], i) => {
      act();
      assert.equal(p.moving(), moves, `step ${i}: ${act}`);
    });
  });

  test('holds still while the host says the window is minimised, and moves once it is restored', async () => {
    const p = page();
    p.signIn();
    await p.setMinimized(true);
    assert.equal(p.moving(), false, 'minimised');
    await p.setMinimized(false);
    assert.equal(p.moving(), true, 'restored');
  });

  test('a window iconified after it lost the focus stops the strip by the next tick', async () => {
    const p = page();
    p.signIn();
    p.iconifyQuietly();
    assert.equal(p.moving(), true, 'nothing said yet');
    await p.clock.advance(15000);
    assert.equal(p.moving(), false);
  });

  test('the box mode never moves; back to scrolling it moves again', () => {
    const p = page({ stored: { version: 1, scroll: false, symbols: ['EURUSD'] } });
    p.signIn();
    assert.equal(p.moving(), false, 'boxes');
    p.Z.marquee.setScroll(true);
    assert.equal(p.moving(), true, 'scrolling');
    p.Z.marquee.setScroll(false);
    assert.equal(p.moving(), false, 'boxes again');
  });

  test('a session that ends without a word stops the strip by the next refresh tick', async () => {
    const p = page();
    p.signIn();
    p.dropSession();
    await p.clock.advance(15000);
    assert.equal(p.moving(), false);
  });
});
