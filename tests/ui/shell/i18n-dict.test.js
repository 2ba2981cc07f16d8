// The dictionary: simplified Chinese is complete for every key the interface names, and every
// translation keeps its placeholders.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadWindow, UI_ROOT } = require('../support/load-scripts');
const { createWindow } = require('../support/dom');

const DICT = loadWindow(['js/shell/i18n-dict.js'], createWindow()).ZOLT_I18N_DICT;
const ZH = DICT['zh-CN'];
const NAMESPACES = new Set(Object.keys(ZH).map((k) => k.split('.')[0]));

function filesUnder(dir, ext) {
  const out = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) { if (entry.name !== 'vendor') out.push(...filesUnder(full, ext)); }
    else if (entry.name.endsWith(ext)) out.push(full);
  }
  return out;
}

// Keys named in markup (data-i18n, -placeholder, -title, -aria-label) and literal keys passed to
// t(...) / format(...) in scripts; a literal counts when its first part is a dictionary namespace.
function scanKeys() {
  const found = new Map(); // key -> first file naming it
  const note = (key, file) => { if (!found.has(key)) found.set(key, path.relative(UI_ROOT, file)); };
  for (const file of filesUnder(UI_ROOT, '.html')) {
    const text = fs.readFileSync(file, 'utf8');
    for (const m of text.matchAll(/data-i18n(?:-placeholder|-title|-aria-label)?="([^"]+)"/g)) note(m[1], file);
  }
  for (const file of filesUnder(path.join(UI_ROOT, 'js'), '.js')) {
    if (file.endsWith('i18n-dict.js')) continue;
    const text = fs.readFileSync(file, 'utf8');
    for (const m of text.matchAll(/\b(?:t|format)\(\s*['"]([A-Za-z]\w*(?:\.\w+)+)['"]/g)) {
      if (NAMESPACES.has(m[1].split('.')[0])) note(m[1], file);
    }
  }
  return found;
}

function placeholders(text) {
  return [...String(text).matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
}

describe('dictionary coverage', () => {
  const found = scanKeys();

  test('the scan finds keys in markup and in scripts', () => {
    const files = new Set(found.values());
    assert.ok(files.has('index.html'));
    assert.ok([...files].some((f) => f.startsWith('js' + path.sep)));
  });

  test('every key the interface names is in the simplified Chinese dictionary', () => {
    const missing = [...found].filter(([key]) => !Object.hasOwn(ZH, key)).map(([k, f]) => `${k} (${f})`);
    assert.deepEqual(missing, []);
  });

  test('keys built at run time by the rail exist', () => {
    const built = [
      ...['running', 'error', 'stopped'].map((s) => `rail.ea.status.${s}`),
      ...['chart', 'timezone', 'analysis', 'radar', 'aicall', 'ea', 'stats', 'news', 'tutorial', 'account', 'push']
        .map((id) => `rail.title.${id}`),
    ];
    assert.deepEqual(built.filter((k) => !Object.hasOwn(ZH, k)), []);
  });
});

describe('dictionary shape', () => {
  test('the five locales are present', () => {
    assert.deepEqual(Object.keys(DICT).sort(), ['en', 'ja', 'ko', 'zh-CN', 'zh-TW']);
  });

  for (const locale of Object.keys(DICT)) {
    test(`${locale}: keys are dotted, known in zh-CN, texts non-empty, placeholders as in zh-CN`, () => {
      const problems = [];
      for (const [key, text] of Object.entries(DICT[locale])) {
        if (!/^[a-z]\w*(\.\w+)+$/.test(key)) problems.push(`${key}: not a dotted key`);
        if (!Object.hasOwn(ZH, key)) { problems.push(`${key}: not in zh-CN`); continue; }
        if (typeof text !== 'string' || !text.trim()) problems.push(`${key}: empty text`);
        if (placeholders(text).join() !== placeholders(ZH[key]).join()) problems.push(`${key}: placeholders differ`);
      }
      assert.deepEqual(problems, []);
    });
  }

  test('the rows the interface relies on read as written', () => {
    const rows = [
      ['zh-CN', 'time.durationFull', '{h}小时 {m}分 {s}秒'], ['en', 'time.durationFull', '{h}h {m}m {s}s'],
      ['zh-CN', 'time.countdownHMS', '{h}时{m}分{s}秒'], ['zh-CN', 'time.countdownMS', '{m}分{s}秒'],
      ['zh-CN', 'time.countdownS', '{s}秒'], ['zh-CN', 'pos.toast.closing', '正在平仓 #{ticket}…'],
      ['zh-CN', 'pos.zeaProcess.total', '共 {n} 个进程'], ['zh-CN', 'rail.title.timezone', '全球交易所时间'],
      ['zh-CN', 'pos.zeaProcess.empty', '暂无已加载的 ZEA 进程（请先将策略挂到图表或启动）'],
      ['en', 'rail.title.timezone', 'Global Exchange Times'], ['zh-CN', 'common.cancel', '取消'],
      ['en', 'common.cancel', 'Cancel'], ['zh-CN', 'settings.on', 'ON'], ['zh-CN', 'settings.off', 'OFF'],
      ['zh-CN', 'settings.skinHint', '选择配色风格 · 仅改变颜色不改变布局 · 点击立即生效并自动记忆'],
    ];
    for (const [locale, key, text] of rows) assert.equal(DICT[locale][key], text, `${locale} ${key}`);
  });
});
