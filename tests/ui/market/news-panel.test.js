// The calendar view over a fake command interface: the week of any day (Sunday is the 7th), day
// groups, the filter buttons and the status line, failures that keep the last events, safe links,
// and one refresh timer however often the view is shown or activated. The view runs on the
// #newsArea block of index.html as it ships: the document holds the markup, the script binds it.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { createWindow } = require('../support/dom');
const { documentBlock } = require('../support/html-fragment');
const { createFakeClock } = require('../support/fake-clock');

const at = (d, h = 12, m = 0) => new Date(2026, 11, d, h, m).getTime();   // December 2026, local time
const SUNDAY = at(20, 15, 0);
const FIVE_MIN = 5 * 60 * 1000;
// Values made inside the script's context carry its own prototypes: compare them as plain data.
const same = (actual, want, msg) => assert.deepEqual(JSON.parse(JSON.stringify(actual)), want, msg);

// One event of the command's reply; importance is the service's level (the mapper re-rates it).
const ev = (id, time, title, importance, code = 'XXX', extra = {}) => ({
  id, time, country: code, code, title, importance, source: 'forexfactory', actual: null, forecast: null, previous: null, url: null, ...extra,
});
const WEEK = [
  ev('a', at(14, 9), 'Trade Balance', 1, 'TRY'),                          // 1 star, Monday
  ev('b', at(15, 10), '欧元区CPI年率', 2, 'EUR'),                          // 4 stars, Tuesday
  ev('c', at(16, 21, 30), 'Building Permits', 3, 'CAD'),                  // 3 stars, Wednesday
  ev('d', at(18, 21, 30), '美国非农就业人口', 3, 'USD', { url: 'https://example.test/nfp' }),  // 5, Friday
  ev('e', at(20, 20), 'Leading Index', 2, 'JPY'),                         // 2 stars, Sunday (today)
  ev('f', at(22, 3), 'FOMC Minutes', 1, 'USD'),                           // 5 stars, next Tuesday
];

function panel({ reply = () => ({ events: WEEK }), native = true, extra = {} } = {}) {
  const clock = createFakeClock(SUNDAY);
  const globals = createWindow({ clock });
  const calls = [];
  let answer = reply;
  if (native) {
    globals.__ZOLT_NATIVE__ = {
      invoke: (cmd, args) => { calls.push({ cmd, args }); return Promise.resolve().then(() => answer(args)); },
      event: {},
    };
  }
  Object.assign(globals, extra);
  const doc = globals.document;
  doc.body.appendChild(documentBlock(doc, 'index.html', 'newsArea'));
  // The shipped nodes, to tell a script that binds them from one that builds its own.
  const shipped = ['newsRefreshBtn', 'newsStat', 'newsWeekGrid', 'newsTimelineBody'].map((id) => doc.getElementById(id));
  const win = loadWindow(['js/shell/activity-manager.js', 'js/market/news-importance-mapper.js', 'js/market/news-flags.js'], globals);
  const views = [];
  win.ZOLT.define('rail', [], () => ({ registerView(v) { views.push(v); } }));
  runInto(win, ['js/market/news-panel.js']);
  win.ZOLT.news.setClock(() => clock.now());
  const $ = (sel) => doc.querySelector(sel);
  const cards = () => [...doc.querySelectorAll('#newsWeekGrid .news-card')].map((c) => c.dataset.newsId);
  return { news: win.ZOLT.news, activity: win.ZOLT.activity, views, calls, clock, doc, $, cards, shipped, setReply: (fn) => { answer = fn; } };
}

