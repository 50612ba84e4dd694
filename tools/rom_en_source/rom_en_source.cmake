# cmake -DENTREE=<rom.bin> -DSORTIE=<file.cpp> -DESPACE=<namespace> -DNOM=<symbol> -DTAILLE=<bytes> -P rom_en_source.cmake
# Writes a C++ source holding the first TAILLE bytes of the image as `const uint8_t* const NOM`.
file(SIZE ${ENTREE} taille_fichier)
if(taille_fichier LESS TAILLE)
  message(FATAL_ERROR "${ENTREE}: ${taille_fichier} bytes, ${TAILLE} expected")
endif()
file(READ ${ENTREE} hex LIMIT ${TAILLE} HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," octets "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" octets "${octets}")
file(WRITE ${SORTIE}.tmp
"// Generated from ${ENTREE}; do not edit.\n#include <cstdint>\n\nnamespace ${ESPACE} {\nnamespace {\nconst uint8_t image[${TAILLE}] = {\n${octets}\n};\n}\nextern const uint8_t* const ${NOM};\nconst uint8_t* const ${NOM} = image;\n}\n")
file(RENAME ${SORTIE}.tmp ${SORTIE})
