// The brand in Chromium: the served brand.json fills the page's names as text and keeps the maker's
// service address only over https; an unreachable brand.json keeps the built-in names.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage } = require('./harness');

let host, browser, page;

before(async () => {
  host = await startTestHost();
  ({ browser, page } = await openPage(host, '/index.html'));
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const brandState = () => page.evaluate(async () => ({
  loaded: await window.ZOLT_BRAND.loaded,
  title: document.title,
  name: document.querySelector('.navbar-brand [data-brand="name"]').textContent,
  nameNodes: document.querySelector('.navbar-brand [data-brand="name"]').childElementCount,
  full: document.querySelector('#appChromeBrand [data-brand="full"]').textContent,
  aria: document.querySelector('.navbar-brand').getAttribute('aria-label'),
  layout: document.documentElement.getAttribute('data-nav-layout'),
  service: window.APP_BRAND.authBaseUrl,
  injected: document.querySelectorAll('.navbar-brand b, .navbar-brand img[onerror]').length,
}));

test('the served record is in force: names as text, layout from the record, a plain-http service dropped', async () => {
  assert.deepEqual(await brandState(), {
    loaded: true, title: 'Norvane Trading', name: 'Norvane', nameNodes: 0, full: 'Norvane Trading', aria: 'Norvane Trading',
    layout: 'wordmark', service: '', injected: 0,
  });
  await page.route('**/brand.json*', (route) => route.fulfill({
    contentType: 'application/json',
    body: JSON.stringify({ brandName: '<b>Acme</b><img src=x onerror=alert(1)>', brandEm: 'Desk', brandNameFull: 'Acme Desk',
      navLayout: 'mark-text', authBaseUrl: 'http://accounts.acme.test' }),
  }));
  await page.reload();
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
  assert.deepEqual(await brandState(), {
    loaded: true, title: 'Acme Desk', name: '<b>Acme</b><img src=x onerror=alert(1)>', nameNodes: 0, full: 'Acme Desk',
    aria: 'Acme Desk', layout: 'mark-text', service: '', injected: 0,
  });
  await page.unroute('**/brand.json*');
});

test('an unreachable brand.json keeps the head\'s record and the built-in names', async () => {
  await page.route('**/brand.json*', (route) => route.fulfill({ status: 404, body: 'not found' }));
  await page.reload();
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
  const s = await brandState();
  assert.deepEqual(s, {
    loaded: false, title: 'Norvane Trading', name: 'Norvane', nameNodes: 0, full: 'Norvane Trading', aria: 'Norvane Trading',
    layout: 'wordmark', service: '', injected: 0,
  });
  await page.unroute('**/brand.json*');
});

// What the navigation bar's brand shows: the wide logo image, or the square mark and the name.
const brandLook = () => page.evaluate(() => {
  const shown = (sel) => {
    const node = document.querySelector(sel);
    const r = node ? node.getBoundingClientRect() : null;
    return !!r && r.width > 0 && r.height > 0 && getComputedStyle(node).visibility !== 'hidden';
  };
  const img = document.querySelector('.navbar-brand img[data-brand-slot="wordmark"]');
  return {
    layout: document.documentElement.getAttribute('data-nav-layout'),
    wordmark: shown('.navbar-brand img[data-brand-slot="wordmark"]'),
    drawn: !!img && img.complete && img.naturalWidth > 0,
    src: img && new URL(img.src).pathname,
    mark: shown('.navbar-brand .brand-mark'), name: shown('.navbar-brand [data-brand="name"]'),
    em: shown('.navbar-brand [data-brand="em"]'),
  };
});

// A new window width, once the bar has been laid out for it.
async function barWidth(width) {
  await page.setViewportSize({ width, height: 900 });
  await page.waitForFunction((w) => Math.round(document.querySelector('.navbar-inner').getBoundingClientRect().width) === w, width);
}

test('navLayout "wordmark" shows the wide logo image; "mark-text" the square mark and the two-part name', async () => {
  await barWidth(1440);
  await page.reload();
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
  await page.waitForFunction(() => document.querySelector('.navbar-brand img[data-brand-slot="wordmark"]')?.complete);
  // The shipped brand.json names "wordmark".
  assert.deepEqual(await brandLook(), {
    layout: 'wordmark', wordmark: true, drawn: true, src: '/assets/brand/wordmark.svg', mark: false, name: false, em: false,
  });
  // Narrow bars keep the logo (the step at 1240 px hides the name's second word only in mark-text).
  await barWidth(1200);
  assert.deepEqual(await brandLook().then((l) => [l.wordmark, l.mark, l.name]), [true, false, false]);

  await page.route('**/brand.json*', (route) => route.fulfill({
    contentType: 'application/json',
    body: JSON.stringify({ brandName: 'Norvane', brandEm: 'Trading', brandNameFull: 'Norvane Trading', navLayout: 'mark-text' }),
  }));
  await barWidth(1440);
  await page.reload();
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
  await page.waitForFunction(() => document.documentElement.getAttribute('data-nav-layout') === 'mark-text');
  const markText = await brandLook();
  assert.deepEqual({ ...markText, drawn: undefined, src: undefined }, {
    layout: 'mark-text', wordmark: false, drawn: undefined, src: undefined, mark: true, name: true, em: true,
  });
  await barWidth(1200);
  assert.deepEqual(await brandLook().then((l) => [l.wordmark, l.mark, l.name, l.em]), [false, true, true, false]);
  await barWidth(1440);
  await page.unroute('**/brand.json*');
});
