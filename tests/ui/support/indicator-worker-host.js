// Runs the real indicator worker script in node: a vm context standing in for the worker's global
// (self, location, importScripts from the script's own folder, postMessage), and a Worker class
// for the page side whose messages cross by structured clone, as between threads.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { UI_ROOT } = require('./load-scripts');

const WORKER_FILE = path.join(UI_ROOT, 'js', 'indicators', 'indicators-worker.js');

// The worker's global with the script loaded. `onReply` receives what the worker posts (already
// cloned, so a result that cannot cross fails the post as it would in a browser).
function startWorkerScript({ search = '?v=test', onReply = () => {} } = {}) {
  const imported = [];
  const context = vm.createContext({
    console,
    structuredClone,
    location: { search },
    postMessage: (msg) => onReply(structuredClone(msg)),
  });
  context.self = context;
  context.importScripts = (...urls) => {
    for (const url of urls) {
      imported.push(url);
      const file = path.join(path.dirname(WORKER_FILE), url.replace(/\?.*$/, ''));
      vm.runInContext(fs.readFileSync(file, 'utf8'), context, { filename: file });
    }
  };
  vm.runInContext(fs.readFileSync(WORKER_FILE, 'utf8'), context, { filename: WORKER_FILE });
  return {
    context,
    imported,
    classic: context.ZOLT.indicators.classic,
    // A message as the page posts it.
    send: (msg) => context.onmessage({ data: structuredClone(msg) }),
  };
}

// A Worker for the page side. mode: 'real' runs the script; 'silent' never answers; 'hold' keeps
// replies until release(); 'throws' fails in the constructor. Every instance is listed in
// FakeWorker.made, with what it was sent.
function fakeWorkerClass({ mode = 'real' } = {}) {
  class FakeWorker {
    constructor(url) {
      if (mode === 'throws') throw new Error('workers are not allowed');
      this.url = url;
      this.sent = [];
      this.held = [];
      this.listeners = { message: [], error: [] };
      this.failPost = false;
      if (mode !== 'silent') {
        this.script = startWorkerScript({
          search: url.includes('?') ? url.slice(url.indexOf('?')) : '',
          onReply: (reply) => {
            if (mode === 'hold') this.held.push(reply);
            else setImmediate(() => this.deliver(reply));
          },
        });
      }
      FakeWorker.made.push(this);
    }
    addEventListener(type, fn) { (this.listeners[type] || (this.listeners[type] = [])).push(fn); }
    postMessage(msg) {
      if (this.failPost) throw new Error('DataCloneError');
      const copy = structuredClone(msg);
      this.sent.push(copy);
      if (this.script) setImmediate(() => this.script.context.onmessage({ data: copy }));
    }
    deliver(data) { for (const fn of this.listeners.message) fn({ data }); }
    release() { const replies = this.held.splice(0); for (const r of replies) this.deliver(r); }
    fail() { for (const fn of this.listeners.error) fn({ message: 'worker failed' }); }
  }
  FakeWorker.made = [];
  return FakeWorker;
}

module.exports = { startWorkerScript, fakeWorkerClass, WORKER_FILE };
