// ui/js/trading/open-guard.js: ZOLT.openGuard, the one question every new-order path asks before
// it sends: may this account open now? The risk centre answers when it is loaded; without it the
// stored forced stop of the account answers, and a store that cannot be read refuses, since an
// order sent through a stop the trader set cannot be taken back.
(function (root) {
  'use strict';
  root.ZOLT.define('openGuard', ['mt'], (ZOLT, global) => {
    const ENGINE_MAP_KEY = 'zolt_risk_engine_map_v1';
    const TEXT = Object.freeze({
      title: '受风控限制，禁止开仓',
      message: '当前处于风控强行停止状态，禁止新开仓。',
      resumeHint: '下一交易日（D1）自动恢复，或到风控页手动恢复交易。',
      flagMessage: '当前账户已触发「强行停止」，交易面板禁止新开仓与挂单。',
      flagResume: '将在下一交易日（D1 新一根 K 线开始）自动恢复；也可在风控页输入密码后点击「恢复交易」。',
      storedMessage: '当前账户已触发「强行停止」（风控记录），交易面板禁止新开仓与挂单。',
      unknown: '无法确认风控状态，暂不允许开仓',
    });

    const ok = () => Object.freeze({ ok: true, reason: '' });
    const refuse = (kind, title, message, resumeHint) =>
      Object.freeze({ ok: false, kind, reason: title, title, message, resumeHint });

    // The risk centre is a later module of the document; until it exists its stored state speaks.
    const riskModule = () => {
      const r = ZOLT.risk;
      return r && typeof r === 'object' ? r : null;
    };

    function fromRisk(risk) {
      try {
        const info = typeof risk.getOpenBlockInfo === 'function' ? risk.getOpenBlockInfo() : null;
        if (info && typeof info === 'object') {
          if (!info.blocked) return ok();
          return refuse(info.reason || 'forced-stop', info.title || TEXT.title, info.message || TEXT.message,
            info.resumeHint || TEXT.resumeHint);
        }
        if (typeof risk.isOpenBlocked !== 'function') return refuse('unknown', TEXT.title, TEXT.unknown, TEXT.resumeHint);
        return risk.isOpenBlocked() === false ? ok() : refuse('forced-stop', TEXT.title, TEXT.flagMessage, TEXT.flagResume);
      } catch (e) {
        return refuse('unknown', TEXT.title, TEXT.unknown, TEXT.resumeHint);
      }
    }

    // The stored engine map {accountId: state}: a `stopped` status of this account blocks; no map
    // at all allows; anything unreadable refuses.
    function fromStore(accountId, storage) {
      let raw;
      try {
        raw = storage.getItem(ENGINE_MAP_KEY);
      } catch (e) {
        return refuse('unknown', TEXT.title, TEXT.unknown, TEXT.resumeHint);
      }
      if (raw === null || raw === undefined) return ok();
      let map;
      try { map = JSON.parse(raw); } catch (e) { map = undefined; }
      if (!map || typeof map !== 'object' || Array.isArray(map)) return refuse('unknown', TEXT.title, TEXT.unknown, TEXT.resumeHint);
      const state = map[accountId];
      if (state && typeof state === 'object' && state.status === 'stopped') {
        return refuse('forced-stop', TEXT.title, TEXT.storedMessage, TEXT.flagResume);
      }
      return ok();
    }

    function storage() {
      try { return global.localStorage || null; } catch (e) { return null; }
    }

    // check({accountId, symbol, side, volume, source}) → {ok, reason, kind, title, message, resumeHint}.
    function check(intent = {}) {
      const risk = riskModule();
      if (risk) return fromRisk(risk);
      const id = String(intent.accountId ?? '').trim() || String(ZOLT.mt.getAccountId() || '').trim();
      const store = storage();
      if (!store) return refuse('unknown', TEXT.title, TEXT.unknown, TEXT.resumeHint);
      return fromStore(id, store);
    }

    return Object.freeze({ ENGINE_MAP_KEY, TEXT, check, fromStore });
  });
})(typeof self !== 'undefined' ? self : globalThis);
