// ui/js/risk/risk-closer.js: ZOLT.riskCloser, the risk centre's closes. Each position has at most
// one close in flight; a confirmed refusal is tried again up to three attempts, 500 ms apart, and
// reported after the last; an answer that leaves the outcome open is never sent again blindly: the
// ticket stays held until a positions answer asked after it shows what became of it.
(function (root) {
  'use strict';
  root.ZOLT.define('riskCloser', ['mt', 'orderHold'], (ZOLT, global) => {
    const ATTEMPTS = 3;
    const RETRY_MS = 500;
    const COMMENT = 'ZOLT_RISK';

    const held = new Map();   // ticket -> {state: 'sending' | 'unknown', since}

    const errorText = (e) => (typeof e === 'string' ? e : (e && (e.message || e.error)) || String(e || ''));
    const sleep = (ms) => new Promise((resolve) => global.setTimeout(resolve, ms));
    const now = () => Date.now();

    const isInFlight = (ticket) => held.has(Number(ticket));

    // One attempt: 'ok', 'unknown' or a refusal text.
    async function attempt(leg) {
      let reply;
      try {
        reply = await ZOLT.mt.orderClose({ ticket: leg.ticket, symbol: leg.symbol, volume: leg.volume, side: leg.side, comment: COMMENT });
      } catch (e) {
        return ZOLT.orderHold.isUnknownOutcome(e) ? { outcome: 'unknown', error: errorText(e) } : { outcome: 'refused', error: errorText(e) };
      }
      if (reply && reply.ok === true) return { outcome: 'ok' };
      if (reply && reply.ok === false) {
        const error = String(reply.error || reply.message || '平仓被拒绝');
        return ZOLT.orderHold.isUnknownOutcome(error) ? { outcome: 'unknown', error } : { outcome: 'refused', error };
      }
      // An answer that is neither a yes nor a no says nothing about the position.
      return { outcome: 'unknown', error: '平仓回复无法识别' };
    }

    async function closeOne(accountId, leg, report) {
      const ticket = Number(leg.ticket);
      held.set(ticket, { state: 'sending', since: now() });
      let last = null;
      for (let n = 1; n <= ATTEMPTS; n++) {
        // A switch of account ends the run: the ticket belongs to the account it was read from.
        if (ZOLT.mt.getAccountId() !== accountId) { held.delete(ticket); return 'abandoned'; }
        last = await attempt(leg);
        if (last.outcome === 'ok') { held.delete(ticket); return 'ok'; }
        if (last.outcome === 'unknown') {
          held.set(ticket, { state: 'unknown', since: now() });
          report.unknown(leg, last.error);
          return 'unknown';
        }
        if (n < ATTEMPTS) await sleep(RETRY_MS);
      }
      held.delete(ticket);
      report.failed(leg, last.error, ATTEMPTS);
      return 'failed';
    }

    // Closes the legs one after another (tickets with a close in flight are left out). report:
    // {failed(leg, error, attempts), unknown(leg, error)}. Resolves [{leg, result}] once all are done.
    async function closeLegs(accountId, legs, report) {
      const out = [];
      const todo = (Array.isArray(legs) ? legs : []).filter((l) => l && Number(l.ticket) > 0 && !isInFlight(l.ticket));
      for (const l of todo) held.set(Number(l.ticket), { state: 'sending', since: now() });
      for (const leg of todo) out.push({ leg, result: await closeOne(accountId, leg, report) });
      return out;
    }

    // A positions answer asked at `askedAt`: tickets whose close outcome was open before then are
    // released (gone, or still there to be judged again by the rules).
    function settleFromPositions(askedAt) {
      for (const [ticket, h] of held) if (h.state === 'unknown' && h.since < askedAt) held.delete(ticket);
    }

    // Forgets the unknown outcomes (another account is bound); closes still sending finish by themselves.
    function reset() {
      for (const [ticket, h] of held) if (h.state === 'unknown') held.delete(ticket);
    }

    const heldTickets = () => [...held.entries()].map(([ticket, h]) => ({ ticket, ...h }));

    return Object.freeze({ ATTEMPTS, RETRY_MS, COMMENT, isInFlight, closeLegs, settleFromPositions, reset, heldTickets });
  });
})(typeof self !== 'undefined' ? self : globalThis);
