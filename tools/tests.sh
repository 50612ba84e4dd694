#!/bin/sh
# Builds everything (installing what is missing) and runs every test.
set -e
racine=$(cd "$(dirname "$0")/.." && pwd)
build=${TALMERE_BUILD:-$racine/build/tests}
"$racine/tools/paquets.sh" cmake ninja-build g++ libgtest-dev libbenchmark-dev cc65 stockfish
cmake -S "$racine" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release $TALMERE_CMAKE_OPTIONS
cmake --build "$build"
cd "$build" && ctest --output-on-failure -j "$(nproc)"
