// The chart trade assistant in Chromium against the real core and the stand-in bridge, counting what
// reaches the broker in the stand-in's trace: on an account of exactly 10,000 a Buy plan risking 1 %
// over 20 pips sizes 0.50 lots, Buy clicked again sends it, and one order goes out per click however
// often 下单 is clicked; the panel's coloured boxes drag the stop and the farthest level under the
// lock, and its corner resizes it within its bounds; a forced stop sends nothing, from 下单 or from
// the side; a handed-over plan is drawn as it came or refused; on a rising market a
// 1-lot plan at 1R/2R/3R closes 0.3 lots at 1R as a partial close, backs off while the broker refuses
// that close, and never touches the trader's own position of the same side.
'use strict';
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { waitFor } = require('./harness');
const { ACCOUNT, PIP, openScene, closeScene, traced, plan, statusText, arm, turnOn, liveAfterSend } = require('./trade_assist_scene');

// The plan a test before left on the chart: its position closed, or its draft cancelled.
async function clearPlan(s) {
  const p = await plan(s);
  if (!p) return;
  if (p.mode === 'live') await s.page.evaluate((t) => window.ZOLT.positions.closePosition(t), p.ticket);
  else if (p.mode === 'draft' && !p.submitted) await s.page.keyboard.press('Escape');
  await waitFor('the chart without a plan', async () => (await plan(s)) === null, 10000);
}

