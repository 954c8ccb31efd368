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
  },
});
