import assert from 'node:assert/strict';
import { createHash, createSign, generateKeyPairSync } from 'node:crypto';
import { after, before, beforeEach, describe, test } from 'node:test';
import {
  appHeaders, decodeFrontToken, sessionTokens, signIn, startServer, superTokens, trpcMutation, trpcQuery,
} from './helpers.mjs';

let server;
before(async () => { server = await startServer(); });
after(() => server.stop());
beforeEach(() => server.control('reset'));

const refresh = (refreshToken) => superTokens(server.url, '/api/auth/session/refresh', { rid: 'session', accessToken: refreshToken });
const me = async (accessToken) => (await trpcQuery(server.url, 'auth.me', accessToken));

describe('sign-in', () => {
  test('statuses of the sign-in route', async () => {
    const cases = [
      { name: 'right password', email: server.demo.email, password: server.demo.password, status: 'OK' },
      { name: 'e-mail in other letter case', email: server.demo.email.toUpperCase(), password: server.demo.password, status: 'OK' },
      { name: 'wrong password', email: server.demo.email, password: 'not-the-password', status: 'WRONG_CREDENTIALS_ERROR' },
      { name: 'unknown account', email: 'nobody@optarium.test', password: 'whatever1', status: 'WRONG_CREDENTIALS_ERROR' },
      { name: 'malformed e-mail', email: 'not-an-address', password: 'whatever1', status: 'FIELD_ERROR' },
    ];
    for (const c of cases) {
      const { status, body, tokens } = await signIn(server.url, c.email, c.password);
      assert.equal(status, 200, c.name);
      assert.equal(body.status, c.status, c.name);
      assert.equal(tokens.accessToken !== null, c.status === 'OK', c.name);
    }
  });

  test('a successful sign-in sets the three token headers; the front token names the user and the expiry', async () => {
    const before = Date.now();
    const { tokens } = await signIn(server.url, server.demo.email, server.demo.password);
    assert.ok(tokens.accessToken && tokens.refreshToken && tokens.frontToken);
    assert.doesNotMatch(tokens.frontToken, /[+/=]/);
    const front = decodeFrontToken(tokens.frontToken);
    const id = (await me(tokens.accessToken)).body.result.data.json.id;
    assert.equal(front.uid, String(id));
    assert.ok(front.ate >= before + 3590 * 1000 && front.ate <= Date.now() + 3600 * 1000);
  });

  test('a request naming another recipe in "rid" matches no route', async () => {
    const { status } = await superTokens(server.url, '/api/auth/signin', { rid: 'thirdparty', fields: { email: server.demo.email, password: server.demo.password } });
    assert.equal(status, 404);
  });

  test('passwords are never kept in clear in the request log', async () => {
    await signIn(server.url, server.demo.email, server.demo.password);
    const [request] = (await server.control('requests', { path: '/api/auth/signin' })).requests;
    assert.ok(!request.body.includes(server.demo.password));
    const sent = JSON.stringify({ formFields: [{ id: 'email', value: server.demo.email }, { id: 'password', value: server.demo.password }] });
    assert.equal(request.bodySha256, createHash('sha256').update(sent).digest('hex'));
    assert.equal(request.headers['st-auth-mode'], 'header');
  });
});

