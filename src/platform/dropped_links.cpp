#include "platform/dropped_links.h"

#include "url/url.h"

namespace nimbra {

bool dropped_address_allowed(std::string_view address) {
  // Read as the engine reads it: spaces, controls and a scheme's case do not hide it.
  const auto url = url::parse(address);
  if (!url) return false;
  return url->scheme == "http" || url->scheme == "https" || url->scheme == "file";
}

std::vector<std::string_view> uri_list_addresses(std::string_view text) {
  std::vector<std::string_view> addresses;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    addresses.push_back(line);
  }
  return addresses;
}

}  // namespace nimbra
