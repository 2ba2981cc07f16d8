// The classic indicator manager's pure side: typed values read from the dialog (refused, rounded,
// clamped), the stored form and its repair, chart-window snapshots, instance ids, summaries, the
// dialog's title and the gate of live refreshes.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const ZOLT = loadScripts(['js/indicators/classic-manager-logic.js', 'js/indicators/worker-client.js']);
const L = ZOLT.classicManagerLogic;
// Results come from the scripts' own context; compared here as plain data.
const plain = (v) => JSON.parse(JSON.stringify(v));

describe('the indicator table', () => {
  test('44 keys: 37 with copies, 7 switches, 38 keys in the switch map; the named lists use table keys', () => {
    assert.equal(L.KEYS.length, 44);
    assert.equal(L.MULTI_KEYS.length, 37);
    assert.equal(L.SINGLE_KEYS.length, 7);
    assert.equal(L.SWITCH_KEYS.length, 38);
    for (const key of [...L.LOWER_KEYS, ...L.BATCH1]) assert.ok(L.isKey(key), key);
    // A menu entry that drives another module is never a classic key, except the session bands,
    // whose classic switch is retired.
    for (const e of L.MENU_ENTRIES) assert.ok(!L.isKey(e.key) || e.key === 'SESSION', e.key);
  });

  test('the form defaults compute the same tasks as the worker plan does without settings', () => {
    for (const key of L.KEYS) {
      assert.deepEqual(plain(ZOLT.indicatorWorker.tasksFor(key, L.defaultsOf(key))),
        plain(ZOLT.indicatorWorker.tasksFor(key, {})), key);
    }
  });
});

describe('typed values', () => {
  const read = (key, raw) => plain(L.readForm(key, { ...plain(L.defaultsOf(key)), ...raw }));
  const refused = (error) => ({ ok: false, error });
  const CASES = [
    // key, typed, expected params (a subset) or refusal
    ['RSI', { period: '' }, refused('周期 不能为空')],
    ['RSI', { period: 'abc' }, refused('周期 须为数字')],
    ['RSI', { period: '0' }, refused('周期 必须大于 0')],
    ['RSI', { period: '-3' }, refused('周期 必须大于 0')],
    ['RSI', { period: '1e9' }, { period: 100 }],
    ['RSI', { period: '1' }, { period: 2 }],
    ['RSI', { period: '14.6' }, { period: 15 }],
    ['RSI', { os: '70' }, refused('超卖线需小于超买线')],
    ['BOLL', { mult: '0.1' }, { mult: 0.5 }],
    ['BOLL', { mult: '2.37' }, { mult: 2.37 }],
    ['PSAR', { afStart: '0' }, refused('初始 AF 必须大于 0')],
    ['MACD', { fast: '26', slow: '26' }, refused('快线周期需小于慢线')],
    ['MACD', { fast: '150', slow: '200' }, { fast: 100, slow: 200 }],
    ['MA', { p1: '0' }, refused('周期 1 必须大于 0')],
    ['MA', { p2: '0', p3: '9999' }, { p1: 20, p2: 0, p3: 500 }],
    ['ZIGZAG', { depth: '12.4', backstep: '12' }, refused('Back Step 须大于 0，并且小于 Depth')],
    ['ZIGZAG', { depth: '1' }, refused('Depth 至少为 2')],
    ['ZIGZAG', { deviation: '-1' }, refused('Deviation 不能为负')],
    ['ZIGZAG', { deviation: '0' }, { deviation: 0 }],
    ['STAI', { minFactor: '5', maxFactor: '5' }, refused('最小倍数需小于最大倍数')],
    ['STAI', { step: '0.05' }, refused('倍数步长至少 0.1')],
    ['VWAP', { source: 'bogus' }, { source: 'hlc3' }],
    ['ALPHATREND', { useVolume: '1' }, { useVolume: '1' }],
  ];
  for (const [key, raw, want] of CASES) {
    test(`${key} ${JSON.stringify(raw)}`, () => {
      const got = read(key, raw);
      if (want.ok === false) assert.deepEqual(got, want);
      else {
        assert.equal(got.ok, true, got.error);
        for (const [k, v] of Object.entries(want)) assert.equal(got.params[k], v, k);
      }
    });
  }

  test('line styles: a colour not # + six hex digits takes the default; widths held at 1 … 4', () => {
    assert.deepEqual(plain(L.readStyles('BOLL', { mid: { color: '', width: '9' }, up: { color: 'red', width: '0' }, lo: { color: '#A1b2C3', width: '2' } })), {
      mid: { color: '#90a4ae', width: 4 }, up: { color: '#4dd0e1', width: 1 }, lo: { color: '#A1b2C3', width: 2 },
    });
  });
});

