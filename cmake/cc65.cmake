# talmere_assembler(<name> SOURCE <file.s> CONFIG <file.cfg> [DEFINES A=1 ...])
# Assembles a 65C02 program with ca65/ld65 into ${CMAKE_CURRENT_BINARY_DIR}/<name>.bin
# (labels in <name>.lbl, the roots a translation of it may take) and adds a
# target <name> that builds it.
find_program(CA65 ca65)
find_program(LD65 ld65)

function(talmere_assembler name)
  cmake_parse_arguments(A "" "SOURCE;CONFIG" "DEFINES;DEPENDS" ${ARGN})
  if(NOT CA65 OR NOT LD65)
    message(FATAL_ERROR "ca65/ld65 not found: install the Debian package cc65")
  endif()
  set(obj ${CMAKE_CURRENT_BINARY_DIR}/${name}.o)
  set(bin ${CMAKE_CURRENT_BINARY_DIR}/${name}.bin)
  set(defs)
  foreach(d ${A_DEFINES})
    list(APPEND defs -D ${d})
  endforeach()
  get_filename_component(src ${A_SOURCE} ABSOLUTE)
  get_filename_component(cfg ${A_CONFIG} ABSOLUTE)
  get_filename_component(srcdir ${src} DIRECTORY)
  add_custom_command(
    OUTPUT ${bin}
    BYPRODUCTS ${CMAKE_CURRENT_BINARY_DIR}/${name}.lbl
    COMMAND ${CA65} -g --cpu 65C02 -I ${srcdir} ${defs} -o ${obj} ${src}
    COMMAND ${LD65} -C ${cfg} -Ln ${CMAKE_CURRENT_BINARY_DIR}/${name}.lbl -o ${bin} ${obj}
    DEPENDS ${src} ${cfg} ${A_DEPENDS}
    COMMENT "ca65/ld65 ${name}"
    VERBATIM)
  add_custom_target(${name} DEPENDS ${bin})
endfunction()
