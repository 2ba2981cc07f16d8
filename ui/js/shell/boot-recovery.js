// ui/js/shell/boot-recovery.js: the start-up self-check. It makes sure the icon font and the chart library
// are in place, restores the connected shell on demand (hardRefresh), and keeps an eye on a
// connected chart that came up empty.
//
// The built-in copies of the icon sheet and the chart library are the only source: a missing one is
// reported (console, root attribute data-zolt-missing, the refresh report), never fetched elsewhere.
(function (root) {
  'use strict';
  root.ZOLT.define('boot', ['mt', 'firstPaint'], (ZOLT, global) => {
    var doc = global.document;
    var ICON_SHEET = 'vendor/fontawesome/css/all.min.css';
    var CHART_LIB = 'vendor/lightweight-charts.standalone.production.js';
    var THROTTLE_MS = 1200;
    var CHECK_MS = 4000;
    // Self-heal back-off per cause: the first refresh at once, then waits of 8 s, 16 s, 32 s ... capped
    // at 5 min; after 6 refreshes for the same cause it stops trying until the cause clears or a new
    // session starts. An empty quote field on a closed market would otherwise rebuild the chart every 4 s.
    var HEAL_FIRST_MS = CHECK_MS;
    var HEAL_MAX_MS = 5 * 60 * 1000;
    var HEAL_MAX_TRIES = 6;
    var QUIET_REASONS = { boot: true, hotkey: true };

    var running = false;
    var lastStart = 0;
    var missing = {};
    var heal = {};   // cause -> {tries, nextAt, gaveUp}

    function delay(ms) { return new Promise(function (resolve) { setTimeout(resolve, ms); }); }

    function hasLightweightCharts() {
      var lib = global.LightweightCharts;
      return !!(lib && typeof lib.createChart === 'function');
    }

    // The off-screen probe icon stays in the document once inserted: one put in and taken out at
    // every check would cost the window a frame each time.
    var fontProbe = null;
    function hasFontAwesome() {
      if (!fontProbe || !fontProbe.isConnected) {
        fontProbe = doc.createElement('i');
        fontProbe.className = 'fa-solid fa-circle';
        fontProbe.setAttribute('aria-hidden', 'true');
        fontProbe.style.cssText = 'position:absolute;left:-9999px;top:-9999px;visibility:hidden';
        (doc.body || doc.documentElement).appendChild(fontProbe);
      }
      var family = '';
      try { family = global.getComputedStyle(fontProbe).fontFamily || ''; } catch (e) { family = ''; }
      return /font awesome/i.test(family);
    }

    function reportMissing(name) {
      if (!missing[name]) {
        missing[name] = true;
        console.error('[zolt-boot] built-in ' + name + ' is missing from the web root; not loading it from elsewhere');
      }
      doc.documentElement.setAttribute('data-zolt-missing', Object.keys(missing).join(' '));
    }

    function clearMissing(name) {
      if (!missing[name]) return;
      delete missing[name];
      var rest = Object.keys(missing).join(' ');
      if (rest) doc.documentElement.setAttribute('data-zolt-missing', rest);
      else doc.documentElement.removeAttribute('data-zolt-missing');
    }

    // Resolves once the element has loaded or failed (or after a time-out for a stuck request).
    function whenSettled(el, ms) {
      return new Promise(function (resolve) {
        var done = false;
        function finish() { if (!done) { done = true; resolve(); } }
        el.addEventListener('load', finish);
        el.addEventListener('error', finish);
        setTimeout(finish, ms);
      });
    }

    function bootElement(selector) { return doc.querySelector(selector + '[data-zolt-boot]'); }

    function loadIconSheet() {
      if (bootElement('link')) return Promise.resolve();
      // The page's own non-blocking link may still be on its way: wait for it before adding another.
      var pageLink = doc.querySelector('link[href*="' + ICON_SHEET + '"]');
      if (pageLink && pageLink.media !== 'all' && !pageLink.dataset.zoltSettled) {
        pageLink.dataset.zoltSettled = '1';
        return whenSettled(pageLink, 3000);
      }
      var link = doc.createElement('link');
      link.rel = 'stylesheet';
      link.href = ICON_SHEET;
      link.setAttribute('data-zolt-boot', 'fontawesome');
      doc.head.appendChild(link);
      return whenSettled(link, 3000);
    }

    function loadChartLib() {
      var script = bootElement('script');
      if (script) return Promise.resolve();
      script = doc.createElement('script');
      script.src = CHART_LIB;
      script.async = false;
      script.setAttribute('data-zolt-boot', 'lightweight-charts');
      doc.head.appendChild(script);
      return whenSettled(script, 5000);
    }

    function ensureFontAwesome() {
      if (hasFontAwesome()) {
        doc.documentElement.classList.add('fa-ready');
        clearMissing('fontawesome');
        return Promise.resolve(true);
      }
      return loadIconSheet().then(function () { return delay(60); }).then(function () {
        if (hasFontAwesome()) {
          doc.documentElement.classList.add('fa-ready');
          clearMissing('fontawesome');
          return true;
        }
        reportMissing('fontawesome');
        return false;
      });
    }

    function ensureChartLib() {
      if (hasLightweightCharts()) {
        clearMissing('lightweight-charts');
        return Promise.resolve(true);
      }
      return loadChartLib().then(function () {
        if (hasLightweightCharts()) {
          clearMissing('lightweight-charts');
          return true;
        }
        reportMissing('lightweight-charts');
        return false;
      });
    }

    function isConnected() {
      try {
        return ZOLT.mt.isConnected() === true || ZOLT.account?.isLoggedIn?.() === true;
      } catch (e) {
        return false;
      }
    }

    function candleCount() {
      try {
        var n = ZOLT.chart?.getBarCount?.();
        return Number.isFinite(n) ? n : 0;
      } catch (e) {
        return 0;
      }
    }

    function showEl(id) {
      var el = doc.getElementById(id);
      if (!el) return;
      el.hidden = false;
      el.style.removeProperty('display');
    }

    function restoreShell() {
      var area = doc.getElementById('chartArea');
      if (area) area.classList.remove('is-guest');
      var splash = doc.getElementById('chartGuestSplash');
      if (splash) splash.hidden = true;
      showEl('positionsDrawer');
      showEl('positionsDrawerToggle');
      showEl('iconRailToggle');
      ZOLT.mt.flushPlatformClockUi();
    }

    function step(label, fn) {
      try {
        return Promise.resolve(fn()).catch(function (e) { console.warn('[zolt-boot] ' + label + ' failed', e); });
      } catch (e) {
        console.warn('[zolt-boot] ' + label + ' failed', e);
        return Promise.resolve();
      }
    }

    // The chart, positions, marquee and floats are later modules: a step whose module is not in the
    // document does nothing.
    function refreshConnected(report) {
      restoreShell();
      return step('guest mode', function () { return ZOLT.chart?.setGuestMode?.(false); })
        .then(function () { return step('post-login shell', function () { return ZOLT.mt.finalizePostLoginShell(); }); })
        .then(function () {
          return step('chart', function () {
            if (report.lightweightCharts && typeof ZOLT.chart?.hardRecreate === 'function') return ZOLT.chart.hardRecreate();
            return ZOLT.chart?.ensureChartAfterLogin?.();
          });
        })
        .then(function () {
          return Promise.all([
            step('positions', function () { return ZOLT.positions?.syncFromMt?.({ force: true }); }),
            step('platform time', function () { return ZOLT.mt.syncPlatformTime(); }),
            step('marquee', function () { return ZOLT.marquee?.refreshLive?.(); }),
            step('floats', function () { return ZOLT.overlays?.refresh?.(); })
          ]);
        })
        .then(function () {
          report.candles = candleCount();
          report.ok = true;
          return report;
        });
    }

    function hardRefresh(reason) {
      var why = String(reason || 'manual');
      if (running) return Promise.resolve({ ok: false, reason: 'busy' });
      var now = Date.now();
      if (lastStart && now - lastStart < THROTTLE_MS) return Promise.resolve({ ok: false, reason: 'throttled' });
      running = true;
      lastStart = now;
      console.info('[zolt-boot] hardRefresh: ' + why);
      var report = { ok: false, reason: why, fontAwesome: false, lightweightCharts: false, candles: 0 };
      return ensureFontAwesome()
        .then(function (fa) { report.fontAwesome = fa; return ensureChartLib(); })
        .then(function (lc) {
          report.lightweightCharts = lc;
          if (!isConnected()) {
            if (QUIET_REASONS[why]) {
              report.ok = true;
              report.skipped = 'guest';
            } else {
              report.reason = 'not-logged-in';
            }
            report.candles = candleCount();
            return report;
          }
          return refreshConnected(report);
        })
        .catch(function (e) {
          console.warn('[zolt-boot] hardRefresh failed', e);
          report.ok = false;
          report.error = String(e && e.message || e);
          return report;
        })
        .then(function (result) {
          running = false;
          return result;
        });
    }

    // The first cause that applies, or null.
    function healCause() {
      if (!hasFontAwesome()) return 'missing-fontawesome';
      if (!hasLightweightCharts()) return 'missing-lightweight-charts';
      if (typeof ZOLT.chart?.getBarCount === 'function' && candleCount() === 0) return 'empty-candles';
      // Demo bars leave the board empty on purpose (no demo price is ever quoted), and a rebuild
      // cannot bring a quote the bridge refused, so only a live chart with no quote is broken.
      var ask = doc.getElementById('chartAskPrice');
      var live = typeof ZOLT.chart?.getSource !== 'function' || ZOLT.chart.getSource() === 'live';
      if (ask && live) {
        var text = (ask.textContent || '').trim();
        if (!text || text === '—') return 'empty-ask-bid';
      }
      return null;
    }

    function resetHeal() { heal = {}; }

    function selfHealCheck() {
      // Mid-refresh the chart is being rebuilt and shows no bars for a moment; judging it then would
      // switch causes and hand out fresh budgets on every rebuild, defeating the back-off.
      if (running || !isConnected()) return;
      var cause = healCause();
      // Only a healthy chart gives the causes a fresh budget should they come back.
      if (!cause) {
        resetHeal();
        return;
      }
      var now = Date.now();
      var state = heal[cause] || (heal[cause] = { tries: 0, nextAt: 0, gaveUp: false });
      if (state.gaveUp || now < state.nextAt) return;
      if (state.tries >= HEAL_MAX_TRIES) {
        state.gaveUp = true;
        console.warn('[zolt-boot] self-heal gave up on ' + cause + ' after ' + state.tries + ' refreshes');
        return;
      }
      state.tries += 1;
      state.nextAt = now + Math.min(HEAL_MAX_MS, HEAL_FIRST_MS * Math.pow(2, state.tries));
      hardRefresh(cause);
    }

    function onKeyDown(ev) {
      if ((ev.ctrlKey || ev.metaKey) && ev.shiftKey && (ev.key === 'R' || ev.key === 'r' || ev.code === 'KeyR')) {
        ev.preventDefault();
        ev.stopPropagation();
        hardRefresh('hotkey');
      }
    }

    // The start-up check probes the icon font through a computed style, a style pass over the whole
    // document that the first paint does not need: it runs once the page has been painted (or after
    // a second when no frame comes, as in a hidden window).
    function afterFirstPaint(fn) {
      var done = false;
      function run() { if (!done) { done = true; fn(); } }
      ZOLT.firstPaint.after(run);
      setTimeout(run, 1000);
    }

    function init() {
      afterFirstPaint(function () { hardRefresh('boot'); });
      doc.addEventListener('keydown', onKeyDown, true);
      global.addEventListener('zolt:mt-ready', function () {
        resetHeal();
        setTimeout(function () { hardRefresh('mt-ready'); }, 200);
        setTimeout(function () { hardRefresh('mt-ready-retry'); }, 1500);
      });
      global.addEventListener('zolt:mt-login', function () {
        resetHeal();
        setTimeout(function () { hardRefresh('mt-login'); }, 400);
      });
      setInterval(selfHealCheck, CHECK_MS);
    }

    const api = Object.freeze({
      hardRefresh: hardRefresh,
      hasFontAwesome: hasFontAwesome,
      hasLightweightCharts: hasLightweightCharts,
      ensureFontAwesome: ensureFontAwesome,
      ensureChartLib: ensureChartLib
    });

    if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', init);
    else init();

    return api;
  });
})(typeof self !== 'undefined' ? self : globalThis);
