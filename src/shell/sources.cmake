list(APPEND KELMO_CORE_SOURCES
  # The frame's request receiver and its texts are window-free logic.
  ${CMAKE_CURRENT_LIST_DIR}/FrameRequestSink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameText.cpp
)
list(APPEND KELMO_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BossMode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameClosing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FramePlayTime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameResume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameUpdate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FullScreenMode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageFullScreen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFramePages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageAudio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageScreenshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageZoom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReopenTabs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TabKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TabMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TrayFavourites.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UrlInput.cpp
)
