import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { gunzipSync } from 'node:zlib';
import { after, before, beforeEach, describe, test } from 'node:test';
import { generateCatalog } from '../catalog/generate.mjs';
import { appHeaders, signIn, startServer } from './helpers.mjs';

let server;
let token;
before(async () => { server = await startServer(); });
after(() => server.stop());
beforeEach(async () => {
  await server.control('reset');
  token = (await signIn(server.url, server.demo.email, server.demo.password)).tokens.accessToken;
});

const get = (path, headers = {}) => fetch(`${server.url}${path}`, { headers: appHeaders(token, headers) });
const manifest = async () => (await get('/api/lens-app/catalog/manifest')).json();
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// The artifact's record types: required keys with their types, then optional ones.
const TEXT = 'string';
const NUMBER = 'number';
const TEXTS = 'texts';
const RECORDS = {
  manufacturers: { required: { stableKey: TEXT, displayName: TEXT, aliases: TEXTS }, optional: {} },
  series: {
    required: { stableKey: TEXT, manufacturerStableKey: TEXT, displayName: TEXT, aliases: TEXTS, lensKind: TEXT, opticalFormat: TEXT, sourceIds: TEXTS },
    optional: { mounts: TEXTS, coverage: TEXT, imageCircleMm: NUMBER, squeezeFactor: NUMBER, notes: TEXT },
  },
  definitions: {
    required: { stableKey: TEXT, manufacturerStableKey: TEXT, seriesStableKey: TEXT, displayName: TEXT, lensKind: TEXT, opticalFormat: TEXT, apertureUnit: TEXT, apertureMode: TEXT, sourceIds: TEXTS },
    optional: {
      focalLengthMm: NUMBER, zoomFromMm: NUMBER, zoomToMm: NUMBER, apertureStart: NUMBER, apertureEnd: NUMBER, variantKey: TEXT, mounts: TEXTS,
      coverage: TEXT, imageCircleMm: NUMBER, squeezeFactor: NUMBER, minimumFocusM: NUMBER, frontDiameterMm: NUMBER, filterThreadMm: NUMBER,
      weightKg: NUMBER, minimumAperture: NUMBER, lengthMm: NUMBER, irisBlades: NUMBER, filterThreadStatus: TEXT, enrichmentSourceIds: TEXTS, notes: TEXT,
    },
  },
  sources: {
    required: { stableKey: TEXT, displayName: TEXT, sourceKind: TEXT, retrievedAt: TEXT },
    optional: { publisher: TEXT, sourceUrl: TEXT, sourceReference: TEXT },
  },
};

function typeProblems(record, { required, optional }) {
  const ok = (value, type) => (type === TEXTS ? Array.isArray(value) && value.every((v) => typeof v === 'string') : typeof value === type);
  return [
    ...Object.entries(required).filter(([key, type]) => !ok(record[key], type)).map(([key]) => `required ${key}`),
    ...Object.entries(optional).filter(([key, type]) => record[key] !== undefined && !ok(record[key], type)).map(([key]) => `optional ${key}`),
  ];
}

function assertValidArtifact(artifact) {
  assert.equal(artifact.registryKey, 'global_optarium');
  assert.ok([1, 2].includes(artifact.schemaVersion));
  assert.ok(Number.isInteger(artifact.version));
  for (const [list, shape] of Object.entries(RECORDS)) {
    for (const record of artifact[list]) assert.deepEqual(typeProblems(record, shape), [], `${list} ${record.stableKey}`);
  }
  const keys = (list) => new Set(artifact[list].map((r) => r.stableKey));
  const [brands, series, sources] = [keys('manufacturers'), keys('series'), keys('sources')];
  for (const d of artifact.definitions) {
    assert.ok(brands.has(d.manufacturerStableKey) && series.has(d.seriesStableKey), d.stableKey);
    for (const id of [...d.sourceIds, ...(d.enrichmentSourceIds ?? [])]) assert.ok(sources.has(id), `${d.stableKey} cites ${id}`);
    const focal = d.focalLengthMm ?? d.zoomFromMm;
    assert.ok(focal > 0 && (d.zoomToMm === undefined || d.zoomToMm > d.zoomFromMm), d.stableKey);
  }
  assert.equal(keys('definitions').size, artifact.definitions.length, 'definition keys are unique');
}

describe('the sample catalog', () => {
  test('is a valid artifact of realistic shape', () => {
    const artifact = generateCatalog();
    assertValidArtifact(artifact);
    assert.equal(artifact.manufacturers.length, 12);
    assert.equal(artifact.series.length, 40);
    assert.ok(artifact.definitions.length >= 330 && artifact.definitions.length <= 380);
    const squeezes = new Set(artifact.series.filter((s) => s.opticalFormat === 'anamorphic').map((s) => s.squeezeFactor));
    assert.deepEqual([...squeezes].sort(), [1.33, 1.5, 1.8, 2]);
    assert.ok(artifact.definitions.some((d) => d.zoomFromMm !== undefined) && artifact.definitions.some((d) => d.apertureUnit === 'f'));
    assert.ok(artifact.definitions.some((d) => d.apertureMode === 'unspecified' && d.apertureStart === undefined));
    assert.ok(artifact.manufacturers.some((m) => /[^\x00-\x7f]/.test(m.displayName)));
    const mounts = new Set(artifact.series.flatMap((s) => s.mounts));
    for (const mount of ['PL', 'LPL', 'Canon EF', 'Sony E', 'Canon RF', 'Leica L']) assert.ok(mounts.has(mount), mount);
    assert.deepEqual(generateCatalog(), artifact, 'the same seed gives the same catalog');
  });

  test('the generator makes valid catalogs of any size', () => {
    for (const size of [0, 1, 2500]) {
      const artifact = generateCatalog({ definitions: size });
      assertValidArtifact(artifact);
      assert.equal(artifact.definitions.length, size);
    }
  });
});

