# The skin model and the colour arithmetic need no widget; drawing elements
# onto a widget's painter does.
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
)
list(APPEND KELMO_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SkinElementDraw.cpp
)
