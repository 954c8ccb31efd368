#!/usr/bin/env bash
# The page's own tests (records, formatting, history rules, the build's file set),
# after the lint of its sources (React's hook rules among them).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root/frontend"
[ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error
npm run --silent lint
npm test
