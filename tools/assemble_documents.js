#!/usr/bin/env node
// Writes each document of a staged web root whole: every page-assembly placeholder of the source
// document (<script src="js/shell/page-assembly.js" data-part=… | data-scripts=…>) is replaced by
// what it stands for, the shared markup of ui/parts/ or the document's body scripts in the order of
// ui/script-manifest.json. The shipped documents then load no manifest and write nothing at run
// time; served straight from ui/, the placeholder script does the same in the page.
//   node tools/assemble_documents.js <web root>      assembles the documents of that folder in place
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const MANIFEST = 'script-manifest.json';
const PLACEHOLDER = /^([ \t]*)<script src="js\/shell\/page-assembly\.js" data-(part|scripts)="([^"]+)"><\/script>[ \t]*$/gm;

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

// The source document with its placeholders filled in, indented where each placeholder stood.
function assembleDocument(root, name) {
  const source = fs.readFileSync(path.join(root, name), 'utf8');
  return source.replace(PLACEHOLDER, (line, indent, kind, value) => {
    const lines = kind === 'scripts'
      ? scriptsOf(root, value).map((src) => `<script src="${src}"></script>`)
      : fs.readFileSync(path.join(root, 'parts', `${value}.html`), 'utf8').replace(/\n$/, '').split('\n');
    return lines.map((l) => (l ? indent + l : l)).join('\n');
  });
}

function assembleWebRoot(root) {
  for (const name of documentNames(root)) fs.writeFileSync(path.join(root, name), assembleDocument(root, name));
}

if (require.main === module) {
  const root = process.argv[2];
  if (!root) {
    console.error('usage: assemble_documents.js <web root>');
    process.exit(2);
  }
  assembleWebRoot(root);
}

module.exports = { assembleDocument, assembleWebRoot, documentNames, scriptsOf };
