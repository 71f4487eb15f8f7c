/*
 * Builds the labels of a browser window's native parts from its number and reads such a number
 * back from text. Both directions are pure functions without shared state, so they can run on any
 * thread.
 */
#include "window/labels.h"

#include <limits>

namespace nimbra {

BrowserLabels labels_for(BrowserId id) {
  const std::string number = std::to_string(id);
  BrowserLabels labels;
  labels.window_label = std::string(kBrowserWindowLabelPrefix) + number;
  labels.toolbar_label = std::string(kBrowserToolbarLabelPrefix) + number;
  labels.content_label = std::string(kBrowserContentLabelPrefix) + number;
  labels.west_label = std::string(kBrowserResizeLabelPrefix) + "west-" + number;
  labels.east_label = std::string(kBrowserResizeLabelPrefix) + "east-" + number;
  labels.south_label = std::string(kBrowserResizeLabelPrefix) + "south-" + number;
  labels.id = id;
  return labels;
}

std::optional<uint64_t> parse_label_number(std::string_view digits) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap unnoticed. With value
    // 1844674407370955161, digit 5 gives exactly the 64-bit maximum and passes; digit 6 lowers the
    // limit to 1844674407370955160 and is refused.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace nimbra
