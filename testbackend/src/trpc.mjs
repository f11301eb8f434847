// The tRPC procedures, served by the tRPC server library with the superjson transformer
// so that result and error envelopes are exactly those of the real backend.

import { createHash, createPublicKey, verify } from 'node:crypto';
import { initTRPC, TRPCError } from '@trpc/server';
import { nodeHTTPRequestHandler } from '@trpc/server/adapters/node-http';
import superjson from 'superjson';
import { bearerToken } from './http.mjs';
import { LEGAL } from './state.mjs';

export const TRPC_PREFIX = '/api/trpc/';

// The tRPC node adapter reads Set-Cookie through Headers.getSetCookie, which Debian's
// Node.js 18 lacks. This server never sets cookies, so the single-header reading suffices.
if (typeof Headers.prototype.getSetCookie !== 'function') {
  Headers.prototype.getSetCookie = function getSetCookie() {
    const value = this.get('set-cookie');
    return value === null ? [] : [value];
  };
}

const t = initTRPC.context().create({ transformer: superjson, isDev: false });

const sessionProcedure = t.procedure.use(({ ctx, next }) => {
  const auth = ctx.state.authenticate(bearerToken(ctx.req));
  if (auth.status !== 'ok') {
    const message = auth.status === 'expired' ? 'Your session has expired.' : 'You must be signed in.';
    throw new TRPCError({ code: 'UNAUTHORIZED', message });
  }
  return next({ ctx: { ...ctx, session: auth.session, account: auth.account } });
});

// Input parsers: a function that returns the value or throws, which tRPC reports as BAD_REQUEST.
function objectInput(shape) {
  return (raw) => {
    if (!raw || typeof raw !== 'object' || Array.isArray(raw)) throw new Error('Expected an object as input');
    for (const [key, type] of Object.entries(shape)) {
      const value = raw[key];
      const ok = type === 'null' ? value === null : type === 'integer' ? Number.isInteger(value) : typeof value === type;
      if (!ok) throw new Error(`Invalid input: "${key}" must be ${type}`);
    }
    return raw;
  };
}

const success = { success: true };

function meJSON(account) {
  if (!account.registrationComplete) return null;
  return {
    id: account.id,
    email: account.email,
    name: account.name,
    displayName: account.displayName,
    emailVerified: account.emailVerified,
    initialProviderLegalConsentRequired: account.providerConsentRequired,
  };
}

const decodeBase64url = (text) => Buffer.from(String(text ?? ''), 'base64url');

function passkeyKey(publicKey) {
  return publicKey.includes('BEGIN')
    ? createPublicKey(publicKey)
    : createPublicKey({ key: decodeBase64url(publicKey), format: 'der', type: 'spki' });
}

// Checks the assertion against the challenge; the signature only when a public key was
// registered for the credential (tests may register bare credential ids).
function assertionProblem(credential, challenge, passkey, rpId) {
  const response = credential?.response ?? {};
  let clientData;
  try {
    clientData = JSON.parse(decodeBase64url(response.clientDataJSON).toString('utf8'));
  } catch {
    return 'The passkey answer could not be read.';
  }
  if (clientData.type !== 'webauthn.get' || clientData.challenge !== challenge.challenge || clientData.origin !== challenge.origin) {
    return 'The passkey answer does not match this sign-in.';
  }
  if (!passkey.publicKey) return null;
  const authenticatorData = decodeBase64url(response.authenticatorData);
  const rpIdHash = createHash('sha256').update(rpId).digest();
  if (authenticatorData.length < 37 || !authenticatorData.subarray(0, 32).equals(rpIdHash) || (authenticatorData[32] & 0x01) === 0) {
    return 'The passkey answer does not match this sign-in.';
  }
  const clientDataHash = createHash('sha256').update(decodeBase64url(response.clientDataJSON)).digest();
  const signed = Buffer.concat([authenticatorData, clientDataHash]);
  try {
    if (verify('sha256', signed, passkeyKey(passkey.publicKey), decodeBase64url(response.signature))) return null;
  } catch {
    // An unreadable key or signature fails the check like a wrong signature.
  }
  return 'The passkey signature is not valid.';
}

