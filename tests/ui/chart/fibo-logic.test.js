// The Fibonacci tools' rules: stored level sets, the tools each one turns off, FixFibo's readings
// and lines, anchors that survive a page of older bars, AutoFibo's range, and the limit ticket's
// numbers and the checks an order passes before it is sent.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const ZOLT = loadScripts(['js/bridge/fields.js', 'js/bridge/price-terms.js', 'js/chart/fibo-logic.js']);
const F = ZOLT.fiboLogic;
const plain = (x) => JSON.parse(JSON.stringify(x));
const bar = (time, high, low, close = (high + low) / 2) => ({ time, open: close, high, low, close });
const series = (n, t0 = 1000, step = 60) => Array.from({ length: n }, (_, i) => bar(t0 + i * step, 1.1 + i * 0.001, 1.09 + i * 0.001));

describe('stored level sets', () => {
  const FIX = plain(F.FIX_DEFAULTS);
  const AUTO = plain(F.AUTO_DEFAULTS);
  const cases = [
    // stored text, FixFibo levels, AutoFibo levels
    [JSON.stringify({ levels: [61.8, 0, 500, 600, 61.8] }), [61.8, 500], [0, 61.8, 100, 500]],
    [JSON.stringify({ levels: ['38.2', 'x', -5, 100] }), [38.2, 100], [0, 38.2, 100]],
    [JSON.stringify({ levels: [] }), FIX, AUTO],
    [JSON.stringify({ levels: [0, 700] }), FIX, AUTO],          // nothing in (0, 500] left
    ['{not json', FIX, AUTO],
    [null, FIX, AUTO],
  ];
  for (const [text, fix, auto] of cases) {
    test(`${text}`, () => {
      assert.deepEqual(plain(F.readStored(text).levels), fix);
      assert.deepEqual(plain(F.autoLevels(text)), auto);
    });
  }

  test('on reading, levels are taken as stored, never rounded: 23.65 stays, 61.8 and 61.84 are two levels', () => {
    const text = JSON.stringify({ levels: [61.84, 23.65, 61.8, 0.04] });
    assert.deepEqual(plain(F.readStored(text).levels), [0.04, 23.65, 61.8, 61.84]);
    assert.deepEqual(plain(F.autoLevels(text)), [0, 0.04, 23.65, 61.8, 61.84, 100]);
    assert.deepEqual(plain(F.readStored(F.storedText([61.84, 23.65], 'down')).levels), [23.65, 61.84], 'a direction flip keeps them too');
  });

  test('saving keeps the values in (0, 500] rounded to one decimal, without duplicates, ascending', () => {
    const cases = [
      // dialog values, saved levels
      [['61.84', '61.8', '23.65', '100'], [23.7, 61.8, 100]],
      [['0.04', '0.05', '500', '500.04'], [0.1, 500]],        // 0.04 would round to 0; 500.04 is above 500
      [['', 'x', '0', '-3'], null],
    ];
    for (const [values, saved] of cases) assert.deepEqual(plain(F.dialogLevels(values)), saved, values.join(' '));
  });

  test('the direction defaults to down and survives a save', () => {
    assert.equal(F.readStored(null).legDir, 'down');
    assert.equal(F.readStored(F.storedText([50, 23.6, 50], 'up')).legDir, 'up');
    assert.deepEqual(plain(F.readStored(F.storedText([50, 23.6, 50], 'up')).levels), [23.6, 50]);
  });

  test('the dialog adds the last level plus 23.6, at most 500', () => {
    assert.equal(F.nextLevel([23.6, 138.2]), 161.8);
    assert.equal(F.nextLevel([490]), 500);
  });
});

describe('the chart tools turn each other off', () => {
  // Rows: tool turned on; columns: the tools it turns off.
  const matrix = {
    measureTool: ['autoFibo', 'crossMeasure', 'channelDraw', 'tradeAssist'],
    autoFibo: ['measureTool', 'crossMeasure', 'channelDraw', 'tradeAssist'],
  };
  for (const [tool, off] of Object.entries(matrix)) {
    test(tool, () => {
      assert.deepEqual([...F.EXCLUDES[tool]].sort(), [...off].sort());
      assert.ok(!F.EXCLUDES[tool].includes(tool), 'a tool never turns itself off');
    });
  }
});

