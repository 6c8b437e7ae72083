# The program as the move tests need it (builds with tests only): the same web
# sources built again with the hosted service at a loopback test server
# (TARVO_MOVE_HOSTED_ORIGIN), embedded into tarvo_move_fixture. The page only
# offers the move, and copies only from, its build's hosted origin, so the
# move through the real program needs a build of its own. The executable sits
# in the build folder beside tarvo, where the gym server package (server/) is.
# Without node or web/node_modules (no web build made) there is no fixture and
# TARVO_MOVE_FIXTURE stays unset.
set(TARVO_MOVE_HOSTED_ORIGIN "http://127.0.0.1:47699" CACHE STRING
    "Hosted origin of the move fixture's web build (a loopback test server)")

find_program(TARVO_NODE node)
set(_vite ${CMAKE_SOURCE_DIR}/web/node_modules/vite/bin/vite.js)
if(TARVO_NODE AND EXISTS ${_vite} AND EXISTS ${TARVO_WEB_DIST}/index.html)
  set(_out ${CMAKE_BINARY_DIR}/web-hosted-test)
  file(GLOB_RECURSE _web_sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/web/src/* ${CMAKE_SOURCE_DIR}/web/public/*)
  add_custom_command(
    OUTPUT ${_out}/index.html
    COMMAND ${CMAKE_COMMAND} -E env VITE_HOSTED_ORIGIN=${TARVO_MOVE_HOSTED_ORIGIN}
            ${TARVO_NODE} ${_vite} build --outDir ${_out} --emptyOutDir --logLevel warn
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/web
    DEPENDS ${_web_sources} ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/vite.config.ts
            ${CMAKE_SOURCE_DIR}/web/package.json
    COMMENT "Web build with the hosted service at ${TARVO_MOVE_HOSTED_ORIGIN}"
    VERBATIM)

  # As tarvo_embed_assets, but the folder is made at build time, so the
  # embedding depends on the build's index.html (rewritten by every build).
  set(_gen ${CMAKE_BINARY_DIR}/generated/tarvo_assets_move)
  add_custom_command(
    OUTPUT ${_gen}/assets.cpp
    COMMAND embed_assets ${_out} ${_gen}
    DEPENDS embed_assets ${_out}/index.html
    COMMENT "Embedding ${_out}"
    VERBATIM)
  add_library(tarvo_assets_move STATIC ${_gen}/assets.cpp)
  target_include_directories(tarvo_assets_move PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_features(tarvo_assets_move PRIVATE cxx_std_20)

  add_executable(tarvo_move_fixture ${CMAKE_SOURCE_DIR}/src/main.cpp)
  target_link_libraries(tarvo_move_fixture PRIVATE tarvo_core tarvo_assets_move)
  set_target_properties(tarvo_move_fixture PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  add_dependencies(tarvo_move_fixture server_package)
  set(TARVO_MOVE_FIXTURE tarvo_move_fixture)
else()
  message(STATUS "No move fixture: it needs node, web/node_modules and a web build in ${TARVO_WEB_DIST}")
endif()
