// The chart assistant's decisions: model configuration (list entries, saved forms, presets, the
// retired Kimi models), moving old stored keys out, the model board, the context packet (never any
// account data), prompts, reading the reply and checking its setups, shown numbers, the
// conversation, error notes, structure answers and the setup card.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadScripts } = require('../support/load-scripts');

const L = loadScripts(['js/assist/chart-ai-logic.js']).chartAiLogic;
// Results come from another realm (the vm context): compare them as plain data.
const plain = (v) => (v === undefined ? v : JSON.parse(JSON.stringify(v)));
const same = (actual, expected, message) => assert.deepEqual(plain(actual), expected, message);

describe('model configuration', () => {
  const KIMI_BASE = 'https://api.moonshot.cn';
  const cfg = (name, saved, more = {}) => L.modelConfig(name, { saved, bases: { Kimi: KIMI_BASE, GPT: 'https://gpt.example/', Claude: 'https://c.example' }, ...more });

  test('a retired Kimi model saved for the preset is replaced once, with a note, and saved back', () => {
    const rows = [
      // [saved model, model used, replaced]
      ['Kimi-K2.5', 'kimi-k3', true],
      ['kimi-k2', 'kimi-k3', true],
      ['kimi-k2-turbo-preview', 'kimi-k3', true],
      ['moonshot-v1-8k', 'kimi-k3', true],
      ['kimi-latest', 'kimi-k3', true],
      ['kimi-thinking-preview', 'kimi-k3', true],
      ['kimi-k25', 'kimi-k25', false],          // not kimi-k2 followed by "-" or "."
      ['kimi-latest-8k', 'kimi-latest-8k', false],
      ['kimi-k3.1-pro', 'kimi-k3.1-pro', false],
    ];
    for (const [model, used, replaced] of rows) {
      const c = cfg('Kimi', { Kimi: { baseUrl: ' https://api.moonshot.ai/v1 ', model, temperature: 0.3 } });
      assert.equal(c.model, used, model);
      assert.equal(c.temperature, /^kimi-k/i.test(used) ? 1 : 0.3, `${model}: every kimi-k model runs at 1`);
      assert.equal(c.baseUrl, 'https://api.moonshot.ai/v1');
      if (replaced) {
        same(c.changed, { old: model, new: 'kimi-k3', note: `${model} 已停用，已改成 kimi-k3。再发一次即可。` });
        same(c.save, { baseUrl: 'https://api.moonshot.ai/v1', model: 'kimi-k3', temperature: 1 });
        // What was saved back reads as it is the next time: the note comes once.
        const again = cfg('Kimi', { Kimi: c.save });
        assert.equal(again.changed, null);
        assert.equal(again.save, null);
      } else assert.equal(c.changed, null, model);
    }
  });

  test('the retired names are only replaced for the Kimi preset', () => {
    const c = cfg('My relay', { 'My relay': { baseUrl: 'https://r.example/v1', model: 'moonshot-v1-8k', temperature: 0.7 } });
    assert.equal(c.model, 'moonshot-v1-8k');
    assert.equal(c.temperature, 0.7);
    assert.equal(c.changed, null);
  });

  test('saved fields, then the preset: address from the base setting and the path, temperature 0.4 by default', () => {
    const rows = [
      // [name, saved, baseUrl, model, temperature, source]
      ['GPT', {}, 'https://gpt.example/v1', 'gpt-4o-mini', 0.4, 'preset'],
      ['Kimi', {}, 'https://api.moonshot.cn/v1', 'kimi-k3', 1, 'preset'],
      ['Claude', {}, '', 'claude-3-5-sonnet-latest', 0.4, 'preset'],      // no default address
      ['Gemini', {}, '', 'gemini-2.0-flash', 0.4, 'preset'],              // no base known
      ['GPT', { GPT: { baseUrl: '', model: ' gpt-4.1 ', temperature: 1.3 } }, 'https://gpt.example/v1', 'gpt-4.1', 1.3, 'saved'],
      ['GPT', { GPT: { baseUrl: 'https://mine/v1', model: '', temperature: 'x' } }, 'https://mine/v1', 'gpt-4o-mini', 0.4, 'saved'],
      ['Nobody', {}, '', '', 0.4, 'none'],
    ];
    for (const [name, saved, baseUrl, model, temperature, source] of rows) {
      const c = cfg(name, saved);
      same([c.baseUrl, c.model, c.temperature, c.source, c.keyName], [baseUrl, model, temperature, source, `ai.key.${name}`], name);
    }
  });

  test('the presets\' default addresses come from their host settings; Claude has none', () => {
    // The native answer names hosts by preset key; a host for Claude or an unknown key is not used.
    const hosts = { gpt: 'https://gpt.host.test', qwen: 'https://dashscope.host.test/', claude: 'https://claude.host.test',
      gemini: '  ', nobody: 'https://x.test' };
    const bases = L.presetBases(hosts);
    same(bases, { GPT: 'https://gpt.host.test', 通义千问: 'https://dashscope.host.test/' });
    const rows = [
      // [preset, address shown with nothing saved]
      ['GPT', 'https://gpt.host.test/v1'],
      ['通义千问', 'https://dashscope.host.test/compatible-mode/v1'],
      ['Claude', ''],
      ['Gemini', ''],
    ];
    for (const [name, baseUrl] of rows) assert.equal(L.modelConfig(name, { saved: {}, bases }).baseUrl, baseUrl, name);
    assert.equal(L.modelConfig('GPT', { saved: { GPT: { baseUrl: 'https://mine.test/v1' } }, bases }).baseUrl, 'https://mine.test/v1', 'a saved address wins');
    for (const bad of [null, 'x', ['https://gpt.host.test']]) same(L.presetBases(bad), {});
    // Every preset with an address path has a host key of its own.
    const keys = L.PRESETS.filter((p) => p.path !== null).map((p) => p.key);
    assert.equal(new Set(keys).size, 11);
    assert.ok(!keys.includes('claude'));
  });

  test('a list entry with address and model wins over the saved form and uses the relay key', () => {
    const list = [
      { name: 'DeepSeek · V3', baseUrl: 'https://relay.example/v1', model: 'deepseek-chat', temperature: 0.9 },
      { name: 'Kimi · k3', baseUrl: 'https://relay.example/v1', model: 'Kimi-K3', temperature: 0.2 },
      { name: 'GPT · mini', baseUrl: 'https://relay.example/v1', model: 'gpt-4o-mini', temperature: 'hot' },
      { name: 'GPT', baseUrl: '', model: 'gpt-4o', temperature: 1 },          // no address: does not win
    ];
    const saved = { 'DeepSeek · V3': { baseUrl: 'https://mine', model: 'other', temperature: 0.1 } };
    const rows = [
      ['DeepSeek · V3', 'https://relay.example/v1', 'deepseek-chat', 0.9, 'list', 'ai.relay.DeepSeek · V3'],
      ['Kimi · k3', 'https://relay.example/v1', 'Kimi-K3', 1, 'list', 'ai.relay.Kimi · k3'],
      ['GPT · mini', 'https://relay.example/v1', 'gpt-4o-mini', 0.4, 'list', 'ai.relay.GPT · mini'],
      ['GPT', 'https://gpt.example/v1', 'gpt-4o-mini', 0.4, 'preset', 'ai.key.GPT'],
    ];
    for (const [name, baseUrl, model, temperature, source, keyName] of rows) {
      const c = cfg(name, saved, { list });
      same([c.baseUrl, c.model, c.temperature, c.source, c.keyName], [baseUrl, model, temperature, source, keyName], name);
    }
    // Without its sealed key the entry does not win: the saved form answers.
    const fallback = cfg('DeepSeek · V3', saved, { list, relayKey: false });
    same([fallback.source, fallback.model, fallback.keyName], ['saved', 'other', 'ai.key.DeepSeek · V3']);
  });

  test('no key ever appears in a configuration, even when old stored objects hold one', () => {
    const c = cfg('GPT', { GPT: { baseUrl: 'https://g/v1', model: 'gpt-4o', apiKey: 'sk-secret', temperature: 2 } },
      { list: [{ name: 'X', baseUrl: 'https://x', model: 'm', apiKey: 'sk-list' }] });
    const x = cfg('X', {}, { list: [{ name: 'X', baseUrl: 'https://x', model: 'm', apiKey: 'sk-list' }] });
    for (const out of [c, x]) assert.doesNotMatch(JSON.stringify(out), /sk-/);
  });

  test('readiness needs an address, a model and a stored key', () => {
    const c = cfg('GPT', {});
    assert.equal(L.isReady(c, true), true);
    assert.equal(L.isReady(c, false), false);
    assert.equal(L.isReady(cfg('Claude', {}), true), false);
  });

  test('secret names of models: 1 to 80 characters, no control characters', () => {
    assert.equal(L.keyNameFor('通义千问', false), 'ai.key.通义千问');
    assert.equal(L.keyNameFor('a'.repeat(80), true), 'ai.relay.' + 'a'.repeat(80));
    for (const bad of ['', 'a'.repeat(81), 'x\ny', 'tab\there', null]) assert.equal(L.keyNameFor(bad, false), null, JSON.stringify(bad));
  });
});

