#pragma once
// The rules of the icon cache behind nimbra://localhost/favicon: which icon a request
// names, the file it is kept in, when it is asked for again, and what counts as an icon.
// The launcher shows the icons of bookmarks and windows; without these rules it would
// ask every site again at every start.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.h"

namespace nimbra {

// The path under the application's own origin that answers icons.
inline constexpr std::string_view kFaviconPath = "/favicon";

// A body larger than this is no icon.
inline constexpr size_t kFaviconMaxBytes = 256 * 1024;
// An icon is asked for again after a week, a failed attempt after a day.
inline constexpr uint64_t kFaviconKeptMillis = 7ull * 24 * 60 * 60 * 1000;
inline constexpr uint64_t kFaviconFailureKeptMillis = 24ull * 60 * 60 * 1000;
// One fetch, from the first byte sent to the last one read.
inline constexpr unsigned kFaviconFetchSeconds = 20;

inline constexpr std::string_view kFaviconRequestInvalidMessage = "图标请求无效";
inline constexpr std::string_view kFaviconUrlInvalidMessage = "图标地址无效";
inline constexpr std::string_view kFaviconSchemeMessage = "图标只能来自 HTTP 或 HTTPS 地址";
inline constexpr std::string_view kFaviconEmptyMessage = "图标内容为空";
inline constexpr std::string_view kFaviconTooLargeMessage = "图标超过 256 KiB";
inline constexpr std::string_view kFaviconNotImageMessage = "图标内容不是图片";

// Why the page asks for an icon.
enum class FaviconAsk {
  shown,   // the launcher shows it: the kept copy serves while it is fresh
  opened,  // the user just opened the page it belongs to: asked for again
};

struct FaviconRequest {
  std::string icon_url;  // normalised (see normalize_favicon_url)
  FaviconAsk ask = FaviconAsk::shown;
};

// The query of a request for an icon: "url=<percent-encoded icon URL>", and
// "&refresh=1" when the user opened the page. Any other key, a key given twice or a bad
// icon URL refuses the request.
Result<FaviconRequest> parse_favicon_request(std::string_view query);

// The icon URL as it is fetched and kept: http or https with a host, without user name,
// password or fragment (an icon is asked for in the background and never carries the
// user's credentials).
Result<std::string> normalize_favicon_url(std::string_view text);

// The name of the file that keeps an icon: the SHA-256 of the normalised icon URL in
// lower-case hex, so no part of a URL ever becomes a path.
std::string favicon_file_name(std::string_view icon_url);

// Whether an icon last asked for at `checked_at` (milliseconds since the epoch, as is
// `now`) must be asked for again. `kept` is false when nothing is kept yet, `failed` when
// the last attempt brought no icon. A time after `now` means the clock was set back: the
// kept copy is not trusted to be fresh.
bool favicon_needs_fetch(bool kept, bool failed, uint64_t checked_at, uint64_t now, FaviconAsk ask);

// The content type an icon is served with: the type its first bytes show (PNG, GIF,
// JPEG, ICO/CUR, BMP, WebP, AVIF, SVG), else the declared image type. Refused when the
// body is empty, larger than kFaviconMaxBytes, or shows no image and was not declared
// one. Parameters of the declared type are dropped; a declared type with characters a
// media type does not have counts as none.
Result<std::string> favicon_content_type(std::string_view declared_type, std::string_view body);

}  // namespace nimbra
