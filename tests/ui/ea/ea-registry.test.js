// The strategy plug-in registry (ZOLT.eaRegistry) and the run context (ZOLT.eaContext): which
// plug-ins exist and where their code comes from, their input values, and the symbol, timeframe
// and magic number an instance trades with.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createRig, manifest, bundledRoot } = require('./runtime-rig.js');

const plain = (v) => JSON.parse(JSON.stringify(v));

const BUNDLED = manifest('com.zolt.ea.dual', { name: '双均线', lib: 'single-trade-base', entry: 'strategy' });
const OTHER = manifest('com.zolt.ea.other');

function bundledFiles() {
  const files = bundledRoot([BUNDLED, OTHER], (m) => `/* ${m.id} */`);
  files['strategies/lib/single-trade-base'] = '/* lib */';
  return files;
}

// ---- listing

test('the bundled index and the native listing merge by origin; a user id clashing with a bundled one is flagged, not loaded', async () => {
  const user = manifest('com.user.mine', { name: '我的' });
  const intruder = manifest('com.zolt.ea.dual', { name: '冒名' });
  const builtinOnly = manifest('com.zolt.ea.extra');
  const rig = createRig({
    files: bundledFiles(),
    desktop: true,
    native: {
      ea_list_plugins: () => ({
        strategiesDir: '/data/strategies',
        plugins: [
          { id: 'com.zolt.ea.other', basePath: 'experts/other', manifest: OTHER, origin: 'builtin' },
          { id: 'com.zolt.ea.extra', basePath: 'experts/extra', manifest: builtinOnly, origin: 'builtin' },
          { id: 'com.zolt.ea.dual', basePath: 'experts/Fake', manifest: intruder, origin: 'user' },
          { id: 'com.user.mine', basePath: 'experts/Mine', manifest: user, origin: 'user' },
          { id: '', basePath: 'experts/NoId', manifest: {}, origin: 'user' },
          { id: 'com.user.nomanifest', basePath: 'experts/X', origin: 'user' },
        ],
      }),
    },
  });
  const R = rig.Z.eaRegistry;
  const all = await R.refresh();
  assert.deepEqual(plain(all.map((r) => [r.id, r.source, r.basePath])), [
    ['com.zolt.ea.dual', 'bundled', 'experts/com.zolt.ea.dual'],
    ['com.zolt.ea.other', 'bundled', 'experts/com.zolt.ea.other'],
    ['com.zolt.ea.extra', 'bundled', 'experts/extra'],
    ['com.user.mine', 'desktop', 'experts/Mine'],
  ]);
  assert.equal(R.get('com.zolt.ea.dual').manifest.name, '双均线');
  assert.equal(R.get('com.zolt.ea.dual').flagged, true);
  assert.deepEqual(plain(R.getFlagged()), [{ id: 'com.zolt.ea.dual', basePath: 'experts/Fake', reason: '与内置策略 ID 冲突，已忽略' }]);
  assert.ok(rig.web.asked.every((a) => a.opts && a.opts.cache === 'no-store'));
  // A second refresh starts from scratch.
  await R.refresh();
  assert.equal(R.getFlagged().length, 1);
  assert.equal(R.getAll().length, 4);
});

test('a manifest that cannot be read is skipped, the others load; a failing native listing adds nothing', async () => {
  const files = bundledFiles();
  delete files['strategies/experts/com.zolt.ea.other/manifest.json'];
  files['strategies/index.json'].plugins.push({ id: 'com.zolt.ea.broken', path: '/experts/broken' });
  files['strategies/experts/broken/manifest.json'] = '{not json';
  files['strategies/index.json'].plugins.push({ id: 'com.zolt.ea.byid', path: 'experts/ById' });
  files['strategies/experts/ById/manifest.json'] = { name: 'no id of its own', entry: 's.js' };
  const warnings = [];
  const rig = createRig({
    files, desktop: true,
    native: { ea_list_plugins: () => { throw '命令失败'; } },
    before: (Z, win) => { win.console = { ...console, warn: (...a) => warnings.push(a.join(' ')) }; },
  });
  const all = await rig.Z.eaRegistry.refresh();
  assert.deepEqual(plain(all.map((r) => r.id)), ['com.zolt.ea.dual', 'com.zolt.ea.byid']);
  assert.ok(warnings.some((w) => w.includes('HTTP 404: strategies/experts/com.zolt.ea.other/manifest.json')));
  assert.ok(warnings.length >= 3, warnings.join('\n'));
});

