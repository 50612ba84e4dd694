#!/bin/sh
# Builds the engine (installing what is missing) and starts it on standard input/output.
set -e
racine=$(cd "$(dirname "$0")/.." && pwd)
"$racine/tools/paquets.sh" cmake ninja-build g++ >&2
# The arbiter is optional: without it the engine decides with the rules alone.
"$racine/tools/paquets.sh" stockfish >&2 || echo "Sans Stockfish, l'arbitre est absent." >&2
cmake -S "$racine" -B "$racine/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALMERE_TESTS=OFF >&2
cmake --build "$racine/build/release" --target talmere >&2
exec "$racine/build/release/host/talmere"
