#!/bin/sh
# Builds the engine (installing what is missing) and starts it on standard input/output.
set -e
racine=$(cd "$(dirname "$0")/.." && pwd)
"$racine/tools/paquets.sh" cmake ninja-build g++ stockfish >&2
cmake -S "$racine" -B "$racine/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALMERE_TESTS=OFF >&2
cmake --build "$racine/build/release" --target talmere >&2
exec "$racine/build/release/host/talmere"
