#!/usr/bin/env node
// Writes each document of a staged web root whole: every page-assembly placeholder of the source
// document (<script src="js/shell/page-assembly.js" data-part=… | data-scripts=…>) is replaced by
// what it stands for, the shared markup of ui/parts/ or the document's body scripts in the order of
// ui/script-manifest.json. The shipped documents then load no manifest and write nothing at run
// time; served straight from ui/, the placeholder script does the same in the page.
//
// The body scripts reach the page bundled: each run of scripts that can share one file is written,
// in the manifest's order, into js/bundle/<document>.js (one fetch and one compile instead of one per
// file). Each script keeps its own guard there, so a throw at its top level is reported the way the
// page reports an uncaught error and the scripts after it still run, as they do as separate files. A
// script that could behave otherwise inside a shared file keeps its own <script> element: one that is
// more than a single expression at its top (declarations there would become block-scoped, a leading
// "use strict" would stop being a directive), one that reads document.currentScript or names its own
// source, and the vendor libraries, which load faster on their own.
//   node tools/assemble_documents.js <web root> [--unbundled]
//     assembles the documents of that folder in place; --unbundled lists every script on its own
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const MANIFEST = 'script-manifest.json';
const PLACEHOLDER = /^([ \t]*)<script src="js\/shell\/page-assembly\.js" data-(part|scripts)="([^"]+)"><\/script>[ \t]*$/gm;
const BUNDLE_DIR = 'js/bundle';
// Each script in a bundle starts on a line of its own naming it; the guard closes it.
const SCRIPT_MARK = (src) => `/* zolt-script: ${src} */`;
const SCRIPT_MARK_LINE = /^\/\* zolt-script: (\S+) \*\/$/;
const GUARD_OPEN = 'try {';
const GUARD_CLOSE = '} catch (e) { if (typeof self.reportError === \'function\') self.reportError(e); else setTimeout(function () { throw e; }); }';

const readManifest = (root) => JSON.parse(fs.readFileSync(path.join(root, MANIFEST), 'utf8'));

// The documents the manifest names, each with its body scripts in load order.
function documentNames(root) {
  return Object.keys(readManifest(root));
}

function scriptsOf(root, name) {
  const list = readManifest(root)[name];
  if (!Array.isArray(list)) throw new Error(`${MANIFEST} lists no scripts for ${name}`);
  return list;
}

