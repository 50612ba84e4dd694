# The user's ROM images: TALMERE_ROMS names their folder (default roms/).
#
# For each machine <nom> (cfortea, mm4, par_ex), talmere_rom_<nom> is the
# image's path when <nom>.bin is in the folder, else empty, and
# talmere_racines_<nom> likewise for its extra roots <nom>.racines. The paths
# are copies in the build tree, refreshed before anything else at every
# build whenever their content differs: an image replaced by an older file
# is seen too. Consumers depend on the target talmere_roms and on the copy.
set(TALMERE_ROMS ${CMAKE_SOURCE_DIR}/roms CACHE PATH
  "Folder of the ROM images (cfortea.bin, mm4.bin, par_ex.bin) and their extra roots (<name>.racines)")
get_filename_component(_roms_dossier "${TALMERE_ROMS}" ABSOLUTE BASE_DIR ${CMAKE_BINARY_DIR})

# Which files are there decides what the configure builds: the glob is
# checked again at every build, so one added or removed configures again.
set(_roms_noms cfortea.bin cfortea.racines mm4.bin mm4.racines par_ex.bin par_ex.racines)
set(_roms_chemins)
foreach(n ${_roms_noms})
  list(APPEND _roms_chemins ${_roms_dossier}/${n})
endforeach()
file(GLOB _roms_presentes CONFIGURE_DEPENDS ${_roms_chemins})

set(_roms_copies)
set(_roms_commandes)
set(_roms_vues)
foreach(nom cfortea mm4 par_ex)
  set(talmere_rom_${nom} "")
  set(talmere_racines_${nom} "")
  foreach(ext bin racines)
    set(source ${_roms_dossier}/${nom}.${ext})
    if(source IN_LIST _roms_presentes)
      set(copie ${CMAKE_BINARY_DIR}/CMakeFiles/roms_vues/${nom}.${ext})
      if(ext STREQUAL "bin")
        set(talmere_rom_${nom} ${copie})
      else()
        set(talmere_racines_${nom} ${copie})
      endif()
      list(APPEND _roms_copies ${copie})
      list(APPEND _roms_commandes COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${copie})
      list(APPEND _roms_vues ${nom}.${ext})
    endif()
  endforeach()
endforeach()

if(_roms_vues)
  list(JOIN _roms_vues " " _roms_liste)
  message(STATUS "Images ROM (${_roms_dossier}) : ${_roms_liste}")
else()
  message(STATUS "Images ROM (${_roms_dossier}) : aucune")
endif()

if(_roms_copies)
  add_custom_target(talmere_roms ${_roms_commandes} BYPRODUCTS ${_roms_copies} VERBATIM)
else()
  add_custom_target(talmere_roms)
endif()

# talmere_sans_test(<test> <raison>): notes at configure a test left out of
# this build and why.
function(talmere_sans_test test raison)
  message(STATUS "Test laisse de cote : ${test} (${raison})")
endfunction()
