# The update check's window-free part: the update description, the version
# rule and the package signature check.
list(APPEND KELMO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/UpdateDescription.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PackageSignature.cpp
)

# The Ed25519 public key that update packages must be signed with. The test
# key's private half is in resources/ for the local portal and the tests, so
# anyone can sign with it: a build trusts it only when asked to outright, and
# then calls itself a test build.
set(KELMO_UPDATE_PUBLIC_KEY "" CACHE FILEPATH "PEM file of the update signing public key")
option(KELMO_TRUST_TEST_KEY
  "Trust the repository's update test key (test and demo builds only: its private half is public)" OFF)
set(_kelmo_test_key_der "MCowBQYDK2VwAyEA4fSIguBcT5DHvK7iXpzmxsxKeDjWUp4HqE9g58LaOD4=")
if(KELMO_UPDATE_PUBLIC_KEY)
  if(NOT EXISTS "${KELMO_UPDATE_PUBLIC_KEY}")
    message(FATAL_ERROR "KELMO_UPDATE_PUBLIC_KEY names ${KELMO_UPDATE_PUBLIC_KEY}, which does not exist.")
  endif()
  file(READ "${KELMO_UPDATE_PUBLIC_KEY}" _kelmo_pem)
  if(NOT _kelmo_pem MATCHES "-----BEGIN PUBLIC KEY-----")
    message(FATAL_ERROR "KELMO_UPDATE_PUBLIC_KEY must be a PEM public key (-----BEGIN PUBLIC KEY-----), "
      "never the private key: ${KELMO_UPDATE_PUBLIC_KEY}")
  endif()
  string(REGEX REPLACE "-----[^-]*-----" "" _kelmo_der "${_kelmo_pem}")
  string(REGEX REPLACE "[ \t\r\n]" "" _kelmo_der "${_kelmo_der}")
  if(NOT _kelmo_der MATCHES "^[A-Za-z0-9+/=]+$")
    message(FATAL_ERROR "KELMO_UPDATE_PUBLIC_KEY holds no readable key: ${KELMO_UPDATE_PUBLIC_KEY}")
  endif()
elseif(KELMO_TRUST_TEST_KEY)
  set(_kelmo_der "${_kelmo_test_key_der}")
else()
  message(FATAL_ERROR
    "No update signing key. A build that installs updates must name the public key they are signed with:\n"
    "  -DKELMO_UPDATE_PUBLIC_KEY=/path/to/update-key.pub.pem   (tools/make-update-key makes a pair)\n"
    "Test and demo builds may trust the repository's test key instead, whose private half anyone can read:\n"
    "  -DKELMO_TRUST_TEST_KEY=ON   (scripts/test and scripts/run do this)")
endif()
if(_kelmo_der STREQUAL _kelmo_test_key_der AND NOT KELMO_TRUST_TEST_KEY)
  message(FATAL_ERROR "KELMO_UPDATE_PUBLIC_KEY is the repository's test key, whose private half is public. "
    "Name a key of your own, or say -DKELMO_TRUST_TEST_KEY=ON for a test build.")
endif()
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/PackageSignature.cpp PROPERTIES
  COMPILE_DEFINITIONS "KELMO_UPDATE_PUBLIC_KEY_DER=\"${_kelmo_der}\";KELMO_TEST_KEY_DER=\"${_kelmo_test_key_der}\"")
