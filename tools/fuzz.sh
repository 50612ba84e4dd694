#!/bin/sh
# Builds the libFuzzer harnesses (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one for TALMERE_FUZZ_SECONDES
# seconds (30 by default), three at a time. The corpus grows in
# <build>/corpus; a harness that fails leaves its input and log there.
set -eu
racine=$(cd "$(dirname "$0")/.." && pwd)
build=${TALMERE_BUILD:-$racine/build/fuzz}
secondes=${TALMERE_FUZZ_SECONDES:-30}
"$racine/tools/paquets.sh" cmake ninja-build clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S "$racine" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALMERE_TESTS=OFF -DTALMERE_FUZZ=ON > /dev/null
cmake --build "$build" --target harnais

corpus=$build/corpus
graine() {
    mkdir -p "$corpus/$1"
    printf '%b' "$3" > "$corpus/$1/graine_$2"
}
graine fuzz_fen depart 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\ne2e4 e7e5 g1f3'
graine fuzz_fen milieu 'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -\ne1g1 e1c1 d5e6'
graine fuzz_fen promotion '8/P6k/8/8/8/8/6Kp/8 w - -\na7a8q h2h1n'
graine fuzz_trouver_coup depart 'e2e4'
graine fuzz_trouver_coup promotion '8/P6k/8/8/8/8/6K1/8 w - -\na7a8q'
graine fuzz_position_go depart 'startpos moves e2e4 e7e5\nwtime 60000 btime 60000 winc 1000 binc 1000'
graine fuzz_position_go fen 'fen 4k2K/4p3/3n4/3Pp3/8/8/8/8 w - e6 0 1 moves d5e6\nmovetime 500'
graine fuzz_position_go infini 'startpos\ninfinite'
graine fuzz_options vitesse 'Vitesse value x20'
graine fuzz_options cible 'TempsCible value 30'
graine fuzz_lignes go '\011go wtime 2000 btime 2000\nisready   \n'
graine fuzz_position_module fen 'fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1 moves e7e5'
graine fuzz_position_module moves 'startpos moves e2e4 e7e5'
graine fuzz_position_module ep 'fen 4k2K/4p3/3n4/3Pp3/8/8/8/8 w - e6 0 1'
graine fuzz_position_module sans 'moves e2e4'

# A small quarantine keeps the memory of long runs in bounds.
export ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=64:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echecs=""
lancer() {
    mkdir -p "$corpus/$1"
    ( cd "$corpus" && "$build/fuzz/$1" -max_total_time="$secondes" -timeout=20 -rss_limit_mb=2560 \
        -print_final_stats=1 "$corpus/$1" > "$corpus/$1.log" 2>&1 ) || echo "$1" >> "$corpus/echecs"
}
rm -f "$corpus/echecs"
n=0
for h in fuzz_fen fuzz_trouver_coup fuzz_position_go fuzz_options fuzz_lignes fuzz_position_module; do
    [ -x "$build/fuzz/$h" ] || continue
    lancer "$h" &
    n=$((n + 1))
    [ $((n % 3)) -ne 0 ] || wait
done
wait
for h in fuzz_fen fuzz_trouver_coup fuzz_position_go fuzz_options fuzz_lignes fuzz_position_module; do
    [ -f "$corpus/$h.log" ] || continue
    echo "$h : $(grep -E '^stat::number_of_executed_units' "$corpus/$h.log" | awk '{print $2}') essais"
done
if [ -f "$corpus/echecs" ]; then
    for h in $(cat "$corpus/echecs"); do
        echo "== $h a echoue :" >&2
        tail -n 40 "$corpus/$h.log" >&2
    done
    exit 1
fi
echo "fuzz OK ($secondes s par harnais)"
