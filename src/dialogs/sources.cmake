# The hall's dialogs; the message-box function they ask through lives with
# the controls.
list(APPEND KELMO_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DlgLogin.cpp
)
# The settings dialog, its two pages and the hot-key field.
list(APPEND KELMO_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DlgOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DlgSettingBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DlgSetSkin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HotKeyEdit.cpp
)
# The exit confirmation and the about box, on the frame they share.
list(APPEND KELMO_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SkinDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloseDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AboutDlg.cpp
)
# A page's script dialogs, drawn on the same frame.
list(APPEND KELMO_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/PageDialog.cpp
)
