#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, the AddressSanitizer
# and UndefinedBehaviorSanitizer build, and the ThreadSanitizer build of the
# engine (Qt is not instrumented, so that build leaves the window out).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh

jobs=$(nproc)
export TONVIK_REAL_DRIVES=0 QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy

for preset in default asan tsan; do
  echo "== $preset build"
  cmake --preset "$preset" -G Ninja >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

# Most tests wait on the clock (sound played in real time, a program under a
# virtual X server) far more than they compute, so twice as many run at once
# as there are cores; the longest start first (their COST).
status=0
for preset in default asan tsan; do
  echo "== $preset tests"
  ctest --preset "$preset" -j "$((2 * jobs))" || status=1
done
exit $status