describe('FixFibo readings', () => {
  const toPoints = (symbol) => (d) => ZOLT.priceSpec.priceDiffToQuotePoints(d, symbol);

  test('USDJPY 150.000 → 150.127 reads 127 points, rising, 0.08 %', () => {
    const r = F.readings({ price: 150, logical: 10 }, { price: 150.127, logical: 13 }, { tf: 'H1', toPoints: toPoints('USDJPY') });
    assert.equal(r.points, 127);
    assert.equal(r.rising, true);
    assert.equal(F.percentText(r.percent), '0.08%');
    assert.equal(r.bars, 3);
    assert.equal(r.duration, '3 小时');
  });

  test('a falling leg reads its distance unsigned and the percent signed', () => {
    const r = F.readings({ price: 1.1, logical: 20 }, { price: 1.089, logical: 5 }, { tf: 'M5', toPoints: toPoints('EURUSD') });
    assert.equal(r.points, 1100);
    assert.equal(r.rising, false);
    assert.equal(F.percentText(r.percent), '-1.00%');
    assert.equal(r.bars, 15);
  });

  test('a percentage from a price at or below zero is no number', () => {
    for (const start of [0, -2.5]) {
      assert.equal(F.percentText(F.readings({ price: start, logical: 0 }, { price: 1, logical: 1 }, {}).percent), '—');
    }
  });

  test('no timeframe gives no duration', () => {
    assert.equal(F.readings({ price: 1, logical: 0 }, { price: 2, logical: 4 }, { tf: 'X' }).duration, '');
  });

  const durations = [
    // timeframe, minutes per bar, minutes → text
    ['M15', 15, 0, '0 分钟'], ['H4', 240, 59, '59 分钟'], ['D1', 1440, 60, '1 小时'], ['W1', 10080, 125, '2 小时 5 分'],
    ['MN1', 0, 1440, '1 天'], ['h2', 120, 1500, '1 天 1 小时'],
  ];
  for (const [tf, perBar, minutes, text] of durations) {
    test(`${tf} is ${perBar} minutes a bar; ${minutes} minutes read "${text}"`, () => {
      assert.equal(F.tfMinutes(tf), perBar);
      assert.equal(F.durationText(minutes), text);
    });
  }
});

describe('FixFibo lines and measurements', () => {
  const box = { top: 100, bottom: 200, width: 50, topPrice: 1.2, bottomPrice: 1.1 };

  test('down hangs from the top, up mirrors from the bottom', () => {
    const down = F.boxLines(box, [0, 61.8, 138.2], 'down');
    assert.deepEqual(down.map((l) => [l.level, Math.round(l.y * 10) / 10, Number(l.price.toFixed(5))]),
      [[0, 100, 1.2], [61.8, 161.8, 1.1382], [138.2, 238.2, 1.0618]]);
    assert.deepEqual(down.map((l) => [l.dashed, l.bold]), [[false, false], [false, true], [true, false]]);
    const up = F.boxLines(box, [0, 61.8], 'up');
    assert.deepEqual(up.map((l) => [Math.round(l.y * 10) / 10, Number(l.price.toFixed(5))]), [[200, 1.1], [138.2, 1.1618]]);
  });

  test('a box under 8 px either way shows no lines', () => {
    assert.equal(F.boxLines({ ...box, bottom: 107 }, [50], 'down').length, 0);
    assert.equal(F.boxLines({ ...box, width: 7 }, [50], 'down').length, 0);
    assert.equal(F.boxLines({ ...box, bottom: 108 }, [50], 'down').length, 1);
  });

  test('a drag of 4 px or less is a click; the 13th measurement drops the first', () => {
    assert.deepEqual([[4, -4], [5, 0], [0, -5]].map(([dx, dy]) => F.isDrag(dx, dy)), [false, true, true]);
    let list = [];
    for (let i = 1; i <= 13; i++) list = F.keepMeasure(list, { id: i });
    assert.deepEqual(plain(list.map((m) => m.id)), [2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13]);
  });
});

