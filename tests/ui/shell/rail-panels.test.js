// The rail and the view switch: which view each id opens, which module is told, the chart's and
// the floats' upkeep on a switch, the toggling buttons, the slide-out panel and the collapsed state.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadWindow, UI_ROOT } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');
const { createWindow, el } = require('../support/dom');

// The collapse tab as the main document writes it, so the dictionary pass sees its real marks.
function toggleAttributes() {
  const html = fs.readFileSync(path.join(UI_ROOT, 'index.html'), 'utf8');
  const tag = html.match(/<button\b[^>]*\bid="iconRailToggle"[^>]*>/);
  assert.ok(tag, 'the main document has the collapse tab');
  const attrs = {};
  for (const [, name, value] of tag[0].matchAll(/\s([\w-]+)="([^"]*)"/g)) attrs[name] = value;
  return attrs;
}

const VIEWS = {
  positionsBook: 'positions', aicallArea: 'aicall', historyArea: 'history', carryArea: 'carry',
  sentimentArea: 'sentiment', newsArea: 'news', tutorialArea: 'tutorial', accountArea: 'account', pushArea: 'push',
  rankingArea: 'timezone', riskArea: 'risk', analysisArea: 'analysis', statsArea: 'stats', signalsArea: 'signals',
  eaArea: 'ea',
};

// realI18n: the page's own dictionary and i18n module instead of the look-up stub.
function setup({ storage = {}, realI18n = false } = {}) {
  const clock = createFakeClock();
  const globals = createWindow({ clock, storage });
  const doc = globals.document;
  const views = Object.keys(VIEWS).map((id) => el(doc, 'section', { id, class: 'smart-pop', hidden: true },
    el(doc, 'div', { class: 'smart-sheet' })));
  doc.body.append(
    el(doc, 'button', { id: 'btnNavPositions' }), el(doc, 'button', { id: 'btnNavRisk' }), el(doc, 'button', { id: 'btnNavHistory' }),
    el(doc, 'button', { id: 'btnMarketSentiment' }), el(doc, 'button', { id: 'btnSignalScan', class: 'is-on active' }),
    el(doc, 'div', { id: 'mainPanel' },
      el(doc, 'div', { id: 'chartArea' }), ...views,
      el(doc, 'section', { id: 'strengthPop', class: 'smart-pop' }), el(doc, 'section', { id: 'agentPop', class: 'smart-pop' })),
    el(doc, 'aside', { id: 'rightRailWrap' },
      el(doc, 'button', realI18n ? toggleAttributes() : { id: 'iconRailToggle' }),
      el(doc, 'div', { id: 'rightPanel' }, el(doc, 'span', { id: 'rightPanelTitle' }), el(doc, 'button', { id: 'rightPanelClose' }),
        el(doc, 'div', { id: 'rail-tools', class: 'rail-pane' }), el(doc, 'div', { id: 'rail-notes', class: 'rail-pane' })),
      el(doc, 'nav', { id: 'iconRail' },
        ...['chart', 'timezone', 'stats', 'radar', 'tools'].map((r) => el(doc, 'button', { 'data-rail': r })))),
  );
  doc.getElementById('rankingArea').firstElementChild.append(el(doc, 'div', { id: 'timezoneGrid' }));
  const calls = [];
  const note = (name) => (...args) => { calls.push(args.length ? `${name}(${args.map((a) => JSON.stringify(a)).join(',')})` : name); };
  const active = [];
  globals.ZOLT = {
    activity: {
      getActive: () => active[active.length - 1] || 'chart',
      setActive: (v) => { active.push(v); calls.push(`setActive(${v})`); },
      setActiveDebounced: (v, ms) => { active.push(v); calls.push(`setActiveDebounced(${v},${ms})`); },
    },
    // The page's members the switch keeps up: the chart, its floats and the toolbox drawer.
    chart: { resize: note('chart.resize') },
    overlays: { restorePositions: note('overlays.restorePositions'), setSuppressClamp: note('overlays.setSuppressClamp') },
    positions: { syncDrawerDom: note('positions.syncDrawerDom') },
  };
  if (!realI18n) {
    globals.ZOLT.i18n = { t: (k, f) => ({ 'rail.title.tools': '工具', 'rail.collapse': '收起侧栏', 'rail.expand': '展开侧栏' }[k] || f || k), applyDom: () => {} };
  }
  const win = loadWindow([...(realI18n ? ['js/shell/i18n-dict.js', 'js/shell/i18n.js'] : []), 'js/shell/rail-panels.js'], globals);
  const rail = win.ZOLT.rail;
  // The modules of the views, as each registers its own (view id, what its open() does).
  for (const [id, told] of [
    ['stats', 'stats.openSoft'], ['aicall', 'aicall.render'], ['timezone', 'timezone.render'], ['risk', 'risk.render'],
    ['positions', 'positionsBook.render'], ['sentiment', 'sentiment.refresh'], ['analysis', 'analysis.render'],
    ['carry', 'carry.render'], ['history', 'history.openSoft'], ['news', 'news.show'], ['tutorial', 'tutorial.show'],
    ['account', 'accountPage.show'], ['push', 'pushNotify.show'],
  ]) rail.registerView({ id, open: note(told) });
  // Whoever follows the surface under the views hears the switch.
  const switches = [];
  win.addEventListener('zolt:main-view', (e) => switches.push([e.detail.previous, e.detail.view]));
  calls.length = 0;
  const shown = () => [...Object.keys(VIEWS), 'strengthPop', 'agentPop'].filter((id) => !doc.getElementById(id).hidden);
  return { win, doc, clock, calls, note, shown, switches, rail, byId: (id) => doc.getElementById(id) };
}