// Whether a script runs the same inside a shared file, wrapped in its guard: its whole text is one
// expression (the usual (function (root) { … })(…); ), so it declares nothing at its top and has no
// directive prologue; it does not read document.currentScript (which would name the bundle) and
// names no source of its own. Anything else, a syntax error included, stays its own element.
function bundleable(source) {
  if (/document\.currentScript|[#@]\s*source(URL|MappingURL)\s*=/.test(source)) return false;
  let body = source;
  for (let prev = null; prev !== body;) {               // comments after the last statement
    prev = body;
    body = body.replace(/\s+$/, '').replace(/(^|\n)[ \t]*\/\/[^\n]*$/, '');
    if (body.endsWith('*/') && body.lastIndexOf('/*') >= 0) body = body.slice(0, body.lastIndexOf('/*'));
  }
  body = body.replace(/;$/, '');
  try {
    new vm.Script(`(\n${body}\n)`);                    // parsed only, never run
    return true;
  } catch (e) {
    return false;
  }
}

const bundleName = (name, index, count) => {
  const base = name.replace(/\.html?$/i, '');
  return `${BUNDLE_DIR}/${count > 1 ? `${base}-${index + 1}` : base}.js`;
};

// A document's body scripts as the page loads them: [{ src, scripts }] in order, where src is either
// one script of the manifest (scripts: [src]) or a bundle holding a run of them. A run of one script
// stays that script. `bundle: false` gives every script its own element.
function loadUnits(root, name, { bundle = true } = {}) {
  const units = [];
  let run = [];
  const flush = () => {
    if (run.length > 1) units.push({ scripts: run });
    else if (run.length === 1) units.push({ src: run[0], scripts: run });
    run = [];
  };
  for (const src of scriptsOf(root, name)) {
    const file = path.join(root, src);
    const shared = bundle && !src.startsWith('vendor/') && fs.existsSync(file) && bundleable(fs.readFileSync(file, 'utf8'));
    if (shared) {
      run.push(src);
    } else {
      flush();
      units.push({ src, scripts: [src] });
    }
  }
  flush();
  const bundles = units.filter((u) => !u.src);
  bundles.forEach((u, i) => { u.src = bundleName(name, i, bundles.length); u.bundle = true; });
  return units;
}

// The text of one bundle: each script under its mark, in its guard, in the given order.
function bundleText(root, name, scripts) {
  const parts = [`// The body scripts of ${name} in the order of ${MANIFEST}, each in its own guard; written by`,
    '// tools/assemble_documents.js when the web root is staged (served from ui/, the page loads them one by one).'];
  for (const src of scripts) {
    const source = fs.readFileSync(path.join(root, src), 'utf8').replace(/\s+$/, '');
    parts.push(SCRIPT_MARK(src), GUARD_OPEN, source, GUARD_CLOSE);
  }
  return parts.join('\n') + '\n';
}

// The scripts a bundle holds, each with its text as it stands in the bundle: [{ src, source }].
function bundledScripts(text) {
  const out = [];
  const lines = text.split('\n');
  for (let i = 0; i < lines.length; i++) {
    const m = SCRIPT_MARK_LINE.exec(lines[i]);
    if (!m) continue;
    if (lines[i + 1] !== GUARD_OPEN) throw new Error(`${m[1]} is not opened by its guard`);
    let end = i + 2;
    while (end < lines.length && !(lines[end] === GUARD_CLOSE && (end + 1 === lines.length || lines[end + 1] === '' || SCRIPT_MARK_LINE.test(lines[end + 1])))) end++;
    out.push({ src: m[1], source: lines.slice(i + 2, end).join('\n') });
    i = end;
  }
  return out;
}

// The source document with its placeholders filled in, indented where each placeholder stood.
function assembleDocument(root, name, options) {
  const source = fs.readFileSync(path.join(root, name), 'utf8');
  return source.replace(PLACEHOLDER, (line, indent, kind, value) => {
    const lines = kind === 'scripts'
      ? loadUnits(root, value, options).map((u) => `<script src="${u.src}"></script>`)
      : fs.readFileSync(path.join(root, 'parts', `${value}.html`), 'utf8').replace(/\n$/, '').split('\n');
    return lines.map((l) => (l ? indent + l : l)).join('\n');
  });
}

// The bundles a document's placeholders load: [{ src, text }].
function documentBundles(root, name, options) {
  const source = fs.readFileSync(path.join(root, name), 'utf8');
  const out = [];
  for (const m of source.matchAll(PLACEHOLDER)) {
    if (m[2] !== 'scripts') continue;
    for (const u of loadUnits(root, m[3], options)) if (u.bundle) out.push({ src: u.src, text: bundleText(root, m[3], u.scripts) });
  }
  return out;
}

function assembleWebRoot(root, options) {
  for (const name of documentNames(root)) {
    for (const b of documentBundles(root, name, options)) {
      fs.mkdirSync(path.dirname(path.join(root, b.src)), { recursive: true });
      fs.writeFileSync(path.join(root, b.src), b.text);
    }
    fs.writeFileSync(path.join(root, name), assembleDocument(root, name, options));
  }
}

if (require.main === module) {
  const args = process.argv.slice(2);
  const root = args.find((a) => !a.startsWith('--'));
  if (!root) {
    console.error('usage: assemble_documents.js <web root> [--unbundled]');
    process.exit(2);
  }
  assembleWebRoot(root, { bundle: !args.includes('--unbundled') });
}

module.exports = { assembleDocument, assembleWebRoot, documentNames, scriptsOf, loadUnits, bundleable, bundleText, bundledScripts, documentBundles };
