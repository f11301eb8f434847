// The HTTP server: request log, fault switches, and dispatch to the route handlers.

import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { createServer as createTLSServer } from 'node:https';
import { setTimeout as sleep } from 'node:timers/promises';
import { ARTIFACT_PREFIX, CatalogShelf, MANIFEST_PATH, ifNoneMatchHits } from './catalog.mjs';
import { CONTROL_PATH, runControl } from './control.mjs';
import { bearerToken, isLoopback, parseJSON, readBody, sendJSON, sendText } from './http.mjs';
import { IDP_AUTHORIZE_PATH, IDP_CONTINUE_PATH, identityProviderContinue, identityProviderPage } from './idp.mjs';
import { APPLE_CALLBACK_PATH, TURNSTILE_FRAME_PATH, TURNSTILE_PATH, appleCallback, legalPage, turnstileFrameProbe, turnstilePage, verifyEmailPage } from './pages.mjs';
import { BackendState } from './state.mjs';
import { handleSuperTokens, isSuperTokensPath } from './supertokens.mjs';
import { TRPC_PREFIX, handleTRPC } from './trpc.mjs';
import { UpdateShelf, isUpdatePath, updateRoute } from './updates.mjs';

const REQUEST_LOG_LIMIT = 500;
const NO_STORE = { 'Cache-Control': 'no-store' };

// Recorded bodies never hold a password in clear; the digest still lets tests compare
// the exact bytes that were sent.
function recordedBody(body) {
  if (body.length === 0) return '';
  const parsed = parseJSON(body);
  if (parsed.ok && Array.isArray(parsed.value?.formFields)) {
    for (const field of parsed.value.formFields) if (field?.id === 'password') field.value = '<redacted>';
    return JSON.stringify(parsed.value);
  }
  return body.toString('utf8');
}

function catalogAccount(ctx) {
  const auth = ctx.state.authenticate(bearerToken(ctx.req));
  if (auth.status !== 'ok') {
    sendJSON(ctx.res, 401, { code: 'UNAUTHORIZED', message: 'Sign in to download the catalog.' });
    return null;
  }
  const { account } = auth;
  if (account.blocked) sendJSON(ctx.res, 403, { code: 'ACCOUNT_BLOCKED', message: account.blocked });
  else if (account.providerConsentRequired) {
    sendJSON(ctx.res, 403, { code: 'INITIAL_PROVIDER_LEGAL_CONSENT_REQUIRED', message: 'Please accept the terms to continue.' });
  } else if (!account.registrationComplete) sendJSON(ctx.res, 403, { code: 'UNAUTHORIZED', message: 'Finish setting up your account first.' });
  else return account;
  return null;
}

function manifestRoute(ctx) {
  if (!catalogAccount(ctx)) return;
  sendJSON(ctx.res, 200, ctx.shelf.current.manifest, NO_STORE);
}

function artifactRoute(ctx) {
  if (!catalogAccount(ctx)) return;
  const entry = ctx.shelf.artifactAt(ctx.url.pathname);
  if (!entry) {
    sendJSON(ctx.res, 404, { code: 'INVALID_REQUEST', message: 'Unknown catalog artifact.' });
    return;
  }
  if (ifNoneMatchHits(ctx.req.headers['if-none-match'], entry.sha256)) {
    ctx.res.writeHead(304, { ...entry.headers, ...NO_STORE });
    ctx.res.end();
    return;
  }
  ctx.res.writeHead(200, { 'Content-Type': 'application/gzip', 'Content-Length': entry.gzip.length, ...entry.headers, ...NO_STORE });
  ctx.res.end(entry.gzip);
}

function route(ctx) {
  const path = ctx.url.pathname;
  const get = ctx.req.method === 'GET';
  if (path.startsWith(TRPC_PREFIX)) return handleTRPC(ctx);
  if (isSuperTokensPath(path)) return handleSuperTokens(ctx);
  if (path === MANIFEST_PATH && get) return manifestRoute(ctx);
  if (path.startsWith(ARTIFACT_PREFIX) && get) return artifactRoute(ctx);
  if (path === TURNSTILE_PATH && get) return turnstilePage(ctx);
  if (path.startsWith('/legal/') && get) return legalPage(ctx);
  if (path === '/auth/verify-email' && get) return verifyEmailPage(ctx);
  if (path === APPLE_CALLBACK_PATH) return appleCallback(ctx);
  if (path === TURNSTILE_FRAME_PATH && get) return turnstileFrameProbe(ctx);
  if (path === IDP_AUTHORIZE_PATH && get) return identityProviderPage(ctx);
  if (path === IDP_CONTINUE_PATH && get) return identityProviderContinue(ctx);
  return sendJSON(ctx.res, 404, { message: 'Not found' });
}

