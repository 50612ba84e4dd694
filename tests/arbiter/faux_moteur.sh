#!/bin/sh
# A tiny UCI engine for the bridge's failure paths.
#   FAUX_JOURNAL  file that receives every line read
#   FAUX_REPONSE  lines ('|' between them) answered to a timed "go"; empty: no answer
#   FAUX_VERIF    the same for the "go depth" check
#   FAUX_STOP     the same for "stop" (nothing by default)
#   FAUX_UCI=0    never says "uciok"
#   FAUX_CRLF=1   ends its lines with CR LF, like a Windows engine
#   FAUX_MORT_RESEAU=1  dies at "isready" once it was given a network file
set -f
fin=""
[ "${FAUX_CRLF:-}" = 1 ] && fin=$(printf '\r')
dire() {
    ancien=$IFS
    IFS='|'
    for l in $1; do printf '%s%s\n' "$l" "$fin"; done
    IFS=$ancien
}
[ -n "${FAUX_JOURNAL:-}" ] && printf '# dossier %s\n' "$(pwd)" >> "$FAUX_JOURNAL"
reseau=""
defaut='info depth 1 score cp 5 pv e2e4|bestmove e2e4'
while IFS= read -r ligne; do
    [ -n "${FAUX_JOURNAL:-}" ] && printf '%s\n' "$ligne" >> "$FAUX_JOURNAL"
    case "$ligne" in
    uci)
        dire "id name Faux|option name Threads type spin default 1 min 1 max 512|option name Hash type spin default 16 min 1 max 4096|option name EvalFile type string default a.nnue|option name EvalFileSmall type string default b.nnue"
        [ "${FAUX_UCI:-1}" = 0 ] || dire uciok ;;
    "setoption name EvalFile value"*) reseau=1 ;;
    isready)
        if [ -n "$reseau" ] && [ "${FAUX_MORT_RESEAU:-}" = 1 ]; then
            dire "info string ERROR: The network file was not loaded successfully.|info string ERROR: The engine will be terminated now."
            exit 1
        fi
        dire readyok ;;
    "go depth"*) dire "${FAUX_VERIF-$defaut}" ;;
    go*) dire "${FAUX_REPONSE-$defaut}" ;;
    stop) dire "${FAUX_STOP:-}" ;;
    quit) exit 0 ;;
    esac
done
