// The pattern radar's pure side: stored flags, detection by flags (one boundary detection for three
// keys), the data key of its cache, the log texts, the pane geometry and the pattern drawing.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadSameRealm } = require('../support/same-realm');
const { loadClassic } = require('../support/indicator-lib');
const { randomBars } = require('../support/indicator-bars');

const R = loadSameRealm(['js/indicators/pattern-radar-logic.js']).patternRadarLogic;
const lib = loadClassic(['js/indicators/classic-patterns.js']);
const flags = (...keys) => R.readState(Object.fromEntries(keys.map((k) => [R.FIELDS[k], true])), '');

test('stored flags: booleans only, everything off by default, vip-on=1 forces every flag on', () => {
  const off = R.readState(null, '');
  assert.equal(Object.keys(off).length, 12);
  assert.ok(Object.values(off).every((v) => v === false));
  assert.deepEqual(R.readState({ mtopOn: true, wbotOn: 'true', psyOn: 1 }, '?x=1'), { ...off, mtopOn: true });
  assert.deepEqual(R.readState([true], ''), off);
  assert.ok(Object.values(R.readState({ mtopOn: false }, '?a=b&vip-on=1')).every((v) => v === true));
  assert.ok(Object.values(R.readState(null, '?vip-on=0')).every((v) => v === false));
});

test('the data key moves with the bar count, the first and last time, the last close and each flag', () => {
  const bars = randomBars(40, 2);
  const s = flags('MTOP');
  const key = R.dataKey(bars, s);
  assert.equal(R.dataKey(bars.slice(), { ...s }), key);
  const last = bars[39];
  const moved = [
    bars.slice(1), [{ ...bars[0], time: bars[0].time - 60 }, ...bars.slice(1)],
    [...bars.slice(0, -1), { ...last, time: last.time + 1 }], [...bars.slice(0, -1), { ...last, close: last.close + 1e-5 }],
  ];
  for (const b of moved) assert.notEqual(R.dataKey(b, s), key);
  for (const k of R.KEYS) {
    const f = R.FIELDS[k];
    assert.notEqual(R.dataKey(bars, { ...s, [f]: !s[f] }), key, k);
  }
});

test('detection by flags: one boundary run serves TRI, WDG and CHN, each keeping its own types; a failing detector is recorded', () => {
  let boundaryRuns = 0;
  const fake = {
    detectDoubleTop: () => [{ type: 'DT', label: 'M头', dir: -1 }],
    detectDoubleBottom: () => { throw new Error('bad bars'); },
    detectHeadShoulders: () => [{ type: 'HST', label: '头肩顶', dir: -1 }],
    detectBoundaryPatterns: () => {
      boundaryRuns += 1;
      return ['TRIS', 'WEDU', 'BOX', 'TRID', 'CHUP'].map((type) => ({ type, label: type, dir: 1 }));
    },
    detectFlag: () => [], detectHarmonic: () => [{ type: 'BAT_BULL', label: '看涨蝙蝠(形成中)', forming: true, dir: 1 }],
  };
  const bars = randomBars(10, 1);
  const tri = R.detect(bars, flags('TRI'), fake);
  assert.deepEqual(tri.patterns.map((p) => p.type), ['TRIS', 'TRID'], 'triangles only, though one boundary detection ran');
  assert.equal(boundaryRuns, 1);
  const many = R.detect(bars, flags('MTOP', 'WBOT', 'HNS', 'TRI', 'WDG', 'CHN', 'FLG', 'HRM'), fake);
  assert.equal(boundaryRuns, 2, 'one run for all three keys');
  assert.deepEqual(many.patterns.map((p) => `${p.key}:${p.type}`),
    ['MTOP:DT', 'HNS:HST', 'TRI:TRIS', 'TRI:TRID', 'WDG:WEDU', 'CHN:BOX', 'CHN:CHUP', 'HRM:BAT_BULL']);
  assert.deepEqual(many.errors, ['bad bars']);
  assert.equal(R.errorText(many.errors[0]), '形态检测异常: bad bars');
  assert.deepEqual(R.detect([], flags('MTOP'), fake).patterns, []);
});

test('the series of the nine count, BBI, BIAS and PSY come from the library', () => {
  const bars = randomBars(300, 4);
  const closes = bars.map((b) => b.close);
  const r = R.detect(bars, flags('NINE', 'BBI', 'BIAS', 'PSY'), lib);
  assert.deepEqual(r.patterns, []);
  assert.deepEqual(r.nine, lib.tdSequential(bars));
  assert.deepEqual(r.bbi, lib.bbi(closes));
  assert.deepEqual(r.bias, { b6: lib.bias(closes, 6), b12: lib.bias(closes, 12), b24: lib.bias(closes, 24) });
  assert.deepEqual(r.psy, lib.psy(closes, 12));
  assert.equal(R.nineSignals(r.nine), r.nine.filter((c) => c.count === 9 || c.count === 13).length);
  assert.ok(R.nineSignals(r.nine) > 0, 'the fixture has nine counts to show');
});

