// The chart assistant in Chromium against the real core, the stand-in bridge and a loopback chat
// service: a model configured through its form by clicks keeps its key in the sealed store only;
// a question sends the chart's context and nothing of the account; the reply's one valid setup of
// two becomes one card and three lines on the chart; "采用" opens a trade plan and sends no order;
// a Chan question draws its structure even with the chat service gone; a model that only takes
// temperature 1 is asked again at 1 and answers.
'use strict';
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startTestHost, openPage, waitFor, signIn, BUILD_DIR, readJsonLines } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
const ACCOUNT = 'MT5:ZoltSim-Demo:5001001';
const DEPOSIT = '13579.24';            // a balance no price or bar time of the test can spell
const KEY = 'sk-zolt-e2e-7f3a91c2';
const COMMENT = 'AIDESKPROBE';

function accountsFile(dir) {
  const passwordHash = execFileSync(path.join(BUILD_DIR, 'resources', 'ZOLTcore', 'ZOLTcore'), ['--hash-password'],
    { input: MT5.password }).toString().trim();
  const file = path.join(dir, 'accounts.json');
  fs.writeFileSync(file, JSON.stringify({ accounts: [{
    platform: 'MT5', server: MT5.server, login: MT5.login, passwordHash, name: 'AI desk', currency: 'USD',
    leverage: 100, commissionPerLot: 0, seedTrades: 0, cashflow: [{ time: '2026-01-05 09:00:00', type: 'deposit', amount: Number(DEPOSIT) }],
  }] }));
  return file;
}

// A chat-completion service on 127.0.0.1 that records every request. For a setup question it
// answers, inside a fenced block with words around it, one buy within the quoted range and one
// buy whose stop lies above its entry. With onlyTemperatureOne it refuses, as some models do,
// every temperature but 1 with a 400.
function startChatService({ onlyTemperatureOne = false } = {}) {
  const requests = [];
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (d) => { body += d; });
    req.on('end', () => {
      let parsed = null;
      try { parsed = JSON.parse(body); } catch (e) { parsed = null; }
      requests.push({ method: req.method, url: req.url, headers: req.headers, text: body, body: parsed });
      if (onlyTemperatureOne && parsed?.temperature !== 1) {
        res.writeHead(400, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify({ error: { message: 'invalid temperature: only 1 is allowed for this model', type: 'invalid_request_error' } }));
        return;
      }
      const user = parsed?.messages?.filter((m) => m.role === 'user').at(-1)?.content || '';
      const m = /这段最高 ([\d.]+) 最低 ([\d.]+)/.exec(user);
      let content = '{"summary":"结构清楚"}';
      if (m) {
        const hi = Number(m[1]), lo = Number(m[2]), span = hi - lo;
        const p = (v) => Number(v.toFixed(5));
        content = '好的，下面是计划：\n```json\n' + JSON.stringify({ summary: '回踩下沿接多', setups: [
          { id: 1, side: 'buy', entry: p(lo + 0.25 * span), sl: p(lo - 0.1 * span), tp: p(hi), time: null, why: '下沿支撑' },
          { id: 2, side: 'buy', entry: p(lo + 0.5 * span), sl: p(hi + 0.2 * span), tp: p(hi + 0.5 * span), time: null, why: '止损在上' },
        ] }) + '\n```\n仅供参考';
      }
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ choices: [{ message: { role: 'assistant', content } }] }));
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    server, requests, host: `http://127.0.0.1:${server.address().port}`, base: `http://127.0.0.1:${server.address().port}/v1`,
    stop: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
  })));
}

const traced = (s, type) => readJsonLines(s.trace).filter((e) => e.type === type);

// Whether this host has the sealed-secret commands the assistant needs.
async function sealedCommands(page) {
  return page.evaluate(async () => {
    const missing = [];
    for (const cmd of ['secret_has', 'ai_chat_complete_sealed']) {
      try { await window.ZOLT.mt.invoke(cmd, {}); } catch (e) { if (/not found/.test(String(e && e.message || e))) missing.push(cmd); }
    }
    return missing;
  });
}

