#pragma once
// The toolbar's commands on one window's look and behaviour: its stored options, page
// zoom, content opacity, keep-on-top and the toolbar's height. Zoom, opacity and
// keep-on-top are written to the window state at once and come back after every page
// load and at the next start; the toolbar's height is not kept.
#include <string_view>

#include "window/labels.h"
#include "browser/services.h"
#include "support/json.h"
#include "support/result.h"

namespace nimbra {

inline constexpr const char* kZoomRangeMessage = "网页缩放必须在 0.5 到 2.0 之间";
inline constexpr const char* kOpacityRangeMessage = "透明度必须在 0.1 到 1.0 之间";
inline constexpr const char* kOpacityStepMessage = "透明度必须按 0.05 步进";
inline constexpr const char* kNoBrowserWindowOpenMessage = "浏览窗口尚未打开";

inline constexpr double kMinZoom = 0.5;
inline constexpr double kMaxZoom = 2.0;
inline constexpr double kMinOpacity = 0.1;
inline constexpr double kMaxOpacity = 1.0;

// The opacity on the 0.05 grid that `opacity` stands for: within [0.1, 1.0] and no
// further than 0.000001 from a step, else the message.
Result<double> checked_opacity_step(double opacity);

// get_browser_window_state: {"opacity", "zoom", "alwaysOnTop", "hideMode", "pointerReach"}.
Result<Json> get_browser_window_state(BrowserServices& services, const BrowserLabels& target);
// set_browser_zoom: 0.5 to 2.0, applied then stored; answers it.
Result<Json> set_browser_zoom(BrowserServices& services, const BrowserLabels& target, double zoom);
// set_browser_opacity: a 0.05 step from 0.1 to 1.0, applied then stored; answers the
// opacity read back from the page view.
Result<Json> set_browser_opacity(BrowserServices& services, const BrowserLabels& target,
                                 double opacity);
// set_content_opacity: a passing preview, neither step-checked nor stored. The launcher's
// target would be a "content-main" view; every other caller must be a toolbar.
Result<Json> set_content_opacity(BrowserServices& services, std::string_view caller_label,
                                 double opacity);
// set_browser_always_on_top: answers (and stores) the state read back from the window.
Result<Json> set_browser_always_on_top(BrowserServices& services, const BrowserLabels& target,
                                       bool always_on_top);
// set_browser_toolbar_expanded: relays the window out, the toolbar `height` points high
// while expanded (what hangs below its strip: the menu or a tooltip; at most the window);
// answers the flag.
Result<Json> set_browser_toolbar_expanded(BrowserServices& services, const BrowserLabels& target,
                                          bool expanded, double height);

}  // namespace nimbra
