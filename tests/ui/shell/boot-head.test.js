// The head's boot script: the account button opens the login dialog before the application script
// has wired it, and a slow start is marked.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');
const { createWindow, el } = require('../support/dom');

function setup() {
  const clock = createFakeClock();
  const globals = createWindow({ clock });
  const doc = globals.document;
  doc.body.append(
    el(doc, 'button', { id: 'userMenuBtn' }, el(doc, 'span', { id: 'userLabel' }, '登录')),
    el(doc, 'div', { id: 'loginModal', hidden: true }, el(doc, 'div', { id: 'seamlessLoginBusy', 'aria-busy': 'true' })),
  );
  globals.__appClicks = 0;
  doc.getElementById('userMenuBtn').addEventListener('click', () => { globals.__appClicks += 1; });
  const win = loadWindow(['js/shell/boot-head.js'], globals);
  return { win, doc, clock, appClicks: () => globals.__appClicks };
}

describe('boot script', () => {
  test('stamps the start time', () => {
    const { win, clock } = setup();
    assert.equal(win.__ZOLT_BOOT_T0, clock.now());
  });

  for (const when of ['before the first tick', 'after the button was bound']) {
    test(`a click ${when} opens the login dialog and stops the click`, async () => {
      const { doc, clock, appClicks } = setup();
      if (when !== 'before the first tick') await clock.advance(60);
      doc.getElementById('userLabel').click();
      const modal = doc.getElementById('loginModal');
      assert.equal(modal.hidden, false);
      assert.equal(modal.style.display, 'flex');
      assert.equal(doc.getElementById('seamlessLoginBusy').hidden, true);
      assert.equal(appClicks(), 0);
    });
  }

  test('once the application script has bound the button, the fallback does nothing', async () => {
    const { win, doc, clock, appClicks } = setup();
    await clock.advance(60);
    win.ZOLT.__userMenuBound = true;
    doc.getElementById('userMenuBtn').click();
    assert.equal(doc.getElementById('loginModal').hidden, true);
    assert.equal(appClicks(), 1);
  });

  test('the anti-freeze utility opens the dialog when it is there', () => {
    const { win, doc } = setup();
    let opened = 0;
    win.ZOLT.uiUnlock = { openLogin: () => { opened += 1; } };
    assert.equal(win.__zoltOpenLogin(), true);
    assert.equal(opened, 1);
    assert.equal(doc.getElementById('loginModal').hidden, true);
  });

  test('without the dialog in the page the fallback answers false', () => {
    const { win, doc } = setup();
    doc.getElementById('loginModal').remove();
    assert.equal(win.__zoltOpenLogin(), false);
  });
});

describe('boot watchdog', () => {
  test('scripts not ready after 3 s mark the root and warn once; the timer ends after 6 s', async () => {
    const { win, doc, clock } = setup();
    await clock.advance(2950);
    assert.equal(doc.documentElement.classList.contains('zolt-boot-slow'), false);
    await clock.advance(50);
    assert.equal(doc.documentElement.classList.contains('zolt-boot-slow'), true);
    const warnings = win.console.lines.filter((l) => l.text === '[zolt-boot] scripts still not ready after 3s');
    assert.equal(warnings.length, 1);
    await clock.advance(3100);
    assert.equal(clock.pending(), 0);
  });

  test('a page that became ready in time is never marked slow', async () => {
    const { win, doc, clock } = setup();
    await clock.advance(1000);
    win.ZOLT.__appReady = true;
    await clock.advance(5000);
    assert.equal(doc.documentElement.classList.contains('zolt-boot-slow'), false);
    assert.equal(clock.pending(), 0);
  });
});
