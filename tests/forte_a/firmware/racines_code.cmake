# cmake -DENTREE=<labels.lbl> -DSORTIE=<roots> -P racines_code.cmake
# The firmware's code labels (below its data, which starts at 0xE000): the
# roots a translation of it takes. Data labels would make text and tables
# code.
file(STRINGS ${ENTREE} lignes REGEX "^al 00[C-D][0-9A-F][0-9A-F][0-9A-F] ")
string(REPLACE ";" "\n" texte "${lignes}")
file(WRITE ${SORTIE} "${texte}\n")
