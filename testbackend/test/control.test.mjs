import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { appHeaders, signIn, startServer, trpcQuery } from './helpers.mjs';

let server;
before(async () => { server = await startServer(); });
after(() => server.stop());
beforeEach(() => server.control('reset'));

const PATH = '/api/trpc/auth.passkeysEnabled';
const call = () => fetch(`${server.url}${PATH}`, { headers: appHeaders() });

describe('faults', () => {
  test('a status fault answers instead of the route for the given number of requests', async () => {
    await server.control('fault', { path: PATH, status: 503, times: 2 });
    const statuses = [];
    for (let i = 0; i < 3; i += 1) {
      const response = await call();
      statuses.push(response.status);
      await response.arrayBuffer();
    }
    assert.deepEqual(statuses, [503, 503, 200]);
  });

  test('a fault can carry its own body, headers and method', async () => {
    const body = JSON.stringify({ code: 'RATE_LIMITED', message: 'Slow down.', retryAfterSeconds: 30 });
    await server.control('fault', { path: PATH, method: 'get', status: 429, body, headers: { 'Retry-After': '30' } });
    const response = await call();
    assert.equal(response.status, 429);
    assert.equal(response.headers.get('retry-after'), '30');
    assert.equal(await response.text(), body);
    const posted = await fetch(`${server.url}${PATH}`, { method: 'POST', headers: appHeaders(null, { 'Content-Type': 'application/json' }), body: '{}' });
    assert.equal(posted.status, 405, 'a POST is not matched by a GET fault');
    await posted.arrayBuffer();
  });

  test('a malformed body is 200 with JSON that does not parse', async () => {
    await server.control('fault', { path: PATH, malformed: true });
    const response = await call();
    assert.equal(response.status, 200);
    await assert.rejects(response.json(), SyntaxError);
  });

  test('a dropped connection fails the request without an answer', async () => {
    await server.control('fault', { path: PATH, drop: true, times: 1 });
    await assert.rejects(call(), TypeError);
    assert.equal((await call()).status, 200);
  });

  test('a delayed request still answers normally, after requests that were not delayed', async () => {
    await server.control('fault', { path: PATH, delayMs: 400, times: 1 });
    const order = [];
    const delayed = call().then(async (response) => { order.push(`delayed ${response.status}`); await response.arrayBuffer(); });
    await new Promise((resolve) => { setTimeout(resolve, 50); });
    const other = trpcQuery(server.url, 'auth.turnstileActive').then(({ status }) => order.push(`other ${status}`));
    await Promise.all([delayed, other]);
    assert.deepEqual(order, ['other 200', 'delayed 200']);
  });

  test('a held request waits until released, then answers as its fault says', async () => {
    const { faultId } = await server.control('fault', { path: PATH, hold: true, status: 503, times: 1 });
    const order = [];
    const held = call().then(async (response) => { order.push(`held ${response.status}`); await response.arrayBuffer(); });
    while ((await server.control('requests', { path: PATH })).requests.length === 0) await new Promise((resolve) => { setTimeout(resolve, 10); });
    const other = await call();
    order.push(`other ${other.status}`);
    await other.arrayBuffer();
    assert.deepEqual(await server.control('release', { faultId: faultId + 1 }), { released: 0 });
    assert.deepEqual(await server.control('release', { faultId }), { released: 1 });
    await held;
    assert.deepEqual(order, ['other 200', 'held 503']);
  });

  test('reset lets held requests go on', async () => {
    await server.control('fault', { path: PATH, hold: true });
    const held = call();
    while ((await server.control('requests', { path: PATH })).requests.length === 0) await new Promise((resolve) => { setTimeout(resolve, 10); });
    await server.control('reset');
    const response = await held;
    assert.equal(response.status, 200);
    await response.arrayBuffer();
  });

  test('"*" matches every path; clearFaults removes all faults', async () => {
    await server.control('fault', { path: '*', status: 500 });
    assert.equal((await trpcQuery(server.url, 'auth.turnstileActive').catch(() => ({ status: 500 }))).status, 500);
    await server.control('clearFaults');
    assert.equal((await call()).status, 200);
  });
});

describe('control route', () => {
  test('reset restores accounts, settings, catalog and sessions', async () => {
    const { tokens } = await signIn(server.url, server.demo.email, server.demo.password);
    await server.control('createAccount', { email: 'extra@optarium.test', password: 'password123' });
    await server.control('configure', { turnstileActive: true, providers: [] });
    const { manifest } = await server.control('publishCatalog');
    await server.control('reset');
    await assert.rejects(server.control('account', { email: 'extra@optarium.test' }), /no account/);
    assert.equal((await server.control('catalog')).manifest.version, manifest.version - 1);
    assert.deepEqual((await trpcQuery(server.url, 'auth.turnstileActive')).body.result.data.json, { active: false });
    assert.equal((await trpcQuery(server.url, 'auth.me', tokens.accessToken)).status, 401);
    assert.equal((await signIn(server.url, server.demo.email, server.demo.password)).body.status, 'OK');
  });

  test('accounts made through the control route take the given states', async () => {
    const { account } = await server.control('createAccount', {
      email: 'pending@optarium.test', password: 'password123', emailVerified: false, deletionScheduledFor: '2030-01-02T03:04:05Z',
    });
    assert.equal(account.emailVerified, false);
    assert.equal(account.deletionScheduledFor, '2030-01-02T03:04:05.000Z');
    assert.equal(account.passwordHash, undefined);
    const { tokens } = await signIn(server.url, 'pending@optarium.test', 'password123');
    assert.equal((await trpcQuery(server.url, 'auth.me', tokens.accessToken)).body.result.data.json.emailVerified, false);
    assert.equal((await server.control('account', { email: 'pending@optarium.test' })).account.activeSessions, 1);
  });

  test('bad operations are refused with a reason', async () => {
    const cases = [{ op: 'nothing' }, { op: 'fault' }, { op: 'updateAccount', email: 'nobody@optarium.test' }, { op: 'configure', turnstileActive: 'yes' }];
    for (const body of cases) {
      const response = await fetch(`${server.url}/__test/control`, { method: 'POST', body: JSON.stringify(body) });
      assert.equal(response.status, 400, body.op);
      assert.equal(typeof (await response.json()).error, 'string', body.op);
    }
    const notJSON = await fetch(`${server.url}/__test/control`, { method: 'POST', body: 'op=reset' });
    assert.equal(notJSON.status, 400);
    await notJSON.arrayBuffer();
  });

  test('the request log records method, path, query and headers, and is not filled by control calls', async () => {
    await server.control('clearRequests');
    await trpcQuery(server.url, 'auth.me', null, { probe: 'a/b' });
    const { requests } = await server.control('requests');
    assert.equal(requests.length, 1);
    assert.equal(requests[0].method, 'GET');
    assert.equal(requests[0].path, '/api/trpc/auth.me');
    assert.equal(new URLSearchParams(requests[0].query).get('input'), '{"json":{"probe":"a/b"}}');
    assert.equal(requests[0].headers['x-qv-client'], 'vantrel-lenses/0 (macos)');
  });
});
