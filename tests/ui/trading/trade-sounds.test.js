// The trade sounds: the stored switch, the synthesised chords on a recording audio context, the
// switch against the previews, and audio that cannot start staying silent without holding up the
// trade event that asked for it.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/load-scripts');
const { createWindow } = require('../support/dom');

// An audio context that writes down what is scheduled on it.
function recordingContext({ state = 'running', resume = null } = {}) {
  const log = [];
  const param = (owner, name) => ({
    setValueAtTime: (v, t) => log.push([owner.id, name, 'set', v, t]),
    exponentialRampToValueAtTime: (v, t) => log.push([owner.id, name, 'ramp', v, t]),
  });
  let n = 0;
  return {
    log, state, currentTime: 10, destination: { id: 'out' },
    resume: resume || (async function () { this.state = 'running'; }),
    createOscillator() {
      const o = { id: `osc${n++}`, type: 'sine' };
      o.frequency = param(o, 'freq');
      o.connect = (to) => log.push([o.id, 'connect', to.id]);
      o.start = (t) => log.push([o.id, 'start', o.type, t]);
      o.stop = (t) => log.push([o.id, 'stop', t]);
      return o;
    },
    createGain() {
      const g = { id: `amp${n++}` };
      g.gain = param(g, 'gain');
      g.connect = (to) => log.push([g.id, 'connect', to.id]);
      return g;
    },
  };
}

const round = (x) => (typeof x === 'number' ? Math.round(x * 1e4) / 1e4 : x);
const tidy = (log) => log.map((row) => row.map(round));

function setup({ storage = {}, Ctx = null, Audio = null } = {}) {
  const globals = createWindow({ storage });
  let made = null;
  if (Ctx !== 'none') globals.AudioContext = Ctx || function () { made = recordingContext(); return made; };
  if (Audio) globals.Audio = Audio;
  const win = loadWindow(['js/trading/trade-sounds.js'], globals);
  return { win, sounds: win.ZOLT.sounds, storage: globals.localStorage, ctx: () => made, globals };
}

test('the stored switch: absent, "1" and "true" are on, anything else off', () => {
  const { sounds } = setup();
  const cases = [[null, true], [undefined, true], ['1', true], ['true', true], ['0', false], ['false', false], ['', false], ['yes', false], ['TRUE', false]];
  assert.deepEqual(cases.map(([v]) => sounds.isOnValue(v)), cases.map(([, on]) => on));
});

describe('synthesis', () => {
  test('entry: a rising chord of three tones, the last gliding to 988 Hz', () => {
    const { sounds } = setup();
    const ctx = recordingContext();
    sounds.scheduleTones(ctx, sounds.TONES.entry);
    const starts = ctx.log.filter((r) => r[1] === 'start').map((r) => [r[2], round(r[3])]);
    const stops = ctx.log.filter((r) => r[1] === 'stop').map((r) => round(r[2]));
    const freqs = ctx.log.filter((r) => r[1] === 'freq').map((r) => [r[2], r[3], round(r[4])]);
    assert.deepEqual(starts, [['triangle', 10], ['triangle', 10.09], ['sine', 10.18]]);
    assert.deepEqual(stops, [10.14, 10.25, 10.42]);
    assert.deepEqual(freqs, [['set', 523.25, 10], ['set', 659.25, 10.09], ['set', 783.99, 10.18], ['ramp', 988, 10.4]]);
    // each tone: from the floor up to its gain in 20 ms, down to the floor at its end, wired through to the output
    assert.deepEqual(tidy(ctx.log.filter((r) => r[0] === 'amp3' || r[0] === 'osc2')), [
      ['osc2', 'freq', 'set', 659.25, 10.09],
      ['amp3', 'gain', 'set', 0.0001, 10.09], ['amp3', 'gain', 'ramp', 0.08, 10.11], ['amp3', 'gain', 'ramp', 0.0001, 10.23],
      ['osc2', 'connect', 'amp3'], ['amp3', 'connect', 'out'], ['osc2', 'start', 'triangle', 10.09], ['osc2', 'stop', 10.25],
    ]);
  });

  test('exit: a falling pair gliding to 349.23 Hz; a glide never goes below 40 Hz', () => {
    const { sounds } = setup();
    const ctx = recordingContext();
    sounds.scheduleTones(ctx, sounds.TONES.exit);
    assert.deepEqual(tidy(ctx.log.filter((r) => r[1] === 'freq' || r[1] === 'start')).map((r) => r.slice(1)), [
      ['freq', 'set', 587.33, 10], ['start', 'sine', 10],
      ['freq', 'set', 440, 10.11], ['freq', 'ramp', 349.23, 10.31], ['start', 'triangle', 10.11],
    ]);
    const low = recordingContext();
    sounds.scheduleTones(low, [{ freq: 100, type: 'sine', at: 0, dur: 0.1, gain: 0.05, glide: 10 }]);
    assert.deepEqual(low.log.find((r) => r[2] === 'ramp' && r[1] === 'freq').slice(3, 4), [40]);
  });
});

