// Bundles the page's script and style sheet with the esbuild program (Debian's `esbuild`
// package), by the same CMake script the program's build runs, so both use one set of
// options: cmake/bundle_page.cmake.
//   node ui/build.mjs              writes ui/assets/nimbra.js and ui/assets/nimbra.css
//   node ui/build.mjs --out DIR    also writes the whole served tree into DIR:
//                                  index.html, profile-probe.html, assets/nimbra.{js,css}
// ESBUILD and CMAKE name other programs than the ones on PATH.
import { execFileSync } from 'node:child_process';
import { copyFile, mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

function outputDirectory(argv) {
  const at = argv.indexOf('--out');
  if (at === -1) return null;
  const value = argv[at + 1];
  if (!value) throw new Error('--out needs a directory');
  return path.resolve(value);
}

const out = outputDirectory(process.argv.slice(2));
const staging = out ? path.join(out, 'assets') : await mkdtemp(path.join(tmpdir(), 'nimbra-page-'));
await mkdir(staging, { recursive: true });
try {
  execFileSync(process.env.CMAKE ?? 'cmake', [
    `-DESBUILD=${process.env.ESBUILD ?? 'esbuild'}`,
    `-DUI_DIR=${here}`,
    `-DSTAGING=${staging}`,
    '-P', path.join(here, '..', 'cmake', 'bundle_page.cmake'),
  ], { stdio: 'inherit' });
} finally {
  if (!out) await rm(staging, { recursive: true, force: true });
}

if (out) {
  for (const page of ['index.html', 'profile-probe.html']) {
    await copyFile(path.join(here, page), path.join(out, page));
  }
}