describe('rail.show opens each view and tells its module', () => {
  const cases = [
    // rail id, element shown, module call(s) besides the drawer and floats
    ['stats', 'statsArea', ['stats.openSoft']], ['aicall', 'aicallArea', ['aicall.render']],
    ['timezone', 'rankingArea', ['timezone.render']], ['risk', 'riskArea', ['risk.render']],
    ['positions', 'positionsBook', ['positionsBook.render']], ['sentiment', 'sentimentArea', ['sentiment.refresh']],
    ['analysis', 'analysisArea', ['analysis.render']], ['carry', 'carryArea', ['carry.render']],
    ['history', 'historyArea', ['history.openSoft']], ['news', 'newsArea', ['news.show']],
    ['tutorial', 'tutorialArea', ['tutorial.show']], ['account', 'accountArea', ['accountPage.show']],
    ['push', 'pushArea', ['pushNotify.show']], ['radar', 'signalsArea', []], ['ea', 'eaArea', []],
  ];
  for (const [railId, elementId, moduleCalls] of cases) {
    test(`${railId} -> #${elementId}`, () => {
      const { rail, calls, shown } = setup();
      rail.show(railId);
      assert.deepEqual(shown(), [elementId]);
      const told = calls.filter((c) => !/^(set|positions\.|overlays\.|chart\.)/.test(c));
      assert.deepEqual(told, moduleCalls);
      assert.equal(rail.active(), railId);
    });
  }

  test('every switch is announced with the view it left', () => {
    const { rail, switches } = setup();
    rail.show('stats');
    rail.show('radar');
    rail.show('radar');
    assert.deepEqual(switches, [['chart', 'stats'], ['stats', 'signals'], ['signals', 'chart']]);
  });
});

describe('view registration', () => {
  test('a view shows bare until its module registers; then its open and close are called; unregistering goes back', () => {
    const { rail, calls, note, shown } = setup();
    rail.show('radar');                                    // signals: no module yet
    assert.deepEqual(shown(), ['signalsArea']);
    rail.show('chart');
    const off = rail.registerView({ id: 'signals', open: note('signals.open'), close: note('signals.close') });
    calls.length = 0;
    rail.show('radar');
    rail.show('news');
    assert.deepEqual(calls.filter((c) => c.startsWith('signals.') || c === 'news.show'), ['signals.open', 'signals.close', 'news.show']);
    off();
    calls.length = 0;
    rail.show('radar');
    assert.deepEqual(shown(), ['signalsArea']);
    assert.deepEqual(calls.filter((c) => c.startsWith('signals.')), []);
  });

  test('a module may bring a view of its own: its element and nav button, opened from the rail', () => {
    const { rail, doc, byId, shown, calls, note } = setup();
    const own = el(doc, 'section', { id: 'ownArea', class: 'smart-pop', hidden: true }, el(doc, 'div', { class: 'smart-sheet' }));
    byId('mainPanel').append(own);
    rail.registerView({ id: 'own', element: own, navButton: 'btnNavRisk', open: note('own.open') });
    rail.show('own');
    assert.equal(own.hidden, false);
    assert.deepEqual(shown(), []);                         // every other view stays hidden
    assert.equal(byId('rightRailWrap').classList.contains('panel-open'), false);
    assert.equal(byId('btnNavRisk').classList.contains('is-on'), true);
    assert.ok(calls.includes('own.open'));
    assert.throws(() => rail.registerView({ open() {} }), /view id/);
  });

  test('a throwing open is reported and the switch still completes', () => {
    const { rail, win, switches } = setup();
    rail.registerView({ id: 'news', open: () => { throw new Error('boom'); } });
    rail.show('news');
    assert.equal(rail.active(), 'news');
    assert.deepEqual(switches.at(-1), ['chart', 'news']);
    assert.ok(win.console.lines.some((l) => l.level === 'warn' && l.text.startsWith('[rail] view news open failed')));
  });
});

