import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { build } from 'vite';

const root = fileURLToPath(new URL('..', import.meta.url));
let outDir;
let files;

function listFiles(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? listFiles(path) : [relative(outDir, path)];
  });
}

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'vonta-page-'));
  await build({ root, logLevel: 'silent', build: { outDir, emptyOutDir: true } });
  files = listFiles(outDir).sort();
}, 60_000);

afterAll(() => {
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

describe('page build', () => {
  it('writes exactly the document, one script, one style sheet and the logo', () => {
    expect(files).toHaveLength(4);
    expect(files).toContain('index.html');
    expect(files).toContain('logo.png');
    expect(files.filter((f) => /^assets\/index-[0-9a-z]{8}\.js$/.test(f))).toHaveLength(1);
    expect(files.filter((f) => /^assets\/index-[0-9a-z]{8}\.css$/.test(f))).toHaveLength(1);
  });

  it('names both assets in the document, script before style sheet, last in the head', () => {
    const html = readFileSync(join(outDir, 'index.html'), 'utf8');
    const js = files.find((f) => f.endsWith('.js'));
    const css = files.find((f) => f.endsWith('.css'));
    const order = [
      '<!doctype html>',
      '<html lang="en">',
      '<meta charset="UTF-8" />',
      '<link rel="icon" type="image/png" href="/logo.png" />',
      '<meta name="viewport" content="width=device-width, initial-scale=1.0" />',
      '<title>Vonta</title>',
      'family=Space+Grotesk:wght@300;400;500;600;700&family=Nunito:wght@400;500;600;700;800&display=swap',
      'family=Material+Symbols+Outlined:wght,FILL@100..700,0..1&display=swap',
      `<script type="module" crossorigin src="/${js}"></script>`,
      `<link rel="stylesheet" crossorigin href="/${css}">`,
      '</head>',
      '<body class="text-text font-body h-screen flex overflow-hidden">',
      '<div id="root" class="flex-1 flex overflow-hidden w-full h-full"></div>',
    ];
    let at = -1;
    for (const fragment of order) {
      const next = html.indexOf(fragment, at + 1);
      expect(next, fragment).toBeGreaterThan(at);
      at = next;
    }
    expect(html).not.toMatch(/<script(?![^>]*src=)/);
  });

  it('puts the custom rules after the base styles and before the utilities, lg: last', () => {
    const css = readFileSync(join(outDir, files.find((f) => f.endsWith('.css'))), 'utf8');
    const at = (needle) => {
      const i = css.indexOf(needle);
      expect(i, needle).toBeGreaterThanOrEqual(0);
      return i;
    };
    const base = at('[type=text]');
    const custom = at('.squishy-btn{');
    const active = at('.sidebar-item.active{');
    const wave = at('.playing .wave-bar{');
    const utilities = at('.flex{');
    const large = at('@media(min-width:1024px)');
    expect(base).toBeLessThan(custom);
    expect(custom).toBeLessThan(active);
    expect(active).toBeLessThan(wave);
    expect(wave).toBeLessThan(utilities);
    expect(utilities).toBeLessThan(large);
    expect(css).toContain('@keyframes waveform');
    expect(css).toMatch(/\.shadow-neostyle\{[^}]*6px 6px 0px/);
    // Only the utilities the markup uses: a class the page never names is absent.
    expect(css).not.toContain('.grid-cols-12{');
  });

  it('ships the 578 × 578 RGBA logo', () => {
    const png = readFileSync(join(outDir, 'logo.png'));
    expect(png.subarray(1, 4).toString()).toBe('PNG');
    expect(png.readUInt32BE(16)).toBe(578);
    expect(png.readUInt32BE(20)).toBe(578);
    expect(png[24]).toBe(8); // bit depth
    expect(png[25]).toBe(6); // colour type: RGBA
  });
});
