#!/bin/sh
# Runs the Win32 side's test programs of a cross build under wine, in a fresh
# prefix, each within a time limit.
#   tests_wine.sh <directory of plateforme_tests.exe, arbitre_pont_tests.exe, faux_moteur.exe>
set -eu
bin=$1
. "$(dirname "$0")/wine_commun.sh"

dossier=$(mktemp -d)
trap 'finir_wine; rm -rf "$dossier"' EXIT INT TERM
preparer_wine "$dossier/prefixe"
statut=0
for essai in plateforme_tests arbitre_pont_tests; do
    echo "-- $essai.exe (wine)"
    if ! (cd "$bin" && timeout 300 "$WINE_PROGRAMME" "./$essai.exe" --gtest_brief=1); then
        echo "$essai.exe : echec sous wine" >&2
        statut=1
    fi
done
exit $statut