test('an index that cannot be fetched fails the refresh with "HTTP {status}: {url}" and leaves no stale list', async () => {
  for (const [status, want] of [[404, 'HTTP 404: strategies/index.json'], [500, 'HTTP 500: strategies/index.json']]) {
    const files = bundledFiles();
    const rig = createRig({
      files, desktop: true,
      native: { ea_list_plugins: () => ({ plugins: [{ id: 'com.user.mine', basePath: 'Mine', manifest: manifest('com.user.mine'), origin: 'user' }] }) },
    });
    const R = rig.Z.eaRegistry;
    assert.equal((await R.refresh()).length, 3);
    const real = rig.win.fetch;
    rig.win.fetch = async (url, opts) => (String(url) === 'strategies/index.json' ? { ok: false, status, text: async () => '' } : real(url, opts));
    await assert.rejects(R.refresh(), { message: want });
    assert.deepEqual(R.getAll().length, 0, 'the earlier list is gone, not shown as if current');
    assert.equal(R.get('com.zolt.ea.dual'), null);
  }
});

test('without the native side only the bundled index is read', async () => {
  const rig = createRig({ files: bundledFiles(), desktop: false });
  await rig.Z.eaRegistry.refresh();
  assert.equal(rig.Z.eaRegistry.getAll().length, 2);
  assert.equal(rig.invoked.length, 0);
});

// ---- inputs

test('inputs start from the defaults with the saved values laid over them, and saving merges', async () => {
  const m = manifest('com.zolt.ea.inputs', {
    inputs: [
      { name: 'On', type: 'bool' },
      { name: 'Note', type: 'string' },
      { name: 'Lots', type: 'double' },
      { name: 'Mode', type: 'enum', options: [{ value: 'a', label: 'A' }] },
      { name: 'Period', type: 'int', default: 14 },
      { name: 'Fast', type: 'bool', default: true },
      { type: 'int', default: 3 },
    ],
  });
  const rig = createRig({
    files: bundledRoot([m]),
    storage: { zolt_ea_saved_inputs: JSON.stringify({ [m.id]: { Period: 21, Extra: 'kept' }, other: { x: 1 } }) },
  });
  const R = rig.Z.eaRegistry;
  assert.deepEqual(plain(R.defaultInputs(m)), { On: false, Note: '', Lots: 0, Mode: 0, Period: 14, Fast: true });
  await R.refresh();
  const record = R.get(m.id);
  assert.deepEqual(plain(record.inputs), { On: false, Note: '', Lots: 0, Mode: 0, Period: 21, Fast: true, Extra: 'kept' });
  const shared = record.inputs;
  assert.deepEqual(plain(R.setInputs(m.id, { Lots: 0.2, On: 1 })), { ...plain(shared) });
  assert.equal(shared.Lots, 0.2, 'the record keeps one inputs object');
  const saved = JSON.parse(rig.storage.getItem('zolt_ea_saved_inputs'));
  assert.equal(saved[m.id].Lots, 0.2);
  assert.equal(saved[m.id].On, 1);
  assert.deepEqual(saved.other, { x: 1 });
  assert.equal(R.setInputs('com.nobody', { a: 1 }), null);
});

