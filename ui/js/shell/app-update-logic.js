// ui/js/shell/app-update-logic.js: the update card's pure rules: version keys and their order, whether an
// offer is shown, and the progress line's bar width, percentage and size texts.
(function (root) {
  'use strict';
  root.ZOLT.define('appUpdateLogic', [], () => {
    const BRANDS = ['ZOLT', 'NORVEX'];

    // "year.month.day" with an optional "+HHMM" -> [year, month, day, clock], or null.
    function parseVersion(text) {
      let s = String(text == null ? '' : text).trim();
      if (!s || s.length > 32) return null;
      let clock = 0;
      const plus = s.indexOf('+');
      if (plus >= 0) {
        const digits = s.slice(plus + 1).replace(/\D/g, '');
        if (!digits) return null;
        clock = parseInt(digits, 10);
        if (clock > 2359) return null;
        s = s.slice(0, plus);
      }
      const parts = s.split('.');
      if (parts.length !== 3) return null;
      const nums = parts.map((p) => (/^\d+/.test(p) ? parseInt(p, 10) : NaN));
      if (nums.some((n) => !Number.isFinite(n))) return null;
      const [year, month, day] = nums;
      if (year < 2000 || year > 2100 || month < 1 || month > 12 || day < 1 || day > 31) return null;
      return [year, month, day, clock];
    }

    // The first differing position decides; equal keys are not newer.
    function isNewer(offered, running) {
      for (let i = 0; i < 4; i++) {
        if (offered[i] !== running[i]) return offered[i] > running[i];
      }
      return false;
    }

    // What the check asks for, or null when no check runs (no base address, a foreign brand).
    function checkRequest(brandRecord) {
      const b = brandRecord && typeof brandRecord === 'object' ? brandRecord : {};
      const base = String(b.authBaseUrl || '').trim().replace(/\/+$/, '');
      const brand = String(b.id || 'ZOLT').trim().toUpperCase() || 'ZOLT';
      if (!base || !BRANDS.includes(brand)) return null;
      return { base, brand };
    }

    // The native answer and the running version -> the card's content, or null when none is shown.
    // `verified`: the record gives a SHA-256, so the saved installer was checked against it; without
    // one the trader is asked before it opens.
    function offerFrom(record, runningText, postponed) {
      if (!record || record.update !== true || !record.version || !record.url) return null;
      const running = parseVersion(runningText);
      const offered = parseVersion(record.version);
      if (!running || !offered || !isNewer(offered, running)) return null;
      const forced = record.forced === true;
      if (!forced && postponed && postponed === String(record.version)) return null;
      return {
        version: String(record.version),
        current: String(runningText),
        notes: typeof record.notes === 'string' ? record.notes : '',
        url: String(record.url),
        forced,
        verified: typeof record.sha256 === 'string' && record.sha256 !== '',
      };
    }

    function formatSize(bytes) {
      const n = Math.max(0, Number(bytes) || 0);
      if (n >= 1048576) return (n / 1048576).toFixed(1) + ' MB';
      if (n >= 1024) return Math.round(n / 1024) + ' KB';
      return n + ' B';
    }

    // {received, total} -> what the progress area paints. A server may send more than it
    // announced: the bar and the percentage stop at 100.
    function progressView(p) {
      const received = Math.max(0, Number(p && p.received) || 0);
      const total = Math.max(0, Number(p && p.total) || 0);
      if (total > 0) {
        const pct = Math.min(100, Math.round((100 * received) / total));
        return { indeterminate: false, width: pct, percent: pct + '%',
          size: formatSize(Math.min(received, total)) + ' / ' + formatSize(total) };
      }
      return { indeterminate: true, width: null, percent: '正在下载', size: received > 0 ? formatSize(received) : '' };
    }

    return Object.freeze({ parseVersion, isNewer, checkRequest, offerFrom, formatSize, progressView });
  });
})(typeof self !== 'undefined' ? self : globalThis);