describe('stored values', () => {
  test('repaired so that no period of 0 or 1e9 reaches the library', () => {
    assert.deepEqual(plain(L.repairParams('RSI', { period: 0, ob: 1e9, os: 'x', extra: 5 })), { period: 14, ob: 95, os: 30 });
    assert.deepEqual(plain(L.repairParams('MA', { p1: -4, p2: 0, p3: 12.7 })), { p1: 20, p2: 0, p3: 13 });
    assert.deepEqual(plain(L.repairParams('STOCH', { period: 3 })), {});
    assert.deepEqual(plain(L.repairParams('MACD', { fast: 30, slow: 20 })), { fast: 12, slow: 26, signal: 9 });
    assert.deepEqual(plain(L.repairParams('ZIGZAG', { depth: 12, backstep: 40 })), { depth: 12, deviation: 5, backstep: 3 });
  });

  test('styles of lines the key does not have are dropped', () => {
    assert.deepEqual(plain(L.repairStyles('RSI', { rsi: { color: 'x', width: 3 }, nope: { color: '#000000' } })),
      { rsi: { color: '#ce93d8', width: 3 } });
  });
});

describe('instance ids', () => {
  const inst = (id) => ({ id, key: 'BOLL', on: true, params: {}, styles: {} });
  test('a deleted number is never issued again', () => {
    assert.equal(L.nextId('BOLL', [inst('BOLL#1')], { BOLL: 2 }).id, 'BOLL#3');
  });
  test('a sequence number behind the ids in use is raised past them', () => {
    const made = plain(L.nextId('BOLL', [inst('BOLL#1'), inst('BOLL#4')], { BOLL: 1 }));
    assert.deepEqual([made.id, made.instSeq.BOLL], ['BOLL#5', 5]);
    assert.equal(L.nextId('RSI', [inst('BOLL#4')], {}).id, 'RSI#1');
  });
});

describe('loading', () => {
  const load = (stored, legacy = null) => plain(L.loadState(stored == null ? null : JSON.stringify(stored), legacy == null ? null : JSON.stringify(legacy)));
  const onKeys = (s) => Object.keys(s.active).filter((k) => s.active[k]);

  test('first start: only the volume is on', () => {
    const s = load(null);
    assert.deepEqual([onKeys(s), s.instances], [['VOL'], []]);
  });

  test('the legacy switches become instances #1, the volume follows its switch', () => {
    const s = load(null, { BOLL: true, VOL: false, RSI: false });
    assert.deepEqual(onKeys(s), []);
    assert.deepEqual(s.instances, [{ id: 'BOLL#1', key: 'BOLL', on: true, params: { period: 20, mult: 2 }, styles: {} }]);
    assert.equal(s.instSeq.BOLL, 1);
  });

  test('unreadable storage leaves the defaults; an object without switches turns every switch off', () => {
    assert.deepEqual(onKeys(plain(L.loadState('{not json', null))), ['VOL']);
    assert.deepEqual(onKeys(load({ instances: [] })), []);
  });

  test('a stored object without an instance list is migrated from its switches', () => {
    const s = load({ active: { MACD: true, PIVOT: true } });
    assert.deepEqual([onKeys(s), s.instances.map((i) => i.id)], [['PIVOT'], ['MACD#1']]);
  });

  test('instances repaired: single or unknown keys dropped, missing and repeated ids reissued, numbers raised', () => {
    const s = load({
      active: { SESSION: true, BOLL: true, VOL: true },
      params: { BOLL: { period: 0, mult: 3 } },
      instances: [
        { id: 'BOLL#2', key: 'BOLL', params: { period: 1e9 } },
        { id: 'BOLL#2', key: 'BOLL', on: false },
        { key: 'BOLL' },
        { id: 'VOL#1', key: 'VOL' },
        { id: 'X#1', key: 'NOPE' },
        'junk',
      ],
      instSeq: { BOLL: 1 },
    });
    assert.deepEqual(s.instances.map((i) => [i.id, i.on]), [['BOLL#2', true], ['BOLL#3', false], ['BOLL#4', true]]);
    assert.equal(s.instances[0].params.period, 200);
    assert.deepEqual(s.params.BOLL, { period: 20, mult: 3 });
    assert.equal(s.instSeq.BOLL, 4);
    assert.deepEqual(onKeys(s), ['VOL'], 'SESSION forced off, the multi-instance switch off');
  });
});

