// The staged documents' body scripts reach the page bundled: a run of scripts in one file, in the
// manifest's order, each still its own unit (a throw at its top level is reported and the next one
// runs); scripts that would behave otherwise in a shared file keep their own element; served
// straight from ui/, the page still loads every script on its own.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const vm = require('node:vm');
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { UI_ROOT } = require('./support/load-scripts');
const { assembleWebRoot, bundledScripts } = require('../../tools/assemble_documents');

const iife = (body) => `// a comment on top\n(function (root) {\n  'use strict';\n  ${body}\n})(typeof self !== 'undefined' ? self : globalThis);\n`;
const FILES = {
  'js/a.js': iife("root.ran.push('a');"),
  'js/throws.js': iife("root.ran.push('throws'); throw new Error('broken at load');"),
  'js/b.js': iife("root.ran.push('b');") + '// ends on a comment',
  'vendor/lib.js': "/*! a library */\n!function(){\"use strict\";self.ran.push('lib')}();",
  'js/declares.js': "const shared = 1;\nself.ran.push('declares');\n",
  'js/strict.js': "'use strict';\nself.ran.push('strict');\n",
  'js/current.js': iife("root.ran.push('current:' + (root.document.currentScript || {}).src);"),
  'js/c.js': iife("root.ran.push('c');"),
  'js/d.js': iife("root.ran.push('d');"),
  'js/broken-syntax.js': '(function () { ran.push( })();\n',
  'js/e.js': iife("root.ran.push('e');"),
};
const ORDER = ['js/a.js', 'js/throws.js', 'js/b.js', 'vendor/lib.js', 'js/declares.js', 'js/strict.js', 'js/current.js', 'js/c.js', 'js/d.js', 'js/broken-syntax.js', 'js/e.js'];
const SOURCE = '<!doctype html>\n<html><body>\n  <script src="js/shell/page-assembly.js" data-scripts="page.html"></script>\n</body></html>\n';

function stage() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'zolt-bundle-'));
  for (const [name, text] of Object.entries(FILES)) {
    fs.mkdirSync(path.dirname(path.join(root, name)), { recursive: true });
    fs.writeFileSync(path.join(root, name), text);
  }
  fs.writeFileSync(path.join(root, 'script-manifest.json'), JSON.stringify({ 'page.html': ORDER }));
  fs.writeFileSync(path.join(root, 'page.html'), SOURCE);
  return root;
}

// Runs the staged page's scripts the way the browser does: one element after the other, an element's
// uncaught throw (or syntax error) reported and the next element run all the same.
function runPage(root) {
  const html = fs.readFileSync(path.join(root, 'page.html'), 'utf8');
  const srcs = [...html.matchAll(/<script src="([^"]+)"><\/script>/g)].map((m) => m[1]);
  const reported = [];
  const context = vm.createContext({ ran: [], document: {}, setTimeout });
  context.self = context;
  context.reportError = (e) => reported.push(e.message);
  for (const src of srcs) {
    context.document.currentScript = { src };
    try {
      vm.runInContext(fs.readFileSync(path.join(root, src), 'utf8'), context, { filename: src });
    } catch (e) {
      reported.push(e.message);
    }
  }
  return { srcs, ran: context.ran, reported };
}

test('runs of scripts share one file in order; declarations, directives, currentScript, vendor and syntax errors keep their own', () => {
  const root = stage();
  try {
    assembleWebRoot(root);
    const { srcs, ran, reported } = runPage(root);
    assert.deepEqual(srcs, ['js/bundle/page-1.js', 'vendor/lib.js', 'js/declares.js', 'js/strict.js', 'js/current.js',
      'js/bundle/page-2.js', 'js/broken-syntax.js', 'js/e.js']);
    assert.deepEqual(bundledScripts(fs.readFileSync(path.join(root, 'js/bundle/page-1.js'), 'utf8')).map((s) => s.src), ['js/a.js', 'js/throws.js', 'js/b.js']);
    assert.deepEqual(bundledScripts(fs.readFileSync(path.join(root, 'js/bundle/page-2.js'), 'utf8')).map((s) => s.src), ['js/c.js', 'js/d.js']);
    // Every script ran, in the manifest's order; the throw was reported and stopped only its own script.
    assert.deepEqual(ran, ['a', 'throws', 'b', 'lib', 'declares', 'strict', 'current:js/current.js', 'c', 'd', 'e']);
    assert.equal(reported[0], 'broken at load');
    assert.equal(reported.length, 2, 'the throw and the syntax error, each once');
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('unbundled, every script has its own element; and the same scripts run either way', () => {
  const root = stage();
  try {
    assembleWebRoot(root, { bundle: false });
    const { srcs, ran } = runPage(root);
    assert.deepEqual(srcs, ORDER);
    assert.deepEqual(ran, ['a', 'throws', 'b', 'lib', 'declares', 'strict', 'current:js/current.js', 'c', 'd', 'e']);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('served from ui/, the page assembles itself and still writes each manifest script on its own', () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(UI_ROOT, 'script-manifest.json'), 'utf8'));
  for (const name of Object.keys(manifest)) {
    assert.match(fs.readFileSync(path.join(UI_ROOT, name), 'utf8'), new RegExp(`<script src="js/shell/page-assembly.js" data-scripts="${name}"></script>`));
    assert.equal(fs.existsSync(path.join(UI_ROOT, 'js/bundle')), false, 'no bundle in the source folder');
    const written = [];
    const context = vm.createContext({
      JSON,
      document: { currentScript: { dataset: { scripts: name } }, write: (html) => written.push(html) },
      XMLHttpRequest: class {
        open(method, url) { this.url = url; }
        send() { this.status = 200; this.responseText = fs.readFileSync(path.join(UI_ROOT, this.url), 'utf8'); }
      },
    });
    vm.runInContext(fs.readFileSync(path.join(UI_ROOT, 'js/shell/page-assembly.js'), 'utf8'), context);
    assert.deepEqual([...written.join('').matchAll(/<script src="([^"]+)"><\/script>/g)].map((m) => m[1]), manifest[name]);
  }
});
