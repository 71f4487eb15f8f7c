# Bundles the embedded page's script and style sheet with the esbuild program.
#   cmake -DESBUILD=<esbuild> -DUI_DIR=<repo>/ui -DSTAGING=<build dir> -P bundle_page.cmake
# Writes UI_DIR/assets/nimbra.{js,css}, the files index.html and profile-probe.html load.
# esbuild writes into STAGING first; a file in UI_DIR/assets is replaced only when its
# content changed, so build trees sharing the checkout leave each other's files alone.
cmake_minimum_required(VERSION 3.25)

foreach(required ESBUILD UI_DIR STAGING)
  if(NOT ${required})
    message(FATAL_ERROR "bundle_page.cmake needs -D${required}=...")
  endif()
endforeach()

# The options of ui/build.mjs. WebKitGTK 2.4x and the WKWebView of macOS 13+ both read
# Safari 16 syntax; the page is served under a strict policy, so everything is bundled.
set(common --bundle --target=safari16 --log-level=warning --legal-comments=none)
set(bundles
  "src/main.js|nimbra.js|--format=iife"
  "src/styles/index.css|nimbra.css|")

file(MAKE_DIRECTORY "${STAGING}" "${UI_DIR}/assets")
foreach(bundle ${bundles})
  string(REPLACE "|" ";" fields "${bundle}")
  list(GET fields 0 entry)
  list(GET fields 1 output)
  list(GET fields 2 extra)
  execute_process(
    COMMAND "${ESBUILD}" "${UI_DIR}/${entry}" ${common} ${extra} "--outfile=${STAGING}/${output}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  set(size 0)
  if(status EQUAL 0 AND EXISTS "${STAGING}/${output}")
    file(SIZE "${STAGING}/${output}" size)
  endif()
  if(size EQUAL 0)
    message(FATAL_ERROR "The embedded page could not be bundled: ${ESBUILD} failed on ui/${entry} "
      "(exit ${status}).\n${out}${err}")
  endif()
  file(COPY_FILE "${STAGING}/${output}" "${UI_DIR}/assets/${output}" ONLY_IF_DIFFERENT)
endforeach()
