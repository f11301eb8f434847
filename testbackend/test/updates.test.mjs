import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';
import { startServer } from './helpers.mjs';

let server;
before(async () => { server = await startServer(); });
after(() => server.stop());
beforeEach(() => server.control('reset'));

const feed = async () => (await fetch(`${server.url}/updates/feed.json`)).json();

test('the feed starts at the app version and points at the local download page', async () => {
  assert.deepEqual(await feed(), { version: '1.0.0', downloadURL: `${server.url}/updates/download` });
  const page = await fetch(`${server.url}/updates/download`);
  assert.equal(page.status, 200);
  assert.match(await page.text(), /Optarium 1\.0\.0/);
});

test('publishing names the next release, or the one given, until reset', async () => {
  await server.control('publishUpdate');
  assert.equal((await feed()).version, '1.1.0');
  await server.control('publishUpdate', { version: '2.4.1', downloadURL: 'https://example.com/get' });
  assert.deepEqual(await feed(), { version: '2.4.1', downloadURL: 'https://example.com/get' });
  await server.control('reset');
  assert.equal((await feed()).version, '1.0.0');
});

test('a version that is not dotted numbers is refused and changes nothing', async () => {
  await assert.rejects(server.control('publishUpdate', { version: '2.0-beta<script>' }), /2\.4\.1/);
  assert.equal((await feed()).version, '1.0.0');
});
