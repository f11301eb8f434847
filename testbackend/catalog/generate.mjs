#!/usr/bin/env node
// Builds catalog artifacts: the realistic sample the backend serves by default,
// catalogs of any size for benchmarks, and the next published version of a catalog.
// Everything is deterministic for a given seed, so tests and benchmarks are repeatable.

import { writeFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';

export const REGISTRY_KEY = 'global_optarium';

// Fictional makers; `series` lists the archetypes their lines are built from.
const BRANDS = [
  { key: 'velmar', name: 'Velmar', aliases: ['Velmar Optics'], series: ['cinePrimeS35', 'cinePrimeLF', 'anaS35x2', 'cineZoom'] },
  { key: 'lumiere-fils', name: 'Lumière & Fils', aliases: ['Lumiere et Fils', 'L&F'], series: ['cinePrimeS35', 'anaFFx18', 'vintageS35', 'anaZoom'] },
  { key: 'kogaku-nishimura', name: 'Kōgaku Nishimura', aliases: ['Nishimura', '西村光学'], series: ['photoPrimeFF', 'photoZoom', 'cinePrimeFF', 'super16'] },
  { key: 'oresund', name: 'Øresund Cine', aliases: ['Oresund'], series: ['cinePrimeLF', 'anaFFx15', 'cineZoom', 'prime65'] },
  { key: 'strelka', name: 'Strelka Optika', aliases: ['Стрелка', 'Strelka'], series: ['vintageS35', 'anaS35x2', 'super16'] },
  { key: 'hanbit', name: 'Hanbit', aliases: ['한빛'], series: ['photoPrimeFF', 'photoZoom', 'cinePrimeFF'] },
  { key: 'arrowcrest', name: 'Arrowcrest', aliases: ['Arrowcrest Cine'], series: ['cinePrimeFF', 'anaFFx133', 'cineZoom'] },
  { key: 'zalud', name: 'Žalud Optik', aliases: ['Zalud'], series: ['cinePrimeS35', 'anaS35x2', 'anaZoom'] },
  { key: 'cortazar', name: 'Cortázar Óptica', aliases: ['Cortazar'], series: ['vintageS35', 'cinePrimeFF', 'anaFFx18'] },
  { key: 'brightwater', name: 'Brightwater', aliases: [], series: ['photoPrimeFF', 'photoZoom', 'cinePrimeS35'] },
  { key: 'meridian-glass', name: 'Meridian Glass', aliases: ['Meridian'], series: ['prime65', 'cinePrimeLF', 'anaFFx15'] },
  { key: 'tessaro', name: 'Tessaro', aliases: ['Tessaro Ottica'], series: ['super16', 'cinePrimeS35', 'cineZoom'] },
];

// Real-world ranges of figures per kind of lens line.
const ARCHETYPES = {
  cinePrimeS35: {
    label: 'Cine Prime', kind: 'prime', format: 'spherical', unit: 't', coverage: 'Super 35', circle: [31, 34],
    mounts: [['PL'], ['PL', 'Canon EF', 'Sony E']], focals: [12, 14, 16, 18, 21, 25, 27, 32, 35, 40, 50, 65, 75, 85, 100, 135],
    stop: [1.3, 2.1], minStop: [16, 22], weight: [0.9, 1.6], length: [80, 145], front: [95, 95], blades: [9, 16], focus: [0.2, 0.9],
  },
  cinePrimeFF: {
    label: 'FF Prime', kind: 'prime', format: 'spherical', unit: 't', coverage: 'Full Frame', circle: [43, 46],
    mounts: [['PL', 'Canon EF'], ['PL', 'LPL'], ['Sony E', 'Canon RF', 'Leica L']], focals: [18, 21, 25, 29, 35, 40, 50, 65, 75, 85, 100, 135, 150, 200],
    stop: [1.5, 2.1], minStop: [16, 22], weight: [1.0, 2.0], length: [95, 160], front: [95, 114], blades: [11, 16], focus: [0.25, 1.0],
  },
  cinePrimeLF: {
    label: 'LF Prime', kind: 'prime', format: 'spherical', unit: 't', coverage: 'LF / VistaVision', circle: [46, 50],
    mounts: [['LPL'], ['LPL', 'PL']], focals: [19, 24, 29, 36, 44, 58, 75, 95, 125, 150],
    stop: [1.8, 2.3], minStop: [16, 22], weight: [1.3, 2.6], length: [110, 175], front: [114, 114], blades: [13, 18], focus: [0.3, 1.2],
  },
  prime65: {
    label: '65 Prime', kind: 'prime', format: 'spherical', unit: 't', coverage: '65mm', circle: [60, 70],
    mounts: [['LPL'], ['Panavision 70']], focals: [28, 35, 50, 65, 80, 100, 150],
    stop: [2.8, 3.5], minStop: [22, 22], weight: [1.8, 3.2], length: [130, 190], front: [114, 134], blades: [13, 15], focus: [0.4, 1.5],
  },
  super16: {
    label: 'S16 Prime', kind: 'prime', format: 'spherical', unit: 't', coverage: 'Super 16', circle: [15, 18],
    mounts: [['PL'], ['PL', 'Micro Four Thirds']], focals: [6, 8, 9.5, 12, 16, 20, 25, 35, 50],
    stop: [1.3, 1.5], minStop: [16, 16], weight: [0.4, 0.9], length: [60, 100], front: [80, 95], blades: [9, 11], focus: [0.15, 0.6],
  },
  vintageS35: {
    label: 'Classic', kind: 'prime', format: 'spherical', unit: 't', coverage: 'Super 35 (35mm film)', circle: [30, 33],
    mounts: [['PL'], ['Canon EF', 'PL LDS']], focals: [18, 24, 28, 35, 40, 50, 85, 100, 135],
    stop: [1.4, 2.8], minStop: [16, 22], weight: [0.5, 1.2], length: [70, 120], front: [80, 95], blades: [8, 12], focus: [0.3, 1.0],
  },
  anaS35x2: {
    label: 'Anamorphic', kind: 'prime', format: 'anamorphic', unit: 't', coverage: 'Super 35 / 4-perf', circle: [28, 32], squeeze: 2,
    mounts: [['PL'], ['PL', 'Canon EF']], focals: [25, 32, 40, 50, 60, 75, 100, 135, 180],
    stop: [2.0, 2.8], minStop: [16, 22], weight: [1.6, 2.9], length: [150, 230], front: [95, 114], blades: [11, 15], focus: [0.6, 1.2],
  },
  anaFFx18: {
    label: 'FF Anamorphic', kind: 'prime', format: 'anamorphic', unit: 't', coverage: 'Full Frame 36x24', circle: [44, 46], squeeze: 1.8,
    mounts: [['PL', 'LPL'], ['PL', 'Canon EF', 'Sony E']], focals: [28, 35, 42, 50, 65, 75, 100, 135],
    stop: [2.0, 2.8], minStop: [22, 22], weight: [1.8, 3.0], length: [160, 240], front: [114, 114], blades: [13, 15], focus: [0.5, 1.2],
  },
  anaFFx15: {
    label: 'Anamorphic 1.5', kind: 'prime', format: 'anamorphic', unit: 't', coverage: 'Full Frame', circle: [43, 46], squeeze: 1.5,
    mounts: [['LPL', 'PL'], ['PL']], focals: [32, 40, 50, 60, 75, 100, 135],
    stop: [2.3, 2.8], minStop: [22, 22], weight: [1.7, 2.6], length: [150, 210], front: [110, 114], blades: [12, 15], focus: [0.6, 1.1],
  },
  anaFFx133: {
    label: 'Anamorphic 1.33', kind: 'prime', format: 'anamorphic', unit: 't', coverage: 'Full Frame', circle: [44, 46], squeeze: 1.33,
    mounts: [['PL', 'Sony E'], ['PL', 'Canon RF']], focals: [35, 45, 55, 75, 100],
    stop: [1.9, 2.2], minStop: [16, 16], weight: [1.1, 1.9], length: [120, 170], front: [95, 95], blades: [10, 13], focus: [0.4, 0.9],
  },
  photoPrimeFF: {
    label: 'Photo Prime', kind: 'prime', format: 'spherical', unit: 'f', coverage: 'Full frame 36x24mm', circle: [43, 44],
    mounts: [['Sony E', 'Canon RF', 'Nikon Z'], ['Leica L', 'Sony E'], ['Canon EF', 'Nikon F']], focals: [14, 16, 20, 24, 28, 35, 40, 50, 85, 105, 135, 200],
    stop: [1.2, 2.8], minStop: [16, 22], weight: [0.3, 1.1], length: [55, 130], front: [62, 82], blades: [9, 11], focus: [0.2, 0.8], filters: [62, 67, 72, 77, 82],
  },
  cineZoom: {
    label: 'Cine Zoom', kind: 'zoom', format: 'spherical', unit: 't', coverage: 'Super 35', circle: [31, 34],
    mounts: [['PL'], ['PL', 'Canon EF']], zooms: [[15, 40], [19.5, 94], [28, 76], [45, 120], [25, 250]],
    stop: [2.6, 3.0], minStop: [22, 22], weight: [2.3, 6.4], length: [200, 330], front: [114, 136], blades: [9, 11], focus: [0.6, 1.2],
  },
  photoZoom: {
    label: 'Zoom', kind: 'zoom', format: 'spherical', unit: 'f', coverage: 'Full Frame', circle: [43, 44],
    mounts: [['Sony E', 'Canon RF'], ['Nikon Z', 'Leica L']], zooms: [[16, 35], [24, 70], [70, 200], [100, 400]],
    stop: [2.8, 4], minStop: [22, 32], weight: [0.5, 1.5], length: [90, 200], front: [77, 95], blades: [9, 11], focus: [0.25, 1.5], filters: [77, 82, 95], ramp: true,
  },
  anaZoom: {
    label: 'Anamorphic Zoom', kind: 'zoom', format: 'anamorphic', unit: 't', coverage: 'Super 35', circle: [28, 31], squeeze: 2,
    mounts: [['PL']], zooms: [[30, 72], [56, 152]],
    stop: [4, 4], minStop: [22, 22], weight: [2.0, 2.5], length: [200, 235], front: [114, 114], blades: [11, 11], focus: [0.6, 0.9],
  },
};

const SERIES_NAMES = {
  cinePrimeS35: ['Ultra', 'Série A', 'Master'], cinePrimeFF: ['Signature', 'Supreme', 'Atlas'],
  cinePrimeLF: ['Vista', 'Grande', 'Horizon'], prime65: ['Sixty-Five', 'Colossus'],
  super16: ['Sedici', 'Mini'], vintageS35: ['Heritage', 'Классика', 'Vintage'],
  anaS35x2: ['Scope', 'Anamorphot', 'Wide-Scope'], anaFFx18: ['Ana-FF', 'Panoramique'],
  anaFFx15: ['Ana 1.5', 'Fjord'], anaFFx133: ['Oval', 'Ellipse'],
  photoPrimeFF: ['Art', 'Planar', 'Noct'], cineZoom: ['Cine Zoom', 'Vario'],
  photoZoom: ['Pro Zoom', 'Travel'], anaZoom: ['Scope Zoom', 'Ana Zoom'],
};

function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const round = (v, places) => Math.round(v * 10 ** places) / 10 ** places;
const slug = (text) => text.normalize('NFKD').replace(/[^\w\s-]/g, '').trim().toLowerCase().replace(/[\s_]+/g, '-') || 'x';
const mmText = (mm) => `${String(mm)}mm`;

function makeBrandSources(brand, rnd) {
  const base = `https://www.${brand.key.replace(/-/g, '')}.example`;
  const sources = [
    { stableKey: `src.${brand.key}.web`, displayName: `${brand.name} product pages`, publisher: brand.name, sourceKind: 'official_web', sourceUrl: `${base}/lenses`, sourceReference: null, retrievedAt: '2024-11-05T09:30:00Z' },
    { stableKey: `src.${brand.key}.brochure`, displayName: `${brand.name} technical brochure`, publisher: brand.name, sourceKind: 'official_pdf', sourceUrl: `${base}/downloads/brochure.pdf`, sourceReference: null, retrievedAt: '2024-10-21T14:05:12.250Z' },
  ];
  if (rnd() < 0.5) {
    sources.push({ stableKey: `src.${brand.key}.notes`, displayName: `Bench notes on ${brand.name} lenses`, publisher: null, sourceKind: 'manual_research', sourceUrl: null, sourceReference: 'Rental house test sheets, 2024', retrievedAt: '2024-09-30T08:00:00Z' });
  }
  return sources;
}

function makeSeries(brand, archetypeKey, ordinal, rnd, sources) {
  const a = ARCHETYPES[archetypeKey];
  const names = SERIES_NAMES[archetypeKey];
  const name = names[ordinal % names.length];
  const seriesKey = `series.${brand.key}.${slug(name)}-${slug(a.label)}`;
  const pick = (list) => list[Math.floor(rnd() * list.length)];
  const within = ([lo, hi], places) => round(lo + rnd() * (hi - lo), places);
  const series = {
    stableKey: seriesKey,
    manufacturerStableKey: `mfr.${brand.key}`,
    displayName: `${name} ${a.label}`,
    aliases: rnd() < 0.4 ? [`${name.toUpperCase()}`] : [],
    lensKind: a.kind,
    opticalFormat: a.format,
    mounts: pick(a.mounts),
    coverage: a.coverage,
    imageCircleMm: within(a.circle, 1),
    squeezeFactor: a.squeeze ?? null,
    sourceIds: [sources[0].stableKey],
    notes: rnd() < 0.3 ? 'Figures as published by the maker; weights without mount adapter.' : null,
  };
  const stop = within(a.stop, 1);
  const minStop = pick(a.minStop);
  const blades = Math.round(within(a.blades, 0));
  const frontBase = pick(a.front);
  const filter = a.filters ? pick(a.filters) : null;
  const ranges = a.kind === 'zoom' ? a.zooms : a.focals;
  const definitions = [];
  // Lines rarely cover every focal length; skip a few so series differ.
  const chosen = ranges.filter((_, i) => i === 0 || i === ranges.length - 1 || rnd() > 0.06);
  chosen.forEach((focal, index) => {
    const isZoom = Array.isArray(focal);
    const long = isZoom ? focal[1] : focal;
    const scale = Math.min(1, Math.log(long) / Math.log(ranges.length ? (isZoom ? 400 : 180) : 180));
    const start = isZoom || index === 0 || long > 150 ? round(stop + (long > 150 ? 0.4 : 0), 1) : stop;
    const ramp = isZoom && a.ramp && rnd() < 0.5;
    const focalName = isZoom ? `${focal[0]}-${focal[1]}mm` : mmText(focal);
    const apertureName = `${a.unit === 't' ? 'T' : 'f/'}${start}${ramp ? `-${round(start + 1.6, 1)}` : ''}`;
    const variant = rnd() < 0.06 ? (rnd() < 0.5 ? 'Mk II' : 'Close Focus') : null;
    const definition = {
      stableKey: `def.${seriesKey.slice(7)}.${isZoom ? `${focal[0]}-${focal[1]}` : String(focal)}${variant ? `.${slug(variant)}` : ''}`,
      manufacturerStableKey: series.manufacturerStableKey,
      seriesStableKey: seriesKey,
      displayName: `${series.displayName} ${focalName} ${apertureName}`,
      lensKind: a.kind,
      opticalFormat: a.format,
      focalLengthMm: isZoom ? null : focal,
      zoomFromMm: isZoom ? focal[0] : null,
      zoomToMm: isZoom ? focal[1] : null,
      apertureUnit: a.unit,
      apertureMode: ramp ? 'range' : 'fixed',
      apertureStart: start,
      apertureEnd: ramp ? round(start + 1.6, 1) : null,
      variantKey: variant,
      mounts: rnd() < 0.1 ? [series.mounts[0]] : null,
      coverage: !isZoom && long >= 100 && a.coverage === 'Super 35' && rnd() < 0.3 ? 'Full Frame (covers 36x24)' : null,
      imageCircleMm: null,
      squeezeFactor: null,
      minimumFocusM: round(a.focus[0] + scale * (a.focus[1] - a.focus[0]) + rnd() * 0.05, 2),
      frontDiameterMm: isZoom && long > 150 ? frontBase + 20 : frontBase,
      filterThreadMm: filter,
      weightKg: round(a.weight[0] + scale * (a.weight[1] - a.weight[0]) + rnd() * 0.1, 2),
      minimumAperture: minStop,
      lengthMm: round(a.length[0] + scale * (a.length[1] - a.length[0]), 1),
      irisBlades: blades,
      filterThreadStatus: filter ? 'threaded' : 'none',
      enrichmentSourceIds: sources.length > 2 && rnd() < 0.3 ? [sources[2].stableKey] : null,
      sourceIds: [sources[rnd() < 0.7 ? 0 : 1].stableKey],
      notes: rnd() < 0.08 ? 'Rehoused from the original stills design.' : null,
    };
    // A few makers publish no stop for odd lenses; the artifact then says so explicitly.
    if (rnd() < 0.02) {
      definition.apertureMode = 'unspecified';
      definition.apertureStart = null;
      definition.apertureEnd = null;
    }
    definitions.push(definition);
  });
  return { series, definitions };
}

function brandFor(index) {
  if (index < BRANDS.length) return BRANDS[index];
  const n = index + 1;
  const keys = Object.keys(ARCHETYPES);
  return {
    key: `synthetic-${n}`, name: `Synthetic Optics ${n}`, aliases: [`SO${n}`],
    series: [0, 1, 2, 3].map((i) => keys[(index * 3 + i * 5) % keys.length]),
  };
}

// Without `definitions` the catalog is the sample: every named brand with all its lines.
// With it, brands are added (named first, then synthetic) until that many definitions exist.
export function generateCatalog({ definitions: target = null, seed = 20241105, version = 1, schemaVersion = 2 } = {}) {
  const rnd = mulberry32(seed);
  const artifact = { registryKey: REGISTRY_KEY, schemaVersion, version, manufacturers: [], series: [], definitions: [], sources: [] };
  for (let b = 0; target === null ? b < BRANDS.length : artifact.definitions.length < target; b += 1) {
    const brand = brandFor(b);
    artifact.manufacturers.push({ stableKey: `mfr.${brand.key}`, displayName: brand.name, aliases: brand.aliases });
    const sources = makeBrandSources(brand, rnd);
    artifact.sources.push(...sources);
    brand.series.forEach((archetype, ordinal) => {
      const { series, definitions } = makeSeries(brand, archetype, ordinal + b, rnd, sources);
      artifact.series.push(series);
      artifact.definitions.push(...definitions);
    });
  }
  if (target !== null) {
    artifact.definitions.length = target;
    const used = new Set(artifact.definitions.map((d) => d.seriesStableKey));
    artifact.series = artifact.series.filter((s) => used.has(s.stableKey));
  }
  return stripNulls(artifact);
}

// Optional values are left out rather than written as null, as the publisher does.
function stripNulls(value) {
  if (Array.isArray(value)) return value.map(stripNulls);
  if (value && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).filter(([, v]) => v !== null && v !== undefined).map(([k, v]) => [k, stripNulls(v)]));
  }
  return value;
}

