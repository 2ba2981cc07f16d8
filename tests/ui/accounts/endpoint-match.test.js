// The page's broker-directory matching: keywords from a server name and the row that is the same
// trade server; and the login's own use of it (a loose MT4 match is not taken).
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');
const { loadFamily, plain } = require('../support/client-family');

const { mtEndpoints: m } = loadScripts(['js/bridge/fields.js', 'js/bridge/wall-clock.js', 'js/bridge/rows.js', 'js/accounts/endpoint-match.js']);

describe('serverSearchKeywords', () => {
  const cases = [
    ['', []],
    [' Acme Markets - Live 2 ', ['AcmeMarkets-Live 2', 'AcmeMarkets']],
    ['\u200bAcme\u00a0-Demo', ['Acme-Demo', 'Acme']],                // the head and the demo cut agree: kept once
    ['BrokerMT53', ['BrokerMT53', 'BrokerMT5 3']],
    ['Zolt-ECN', ['Zolt-ECN', 'Zolt']],
    ['ab', []],
  ];
  for (const [server, keywords] of cases) {
    test(JSON.stringify(server), () => assert.deepEqual(plain(m.serverSearchKeywords(server)), keywords));
  }
});

describe('matchBrokerServerRow', () => {
  const row = (serverName, platform = 'MT5') => ({ serverName, platform, access: ['1.1.1.1:443'] });
  const cases = [
    ['a specific name matches another letter case', [row('acme-live')], 'Acme-Live', 'MT5', 'acme-live'],
    ['a specific name does not match a longer one', [row('Acme-Live2')], 'Acme-Live', 'MT5', null],
    ['platform compares exactly', [row('Acme', 'mt5')], 'Acme', 'MT5', null],
    ['one loose row is taken', [row('AcmeServer')], 'Acme', 'MT5', 'AcmeServer'],
    ['several loose rows need a clear winner', [row('AcmeA'), row('AcmeB')], 'Acme', 'MT5', 'AcmeA'],
    ['a server_name spelling is read', [{ server_name: 'Acme', platform: 'MT5' }], 'Acme', 'MT5', 'Acme'],
  ];
  for (const [name, rows, server, platform, want] of cases) {
    test(name, () => assert.equal(m.rowServerName(m.matchBrokerServerRow(rows, server, platform) || {}) || null, want));
  }
});

test('a login takes the directory access points, but not a loose MT4 match; failed searches move on', async () => {
  const rows = { Acme: [{ platform: 'MT4', serverName: 'AcmeGlobal', company: 'Acme', access: ['2.2.2.2:443'] }] };
  const env = loadFamily({ handlers: { broker_search_online: (a, n) => { if (n === 1) throw 'offline'; return { rows: rows[a.company] || [] }; } } });
  const mt4 = await env.mt.resolveOnlineAccessForAccount({ platform: 'MT4', server: 'Acme-Live', login: '1' });
  assert.equal(mt4.onlineAccess, undefined);
  const mt5env = loadFamily({ handlers: { broker_search_online: () => ({ rows: [{ platform: 'MT5', serverName: 'Acme-Live', company: 'Acme Ltd', access: ['3.3.3.3:443'] }] }) } });
  const mt5 = await mt5env.mt.resolveOnlineAccessForAccount({ platform: 'MT5', server: 'Acme-Live', login: '1' });
  assert.deepEqual(plain([mt5.onlineAccess, mt5.broker, mt5.serverGroup]), [['3.3.3.3:443'], 'Acme Ltd', 'Acme-Live']);
});
