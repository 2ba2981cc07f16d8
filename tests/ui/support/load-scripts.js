// Loads classic scripts of ui/ into a fresh window-like context, as the browser would.
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const UI_ROOT = path.join(__dirname, '..', '..', '..', 'ui');
// The first body script of every document: the others join ZOLT through it.
const REGISTRY = 'js/module-registry.js';

// globals: fakes such as document, __ZOLT_NATIVE__, timers; they become the window's own members.
function loadScripts(files, globals = {}) {
  return loadWindow(files, globals).ZOLT;
}

// The same, returning the window itself (for globals other than ZOLT, such as ZOLT_I18N_DICT).
// A happy-dom window (tests/ui/support/dom.js) is itself the context the scripts run in.
function loadWindow(files, globals = {}) {
  const context = globals.happyDOM ? globals : vm.createContext({ console, ...globals });
  if (!globals.happyDOM) context.window = context;
  runInto(context, files.includes(REGISTRY) ? files : [REGISTRY, ...files]);
  return context;
}

// Runs more scripts in a context that loadScripts made (for example, a module loaded after its peers).
function runInto(context, files) {
  for (const file of files) {
    const full = path.join(UI_ROOT, file);
    vm.runInContext(fs.readFileSync(full, 'utf8'), context, { filename: full });
  }
}

module.exports = { loadScripts, loadWindow, runInto, UI_ROOT };
