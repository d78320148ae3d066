list(APPEND KELMO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FrameText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../skin/TabStrip.cpp
)
list(APPEND KELMO_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MainFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFramePages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UrlInput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LeftPane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../skin/PageTabBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../skin/SkinElementDraw.cpp
)
