# tarvo_embed_assets(<target> <folder>): a static library that defines
# tarvo::embedded_assets() with every file under <folder>, brotli-compressed
# at build time. Re-generated whenever a file under the folder changes.
# The generated source pulls the blobs in with TARVO_INCBIN (util/incbin.h),
# which the build machine's assembler reads for ELF and COFF targets alike.
# In a cross build the commands run through the tool's emulator (the Windows
# build points it at a build-machine copy, cmake/Windows.cmake); the tool
# also works when run under wine.
add_executable(embed_assets ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp)
target_link_libraries(embed_assets PRIVATE PkgConfig::BROTLI)
target_compile_features(embed_assets PRIVATE cxx_std_20)

function(tarvo_embed_assets target folder)
  set(out_dir ${CMAKE_BINARY_DIR}/generated/${target})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${folder}/*")
  add_custom_command(
    OUTPUT ${out_dir}/assets.cpp
    COMMAND embed_assets ${folder} ${out_dir}
    DEPENDS embed_assets ${files}
    COMMENT "Embedding ${folder}"
    VERBATIM)
  add_library(${target} STATIC ${out_dir}/assets.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_features(${target} PRIVATE cxx_std_20)
endfunction()
