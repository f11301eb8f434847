// The SuperTokens routes under /api/auth/, in header mode: tokens travel in the response
// headers "st-access-token", "st-refresh-token" and "front-token", never in cookies.

import { createHash, randomBytes } from 'node:crypto';
import { bearerToken, parseJSON, sendJSON } from './http.mjs';

const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const MIN_PASSWORD_LENGTH = 8;
const TURNSTILE_FAILED = 'The security check failed. Please try again.';
// The first verification mails right after sign-up go out without a check.
const VERIFICATION_MAIL_GRACE_MS = 60 * 1000;

// path → { method, rid, handler }
const ROUTES = {
  '/api/auth/signin': { method: 'POST', rid: 'emailpassword', handler: signIn },
  '/api/auth/signup': { method: 'POST', rid: 'emailpassword', handler: signUp },
  '/api/auth/user/password/reset/token': { method: 'POST', rid: 'emailpassword', handler: passwordResetToken },
  '/api/auth/user/email/verify/token': { method: 'POST', rid: 'emailverification', handler: emailVerifyToken },
  '/api/auth/user/email/verify': { method: 'GET', rid: 'emailverification', handler: emailVerifyState },
  '/api/auth/authorisationurl': { method: 'GET', rid: 'thirdparty', handler: authorisationURL },
  '/api/auth/signinup': { method: 'POST', rid: 'thirdparty', handler: signInUp },
  '/api/auth/signout': { method: 'POST', rid: 'session', handler: signOut },
  '/api/auth/session/refresh': { method: 'POST', rid: 'session', handler: refresh },
};

export function isSuperTokensPath(path) {
  return Object.hasOwn(ROUTES, path);
}

export async function handleSuperTokens(ctx) {
  const route = ROUTES[ctx.url.pathname];
  const rid = ctx.req.headers.rid;
  // A request naming another recipe matches no route, as on the real backend.
  if (ctx.req.method !== route.method || (rid !== undefined && rid !== route.rid)) {
    sendJSON(ctx.res, 404, { message: 'Not found' });
    return;
  }
  await route.handler(ctx);
}

function formFields(ctx) {
  const parsed = parseJSON(ctx.body);
  const fields = parsed.ok && Array.isArray(parsed.value?.formFields) ? parsed.value.formFields : null;
  if (!fields || !fields.every((f) => f && typeof f.id === 'string' && typeof f.value === 'string')) return null;
  return Object.fromEntries(fields.map((f) => [f.id, f.value]));
}

function badRequest(ctx, message) {
  sendJSON(ctx.res, 400, { message });
}

// When the check is on, each protected route needs a fresh token issued for its action.
function turnstilePassed(ctx, action) {
  if (!ctx.state.settings.turnstileActive) return true;
  return ctx.state.consumeTurnstileToken(ctx.req.headers['x-turnstile-token'], action);
}

function userJSON(account) {
  return { id: String(account.id), emails: [account.email], timeJoined: 0 };
}

function sendWithSession(ctx, value, session) {
  sendJSON(ctx.res, 200, value, ctx.state.sessionHeaders(session));
}

// The session of a session-protected route, or null after answering 401 as the real backend does.
function requireSession(ctx) {
  const auth = ctx.state.authenticate(bearerToken(ctx.req));
  if (auth.status === 'ok') return auth;
  sendJSON(ctx.res, 401, { message: auth.status === 'expired' ? 'try refresh token' : 'unauthorised' });
  return null;
}

async function signIn(ctx) {
  const fields = formFields(ctx);
  if (!fields || fields.email === undefined || fields.password === undefined) return badRequest(ctx, 'Are you sending too many / too few formFields?');
  if (!turnstilePassed(ctx, 'signin')) return sendJSON(ctx.res, 200, { status: 'GENERAL_ERROR', message: TURNSTILE_FAILED });
  if (!EMAIL_PATTERN.test(fields.email.trim())) {
    return sendJSON(ctx.res, 200, { status: 'FIELD_ERROR', formFields: [{ id: 'email', error: 'Email is not valid' }] });
  }
  const account = await ctx.state.checkPassword(fields.email, fields.password);
  if (!account) return sendJSON(ctx.res, 200, { status: 'WRONG_CREDENTIALS_ERROR' });
  const session = ctx.state.createSession(account.id);
  sendWithSession(ctx, { status: 'OK', user: userJSON(account) }, session);
}

