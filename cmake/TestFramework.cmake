# GoogleTest: the packaged library on Linux; on the mingw cross-build, Debian's
# googletest sources (/usr/src/googletest) compiled with the cross compiler.
if(CMAKE_CROSSCOMPILING)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Newer googletest sources define these aliases themselves.
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# varnok_add_gtests(<target> [PREFIX <name.>] [LABELS <labels>])
# Registers a GoogleTest program with CTest: one CTest test per case on the
# native build; one per program on the Windows build, where listing the
# cases would start Wine once more for every program at build time.
function(varnok_add_gtests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;LABELS" "")
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${arg_PREFIX}${target} COMMAND ${target})
    if(arg_LABELS)
      set_tests_properties(${arg_PREFIX}${target} PROPERTIES LABELS "${arg_LABELS}")
    endif()
  elseif(arg_LABELS)
    gtest_discover_tests(${target} TEST_PREFIX "${arg_PREFIX}" DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS "${arg_LABELS}")
  else()
    gtest_discover_tests(${target} TEST_PREFIX "${arg_PREFIX}" DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
