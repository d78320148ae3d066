# The ground every other folder stands on: data folder, shared block, private
# messages, string table, portal addresses and the XML cursor.
list(APPEND KELMO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DataFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstanceBlock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StringTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortalConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XmlCursor.cpp
)
