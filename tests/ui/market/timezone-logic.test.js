// The world clocks' decisions: which centre is open at a known instant, what its countdowns say,
// and the next opening across a weekend on which the centre's clocks change.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const plain = (v) => JSON.parse(JSON.stringify(v));
const L = loadScripts(['js/market/timezone-logic.js']).timezoneLogic;
const centre = (id) => L.CENTRES.find((c) => c.id === id);
const utc = (iso) => Date.parse(iso + 'Z');
const view = (iso, id) => plain(L.cellView(utc(iso), centre(id)));
const metric = (m) => (m ? `${m.label} ${m.value}` : null);

describe('the centres', () => {
  test('seven centres in the fixed order, each with its zone and hours', () => {
    assert.deepEqual(plain(L.CENTRES.map((c) => `${c.currency} ${c.zone} ${c.opens}-${c.closes}`)), [
      'AUD Australia/Sydney 8-17', 'JPY Asia/Tokyo 9-15', 'SGD Asia/Singapore 9-17', 'EUR Europe/Berlin 8-17',
      'CHF Europe/Zurich 8-17', 'GBP Europe/London 8-17', 'USD America/New_York 8-17']);
  });
});

describe('open state and countdowns at a known instant', () => {
  // [case, UTC instant, centre, local time, open, primary, secondary]
  const cases = [
    ['London at its opening on a Monday', '2026-12-14T08:00:00', 'london', '08:00:00', true, '已开盘 0:00:00', '距收盘 9:00:00'],
    ['London one second before its close', '2026-12-14T16:59:59', 'london', '16:59:59', true, '已开盘 8:59:59', '距收盘 0:00:01'],
    ['London at 17:00 is closed and waits for Tuesday', '2026-12-14T17:00:00', 'london', '17:00:00', false, '距开盘 15:00:00', null],
    ['London before its opening shows only the time to it', '2026-12-15T07:30:00', 'london', '07:30:00', false, '距开盘 0:30:00', null],
    ['Tokyo at 15:00 on a Wednesday counts to Thursday 09:00', '2026-12-16T06:00:00', 'tokyo', '15:00:00', false, '距开盘 18:00:00', null],
    ['Sydney on a Saturday counts to Monday 08:00', '2026-12-19T01:00:00', 'sydney', '12:00:00', false, '距开盘 44:00:00', null],
    ['Sydney on a Sunday counts to Monday 08:00', '2026-12-20T01:00:00', 'sydney', '12:00:00', false, '距开盘 20:00:00', null],
    ['New York on a Friday after 17:00 counts to Monday 08:00', '2026-12-18T23:00:00', 'newyork', '18:00:00', false, '距开盘 62:00:00', null],
    ['New York is open while London has closed', '2026-12-18T18:00:00', 'newyork', '13:00:00', true, '已开盘 5:00:00', '距收盘 4:00:00'],
    ['Singapore, without daylight saving', '2026-12-16T01:00:00', 'singapore', '09:00:00', true, '已开盘 0:00:00', '距收盘 8:00:00'],
    ['Frankfurt on a Saturday morning is closed', '2026-12-19T08:30:00', 'frankfurt', '09:30:00', false, '距开盘 46:30:00', null],
  ];
  for (const [name, iso, id, time, open, primary, secondary] of cases) {
    test(name, () => {
      const v = view(iso, id);
      assert.deepEqual([v.time, v.open, v.status, metric(v.primary), metric(v.secondary)],
        [time, open, open ? '● 开盘中' : '○ 已闭盘', primary, secondary]);
    });
  }
});

describe('the next opening across a weekend with a change of clocks', () => {
  // Each instant is a closed moment before a weekend on which the centre's offset changes; the
  // next opening is 08:00 on the target day's own clock, never today's opening plus whole days.
  // [case, UTC instant, centre, UTC instant of the next opening]
  const cases = [
    ['London, Friday evening before summer time starts', '2026-03-27T18:00:00', 'london', '2026-03-30T07:00:00'],
    ['London, Saturday before summer time ends', '2026-10-24T11:00:00', 'london', '2026-10-26T08:00:00'],
    ['New York, Friday evening before summer time starts', '2026-03-06T22:30:00', 'newyork', '2026-03-09T12:00:00'],
    ['New York, the Sunday of the change', '2026-03-08T16:00:00', 'newyork', '2026-03-09T12:00:00'],
    ['New York, Friday evening before summer time ends', '2026-10-30T22:00:00', 'newyork', '2026-11-02T13:00:00'],
    ['Sydney, Friday evening before summer time ends', '2026-04-03T07:00:00', 'sydney', '2026-04-05T22:00:00'],
    ['Sydney, Saturday before summer time starts', '2026-10-03T02:00:00', 'sydney', '2026-10-04T21:00:00'],
  ];
  for (const [name, iso, id, opensIso] of cases) {
    test(name, () => {
      const s = L.centreState(utc(iso), centre(id));
      assert.equal(s.open, false);
      assert.equal(new Date(s.opensAt).toISOString(), opensIso + '.000Z');
      assert.equal(s.primary.ms, utc(opensIso) - utc(iso));
      const local = L.localParts(s.opensAt, centre(id).zone);
      assert.deepEqual(plain([local.weekday, local.hour, local.minute]), ['Mon', 8, 0]);
    });
  }
});

describe('wall time to instant', () => {
  test('the hour of a local date, on each side of a change and in a zone past +12 h', () => {
    const d = (year, month, day) => ({ year, month, day });
    assert.equal(new Date(L.wallToUtc(d(2026, 3, 28), 8, 'Europe/London')).toISOString(), '2026-03-28T08:00:00.000Z');
    assert.equal(new Date(L.wallToUtc(d(2026, 3, 29), 8, 'Europe/London')).toISOString(), '2026-03-29T07:00:00.000Z');
    assert.equal(new Date(L.wallToUtc(d(2026, 12, 21), 8, 'Australia/Sydney')).toISOString(), '2026-12-20T21:00:00.000Z');
    assert.equal(new Date(L.wallToUtc(d(2026, 1, 5), 8, 'Pacific/Kiritimati')).toISOString(), '2026-01-04T18:00:00.000Z');
    assert.equal(new Date(L.wallToUtc(d(2026, 1, 1), 0, 'America/New_York')).toISOString(), '2026-01-01T05:00:00.000Z');
  });
});

describe('durations', () => {
  test('H:MM:SS with unbounded hours; a negative span reads zero', () => {
    const rows = [[0, '0:00:00'], [-5000, '0:00:00'], [NaN, '0:00:00'], [59999, '0:00:59'],
      [3600000, '1:00:00'], [(100 * 3600 + 61) * 1000 + 999, '100:01:01']];
    assert.deepEqual(rows.map(([ms]) => L.formatDuration(ms)), rows.map(([, text]) => text));
  });
});
