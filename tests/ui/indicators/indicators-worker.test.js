// The indicator worker and its page side: task keys and the plan, the worker script's replies,
// results equal to the page's, the 800 ms wait, a broken worker, the build steps and the cached
// library with its memo.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');
const { randomBars } = require('../support/indicator-bars');
const { startWorkerScript, fakeWorkerClass } = require('../support/indicator-worker-host');

const LIBRARY = ['js/indicators/classic-core.js', 'js/indicators/classic-levels.js', 'js/indicators/classic-patterns.js'];

// The page: registry, a recording indicator log, the library and the worker client, with a fake
// clock for the 800 ms wait and the given Worker class.
function page({ Worker = fakeWorkerClass(), clock = createFakeClock() } = {}) {
  const logs = [];
  const context = loadWindow([], { setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, Worker });
  context.ZOLT.define('indLog', [], () => ({
    log: (source, msg) => logs.push(['info', source, msg]),
    warn: (source, msg) => logs.push(['warn', source, msg]),
  }));
  runInto(context, [...LIBRARY, 'js/indicators/worker-client.js']);
  return { iw: context.ZOLT.indicatorWorker, classic: context.ZOLT.indicators.classic, logs, clock, Worker };
}

// Chart volume entries for bars: VolumeBar objects, some without a usable value.
function volumeBars(bars) {
  return bars.map((b, i) => ({ time: b.time, value: i % 7 === 3 ? 0 : i % 11 === 5 ? undefined : b.volume * 2, color: '#888' }));
}

// Values from another realm (the vm contexts) in this one, keeping NaN and -0.
const here = (x) => structuredClone(x);

// Every key of the indicator table with its default settings, one instance each.
const ALL_KEYS = ['MA', 'EMA', 'BOLL', 'VWAP', 'SUPERTREND', 'SHENLONG', 'ALPHATREND', 'ICHIMOKU', 'RSI', 'ATR', 'MACD',
  'KDJ', 'STOCH', 'CCI', 'WR', 'ROC', 'STOCHRSI', 'AO', 'UO', 'OBV', 'MFI', 'CMF', 'AD', 'ADX', 'PSAR', 'NWE', 'STAI',
  'DIV', 'CONF', 'FORCE', 'ELDER'];
const SINGLES = ['SESSION', 'PIVOT', 'CAMARILLA', 'WOODIE', 'FIBPIVOT', 'DWOPEN'];
const everything = () => ({
  active: Object.fromEntries(SINGLES.map((k) => [k, true])),
  params: {},
  instances: ALL_KEYS.map((key) => ({ id: `${key}#1`, key, on: true, params: {} })),
});