describe('risk lots and sending once', () => {
  let s;
  // A Wednesday morning on the demo server, the clock held still.
  before(async () => { s = await openScene({ now: Date.UTC(2026, 11, 16, 8, 0, 0) / 1000, speed: 0 }); });
  after(() => closeScene(s));

  test('10,000 × 1 % over 20 pips is 0.50 lots; clicking the side of the current draft again sends it, once, with the assistant comment', async () => {
    const { page } = s;
    await waitFor('the equity read', () => page.evaluate(() => window.ZOLT.positions.getAccountSnapshot()?.equity === 10000), 15000);
    await turnOn(s);
    await page.click('#taBuy');
    await waitFor('the lot from the risk budget', async () => (await page.inputValue('#taLot')) === '0.50', 10000)
      .catch(async (e) => { throw new Error(`${e.message}: ${await page.inputValue('#taLot')} / ${await page.textContent('#taLotNote')}`); });
    assert.match(await page.textContent('#taFormula'), /净值 10000\.00 × 1% = 100\.00/);
    assert.match(await statusText(s), /^Buy 草稿。/);
    assert.equal(traced(s, 'order_send').length, 0, 'the first click only draws the draft');
    const ask = await page.evaluate(() => window.ZOLT.chart.getAsk());
    await page.click('#taBuy');                     // the side of the current draft again: sent
    const p = await liveAfterSend(s);
    await page.waitForTimeout(800);                 // a second order would have reached the trace by now
    const sent = traced(s, 'order_send');
    assert.equal(sent.length, 1, 'one order for the second click');
    assert.deepEqual([sent[0].symbol, sent[0].side, sent[0].volume], ['EURUSD', 'BUY', 0.5]);
    assert.equal(sent[0].sl, Number((ask - 20 * PIP).toFixed(5)));
    assert.equal(sent[0].tp, Number((ask + 40 * PIP).toFixed(5)), 'the target at the 1:2 lock');
    const row = await page.evaluate((t) => window.ZOLT.positions.getAll().find((r) => r.ticket === t), p.ticket);
    assert.equal(row.comment, 'ZOLT_ASSIST');
    assert.equal(row.volume, 0.5);
    const entries = (await page.evaluate(() => window.__rec.entries)).filter((e) => e.source === 'TradeAssist');
    assert.equal(entries.length, 1);
    assert.match(await statusText(s), new RegExp(`^#${p.ticket} 计划尺留在图上`));

    // The side clicked again on a sent plan never opens another.
    await page.click('#taBuy');
    await page.click('#taBuy');
    await page.waitForTimeout(800);
    assert.equal(traced(s, 'order_send').length, 1);

    // A double click on 下单 is one order too.
    await page.evaluate((t) => window.ZOLT.positions.closePosition(t), p.ticket);
    await waitFor('the plan ended with its position', async () => (await plan(s)) === null, 10000);
    await page.click('#taBuy');
    await waitFor('a new draft', async () => (await plan(s))?.mode === 'draft', 5000);
    await page.dblclick('#taSend');
    await liveAfterSend(s);
    await page.waitForTimeout(800);
    assert.equal(traced(s, 'order_send').length, 2, 'one order for a double click');
  });

  test('the panel\'s coloured boxes drag the stop and the farthest level with the 1:2 lock; the corner resizes the panel within its bounds', async () => {
    const { page } = s;
    await clearPlan(s);
    // The price moves as far as the pointer would move it on the chart's price scale.
    const perPx = await page.evaluate(() => {
      const series = window.ZOLT.chart.getCandleSeries();
      return (series.coordinateToPrice(0) - series.coordinateToPrice(100)) / 100;
    });
    const dragBox = async (id, dy) => {
      const b = await page.locator(id).boundingBox();
      await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
      await page.mouse.down();
      await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2 + dy / 2);
      await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2 + dy);
      await page.mouse.up();
    };
    const near = (a, b, tol, what) => assert.ok(Math.abs(a - b) <= tol, `${what}: ${a} vs ${b}`);
    const locked = (p, what) => near(Math.abs(p.tps[0].price - p.entry), 2 * Math.abs(p.entry - p.sl), 2e-5, what);

    await page.click('#taBuy');
    const draft = await plan(s);
    await dragBox('#taSlBox', 30);                  // the stop 30 px lower
    const moved = await plan(s);
    near(moved.sl, draft.sl - 30 * perPx, 3 * perPx + 1e-5, 'the stop follows the box');
    assert.ok(moved.sl < draft.sl);
    locked(moved, 'the farthest level at twice the new stop distance');
    const pips = Math.abs(moved.entry - moved.sl) / PIP;
    const equity = await page.evaluate(() => window.ZOLT.positions.getAccountSnapshot().equity);
    const lot = Math.round(equity / 100 / (pips * 10) * 100) / 100;   // 1 % of the equity, 10 per pip per lot
    await waitFor(`the lot from the risk budget over the new stop (${lot})`, async () => (await plan(s)).lot === lot, 5000);
    assert.equal(await page.textContent('#taSlBox'), `SL ${moved.sl.toFixed(5)}`);

    const from = traced(s, 'order_modify').length;
    await page.click('#taBuy');                     // sent from the side
    const live = await liveAfterSend(s);
    await dragBox('#taTpBox', -20);                 // the target 20 px higher
    await waitFor('the modification', () => traced(s, 'order_modify').length === from + 1, 5000);
    const [m] = traced(s, 'order_modify').slice(from);
    const now = await plan(s);
    assert.deepEqual([m.ticket, m.symbol, m.sl, m.tp], [live.ticket, 'EURUSD', now.sl, now.tps[0].price]);
    assert.ok(m.tp > live.tps[0].price, 'the target higher');
    locked(now, 'the stop follows the target at half its distance');
    await waitFor('the broker\'s answer', async () => (await statusText(s)).startsWith(`#${live.ticket} 止损`), 5000);

    // The corner: dragged far out, the panel stops at its bounds, and the size is kept.
    const box = await page.evaluate(() => { const c = document.getElementById('chartContainer'); return [c.clientWidth, c.clientHeight]; });
    const want = [Math.min(520, Math.max(280, box[0] - 8)), Math.min(900, Math.max(420, box[1] - 48))];
    const dragCorner = async (dx, dy) => {
      const c = await page.locator('#taResize').boundingBox();
      await page.mouse.move(c.x + c.width / 2, c.y + c.height / 2);
      await page.mouse.down();
      await page.mouse.move(c.x + dx / 4, c.y + dy / 4);
      await page.mouse.move(c.x + dx, c.y + dy);
      await page.mouse.up();
    };
    const sizes = () => page.evaluate(() => {
      const el = document.getElementById('chartTradeAssistPanel');
      const p = JSON.parse(localStorage.getItem('zolt:tradeAssistPrefs'));
      return { shown: [el.offsetWidth, el.offsetHeight], saved: [p.w, p.h] };
    });
    await dragCorner(2000, 2000);
    assert.deepEqual(await sizes(), { shown: want, saved: want }, `the largest size in a chart of ${box.join(' × ')}`);
    await dragCorner(-2000, -2000);
    assert.deepEqual(await sizes(), { shown: [260, 360], saved: [260, 360] }, 'the smallest size');
  });

  test('a forced stop of the risk centre keeps a new plan from being sent, from 下单 and from the side clicked again', async () => {
    const { page } = s;
    await clearPlan(s);
    const orders = traced(s, 'order_send').length;
    const key = 'zolt_risk_engine_map_v1';
    await page.evaluate(([k, id]) => localStorage.setItem(k, JSON.stringify({ [id]: { status: 'stopped', running: true } })), [key, ACCOUNT]);
    try {
      await page.click('#taSell');
      // The same sell draft, sent once with 下单 and once with its side.
      for (const button of ['#taSend', '#taSell']) {
        await page.click(button);
        await page.waitForSelector('#riskOpenBlockModal:not([hidden])', { timeout: 3000 });
        assert.equal(await statusText(s), '受风控限制，禁止开仓', button);
        await page.waitForTimeout(500);
        assert.equal(traced(s, 'order_send').length, orders, `nothing sent under the block (${button})`);
        await page.click('#riskOpenBlockOk');
        await page.waitForSelector('#riskOpenBlockModal', { state: 'hidden', timeout: 3000 });
        assert.equal((await plan(s))?.mode, 'draft', 'the draft stays unsent');
      }
    } finally {
      await page.evaluate((k) => localStorage.removeItem(k), key);
    }
  });
  test('a handed-over plan is drawn as it came, refused with its stop on the wrong side, and dropped from its dock', async () => {
    const { page } = s;
    await clearPlan(s);
    const orders = traced(s, 'order_send').length;
    const bid = await page.evaluate(() => window.ZOLT.chart.getBid());
    const price = (pips) => Number((bid + pips * PIP).toFixed(5));
    const open = (p) => page.evaluate((x) => window.ZOLT.tradeAssist.openSignalPlan(x), p);
    assert.equal(await open({ side: 'buy', entry: price(0), sl: 0, tp: price(30) }), false, 'no stop, no plan');
    assert.equal(await open({ side: 'buy', entry: price(0), sl: price(10), tp: price(30) }), false, 'a stop above a buy is not rewritten');
    assert.equal(await open({ side: 'buy', entry: price(-5), sl: price(-25), tp: price(30) }), true);
    const p = await plan(s);
    assert.deepEqual([p.source, p.entry, p.sl, p.tps.map((t) => [t.price, t.pct]), p.lot], ['signal', price(-5), price(-25), [[price(30), 100]], 0.01]);
    assert.equal(await page.isVisible('#signalPlanDock'), true);
    await page.click('#signalPlanDrop');
    assert.equal(await plan(s), null);
    assert.equal(await page.isVisible('#signalPlanDock'), false);
    assert.equal(traced(s, 'order_send').length, orders, 'drawing a plan sends nothing');
  });
});

