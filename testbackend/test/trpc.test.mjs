import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { NO_INPUT_BODY, appHeaders, signIn, startServer, trpcMutation, trpcQuery } from './helpers.mjs';

let server;
before(async () => { server = await startServer(); });
after(() => server.stop());
beforeEach(() => server.control('reset'));

describe('tRPC envelopes', () => {
  test('a query answers {"result":{"data":{"json":output}}}', async () => {
    const { status, body } = await trpcQuery(server.url, 'auth.turnstileActive');
    assert.equal(status, 200);
    assert.deepEqual(body, { result: { data: { json: { active: false } } } });
  });

  test('the four bootstrap queries answer without a session', async () => {
    const answers = await Promise.all(['auth.socialProviders', 'auth.passkeysEnabled', 'auth.turnstileActive', 'auth.registrationLegal']
      .map((procedure) => trpcQuery(server.url, procedure)));
    assert.deepEqual(answers.map((a) => a.status), [200, 200, 200, 200]);
    const [providers, passkeys, , legal] = answers.map((a) => a.body.result.data.json);
    assert.ok(providers.every((p) => typeof p.id === 'string' && typeof p.name === 'string'));
    assert.deepEqual(passkeys, { enabled: true });
    for (const doc of [legal.terms, legal.privacy]) {
      assert.ok(Number.isInteger(doc.documentId) && Number.isInteger(doc.versionId));
      assert.equal(typeof doc.slug, 'string');
    }
  });

  test('a Date output travels as ISO-8601 text with superjson meta beside it', async () => {
    const legal = (await trpcQuery(server.url, 'auth.registrationLegal')).body.result.data.json;
    const { status, body } = await trpcMutation(server.url, 'auth.prepareRegistrationConsent', null, {
      method: 'email_password', privacyVersionId: legal.privacy.versionId, returnPath: null, termsVersionId: legal.terms.versionId,
    });
    assert.equal(status, 200);
    const { json, meta } = body.result.data;
    assert.match(json.intentId, /\S+/);
    assert.match(json.expiresAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.deepEqual(meta.values, { expiresAt: ['Date'] });
  });

  test('the fixed no-input body of a mutation is accepted', async () => {
    const { tokens } = await signIn(server.url, server.demo.email, server.demo.password);
    const response = await fetch(`${server.url}/api/trpc/auth.emailPasswordRegistrationState`, {
      method: 'POST', body: NO_INPUT_BODY, headers: appHeaders(tokens.accessToken, { 'Content-Type': 'application/json' }),
    });
    assert.equal(response.status, 200);
    assert.deepEqual(await response.json(), { result: { data: { json: { status: 'ready', email: server.demo.email } } } });
  });

  test('auth.me answers the account record', async () => {
    const { tokens } = await signIn(server.url, server.demo.email, server.demo.password);
    const me = (await trpcQuery(server.url, 'auth.me', tokens.accessToken)).body.result.data.json;
    assert.ok(Number.isInteger(me.id));
    assert.equal(me.email, server.demo.email);
    assert.equal(me.emailVerified, true);
    assert.equal(me.initialProviderLegalConsentRequired, false);
  });

  test('errors use the tRPC error envelope with code and httpStatus', async () => {
    const cases = [
      { name: 'bad input', call: () => trpcMutation(server.url, 'auth.prepareRegistrationConsent', null, { method: 'email_password' }), code: 'BAD_REQUEST', status: 400 },
      { name: 'stale legal versions', call: () => trpcMutation(server.url, 'auth.prepareRegistrationConsent', null, { method: 'email_password', privacyVersionId: 1, returnPath: null, termsVersionId: 1 }), code: 'BAD_REQUEST', status: 400 },
      { name: 'unknown procedure', call: () => trpcQuery(server.url, 'auth.nothing'), code: 'NOT_FOUND', status: 404 },
      { name: 'mutation sent as GET', call: () => trpcQuery(server.url, 'auth.startPasskeyAuth'), code: 'METHOD_NOT_SUPPORTED', status: 405 },
    ];
    for (const c of cases) {
      const { status, body } = await c.call();
      assert.equal(status, c.status, c.name);
      assert.equal(body.error.json.data.code, c.code, c.name);
      assert.equal(body.error.json.data.httpStatus, c.status, c.name);
      assert.equal(typeof body.error.json.message, 'string', c.name);
      assert.equal(body.error.json.data.stack, undefined, c.name);
    }
  });
});

describe('session procedures', () => {
  test('a missing, unknown or expired access token gives UNAUTHORIZED with status 401', async () => {
    const { tokens } = await signIn(server.url, server.demo.email, server.demo.password);
    await server.control('expireAccessTokens');
    for (const [name, token] of [['missing', null], ['unknown', 'at-nonsense'], ['expired', tokens.accessToken]]) {
      for (const call of [() => trpcQuery(server.url, 'auth.me', token), () => trpcMutation(server.url, 'accountDeletion.requestDeletion', token)]) {
        const { status, body } = await call();
        assert.equal(status, 401, name);
        assert.equal(body.error.json.data.code, 'UNAUTHORIZED', name);
      }
    }
  });

  test('account deletion is scheduled 30 days ahead once; a repeat reports the same date', async () => {
    const first = await signIn(server.url, server.demo.email, server.demo.password);
    const scheduled = await trpcMutation(server.url, 'accountDeletion.requestDeletion', first.tokens.accessToken);
    const { success, scheduledFor } = scheduled.body.result.data.json;
    assert.equal(success, true);
    const days = (Date.parse(scheduledFor) - Date.now()) / 86400000;
    assert.ok(days > 29.9 && days <= 30, `scheduled ${days} days ahead`);
    // The request ends the account's sessions; signing in still works until the date.
    assert.equal((await trpcQuery(server.url, 'auth.me', first.tokens.accessToken)).status, 401);
    const second = await signIn(server.url, server.demo.email, server.demo.password);
    const repeat = (await trpcMutation(server.url, 'accountDeletion.requestDeletion', second.tokens.accessToken)).body.result.data.json;
    assert.equal(repeat.success, false);
    assert.equal(repeat.scheduledFor, scheduledFor);
  });
});
