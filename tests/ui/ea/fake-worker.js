// A dedicated worker for node tests: the worker script runs in a vm context of its own, and every
// message in either direction is passed through structuredClone, so what cannot cross a real
// worker boundary (functions, DOM nodes) fails here too, at the sender, as postMessage would.
// Messages arrive on a later turn of the event loop, as in a browser.
//
// createWorkerClass({uiRoot, behaviour, globals, fixedGlobals}) → {Worker, workers}; `globals` join
// every worker's context (a fake Date, for instance); `fixedGlobals` join it as properties that can
// be neither deleted nor redefined. `workers` lists every worker made.
// behaviour(url) may return {throws: Error} (the constructor fails), {silent: true} (the script
// never runs, so the worker never reports ready). Each worker offers freeze() (its thread stops
// answering, as if stuck in a loop), `terminated`, `sent` (messages from the page), `received`, and
// postFromWorker(msg): a message posted by the worker's thread past its script (the worker script
// takes postMessage off its global, so a test stands in for a strategy that got hold of it).
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

function createWorkerClass({ uiRoot, behaviour = () => ({}), globals = {}, fixedGlobals = {} } = {}) {
  const workers = [];

  class FakeWorker {
    constructor(url) {
      const how = behaviour(url) || {};
      if (how.throws) throw how.throws;
      this.url = String(url);
      this.onmessage = null;
      this.onerror = null;
      this.terminated = false;
      this.frozen = false;
      this.sent = [];
      this.received = [];
      const file = path.join(uiRoot, new URL(this.url).pathname.replace(/^\/+/, ''));
      const self = vm.createContext({
        console, setTimeout, clearTimeout, setInterval, clearInterval, ...globals,
      });
      self.self = self;
      for (const [name, value] of Object.entries(fixedGlobals)) {
        Object.defineProperty(self, name, { value, writable: false, enumerable: true, configurable: false });
      }
      self.postMessage = (msg) => {
        const copy = structuredClone(msg);
        if (this.terminated) return;
        setImmediate(() => {
          if (this.terminated) return;
          this.received.push(copy);
          if (typeof this.onmessage === 'function') this.onmessage({ data: copy });
        });
      };
      this.postFromWorker = self.postMessage;
      self.importScripts = (...names) => {
        for (const name of names) {
          const full = path.join(path.dirname(file), name);
          vm.runInContext(fs.readFileSync(full, 'utf8'), self, { filename: full });
        }
      };
      this.context = self;
      workers.push(this);
      if (!how.silent) vm.runInContext(fs.readFileSync(file, 'utf8'), self, { filename: file });
    }

    postMessage(msg) {
      const copy = structuredClone(msg);
      if (this.terminated) return;
      this.sent.push(copy);
      setImmediate(() => {
        if (this.terminated || this.frozen) return;
        if (typeof this.context.onmessage === 'function') this.context.onmessage({ data: copy });
      });
    }

    freeze() { this.frozen = true; }

    terminate() { this.terminated = true; }
  }

  return { Worker: FakeWorker, workers };
}

module.exports = { createWorkerClass };
