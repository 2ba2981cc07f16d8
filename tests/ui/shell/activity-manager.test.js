// The active-view manager: who pauses and resumes when the main view changes.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');
const { createWindow } = require('../support/dom');

function setup() {
  const clock = createFakeClock();
  const win = createWindow({ clock });
  const ZOLT = loadScripts(['js/shell/activity-manager.js'], win);
  const calls = [];
  const track = (name, views) => ZOLT.activity.register(name, {
    views,
    onActivate: () => calls.push(`${name}+`),
    onDeactivate: () => calls.push(`${name}-`),
  });
  return { ZOLT, clock, win, calls, track };
}

describe('activity.register', () => {
  test('registering while the view is active marks the module active without calling onActivate', () => {
    const { ZOLT, calls, track } = setup();
    const rec = track('chart');
    assert.equal(rec.active, true);
    assert.deepEqual(calls, []);
  });

  test('views default to the module name; a list of views is honoured', () => {
    const { ZOLT, calls, track } = setup();
    track('clocks', ['timezone', 'chart']);
    track('history');
    ZOLT.activity.setActive('timezone');
    assert.deepEqual(calls, []); // clocks stays active across chart -> timezone
    ZOLT.activity.setActive('history');
    assert.deepEqual(calls, ['clocks-', 'history+']);
  });
});

describe('activity.setActive', () => {
  test('switching away calls onDeactivate once, switching back calls onActivate once', () => {
    const { ZOLT, calls, track } = setup();
    track('chart');
    ZOLT.activity.setActive('stats');
    ZOLT.activity.setActive('history');
    ZOLT.activity.setActive('chart');
    ZOLT.activity.setActive('chart');
    assert.deepEqual(calls, ['chart-', 'chart+']);
    assert.equal(ZOLT.activity.getActive(), 'chart');
  });

  test('a throwing callback is reported and the other modules still switch', () => {
    const { ZOLT, win, calls, track } = setup();
    ZOLT.activity.register('broken', { views: ['chart'], onDeactivate: () => { throw new Error('boom'); } });
    track('chartTools', ['chart']);
    track('stats');
    ZOLT.activity.setActive('stats');
    assert.deepEqual(calls, ['chartTools-', 'stats+']);
    const report = win.console.lines.find((l) => l.level === 'error');
    assert.match(report.text, /^\[activity\] onDeactivate failed: broken/);
  });
});

describe('activity.setActiveDebounced', () => {
  test('a burst of debounced switches ends in one switch to the last view', async () => {
    const { ZOLT, clock, calls, track } = setup();
    track('chart');
    track('timezone');
    ZOLT.activity.setActiveDebounced('timezone', 120);
    await clock.advance(60);
    ZOLT.activity.setActiveDebounced('chart', 120);
    await clock.advance(60);
    ZOLT.activity.setActiveDebounced('timezone', 120);
    assert.equal(ZOLT.activity.getActive(), 'chart');
    await clock.advance(119);
    assert.equal(ZOLT.activity.getActive(), 'chart');
    await clock.advance(1);
    assert.equal(ZOLT.activity.getActive(), 'timezone');
    assert.deepEqual(calls, ['chart-', 'timezone+']);
  });

  test('a direct switch overtakes a pending debounced one, which never fires later', async () => {
    const { ZOLT, clock, calls, track } = setup();
    track('timezone');
    track('history');
    ZOLT.activity.setActiveDebounced('timezone');
    ZOLT.activity.setActive('history');
    await clock.advance(1000);
    assert.equal(ZOLT.activity.getActive(), 'history');
    assert.deepEqual(calls, ['history+']);
  });

  test('the wait is never below 40 ms and defaults to 120 ms', async () => {
    const { ZOLT, clock } = setup();
    ZOLT.activity.setActiveDebounced('news', 5);
    await clock.advance(39);
    assert.equal(ZOLT.activity.getActive(), 'chart');
    await clock.advance(1);
    assert.equal(ZOLT.activity.getActive(), 'news');
    ZOLT.activity.setActiveDebounced('ea');
    await clock.advance(119);
    assert.equal(ZOLT.activity.getActive(), 'news');
    await clock.advance(1);
    assert.equal(ZOLT.activity.getActive(), 'ea');
  });
});
