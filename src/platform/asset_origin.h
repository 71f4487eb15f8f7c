#pragma once
// The origin under which the shell serves the embedded page: nimbra://localhost/<path>.
// Only pages served from here count as the application's own.
#include <string>
#include <string_view>

namespace nimbra {

inline constexpr std::string_view kAssetScheme = "nimbra";
inline constexpr std::string_view kAssetHost = "localhost";
inline constexpr std::string_view kAssetOrigin = "nimbra://localhost";

// The page's security policy, sent as a response header with every embedded file. The
// bridge is a script message handler, not a network connection; connect-src allows only
// the embedded origin itself. Images too come only from the origin itself: the sites'
// icons are served by its icon cache (/favicon), so showing the launcher asks no site.
inline constexpr std::string_view kAssetContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data:; style-src 'self'; "
    "connect-src nimbra://localhost";

// "index.html?view=settings" -> "nimbra://localhost/index.html?view=settings".
// A leading "/" in `path_and_query` is accepted.
inline std::string asset_url(std::string_view path_and_query) {
  if (!path_and_query.empty() && path_and_query.front() == '/') path_and_query.remove_prefix(1);
  std::string url(kAssetOrigin);
  url += '/';
  url += path_and_query;
  return url;
}

}  // namespace nimbra
