// ui/js/ea/scheduler.js: ZOLT.eaScheduler, the tick and timer clock of one strategy instance.
// Ticks of one instance never overlap: a tick still running when the next is due is skipped.
(function (root) {
  'use strict';
  root.ZOLT.define('eaScheduler', ['eaContext'], (ZOLT, global) => {
    const MIN_TICK_MS = 500;
    const DEFAULT_TICK_MS = 2000;
    const WAIT_POLL_MS = 25;
    const STOP_WAIT_MS = 12000;

    const messageOf = (e) => (e && e.message) || String(e ?? '');
    const tickPeriod = (ms) => Math.max(MIN_TICK_MS, Number(ms) || DEFAULT_TICK_MS);
    const timerPeriod = (sec, fallback = 1) => Math.max(1, Number(sec) || fallback);

    // Errors that only say the sandbox went away under a call (a stop, a removal).
    function isBenignShutdownError(err) {
      if (!err) return false;
      if (err.code === 'EA_SHUTDOWN') return true;
      return /Worker 已终止|EA_SHUTDOWN|已取消|aborted/i.test(messageOf(err));
    }

    function emit(name, detail) {
      if (typeof global.dispatchEvent !== 'function' || typeof global.CustomEvent !== 'function') return;
      try { global.dispatchEvent(new global.CustomEvent(name, { detail })); } catch (e) { /* a listener's fault */ }
    }

    function createScheduler(options = {}) {
      const Log = options.Log;
      const eaId = options.eaId ?? null;
      let ctx = options.ctx || null;
      let periodMs = tickPeriod(options.tickIntervalMs);
      let onTick = null;
      let onTimer = null;
      let timerSec = 1;
      let running = false;
      let inFlight = false;
      let tickNo = 0;
      let lastTickAt = 0;
      let run = 0;                      // bumped on every start and stop: a late tick sees it moved on
      let tickHandle = null;
      let timerHandle = null;

      const log = (action, msg, data, level) => Log?.action('scheduler', action, msg, data, level);

      async function tick() {
        if (!running || !onTick || inFlight || !ctx) return;
        inFlight = true;
        const n = ++tickNo;
        const mine = run;
        try {
          ZOLT.eaContext.refreshContext(ctx);
          log('OnTick', `OnTick #${n}`, null, 'trace');
          await onTick(ctx, n);
          if (running && mine === run) {
            lastTickAt = Date.now();
            emit('zolt:ea-tick', { eaId, ctx, ts: lastTickAt, tickNo: n });
          }
        } catch (e) {
          if (mine !== run && isBenignShutdownError(e)) log('OnTick', `OnTick #${n} 已随停止取消`, null, 'debug');
          else log('OnTick.error', `OnTick #${n} 异常: ${messageOf(e)}`, null, 'error');
        } finally {
          inFlight = false;
        }
      }

      async function fireTimer() {
        if (!running || !onTimer) return;
        const mine = run;
        try {
          await onTimer(ctx);
        } catch (e) {
          if (mine !== run && isBenignShutdownError(e)) log('OnTimer', 'OnTimer 已随停止取消', null, 'debug');
          else log('OnTimer.error', `OnTimer 异常: ${messageOf(e)}`, null, 'error');
        }
      }

      function armTick() {
        if (tickHandle !== null) clearInterval(tickHandle);
        tickHandle = setInterval(tick, periodMs);
      }

      function disarmTimer() {
        if (timerHandle !== null) clearInterval(timerHandle);
        timerHandle = null;
      }

      function armTimer() {
        disarmTimer();
        timerHandle = setInterval(fireTimer, timerPeriod(timerSec) * 1000);
      }

      // Runs one tick at once, then one per period. The timer waits until a period is set while
      // running (the strategy's own setTimerSeconds).
      function start(nextCtx) {
        if (nextCtx) ctx = nextCtx;
        if (running) return;
        running = true;
        run += 1;
        tickNo = 0;
        armTick();
        tick();
      }

      function stop() {
        const was = running;
        running = false;
        run += 1;
        if (tickHandle !== null) clearInterval(tickHandle);
        tickHandle = null;
        disarmTimer();
        if (was) log('stop', '调度器已停止', { ticks: tickNo }, 'info');
      }

      // Stops, then waits (bounded) for a tick in flight; true when none was left running.
      function stopAndWait(timeoutMs = STOP_WAIT_MS) {
        stop();
        if (!inFlight) return Promise.resolve(true);
        const limit = Math.max(0, Number(timeoutMs) || 0);
        const began = Date.now();
        return new Promise((resolve) => {
          const poll = () => {
            if (!inFlight) return resolve(true);
            if (Date.now() - began >= limit) {
              log('stop', 'OnTick 超时未结束，将继续释放沙箱', { timeoutMs: limit }, 'warn');
              return resolve(false);
            }
            setTimeout(poll, WAIT_POLL_MS);
          };
          setTimeout(poll, WAIT_POLL_MS);
        });
      }

      function setOnTick(fn) { onTick = typeof fn === 'function' ? fn : null; }

      function setOnTimer(fn, seconds) {
        onTimer = typeof fn === 'function' ? fn : null;
        timerSec = timerPeriod(seconds);
        if (running && onTimer) armTimer();
      }

      function setTimerInterval(seconds) {
        timerSec = timerPeriod(seconds, timerSec);
        log('EventSetTimer', 'EventSetTimer', { seconds: timerSec }, 'info');
        if (running && onTimer) armTimer();
      }

      function killTimer() {
        disarmTimer();
        log('EventKillTimer', 'EventKillTimer', null, 'info');
      }

      function setTickInterval(ms) {
        periodMs = tickPeriod(ms);
        if (running) armTick();
      }

      return Object.freeze({
        eaId,
        start, stop, stopAndWait, setOnTick, setOnTimer, setTimerInterval, killTimer, setTickInterval,
        isRunning: () => running,
        isTickInFlight: () => inFlight,
        getLastTickAt: () => lastTickAt,
        getTickNo: () => tickNo,
        getTickIntervalMs: () => periodMs,
        getTimerSeconds: () => timerSec,
        isTimerArmed: () => timerHandle !== null,
      });
    }

    return Object.freeze({ MIN_TICK_MS, DEFAULT_TICK_MS, STOP_WAIT_MS, createScheduler, isBenignShutdownError, tickPeriod });
  });
})(typeof self !== 'undefined' ? self : globalThis);
