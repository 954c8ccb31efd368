import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import assetTags from './tools/asset-tags.js';

export default defineConfig({
  plugins: [react(), assetTags()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // One script and one style sheet: no preload helper, no split chunks.
    modulePreload: false,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
      },
    },
  },
  test: {
    include: ['test/**/*.test.js'],
    environment: 'node',
    // Local midnights, the daylight-saving change and the date and clock
    // texts are those of one known zone and locale, however the tests are
    // started; the workers are started with these in their environment.
    env: { TZ: 'America/New_York', LC_ALL: 'en_US.UTF-8' },
  },
});