describe('expert-advisor view', () => {
  test('lists the registered plug-ins as text with their status; a click opens one; tabs go to the module', async () => {
    const { rail, doc, byId, calls, note, clock } = setup();
    const area = byId('eaArea');
    area.firstElementChild.append(
      el(doc, 'button', { class: 'ea-rail-tab', 'data-ea-tab': 'strategy' }), el(doc, 'button', { class: 'ea-rail-tab', 'data-ea-tab': 'log' }),
      el(doc, 'div', { 'data-ea-pane': 'strategy' }, el(doc, 'div', { id: 'eaRailList' })), el(doc, 'div', { 'data-ea-pane': 'log' }));
    rail.registerView({
      id: 'ea',
      plugins: () => Promise.resolve([
        { id: 'grid', name: '<img src=x onerror=alert(1)>', version: '1.2', status: 'running' },
        { id: 'brk', name: 'Breakout', symbol: 'XAUUSD', status: 'error' },
      ]),
      openPlugin: note('ea.openPlugin'),
      renderTab: note('ea.renderTab'),
    });
    rail.show('ea');
    await clock.flush();
    const items = byId('eaRailList').children;
    assert.deepEqual([...items].map((i) => [...i.children].map((c) => c.textContent)), [
      ['IM', '<img src=x onerror=alert(1)>', 'v1.2', 'running'], ['BR', 'Breakout', 'XAUUSD', 'error']]);
    assert.equal(items[0].children[1].children.length, 0, 'a name is text, never markup');
    items[1].click();
    area.querySelector('[data-ea-tab="log"]').click();
    assert.deepEqual(calls.filter((c) => c.startsWith('ea.')), ['ea.openPlugin("brk")', 'ea.renderTab("log")']);
    assert.deepEqual([...area.querySelectorAll('[data-ea-pane]')].map((p) => p.hidden), [true, false]);
  });
});

describe('view switching', () => {
  test('chart <-> clocks is debounced; anything else switches at once', () => {
    const { rail, calls } = setup();
    rail.show('timezone');
    rail.show('history');
    rail.show('chart');
    assert.deepEqual(calls.filter((c) => c.startsWith('setActive')), [
      'setActiveDebounced(timezone,120)', 'setActive(history)', 'setActive(chart)',
    ]);
  });

  test('the active rail again returns to the chart', () => {
    const { rail, shown, byId } = setup();
    rail.show('stats');
    rail.show('stats');
    assert.equal(rail.active(), 'chart');
    assert.deepEqual(shown(), []);
    assert.equal(byId('iconRail').querySelector('[data-rail="chart"]').classList.contains('active'), true);
  });

  test('a switch clears the pop-up buttons; sentiment marks its own', () => {
    const { rail, byId } = setup();
    rail.show('sentiment');
    assert.equal(byId('btnSignalScan').classList.contains('is-on'), false);
    assert.equal(byId('btnMarketSentiment').classList.contains('is-on'), true);
    rail.show('chart');
    assert.equal(byId('btnMarketSentiment').classList.contains('is-on'), false);
  });

  test('the navigation buttons show which of their views is open', () => {
    const { rail, byId } = setup();
    const marks = () => ['btnNavPositions', 'btnNavRisk', 'btnNavHistory'].map((id) => byId(id).classList.contains('is-on'));
    rail.show('risk');
    assert.deepEqual(marks(), [false, true, false]);
    rail.show('history');
    assert.deepEqual(marks(), [false, false, true]);
    rail.show('chart');
    assert.deepEqual(marks(), [false, false, false]);
  });

  test('a full-screen view gets its close button once, and it returns to the chart', () => {
    const { rail, byId } = setup();
    rail.show('news');
    rail.show('chart');
    rail.show('news');
    const sheet = byId('newsArea').firstElementChild;
    const closers = [...sheet.children].filter((c) => c.classList.contains('smart-sheet-close'));
    assert.equal(closers.length, 1);
    assert.equal(closers[0].title, '关闭');
    closers[0].click();
    assert.equal(rail.active(), 'chart');
    assert.equal(byId('newsArea').hidden, true);
  });
});

describe('slide-out panel', () => {
  test('another id opens its pane over the chart with its dictionary title; the close button returns', () => {
    const { rail, byId, shown } = setup();
    rail.show('stats');
    rail.show('tools');
    assert.deepEqual(shown(), []);
    assert.ok(byId('rightRailWrap').classList.contains('panel-open'));
    assert.equal(byId('rightPanelTitle').textContent, '工具');
    assert.deepEqual([byId('rail-tools').hidden, byId('rail-notes').hidden], [false, true]);
    byId('rightPanelClose').click();
    assert.equal(byId('rightRailWrap').classList.contains('panel-open'), false);
    assert.equal(rail.active(), 'chart');
  });

  test('a view id closes the panel', () => {
    const { rail, byId } = setup();
    rail.show('notes');
    rail.show('stats');
    assert.equal(byId('rightRailWrap').classList.contains('panel-open'), false);
  });
});