describe('task keys and the plan', () => {
  const { iw } = page();
  const keyOf = (t) => iw.taskKey(t.fn, t.params);

  test('a key is the member, "|" and the parameters as JSON', () => {
    const cases = [
      ['macd', [12, 26, 9], 'macd|12,26,9'],
      ['vwap', ['hlc3'], 'vwap|"hlc3"'],
      ['alphaTrend', [14, 1, true, 'close'], 'alphaTrend|14,1,true,"close"'],
      ['obv', [], 'obv|'],
      ['psar', [0.02, 0.02, 0.2], 'psar|0.02,0.02,0.2'],
    ];
    for (const [fn, params, key] of cases) assert.equal(iw.taskKey(fn, params), key);
  });

  test('one conversion of the stored settings into task parameters', () => {
    const cases = [
      // [key, settings, task keys]
      ['MA', {}, ['sma|20', 'sma|50', 'sma|200']],
      // 0 hides lines 2 and 3: no task, and never a period of 0 or a default line in their place
      ['MA', { p1: 10, p2: 0, p3: '0' }, ['sma|10']],
      ['EMA', { p1: '34', p2: 'x', p3: -1 }, ['ema|34', 'ema|50']],
      ['BOLL', { period: 0, mult: '2.5' }, ['bollinger|20,2.5']],
      ['BOLL', { period: 'abc', mult: null }, ['bollinger|20,2']],
      ['RSI', { period: '' }, ['rsi|14']],
      ['VWAP', { source: 'ohlc4' }, ['vwap|"ohlc4"']],
      ['VWAP', { source: '' }, ['vwap|"hlc3"']],
      ['ALPHATREND', { useVolume: '1', price: 'hl2' }, ['alphaTrend|14,1,true,"hl2"']],
      ['ALPHATREND', { useVolume: 0, length: 0, atrMult: '0.5' }, ['alphaTrend|14,0.5,false,"close"']],
      ['ALPHATREND', { useVolume: true }, ['alphaTrend|14,1,true,"close"']],
      ['DIV', { source: 'mfi', left: 3 }, ['oscillatorDivergence|"mfi",14,3,5,"both"']],
      ['DIV', { source: 'cci', mode: 'hidden' }, ['oscillatorDivergence|"rsi",14,5,5,"hidden"']],
      ['SUPERTREND', { period: 99 }, ['supertrend|10,3']],          // fixed parameters
      ['ICHIMOKU', {}, ['ichimoku|9,26,52,26']],
      ['PSAR', { afMax: '0.3' }, ['psar|0.02,0.02,0.3']],
      ['STAI', {}, ['supertrendAI|10,1,5,0.5,20']],
      ['NWE', { window: 64 }, ['nadarayaWatson|8,8,64,3']],
      ['AD', {}, ['adl|']],
      ['VOL', { opacity: 35 }, []],
      ['DONCHIAN', {}, []],                                         // channels are drawn directly
      ['NOPE', {}, []],
    ];
    for (const [key, settings, keys] of cases) {
      assert.deepEqual([...iw.tasksFor(key, settings).map(keyOf)], keys, `${key} ${JSON.stringify(settings)}`);
    }
  });

  test('the plan: switched-on single keys, then each shown instance; equal instances make equal tasks', () => {
    assert.equal(iw.planTasks({ active: { VOL: true }, params: {}, instances: [] }).length, 0);
    const plan = iw.planTasks({
      active: { PIVOT: true, DWOPEN: false, VOL: true, MACD: true },
      params: {},
      instances: [
        { id: 'BOLL#1', key: 'BOLL', on: true, params: { period: 20, mult: 2 } },
        { id: 'BOLL#2', key: 'BOLL', params: { period: 20, mult: 2 } },
        { id: 'RSI#1', key: 'RSI', on: false, params: { period: 7 } },
        { id: 'PIVOT#1', key: 'PIVOT', on: true, params: {} },
        { id: 'KDJ#3', key: 'KDJ', on: true, params: { period: 5 } },
      ],
    });
    assert.deepEqual([...plan.map(keyOf)], ['classicPivots|', 'bollinger|20,2', 'bollinger|20,2', 'kdj|5,3,3']);
    assert.deepEqual([...plan.map((t) => t.kind)], ['candles', 'closes', 'closes', 'candles']);
  });

  test('every planned member is in the compute list, and its kind is the one its arguments take', () => {
    const plan = iw.planTasks(everything());
    const kinds = { closes: [], candles: [], withVol: [], candlesVol: [] };
    for (const t of plan) {
      assert.ok(iw.COMPUTE.includes(t.fn), t.fn);
      kinds[t.kind].push(t.fn);
    }
    assert.deepEqual(new Set(kinds.closes), new Set(['sma', 'ema', 'bollinger', 'rsi', 'macd', 'roc', 'stochRsi']));
    assert.deepEqual(kinds.withVol, ['vwap', 'alphaTrend']);
    assert.deepEqual(kinds.candlesVol, ['obv', 'mfi', 'cmf', 'adl', 'oscillatorDivergence', 'confluence', 'forceIndex']);
  });
});

