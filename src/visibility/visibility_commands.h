#pragma once
// The visibility commands of the page: show or hide all browser windows, a window's hide
// mode, and the toolbar's interaction sources that hold auto-hide off. The dispatcher
// has checked the caller and resolved the target browser.
#include <string_view>

#include "window/labels.h"
#include "support/json.h"
#include "support/result.h"

namespace nimbra {

class VisibilityController;

// show_all_browser_windows: null.
Result<Json> show_all_browser_windows(VisibilityController& visibility);
// hide_all_browser_windows: null.
Result<Json> hide_all_browser_windows(VisibilityController& visibility);

// set_browser_hide_mode: stores "none" or "leave" (rolled back when the write fails) and
// arms the window for leave, disarms it for none; answers the mode now in force.
Result<Json> set_browser_hide_mode(VisibilityController& visibility, BrowserId id,
                                   std::string_view hide_mode);

// set_browser_interaction_active: source "menu", "pointer" or "focus"; null.
Result<Json> set_browser_interaction_active(VisibilityController& visibility, BrowserId id,
                                            std::string_view source, bool active);

}  // namespace nimbra