// The next published version: one new brand with a new line, one lens withdrawn, one lens re-measured.
export function nextCatalogVersion(artifact) {
  const next = structuredClone(artifact);
  next.version = (Number.isInteger(artifact.version) ? artifact.version : 0) + 1;
  const rnd = mulberry32(next.version * 7919);
  const brand = {
    key: `newcomer-v${next.version}`, name: `Nordlys Optik v${next.version}`, aliases: ['Nordlys'], series: [],
  };
  next.manufacturers.push({ stableKey: `mfr.${brand.key}`, displayName: brand.name, aliases: brand.aliases });
  const sources = makeBrandSources(brand, rnd);
  next.sources.push(...stripNulls(sources));
  const { series, definitions } = makeSeries(brand, 'anaFFx18', 0, rnd, sources);
  next.series.push(stripNulls(series));
  next.definitions.push(...stripNulls(definitions.slice(0, 3)));
  const withdrawn = next.definitions.findIndex((d) => !d.manufacturerStableKey.startsWith('mfr.newcomer'));
  if (withdrawn >= 0) next.definitions.splice(withdrawn, 1);
  const remeasured = next.definitions.find((d) => typeof d.weightKg === 'number' && !d.manufacturerStableKey.startsWith('mfr.newcomer'));
  if (remeasured) remeasured.weightKg = round(remeasured.weightKg + 0.05, 2);
  return next;
}