describe('catalog download', () => {
  test('the manifest describes the artifact it names, and the headers vouch for it', async () => {
    const m = await manifest();
    assert.equal(m.registryKey, 'global_optarium');
    assert.ok(!Number.isNaN(Date.parse(m.publishedAt)));
    assert.match(m.artifactPath, /^\/[^/]/);
    const response = await get(m.artifactPath);
    assert.equal(response.status, 200);
    const gz = Buffer.from(await response.arrayBuffer());
    assert.deepEqual([...gz.subarray(0, 2)], [0x1f, 0x8b]);
    const bytes = gunzipSync(gz);
    const artifact = JSON.parse(bytes);
    assert.equal(sha256(bytes), m.sha256);
    assert.equal(bytes.length, m.byteSize);
    assert.equal(artifact.version, m.version);
    assert.equal(artifact.schemaVersion, m.schemaVersion);
    assert.deepEqual(m.recordCounts, {
      manufacturers: artifact.manufacturers.length, series: artifact.series.length, definitions: artifact.definitions.length, sources: artifact.sources.length,
    });
    assert.equal(response.headers.get('x-optarium-sha256'), m.sha256);
    assert.equal(response.headers.get('x-optarium-version'), String(m.version));
    assert.equal(response.headers.get('etag'), `"${m.sha256}"`);
    assert.equal(response.headers.get('content-encoding'), null);
  });

  test('If-None-Match naming the artifact gives 304 without a body; any other tag gives 200', async () => {
    const m = await manifest();
    const cases = [
      { tag: `W/"${m.sha256}"`, status: 304 },
      { tag: `"${m.sha256.toUpperCase()}"`, status: 304 },
      { tag: `W/"${'0'.repeat(64)}", "${m.sha256}"`, status: 304 },
      { tag: `W/"${'0'.repeat(64)}"`, status: 200 },
    ];
    for (const c of cases) {
      const response = await get(m.artifactPath, { 'If-None-Match': c.tag });
      assert.equal(response.status, c.status, c.tag);
      if (c.status === 304) assert.equal((await response.arrayBuffer()).byteLength, 0);
      else await response.arrayBuffer();
    }
  });

  test('publishing makes a new version with a new path; the old catalog no longer matches it', async () => {
    const first = await manifest();
    const { manifest: published } = await server.control('publishCatalog');
    assert.deepEqual(await manifest(), published);
    assert.equal(published.version, first.version + 1);
    assert.notEqual(published.artifactPath, first.artifactPath);
    assert.equal(published.recordCounts.manufacturers, first.recordCounts.manufacturers + 1);
    const response = await get(published.artifactPath, { 'If-None-Match': `W/"${first.sha256}"` });
    assert.equal(response.status, 200);
    assertValidArtifact(JSON.parse(gunzipSync(Buffer.from(await response.arrayBuffer()))));
  });

  test('a published artifact is served byte for byte; overrides announce other values', async () => {
    const text = '{"registryKey":"global_optarium","schemaVersion":3,"version":9,"manufacturers":[],"series":[],"definitions":[],"sources":[]}';
    const { manifest: m } = await server.control('publishCatalog', { artifactText: text, manifest: { byteSize: 1 }, headers: { 'X-Optarium-Sha256': 'ABC' } });
    assert.equal(m.schemaVersion, 3);
    assert.equal(m.byteSize, 1);
    assert.equal(m.sha256, sha256(text));
    const response = await get(m.artifactPath);
    assert.equal(response.headers.get('x-optarium-sha256'), 'ABC');
    assert.equal(response.headers.get('etag'), `"${m.sha256}"`);
    const bytes = gunzipSync(Buffer.from(await response.arrayBuffer()));
    assert.equal(bytes.toString('utf8'), text);
  });

  test('refusals carry the backend error body', async () => {
    const m = await manifest();
    const cases = [
      { name: 'no session', prepare: () => { token = null; }, path: m.artifactPath, status: 401, code: 'UNAUTHORIZED' },
      { name: 'expired token', prepare: () => server.control('expireAccessTokens'), path: '/api/lens-app/catalog/manifest', status: 401, code: 'UNAUTHORIZED' },
      { name: 'blocked account', prepare: () => server.control('updateAccount', { email: server.demo.email, blocked: 'Blocked for testing.' }), path: m.artifactPath, status: 403, code: 'ACCOUNT_BLOCKED', message: 'Blocked for testing.' },
      { name: 'unknown artifact', path: '/api/lens-app/catalog/artifacts/none.json.gz', status: 404, code: 'INVALID_REQUEST' },
    ];
    for (const c of cases) {
      await server.control('reset');
      token = (await signIn(server.url, server.demo.email, server.demo.password)).tokens.accessToken;
      await c.prepare?.();
      const response = await get(c.path);
      assert.equal(response.status, c.status, c.name);
      const body = await response.json();
      assert.equal(body.code, c.code, c.name);
      assert.equal(typeof body.message, 'string', c.name);
      if (c.message) assert.equal(body.message, c.message, c.name);
    }
  });
});
