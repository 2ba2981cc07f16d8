// The browser test host's own HTTP surface, without a browser: where /__open may send the page,
// which cookies carry the token, and that open event streams and idle sockets never hold up a
// command.
'use strict';
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const path = require('node:path');
const { startTestHost, hostRequest } = require('./harness');

let host;
const fixture = fs.mkdtempSync('/tmp/zolt-e2e-root-');

before(async () => {
  fs.writeFileSync(path.join(fixture, 'index.html'), '<!doctype html><html><head></head><body>fixture</body></html>');
  host = await startTestHost({ webRoot: fixture });
});

after(async () => {
  await host?.stop();
  fs.rmSync(fixture, { recursive: true, force: true });
});

// Rejects with `what` when `promise` has not settled within `ms`.
function within(ms, what, promise) {
  let timer;
  const late = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(what)), ms); });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

const open = (params) => hostRequest(host, { path: '/__open?' + new URLSearchParams(params) });

describe('/__open sends the page only to a path of this origin', () => {
  const cases = [
    // name, path parameter (undefined: none), expected status, expected Location
    ['a normal path', '/index.html', 302, '/index.html'],
    ['a path with a query', '/chart-popout.html?id=cw-1', 302, '/chart-popout.html?id=cw-1'],
    ['no path: the main document', undefined, 302, '/index.html'],
    ['a backslash after the slash', '/\\evil.example', 400],
    ['a tab between the slashes', '/\t/evil.example', 400],
    ['two slashes', '//evil.example', 400],
    ['an absolute URL', 'http://evil.example/', 400],
    ['a relative path', 'index.html', 400],
    ['an empty path', '', 400],
    ['a line break', '/a\r\nSet-Cookie: zolt_token=x', 400],
    ['a DEL character', '/a\x7f', 400],
  ];
  for (const [name, pagePath, status, location] of cases) {
    test(name, async () => {
      const res = await open(pagePath === undefined ? { token: host.token } : { token: host.token, path: pagePath });
      assert.equal(res.status, status);
      if (location) {
        assert.equal(res.headers.location, location);
        assert.match(String(res.headers['set-cookie']), new RegExp(`^zolt_token=${host.token};`));
      } else {
        assert.equal(res.headers.location, undefined);
        assert.equal(res.headers['set-cookie'], undefined);
      }
    });
  }

  test('a wrong token is refused before the path is looked at', async () => {
    const res = await open({ token: host.token.slice(1), path: '/index.html' });
    assert.equal(res.status, 403);
    assert.equal(res.headers['set-cookie'], undefined);
  });
});

describe('the token cookie is found by its name and matched whole', () => {
  const cases = [
    // name, Cookie header for the token T, expected status
    ['the cookie alone', (t) => `zolt_token=${t}`, 200],
    ['after another cookie', (t) => `theme=dark; zolt_token=${t}`, 200],
    ['before another cookie', (t) => `zolt_token=${t}; theme=dark`, 200],
    ['a longer name ending in the name', (t) => `xzolt_token=${t}`, 403],
    ['the token with more after it', (t) => `zolt_token=${t}0`, 403],
    ['the token cut short', (t) => `zolt_token=${t.slice(0, -1)}`, 403],
    ['inside another cookie\'s value', (t) => `note=zolt_token=${t}`, 403],
    ['an empty value', () => 'zolt_token=', 403],
  ];
  for (const [name, cookie, status] of cases) {
    test(name, async () => {
      const res = await hostRequest(host, { path: '/index.html', headers: { Cookie: cookie(host.token) } });
      assert.equal(res.status, status);
    });
  }
});

test('100 open event streams and 100 idle sockets do not hold up a command', { timeout: 90000 }, async () => {
  const port = Number(new URL(host.origin).port);
  const streams = [];
  const idle = [];
  try {
    // Each stream collects what it receives, so the test can see that all of them stay live.
    await within(30000, 'not every event stream was answered', Promise.all(Array.from({ length: 100 }, () =>
      new Promise((resolve, reject) => {
        const stream = { text: '' };
        stream.req = http.get({ host: '127.0.0.1', port, path: '/__zolt/events', agent: false,
          headers: { 'X-Zolt-Token': host.token } }, (res) => {
          res.setEncoding('utf8');
          res.on('data', (d) => { stream.text += d; });
          resolve(res.statusCode);
        });
        stream.req.on('error', reject);
        streams.push(stream);
      }))).then((codes) => assert.deepEqual([...new Set(codes)], [200])));
    await within(30000, 'idle sockets did not connect', Promise.all(Array.from({ length: 100 }, () =>
      new Promise((resolve, reject) => {
        const socket = net.connect(port, '127.0.0.1', () => resolve());
        socket.on('error', reject);
        idle.push(socket);
      }))));

    const invoke = (message) => hostRequest(host, { method: 'POST', path: '/__zolt/invoke',
      headers: { 'X-Zolt-Token': host.token }, body: JSON.stringify(message) });
    const res = await within(5000, 'invoke did not answer within 5 s',
      invoke({ cmd: 'get_app_version', args: {} }));
    assert.equal(res.status, 200);
    assert.equal(JSON.parse(res.body).value.version, '2026.12.11+1710');

    // An event the page emits reaches every open stream.
    await within(5000, 'event.emit did not answer within 5 s',
      invoke({ op: 'event.emit', args: { event: 'zolt:load-check', payload: 1 } }));
    await within(10000, 'not every stream received the event', (async () => {
      while (!streams.every((s) => s.text.includes('"zolt:load-check"'))) await new Promise((r) => setTimeout(r, 50));
    })());
  } finally {
    for (const s of streams) s.req.destroy();
    for (const socket of idle) socket.destroy();
  }
});
