// ui/js/shell/app-update.js: the update card. At start the native side asks the release service; a newer
// version shows a card that downloads the installer through the native side (which verifies it
// against the release record) and then asks the native side to open the installer it saved. When
// the record gives no digest, the trader is told it could not be verified and it opens only after
// "仍要打开".
(function (root) {
  'use strict';
  root.ZOLT.define('appUpdate', ['appUpdateLogic', 'mt'], (ZOLT, global) => {
    const POSTPONED_KEY = 'zolt-app-update-dismissed';
    const CANCELLED = '已取消下载';
    const UNVERIFIED = '无法校验这个安装包：发布信息没有提供 SHA-256。仍要打开吗？';
    const L = () => ZOLT.appUpdateLogic;

    let card = null;      // the one card: {root, offer, els, phase, path}
    let checked = null;   // the check's promise

    const errorText = (e, fallback) => {
      const t = typeof e === 'string' ? e : (e && e.message) || '';
      return t || fallback;
    };
    function postponed() {
      try { return global.sessionStorage.getItem(POSTPONED_KEY) || ''; } catch (e) { return ''; }
    }
    function postpone(version) {
      try { global.sessionStorage.setItem(POSTPONED_KEY, version); } catch (e) { /* storage off: the card returns next start */ }
    }

    function el(tag, cls, text) {
      const n = global.document.createElement(tag);
      if (cls) n.className = cls;
      if (text != null) n.textContent = text;
      return n;
    }
    function button(cls, text, onClick) {
      const b = el('button', cls, text);
      b.type = 'button';
      b.addEventListener('click', onClick);
      return b;
    }

    function brandMark() {
      const b = global.APP_BRAND && typeof global.APP_BRAND === 'object' ? global.APP_BRAND : {};
      const img = el('img', 'zolt-au-mark');
      img.src = (b.logos && typeof b.logos.mark === 'string' && b.logos.mark) || 'assets/brand/mark.svg';
      img.alt = String(b.id || '').toUpperCase() === 'NORVEX' ? 'NORVEX' : 'ZOLT';
      return img;
    }

    // ---- the card

    function build(offer) {
      const doc = global.document;
      const overlay = el('div', 'zolt-app-update');
      overlay.id = 'zoltAppUpdate';
      overlay.setAttribute('role', 'dialog');
      overlay.setAttribute('aria-modal', 'true');
      const box = el('div', 'zolt-au-card');
      const close = button('zolt-au-close', '×', () => { if (!busy()) dismiss(); });
      close.setAttribute('aria-label', '关闭');
      close.title = '关闭';
      const head = el('div', 'zolt-au-head');
      const titles = el('div', 'zolt-au-titles');
      titles.append(el('div', 'zolt-au-kicker', '发现新版本'), el('h3', 'zolt-au-version', offer.version),
        el('div', 'zolt-au-current', '当前 ' + offer.current));
      head.append(brandMark(), titles);
      box.append(close, head);
      if (offer.notes) box.append(el('div', 'zolt-au-notes', offer.notes));
      const progress = el('div', 'zolt-au-progress');
      progress.hidden = true;
      const bar = el('div', 'zolt-au-bar');
      const fill = el('div', 'zolt-au-fill');
      bar.append(fill);
      const line = el('div', 'zolt-au-line');
      const pct = el('span', 'zolt-au-pct', '正在连接');
      const size = el('span', 'zolt-au-size', '');
      line.append(pct, size);
      progress.append(bar, line);
      const status = el('div', 'zolt-au-status');
      status.hidden = true;
      status.setAttribute('role', 'status');
      const actions = el('div', 'zolt-au-actions');
      box.append(progress, status, actions);
      overlay.append(box);
      doc.body.appendChild(overlay);
      card = { root: overlay, offer, phase: 'offer', path: '', els: { progress, bar, fill, pct, size, status, actions } };
      showOfferButtons();
    }

    const busy = () => !!card && (card.phase === 'downloading' || card.phase === 'opening');

    function setButtons(list) {
      const a = card.els.actions;
      a.replaceChildren(...list);
    }
    function showOfferButtons() {
      const list = [];
      if (!card.offer.forced) list.push(button('zolt-au-btn zolt-au-later', '稍后', () => { if (!busy()) dismiss(); }));
      list.push(button('zolt-au-btn zolt-au-primary zolt-au-start', '立即更新', () => { if (!busy()) download(); }));
      setButtons(list);
    }

    function paint(p) {
      if (!card) return;
      const v = L().progressView(p);
      const { bar, fill, pct, size } = card.els;
      bar.classList.toggle('is-indeterminate', v.indeterminate);
      fill.style.width = v.indeterminate ? '' : v.width + '%';
      pct.textContent = v.percent;
      size.textContent = v.size;
    }
    function paintFull() {
      const { bar, fill, pct } = card.els;
      bar.classList.remove('is-indeterminate');
      fill.style.width = '100%';
      pct.textContent = '100%';
    }
    function showStatus(text, warning) {
      card.els.status.textContent = text;
      card.els.status.classList.toggle('is-warning', !!warning);
      card.els.status.hidden = false;
    }
    // A failure of the download or of the open: the message and one "重试", which starts the
    // download again (a new download is verified again; an open may have failed on a changed file).
    function failed(text) {
      card.phase = 'failed';
      card.els.progress.hidden = true;
      showStatus(text);
      setButtons([button('zolt-au-btn zolt-au-primary zolt-au-retry', '重试', () => { if (!busy()) download(); })]);
    }
    // The card as it first appeared: "立即更新" / "稍后".
    function restart(offer) {
      remove();
      build(offer);
    }

    function dismiss() {
      if (!card) return;
      if (!card.offer.forced) postpone(card.offer.version);
      ZOLT.mt.invoke('cancel_app_update', {}).catch(() => {});
      remove();
    }
    function remove() {
      if (card) card.root.remove();
      card = null;
    }

    async function listenProgress() {
      const api = global.__ZOLT_NATIVE__;
      if (!api || !api.event || typeof api.event.listen !== 'function') return () => {};
      try {
        const stop = await api.event.listen('app-update-progress', (e) => {
          if (card && card.phase === 'downloading') paint(e && e.payload);
        });
        return typeof stop === 'function' ? stop : () => {};
      } catch (e) {
        return () => {};
      }
    }

    async function download() {
      const mine = card;
      mine.phase = 'downloading';
      mine.els.progress.hidden = false;
      mine.els.status.hidden = true;
      setButtons([button('zolt-au-btn zolt-au-cancel', '取消', () => {
        if (card === mine && mine.phase === 'downloading') ZOLT.mt.invoke('cancel_app_update', {}).catch(() => {});
      })]);
      paint({ received: 0, total: 0 });
      const stop = await listenProgress();
      let path;
      try {
        path = await ZOLT.mt.invoke('download_app_update', { url: mine.offer.url });
      } catch (e) {
        const text = errorText(e, '下载失败');
        if (card !== mine) return;
        if (text === CANCELLED) restart(mine.offer);
        else failed(text);
        return;
      } finally {
        stop();
      }
      if (card !== mine) return;
      mine.path = String(path || '');
      if (mine.offer.verified) openInstaller(false);
      else askToOpenUnverified();
    }

    // No digest in the record: nothing is opened until the trader answers "仍要打开"; "取消" leaves
    // the file unopened and the card at its start.
    function askToOpenUnverified() {
      const mine = card;
      mine.phase = 'confirm';
      mine.els.progress.hidden = false;
      paintFull();
      showStatus(UNVERIFIED, true);
      const asking = () => card === mine && mine.phase === 'confirm';
      setButtons([
        button('zolt-au-btn zolt-au-primary zolt-au-open-anyway', '仍要打开', () => { if (asking()) openInstaller(true); }),
        button('zolt-au-btn zolt-au-decline', '取消', () => { if (asking()) restart(mine.offer); }),
      ]);
    }

    // Only the installer the native side saved is opened, and it checks that file again; one it
    // could not verify only with the trader's confirmation.
    async function openInstaller(confirmed) {
      const mine = card;
      mine.phase = 'opening';
      mine.els.progress.hidden = false;
      paintFull();
      setButtons([]);
      showStatus('下载完成，正在打开安装包。');
      const args = confirmed ? { path: mine.path, confirmed: true } : { path: mine.path };
      try {
        await ZOLT.mt.invoke('open_app_update', args);
        if (card === mine) mine.phase = 'done';
      } catch (e) {
        if (card === mine) failed(errorText(e, '下载失败'));
      }
    }

    // ---- the check

    // Once a start; a later call gets the same promise, settled when the check is over.
    function check() {
      if (!checked) checked = runCheck();
      return checked;
    }
    async function runCheck() {
      const request = L().checkRequest(global.APP_BRAND);
      if (!request || !ZOLT.mt.isDesktop()) return;
      try {
        const info = await ZOLT.mt.invoke('get_app_version', {});
        const running = String((info && (info.version || info.semver)) || '');
        if (!L().parseVersion(running)) return;
        const record = await ZOLT.mt.invoke('check_app_update', request);
        const offer = L().offerFrom(record, running, postponed());
        if (offer && !card) build(offer);
      } catch (e) {
        // Every failure of the check is silent: no card.
      }
    }

    ZOLT.whenParsed(() => { check(); });

    return Object.freeze({ check, isShown: () => !!card });
  });
})(typeof self !== 'undefined' ? self : globalThis);