describe('the worker script', () => {
  function worker() {
    const replies = [];
    const w = startWorkerScript({ search: '?v=7', onReply: (r) => replies.push(r) });
    return { ...w, replies };
  }
  const bars = randomBars(300, 4);

  test('loads the three library files from its own folder with its own query, its global as window', () => {
    const w = worker();
    assert.deepEqual(w.imported, ['classic-core.js?v=7', 'classic-levels.js?v=7', 'classic-patterns.js?v=7']);
    assert.equal(require('node:vm').runInContext('window === self', w.context), true);
    assert.equal(typeof w.classic.atr, 'function');
  });

  test('answers only a message with an id and a list of tasks', () => {
    const w = worker();
    const cases = [
      [null, false], [{}, false], [{ tasks: [] }, false], [{ id: null, tasks: [] }, false], [{ id: 3 }, false],
      [{ id: 3, tasks: 'atr' }, false], [{ id: 4, tasks: [] }, true], [{ id: 0, tasks: [] }, true],
    ];
    for (const [msg, answered] of cases) {
      w.replies.length = 0;
      w.send(msg);
      assert.equal(w.replies.length, answered ? 1 : 0, JSON.stringify(msg));
      if (answered) assert.deepEqual(w.replies[0], { id: msg.id, results: {} });
    }
  });

  test('column mode runs the column-aware members only; a missing member or a thrown task is left out', () => {
    const w = worker();
    w.classic.extend({ explode: () => { throw new Error('no'); } });
    const tasks = [
      { fn: 'atr', kind: 'candles', params: [14] },
      { fn: 'sma', kind: 'closes', params: [20] },           // not column-aware: the page computes it
      { fn: 'obv', kind: 'candlesVol', params: [] },
      { fn: 'missingMember', kind: 'candles', params: [] },
      { fn: 'extend', kind: 'candles', params: [] },
    ];
    w.send({ id: 1, cols: w.classic.columnsOf(bars), volumes: volumeBars(bars), tasks });
    assert.deepEqual(Object.keys(w.replies[0].results).sort(), ['atr|14', 'obv|']);

    w.send({ id: 2, candles: bars, volumes: [], tasks: [...tasks, { fn: 'explode', kind: 'candles', params: [] }] });
    assert.deepEqual(Object.keys(w.replies[1].results).sort(), ['atr|14', 'obv|', 'sma|20']);
    assert.equal(w.replies[1].id, 2);
  });

  test('bars that are not a list get an empty reply; absent bars count as none', () => {
    const w = worker();
    w.send({ id: 5, candles: 'bars', tasks: [{ fn: 'atr', kind: 'candles', params: [14] }] });
    w.send({ id: 6, tasks: [{ fn: 'atr', kind: 'candles', params: [14] }] });
    assert.deepEqual(w.replies, [{ id: 5, results: {} }, { id: 6, results: { 'atr|14': [] } }]);
  });

  test('a result that cannot cross to the page is left out, the others are sent', () => {
    const w = worker();
    w.classic.extend({ makesFunction: () => () => 1 });
    w.send({ id: 8, candles: bars, tasks: [{ fn: 'makesFunction', kind: 'candles', params: [] }, { fn: 'atr', kind: 'candles', params: [5] }] });
    assert.deepEqual(Object.keys(w.replies[0].results), ['atr|5']);
  });

  test('series cross as float arrays with a null mask and come back as the same lists', () => {
    const { iw } = page();
    const w = worker();
    const made = {
      lines: { a: [null, NaN, -0, 1.5, null], marks: [{ i: 3, price: 1 }], label: 'x', none: [], gap: [null], n: 7 },
      list: [-0, null, 2],
      mixed: [1, 'two', null],
      marks: [{ time: 1, text: 'B' }],
    };
    w.classic.extend({ shapes: (bars, which) => structuredClone(made[which]) });
    const tasks = Object.keys(made).map((which) => ({ fn: 'shapes', kind: 'candles', params: [which] }));
    w.send({ id: 1, candles: bars, tasks });
    const sent = w.replies[0].results;
    assert.ok(ArrayBuffer.isView(sent['shapes|"list"'].values), 'a series is sent packed');
    assert.deepStrictEqual(here(iw.unpackResults(sent)), Object.fromEntries(Object.keys(made).map((k) => [`shapes|"${k}"`, made[k]])));
  });

  test('aligned volumes: the chart entry when non-zero, else the bar volume when positive, else 1', () => {
    const { iw, classic } = page();
    const few = [
      { time: 1, open: 1, high: 2, low: 0.5, close: 1.5, volume: 10 },
      { time: 2, open: 1.5, high: 2, low: 1, close: 1.2, volume: 0 },
      { time: 3, open: 1.2, high: 1.4, low: 1, close: 1.3, volume: -4 },
      { time: 4, open: 1.3, high: 1.6, low: 1.1, close: 1.6 },
      { time: 5, open: 1.6, high: 1.7, low: 1.2, close: 1.25, volume: 7 },
      { time: 6, open: 1.25, high: 1.3, low: 1.0, close: 1.05, volume: 3 },
    ];
    const chart = [{ value: 0 }, { value: 5 }, { value: NaN }, {}, { value: -2 }];
    const aligned = here(iw.alignedVolumes(few, chart));
    assert.deepEqual(aligned, [10, 5, 1, 1, -2, 3]);
    assert.deepEqual(here(iw.alignedVolumes(classic.columnsOf(few), chart)), aligned);
    // The worker aligns the same way in both modes: its OBV equals the page's over these volumes.
    const w = worker();
    const expected = here(classic.obv(few, aligned));
    const tasks = [{ fn: 'obv', kind: 'candlesVol', params: [] }];
    w.send({ id: 1, candles: few, volumes: chart, tasks });
    w.send({ id: 2, cols: w.classic.columnsOf(few), volumes: new Float64Array(chart.map((v) => (v.value === undefined ? NaN : v.value))), tasks });
    assert.deepEqual(w.replies.map((r) => here(iw.unpackResults(r.results)['obv|'])), [expected, expected]);
  });
});