test('log texts', () => {
  const pats = (...labels) => labels.map((label) => ({ label, forming: /形成中/.test(label) }));
  const rows = [
    [pats(), '扫描完成：0 个形态', 'K线=500根 无匹配'],
    [pats('M头', '对称三角▲', 'M头'), '扫描完成：3 个形态', 'K线=500根 M头×2 对称三角▲×1'],
    [pats('看涨伽利(形成中)', 'W底'), '扫描完成：2 个形态', 'K线=500根 看涨伽利(形成中)×1 W底×1 形成中=1'],
  ];
  for (const [patterns, msg, detail] of rows) assert.deepEqual(R.scanLog({ patterns, bars: 500 }), { msg, detail });
  assert.equal(R.nineText(3), '九转信号 ×3');
  assert.equal(R.switchText('NINE', true), '启用 神奇九转');
  assert.equal(R.switchText('PSY', false), '停用 PSY 心理线');
});

test('panes: min(20 %, 150 px) each at the bottom, BIAS first, two of them (zone - 6) / 2 high', () => {
  const rows = [
    [500, true, false, [['bias', 400, 100]]],
    [500, false, true, [['psy', 400, 100]]],
    [500, true, true, [['bias', 300, 97], ['psy', 403, 97]]],
    [1000, true, true, [['bias', 700, 147], ['psy', 853, 147]]],     // capped at 150 per pane
    [500, false, false, []],
  ];
  for (const [h, bias, psy, want] of rows) {
    assert.deepEqual(R.paneLayout(h, bias, psy).map((p) => [p.kind, p.top, p.height]), want, `${h} ${bias} ${psy}`);
  }
  assert.deepEqual(R.biasRange([null, 1, 3, NaN]), { lo: 0.7, hi: 3.3 });
  assert.deepEqual(R.biasRange([2, 2]), { lo: 1, hi: 3 });
  assert.deepEqual(R.biasRange([]), { lo: -1, hi: 1 });
});

// 10 px per second of time, price p at y = 1000 - p; null for a negative time.
const view = { w: 800, h: 600, bars: [], x: (t) => (t >= 0 ? t * 10 : null), y: (p) => 1000 - p };
const pt = (time, price) => ({ time, price });

test('a forming harmonic is dashed and translucent, with its PRZ band, five lettered discs and the second target', () => {
  const p = {
    dir: 1, label: '看涨蝙蝠(形成中)', forming: true, quality: 80, target: 560, tp2: 580, pointLabels: ['X', 'A', 'B', 'C', 'D'],
    points: [pt(10, 500), pt(20, 600), pt(30, 550), pt(40, 580), pt(50, 520)], prz: { p1: 512, p2: 528 },
  };
  const ops = R.planPattern(p, view);
  const line = ops.find((o) => o.op === 'path' && o.width === 1.5);
  assert.deepEqual(line.dash, [6, 4]);
  assert.equal(line.alpha, 0.55);
  const band = ops.find((o) => o.op === 'rect');
  assert.deepEqual([band.x, band.w, band.y, band.h], [100, 400, 472, 16], 'from the first point (five drawn) to the last');
  assert.deepEqual(ops.filter((o) => o.op === 'text').map((o) => o.text), ['X', 'A', 'B', 'C', 'D']);
  const tp2 = ops.find((o) => o.stroke === 'rgba(230,168,23,0.4)');
  assert.deepEqual(tp2.pts, [[480, 420], [570, 420]]);
  const labels = ops.filter((o) => o.op === 'label').map((o) => o.text);
  assert.deepEqual(labels, ['看涨蝙蝠(形成中)目标', '看涨蝙蝠(形成中)▲ 80分']);
  // The break arrow of a bullish pattern stands under the anchor, pointing up.
  const arrow = ops.find((o) => o.op === 'tri');
  assert.deepEqual(arrow.pts, [[500, 494], [492, 506.8], [508, 506.8]]);
  // With a point off screen only four are drawn: nothing at all.
  assert.deepEqual(R.planPattern({ ...p, points: [pt(-1, 500), ...p.points.slice(1)] }, view), []);
});