describe('the configuration form stores trimmed fields and a clamped temperature, never the key', () => {
  test('temperature table', () => {
    const rows = [['', 0.4], ['0', 0.4], [0, 0.4], [null, 0.4], ['abc', 0.4], ['0.7', 0.7], [3, 2], [-1, 0], [1.25, 1.25]];
    for (const [typed, stored] of rows) {
      assert.equal(L.normalizeSavedForm({ baseUrl: 'u', model: 'gpt-4o', temperature: typed }).temperature, stored, JSON.stringify(typed));
    }
  });

  test('a kimi-k model keeps temperature 1 whatever was typed; the key is left out', () => {
    const out = L.normalizeSavedForm({ baseUrl: '  https://api.moonshot.cn/v1 ', model: ' kimi-k3 ', apiKey: 'sk-x', temperature: 0.2 });
    same(out, { baseUrl: 'https://api.moonshot.cn/v1', model: 'kimi-k3', temperature: 1 });
  });
});

describe('old stored configurations move their keys to the sealed store', () => {
  test('a configuration object and a model list', () => {
    const cfgs = L.migrateStored({ GPT: { baseUrl: 'https://g/v1', model: 'gpt-4o', apiKey: ' sk-1 ', temperature: 0.5 }, Kimi: { baseUrl: 'https://k', model: 'kimi-k3', apiKey: '' } });
    same(cfgs, {
      cfg: { GPT: { baseUrl: 'https://g/v1', model: 'gpt-4o', temperature: 0.5 }, Kimi: { baseUrl: 'https://k', model: 'kimi-k3' } },
      secrets: [{ name: 'ai.key.GPT', value: 'sk-1' }], changed: true,
    });
    const list = L.migrateStored(JSON.stringify([{ name: 'A · 1', baseUrl: 'https://a', model: 'm', apiKey: 'sk-a' }, { name: 'B', baseUrl: 'https://b', model: 'n' }]));
    same(list, {
      cfg: [{ name: 'A · 1', baseUrl: 'https://a', model: 'm' }, { name: 'B', baseUrl: 'https://b', model: 'n' }],
      secrets: [{ name: 'ai.relay.A · 1', value: 'sk-a' }], changed: true,
    });
  });

  test('a key under a name the store refuses is still removed from local storage', () => {
    const out = L.migrateStored({ ['x'.repeat(90)]: { model: 'm', apiKey: 'sk-long' } });
    assert.equal(out.changed, true);
    same(out.secrets, []);
    assert.doesNotMatch(JSON.stringify(out.cfg), /sk-long/);
  });

  test('nothing to move: unchanged; unreadable text: nothing', () => {
    assert.equal(L.migrateStored({ GPT: { baseUrl: 'u', model: 'm', temperature: 1 } }).changed, false);
    same(L.migrateStored('{not json'), { cfg: null, secrets: [], changed: false });
  });
});