test('broken saved inputs are ignored and a full storage does not break saving', async () => {
  const m = manifest('com.zolt.ea.s', { inputs: [{ name: 'N', type: 'int', default: 5 }] });
  const rig = createRig({ files: bundledRoot([m]), storage: { zolt_ea_saved_inputs: '[1,2' } });
  await rig.Z.eaRegistry.refresh();
  assert.equal(rig.Z.eaRegistry.get(m.id).inputs.N, 5);
  rig.storage.setItem = () => { throw new Error('QuotaExceededError'); };
  assert.equal(rig.Z.eaRegistry.setInputs(m.id, { N: 6 }).N, 6);
});

// ---- program text

test('a bundled program is the library, a line feed and the entry, with the script addresses library first', async () => {
  const rig = createRig({ files: bundledFiles() });
  const R = rig.Z.eaRegistry;
  await R.refresh();
  const program = await R.loadStrategyProgram(R.get('com.zolt.ea.dual'));
  assert.equal(program.code, '/* lib */\n/* com.zolt.ea.dual */');
  assert.deepEqual(plain(program.urls), ['strategies/lib/single-trade-base', 'strategies/experts/com.zolt.ea.dual/strategy']);
  const plainOne = await R.loadStrategyProgram(R.get('com.zolt.ea.other'));
  assert.equal(plainOne.code, '/* com.zolt.ea.other */');
  assert.equal(plainOne.urls.length, 1);
  assert.equal(await R.loadStrategyCode('experts/com.zolt.ea.dual', 'strategy', BUNDLED), program.code);
});

test('missing files name the address that failed', async () => {
  const files = bundledFiles();
  delete files['strategies/lib/single-trade-base'];
  delete files['strategies/experts/com.zolt.ea.other/strategy.js'];
  const rig = createRig({ files });
  const R = rig.Z.eaRegistry;
  await R.refresh();
  await assert.rejects(R.loadStrategyProgram(R.get('com.zolt.ea.dual')), { message: '无法加载策略库: strategies/lib/single-trade-base' });
  await assert.rejects(R.loadStrategyProgram(R.get('com.zolt.ea.other')), { message: '无法加载策略: strategies/experts/com.zolt.ea.other/strategy.js' });
});

test('entry and library names must be bare file names, bundled or not, before anything is fetched', async () => {
  const rig = createRig({ files: bundledFiles(), desktop: true, native: { ea_read_plugin: () => ({ code: 'x', sha256: 'h' }) } });
  const R = rig.Z.eaRegistry;
  const cases = [
    [{ entry: '../../js/app.js' }, '策略入口文件名无效: ../../js/app.js'],
    [{ entry: 'sub/strategy.js' }, '策略入口文件名无效: sub/strategy.js'],
    [{ entry: 'a\\b.js' }, '策略入口文件名无效: a\\b.js'],
    [{ entry: 'C:evil.js' }, '策略入口文件名无效: C:evil.js'],
    [{ entry: '' }, '策略入口文件名无效: '],
    [{ entry: 's.js\u0000' }, '策略入口文件名无效: s.js\u0000'],
    [{ entry: 's.js', lib: '../lib/x' }, '策略库文件名无效: ../lib/x'],
    [{ entry: 's.js', lib: '/etc/passwd' }, '策略库文件名无效: /etc/passwd'],
  ];
  for (const source of ['bundled', 'desktop']) {
    for (const [names, message] of cases) {
      const record = { id: 'com.t', basePath: 'experts/T', source, manifest: manifest('com.t', names), inputs: {} };
      const asked = rig.web.asked.length + rig.invoked.length;
      await assert.rejects(R.loadStrategyProgram(record), { message }, `${source} ${JSON.stringify(names)}`);
      assert.equal(rig.web.asked.length + rig.invoked.length, asked, 'nothing fetched');
    }
  }
});