describe('anchors held as bar times', () => {
  const bars = series(50, 10000);
  const older = [...series(100, 10000 - 100 * 60), ...bars];   // a page of 100 older bars in front

  test('a point keeps its bar after older bars are paged in', () => {
    for (const logical of [0, 17, 49, 52, -3]) {
      const held = F.pointToTime(bars, logical, 1.1);
      const before = F.pointToLogical(bars, held);
      const after = F.pointToLogical(older, held);
      assert.equal(before, logical, `round trip of ${logical}`);
      assert.equal(after, logical + 100, `shifted by the page for ${logical}`);
    }
  });

  const lookups = [
    // time asked, index found
    [10000, 0], [10000 + 49 * 60, 49], [10000 + 17 * 60 + 30, 17], [5, 0], [10000 + 999 * 60, 49],
  ];
  for (const [time, index] of lookups) {
    test(`time ${time} is bar ${index}`, () => assert.equal(F.barIndexAt(bars, time), index));
  }
  test('no bars, no index', () => assert.equal(F.barIndexAt([], 10000), -1));
});

describe('AutoFibo range', () => {
  test('the handle starts 20 bars before the last, bar 0 on short series, else at its stored time', () => {
    assert.equal(F.handleIndex(series(30), null), 9);
    assert.equal(F.handleIndex(series(10), null), 0);
    assert.equal(F.handleIndex(series(30, 1000), 1000 + 25 * 60 + 10), 25);
  });

  test('a rise hangs its levels from the high, a fall measures up from the low', () => {
    const rise = [bar(1, 1.105, 1.1), bar(2, 1.108, 1.103), bar(3, 1.11, 1.106)];
    const r = F.autoRange(rise, 0, [0, 50, 100]);
    assert.equal(r.legDir, 'down');
    assert.deepEqual(r.levels.map((l) => Number(l.price.toFixed(5))), [1.11, 1.105, 1.1]);
    const fall = [bar(1, 1.11, 1.106), bar(2, 1.107, 1.1)];
    const f = F.autoRange(fall, 0, [0, 61.8]);
    assert.equal(f.legDir, 'up');
    assert.deepEqual(f.levels.map((l) => Number(l.price.toFixed(5))), [1.1, 1.10618]);
  });

  test('a new high of the current bar moves every level', () => {
    const list = [bar(1, 1.105, 1.1), bar(2, 1.11, 1.103)];
    const before = F.autoRange(list, 0, [50]).levels[0].price;
    list[1] = bar(2, 1.12, 1.103);
    assert.equal(Number(before.toFixed(5)), 1.105);
    assert.equal(Number(F.autoRange(list, 0, [50]).levels[0].price.toFixed(5)), 1.11);
  });

  test('no levels when the high equals the low; nothing under two bars', () => {
    assert.deepEqual(plain(F.autoRange([bar(1, 1, 1), bar(2, 1, 1)], 0, [50]).levels), []);
    assert.equal(F.autoRange([bar(1, 2, 1)], 0, [50]), null);
  });
});