describe('the week of a day', () => {
  const { news } = panel();
  // [day, its Monday, index of today]
  const cases = [[14, 14, 0], [17, 14, 3], [19, 14, 5], [20, 14, 6], [21, 21, 0]];
  for (const [day, monday, todayAt] of cases) {
    test(`12-${day} lies in the week of 12-${monday}`, () => {
      const days = news.weekDays(at(day, 23, 59));
      same(days.map((d) => d.head), ['周一', '周二', '周三', '周四', '周五', '周六', '周日']);
      assert.equal(days[0].date, '12-' + monday);
      assert.equal(days[0].start, new Date(2026, 11, monday).getTime());
      assert.equal(days[6].end, new Date(2026, 11, monday + 7).getTime());
      same(days.map((d) => d.isToday), Array.from({ length: 7 }, (_, i) => i === todayAt));
    });
  }
  test('the week crosses a month and a year end', () => {
    const days = panel().news.weekDays(new Date(2027, 0, 3, 8).getTime());   // a Sunday
    same(days.map((d) => d.date), ['12-28', '12-29', '12-30', '12-31', '01-01', '01-02', '01-03']);
  });
});

describe('laying out the visible events', () => {
  const { news } = panel();
  const rated = () => WEEK.map((e) => ({ ...e, importance: { a: 1, b: 4, c: 3, d: 5, e: 2, f: 5 }[e.id] }));

  test('the minimum filters, and the list is sorted by time with equal times in order', () => {
    const tie = [ev('y', at(15, 9), 'later listed', 3), ev('x', at(14, 9), 'first', 3), ev('z', at(15, 9), 'tie', 3)];
    same([...news.visibleEvents(tie, 3)].map((e) => e.id), ['x', 'y', 'z']);
    const counts = [5, 4, 3, 2, 1].map((min) => news.visibleEvents(rated(), min).length);
    same(counts, [2, 3, 4, 5, 6]);
  });

  test('events fall into their days and the rest is outside the week', () => {
    const { days, outside } = news.weekLayout(news.visibleEvents(rated(), 1), SUNDAY);
    same(days.map((d) => d.events.map((e) => e.id).join('')), ['a', 'b', 'c', '', 'd', '', 'e']);
    same(outside.map((e) => e.id), ['f']);
  });

  test('the preview week runs from this Monday to next Tuesday, all from the weekly feed', () => {
    const demo = news.demoEvents(SUNDAY);
    assert.equal(demo.length, 23);
    same([demo[0].time >= at(14, 0), demo[0].time < at(15, 0), demo.at(-1).time >= at(22, 0), demo.at(-1).time < at(23, 0)], [true, true, true, true]);
    assert.ok(demo.every((e, i) => e.source === 'forexfactory' && (i === 0 || e.time >= demo[i - 1].time)));
  });

  test('the timeline groups by local day, today marked', () => {
    const groups = news.timelineGroups(news.visibleEvents(rated(), 1), SUNDAY);
    same(groups.map((g) => [g.key, g.weekday, g.isToday, g.events.length]), [
      ['2026-12-14', '周一', false, 1], ['2026-12-15', '周二', false, 1], ['2026-12-16', '周三', false, 1],
      ['2026-12-18', '周五', false, 1], ['2026-12-20', '周日', true, 1], ['2026-12-22', '周二', false, 1],
    ]);
  });
});

describe('the channel without the command interface', () => {
  test('the proxy is asked for every importance, forced from the button, and its failures are named', async () => {
    const asked = [];
    let status = 200;
    const fetch = (url, init) => {
      asked.push([url, init.headers.Accept]);
      return Promise.resolve({ ok: status === 200, status, json: () => Promise.resolve({ events: WEEK }) });
    };
    const p = panel({ native: false, extra: { fetch, ZOLT_NEWS_PROXY: 'http://127.0.0.1:9/news' } });
    await p.news.show();
    assert.match(p.$('#newsStat').textContent, /^共 4 项（重要性 ≥ 高） · 更新于 15:00 · 诊断: 命令接口不可用，当前为代理模式$/);
    status = 503;
    await p.news.refresh(true);
    same(asked, [['http://127.0.0.1:9/news?min_importance=1', 'application/json'], ['http://127.0.0.1:9/news?min_importance=1&force=1', 'application/json']]);
    assert.match(p.$('#newsStat').textContent, / · ⚠ 代理 HTTP 503 · /);
    assert.match(p.$('#newsWeekGrid .news-empty-body').textContent, /代理地址 ZOLT_NEWS_PROXY: http:\/\/127\.0\.0\.1:9\/news/);
  });

  test('with neither channel the failure says so', async () => {
    const p = panel({ native: false });
    await p.news.show();
    const body = p.$('#newsTimelineBody .news-empty-body').textContent;
    assert.match(body, /^错误: 无可用数据通道：命令接口不存在，且未设置代理地址 ZOLT_NEWS_PROXY\n/);
    assert.match(body, /\n__ZOLT_NATIVE__: 不存在\n代理地址 ZOLT_NEWS_PROXY: 未配置\n/);
  });
});

