// In-memory state of the backend: accounts, sessions and their tokens, consent intents,
// human-verification tokens, identity-provider codes, passkey challenges and the outbox.

import { randomBytes, scrypt, timingSafeEqual } from 'node:crypto';
import { promisify } from 'node:util';

const scryptAsync = promisify(scrypt);

export const LEGAL = {
  terms: { documentId: 1, versionId: 7, slug: 'terms', title: 'Terms of Service', version: '2024-11' },
  privacy: { documentId: 2, versionId: 9, slug: 'privacy', title: 'Privacy Policy', version: '2024-11' },
};

export const DEFAULT_PROVIDERS = [
  { id: 'google', name: 'Google', icon: 'google' },
  { id: 'apple', name: 'Apple', icon: 'apple' },
];

const CONSENT_INTENT_SECONDS = 30 * 60;
const TURNSTILE_SECONDS = 300;
const PASSKEY_CHALLENGE_SECONDS = 120;
const DELETION_DAYS = 30;

export const randomToken = (bytes = 32) => randomBytes(bytes).toString('base64url');

export async function hashPassword(password) {
  const salt = randomBytes(16);
  const hash = await scryptAsync(password, salt, 32);
  return `${salt.toString('base64')}:${hash.toString('base64')}`;
}

async function passwordMatches(stored, password) {
  if (!stored) return false;
  const [salt, hash] = stored.split(':').map((part) => Buffer.from(part, 'base64'));
  const candidate = await scryptAsync(password, salt, hash.length);
  return timingSafeEqual(candidate, hash);
}

export const normalizeEmail = (email) => String(email).trim().toLowerCase();

export function defaultSettings(accessTokenLifetimeSeconds) {
  return {
    accessTokenLifetimeSeconds,
    turnstileActive: false,
    passkeysEnabled: true,
    providers: structuredClone(DEFAULT_PROVIDERS),
    // The address the test identity provider's page offers to sign in with.
    identityProviderEmail: 'provider-user@optarium.test',
    // An address the human-verification page embeds in a frame (tests of foreign frames).
    turnstileFrame: null,
  };
}

export class BackendState {
  constructor({ accessTokenLifetimeSeconds = 3600, now = () => Date.now() } = {}) {
    this.now = now;
    this.initialAccessTokenLifetime = accessTokenLifetimeSeconds;
    this.clear();
  }

  clear() {
    this.settings = defaultSettings(this.initialAccessTokenLifetime);
    this.nextAccountId = 1001;
    this.accounts = new Map();
    this.sessions = new Map();
    this.byAccessToken = new Map();
    this.byRefreshToken = new Map();
    this.retiredRefreshTokens = new Map();
    this.intents = new Map();
    this.turnstileTokens = new Map();
    this.providerCodes = new Map();
    this.passkeyChallenges = new Map();
    this.verificationTokens = new Map();
    this.outbox = [];
  }

  // Accounts

  async createAccount({
    email, password = null, name = null, displayName = null, emailVerified = true, registrationComplete = true,
    providerConsentRequired = false, blocked = null, deletionScheduledFor = null, consentIntentId = null, createdAt = null,
  }) {
    if (typeof email !== 'string' || !email.includes('@')) throw new Error('an account needs an e-mail address');
    if (this.findByEmail(email)) throw new Error(`an account for ${email} exists already`);
    const account = {
      id: this.nextAccountId,
      email: email.trim(),
      passwordHash: password === null ? null : await hashPassword(password),
      name,
      displayName,
      emailVerified,
      registrationComplete,
      providerConsentRequired,
      blocked: blocked === true ? 'Your account has been blocked. Please contact support.' : blocked || null,
      deletionScheduledFor: deletionScheduledFor ? new Date(deletionScheduledFor) : null,
      consentIntentId,
      createdAt: createdAt ? new Date(createdAt) : new Date(this.now()),
      providerSubjects: [],
      passkeys: [],
    };
    this.nextAccountId += 1;
    this.accounts.set(account.id, account);
    return account;
  }

  findByEmail(email) {
    const wanted = normalizeEmail(email);
    for (const account of this.accounts.values()) if (normalizeEmail(account.email) === wanted) return account;
    return null;
  }

  async checkPassword(email, password) {
    const account = this.findByEmail(email);
    return account && (await passwordMatches(account.passwordHash, password)) ? account : null;
  }

  deleteAccount(id) {
    this.revokeAllSessions(id);
    this.accounts.delete(id);
  }

  scheduleDeletion(account) {
    const already = account.deletionScheduledFor !== null;
    if (!already) account.deletionScheduledFor = new Date(this.now() + DELETION_DAYS * 86400 * 1000);
    return already;
  }

  publicAccount(account) {
    const { passwordHash, passkeys, ...rest } = account;
    const activeSessions = [...this.sessions.values()].filter((s) => s.userId === account.id).length;
    return {
      ...rest,
      hasPassword: passwordHash !== null,
      passkeys: passkeys.map((p) => p.credentialId),
      deletionScheduledFor: account.deletionScheduledFor?.toISOString() ?? null,
      createdAt: account.createdAt.toISOString(),
      activeSessions,
    };
  }

  // Sessions: opaque access and refresh tokens; refresh rotates both and retires the old
  // refresh token, whose reuse ends the whole session (theft detection).

  createSession(userId) {
    const session = { handle: randomToken(16), userId, accessToken: null, refreshToken: null, accessExpiresAt: 0 };
    this.sessions.set(session.handle, session);
    this.issueTokens(session);
    return session;
  }

