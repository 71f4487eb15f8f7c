/*
 * Checks and normalises text, URLs, ids and positions before they are stored. Texts and URLs are
 * decoded to code points and trimmed before any limit applies, so surrounding white space never
 * counts. Text limits count code points, while the URL limit counts UTF-8 bytes. The functions
 * return the cleaned value, which callers should use in place of their input, or a failure
 * carrying the user-facing message.
 */
#include "storage/validation.h"

#include <unicode/uchar.h>

#include "support/utf8.h"
#include "url/url.h"

namespace nimbra {
namespace {

// The ranges 0x00 to 0x1F and 0x7F to 0x9F; an ordinary space, 0x20, is outside both.
bool is_control_character(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool contains_control_character(std::u32string_view text) {
  for (char32_t c : text) {
    if (is_control_character(c)) return true;
  }
  return false;
}

// Without leading and trailing characters of the Unicode White_Space property.
std::u32string trimmed_code_points(std::string_view text) {
  const std::u32string decoded = decode_utf8(text);
  size_t begin = 0;
  size_t end = decoded.size();
  while (begin < end && u_isUWhiteSpace(static_cast<UChar32>(decoded[begin]))) ++begin;
  while (end > begin && u_isUWhiteSpace(static_cast<UChar32>(decoded[end - 1]))) --end;
  return decoded.substr(begin, end - begin);
}

Result<std::string> validate_trimmed_text(std::string_view text, size_t max_length,
                                          std::string_view length_message,
                                          std::string_view control_message) {
  const std::u32string trimmed = trimmed_code_points(text);
  if (trimmed.empty() || trimmed.size() > max_length) return fail(std::string(length_message));
  // Runs after trimming, so a tab at either end is dropped, but one inside, as in "a\tb", is
  // refused.
  if (contains_control_character(trimmed)) return fail(std::string(control_message));
  return encode_utf8(trimmed);
}

bool is_record_id_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c == '_' || c == '-';
}

bool is_web_url_with_host(const url::Url& url) {
  return (url.scheme == "http" || url.scheme == "https") && url.host.has_value();
}

}  // namespace

Result<std::string> validate_text(std::string_view text, size_t max_length,
                                  std::string_view length_message) {
  return validate_trimmed_text(text, max_length, length_message, kTextControlMessage);
}

Result<std::string> validate_title(std::string_view text) {
  return validate_text(text, kTitleMaxLength, kTitleLengthMessage);
}

Result<std::string> validate_category_name(std::string_view text) {
  return validate_text(text, kCategoryNameMaxLength, kCategoryNameLengthMessage);
}

Result<std::string> validate_shortcut(std::string_view text) {
  return validate_trimmed_text(text, kShortcutMaxLength, kShortcutLengthMessage,
                               kShortcutControlMessage);
}

Result<std::string> validate_url(std::string_view text) {
  const std::u32string trimmed = trimmed_code_points(text);
  const std::string trimmed_text = encode_utf8(trimmed);
  // Measured on the encoded text: "é" uses two of the allowed bytes.
  if (trimmed_text.empty() || trimmed_text.size() > kUrlMaxBytes) {
    return fail(std::string(kUrlLengthMessage));
  }
  // Control characters get the length message too.
  if (contains_control_character(trimmed)) return fail(std::string(kUrlLengthMessage));
  auto parsed = url::parse(trimmed_text);
  if (!parsed) return fail(std::string(kUrlFormatMessage));
  if (!is_web_url_with_host(*parsed)) return fail(std::string(kUrlSchemeMessage));
  // Returns the parser's serialisation, so the result can differ from the text that was typed.
  return parsed->href();
}

Result<std::string> validate_record_id(std::string_view id) {
  if (id.empty() || id.size() > kRecordIdMaxLength) return fail(std::string(kRecordIdMessage));
  // Non-ASCII bytes match none of the accepted ranges, so in an accepted id one byte is one
  // character.
  for (char c : id) {
    if (!is_record_id_character(c)) return fail(std::string(kRecordIdMessage));
  }
  return std::string(id);
}

Result<uint32_t> check_position(uint32_t position, uint32_t count, std::string_view noun) {
  // `count` itself is accepted as the place after the last item: with a count of 3, positions 0 to
  // 3 pass and 4 fails.
  if (position > count) {
    return fail(std::string(noun) + "位置必须在 0 到 " + std::to_string(count) + " 之间");
  }
  return position;
}

std::optional<std::string> derive_favicon_url(std::string_view page_url) {
  auto parsed = url::parse(page_url);
  if (!parsed || !is_web_url_with_host(*parsed)) return std::nullopt;
  parsed->path = std::vector<std::string>{"favicon.ico"};
  parsed->query.reset();
  parsed->fragment.reset();
  return parsed->href();
}

}  // namespace nimbra
