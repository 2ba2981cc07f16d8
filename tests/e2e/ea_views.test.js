// The expert-advisor view's process and log tabs in Chromium, driven by clicks: the log tab's
// pages, following and filter, its entries back after a reload and its clear button; the process
// tab's rows, power switch, removal question, view toggle and counts. The runtime and the chart
// cards are stand-ins installed in the page, so the tabs are tested on their own.
'use strict';
const { test, before, after, describe } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage, waitFor } = require('./harness');

let host, browser, page;

async function ready() {
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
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

const text = (sel) => page.evaluate((s) => document.querySelector(s)?.textContent ?? null, sel);
const rowCount = () => page.evaluate(() => document.querySelectorAll('#zeaLogBody tr.zea-log-row').length);

describe('log tab', () => {
  test('250 entries: page 3 of 3 with 50 rows; paging back holds the page while entries arrive', async () => {
    await page.evaluate(() => {
      window.ZOLT.eaLog.clear();
      const L = window.ZOLT.eaLog.makeLogger('alpha', 'Alpha');
      for (let i = 0; i < 249; i++) L.print('line ' + i);
      L.print('<b>not markup</b>', { n: 1 });
      window.ZOLT.eaToolboxLog.switchTab();
    });
    await waitFor('the log tab', async () => (await text('#zeaLogPage')) === '第 3 / 3 页');
    assert.equal(await rowCount(), 50);
    assert.equal(await text('#zeaLogCount'), '共 250 条');
    const last = await page.evaluate(() => {
      const cells = [...document.querySelectorAll('#zeaLogBody tr')].at(-1).children;
      return { level: cells[1].textContent, source: cells[2].textContent, msg: cells[3].textContent, bold: !!cells[3].querySelector('b') };
    });
    assert.deepEqual(last, { level: '信息', source: 'Alpha / Print', msg: '<b>not markup</b> {"n":1}', bold: false });
    assert.equal(await page.isDisabled('#zeaLogNext'), true);

    await page.click('#zeaLogPrev');
    assert.equal(await text('#zeaLogPage'), '第 2 / 3 页');
    await page.evaluate(() => {
      const L = window.ZOLT.eaLog.makeLogger('alpha', 'Alpha');
      for (let i = 0; i < 60; i++) L.print('more ' + i);
    });
    await waitFor('the new count', async () => (await text('#zeaLogCount')) === '共 310 条');
    assert.equal(await text('#zeaLogPage'), '第 2 / 4 页');

    // A change of filter follows the newest page again.
    await page.selectOption('#zeaLogFilter', 'today');
    assert.equal(await text('#zeaLogPage'), '第 4 / 4 页');
    assert.equal(await rowCount(), 10);
  });

  test('the print entries are back after a reload, and the clear button empties the tab and the store', async () => {
    await waitFor('the delayed save', () => page.evaluate(() => (JSON.parse(localStorage.getItem('zolt_zea_print_logs_v1') || '[]')).length === 310));
    await page.reload({ waitUntil: 'load' });
    await ready();
    await page.evaluate(() => window.ZOLT.eaToolboxLog.switchTab());
    await waitFor('the reloaded log', async () => (await text('#zeaLogCount')) === '共 310 条');

    await page.click('#zeaLogClearBtn');
    await waitFor('the empty tab', async () => (await text('#zeaLogBody')) === '暂无 ZEA 打印日志（策略 Print / Log.info）');
    assert.equal(await page.evaluate(() => localStorage.getItem('zolt_zea_print_logs_v1')), null);
  });
});

describe('process tab', () => {
  // A runtime with three plug-ins: one running with a card, one in error, one idle with a card.
  async function installStandIns() {
    await page.evaluate(() => {
      const calls = (window.__calls = []);
      const now = Date.now();
      const st = (eaId, name, status, extra = {}) => ({
        eaId, name, status, type: 'expert', lastError: null, startedAt: 0, sandbox: 'worker',
        ctx: { symbol: 'XAUUSD', timeframe: 'M5', magic: 100, manifest: {} }, inputs: {}, ...extra,
      });
      const states = [
        st('alpha', 'Alpha', 'running', { startedAt: now - 65000, inputs: { Magic: 555 } }),
        st('beta', 'Beta', 'error', { lastError: 'OnInit 返回 INIT_FAILED' }),
        st('gamma', 'Gamma', 'idle'),
      ];
      const attached = new Set(['alpha', 'gamma']);
      const fire = (name, detail) => window.dispatchEvent(new CustomEvent(name, { detail }));
      window.ZOLT.ea = {
        getAllStates: () => states.map((s) => ({ ...s })),
        async stopEa(id) { calls.push(['stop', id]); const s = states.find((x) => x.eaId === id); s.status = 'idle'; s.startedAt = 0; fire('zolt:ea-stopped', { eaId: id, reason: 0 }); return s; },
        async startEa(id) {
          calls.push(['start', id]);
          if (id !== 'alpha') throw new Error('请先登录交易账户');
          const s = states.find((x) => x.eaId === id);
          s.status = 'running'; s.startedAt = Date.now();
          fire('zolt:ea-started', { eaId: id });
          return s;
        },
        async removeEa(id) { calls.push(['remove', id]); states.splice(states.findIndex((x) => x.eaId === id), 1); fire('zolt:ea-removed', { eaId: id }); return true; },
      };
      window.ZOLT.eaChartWidgets = {
        isAttached: (id) => attached.has(id),
        attach: (id) => { calls.push(['attach', id]); attached.add(id); },
        close: (id) => { calls.push(['close', id]); attached.delete(id); },
        openParams: (id) => calls.push(['params', id]),
      };
      localStorage.removeItem('zolt.zeaProcess.view');
    });
  }

  const rows = () => page.evaluate(() => [...document.querySelectorAll('#zeaProcessBody tr')].map((tr) => {
    const power = tr.querySelector('.zea-power');
    return [tr.children[0].textContent, tr.children[1].textContent, power.textContent, power.title, tr.children[7].textContent];
  }));

  test('rows, switch, removal, view toggle and counts', async () => {
    await installStandIns();
    await page.evaluate(() => window.ZOLT.rail.show('chart'));
    await page.click('#iconRail [data-rail="ea"]');
    await page.click('#eaArea .ea-rail-tab[data-ea-tab="process"]');
    // The rail hands the tab to the ea view once that is registered; until then it is drawn here.
    await page.evaluate(() => window.ZOLT.eaToolboxProcess.render());
    await waitFor('three rows', async () => (await rows()).length === 3);
    const first = await rows();
    assert.deepEqual(first.map((r) => r.slice(0, 3)), [['Alpha', '555', 'ON'], ['Beta', '100', 'OFF'], ['Gamma', '100', 'OFF']]);
    assert.equal(first[1][3], '点击开启 · OnInit 返回 INIT_FAILED');
    assert.match(first[0][4], /^1分\d+秒$/);
    assert.equal(first[2][4], '—');
    assert.equal(await text('#zeaProcessCount'), '共 3 个进程');
    assert.equal(await text('#eaArea .ea-rail-tab[data-ea-tab="process"]'), 'ZEA进程 (3)');
    assert.equal(await text('[data-tool="overlay-zea"] .zea-badge'), '3');

    // A failing start shows its error and leaves the row as it was.
    const alerts = [];
    const onDialog = async (d) => { alerts.push([d.type(), d.message()]); await d.accept(); };
    page.on('dialog', onDialog);
    await page.click('#zeaProcessBody tr:nth-child(3) .zea-power');
    await waitFor('the alert', () => alerts.length === 1);
    assert.deepEqual(alerts[0], ['alert', '请先登录交易账户']);

    // Stopping the running one: its card keeps it listed, now OFF.
    await page.click('#zeaProcessBody tr:nth-child(1) .zea-power');
    await waitFor('the stopped row', async () => (await rows()).find((r) => r[0] === 'Alpha')?.[2] === 'OFF');

    // Started again from its switch: running, its card attached.
    await page.click('#zeaProcessBody tr[data-ea-id="alpha"] .zea-power');
    await waitFor('the running row', async () => (await rows())[0]?.[2] === 'ON');

    // Removing the running one asks first, with the extra sentence; yes closes the card and drops the row.
    await page.click('#zeaProcessBody tr[data-ea-id="alpha"] .zea-link.is-danger');
    await waitFor('the removal', async () => (await rows()).length === 2);
    page.off('dialog', onDialog);
    assert.deepEqual(alerts[1], ['confirm', '确定删除 ZEA 进程「Alpha」？\n运行中的策略会先停止。\n（策略本身保留，可重新加载）']);
    const calls = await page.evaluate(() => window.__calls);
    assert.deepEqual(calls, [['start', 'gamma'], ['stop', 'alpha'], ['start', 'alpha'], ['attach', 'alpha'], ['close', 'alpha'], ['remove', 'alpha']]);
    assert.equal(await text('#chartToast'), '已删除 ZEA 进程「Alpha」');
    assert.equal(await text('[data-tool="overlay-zea"] .zea-badge'), '2');
    assert.deepEqual((await rows()).map((r) => r[0]), ['Beta', 'Gamma']);

    // Card view, kept in storage.
    await page.click('#eaRailProcess .zea-proc-view[data-view="card"]');
    await waitFor('the cards', () => page.evaluate(() => document.querySelectorAll('#zeaProcessCardGrid .zea-proc-card').length === 2));
    assert.equal(await page.evaluate(() => localStorage.getItem('zolt.zeaProcess.view')), 'card');
    assert.equal(await page.isVisible('#zeaProcessBody'), false);
  });
});
