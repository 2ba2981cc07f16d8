// A small stand-in for the browser's document and window, enough for the shell scripts' unit tests:
// elements with attributes, classes, styles and text; simple selectors; events that capture and bubble;
// local storage; a recording console. Layout-dependent behaviour is covered by the browser tests.

class FakeEvent {
  constructor(type, init = {}) {
    Object.assign(this, init);
    this.type = type;
    this.bubbles = !!init.bubbles;
    this.defaultPrevented = false;
    this.target = null;
  }
  preventDefault() { this.defaultPrevented = true; }
  stopPropagation() { this._stopped = true; }
  stopImmediatePropagation() { this._stopped = true; this._stoppedNow = true; }
}

class FakeCustomEvent extends FakeEvent {
  constructor(type, init = {}) {
    super(type, init);
    this.detail = init.detail === undefined ? null : init.detail;
  }
}

class EventTarget {
  constructor() { this._listeners = []; }
  addEventListener(type, fn, opts) {
    const capture = opts === true || !!(opts && opts.capture);
    this._listeners.push({ type, fn, capture });
  }
  removeEventListener(type, fn, opts) {
    const capture = opts === true || !!(opts && opts.capture);
    this._listeners = this._listeners.filter((l) => !(l.type === type && l.fn === fn && l.capture === capture));
  }
  _fire(event, phase) {
    for (const l of this._listeners.slice()) {
      if (l.type !== event.type) continue;
      if (phase === 'capture' && !l.capture) continue;
      if (phase === 'bubble' && l.capture) continue;
      l.fn.call(this, event);
      if (event._stoppedNow) return;
    }
  }
  dispatchEvent(event) {
    event.target = event.target || this;
    const path = [];
    for (let n = this._parentTarget(); n; n = n._parentTarget()) path.push(n);
    for (let i = path.length - 1; i >= 0 && !event._stopped; i--) path[i]._fire(event, 'capture');
    if (!event._stopped) this._fire(event, 'target');
    if (event.bubbles) for (let i = 0; i < path.length && !event._stopped; i++) path[i]._fire(event, 'bubble');
    return !event.defaultPrevented;
  }
  _parentTarget() { return null; }
}

function camel(prop) { return prop.replace(/-([a-z])/g, (_, c) => c.toUpperCase()); }

function makeStyle() {
  const custom = new Map();
  const style = {
    setProperty(name, value) {
      if (name.startsWith('--')) custom.set(name, String(value));
      else style[camel(name)] = String(value);
    },
    removeProperty(name) {
      if (name.startsWith('--')) custom.delete(name);
      else delete style[camel(name)];
    },
    getPropertyValue(name) {
      if (name.startsWith('--')) return custom.get(name) || '';
      return style[camel(name)] || '';
    },
  };
  Object.defineProperty(style, 'cssText', {
    set(text) {
      for (const part of String(text).split(';')) {
        const i = part.indexOf(':');
        if (i > 0) style.setProperty(part.slice(0, i).trim(), part.slice(i + 1).trim());
      }
    },
    get() { return ''; },
  });
  for (const m of ['setProperty', 'removeProperty', 'getPropertyValue']) {
    Object.defineProperty(style, m, { enumerable: false, value: style[m] });
  }
  return style;
}

// ---- selectors: compound parts (tag, #id, .class, [attr], [attr=v], [attr*=v]) and descendants
function parseCompound(text) {
  const parts = [];
  const re = /([a-zA-Z][\w-]*)|#([\w-]+)|\.([\w-]+)|\[([\w-]+)(?:(\*?=)"?([^\]"]*)"?)?\]/g;
  for (const m of text.matchAll(re)) {
    const [, tag, id, cls, attr, op, value] = m;
    if (tag) parts.push((el) => el.tagName === tag.toUpperCase());
    else if (id) parts.push((el) => el.getAttribute('id') === id);
    else if (cls) parts.push((el) => el.classList.contains(cls));
    else if (attr && !op) parts.push((el) => el.hasAttribute(attr));
    else if (op === '=') parts.push((el) => el.getAttribute(attr) === value);
    else parts.push((el) => String(el.getAttribute(attr) || '').includes(value));
  }
  return (el) => parts.every((p) => p(el));
}