describe('partial take-profits on a rising market', () => {
  let s;
  // A Tuesday morning whose seeded series, from any fill between 08:06 and 08:55 server time,
  // rises 20 pips within 85 minutes and never comes within 12 pips of a 20-pip stop; run at a
  // simulated minute per second, so the setup may take up to about 40 s.
  before(async () => { s = await openScene({ now: Date.UTC(2026, 11, 15, 6, 12, 0) / 1000, speed: 60 }); });
  after(() => closeScene(s));

  test('1R/2R/3R at 30/30/40 % of 1 lot: one 0.3 close at 1R after a refusal that does not flood; the trader\'s own position is left alone', async () => {
    const { page } = s;
    // The trader's own 1-lot buy of the same symbol, opened before the plan.
    const own = await page.evaluate(() => window.ZOLT.mt.orderSend({ symbol: 'EURUSD', volume: 1, side: 'buy', comment: 'MANUAL' }));
    assert.equal(own.ok, true, JSON.stringify(own));
    const ownTicket = own.data.ticket;
    await waitFor('the own position listed', () => page.evaluate((t) => window.ZOLT.positions.getAll().some((r) => r.ticket === t), ownTicket), 10000);

    await turnOn(s);
    await page.selectOption('#taLock', '3');
    await page.click('#taBuy');
    await page.uncheck('#taLotCalc');
    await page.fill('#taLot', '1');
    await page.press('#taLot', 'Tab');
    await page.click('#taAddLevel');
    await page.click('#taAddLevel');
    const level = (n, cls) => `#taLevels .ta-level:nth-child(${n}) .${cls}`;
    for (const [n, r] of [[1, '1'], [2, '2']]) { await page.fill(level(n, 'ta-level-r'), r); await page.press(level(n, 'ta-level-r'), 'Enter'); }
    await page.fill(level(1, 'ta-level-pct'), '40');
    await page.press(level(1, 'ta-level-pct'), 'Enter');
    await page.fill(level(3, 'ta-level-pct'), '40');
    await page.press(level(3, 'ta-level-pct'), 'Enter');
    const draft = await plan(s);
    assert.deepEqual(draft.tps.map((t) => t.pct), [30, 30, 40]);
    assert.deepEqual(draft.tps.map((t) => Number((Math.abs(t.price - draft.entry) / Math.abs(draft.entry - draft.sl)).toFixed(1))), [1, 2, 3]);
    assert.equal(draft.lot, 1);

    await page.click('#taSend');
    const p = await liveAfterSend(s);
    assert.notEqual(p.ticket, ownTicket, 'the trader\'s position is not taken for the plan\'s');
    assert.equal(traced(s, 'order_send').length, 2);
    const oneR = p.tps[0].price;

    arm(s, 'order_close#1+:error=交易被拒绝');
    await waitFor(`the bid at 1R (${oneR})`, () => traced(s, 'order_close').length > 0, 120000)
      .catch(async (e) => { throw new Error(`${e.message}; bid ${await page.evaluate(() => window.ZOLT.chart.getBid())}, ${await statusText(s)}`); });
    await page.waitForTimeout(3500);
    const refused = traced(s, 'order_close');
    assert.ok(refused.length <= 3, `a refused close waits before the next try (${refused.length} in 3.5 s)`);
    assert.ok(refused.every((c) => c.fault), 'each of them refused by the broker');
    assert.equal(await statusText(s), '交易被拒绝');
    arm(s, '');
    await waitFor('the partial close accepted', () => traced(s, 'order_close').some((c) => !c.fault), 30000);
    const done = traced(s, 'order_close').filter((c) => !c.fault);
    assert.deepEqual([done[0].ticket, done[0].volume], [p.ticket, 0.3]);
    await waitFor('TP1 marked closed', async () => (await plan(s)).tps[0].filled, 5000);
    await page.waitForTimeout(1000);
    const after = await plan(s);
    const tpCloses = traced(s, 'order_close').filter((c) => !c.fault);
    assert.equal(tpCloses.length, after.tps[1].filled ? 2 : 1, 'one close per level reached');
    const left = (await page.evaluate((t) => window.ZOLT.positions.getAll().find((r) => r.ticket === t), p.ticket)).volume;
    assert.equal(left.toFixed(2), after.tps[1].filled ? '0.40' : '0.70');

    const history = await page.evaluate(() => window.ZOLT.mt.getHistoryOrders(1, { force: true }));
    const rows = (history.data && history.data.orders) || [];
    assert.ok(rows.some((r) => r.ticket === p.ticket && r.volume === 0.3 && r.closeComment === 'ZOLT_PARTIAL'), JSON.stringify(rows.slice(0, 3)));
    // Nobody else's position is modified or closed.
    for (const type of ['order_close', 'order_modify']) assert.ok(traced(s, type).every((c) => c.ticket !== ownTicket), type);
    const ownRow = await page.evaluate((t) => window.ZOLT.positions.getAll().find((r) => r.ticket === t), ownTicket);
    assert.equal(ownRow.volume, 1);

    // Off with TP2 still to come: warned first, off only on the second click.
    await page.click('#btnTradeAssist');
    assert.match(await statusText(s), /还有分批止盈未执行/);
    assert.equal(await page.evaluate(() => window.ZOLT.tradeAssist.isActive()), true);
    await page.click('#btnTradeAssist');
    assert.equal(await page.evaluate(() => window.ZOLT.tradeAssist.isActive()), false);
  });
});
