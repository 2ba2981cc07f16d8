// A sent trade-assistant plan belongs to the chart window it was drawn in, in Chromium against the
// real core and the stand-in bridge on a market held still (EURUSD never reaches a take-profit, so
// any close in the trace is a fault): switching to another symbol's window parks the plan there and
// nothing is sent for it on the other symbol's prices; coming back brings the position or pending
// order's plan back as it was, and its next change is sent on its own symbol; a plan brought back
// whose position closed meanwhile ends like any other; a reload keeps it; a
// window that changes symbol under the plan ends the plan instead of re-pricing it. On a rising
// market a partial close the broker carried out but never answered is not sent again after a reload.
'use strict';
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { waitFor, signIn } = require('./harness');
const { MT5, PIP, openScene, closeScene, chartShows, traced, plan, statusText, arm, turnOn, sentAndMatched } = require('./trade_assist_scene');

const round5 = (v) => Number(v.toFixed(5));
const farthest = (p) => p.tps.reduce((a, t) => (Math.abs(t.price - p.entry) > Math.abs(a.price - p.entry) ? t : a));
const shape = (p) => ({ mode: p.mode, ticket: p.ticket, side: p.side, entry: p.entry, sl: p.sl,
  tps: p.tps.map((t) => [t.price, t.pct, !!t.filled]) });

// Every order request the broker saw after `from` (a trace length per type).
const since = (s, from) => ({
  modify: traced(s, 'order_modify').slice(from.modify),
  close: traced(s, 'order_close').slice(from.close),
});
const mark = (s) => ({ modify: traced(s, 'order_modify').length, close: traced(s, 'order_close').length });

async function clickWindowOf(s, symbol) {
  const id = await s.page.evaluate((sym) => window.ZOLT.chart.getWindows().find((w) => w.symbol === sym)?.id, symbol);
  assert.ok(id, `a ${symbol} window in the workspace`);
  await s.page.click(`#chartWindowTabs [data-window-id="${id}"] .chart-window-tab-symbol`);
  return s.page.evaluate((i) => window.ZOLT.chart.getWindows().find((w) => w.id === i), id);
}

// A few quotes of the pair now on the chart, so the assistant's engine has had its ticks on them.
async function quotesSeen(s, symbol, n = 3) {
  await s.page.evaluate((sym) => {
    window.__seenQuotes = 0;
    window.__seenFor = sym;
    if (!window.__quoteCounter) {
      window.__quoteCounter = true;
      window.addEventListener('zolt:quote-updated', (e) => {
        if (String(e.detail?.symbol || '').toUpperCase().startsWith(window.__seenFor)) window.__seenQuotes += 1;
      });
    }
  }, symbol);
  await waitFor(`${n} ${symbol} quotes on the chart`, () => s.page.evaluate((k) => window.__seenQuotes >= k, n), 15000);
  await s.page.waitForTimeout(1000);   // four engine ticks on those quotes
}

// A Buy plan of 1R 50 % and 2R 50 % (with a third level: 0.5R 25 %, 1R 50 %, 2R 25 %) sent from the
// panel as a market order, or as a buy limit after its entry line was dragged 15 pips down on the chart.
async function sendPlan(s, kind, levels = 2) {
  const { page } = s;
  if (!(await page.isVisible('#chartTradeAssistPanel'))) await turnOn(s);
  await page.click('#taBuy');
  for (let n = 1; n < levels; n += 1) await page.click('#taAddLevel');
  if (kind === 'limit') {
    const at = await page.evaluate((pip) => {
      const box = document.getElementById('chartContainer');
      const r = box.getBoundingClientRect();
      const series = window.ZOLT.chart.getCandleSeries();
      const p = window.ZOLT.tradeAssist.getPlan();
      const right = box.clientWidth - 64;
      return { x: r.left + right - 20, y: r.top + series.priceToCoordinate(p.entry), to: r.top + series.priceToCoordinate(p.entry - 15 * pip) };
    }, PIP);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.mouse.move(at.x, (at.y + at.to) / 2);
    await page.mouse.move(at.x, at.to);
    await page.mouse.up();
    await waitFor('the plan priced as a buy limit', async () => (await page.textContent('#taKind')) === '买限', 5000)
      .catch(async (e) => { throw new Error(`${e.message}: ${await page.textContent('#taKind')}`); });
  }
  const draft = await plan(s);
  assert.deepEqual(draft.tps.map((t) => t.pct), levels === 2 ? [50, 50] : [25, 50, 25]);
  await page.click('#taSend');
  return sentAndMatched(s, kind === 'limit' ? 'pending' : 'live');
}

// The plan's order leaves by other hands, and the plan with it.
async function endByHand(s, p) {
  await s.page.evaluate(([t, mode, sym]) => (mode === 'live' ? window.ZOLT.positions.closePosition(t) : window.ZOLT.positions.cancelPending(t, sym)),
    [p.ticket, p.mode, p.symbol]);
  await waitFor('the plan ended with its order', async () => (await plan(s)) === null, 10000);
}

