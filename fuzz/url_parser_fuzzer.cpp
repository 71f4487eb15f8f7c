// The URL parser on any input, alone or against a base: a URL that parses serialises to
// a text that parses again to the same serialisation (the URL Standard's idempotence),
// and every part of it is ASCII.
//
// Input: "<base>\n<input>" parses <input> against <base>; without a newline the whole
// input is parsed as an absolute URL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "url/url.h"

namespace {

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

void check_stable(const nimbra::url::Url& parsed) {
  const std::string href = parsed.serialize();
  FUZZ_CHECK(is_ascii(href), "a serialised URL is ASCII");
  auto again = nimbra::url::parse(href);
  FUZZ_CHECK(again.has_value(), "a serialised URL parses again");
  FUZZ_CHECK(again->serialize() == href, "parse -> serialise -> parse is stable");
  // The getters are what the page and the rules read; none may fail on a parsed URL.
  (void)parsed.origin();
  (void)parsed.host_and_port();
  (void)parsed.pathname();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto parsed = nimbra::url::parse(text)) check_stable(*parsed);

  const size_t newline = text.find('\n');
  if (newline == std::string_view::npos) return 0;
  auto base = nimbra::url::parse(text.substr(0, newline));
  if (!base) return 0;
  if (auto parsed = nimbra::url::parse(text.substr(newline + 1), &*base)) check_stable(*parsed);
  return 0;
}
