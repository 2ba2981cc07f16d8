// ui/js/risk/risk-auth.js: ZOLT.riskAuth, the risk password that guards every change to the risk
// centre. Only a salted PBKDF2 hash is kept. This is a lock of self-discipline on this machine:
// whoever can write the page's storage can remove it, so it slows a trader down, it does not
// keep anyone out.
//
// Stored under `zolt_risk_auth`:
//   {v: 2, alg: 'PBKDF2-SHA256', iter, salt: 32 hex (16 random bytes), hash: 64 hex}
// An older record {salt, hash} (hash = SHA-256 of salt + password) is still accepted once and is
// replaced by a fresh v2 record as soon as it verifies.
(function (root) {
  'use strict';
  root.ZOLT.define('riskAuth', [], (ZOLT, global) => {
    const KEY = 'zolt_risk_auth';
    const ALG = 'PBKDF2-SHA256';
    // Current guidance for PBKDF2-HMAC-SHA256; a record with fewer rounds is re-hashed on success.
    const ITERATIONS = 600000;
    const MIN_LENGTH = 6;
    const TEXT = Object.freeze({
      short: '密码至少 6 位',
      alreadySet: '已设置风控密码，请使用修改密码',
      noCrypto: '当前环境不支持安全加密（Web Crypto）',
      noStore: '无法写入本地存储',
    });

    const HEX = /^[0-9a-f]+$/;
    const encoder = new TextEncoder();

    const toHex = (bytes) => Array.from(new Uint8Array(bytes), (b) => b.toString(16).padStart(2, '0')).join('');

    function subtle() {
      const c = global.crypto;
      if (!c || !c.subtle || typeof c.getRandomValues !== 'function') throw new Error(TEXT.noCrypto);
      return c.subtle;
    }

    function randomSaltHex() {
      subtle();
      return toHex(global.crypto.getRandomValues(new Uint8Array(16)));
    }

    async function pbkdf2Hex(password, saltHex, iter) {
      const s = subtle();
      const salt = new Uint8Array(saltHex.match(/../g).map((h) => parseInt(h, 16)));
      const key = await s.importKey('raw', encoder.encode(password), 'PBKDF2', false, ['deriveBits']);
      const bits = await s.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations: iter }, key, 256);
      return toHex(bits);
    }

    async function sha256Hex(text) {
      return toHex(await subtle().digest('SHA-256', encoder.encode(text)));
    }

    // Same work whatever the first differing character: the time of a wrong guess says nothing
    // about how close it was.
    function sameHex(a, b) {
      const x = String(a);
      const y = String(b);
      let diff = x.length ^ y.length;
      const n = Math.max(x.length, y.length);
      for (let i = 0; i < n; i++) diff |= (x.charCodeAt(i) | 0) ^ (y.charCodeAt(i) | 0);
      return diff === 0;
    }

    function storage() {
      try { return global.localStorage || null; } catch (e) { return null; }
    }

    // The stored record in one of its two known shapes, or null.
    function readRecord() {
      const store = storage();
      if (!store) return null;
      let raw;
      try { raw = store.getItem(KEY); } catch (e) { return null; }
      if (!raw) return null;
      let rec;
      try { rec = JSON.parse(raw); } catch (e) { return null; }
      if (!rec || typeof rec !== 'object') return null;
      const salt = typeof rec.salt === 'string' ? rec.salt.toLowerCase() : '';
      const hash = typeof rec.hash === 'string' ? rec.hash.toLowerCase() : '';
      if (!salt || !hash || !HEX.test(salt) || !HEX.test(hash) || salt.length % 2) return null;
      if (rec.v === 2) {
        const iter = Number(rec.iter);
        if (rec.alg !== ALG || !Number.isInteger(iter) || iter < 1) return null;
        return { v: 2, alg: ALG, iter, salt, hash };
      }
      return { v: 1, salt, hash };
    }

    async function writeNew(password) {
      const salt = randomSaltHex();
      const hash = await pbkdf2Hex(password, salt, ITERATIONS);
      const store = storage();
      if (!store) throw new Error(TEXT.noStore);
      store.setItem(KEY, JSON.stringify({ v: 2, alg: ALG, iter: ITERATIONS, salt, hash }));
    }

    const hasPassword = () => readRecord() !== null;

    function checkLength(password) {
      if (typeof password !== 'string' || password.length < MIN_LENGTH) throw new Error(TEXT.short);
    }

    // The first password only; replacing one goes through changePassword.
    async function setPassword(password) {
      checkLength(password);
      if (hasPassword()) throw new Error(TEXT.alreadySet);
      await writeNew(password);
      return true;
    }

    async function matches(rec, password) {
      if (rec.v === 2) return sameHex(await pbkdf2Hex(password, rec.salt, rec.iter), rec.hash);
      return sameHex(await sha256Hex(rec.salt + password), rec.hash);
    }

    // true when the password matches the stored one; an old or weaker record is then re-hashed.
    async function verify(password) {
      const rec = readRecord();
      if (!rec || typeof password !== 'string') return false;
      if (!(await matches(rec, password))) return false;
      if (rec.v !== 2 || rec.iter < ITERATIONS) await writeNew(password);
      return true;
    }

    // false when the current password is wrong; a new password that is too short throws.
    async function changePassword(current, next) {
      checkLength(next);
      const rec = readRecord();
      if (!rec || typeof current !== 'string' || !(await matches(rec, current))) return false;
      await writeNew(next);
      return true;
    }

    return Object.freeze({ KEY, ALG, ITERATIONS, MIN_LENGTH, TEXT, hasPassword, setPassword, verify, changePassword });
  });
})(typeof self !== 'undefined' ? self : globalThis);
