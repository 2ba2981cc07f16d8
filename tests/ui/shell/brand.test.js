// The brand: the head's record, the fetched brand.json made safe (names as text, the maker's service
// only over https, known layouts only) and filled into the page; a failed fetch keeps the built-in.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');

const BUILT_IN = { name: 'Norvane', full: 'Norvane Trading', em: 'Trading', badge: 'Norvane TERMINAL', api: 'Norvane API', success: 'Norvane' };

async function setup(answer) {
  const globals = createWindow();
  const doc = globals.document;
  const titles = [];
  const fetches = [];
  globals.__ZOLT_NATIVE__ = { window: { setTitle: async (t) => { titles.push(t); } } };
  globals.fetch = async (url, opts) => { fetches.push([url, opts && opts.cache]); return answer(); };
  doc.body.append(
    ...Object.entries(BUILT_IN).map(([kind, text]) => el(doc, 'span', { 'data-brand': kind }, text)),
    el(doc, 'button', { 'data-brand-aria': '', 'aria-label': 'Norvane Trading' }),
    el(doc, 'img', { 'data-brand-slot': 'mark', alt: 'Norvane' }),
    el(doc, 'img', { 'data-brand-slot': 'splash' }),
    el(doc, 'img', { 'data-brand-slot': '../../etc' }),
  );
  const win = loadWindow(['js/shell/brand-active.js', 'js/shell/brand.js'], globals);
  const ok = await win.ZOLT_BRAND.loaded;
  const page = {
    title: doc.title,
    texts: Object.fromEntries([...doc.querySelectorAll('[data-brand]')].map((n) => [n.getAttribute('data-brand'), n.textContent])),
    aria: doc.querySelector('[data-brand-aria]').getAttribute('aria-label'),
    images: [...doc.querySelectorAll('img')].map((i) => [i.getAttribute('src'), i.getAttribute('alt')]),
    layout: doc.documentElement.getAttribute('data-nav-layout'),
  };
  return { ok, win, page, titles, fetches, sanitize: win.ZOLT_BRAND.sanitize, plain: (o) => JSON.parse(JSON.stringify(o)) };
}

const json = (record) => () => ({ ok: true, status: 200, json: async () => record });

test('a fetched record replaces the head\'s and fills names, labels, logos and the layout as text', async () => {
  const { ok, win, page, titles, fetches } = await setup(json({
    id: 'NORVEX', brandName: '<b>Acme</b>', brandEm: 'Desk', brandNameFull: 'Acme Desk', navLayout: 'mark-text',
    authBaseUrl: 'http://accounts.example.com',
  }));
  assert.equal(ok, true);
  assert.deepEqual(fetches, [['brand.json', 'no-store']]);
  assert.deepEqual(page, {
    title: 'Acme Desk',
    texts: { name: '<b>Acme</b>', full: 'Acme Desk', em: 'Desk', badge: '<b>Acme</b> TERMINAL', api: '<b>Acme</b> API', success: '<b>Acme</b> · 无感登录' },
    aria: 'Acme Desk',
    images: [['assets/brand/mark.svg?v=20260101', '<b>Acme</b>'], ['assets/brand/splash.svg?v=20260101', null], [null, null]],
    layout: 'mark-text',
  });
  assert.deepEqual(titles, ['Acme Desk']);
  assert.equal(win.APP_BRAND.authBaseUrl, '', 'a plain-http service address is dropped');
});

describe('an unreachable or broken brand.json keeps the head\'s record and the built-in texts', () => {
  const answers = {
    'a 404': () => ({ ok: false, status: 404, json: async () => ({}) }),
    'a refused request': () => { throw new TypeError('Failed to fetch'); },
    'a body that is not JSON': () => ({ ok: true, status: 200, json: async () => { throw new SyntaxError('Unexpected token <'); } }),
  };
  for (const [name, answer] of Object.entries(answers)) {
    test(name, async () => {
      const { ok, win, page, titles } = await setup(answer);
      assert.equal(ok, false);
      assert.deepEqual(page.texts, BUILT_IN);
      assert.equal(page.title, '');
      assert.deepEqual(titles, []);
      assert.equal(win.APP_BRAND.brandNameFull, 'Norvane Trading');
      assert.equal(page.layout, 'wordmark', 'the head set the layout from its own record');
    });
  }
});

test('sanitize: the service address only over https, known layouts only, names as bounded plain strings', async () => {
  const { sanitize, plain, win } = await setup(json({}));
  const base = win.APP_BRAND;
  const addr = (authBaseUrl) => sanitize({ authBaseUrl }, base).authBaseUrl;
  assert.deepEqual(
    ['https://id.example.com/api', ' https://id.example.com ', 'http://id.example.com', 'javascript:alert(1)',
      'https://user:pw@id.example.com', 'https://', '//id.example.com', 'ftp://id.example.com', 42, null].map(addr),
    ['https://id.example.com/api', 'https://id.example.com', '', '', '', '', '', '', '', '']);
  assert.deepEqual(['mark-text', 'wordmark', 'grid', '', undefined].map((navLayout) => sanitize({ navLayout }, base).navLayout),
    ['mark-text', 'wordmark', 'wordmark', 'wordmark', 'wordmark']);
  const r = plain(sanitize({ brandName: 7, brandEm: 'Ab\u0000\u001bc', brandNameFull: 'x'.repeat(200), logos: { mark: 'https://evil.example/x.svg' } }, base));
  assert.deepEqual([r.brandName, r.brandEm, r.brandNameFull.length, r.logos.mark, r.productName],
    ['Norvane', 'Abc', 80, 'assets/brand/mark.svg', 'NorvaneTrading_Terminal']);
  assert.deepEqual(plain(sanitize(null, base)).brandNameFull, 'Norvane Trading');
});
