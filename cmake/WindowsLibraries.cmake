# The Windows cross-build finds Qt, pugixml and libdeflate in the prefix that
# scripts/windows-deps.sh builds (VARNOK_WINDOWS_PREFIX), zlib in mingw-w64's
# own root, and runs its programs under Wine with the prefix's DLLs and Qt
# plugins in reach.
set(VARNOK_WINDOWS_PREFIX "" CACHE PATH "Prefix holding Qt, pugixml and libdeflate built for Windows")

if(VARNOK_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VARNOK_WINDOWS_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${VARNOK_WINDOWS_PREFIX})
  set(ENV{PKG_CONFIG_LIBDIR} ${VARNOK_WINDOWS_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
elseif(VARNOK_WITH_QT)
  message(FATAL_ERROR "The Windows build with Qt needs -DVARNOK_WINDOWS_PREFIX=<prefix>; "
                      "scripts/windows-deps.sh builds one and prints it (or use -DVARNOK_WITH_QT=OFF)")
endif()

# OpenSSL's libcrypto for the crypto stand-in, from its own cache
# (scripts/windows-openssl.sh), linked statically into the stand-in. Optional:
# without it the stand-in works from its control file only.
set(VARNOK_WINDOWS_OPENSSL "" CACHE PATH "Prefix holding OpenSSL built for Windows (scripts/windows-openssl.sh)")
# What FindOpenSSL cached is looked for again when the prefix changes.
if(NOT "${VARNOK_WINDOWS_OPENSSL}" STREQUAL "${_VARNOK_OPENSSL_SEARCHED_IN}")
  foreach(cached OPENSSL_INCLUDE_DIR LIB_EAY SSL_EAY)
    unset(${cached} CACHE)
  endforeach()
  set(_VARNOK_OPENSSL_SEARCHED_IN "${VARNOK_WINDOWS_OPENSSL}" CACHE INTERNAL "")
endif()
if(VARNOK_WINDOWS_OPENSSL)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VARNOK_WINDOWS_OPENSSL})
  set(OPENSSL_ROOT_DIR ${VARNOK_WINDOWS_OPENSSL})
  set(OPENSSL_USE_STATIC_LIBS TRUE)
endif()

# Every program ships without zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

# Qt's tools run on this machine.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")

# Our tests and test discovery run under Wine through a wrapper that adds the
# prefix's DLLs to the search path, and runs with a Ukrainian locale so that
# the ANSI code page is 1251, as on the bank's PCs. It takes the place of the
# toolchain file's plain wine64, which stays there for the libraries that
# scripts/windows-deps.sh builds with that file.
if(VARNOK_WINDOWS_PREFIX)
  set(_varnok_wine_prefix ${VARNOK_WINDOWS_PREFIX})
else()
  set(_varnok_wine_prefix none)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${_varnok_wine_prefix})
