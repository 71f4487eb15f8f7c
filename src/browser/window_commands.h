#pragma once
// The launcher's and the toolbar's commands on whole browser windows: open one, show,
// focus or hide one, list them, and start a native drag or resize drag.
#include <optional>
#include <string>
#include <string_view>

#include "window/labels.h"
#include "browser/services.h"
#include "support/json.h"
#include "support/result.h"

namespace nimbra {

inline constexpr const char* kBrowserWindowUnavailableMessage = "浏览窗口已不可用";
inline constexpr const char* kResizeDirectionInvalidMessage = "调整尺寸方向无效";

// open_browser and new_browser (no address: the start page). Off the main thread (they
// wait for it). {"browserId", "windowLabel", "toolbarLabel", "contentLabel", "url"}.
Result<Json> open_browser(BrowserServices& services, std::string_view url);
Result<Json> new_browser(BrowserServices& services, std::optional<std::string> url);

// show_browser_window, focus_browser_window: onto the pointer's screen, in front. Null.
Result<Json> show_browser_window(BrowserServices& services, BrowserId id);
Result<Json> focus_browser_window(BrowserServices& services, BrowserId id);
// hide_browser_window: media paused, then hidden. Null.
Result<Json> hide_browser_window(BrowserServices& services, BrowserId id);

// list_browser_windows: [{"browserId", "title", "url", "visible", "alwaysOnTop",
// "hideMode", "clickThrough", "translucency", "videoFill", "muted", "playingAudio"}]
// ascending by id; a page without a title is listed by its address.
Result<Json> list_browser_windows(BrowserServices& services);

// start_browser_drag / start_browser_resize: the window follows the pointer until the
// button is released; auto-hide holds off meanwhile. A dragged window then snaps where
// it was dropped (services.snap_on_drop). Null.
Result<Json> start_browser_drag(BrowserServices& services, const BrowserLabels& target);
Result<Json> start_browser_resize(BrowserServices& services, const BrowserLabels& target,
                                  std::string_view direction);

}  // namespace nimbra
