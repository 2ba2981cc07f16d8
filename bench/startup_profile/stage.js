#!/usr/bin/env node
// Makes the start-up profile's changed copy of a web root: copies SRC to DEST, puts probe.js first
// in the main document's head and brackets each script the document loads with the probe's x0/x1
// calls (the first statement, on the file's first line so line numbers hold, and the last), so its top-level run can be told from the
// wait before it. Nothing else changes: the same documents, style sheets and load order.
//
//   node bench/startup_profile/stage.js SRC_WEB_ROOT DEST
'use strict';
const fs = require('fs');
const path = require('path');

const [src, dest] = process.argv.slice(2);
if (!src || !dest) {
  console.error('usage: stage.js SRC_WEB_ROOT DEST');
  process.exit(2);
}
fs.rmSync(dest, { recursive: true, force: true });
fs.cpSync(src, dest, { recursive: true });

const indexPath = path.join(dest, 'index.html');
let html = fs.readFileSync(indexPath, 'utf8');
const srcs = [...html.matchAll(/<script\b[^>]*\bsrc="([^"]+)"/g)].map((m) => m[1]);
if (!srcs.length) {
  console.error(`stage.js: ${indexPath} names no scripts (a source document that assembles itself? stage the built web root)`);
  process.exit(1);
}
fs.copyFileSync(path.join(__dirname, 'probe.js'), path.join(dest, 'zolt-bench-probe.js'));
html = html.replace(/<head>/, '<head>\n  <script src="zolt-bench-probe.js"></script>');
fs.writeFileSync(indexPath, html);

let n = 0;
for (const s of new Set(srcs)) {
  const rel = s.replace(/[?#].*$/, '');
  if (/^[a-z]+:/i.test(rel)) continue;
  const file = path.join(dest, rel);
  if (!fs.existsSync(file)) continue;
  const body = fs.readFileSync(file, 'utf8');
  const name = JSON.stringify(rel);
  // A file-level 'use strict' must stay the file's first statement.
  const strict = /^\s*(['"])use strict\1;?/.exec(body);
  const head = strict ? strict[0] + ' ' : '';
  const rest = strict ? body.slice(strict[0].length) : body;
  fs.writeFileSync(file, `${head}self.__zoltBenchProbe && self.__zoltBenchProbe.x0(${name});${rest}\n;self.__zoltBenchProbe && self.__zoltBenchProbe.x1(${name});\n`);
  n++;
}
console.error(`stage.js: ${n} scripts bracketed in ${dest}`);
