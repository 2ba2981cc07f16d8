// The main document's style sheets: the shell's and the panels drawn at once block the first paint;
// the icon font and the sheets of the chart and its panels come through the head's loader, each a
// print sheet until it has loaded; a sheet that fails is left out without harm.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadWindow, UI_ROOT } = require('./load-scripts');
const { createWindow, el, FakeEvent } = require('./fake-dom');

// [sheet, what it styles, how it loads]
const SHEETS = [
  // blocking: the shell, the panels of the first paint and the chart's menus
  ['css/zolt-layout.css', 'shell layers, sizes, colours, navigation bar, rail', 'blocking'],
  ['css/smart-sheet.css', 'full-screen view sheets', 'blocking'],
  ['css/login-dialog.css', 'login dialog the boot script may open at once', 'blocking'],
  ['css/positions.css', 'toolbox drawer under the chart', 'blocking'],
  ['css/market-marquee.css', 'market marquee', 'blocking'],
  ['css/positions-book.css', 'positions book', 'blocking'],
  ['css/signals.css', 'community signals (and AI signal cards)', 'blocking'],
  ['css/strength.css', 'currency strength', 'blocking'],
  ['css/about-panel.css', 'about panel', 'blocking'],
  ['css/news.css', 'news and calendar', 'blocking'],
  ['css/tutorial.css', 'indicator tutorial', 'blocking'],
  ['css/account-page.css', 'account page', 'blocking'],
  ['css/push.css', 'push centre', 'blocking'],
  ['css/risk.css', 'risk centre', 'blocking'],
  ['css/settings.css', 'settings dialog', 'blocking'],
  ['css/app-update.css', 'update card', 'blocking'],
  ['css/chart-menu.css', 'chart context menu', 'blocking'],
  // through the loader
  ['vendor/fontawesome/css/all.min.css', 'icon font', 'loader'],
  ['css/chart-windows.css', 'chart', 'loader'], ['css/chart-cell.css', 'chart', 'loader'],
  ['css/chart-toolbar.css', 'chart', 'loader'], ['css/chart-readouts.css', 'chart', 'loader'],
  ['css/classic-render.css', 'chart layer', 'loader'], ['css/structure-layer.css', 'chart layer', 'loader'],
  ['css/chart-layers.css', 'chart layer', 'loader'], ['css/chart-drawing-tools.css', 'chart layer', 'loader'],
  ['css/fibo-tools.css', 'chart layer', 'loader'], ['css/position-lines.css', 'chart layer', 'loader'],
  ['css/ind-list.css', 'chart indicators', 'loader'], ['css/classic-indicators.css', 'chart indicators', 'loader'],
  ['css/chart-ai.css', 'chart AI', 'loader'], ['css/chart-floats.css', 'chart overlays and floats', 'loader'],
  ['css/trade-assist.css', 'trade assistant', 'loader'], ['css/trading-desk.css', 'order ticket and history', 'loader'],
  ['css/exit-mech.css', 'exit engine', 'loader'], ['css/stats.css', 'statistics', 'loader'],
  ['css/timezone.css', 'world clocks', 'loader'], ['css/sentiment.css', 'sentiment', 'loader'],
  ['css/analysis.css', 'analysis', 'loader'], ['css/carry.css', 'carry', 'loader'],
  ['css/ea-panel.css', 'expert-advisor panel and chart widgets', 'loader'], ['css/ea-views.css', 'expert-advisor views', 'loader'],
];
const POPOUT_ONLY = ['css/chart-popout.css'];

const bare = (href) => href.replace(/\?.*$/, '');

// The head of the main document as written: its link elements and where the loader stands.
function documentHead() {
  const html = fs.readFileSync(path.join(UI_ROOT, 'index.html'), 'utf8');
  const head = html.slice(0, html.indexOf('</head>'));
  const tags = [...head.matchAll(/<(link|script)\b[^>]*>/g)].map((m) => m[0]);
  const attr = (tag, name) => (tag.match(new RegExp(`\\s${name}="([^"]*)"`)) || [])[1];
  return tags.map((tag) => (tag.startsWith('<link')
    ? { link: bare(attr(tag, 'href')), rel: attr(tag, 'rel'), media: attr(tag, 'media') }
    : { script: attr(tag, 'src') }));
}

