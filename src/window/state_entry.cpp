/*
 * Converts hide modes to and from their stored names and builds the entry for a new window.
 */
#include "window/state_entry.h"

#include <utility>

namespace nimbra {

std::string_view hide_mode_name(HideMode mode) {
  return mode == HideMode::leave ? "leave" : "none";
}

std::optional<HideMode> parse_hide_mode(std::string_view name) {
  if (name == "none") return HideMode::none;
  if (name == "leave") return HideMode::leave;
  return std::nullopt;
}

WindowStateEntry new_window_state_entry(BrowserId id, std::string url, int32_t x, int32_t y,
                                        uint32_t width, uint32_t height) {
  WindowStateEntry entry;
  entry.id = id;
  entry.url = std::move(url);
  entry.x = x;
  entry.y = y;
  entry.width = width;
  entry.height = height;
  entry.opacity = 1.0;
  entry.zoom = 1.0;
  entry.always_on_top = true;
  entry.hide_mode = HideMode::none;
  return entry;
}

}  // namespace nimbra
