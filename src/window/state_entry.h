#pragma once
// One browser window's remembered state: its page, place, size and options.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "window/labels.h"

namespace nimbra {

// Whether the window hides itself when the pointer leaves it.
enum class HideMode { none, leave };

// "none" or "leave", as stored and as the page sees it.
std::string_view hide_mode_name(HideMode mode);
std::optional<HideMode> parse_hide_mode(std::string_view name);

struct WindowStateEntry {
  BrowserId id = 0;
  std::string url;
  int32_t x = 0;  // outer position, physical pixels
  int32_t y = 0;
  uint32_t width = 0;  // inner size, physical pixels
  uint32_t height = 0;
  double opacity = 1.0;
  double zoom = 1.0;
  bool always_on_top = true;
  HideMode hide_mode = HideMode::none;

  bool operator==(const WindowStateEntry&) const = default;
};

// A newly opened window: fully opaque, unzoomed, kept on top, never hiding itself.
WindowStateEntry new_window_state_entry(BrowserId id, std::string url, int32_t x, int32_t y,
                                        uint32_t width, uint32_t height);

// The options a toolbar command changes; the ones left empty stay as they are.
struct WindowOptionsChange {
  std::optional<double> opacity;
  std::optional<double> zoom;
  std::optional<bool> always_on_top;
};

}  // namespace nimbra
