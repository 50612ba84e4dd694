#!/bin/sh
# Smoke run of the Windows program under wine, in a fresh prefix and a fresh
# directory: uci, isready, a position and "go movetime 3000" with the Forte A
# stand-in firmware as its ROM. Checks that the Forte A proposes a move with a
# depth, that "bestmove" comes in time and that the journals appear beside
# the program.
#   fumee_wine.sh <talmere.exe> <Forte A ROM image>
set -eu
exe=$1
rom=$2
. "$(dirname "$0")/wine_commun.sh"

dossier=$(mktemp -d)
trap 'finir_wine; rm -rf "$dossier"' EXIT INT TERM
preparer_wine "$dossier/prefixe"
mkdir "$dossier/programme"
cp "$exe" "$dossier/programme/talmere.exe"
sortie=$dossier/sortie.txt
: > "$sortie"

# Waits (at most $2 s) for a line of the program's output beginning with $1.
attendre() {
    n=0
    while ! grep -q "^$1" "$sortie"; do
        n=$((n + 1))
        [ "$n" -le $(($2 * 10)) ] || return 1
        sleep 0.1
    done
}

# Standard input stays open until "bestmove" has come.
{
    printf 'uci\nisready\n'
    attendre readyok 60 || true
    printf 'position startpos moves e2e4\ngo movetime 3000\n'
    date +%s > "$dossier/envoi"
    attendre bestmove 30 || true
    date +%s > "$dossier/reponse"
    printf 'quit\n'
} | FA_ROM="Z:$rom" timeout 120 "$WINE_PROGRAMME" "$dossier/programme/talmere.exe" > "$sortie" 2>/dev/null || true

echec() {
    echo "fumee wine : $1" >&2
    sed 's/^/  | /' "$sortie" >&2
    exit 1
}
tr -d '\r' < "$sortie" > "$sortie.unix"
mv "$sortie.unix" "$sortie"
grep -q '^uciok$' "$sortie" || echec "pas de uciok"
grep -q '^readyok$' "$sortie" || echec "pas de readyok"
grep -q '^bestmove [a-h][1-8][a-h][1-8]' "$sortie" || echec "pas de bestmove"
[ $(($(cat "$dossier/reponse") - $(cat "$dossier/envoi"))) -le 10 ] || echec "bestmove trop tard"
grep -Eq '^info string   \[1\] Novag Constellation Forte A  [a-h][1-8][a-h][1-8][qrbn]? +eval [^ ]+ +prof [1-9]' "$sortie" ||
    echec "la Forte A ne propose pas de coup avec une profondeur"
ls "$dossier"/programme/journaux/talmere_*_Forte_A.txt > /dev/null 2>&1 || echec "pas de journal de la Forte A"
ls "$dossier"/programme/journaux/talmere_*.txt > /dev/null 2>&1 || echec "pas de journal du programme"
grep -q '> bestmove ' "$dossier"/programme/journaux/talmere_[0-9]*[0-9].txt || echec "journal du programme incomplet"
echo "fumee wine : OK ($(grep '^bestmove' "$sortie"))"