describe('worker and page', () => {
  test('on 3,000 random bars the worker gives exactly the page results for every column-aware task', async () => {
    const { iw, classic, clock } = page();
    const bars = randomBars(3000, 19);
    const volumes = volumeBars(bars);
    const plan = iw.planTasks(everything());
    const pending = iw.prewarmWorker(bars, volumes, plan);
    await clock.flush();
    const results = await pending;
    assert.ok(results, 'the worker answered in time');
    const aware = plan.filter((t) => classic.colsAware.includes(t.fn) && typeof classic[t.fn] === 'function');
    assert.deepEqual(Object.keys(results).sort(), [...new Set(aware.map((t) => iw.taskKey(t.fn, t.params)))].sort());
    const aligned = iw.alignedVolumes(bars, volumes);
    const withVol = bars.map((b, i) => ({ ...b, volume: aligned[i] }));
    for (const t of aware) {
      const args = t.kind === 'candlesVol' ? [bars, aligned] : t.kind === 'withVol' ? [withVol] : [bars];
      const key = iw.taskKey(t.fn, t.params);
      assert.deepStrictEqual(here(results[key]), here(classic[t.fn](...args, ...t.params)), key);
    }
  });
});

describe('the wait for the worker', () => {
  const bars = randomBars(200, 2);
  const tasks = [{ fn: 'atr', kind: 'candles', params: [14] }, { fn: 'atr', kind: 'candles', params: [14] }];

  test('one worker, created on first need, gets the bundle and each task once', async () => {
    const Worker = fakeWorkerClass();
    const { iw, clock } = page({ Worker });
    assert.equal(await iw.prewarmWorker(bars, [], []), undefined);
    assert.equal(Worker.made.length, 0, 'no task: no worker');
    const first = iw.prewarmWorker(bars, [], tasks);
    await clock.flush();
    assert.deepEqual(Object.keys(await first), ['atr|14']);
    const second = iw.prewarmWorker(bars, [], tasks);
    await clock.flush();
    assert.ok(await second);
    assert.equal(Worker.made.length, 1);
    assert.equal(Worker.made[0].url, iw.WORKER_URL);
    const [a, b] = Worker.made[0].sent;
    assert.deepEqual([a.id, b.id], [1, 2]);
    assert.equal(a.cols.__cols, true);
    assert.equal(a.cols.n, 200);
    assert.equal(a.candles, undefined);
    assert.equal(a.tasks.length, 1);
  });

  test('no reply within 800 ms: nothing; the late reply and a reply of an unknown id are ignored', async () => {
    const Worker = fakeWorkerClass({ mode: 'hold' });
    const { iw, clock } = page({ Worker });
    let answer = 'waiting';
    iw.prewarmWorker(bars, [], tasks).then((r) => { answer = r; });
    await clock.advance(799);
    assert.equal(answer, 'waiting');
    await clock.advance(1);
    assert.equal(answer, undefined);
    const w = Worker.made[0];
    w.release();                                             // the late reply
    w.deliver({ id: 99, results: { 'atr|14': [] } });
    w.deliver({ results: {} });
    // A new request is answered normally afterwards.
    let next = 'waiting';
    iw.prewarmWorker(bars, [], tasks).then((r) => { next = r; });
    await clock.flush();
    w.release();
    await clock.flush();
    assert.deepEqual(Object.keys(next), ['atr|14']);
    assert.equal(iw.perf().workerBroken, false);
  });

  test('a worker that cannot be made or reports an error is broken for good: waiting requests get nothing at once', async () => {
    const Throws = fakeWorkerClass({ mode: 'throws' });
    const made = page({ Worker: Throws });
    assert.equal(await made.iw.prewarmWorker(bars, [], tasks), undefined);
    assert.equal(made.iw.perf().workerBroken, true);

    const Worker = fakeWorkerClass({ mode: 'silent' });
    const { iw, clock } = page({ Worker });
    const answers = [];
    iw.prewarmWorker(bars, [], tasks).then((r) => answers.push(r));
    iw.prewarmWorker(bars, [], tasks).then((r) => answers.push(r));
    await clock.flush();
    Worker.made[0].fail();
    await clock.flush();
    assert.deepEqual(answers, [undefined, undefined], 'answered without waiting for the timer');
    assert.equal(await iw.prewarmWorker(bars, [], tasks), undefined);
    assert.equal(Worker.made.length, 1);
    assert.equal(Worker.made[0].sent.length, 2, 'nothing posted after the break');
    assert.deepEqual(here(iw.perf()), { ...here(iw.perf()), workerReady: false, workerBroken: true });
  });

  test('a failed post answers nothing and leaves the worker usable', async () => {
    const Worker = fakeWorkerClass();
    const { iw, clock } = page({ Worker });
    const warm = iw.prewarmWorker(bars, [], tasks);
    await clock.flush();
    await warm;
    Worker.made[0].failPost = true;
    assert.equal(await iw.prewarmWorker(bars, [], tasks), undefined);
    Worker.made[0].failPost = false;
    const again = iw.prewarmWorker(bars, [], tasks);
    await clock.flush();
    assert.ok(await again);
  });
});

