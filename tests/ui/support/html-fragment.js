// One block of a document's markup, parsed by the window's own HTML parser and adopted into the
// test's document: a view's unit tests run against the markup it ships with instead of a copy.
// A parsed document runs none of its scripts.
'use strict';
const { readDocument } = require('./document-scripts');

// The element with `id` in ui/<file> as the build stages it (its shared parts written in), with
// everything inside it, made in `doc` (not attached).
function documentBlock(doc, file, id) {
  const html = readDocument(file);
  const parsed = new doc.defaultView.DOMParser().parseFromString(html, 'text/html');
  const block = parsed.getElementById(id);
  if (!block) throw new Error(`${file} has no element #${id}`);
  return doc.importNode(block, true);
}

module.exports = { documentBlock };
