#pragma once
// Where the five web views of a browser window go: the toolbar strip on top (taller while
// expanded, floating over the page), the page below the collapsed strip, and three thin
// resize borders on the left, right and bottom edges. All lengths are points within the
// window's content area.
#include <optional>
#include <vector>

#include "window/labels.h"
#include "platform/geometry.h"
#include "platform/shell.h"
#include "support/result.h"

namespace nimbra {

inline constexpr const char* kToolbarMissingMessage = "找不到浏览器工具栏";
inline constexpr const char* kResizeBorderMissingMessage = "找不到窗口缩放边框";

inline constexpr double kCollapsedToolbarHeight = 54;
// The expanded toolbar's height when nothing says how much room what hangs below the strip
// takes; the page says it with each request (set_browser_toolbar_expanded).
inline constexpr double kExpandedToolbarHeight = 420;
inline constexpr double kResizeBorderThickness = 6;
// The open menu's column at the right of the expanded toolbar: its 320 points, border and
// margin, with a little room.
inline constexpr double kToolbarMenuColumnWidth = 336;

struct BrowserLayout {
  Rect toolbar;
  Rect west;
  Rect east;
  Rect south;
  Rect content;

  bool operator==(const BrowserLayout&) const = default;
};

// The frames for a window whose inner size is `inner` points with `top_inset` points
// reserved above the content. Expanded, the toolbar is `expanded_height` high (at least the
// strip, at most the window).
BrowserLayout compute_browser_layout(Size inner, double top_inset, bool toolbar_expanded,
                                     double expanded_height = kExpandedToolbarHeight);

// Where the toolbar view (of frame `toolbar`) takes the pointer, in its own points. While
// expanded it floats over the page, which shows beside the menu: a click there goes to the
// page (and closes the menu) instead of only closing the menu. nullopt: everywhere.
std::optional<std::vector<Rect>> toolbar_input_region(const Rect& toolbar, bool toolbar_expanded);

// Lays the window's web views out for `inner_size` (physical pixels; the window's current
// inner size when absent). Main thread only. A missing toolbar or border is an error; a
// missing page view is skipped. An expanded toolbar is `expanded_height` high; without
// one (a new window size) it keeps the height it has, so what hangs below its strip keeps
// its room.
Status layout_browser_window(Shell& shell, Window& window, const BrowserLabels& labels,
                             std::optional<PhysicalSize> inner_size, bool toolbar_expanded,
                             std::optional<double> expanded_height = std::nullopt);

}  // namespace nimbra
