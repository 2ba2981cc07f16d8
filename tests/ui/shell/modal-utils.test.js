// The overlay switch: every module leaves an overlay in the same shown or hidden state.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');

function setup() {
  const win = loadWindow(['js/shell/modal-utils.js'], createWindow());
  return { win, doc: win.document, modal: win.ZOLT.modal };
}

describe('modal.show and modal.hide', () => {
  test('show clears what unlock or a hide left behind and applies the options', () => {
    const { doc, modal } = setup();
    const o = el(doc, 'div', { id: 'settingsModal', hidden: true, 'aria-hidden': 'true' });
    o.style.pointerEvents = 'none';
    o.style.display = 'none';
    modal.show(o, { display: 'flex', ariaBusy: true });
    assert.equal(o.hidden, false);
    assert.ok(o.classList.contains('show'));
    assert.equal(o.style.pointerEvents, '');
    assert.equal(o.style.display, 'flex');
    assert.equal(o.getAttribute('aria-hidden'), 'false');
    assert.equal(o.getAttribute('aria-busy'), 'true');
    modal.show(o);
    assert.equal(o.style.display, '');                      // no display option: the class decides
  });

  test('hide removes every open mark and inline override', () => {
    const { doc, modal } = setup();
    const o = el(doc, 'div', { class: 'modal-overlay show is-open is-login-busy', 'aria-busy': 'true' });
    o.style.display = 'flex';
    o.style.pointerEvents = 'auto';
    modal.hide(o);
    assert.equal(o.className, 'modal-overlay');
    assert.equal(o.hidden, true);
    assert.equal(o.style.display, '');
    assert.equal(o.style.pointerEvents, '');
    assert.equal(o.getAttribute('aria-hidden'), 'true');
    assert.equal(o.getAttribute('aria-busy'), 'false');
  });

  test('a missing element is ignored', () => {
    const { modal } = setup();
    modal.show(null);
    modal.hide(undefined);
    assert.equal(modal.isVisible(null), false);
  });
});

describe('modal.isVisible', () => {
  const cases = [
    // attributes, inline display, computed display, expected
    ['hidden attribute', { hidden: true, class: 'show' }, '', 'block', false],
    ['class show', { class: 'show' }, '', 'none', true],
    ['inline flex', {}, 'flex', 'none', true],
    ['inline block', {}, 'block', 'none', true],
    ['computed none', {}, '', 'none', false],
    ['computed grid', {}, '', 'grid', true],
  ];
  for (const [name, attrs, inline, computed, expected] of cases) {
    test(`${name} -> ${expected}`, () => {
      const { doc, modal } = setup();
      // The computed value comes from a style sheet, as the overlay's own sheet gives it.
      doc.head.append(el(doc, 'style', {}, `#overlayUnderTest { display: ${computed}; }`));
      const o = el(doc, 'div', { ...attrs, id: 'overlayUnderTest' });
      doc.body.append(o);
      if (inline) o.style.display = inline;
      assert.equal(modal.isVisible(o), expected);
    });
  }

  test('the login busy layer counts only while busy', () => {
    const { doc, modal } = setup();
    const busy = el(doc, 'div', { id: 'seamlessLoginBusy', class: 'show', 'aria-busy': 'false' });
    assert.equal(modal.isVisible(busy), false);
    busy.setAttribute('aria-busy', 'true');
    assert.equal(modal.isVisible(busy), true);
  });
});
