// Localisation: look-up order, placeholders, durations and countdowns, switching the language.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');

// Objects made inside the page's context have that context's prototypes.
const plain = (v) => JSON.parse(JSON.stringify(v));

// A tiny dictionary keeps the look-up rules visible; the real one is checked in i18n-dict.test.js.
const DICT = {
  'zh-CN': {
    'only.zh': '仅中文', 'shared.key': '共享', 'nav.search': '搜索品种',
    'time.durationFull': '{h}小时 {m}分 {s}秒', 'time.countdownHMS': '{h}时{m}分{s}秒',
    'time.countdownMS': '{m}分{s}秒', 'time.countdownS': '{s}秒',
    'pos.toast.closing': '正在平仓 #{ticket}…', 'two.vars': '{a} 与 {b}',
  },
  en: {
    'only.zh.en': 'EN only', 'only.zh': 'Chinese only (en)', 'shared.key': 'Shared', 'nav.search': 'Search symbols',
    'time.durationFull': '{h}h {m}m {s}s', 'time.countdownHMS': '{h}h {m}m {s}s',
    'time.countdownMS': '{m}m {s}s', 'time.countdownS': '{s}s',
  },
  ko: { 'shared.key': '공유' },
};

function setup({ storage = {}, dict = DICT, withDom = false } = {}) {
  const win = createWindow({ storage });
  win.ZOLT_I18N_DICT = dict;
  if (withDom) {
    const doc = win.document;
    doc.body.append(
      el(doc, 'span', { id: 'txt', 'data-i18n': 'nav.search' }, '搜索品种'),
      el(doc, 'input', { id: 'inp', 'data-i18n-placeholder': 'nav.search', placeholder: '搜索品种' }),
      el(doc, 'button', { id: 'btn', 'data-i18n-title': 'nav.search', title: '搜索品种', 'aria-label': '搜索品种' }),
      el(doc, 'span', { id: 'missing', 'data-i18n': 'no.such.key' }, '文档里的原文'),
    );
  }
  const events = [];
  win.addEventListener('zolt:locale-change', (e) => events.push(e.detail));
  const ZOLT = loadScripts(['js/shell/i18n.js'], win);
  return { ZOLT, win, events, doc: win.document };
}

describe('i18n.t', () => {
  const cases = [
    // locale, key, fallback, expected
    ['ko', 'shared.key', undefined, '공유'],
    ['ko', 'only.zh', undefined, '仅中文'],            // missing in Korean: simplified Chinese, never English
    ['en', 'only.zh', undefined, 'Chinese only (en)'],
    ['zh-CN', 'only.zh.en', undefined, 'only.zh.en'],  // only English has it: not used for zh-CN
    ['ko', 'no.such.key', undefined, 'no.such.key'],   // unknown key gives itself
    ['ko', 'no.such.key', '原文', '原文'],              // ... or the fallback when given
    ['ko', 'only.zh', '原文', '仅中文'],               // a known key wins over the fallback
  ];
  for (const [locale, key, fallback, expected] of cases) {
    test(`${locale} ${key}${fallback ? ` (fallback ${fallback})` : ''} -> ${expected}`, () => {
      const { ZOLT } = setup({ storage: { zolt_locale: locale } });
      assert.equal(ZOLT.i18n.t(key, fallback), expected);
    });
  }

  test('a locale without a map of its own reads simplified Chinese', () => {
    const { ZOLT } = setup({ storage: { zolt_locale: 'ja' } });
    assert.equal(ZOLT.i18n.getLocale(), 'ja');
    assert.equal(ZOLT.i18n.t('shared.key'), '共享');
  });
});

describe('i18n.format', () => {
  const { ZOLT } = setup();
  const cases = [
    ['pos.toast.closing', { ticket: 1024 }, '正在平仓 #1024…'],
    ['two.vars', { a: 1, b: 2 }, '1 与 2'],
    ['two.vars', { a: 1 }, '1 与 {b}'],                    // an unknown variable stays as written
    ['two.vars', { a: '{b}', b: 'X' }, '{b} 与 X'],        // values are never expanded again
    ['two.vars', { a: '{a}', b: '{a}' }, '{a} 与 {a}'],
    ['two.vars', { a: null, b: 0 }, ' 与 0'],
  ];
  for (const [key, vars, expected] of cases) {
    test(`${key} ${JSON.stringify(vars)} -> ${expected}`, () => {
      assert.equal(ZOLT.i18n.format(key, vars), expected);
    });
  }
  test('format of an unknown key fills the fallback', () => {
    assert.equal(ZOLT.i18n.format('no.key', { n: 3 }, '共 {n} 条'), '共 3 条');
  });
});