test('a desktop program is read natively by id, with its hash and no script addresses', async () => {
  const rig = createRig({
    desktop: true,
    native: {
      ea_read_plugin: ({ id }) => (id === 'com.user.mine'
        ? { id, basePath: 'Mine', manifest: {}, code: '/* lib */\n/* mine */', sha256: 'c0ffee' }
        : (() => { throw `策略不存在: ${id}`; })()),
    },
  });
  const R = rig.Z.eaRegistry;
  const mine = { id: 'com.user.mine', basePath: 'experts/../../x', source: 'desktop', manifest: manifest('com.user.mine', { lib: 'single-trade-base' }), inputs: {} };
  const program = await R.loadStrategyProgram(mine);
  assert.deepEqual(plain(program), { code: '/* lib */\n/* mine */', sha256: 'c0ffee', urls: null });
  assert.deepEqual(plain(rig.invoked), [{ cmd: 'ea_read_plugin', args: { id: 'com.user.mine' } }]);
  assert.equal(rig.web.asked.length, 0, 'the page never fetches a user plug-in by path');
  await assert.rejects(R.loadStrategyProgram({ ...mine, id: 'com.user.gone' }), { message: '策略不存在: com.user.gone' });
});

// ---- run context

test('the context: manifest symbol over the chart, Magic input over the manifest magic', () => {
  const rig = createRig({ chart: { symbol: 'eurusd', timeframe: 'H4' } });
  const C = rig.Z.eaContext;
  const cases = [
    { m: {}, inputs: {}, want: { symbol: 'EURUSD', timeframe: 'H4', magic: 0 } },
    { m: { symbol: 'xauusd', timeframe: 'M1', magic: 91001 }, inputs: {}, want: { symbol: 'XAUUSD', timeframe: 'M1', magic: 91001 } },
    { m: { symbol: '', magic: 91001 }, inputs: { Magic: 5 }, want: { symbol: 'EURUSD', timeframe: 'H4', magic: 5 } },
    { m: { magic: 91001 }, inputs: { Magic: '' }, want: { symbol: 'EURUSD', timeframe: 'H4', magic: 91001 } },
    { m: { magic: 'abc' }, inputs: {}, want: { symbol: 'EURUSD', timeframe: 'H4', magic: 0 } },
    { m: { magic: 1 }, inputs: { Magic: 'x1' }, want: { symbol: 'EURUSD', timeframe: 'H4', magic: 0 } },
  ];
  for (const { m, inputs, want } of cases) {
    const ctx = C.createContext(m, inputs);
    assert.deepEqual({ symbol: ctx.symbol, timeframe: ctx.timeframe, magic: ctx.magic }, want, JSON.stringify({ m, inputs }));
    assert.equal(ctx.accountId, 'MT5:ZoltSim-Demo:5001001');
    assert.deepEqual(plain(ctx.constants), { INIT_SUCCEEDED: 0, INIT_FAILED: 1 });
  }
  const own = { Magic: 5 };
  const ctx = C.createContext({}, own);
  own.Magic = 6;
  assert.equal(ctx.inputs.Magic, 5, 'the context holds a copy of the inputs');
});

test('refreshing the context follows the chart and the account but keeps the magic', () => {
  const rig = createRig({ chart: { symbol: '', timeframe: '' } });
  const C = rig.Z.eaContext;
  const ctx = C.createContext({ magic: 7 }, {});
  assert.deepEqual([ctx.symbol, ctx.timeframe], ['XAUUSD', 'M5']);
  rig.chart.symbol = 'gbpusd';
  rig.chart.timeframe = 'D1';
  rig.state.connected = false;
  ctx.magic = 7;
  C.refreshContext(ctx);
  assert.deepEqual([ctx.symbol, ctx.timeframe, ctx.accountId, ctx.magic], ['GBPUSD', 'D1', null, 7]);
  const fixed = C.createContext({ symbol: 'btcusd' }, {});
  C.refreshContext(fixed);
  assert.equal(fixed.symbol, 'BTCUSD');
});