function compile(selector) {
  const groups = selector.split(',').map((g) => g.trim().split(/\s+/).map(parseCompound));
  return (el) => groups.some((chain) => {
    if (!chain[chain.length - 1](el)) return false;
    let i = chain.length - 2;
    for (let n = el.parentElement; n && i >= 0; n = n.parentElement) if (chain[i](n)) i--;
    return i < 0;
  });
}

class ClassList {
  constructor(el) { this.el = el; }
  _get() { return String(this.el.getAttribute('class') || '').split(/\s+/).filter(Boolean); }
  _set(list) { this.el.setAttribute('class', list.join(' ')); }
  add(...names) { const l = this._get(); for (const n of names) if (!l.includes(n)) l.push(n); this._set(l); }
  remove(...names) { this._set(this._get().filter((c) => !names.includes(c))); }
  contains(name) { return this._get().includes(name); }
  toggle(name, force) {
    const on = force === undefined ? !this.contains(name) : !!force;
    if (on) this.add(name); else this.remove(name);
    return on;
  }
}

class FakeElement extends EventTarget {
  constructor(doc, tag) {
    super();
    this.ownerDocument = doc;
    this.tagName = String(tag).toUpperCase();
    this.nodeType = 1;
    this._attrs = new Map();
    this.children = [];
    this.parentNode = null;
    this._text = '';
    this.style = makeStyle();
    this.classList = new ClassList(this);
    this.dataset = new Proxy({}, {
      get: (_, k) => this.getAttribute('data-' + String(k).replace(/[A-Z]/g, (c) => '-' + c.toLowerCase())) ?? undefined,
      set: (_, k, v) => { this.setAttribute('data-' + String(k).replace(/[A-Z]/g, (c) => '-' + c.toLowerCase()), v); return true; },
    });
  }
  _parentTarget() { return this.parentNode || (this === this.ownerDocument.documentElement ? this.ownerDocument : null); }
  getAttribute(n) { return this._attrs.has(n) ? this._attrs.get(n) : null; }
  setAttribute(n, v) { this._attrs.set(n, String(v)); }
  hasAttribute(n) { return this._attrs.has(n); }
  removeAttribute(n) { this._attrs.delete(n); }
  get id() { return this.getAttribute('id') || ''; }
  set id(v) { this.setAttribute('id', v); }
  get className() { return this.getAttribute('class') || ''; }
  set className(v) { this.setAttribute('class', v); }
  get title() { return this.getAttribute('title') || ''; }
  set title(v) { this.setAttribute('title', v); }
  get src() { return this.getAttribute('src') || ''; }
  set src(v) { this.setAttribute('src', v); }
  get href() { return this.getAttribute('href') || ''; }
  set href(v) { this.setAttribute('href', v); }
  get rel() { return this.getAttribute('rel') || ''; }
  set rel(v) { this.setAttribute('rel', v); }
  get media() { return this.getAttribute('media') || ''; }
  set media(v) { this.setAttribute('media', v); }
  get hidden() { return this.hasAttribute('hidden'); }
  set hidden(v) { if (v) this.setAttribute('hidden', ''); else this.removeAttribute('hidden'); }
  get textContent() { return this._text + this.children.map((c) => c.textContent).join(''); }
  set textContent(v) { for (const c of this.children) c.parentNode = null; this.children = []; this._text = String(v); }
  get firstElementChild() { return this.children[0] || null; }
  get nextSibling() { const list = this.parentNode ? this.parentNode.children : []; return list[list.indexOf(this) + 1] || null; }
  get parentElement() { return this.parentNode && this.parentNode.nodeType === 1 ? this.parentNode : null; }
  get isConnected() {
    let n = this;
    while (n.parentNode) n = n.parentNode;
    return n === this.ownerDocument.documentElement;
  }
  appendChild(node) { return this.insertBefore(node, null); }
  append(...nodes) { for (const n of nodes) this.appendChild(n); }
  replaceChildren(...nodes) { this.textContent = ''; this.append(...nodes); }
  insertBefore(node, ref) {
    if (node.parentNode) node.remove();
    const i = ref ? this.children.indexOf(ref) : -1;
    if (i < 0) this.children.push(node); else this.children.splice(i, 0, node);
    node.parentNode = this;
    return node;
  }
  remove() {
    if (!this.parentNode) return;
    const list = this.parentNode.children;
    list.splice(list.indexOf(this), 1);
    this.parentNode = null;
  }
  contains(node) { for (let n = node; n; n = n.parentNode) if (n === this) return true; return false; }
  matches(sel) { return compile(sel)(this); }
  closest(sel) { const m = compile(sel); for (let n = this; n && n.nodeType === 1; n = n.parentElement) if (m(n)) return n; return null; }
  _walk(out) { for (const c of this.children) { out.push(c); c._walk(out); } return out; }
  querySelectorAll(sel) { const m = compile(sel); return this._walk([]).filter(m); }
  querySelector(sel) { return this.querySelectorAll(sel)[0] || null; }
  getBoundingClientRect() { return this._rect || { left: 0, top: 0, width: 0, height: 0, right: 0, bottom: 0 }; }
  click() { this.dispatchEvent(new FakeEvent('click', { bubbles: true, button: 0, detail: 1 })); }
}