describe('the model board', () => {
  test('the list as stored drops entries without name, address or model and every key', () => {
    const out = L.cleanList([
      { name: 'A', baseUrl: 'https://a', model: 'm', apiKey: 'sk', temperature: 0.2 },
      { name: 'A', baseUrl: 'https://dup', model: 'm' },
      { name: '', baseUrl: 'https://b', model: 'm' }, { name: 'C', baseUrl: '', model: 'm' }, { name: 'D', baseUrl: 'https://d', model: ' ' }, null,
    ]);
    same(out, [{ name: 'A', baseUrl: 'https://a', model: 'm', temperature: 0.2 }]);
  });

  test('abroad, home and the rest, in brand order', () => {
    const names = ['Qwen · plus', 'Kimi · k3', 'GPT · 4o', '智谱 · glm', 'Claude · sonnet', 'DeepSeek · chat', 'Gemini · flash', 'MiniMax · 01', 'Grok · 2', 'Llama', 'GPT · mini'];
    const groups = L.groupModels(names.map((name) => ({ name })));
    same(groups.map((g) => [g.group, g.items.map((i) => i.name)]), [
      ['abroad', ['Claude · sonnet', 'GPT · 4o', 'GPT · mini', 'Grok · 2', 'Gemini · flash']],
      ['home', ['DeepSeek · chat', 'Kimi · k3', 'MiniMax · 01', '智谱 · glm']],
      ['rest', ['Qwen · plus', 'Llama']],
    ]);
    same(L.groupModels([]), []);
  });

  test('the stored selection stays when listed, else the first entry is selected and stored', () => {
    const list = [{ name: 'A' }, { name: 'B' }];
    same(L.pickSelected(list, 'B'), { name: 'B', store: false });
    same(L.pickSelected(list, 'Gone'), { name: 'A', store: true });
    same(L.pickSelected(list, null), { name: 'A', store: true });
    assert.equal(L.pickSelected([], 'A'), null);
  });

  test('logos: own, contained, matched by words, else GPT', () => {
    const rows = [['Kimi', 'kimi'], ['智谱 GLM', 'glm'], ['Kimi · kimi-k3', 'kimi'], ['relay claude-3.7', 'claude'], ['qwen-max', 'qwen'],
      ['我的 Moonshot', 'kimi'], ['Something', 'gpt']];
    for (const [name, logo] of rows) assert.equal(L.logoFor(name), `assets/ai-logos/${logo}.svg`, name);
    // Each preset's logo is an image of the interface.
    for (const p of L.PRESETS) {
      const file = path.join(__dirname, '../../../ui', L.logoFor(p.name));
      assert.ok(fs.existsSync(file), `${p.name}: ${file}`);
      assert.match(fs.readFileSync(file, 'utf8'), /^<svg [^>]*xmlns="http:\/\/www\.w3\.org\/2000\/svg"/, p.name);
    }
    assert.equal(L.brandOf('DeepSeek · V3'), 'DeepSeek');
    assert.equal(L.brandOf('GPT'), 'GPT');
  });
});

