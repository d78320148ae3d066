# The ground every other folder stands on: data folder, shared block, private
# messages, string table, portal addresses and the XML cursor.
list(APPEND KELMO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DataFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstanceBlock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StringTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortalConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XmlCursor.cpp
)

# The version header, generated from the project version (a bare major
# version counts as .0).
set(KELMO_VERSION_MINOR ${PROJECT_VERSION_MINOR})
if(KELMO_VERSION_MINOR STREQUAL "")
  set(KELMO_VERSION_MINOR 0)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildVersion.h.in ${CMAKE_BINARY_DIR}/generated/base/BuildVersion.h @ONLY)
