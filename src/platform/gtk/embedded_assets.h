#pragma once
// The embedded page, compiled into the program at build time (embed_assets.cmake).
#include <cstddef>
#include <string_view>

namespace nimbra::gtk {

struct EmbeddedAsset {
  const char* path;  // "index.html", "assets/nimbra.js"
  const unsigned char* data;
  size_t size;
};

// nullptr when the page has no such file.
const EmbeddedAsset* find_embedded_asset(std::string_view path);

}  // namespace nimbra::gtk
