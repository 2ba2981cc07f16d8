// The parallel channel and the cross measure in Chromium against the real core and the stand-in
// bridge, driven with the toolbar and the mouse: a channel dragged out with the tool on stays on its
// bars when older history is paged in; with the tool off a press off every channel reaches the
// chart, while the channel itself stays editable and deletable; Escape in a text field leaves the
// tool on; a middle-button drag measures and the × deletes the measurement; the Escape that closes
// an indicator dialog leaves the measurement alone.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage, waitFor, signIn } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);
const SYMBOL = 'EURUSD';

let host, browser, page, consoleErrors;

// A point of the plot at fractions of its width and height, in page pixels.
function plotPoint(fx, fy) {
  return page.evaluate(([x, y]) => {
    const r = document.getElementById('zoltChartMount').getBoundingClientRect();
    const ins = window.ZOLT.chart.getPlotInsets();
    return { x: r.left + (r.width - ins.right) * x, y: r.top + (r.height - ins.bottom) * y };
  }, [fx, fy]);
}

async function drag(from, to, button = 'left') {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down({ button });
  await page.mouse.move(to.x, to.y, { steps: 10 });
  await page.mouse.up({ button });
}

const channels = () => page.evaluate(() => window.ZOLT.channelDraw.getChannels());
const barTime = (logical) => page.evaluate((l) => window.ZOLT.chart.getCandles()[Math.round(l)]?.time ?? null, logical);
const toastText = () => page.$eval('#chartToast', (n) => n.textContent);

before(async () => {
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0' } });
  const opened = await openPage(host, '/index.html');
  ({ browser, page, consoleErrors } = opened);
  await signIn(opened, MT5);
  await page.evaluate((s) => window.ZOLT.chart.openSymbol(s, 'M15'), SYMBOL);
  await waitFor(`${SYMBOL} bars`, () => page.evaluate((s) => window.ZOLT.chart.candlesReadyFor(s, 'M15'), SYMBOL), 20000);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('a channel dragged out with the tool on keeps its bars when older history is paged in', async () => {
  await page.click('#btnToolChannel');
  assert.equal(await page.evaluate(() => window.ZOLT.channelDraw.isActive()), true);
  assert.equal(await page.getAttribute('#btnToolChannel', 'aria-pressed'), 'true');
  assert.match(await toastText(), /^平行通道：/);
  await drag(await plotPoint(0.45, 0.5), await plotPoint(0.7, 0.45));
  const [made] = await channels();
  assert.ok(made, 'one channel was drawn');
  assert.equal((await channels()).length, 1);
  assert.ok(made.offset !== 0, 'the far border was fitted');
  const timeA = await barTime(made.a.logical), timeB = await barTime(made.b.logical);
  const barsBefore = await page.evaluate(() => window.ZOLT.chart.getCandles().length);

  // Turn the tool off and scroll far back as a trader would, until an older page arrives.
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => window.ZOLT.channelDraw.isActive()), false);
  for (let i = 0; i < 12; i += 1) {
    if (await page.evaluate((n) => window.ZOLT.chart.getCandles().length > n, barsBefore)) break;
    await drag(await plotPoint(0.1, 0.3), await plotPoint(0.9, 0.3));
    await page.waitForTimeout(150);
  }
  const barsAfter = await page.evaluate(() => window.ZOLT.chart.getCandles().length);
  assert.ok(barsAfter > barsBefore, `older bars were paged in (${barsBefore} -> ${barsAfter})`);
  const [moved] = await channels();
  assert.equal((await channels()).length, 1, 'panning with the tool off drew nothing');
  assert.equal(await barTime(moved.a.logical), timeA, 'end a stays on its bar');
  assert.equal(await barTime(moved.b.logical), timeB, 'end b stays on its bar');
  assert.ok(Math.abs(moved.a.logical - made.a.logical - (barsAfter - barsBefore)) < 1e-6, 'its index moved by the bars added');
});

test('Escape in a text field leaves the channel tool on; outside it turns the tool off', async () => {
  await page.click('#btnToolChannel');
  await page.click('#btnToolIndicators');
  await page.focus('#chartIndSearch');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => window.ZOLT.channelDraw.isActive()), true);
  await page.click('#btnToolIndicators');        // the menu closes
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => window.ZOLT.channelDraw.isActive()), false);
  assert.equal(await toastText(), '已退出平行通道');
});

