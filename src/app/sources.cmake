list(APPEND KELMO_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/HalvoApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StallProbe.cpp
)
# The message log needs nothing but Qt Core: it stays testable without a window.
list(APPEND KELMO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MessageLog.cpp
)
