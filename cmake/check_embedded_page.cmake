# Checks a generated embedded-page source: the page, its script and its style sheet are
# compiled in with real content, and the page loads both.
#   cmake -DEMBEDDED=<embedded_assets.cpp> -DINDEX=<ui/index.html> -P check_embedded_page.cmake
cmake_minimum_required(VERSION 3.25)

file(READ "${EMBEDDED}" source)
file(READ "${INDEX}" index)
# Each table row reads {"path", asset_N, size}.
foreach(entry index.html:1000 assets/nimbra.js:10000 assets/nimbra.css:1000)
  string(REPLACE ":" ";" fields "${entry}")
  list(GET fields 0 path)
  list(GET fields 1 at_least)
  if(NOT source MATCHES "\\{\"${path}\", asset_[0-9]+, ([0-9]+)\\}")
    message(FATAL_ERROR "The embedded page has no ${path} (${EMBEDDED}).")
  endif()
  if(CMAKE_MATCH_1 LESS at_least)
    message(FATAL_ERROR "The embedded ${path} holds only ${CMAKE_MATCH_1} bytes (${EMBEDDED}).")
  endif()
endforeach()
foreach(reference "src=\"assets/nimbra.js\"" "href=\"assets/nimbra.css\"")
  string(FIND "${index}" "${reference}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "index.html does not load ${reference}: the embedded files would go unused.")
  endif()
endforeach()
message(STATUS "Embedded page: index.html, assets/nimbra.js and assets/nimbra.css are in place.")
