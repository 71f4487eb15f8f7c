# The embedded page, bundled by Debian's esbuild program at configure and build time: no
# npm, no Node.js and no network. The bundle lands in ui/assets/, the tree the GTK shell
# compiles into the program. Without esbuild, configuring stops here: a program without
# the page's script and style would open blank windows.
find_program(NIMBRA_ESBUILD esbuild)
if(NOT NIMBRA_ESBUILD)
  message(FATAL_ERROR "esbuild was not found, and the embedded page cannot be built without it. "
    "Install it with ./scripts/install-deps.sh (Debian: apt-get install esbuild) or point "
    "-DNIMBRA_ESBUILD=/path/to/esbuild at one.")
endif()

set(NIMBRA_PAGE_STAGING ${PROJECT_BINARY_DIR}/ui-page)
set(nimbra_bundle_command ${CMAKE_COMMAND} -DESBUILD=${NIMBRA_ESBUILD}
  -DUI_DIR=${PROJECT_SOURCE_DIR}/ui -DSTAGING=${NIMBRA_PAGE_STAGING}
  -P ${PROJECT_SOURCE_DIR}/cmake/bundle_page.cmake)

# Bundled once now, so the shell's list of page files holds the bundle from the first
# configure on, and a page that does not bundle stops the configure with esbuild's words.
execute_process(COMMAND ${nimbra_bundle_command} RESULT_VARIABLE nimbra_bundle_status)
if(NOT nimbra_bundle_status EQUAL 0)
  message(FATAL_ERROR "The embedded page did not bundle (see esbuild's message above).")
endif()

file(GLOB_RECURSE nimbra_page_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/ui/src/*.js ${PROJECT_SOURCE_DIR}/ui/src/*.css)
add_custom_command(
  OUTPUT ${NIMBRA_PAGE_STAGING}/bundled.stamp
  COMMAND ${nimbra_bundle_command}
  COMMAND ${CMAKE_COMMAND} -E touch ${NIMBRA_PAGE_STAGING}/bundled.stamp
  DEPENDS ${nimbra_page_sources} ${PROJECT_SOURCE_DIR}/cmake/bundle_page.cmake
  COMMENT "Bundling the embedded page with esbuild"
  VERBATIM)
add_custom_target(nimbra_page ALL DEPENDS ${NIMBRA_PAGE_STAGING}/bundled.stamp)

# The page as the program embeds it: the shell's own embedding script over the same tree,
# written beside the bundle and checked for the script and the style sheet. Lets a build
# prove the page without compiling the program.
add_custom_target(nimbra_page_check
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}/ui -DOUT=${NIMBRA_PAGE_STAGING}/embedded_assets.cpp
    -P ${PROJECT_SOURCE_DIR}/src/platform/gtk/embed_assets.cmake
  COMMAND ${CMAKE_COMMAND} -DEMBEDDED=${NIMBRA_PAGE_STAGING}/embedded_assets.cpp
    -DINDEX=${PROJECT_SOURCE_DIR}/ui/index.html -P ${PROJECT_SOURCE_DIR}/cmake/check_embedded_page.cmake
  DEPENDS nimbra_page
  COMMENT "Checking the embedded page"
  VERBATIM)

# The shell's library compiles the page in: bundle first. Deferred to the end of this
# directory, after the shell's folder has defined its targets.
cmake_language(DEFER CALL nimbra_page_before_shell)
function(nimbra_page_before_shell)
  if(TARGET nimbra_gtk)
    add_dependencies(nimbra_gtk nimbra_page)
  endif()
endfunction()
