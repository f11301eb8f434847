// A test identity provider on the backend's own origin, served when the backend runs over
// https (an authorisation address must be https). Its page asks for the address to sign in
// with; "Continue" issues a provider code and redirects to the app's redirect address with
// the code and the state, "Cancel" with error=access_denied, as a provider would.

import { escapeHTML, sendJSON, sendText } from './http.mjs';

export const IDP_AUTHORIZE_PATH = '/__idp/authorize';
export const IDP_CONTINUE_PATH = '/__idp/continue';
export const IDP_DEFAULT_EMAIL = 'provider-user@optarium.test';

const HTML = 'text/html; charset=utf-8';

// The redirect address must be on this backend: the provider never sends a code elsewhere.
function redirectTarget(ctx) {
  const raw = ctx.url.searchParams.get('redirect_uri');
  try {
    const target = new URL(raw ?? '');
    return target.origin === ctx.origin ? target : null;
  } catch {
    return null;
  }
}

export function identityProviderPage(ctx) {
  const params = ctx.url.searchParams;
  const providerId = params.get('provider') ?? '';
  const provider = ctx.state.settings.providers.find((p) => p.id === providerId);
  if (!provider || !redirectTarget(ctx)) {
    sendJSON(ctx.res, 400, { message: 'Unknown provider or redirect address.' });
    return;
  }
  const hidden = ['provider', 'redirect_uri', 'state']
    .map((name) => `<input type="hidden" name="${name}" value="${escapeHTML(params.get(name) ?? '')}">`)
    .join('');
  const cancel = redirectTarget(ctx);
  cancel.searchParams.set('error', 'access_denied');
  cancel.searchParams.set('state', params.get('state') ?? '');
  const body = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>${escapeHTML(provider.name)} sign-in</title>
<style>body{font:14px system-ui,sans-serif;margin:0;padding:24px;color:#222}input[type=email]{width:100%;padding:6px;margin:8px 0}</style>
</head><body>
<h1>Sign in with ${escapeHTML(provider.name)}</h1>
<p>Test identity provider of the local Vantrel backend.</p>
<form id="consent" method="get" action="${IDP_CONTINUE_PATH}">${hidden}
<label>Email <input id="email" type="email" name="email" value="${escapeHTML(ctx.state.settings.identityProviderEmail)}"></label>
<button id="continue" type="submit">Continue</button>
<a id="cancel" href="${escapeHTML(cancel.toString())}">Cancel</a>
</form></body></html>`;
  sendText(ctx.res, 200, body, HTML, { 'Cache-Control': 'no-store' });
}

export function identityProviderContinue(ctx) {
  const params = ctx.url.searchParams;
  const target = redirectTarget(ctx);
  const providerId = params.get('provider') ?? '';
  if (!target || !ctx.state.settings.providers.some((p) => p.id === providerId)) {
    sendJSON(ctx.res, 400, { message: 'Unknown provider or redirect address.' });
    return;
  }
  const email = (params.get('email') ?? '').trim();
  const code = ctx.state.issueProviderCode({ providerId, email: email || null });
  target.searchParams.set('code', code);
  target.searchParams.set('state', params.get('state') ?? '');
  ctx.res.writeHead(302, { Location: target.toString(), 'Content-Length': 0, 'Cache-Control': 'no-store' });
  ctx.res.end();
}
