#!/bin/sh
# Compile options of the translations side by side, in one run. For each set
# of options, a Release build of its own (build/comparer/<n>) with
# TALMERE_TRADUCTION_OPTIONS set to it; in it, each translation of the
# benchmarks compiled alone, its time and peak memory measured; then the
# translated speed on bench_mm4, bench_parex, bench_traduction and
# bench_fa_appels, the rounds of every set interleaved so that a change in
# the machine's load falls on all of them alike.
#   comparer.sh [-t TOURS] "<options 1>" ["<options 2>" ...]
# e.g. comparer.sh "-O2 -fno-tree-slp-vectorize" "-O1 -fno-tree-slp-vectorize"
set -eu
racine=$(cd "$(dirname "$0")/../.." && pwd)
tours=7
if [ "${1:-}" = "-t" ]; then
    tours=$2
    shift 2
fi
[ $# -ge 1 ] || { echo "usage : comparer.sh [-t TOURS] \"<options>\" ..." >&2; exit 2; }
"$racine/tools/paquets.sh" cmake ninja-build g++ libbenchmark-dev cc65 time >&2
sortie=$racine/build/comparer
mkdir -p "$sortie"
resultats=$sortie/resultats.txt
: > "$resultats"

# The translations measured, "<label>:<library>" (a library of several
# chunks counts by its largest chunk and its total).
traductions="parex_troncons:banc_parex_troncons mm4_10500:banc_mm4_10500 fa_appels:fa_traduit_appels
parex_substitut:parex_traduit_firmware mm4_substitut:mm4_traduit_firmware"

# The measured chunks of a set's build, "<label> <object>" a line.
objets() {
    cibles=$(cd "$1" && ninja -t targets all)
    for t in $traductions; do
        bib=${t#*:}
        echo "$cibles" | sed -n "s|^\([^:]*/$bib\.dir/$bib/[a-z0-9_]*_bloc_[0-9]*\.cpp\.o\):.*|${t%%:*} \1|p"
    done
}

# Every set's build configured and its translations generated, side by side.
n=0
pids=
for options in "$@"; do
    n=$((n + 1))
    echo "== [$n] $options" >&2
    b=$sortie/$n
    (
        cmake -S "$racine" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DTALMERE_TRADUCTION_OPTIONS=$options" > /dev/null
        objets "$b" > "$b/objets.txt"
        while read -r nom o; do
            (cd "$b" && rm -f "$o" && ninja "$(echo "$o" | sed 's|CMakeFiles/[^/]*\.dir/||; s|\.o$||')" > /dev/null)
        done < "$b/objets.txt"
    ) &
    pids="$pids $!"
done
for p in $pids; do wait "$p" || { echo "comparer : une construction a echoue" >&2; exit 1; }; done

# Then each chunk compiled alone, the machine otherwise idle, and the
# benchmarks built around them.
n=0
for options in "$@"; do
    n=$((n + 1))
    b=$sortie/$n
    while read -r nom o; do
        (cd "$b" && /usr/bin/time -f "%e %M" -o "$b/temps.txt" ninja "$o" > /dev/null)
        echo "$n compilation $nom $(cat "$b/temps.txt")" >> "$resultats"
    done < "$b/objets.txt"
    (cd "$b" && ninja bench_mm4 bench_parex bench_traduction bench_fa_appels > /dev/null)
done

# cycles_par_s of the benchmark's one row (Google Benchmark, CSV).
colonne() {
    awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "\"cycles_par_s\"" || $i == "cycles_par_s") c = i; next }
             c && $1 !~ /^name/ { print $c / 1e6; exit }'
}
for tour in $(seq "$tours"); do
    n=0
    for options in "$@"; do
        n=$((n + 1))
        b=$sortie/$n/tools
        echo "-- tour $tour, [$n]" >&2
        v=$("$b/bench_mm4/bench_mm4" --benchmark_filter='traduit/4915200' --benchmark_format=csv 2>/dev/null | colonne)
        echo "$n vitesse bench_mm4 $v" >> "$resultats"
        v=$("$b/bench_parex/bench_parex" --benchmark_filter='traduit/5000000' --benchmark_format=csv 2>/dev/null | colonne)
        echo "$n vitesse bench_parex $v" >> "$resultats"
        "$b/bench_traduction/bench_traduction" 100000000 1 | awk -v n="$n" '
            /troncons, traduction/ { print n, "vitesse parex_troncons", $(NF - 3) * 1000 }
            /10500 instructions, traduction/ { print n, "vitesse mm4_10500", $(NF - 3) * 1000 }' >> "$resultats"
        "$b/bench_forte_a/bench_fa_appels" 300000000 1 | awk -v n="$n" '
            /appels, traduction/ { print n, "vitesse fa_appels", $(NF - 3) * 1000 }' >> "$resultats"
    done
done

# One line a set: compile time (s) and peak memory (MB) of each translation,
# then the translated speed (M cycles/s) of each benchmark: the median and
# the range (on a shared host the best is the least disturbed).
echo
n=0
for options in "$@"; do
    n=$((n + 1))
    echo "[$n] $options"
    awk -v n="$n" '$1 == n && $2 == "compilation" {
            s[$3] += $4; if ($5 > m[$3]) m[$3] = $5; if ($4 > x[$3]) x[$3] = $4; k[$3]++ }
        END { for (t in s) printf "  compilation %-16s %7.1f s %7.0f MB%s\n", t, x[t], m[t] / 1024,
                  (k[t] > 1 ? sprintf("  (%d blocs, %.1f s en tout ; le plus long)", k[t], s[t]) : "") }' "$resultats" | sort
    for banc in bench_mm4 bench_parex parex_troncons mm4_10500 fa_appels; do
        awk -v n="$n" -v b="$banc" '$1 == n && $2 == "vitesse" && $3 == b { print $4 }' "$resultats" | sort -g |
            awk -v b="$banc" '{ v[NR] = $1 } END { if (NR) printf "  vitesse %-18s %8.0f M cycles/s (%.0f-%.0f)\n", b, v[int((NR + 1) / 2)], v[1], v[NR] }'
    done
done
