# The libraries of the Windows build (included by the top-level CMakeLists
# when WIN32). libcurl, libsodium, brotli, hidapi and libmodbus are static
# archives in TARVO_WIN_DEPS (scripts/build-windows-deps.sh); Boost and
# nlohmann-json are header-only and come from the build machine's
# /usr/include, through a folder that holds only those two so the rest of the
# Linux headers stay out of the Windows compiles.

if(NOT TARVO_WIN_DEPS)
  message(FATAL_ERROR "TARVO_WIN_DEPS is not set: configure with -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake")
endif()
if(NOT EXISTS ${TARVO_WIN_DEPS}/lib/libcurl.a)
  message(FATAL_ERROR "No Windows libraries in ${TARVO_WIN_DEPS}: run scripts/build-windows-deps.sh ${TARVO_WIN_DEPS}")
endif()

# Header-only libraries of the build machine.
set(TARVO_HOST_HEADERS_DIR /usr/include CACHE PATH "Where boost/ and nlohmann/ (header-only) are")
set(_headers ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${_headers})
foreach(lib boost nlohmann)
  if(NOT EXISTS ${TARVO_HOST_HEADERS_DIR}/${lib})
    message(FATAL_ERROR "No ${TARVO_HOST_HEADERS_DIR}/${lib}: install libboost-dev and nlohmann-json3-dev")
  endif()
  if(NOT EXISTS ${_headers}/${lib})
    file(CREATE_LINK ${TARVO_HOST_HEADERS_DIR}/${lib} ${_headers}/${lib} SYMBOLIC)
  endif()
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${_headers})

# Boost.Asio on Winsock; no Boost library is linked (header-only parts only).
add_library(tarvo_boost INTERFACE)
target_include_directories(tarvo_boost SYSTEM INTERFACE ${_headers})
target_compile_definitions(tarvo_boost INTERFACE BOOST_ALL_NO_LIB)
target_link_libraries(tarvo_boost INTERFACE ws2_32 mswsock)

# libcurl with Schannel (its CMake package names its own system libraries).
find_package(CURL CONFIG REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec libbrotlicommon)

# The Windows libraries the platform implementations call into (import
# libraries of the system DLLs; the linker takes only what is used).
set(TARVO_WINDOWS_SYSTEM_LIBS
  ws2_32 mswsock iphlpapi setupapi hid cfgmgr32 winspool crypt32 advapi32 shell32 shlwapi
  ole32 oleaut32 uuid userenv bcrypt secur32 normaliz wldap32 user32 gdi32 comctl32
  netapi32 wtsapi32 psapi version dnsapi)

# embed_assets runs at build time, so it must be a program of the build
# machine: TARVO_HOST_EMBED_ASSETS names one (e.g. the Linux build's), else
# it is built here from tools/embed_assets.cpp with the host compiler.
set(TARVO_HOST_EMBED_ASSETS "" CACHE FILEPATH "embed_assets built for the build machine (empty: build it)")

function(tarvo_use_host_embed_assets)
  if(TARVO_HOST_EMBED_ASSETS)
    set(tool ${TARVO_HOST_EMBED_ASSETS})
  else()
    include(ExternalProject)
    set(dir ${CMAKE_BINARY_DIR}/host-tools)
    set(tool ${dir}/embed_assets)
    # Configured with the build machine's compilers and pkg-config, not the
    # toolchain's.
    ExternalProject_Add(host_embed_assets
      SOURCE_DIR ${CMAKE_SOURCE_DIR}/cmake/host-tools
      BINARY_DIR ${dir}
      CONFIGURE_COMMAND ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_LIBDIR --unset=PKG_CONFIG_SYSROOT_DIR
                        --unset=CC --unset=CXX
                        ${CMAKE_COMMAND} -G "${CMAKE_GENERATOR}" -S <SOURCE_DIR> -B <BINARY_DIR>
                        -DCMAKE_BUILD_TYPE=Release -DTARVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}
                        -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${dir}
      BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR>
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${tool})
    add_dependencies(embed_assets host_embed_assets)
  endif()
  # The embedding commands name the embed_assets target; when cross
  # compiling, CMake prefixes a target's commands with its emulator. This
  # "emulator" runs the host tool in place of the Windows one.
  set_target_properties(embed_assets PROPERTIES
    CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/cmake/run-host-tool.sh;${tool}")
endfunction()
