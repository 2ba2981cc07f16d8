// One block of a document's markup, built into the fake document as the browser would parse it:
// elements with their attributes and text, so a view's unit tests run against the markup it ships
// with instead of a copy. Enough HTML for the interface's own blocks: no scripts, comments or
// unquoted attribute values containing spaces.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { UI_ROOT } = require('./load-scripts');

const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr']);
const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' };
const decode = (text) => text.replace(/&(#x[0-9a-f]+|#\d+|\w+);/gi, (whole, name) => {
  if (name[0] === '#') return String.fromCodePoint(name[1].toLowerCase() === 'x' ? parseInt(name.slice(2), 16) : Number(name.slice(1)));
  return Object.hasOwn(ENTITIES, name) ? ENTITIES[name] : whole;
});

// Builds the element that opens at `start` in `html` (with everything up to its end tag) in `doc`.
function buildElementAt(doc, html, start) {
  const token = /<\/([\w-]+)\s*>|<([\w-]+)((?:\s+[\w-]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+))?)*)\s*\/?>|<!--[\s\S]*?-->|([^<]+)/g;
  token.lastIndex = start;
  const stack = [];
  let root = null;
  for (let m = token.exec(html); m; m = token.exec(html)) {
    const [, closing, tag, attrs, text] = m;
    const top = stack[stack.length - 1];
    if (text !== undefined) {
      if (top && text.trim()) top._text += decode(text.replace(/\s+/g, ' ').trim());
    } else if (closing) {
      if (!top || top.tagName !== closing.toUpperCase()) throw new Error(`unbalanced </${closing}> at ${m.index}`);
      stack.pop();
      if (!stack.length) return root;
    } else if (tag) {
      const node = doc.createElement(tag.toLowerCase());
      for (const a of attrs.matchAll(/([\w-]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))?/g)) {
        node.setAttribute(a[1], decode(a[2] ?? a[3] ?? a[4] ?? ''));
      }
      if (top) top.appendChild(node); else root = node;
      if (!VOID.has(tag.toLowerCase()) && !m[0].endsWith('/>')) stack.push(node);
      else if (!stack.length) return root;
    }
  }
  throw new Error('the block has no end');
}

// The element with `id` in ui/<file>, built in `doc` (not attached).
function documentBlock(doc, file, id) {
  const html = fs.readFileSync(path.join(UI_ROOT, file), 'utf8');
  const at = html.search(new RegExp(`<[\\w-]+\\b[^>]*\\sid="${id}"`));
  if (at < 0) throw new Error(`${file} has no element #${id}`);
  return buildElementAt(doc, html, at);
}

module.exports = { documentBlock, buildElementAt };
