# The Update program's window-free part: update.ini and the cabinet install.
list(APPEND KELMO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/IniFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CabinetInstaller.cpp
)