describe('chart-window snapshots', () => {
  test('a window without a snapshot has no indicator and no volume', () => {
    const s = plain(L.stateFromSnapshot(null));
    assert.deepEqual([Object.values(s.active).some(Boolean), s.instances], [false, []]);
  });

  test('a snapshot keeps its switches and instances with a key and an id', () => {
    const snap = {
      active: { VOL: true, PIVOT: 'yes', SESSION: true },
      instances: [{ id: 'RSI#3', key: 'RSI', params: { period: 21 } }, { key: 'RSI' }, { id: 'VOL#1', key: 'VOL' }],
      instSeq: { RSI: 3 },
    };
    const s = plain(L.stateFromSnapshot(snap));
    assert.deepEqual(Object.keys(s.active).filter((k) => s.active[k]), ['VOL']);
    assert.deepEqual(s.instances.map((i) => [i.id, i.params.period]), [['RSI#3', 21]]);
    assert.equal(L.nextId('RSI', s.instances, s.instSeq).id, 'RSI#4');
  });
});

describe('texts', () => {
  test('instance summaries: the form values in order, a select by its label', () => {
    assert.equal(L.summary('BOLL', { period: 30, mult: 2.5 }), '30 / 2.5');
    assert.equal(L.summary('VWAP', { source: 'ohlc4' }), 'OHLC4');
    assert.equal(L.summary('STOCH', {}), '默认参数');
  });

  test('dialog titles', () => {
    const boll = [{ id: 'BOLL#2', key: 'BOLL' }];
    assert.equal(L.dialogTitle('BOLL', boll, 'BOLL#2'), 'BOLL 布林带 · 实例 2 设置');
    assert.equal(L.dialogTitle('BOLL', boll, null), 'BOLL 布林带 · 新实例');
    assert.equal(L.dialogTitle('RSI', boll, null), 'RSI · 参数');
    assert.equal(L.dialogTitle('VOL', [], null), '成交量 · 参数');
  });

  test('on: any shown instance, or the switch', () => {
    const s = plain(L.stateFromSnapshot({ active: { PIVOT: true }, instances: [{ id: 'MA#1', key: 'MA', on: false }, { id: 'RSI#1', key: 'RSI' }] }));
    assert.deepEqual(['MA', 'RSI', 'PIVOT', 'VOL'].map((k) => L.isOn(s, k)), [false, true, true, false]);
  });
});

describe('live refreshes', () => {
  const bars = (n, last = n) => Array.from({ length: n }, (_, i) => ({ time: i === n - 1 ? last : i + 1 }));
  test('only the forming bar changing: one build per 2.5 s; a new bar or new data builds at once', () => {
    const gate = new L.LiveGate(2500);
    const steps = [
      // time, bars, whether a build may run now (a build that runs is recorded)
      [0, bars(10), true],
      [400, bars(10), false],
      [2499, bars(10), false],
      [2500, bars(10), true],
      [3000, bars(11), true],       // a new bar opened
      [3100, bars(11), false],
      [3200, bars(11, 99), true],   // another load with the same count
      [3300, [], true],
    ];
    for (const [now, list, run] of steps) {
      const d = gate.decide(now, list);
      assert.equal(d.run, run, `at ${now}`);
      if (d.run) gate.ran(now, list);
      else assert.ok(d.waitMs > 0 && d.waitMs <= 2500);
    }
  });
});
