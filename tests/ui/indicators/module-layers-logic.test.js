// The module layers' plain rules: zone offsets per UTC day across daylight saving, session
// membership at the edges, band merging by the timeframe's step, the volume profile's value area,
// the kinetic-stop texts and cache key, and the stored settings.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const M = loadScripts(['js/indicators/module-layers-logic.js'], { Intl }).moduleLayersLogic;
// Values made in the script's own context compare by their data.
const plain = (v) => JSON.parse(JSON.stringify(v));
const same = (a, b, msg) => assert.deepEqual(plain(a), plain(b), msg);
const utc = (y, mo, d, h = 0, mi = 0) => Date.UTC(y, mo - 1, d, h, mi) / 1000;

test('zone offsets come from the platform per UTC day and switch at the first UTC midnight after a change', () => {
  const offsetAt = M.makeOffsets();
  const cases = [
    // London moved to summer time at 01:00 UTC on 29 March 2026: that whole UTC day keeps GMT.
    ['Europe/London', utc(2026, 3, 28, 12), 0],
    ['Europe/London', utc(2026, 3, 29, 0, 30), 0],
    ['Europe/London', utc(2026, 3, 29, 23, 45), 0],
    ['Europe/London', utc(2026, 3, 30, 0, 0), 1],
    // New York: summer time from 8 March 2026 (07:00 UTC), back on 1 November (06:00 UTC).
    ['America/New_York', utc(2026, 3, 8, 12), -5],
    ['America/New_York', utc(2026, 3, 9, 1), -4],
    ['America/New_York', utc(2026, 11, 1, 12), -4],
    ['America/New_York', utc(2026, 11, 2, 1), -5],
    ['Asia/Tokyo', utc(2026, 7, 1, 3), 9],
    ['Mars/Olympus', utc(2026, 7, 1, 3), 0],
  ];
  for (const [zone, t, want] of cases) assert.equal(offsetAt(zone, t), want, `${zone} ${new Date(t * 1000).toISOString()}`);
});

test('long offset names parse into hours, anything else is null', () => {
  const cases = [['GMT', 0], ['GMT+9', 9], ['GMT+09:00', 9], ['GMT-04:00', -4], ['GMT+05:30', 5.5], ['GMT−3', -3], ['EST', null], ['', null], [undefined, null]];
  for (const [name, want] of cases) assert.equal(M.parseLongOffset(name), want, String(name));
});

test('the offset is asked once per zone and UTC day, and a zone past 4000 days starts over', () => {
  const asked = [];
  const offsetAt = M.makeOffsets((zone, ms) => { asked.push([zone, ms]); return 2; });
  for (let h = 0; h < 24; h++) offsetAt('X/Y', utc(2026, 1, 5, h));
  same(asked, [['X/Y', utc(2026, 1, 5) * 1000]]);
  for (let d = 0; d < 4000; d++) offsetAt('X/Y', utc(2026, 1, 6) + d * 86400);
  asked.length = 0;
  offsetAt('X/Y', utc(2026, 1, 5, 3));
  assert.equal(asked.length, 1, 'the full cache was emptied, so an old day is asked again');
});

test('session membership: start included, end excluded, by the local hour', () => {
  const offsetAt = M.makeOffsets();
  const inSession = (id, t) => {
    const s = M.SESSIONS.find((x) => x.id === id);
    const h = M.localHour(t, offsetAt(s.zone, t));
    return h >= s.start && h < s.end;
  };
  const cases = [
    ['asia', utc(2026, 1, 5, 9, 0), false],   // 18:00 Tokyo
    ['asia', utc(2026, 1, 5, 8, 45), true],   // 17:45 Tokyo
    ['asia', utc(2026, 1, 5, 0, 0), true],    // 09:00 Tokyo
    ['europe', utc(2026, 1, 5, 8, 0), true],  // 08:00 London in winter
    ['europe', utc(2026, 7, 6, 7, 0), true],  // 08:00 London in summer
    ['europe', utc(2026, 7, 6, 16, 0), false], // 17:00 London in summer
    ['america', utc(2026, 1, 5, 13, 0), true], // 08:00 New York
    ['america', utc(2026, 1, 5, 12, 45), false],
  ];
  for (const [id, t, want] of cases) assert.equal(inSession(id, t), want, `${id} ${new Date(t * 1000).toISOString()}`);
  assert.equal(M.localHour(utc(2026, 1, 5, 2), -5), 21, 'reduced into 0 … 24');
});