describe('token life cycle', () => {
  test('refresh rotates both tokens; the old access token stops working', async () => {
    const { tokens } = await signIn(server.url, server.demo.email, server.demo.password);
    const answer = await refresh(tokens.refreshToken);
    assert.equal(answer.status, 200);
    const rotated = sessionTokens(answer);
    assert.ok(rotated.accessToken && rotated.refreshToken && rotated.frontToken);
    assert.notEqual(rotated.accessToken, tokens.accessToken);
    assert.notEqual(rotated.refreshToken, tokens.refreshToken);
    assert.equal((await me(tokens.accessToken)).status, 401);
    assert.equal((await me(rotated.accessToken)).status, 200);
  });

  test('a reused refresh token gives 401 and ends the session; an unknown one gives 401', async () => {
    const { tokens } = await signIn(server.url, server.demo.email, server.demo.password);
    const rotated = sessionTokens(await refresh(tokens.refreshToken));
    const reused = await refresh(tokens.refreshToken);
    assert.equal(reused.status, 401);
    assert.equal(reused.headers.get('front-token'), 'remove');
    assert.equal((await me(rotated.accessToken)).status, 401);
    assert.equal((await refresh(rotated.refreshToken)).status, 401);
    assert.equal((await refresh('rt-unknown')).status, 401);
    assert.equal((await refresh(undefined)).status, 401);
  });

  test('expired access tokens give 401 until the session is refreshed', async () => {
    const { tokens } = await signIn(server.url, server.demo.email, server.demo.password);
    assert.deepEqual(await server.control('expireAccessTokens'), { expired: 1 });
    assert.equal((await me(tokens.accessToken)).status, 401);
    const rotated = sessionTokens(await refresh(tokens.refreshToken));
    assert.equal((await me(rotated.accessToken)).status, 200);
  });

  test('a short access-token lifetime shows in the front token and expires on its own', async () => {
    await server.control('configure', { accessTokenLifetimeSeconds: 0.2 });
    const { tokens } = await signIn(server.url, server.demo.email, server.demo.password);
    assert.ok(decodeFrontToken(tokens.frontToken).ate <= Date.now() + 200);
    await new Promise((resolve) => { setTimeout(resolve, 300); });
    assert.equal((await me(tokens.accessToken)).status, 401);
  });

  test('sign-out answers front-token "remove" and ends the session', async () => {
    const { tokens } = await signIn(server.url, server.demo.email, server.demo.password);
    const answer = await superTokens(server.url, '/api/auth/signout', { rid: 'session', accessToken: tokens.accessToken });
    assert.equal(answer.status, 200);
    assert.equal(answer.headers.get('front-token'), 'remove');
    assert.equal((await me(tokens.accessToken)).status, 401);
    assert.equal((await refresh(tokens.refreshToken)).status, 401);
  });

  test('session routes of SuperTokens answer 401 without a valid session', async () => {
    const { tokens } = await signIn(server.url, server.demo.email, server.demo.password);
    await server.control('expireAccessTokens');
    for (const token of [undefined, 'at-unknown', tokens.accessToken]) {
      const answer = await superTokens(server.url, '/api/auth/user/email/verify', { rid: 'emailverification', accessToken: token, method: 'GET' });
      assert.equal(answer.status, 401);
    }
  });
});

