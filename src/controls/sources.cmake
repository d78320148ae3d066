# Skinned widgets. The tab strip's geometry is plain arithmetic, tested
# without a window.
list(APPEND KELMO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TabStrip.cpp
)
list(APPEND KELMO_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BackgroundDrag.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BitmapFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BossKeyButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ButtonEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloseBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameNotice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FramePainter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinkStatic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MDIClientWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageEdgeBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageInfoBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageTabBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrettyBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkinResources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkinStateWidget.cpp
  ${CMAKE_SOURCE_DIR}/resources/skin/skin.qrc
)