class FakeDocument extends EventTarget {
  constructor(win) {
    super();
    this.defaultView = win;
    this.nodeType = 9;
    this.readyState = 'complete';
    this.title = '';
    this.currentScript = null;
    this.documentElement = new FakeElement(this, 'html');
    this.head = new FakeElement(this, 'head');
    this.body = new FakeElement(this, 'body');
    this.documentElement.append(this.head, this.body);
  }
  _parentTarget() { return this.defaultView; }
  createElement(tag) { return new FakeElement(this, tag); }
  getElementById(id) { return this.documentElement._walk([]).find((e) => e.getAttribute('id') === id) || null; }
  querySelectorAll(sel) { return this.documentElement.querySelectorAll(sel); }
  querySelector(sel) { return this.documentElement.querySelector(sel); }
  getElementsByTagName(tag) { return this.documentElement._walk([]).filter((e) => e.tagName === tag.toUpperCase()); }
}

function createStorage(initial = {}) {
  const data = new Map(Object.entries(initial));
  return {
    failWrites: false,
    getItem: (k) => (data.has(k) ? data.get(k) : null),
    setItem(k, v) { if (this.failWrites) throw new Error('QuotaExceededError'); data.set(k, String(v)); },
    removeItem: (k) => data.delete(k),
    dump: () => Object.fromEntries(data),
  };
}

function createConsole() {
  const lines = [];
  const rec = (level) => (...args) => lines.push({ level, text: args.map((a) => (typeof a === 'string' ? a : String(a))).join(' ') });
  return { lines, log: rec('log'), info: rec('info'), warn: rec('warn'), error: rec('error'), debug: rec('debug') };
}

// The window's members, ready for loadScripts(files, createWindow()).
function createWindow({ storage = {}, clock = null, search = '', width = 1600, height = 900 } = {}) {
  const win = new EventTarget();
  const doc = new FakeDocument(win);
  const globals = {
    document: doc,
    localStorage: createStorage(storage),
    location: { search },
    innerWidth: width,
    innerHeight: height,
    CustomEvent: FakeCustomEvent,
    Event: FakeEvent,
    console: createConsole(),
    getComputedStyle: (el) => ({
      display: el.style.display || (el.hidden ? 'none' : el._display || 'block'),
      position: el.style.position || el._position || 'static',
      zoom: el.style.zoom || '1',
      fontFamily: el._fontFamily || (doc._fontAwesome && /\bfa-/.test(el.className) ? '"Font Awesome 6 Free"' : 'sans-serif'),
    }),
    addEventListener: win.addEventListener.bind(win),
    removeEventListener: win.removeEventListener.bind(win),
    dispatchEvent: win.dispatchEvent.bind(win),
  };
  if (clock) {
    for (const k of ['Date', 'setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'requestAnimationFrame']) globals[k] = clock[k];
  }
  return globals;
}

// el(doc, 'div', {id: 'x', class: 'a b'}, child or text, ...)
function el(doc, tag, attrs = {}, ...kids) {
  const node = doc.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, v === true ? '' : v);
  for (const kid of kids) {
    if (typeof kid === 'string') node._text += kid;
    else node.appendChild(kid);
  }
  return node;
}

module.exports = { createWindow, el, FakeEvent, FakeCustomEvent };
