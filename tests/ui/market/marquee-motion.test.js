// When the scrolling price strip moves: only in the scrolling mode, with an account signed in, the
// page shown, the window not minimised and the strip on screen (whatever view is in front); its
// speed from the width of one set, and when a step is due. Then the module in a page: the host's
// class is-moving follows the session, the page's visibility, the host's window state, the strip's
// place on screen and the mode; its steps ride on pushed quotes, or come by a timer when none does.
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

describe('scroll speed and steps', () => {
  // 48 px a second, never a lap under 30 s: a step a quarter second after the last covers 12 px.
  const cases = [
    // width of one set, seconds a lap, px covered in 250 ms from the start
    [0, 30, 0], [undefined, 30, 0], [-50, 30, 0], [720, 30, 6], [1440, 30, 12],
    [1464, 30.5, 12], [1470, 30.625, 12], [2400, 50, 12], [9600, 200, 12],
  ];
  for (const [width, seconds, px] of cases) {
    test(`a set ${width} px wide laps in ${seconds} s, ${px} px in a quarter second`, () => {
      assert.equal(L.scrollSeconds(width), seconds);
      assert.ok(Math.abs(L.scrollOffset(0, width, 250) - px) < 1e-9, String(L.scrollOffset(0, width, 250)));
    });
  }
  test('the offset stays within one set (the second set makes the loop seamless)', () => {
    assert.ok(Math.abs(L.scrollOffset(2875, 2880, 250) - 7) < 1e-9);
    assert.equal(L.scrollOffset(5000, 2880, 0), 5000 % 2880);
    assert.equal(L.scrollOffset(100, 2880, -40), 100, 'time never runs back');
  });
  const due = [
    // ms since the last step, brought by a quote (else the timer), due
    [0, false, true], [120, true, false], [199, true, false], [200, true, true], [250, true, true],
  ];
  for (const [since, byQuote, want] of due) {
    test(`${since} ms after a step, ${byQuote ? 'a quote' : 'the timer'}: ${want ? 'steps' : 'waits'}`, () => {
      assert.equal(L.stepDue(since, byQuote), want);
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
    // A set's drawn width (no layout here): 480 px an item.
    win.HTMLElement.prototype.getBoundingClientRect = function () {
      const width = this.classList.contains('mq-set') ? 480 * this.children.length : 0;
      return { left: 0, top: 0, width, height: 20, right: width, bottom: 20 };
    };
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
      offset: () => doc.getElementById('marketTrack').style.transform,
      pushQuote() { win.dispatchEvent(new win.CustomEvent('zolt:push-quote', { detail: { symbol: 'EURUSD' } })); },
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

  test('its steps ride on pushed quotes once 200 ms have gone by, else come by a timer, at 48 px a second', async () => {
    const p = page();
    p.signIn();
    await p.clock.advance(20);   // the lap is measured in a frame: six unpriced items, 2880 px, 60 s
    assert.equal(p.offset(), '', 'at its start');
    await p.clock.advance(80);
    p.pushQuote();
    assert.equal(p.offset(), '', 'a quote 100 ms after the start brings no step');
    await p.clock.advance(150);
    p.pushQuote();
    assert.equal(p.offset(), 'translateX(-12px)', 'a quote 250 ms after it steps 12 px');
    await p.clock.advance(300);
    assert.equal(p.offset(), 'translateX(-26px)', 'no quote for 300 ms: the timer steps (14.4 px more)');
    p.signOut();
    assert.equal(p.offset(), '', 'signed out it stands at its start');
    await p.clock.advance(1000);
    p.pushQuote();
    assert.equal(p.offset(), '', 'and holds still');
  });
});
