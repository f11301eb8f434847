// The test-only control route: POST a JSON object {"op": ..., ...} from loopback.
// Every operation answers 200 with a JSON object, or 400 with {"error": text}.

export const CONTROL_PATH = '/__test/control';

const ACCOUNT_FIELDS = ['name', 'displayName', 'emailVerified', 'registrationComplete', 'providerConsentRequired', 'blocked', 'deletionScheduledFor'];
const SETTINGS_FIELDS = { accessTokenLifetimeSeconds: 'number', turnstileActive: 'boolean', passkeysEnabled: 'boolean', providers: 'object', identityProviderEmail: 'string' };

function requireAccount(backend, email) {
  const account = typeof email === 'string' ? backend.state.findByEmail(email) : null;
  if (!account) throw new Error(`no account for ${email}`);
  return account;
}

function applyAccountFields(account, body) {
  for (const key of ACCOUNT_FIELDS) {
    if (!Object.hasOwn(body, key)) continue;
    const value = body[key];
    if (key === 'blocked') account.blocked = value === true ? 'Your account has been blocked. Please contact support.' : value || null;
    else if (key === 'deletionScheduledFor') account.deletionScheduledFor = value ? new Date(value) : null;
    else account[key] = value;
  }
}

const OPERATIONS = {
  // Back to the state at start: the demo account only, the first catalog, no faults.
  async reset(backend) {
    await backend.reset();
    return {};
  },

  configure(backend, body) {
    for (const [key, type] of Object.entries(SETTINGS_FIELDS)) {
      if (!Object.hasOwn(body, key)) continue;
      if (typeof body[key] !== type || (key === 'providers' && !Array.isArray(body[key]))) throw new Error(`${key} must be ${key === 'providers' ? 'a list' : `a ${type}`}`);
      backend.state.settings[key] = body[key];
    }
    if (Object.hasOwn(body, 'turnstileFrame')) {
      if (body.turnstileFrame !== null && typeof body.turnstileFrame !== 'string') throw new Error('turnstileFrame must be an address or null');
      backend.state.settings.turnstileFrame = body.turnstileFrame;
    }
    return { settings: backend.state.settings };
  },

  async createAccount(backend, body) {
    const account = await backend.state.createAccount({ ...body, password: body.password ?? null });
    return { account: backend.state.publicAccount(account) };
  },

  updateAccount(backend, body) {
    const account = requireAccount(backend, body.email);
    applyAccountFields(account, body);
    if (body.revokeSessions === true) backend.state.revokeAllSessions(account.id);
    return { account: backend.state.publicAccount(account) };
  },

  account(backend, body) {
    return { account: backend.state.publicAccount(requireAccount(backend, body.email)) };
  },

  // Faults match requests by exact path ("*" for every path) and optionally by method.
  fault(backend, body) {
    if (typeof body.path !== 'string') throw new Error('a fault needs a "path"');
    const fault = {
      id: backend.nextFaultId++,
      path: body.path,
      method: typeof body.method === 'string' ? body.method.toUpperCase() : null,
      hold: body.hold === true,
      delayMs: Number(body.delayMs) || 0,
      drop: body.drop === true,
      malformed: body.malformed === true,
      status: Number.isInteger(body.status) ? body.status : null,
      body: body.bodyBase64 !== undefined ? Buffer.from(body.bodyBase64, 'base64') : body.body !== undefined ? Buffer.from(String(body.body)) : null,
      contentType: typeof body.contentType === 'string' ? body.contentType : null,
      headers: body.headers && typeof body.headers === 'object' ? body.headers : {},
      remaining: Number.isInteger(body.times) && body.times > 0 ? body.times : Infinity,
    };
    backend.faults.push(fault);
    return { faultId: fault.id };
  },

  clearFaults(backend) {
    backend.faults.length = 0;
    backend.releaseHeld();
    return {};
  },

  // Held requests go on as their fault says: {faultId} for one fault's, none for all.
  release(backend, body) {
    const faultId = body.faultId === undefined ? null : body.faultId;
    if (faultId !== null && !Number.isInteger(faultId)) throw new Error('faultId must be an integer');
    return { released: backend.releaseHeld(faultId) };
  },

  expireAccessTokens(backend) {
    return { expired: backend.state.expireAccessTokens() };
  },

  revokeSessions(backend, body) {
    backend.state.revokeAllSessions(requireAccount(backend, body.email).id);
    return {};
  },

  publishCatalog(backend, body) {
    return { manifest: backend.shelf.publish(body) };
  },

  catalog(backend) {
    return { manifest: backend.shelf.current.manifest };
  },

  // The update feed names a newer release: {version} (default: the next minor), {downloadURL}.
  publishUpdate(backend, body) {
    return { update: backend.updates.publish(body) };
  },

  issueTurnstileToken(backend, body) {
    if (typeof body.action !== 'string') throw new Error('an "action" is needed');
    return { token: backend.state.issueTurnstileToken(body.action) };
  },

  issueProviderCode(backend, body) {
    if (typeof body.providerId !== 'string') throw new Error('a "providerId" is needed');
    return { code: backend.state.issueProviderCode(body) };
  },

  registerPasskey(backend, body) {
    const account = requireAccount(backend, body.email);
    if (typeof body.credentialId !== 'string' || body.credentialId === '') throw new Error('a "credentialId" (base64url) is needed');
    account.passkeys.push({ credentialId: body.credentialId, publicKey: typeof body.publicKey === 'string' ? body.publicKey : null });
    return { account: backend.state.publicAccount(account) };
  },

  requests(backend, body) {
    const list = typeof body.path === 'string' ? backend.requests.filter((r) => r.path === body.path) : backend.requests;
    return { requests: list };
  },

  clearRequests(backend) {
    backend.requests.length = 0;
    return {};
  },

  outbox(backend) {
    return { messages: backend.state.outbox };
  },
};

export async function runControl(backend, body) {
  const operation = body && typeof body.op === 'string' && Object.hasOwn(OPERATIONS, body.op) ? OPERATIONS[body.op] : null;
  if (!operation) throw new Error(`unknown op; one of: ${Object.keys(OPERATIONS).join(', ')}`);
  return operation(backend, body);
}
