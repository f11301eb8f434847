#!/usr/bin/env node
// Starts the local Vantrel backend on 127.0.0.1.
//   node server.mjs [--port N] [--catalog FILE] [--seed-demo] [--access-token-ttl SECONDS]
//                   [--tls-cert FILE --tls-key FILE]
// The first line on stdout is JSON: {"event":"listening","url":"http://127.0.0.1:PORT","port":PORT}
// (https with a certificate).

import { readFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import { generateCatalog } from './catalog/generate.mjs';
import { Backend } from './src/backend.mjs';
import { randomToken } from './src/state.mjs';

const USAGE = 'usage: server.mjs [--port N] [--catalog FILE] [--seed-demo] [--access-token-ttl SECONDS] [--tls-cert FILE --tls-key FILE]\n';
const DEMO_EMAIL = 'demo@optarium.test';

function fail(message) {
  process.stderr.write(`${message}\n${USAGE}`);
  process.exit(2);
}

function parseArgs(argv) {
  const args = { port: process.env.TESTBACKEND_PORT ?? '8787', catalog: null, seedDemo: false, accessTokenTtl: '3600', tlsCert: null, tlsKey: null };
  for (let i = 0; i < argv.length; i += 1) {
    const value = argv[i + 1];
    switch (argv[i]) {
      case '--port': args.port = value; i += 1; break;
      case '--catalog': args.catalog = value; i += 1; break;
      case '--access-token-ttl': args.accessTokenTtl = value; i += 1; break;
      case '--seed-demo': args.seedDemo = true; break;
      case '--tls-cert': args.tlsCert = value; i += 1; break;
      case '--tls-key': args.tlsKey = value; i += 1; break;
      default: fail(`unknown argument: ${argv[i]}`);
    }
  }
  const port = Number(args.port);
  if (!Number.isInteger(port) || port < 0 || port > 65535) fail(`not a port: ${args.port}`);
  const ttl = Number(args.accessTokenTtl);
  if (!(ttl > 0)) fail(`not a lifetime in seconds: ${args.accessTokenTtl}`);
  if ((args.tlsCert === null) !== (args.tlsKey === null)) fail('--tls-cert and --tls-key go together');
  return { ...args, port, accessTokenTtl: ttl };
}

function loadCatalog(file) {
  if (!file) return Buffer.from(JSON.stringify(generateCatalog()));
  try {
    const bytes = readFileSync(file);
    return bytes[0] === 0x1f && bytes[1] === 0x8b ? gunzipSync(bytes) : bytes;
  } catch (error) {
    return fail(`cannot read the catalog ${file}: ${error.message}`);
  }
}

const print = (value) => process.stdout.write(`${JSON.stringify(value)}\n`);

const args = parseArgs(process.argv.slice(2));
// The demo password is made at each start, so none is written in any file.
const demo = args.seedDemo ? { email: DEMO_EMAIL, password: randomToken(12) } : null;
function loadTLS() {
  if (args.tlsCert === null) return null;
  try {
    return { cert: readFileSync(args.tlsCert), key: readFileSync(args.tlsKey) };
  } catch (error) {
    return fail(`cannot read the certificate or key: ${error.message}`);
  }
}

const backend = new Backend({ catalogBytes: loadCatalog(args.catalog), accessTokenLifetimeSeconds: args.accessTokenTtl, demo, tls: loadTLS() });

// Stands in for the mailbox of whoever runs the app by hand.
const sendMail = backend.state.sendMail.bind(backend.state);
backend.state.sendMail = (...mailArgs) => {
  const message = sendMail(...mailArgs);
  print({ event: 'mail', ...message });
  return message;
};

try {
  const port = await backend.listen(args.port);
  print({ event: 'listening', url: backend.origin, port });
  if (demo) print({ event: 'demo-account', ...demo });
} catch (error) {
  fail(`cannot listen on 127.0.0.1:${args.port}: ${error.message}`);
}

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => backend.close().then(() => process.exit(0)));
}
