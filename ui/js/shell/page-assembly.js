// ui/js/shell/page-assembly.js: puts a document together when the interface is served straight from
// ui/ (web_root.dir pointed at the source folder). A document names its pieces with this script:
// data-part="chart-container" stands for ui/parts/chart-container.html, data-scripts="index.html" for
// that document's body scripts in the order ui/script-manifest.json gives. Each is written in place
// while the parser stands here, so the scripts still run in order as classic scripts. The build writes
// the same pieces into the staged documents (tools/assemble_documents.js), and this script is not
// loaded there.
(function () {
  'use strict';
  const me = document.currentScript;
  const read = (path) => {
    const request = new XMLHttpRequest();
    request.open('GET', path, false);       // the parser waits for the piece it stands on
    request.send();
    if (request.status !== 200 && request.status !== 0) throw new Error(`HTTP ${request.status}: ${path}`);
    return request.responseText;
  };
  const SAFE_PATH = /^[\w./-]+$/;
  if (me.dataset.part && SAFE_PATH.test(me.dataset.part)) {
    document.write(read(`parts/${me.dataset.part}.html`));
  } else if (me.dataset.scripts) {
    const list = JSON.parse(read('script-manifest.json'))[me.dataset.scripts] || [];
    document.write(list.filter((src) => SAFE_PATH.test(src)).map((src) => `<script src="${src}"></script>`).join(''));
  }
})();
