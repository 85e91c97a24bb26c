# vx_add_gtest(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>])
# One GoogleTest executable; every test case runs in its own process through
# gtest_discover_tests, so process-wide state (handle numbers) starts fresh.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

function(vx_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${ARG_LIBS} Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    VX_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    VX_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    VX_LIB_DIR="${CMAKE_BINARY_DIR}/lib")
  set(_labels ${ARG_LABELS})
  if(NOT _labels)
    set(_labels unit)
  endif()
  # Tests never touch the user's own registry or data folders. The variables
  # go in through env as the test's launcher: gtest_discover_tests flattens a
  # list-valued ENVIRONMENT property, so only its first variable would arrive.
  set(_scratch ${CMAKE_BINARY_DIR}/scratch)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "env;VARNEX_TEST_SCRATCH=${_scratch};VARNEX_REGISTRY_DIR=${_scratch}/registry;XDG_CONFIG_HOME=${_scratch}/config;XDG_DATA_HOME=${_scratch}/data")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${_labels}" TIMEOUT 120)
endfunction()