  issueTokens(session) {
    if (session.accessToken) this.byAccessToken.delete(session.accessToken);
    if (session.refreshToken) {
      this.byRefreshToken.delete(session.refreshToken);
      this.retiredRefreshTokens.set(session.refreshToken, session.handle);
    }
    session.accessToken = `at-${randomToken()}`;
    session.refreshToken = `rt-${randomToken()}`;
    session.accessExpiresAt = this.now() + this.settings.accessTokenLifetimeSeconds * 1000;
    this.byAccessToken.set(session.accessToken, session.handle);
    this.byRefreshToken.set(session.refreshToken, session.handle);
  }

  frontToken(session) {
    const payload = { uid: String(session.userId), ate: session.accessExpiresAt, up: {} };
    return Buffer.from(JSON.stringify(payload)).toString('base64url');
  }

  sessionHeaders(session) {
    return {
      'st-access-token': session.accessToken,
      'st-refresh-token': session.refreshToken,
      'front-token': this.frontToken(session),
      'Access-Control-Expose-Headers': 'front-token, st-access-token, st-refresh-token',
    };
  }

  // { status: 'ok', session, account } or { status: 'missing' | 'unknown' | 'expired' }
  authenticate(accessToken) {
    if (!accessToken) return { status: 'missing' };
    const session = this.sessions.get(this.byAccessToken.get(accessToken));
    const account = session && this.accounts.get(session.userId);
    if (!session || !account) return { status: 'unknown' };
    if (session.accessExpiresAt <= this.now()) return { status: 'expired' };
    return { status: 'ok', session, account };
  }

  // The rotated session, or null when the token is unknown or was used before.
  refresh(refreshToken) {
    const session = this.sessions.get(this.byRefreshToken.get(refreshToken));
    if (session) {
      this.issueTokens(session);
      return session;
    }
    const stolen = this.retiredRefreshTokens.get(refreshToken);
    if (stolen) this.revokeSession(stolen);
    return null;
  }

  revokeSession(handle) {
    const session = this.sessions.get(handle);
    if (!session) return;
    this.byAccessToken.delete(session.accessToken);
    this.byRefreshToken.delete(session.refreshToken);
    this.sessions.delete(handle);
  }

  revokeAllSessions(userId) {
    for (const session of [...this.sessions.values()]) if (session.userId === userId) this.revokeSession(session.handle);
  }

  expireAccessTokens() {
    const past = this.now() - 1;
    for (const session of this.sessions.values()) session.accessExpiresAt = past;
    return this.sessions.size;
  }

  // Registration consent intents

  prepareIntent(termsVersionId, privacyVersionId) {
    const intent = {
      id: `ci_${randomToken(12)}`, termsVersionId, privacyVersionId,
      expiresAt: new Date(this.now() + CONSENT_INTENT_SECONDS * 1000), usedBy: null,
    };
    this.intents.set(intent.id, intent);
    return intent;
  }

  // An intent is usable when it is live and not already taken by another account.
  usableIntent(id, accountId = null) {
    const intent = this.intents.get(id);
    if (!intent || intent.expiresAt.getTime() <= this.now()) return null;
    return intent.usedBy === null || intent.usedBy === accountId ? intent : null;
  }

  // Human verification

  issueTurnstileToken(action) {
    const token = `ts-${randomToken(24)}`;
    this.turnstileTokens.set(token, { action, expiresAt: this.now() + TURNSTILE_SECONDS * 1000 });
    return token;
  }

  // Tokens are single-use and bound to the action of the page that issued them.
  consumeTurnstileToken(token, action) {
    const entry = token ? this.turnstileTokens.get(token) : null;
    if (!entry) return false;
    this.turnstileTokens.delete(token);
    return entry.action === action && entry.expiresAt > this.now();
  }

  // Identity providers

  issueProviderCode({ providerId, email = null, name = null, subject = null }) {
    const code = `pc-${randomToken(18)}`;
    this.providerCodes.set(code, { providerId, email, name, subject: subject ?? (email ? `sub-${normalizeEmail(email)}` : `sub-${randomToken(8)}`) });
    return code;
  }

  consumeProviderCode(code, providerId) {
    const entry = this.providerCodes.get(code);
    if (!entry) return null;
    this.providerCodes.delete(code);
    return entry.providerId === providerId ? entry : null;
  }

  // Passkeys

  issuePasskeyChallenge(origin) {
    const challenge = { key: `pk-${randomToken(12)}`, challenge: randomToken(32), origin, expiresAt: this.now() + PASSKEY_CHALLENGE_SECONDS * 1000 };
    this.passkeyChallenges.set(challenge.key, challenge);
    return challenge;
  }

  consumePasskeyChallenge(key) {
    const challenge = this.passkeyChallenges.get(key);
    this.passkeyChallenges.delete(key);
    return challenge && challenge.expiresAt > this.now() ? challenge : null;
  }

  findPasskey(credentialId) {
    for (const account of this.accounts.values()) {
      const passkey = account.passkeys.find((p) => p.credentialId === credentialId);
      if (passkey) return { account, passkey };
    }
    return null;
  }

  // Mail that the real backend would send; tests and people running the app read it here.

  sendMail(kind, account, link) {
    const message = { kind, to: account.email, accountId: account.id, link, sentAt: new Date(this.now()).toISOString() };
    this.outbox.push(message);
    return message;
  }

  issueVerificationToken(account) {
    const token = `ev-${randomToken(18)}`;
    this.verificationTokens.set(token, account.id);
    return token;
  }

  consumeVerificationToken(token) {
    const id = this.verificationTokens.get(token);
    this.verificationTokens.delete(token);
    return id === undefined ? null : this.accounts.get(id) ?? null;
  }
}
