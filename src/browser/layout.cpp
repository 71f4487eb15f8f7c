/*
 * Computes the frames of a browser window's web views and applies them. The arithmetic in
 * compute_browser_layout and toolbar_input_region touches no view; layout_browser_window feeds it
 * the measured title bar height, scale and size, then moves the views. Toolbar and borders are
 * placed before the page, and the first error ends the pass, leaving views already moved where
 * they were put.
 */
#include "browser/layout.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/window_ops.h"

namespace nimbra {

BrowserLayout compute_browser_layout(Size inner, double top_inset, bool toolbar_expanded,
                                     double expanded_height) {
  const double w = inner.width;
  const double h = inner.height;
  const double i = top_inset;
  const double border = kResizeBorderThickness;
  const double below_inset = std::max(h - i, 1.0);
  const double toolbar_target =
      toolbar_expanded ? std::max(expanded_height, kCollapsedToolbarHeight) : kCollapsedToolbarHeight;
  // The side borders start one thickness below the inset and stop where the south border begins: a
  // height of 620 with an inset of 28 gives 620 - 34 - 6 = 580, so they span 34 to 614. The floor
  // of 1 keeps tiny windows from yielding zero or negative heights.
  const double side_height = std::max(h - (i + border) - border, 1.0);
  // The page starts below the collapsed strip even while the toolbar is expanded, so the
  // expanded toolbar floats over the page instead of pushing it down.
  const double collapsed = std::min(below_inset, kCollapsedToolbarHeight);

  BrowserLayout layout;
  layout.toolbar = {0, i, w, std::min(below_inset, toolbar_target)};
  layout.west = {0, i + border, border, side_height};
  layout.east = {std::max(w - border, 0.0), i + border, border, side_height};
  layout.south = {0, std::max(h - border, 0.0), w, border};
  layout.content = {0, i + collapsed, w, std::max((h - i) - collapsed, 1.0)};
  return layout;
}

std::optional<std::vector<Rect>> toolbar_input_region(const Rect& toolbar, bool toolbar_expanded) {
  if (!toolbar_expanded) return std::nullopt;
  const double strip = std::min(toolbar.height, kCollapsedToolbarHeight);
  // For a 920 by 420 toolbar this gives a full-width strip 54 high and a column at x 584, y 54,
  // 336 wide and 366 high. A toolbar narrower than the column gets x 0.
  const double column = std::min(toolbar.width, kToolbarMenuColumnWidth);
  return std::vector<Rect>{{0, 0, toolbar.width, strip},
                           {toolbar.width - column, strip, column, std::max(toolbar.height - strip, 0.0)}};
}

namespace {

std::shared_ptr<WebView> existing_web_view(Shell& shell, const std::string& label) {
  auto view = shell.web_view(label);
  if (view && !view->exists()) return nullptr;
  return view;
}

Status place(WebView& view, const Rect& frame) {
  NIMBRA_TRY_STATUS(view.set_position({frame.x, frame.y}));
  return view.set_size({frame.width, frame.height});
}

}  // namespace

Status layout_browser_window(Shell& shell, Window& window, const BrowserLabels& labels,
                             std::optional<PhysicalSize> inner_size, bool toolbar_expanded,
                             std::optional<double> expanded_height) {
  const double inset = NIMBRA_TRY(read_title_bar_height(shell, window));
  const double scale = NIMBRA_TRY(window.scale_factor());
  if (!inner_size) inner_size = NIMBRA_TRY(window.inner_size());
  // Pixels become points here: 1840 pixels at scale 2 are 920 points. A scale of zero or less
  // counts as 1, which avoids dividing by zero.
  const double factor = scale > 0 ? scale : 1.0;
  const Size inner{inner_size->width / factor, inner_size->height / factor};

  auto toolbar = existing_web_view(shell, labels.toolbar_label);
  if (!toolbar) return fail(kToolbarMissingMessage);
  if (toolbar_expanded && !expanded_height) {
    Rect now = NIMBRA_TRY(toolbar->frame());
    // A height no greater than the strip means the toolbar was still collapsed, so there is no
    // expanded height to keep.
    expanded_height = now.height > kCollapsedToolbarHeight ? now.height : kExpandedToolbarHeight;
  }
  const BrowserLayout layout =
      compute_browser_layout(inner, inset, toolbar_expanded, expanded_height.value_or(kExpandedToolbarHeight));
  NIMBRA_TRY_STATUS(place(*toolbar, layout.toolbar));
  NIMBRA_TRY_STATUS(toolbar->set_input_region(toolbar_input_region(layout.toolbar, toolbar_expanded)));

  const std::pair<const std::string*, const Rect*> borders[] = {
      {&labels.west_label, &layout.west},
      {&labels.east_label, &layout.east},
      {&labels.south_label, &layout.south},
  };
  for (const auto& [label, frame] : borders) {
    auto border = existing_web_view(shell, *label);
    if (!border) return fail(kResizeBorderMissingMessage);
    NIMBRA_TRY_STATUS(place(*border, *frame));
  }

  auto content = existing_web_view(shell, labels.content_label);
  if (!content) return {};
  return place(*content, layout.content);
}

}  // namespace nimbra
