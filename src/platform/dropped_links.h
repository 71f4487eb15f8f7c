#pragma once
// What a drop onto a view may carry. A dropped link is loaded by the engine without the
// navigation policy ever seeing a javascript: address, which would then run in the
// origin of the page it was dropped on: only web addresses reach a page, and files (a
// page's upload area takes them; a file the page does not take is refused as a load).
#include <string_view>
#include <vector>

namespace nimbra {

bool dropped_address_allowed(std::string_view address);

// The addresses of a text/uri-list (RFC 2483): one per line, "#" lines are comments.
std::vector<std::string_view> uri_list_addresses(std::string_view text);

}  // namespace nimbra
