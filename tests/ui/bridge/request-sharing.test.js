// The bridge client's request memory: lifetimes, sharing while in flight, and back-offs, on a fake clock.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');

const { requestSharing } = loadScripts(['js/bridge/request-sharing.js']);
const { TimedCache, InFlight, Backoff, QuoteBackoff } = requestSharing;

function deferred() {
  let resolve, reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

describe('TimedCache', () => {
  test('an entry counts while younger than the lifetime the reader asks for', async () => {
    const clock = createFakeClock();
    const cache = new TimedCache({ now: clock.now });
    cache.set('acc:1', 'with cash flow', { days: 1 });
    await clock.advance(3999);
    assert.equal(cache.get('acc:1', 4000).value, 'with cash flow');
    await clock.advance(1);
    assert.equal(cache.get('acc:1', 4000), null);
    assert.equal(cache.get('acc:1', 180000).days, 1);
    assert.equal(cache.fresh(180000, (e) => e.days >= 1).length, 1);
  });
});

describe('InFlight', () => {
  test('callers of a key share one start until it settles, resolved or rejected', async () => {
    const flights = new InFlight();
    let starts = 0;
    const first = deferred();
    const start = () => { starts += 1; return starts === 1 ? first.promise : Promise.reject(new Error('second')); };
    const a = flights.share('k', start);
    const b = flights.share('k', start);
    assert.equal(a, b);
    first.resolve('reply');
    assert.equal(await b, 'reply');
    const c = flights.share('k', start);                  // settled: a new request
    await assert.rejects(c, /second/);
    await Promise.resolve();
    assert.equal(flights.size, 0);
    assert.equal(starts, 2);
  });

  test('find looks for a covering request by its meta', () => {
    const flights = new InFlight();
    flights.track('acc|365', deferred().promise, { accountId: 'acc', days: 365 });
    assert.equal(flights.find((e) => e.accountId === 'acc' && e.days >= 30).days, 365);
    assert.equal(flights.find((e) => e.accountId === 'other'), null);
  });
});

describe('Backoff', () => {
  test('refuses a key with its message until the time has passed', async () => {
    const clock = createFakeClock();
    const backoff = new Backoff({ now: clock.now });
    backoff.block('acc|EURUSD|M15', 5000, 'not ready');
    await clock.advance(4999);
    assert.equal(backoff.active('acc|EURUSD|M15').message, 'not ready');
    await clock.advance(1);
    assert.equal(backoff.active('acc|EURUSD|M15'), null);
  });
});

describe('QuoteBackoff', () => {
  test('2.5 s after each of three failures, 12 s from the fourth in a row, nothing after a success', async () => {
    const clock = createFakeClock();
    const q = new QuoteBackoff({ now: clock.now });
    const names = ['EURUSD.sc', 'EURUSD'];
    const waits = [];
    for (let i = 0; i < 5; i++) {
      q.fail(names);
      waits.push(q.blockedUntil(names) - clock.now());
      await clock.advance(12000);
    }
    assert.deepEqual(waits, [2500, 2500, 2500, 12000, 12000]);
    q.fail(['EURUSD']);                                    // the raw name alone is enough to refuse
    assert.equal(q.isBlocked(names), true);
    q.succeed(names);
    assert.deepEqual([q.isBlocked(names), q.streakOf('EURUSD')], [false, 0]);
    q.fail(names);
    assert.equal(q.blockedUntil(names) - clock.now(), 2500, 'a success starts the streak again');
  });
});