describe('builds', () => {
  const plan = (iw) => iw.planTasks({
    active: {}, params: {},
    instances: [{ key: 'ATR', on: true, params: {} }, { key: 'RSI', on: true, params: {} }, { key: 'BOLL', on: true, params: {} }],
  });

  test('a build logs the worker hits; a silent worker costs 800 ms and a warning; no plan logs nothing', async () => {
    const bars = randomBars(500, 3);
    const live = page();
    const done = live.iw.prepareBuild(bars, [], plan(live.iw));
    await live.clock.flush();
    assert.equal(await done, true);
    // RSI and BOLL are not column-aware: only the ATR comes from the worker.
    assert.deepEqual(live.logs, [['info', 'classic', '指标计算：Worker 命中 1/3 项']]);
    assert.equal(live.iw.perf().workerResults, 1);

    assert.equal(await live.iw.prepareBuild(bars, [], []), true);
    assert.equal(await live.iw.prepareBuild([], [], plan(live.iw)), true);
    assert.equal(live.logs.length, 1);

    const quiet = page({ Worker: fakeWorkerClass({ mode: 'silent' }) });
    let drawn = null;
    quiet.iw.prepareBuild(bars, [], plan(quiet.iw)).then((r) => { drawn = r; });
    await quiet.clock.advance(799);
    assert.equal(drawn, null);
    await quiet.clock.advance(1);
    assert.equal(drawn, true);
    assert.deepEqual(quiet.logs, [['warn', 'classic', '指标计算：Worker 不可用/超时，主线程同步兜底（任务 3 项）']]);
  });

  test('only the newest build draws; another window\'s set discards a waiting build', async () => {
    const Worker = fakeWorkerClass({ mode: 'hold' });
    const { iw, clock, logs } = page({ Worker });
    const bars = randomBars(300, 8);
    const outcome = [];
    iw.prepareBuild(bars, [], plan(iw)).then((r) => outcome.push(['first', r]));
    iw.prepareBuild(bars.slice(), [], plan(iw)).then((r) => outcome.push(['second', r]));
    await clock.flush();
    Worker.made[0].release();
    await clock.flush();
    assert.deepEqual(outcome, [['first', false], ['second', true]]);
    assert.equal(logs.length, 1);

    iw.prepareBuild(bars, [], plan(iw)).then((r) => outcome.push(['third', r]));
    await clock.flush();
    iw.resetBuilds();
    Worker.made[0].release();
    await clock.flush();
    assert.deepEqual(outcome.at(-1), ['third', false]);
    assert.deepEqual(here(iw.perf()), { ...here(iw.perf()), fingerprint: '', memoSize: 0, workerResults: 0 });
  });
});

