// ui/js/trading/trade-sounds.js: ZOLT.sounds, the short tones played on every accepted order and every
// close. Playing is fire-and-forget: audio that cannot start (no device, a refused context, a clip
// that is missing or fails) stays silent and never holds up the trade that asked for it.
(function (root) {
  'use strict';
  root.ZOLT.define('sounds', [], (ZOLT, global) => {
    const STORAGE_KEY = 'zolt_trade_sound_on';
    const FILE_VOLUME = 0.55;
    const FLOOR_GAIN = 0.0001;   // exponential ramps cannot reach zero
    const ATTACK_S = 0.02;
    const TAIL_S = 0.02;
    const MIN_GLIDE_HZ = 40;

    // at: seconds after the current audio time; glide: the frequency reached at the tone's end.
    const TONES = Object.freeze({
      entry: Object.freeze([
        Object.freeze({ freq: 523.25, type: 'triangle', at: 0, dur: 0.12, gain: 0.07 }),
        Object.freeze({ freq: 659.25, type: 'triangle', at: 0.09, dur: 0.14, gain: 0.08 }),
        Object.freeze({ freq: 783.99, type: 'sine', at: 0.18, dur: 0.22, gain: 0.06, glide: 988 }),
      ]),
      exit: Object.freeze([
        Object.freeze({ freq: 587.33, type: 'sine', at: 0, dur: 0.14, gain: 0.07 }),
        Object.freeze({ freq: 440, type: 'triangle', at: 0.11, dur: 0.2, gain: 0.06, glide: 349.23 }),
      ]),
    });

    // No clips ship with this build, so nothing is ever asked of the server for them; a kind named
    // here is tried first and falls back to the tones when it is missing or fails to play.
    const FILES = Object.freeze({});

    // The stored switch: absent means on, "1" or "true" on, anything else off.
    const isOnValue = (v) => v === null || v === undefined || v === '1' || v === 'true';

    // Schedules the tones on an audio context from its current time.
    function scheduleTones(ctx, tones) {
      const t0 = ctx.currentTime;
      for (const tone of tones) {
        const start = t0 + tone.at;
        const end = start + tone.dur;
        const osc = ctx.createOscillator();
        const amp = ctx.createGain();
        osc.type = tone.type;
        osc.frequency.setValueAtTime(tone.freq, start);
        if (tone.glide) osc.frequency.exponentialRampToValueAtTime(Math.max(MIN_GLIDE_HZ, tone.glide), end);
        amp.gain.setValueAtTime(FLOOR_GAIN, start);
        amp.gain.exponentialRampToValueAtTime(tone.gain, start + ATTACK_S);
        amp.gain.exponentialRampToValueAtTime(FLOOR_GAIN, end);
        osc.connect(amp);
        amp.connect(ctx.destination);
        osc.start(start);
        osc.stop(end + TAIL_S);
      }
    }

    // play(kind) tries the kind's clip, else synthesises; it returns at once and never throws.
    // getContext() hands the audio context (or null); makeAudio(url) a media element.
    function createPlayer({ getContext, makeAudio, files = FILES, warn = () => {} }) {
      function synth(kind) {
        try {
          const ctx = getContext();
          if (!ctx) return;
          const go = () => { try { scheduleTones(ctx, TONES[kind]); } catch (e) { warn(e); } };
          if (ctx.state === 'suspended' && typeof ctx.resume === 'function') {
            const p = ctx.resume();
            if (p && typeof p.then === 'function') p.then(go, warn);
            else go();
          } else {
            go();
          }
        } catch (e) {
          warn(e);
        }
      }

      function playFile(kind, url) {
        let fell = false;
        const fallback = () => { if (!fell) { fell = true; synth(kind); } };
        try {
          const audio = makeAudio(url);
          audio.volume = FILE_VOLUME;
          if (typeof audio.addEventListener === 'function') audio.addEventListener('error', fallback, { once: true });
          const p = audio.play();
          if (p && typeof p.catch === 'function') p.catch(fallback);
        } catch (e) {
          fallback();
        }
      }

      function play(kind) {
        if (!TONES[kind]) return;
        const url = files[kind];
        if (url) playFile(kind, url);
        else synth(kind);
      }

      return { play };
    }

    // ---- the module

    let ctx = null;

    function storage() {
      try { return global.localStorage || null; } catch (e) { return null; }
    }

    function readSwitch() {
      try { return isOnValue(storage()?.getItem(STORAGE_KEY) ?? null); } catch (e) { return true; }
    }

    let enabled = readSwitch();

    function quiet(e) { global.console?.debug?.('[sounds] no audio:', e && e.message ? e.message : e); }

    // The audio context, made on first use; null where the page has none or it refuses to start.
    function getContext() {
      if (ctx) return ctx;
      const Ctor = global.AudioContext || global.webkitAudioContext;
      if (typeof Ctor !== 'function') return null;
      try { ctx = new Ctor(); } catch (e) { quiet(e); ctx = null; }
      return ctx;
    }

    // The web view refuses audio before a user gesture: the first press makes or wakes the context.
    function unlock() {
      try {
        const c = getContext();
        if (c && c.state === 'suspended' && typeof c.resume === 'function') {
          const p = c.resume();
          if (p && typeof p.catch === 'function') p.catch(quiet);
        }
      } catch (e) {
        quiet(e);
      }
    }

    const player = createPlayer({
      getContext,
      makeAudio: (url) => new global.Audio(url),
      warn: quiet,
    });

    const isEnabled = () => enabled;

    function setEnabled(on) {
      enabled = !!on;
      try { storage()?.setItem(STORAGE_KEY, enabled ? '1' : '0'); } catch (e) { /* the switch holds for this session */ }
      try {
        global.dispatchEvent?.(new global.CustomEvent('zolt:sound-setting', { detail: { enabled } }));
      } catch (e) {
        quiet(e);
      }
      return enabled;
    }

    function playEntry(opts) { if (enabled || (opts && opts.force)) player.play('entry'); }
    function playExit(opts) { if (enabled || (opts && opts.force)) player.play('exit'); }
    function previewEntry() { playEntry({ force: true }); }
    function previewExit() { playExit({ force: true }); }

    if (typeof global.addEventListener === 'function') {
      global.addEventListener('zolt:trade-entry', () => playEntry());
      global.addEventListener('zolt:trade-exit', () => playExit());
      const first = () => {
        global.removeEventListener?.('pointerdown', first, true);
        global.removeEventListener?.('keydown', first, true);
        unlock();
      };
      global.addEventListener('pointerdown', first, true);
      global.addEventListener('keydown', first, true);
    }

    return Object.freeze({
      isEnabled, setEnabled, playEntry, playExit, previewEntry, previewExit,
      // pure parts, for tests
      TONES, isOnValue, scheduleTones, createPlayer,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
