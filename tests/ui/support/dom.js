// The browser window of the script tests: a happy-dom window (a real DOM with events, selectors,
// styles and storage) that the interface's scripts run in, as the page runs them. Nothing is
// fetched: linked sheets and scripts count as loaded without a request. Layout is not computed;
// what depends on it is covered by the browser tests.
'use strict';
const { Window } = require('happy-dom');
const { after } = require('node:test');

const BASE_URL = 'http://zolt.test/index.html';
const windows = new Set();
// A window left open keeps its timers alive; every window of a test file closes when the file ends.
after(() => Promise.all([...windows].map((w) => w.happyDOM.close())));

// A console that keeps what the scripts wrote, for tests that read the page's log.
function recordingConsole() {
  const lines = [];
  const rec = (level) => (...args) => lines.push({ level, text: args.map((a) => (typeof a === 'string' ? a : String(a))).join(' ') });
  return { lines, log: rec('log'), info: rec('info'), warn: rec('warn'), error: rec('error'), debug: rec('debug') };
}

// storage: the local storage the page starts with; clock: a fake clock (tests/ui/support/fake-clock)
// whose Date and timers replace the window's; search: the address's query.
function createWindow({ storage = {}, clock = null, search = '', width = 1600, height = 900, url = BASE_URL } = {}) {
  const win = new Window({
    url: url + search,
    width,
    height,
    settings: {
      disableJavaScriptFileLoading: true,
      disableCSSFileLoading: true,
      disableIframePageLoading: true,
      handleDisabledFileLoadingAsSuccess: true,
    },
  });
  windows.add(win);
  win.console = recordingConsole();
  for (const [key, value] of Object.entries(storage)) win.localStorage.setItem(key, value);
  if (clock) {
    for (const k of ['Date', 'setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'requestAnimationFrame']) win[k] = clock[k];
    // The clock's frames are its timers: the window's own cancel would not know their ids.
    win.cancelAnimationFrame = clock.cancelAnimationFrame || clock.clearTimeout;
  }
  return win;
}

// el(doc, 'div', {id: 'x', class: 'a b'}, child or text, ...): an element with its attributes and children.
function el(doc, tag, attrs = {}, ...kids) {
  const node = doc.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, v === true ? '' : v);
  node.append(...kids);
  return node;
}

module.exports = { createWindow, el, recordingConsole };
