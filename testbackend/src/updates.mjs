// The application's update feed and the page it points to. The feed names the newest
// release; it starts at the application's own version, so nothing is found until a test (or
// someone trying the app) publishes a newer one through the control route.

import { escapeHTML, sendJSON, sendText } from './http.mjs';

export const UPDATE_FEED_PATH = '/updates/feed.json';
export const UPDATE_DOWNLOAD_PATH = '/updates/download';
const INITIAL_VERSION = '1.0.0';
const VERSION = /^\d+(\.\d+){0,3}$/;

export class UpdateShelf {
  constructor() {
    this.reset();
  }

  reset() {
    this.version = INITIAL_VERSION;
    this.downloadURL = null; // null: this server's own download page
  }

  // {version} (default: the minor version after the current one), optional {downloadURL}.
  publish(body) {
    const version = body.version ?? this.nextVersion();
    if (typeof version !== 'string' || !VERSION.test(version)) throw new Error('"version" must look like 2.4.1');
    if (body.downloadURL !== undefined && typeof body.downloadURL !== 'string') throw new Error('"downloadURL" must be text');
    this.version = version;
    this.downloadURL = body.downloadURL ?? null;
    return { version: this.version, downloadURL: this.downloadURL };
  }

  nextVersion() {
    const [major = 0, minor = 0] = this.version.split('.').map(Number);
    return `${major}.${minor + 1}.0`;
  }

  feed(origin) {
    return { version: this.version, downloadURL: this.downloadURL ?? `${origin}${UPDATE_DOWNLOAD_PATH}` };
  }
}

export function updateRoute(ctx, updates) {
  if (ctx.url.pathname === UPDATE_FEED_PATH) return sendJSON(ctx.res, 200, updates.feed(ctx.origin), { 'Cache-Control': 'no-store' });
  const title = `Optarium ${escapeHTML(updates.version)}`;
  return sendText(ctx.res, 200, `<!doctype html><title>${title}</title><h1>${title}</h1><p>This is where the new version would be downloaded.</p>`, 'text/html; charset=utf-8');
}

export function isUpdatePath(path) {
  return path === UPDATE_FEED_PATH || path === UPDATE_DOWNLOAD_PATH;
}
