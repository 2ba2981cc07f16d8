// The pop-out chart window's body scripts, as ui/script-manifest.json lists them: the registry first, the
// chart library, then the pop-out host ahead of every module that calls its stand-ins; each file
// present, every member defined once and through the registry, every declared need met by a script
// of the same document, and none of the main window's bridge client, positions module or risk engine
// (their members are the host's stand-ins here).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { manifestScripts, stagedScripts, definitionProblems, missingFiles } = require('./support/document-scripts');

const scripts = manifestScripts('chart-popout.html');
const MAIN_ORDER = manifestScripts('index.html');

test('the staged document runs exactly the manifest\'s list, each file present, the host first', () => {
  assert.deepEqual(stagedScripts('chart-popout.html'), scripts);
  assert.equal(new Set(scripts).size, scripts.length, 'no script twice');
  assert.deepEqual(scripts.slice(0, 4), ['js/module-registry', 'vendor/lightweight-charts.standalone.production', 'js/chart/popout-host-logic', 'js/chart/popout-host']);
  // The brand record, which the main document sets in its head, stands right before the context
  // menu that reads it for its head.
  const brandAt = scripts.indexOf('js/shell/brand-active');
  assert.ok(brandAt > 0, 'the brand record is loaded');
  assert.deepEqual(scripts.slice(brandAt - 1, brandAt + 3), ['js/chart/open-price-lines', 'js/shell/brand-active', 'js/chart/chart-menu-logic', 'js/chart/chart-context-menu']);
  // After the host, the main document's order: what a script found loaded before it there, it finds here.
  const rest = scripts.slice(4).filter((s) => s !== 'js/shell/brand-active');
  assert.deepEqual(rest.filter((s) => !MAIN_ORDER.includes(s)), [], 'every other script is one of the main document\'s');
  const at = rest.map((s) => MAIN_ORDER.indexOf(s));
  assert.deepEqual(at, [...at].sort((a, b) => a - b), 'they stand in the main document\'s order');
  assert.deepEqual(missingFiles(scripts), []);
});

test('every member is defined once through the registry, the stand-ins by the host, every need met', () => {
  const { problems, defined } = definitionProblems(scripts);
  assert.deepEqual(problems, []);
  for (const member of ['mt', 'positions', 'risk', 'popoutHost']) {
    assert.equal(defined.find((d) => d.member === member)?.script, 'js/chart/popout-host', `${member} is the host's`);
  }
});

test('the main window\'s bridge client, positions, risk engine and tile board stay out', () => {
  for (const s of ['js/bridge/bridge-client', 'js/trading/positions', 'js/risk/risk-engine', 'js/chart/tile', 'js/chart/popout', 'js/trading/trade-log', 'js/app']) {
    assert.ok(!scripts.includes(s), s);
  }
});
