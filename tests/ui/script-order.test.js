// The main document's body scripts: one list in ui/script-manifest.json, the registry first and
// js/app last, each file present once; the staged document loads exactly that list; every member
// is defined once and through the registry, and every declared need is met by a script of the
// document. The check itself is shown on a small web root of its own.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { UI_ROOT } = require('./support/load-scripts');
const { manifestScripts, bodyScripts, stagedScripts, definitionProblems, readDocument, missingFiles } = require('./support/document-scripts');

const scripts = manifestScripts('index.html');

test('the manifest lists the registry first and js/app last, each script present once', () => {
  assert.equal(scripts[0], 'js/module-registry');
  assert.equal(scripts.at(-1), 'js/app');
  assert.equal(new Set(scripts).size, scripts.length, 'no script twice');
  assert.deepEqual(missingFiles(scripts), []);
});

test('the staged main document runs exactly the manifest\'s list, bundled, and its shared chart markup', () => {
  const staged = readDocument('index.html');
  assert.deepEqual(stagedScripts('index.html'), scripts);
  assert.ok(bodyScripts(staged).length < scripts.length / 10, 'the scripts reach the page in a few files');
  assert.doesNotMatch(staged, /page-assembly/);
  assert.equal(staged.match(/id="chartContainer"/g).length, 1);
});

test('every member is defined once, through the registry, and every declared need is met', () => {
  assert.deepEqual(definitionProblems(scripts).problems, []);
});

test('the check names a need no script defines and a member two scripts define', () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'zolt-manifest-'));
  try {
    fs.mkdirSync(path.join(root, 'js/a'), { recursive: true });
    fs.copyFileSync(path.join(UI_ROOT, 'js/module-registry.js'), path.join(root, 'js/module-registry.js'));
    const module = (member, needs) => `ZOLT.define(${JSON.stringify(member)}, ${JSON.stringify(needs)}, () => ({}));`;
    fs.writeFileSync(path.join(root, 'js/a/clock.js'), module('clock', []));
    fs.writeFileSync(path.join(root, 'js/a/ticker.js'), module('ticker', ['clock', 'quotes']));
    fs.writeFileSync(path.join(root, 'js/a/other-clock.js'), module('clock', []));
    fs.writeFileSync(path.join(root, 'script-manifest.json'), JSON.stringify({
      'good.html': ['js/module-registry.js', 'js/a/clock.js'],
      'bad.html': ['js/module-registry.js', 'js/a/clock.js', 'js/a/ticker.js', 'js/a/other-clock.js'],
    }));
    assert.deepEqual(definitionProblems(manifestScripts('good.html', root), root).problems, []);
    assert.deepEqual(definitionProblems(manifestScripts('bad.html', root), root).problems, [
      'clock defined by both js/a/clock and js/a/other-clock',
      'ticker (js/a/ticker) needs quotes, which no script of the document defines',
    ]);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});
