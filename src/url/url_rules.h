#pragma once
// Which addresses a browser window may open and which go to the operating system.
#include <string>
#include <string_view>

#include "support/result.h"
#include "url/url.h"

namespace nimbra {

inline constexpr std::string_view kInvalidWebUrlMessage = "网址格式无效";
inline constexpr std::string_view kWebSchemeOnlyMessage = "只允许打开 HTTP 或 HTTPS 网页";
inline constexpr std::string_view kInvalidExternalUrlMessage = "外部链接格式无效";
inline constexpr std::string_view kExternalSchemeOnlyMessage = "只允许 mailto、tel 或 sms 外部协议";

enum class SchemeClass {
  Web,       // http, https: may load in a browser window
  External,  // mailto, tel, sms: handed to the operating system
  Other,     // refused
};

// `scheme` as a parsed URL holds it: lower case, without ":".
SchemeClass classify_scheme(std::string_view scheme);

// Parses `text` as an absolute URL of any scheme; fails with `failure_message`.
Result<url::Url> parse_absolute_url(std::string_view text, std::string_view failure_message);

// The web-URL rule: the serialisation of an http or https URL.
Result<std::string> check_web_url(std::string_view text);

// The same for addresses handed to the operating system: mailto, tel or sms.
Result<std::string> check_external_url(std::string_view text);

}  // namespace nimbra
