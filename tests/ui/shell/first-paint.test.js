// Work held until the page is first painted: after the engine's first contentful paint (not after
// the first frame, which WebKit draws before it paints content), each piece in its own task;
// without paint timing after the first frame; with neither paints nor frames a second after load.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');

// A window on a fake clock. paints: the engine reports paint timing (an observer the test feeds);
// frames: it draws frames; loaded: the load event has already gone by.
function page({ paints = true, frames = true, loaded = false, painted = false } = {}) {
  const clock = createFakeClock();
  const listeners = {};
  const entries = painted ? [{ name: 'first-contentful-paint' }] : [];
  const observers = [];
  class PerformanceObserver {
    constructor(cb) { this.cb = cb; this.on = false; observers.push(this); }
    observe(opts) {
      assert.equal(opts.type, 'paint');
      this.on = true;
      if (opts.buffered && entries.length) this.cb({ getEntries: () => entries.slice() });
    }
    disconnect() { this.on = false; }
  }
  PerformanceObserver.supportedEntryTypes = ['paint', 'mark'];
  const win = loadWindow(['js/shell/first-paint.js'], {
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout,
    requestAnimationFrame: frames ? clock.requestAnimationFrame : undefined,
    PerformanceObserver: paints ? PerformanceObserver : undefined,
    performance: { getEntriesByType: (type) => (type === 'paint' ? entries.slice() : []) },
    document: { readyState: loaded ? 'complete' : 'interactive' },
    addEventListener: (type, fn) => { (listeners[type] = listeners[type] || []).push(fn); },
  });
  const paint = (name) => {
    entries.push({ name });
    for (const o of observers) if (o.on) o.cb({ getEntries: () => [{ name }] });
  };
  const load = () => { for (const fn of listeners.load || []) fn(); };
  return { ZOLT: win.ZOLT, clock, paint, load };
}

test('with paint timing: frames and a first paint without content do not release it; the first contentful paint does, a task later', async () => {
  const p = page();
  const ran = [];
  p.ZOLT.firstPaint.after(() => ran.push('a'));
  p.ZOLT.firstPaint.after(() => ran.push('b'));
  await p.clock.advance(200);                        // a dozen frames, no paint yet
  p.paint('first-paint');
  await p.clock.advance(16);
  assert.deepEqual(ran, [], 'nothing before the content is painted');
  p.paint('first-contentful-paint');
  assert.deepEqual(ran, [], 'not inside the paint\'s own report');
  await p.clock.advance(0);
  assert.deepEqual(ran, ['a', 'b']);
  assert.equal(p.ZOLT.firstPaint.done(), true);
  p.ZOLT.firstPaint.after(() => ran.push('c'));      // asked after the paint: the next task
  assert.deepEqual(ran, ['a', 'b']);
  await p.clock.advance(0);
  assert.deepEqual(ran, ['a', 'b', 'c']);
  p.paint('first-contentful-paint');
  await p.clock.advance(2000);
  assert.deepEqual(ran, ['a', 'b', 'c'], 'each once');
});

test('the fallbacks: painted before anyone asked, no paint timing, a window that never paints', async () => {
  const rows = [
    // options, when the work runs (ms on the fake clock), what the row shows
    [{ painted: true }, 0, 'the paint was reported before anyone asked: the next task'],
    [{ paints: false }, 16, 'no paint timing: after the first frame'],
    [{ paints: false, frames: false, loaded: true }, 1000, 'no paints, no frames, loaded: a second later'],
  ];
  for (const [opts, at, what] of rows) {
    const p = page(opts);
    const t0 = p.clock.now();
    let ranAt = null;
    p.ZOLT.firstPaint.after(() => { ranAt = p.clock.now() - t0; });
    await p.clock.advance(3000);
    assert.equal(ranAt, at, what);
  }
  // Paint timing but the window is never painted: a second after the load event.
  const hidden = page();
  let ran = false;
  hidden.ZOLT.firstPaint.after(() => { ran = true; });
  await hidden.clock.advance(5000);
  assert.equal(ran, false, 'waits for the paint or the load');
  hidden.load();
  await hidden.clock.advance(999);
  assert.equal(ran, false);
  await hidden.clock.advance(1);
  assert.equal(ran, true);
});

test('a piece that throws stops neither the others nor later requests', async () => {
  const p = page({ paints: false });
  const ran = [];
  p.ZOLT.firstPaint.after(() => { throw new Error('boom'); });
  p.ZOLT.firstPaint.after(() => ran.push('after the throw'));
  await p.clock.advance(16);
  assert.deepEqual(ran, ['after the throw']);
});
