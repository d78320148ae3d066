# The Debian package (scripts/package drives it): the hall's component only,
# its library dependencies derived by dpkg-shlibdeps from the programs, plus
# what the programs load at run time without linking it.

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kelmo-plazor")
set(CPACK_PACKAGE_VENDOR "Kelmo")
set(CPACK_PACKAGE_CONTACT "Kelmo developers <dev@kelmo.invalid>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kelmo游戏大厅 - desktop game hall for the Kelmo web-game portal")
set(CPACK_PACKAGE_DESCRIPTION "The game hall signs in to the portal with a passport account, \
lists the portal's games in a tree and plays each in a tab of its own.")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_COMPONENTS_ALL hall)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};hall;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debug information stays in the build tree; the package ships lean programs.
set(CPACK_STRIP_FILES ON)
# Loaded at run time rather than linked: the web engine's page process and
# its resources, the X11 platform plugin, and the Chinese font every text
# of the hall needs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6webenginecore6-bin, qt6-qpa-plugins, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins")

include(CPack)