describe('the status line and links', () => {
  const { news } = panel();
  const cases = [
    [{ count: 4, minImportance: 3, lastFetchAt: 0, lastError: '', hasInvoke: true }, '共 4 项（重要性 ≥ 高）'],
    [{ count: 0, minImportance: 0, lastFetchAt: 0, lastError: '', hasInvoke: true }, '共 0 项（重要性 ≥ 0）'],
    [{ count: 2, minImportance: 5, lastFetchAt: at(20, 9, 5), lastError: '', hasInvoke: true }, '共 2 项（重要性 ≥ 重磅） · 更新于 09:05'],
    [{ count: 2, minImportance: 1, lastFetchAt: at(20, 9, 5), lastError: 'boom', hasInvoke: false },
      '共 2 项（重要性 ≥ 低） · 更新于 09:05 · ⚠ boom · 诊断: 命令接口不可用，当前为代理模式'],
  ];
  for (const [input, want] of cases) test(want, () => assert.equal(news.statusText(input), want));

  test('only http and https addresses become links', () => {
    const rows = [
      ['https://example.test/a?b=1', 'https://example.test/a?b=1'], ['http://example.test', 'http://example.test/'],
      ['javascript:window.__pwned=2', null], [' JavaScript:alert(1)', null], ['data:text/html,x', null],
      ['//example.test/x', null], ['/relative', null], ['', null], [null, null], [42, null],
    ];
    same(rows.map(([url]) => news.safeLink(url)), rows.map(([, want]) => want));
  });
});

describe('the markup of index.html', () => {
  test('holds the header, the view tabs, the 重要性 filters, 刷新, the status line and both areas', () => {
    // The document alone, before any script runs.
    const doc = createWindow().document;
    doc.body.appendChild(documentBlock(doc, 'index.html', 'newsArea'));
    const $ = (sel) => doc.querySelector(sel);
    const area = $('#newsArea');
    assert.equal(area.querySelector('.news-heading').textContent, '财经事件');
    assert.equal(area.querySelector('.news-subtitle').textContent, '本周高重要性宏观事件 · 数据来源 华尔街见闻 + ForexFactory（代理 5 分钟缓存）');
    same([...doc.querySelectorAll('#newsArea [data-news-view]')].map((b) => [b.dataset.newsView, b.textContent, b.classList.contains('active')]),
      [['week', '本周日历', true], ['timeline', '时间线', false]]);
    const group = area.querySelector('.news-filters');
    same([group.getAttribute('role'), group.getAttribute('aria-label'), group.querySelector('.news-filter-label').textContent], ['group', '重要性', '重要性']);
    same([...doc.querySelectorAll('#newsArea [data-news-filter]')].map((b) => [b.dataset.newsFilter, b.textContent, b.classList.contains('active')]),
      [['5', '5★', false], ['4', '4★+', false], ['3', '3★+', true], ['2', '2★+', false], ['1', '全部', false]]);
    same([$('#newsRefreshBtn').textContent, $('#newsRefreshBtn').title], ['刷新', '强制刷新']);
    assert.equal($('#newsStat').textContent, '加载中…');
    assert.ok($('#newsWeekArea').contains($('#newsWeekGrid')) && !$('#newsWeekArea').hidden);
    assert.ok($('#newsTimelineArea').contains($('#newsTimelineBody')) && $('#newsTimelineArea').hidden);
  });

  test('init() binds the shipped controls: no node is replaced, and one click acts once however often it runs', async () => {
    const p = panel();
    p.news.init();
    p.news.init();
    await p.news.show();
    same(['newsRefreshBtn', 'newsStat', 'newsWeekGrid', 'newsTimelineBody'].map((id, i) => p.doc.getElementById(id) === p.shipped[i]), [true, true, true, true]);
    assert.equal(p.doc.querySelectorAll('#newsArea .news-head').length, 1);
    p.$('#newsRefreshBtn').click();
    await p.clock.flush();
    same(p.calls.map((c) => c.args.force), [false, true]);
    p.$('[data-news-view="timeline"]').click();
    assert.equal(p.$('#newsTimelineArea').hidden, false);
    assert.equal(p.$('#newsWeekArea').hidden, true);
  });
});

