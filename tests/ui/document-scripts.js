// What both documents' script-order tests read: a document's body scripts and the members its
// scripts define, collected without building any of them.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { UI_ROOT } = require('./load-scripts');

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
    if (name === 'js/module-registry') {
      // The real registry has loaded; from here on definitions are only recorded.
      context.ZOLT.define = (member, needs) => { defined.push({ script: current, member, needs: [...needs] }); };
    }
  }
  return { defined, ZOLT: context.ZOLT };
}

// Each member defined once and through the registry, and every declared need met by a script of
// the document: the problems found, as texts (none when all is well).
function definitionProblems(scripts) {
  const { defined, ZOLT } = collectDefinitions(scripts);
  const names = defined.map((d) => d.member);
  const twice = names.filter((n, i) => names.indexOf(n) !== i).map((n) => `${n} defined twice`);
  // Members put on ZOLT directly would escape the need check (flags such as __appReady are not members).
  // The indicator library registers itself without the registry: a worker loads it alone.
  const direct = Object.keys(ZOLT).filter((k) => !['define', 'modules', 'attempt', 'whenParsed', 'indicators'].includes(k) && !k.startsWith('__'))
    .map((k) => `${k} put on ZOLT directly`);
  const known = new Set([...names, 'modules', 'indicators']);
  const unmet = defined.flatMap((d) => d.needs.filter((n) => !known.has(n)).map((n) => `${d.member} (${d.script}) needs ${n}`));
  return { problems: [...twice, ...direct, ...unmet], defined };
}

const readDocument = (name) => fs.readFileSync(path.join(UI_ROOT, name), 'utf8');
const missingFiles = (scripts) => scripts.filter((s) => !s.startsWith('vendor/') && !fs.existsSync(path.join(UI_ROOT, s + '.js')));

module.exports = { bodyScripts, collectDefinitions, definitionProblems, readDocument, missingFiles };
