#pragma once
// The title stored for a browser window's page: the page's own title, or its address when
// the page has none.
#include <string>
#include <string_view>

#include "support/result.h"

namespace nimbra {

// True when nothing but white space is left after trimming.
bool is_blank(std::string_view text);

// The trimmed title (1 to 512 characters) when the page has a title, otherwise the
// checked form of the address as given.
Result<std::string> page_title_or_url(std::string_view title, std::string_view url);

}  // namespace nimbra