describe('registration and verification', () => {
  const email = 'new.user@optarium.test';
  const password = 'correct horse 1';

  async function prepareIntent() {
    const legal = (await trpcQuery(server.url, 'auth.registrationLegal')).body.result.data.json;
    const answer = await trpcMutation(server.url, 'auth.prepareRegistrationConsent', null, {
      method: 'email_password', privacyVersionId: legal.privacy.versionId, returnPath: null, termsVersionId: legal.terms.versionId,
    });
    return answer.body.result.data.json.intentId;
  }

  const signUp = (fields) => superTokens(server.url, '/api/auth/signup', { rid: 'emailpassword', fields });

  test('sign-up, completion and e-mail verification move the account through its states', async () => {
    const intentId = await prepareIntent();
    const answer = await signUp({ email, password, registrationConsentIntentId: intentId });
    assert.equal(answer.body.status, 'OK');
    const { accessToken } = sessionTokens(answer);

    // Until the registration is completed the account has no record to show.
    assert.deepEqual((await me(accessToken)).body.result.data.json, null);
    const state = await trpcMutation(server.url, 'auth.emailPasswordRegistrationState', accessToken);
    assert.deepEqual(state.body.result.data.json, { status: 'completion_required', email });

    // The intent belongs to this account now; another account cannot use it.
    assert.equal((await signUp({ email: 'other@optarium.test', password, registrationConsentIntentId: intentId })).body.status, 'GENERAL_ERROR');

    const done = await trpcMutation(server.url, 'auth.completeEmailPasswordRegistration', accessToken, { consentIntentId: intentId });
    assert.deepEqual(done.body.result.data.json, { success: true });
    const record = (await me(accessToken)).body.result.data.json;
    assert.equal(record.email, email);
    assert.equal(record.emailVerified, false);

    const check = () => superTokens(server.url, '/api/auth/user/email/verify', { rid: 'emailverification', accessToken, method: 'GET' });
    assert.deepEqual((await check()).body, { status: 'OK', isVerified: false });
    const mail = await superTokens(server.url, '/api/auth/user/email/verify/token', { rid: 'emailverification', accessToken, body: {} });
    assert.deepEqual(mail.body, { status: 'OK' });
    const { messages } = await server.control('outbox');
    assert.equal(messages.at(-1).to, email);
    assert.equal((await fetch(messages.at(-1).link)).status, 200);
    assert.deepEqual((await check()).body, { status: 'OK', isVerified: true });
    const again = await superTokens(server.url, '/api/auth/user/email/verify/token', { rid: 'emailverification', accessToken, body: {} });
    assert.equal(again.body.status, 'EMAIL_ALREADY_VERIFIED_ERROR');
  });

  test('sign-up refusals', async () => {
    const cases = [
      { name: 'existing e-mail', fields: { email: server.demo.email, password }, status: 'FIELD_ERROR', text: /already exists/ },
      { name: 'short password', fields: { email, password: 'abc1' }, status: 'FIELD_ERROR', text: /at least 8/ },
      { name: 'password without a letter', fields: { email, password: '12345678' }, status: 'FIELD_ERROR', text: /letter/ },
      { name: 'no consent intent', fields: { email, password, registrationConsentIntentId: 'ci_unknown' }, status: 'GENERAL_ERROR', text: /terms/ },
    ];
    for (const c of cases) {
      const { body } = await signUp({ registrationConsentIntentId: await prepareIntent(), ...c.fields });
      assert.equal(body.status, c.status, c.name);
      assert.match(JSON.stringify(body), c.text, c.name);
    }
    assert.equal((await server.control('requests', { path: '/api/auth/signup' })).requests.length, cases.length);
    await assert.rejects(server.control('account', { email }), /no account/);
  });

  test('password reset answers OK for any address and refuses provider-only accounts', async () => {
    const reset = (address) => superTokens(server.url, '/api/auth/user/password/reset/token', { rid: 'emailpassword', fields: { email: address } });
    assert.equal((await reset(server.demo.email)).body.status, 'OK');
    assert.equal((await reset('nobody@optarium.test')).body.status, 'OK');
    await server.control('createAccount', { email: 'provider@optarium.test' });
    assert.equal((await reset('provider@optarium.test')).body.status, 'PASSWORD_RESET_NOT_ALLOWED');
    assert.deepEqual((await server.control('outbox')).messages.map((m) => [m.kind, m.to]), [['password-reset', server.demo.email]]);
  });
});