describe('a sent plan stays with its own chart window', () => {
  let s;
  // A Wednesday morning on the demo server, the clock held still.
  before(async () => {
    s = await openScene({ now: Date.UTC(2026, 11, 16, 8, 0, 0) / 1000, speed: 0 });
    await waitFor('the equity read', () => s.page.evaluate(() => window.ZOLT.positions.getAccountSnapshot()?.equity > 0), 15000);
  });
  after(() => closeScene(s));

  const rows = [
    // order kind, what the plan becomes, the handle ArrowUp moves and what the broker is then asked
    { kind: 'market', mode: 'live', moved: (was, now, m) => {
      assert.equal(now.sl, round5(was.sl + PIP), 'the stop one pip up');
      assert.deepEqual([m.sl, m.tp], [now.sl, farthest(now).price]);
    } },
    { kind: 'limit', mode: 'pending', moved: (was, now, m) => {
      assert.equal(now.entry, round5(was.entry + PIP), 'the entry one pip up');
      assert.deepEqual([m.price, m.sl, m.tp], [now.entry, now.sl, farthest(now).price]);
    } },
  ];
  for (const row of rows) {
    test(`a ${row.mode} plan is parked in its window while XAUUSD is shown and comes back as it was`, async () => {
      const { page } = s;
      const was = await sendPlan(s, row.kind);
      const from = mark(s);

      const gold = await clickWindowOf(s, 'XAUUSD');
      await chartShows(page, 'XAUUSD', gold.timeframe);
      await quotesSeen(s, 'XAUUSD');
      await page.keyboard.press('ArrowUp');
      await page.waitForTimeout(800);     // a modification would have reached the trace by now
      assert.deepEqual(since(s, from), { modify: [], close: [] }, 'nothing sent for the plan on XAUUSD prices');
      assert.equal(await plan(s), null, 'no EURUSD plan on the XAUUSD chart');

      const back = await clickWindowOf(s, 'EURUSD');
      await chartShows(page, 'EURUSD', back.timeframe);
      await waitFor('the plan back on its chart', async () => (await plan(s))?.ticket === was.ticket, 5000);
      assert.deepEqual(shape(await plan(s)), shape(was), 'the same plan, its prices at EURUSD digits');
      assert.equal(await page.isVisible('#chartTradeAssistPanel'), true);
      assert.equal(await page.textContent('#taSend'), '改单');

      await page.keyboard.press('ArrowUp');
      await waitFor('the modification', () => since(s, from).modify.length === 1, 5000);
      const [m] = since(s, from).modify;
      assert.deepEqual([m.symbol, m.ticket], ['EURUSD', was.ticket]);
      row.moved(was, await plan(s), m);
      await waitFor('the broker\'s answer', async () => (await statusText(s)).startsWith(`#${was.ticket} 止损`), 5000);
      assert.deepEqual(since(s, from).close, []);
      await endByHand(s, await plan(s));
    });
  }

  test('a live plan whose position closed while its window was left comes back, ends after its 8 ticks as 持仓已结束, and stays gone', async () => {
    const { page } = s;
    const was = await sendPlan(s, 'market');
    const gold = await clickWindowOf(s, 'XAUUSD');
    await chartShows(page, 'XAUUSD', gold.timeframe);
    await page.evaluate((t) => window.ZOLT.positions.closePosition(t), was.ticket);
    await waitFor('the position closed elsewhere', () => page.evaluate((t) => !window.ZOLT.positions.getAll().some((r) => r.ticket === t), was.ticket), 10000);
    const from = mark(s);
    const back = await clickWindowOf(s, 'EURUSD');
    await chartShows(page, 'EURUSD', back.timeframe);
    await waitFor('the plan brought back', async () => (await plan(s))?.ticket === was.ticket, 5000);
    await waitFor('the plan ended with its position', async () => (await plan(s)) === null, 10000);
    assert.equal(await statusText(s), '持仓已结束');
    assert.deepEqual(since(s, from), { modify: [], close: [] }, 'nothing sent for a position that is gone');
    // The window's memory now holds no plan: none comes back.
    await chartShows(page, 'XAUUSD', (await clickWindowOf(s, 'XAUUSD')).timeframe);
    await chartShows(page, 'EURUSD', (await clickWindowOf(s, 'EURUSD')).timeframe);
    await page.waitForTimeout(500);
    assert.equal(await plan(s), null);
  });

  test('a reload brings the live plan back with its levels, and its next change goes out on EURUSD', async () => {
    const { page } = s;
    const was = await sendPlan(s, 'market');
    await page.waitForTimeout(1000);      // the window's memory is written within 800 ms of a change
    await signIn(s.opened, MT5, { limitMs: 30000 });
    await chartShows(page, 'EURUSD', 'M15');
    await waitFor('the plan restored after the reload', async () => (await plan(s))?.ticket === was.ticket, 10000);
    assert.deepEqual(shape(await plan(s)), shape(was));
    await page.waitForSelector('#chartTradeAssistPanel', { state: 'visible', timeout: 5000 });
    const from = mark(s);
    await page.keyboard.press('ArrowUp');
    await waitFor('the modification', () => since(s, from).modify.length === 1, 5000);
    const [m] = since(s, from).modify;
    assert.deepEqual([m.symbol, m.ticket, m.sl], ['EURUSD', was.ticket, round5(was.sl + PIP)]);
    await endByHand(s, await plan(s));
  });

  test('a position row of XAUUSD clicked into the plan\'s window ends the plan; nothing is sent for it on XAUUSD', async () => {
    const { page } = s;
    const own = await page.evaluate(() => window.ZOLT.mt.orderSend({ symbol: 'XAUUSD', volume: 0.01, side: 'buy', comment: 'MANUAL' }));
    assert.equal(own.ok, true, JSON.stringify(own));
    const was = await sendPlan(s, 'market');
    const from = mark(s);
    if (!(await page.isVisible('#positionsTbody'))) await page.click('#positionsDrawerToggle');
    const rowCell = `#positionsTbody tr[data-ticket="${own.data.ticket}"] [data-col="symbol"]`;
    await page.waitForSelector(rowCell, { state: 'visible', timeout: 10000 });
    const windowId = await page.evaluate(() => window.ZOLT.chart.getActiveWindowId());
    await page.click(rowCell);
    await chartShows(page, 'XAUUSD', 'M15');
    assert.equal(await page.evaluate(() => window.ZOLT.chart.getActiveWindowId()), windowId, 'the same window, now on XAUUSD');
    await quotesSeen(s, 'XAUUSD');
    await page.keyboard.press('ArrowUp');
    await page.waitForTimeout(800);
    assert.deepEqual(since(s, from), { modify: [], close: [] }, 'nothing sent for the plan on XAUUSD prices');
    assert.equal(await plan(s), null, 'the plan ended with its window\'s symbol');
    assert.match(await statusText(s), new RegExp(`^图表已换品种：EURUSD #${was.ticket} 的计划尺已结束`));
    const left = await page.evaluate((t) => window.ZOLT.positions.getAll().find((r) => r.ticket === t), was.ticket);
    assert.deepEqual([left.symbol, left.volume, left.sl], ['EURUSD', was.lot, was.sl], 'the position untouched at the broker');
  });
});

