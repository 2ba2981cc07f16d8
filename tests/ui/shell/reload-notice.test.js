// The page the desktop host reloaded after its web process died says so once, in the trader's
// language, through the document's own short notice.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');
const { createWindow } = require('../support/dom');

// A script interface whose events the test delivers, as the host's event road does.
function fakeNative() {
  const listeners = new Map();
  return {
    api: { event: { listen: (name, fn) => { listeners.set(name, [...(listeners.get(name) || []), fn]); return Promise.resolve(() => {}); } } },
    deliver: (name, payload) => (listeners.get(name) || []).forEach((fn) => fn({ event: name, payload })),
    names: () => [...listeners.keys()],
  };
}

// main: the navigation bar's notice exists (main window); otherwise only the chart's (pop-out).
function setup({ locale, main = true } = {}) {
  const win = createWindow({ storage: locale ? { zolt_locale: locale } : {} });
  const native = fakeNative();
  win.__ZOLT_NATIVE__ = native.api;
  const ZOLT = loadScripts(['js/shell/i18n-dict.js', 'js/shell/i18n.js', 'js/shell/reload-notice.js'], win);
  const bar = [];
  const chart = [];
  if (main) ZOLT.define('account', [], () => ({ toast: (text) => bar.push(text) }));
  ZOLT.define('chart', [], () => ({ showToast: (text) => chart.push(text) }));
  return { ZOLT, native, bar, chart };
}

describe('the notice after a reload by the host', () => {
  const cases = [
    // stored locale, main window?, where it shows, the text
    ['en', true, 'bar', 'The interface stopped unexpectedly and was reloaded'],
    [null, true, 'bar', '界面意外停止，已重新载入'],
    ['ja', false, 'chart', '画面が予期せず停止したため、再読み込みしました'],
  ];
  for (const [locale, main, where, text] of cases) {
    test(`${locale || 'default locale'} in the ${main ? 'main window' : 'pop-out'}: one notice, on the ${where}`, () => {
      const t = setup({ locale, main });
      assert.deepEqual(t.native.names(), ['host://reloaded']);
      assert.deepEqual([t.bar, t.chart], [[], []], 'an ordinary load says nothing');
      t.native.deliver('host://reloaded', { reason: 'crashed' });
      t.native.deliver('host://reloaded', { reason: 'crashed' });
      assert.deepEqual(where === 'bar' ? [t.bar, t.chart] : [t.chart, t.bar], [[text], []]);
    });
  }

  test('the language in force when the word arrives is the one spoken', () => {
    const t = setup({ locale: 'zh-CN' });
    t.ZOLT.i18n.setLocale('ko');
    t.native.deliver('host://reloaded', { reason: 'memory-limit' });
    assert.deepEqual(t.bar, ['화면이 예기치 않게 중지되어 다시 불러왔습니다']);
  });

});
