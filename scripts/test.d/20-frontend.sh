#!/usr/bin/env bash
# The page's own tests (records, formatting, history rules, the build's file set),
# after the lint of its sources (React's hook rules among them) and of the
# bridge script that the shell places in the page.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root/frontend"
[ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error
npm run --silent lint
# The shell's bridge script, with the page's rules.
(cd "$root" && frontend/node_modules/.bin/eslint --max-warnings 0 -c frontend/eslint.config.js src/shell/bridge.js)
npm test
