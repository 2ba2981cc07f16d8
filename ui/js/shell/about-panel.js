// ui/js/shell/about-panel.js: the about panel, opened from the navigation bar's brand: a static overview
// of the terminal with the running version. It closes by its button or Escape, never the backdrop.
(function (root) {
  'use strict';
  root.ZOLT.define('aboutPanel', ['modal', 'uiUnlock', 'mt'], (ZOLT, global) => {
    const FIGURES = [
      ['MT4·MT5', '双平台直连'], ['30+', '内置图表指标'], ['18', '社区信号'], ['0', 'MT 终端依赖'],
    ];
    const FEATURES = [
      ['无感登录', 'fa-key', '#38bdf8', '账户一次保存，之后打开即连，无需反复输入密码。'],
      ['专业图表', 'fa-chart-line', '#22c55e', '多窗口 K 线、画线工具与指标叠加，流畅缩放拖动。'],
      ['货币强弱', 'fa-scale-balanced', '#f59e0b', '八大货币强弱排行，一眼看清资金流向。'],
      ['风控中心', 'fa-shield-halved', '#ef4444', '日亏损、持仓与频率限制，越线即停止开仓。'],
      ['极速引擎', 'fa-bolt', '#a855f7', '原生内核直连交易桥，报价与下单低延迟。'],
      ['指标教程', 'fa-graduation-cap', '#14b8a6', '常用指标的原理与用法，配图讲解。'],
      ['全景数据', 'fa-earth-asia', '#3b82f6', '财经日历、市场情绪、世界时钟与利差一览。'],
      ['一键方案', 'fa-wand-magic-sparkles', '#ec4899', '止损止盈与出场方案一键套用到持仓。'],
    ];

    let built = false;
    let versionFilled = false;
    let versionAsked = false;

    const doc = () => global.document;
    const modalEl = () => doc().getElementById('aboutModal');
    function el(tag, cls, text) {
      const n = doc().createElement(tag);
      if (cls) n.className = cls;
      if (text != null) n.textContent = text;
      return n;
    }
    function brand() {
      const b = global.APP_BRAND && typeof global.APP_BRAND === 'object' ? global.APP_BRAND : {};
      return { name: String(b.brandName || 'ZOLT'), em: String(b.brandEm || 'Trading') };
    }

    function build(modal) {
      const b = brand();
      const card = el('div', 'modal-card about-card');
      card.setAttribute('role', 'document');
      const close = el('button', 'about-close', '×');
      close.type = 'button';
      close.id = 'btnCloseAbout';
      close.setAttribute('aria-label', '关闭');
      close.title = '关闭';
      close.addEventListener('click', () => close_());

      const head = el('div', 'about-head');
      const mark = el('img', 'about-splash');
      mark.src = 'assets/brand/splash.svg';
      mark.alt = '';
      const name = el('h2', 'about-name');
      const nameMain = el('span', '', b.name);
      nameMain.setAttribute('data-brand', 'name');
      const nameEm = el('span', 'about-em', b.em);
      nameEm.setAttribute('data-brand', 'em');
      name.append(nameMain, nameEm);
      const lead = el('p', 'about-lead', '一款直连 MT4 / MT5 的桌面交易终端：行情、图表、下单与风控集中在一个窗口。');
      const badge = el('div', 'about-badge');
      const version = el('span', 'about-version', 'v—');
      version.id = 'aboutVersion';
      badge.append(el('span', '', b.name + ' TERMINAL · '), version);
      const titles = el('div', 'about-titles');
      titles.append(name, lead, badge);
      head.append(mark, titles);

      const figures = el('div', 'about-figures');
      for (const [num, label] of FIGURES) {
        const f = el('div', 'about-figure');
        f.append(el('strong', '', num), el('span', '', label));
        figures.append(f);
      }
      const features = el('div', 'about-features');
      for (const [title, icon, accent, text] of FEATURES) {
        const f = el('div', 'about-feature');
        f.style.setProperty('--about-accent', accent);
        const i = el('i', 'fa-solid ' + icon);
        i.setAttribute('aria-hidden', 'true');
        f.append(i, el('h4', '', title), el('p', '', text));
        features.append(f);
      }
      card.append(close, head, figures, features);
      modal.replaceChildren(card);
      built = true;
    }

    function fillVersion() {
      if (versionFilled || versionAsked) return;
      versionAsked = true;
      ZOLT.mt.invoke('get_app_version', {}).then((info) => {
        const v = info && (info.version || info.semver);
        const field = doc().getElementById('aboutVersion');
        if (v && field) {
          field.textContent = 'v' + String(v);
          versionFilled = true;
        }
      }, () => { /* the built-in text stays */ }).finally(() => { versionAsked = false; });
    }

    function open() {
      const modal = modalEl();
      if (!modal) return;
      ZOLT.uiUnlock.unlock('before-about');
      if (!built) build(modal);
      ZOLT.modal.show(modal, { display: 'flex' });
      fillVersion();
    }
    function close_() {
      const modal = modalEl();
      if (modal) ZOLT.modal.hide(modal);
    }
    const isOpen = () => ZOLT.modal.isVisible(modalEl());

    ZOLT.whenParsed(() => {
      const d = doc();
      const trigger = d.querySelector('.navbar-brand');
      if (trigger) trigger.addEventListener('click', (ev) => { ev.preventDefault(); open(); });
      d.addEventListener('keydown', (ev) => {
        if ((ev.key === 'Escape' || ev.key === 'Esc') && isOpen()) close_();
      });
    });

    return Object.freeze({ open, close: close_, isOpen });
  });
})(typeof self !== 'undefined' ? self : globalThis);