describe('the view over the command interface', () => {
  test('opening fetches every importance unforced; the refresh button forces', async () => {
    const p = panel();
    await p.news.show();
    same(p.calls.map((c) => ({ ...c.args })), [{ minImportance: 1, force: false }]);
    p.$('#newsRefreshBtn').click();
    await p.clock.flush();
    same(p.calls.map((c) => c.args.force), [false, true]);
  });

  test('filter buttons set the minimum and the status counts what shows', async () => {
    const p = panel();
    await p.news.show();
    const stat = () => p.$('#newsStat').textContent;
    assert.match(stat(), /^共 4 项（重要性 ≥ 高） · 更新于 15:00$/);
    same(p.cards(), ['b', 'c', 'd']);                       // FOMC is outside the week
    assert.equal(p.doc.querySelectorAll('.news-outside-row').length, 1);
    const rows = [['1', 6, ['a', 'b', 'c', 'd', 'e']], ['5', 2, ['d']], ['2', 5, ['b', 'c', 'd', 'e']], ['4', 3, ['b', 'd']]];
    for (const [value, count, cards] of rows) {
      p.$(`[data-news-filter="${value}"]`).click();
      assert.ok(stat().startsWith(`共 ${count} 项`), `${value}: ${stat()}`);
      same(p.cards(), cards, value);
      same([...p.doc.querySelectorAll('.news-filter.active')].map((b) => b.dataset.newsFilter), [value]);
    }
  });

  test('the week grid marks today, draws stars and dims what has passed', async () => {
    const p = panel();
    await p.news.show();
    p.$('[data-news-filter="1"]').click();
    const cols = [...p.doc.querySelectorAll('#newsWeekGrid .news-day')];
    assert.equal(cols.length, 7);
    same(cols.map((c) => c.classList.contains('is-today')), [false, false, false, false, false, false, true]);
    assert.equal(cols[3].querySelector('.news-day-none').textContent, '— 无事件 —');
    const nfp = p.$('[data-news-id="d"]');
    assert.equal(nfp.querySelector('.news-stars').textContent, '★★★★★');
    assert.equal(nfp.querySelector('.news-stars').title, '重要性 5/5');
    assert.ok(nfp.classList.contains('is-past'));
    assert.ok(!p.$('[data-news-id="e"]').classList.contains('is-past'));   // Sunday 20:00, after 15:00
    const link = nfp.querySelector('a.news-title');
    same([link.href, link.target, link.rel], ['https://example.test/nfp', '_blank', 'noopener noreferrer']);
  });

  test('the timeline tab swaps the areas', async () => {
    const p = panel();
    await p.news.show();
    p.$('[data-news-view="timeline"]').click();
    same([p.$('#newsWeekArea').hidden, p.$('#newsTimelineArea').hidden], [true, false]);
    const heads = [...p.doc.querySelectorAll('.news-group-weekday')].map((h) => h.textContent);
    same(heads, ['周二', '周三', '周五', '周二']);
    p.$('[data-news-filter="1"]').click();
    assert.ok([...p.doc.querySelectorAll('.news-group-weekday')].map((h) => h.textContent).includes('周日 · 今天'));
  });

  test('a refresh while one runs is dropped', async () => {
    const p = panel();
    let release;
    p.setReply(() => new Promise((resolve) => { release = () => resolve({ events: WEEK }); }));
    const first = p.news.refresh(false);
    await p.clock.flush();
    assert.equal(await p.news.refresh(true), false);
    assert.equal(p.calls.length, 1);
    release();
    assert.equal(await first, true);
    p.setReply(() => ({ events: WEEK }));
    await p.news.refresh(true);
    assert.equal(p.calls.length, 2);
  });

  test('a failure keeps the last events, says why in the status and shows the diagnosis', async () => {
    const p = panel();
    await p.news.show();
    p.setReply(() => { throw new Error('wscn request: timeout'); });
    await p.news.refresh(true);
    assert.equal(p.$('#newsStat').textContent, '共 4 项（重要性 ≥ 高） · 更新于 15:00 · ⚠ 后端调用失败: wscn request: timeout');
    for (const id of ['#newsWeekGrid', '#newsTimelineBody']) {
      assert.equal(p.$(id + ' .news-empty-title').textContent, '数据拉取失败');
      assert.match(p.$(id + ' .news-empty-body').textContent, /^错误: 后端调用失败: wscn request: timeout\n\n—— 诊断信息 ——\n/);
    }
    p.setReply(() => ({ events: WEEK.slice(0, 1) }));
    await p.news.refresh(false);
    assert.match(p.$('#newsStat').textContent, /^共 0 项（重要性 ≥ 高） · 更新于 15:00$/);
    assert.equal(p.$('#newsWeekGrid .news-empty-title').textContent, '当前筛选下无事件');
  });

  test('outside texts go in as text', async () => {
    const bad = '<img src=x onerror="window.__pwned=1">';
    const p = panel({ reply: () => ({ events: [ev('x', at(16, 9), bad, 3, '<b>', { country: '<i>', url: 'javascript:window.__pwned=2', actual: '<s>' })] }) });
    await p.news.show();
    const cardNode = p.$('[data-news-id="x"]');
    assert.equal(cardNode.querySelector('.news-title').textContent, bad);
    assert.equal(cardNode.querySelector('.news-title').tagName, 'SPAN');
    assert.equal(cardNode.querySelector('.news-actual').textContent, '<s>');
    assert.equal(cardNode.querySelectorAll('img').length, 0);
  });
});

describe('the refresh timer', () => {
  test('showing and activating twice run one timer; leaving stops it and coming back starts one', async () => {
    const p = panel();
    assert.equal(p.views.length, 1);
    p.activity.setActive('news');                // the rail activates the view, then opens it
    await p.views[0].open();
    p.activity.setActive('chart');
    p.activity.setActive('news');
    await p.news.show();
    await p.news.show();
    assert.equal(p.calls.length, 3);
    await p.clock.advance(FIVE_MIN);
    assert.equal(p.calls.length, 4, 'one tick in five minutes');
    p.activity.setActive('chart');
    assert.equal(p.news.timerRunning(), false);
    await p.clock.advance(3 * FIVE_MIN);
    assert.equal(p.calls.length, 4, 'no ticks while the view is away');
    p.activity.setActive('news');
    p.activity.setActive('news');
    await p.clock.advance(FIVE_MIN);
    assert.equal(p.calls.length, 5);
    p.news.destroy();
    await p.clock.advance(FIVE_MIN);
    assert.equal(p.calls.length, 5);
  });
});