describe('a partial close on its way across a reload', () => {
  let s;
  // The rising Tuesday morning of the partial take-profit test, a simulated minute per second.
  before(async () => { s = await openScene({ now: Date.UTC(2026, 11, 15, 6, 12, 0) / 1000, speed: 60 }); });
  after(() => closeScene(s));

  test('the broker carried out TP1 but never answered: after a reload the level is read from the lots, never closed again', async () => {
    const { page } = s;
    const was = await sendPlan(s, 'market', 3);
    arm(s, 'order_close#1:noreply');
    await waitFor(`the bid at TP1 (${was.tps[0].price})`, () => traced(s, 'order_close').length > 0, 120000)
      .catch(async (e) => { throw new Error(`${e.message}; bid ${await page.evaluate(() => window.ZOLT.chart.getBid())}, ${await statusText(s)}`); });
    const [close] = traced(s, 'order_close');
    assert.deepEqual([close.ticket, close.fault], [was.ticket, 'noreply']);
    assert.ok(Math.abs(close.volume - was.lot / 4) <= 0.01, `a quarter of ${was.lot} lots: ${close.volume}`);
    await page.waitForTimeout(1000);      // the window's memory is written within 800 ms of a change
    await signIn(s.opened, MT5, { limitMs: 30000 });
    await chartShows(page, 'EURUSD', 'M15');
    await waitFor('TP1 read as closed from the position\'s lots', async () => (await plan(s))?.tps[0].filled === true, 15000)
      .catch(async (e) => { throw new Error(`${e.message}; ${JSON.stringify(await plan(s))}; ${await statusText(s)}`); });
    // The market goes on rising at a simulated minute per second: by now TP2 may have been reached
    // too, and its own close is then the newest line; TP1's line otherwise.
    const status = await statusText(s);
    if (status.startsWith('TP2 ')) {
      assert.ok(traced(s, 'order_close').slice(1).some((c) => !c.fault), `${status} with no TP2 close the broker saw`);
    } else {
      assert.equal(status, `TP1 已平 ${close.volume.toFixed(2)} 手`);
    }
    await page.waitForTimeout(1500);      // a second close would have reached the trace by now
    // The market goes on rising: a later close may be TP2's own half of the lots, never TP1's again.
    const later = traced(s, 'order_close').slice(1);
    assert.deepEqual(later.filter((c) => c.volume === close.volume), [], 'TP1 closed once');
    const row = await page.evaluate((t) => window.ZOLT.positions.getAll().find((r) => r.ticket === t), was.ticket);
    const closed = [close, ...later.filter((c) => !c.fault)].reduce((sum, c) => sum + c.volume, 0);
    assert.equal(row.volume.toFixed(2), (was.lot - closed).toFixed(2));
  });
});
