#include "storage/page_title.h"

#include <cstdint>

#include "storage/validation.h"

namespace nimbra {

bool is_blank(std::string_view text) {
  // The text rule trims and checks emptiness before anything else; with no upper limit
  // its length message means exactly "empty after trimming".
  constexpr std::string_view kEmpty = "\x01" "empty";
  auto checked = validate_text(text, SIZE_MAX, kEmpty);
  return !checked && checked.error() == kEmpty;
}

Result<std::string> page_title_or_url(std::string_view title, std::string_view url) {
  return validate_title(is_blank(title) ? url : title);
}

}  // namespace nimbra
