// Views, rail and shell utilities in Chromium: the active-view manager, the rail and its panel, the
// full-screen views, the collapsed rail across a reload, Escape's unlock and drag coordinates.
'use strict';
const { test, before, after, describe } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage } = require('./harness');

let host, browser, page;

async function ready() {
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
}

before(async () => {
  host = await startTestHost();
  ({ browser, page } = await openPage(host, '/index.html'));
  await ready();
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const visibleViews = () => page.evaluate(() =>
  [...document.querySelectorAll('#mainPanel > .smart-pop')].filter((v) => !v.hidden).map((v) => v.id));

describe('active-view manager', () => {
  test('registering while active fires no onActivate; leaving fires onDeactivate once', async () => {
    const calls = await page.evaluate(async () => {
      const calls = [];
      window.ZOLT.rail.show('chart');
      await new Promise((r) => setTimeout(r, 200));
      window.ZOLT.activity.register('probeChart', {
        views: ['chart'], onActivate: () => calls.push('on'), onDeactivate: () => calls.push('off'),
      });
      calls.push('registered');
      window.ZOLT.activity.setActive('stats');
      window.ZOLT.activity.setActive('history');
      return calls;
    });
    assert.deepEqual(calls, ['registered', 'off']);
  });

  test('a debounced switch overtaken by a direct one leaves the direct one', async () => {
    const active = await page.evaluate(async () => {
      window.ZOLT.activity.setActive('chart');
      window.ZOLT.activity.setActiveDebounced('timezone', 120);
      window.ZOLT.activity.setActive('history');
      await new Promise((r) => setTimeout(r, 400));
      return window.ZOLT.activity.getActive();
    });
    assert.equal(active, 'history');
  });

  test('a throwing callback does not stop the others', async () => {
    const result = await page.evaluate(() => {
      const calls = [];
      window.ZOLT.activity.setActive('chart');
      window.ZOLT.activity.register('probeThrows', { views: ['chart'], onDeactivate: () => { throw new Error('boom'); } });
      window.ZOLT.activity.register('probeAfter', { views: ['chart'], onDeactivate: () => calls.push('after') });
      window.ZOLT.activity.register('probeNews', { views: ['news'], onActivate: () => calls.push('news') });
      window.ZOLT.activity.setActive('news');
      return { calls, active: window.ZOLT.activity.getActive() };
    });
    assert.deepEqual(result, { calls: ['after', 'news'], active: 'news' });
  });
});

describe('rail and views', () => {
  test('a rail button clicked twice returns to the chart', async () => {
    await page.evaluate(() => window.ZOLT.rail.show('chart'));
    await page.click('#iconRail [data-rail="stats"]');
    assert.deepEqual(await visibleViews(), ['statsArea']);
    const first = await page.evaluate(() => ({
      rail: window.ZOLT.rail.active(), view: window.ZOLT.activity.getActive(),
      on: document.querySelector('#iconRail [data-rail="stats"]').classList.contains('active'),
    }));
    assert.deepEqual(first, { rail: 'stats', view: 'stats', on: true });
    await page.click('#iconRail [data-rail="stats"]');
    assert.deepEqual(await visibleViews(), []);
    const second = await page.evaluate(() => ({
      rail: window.ZOLT.rail.active(), view: window.ZOLT.activity.getActive(),
      chartOn: document.querySelector('#iconRail [data-rail="chart"]').classList.contains('active'),
    }));
    assert.deepEqual(second, { rail: 'chart', view: 'chart', chartOn: true });
  });

  test('the page\'s chart, floats and drawer are kept up on each switch', async () => {
    await page.evaluate(() => window.ZOLT.rail.show('chart'));
    await page.waitForTimeout(400);                        // that switch's own settling is over
    // Count the calls the switch makes into the page's own modules, passing each one on.
    await page.evaluate(() => {
      const calls = window.__switchCalls = [];
      const reals = window.__switchReals = {};
      const spy = (name, member, fns) => {
        const real = reals[member] = window.ZOLT[member];
        const copy = { ...real };
        for (const fn of fns) copy[fn] = (...args) => { calls.push(`${name}.${fn}(${args.join(',')})`); return real[fn](...args); };
        window.ZOLT[member] = copy;
      };
      spy('chart', 'chart', ['resize']);
      spy('overlays', 'overlays', ['restorePositions', 'setSuppressClamp']);
      spy('positions', 'positions', ['syncDrawerDom']);
    });
    const calls = () => page.evaluate(() => window.__switchCalls.slice());
    await page.click('#iconRail [data-rail="stats"]');
    assert.deepEqual(await calls(), ['positions.syncDrawerDom()', 'overlays.setSuppressClamp(false)']);
    await page.evaluate(() => { window.__switchCalls.length = 0; });
    await page.click('#iconRail [data-rail="chart"]');
    const round = ['overlays.restorePositions()', 'overlays.setSuppressClamp(false)'];
    await page.waitForFunction((n) => window.__switchCalls.length >= n, 1 + 3 * round.length);
    await page.waitForTimeout(400);                        // nothing more comes after the last settle
    assert.deepEqual(await calls(), ['chart.resize()', ...round, ...round, ...round]);
    await page.evaluate(() => Object.assign(window.ZOLT, window.__switchReals));
  });

  test('a full-screen view gets one close button that returns to the chart', async () => {
    await page.click('#iconRail [data-rail="news"]');
    await page.evaluate(() => window.ZOLT.rail.show('chart'));
    await page.click('#iconRail [data-rail="news"]');
    const closers = await page.evaluate(() => [...document.querySelectorAll('#newsArea .smart-sheet-close')]
      .map((b) => [b.title, b.getAttribute('aria-label')]));
    assert.deepEqual(closers, [['关闭', '关闭']]);
    await page.click('#newsArea .smart-sheet-close');
    assert.deepEqual(await visibleViews(), []);
    assert.equal(await page.evaluate(() => window.ZOLT.rail.active()), 'chart');
  });

  test('the navigation views mark their buttons and the radar opens the signals view', async () => {
    const marks = await page.evaluate(() => {
      window.ZOLT.rail.show('positions');
      const pos = ['btnNavPositions', 'btnNavRisk', 'btnNavHistory'].map((id) => document.getElementById(id).classList.contains('is-on'));
      window.ZOLT.rail.show('radar');
      const radar = window.ZOLT.activity.getActive();
      window.ZOLT.rail.show('chart');
      return { pos, radar };
    });
    assert.deepEqual(marks, { pos: [true, false, false], radar: 'signals' });
  });

  test('a pane id opens the slide-out panel over the chart, titled from the dictionary', async () => {
    const panel = await page.evaluate(() => {
      const pane = document.createElement('div');
      pane.id = 'rail-timezonePane';
      pane.className = 'rail-pane';
      document.getElementById('rightPanelBody').appendChild(pane);
      window.ZOLT.rail.show('timezonePane');
      const wrap = document.getElementById('rightRailWrap');
      return {
        open: wrap.classList.contains('panel-open'),
        width: Math.round(document.getElementById('rightPanel').getBoundingClientRect().width),
        title: document.getElementById('rightPanelTitle').textContent,
        pane: !pane.hidden, view: window.ZOLT.activity.getActive(),
      };
    });
    assert.equal(panel.open, true);
    assert.equal(panel.title, 'timezonePane');   // no dictionary key for this pane: its id
    assert.equal(panel.pane, true);
    assert.equal(panel.view, 'chart');
    await page.waitForFunction(() => Math.round(document.getElementById('rightPanel').getBoundingClientRect().width) === 340);
    await page.click('#rightPanelClose');
    assert.equal(await page.evaluate(() => document.getElementById('rightRailWrap').classList.contains('panel-open')), false);
  });

  test('the expert-advisor view lists the plug-ins with their status', async () => {
    const rows = await page.evaluate(async () => {
      // The expert-advisor panel registers its view with the rail; a stand-in does the same here.
      window.__eaOff = window.ZOLT.rail.registerView({
        id: 'ea',
        plugins: () => [
          { id: 'grid', name: 'Grid Trader', version: '1.2', status: 'running' },
          { id: 'brk', name: 'Breakout', symbol: 'XAUUSD', status: 'error' },
          { id: 'idle', name: '趋势', version: '0.1', status: 'stopped' },
        ],
        openPlugin: (id) => { window.__opened = id; },
      });
      window.ZOLT.rail.show('ea');
      await new Promise((r) => setTimeout(r, 50));
      return [...document.querySelectorAll('#eaRailList .ea-rail-item')].map((i) =>
        [...i.children].map((c) => c.textContent));
    });
    assert.deepEqual(rows, [
      ['GR', 'Grid Trader', 'v1.2', '运行中'],
      ['BR', 'Breakout', 'XAUUSD', '错误'],
      ['趋势', '趋势', 'v0.1', '已停止'],
    ]);
    await page.click('#eaRailList .ea-rail-item >> nth=1');
    assert.equal(await page.evaluate(() => window.__opened), 'brk');
    await page.click('#eaArea [data-ea-tab="log"]');
    const panes = await page.evaluate(() => [...document.querySelectorAll('#eaArea [data-ea-pane]')].map((p) => [p.dataset.eaPane, p.hidden]));
    assert.deepEqual(panes, [['strategy', true], ['process', true], ['log', false]]);
    await page.evaluate(() => { window.ZOLT.rail.show('chart'); window.__eaOff(); });
  });
});

describe('Escape', () => {
  test('hides every overlay of the unlock list, even ones in use, and emits one zolt:ui-unlocked', async () => {
    const result = await page.evaluate(async () => {
      const ids = ['loginModal', 'aboutModal', 'symbolSearchModal', 'loginSuccessModal', 'eaPanelModal', 'tradePanelModal',
        'settingsModal', 'annotateTextModal', 'posPerfModal', 'indParamsOverlay', 'eaArcticOverlay',
        'eaParamsFloatOverlay', 'seamlessLoginBusy'];
      // The indicator parameter dialog is created by its module; stand one in, plus a stray classed overlay.
      for (const [id, cls] of [['indParamsOverlay', 'ind-params-overlay'], ['strayOverlay', 'modal-overlay']]) {
        const o = document.createElement('div');
        o.id = id;
        o.className = cls;
        document.body.appendChild(o);
      }
      for (const id of [...ids, 'strayOverlay']) window.ZOLT.modal.show(document.getElementById(id), { display: 'flex', ariaBusy: true });
      const before = [...ids, 'strayOverlay'].filter((id) => window.ZOLT.modal.isVisible(document.getElementById(id)));
      window.__unlocks = [];
      window.addEventListener('zolt:ui-unlocked', (e) => window.__unlocks.push(e.detail.reason));
      return { before: before.length, ids: [...ids, 'strayOverlay'] };
    });
    assert.equal(result.before, 14);
    await page.keyboard.press('Escape');
    const after = await page.evaluate((ids) => ({
      visible: ids.filter((id) => window.ZOLT.modal.isVisible(document.getElementById(id))),
      covering: ids.filter((id) => getComputedStyle(document.getElementById(id)).display !== 'none'),
      events: window.__unlocks,
    }), result.ids);
    assert.deepEqual(after, { visible: [], covering: [], events: ['escape'] });
  });
});

describe('drag coordinates', () => {
  test('a float inside a zoomed parent keeps its visual position when its centring transform is removed', async () => {
    const r = await page.evaluate(() => {
      const parent = document.createElement('div');
      parent.style.cssText = 'position:fixed;left:100px;top:80px;width:600px;height:400px;zoom:1.5;';
      const float = document.createElement('div');
      float.style.cssText = 'position:absolute;left:50%;top:50%;width:120px;height:60px;transform:translate(-50%,-50%);zoom:1.2';
      parent.appendChild(float);
      document.body.appendChild(parent);
      const before = float.getBoundingClientRect();
      const pos = window.ZOLT.drag.pinAtVisualPos(float);
      const after = float.getBoundingClientRect();
      const clamped = window.ZOLT.drag.clampStylePos(float, 10000, -50, 4);
      parent.remove();
      return {
        moved: [after.left - before.left, after.top - before.top].map((v) => Math.round(v * 10) / 10),
        style: [float.style.right, float.style.bottom, float.style.transform],
        zoom: Math.round(pos.zoom * 100) / 100, clamped,
      };
    });
    assert.deepEqual(r.moved, [0, 0]);
    assert.deepEqual(r.style, ['auto', 'auto', 'none']);
    assert.equal(r.zoom, 1.8);
    assert.equal(r.clamped.top, 4);
    assert.ok(r.clamped.left > 4 && r.clamped.left < 10000);
  });

  test('readZoom is 1 without zoom and the page root parents a fixed float', async () => {
    const r = await page.evaluate(() => {
      const f = document.createElement('div');
      f.style.cssText = 'position:fixed;left:30px;top:40px;width:10px;height:10px';
      document.body.appendChild(f);
      const out = { zoom: window.ZOLT.drag.readZoom(f), root: window.ZOLT.drag.getPositionParent(f) === document.documentElement,
        pos: window.ZOLT.drag.visualToStylePos(f) };
      f.remove();
      return { zoom: out.zoom, root: out.root, left: out.pos.left, top: out.pos.top };
    });
    assert.deepEqual(r, { zoom: 1, root: true, left: 30, top: 40 });
  });
});

describe('collapsed rail', () => {
  test('a change of language while collapsed keeps the tab naming the expand action', async () => {
    const tab = () => page.$eval('#iconRailToggle', (b) => [b.title, b.getAttribute('aria-label')]);
    const language = async (key) => {
      if (!(await page.isVisible('#settingsModal'))) await page.click('#navSettingsBtn');
      await page.click('#settingsModal .settings-tab[data-tab="lang"]');
      await page.click(`#settingsPaneLang [data-lang="${key}"]`);
    };
    await page.click('#iconRailToggle');
    assert.deepEqual(await tab(), ['展开侧栏', '展开侧栏']);
    await language('en');
    assert.deepEqual(await tab(), ['Expand sidebar', 'Expand sidebar']);
    await language('zh-CN');
    assert.deepEqual(await tab(), ['展开侧栏', '展开侧栏']);
    await page.keyboard.press('Escape');
    await page.click('#iconRailToggle');
    assert.equal(await page.evaluate(() => window.ZOLT.rail.isCollapsed()), false);
    assert.deepEqual(await tab(), ['收起侧栏', '收起侧栏']);
  });

  test('survives a reload', async () => {
    await page.click('#iconRailToggle');
    const collapsed = await page.evaluate(() => ({
      cls: document.getElementById('rightRailWrap').classList.contains('rail-collapsed'),
      stored: localStorage.getItem('zolt_icon_rail_collapsed'),
      label: document.getElementById('iconRailToggle').title,
      width: Math.round(document.getElementById('rightRailWrap').getBoundingClientRect().width),
    }));
    assert.deepEqual(collapsed, { cls: true, stored: '1', label: '展开侧栏', width: 0 });
    await page.reload();
    await ready();
    const after = await page.evaluate(() => ({
      collapsed: window.ZOLT.rail.isCollapsed(),
      label: document.getElementById('iconRailToggle').title,
      tab: (() => { const r = document.getElementById('iconRailToggle').getBoundingClientRect(); return Math.round(innerWidth - r.right); })(),
    }));
    assert.deepEqual(after, { collapsed: true, label: '展开侧栏', tab: 0 });
    await page.click('#iconRailToggle');
    assert.equal(await page.evaluate(() => localStorage.getItem('zolt_icon_rail_collapsed')), '0');
  });
});