test('with the tool on, the far border widens the channel and the disc over end a deletes it', async () => {
  // Bring the channel back into view after the paging above.
  await page.evaluate(() => {
    const [ch] = window.ZOLT.channelDraw.getChannels();
    window.ZOLT.chart.getChart().timeScale().setVisibleLogicalRange({ from: ch.a.logical - 60, to: ch.b.logical + 60 });
  });
  await page.waitForTimeout(100);
  await page.click('#btnToolChannel');
  const spot = () => page.evaluate(() => {
    const [ch] = window.ZOLT.channelDraw.getChannels();
    const c = window.ZOLT.chart, ts = c.getChart().timeScale(), s = c.getCandleSeries();
    const r = document.getElementById('chartContainer').getBoundingClientRect();
    const at = (l, p) => ({ x: r.left + ts.logicalToCoordinate(l), y: r.top + s.priceToCoordinate(p) });
    const mid = (ch.a.logical + ch.b.logical) / 2;
    const base = ch.a.price + (ch.b.price - ch.a.price) * ((mid - ch.a.logical) / (ch.b.logical - ch.a.logical));
    return { a: at(ch.a.logical, ch.a.price), far: at(mid, base + ch.offset), offset: ch.offset };
  });
  const before = await spot();
  const away = before.offset > 0 ? -30 : 30;          // pixels grow downward: away from the base
  await drag(before.far, { x: before.far.x, y: before.far.y + away });
  const after = await spot();
  assert.equal((await channels()).length, 1);
  assert.ok(Math.abs(after.offset) > Math.abs(before.offset), `widened: ${before.offset} -> ${after.offset}`);
  await page.mouse.click(after.a.x, after.a.y - 16);
  assert.equal((await channels()).length, 0);
  assert.equal(await toastText(), '已删除这条通道');
  await page.keyboard.press('Escape');
});

// Where a channel's end a, delete disc and far border stand now, in page pixels.
const channelSpot = () => page.evaluate(() => {
  const [ch] = window.ZOLT.channelDraw.getChannels();
  const c = window.ZOLT.chart, ts = c.getChart().timeScale(), s = c.getCandleSeries();
  const r = document.getElementById('chartContainer').getBoundingClientRect();
  const at = (l, p) => ({ x: r.left + ts.logicalToCoordinate(l), y: r.top + s.priceToCoordinate(p) });
  // A whole bar near the middle: the chart gives no coordinate for a fractional index.
  const mid = Math.round((ch.a.logical + ch.b.logical) / 2);
  const base = ch.a.price + (ch.b.price - ch.a.price) * ((mid - ch.a.logical) / (ch.b.logical - ch.a.logical));
  const a = at(ch.a.logical, ch.a.price);
  return { a, disc: { x: a.x, y: a.y - 16 }, far: at(mid, base + ch.offset), offset: ch.offset };
});

// The channel canvas's pixel at a page point: [r, g, b, alpha].
const channelPixel = (pt) => page.evaluate(({ x, y }) => {
  const cv = document.getElementById('chartChannelLayer');
  const r = cv.getBoundingClientRect();
  const sx = cv.width / r.width, sy = cv.height / r.height;
  return Array.from(cv.getContext('2d').getImageData(Math.round((x - r.left) * sx), Math.round((y - r.top) * sy), 1, 1).data);
}, pt);

const visibleFrom = () => page.evaluate(() => window.ZOLT.chart.getChart().timeScale().getVisibleLogicalRange().from);

test('with the tool off the channel stays editable and deletable, whether or not the tool is active; a press off it still pans', async () => {
  await page.click('#btnToolChannel');
  await drag(await plotPoint(0.4, 0.5), await plotPoint(0.65, 0.42));
  assert.equal((await channels()).length, 1, 'one channel drawn');
  await page.click('#btnToolChannel');
  assert.equal(await page.evaluate(() => window.ZOLT.channelDraw.isActive()), false);

  // Its delete disc is still drawn: dark, opaque, 5 px right of the centre (clear of the ×).
  const before = await channelSpot();
  await waitFor('the disc drawn with the tool off', async () => {
    const [r, g, b, alpha] = await channelPixel({ x: before.disc.x + 5, y: before.disc.y });
    return alpha > 200 && r < 60 && g < 60 && b < 60;
  }, 3000);

  // The far border widens it; the chart does not pan with that drag.
  const from = await visibleFrom();
  const away = before.offset > 0 ? -30 : 30;
  await drag(before.far, { x: before.far.x, y: before.far.y + away });
  const widened = await channelSpot();
  assert.ok(Math.abs(widened.offset) > Math.abs(before.offset), `widened: ${before.offset} -> ${widened.offset}`);
  assert.equal(await visibleFrom(), from, 'the edit did not pan the chart');

  // A drag off every channel reaches the chart and draws nothing.
  await drag(await plotPoint(0.15, 0.15), await plotPoint(0.3, 0.15));
  await waitFor('the chart panned', async () => (await visibleFrom()) !== from, 3000);
  assert.equal((await channels()).length, 1, 'panning drew nothing');

  // A click on the disc deletes it.
  const now = await channelSpot();
  await page.mouse.click(now.disc.x, now.disc.y);
  assert.equal((await channels()).length, 0);
  assert.equal(await toastText(), '已删除这条通道');
  assert.equal(await page.evaluate(() => window.ZOLT.channelDraw.isActive()), false);
});

