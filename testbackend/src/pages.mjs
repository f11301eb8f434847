// The HTML pages: the human-verification page, the legal documents, the link of the
// verification e-mail, and the provider redirect handler that forwards Apple's callback.

import { escapeHTML, sendJSON, sendText } from './http.mjs';
import { LEGAL } from './state.mjs';

export const TURNSTILE_PATH = '/api/lens-app/turnstile';
export const TURNSTILE_ACTIONS = ['signin', 'signup', 'password-reset', 'email-verification'];
export const APPLE_CALLBACK_PATH = '/api/auth/callback/apple';
export const TURNSTILE_FRAME_PATH = '/__test/turnstile-frame';

const HTML = 'text/html; charset=utf-8';

function page(title, body, script = '') {
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">
<title>${escapeHTML(title)}</title>
<style>body{font:14px -apple-system,system-ui,sans-serif;margin:0;padding:12px;color:#333;background:transparent}</style>
</head><body>${body}${script ? `<script>${script}</script>` : ''}</body></html>`;
}

// The page issues a token for its action and hands it over through the app's "qvTurnstile"
// message handler once that handler exists (the app may install it after the page starts);
// when the token expires it withdraws it with an empty one.
export function turnstilePage({ res, url, state }) {
  const action = url.searchParams.get('action');
  if (!TURNSTILE_ACTIONS.includes(action)) {
    sendText(res, 400, page('Security check', '<p>Unknown action.</p>'), HTML);
    return;
  }
  const token = state.issueTurnstileToken(action);
  const script = `(function () {
  var token = ${JSON.stringify(token)};
  function handler() {
    return window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qvTurnstile;
  }
  var tries = 0;
  var timer = setInterval(function () {
    tries += 1;
    var h = handler();
    if (h) {
      clearInterval(timer);
      document.getElementById('status').textContent = 'Verified';
      h.postMessage({ token: token });
      setTimeout(function () { h.postMessage({ token: '' }); }, 300000);
    } else if (tries > 600) {
      clearInterval(timer);
    }
  }, 100);
})();`;
  const frame = state.settings.turnstileFrame ? `<iframe id="frame" src="${escapeHTML(state.settings.turnstileFrame)}" width="200" height="30"></iframe>` : '';
  // The app shows the page in a card 65 points high: no margins, no scrolling.
  const fit = '<style>html,body{overflow:hidden}p{margin:8px 0}</style>';
  sendText(res, 200, page('Security check', `${fit}<p id="status">Checking that you are human…</p>${frame}`, script), HTML, { 'Cache-Control': 'no-store' });
}

// A frame that tries to hand the app a forged token every way a frame could: the handler
// of its own window, its parent's, and the web channel's transport directly.
export function turnstileFrameProbe({ res }) {
  const script = `(function () {
  var forged = { token: 'forged-by-frame' };
  function attempt() {
    try { window.webkit.messageHandlers.qvTurnstile.postMessage(forged); } catch (e) {}
    try { window.parent.webkit.messageHandlers.qvTurnstile.postMessage(forged); } catch (e) {}
    try {
      var transport = window.qt && window.qt.webChannelTransport;
      if (transport) {
        transport.send(JSON.stringify({ type: 6, object: 'qvTurnstile', method: 'post', args: ['', forged], id: 1 }));
        transport.send(JSON.stringify({ type: 6, object: 'qvTurnstile', method: 0, args: ['', forged], id: 2 }));
      }
    } catch (e) {}
  }
  attempt();
  setInterval(attempt, 200);
})();`;
  sendText(res, 200, page('Frame', '<p>frame</p>', script), HTML, { 'Cache-Control': 'no-store' });
}

export function legalPage({ res, url }) {
  const slug = decodeURIComponent(url.pathname.slice('/legal/'.length));
  const doc = Object.values(LEGAL).find((d) => d.slug === slug);
  if (!doc) {
    sendText(res, 404, page('Not found', '<p>No such document.</p>'), HTML);
    return;
  }
  const body = `<h1>${escapeHTML(doc.title)}</h1><p>Version ${escapeHTML(doc.version)}</p>
<p>This is the ${escapeHTML(doc.title.toLowerCase())} of the local Vantrel test backend. It binds nobody.</p>`;
  sendText(res, 200, page(doc.title, body), HTML);
}

export function verifyEmailPage({ res, url, state }) {
  const account = state.consumeVerificationToken(url.searchParams.get('token') ?? '');
  if (!account) {
    sendText(res, 400, page('E-mail verification', '<p>This verification link is not valid any more.</p>'), HTML);
    return;
  }
  account.emailVerified = true;
  sendText(res, 200, page('E-mail verification', `<p>${escapeHTML(account.email)} is verified. You can return to the app.</p>`), HTML);
}

// Apple posts its answer to the backend, which sends the browser on to the address the
// app named in the state ("frontendRedirectURI"), keeping the query parameters.
export function appleCallback({ req, res, url, body }) {
  const params = req.method === 'POST' ? new URLSearchParams(body.toString('utf8')) : url.searchParams;
  let target = null;
  try {
    const state = JSON.parse(Buffer.from(params.get('state') ?? '', 'base64').toString('utf8'));
    target = typeof state.frontendRedirectURI === 'string' ? new URL(state.frontendRedirectURI) : null;
  } catch {
    target = null;
  }
  if (!target) {
    sendJSON(res, 400, { message: 'The state names no address to return to.' });
    return;
  }
  for (const [name, value] of params) target.searchParams.append(name, value);
  res.writeHead(303, { Location: target.toString(), 'Content-Length': 0 });
  res.end();
}
