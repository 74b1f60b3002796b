# GoogleTest: the installed package wherever there is one (Debian's
# libgtest-dev on Linux). The mingw cross-build has no such package; there
# Debian's googletest sources (/usr/src/googletest) are compiled with the
# cross compiler. Included before our warnings are set, so that a build from
# the sources keeps its own; SYSTEM keeps its headers out of ours.
if(CMAKE_CROSSCOMPILING)
  # Only a package built for the target will do, never the build machine's.
  find_package(GTest CONFIG QUIET ONLY_CMAKE_FIND_ROOT_PATH)
else()
  find_package(GTest REQUIRED)
endif()
if(NOT GTest_FOUND)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Newer googletest sources define these aliases themselves.
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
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
