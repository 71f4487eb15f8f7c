/*
 * Parses text as an absolute URL, sorts its scheme into a class and accepts it only when the class
 * is the one wanted. The two public checks differ just in that class and their messages.
 */
#include "url/url_rules.h"

namespace nimbra {
namespace {

Result<std::string> check_url_of_class(std::string_view text, SchemeClass wanted,
                                       std::string_view invalid_message,
                                       std::string_view wrong_class_message) {
  auto url = parse_absolute_url(text, invalid_message);
  if (!url) return fail(std::move(url).error());
  if (classify_scheme(url->scheme) != wanted) return fail(std::string(wrong_class_message));
  // Returns the serialisation instead of the caller's text, so "MAILTO:x@y" comes back as
  // "mailto:x@y".
  return url->href();
}

}  // namespace

// The comparison is case-sensitive and relies on the parser having lower-cased the scheme.
SchemeClass classify_scheme(std::string_view scheme) {
  if (scheme == "http" || scheme == "https") return SchemeClass::Web;
  if (scheme == "mailto" || scheme == "tel" || scheme == "sms") return SchemeClass::External;
  return SchemeClass::Other;
}

Result<url::Url> parse_absolute_url(std::string_view text, std::string_view failure_message) {
  // No base is passed, so relative text such as "a/b" fails.
  auto url = url::parse(text);
  if (!url) return fail(std::string(failure_message));
  return std::move(*url);
}

Result<std::string> check_web_url(std::string_view text) {
  return check_url_of_class(text, SchemeClass::Web, kInvalidWebUrlMessage,
                            kWebSchemeOnlyMessage);
}

Result<std::string> check_external_url(std::string_view text) {
  return check_url_of_class(text, SchemeClass::External, kInvalidExternalUrlMessage,
                            kExternalSchemeOnlyMessage);
}

}  // namespace nimbra