test('the cross measure: a middle-button drag measures at any time, the × deletes it, the tool excludes the channel', async () => {
  await page.click('#btnToolChannel');
  await page.click('#btnToolCross');
  assert.equal(await page.evaluate(() => window.ZOLT.crossMeasure.isActive()), true);
  assert.equal(await page.evaluate(() => window.ZOLT.channelDraw.isActive()), false, 'turning the measure on turns the channel off');
  await page.click('#btnToolCross');
  assert.equal(await toastText(), '已退出十字测量');

  // The tool off: the middle button still measures.
  await drag(await plotPoint(0.3, 0.4), await plotPoint(0.5, 0.6), 'middle');
  assert.equal(await page.evaluate(() => window.ZOLT.crossMeasure.hasMeasurement()), true);
  const close = page.locator('#chartCrossClose');
  await close.waitFor({ state: 'visible', timeout: 5000 });     // painted on the next frame
  // A press released where it started keeps the measurement.
  const p = await plotPoint(0.6, 0.5);
  await drag(p, p, 'middle');
  assert.equal(await page.evaluate(() => window.ZOLT.crossMeasure.hasMeasurement()), true);
  await close.click();
  assert.equal(await page.evaluate(() => window.ZOLT.crossMeasure.hasMeasurement()), false);
  assert.equal(await toastText(), '已删除这条测量');
  await close.waitFor({ state: 'hidden', timeout: 5000 });

  // With the tool on, the primary button measures on its layer; Escape clears it and turns it off.
  await page.click('#btnToolCross');
  await drag(await plotPoint(0.35, 0.3), await plotPoint(0.55, 0.5));
  assert.equal(await page.evaluate(() => window.ZOLT.crossMeasure.hasMeasurement()), true);
  await page.keyboard.press('Escape');
  assert.deepEqual(await page.evaluate(() => [window.ZOLT.crossMeasure.hasMeasurement(), window.ZOLT.crossMeasure.isActive()]), [false, false]);
  assert.equal(await toastText(), '已退出十字测量');
  assert.deepEqual(consoleErrors.filter((e) => /cross-measure|channel-draw/.test(e)), []);
});

test('one Escape with an indicator dialog open closes the dialog only: the measurement stays and the tool stays on', async () => {
  await page.click('#btnToolCross');
  assert.equal(await page.evaluate(() => window.ZOLT.crossMeasure.isActive()), true);
  await drag(await plotPoint(0.35, 0.35), await plotPoint(0.55, 0.55));
  assert.equal(await page.evaluate(() => window.ZOLT.crossMeasure.hasMeasurement()), true);

  await page.click('#btnToolIndicators');
  const entry = page.locator('#chartIndMenuList [data-ind-key="RSI"]');
  await entry.scrollIntoViewIfNeeded();
  await entry.click();
  await page.waitForSelector('#indParamsOverlay:not([hidden]) .ind-title', { state: 'visible' });
  // The dialog focuses its first field a moment after opening; the title click takes that away.
  await waitFor('the first field focused', () => page.evaluate(() => !!document.activeElement?.closest?.('#indParamsOverlay [data-field]')), 3000);
  await page.click('#indParamsOverlay .ind-title');
  await waitFor('no field has the focus', () => page.evaluate(() => !document.activeElement?.matches?.('input, textarea, select')), 3000);

  await page.keyboard.press('Escape');
  await waitFor('the dialog closed', () => page.evaluate(() => {
    const m = document.getElementById('indParamsOverlay');
    return !m || m.hidden || getComputedStyle(m).display === 'none';
  }), 3000);
  assert.deepEqual(await page.evaluate(() => [window.ZOLT.crossMeasure.hasMeasurement(), window.ZOLT.crossMeasure.isActive()]), [true, true],
    'the measurement exists and the cross measure is still active');

  // The next Escape, with no dialog open, clears it and turns the tool off.
  await page.keyboard.press('Escape');
  assert.deepEqual(await page.evaluate(() => [window.ZOLT.crossMeasure.hasMeasurement(), window.ZOLT.crossMeasure.isActive()]), [false, false]);
});