describe('human verification', () => {
  test('when active, the four protected routes need a fresh token issued for their action', async () => {
    await server.control('configure', { turnstileActive: true });
    assert.deepEqual((await trpcQuery(server.url, 'auth.turnstileActive')).body.result.data.json, { active: true });
    const attempt = (token) => signIn(server.url, server.demo.email, server.demo.password, token);

    assert.equal((await attempt(undefined)).body.status, 'GENERAL_ERROR');
    const wrongAction = (await server.control('issueTurnstileToken', { action: 'signup' })).token;
    assert.equal((await attempt(wrongAction)).body.status, 'GENERAL_ERROR');

    const page = await fetch(`${server.url}/api/lens-app/turnstile?action=signin`);
    assert.equal(page.status, 200);
    const html = await page.text();
    assert.match(html, /messageHandlers\.qvTurnstile/);
    const token = /var token = "([^"]+)"/.exec(html)[1];
    assert.equal((await attempt(token)).body.status, 'OK');
    assert.equal((await attempt(token)).body.status, 'GENERAL_ERROR', 'a token works once');
  });

  test('the verification mail needs a token only once the sign-up is more than a minute old', async () => {
    await server.control('configure', { turnstileActive: true });
    const cases = [
      { name: 'fresh account, no token', createdAt: new Date().toISOString(), token: false, status: 'OK' },
      { name: 'older account, no token', createdAt: new Date(Date.now() - 61000).toISOString(), token: false, status: 'GENERAL_ERROR' },
      { name: 'older account, token', createdAt: new Date(Date.now() - 61000).toISOString(), token: true, status: 'OK' },
    ];
    for (const [index, c] of cases.entries()) {
      const email = `unverified${index}@optarium.test`;
      await server.control('createAccount', { email, password: 'password123', emailVerified: false, createdAt: c.createdAt });
      const turnstile = (await server.control('issueTurnstileToken', { action: 'signin' })).token;
      const { tokens } = await signIn(server.url, email, 'password123', turnstile);
      const turnstileToken = c.token ? (await server.control('issueTurnstileToken', { action: 'email-verification' })).token : undefined;
      const mail = await superTokens(server.url, '/api/auth/user/email/verify/token', { rid: 'emailverification', accessToken: tokens.accessToken, body: {}, turnstileToken });
      assert.equal(mail.body.status, c.status, c.name);
    }
  });

  test('the page refuses an unknown action', async () => {
    assert.equal((await fetch(`${server.url}/api/lens-app/turnstile?action=other`)).status, 400);
  });
});

describe('identity providers', () => {
  test('the authorisation address is https and names the redirect; Apple has no PKCE verifier', async () => {
    const redirect = `${server.url}/auth/callback/google`;
    const query = new URLSearchParams({ thirdPartyId: 'google', redirectURIOnProviderDashboard: redirect });
    const google = await superTokens(server.url, `/api/auth/authorisationurl?${query}`, { rid: 'thirdparty', method: 'GET' });
    const address = new URL(google.body.urlWithQueryParams);
    assert.equal(address.protocol, 'https:');
    assert.equal(address.searchParams.get('redirect_uri'), redirect);
    assert.equal(typeof google.body.pkceCodeVerifier, 'string');
    query.set('thirdPartyId', 'apple');
    const apple = await superTokens(server.url, `/api/auth/authorisationurl?${query}`, { rid: 'thirdparty', method: 'GET' });
    assert.equal(apple.body.status, 'OK');
    assert.equal(apple.body.pkceCodeVerifier, undefined);
  });

  test('a provider sign-up needs consent before the catalog; accepting it opens the catalog', async () => {
    const signInUp = async (grant) => {
      const { code } = await server.control('issueProviderCode', { providerId: 'google', ...grant });
      return superTokens(server.url, '/api/auth/signinup', {
        rid: 'thirdparty',
        body: { redirectURIInfo: { redirectURIOnProviderDashboard: `${server.url}/auth/callback/google`, redirectURIQueryParams: { code, state: 's' } }, thirdPartyId: 'google' },
      });
    };
    assert.equal((await signInUp({})).body.status, 'NO_EMAIL_GIVEN_BY_PROVIDER');
    const answer = await signInUp({ email: 'ana@optarium.test', name: 'Ana Muñoz' });
    assert.equal(answer.body.status, 'OK');
    const { accessToken } = sessionTokens(answer);
    const record = (await me(accessToken)).body.result.data.json;
    assert.equal(record.initialProviderLegalConsentRequired, true);
    assert.equal(record.name, 'Ana Muñoz');
    const manifest = () => fetch(`${server.url}/api/lens-app/catalog/manifest`, { headers: appHeaders(accessToken) });
    const refused = await manifest();
    assert.equal(refused.status, 403);
    assert.equal((await refused.json()).code, 'INITIAL_PROVIDER_LEGAL_CONSENT_REQUIRED');
    await trpcMutation(server.url, 'auth.acceptInitialProviderLegal', accessToken);
    assert.equal((await manifest()).status, 200);
    // A consented account cannot be deleted through the unconsented-account route.
    const deletion = await trpcMutation(server.url, 'auth.deleteUnconsentedProviderAccount', accessToken, { confirmation: 'DELETE' });
    assert.equal(deletion.body.error.json.data.code, 'FORBIDDEN');
  });

  test("Apple's callback is forwarded to the app's address named in the state", async () => {
    const state = Buffer.from(JSON.stringify({ frontendRedirectURI: 'https://127.0.0.1/auth/callback/apple', state: 'n0nce' })).toString('base64');
    const response = await fetch(`${server.url}/api/auth/callback/apple`, {
      method: 'POST', redirect: 'manual', body: new URLSearchParams({ code: 'c1', state }),
    });
    assert.equal(response.status, 303);
    const target = new URL(response.headers.get('location'));
    assert.equal(`${target.origin}${target.pathname}`, 'https://127.0.0.1/auth/callback/apple');
    assert.equal(target.searchParams.get('code'), 'c1');
    assert.equal(target.searchParams.get('state'), state);
  });
});

