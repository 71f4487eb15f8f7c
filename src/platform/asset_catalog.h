#pragma once
// Rules for serving the embedded page: which file a request path names and its type.
#include <optional>
#include <string>
#include <string_view>

namespace nimbra {

// The path of a nimbra://localhost request (the URL path, without query or fragment) as a
// file path of the embedded page: percent-decoded, without the leading "/"; "/" and ""
// name "index.html". nullopt for paths that could escape the page's folder or are
// malformed ("..", ".", empty segments, backslashes, NUL, bad escapes).
std::optional<std::string> asset_file_for_path(std::string_view url_path);

// MIME type by extension ("text/html", "text/javascript", ...); "application/octet-stream"
// for unknown ones.
std::string_view asset_mime_type(std::string_view file);

}  // namespace nimbra
