import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';

export default [
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  reactHooks.configs.flat.recommended,
  {
    files: ['**/*.{js,jsx}'],
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: 'module',
      globals: { ...globals.browser },
      parserOptions: { ecmaFeatures: { jsx: true } },
    },
    // With JSX parsing on, ESLint's scope analysis counts a capitalised tag
    // (<Icon />, <Parts.Item />) as a use of its variable, so no-unused-vars
    // needs no exemption; lower-case tags are elements and count for nothing.
    rules: {
      'no-unused-vars': 'error',
    },
  },
  {
    files: ['test/**/*.js', 'tools/**/*.js', '*.config.js'],
    languageOptions: { globals: { ...globals.node } },
  },
  // The bridge that the shell places in the page before the page's own
  // scripts run: a classic script of the shell's, embedded by its build and
  // linted from the project's folder (scripts/test.d/20-frontend.sh).
  {
    files: ['src/shell/bridge.js'],
    languageOptions: { sourceType: 'script' },
  },
];
