/*
 * Works out window placement, screen overlap, title-bar height and opacity from the arguments
 * alone, with no state kept between calls. The move finds the screen under the pointer, shrinks
 * the window to fit its work area, then shifts or centres it. An empty result tells the caller
 * that no frame needs setting.
 */
#include "platform/window_rules.h"

#include <algorithm>
#include <cmath>

namespace nimbra {

namespace {
// Lower bound wins if the range is empty (a visible frame under one point).
double clamp_into(double value, double low, double high) { return std::max(low, std::min(value, high)); }
}  // namespace

std::optional<Rect> plan_move_to_pointer_screen(const Point& pointer,
                                                const std::vector<ScreenArea>& screens,
                                                const Rect& window_frame,
                                                const std::optional<Rect>& window_screen) {
  const ScreenArea* target = nullptr;
  for (const auto& screen : screens) {
    if (rect_contains(screen.frame, pointer)) {
      target = &screen;
      break;
    }
  }
  if (target == nullptr) return std::nullopt;

  const bool already_there = window_screen.has_value() && *window_screen == target->frame;
  const Rect& visible = target->work_area;
  Rect moved;
  // The size is only ever reduced to fit; the floor of 1 keeps it positive when the work area is
  // empty.
  moved.width = std::max(std::min(window_frame.width, visible.width), 1.0);
  moved.height = std::max(std::min(window_frame.height, visible.height), 1.0);
  if (already_there) {
    // Shifts no further than needed: with a work area from 0 to 1000, a window 300 wide at x 900
    // moves to 700.
    moved.x = clamp_into(window_frame.x, visible.x, visible.x + visible.width - moved.width);
    moved.y = clamp_into(window_frame.y, visible.y, visible.y + visible.height - moved.height);
  } else {
    moved.x = visible.x + (visible.width - moved.width) / 2;
    moved.y = visible.y + (visible.height - moved.height) / 2;
  }
  if (moved == window_frame) return std::nullopt;
  return moved;
}

double overlap_area(const Rect& a, const Rect& b) {
  const double width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const double height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  // Both sides are tested because two negative gaps would multiply to a positive area.
  return (width > 0 && height > 0) ? width * height : 0;
}

std::optional<Rect> screen_overlapped_most(const Rect& window_frame, const std::vector<Rect>& screens) {
  std::optional<Rect> best;
  double best_area = 0;
  for (const Rect& screen : screens) {
    const double area = overlap_area(window_frame, screen);
    // The strict comparison keeps the first screen on a tie and leaves out screens with no
    // overlap.
    if (area > best_area) {
      best_area = area;
      best = screen;
    }
  }
  return best;
}

double title_bar_height(const Rect& frame, const Rect& content) {
  return std::max(content.y - frame.y, 0.0);
}

double clamp_content_alpha(double opacity) {
  // Handled first, since std::clamp would hand NaN back unchanged.
  if (std::isnan(opacity)) return 1.0;
  return std::clamp(opacity, 0.1, 1.0);
}

}  // namespace nimbra
