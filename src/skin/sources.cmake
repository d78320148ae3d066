# The skin model and the colour arithmetic need no widget; the skinned
# controls do.
list(APPEND KELMO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ColorAdjust.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColorAdjustAvx2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkinElement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkinImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkinImageFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkinImageList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkinManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkinParse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkinTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TabStrip.cpp
)

# The page tab bar and null-safe element drawing for the frame's bars.
list(APPEND KELMO_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/PageTabBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkinElementDraw.cpp
)
list(APPEND KELMO_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BitmapFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BossKeyButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ButtonEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloseBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinkStatic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MDIClientWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrettyBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkinResources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkinStateWidget.cpp
  ${CMAKE_SOURCE_DIR}/resources/skin/skin.qrc
)
