// The anti-freeze: overlays back to a clean state, pointer input given back, one event per unlock.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');

const IDS = [
  'loginModal', 'aboutModal', 'symbolSearchModal', 'loginSuccessModal', 'eaPanelModal', 'tradePanelModal',
  'settingsModal', 'annotateTextModal', 'posPerfModal', 'indParamsOverlay', 'eaArcticOverlay',
  'eaParamsFloatOverlay', 'seamlessLoginBusy',
];

function setup() {
  const globals = createWindow();
  const doc = globals.document;
  // The overlays' own sheet: an overlay without .show is not drawn.
  doc.head.append(el(doc, 'style', {}, '.modal-overlay { display: none; } .modal-overlay.show { display: flex; }'));
  for (const id of IDS) doc.body.append(el(doc, 'div', { id, class: 'modal-overlay show', 'aria-hidden': 'false' }));
  doc.getElementById('seamlessLoginBusy').setAttribute('aria-busy', 'true');
  doc.body.append(
    el(doc, 'div', { id: 'strayOverlay', class: 'ind-params-overlay show' }),
    el(doc, 'div', { id: 'chartAnnotateLayer' }),
    el(doc, 'div', { id: 'seamlessDialog', class: 'is-login-busy' }),
  );
  doc.body.classList.add('is-login-busy');
  doc.body.style.pointerEvents = 'none';
  doc.documentElement.style.pointerEvents = 'none';
  globals.__events = [];
  globals.addEventListener('zolt:ui-unlocked', (e) => globals.__events.push(e.detail.reason));
  const win = loadWindow(['js/shell/modal-utils.js', 'js/shell/ui-unlock.js'], globals);
  globals.__events.length = 0; // the start-up unlock ("boot") is covered below
  return { win, doc, events: globals.__events, key: (init) => doc.body.dispatchEvent(new win.KeyboardEvent('keydown', { bubbles: true, ...init })) };
}

const shown = (doc) => [...IDS, 'strayOverlay'].filter((id) => !doc.getElementById(id).hidden);

describe('uiUnlock.unlock', () => {
  test('Escape hides every overlay, even one in use, and emits one event', () => {
    const { doc, events, key } = setup();
    key({ key: 'Escape' });
    assert.deepEqual(shown(doc), []);
    assert.deepEqual(events, ['escape']);
  });

  test('any other reason keeps the overlays that are showing and hides the rest', () => {
    const { win, doc, events } = setup();
    const about = doc.getElementById('aboutModal');
    about.classList.remove('show');          // left half-open: not drawn (its sheet) but still in the tree
    about.style.pointerEvents = 'auto';
    win.ZOLT.uiUnlock.unlock('before-about');
    assert.equal(about.hidden, true);
    assert.equal(about.style.pointerEvents, '');
    assert.ok(!shown(doc).includes('aboutModal'));
    assert.ok(shown(doc).includes('settingsModal'));
    assert.deepEqual(events, ['before-about']);
  });

  test('gives pointer input back and hides the annotation layer', () => {
    const { win, doc } = setup();
    win.ZOLT.uiUnlock.unlock();
    const layer = doc.getElementById('chartAnnotateLayer');
    assert.equal(layer.hidden, true);
    assert.equal(layer.style.pointerEvents, 'none');
    assert.equal(doc.body.style.pointerEvents, '');
    assert.equal(doc.documentElement.style.pointerEvents, '');
    assert.equal(doc.body.classList.contains('is-login-busy'), false);
    assert.equal(doc.getElementById('seamlessDialog').classList.contains('is-login-busy'), false);
    assert.ok(win.console.lines.some((l) => l.text === '[zolt-unlock] manual'));
  });

  test('runs once at start with the reason "boot"', () => {
    const globals = createWindow();
    const reasons = [];
    globals.addEventListener('zolt:ui-unlocked', (e) => reasons.push(e.detail.reason));
    loadWindow(['js/shell/modal-utils.js', 'js/shell/ui-unlock.js'], globals);
    assert.deepEqual(reasons, ['boot']);
  });
});

describe('uiUnlock.openLogin', () => {
  test('Ctrl+Shift+U unlocks and opens the login dialog centred, with the busy layer hidden', () => {
    const { doc, events, key } = setup();
    const dialog = doc.getElementById('seamlessDialog');
    dialog.style.left = '40px';
    dialog.style.top = '12px';
    dialog.style.transform = 'none';
    doc.getElementById('loginModal').hidden = true;
    key({ key: 'U', code: 'KeyU', ctrlKey: true, shiftKey: true });
    const login = doc.getElementById('loginModal');
    assert.equal(login.hidden, false);
    assert.equal(login.style.display, 'flex');
    assert.equal(doc.getElementById('seamlessLoginBusy').hidden, true);
    assert.equal(dialog.style.left, '');
    assert.equal(dialog.style.transform, '');
    assert.deepEqual(events, ['hotkey', 'before-login']);
  });
});