// Whether any drawn pixel near (x, y) of the assistant's canvas is close to the colour.
function paintedNear(page, x, y, rgb) {
  return page.evaluate(([x0, y0, c]) => {
    const canvas = document.getElementById('chartAiPlanLayer');
    const ratio = canvas.width / canvas.clientWidth;
    const g = canvas.getContext('2d');
    const data = g.getImageData(Math.round((x0 - 3) * ratio), Math.round((y0 - 3) * ratio), Math.round(6 * ratio), Math.round(6 * ratio)).data;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] > 120 && Math.abs(data[i] - c[0]) < 40 && Math.abs(data[i + 1] - c[1]) < 40 && Math.abs(data[i + 2] - c[2]) < 40) return true;
    }
    return false;
  }, [x, y, rgb]);
}

describe('the chart assistant against a loopback chat service', () => {
  let s = null;
  let missing = [];
  const skipUnlessReady = (t) => {
    if (missing.length) { t.skip(`this build's host lacks ${missing.join(', ')}: rebuild the native tree with the sealed-secret commands`); return true; }
    return false;
  };

  before(async () => {
    const dir = fs.mkdtempSync('/tmp/zolt-chart-ai-');
    s = { trace: path.join(dir, 'trace.jsonl') };
    s.chat = await startChatService();
    s.host = await startTestHost({ env: {
      ZOLT_SIM_NOW: String(Date.UTC(2026, 11, 16, 8, 0, 0) / 1000), ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: s.trace,
      ZOLT_SIM_ACCOUNTS: accountsFile(dir), ZOLT_AI_GPT_BASE_URL: s.chat.host,
    } });
    const opened = await openPage(s.host, '/index.html');
    ({ browser: s.browser, page: s.page } = opened);
    missing = await sealedCommands(s.page);
    if (missing.length) return;
    const page = s.page;
    await signIn(opened, MT5, { limitMs: 30000 });
    await page.evaluate(() => window.ZOLT.chart.openSymbol('EURUSD', 'M15'));
    await waitFor('a real EURUSD quote and its bars', () => page.evaluate(() => {
      const c = window.ZOLT.chart;
      return c.getSymbol() === 'EURUSD' && c.getBid() > 0 && c.candlesReadyFor('EURUSD', 'M15');
    }), 20000);
    const sent = await page.evaluate((comment) => window.ZOLT.mt.orderSend({ symbol: 'EURUSD', volume: 0.1, side: 'buy', comment }), COMMENT);
    assert.equal(sent.ok, true, JSON.stringify(sent));
    s.ticket = String(sent.data.ticket);
    await waitFor('the open position listed', () => page.evaluate((t) => window.ZOLT.positions.getAll().some((r) => String(r.ticket) === t), s.ticket), 10000);
  });

  after(async () => {
    await s?.browser?.close();
    await s?.host?.stop();
    await s?.chat?.stop();
  });

  test('without a model nothing is sent; the model form keeps the key in the sealed store and stores only address, model and temperature', async (t) => {
    if (skipUnlessReady(t)) return;
    const { page } = s;
    // Nothing configured yet: a question is refused with a note and nothing is sent.
    await page.click('#btnChartAi');
    await page.fill('#chartAiInput', '现在适合做多还是做空？');
    await page.press('#chartAiInput', 'Enter');
    await waitFor('the note to choose a model', async () => (await page.locator('#chartAiLog .chart-ai-msg.is-note').count()) === 1);
    assert.equal(await page.textContent('#chartAiLog .chart-ai-msg.is-note'),
      await page.evaluate(() => window.ZOLT.chartAiLogic.TEXTS.chooseModel));
    assert.equal(await page.inputValue('#chartAiInput'), '现在适合做多还是做空？', 'the question stays to be sent later');
    assert.equal(s.chat.requests.length, 0);
    await page.fill('#chartAiInput', '');
    await page.click('#chartAiClose');

    await page.click('#btnAiAgent');
    await page.click('#agentLogoBoard .agent-logo[data-model="GPT"]');
    await page.waitForSelector('#chartAiConfigModal', { state: 'visible' });
    assert.equal(await page.textContent('#chartAiCfgTitle'), '配置 GPT');
    assert.equal(await page.inputValue('#chartAiCfgModel'), 'gpt-4o-mini');
    // Nothing saved yet: the preset's address is its host setting followed by its path.
    await waitFor('the preset address', async () => (await page.inputValue('#chartAiCfgBase')) === s.chat.base, 5000);
    await page.fill('#chartAiCfgBase', `  ${s.chat.base}  `);
    await page.fill('#chartAiCfgKey', KEY);
    await page.fill('#chartAiCfgTemp', '3');
    await page.click('#chartAiCfgSave');
    await page.waitForSelector('#chartAiConfigModal', { state: 'hidden' });
    const stored = await page.evaluate(() => ({ ...localStorage }));
    assert.deepEqual(JSON.parse(stored.zolt_ai_model_cfg_v1).GPT, { baseUrl: s.chat.base, model: 'gpt-4o-mini', temperature: 2 });
    assert.equal(stored.zolt_agent_model, 'GPT');
    assert.deepEqual(Object.keys(stored).filter((k) => stored[k].includes(KEY.slice(3))), [], 'no stored value holds the key');

    // Opened again, the form shows the key masked and holds no key in its field.
    await page.evaluate(() => window.ZOLT.chartAi.openConfig('GPT'));
    await waitFor('the masked key', async () => (await page.textContent('#chartAiCfgKeyHint')).startsWith('已保存 '));
    assert.equal(await page.textContent('#chartAiCfgKeyHint'), `已保存 ${KEY.slice(0, 4)}…`);
    assert.equal(await page.inputValue('#chartAiCfgKey'), '');
    await page.click('#chartAiCfgCancel');
    await page.click('#agentPop [data-smart-close]');
  });

  test('a preset question sends the chart context without account data; one of two setups is drawn and carded', async (t) => {
    if (skipUnlessReady(t)) return;
    const { page } = s;
    await page.click('#btnChartAi');
    await page.waitForSelector('#chartAiPanel', { state: 'visible' });
    assert.equal(await page.getAttribute('#btnChartAi', 'aria-pressed'), 'true');
    assert.equal(await page.textContent('#chartAiSub'), 'GPT · EURUSD · M15');
    await waitFor('the GPT logo in the mark', () => page.$eval('#chartAiMark img', (i) => i.complete && i.naturalWidth > 0));
    assert.equal(await page.getAttribute('#chartAiMark img', 'src'), 'assets/ai-logos/gpt.svg');
    assert.equal(await page.locator('#chartAiPresets option').count(), 24, 'a prompt and the 23 questions');

    // Shift+Enter breaks the line and sends nothing.
    await page.click('#chartAiInput');
    await page.keyboard.type('a');
    await page.keyboard.press('Shift+Enter');
    assert.equal(await page.inputValue('#chartAiInput'), 'a\n');
    assert.equal(s.chat.requests.length, 0);

    const question = await page.locator('#chartAiPresets option').nth(4).getAttribute('value');
    await page.selectOption('#chartAiPresets', { index: 4 });
    assert.equal(await page.inputValue('#chartAiInput'), question);
    await page.press('#chartAiInput', 'Enter');
    await page.waitForSelector('#chartAiLog .chart-ai-card', { timeout: 15000 });

    assert.equal(s.chat.requests.length, 1);
    const [req] = s.chat.requests;
    assert.equal(req.url, '/v1/chat/completions');
    assert.equal(req.headers.authorization, `Bearer ${KEY}`, 'the sealed key reaches the service');
    assert.equal(req.body.model, 'gpt-4o-mini');
    const user = req.body.messages.at(-1);
    assert.equal(user.role, 'user');
    assert.match(user.content, /^品种 EURUSD 周期 M15 精度 5 这段最高 [\d.]+ 最低 [\d.]+\n/);
    assert.ok(user.content.endsWith(`\n问题：${question}`));
    const rows = JSON.parse(/K线\[time,open,high,low,close\]=(\[.*\])/.exec(user.content)[1]);
    const last = await page.evaluate(() => window.ZOLT.chart.getCandles().at(-1).time);
    assert.ok(rows.length > 20 && rows.length <= 120, `${rows.length} bars`);
    assert.equal(rows.at(-1)[0], last, 'the newest bar of the chart');
    const held = JSON.parse(/当前持仓=(\[.*\])/.exec(user.content)[1]);
    assert.equal(held.length, 1);
    assert.deepEqual(Object.keys(held[0]).sort(), ['price', 'side', 'sl', 'tp', 'volume']);
    assert.equal(held[0].side, 'buy');
    assert.equal(held[0].volume, 0.1);
    for (const word of [MT5.login, MT5.server, ACCOUNT, DEPOSIT, COMMENT, 'ticket', 'comment', 'balance', 'login', 'accountId', 'server']) {
      assert.ok(!req.text.includes(word), `the request carries ${word}`);
    }
    assert.ok(!new RegExp(`\\b${s.ticket}\\b`).test(req.text), 'the request carries the ticket');

    // The second setup (stop above a buy's entry) is dropped: one card, three lines.
    assert.equal(await page.locator('#chartAiLog .chart-ai-card').count(), 1);
    assert.equal(await page.textContent('#chartAiLog .chart-ai-summary'), '回踩下沿接多');
    assert.equal(await page.textContent('#chartAiLog .chart-ai-card-side'), 'BUY / 做多');
    assert.match(await page.textContent('#chartAiLog .chart-ai-card-figures'), /^SL\/[\d.]+ PIPSTP\/[\d.]+ PIPSRR=\d+\.\d$/);
    await waitFor('three delete buttons on the chart', async () => (await page.locator('#chartAiHits .chart-ai-hit').count()) === 3);
    const entry = Number(await page.textContent('#chartAiLog .chart-ai-card-entry'));
    const at = await page.evaluate((p) => {
      const box = document.getElementById('chartContainer');
      return { x: box.clientWidth - window.ZOLT.chart.getPlotInsets().right - 20, y: window.ZOLT.chart.getCandleSeries().priceToCoordinate(p) };
    }, entry);
    assert.ok(await paintedNear(page, at.x, at.y, [0x4d, 0xa3, 0xff]), 'the entry line in the first setup\'s colour');
  });

  test('"采用" opens the trade plan and no order reaches the broker; the card and "×" hide and show the lines', async (t) => {
    if (skipUnlessReady(t)) return;
    const { page } = s;
    const before = traced(s, 'order_send').length;
    const card = page.locator('#chartAiLog .chart-ai-card').first();
    const figures = { entry: Number(await card.locator('.chart-ai-card-entry').textContent()),
      sl: Number((await card.locator('.chart-ai-card-sl').textContent()).replace('损 ', '')),
      tp: Number((await card.locator('.chart-ai-card-tp').textContent()).replace('盈 ', '')) };
    await card.locator('.chart-ai-adopt').click();
    const plan = await waitFor('the plan in the trade assistant', () => page.evaluate(() => window.ZOLT.tradeAssist.getPlan()), 5000);
    assert.deepEqual([plan.source, plan.mode, plan.side, plan.entry, plan.sl, plan.tps.map((x) => x.price)],
      ['signal', 'draft', 'buy', figures.entry, figures.sl, [figures.tp]]);
    await waitFor('the adoption toast', async () => (await page.textContent('#chartToast')) === '已放进交易计划，确认后再下单', 3000);
    await page.waitForTimeout(800);          // an order would have reached the trace by now
    assert.equal(traced(s, 'order_send').length, before, 'adopting sends nothing');

    // A press and drag inside the panel at the height of the plan's entry line stays the panel's.
    const at = await page.evaluate((p) => {
      const box = document.getElementById('chartContainer').getBoundingClientRect();
      const panel = document.getElementById('chartAiPanel').getBoundingClientRect();
      return { x: panel.left + 20, y: box.top + window.ZOLT.chart.getCandleSeries().priceToCoordinate(p), top: panel.top, bottom: panel.bottom };
    }, plan.entry);
    assert.ok(at.y > at.top + 40 && at.y < at.bottom - 40, 'the entry line runs behind the panel');
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.mouse.move(at.x, at.y + 40, { steps: 4 });
    await page.mouse.up();
    assert.equal((await page.evaluate(() => window.ZOLT.tradeAssist.getPlan())).entry, plan.entry, 'the plan did not move');

    await card.locator('.chart-ai-hide').click();
    await waitFor('the lines hidden', async () => (await page.locator('#chartAiHits .chart-ai-hit').count()) === 0);
    await card.locator('.chart-ai-show').click();
    await waitFor('the lines back', async () => (await page.locator('#chartAiHits .chart-ai-hit').count()) === 3);
    await page.click('#chartAiHits .chart-ai-hit >> nth=0');
    await waitFor('one line removed', async () => (await page.locator('#chartAiHits .chart-ai-hit').count()) === 2);
    await page.evaluate(() => window.ZOLT.tradeAssist.closeSignalPlan());
  });

  test('a Chan question draws its structure with the chat service gone, and keeps the computed sentence', async (t) => {
    if (skipUnlessReady(t)) return;
    const { page } = s;
    await s.chat.stop();
    const asked = s.chat.requests.length;
    await page.fill('#chartAiInput', '用缠论画出笔和中枢。');
    await page.click('#chartAiSend');
    await page.waitForSelector('#chartAiLog .chart-ai-facts', { timeout: 30000 });
    assert.equal(s.chat.requests.length, asked);
    assert.match(await page.textContent('#chartAiLog .chart-ai-facts-title'), /^缠论 · /);
    assert.match(await page.locator('#chartAiLog .chart-ai-msg.is-bot .chart-ai-summary').last().textContent(), /^缠论：.+。触发价 [\d.]+，失效价 [\d.]+。$/);
    assert.match(await page.locator('#chartAiLog .chart-ai-msg.is-note').last().textContent(), /^请求失败：/, 'the failure is a note');
    const drawn = await page.evaluate(() => window.ZOLT.chartAiLayer.summary().filter((g) => g.kind === 'structure' && g.shown));
    assert.equal(drawn.length, 1);
    assert.ok(drawn[0].lines >= 2, 'strokes and the unconfirmed leg');
    assert.equal(await page.isEnabled('#chartAiSend'), true, 'the send button comes back');
  });

  test('"invalid temperature" at 0.4: a second request with temperature 1 and its answer, for setups and for structure', async (t) => {
    if (skipUnlessReady(t)) return;
    const { page } = s;
    const strict = await startChatService({ onlyTemperatureOne: true });
    try {
      const configure = async () => {
        await page.click('#btnAiAgent');
        await page.click('#agentLogoBoard .agent-logo[data-model="GPT"]');
        await page.waitForSelector('#chartAiConfigModal', { state: 'visible' });
        await page.fill('#chartAiCfgBase', strict.base);
        await page.fill('#chartAiCfgTemp', '0.4');
        await page.click('#chartAiCfgSave');
        await page.waitForSelector('#chartAiConfigModal', { state: 'hidden' });
        await page.click('#agentPop [data-smart-close]');
        assert.equal(JSON.parse(await page.evaluate(() => localStorage.zolt_ai_model_cfg_v1)).GPT.temperature, 0.4);
      };
      const answers = () => page.locator('#chartAiLog .chart-ai-msg.is-bot').count();
      const notes = () => page.locator('#chartAiLog .chart-ai-msg.is-note').allTextContents();
      const ask = async (question) => {
        const before = { answers: await answers(), notes: (await notes()).length, requests: strict.requests.length };
        await page.fill('#chartAiInput', question);
        await page.press('#chartAiInput', 'Enter');
        await waitFor('the answer', async () => (await answers()) === before.answers + 1 && (await page.isEnabled('#chartAiSend')), 20000);
        return { sent: strict.requests.slice(before.requests), notes: (await notes()).slice(before.notes) };
      };
      if (!(await page.isVisible('#chartAiPanel'))) await page.click('#btnChartAi');

      await configure();
      const setups = await ask('请按日内交易，给我最多 3 个进场位置。请建议给我入场价格位置');
      assert.deepEqual(setups.sent.map((r) => r.body.temperature), [0.4, 1], 'sent once more, at 1');
      assert.deepEqual(setups.sent[1].body.messages, setups.sent[0].body.messages, 'the same question again');
      assert.deepEqual(setups.notes, [], 'no note: the second request answered');
      const bubble = page.locator('#chartAiLog .chart-ai-msg.is-bot').last();
      assert.equal(await bubble.locator('.chart-ai-summary').textContent(), '回踩下沿接多');
      assert.equal(await bubble.locator('.chart-ai-card').count(), 1);
      assert.equal(JSON.parse(await page.evaluate(() => localStorage.zolt_ai_model_cfg_v1)).GPT.temperature, 1, 'temperature 1 is saved');

      await configure();
      const structure = await ask('用 SMC 看这张图。请建议给我入场价格位置');
      assert.deepEqual(structure.sent.map((r) => r.body.temperature), [0.4, 1]);
      assert.deepEqual(structure.notes, []);
      assert.equal(await page.locator('#chartAiLog .chart-ai-msg.is-bot .chart-ai-summary').last().textContent(), '结构清楚', 'the model\'s wording of the reading');
    } finally {
      await strict.stop();
    }
  });

  test('the panel is dragged by its header, resized and zoomed within its bounds; closing unmarks the button', async (t) => {
    if (skipUnlessReady(t)) return;
    const { page } = s;
    const box = () => page.locator('#chartAiPanel').boundingBox();
    const start = await box();
    const head = await page.locator('.chart-ai-title').boundingBox();
    await page.mouse.move(head.x + 5, head.y + 5);
    await page.mouse.down();
    await page.mouse.move(head.x + 65, head.y + 35, { steps: 5 });
    await page.mouse.up();
    const moved = await box();
    assert.deepEqual([Math.round(moved.x - start.x), Math.round(moved.y - start.y)], [60, 30]);
    // Dragged far off, it stops at the container's edge.
    await page.mouse.move(head.x + 65, head.y + 35);
    await page.mouse.down();
    await page.mouse.move(head.x - 2000, head.y - 2000, { steps: 5 });
    await page.mouse.up();
    const edge = await box();
    const container = await page.locator('#chartContainer').boundingBox();
    assert.deepEqual([Math.round(edge.x), Math.round(edge.y)], [Math.round(container.x), Math.round(container.y)]);

    const grip = await page.locator('#chartAiResize').boundingBox();
    await page.mouse.move(grip.x + 7, grip.y + 7);
    await page.mouse.down();
    await page.mouse.move(grip.x + 2000, grip.y + 2000, { steps: 5 });
    await page.mouse.up();
    const big = await box();
    const room = await page.evaluate(() => { const c = document.getElementById('chartContainer'); return { w: c.clientWidth, h: c.clientHeight }; });
    assert.equal(Math.round(big.width), Math.max(300, Math.min(640, room.w - 16)));
    assert.equal(Math.round(big.height), Math.max(360, Math.min(900, room.h - 16)));

    for (let i = 0; i < 8; i++) await page.click('#chartAiZoomIn');
    assert.equal(await page.textContent('#chartAiZoomText'), '130%');
    for (let i = 0; i < 12; i++) await page.click('#chartAiZoomOut');
    assert.equal(await page.textContent('#chartAiZoomText'), '80%');
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('chartAiPanel')).fontSize), '9.6px');

    await page.click('#chartAiClose');
    assert.equal(await page.isVisible('#chartAiPanel'), false);
    assert.equal(await page.getAttribute('#btnChartAi', 'aria-pressed'), 'false');
  });
});
