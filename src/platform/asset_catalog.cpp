/*
 * Turns a request path into the name of an embedded file, and a file name into its MIME type. The
 * path is percent-decoded in a single pass and checked segment by segment afterwards, so an
 * escaped slash or dot is judged like a plain one. Both work on text alone and do not look whether
 * the file exists.
 */
#include "platform/asset_catalog.h"

#include <array>
#include <utility>

namespace nimbra {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> asset_file_for_path(std::string_view url_path) {
  std::string decoded;
  decoded.reserve(url_path.size());
  for (size_t i = 0; i < url_path.size(); ++i) {
    char c = url_path[i];
    if (c == '%') {
      // Both digits must be there: "%4" has i + 2 = 2 at size 2 and is refused, while "%41" gives
      // 4 * 16 + 1 = 65, "A".
      if (i + 2 >= url_path.size()) return std::nullopt;
      int high = hex_value(url_path[i + 1]);
      int low = hex_value(url_path[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (c == '\0' || c == '\\') return std::nullopt;
    decoded.push_back(c);
  }
  // One slash goes, no more: "//a" becomes "/a", whose empty first segment is refused below.
  if (!decoded.empty() && decoded.front() == '/') decoded.erase(0, 1);
  if (decoded.empty()) return std::string("index.html");
  // Every segment must be a plain name.
  size_t start = 0;
  for (;;) {
    size_t end = decoded.find('/', start);
    std::string_view segment = std::string_view(decoded).substr(start, end == std::string::npos ? std::string::npos
                                                                                               : end - start);
    // A trailing slash leaves an empty last segment, so "css/" is refused too.
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return decoded;
}

std::string_view asset_mime_type(std::string_view file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
  }};
  size_t dot = file.rfind('.');
  size_t slash = file.rfind('/');
  // A dot before the last slash belongs to a folder: in "v1.2/readme" the dot is at 2 and the
  // slash at 4, so there is no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string extension;
  for (char c : file.substr(dot)) extension.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  for (const auto& [ext, type] : kTypes) {
    if (ext == extension) return type;
  }
  return "application/octet-stream";
}

}  // namespace nimbra