export const appRouter = t.router({
  auth: t.router({
    socialProviders: t.procedure.query(({ ctx }) => ctx.state.settings.providers),
    passkeysEnabled: t.procedure.query(({ ctx }) => ({ enabled: ctx.state.settings.passkeysEnabled })),
    turnstileActive: t.procedure.query(({ ctx }) => ({ active: ctx.state.settings.turnstileActive })),
    registrationLegal: t.procedure.query(() => LEGAL),
    me: sessionProcedure.query(({ ctx }) => meJSON(ctx.account)),

    prepareRegistrationConsent: t.procedure
      .input(objectInput({ method: 'string', termsVersionId: 'integer', privacyVersionId: 'integer' }))
      .mutation(({ ctx, input }) => {
        if (input.method !== 'email_password') throw new TRPCError({ code: 'BAD_REQUEST', message: 'Unsupported registration method.' });
        if (input.termsVersionId !== LEGAL.terms.versionId || input.privacyVersionId !== LEGAL.privacy.versionId) {
          throw new TRPCError({ code: 'BAD_REQUEST', message: 'The legal documents have changed. Please review them again.' });
        }
        const intent = ctx.state.prepareIntent(input.termsVersionId, input.privacyVersionId);
        return { intentId: intent.id, expiresAt: intent.expiresAt };
      }),

    completeEmailPasswordRegistration: sessionProcedure
      .input(objectInput({ consentIntentId: 'string' }))
      .mutation(({ ctx, input }) => {
        const intent = ctx.state.usableIntent(input.consentIntentId, ctx.account.id);
        if (!intent) throw new TRPCError({ code: 'BAD_REQUEST', message: 'Your agreement to the terms has expired. Please try again.' });
        intent.usedBy = ctx.account.id;
        ctx.account.registrationComplete = true;
        ctx.account.consentIntentId = intent.id;
        return success;
      }),

    emailPasswordRegistrationState: sessionProcedure.mutation(({ ctx }) => ({
      status: ctx.account.registrationComplete ? 'ready' : 'completion_required',
      email: ctx.account.email,
    })),

    startPasskeyAuth: t.procedure
      .input(objectInput({ origin: 'string' }))
      .mutation(({ ctx, input }) => {
        if (!ctx.state.settings.passkeysEnabled) throw new TRPCError({ code: 'FORBIDDEN', message: 'Passkey sign-in is not available.' });
        let rpId;
        try {
          rpId = new URL(input.origin).hostname;
        } catch {
          throw new TRPCError({ code: 'BAD_REQUEST', message: 'Invalid origin.' });
        }
        const challenge = ctx.state.issuePasskeyChallenge(input.origin);
        return {
          options: { challenge: challenge.challenge, rpId, timeout: 60000, userVerification: 'preferred', allowCredentials: [] },
          challengeKey: challenge.key,
          rpId,
        };
      }),

    finishPasskeyAuth: t.procedure
      .input(objectInput({ challengeKey: 'string', credential: 'object', origin: 'string' }))
      .mutation(({ ctx, input }) => {
        const challenge = ctx.state.consumePasskeyChallenge(input.challengeKey);
        if (!challenge || challenge.origin !== input.origin) {
          throw new TRPCError({ code: 'FORBIDDEN', message: 'The passkey request has expired. Please try again.' });
        }
        const found = ctx.state.findPasskey(String(input.credential.id ?? ''));
        if (!found) throw new TRPCError({ code: 'FORBIDDEN', message: 'This passkey is not registered with an account.' });
        const problem = assertionProblem(input.credential, challenge, found.passkey, new URL(challenge.origin).hostname);
        if (problem) throw new TRPCError({ code: 'FORBIDDEN', message: problem });
        const session = ctx.state.createSession(found.account.id);
        for (const [name, value] of Object.entries(ctx.state.sessionHeaders(session))) ctx.res.setHeader(name, value);
        return success;
      }),

    acceptInitialProviderLegal: sessionProcedure.mutation(({ ctx }) => {
      ctx.account.providerConsentRequired = false;
      return success;
    }),

    deleteUnconsentedProviderAccount: sessionProcedure
      .input(objectInput({ confirmation: 'string' }))
      .mutation(({ ctx, input }) => {
        if (input.confirmation !== 'DELETE') throw new TRPCError({ code: 'BAD_REQUEST', message: 'Type DELETE to confirm.' });
        if (!ctx.account.providerConsentRequired) {
          throw new TRPCError({ code: 'FORBIDDEN', message: 'Only accounts that have not accepted the terms can be deleted here.' });
        }
        ctx.state.deleteAccount(ctx.account.id);
        return success;
      }),
  }),

  accountDeletion: t.router({
    requestDeletion: sessionProcedure.mutation(({ ctx }) => {
      const already = ctx.state.scheduleDeletion(ctx.account);
      // Sessions end with the request; the account can still sign in until the date.
      ctx.state.revokeAllSessions(ctx.account.id);
      return already
        ? { success: false, scheduledFor: ctx.account.deletionScheduledFor, error: 'Account deletion has already been requested.' }
        : { success: true, scheduledFor: ctx.account.deletionScheduledFor };
    }),
  }),
});

export function handleTRPC({ req, res, url, body, state }) {
  // The body was read once for the request log; tRPC takes it from req.body.
  if (req.method !== 'GET' && req.method !== 'HEAD') req.body = body.toString('utf8');
  return nodeHTTPRequestHandler({
    router: appRouter,
    req,
    res,
    path: decodeURIComponent(url.pathname.slice(TRPC_PREFIX.length)),
    createContext: () => ({ req, res, state }),
  });
}
