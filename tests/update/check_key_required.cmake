# Configures the project in scratch folders and checks which update keys a
# build may trust: none named is refused, so is the repository's test key
# passed off as a real one (either half); a key of one's own is taken, and
# the test key only when asked for outright.
#   cmake -DSOURCE_DIR=... -DSCRATCH=... -P check_key_required.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND openssl genpkey -algorithm ed25519 -out "${SCRATCH}/own.pem" RESULT_VARIABLE rc)
execute_process(COMMAND openssl pkey -in "${SCRATCH}/own.pem" -pubout -out "${SCRATCH}/own.pub.pem"
  RESULT_VARIABLE rc2)
if(rc OR rc2)
  message(FATAL_ERROR "openssl could not make a key pair")
endif()

# name; expected: "refused" or "taken"; the options
function(configure_case name expected)
  set(dir "${SCRATCH}/${name}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${dir}" -G Ninja
      -DKELMO_BUILD_TESTS=OFF -DKELMO_BUILD_BENCH=OFF ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "refused")
    if(rc EQUAL 0)
      message(FATAL_ERROR "${name}: configuring went through\n${out}")
    endif()
    if(NOT err MATCHES "KELMO_UPDATE_PUBLIC_KEY")
      message(FATAL_ERROR "${name}: refused without saying how to name a key:\n${err}")
    endif()
  elseif(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: refused (${rc})\n${err}")
  endif()
  file(REMOVE_RECURSE "${dir}")
  message(STATUS "${name}: ${expected}")
endfunction()

configure_case(no-key refused)
configure_case(test-key-as-real refused
  -DKELMO_UPDATE_PUBLIC_KEY=${SOURCE_DIR}/resources/update-test-key.pub.pem)
configure_case(private-half refused -DKELMO_UPDATE_PUBLIC_KEY=${SCRATCH}/own.pem)
configure_case(missing-file refused -DKELMO_UPDATE_PUBLIC_KEY=${SCRATCH}/nowhere.pem)
configure_case(own-key taken -DKELMO_UPDATE_PUBLIC_KEY=${SCRATCH}/own.pub.pem)
configure_case(test-build taken -DKELMO_TRUST_TEST_KEY=ON)
file(REMOVE_RECURSE "${SCRATCH}")