export class Backend {
  // catalogBytes: the artifact published at start. demo: {email, password} to seed, or null.
  // tls: {cert, key} (PEM) to serve https, or null for plain http.
  constructor({ catalogBytes, accessTokenLifetimeSeconds = 3600, demo = null, tls = null }) {
    this.state = new BackendState({ accessTokenLifetimeSeconds });
    this.shelf = new CatalogShelf(catalogBytes);
    this.updates = new UpdateShelf();
    this.demo = demo;
    this.faults = [];
    this.nextFaultId = 1;
    // Requests held by a fault, until the control route releases them.
    this.held = [];
    this.requests = [];
    this.nextRequestSeq = 1;
    this.origin = null;
    this.scheme = tls ? 'https' : 'http';
    const handler = (req, res) => {
      this.handle(req, res).catch((error) => {
        process.stderr.write(`testbackend: ${req.method} ${req.url?.split('?')[0]} failed: ${error.stack ?? error}\n`);
        if (!res.headersSent) sendJSON(res, 500, { message: 'Internal error' });
        else res.destroy();
      });
    };
    this.server = tls ? createTLSServer({ cert: tls.cert, key: tls.key }, handler) : createServer(handler);
  }

  async seed() {
    if (this.demo) await this.state.createAccount({ email: this.demo.email, password: this.demo.password, displayName: 'Demo User' });
  }

  async reset() {
    this.state.clear();
    this.shelf.reset();
    this.updates.reset();
    this.faults.length = 0;
    this.releaseHeld();
    this.requests.length = 0;
    await this.seed();
  }

  async listen(port = 0) {
    await this.seed();
    await new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(port, '127.0.0.1', resolve);
    });
    this.port = this.server.address().port;
    this.origin = `${this.scheme}://127.0.0.1:${this.port}`;
    return this.port;
  }

  close() {
    this.server.closeAllConnections?.();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }

  takeFault(method, path) {
    const fault = this.faults.find((f) => (f.path === '*' || f.path === path) && (f.method === null || f.method === method));
    if (!fault) return null;
    fault.remaining -= 1;
    if (fault.remaining <= 0) this.faults.splice(this.faults.indexOf(fault), 1);
    return fault;
  }

  // Lets the requests held by the fault `faultId` (every held one when absent) go on; their count.
  releaseHeld(faultId = null) {
    const released = this.held.filter((h) => faultId === null || h.faultId === faultId);
    this.held = this.held.filter((h) => !released.includes(h));
    for (const h of released) h.resume();
    return released.length;
  }

  // Returns true when the fault answered (or dropped) the request itself.
  async applyFault(fault, req, res) {
    if (fault.hold) await new Promise((resume) => { this.held.push({ faultId: fault.id, resume }); });
    if (fault.delayMs > 0) await sleep(fault.delayMs);
    if (fault.drop) {
      req.socket.destroy();
      return true;
    }
    if (fault.malformed) {
      sendText(res, 200, '{"result":{"data":{"json":', 'application/json', fault.headers);
      return true;
    }
    if (fault.status !== null) {
      const body = fault.body ?? Buffer.from(fault.status >= 500 ? '<html><body>Internal Server Error</body></html>' : '');
      const contentType = fault.contentType ?? (fault.body ? 'application/json' : 'text/html');
      res.writeHead(fault.status, { 'Content-Type': contentType, 'Content-Length': body.length, ...fault.headers });
      res.end(body);
      return true;
    }
    return false;
  }

  async handle(req, res) {
    const url = new URL(req.url, `${this.scheme}://127.0.0.1`);
    const body = await readBody(req);
    if (url.pathname === CONTROL_PATH) {
      await this.control(req, res, body);
      return;
    }
    if (this.requests.length >= REQUEST_LOG_LIMIT) this.requests.shift();
    this.requests.push({
      seq: this.nextRequestSeq++,
      method: req.method,
      path: url.pathname,
      query: url.search,
      headers: req.headers,
      body: recordedBody(body),
      bodySha256: createHash('sha256').update(body).digest('hex'),
    });
    const fault = this.takeFault(req.method, url.pathname);
    if (fault && (await this.applyFault(fault, req, res))) return;
    const ctx = { req, res, url, body, state: this.state, shelf: this.shelf, origin: this.origin };
    if (isUpdatePath(url.pathname) && req.method === 'GET') return updateRoute(ctx, this.updates);
    await route(ctx);
  }

  async control(req, res, body) {
    if (!isLoopback(req.socket.remoteAddress)) {
      sendJSON(res, 403, { error: 'the control route answers loopback only' });
      return;
    }
    if (req.method !== 'POST') {
      sendJSON(res, 405, { error: 'POST a JSON object with an "op"' });
      return;
    }
    const parsed = parseJSON(body);
    try {
      if (!parsed.ok) throw new Error('the body is not JSON');
      sendJSON(res, 200, await runControl(this, parsed.value));
    } catch (error) {
      sendJSON(res, 400, { error: error.message });
    }
  }
}
