# The update check's window-free part: the update description, the version
# rule and the package signature check.
list(APPEND KELMO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/UpdateDescription.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PackageSignature.cpp
)

# The Ed25519 public key that update packages must be signed with. Without a
# key file the build trusts the test key kept in resources/ (the local portal
# signs with it); a release build names its real key here.
set(KELMO_UPDATE_PUBLIC_KEY "" CACHE FILEPATH "PEM file of the update signing public key")
if(KELMO_UPDATE_PUBLIC_KEY)
  file(READ ${KELMO_UPDATE_PUBLIC_KEY} _kelmo_pem)
  string(REGEX REPLACE "-----[^-]*-----" "" _kelmo_pem "${_kelmo_pem}")
  string(REGEX REPLACE "[ \t\r\n]" "" _kelmo_pem "${_kelmo_pem}")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/PackageSignature.cpp PROPERTIES
    COMPILE_DEFINITIONS "KELMO_UPDATE_PUBLIC_KEY_DER=\"${_kelmo_pem}\"")
endif()
