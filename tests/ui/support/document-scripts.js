// What the documents' script tests read: each document's body scripts from ui/script-manifest.json
// (the one place their order is written), the documents as the build assembles them, and the members
// their scripts define, collected without building any of them.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { UI_ROOT } = require('./load-scripts');
const { assembleDocument, documentBundles, bundledScripts, scriptsOf } = require('../../../tools/assemble_documents');

const bare = (src) => src.replace(/\.js(\?.*)?$/, '');

// A document's body scripts in load order, as the manifest lists them (without ".js").
const manifestScripts = (name, root = UI_ROOT) => scriptsOf(root, name).map(bare);

// The src of every <script> after <body>, without its ".js" and version query.
function bodyScripts(html) {
  const body = html.slice(html.search(/<body[\s>]/i));
  return [...body.matchAll(/<script\b[^>]*\bsrc\s*=\s*["']([^"']+)["'][^>]*>/gi)].map((m) => bare(m[1]));
}

// Runs each script once in a bare window whose registry records the definitions instead of
// building them: no factory runs, and a document still loading never starts a module's own work.
function collectDefinitions(scripts, root = UI_ROOT) {
  const idle = () => {};
  const context = vm.createContext({ addEventListener: idle, document: { readyState: 'loading', addEventListener: idle } });
  context.self = context;
  context.window = context;
  const defined = [];
  let current = null;
  for (const name of scripts) {
    if (name.startsWith('vendor/')) continue;            // staged libraries, not interface modules
    current = name;
    const file = path.join(root, name + '.js');
    vm.runInContext(fs.readFileSync(file, 'utf8'), context, { filename: file });
    if (name === 'js/module-registry') {
      // The real registry has loaded; from here on definitions are only recorded.
      context.ZOLT.define = (member, needs) => { defined.push({ script: current, member, needs: [...needs] }); };
    }
  }
  return { defined, ZOLT: context.ZOLT };
}

// Each member defined once and through the registry, and every declared need met by a script of
// the document: the problems found, as texts naming the scripts (none when all is well).
function definitionProblems(scripts, root = UI_ROOT) {
  const { defined, ZOLT } = collectDefinitions(scripts, root);
  const first = new Map();
  const twice = [];
  for (const d of defined) {
    if (first.has(d.member)) twice.push(`${d.member} defined by both ${first.get(d.member)} and ${d.script}`);
    else first.set(d.member, d.script);
  }
  // Members put on ZOLT directly would escape the need check (flags such as __appReady are not members).
  // The indicator library registers itself without the registry: a worker loads it alone.
  const direct = Object.keys(ZOLT).filter((k) => !['define', 'modules', 'attempt', 'whenParsed', 'untilBeat', 'everyBeat', 'indicators'].includes(k) && !k.startsWith('__'))
    .map((k) => `${k} put on ZOLT directly`);
  const known = new Set([...first.keys(), 'modules', 'indicators']);
  const unmet = defined.flatMap((d) => d.needs.filter((n) => !known.has(n)).map((n) => `${d.member} (${d.script}) needs ${n}, which no script of the document defines`));
  return { problems: [...twice, ...direct, ...unmet], defined };
}

// A document as the build stages it: its shared markup and its body scripts written in.
const readDocument = (name, root = UI_ROOT) => assembleDocument(root, name);
// The scripts the staged document runs, in order (without ".js"): each of its <script> elements,
// a bundle standing for the scripts it holds. A bundled script whose text is not its file's is
// named as such, so the list only matches the manifest when the bundle holds exactly its files.
function stagedScripts(name, root = UI_ROOT) {
  const bundles = new Map(documentBundles(root, name).map((b) => [bare(b.src), b.text]));
  return bodyScripts(readDocument(name, root)).flatMap((src) => {
    if (!bundles.has(src)) return [src];
    return bundledScripts(bundles.get(src)).map((s) => (
      s.source === fs.readFileSync(path.join(root, s.src), 'utf8').replace(/\s+$/, '') ? bare(s.src) : `${bare(s.src)} (changed)`));
  });
}

const missingFiles = (scripts, root = UI_ROOT) => scripts.filter((s) => !s.startsWith('vendor/') && !fs.existsSync(path.join(root, s + '.js')));

module.exports = { manifestScripts, bodyScripts, stagedScripts, collectDefinitions, definitionProblems, readDocument, missingFiles };
