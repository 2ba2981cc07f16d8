// The settings dialog in Chromium: the gear opens it, its controls switch the colour theme, the
// language and the trade sounds at once, and it closes only by its buttons or Escape. A saved
// theme is applied in the head; one no longer in the table loads the native colours.
'use strict';
const { test, before, after, describe } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage } = require('./harness');

let host, browser, page, consoleErrors;

const ready = () => page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });

before(async () => {
  host = await startTestHost();
  ({ browser, page, consoleErrors } = await openPage(host, '/index.html'));
  await ready();
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const isOpen = () => page.evaluate(() => ({
  open: window.ZOLT.modal.isVisible(document.getElementById('settingsModal')),
  gear: document.getElementById('navSettingsBtn').classList.contains('is-open'),
}));

const themeState = () => page.evaluate(() => ({
  attr: document.documentElement.getAttribute('data-zolt-theme'),
  links: [...document.querySelectorAll('link#zoltTheme')].map((l) => l.getAttribute('href').replace(/\?.*$/, '')),
  stored: localStorage.getItem('zolt_theme'),
  checked: [...document.querySelectorAll('#settingsSkinGrid .settings-skin-card.is-active')].map((c) => c.dataset.theme),
}));

const bgBase = () => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--bg-base').trim());

async function openDialog() {
  await page.click('#navSettingsBtn');
  assert.deepEqual(await isOpen(), { open: true, gear: true });
}

describe('the dialog', () => {
  test('the gear opens it on the marquee tab; a click on the backdrop leaves it open', async () => {
    await openDialog();
    const tabs = await page.evaluate(() => [...document.querySelectorAll('#settingsModal .settings-tab')].map((t) => ({
      tab: t.dataset.tab, selected: t.getAttribute('aria-selected'), index: t.tabIndex,
      paneShown: !document.getElementById(t.getAttribute('aria-controls')).hidden,
    })));
    assert.deepEqual(tabs, [
      { tab: 'marquee', selected: 'true', index: 0, paneShown: true },
      { tab: 'lang', selected: 'false', index: -1, paneShown: false },
      { tab: 'sound', selected: 'false', index: -1, paneShown: false },
      { tab: 'skin', selected: 'false', index: -1, paneShown: false },
    ]);
    const rows = await page.$$eval('#settingsMarqueeList .settings-marquee-sym', (n) => n.map((x) => x.textContent));
    assert.ok(rows.includes('XAUUSD'), `the marquee list shows its symbols: ${rows}`);
    const card = await page.locator('#settingsModal .settings-card').boundingBox();
    await page.mouse.click(Math.max(4, card.x - 40), card.y + card.height / 2);
    await page.mouse.click(card.x + card.width / 2, Math.min(895, card.y + card.height + 20));
    assert.deepEqual(await isOpen(), { open: true, gear: true });
  });

  test('the marquee tab adds by Enter, refuses a duplicate, removes, switches the mode and resets', async () => {
    const listed = () => page.$$eval('#settingsMarqueeList .settings-marquee-sym', (n) => n.map((x) => x.textContent));
    const defaults = await listed();
    assert.equal(defaults.length, 12);
    await page.fill('#settingsMarqueeAddInput', 'usdsek');
    await page.press('#settingsMarqueeAddInput', 'Enter');
    assert.deepEqual(await listed(), [...defaults, 'USDSEK']);
    assert.equal(await page.inputValue('#settingsMarqueeAddInput'), '', 'the field is cleared on success');
    await page.fill('#settingsMarqueeAddInput', 'XAUUSD');
    await page.click('#settingsMarqueeAddBtn');
    assert.equal(await page.textContent('#settingsMarqueeNote'), '已在列表中');
    assert.equal(await page.inputValue('#settingsMarqueeAddInput'), 'XAUUSD');
    assert.equal(await page.getAttribute('#settingsMarqueeAddInput', 'maxlength'), '32');
    await page.click('#settingsMarqueeList .settings-marquee-row[data-symbol="USDSEK"] .settings-marquee-del');
    assert.deepEqual(await listed(), defaults);
    const mode = () => page.evaluate(() => ({ scroll: window.ZOLT.marquee.getSettings().scroll,
      checked: document.getElementById('settingsMarqueeScrollToggle').getAttribute('aria-checked') }));
    await page.click('#settingsMarqueeScrollToggle');
    assert.deepEqual(await mode(), { scroll: false, checked: 'false' });
    await page.click('#settingsMarqueeList .settings-marquee-row[data-symbol="BTCUSD"] .settings-marquee-del');
    await page.click('#settingsMarqueeResetBtn');
    assert.deepEqual(await mode(), { scroll: true, checked: 'true' });
    assert.deepEqual(await listed(), defaults);
  });

  test('the skin grid switches the theme: one override link after two choices, native removes it', async () => {
    await page.click('#settingsModal .settings-tab[data-tab="skin"]');
    assert.equal(await page.locator('#settingsSkinGrid .settings-skin-card').count(), 9);
    assert.deepEqual(await themeState(), { attr: 'native', links: [], stored: null, checked: ['native'] });
    const nativeBg = await bgBase();
    assert.equal(nativeBg, '#0b0e11');

    await page.click('#settingsSkinGrid [data-theme="aurora"]');
    await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue('--bg-base').trim() === '#0d0b1a');
    await page.click('#settingsSkinGrid [data-theme="daylight"]');
    await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue('--bg-base').trim() === '#f4f6f8');
    assert.deepEqual(await themeState(), { attr: 'daylight', links: ['css/shell/themes/daylight.css'], stored: 'daylight', checked: ['daylight'] });
    assert.equal(await page.evaluate(() => document.getElementById('zoltTheme').sheet !== null), true);

    await page.click('#settingsSkinGrid [data-theme="native"]');
    assert.deepEqual(await themeState(), { attr: 'native', links: [], stored: 'native', checked: ['native'] });
    assert.equal(await bgBase(), nativeBg);
  });

  test('the language buttons switch the interface language at once', async () => {
    await page.click('#settingsModal .settings-tab[data-tab="lang"]');
    const labels = await page.$$eval('#settingsPaneLang .settings-lang-btn', (n) => n.map((b) => b.textContent));
    assert.deepEqual(labels, ['简体中文ZH-CN', '繁體中文ZH-TW', '한국어KO', 'EnglishEN', '日本語JA']);
    await page.click('#settingsPaneLang [data-lang="en"]');
    const en = await page.evaluate(() => ({
      lang: document.documentElement.lang, stored: localStorage.getItem('zolt_locale'),
      title: document.getElementById('settingsTitle').textContent,
      tab: document.querySelector('#settingsModal .settings-tab[data-tab="skin"]').textContent,
      nav: document.querySelector('#btnNavPositions [data-i18n="nav.positions"]').textContent,
      active: [...document.querySelectorAll('#settingsPaneLang .settings-lang-btn.is-active')].map((b) => b.dataset.lang),
    }));
    assert.deepEqual(en, { lang: 'en', stored: 'en', title: 'Settings', tab: 'Theme', nav: 'Positions', active: ['en'] });
    await page.click('#settingsPaneLang [data-lang="zh-CN"]');
    assert.equal(await page.textContent('#settingsTitle'), '设置');
  });

  test('the sound switch turns the trade sounds off and on; the previews play either way', async () => {
    await page.click('#settingsModal .settings-tab[data-tab="sound"]');
    const sw = () => page.evaluate(() => {
      const b = document.getElementById('settingsSoundToggle');
      return { checked: b.getAttribute('aria-checked'), text: b.querySelector('.settings-switch-state').textContent,
        stored: localStorage.getItem('zolt_trade_sound_on'), enabled: window.ZOLT.sounds.isEnabled() };
    });
    assert.deepEqual(await sw(), { checked: 'true', text: 'ON', stored: null, enabled: true });
    await page.click('#settingsSoundToggle');
    assert.deepEqual(await sw(), { checked: 'false', text: 'OFF', stored: '0', enabled: false });
    await page.click('#settingsSoundPreviewEntry');
    await page.click('#settingsSoundPreviewExit');
    await page.click('#settingsSoundToggle');
    assert.deepEqual(await sw(), { checked: 'true', text: 'ON', stored: '1', enabled: true });
  });

  test('it closes by Escape, by "关闭", by "完成" and by its close button', async () => {
    const closers = [
      () => page.keyboard.press('Escape'),
      () => page.click('#settingsCancelBtn'),
      () => page.click('#settingsDoneBtn'),
      () => page.click('#settingsCloseBtn'),
    ];
    assert.deepEqual(await isOpen(), { open: true, gear: true });
    for (const closeIt of closers) {
      await closeIt();
      assert.deepEqual(await isOpen(), { open: false, gear: false });
      await openDialog();
    }
    await page.keyboard.press('Escape');
    assert.deepEqual(consoleErrors, []);
  });
});

describe('a saved theme at start', () => {
  test('is applied in the head; one no longer in the table loads native and is stored as native', async () => {
    await page.evaluate(() => localStorage.setItem('zolt_theme', 'black-gold'));
    await page.reload();
    await ready();
    assert.deepEqual(await themeState(), { attr: 'black-gold', links: ['css/shell/themes/black-gold.css'], stored: 'black-gold', checked: [] });
    assert.equal(await bgBase(), '#0b0b0d');

    await page.evaluate(() => localStorage.setItem('zolt_theme', 'retro-pink'));
    await page.reload();
    await ready();
    assert.deepEqual(await themeState(), { attr: 'native', links: [], stored: 'native', checked: [] });
    assert.equal(await bgBase(), '#0b0e11');
  });
});
