// The main document's style sheets: the shell's and the panels drawn at once block the first paint;
// the icon font and the sheets of the chart and its panels come through the head's loader, each a
// print sheet until it has loaded; a sheet that fails is left out without harm.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadWindow, UI_ROOT } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');

// [sheet, what it styles, how it loads]
const SHEETS = [
  // blocking: the shell, the panels of the first paint and the chart's menus
  ['css/shell/zolt-layout.css', 'shell layers, sizes, colours, navigation bar, rail', 'blocking'],
  ['css/shell/smart-sheet.css', 'full-screen view sheets', 'blocking'],
  ['css/accounts/login-dialog.css', 'login dialog the boot script may open at once', 'blocking'],
  ['css/trading/positions.css', 'toolbox drawer under the chart', 'blocking'],
  ['css/market/market-marquee.css', 'market marquee', 'blocking'],
  ['css/trading/positions-book.css', 'positions book', 'blocking'],
  ['css/assist/signals.css', 'community signals (and AI signal cards)', 'blocking'],
  ['css/market/strength.css', 'currency strength', 'blocking'],
  ['css/shell/about-panel.css', 'about panel', 'blocking'],
  ['css/market/news.css', 'news and calendar', 'blocking'],
  ['css/market/tutorial.css', 'indicator tutorial', 'blocking'],
  ['css/accounts/account-page.css', 'account page', 'blocking'],
  ['css/assist/push.css', 'push centre', 'blocking'],
  ['css/risk/risk.css', 'risk centre', 'blocking'],
  ['css/shell/settings.css', 'settings dialog', 'blocking'],
  ['css/shell/app-update.css', 'update card', 'blocking'],
  ['css/chart/chart-menu.css', 'chart context menu', 'blocking'],
  // through the loader
  ['vendor/fontawesome/css/all.min.css', 'icon font', 'loader'],
  ['css/chart/chart-windows.css', 'chart', 'loader'], ['css/chart/chart-cell.css', 'chart', 'loader'],
  ['css/chart/chart-toolbar.css', 'chart', 'loader'], ['css/chart/chart-readouts.css', 'chart', 'loader'],
  ['css/indicators/classic-render.css', 'chart layer', 'loader'], ['css/indicators/structure-layer.css', 'chart layer', 'loader'],
  ['css/chart/chart-layers.css', 'chart layer', 'loader'], ['css/chart/chart-drawing-tools.css', 'chart layer', 'loader'],
  ['css/chart/fibo-tools.css', 'chart layer', 'loader'], ['css/trading/position-lines.css', 'chart layer', 'loader'],
  ['css/indicators/ind-list.css', 'chart indicators', 'loader'], ['css/indicators/classic-indicators.css', 'chart indicators', 'loader'],
  ['css/assist/chart-ai.css', 'chart AI', 'loader'], ['css/chart/chart-floats.css', 'chart overlays and floats', 'loader'],
  ['css/trading/trade-assist.css', 'trade assistant', 'loader'], ['css/trading/trading-desk.css', 'order ticket and history', 'loader'],
  ['css/trading/exit-mech.css', 'exit engine', 'loader'], ['css/stats/stats.css', 'statistics', 'loader'],
  ['css/market/timezone.css', 'world clocks', 'loader'], ['css/market/sentiment.css', 'sentiment', 'loader'],
  ['css/market/analysis.css', 'analysis', 'loader'], ['css/market/carry.css', 'carry', 'loader'],
  ['css/ea/ea-panel.css', 'expert-advisor panel and chart widgets', 'loader'], ['css/ea/ea-views.css', 'expert-advisor views', 'loader'],
];
const POPOUT_ONLY = ['css/chart/chart-popout.css'];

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
  // The window counts a sheet it does not fetch as loaded the moment it is placed; here such a sheet
  // fails instead (which the loader ignores), so a link sees a load only when the test sends one.
  globals.happyDOM.settings.handleDisabledFileLoadingAsSuccess = false;
  const doc = globals.document;
  const before = el(doc, 'link', { rel: 'stylesheet', href: 'css/before.css' });
  const script = el(doc, 'script', { src: 'js/shell/boot-styles.js' });
  const after = el(doc, 'link', { rel: 'stylesheet', href: 'css/after.css' });
  doc.head.append(before, script, after);
  // The script being run, as the browser reports it to a classic script while it runs.
  Object.defineProperty(doc, 'currentScript', { value: script, configurable: true });
  loadWindow(['js/shell/boot-styles.js'], globals);
  const links = [...doc.head.children].filter((n) => n !== before && n !== script && n !== after);
  return { win: globals, doc, links, order: [...doc.head.children].map((n) => n.getAttribute('href') || n.getAttribute('src')) };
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
    // Themes are switched in by the theme manager, not placed in the document.
    const files = fs.readdirSync(path.join(UI_ROOT, 'css'), { recursive: true })
      .filter((f) => f.endsWith('.css') && !f.includes('themes/')).map((f) => `css/${f}`);
    const placed = new Set(SHEETS.map(([s]) => s));
    assert.deepEqual(files.filter((f) => !placed.has(f) && !POPOUT_ONLY.includes(f)), []);
    const { links } = runLoader();
    assert.deepEqual(links.map((l) => l.getAttribute('href')).filter((h) => /^[a-z]+:|^\/\//i.test(h)), []);
  });

  test('the loader stands after the blocking shell sheets and before the chart menu sheet and the theme', () => {
    const head = documentHead();
    const at = (pred) => head.findIndex(pred);
    const loader = at((n) => n.script === 'js/shell/boot-styles.js');
    assert.ok(loader > at((n) => n.link === 'css/shell/zolt-layout.css'));
    assert.ok(loader > at((n) => n.link === 'css/risk/risk.css'));
    assert.ok(loader < at((n) => n.link === 'css/chart/chart-menu.css'));
    assert.ok(at((n) => n.link === 'css/chart/chart-menu.css') < at((n) => n.script === 'js/shell/theme-manager.js'));
  });
});

describe('the loader', () => {
  test('each link is a print sheet until it loads, then all; a failed one stays out; the head keeps its order', () => {
    const { win, links, order } = runLoader();
    assert.equal(order[0], 'css/before.css');
    assert.equal(order[1], 'js/shell/boot-styles.js');
    assert.equal(order.at(-1), 'css/after.css', 'the loader\'s sheets sit where it stands, before the later links');
    assert.deepEqual(links.map((l) => [l.rel, l.media]), links.map(() => ['stylesheet', 'print']));
    assert.ok(links.every((l) => /\?v=\d+$/.test(l.getAttribute('href'))), 'each carries the version query');
    const [first, second, third] = links;
    first.dispatchEvent(new win.Event('load'));
    second.dispatchEvent(new win.Event('error'));
    assert.deepEqual([first.media, second.media, third.media], ['all', 'print', 'print']);
    third.dispatchEvent(new win.Event('load'));
    assert.equal(third.media, 'all');
  });
});
