# Sign-in, saved accounts, the password cipher and the session-cookie map:
# all window-free.
list(APPEND KELMO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AccountManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CookieDomainMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PasswordCipher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Rc4.cpp
)
