// Trade sounds without working audio, in Chromium against the stand-in: the audio context cannot
// even be made, and an order from the ticket still goes out once, is confirmed and is listed, with
// nothing thrown on the page.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, waitFor, readJsonLines } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server, so the forex market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

let host, browser, page, trace, consoleErrors;

// Before any script: no audio device (every audio constructor throws) and the events recorded.
function noAudio() {
  const refuse = function () { throw new DOMException('no audio output device', 'NotSupportedError'); };
  window.AudioContext = refuse;
  window.webkitAudioContext = refuse;
  window.Audio = refuse;
  const rec = (window.__rec = { entries: [], after: [], ready: 0, workspace: 0, made: 0 });
  window.addEventListener('zolt:mt-ready', () => { rec.ready += 1; });
  window.addEventListener('zolt:workspace-ready', () => { rec.workspace += 1; });
  window.addEventListener('zolt:trade-entry', (e) => rec.entries.push(e.detail));
  // A listener that joins after the sounds module: it must still hear every entry, at once.
  window.addEventListener('DOMContentLoaded', () => {
    window.addEventListener('zolt:trade-entry', (e) => rec.after.push(e.detail.ticket));
  });
}

const sends = () => readJsonLines(trace).filter((e) => e.type === 'order_send');
const rec = () => page.evaluate(() => window.__rec);

before(async () => {
  trace = path.join(fs.mkdtempSync('/tmp/zolt-sounds-'), 'bridge-trace.jsonl');
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: trace } });
  let bootQuiet;
  ({ browser, page, bootQuiet, consoleErrors } = await openPage(host, '/index.html'));
  await page.addInitScript(noAudio);
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
  await page.evaluate((a) => window.ZOLT.mt.seamlessLogin(a), MT5);
  await waitFor('the session and its workspace', async () => { const r = await rec(); return r.ready > 0 && r.workspace > 0; }, 20000);
  await bootQuiet(Date.now());
  await page.evaluate(() => window.ZOLT.chart.openSymbol('EURUSD', 'M15'));
  await waitFor('a real EURUSD quote', () => page.evaluate(() => window.ZOLT.chart.getSymbol() === 'EURUSD'
    && window.ZOLT.chart.getBid() > 0 && window.ZOLT.chart.getAsk() > window.ZOLT.chart.getBid()), 20000);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('with no audio device a BUY from the ticket is sent once, confirmed and listed, and the page stays quiet', async () => {
  assert.equal(await page.evaluate(() => window.ZOLT.sounds.isEnabled()), true, 'the sounds are on');
  await page.keyboard.press('F9');
  await page.waitForSelector('#tradePanelWindow', { state: 'visible' });
  await page.click('#tradeBuyBtn');
  await waitFor('the order at the broker', () => sends().length >= 1, 10000);
  await waitFor('the confirmed entry', async () => (await rec()).entries.length >= 1, 10000);
  await page.waitForTimeout(600);                  // a second order would have reached the trace by now
  const r = await rec();
  assert.equal(sends().length, 1);
  assert.equal(r.entries.length, 1);
  const ticket = r.entries[0].ticket;
  assert.ok(ticket > 0);
  assert.deepEqual(r.after, [ticket], 'the later listener heard the entry too');
  await waitFor('the position in the toolbox', () => page.evaluate((t) => window.ZOLT.positions.getAll().some((p) => p.ticket === t), ticket), 5000);
  await page.evaluate(() => { window.ZOLT.sounds.previewEntry(); window.ZOLT.sounds.previewExit(); });
  assert.deepEqual(consoleErrors.filter((e) => /audio|sound|NotSupported/i.test(e)), []);
});