describe('i18n.formatDuration and formatCountdown', () => {
  const cases = [
    // locale, seconds, duration, countdown
    ['zh-CN', 65, '0小时 1分 5秒', '1分05秒'],
    ['zh-CN', 5, '0小时 0分 5秒', '5秒'],
    ['zh-CN', 3725, '1小时 2分 5秒', '1时2分05秒'],       // only the seconds are padded
    ['zh-CN', 59.9, '0小时 0分 59秒', '59秒'],
    ['zh-CN', -3, '0小时 0分 0秒', '0秒'],
    ['zh-CN', 'abc', '0小时 0分 0秒', '0秒'],
    ['en', 65, '0h 1m 5s', '1m 05s'],
    ['en', 90061, '25h 1m 1s', '25h 1m 01s'],
  ];
  for (const [locale, seconds, duration, countdown] of cases) {
    test(`${locale} ${seconds}s -> "${duration}" / "${countdown}"`, () => {
      const { ZOLT } = setup({ storage: { zolt_locale: locale } });
      assert.equal(ZOLT.i18n.formatDuration(seconds), duration);
      assert.equal(ZOLT.i18n.formatCountdown(seconds), countdown);
    });
  }
});

describe('i18n.dateLocale', () => {
  const cases = [['zh-CN', 'zh-CN'], ['zh-TW', 'zh-TW'], ['en', 'en-US'], ['ko', 'ko-KR'], ['ja', 'ja-JP']];
  for (const [locale, expected] of cases) {
    test(`${locale} -> ${expected}`, () => {
      const { ZOLT } = setup({ storage: { zolt_locale: locale } });
      assert.equal(ZOLT.i18n.dateLocale(), expected);
    });
  }
});

describe('i18n start-up', () => {
  test('the stored locale is applied to the document at start, without an event', () => {
    const { ZOLT, doc, events } = setup({ storage: { zolt_locale: 'en' }, withDom: true });
    assert.equal(ZOLT.i18n.getLocale(), 'en');
    assert.equal(doc.documentElement.getAttribute('lang'), 'en');
    assert.equal(doc.getElementById('txt').textContent, 'Search symbols');
    assert.deepEqual(events, []);
  });

  for (const stored of [undefined, 'fr', '']) {
    test(`stored locale ${JSON.stringify(stored)} starts in simplified Chinese`, () => {
      const { ZOLT, doc } = setup({ storage: stored === undefined ? {} : { zolt_locale: stored } });
      assert.equal(ZOLT.i18n.getLocale(), 'zh-CN');
      assert.equal(doc.documentElement.getAttribute('lang'), 'zh-CN');
    });
  }
});

describe('i18n.setLocale', () => {
  test('an unsupported key changes nothing and emits nothing', () => {
    const { ZOLT, win, doc, events } = setup({ withDom: true });
    assert.equal(ZOLT.i18n.setLocale('fr'), 'zh-CN');
    assert.equal(ZOLT.i18n.getLocale(), 'zh-CN');
    assert.equal(win.localStorage.getItem('zolt_locale'), null);
    assert.equal(doc.documentElement.getAttribute('lang'), 'zh-CN');
    assert.deepEqual(events, []);
  });

  test('switching to English rewrites the marked elements, sets lang, stores the key and emits once', () => {
    const { ZOLT, win, doc, events } = setup({ withDom: true });
    let relabelled = null;
    ZOLT.chart = { applyLocale: (l) => { relabelled = l; } };
    assert.equal(ZOLT.i18n.setLocale('en'), 'en');
    assert.equal(doc.getElementById('txt').textContent, 'Search symbols');
    assert.equal(doc.getElementById('inp').getAttribute('placeholder'), 'Search symbols');
    assert.equal(doc.getElementById('btn').getAttribute('title'), 'Search symbols');
    assert.equal(doc.getElementById('btn').getAttribute('aria-label'), 'Search symbols');
    assert.equal(doc.getElementById('missing').textContent, '文档里的原文'); // no key anywhere: text kept
    assert.equal(doc.documentElement.getAttribute('lang'), 'en');
    assert.equal(win.localStorage.getItem('zolt_locale'), 'en');
    assert.equal(relabelled, 'en');
    assert.deepEqual(plain(events), [{ locale: 'en' }]);
  });

  test('storage that refuses writes does not stop the switch', () => {
    const { ZOLT, win, events } = setup();
    // A full or locked storage: every write throws, as the browser's does.
    Object.defineProperty(win.localStorage, 'setItem', { value: () => { throw new Error('QuotaExceededError'); }, configurable: true });
    assert.equal(ZOLT.i18n.setLocale('ko'), 'ko');
    assert.equal(ZOLT.i18n.t('shared.key'), '공유');
    assert.equal(events.length, 1);
  });

  test('a failing chart relabel does not stop the event', () => {
    const { ZOLT, events } = setup();
    ZOLT.chart = { applyLocale: () => { throw new Error('no chart'); } };
    ZOLT.i18n.setLocale('en');
    assert.deepEqual(plain(events), [{ locale: 'en' }]);
  });
});

describe('i18n.LOCALES', () => {
  test('five locales, simplified Chinese first', () => {
    const { ZOLT } = setup();
    assert.deepEqual(plain(ZOLT.i18n.LOCALES.map((l) => [l.key, l.label])), [
      ['zh-CN', '简体中文'], ['zh-TW', '繁體中文'], ['ko', '한국어'], ['en', 'English'], ['ja', '日本語'],
    ]);
  });
});
