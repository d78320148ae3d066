list(APPEND KELMO_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CrashedPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HalvoView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageBridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageDialogHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageDownloads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageGraphics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageKeepAlive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PagePermissions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageProfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageSessionWatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProfileCookieSink.cpp
)
