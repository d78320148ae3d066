# The Update program's window-free part: update.ini, the package check and
# the cabinet install.
list(APPEND KELMO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/IniFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VerifiedPackage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CabinetInstaller.cpp
)
