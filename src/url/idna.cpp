/*
 * Converts a domain to lower-case ASCII by one of two routes. Plain ASCII names without an "xn--"
 * label are lower-cased directly; the others go through ICU as UTF-16, and the errors it reports
 * are filtered by kIgnoredErrors.
 */
#include "url/idna.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <vector>

namespace nimbra::url {
namespace {

// Errors that only the options the URL Standard turns off would report: DNS lengths
// (VerifyDnsLength=false) and hyphen positions (CheckHyphens=false).
constexpr uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                                    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                    UIDNA_ERROR_HYPHEN_3_4;

const UIDNA* uts46() {
  // Opened once and shared: a UIDNA object is immutable and safe to use from any thread.
  static const UIDNA* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    // A failed open is remembered as null for the life of the process, and domain_to_ascii then
    // rejects each name that needs ICU.
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return instance;
}

bool is_ascii(std::u32string_view text) {
  for (char32_t c : text) {
    if (c > 0x7F) return false;
  }
  return true;
}

char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Looks for a label starting with "xn--" in either case. Such a label is ASCII already, but its
// encoded content still needs ICU's validation.
bool has_ace_label(std::u32string_view domain) {
  size_t start = 0;
  while (start <= domain.size()) {
    // Without a further dot the label runs to the end, and start then becomes size + 1, which ends
    // the loop.
    const size_t dot = std::min(domain.find(U'.', start), domain.size());
    const std::u32string_view label = domain.substr(start, dot - start);
    if (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
        label[2] == '-' && label[3] == '-') {
      return true;
    }
    start = dot + 1;
  }
  return false;
}

std::vector<UChar> to_utf16(std::u32string_view text) {
  std::vector<UChar> out;
  out.reserve(text.size());
  for (char32_t c : text) {
    // Code points beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D and
    // 0xDE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<UChar>(0xD800 + (c >> 10)));
      out.push_back(static_cast<UChar>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<UChar>(c));
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::u32string_view domain) {
  std::string result;
  if (is_ascii(domain) && !has_ace_label(domain)) {
    // For such names UTS 46 only lower-cases.
    for (char32_t c : domain) result.push_back(static_cast<char>(ascii_lower(c)));
    return result.empty() ? std::nullopt : std::optional(result);
  }
  const UIDNA* idna = uts46();
  if (idna == nullptr) return std::nullopt;
  const std::vector<UChar> source = to_utf16(domain);
  std::vector<UChar> dest(source.size() * 4 + 64);
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = uidna_nameToASCII(idna, source.data(), static_cast<int32_t>(source.size()),
                                     dest.data(), static_cast<int32_t>(dest.size()), &info,
                                     &status);
  // On overflow ICU returns the length it needs, so the second call fits. The status must be reset
  // first, because ICU functions do nothing when handed a failure.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    dest.resize(static_cast<size_t>(length));
    info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    length = uidna_nameToASCII(idna, source.data(), static_cast<int32_t>(source.size()),
                               dest.data(), static_cast<int32_t>(dest.size()), &info, &status);
  }
  // ICU reports defects of the name in info.errors, not in status, so both need testing.
  if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return std::nullopt;
  for (int32_t i = 0; i < length; ++i) {
    if (dest[i] > 0x7F) return std::nullopt;
    result.push_back(static_cast<char>(dest[i]));
  }
  // Mapping can remove everything: a name made only of a soft hyphen ends up empty.
  if (result.empty()) return std::nullopt;
  return result;
}

}  // namespace nimbra::url