describe('the context packet', () => {
  const T0 = 1_700_000_000;
  const candles = Array.from({ length: 130 }, (_, i) => ({ time: T0 + i * 60, open: 2000.123 + i, high: 2001.456 + i, low: 1999.004 + i, close: 2000.5 + i }));

  test('positions carry exactly side, price, sl, tp and volume: no account data whatever the rows hold', () => {
    const row = (extra) => ({
      ticket: 9911223344, symbol: 'XAUUSD', type: 'Buy', volume: 0.1, openPrice: 2050.1234, sl: 2040, tp: 0, currentPrice: 2055, profit: 12.5,
      comment: 'secret-comment', account: 'ACC-5001001', login: 5001001, server: 'ZoltSim-Demo', balance: 98765.43, magic: 42, ...extra,
    });
    const positions = [row({}), row({ type: 'Sell', openPrice: 2070, sl: 2080, tp: 2050, volume: 0.2 }), row({ symbol: 'EURUSD' }),
      ...Array.from({ length: 6 }, () => row({}))];
    const c = L.buildContext({ symbol: 'xauusd', tf: 'M15', digits: 2, candles, positions });
    assert.equal(c.positions.length, 6);
    same(c.positions.slice(0, 2), [
      { side: 'buy', price: 2050.12, sl: 2040, tp: 0, volume: 0.1 },
      { side: 'sell', price: 2070, sl: 2080, tp: 2050, volume: 0.2 },
    ]);
    for (const p of c.positions) same(Object.keys(p), ['side', 'price', 'sl', 'tp', 'volume']);
    const sent = JSON.stringify(L.buildMessages({ history: [], context: c, question: '怎么做' }));
    for (const leak of ['9911223344', 'secret-comment', 'ACC-5001001', '5001001', 'ZoltSim-Demo', '98765', 'ticket', 'comment', 'balance', 'login', 'server', 'account', 'profit', 'magic']) {
      assert.ok(!sent.includes(leak), leak);
    }
  });

  test('the last 120 bars, prices rounded to the digits, with their highest high and lowest low', () => {
    const c = L.buildContext({ symbol: 'XAUUSD', tf: 'H1', digits: 2, candles: [...candles, { time: 'bad', open: 1 }], positions: [] });
    assert.equal(c.candles.length, 120);
    same(c.candles[0], [T0 + 10 * 60, 2010.12, 2011.46, 2009, 2010.5]);
    assert.equal(c.hi, 2011.46 + 119);
    assert.equal(c.lo, 2009);
    same(c.positions, []);
  });

  test('digits: 2 when unknown, at most 8', () => {
    for (const [given, d] of [[undefined, 2], [null, 2], ['x', 2], [-1, 2], [5, 5], [10, 8], [3.7, 3]]) {
      assert.equal(L.buildContext({ digits: given, candles: [] }).digits, d, String(given));
    }
  });

  test('the user text: header, bars, positions only when there are some, the question; 6 past turns', () => {
    const c = L.buildContext({ symbol: 'EURUSD', tf: 'M5', digits: 5, candles: [[T0, 1.1, 1.2, 1.05, 1.15]], positions: [] });
    const history = Array.from({ length: 8 }, (_, i) => ({ role: i % 2 ? 'assistant' : 'user', content: `t${i}` }));
    const msgs = L.buildMessages({ history, context: c, question: '  哪里进 ' });
    assert.equal(msgs[0].role, 'system');
    assert.equal(msgs[0].content, L.SYSTEM_TEXT);
    same(msgs.slice(1, 7).map((m) => m.content), ['t2', 't3', 't4', 't5', 't6', 't7']);
    assert.equal(msgs[7].content, `品种 EURUSD 周期 M5 精度 5 这段最高 1.20000 最低 1.05000\nK线[time,open,high,low,close]=[[${T0},1.1,1.2,1.05,1.15]]\n问题：哪里进`);
    const held = L.userText({ ...c, positions: [{ side: 'buy', price: 1.1, sl: 0, tp: 0, volume: 1 }] }, 'q');
    assert.match(held, /\n当前持仓=\[\{"side":"buy","price":1.1,"sl":0,"tp":0,"volume":1\}\]\n问题：q$/);
  });
});

