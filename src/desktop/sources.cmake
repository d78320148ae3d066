# Desktop services without a window of their own. Auto-start needs no window
# system; the system-wide hot key needs the X connection.
list(APPEND KELMO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AutoStart.cpp
)
list(APPEND KELMO_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BossKey.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlobalHotKey.cpp
  # Showing a hidden window again only once the window manager let go of it.
  ${CMAKE_CURRENT_LIST_DIR}/WindowWithdrawal.cpp
  # Wake-ups from sleep, from logind on the system bus or the clocks.
  ${CMAKE_CURRENT_LIST_DIR}/SleepWatch.cpp
)
# The notification-area icon and its menu.
list(APPEND KELMO_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TrayIcon.cpp
)
