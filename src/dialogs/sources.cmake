# The hall's dialogs; the message-box function they ask through lives with
# the controls.
list(APPEND KELMO_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DlgLogin.cpp
)
