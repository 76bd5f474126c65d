#!/usr/bin/env bash
# Sets up, builds and starts Tessrin.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release >/dev/null
exec build/release/app/tessrin "$@"
