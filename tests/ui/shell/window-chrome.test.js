// The page-drawn title bar: buttons, dragging, double-click and the maximise state, through the host.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');
const { createWindow, el } = require('../support/dom');

function fakeWindowApi({ failWith = null } = {}) {
  const calls = [];
  let maximised = false;
  const op = (name, fn) => (...args) => {
    calls.push(name);
    if (failWith) return Promise.reject(failWith);
    return Promise.resolve(fn ? fn(...args) : null);
  };
  return {
    calls,
    api: {
      label: 'main',
      minimize: op('minimize'),
      close: op('close'),
      toggleMaximize: op('toggleMaximize', () => { maximised = !maximised; }),
      isMaximized: op('isMaximized', () => maximised),
      startDragging: op('startDragging'),
      setTitle: op('setTitle'),
    },
  };
}

function setup({ native = true, failWith = null, brand = null } = {}) {
  const clock = createFakeClock();
  const globals = createWindow({ clock });
  const doc = globals.document;
  doc.body.append(el(doc, 'header', { id: 'appChrome' },
    el(doc, 'div', { id: 'appChromeBrand' }, el(doc, 'span', {}, 'Norvane Trading')),
    el(doc, 'button', { id: 'btnWinMin' }), el(doc, 'button', { id: 'btnWinMax' }), el(doc, 'button', { id: 'btnWinClose' })));
  const fake = fakeWindowApi({ failWith });
  if (native) globals.__ZOLT_NATIVE__ = { window: fake.api };
  if (brand) globals.APP_BRAND = brand;
  const win = loadWindow(['js/shell/window-chrome.js'], globals);
  return { win, doc, clock, calls: fake.calls, byId: (id) => doc.getElementById(id) };
}

describe('window chrome with the host', () => {
  test('minimise and close go to the host', async () => {
    const { byId, calls, clock } = setup();
    byId('btnWinMin').click();
    byId('btnWinClose').click();
    await clock.flush();
    assert.deepEqual(calls.filter((c) => c !== 'isMaximized' && c !== 'setTitle'), ['minimize', 'close']);
  });

  test('the maximise button toggles and repaints its state', async () => {
    const { byId, clock } = setup();
    await clock.flush();
    const btn = byId('btnWinMax');
    assert.deepEqual([btn.classList.contains('is-max'), btn.title, btn.textContent], [false, '最大化', '□']);
    btn.click();
    await clock.flush();
    assert.deepEqual([btn.classList.contains('is-max'), btn.title, btn.getAttribute('aria-label'), btn.textContent],
      [true, '还原', '还原', '❐']);
  });

  test('a press on the bar drags, a double press maximises, a press on a button does neither', async () => {
    const { win, byId, calls, clock } = setup();
    await clock.flush();
    calls.length = 0;
    byId('appChromeBrand').dispatchEvent(new win.MouseEvent('mousedown', { button: 0, detail: 1, bubbles: true }));
    byId('appChromeBrand').dispatchEvent(new win.MouseEvent('mousedown', { button: 0, detail: 2, bubbles: true }));
    byId('btnWinMin').dispatchEvent(new win.MouseEvent('mousedown', { button: 0, detail: 1, bubbles: true }));
    byId('appChromeBrand').dispatchEvent(new win.MouseEvent('mousedown', { button: 2, detail: 1, bubbles: true }));
    await clock.flush();
    assert.deepEqual(calls, ['startDragging', 'toggleMaximize', 'isMaximized']);
  });

  test('the brand name becomes the document and window title', async () => {
    const { doc, calls, clock } = setup({ brand: { brandNameFull: 'Norvane Trading Pro' } });
    await clock.flush();
    assert.equal(doc.title, 'Norvane Trading Pro');
    assert.ok(calls.includes('setTitle'));
  });

  test('host errors are logged and swallowed', async () => {
    const { win, byId, clock } = setup({ failWith: 'window gone' });
    byId('btnWinMin').click();
    await clock.flush();
    assert.ok(win.console.lines.some((l) => l.level === 'warn' && l.text.startsWith('[window-chrome]')));
  });
});

describe('window chrome in a plain browser', () => {
  test('the buttons are marked inert and clicking them does nothing', async () => {
    const { byId, doc, clock } = setup({ native: false });
    byId('btnWinClose').click();
    await clock.flush();
    assert.ok(byId('appChrome').classList.contains('no-native'));
    assert.equal(doc.title, 'Norvane Trading');
  });
});
