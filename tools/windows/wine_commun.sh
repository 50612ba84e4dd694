# Shared by the wine runs: finds wine and keeps its prefix apart.
# Debian's wine64 package puts its loader outside the PATH.
WINE_PROGRAMME=$(command -v wine64 || true)
[ -n "$WINE_PROGRAMME" ] || { [ -x /usr/lib/wine/wine64 ] && WINE_PROGRAMME=/usr/lib/wine/wine64; } || true
[ -n "$WINE_PROGRAMME" ] || WINE_PROGRAMME=$(command -v wine || true)
[ -n "$WINE_PROGRAMME" ] || { echo "wine introuvable (paquet wine64)" >&2; exit 1; }
WINESERVER_PROGRAMME=$(command -v wineserver || true)
[ -n "$WINESERVER_PROGRAMME" ] || WINESERVER_PROGRAMME=/usr/lib/wine/wineserver

preparer_wine() {
    WINEPREFIX=$1
    WINEDEBUG=-all
    WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
    timeout 120 "$WINE_PROGRAMME" wineboot -i > /dev/null 2>&1 || true
}

finir_wine() {
    [ -n "${WINEPREFIX:-}" ] && timeout 20 "$WINESERVER_PROGRAMME" -k > /dev/null 2>&1 || true
}