describe('reading the reply', () => {
  test('the JSON object: fenced block, braces in prose, or nothing', () => {
    const rows = [
      ['看图如下：\n```json\n{"summary":"偏多","setups":[]}\n```\n仅供参考 {不是json}', { summary: '偏多', setups: [] }],
      ['```\n{"summary":"a"}\n```', { summary: 'a' }],
      ['结论 {"summary":"b","setups":[{"id":1}]} 完', { summary: 'b', setups: [{ id: 1 }] }],
      ['```json\n{broken\n```\n后面 {"summary":"c"}', null],          // a broken block is no JSON
      ['没有 JSON 的回答', null],
      ['[1,2,3]', null],
      ['{"summary": "unterminated', null],
      ['', null],
    ];
    for (const [reply, want] of rows) same(L.extractJson(reply), want, reply);
  });

  const ctx = { hi: 110, lo: 100, digits: 2, symbol: 'xauusd', bars: [{ time: 1000 }, { time: 1060 }, { time: 1120 }] };

  test('setups outside the rules are dropped and at most 3 are kept', () => {
    const raw = { setups: [
      { side: 'buy', entry: 105, sl: 103, tp: 109, time: 1060, why: '回踩前低支撑位置接多的机会很好' },
      { side: 'long', entry: 104, sl: 106, tp: 109 },             // sl above entry for a long
      { side: 'sell', entry: 160, sl: 165, tp: 150 },             // entry 5 spans above the high
      { side: 'buy', entry: 105.05, sl: 103, tp: 109 },           // 0.5 % of the span from the first
      { side: '做空', entry: '108', sl: '110.004', tp: 102.126 },
      { side: 'buy', entry: 101, sl: 100.5, tp: 104 },
      { side: 'buy', entry: 102.5, sl: 101, tp: 106 },            // a fourth valid one
    ] };
    const out = L.validateSetups(raw, ctx);
    same(out, [
      { id: 1, side: 'buy', symbol: 'XAUUSD', entry: 105, sl: 103, tp: 109, time: 1060, why: '回踩前低支撑位置接多的机会很好'.slice(0, 16) },
      { id: 2, side: 'sell', symbol: 'XAUUSD', entry: 108, sl: 110, tp: 102.13, time: 1120, why: '' },
      { id: 3, side: 'buy', symbol: 'XAUUSD', entry: 101, sl: 100.5, tp: 104, time: 1120, why: '' },
    ]);
  });

  test('side words, order, bounds and numbers', () => {
    const one = (s) => L.validateSetups([s], ctx);
    const rows = [
      // [setup, kept side or null]
      [{ side: 'Short', entry: 108, sl: 109, tp: 104 }, 'sell'],
      [{ side: '空单', entry: 108, sl: 109, tp: 104 }, 'sell'],
      [{ side: 'BUY', entry: 104, sl: 103, tp: 108 }, 'buy'],
      [{ side: '看多', entry: 104, sl: 103, tp: 108 }, 'buy'],
      [{ side: 'hold', entry: 104, sl: 103, tp: 108 }, null],
      [{ side: 'sell', entry: 104, sl: 103, tp: 108 }, null],      // long prices for a short
      [{ side: 'buy', entry: 104, sl: 0, tp: 108 }, null],
      [{ side: 'buy', entry: 104, sl: -1, tp: 108 }, null],
      [{ side: 'buy', entry: 'abc', sl: 103, tp: 108 }, null],
      [{ side: 'buy', entry: 121.9, sl: 103, tp: 149.9 }, 'buy'],  // entry inside 1.2 spans, tp inside 4
      [{ side: 'buy', entry: 122.1, sl: 103, tp: 140 }, null],     // entry beyond 1.2 spans
      [{ side: 'buy', entry: 104, sl: 103, tp: 150.1 }, null],     // tp beyond 4 spans
      [{ side: 'buy', entry: 104, sl: 59, tp: 108 }, null],        // sl beyond 4 spans below
      [{ side: 'buy', entry: 104, sl: 103.999, tp: 108 }, null],   // equal to the entry once rounded
    ];
    for (const [s, side] of rows) {
      const out = one(s);
      assert.equal(out.length ? out[0].side : null, side, JSON.stringify(s));
    }
    // Only the first 6 are read, however many are valid after them.
    const junk = Array.from({ length: 6 }, () => ({ side: 'x' }));
    same(L.validateSetups([...junk, { side: 'buy', entry: 104, sl: 103, tp: 108 }], ctx), []);
    // A flat range still has a span: 0.2 % of the high.
    assert.equal(L.validateSetups([{ side: 'buy', entry: 100.1, sl: 99.9, tp: 100.5 }], { hi: 100, lo: 100, digits: 2 }).length, 1);
    assert.equal(L.validateSetups([{ side: 'buy', entry: 100.3, sl: 99.9, tp: 100.5 }], { hi: 100, lo: 100, digits: 2 }).length, 0);
    same(L.validateSetups({ setups: [{ side: 'buy', entry: 1, sl: 0.5, tp: 2 }] }, { digits: 2 }), []);
  });

  test('bar times: exact, a date text within 120 s, else the newest bar', () => {
    const t = (time) => L.validateSetups([{ side: 'buy', entry: 104, sl: 103, tp: 108, time }], ctx)[0].time;
    const iso = (s) => new Date(s * 1000).toISOString();
    assert.equal(t(1000), 1000);
    assert.equal(t('1060'), 1060);
    assert.equal(t(1001), 1120);
    assert.equal(t(iso(1000 + 20)), 1000);
    assert.equal(t(iso(1060 + 100)), 1120);
    assert.equal(t(iso(5000)), 1120);
    assert.equal(t(null), 1120);
    assert.equal(L.validateSetups([{ side: 'buy', entry: 104, sl: 103, tp: 108, time: 1000 }], { ...ctx, bars: [] })[0].time, null);
  });

  test('a reply without JSON shows its first 400 characters and draws nothing', () => {
    const reply = '  ' + '这段行情'.repeat(150);
    const json = L.extractJson(reply);
    const setups = L.validateSetups(json, ctx);
    same(setups, []);
    assert.equal(L.summaryOf(json, setups, reply), '这段行情'.repeat(100));
    assert.equal(L.drawnNote(setups), '这轮没有可画的价位');
  });

  test('the summary: the reply\'s own, else the drawn note when setups were kept', () => {
    const s = [{ id: 1 }];
    assert.equal(L.summaryOf({ summary: ' 偏多 ' }, s, 'x'), '偏多');
    assert.equal(L.summaryOf({ summary: '' }, s, 'x'), '已按返回的价位画到图上');
    assert.equal(L.summaryOf({ setups: [] }, [], '{"setups":[]}'), '{"setups":[]}');
    assert.equal(L.drawnNote(s), '已画到图上');
  });

  test('numbers in shown texts take the chart\'s digits when too precise or near its prices', () => {
    const ctxGold = { digits: 2, lo: 2300, hi: 2400 };
    const rows = [
      ['入场 2345.6 附近', '入场 2345.60 附近'],                 // near the prices: padded
      ['止损 2340.123456', '止损 2340.12'],                      // more decimals: rounded
      ['比例 1.5 倍', '比例 1.5 倍'],                            // far and short: left
      ['涨了 0.123%', '涨了 0.12%'],
      ['模型 kimi-k3.1 版本 1.2.3', '模型 kimi-k3.1 版本 1.2.3'], // glued to letters, or not a number
      ['整数 2345 不动', '整数 2345 不动'],
    ];
    for (const [from, to] of rows) assert.equal(L.rewriteNumbers(from, ctxGold), to, from);
    // Near is the range widened by 8 heights, at least 8 % of the high.
    assert.equal(L.rewriteNumbers('1.15', { digits: 5, lo: 1.08, hi: 1.09 }), '1.15000');
    assert.equal(L.rewriteNumbers('1.5', { digits: 5, lo: 1.08, hi: 1.09 }), '1.5');
    assert.equal(L.rewriteNumbers('3.5', { digits: 2 }), '3.5');
  });
});

