// The risk password: only a salted PBKDF2 hash is stored, a wrong password never verifies, the
// first password cannot be set twice, and an old SHA-256 record is accepted once and upgraded.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { createHash, webcrypto } = require('node:crypto');
const { loadScripts } = require('../support/load-scripts');

const KEY = 'zolt_risk_auth';

function memoryStorage(items = {}) {
  const map = new Map(Object.entries(items));
  return {
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => { map.set(k, String(v)); },
    removeItem: (k) => { map.delete(k); },
  };
}

function authWith(items) {
  const localStorage = memoryStorage(items);
  const { riskAuth } = loadScripts(['js/risk/risk-auth.js'], { localStorage, crypto: webcrypto, TextEncoder });
  const stored = () => { const raw = localStorage.getItem(KEY); return raw === null ? null : JSON.parse(raw); };
  return { riskAuth, stored };
}

describe('a v2 record', () => {
  test('set, verify, refuse a wrong one; the record holds no password and at least 210000 rounds', async () => {
    const { riskAuth, stored } = authWith();
    assert.equal(riskAuth.hasPassword(), false);
    await riskAuth.setPassword('secret-1');
    assert.equal(riskAuth.hasPassword(), true);
    const rec = stored();
    assert.deepEqual(Object.keys(rec).sort(), ['alg', 'hash', 'iter', 'salt', 'v']);
    assert.equal(rec.v, 2);
    assert.equal(rec.alg, 'PBKDF2-SHA256');
    assert.ok(rec.iter >= 210000, `iterations ${rec.iter}`);
    assert.match(rec.salt, /^[0-9a-f]{32}$/);
    assert.match(rec.hash, /^[0-9a-f]{64}$/);
    assert.ok(!JSON.stringify(rec).includes('secret-1'));
    // The stored hash is PBKDF2-HMAC-SHA256 of the password over the stored salt.
    const expected = require('node:crypto').pbkdf2Sync('secret-1', Buffer.from(rec.salt, 'hex'), rec.iter, 32, 'sha256').toString('hex');
    assert.equal(rec.hash, expected);

    assert.equal(await riskAuth.verify('secret-1'), true);
    for (const wrong of ['secret-2', 'secret-1 ', '', 'SECRET-1']) assert.equal(await riskAuth.verify(wrong), false, wrong);
    assert.deepEqual(stored(), rec, 'verifying a v2 record rewrites nothing');
  });

  test('two records of one password differ by their salt', async () => {
    const a = authWith();
    const b = authWith();
    await a.riskAuth.setPassword('same-pass');
    await b.riskAuth.setPassword('same-pass');
    assert.notEqual(a.stored().salt, b.stored().salt);
    assert.notEqual(a.stored().hash, b.stored().hash);
  });

  test('a first password shorter than 6 characters, or a second first password, is refused and stores nothing new', async () => {
    const { riskAuth, stored } = authWith();
    await assert.rejects(riskAuth.setPassword('12345'), { message: '密码至少 6 位' });
    assert.equal(stored(), null);
    await riskAuth.setPassword('123456');
    const rec = stored();
    await assert.rejects(riskAuth.setPassword('another-one'));
    assert.deepEqual(stored(), rec);
  });

  test('changing needs the current password', async () => {
    const { riskAuth, stored } = authWith();
    await riskAuth.setPassword('first-pass');
    const before = stored();
    assert.equal(await riskAuth.changePassword('wrong-pass', 'second-pass'), false);
    assert.deepEqual(stored(), before);
    await assert.rejects(riskAuth.changePassword('first-pass', '123'), { message: '密码至少 6 位' });
    assert.deepEqual(stored(), before);
    assert.equal(await riskAuth.changePassword('first-pass', 'second-pass'), true);
    assert.equal(await riskAuth.verify('first-pass'), false);
    assert.equal(await riskAuth.verify('second-pass'), true);
  });
});

describe('an old SHA-256 record', () => {
  const salt = '0123456789abcdef';
  const v1 = { salt, hash: createHash('sha256').update(salt + 'old-pass', 'utf8').digest('hex') };

  test('a wrong password leaves it as it is; the right one verifies and upgrades it to v2', async () => {
    const { riskAuth, stored } = authWith({ [KEY]: JSON.stringify(v1) });
    assert.equal(riskAuth.hasPassword(), true);
    assert.equal(await riskAuth.verify('not-it'), false);
    assert.deepEqual(stored(), v1);
    assert.equal(await riskAuth.verify('old-pass'), true);
    const rec = stored();
    assert.equal(rec.v, 2);
    assert.ok(rec.iter >= 210000);
    assert.notEqual(rec.salt, salt);
    assert.equal(await riskAuth.verify('old-pass'), true, 'the same password still opens the upgraded record');
    assert.equal(await riskAuth.verify('not-it'), false);
  });
});

describe('records that are not a password', () => {
  const cases = [
    ['nothing stored', undefined],
    ['not JSON', '{salt'],
    ['salt only', JSON.stringify({ salt: 'ab' })],
    ['hash not hex', JSON.stringify({ salt: 'abcd', hash: 'zz' })],
    ['v2 of another algorithm', JSON.stringify({ v: 2, alg: 'MD5', iter: 1000, salt: 'abcd', hash: 'abcd' })],
    ['v2 without rounds', JSON.stringify({ v: 2, alg: 'PBKDF2-SHA256', salt: 'abcd', hash: 'abcd' })],
  ];
  for (const [name, raw] of cases) {
    test(`${name}: no password set, nothing verifies`, async () => {
      const { riskAuth } = authWith(raw === undefined ? {} : { [KEY]: raw });
      assert.equal(riskAuth.hasPassword(), false);
      assert.equal(await riskAuth.verify(''), false);
      assert.equal(await riskAuth.verify('anything'), false);
    });
  }
});