test('a confirmed harmonic starts its band at the third point; a double top is outlined, necked and targeted', () => {
  const h = {
    dir: -1, label: '看跌伽利', forming: false, quality: 70, target: 400, tp2: 380, pointLabels: ['X', 'A', 'B', 'C', 'D'],
    points: [pt(10, 500), pt(20, 400), pt(30, 450), pt(40, 420), pt(50, 480), pt(55, 470)], prz: { p1: 470, p2: 490 },
  };
  const band = R.planPattern(h, view).find((o) => o.op === 'rect');
  assert.deepEqual([band.x, band.w, band.fill], [300, 250, 'rgba(246,70,93,0.12)']);
  assert.ok(R.planPattern(h, view).every((o) => (o.alpha ?? 1) === 1 && !(o.dash && o.dash[0] === 6)));

  const dt = { dir: -1, label: 'M头', quality: 66, target: 450, neck: 480, points: [pt(10, 500), pt(15, 480), pt(20, 501), pt(22, 478)] };
  const ops = R.planPattern(dt, view);
  const outline = ops[0];
  assert.deepEqual(outline.pts, [[100, 500], [150, 520], [200, 499], [220, 522], [220, 500]], 'closed back to the first point height');
  assert.equal(outline.fill, 'rgba(246,70,93,0.08)');
  const neck = ops.find((o) => o.dash && o.dash[0] === 5);
  assert.deepEqual(neck.pts, [[100, 520], [220, 520]]);
  const target = ops.find((o) => o.stroke === 'rgba(230,168,23,0.85)');
  assert.deepEqual(target.pts, [[100, 550], [290, 550]], 'from the leftmost of the anchor and the first point to 70 px past the anchor');
  const arrow = ops.find((o) => o.op === 'tri');
  assert.deepEqual(arrow.pts.map(([x, y]) => [x, +y.toFixed(6)]), [[220, 508], [212, 495.2], [228, 495.2]], 'over the anchor, pointing down');
  assert.equal(ops.find((o) => o.op === 'label' && o.text === 'M头▼ 66分').y.toFixed(6), '479.200000');
});

test('a boundary pattern fills between its borders; a flag adds its dashed pole', () => {
  const p = {
    dir: 1, label: '上升旗形', quality: 75, target: 600, points: [pt(5, 400), pt(10, 500), pt(20, 480), pt(30, 510)],
    upper: [pt(12, 495), pt(18, 490)], lower: [pt(14, 470), pt(20, 465)], pole: [pt(5, 400), pt(10, 500)],
  };
  const ops = R.planPattern(p, view);
  assert.deepEqual(ops[0].pts, [[120, 505], [180, 510], [200, 535], [140, 530]], 'upper forward, lower backward');
  assert.equal(ops.filter((o) => o.op === 'path' && o.width === 1.3).length, 2);
  const pole = ops.find((o) => o.width === 2.2);
  assert.deepEqual([pole.dash, pole.stroke], [[6, 3], 'rgba(1,188,141,0.75)']);
  const target = ops.find((o) => o.stroke === 'rgba(230,168,23,0.85)');
  assert.equal(target.pts[0][0], 120, 'the target starts at the first upper point');
  assert.deepEqual(R.planPattern({ ...p, lower: [pt(14, 470)] }, view), [], 'one lower point: nothing');
});

test('the nine count: 9 and 13 in discs, 1 … 8 small, 10 … 12 not written; panes get their titles', () => {
  const bars = Array.from({ length: 20 }, (_, i) => ({ time: i, open: 500, high: 510, low: 490, close: 500 + i }));
  const nine = [1, 8, 9, 10, 12, 13].map((count, k) => ({ i: k, time: k, count, dir: k % 2 ? -1 : 1 }));
  const ops = R.plan({ patterns: [], nine }, { ...view, bars });
  assert.deepEqual(ops.filter((o) => o.op === 'disc').map((o) => [o.count, o.y]), [[9, 1000 - 510 - 17], [13, 1000 - 490 + 17]]);
  assert.deepEqual(ops.filter((o) => o.op === 'text').map((o) => o.text), ['1', '8', '9', '13']);
  const closes = bars.map((b) => b.close);
  const panes = R.plan({ patterns: [], bias: { b6: lib.bias(closes, 6), b12: lib.bias(closes, 12), b24: lib.bias(closes, 24) }, psy: lib.psy(closes, 12) }, { ...view, bars });
  const titles = panes.filter((o) => o.op === 'text').map((o) => o.text);
  assert.equal(titles.length, 2);
  assert.match(titles[0], /^BIAS\(6\/12\/24\) {2}\d+\.\d{2}%$/);
  assert.equal(titles[1], 'PSY(12)  100');
  assert.deepEqual(panes.filter((o) => o.op === 'rect').map((o) => [o.pane, o.y, o.h]), [['bias', 360, 117], ['psy', 483, 117]]);
});