describe('the switch', () => {
  test('off: an accepted order and a close play nothing, the previews still play', () => {
    const { win, sounds, ctx, storage } = setup({ storage: { zolt_trade_sound_on: '0' } });
    assert.equal(sounds.isEnabled(), false);
    win.dispatchEvent(new win.CustomEvent('zolt:trade-entry', { detail: {} }));
    win.dispatchEvent(new win.CustomEvent('zolt:trade-exit', { detail: {} }));
    assert.equal(ctx(), null, 'no audio context was even made');
    sounds.previewEntry();
    sounds.previewExit();
    assert.equal(ctx().log.filter((r) => r[1] === 'start').length, 5);
    assert.equal(storage.getItem('zolt_trade_sound_on'), '0');
  });

  test('on: each event plays its chord; setEnabled stores "1"/"0" and announces the switch', () => {
    const { win, sounds, ctx, storage } = setup();
    const told = [];
    win.addEventListener('zolt:sound-setting', (e) => told.push(e.detail.enabled));
    win.dispatchEvent(new win.CustomEvent('zolt:trade-entry', { detail: {} }));
    assert.equal(ctx().log.filter((r) => r[1] === 'start').length, 3);
    win.dispatchEvent(new win.CustomEvent('zolt:trade-exit', { detail: {} }));
    assert.equal(ctx().log.filter((r) => r[1] === 'start').length, 5);
    assert.equal(sounds.setEnabled(false), false);
    assert.equal(storage.getItem('zolt_trade_sound_on'), '0');
    win.dispatchEvent(new win.CustomEvent('zolt:trade-entry', { detail: {} }));
    assert.equal(ctx().log.filter((r) => r[1] === 'start').length, 5);
    assert.equal(sounds.setEnabled(true), true);
    assert.equal(storage.getItem('zolt_trade_sound_on'), '1');
    assert.deepEqual(told, [false, true]);
  });
});

describe('audio that cannot start stays silent and never holds up the trade', () => {
  const boom = () => { throw new Error('no audio device'); };
  const broken = {
    'no audio in the page': 'none',
    'a context that cannot be made': function () { throw new Error('NotSupportedError'); },
    'a context that throws on every use': function () { return { state: 'running', get currentTime() { return boom(); }, createOscillator: boom, createGain: boom }; },
    'a suspended context whose wake-up is refused': function () {
      return recordingContext({ state: 'suspended', resume: () => Promise.reject(new Error('NotAllowedError')) });
    },
    'a suspended context whose wake-up throws': function () { return recordingContext({ state: 'suspended', resume: boom }); },
  };
  for (const [name, Ctx] of Object.entries(broken)) {
    test(name, async () => {
      const { win, sounds, globals } = setup({ Ctx });
      assert.equal(typeof globals.AudioContext, Ctx === 'none' ? 'undefined' : 'function');
      const later = [];
      win.addEventListener('zolt:trade-entry', (e) => later.push(e.detail.ticket));   // a listener after ours
      const rejections = [];
      const onRejection = (e) => rejections.push(e);
      process.on('unhandledRejection', onRejection);
      try {
        win.dispatchEvent(new win.CustomEvent('zolt:trade-entry', { detail: { ticket: 7 } }));
        assert.deepEqual(later, [7], 'the trade event went on to its other listeners at once');
        assert.equal(sounds.playExit(), undefined, 'play hands back nothing to wait for');
        assert.doesNotThrow(() => { sounds.previewEntry(); sounds.previewExit(); });
        win.dispatchEvent(new win.Event('pointerdown'));
        await new Promise((r) => setImmediate(r));
      } finally {
        process.off('unhandledRejection', onRejection);
      }
      assert.deepEqual(rejections, []);
    });
  }
});

describe('a sound clip', () => {
  function withClip(behaviour) {
    const { sounds } = setup();
    const ctx = recordingContext();
    const tried = [];
    const makeAudio = (url) => {
      const listeners = {};
      const audio = {
        addEventListener: (type, fn) => { listeners[type] = fn; },
        play: () => behaviour(audio, listeners),
      };
      tried.push(url);
      return audio;
    };
    const player = sounds.createPlayer({ getContext: () => ctx, makeAudio, files: { entry: 'assets/sounds/entry.mp3' } });
    return { player, ctx, tried };
  }
  const tones = (ctx) => ctx.log.filter((r) => r[1] === 'start').length;

  test('that plays is heard instead of the tones, at volume 0.55', async () => {
    let volume = null;
    const { player, ctx, tried } = withClip((a) => { volume = a.volume; return Promise.resolve(); });
    player.play('entry');
    await new Promise((r) => setImmediate(r));
    assert.deepEqual([tried, volume, tones(ctx)], [['assets/sounds/entry.mp3'], 0.55, 0]);
  });

  const failing = {
    'whose play is refused': () => Promise.reject(new Error('NotAllowedError')),
    'that is missing (an error event)': (a, on) => { setImmediate(() => on.error?.()); return Promise.resolve(); },
    'whose play throws': () => { throw new Error('boom'); },
    'that errors and is refused both': (a, on) => { setImmediate(() => on.error?.()); return Promise.reject(new Error('x')); },
  };
  for (const [name, behaviour] of Object.entries(failing)) {
    test(`${name} falls back to the tones, once`, async () => {
      const { player, ctx } = withClip(behaviour);
      player.play('entry');
      await new Promise((r) => setImmediate(r));
      await new Promise((r) => setImmediate(r));
      assert.equal(tones(ctx), 3);
    });
  }

  test('a kind without a clip synthesises at once', () => {
    const { player, ctx, tried } = withClip(() => Promise.resolve());
    player.play('exit');
    assert.deepEqual([tried, tones(ctx)], [[], 2]);
  });
});