describe('passkeys', () => {
  const origin = 'http://localhost:8787';

  function assertion(challenge, privateKey, { rpId = 'localhost', challengeText = challenge } = {}) {
    const clientDataJSON = Buffer.from(JSON.stringify({ type: 'webauthn.get', challenge: challengeText, origin }));
    const authenticatorData = Buffer.concat([createHash('sha256').update(rpId).digest(), Buffer.from([0x05, 0, 0, 0, 1])]);
    const signer = createSign('sha256');
    signer.update(Buffer.concat([authenticatorData, createHash('sha256').update(clientDataJSON).digest()]));
    return {
      clientDataJSON: clientDataJSON.toString('base64url'),
      authenticatorData: authenticatorData.toString('base64url'),
      signature: signer.sign(privateKey).toString('base64url'),
    };
  }

  test('an assertion signed by the registered key signs in; a forged one is FORBIDDEN', async () => {
    const { publicKey, privateKey } = generateKeyPairSync('ec', { namedCurve: 'P-256' });
    const credentialId = Buffer.from('credential-0001').toString('base64url');
    await server.control('registerPasskey', { email: server.demo.email, credentialId, publicKey: publicKey.export({ type: 'spki', format: 'pem' }) });
    const forger = generateKeyPairSync('ec', { namedCurve: 'P-256' }).privateKey;

    const attempt = async (key, options) => {
      const start = (await trpcMutation(server.url, 'auth.startPasskeyAuth', null, { origin })).body.result.data.json;
      assert.equal(start.rpId, 'localhost');
      const response = assertion(start.options.challenge, key, options);
      const credential = { authenticatorAttachment: 'platform', clientExtensionResults: {}, id: credentialId, rawId: credentialId, response, type: 'public-key' };
      return trpcMutation(server.url, 'auth.finishPasskeyAuth', null, { challengeKey: start.challengeKey, credential, origin });
    };

    const cases = [
      { name: 'other key', key: forger },
      { name: 'other relying party', key: privateKey, options: { rpId: 'example.com' } },
      { name: 'other challenge', key: privateKey, options: { challengeText: 'c2FtZQ' } },
    ];
    for (const c of cases) {
      const refused = await attempt(c.key, c.options);
      assert.equal(refused.status, 403, c.name);
      assert.equal(refused.body.error.json.data.code, 'FORBIDDEN', c.name);
      assert.equal(refused.headers.get('st-access-token'), null, c.name);
    }
    const accepted = await attempt(privateKey);
    assert.deepEqual(accepted.body.result.data.json, { success: true });
    const { accessToken } = sessionTokens(accepted);
    assert.equal((await me(accessToken)).body.result.data.json.email, server.demo.email);
  });
});