// Runs the loader in a head of [a link, the loader's own script, a later link].
function runLoader() {
  const globals = createWindow();
  const doc = globals.document;
  const before = el(doc, 'link', { rel: 'stylesheet', href: 'css/before.css' });
  const script = el(doc, 'script', { src: 'js/boot-styles.js' });
  const after = el(doc, 'link', { rel: 'stylesheet', href: 'css/after.css' });
  doc.head.append(before, script, after);
  doc.currentScript = script;
  loadWindow(['js/boot-styles.js'], globals);
  const links = doc.head.children.filter((n) => n !== before && n !== script && n !== after);
  return { doc, links, order: doc.head.children.map((n) => n.getAttribute('href') || n.getAttribute('src')) };
}

describe('which sheets block the first paint', () => {
  test('each sheet of the head is either a blocking link or a loader link, as its panel asks', () => {
    const head = documentHead();
    const blocking = head.filter((n) => n.link && n.rel === 'stylesheet').map((n) => n.link);
    const { links } = runLoader();
    const loaded = links.map((l) => bare(l.getAttribute('href')));
    const want = (mode) => SHEETS.filter(([, , m]) => m === mode).map(([s]) => s).sort();
    assert.deepEqual([...blocking].sort(), want('blocking'));
    assert.deepEqual([...loaded].sort(), want('loader'));
    assert.deepEqual(head.filter((n) => n.link && n.media).map((n) => n.link), [], 'no head link carries its own media');
  });

  test('every sheet of the web root has its place in the main document, none from another origin', () => {
    const files = fs.readdirSync(path.join(UI_ROOT, 'css')).filter((f) => f.endsWith('.css')).map((f) => `css/${f}`);
    const placed = new Set(SHEETS.map(([s]) => s));
    assert.deepEqual(files.filter((f) => !placed.has(f) && !POPOUT_ONLY.includes(f)), []);
    const { links } = runLoader();
    assert.deepEqual(links.map((l) => l.getAttribute('href')).filter((h) => /^[a-z]+:|^\/\//i.test(h)), []);
  });

  test('the loader stands after the blocking shell sheets and before the chart menu sheet and the theme', () => {
    const head = documentHead();
    const at = (pred) => head.findIndex(pred);
    const loader = at((n) => n.script === 'js/boot-styles.js');
    assert.ok(loader > at((n) => n.link === 'css/zolt-layout.css'));
    assert.ok(loader > at((n) => n.link === 'css/risk.css'));
    assert.ok(loader < at((n) => n.link === 'css/chart-menu.css'));
    assert.ok(at((n) => n.link === 'css/chart-menu.css') < at((n) => n.script === 'js/theme-manager.js'));
  });
});

describe('the loader', () => {
  test('each link is a print sheet until it loads, then all; a failed one stays out; the head keeps its order', () => {
    const { links, order } = runLoader();
    assert.equal(order[0], 'css/before.css');
    assert.equal(order[1], 'js/boot-styles.js');
    assert.equal(order.at(-1), 'css/after.css', 'the loader\'s sheets sit where it stands, before the later links');
    assert.deepEqual(links.map((l) => [l.rel, l.media]), links.map(() => ['stylesheet', 'print']));
    assert.ok(links.every((l) => /\?v=\d+$/.test(l.getAttribute('href'))), 'each carries the version query');
    const [first, second, third] = links;
    first.dispatchEvent(new FakeEvent('load'));
    second.dispatchEvent(new FakeEvent('error'));
    assert.deepEqual([first.media, second.media, third.media], ['all', 'print', 'print']);
    third.dispatchEvent(new FakeEvent('load'));
    assert.equal(third.media, 'all');
  });
});
