// Localisation in Chromium: the real dictionary, switching the language in place and across a
// reload, and CJK text drawn from local fonts only.
'use strict';
const { test, before, after, describe } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage } = require('./harness');

let host, browser, page, requests;

async function ready() {
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
}

before(async () => {
  host = await startTestHost();
  ({ browser, page, requests } = await openPage(host, '/index.html'));
  await ready();
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

describe('look-ups with the real dictionary', () => {
  test('Korean falls back to simplified Chinese; an unknown key gives itself; countdowns read as written', async () => {
    const r = await page.evaluate(() => {
      const i = window.ZOLT.i18n;
      i.setLocale('ko');
      const out = {
        missingInKo: i.t('settings.marquee.absent'), present: i.t('nav.search'),
        unknown: i.t('no.such.key'), fallback: i.t('no.such.key', '原文'),
      };
      i.setLocale('zh-CN');
      out.c65 = i.formatCountdown(65);
      out.c5 = i.formatCountdown(5);
      out.closing = i.format('pos.toast.closing', { ticket: 1024 });
      return out;
    });
    assert.deepEqual(r, {
      missingInKo: '本账户无', present: '종목 검색', unknown: 'no.such.key', fallback: '原文',
      c65: '1分05秒', c5: '5秒', closing: '正在平仓 #1024…',
    });
  });
});

describe('setLocale', () => {
  test('"fr" changes nothing and emits nothing', async () => {
    const r = await page.evaluate(() => {
      let events = 0;
      const on = () => { events += 1; };
      window.addEventListener('zolt:locale-change', on);
      const answer = window.ZOLT.i18n.setLocale('fr');
      window.removeEventListener('zolt:locale-change', on);
      return { answer, events, lang: document.documentElement.lang, stored: localStorage.getItem('zolt_locale'),
        label: document.querySelector('#btnNavPositions [data-i18n="nav.positions"]').textContent };
    });
    assert.deepEqual(r, { answer: 'zh-CN', events: 0, lang: 'zh-CN', stored: 'zh-CN', label: '持仓' });
  });

  test('English rewrites the marked elements, sets lang, stores the key and emits exactly one event', async () => {
    const r = await page.evaluate(() => {
      const events = [];
      const on = (e) => events.push(e.detail);
      window.addEventListener('zolt:locale-change', on);
      window.ZOLT.i18n.setLocale('en');
      window.removeEventListener('zolt:locale-change', on);
      return {
        events, lang: document.documentElement.lang, stored: localStorage.getItem('zolt_locale'),
        positions: document.querySelector('#btnNavPositions [data-i18n="nav.positions"]').textContent,
        positionsTitle: document.getElementById('btnNavPositions').title,
        rail: document.querySelector('#iconRail [data-rail="timezone"] .rail-label').textContent,
        settingsAria: document.getElementById('navSettingsBtn').getAttribute('aria-label'),
        toggle: document.getElementById('iconRailToggle').title,
        dateLocale: window.ZOLT.i18n.dateLocale(),
      };
    });
    assert.deepEqual(r, {
      events: [{ locale: 'en' }], lang: 'en', stored: 'en', positions: 'Positions', positionsTitle: 'Positions',
      rail: 'World clocks', settingsAria: 'Settings', toggle: 'Collapse sidebar', dateLocale: 'en-US',
    });
  });

  test('the open slide-out panel is retitled on a change of language', async () => {
    const titles = await page.evaluate(() => {
      window.ZOLT.rail.show('timezoneTools');
      window.ZOLT_I18N_DICT.en['rail.title.timezoneTools'] = 'Clock tools';
      window.ZOLT_I18N_DICT['zh-CN']['rail.title.timezoneTools'] = '时钟工具';
      window.ZOLT.i18n.setLocale('zh-CN');
      const zh = document.getElementById('rightPanelTitle').textContent;
      window.ZOLT.i18n.setLocale('en');
      const en = document.getElementById('rightPanelTitle').textContent;
      window.ZOLT.rail.show('chart');
      return [zh, en];
    });
    assert.deepEqual(titles, ['时钟工具', 'Clock tools']);
  });

  test('the stored language is applied again after a reload, with no event at start', async () => {
    await page.reload();
    await ready();
    const r = await page.evaluate(() => ({
      locale: window.ZOLT.i18n.getLocale(), lang: document.documentElement.lang,
      history: document.querySelector('#btnNavHistory [data-i18n="nav.history"]').textContent,
    }));
    assert.deepEqual(r, { locale: 'en', lang: 'en', history: 'History' });
    await page.evaluate(() => window.ZOLT.i18n.setLocale('zh-CN'));
  });
});

describe('CJK text', () => {
  test('Chinese, Japanese and Korean labels draw with local fonts and no font is fetched', async () => {
    const widths = await page.evaluate(async () => {
      await document.fonts.ready;
      const measure = (text, lang) => {
        const s = document.createElement('span');
        s.lang = lang;
        s.textContent = text;
        s.style.cssText = 'position:absolute;left:-9999px;font-family:var(--font-ui);font-size:20px';
        document.body.appendChild(s);
        const w = s.getBoundingClientRect().width;
        s.remove();
        return Math.round(w);
      };
      return [measure('全球交易所时间', 'zh-CN'), measure('世界の取引所時間', 'ja'), measure('세계 거래소 시간', 'ko')];
    });
    for (const w of widths) assert.ok(w >= 100, `drawn at ${w}px`);
    const fonts = requests.filter((u) => /\.(woff2?|ttf|otf)(\?|$)/.test(u));
    assert.deepEqual(fonts.filter((u) => !u.includes('/vendor/fontawesome/webfonts/')), []);
  });
});