describe('the limit ticket', () => {
  // An up-leg 1.1000 → 1.1100 as AutoFibo hands it over.
  const hi = 1.11; const lo = 1.1;
  const frame = {
    hi, lo, legDir: 'down', xPeg: 100,
    levels: [38.2, 50, 61.8, 78.6].map((level) => ({ level, price: hi - (hi - lo) * level / 100, y: 50 })),
  };
  const base = { frame, r: 2, lots: 0.1, symbol: 'EURUSD', digits: 5, point: 0.00001 };

  test('level 50 of 1.1000 → 1.1100 at 2R: BUY LIMIT 1.1050, stop 1.10382, target 1.10736', () => {
    const n = F.ticketNumbers({ ...base, level: 50, stopLevel: F.deeperLevel(frame, 50) });
    assert.deepEqual([n.side, n.orderType, n.entry, n.sl, n.tp], ['buy', 'BUY_LIMIT', 1.105, 1.10382, 1.10736]);
    assert.equal(Math.round(n.stopPoints), 118);
    assert.equal(Math.round(n.targetPoints), 236);
    assert.equal(F.moneyText(n.loss), '11.80');     // 118 points × 1 a point a lot × 0.1
  });

  test('a down-leg gives a SELL LIMIT with its target below', () => {
    const up = { ...frame, legDir: 'up', levels: [50, 61.8].map((level) => ({ level, price: lo + (hi - lo) * level / 100, y: 1 })) };
    const n = F.ticketNumbers({ ...base, frame: up, level: 50, stopLevel: 61.8, r: 1 });
    assert.deepEqual([n.side, n.entry, n.sl, n.tp], ['sell', 1.105, 1.10618, 1.10382]);
  });

  test('the deepest level has no stop, and no numbers', () => {
    assert.equal(F.deeperLevel(frame, 78.6), null);
    assert.equal(F.ticketNumbers({ ...base, level: 78.6, stopLevel: null }), null);
  });

  test('the buttons take levels above 0 up to 100', () => {
    const f = { levels: [0, 23.6, 100, 138.2].map((level) => ({ level, price: 1, y: 1 })) };
    assert.deepEqual(F.entryLevels(f).map((l) => l.level), [23.6, 100]);
    assert.equal(F.deeperLevel(f, 100), 138.2, 'a stop may sit beyond 100');
  });

  test('R at or below 0 counts as 1', () => {
    const n = F.ticketNumbers({ ...base, level: 50, stopLevel: 61.8, r: 0 });
    assert.equal(n.tp, 1.10618);
  });

  const values = [
    // symbol, point, money per point per lot
    ['XAUUSD', 0.01, 1], ['XAGUSD', 0.001, 5], ['BTCUSD', 0.01, 0.01], ['US30', 0.1, 0.1], ['USDJPY', 0.001, 100 / 150], ['EURUSD', 0.00001, 1],
  ];
  for (const [symbol, point, pv] of values) {
    test(`${symbol} point value`, () => assert.ok(Math.abs(F.pointValueEstimate(symbol, point) - pv) < 1e-9));
  }
});

describe('before a limit order is sent', () => {
  const problems = [
    // order, problem text ('' goes)
    [{ side: 'buy', entry: 1.105, sl: 1.10382, tp: 1.10736, bid: 1.1079, ask: 1.108 }, ''],
    [{ side: 'buy', entry: 1.105, sl: 0, tp: 1.10736, bid: 1.1079, ask: 1.108 }, '没有止损，这张单不提交'],
    [{ side: 'buy', entry: 1.105, sl: 1.10382, tp: 1.10736, bid: 1.1029, ask: 1.103 }, 'BUY LIMIT 挂单价 1.105 必须低于现价 1.103'],
    [{ side: 'buy', entry: 1.105, sl: 1.106, tp: 1.10736, bid: 1.1079, ask: 1.108 }, '止损必须低于挂单价'],
    [{ side: 'buy', entry: 1.105, sl: 1.10382, tp: 1.10736, bid: 0, ask: 0 }, '没有报价，这张单没有提交'],
    [{ side: 'sell', entry: 1.105, sl: 1.10618, tp: 1.10382, bid: 1.103, ask: 1.1031 }, ''],
    [{ side: 'sell', entry: 1.105, sl: 1.10618, tp: 1.10382, bid: 1.106, ask: 1.1061 }, 'SELL LIMIT 挂单价 1.105 必须高于现价 1.106'],
    [{ side: 'sell', entry: 1.105, sl: 1.10618, tp: 1.106, bid: 1.103, ask: 1.1031 }, '止盈必须低于挂单价'],
  ];
  for (const [order, text] of problems) {
    test(`${order.side} ${order.entry} sl ${order.sl} against ${order.bid}/${order.ask}: ${text || 'goes'}`, () => {
      assert.equal(F.limitProblem(order), text);
    });
  }

  const volumes = [
    // lots, terms, sent volume or error
    [0.1, { min: 0.01, step: 0.01, max: 100 }, { volume: 0.1 }],
    [0.157, { min: 0.01, step: 0.01, max: 100 }, { volume: 0.15 }],      // floored, never rounded up
    [0.35, { min: 0.1, step: 0.1, max: 100 }, { volume: 0.3 }],
    [250, { min: 0.01, step: 0.01, max: 50 }, { volume: 50 }],
    [0.05, { min: 0.1, step: 0.1, max: 100 }, { error: '手数 0.05 小于最小手数 0.1' }],
    [0, {}, { error: '请先填好手数和止盈倍数' }],
  ];
  for (const [lots, terms, out] of volumes) {
    test(`${lots} lots on ${JSON.stringify(terms)}`, () => assert.deepEqual(plain(F.fitVolume(lots, terms)), out));
  }
});