describe('collapse', () => {
  test('collapsing stores "1", closes the panel and relabels the toggle; the state is applied at start', async () => {
    const { rail, win, byId, clock } = setup();
    rail.show('tools');
    rail.setCollapsed(true);
    assert.equal(rail.isCollapsed(), true);
    assert.equal(byId('rightRailWrap').classList.contains('panel-open'), false);
    assert.equal(win.localStorage.getItem('zolt_icon_rail_collapsed'), '1');
    assert.equal(byId('iconRailToggle').title, '展开侧栏');
    await clock.advance(300);
    const again = setup({ storage: { zolt_icon_rail_collapsed: '1' } });
    assert.equal(again.rail.isCollapsed(), true);
    assert.equal(again.byId('iconRailToggle').title, '展开侧栏');
    again.byId('iconRailToggle').click();
    assert.equal(again.rail.isCollapsed(), false);
    assert.equal(again.win.localStorage.getItem('zolt_icon_rail_collapsed'), '0');
  });
});

describe('the chart and its floats on a switch', () => {
  const upkeep = (calls) => calls.filter((c) => /^(chart|overlays|positions)\./.test(c));

  test('the page\'s first view, the chart: no resize and no floats restored (nothing moved them yet)', async () => {
    const { calls, clock } = setup();
    await clock.advance(400);
    assert.deepEqual(upkeep(calls), []);
  });

  test('to the chart: one resize at once, then restore and lift on the next frame, at 120 ms and at 350 ms', async () => {
    const { rail, calls, clock } = setup();
    await clock.advance(400);                              // the start-up switch to the chart settles
    rail.show('stats');
    calls.length = 0;
    rail.show('chart');
    assert.deepEqual(upkeep(calls), ['chart.resize']);
    const round = ['overlays.restorePositions', 'overlays.setSuppressClamp(false)'];
    // [time since the switch, what has run by then]
    let elapsed = 0;
    for (const [at, rounds] of [[15, 0], [16, 1], [119, 1], [120, 2], [349, 2], [350, 3], [2000, 3]]) {
      await clock.advance(at - elapsed);
      elapsed = at;
      assert.deepEqual(upkeep(calls).slice(1), Array.from({ length: rounds }, () => round).flat(), `at ${at} ms`);
    }
    assert.deepEqual(upkeep(calls).filter((c) => c === 'chart.resize'), ['chart.resize'], 'the chart resizes once');
  });

  test('to a full-screen view: the drawer re-syncs and the floats\' clamp is lifted; no chart resize', async () => {
    const { rail, calls, clock } = setup();
    await clock.advance(400);
    calls.length = 0;
    rail.show('history');
    assert.deepEqual(upkeep(calls), ['positions.syncDrawerDom', 'overlays.setSuppressClamp(false)']);
    await clock.advance(400);
    assert.deepEqual(upkeep(calls), ['positions.syncDrawerDom', 'overlays.setSuppressClamp(false)']);
  });

  test('collapsing the rail resizes the chart on the next frame and after 240 ms', async () => {
    const { rail, calls, clock } = setup();
    await clock.advance(400);
    calls.length = 0;
    rail.setCollapsed(true);
    assert.deepEqual(upkeep(calls), []);
    await clock.advance(16);
    assert.deepEqual(upkeep(calls), ['chart.resize']);
    await clock.advance(240);
    assert.deepEqual(upkeep(calls), ['chart.resize', 'chart.resize']);
  });
});

describe('the collapse tab through the real dictionary', () => {
  test('after any change of language it names the action it performs', () => {
    const { rail, win, byId } = setup({ realI18n: true });
    const tab = () => [byId('iconRailToggle').title, byId('iconRailToggle').getAttribute('aria-label')];
    const { i18n } = win.ZOLT;
    // [a click on the tab or a language, collapsed after it, the tab's title and label]
    const steps = [
      ['click', true, '展开侧栏'], ['en', true, 'Expand sidebar'], ['zh-CN', true, '展开侧栏'], ['ja', true, 'サイドバーを開く'],
      ['click', false, 'サイドバーを閉じる'], ['en', false, 'Collapse sidebar'], ['click', true, 'Expand sidebar'],
      ['zh-CN', true, '展开侧栏'],
    ];
    for (const [step, collapsed, label] of steps) {
      if (step === 'click') byId('iconRailToggle').click();
      else i18n.setLocale(step);
      assert.equal(rail.isCollapsed(), collapsed, `collapsed after ${step}`);
      assert.deepEqual(tab(), [label, label], `the tab after ${step}`);
    }
  });
});
