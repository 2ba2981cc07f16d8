// The strength sheet's load against a fake bridge client: at most two crosses read at a time, a
// reading answered with ok false leaves its bars empty while a failed one drops the cross, the
// missing crosses named in the status, and a forced reload that overtakes a load stops it silently.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');
const { createFakeClock } = require('../support/fake-clock');

const flush = async () => { for (let i = 0; i < 20; i++) await new Promise((r) => setImmediate(r)); };

function deferred() {
  let resolve;
  const promise = new Promise((r) => { resolve = r; });
  return { promise, resolve };
}

const bars = (open, close) => ({ ok: true, data: { bars: [{ time: 1, open, high: Math.max(open, close), low: Math.min(open, close), close }] } });

// names: the broker's symbols; answer(name, tf): the reply (or a throw) once the test releases it.
function setup(names) {
  const globals = createWindow({ clock: createFakeClock() });
  const doc = globals.document;
  const pop = el(doc, 'section', { id: 'strengthPop' },
    el(doc, 'span', { id: 'strengthStatusText' }), el(doc, 'span', { id: 'strengthStatusCount' }),
    el(doc, 'div', { id: 'strengthTicks' }), el(doc, 'div', { id: 'strengthBoard' }));
  doc.body.appendChild(pop);
  const pending = [];
  let inFlight = 0;
  let most = 0;
  const mt = {
    isConnected: () => true,
    isBridgeHeavy: () => false,
    symbolsForSearch: () => names.map((symbol) => ({ symbol })),
    listSymbols: async () => ({ ok: true }),
    getRateOne(name, tf) {
      inFlight += 1;
      most = Math.max(most, inFlight);
      const d = deferred();
      pending.push({ name, tf, release: (reply) => { inFlight -= 1; d.resolve(reply); } });
      return d.promise.then((r) => { if (r instanceof Error) throw r; return r; });
    },
    ratesToCandles: (data) => ({ candles: data.bars }),
    getSymbolQuotesAll: async () => ({ ok: true, data: { quotes: [] } }),
  };
  globals.ZOLT = { mt, priceSpec: { priceDigits: () => 5 } };
  const ZOLT = loadScripts(['js/market/strength-logic.js', 'js/market/strength-panel.js'], globals);
  const text = (id) => doc.getElementById(id).textContent;
  // Answers every reading in flight with answer(name, tf), until none is left.
  async function drain(answer) {
    await flush();
    while (pending.length) {
      const p = pending.shift();
      p.release(answer(p.name, p.tf));
      await flush();
    }
  }
  return { ZOLT, doc, text, drain, most: () => most, pending };
}

test('two crosses at a time; ok false leaves a bar empty, a failed read drops the cross', async () => {
  const env = setup(['EURUSD', 'GBPUSD', 'USDJPY.m', 'AUDUSD']);
  await env.drain((name, tf) => {
    if (name === 'AUDUSD') return new Error('timeout');
    if (name === 'GBPUSD' && tf === 'D1') return { ok: false, error: 'not ready' };
    return bars(1, 1.001);
  });
  assert.equal(env.most(), 2, 'never more than two readings in flight');
  assert.ok(env.text('strengthStatusText').startsWith('已读取 3/28 个货币对，缺少 GBPJPY、GBPCHF、'), env.text('strengthStatusText'));
  assert.ok(env.text('strengthStatusText').includes('、AUDUSD、'), 'the dropped cross is named missing');
  const usd = env.doc.querySelector('[data-column="D1"] [data-code="USD"]');
  // D1: EURUSD -100 points for USD, GBPUSD's day bar missing, USDJPY +100: 0.
  assert.equal(usd.dataset.value, '0');
  const h1 = env.doc.querySelector('[data-column="H1"] [data-code="USD"]');
  assert.equal(h1.dataset.value, '-10', 'EURUSD and GBPUSD each -100, USDJPY.m +100 points');
});

test('a forced reload overtakes a running load, which stops without touching the new book', async () => {
  const env = setup(['EURUSD', 'GBPUSD']);
  await flush();
  assert.equal(env.pending.length, 2, 'the first load reads');
  const stale = env.pending.splice(0);
  const reload = env.ZOLT.strength.reload();
  await env.drain(() => bars(1, 1.002));
  await reload;
  const done = env.text('strengthStatusText');
  for (const p of stale) p.release(bars(1, 0.5));
  await flush();
  assert.equal(env.text('strengthStatusText'), done, 'the overtaken load says nothing');
  assert.equal(env.doc.querySelector('[data-column="D1"] [data-code="EUR"]').dataset.value, '20');
});
