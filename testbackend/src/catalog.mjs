// The published catalog: the current manifest and every artifact published so far,
// each kept gzip-compressed under its own path.

import { createHash } from 'node:crypto';
import { gzipSync } from 'node:zlib';
import { REGISTRY_KEY, artifactCounts, nextCatalogVersion } from '../catalog/generate.mjs';

export const MANIFEST_PATH = '/api/lens-app/catalog/manifest';
export const ARTIFACT_PREFIX = '/api/lens-app/catalog/artifacts/';

export const sha256Hex = (bytes) => createHash('sha256').update(bytes).digest('hex');

export class CatalogShelf {
  constructor(initialBytes, now = () => Date.now()) {
    this.initialBytes = Buffer.from(initialBytes);
    this.now = now;
    this.reset();
  }

  reset() {
    this.artifacts = new Map();
    this.current = null;
    this.publish({ artifactText: this.initialBytes });
  }

  // Publishes the given artifact (object or exact text/bytes), or the next version of the
  // current one. `manifest` and `headers` override what is announced, for mismatch cases.
  publish({ artifact, artifactText, manifest = {}, headers = {} } = {}) {
    let bytes;
    if (artifactText !== undefined) bytes = Buffer.from(artifactText);
    else if (artifact !== undefined) bytes = Buffer.from(JSON.stringify(artifact));
    else {
      if (!this.current?.parsed) throw new Error('the current catalog is not valid JSON, so no next version can be derived');
      bytes = Buffer.from(JSON.stringify(nextCatalogVersion(this.current.parsed)));
    }
    let parsed = null;
    try {
      parsed = JSON.parse(bytes.toString('utf8'));
    } catch {
      parsed = null;
    }
    const sha256 = sha256Hex(bytes);
    const previousVersion = this.current?.manifest.version ?? 0;
    const version = Number.isInteger(parsed?.version) ? parsed.version : previousVersion + 1;
    const path = `${ARTIFACT_PREFIX}v${version}-${sha256.slice(0, 16)}.json.gz`;
    const entry = {
      path,
      sha256,
      gzip: gzipSync(bytes),
      parsed: parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? parsed : null,
      headers: {
        etag: `"${sha256}"`,
        'x-optarium-sha256': sha256,
        'x-optarium-version': String(version),
        ...Object.fromEntries(Object.entries(headers).map(([name, value]) => [name.toLowerCase(), String(value)])),
      },
      manifest: {
        registryKey: typeof parsed?.registryKey === 'string' ? parsed.registryKey : REGISTRY_KEY,
        version,
        schemaVersion: Number.isInteger(parsed?.schemaVersion) ? parsed.schemaVersion : 2,
        sha256,
        byteSize: bytes.length,
        publishedAt: new Date(this.now()).toISOString(),
        recordCounts: artifactCounts(parsed ?? {}),
        artifactPath: path,
        ...manifest,
      },
    };
    this.artifacts.set(path, entry);
    this.current = entry;
    return entry.manifest;
  }

  artifactAt(path) {
    return this.artifacts.get(path) ?? null;
  }
}

// True when an If-None-Match header names the given digest, weak or strong, any case.
export function ifNoneMatchHits(header, sha256) {
  if (!header) return false;
  return header.split(',').some((raw) => {
    const tag = raw.trim().replace(/^W\//, '').replace(/^"+|"+$/g, '').toLowerCase();
    return tag === '*' || tag === sha256;
  });
}
