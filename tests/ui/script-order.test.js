// The main document's body scripts against the one written order: the registry first, js/app last,
// each file present, every member defined once and through the registry, every declared need met
// by a script of the document.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { bodyScripts, definitionProblems, readDocument, missingFiles } = require('./document-scripts');
const SCRIPT_ORDER = require('../script-order');

const scripts = bodyScripts(readDocument('index.html'));

test('the body scripts follow the written order, registry first and js/app last, each present once', () => {
  assert.equal(scripts[0], 'js/module-registry');
  assert.equal(scripts.at(-1), 'js/app');
  assert.equal(new Set(scripts).size, scripts.length, 'no script twice');
  const positions = scripts.map((s) => SCRIPT_ORDER.indexOf(s));
  assert.deepEqual(scripts.filter((s, i) => positions[i] < 0), [], 'every script has its place in the order');
  assert.deepEqual(positions, [...positions].sort((a, b) => a - b), 'scripts stand in the written order');
  assert.deepEqual(missingFiles(scripts), []);
});

test('every member is defined once, through the registry, and every declared need is met', () => {
  assert.deepEqual(definitionProblems(scripts).problems, []);
});