export function artifactCounts(artifact) {
  const count = (list) => (Array.isArray(list) ? list.length : 0);
  return {
    manufacturers: count(artifact.manufacturers),
    series: count(artifact.series),
    definitions: count(artifact.definitions),
    sources: count(artifact.sources),
  };
}

function main(argv) {
  const args = { definitions: null, seed: undefined, version: undefined, out: null };
  for (let i = 0; i < argv.length; i += 1) {
    const [name, value] = [argv[i], argv[i + 1]];
    if (name === '--definitions') args.definitions = Number.parseInt(value, 10);
    else if (name === '--seed') args.seed = Number.parseInt(value, 10);
    else if (name === '--version') args.version = Number.parseInt(value, 10);
    else if (name === '--out') args.out = value;
    else {
      process.stderr.write('usage: generate.mjs [--definitions N] [--seed S] [--version V] [--out FILE[.gz]]\n');
      process.exit(2);
    }
    i += 1;
  }
  if (args.definitions !== null && !(args.definitions >= 0)) {
    process.stderr.write('--definitions must be a number of at least 0\n');
    process.exit(2);
  }
  const bytes = Buffer.from(JSON.stringify(generateCatalog(args)));
  if (!args.out) process.stdout.write(bytes);
  else writeFileSync(args.out, args.out.endsWith('.gz') ? gzipSync(bytes) : bytes);
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) main(process.argv.slice(2));
