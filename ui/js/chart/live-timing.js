// ui/js/chart/live-timing.js: ZOLT.chartLiveTiming, the bookkeeping of the live price loops: how
// many bars a re-synchronisation asks for (or whether it is due at all), the back-off that keeps a
// clock running ahead of the server's newest bar from asking on every tick, and the numbering of
// quote polls so that a late reply never overwrites a newer quote. Pure logic over an injected clock.
(function (root) {
  'use strict';
  root.ZOLT.define('chartLiveTiming', [], () => {
    const GAP_DELAY_MS = 120;
    const BACKOFF_FIRST_MS = 1000;
    const BACKOFF_MAX_MS = 60000;

    // Bars a soft re-synchronisation asks for, or 0 when it is not due: unless forced, a newest bar
    // younger than 1.6 steps (and not poisoned) is left to the ticks.
    function resyncCount({ ageSec, step, timeframe, force = false, mt4 = false, poisoned = false }) {
      const age = Number.isFinite(ageSec) ? ageSec : 99 * step;
      if (!force && age < 1.6 * step && !poisoned) return 0;
      const m1 = String(timeframe).toUpperCase() === 'M1';
      const limit = force ? (m1 ? 120 : 80) : mt4 ? 24 : m1 ? 60 : 40;
      return Math.min(limit, Math.max(5, Math.floor(age / step) + 3));
    }

    // Re-synchronisations asked for by ticks that ran ahead of the newest bar. While the server
    // keeps answering without a newer bar (a platform clock ahead of it, a closed market), each
    // further ask waits twice as long, up to a minute; a newer bar ends the back-off.
    class ResyncBackoff {
      constructor(clock = { now: () => Date.now() }) {
        this.clock = clock;
        this.misses = 0;
        this.notBefore = 0;
      }
      // The delay for a gap-driven re-sync now, or null while backing off.
      gapDelay() {
        return this.clock.now() < this.notBefore ? null : GAP_DELAY_MS;
      }
      // After a re-sync: the newest bar time before and after it.
      settle(newestBefore, newestAfter) {
        if (newestAfter > newestBefore) { this.misses = 0; this.notBefore = 0; return; }
        this.misses += 1;
        this.notBefore = this.clock.now() + Math.min(BACKOFF_MAX_MS, BACKOFF_FIRST_MS * 2 ** (this.misses - 1));
      }
      reset() { this.misses = 0; this.notBefore = 0; }
    }

    const seconds = (ts) => { const t = Number(ts); return t > 1e12 ? t / 1000 : t; };

    // Polls are numbered when sent. A reply is taken only when no later poll was taken before it and
    // no newer quote (by its server time; without one, any quote taken since the poll was sent)
    // has been applied meanwhile.
    class PollOrder {
      constructor() {
        this.sent = 0;
        this.takenPoll = 0;
        this.applied = 0;        // count of quotes applied, from any source
        this.lastTs = 0;
        this.marks = new Map();  // poll number -> applied count when it was sent
      }
      begin() {
        const n = ++this.sent;
        this.marks.set(n, this.applied);
        return n;
      }
      accepts(n, ts) {
        const mark = this.marks.get(n);
        this.marks.delete(n);
        if (mark === undefined || n < this.takenPoll) return false;
        const t = seconds(ts);
        if (t > 0 && this.lastTs > 0) return t >= this.lastTs;
        return this.applied === mark;
      }
      // Any quote applied to the chart (a push or a taken poll reply).
      noteApplied(ts, pollNumber = 0) {
        this.applied += 1;
        const t = seconds(ts);
        if (t > this.lastTs) this.lastTs = t;
        if (pollNumber > this.takenPoll) this.takenPoll = pollNumber;
      }
      // A new chart pair starts a new sequence of quotes.
      resetQuotes() { this.lastTs = 0; this.takenPoll = this.sent; this.marks.clear(); }
    }

    return Object.freeze({ GAP_DELAY_MS, resyncCount, ResyncBackoff, PollOrder });
  });
})(typeof self !== 'undefined' ? self : globalThis);