describe('the conversation keeps the last 8 turns', () => {
  test('answer turns carry the summary and the setups as JSON', () => {
    const turns = L.answerTurns(' q ', '偏多', [{ id: 1, side: 'buy', symbol: 'X', entry: 2, sl: 1, tp: 3, time: 5, why: 'w' }]);
    same(turns, [{ role: 'user', content: 'q' }, { role: 'assistant', content: '偏多\n[{"id":1,"side":"buy","entry":2,"sl":1,"tp":3,"time":5,"why":"w"}]' }]);
    let history = [];
    for (let i = 0; i < 5; i++) history = L.pushTurn(history, L.answerTurns(`q${i}`, 's', []));
    assert.equal(history.length, 8);
    assert.equal(history[0].content, 'q1');
    same(L.pushTurn([{ role: 'user', content: 'a' }], { role: 'system', content: 'x' }), [{ role: 'user', content: 'a' }]);
  });
});

describe('errors become notes', () => {
  test('explainFail table', () => {
    const rows = [
      // [error, opts, note]
      ['HTTP 400: {"error":{"message":"Invalid temperature: only 1 is allowed for this model"}}', { temperature: 0.4 }, L.TEXTS.temperatureOne],
      ['invalid temperature', { temperature: 1 }, 'invalid temperature'],
      ['HTTP 404: {"error":{"message":"Not found the model kimi-k9 or Permission denied"}}', {}, L.TEXTS.modelHint],
      [new Error('model_not_found'), {}, L.TEXTS.modelHint],
      ['error sending request for url', { baseUrl: 'https://api.moonshot.ai/v1' }, '连不上Kimi（api.moonshot.ai）：到服务器 443 端口超时。地址是对的，请求还没送到鉴权，所以不是 Key 或模型名的问题。请再发一次。'],
      ['Error Sending Request', {}, '连不上Kimi（api.moonshot.cn）：到服务器 443 端口超时。地址是对的，请求还没送到鉴权，所以不是 Key 或模型名的问题。请再发一次。'],
      ['HTTP 401: {"error":{"message":"Incorrect API key \\"sk-***\\""}}', {}, 'Incorrect API key "sk-***"'],
      ['请先填写 API Key', {}, '请先填写 API Key'],
      [{ message: '模型接口返回 500' }, {}, '模型接口返回 500'],
    ];
    for (const [error, opts, note] of rows) assert.equal(L.explainFail(error, opts), note, String(error));
    assert.match(L.TEXTS.modelHint, /kimi-k3 .*kimi-k3\.1-pro/);
  });

  test('an invalid temperature is retried once at 1, and only from another temperature', () => {
    assert.equal(L.retryWithTemperatureOne(new Error('400 Invalid Temperature'), 0.4), true);
    assert.equal(L.retryWithTemperatureOne('invalid temperature', 1), false);
    assert.equal(L.retryWithTemperatureOne('timed out', 0.4), false);
  });

  test('a page-fetched reply gives its first choice\'s text', () => {
    assert.equal(L.pageReplyText({ choices: [{ message: { content: '{"summary":"a"}' } }] }), '{"summary":"a"}');
    for (const body of [{}, { choices: [] }, { choices: [{ message: { content: '  ' } }] }, null]) assert.equal(L.pageReplyText(body), null);
  });
});

