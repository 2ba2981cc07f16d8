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
