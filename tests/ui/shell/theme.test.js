// The colour themes: the head applies the saved key before the body is drawn (only keys of the
// table ever become a file name or an attribute), and ZOLT.theme switches the one override link.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/load-scripts');
const { createWindow } = require('../support/dom');

function setup(storage = {}) {
  const events = [];
  const win = loadWindow(['js/shell/theme-manager.js', 'js/shell/theme.js'], createWindow({ storage }));
  win.addEventListener('zolt:theme-change', (e) => events.push(e.detail.theme));
  const doc = win.document;
  const links = () => [...doc.head.children].filter((n) => n.getAttribute('id') === 'zoltTheme');
  const state = () => ({
    attr: doc.documentElement.getAttribute('data-zolt-theme'),
    hrefs: links().map((l) => l.getAttribute('href').replace(/\?.*$/, '')),
    stored: win.localStorage.getItem('zolt_theme'),
  });
  return { win, doc, theme: win.ZOLT.theme, storage: win.localStorage, events, links, state };
}

describe('theme at start', () => {
  const cases = [
    // stored value, key in force, override sheet, stored afterwards
    [null, 'native', [], null],
    ['native', 'native', [], 'native'],
    ['aurora', 'aurora', ['css/shell/themes/aurora.css'], 'aurora'],
    ['minimal-white', 'minimal-white', ['css/shell/themes/minimal-white.css'], 'minimal-white'],
    ['retro-pink', 'native', [], 'native'],              // a theme no longer in the table
    ['../../js/app', 'native', [], 'native'],
    ['aurora" onload="x', 'native', [], 'native'],
    ['__proto__', 'native', [], 'native'],
    ['toString', 'native', [], 'native'],
    ['AURORA', 'native', [], 'native'],
  ];
  for (const [stored, attr, hrefs, after] of cases) {
    test(`stored ${JSON.stringify(stored)} loads ${attr}`, () => {
      const { state, theme } = setup(stored === null ? {} : { zolt_theme: stored });
      assert.deepEqual(state(), { attr, hrefs, stored: after });
      assert.equal(theme.get(), attr);
    });
  }
});

describe('ZOLT.theme.set', () => {
  test('two themes in a row keep one override link, native removes it, each change is announced', () => {
    const { theme, state, links, doc, events } = setup();
    assert.equal(theme.set('carbon'), 'carbon');
    const link = links()[0];
    assert.equal(doc.head.lastElementChild, link, 'the link is the head\'s last child when made');
    assert.equal(theme.set('daylight'), 'daylight');
    assert.equal(links()[0], link, 'later calls only change the address');
    assert.deepEqual(state(), { attr: 'daylight', hrefs: ['css/shell/themes/daylight.css'], stored: 'daylight' });
    assert.equal(theme.set('native'), 'native');
    assert.deepEqual(state(), { attr: 'native', hrefs: [], stored: 'native' });
    assert.equal(theme.set('no-such'), 'native');
    assert.deepEqual(events, ['carbon', 'daylight', 'native', 'native']);
  });

  test('a storage that refuses writes still applies the theme', () => {
    const { theme, state, storage } = setup();
    // A full or locked storage: every write throws, as the browser's does.
    Object.defineProperty(storage, 'setItem', { value: () => { throw new Error('QuotaExceededError'); }, configurable: true });
    assert.equal(theme.set('amber'), 'amber');
    assert.deepEqual(state(), { attr: 'amber', hrefs: ['css/shell/themes/amber.css'], stored: null });
  });

  test('list is a copy of the nine themes, native first', () => {
    const { theme } = setup();
    const list = JSON.parse(JSON.stringify(theme.list()));
    assert.deepEqual(list.map((t) => t.key), ['native', 'night-blue', 'minimal-white', 'terminal-pro', 'aurora',
      'black-gold', 'carbon', 'amber', 'daylight']);
    assert.deepEqual(list[5], { key: 'black-gold', name: '黑金', en: 'BLACK GOLD', sub: '加密经典', dots: ['#f0b90b', '#0ecb81', '#f6465d'] });
    const copy = theme.list();
    copy[0].key = 'x';
    copy[0].dots.push('#000');
    assert.equal(theme.list()[0].key, 'native');
    assert.equal(theme.list()[0].dots.length, 3);
  });
});

test('every theme of the table but native has its sheet, scoped to its own key', () => {
  const fs = require('node:fs');
  const path = require('node:path');
  const { UI_ROOT } = require('../support/load-scripts');
  const { theme } = setup();
  for (const { key } of theme.list().slice(1)) {
    const css = fs.readFileSync(path.join(UI_ROOT, 'css/shell/themes', `${key}.css`), 'utf8');
    const selectors = css.replace(/\/\*[\s\S]*?\*\//g, '').match(/[^{}]+(?=\{)/g).flatMap((s) => s.split(',')).map((s) => s.trim());
    assert.deepEqual(selectors.filter((s) => !s.startsWith(`:root[data-zolt-theme="${key}"]`)), [], key);
    assert.match(css, /--bg-base:[^;]+;[\s\S]*--sell:[^;]+;/, key);
  }
});
