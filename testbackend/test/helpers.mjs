// Starts the real server as a child process on a free port and talks HTTP to it.

import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const SERVER = fileURLToPath(new URL('../server.mjs', import.meta.url));

export async function startServer(extraArgs = []) {
  const child = spawn(process.execPath, [SERVER, '--port', '0', '--seed-demo', ...extraArgs], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const events = [];
  const waiting = [];
  lines.on('line', (line) => {
    const event = JSON.parse(line);
    events.push(event);
    waiting.splice(0).forEach((wake) => wake());
  });
  const nextEvent = async (name) => {
    for (;;) {
      const found = events.find((e) => e.event === name);
      if (found) return found;
      await new Promise((resolve, reject) => {
        waiting.push(resolve);
        child.once('exit', () => reject(new Error(`server exited before printing ${name}`)));
      });
    }
  };
  const listening = await nextEvent('listening');
  const demo = await nextEvent('demo-account');
  const url = listening.url;

  const control = async (op, fields = {}) => {
    const response = await fetch(`${url}/__test/control`, { method: 'POST', body: JSON.stringify({ op, ...fields }) });
    const body = await response.json();
    if (response.status !== 200) throw new Error(`control ${op}: ${body.error}`);
    return body;
  };

  const stop = async () => {
    child.kill('SIGTERM');
    if (child.exitCode === null) await once(child, 'exit');
  };

  return { url, demo, events, control, stop };
}

export const NO_INPUT_BODY = '{"json":null,"meta":{"values":["undefined"]}}';

// The requests the app sends: fixed headers, bearer token when given.
export function appHeaders(accessToken, extra = {}) {
  return {
    'st-auth-mode': 'header',
    'X-QV-Client': 'vantrel-lenses/0 (macos)',
    Accept: 'application/json',
    ...(accessToken ? { Authorization: `Bearer ${accessToken}` } : {}),
    ...extra,
  };
}

export async function trpcQuery(url, procedure, accessToken, input) {
  const query = input === undefined ? '' : `?input=${encodeURIComponent(JSON.stringify({ json: input }))}`;
  const response = await fetch(`${url}/api/trpc/${procedure}${query}`, { headers: appHeaders(accessToken) });
  return { status: response.status, headers: response.headers, body: await response.json() };
}

export async function trpcMutation(url, procedure, accessToken, input) {
  const body = input === undefined ? NO_INPUT_BODY : JSON.stringify({ json: input });
  const response = await fetch(`${url}/api/trpc/${procedure}`, {
    method: 'POST', body, headers: appHeaders(accessToken, { 'Content-Type': 'application/json' }),
  });
  return { status: response.status, headers: response.headers, body: await response.json() };
}

export async function superTokens(url, path, { rid, fields, body, accessToken, turnstileToken, method = 'POST' } = {}) {
  const headers = appHeaders(accessToken, { rid, ...(turnstileToken ? { 'x-turnstile-token': turnstileToken } : {}) });
  let payload;
  if (fields) payload = JSON.stringify({ formFields: Object.entries(fields).map(([id, value]) => ({ id, value })) });
  else if (body !== undefined) payload = JSON.stringify(body);
  if (payload !== undefined) headers['Content-Type'] = 'application/json';
  const response = await fetch(`${url}${path}`, { method, headers, body: payload });
  const text = await response.text();
  return { status: response.status, headers: response.headers, body: text ? JSON.parse(text) : null };
}

export function sessionTokens(response) {
  return {
    accessToken: response.headers.get('st-access-token'),
    refreshToken: response.headers.get('st-refresh-token'),
    frontToken: response.headers.get('front-token'),
  };
}

export async function signIn(url, email, password, turnstileToken) {
  const response = await superTokens(url, '/api/auth/signin', { rid: 'emailpassword', fields: { email, password }, turnstileToken });
  return { ...response, tokens: sessionTokens(response) };
}

export function decodeFrontToken(frontToken) {
  return JSON.parse(Buffer.from(frontToken, 'base64url').toString('utf8'));
}
