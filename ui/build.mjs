// Bundles the page's script and style sheet.
//   node ui/build.mjs              writes ui/assets/nimbra.js and ui/assets/nimbra.css
//   node ui/build.mjs --out DIR    writes the whole served tree into DIR:
//                                  index.html, profile-probe.html, assets/nimbra.{js,css}
import { copyFile, mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const here = path.dirname(fileURLToPath(import.meta.url));

function outputDirectory(argv) {
  const at = argv.indexOf('--out');
  if (at === -1) return null;
  const value = argv[at + 1];
  if (!value) throw new Error('--out needs a directory');
  return path.resolve(value);
}

const out = outputDirectory(process.argv.slice(2));
const assets = out ? path.join(out, 'assets') : path.join(here, 'assets');
await mkdir(assets, { recursive: true });

// WebKitGTK 2.4x and the WKWebView of macOS 13+ both read Safari 16 syntax.
const common = { bundle: true, target: ['safari16'], logLevel: 'warning', legalComments: 'none' };
await esbuild.build({
  ...common,
  entryPoints: [path.join(here, 'src/main.js')],
  outfile: path.join(assets, 'nimbra.js'),
  format: 'iife',
});
await esbuild.build({
  ...common,
  entryPoints: [path.join(here, 'src/styles/index.css')],
  outfile: path.join(assets, 'nimbra.css'),
});

if (out) {
  for (const page of ['index.html', 'profile-probe.html']) {
    await copyFile(path.join(here, page), path.join(out, page));
  }
}
