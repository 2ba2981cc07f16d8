// The documents served straight from the source folder, as a developer serves ui/ with no rebuild:
// each document's placeholders write in its shared chart markup and its body scripts in the
// manifest's order, and the main document boots as the staged one does.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage, BUILD_DIR } = require('./harness');
const { manifestScripts } = require('../ui/support/document-scripts');

const UI = path.join(__dirname, '..', '..', 'ui');
let host, root;

before(async () => {
  // The library and the assembled strategy core are staged by the build; everything else is ui/ as it is.
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'zolt-source-root-'));
  fs.cpSync(path.join(BUILD_DIR, 'web_root'), root, { recursive: true });
  fs.cpSync(UI, root, { recursive: true });
  host = await startTestHost({ webRoot: root });
});

after(async () => {
  await host?.stop();
  if (root) fs.rmSync(root, { recursive: true, force: true });
});

const loaded = (page) => page.evaluate(() => ({
  body: [...document.body.querySelectorAll('script[src]')].map((s) => s.getAttribute('src')).filter((s) => !s.includes('page-assembly') && !s.startsWith('/__zolt/')),
  containers: document.querySelectorAll('#chartContainer').length,
  shims: document.querySelectorAll('script[src="/__zolt/shim.js"]').length,
  toolbar: !!document.querySelector('#chartContainer #chartToolbar #btnTradeAssist'),
}));

test('the main document from ui/ boots with the manifest\'s scripts in order and one chart container', async () => {
  assert.match(fs.readFileSync(path.join(root, 'index.html'), 'utf8'), /page-assembly/, 'the served document is the source one');
  const { browser, page, consoleErrors } = await openPage(host, '/index.html');
  try {
    await page.waitForFunction(() => window.__appReady === true, null, { timeout: 20000 });
    const state = await loaded(page);
    assert.deepEqual(state.body.map((s) => s.replace(/\.js$/, '')), manifestScripts('index.html'));
    assert.equal(state.containers, 1);
    assert.equal(state.shims, 1, 'the written-in markup brings no second test shim');
    assert.ok(state.toolbar, 'the shared toolbar markup is in place');
    assert.deepEqual(consoleErrors, []);
  } finally {
    await browser.close();
  }
});

test('the pop-out document from ui/ writes in its own script list and the same chart container', async () => {
  const { browser, page } = await openPage(host, '/chart-popout.html?id=w1');
  try {
    await page.waitForFunction(() => !!window.ZOLT?.popoutHost, null, { timeout: 20000 });
    const state = await loaded(page);
    assert.deepEqual(state.body.map((s) => s.replace(/\.js$/, '')), manifestScripts('chart-popout.html'));
    assert.equal(state.containers, 1);
    assert.ok(state.toolbar);
  } finally {
    await browser.close();
  }
});
