# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads, so
# std::thread and std::mutex work) and the tests run under wine.
#   cmake -G Ninja -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DTARVO_WIN_DEPS=<prefix of scripts/build-windows-deps.sh>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARVO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVO_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TARVO_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TARVO_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# The prefix with the Windows builds of the libraries (libcurl, libsodium,
# brotli, hidapi, libmodbus, GoogleTest). try_compile projects see it too.
if(NOT TARVO_WIN_DEPS)
  if(DEFINED ENV{TARVO_WIN_DEPS})
    set(TARVO_WIN_DEPS $ENV{TARVO_WIN_DEPS})
  else()
    # The default of scripts/build-windows-deps.sh.
    if(DEFINED ENV{XDG_CACHE_HOME})
      set(TARVO_WIN_DEPS $ENV{XDG_CACHE_HOME}/tarvo/win-deps)
    else()
      set(TARVO_WIN_DEPS $ENV{HOME}/.cache/tarvo/win-deps)
    endif()
  endif()
endif()
set(TARVO_WIN_DEPS ${TARVO_WIN_DEPS} CACHE PATH "Prefix of the Windows builds of the libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVO_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH ${TARVO_WIN_DEPS} /usr/${TARVO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${TARVO_WIN_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Everything linked in, so the programs start under wine (or on a bare
# Windows) without any of the toolchain's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Test programs (and gtest discovery) run through wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
