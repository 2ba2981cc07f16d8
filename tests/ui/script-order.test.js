// The main document's body scripts against the one written order: the registry first, js/app last,
// each file present, every member defined once and through the registry, every declared need met
// by a script of the document.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { UI_ROOT } = require('./load-scripts');
const SCRIPT_ORDER = require('../script-order');

// The src of every <script> after <body>, without its ".js" and version query.
function bodyScripts(html) {
  const body = html.slice(html.search(/<body[\s>]/i));
  return [...body.matchAll(/<script\b[^>]*\bsrc\s*=\s*["']([^"']+)["'][^>]*>/gi)]
    .map((m) => m[1].replace(/\.js(\?.*)?$/, ''));
}

// Runs each script once in a bare window whose registry records the definitions instead of
// building them: no factory runs, and a document still loading never starts a module's own work.
function collectDefinitions(scripts) {
  const idle = () => {};
  const context = vm.createContext({ addEventListener: idle, document: { readyState: 'loading', addEventListener: idle } });
  context.self = context;
  context.window = context;
  const defined = [];
  let current = null;
  for (const name of scripts) {
    if (name.startsWith('vendor/')) continue;            // staged libraries, not interface modules
    current = name;
    const file = path.join(UI_ROOT, name + '.js');
    vm.runInContext(fs.readFileSync(file, 'utf8'), context, { filename: file });
    if (name === SCRIPT_ORDER[0]) {
      // The real registry has loaded; from here on definitions are only recorded.
      context.ZOLT.define = (member, needs) => { defined.push({ script: current, member, needs: [...needs] }); };
    }
  }
  return { defined, ZOLT: context.ZOLT };
}

const html = fs.readFileSync(path.join(UI_ROOT, 'index.html'), 'utf8');
const scripts = bodyScripts(html);

test('the body scripts follow the written order, registry first and js/app last, each present once', () => {
  assert.equal(scripts[0], 'js/module-registry');
  assert.equal(scripts.at(-1), 'js/app');
  assert.equal(new Set(scripts).size, scripts.length, 'no script twice');
  const positions = scripts.map((s) => SCRIPT_ORDER.indexOf(s));
  assert.deepEqual(scripts.filter((s, i) => positions[i] < 0), [], 'every script has its place in the order');
  assert.deepEqual(positions, [...positions].sort((a, b) => a - b), 'scripts stand in the written order');
  const missing = scripts.filter((s) => !s.startsWith('vendor/') && !fs.existsSync(path.join(UI_ROOT, s + '.js')));
  assert.deepEqual(missing, []);
});

test('every member is defined once, through the registry, and every declared need is met', () => {
  const { defined, ZOLT } = collectDefinitions(scripts);
  const names = defined.map((d) => d.member);
  assert.deepEqual(names.filter((n, i) => names.indexOf(n) !== i), [], 'no member defined twice');
  // Members put on ZOLT directly would escape the check below (flags such as __appReady are not members).
  // The indicator library registers itself without the registry: a worker loads it alone.
  const direct = Object.keys(ZOLT).filter((k) => !['define', 'modules', 'attempt', 'whenParsed', 'indicators'].includes(k) && !k.startsWith('__'));
  assert.deepEqual(direct, [], 'members are defined through ZOLT.define');
  const known = new Set([...names, 'modules', 'indicators']);
  const unmet = defined.flatMap((d) => d.needs.filter((n) => !known.has(n)).map((n) => `${d.member} (${d.script}) needs ${n}`));
  assert.deepEqual(unmet, []);
});