function passwordProblem(password) {
  if (password.length < MIN_PASSWORD_LENGTH) return `Password must be at least ${MIN_PASSWORD_LENGTH} characters.`;
  if (!/\p{L}/u.test(password)) return 'Password must contain at least one letter.';
  return null;
}

async function signUp(ctx) {
  const fields = formFields(ctx);
  if (!fields || fields.email === undefined || fields.password === undefined) return badRequest(ctx, 'Are you sending too many / too few formFields?');
  if (!turnstilePassed(ctx, 'signup')) return sendJSON(ctx.res, 200, { status: 'GENERAL_ERROR', message: TURNSTILE_FAILED });
  const email = fields.email.trim();
  const errors = [];
  if (!EMAIL_PATTERN.test(email)) errors.push({ id: 'email', error: 'Email is not valid' });
  else if (ctx.state.findByEmail(email)) errors.push({ id: 'email', error: 'This email already exists. Please sign in instead.' });
  const problem = passwordProblem(fields.password);
  if (problem) errors.push({ id: 'password', error: problem });
  if (errors.length > 0) return sendJSON(ctx.res, 200, { status: 'FIELD_ERROR', formFields: errors });
  const intentId = fields.registrationConsentIntentId;
  const intent = typeof intentId === 'string' ? ctx.state.usableIntent(intentId) : null;
  if (!intent) return sendJSON(ctx.res, 200, { status: 'GENERAL_ERROR', message: 'Your agreement to the terms has expired. Please try again.' });
  const account = await ctx.state.createAccount({
    email, password: fields.password, emailVerified: false, registrationComplete: false, consentIntentId: intent.id,
  });
  intent.usedBy = account.id;
  const session = ctx.state.createSession(account.id);
  sendWithSession(ctx, { status: 'OK', user: userJSON(account) }, session);
}

async function passwordResetToken(ctx) {
  const fields = formFields(ctx);
  if (!fields || fields.email === undefined) return badRequest(ctx, 'Are you sending too many / too few formFields?');
  if (!turnstilePassed(ctx, 'password-reset')) return sendJSON(ctx.res, 200, { status: 'GENERAL_ERROR', message: TURNSTILE_FAILED });
  if (!EMAIL_PATTERN.test(fields.email.trim())) {
    return sendJSON(ctx.res, 200, { status: 'FIELD_ERROR', formFields: [{ id: 'email', error: 'Email is not valid' }] });
  }
  const account = ctx.state.findByEmail(fields.email);
  // Unknown addresses get the same answer, so the route tells nobody who has an account.
  if (account && account.passwordHash === null) return sendJSON(ctx.res, 200, { status: 'PASSWORD_RESET_NOT_ALLOWED', reason: 'This account signs in with an identity provider.' });
  // The reset itself happens on the web app, which is not part of this backend.
  if (account) ctx.state.sendMail('password-reset', account, null);
  sendJSON(ctx.res, 200, { status: 'OK' });
}

function emailVerifyToken(ctx) {
  const auth = requireSession(ctx);
  if (!auth) return;
  const inGrace = ctx.state.now() - auth.account.createdAt.getTime() <= VERIFICATION_MAIL_GRACE_MS;
  if (!inGrace && !turnstilePassed(ctx, 'email-verification')) return sendJSON(ctx.res, 200, { status: 'GENERAL_ERROR', message: TURNSTILE_FAILED });
  if (auth.account.emailVerified) return sendJSON(ctx.res, 200, { status: 'EMAIL_ALREADY_VERIFIED_ERROR' });
  const token = ctx.state.issueVerificationToken(auth.account);
  ctx.state.sendMail('email-verification', auth.account, `${ctx.origin}/auth/verify-email?token=${token}`);
  sendJSON(ctx.res, 200, { status: 'OK' });
}

