// ui/js/bridge/request-sharing.js: the bridge client's memory of recent requests, so identical ones do
// not pile up on the bridge's slow account channel: short-lived caches, requests in flight shared by
// later callers, and back-off tables after failures. Small classes over an injected clock
// ({now() -> ms}); no DOM, no bridge.
(function (root) {
  'use strict';
  root.ZOLT.define('requestSharing', [], () => {
    const systemClock = Object.freeze({ now: () => Date.now() });

    // Replies by key with the time they were taken; an entry counts only while younger than the
    // lifetime the reader asks for (lifetimes differ per key, e.g. account summaries with cash flow).
    class TimedCache {
      constructor(clock = systemClock) {
        this.clock = clock;
        this.entries = new Map();
      }

      // The entry {value, at, ...meta} of key when younger than maxAgeMs, else null.
      get(key, maxAgeMs) {
        const entry = this.entries.get(key);
        return entry && this.clock.now() - entry.at < maxAgeMs ? entry : null;
      }

      set(key, value, meta = {}) {
        const entry = Object.freeze({ ...meta, value, at: this.clock.now() });
        this.entries.set(key, entry);
        return entry;
      }

      // The entries younger than maxAgeMs whose meta passes test.
      fresh(maxAgeMs, test = () => true) {
        const now = this.clock.now();
        return [...this.entries.values()].filter((e) => now - e.at < maxAgeMs && test(e));
      }

      delete(key) { this.entries.delete(key); }
      clear() { this.entries.clear(); }
    }

    // Requests in flight by key. A request is tracked until it settles; later callers of the same key
    // (or of a key whose meta covers theirs) get its promise instead of a request of their own.
    class InFlight {
      constructor() {
        this.entries = new Map();
      }

      get(key) { return this.entries.get(key) || null; }

      // The first entry {promise, ...meta} whose meta passes test, else null.
      find(test) {
        for (const entry of this.entries.values()) if (test(entry)) return entry;
        return null;
      }

      // Tracks promise under key until it settles, and returns it.
      track(key, promise, meta = {}) {
        const entry = Object.freeze({ ...meta, promise });
        this.entries.set(key, entry);
        const drop = () => { if (this.entries.get(key) === entry) this.entries.delete(key); };
        promise.then(drop, drop);
        return promise;
      }

      // The promise of key in flight, else start()'s, tracked.
      share(key, start, meta = {}) {
        const entry = this.entries.get(key);
        return entry ? entry.promise : this.track(key, start(), meta);
      }

      get size() { return this.entries.size; }
    }

    // Keys refused until a time, each with the message to refuse with.
    class Backoff {
      constructor(clock = systemClock) {
        this.clock = clock;
        this.entries = new Map();
      }

      block(key, ms, message = '') {
        this.entries.set(key, Object.freeze({ until: this.clock.now() + ms, message }));
      }

      // {until, message} while key is refused, else null.
      active(key) {
        const entry = this.entries.get(key);
        if (!entry) return null;
        if (entry.until > this.clock.now()) return entry;
        this.entries.delete(key);
        return null;
      }

      clear(key) { this.entries.delete(key); }
      clearAll() { this.entries.clear(); }
    }

    // Quote failures per symbol name: each failure refuses the name for shortMs, and for longMs once
    // longAfter failures came in a row; a success forgets both.
    class QuoteBackoff {
      constructor(clock = systemClock, { shortMs = 2500, longMs = 12000, longAfter = 4 } = {}) {
        this.clock = clock;
        this.limits = { shortMs, longMs, longAfter };
        this.until = new Map();
        this.streak = new Map();
      }

      // The latest refusal time among names (0 when none is refused).
      blockedUntil(names) {
        const now = this.clock.now();
        let latest = 0;
        for (const name of names) {
          const t = this.until.get(name) || 0;
          if (t > now && t > latest) latest = t;
        }
        return latest;
      }

      isBlocked(names) { return this.blockedUntil(names) > 0; }

      fail(names) {
        const now = this.clock.now();
        for (const name of new Set(names)) {
          const n = (this.streak.get(name) || 0) + 1;
          this.streak.set(name, n);
          this.until.set(name, now + (n >= this.limits.longAfter ? this.limits.longMs : this.limits.shortMs));
        }
      }

      succeed(names) {
        for (const name of names) {
          this.streak.delete(name);
          this.until.delete(name);
        }
      }

      streakOf(name) { return this.streak.get(name) || 0; }

      clear() {
        this.until.clear();
        this.streak.clear();
      }
    }

    return Object.freeze({ TimedCache, InFlight, Backoff, QuoteBackoff, systemClock });
  });
})(typeof self !== 'undefined' ? self : globalThis);
