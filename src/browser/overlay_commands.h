#pragma once
// The commands of a window's overlay options (click-through, when translucency applies,
// video fill, mobile mode, auto-refresh; muting is in browser/sound_commands.h) and
// what applies them: at start for a restored window, after every page load, on an
// explicit show (which gives a click-through window the pointer back) and when the
// window closes (its options go with it).
#include <cstdint>
#include <string_view>

#include "window/labels.h"
#include "browser/services.h"
#include "support/json.h"
#include "support/result.h"
#include "window/overlay_options.h"

namespace nimbra {

inline constexpr std::string_view kOverlayOptionsEvent = "nimbra:overlay-options";
inline constexpr std::string_view kOverlayOptionsWriteErrorTag = "OVERLAY_OPTIONS_WRITE_ERROR";
inline constexpr std::string_view kOverlayOptionsRestoreErrorTag = "OVERLAY_OPTIONS_RESTORE_ERROR";
inline constexpr const char* kAutoRefreshPeriodInvalidMessage = "自动刷新间隔无效";

// The window's options; all off when the application keeps none.
Result<OverlayOptions> overlay_options_of(BrowserServices& services, BrowserId id);

// {"clickThrough", "translucency", "videoFill", "muted"} added to `object`.
void add_overlay_options_json(Json& object, const OverlayOptions& options);

// get_browser_overlay_options: {"clickThrough", "translucency", "videoFill",
// "mobileMode", "autoRefresh", "muted"}; "autoRefresh" is the period in seconds, 0 when
// off. The toolbar hears the same after every change ("nimbra:overlay-options").
Result<Json> get_browser_overlay_options(BrowserServices& services, const BrowserLabels& target);

// set_browser_click_through: applied to the window, then stored (undone when the write
// fails); answers the state read back from the window.
Result<Json> set_browser_click_through(BrowserServices& services, const BrowserLabels& target,
                                       bool click_through);

// stop_browser_click_through (the launcher's window list): the window takes the pointer
// again. Answers false.
Result<Json> stop_browser_click_through(BrowserServices& services, BrowserId id);

// set_browser_translucency: "always", "outside" or "inside"; stored, then followed.
// Answers the mode in force.
Result<Json> set_browser_translucency(BrowserServices& services, const BrowserLabels& target,
                                      std::string_view translucency);

// set_browser_video_fill: stored, then applied to the page; a page without a video says
// so on the toolbar's status line ("此页面没有视频"). Answers the flag stored.
Result<Json> set_browser_video_fill(BrowserServices& services, const BrowserLabels& target,
                                    bool video_fill);

// set_browser_mobile_mode: the page view presents itself as a phone (or as the desktop
// again), stored (undone when the write fails), and the page is loaded again so the site
// sees it. Answers the flag in force.
Result<Json> set_browser_mobile_mode(BrowserServices& services, const BrowserLabels& target, bool mobile_mode);

// set_browser_auto_refresh: 0 (off), 30, 60, 300 or 900 seconds, else
// "自动刷新间隔无效"; stored, then the window's timer counts from now. Answers the period
// in force.
Result<Json> set_browser_auto_refresh(BrowserServices& services, const BrowserLabels& target,
                                      uint32_t period_seconds);

// Main thread: gives a click-through window the pointer back, first of all; the stored
// option follows (a write failure is logged: the pointer matters more).
Status release_click_through(BrowserServices& services, BrowserId id);

// Main thread, once a new or restored window is assembled: its stored options take
// effect. Failures are logged; the window opens regardless.
void apply_overlay_options_at_start(BrowserServices& services, BrowserId id);

// Main thread, after a page load finished: video fill again for the new page.
void reapply_overlay_options_after_load(BrowserServices& services, BrowserId id);

// The window is closed for good (not while the application quits): its options are
// forgotten; a write failure is logged.
void forget_overlay_options(BrowserServices& services, BrowserId id);

}  // namespace nimbra