function emailVerifyState(ctx) {
  const auth = requireSession(ctx);
  if (!auth) return;
  sendJSON(ctx.res, 200, { status: 'OK', isVerified: auth.account.emailVerified });
}

function authorisationURL(ctx) {
  const providerId = ctx.url.searchParams.get('thirdPartyId');
  const redirect = ctx.url.searchParams.get('redirectURIOnProviderDashboard');
  const provider = ctx.state.settings.providers.find((p) => p.id === providerId);
  if (!provider) return badRequest(ctx, `the provider ${providerId} could not be found in the configuration`);
  if (!redirect) return badRequest(ctx, 'Please provide the redirectURIOnProviderDashboard as a GET param');
  const query = new URLSearchParams({ client_id: 'optarium-test', redirect_uri: redirect, response_type: 'code', scope: 'openid email' });
  const answer = { status: 'OK' };
  // Apple's flow runs without PKCE here, so both answer shapes occur.
  if (providerId !== 'apple') {
    const verifier = randomBytes(32).toString('base64url');
    query.set('code_challenge', createHash('sha256').update(verifier).digest('base64url'));
    query.set('code_challenge_method', 'S256');
    answer.pkceCodeVerifier = verifier;
  }
  // Over https the provider is the test identity provider on this backend's own origin.
  if (ctx.origin?.startsWith('https:')) {
    query.set('provider', providerId);
    answer.urlWithQueryParams = `${ctx.origin}/__idp/authorize?${query}`;
  } else {
    answer.urlWithQueryParams = `https://idp-${providerId}.example/authorize?${query}`;
  }
  sendJSON(ctx.res, 200, answer);
}

async function signInUp(ctx) {
  const parsed = parseJSON(ctx.body);
  const body = parsed.ok ? parsed.value : null;
  const info = body?.redirectURIInfo;
  if (typeof body?.thirdPartyId !== 'string' || typeof info?.redirectURIOnProviderDashboard !== 'string' || typeof info?.redirectURIQueryParams !== 'object') {
    return badRequest(ctx, 'Please provide thirdPartyId and redirectURIInfo in the request body');
  }
  const code = info.redirectURIQueryParams?.code;
  const grant = typeof code === 'string' ? ctx.state.consumeProviderCode(code, body.thirdPartyId) : null;
  if (!grant) return sendJSON(ctx.res, 200, { status: 'GENERAL_ERROR', message: 'The identity provider did not confirm the sign-in. Please try again.' });
  if (!grant.email) return sendJSON(ctx.res, 200, { status: 'NO_EMAIL_GIVEN_BY_PROVIDER' });
  const subject = `${grant.providerId}:${grant.subject}`;
  let account = [...ctx.state.accounts.values()].find((a) => a.providerSubjects.includes(subject)) ?? ctx.state.findByEmail(grant.email);
  const created = !account;
  if (!account) {
    // Accounts that arrive through a provider have not agreed to the legal terms yet.
    account = await ctx.state.createAccount({ email: grant.email, name: grant.name, providerConsentRequired: true });
  }
  if (!account.providerSubjects.includes(subject)) account.providerSubjects.push(subject);
  const session = ctx.state.createSession(account.id);
  sendWithSession(ctx, { status: 'OK', createdNewRecipeUser: created, user: userJSON(account) }, session);
}

function signOut(ctx) {
  const auth = requireSession(ctx);
  if (!auth) return;
  ctx.state.revokeSession(auth.session.handle);
  sendJSON(ctx.res, 200, { status: 'OK' }, { 'front-token': 'remove' });
}

function refresh(ctx) {
  const session = ctx.state.refresh(bearerToken(ctx.req));
  if (!session) {
    sendJSON(ctx.res, 401, { message: 'unauthorised' }, { 'front-token': 'remove' });
    return;
  }
  sendWithSession(ctx, { status: 'OK' }, session);
}
