import { defineConfig } from 'vitest/config';

// One build per page: the application (index.html, bundled by the desktop shell) and the
// component gallery (gallery.html, a development page only). Building them apart keeps the
// application's page at exactly one script module and one stylesheet, with no shared chunks.
export default defineConfig(({ mode }) => {
  const gallery = mode === 'gallery';
  return {
    base: './',
    esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
    build: {
      outDir: gallery ? 'dist-gallery' : 'dist',
      emptyOutDir: true,
      target: 'es2022',
      // Fonts stay files beside the page rather than data URLs inside the stylesheet.
      assetsInlineLimit: 0,
      cssCodeSplit: false,
      modulePreload: { polyfill: false },
      rollupOptions: { input: gallery ? 'gallery.html' : 'index.html' },
    },
    test: {
      include: ['src/**/*.test.{ts,tsx}'],
      environment: 'node',
      // Calendar-day rules are checked in a zone with daylight saving time, the harder case.
      env: { TZ: 'Europe/Berlin' },
    },
  };
});