describe('structure answers', () => {
  const facts = { play: '缠论', bias: '中枢内', digits: 2, trigger: 2345.6, invalid: 2330, items: ['中枢内', '笔 5'] };

  test('order flow is answered as SMC with its note; other words are not structure questions', () => {
    same(L.structurePlan('flow'), { engine: 'smc', note: L.FLOW_NOTE });
    same(L.structurePlan('chan'), { engine: 'chan', note: '' });
    assert.equal(L.structurePlan(''), null);
  });

  test('the model only words the computed reading; when it cannot, the computed sentence stands', () => {
    const msgs = L.structureMessages({ ...facts, question: '用缠论画出笔和中枢' });
    assert.match(msgs[0].content, /"summary"/);
    assert.match(msgs[1].content, /触发价 2345\.60\n失效价 2330\.00\n结构：中枢内；笔 5\n问题：用缠论画出笔和中枢/);
    const fallback = '缠论：中枢内。触发价 2345.60，失效价 2330.00。';
    assert.equal(L.structureFallback(facts), fallback);
    for (const reply of [null, '', '抱歉', '{"text":"x"}', '{"summary":"  "}']) assert.equal(L.structureSummary(reply, facts), fallback, String(reply));
    assert.equal(L.structureSummary('```json\n{"summary":"中枢内震荡"}\n```', facts), '中枢内震荡');
    assert.equal(L.structureFallback({ play: 'SMC', bias: '等待', digits: 2, trigger: null, invalid: null }), 'SMC：等待。触发价 —，失效价 —。');
    same(L.structureCard(facts, 'n'), { title: '缠论 · 中枢内', trigger: '触发 2345.60', invalid: '失效 2330.00', note: 'n' });
  });
});

