/*
 * Turns icon requests into normalised URLs, file names, refetch decisions and content types,
 * without touching disk or network and without keeping state between calls. parse_favicon_request
 * passes the decoded URL through normalize_favicon_url. favicon_file_name hashes the exact bytes
 * it is given and does not normalise them, so a caller must hand it the normalised form or the
 * same icon gets a second name. favicon_content_type relies on the order of its tests: byte
 * signatures, then SVG, then other markup, and the declared type last.
 */
#include "platform/favicon_rules.h"

#include <sodium.h>

#include <array>
#include <optional>

#include "url/percent_encode.h"
#include "url/url.h"

namespace nimbra {
namespace {

// Folds ASCII letters only and ignores the locale, so bytes of UTF-8 sequences and binary data
// pass through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `prefix` must be in lower case, because only `text` is folded: a prefix of "<SVG" would match
// nothing.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

bool contains_ignoring_case(std::string_view text, std::string_view needle) {
  // The needle's length is added rather than subtracted, since a text shorter than the needle
  // would wrap the unsigned difference. With 3 characters and a needle of 4 the loop does not run.
  for (size_t start = 0; start + needle.size() <= text.size(); ++start) {
    if (starts_with_ignoring_case(text.substr(start), needle)) return true;
  }
  return false;
}

bool starts_with_bytes(std::string_view body, size_t offset, std::string_view bytes) {
  // The length test must come first: substr throws when the offset lies beyond the end, as offset
  // 8 does in a 4-byte body.
  return body.size() >= offset + bytes.size() && body.substr(offset, bytes.size()) == bytes;
}

// The text after a UTF-8 byte order mark and leading white space.
std::string_view markup_start(std::string_view body) {
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  while (!body.empty() && (body.front() == ' ' || body.front() == '\t' || body.front() == '\n' ||
                           body.front() == '\r' || body.front() == '\f')) {
    body.remove_prefix(1);
  }
  return body;
}

// SVG declares itself near the start; a prologue (XML declaration, doctype, comment) may
// come first.
bool looks_like_svg(std::string_view text) {
  if (starts_with_ignoring_case(text, "<svg")) return true;
  // An HTML doctype is not in this list, so a page that opens with one and has an inline <svg>
  // further down is not taken for an icon.
  const bool prologue = starts_with_ignoring_case(text, "<?xml") || starts_with_ignoring_case(text, "<!doctype svg") ||
                        starts_with_ignoring_case(text, "<!--");
  // The whole tag must lie within the first 1024 bytes: "<svg" at offset 1020 is found, at 1021 it
  // is not.
  return prologue && contains_ignoring_case(text.substr(0, 1024), "<svg");
}

// The view returned points at a string literal, not into `body`, so it stays valid after the body
// is gone.
std::optional<std::string_view> sniffed_image_type(std::string_view body) {
  using namespace std::string_view_literals;
  struct Signature {
    size_t offset;
    std::string_view bytes;
    std::string_view type;
  };
  // The sv suffix keeps the embedded zero bytes. Without it the icon signatures would end at their
  // first zero, become empty and match every body.
  static constexpr std::array<Signature, 8> kSignatures{{
      {0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
      {0, "GIF87a"sv, "image/gif"},
      {0, "GIF89a"sv, "image/gif"},
      {0, "\xFF\xD8\xFF"sv, "image/jpeg"},
      {0, "\x00\x00\x01\x00"sv, "image/x-icon"},
      {0, "\x00\x00\x02\x00"sv, "image/x-icon"},
      {0, "BM"sv, "image/bmp"},
      {4, "ftypavif"sv, "image/avif"},
  }};
  for (const auto& signature : kSignatures) {
    if (starts_with_bytes(body, signature.offset, signature.bytes)) return signature.type;
  }
  // RIFF is a container that WAV and AVI use too, so the form name at byte 8 decides; bytes 4 to 7
  // hold a length and are skipped.
  if (starts_with_bytes(body, 0, "RIFF") && starts_with_bytes(body, 8, "WEBP")) return "image/webp";
  return std::nullopt;
}

// "image/png; charset=x" -> "image/png"; nothing unless it is image/<name> with the
// characters a media type name may have (it goes into a response header).
std::optional<std::string> declared_image_type(std::string_view declared) {
  if (size_t semicolon = declared.find(';'); semicolon != std::string_view::npos) declared = declared.substr(0, semicolon);
  while (!declared.empty() && (declared.front() == ' ' || declared.front() == '\t')) declared.remove_prefix(1);
  while (!declared.empty() && (declared.back() == ' ' || declared.back() == '\t')) declared.remove_suffix(1);
  // A size of 6 is a bare "image/" with no name after it.
  if (!starts_with_ignoring_case(declared, "image/") || declared.size() == 6 || declared.size() > 127) {
    return std::nullopt;
  }
  std::string type;
  for (char c : declared) {
    const char l = lower(c);
    const bool allowed = (l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') || l == '/' || l == '.' || l == '+' ||
                         l == '-' || l == '_' || l == '!' || l == '#' || l == '$' || l == '&' || l == '^';
    if (!allowed) return std::nullopt;
    type.push_back(l);
  }
  // The first slash sits at index 5, so a search from 6 finds a second one: "image/a/b" is refused
  // for the slash at 7.
  if (type.find('/', 6) != std::string::npos) return std::nullopt;
  return type;
}

}  // namespace

Result<std::string> normalize_favicon_url(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) return fail(std::string(kFaviconUrlInvalidMessage));
  if (parsed->scheme != "http" && parsed->scheme != "https") return fail(std::string(kFaviconSchemeMessage));
  if (!parsed->host || parsed->hostname().empty()) return fail(std::string(kFaviconUrlInvalidMessage));
  parsed->username.clear();
  parsed->password.clear();
  parsed->fragment.reset();
  return parsed->href();
}

Result<FaviconRequest> parse_favicon_request(std::string_view query) {
  std::optional<std::string> icon_url;
  std::optional<FaviconAsk> ask;
  while (!query.empty()) {
    const size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    // A single trailing "&" leaves nothing to read and is accepted; "&&" yields an empty pair,
    // which has no "=" and is refused.
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return fail(std::string(kFaviconRequestInvalidMessage));
    const std::string_view key = pair.substr(0, equals);
    // Decoding comes after the split, so an encoded "%26" inside the icon URL does not end the
    // pair. The key is compared undecoded.
    const std::string value = url::percent_decode(pair.substr(equals + 1));
    if (key == "url" && !icon_url) {
      icon_url = value;
    } else if (key == "refresh" && !ask && value == "1") {
      ask = FaviconAsk::opened;
    } else {
      return fail(std::string(kFaviconRequestInvalidMessage));
    }
  }
  if (!icon_url) return fail(std::string(kFaviconRequestInvalidMessage));
  auto normalized = normalize_favicon_url(*icon_url);
  if (!normalized) return fail(std::move(normalized).error());
  return FaviconRequest{std::move(*normalized), ask.value_or(FaviconAsk::shown)};
}

std::string favicon_file_name(std::string_view icon_url) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(icon_url.data()), icon_url.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  name.reserve(digest.size() * 2);
  for (unsigned char byte : digest) {
    // High half first: byte 0xA7 gives "a7", and the 32-byte digest gives 64 characters.
    name.push_back(kHex[byte >> 4]);
    name.push_back(kHex[byte & 0x0F]);
  }
  return name;
}

bool favicon_needs_fetch(bool kept, bool failed, uint64_t checked_at, uint64_t now, FaviconAsk ask) {
  // Ruling out a later `checked_at` here keeps the unsigned subtraction below from wrapping.
  if (!kept || ask == FaviconAsk::opened || checked_at > now) return true;
  // The limit itself counts as expired: at exactly 86,400,000 ms a failed attempt is due again,
  // while an icon of that age has six more days.
  return now - checked_at >= (failed ? kFaviconFailureKeptMillis : kFaviconKeptMillis);
}

Result<std::string> favicon_content_type(std::string_view declared_type, std::string_view body) {
  if (body.empty()) return fail(std::string(kFaviconEmptyMessage));
  if (body.size() > kFaviconMaxBytes) return fail(std::string(kFaviconTooLargeMessage));
  // The bytes overrule the declaration: a PNG sent as text/html is served as image/png.
  if (auto sniffed = sniffed_image_type(body)) return std::string(*sniffed);
  // Markup is an icon only when it is SVG: an error page sent as an image is not one.
  const std::string_view markup = markup_start(body);
  // Must precede the test for "<", which SVG would fail as well.
  if (looks_like_svg(markup)) return std::string("image/svg+xml");
  if (markup.starts_with('<')) return fail(std::string(kFaviconNotImageMessage));
  if (auto declared = declared_image_type(declared_type)) return std::move(*declared);
  return fail(std::string(kFaviconNotImageMessage));
}

}  // namespace nimbra
