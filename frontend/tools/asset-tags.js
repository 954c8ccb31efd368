// The desktop program embeds exactly four page files, and each asset name
// carries a tag of eight letters and digits. Vite's own hashes may hold "-"
// and "_", so the tags are derived here from each file's content instead.
import { createHash } from 'node:crypto';
import { readFileSync, readdirSync, renameSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

/** Eight base-36 characters of the SHA-256 digest of `bytes`. */
export function contentTag(bytes) {
  const hex = createHash('sha256').update(bytes).digest('hex');
  return BigInt('0x' + hex.slice(0, 16)).toString(36).padStart(13, '0').slice(-8);
}

export default function assetTags() {
  let outDir = 'dist';
  return {
    name: 'vonta-asset-tags',
    apply: 'build',
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
    },
    closeBundle() {
      const assets = join(outDir, 'assets');
      const files = readdirSync(assets);
      const htmlPath = join(outDir, 'index.html');
      let html = readFileSync(htmlPath, 'utf8');
      for (const ext of ['js', 'css']) {
        const found = files.filter((f) => f.endsWith('.' + ext));
        if (found.length !== 1) {
          throw new Error(`expected one .${ext} asset, found ${found.length}`);
        }
        const old = found[0];
        const tag = contentTag(readFileSync(join(assets, old)));
        const name = `index-${tag}.${ext}`;
        renameSync(join(assets, old), join(assets, name));
        const before = html;
        html = html.split(`/assets/${old}`).join(`/assets/${name}`);
        if (html === before) throw new Error(`index.html does not name /assets/${old}`);
      }
      writeFileSync(htmlPath, html);
    },
  };
}