describe('the setup card', () => {
  test('pips from the given function, else the fallback pip sizes; RR of TP to SL pips', () => {
    const rows = [
      // [setup, pipsOf, slText, tpText, rr]
      [{ side: 'buy', symbol: 'XAUUSD', entry: 2000, sl: 1995, tp: 2012 }, null, 'SL/500.0 PIPS', 'TP/1200.0 PIPS', 'RR=2.4'],
      [{ side: 'sell', symbol: 'USDJPY', entry: 150.2, sl: 150.5, tp: 149.6 }, null, 'SL/30.0 PIPS', 'TP/60.0 PIPS', 'RR=2.0'],
      [{ side: 'buy', symbol: 'EURUSD', entry: 1.1, sl: 1.0985, tp: 1.1033 }, null, 'SL/15.0 PIPS', 'TP/33.0 PIPS', 'RR=2.2'],
      [{ side: 'buy', symbol: 'XAUUSD', entry: 2000, sl: 1995, tp: 2012 }, (d) => d * 10, 'SL/50.0 PIPS', 'TP/120.0 PIPS', 'RR=2.4'],
      [{ side: 'buy', symbol: 'XAUUSD', entry: 2000, sl: 1995, tp: 2012 }, () => NaN, 'SL/500.0 PIPS', 'TP/1200.0 PIPS', 'RR=2.4'],
      [{ side: 'buy', symbol: 'XAUUSD', entry: 2000, sl: 2000, tp: 2012 }, null, 'SL/0.0 PIPS', 'TP/1200.0 PIPS', 'RR=—'],
    ];
    for (const [setup, pipsOf, slText, tpText, rr] of rows) {
      const card = L.setupCard({ id: 1, ...setup }, { pipsOf, digits: 2 });
      same([card.slText, card.tpText, card.rr], [slText, tpText, rr], JSON.stringify(setup));
    }
    const card = L.setupCard({ id: 2, side: 'sell', symbol: 'XAUUSD', entry: 2000, sl: 2005, tp: 1990, why: 'w' }, { digits: 2 });
    same([card.sideLabel, card.entry, card.sl, card.tp, card.number], ['SELL / 做空', '2000.00', '损 2005.00', '盈 1990.00', 2]);
    assert.equal(L.setupCard({ side: 'buy' }).sideLabel, 'BUY / 做多');
  });
});

describe('panel and drawing figures', () => {
  test('line spans, zoom steps and panel size bounds', () => {
    same(L.lineSpan(300, 800), { x1: 272, x2: 788 });
    same(L.lineSpan(10, 800), { x1: 8, x2: 788 });
    same(L.lineSpan(790, 800), { x1: 748, x2: 788 });     // at least 40 px long
    same([L.zoomStep(100, 1), L.zoomStep(130, 1), L.zoomStep(80, -1), L.zoomStep(95, -1)], [105, 130, 80, 90]);
    same(L.clampPanelSize({ width: 1000, height: 100 }, { containerWidth: 500, containerHeight: 1200 }), { width: 484, height: 360 });
    same(L.clampPanelSize({ width: 200, height: 2000 }, { containerWidth: 2000, containerHeight: 2000 }), { width: 300, height: 900 });
    assert.equal(L.lineLabel({ id: 2, entry: 2000, sl: 1990, tp: 2020 }, 'sl', 2), '2 损 1990.00');
  });

  test('23 preset questions, each asking for entry prices', () => {
    assert.equal(L.PRESET_QUESTIONS.length, 23);
    for (const q of L.PRESET_QUESTIONS) assert.match(q, /。请建议给我入场价格位置$/);
  });
});
