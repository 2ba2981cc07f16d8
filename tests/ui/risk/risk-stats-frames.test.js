// When the risk statistics ask for a frame: the float and the toolbar badge are painted again after
// every positions render and timer tick, but a frame is asked only when a figure they show would
// change (a trigger, a rule switched on, the engine started, the float opened).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');

const DEFS = [
  { key: 'maxSingleLots', label: '限制单笔手数', groupCode: 'position', type: 'lots' },
  { key: 'maxDailyTrades', label: '限制当日交易笔数', groupCode: 'freq', type: 'count' },
];

function page() {
  const win = createWindow();
  const doc = win.document;
  doc.body.append(el(doc, 'div', { id: 'chartContainer' }), el(doc, 'button', { id: 'btnRiskStats' }));
  const frames = [];
  win.requestAnimationFrame = (fn) => frames.push(fn);
  win.setTimeout = () => 0;
  win.setInterval = () => 0;
  const context = loadWindow(['js/risk/risk-stats-logic.js'], win);
  const ZOLT = context.ZOLT;
  const risk = { running: true, logs: [], settings: { enabled: { maxSingleLots: true }, maxSingleLots: 0.1, maxDailyTrades: 5 } };
  ZOLT.risk = {
    getRuleDefs: () => DEFS, getSettings: () => risk.settings, getLogs: () => risk.logs,
    isRunning: () => risk.running, getStatus: () => 'running',
  };
  ZOLT.mt = { getAccountId: () => 'MT5:Srv:1' };
  ZOLT.chart = { getPlotInsets: () => ({ right: 60 }) };
  ZOLT.drag = { readZoom: () => 1 };
  runInto(context, ['js/risk/risk-stats.js']);
  const flush = () => { const f = frames.splice(0); f.forEach((fn) => fn()); return f.length; };
  const rendered = () => win.dispatchEvent(new win.CustomEvent('zolt:positions-rendered'));
  const badge = () => doc.querySelector('#btnRiskStats .risk-stats-badge');
  return { win, doc, ZOLT, risk, frames, flush, rendered, badge };
}

test('positions renders that change no figure ask for no frame; a change is painted in the next frame', () => {
  const p = page();
  p.rendered();
  assert.equal(p.flush(), 1, 'the first paint');
  assert.equal(p.badge().textContent, '1');
  for (let i = 0; i < 5; i++) p.rendered();
  assert.equal(p.frames.length, 0, 'the same figures: nothing to repaint');

  p.risk.settings = { ...p.risk.settings, enabled: { maxSingleLots: true, maxDailyTrades: true } };
  p.rendered();
  assert.equal(p.flush(), 1, 'a rule switched on');
  assert.equal(p.badge().textContent, '2');

  p.risk.running = false;
  p.rendered();
  assert.equal(p.flush(), 1, 'the engine stopped');
  assert.equal(p.badge().hidden, true);
  p.rendered();
  assert.equal(p.frames.length, 0);
});

test('the open float shows a new trigger count in the next frame, and repaints nothing while the counts stand', () => {
  const p = page();
  p.ZOLT.riskStats.setVisible(true);
  const count = () => p.doc.querySelector('#chartRiskFloat .risk-stats-count')?.textContent;
  assert.equal(count(), '0');
  p.rendered(); p.flush();
  p.rendered();
  assert.equal(p.frames.length, 0, 'nothing moved since the float was painted');
  const d = new Date();
  const pad = (n) => String(n).padStart(2, '0');
  const now = `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
  p.risk.logs = [{ time: now, rule: '限制单笔手数', action: '强平出场', accountId: 'MT5:Srv:1' }];
  p.win.dispatchEvent(new p.win.CustomEvent('zolt:risk-triggered'));
  assert.equal(p.flush(), 1);
  assert.equal(count(), '1');
  // The toolbar drawn again without its badge: painted again though no figure moved.
  p.doc.getElementById('btnRiskStats').replaceWith(el(p.doc, 'button', { id: 'btnRiskStats' }));
  p.rendered();
  assert.equal(p.flush(), 1);
  assert.equal(p.badge().textContent, '1');
});