test('the merge gap is the timeframe step, at least an hour: H4 gives one band per session and day', () => {
  for (const [minutes, gap] of [[1, 3600], [15, 3600], [60, 3600], [240, 14400], [1440, 86400], [undefined, 3600]]) {
    assert.equal(M.mergeGap(minutes), gap, String(minutes));
  }
  const offsetAt = M.makeOffsets();
  // Monday to Wednesday in January, H4 bars.
  const h4 = [];
  for (let t = utc(2026, 1, 5); t < utc(2026, 1, 8); t += 4 * 3600) h4.push(t);
  const bands = M.sessionBands(h4, M.mergeGap(240), offsetAt);
  assert.equal(bands.asia.length, 3);
  same(bands.asia[0], { start: utc(2026, 1, 5, 0), end: utc(2026, 1, 5, 8) });
  assert.equal(bands.europe.length, 3);
  assert.equal(bands.america.length, 3);
  // An hour's gap on H4 bars would break each session into single-bar pieces.
  assert.equal(M.sessionBands(h4, 3600, offsetAt).asia.length, 9);
});

test('M15 bands split at the weekend and at each session end, whatever the first two bars are', () => {
  const offsetAt = M.makeOffsets();
  // Friday's last hour, then Monday and Tuesday: the first two bars are 50 hours apart.
  const m15 = [utc(2026, 1, 9, 21, 45)];
  for (let t = utc(2026, 1, 12); t < utc(2026, 1, 14); t += 900) m15.push(t);
  const bands = M.sessionBands(m15, M.mergeGap(15), offsetAt);
  same(bands.asia.map((b) => [b.start, b.end]), [
    [utc(2026, 1, 12, 0), utc(2026, 1, 12, 8, 45)], [utc(2026, 1, 13, 0), utc(2026, 1, 13, 8, 45)]]);
  assert.equal(bands.america.length, 3, 'Friday\'s bar stands alone');
  same(bands.america[0], { start: utc(2026, 1, 9, 21, 45), end: utc(2026, 1, 9, 21, 45) });
});

test('band spans: ends off screen pin one bar beyond the edge, wholly hidden bands are skipped', () => {
  const cases = [
    [[100, 200], { left: 100, width: 108 }],
    [[-50, 200], { left: -8, width: 216 }],
    [[100, 900], { left: 100, width: 708 }],
    [[-500, 900], { left: -8, width: 816 }],   // across the whole view: still drawn
    [[null, 200], { left: -8, width: 216 }],
    [[-300, -20], null],
    [[820, 900], null],
    [[null, null], null],
    [[300, 300], { left: 300, width: 8 }],
  ];
  for (const [[x0, x1], want] of cases) same(M.bandSpan(x0, x1, 8, 800), want, JSON.stringify([x0, x1]));
  assert.equal(M.bandSpan(300, 299.5, 1, 800).width, 2, 'at least 2 px');
});

test('the profile: volume spread over the bins a bar touches, the POC, and a value area grown to the larger side', () => {
  const vols = [1, 1, 1, 1, 2, 10, 3, 3, 1, 1, 1, 1];
  const bars = vols.map((_, k) => ({ low: k + 0.1, high: k + 0.9 }));
  const p = M.computeProfile(bars, vols, 12);
  assert.equal(p.bins.length, 12);
  assert.equal(p.total, 26);
  assert.equal(p.pocIdx, 5);
  // 10 → +3 above, +3 above, +2 below, then a tie of 1 and 1 grows upwards: 19 ≥ 70 % of 26.
  same([p.vaLoIdx, p.vaHiIdx], [4, 8]);
  assert.equal(p.priceLo, 0.1);
  assert.equal(p.priceHi, 11.9);

  const wide = M.computeProfile([{ low: 0, high: 12 }, { low: 0, high: 0.5 }], [{ value: 24 }, 0], 5);
  assert.equal(wide.bins.length, 12, 'bins clipped to 12 … 96');
  same(wide.bins.map((b) => b.vol), [3, ...Array(11).fill(2)], 'spread evenly; a zero volume counts as 1');
  assert.equal(M.computeProfile([{ low: 1, high: 1 }, { low: 1, high: 1 }], [5, 5], 48), null, 'no price range');
  assert.equal(M.binsOf(200), 96);
  assert.equal(M.binsOf('x'), 48);
});

