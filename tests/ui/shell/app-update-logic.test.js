// Version keys, the offer rules and the progress texts of the update card.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const L = loadScripts(['js/shell/app-update-logic.js']).appUpdateLogic;
const plain = (v) => JSON.parse(JSON.stringify(v));

test('version texts map to four-number keys or to nothing', () => {
  const rows = [
    ['2026.12.11+1710', [2026, 12, 11, 1710]],
    ['  2026.12.11  ', [2026, 12, 11, 0]],
    ['2026.1.5+09:30', [2026, 1, 5, 930]],      // non-digits after "+" dropped
    ['2026.12.11b+1', [2026, 12, 11, 1]],       // leading digits of each part
    ['2026.12.11+2359', [2026, 12, 11, 2359]],
    ['2026.12.11+2400', null],
    ['2026.12.11+', null],
    ['2026.12', null],
    ['2026.12.11.1', null],
    ['v2026.12.11', null],
    ['1999.12.11', null],
    ['2101.1.1', null],
    ['2026.13.1', null],
    ['2026.12.0', null],
    ['2026.12.32', null],
    ['', null],
    [null, null],
    ['2026.12.11+' + '1'.repeat(30), null],     // longer than 32 characters
  ];
  for (const [text, key] of rows) assert.deepEqual(plain(L.parseVersion(text)), key, String(text));
});

test('an offer is shown only when it is newer and not postponed unless forced', () => {
  const rec = (version, extra) => ({ update: true, version, url: 'https://dl.example.test/s.exe', ...extra });
  const running = '2026.12.11+1710';
  const rows = [
    ['older clock', rec('2026.12.11+1709'), null, false],
    ['same day without clock', rec('2026.12.11'), null, false],
    ['equal', rec('2026.12.11+1710'), null, false],
    ['next day', rec('2026.12.12'), null, true],
    ['later clock', rec('2026.12.11+1711'), null, true],
    ['next year, lower month', rec('2027.1.1'), null, true],
    ['unparsable offer', rec('2026.12.11+2400'), null, false],
    ['no update flag', { version: '2027.1.1', url: 'https://x.test/a' }, null, false],
    ['no url', { update: true, version: '2027.1.1' }, null, false],
    ['postponed', rec('2026.12.12'), '2026.12.12', false],
    ['another version postponed', rec('2026.12.13'), '2026.12.12', true],
    ['postponed but forced', rec('2026.12.12', { forced: true }), '2026.12.12', true],
  ];
  for (const [what, record, postponed, shown] of rows) {
    assert.equal(!!L.offerFrom(record, running, postponed), shown, what);
  }
  assert.equal(L.offerFrom(rec('2027.1.1'), 'dev build', null), null);
  assert.deepEqual(plain(L.offerFrom(rec('2027.1.1', { notes: 'a\nb', forced: true }), running, null)),
    { version: '2027.1.1', current: running, notes: 'a\nb', url: 'https://dl.example.test/s.exe', forced: true, verified: false });
});

test('only a record with a SHA-256 offers an installer that needs no confirmation to open', () => {
  const rec = (extra) => ({ update: true, version: '2027.1.1', url: 'https://dl.example.test/s.exe', ...extra });
  const rows = [
    ['no digest', rec(), false],
    ['digest null', rec({ sha256: null, size: null }), false],
    ['digest empty', rec({ sha256: '' }), false],
    ['size without a digest', rec({ size: 10 }), false],
    ['a digest', rec({ sha256: 'ab'.repeat(32), size: 10 }), true],
  ];
  for (const [what, record, verified] of rows) {
    const offer = L.offerFrom(record, '2026.12.11+1710', null);
    assert.ok(offer, what);
    assert.equal(offer.verified, verified, what);
  }
});

test('the check runs only with a base address and a known brand', () => {
  const rows = [
    [{ authBaseUrl: 'https://rel.example.test//', id: 'zolt' }, { base: 'https://rel.example.test', brand: 'ZOLT' }],
    [{ authBaseUrl: 'https://rel.example.test' }, { base: 'https://rel.example.test', brand: 'ZOLT' }],
    [{ authBaseUrl: 'https://rel.example.test', id: 'Norvex' }, { base: 'https://rel.example.test', brand: 'NORVEX' }],
    [{ authBaseUrl: 'https://rel.example.test', id: 'ACME' }, null],
    [{ authBaseUrl: '', id: 'ZOLT' }, null],
    [undefined, null],
  ];
  for (const [brand, request] of rows) assert.deepEqual(plain(L.checkRequest(brand)), request, JSON.stringify(brand));
});

test('progress paints a clamped bar, a percentage and sizes', () => {
  const rows = [
    [{ received: 0, total: 0 }, { indeterminate: true, width: null, percent: '正在下载', size: '' }],
    [{ received: 512, total: null }, { indeterminate: true, width: null, percent: '正在下载', size: '512 B' }],
    [{ received: 1536, total: 4096 }, { indeterminate: false, width: 38, percent: '38%', size: '2 KB / 4 KB' }],
    [{ received: 1048576 * 3, total: 1048576 * 12.5 }, { indeterminate: false, width: 24, percent: '24%', size: '3.0 MB / 12.5 MB' }],
    // more than announced: never above 100 %
    [{ received: 9000, total: 4096 }, { indeterminate: false, width: 100, percent: '100%', size: '4 KB / 4 KB' }],
  ];
  for (const [p, view] of rows) assert.deepEqual(plain(L.progressView(p)), view, JSON.stringify(p));
  assert.deepEqual([1023, 1024, 1048575, 1048576].map(L.formatSize), ['1023 B', '1 KB', '1024 KB', '1.0 MB']);
});
