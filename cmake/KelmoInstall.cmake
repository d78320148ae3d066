# The installed hall is one self-contained program folder, because the
# updater replaces files in the folder it runs from: KelmoPlazor, Update,
# Skins/ and the shipped catalogue copy side by side, as the build tree lays
# them out in bin/. Desktop integration (menu entry, icons, AppStream data)
# goes where the desktop looks for it.

# The default prefix is a folder of its own, not /usr/local: the updater
# writes into the program folder and must not scatter files among others'.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "/opt/kelmo" CACHE PATH "Install prefix" FORCE)
endif()
include(GNUInstallDirs)

# The program folder, relative to the prefix ("." puts the programs right in
# it: /opt/kelmo/KelmoPlazor).
set(KELMO_INSTALL_PROGRAM_DIR "." CACHE STRING "Program folder, relative to the install prefix")
# Root of the menu entry, icons and AppStream data; relative to the prefix
# unless absolute. The package sets /usr/share so that desktops find them.
set(KELMO_INSTALL_XDG_DATA_DIR "${CMAKE_INSTALL_DATAROOTDIR}" CACHE STRING
  "Where applications/, icons/ and metainfo/ go (relative to the prefix unless absolute)")
# The catalogue copy a first start shows before the portal answers. The hall
# ignores a copy whose games live on another portal than the configured one,
# so a package ships the copy of the portal it is built for; empty ships none.
set(KELMO_SHIPPED_CATALOGUE "${CMAKE_SOURCE_DIR}/resources/menucache.xml" CACHE FILEPATH
  "Catalogue copy installed as menucache.xml beside the program (empty: none)")

set(KELMO_APP_ID "org.kelmo.Plazor")
set(KELMO_ICON_SIZES 16 22 24 32 48 64 128 256)

# --- the program folder -------------------------------------------------
install(TARGETS KelmoPlazor RUNTIME DESTINATION "${KELMO_INSTALL_PROGRAM_DIR}" COMPONENT hall)
if(TARGET Update)
  install(TARGETS Update RUNTIME DESTINATION "${KELMO_INSTALL_PROGRAM_DIR}" COMPONENT hall)
endif()
install(DIRECTORY "${CMAKE_SOURCE_DIR}/skins/" DESTINATION "${KELMO_INSTALL_PROGRAM_DIR}/Skins" COMPONENT hall)
if(KELMO_SHIPPED_CATALOGUE)
  if(NOT EXISTS "${KELMO_SHIPPED_CATALOGUE}")
    message(FATAL_ERROR "KELMO_SHIPPED_CATALOGUE names a missing file: ${KELMO_SHIPPED_CATALOGUE}")
  endif()
  install(FILES "${KELMO_SHIPPED_CATALOGUE}" DESTINATION "${KELMO_INSTALL_PROGRAM_DIR}"
    RENAME menucache.xml COMPONENT hall)
endif()

# --- desktop integration --------------------------------------------------
set(_kelmo_pkg "${CMAKE_SOURCE_DIR}/packaging")
set(_kelmo_gen "${CMAKE_BINARY_DIR}/packaging")
# The menu entry starts the program by its installed path (/opt is not on
# PATH), so it is written at install time, when the prefix is final
# (`cmake --install --prefix` may change it).
install(CODE "
  set(KELMO_EXEC_PATH \"\${CMAKE_INSTALL_PREFIX}/${KELMO_INSTALL_PROGRAM_DIR}/KelmoPlazor\")
  cmake_path(NORMAL_PATH KELMO_EXEC_PATH)
  configure_file(\"${_kelmo_pkg}/${KELMO_APP_ID}.desktop.in\" \"${_kelmo_gen}/${KELMO_APP_ID}.desktop\" @ONLY)
" COMPONENT hall)
install(FILES "${_kelmo_gen}/${KELMO_APP_ID}.desktop"
  DESTINATION "${KELMO_INSTALL_XDG_DATA_DIR}/applications" COMPONENT hall)
install(FILES "${_kelmo_pkg}/${KELMO_APP_ID}.metainfo.xml"
  DESTINATION "${KELMO_INSTALL_XDG_DATA_DIR}/metainfo" COMPONENT hall)

# Every icon size is drawn from the one SVG picture at build time.
set(_kelmo_svg "${_kelmo_pkg}/icons/${KELMO_APP_ID}.svg")
find_program(KELMO_RSVG_CONVERT rsvg-convert)
if(NOT KELMO_RSVG_CONVERT)
  message(WARNING "rsvg-convert (Debian librsvg2-bin) not found: the install carries only the scalable icon")
endif()
set(_kelmo_icon_pngs)
foreach(size IN LISTS KELMO_ICON_SIZES)
  set(_png "${_kelmo_gen}/icons/${size}x${size}/${KELMO_APP_ID}.png")
  if(KELMO_RSVG_CONVERT)
    add_custom_command(OUTPUT "${_png}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${_kelmo_gen}/icons/${size}x${size}"
      COMMAND ${KELMO_RSVG_CONVERT} -w ${size} -h ${size} -o "${_png}" "${_kelmo_svg}"
      DEPENDS "${_kelmo_svg}"
      COMMENT "Drawing the ${size}x${size} program icon" VERBATIM)
    list(APPEND _kelmo_icon_pngs "${_png}")
    install(FILES "${_png}" DESTINATION "${KELMO_INSTALL_XDG_DATA_DIR}/icons/hicolor/${size}x${size}/apps"
      COMPONENT hall)
  endif()
endforeach()
add_custom_target(kelmo_icons ALL DEPENDS ${_kelmo_icon_pngs})
install(FILES "${_kelmo_svg}" DESTINATION "${KELMO_INSTALL_XDG_DATA_DIR}/icons/hicolor/scalable/apps" COMPONENT hall)

include(${CMAKE_CURRENT_LIST_DIR}/KelmoPackage.cmake)

# What an install must hold, for tests/install.
file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/packaging/install-facts.cmake" CONTENT "\
set(KELMO_APP_ID \"${KELMO_APP_ID}\")
set(KELMO_ICON_SIZES \"${KELMO_ICON_SIZES}\")
set(KELMO_INSTALL_PROGRAM_DIR \"${KELMO_INSTALL_PROGRAM_DIR}\")
set(KELMO_INSTALL_XDG_DATA_DIR \"${KELMO_INSTALL_XDG_DATA_DIR}\")
set(KELMO_SHIPPED_CATALOGUE \"${KELMO_SHIPPED_CATALOGUE}\")
set(KELMO_WITH_UPDATE $<TARGET_EXISTS:Update>)
set(KELMO_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
")