describe('the cached library', () => {
  async function built(iw, clock, bars, volumes, tasks) {
    const done = iw.prepareBuild(bars, volumes, tasks);
    await clock.flush();
    assert.equal(await done, true);
    return iw.buildInputs();
  }

  test('answers from the worker, then the memo, then the page; results are frozen and shared', async () => {
    const { iw, classic, clock } = page();
    const bars = randomBars(800, 5);
    const core = iw.makeCachedCore();
    const own = await built(iw, clock, bars, [], iw.tasksFor('ATR', {}).concat(iw.tasksFor('BOLL', {})));
    const atr = core.atr(own.bars, 14);
    assert.equal(core.atr(own.cols, 14), atr, 'the bundle of the bars is the same input');
    assert.deepStrictEqual(here(atr), here(classic.atr(bars, 14)));
    const boll = core.bollinger(own.closes, 20, 2);                // computed here, kept in the memo
    assert.equal(core.bollinger(own.closes, 20, 2), boll, 'two instances, one result');
    assert.deepStrictEqual(here(boll), here(classic.bollinger(own.closes, 20, 2)));
    assert.ok(Object.isFrozen(atr) && Object.isFrozen(boll) && Object.isFrozen(boll.mid));
    assert.throws(() => { 'use strict'; boll.mid[30] = 0; }, TypeError);
    assert.equal(core.donchian, classic.donchian, 'members outside the compute list pass through');
  });

  test('a call on other lists than the build\'s own is computed for those lists', async () => {
    const { iw, classic, clock } = page();
    const bars = randomBars(400, 6);
    const core = iw.makeCachedCore();
    const own = await built(iw, clock, bars, [], iw.tasksFor('MA', { p1: 20, p2: 0, p3: 0 }));
    const ofCloses = core.sma(own.closes, 20);
    const highs = bars.map((b) => b.high);
    const ofHighs = core.sma(highs, 20);
    assert.notEqual(ofHighs, ofCloses);
    assert.deepStrictEqual(here(ofHighs), here(classic.sma(highs, 20)));
  });

  test('the memo serves unchanged data across builds and never other data; it is emptied beyond 6 entries', async () => {
    const { iw, clock } = page();
    const bars = randomBars(600, 9);
    const volumes = volumeBars(bars);
    const core = iw.makeCachedCore();
    const tasks = iw.tasksFor('RSI', {});
    const rsiOf = async (list, vols) => core.rsi((await built(iw, clock, list, vols, tasks)).closes, 14);
    const first = await rsiOf(bars, volumes);
    assert.equal(await rsiOf(bars.map((b) => ({ ...b })), volumes.slice()), first, 'a fresh copy of the same data');
    const middle = bars.map((b, i) => (i === 300 ? { ...b, close: b.close + 0.0001 } : b));
    const corrected = await rsiOf(middle, volumes);
    assert.notEqual(corrected, first, 'a corrected middle bar');
    assert.notDeepEqual(here(corrected), here(first));
    assert.notEqual(await rsiOf(bars, volumes.map((v, i) => (i === 10 ? { ...v, value: 123 } : v))), first, 'another volume');
    // Seven entries now: the next build starts with an empty memo.
    for (let p = 2; p <= 5; p++) core.rsi(iw.buildInputs().closes, p);
    assert.ok(iw.perf().memoSize > 6);
    await built(iw, clock, bars, volumes, tasks);
    assert.equal(iw.perf().memoSize, 0);
  });

  test('the fingerprint: count, last time, last close, volume count, last volume and a checksum of all bars', () => {
    const { iw, classic } = page();
    const bars = randomBars(50, 12);
    const volumes = volumeBars(bars);
    const fp = iw.dataFingerprint(bars, volumes);
    const last = bars[49];
    assert.ok(fp.startsWith(`50:${last.time}:${last.close}:50:${Number(volumes[49].value) || 0}:`), fp);
    assert.equal(iw.dataFingerprint(classic.columnsOf(bars), volumes), fp, 'bundle and list agree');
    assert.equal(iw.dataFingerprint(bars.map((b) => ({ ...b })), volumes.map((v) => ({ ...v }))), fp);
    const changed = [
      bars.map((b, i) => (i === 20 ? { ...b, high: b.high + 1e-5 } : b)),
      bars.map((b, i) => (i === 0 ? { ...b, time: b.time + 1 } : b)),
      bars.map((b, i) => (i === 31 ? { ...b, volume: b.volume + 1 } : b)),
    ];
    for (const list of changed) assert.notEqual(iw.dataFingerprint(list, volumes), fp);
    assert.equal(iw.dataFingerprint([], []), '0:::0:0:811c9dc5');
  });
});
