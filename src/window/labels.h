#pragma once
// Browser identifiers and the labels of the native window and web views that make up
// one browser window. Labels are derived from the identifier alone, so a caller's label
// can be checked without asking anyone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra {

using BrowserId = uint64_t;

// The largest integer a JSON number read by the page's scripts holds exactly (2^53 - 1).
inline constexpr BrowserId kMaxBrowserId = 9007199254740991ULL;

constexpr bool is_valid_browser_id(uint64_t id) { return id >= 1 && id <= kMaxBrowserId; }

// The application's own two windows: the launcher and the settings.
inline constexpr std::string_view kLauncherLabel = "main";
inline constexpr std::string_view kSettingsLabel = "settings";

inline constexpr std::string_view kBrowserWindowLabelPrefix = "browser-window-";
inline constexpr std::string_view kBrowserToolbarLabelPrefix = "browser-toolbar-";
inline constexpr std::string_view kBrowserContentLabelPrefix = "browser-content-";
inline constexpr std::string_view kBrowserResizeLabelPrefix = "browser-resize-";

// One browser window's identity.
struct BrowserLabels {
  std::string window_label;
  std::string toolbar_label;
  std::string content_label;
  std::string west_label;
  std::string east_label;
  std::string south_label;
  BrowserId id = 0;

  bool operator==(const BrowserLabels&) const = default;
};

// The labels of browser `id`, the identifier in plain decimal.
BrowserLabels labels_for(BrowserId id);

// Reads the number at the end of a label: decimal digits, optionally after one "+".
// Nothing on any other character, on no digits and on overflow. Callers compare the
// whole label with the derived one afterwards, which turns away "+7" and "07".
std::optional<uint64_t> parse_label_number(std::string_view digits);

}  // namespace nimbra