test('profile bars: the visible range widened by 8 a side, volumes aligned to the chart\'s', () => {
  same(M.profileSlice(500, { from: 100.4, to: 180.2 }), { from: 92, to: 190 });
  same(M.profileSlice(50, { from: -10, to: 60 }), { from: 0, to: 50 });
  same(M.profileSlice(50, null), { from: 0, to: 50 });
  same(M.alignVolumes([{ volume: 7 }, { volume: 0 }, { tick_volume: 3 }, {}], [{ value: 5 }, { value: 0 }, undefined, 0]), [5, 1, 3, 1]);
});

test('kinetic stop texts and dashboard', () => {
  const cases = [[1, 2, true, -1, '+2% ✓'], [1, 2, false, -1, '−2%'], [2, 2, false, 1, '+4%'], [3, 0.1, true, 1, '+0.3% ✓']];
  for (const [n, s, hit, dir, want] of cases) assert.equal(M.targetText(n, s, hit, dir), want);
  assert.equal(M.priceText(1234.5678), '1234.57');
  assert.equal(M.priceText(1.1), '1.10000');

  const bars = [{ time: 1, close: 1.1 }, { time: 2, close: 1.2 }];
  const targets = (hit) => [1, 2, 3, 4, 5].map((n) => ({ n, price: 1.1 * (1 + n * 0.02), hitI: hit(n) ? 1 : -1, hitTime: 0 }));
  const allHit = M.ktsDashboard({ stop: [null, 1.05], legs: [{ dir: 1, originI: 0, originPrice: 1.1, targets: targets(() => true) }] }, bars);
  same(allHit.rows.map((r) => r.value), ['多头 ▲', '1.05000', '全部达成', '—']);
  const short = M.ktsDashboard({ stop: [null, 1.25], legs: [{ dir: -1, originI: 0, originPrice: 1.1, targets: [{ n: 1, price: 1.188, hitI: -1 }] }] }, bars);
  same(short.rows.map((r) => r.value), ['空头 ▼', '1.25000', '1.18800', '-1.00%']);
  assert.equal(M.ktsDashboard({ stop: [1, null], legs: [{ dir: 1, targets: [] }] }, bars), null, 'no stop on the last bar');
  assert.equal(M.ktsDashboard({ stop: [1, 1], legs: [] }, bars), null, 'no leg');

  const p = { ...M.DEFAULTS.kts };
  const key = M.ktsKey(bars, p);
  assert.equal(M.ktsKey(bars.map((b) => ({ ...b })), p), key);
  assert.notEqual(M.ktsKey([bars[0], { ...bars[1], close: 1.3 }], p), key, 'the forming bar\'s close');
  assert.notEqual(M.ktsKey(bars, { ...p, spacing: 3 }), key, 'a parameter');
});

test('stored settings: foreign fields leave the defaults; a window without a snapshot is off', () => {
  const cases = [
    ['{broken', M.DEFAULTS.vprof],
    ['[1]', M.DEFAULTS.vprof],
    [JSON.stringify({ enabled: 'true', bins: '20', opacity: 0.4 }), { ...M.DEFAULTS.vprof, opacity: 0.4 }],
    [JSON.stringify({ enabled: true, bins: 20, extra: 1 }), { ...M.DEFAULTS.vprof, enabled: true, bins: 20 }],
  ];
  for (const [text, want] of cases) same(M.readSettings('vprof', text), want, text);
  same(M.applySnapshot('sessions', null), { enabled: false, showLabels: true, showDividers: true });
  same(M.applySnapshot('sessions', { enabled: true, showLabels: false }), { enabled: true, showLabels: false, showDividers: true });
});
