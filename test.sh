#!/usr/bin/env bash
# Installs what is missing, builds the suite twice (plain, and under
# AddressSanitizer with UBSan) and runs every test through CTest in both.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
jobs=$(nproc)

# The rules engine's oracle test runs an npm rules library under node.
echo "== oracle packages"
(cd tests/core/oracle && npm ci --no-audit --no-fund --loglevel=error)

run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DMOX_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 900
}

echo "== plain build"
run_build build
echo "== AddressSanitizer + UBSan build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_build build-asan -DMOX_SANITIZE=ON
