/*
 * Applies a window's look and behaviour settings to its live view or window and records them.
 * Zoom, opacity and keep-on-top are applied first and stored last, so a setting that could not be
 * applied does not reach the window state. update_options takes opacity, zoom and keep-on-top in
 * that order, and each command fills in only its own place. The opacity preview and the toolbar's
 * height bypass that store.
 */
#include "browser/option_commands.h"

#include <cmath>
#include <memory>
#include <string>

#include "browser/layout.h"
#include "browser/navigation.h"
#include "browser/pointer_translucency.h"
#include "browser/window_commands.h"
#include "platform/web_view_ops.h"
#include "platform/window_ops.h"

namespace nimbra {
namespace {

constexpr std::string_view kLauncherContentLabel = "content-main";
constexpr double kOpacityStepsPerUnit = 20;  // steps of 0.05
// Room for binary rounding: a step such as 0.15 has no exact double, so a test for equality could
// refuse a proper value.
constexpr double kOpacityStepTolerance = 0.000001;

// Turns a handle whose view is gone into null, leaving callers one test to make.
std::shared_ptr<WebView> existing_web_view(Shell& shell, std::string_view label) {
  auto view = shell.web_view(label);
  return view && view->exists() ? view : nullptr;
}

Result<std::shared_ptr<WebView>> content_view(BrowserServices& services,
                                              const BrowserLabels& target) {
  auto view = existing_web_view(services.shell, target.content_label);
  if (!view) return fail(kContentWebViewGoneMessage);
  return view;
}

Result<std::shared_ptr<Window>> browser_window(BrowserServices& services,
                                               const BrowserLabels& target) {
  auto window = services.shell.window(target.window_label);
  if (!window || !window->exists()) return fail(kBrowserWindowUnavailableMessage);
  return window;
}

}  // namespace

Result<double> checked_opacity_step(double opacity) {
  // NaN compares false with both limits, so without the finite test it would pass as in range.
  if (!std::isfinite(opacity) || opacity < kMinOpacity || opacity > kMaxOpacity) {
    return fail(kOpacityRangeMessage);
  }
  // std::round takes halves away from zero.
  const double step = std::round(opacity * kOpacityStepsPerUnit) / kOpacityStepsPerUnit;
  if (std::fabs(step - opacity) > kOpacityStepTolerance) return fail(kOpacityStepMessage);
  return step;
}

// Opacity, zoom, keep-on-top and hide mode come from the stored entry, not from the live window;
// the pointer's reach is asked of the shell.
Result<Json> get_browser_window_state(BrowserServices& services, const BrowserLabels& target) {
  WindowStateEntry entry = NIMBRA_TRY(services.window_state.get(target.id));
  Json state = Json::object();
  state["opacity"] = entry.opacity;
  state["zoom"] = entry.zoom;
  state["alwaysOnTop"] = entry.always_on_top;
  state["hideMode"] = hide_mode_name(entry.hide_mode);
  // Where hide on leave can fire on this desktop, for the hide-mode control to say.
  state["pointerReach"] = pointer_reach_name(services.shell.pointer_reach());
  return state;
}

Result<Json> set_browser_zoom(BrowserServices& services, const BrowserLabels& target, double zoom) {
  // Both limits are allowed and there is no grid as for opacity: 1.37 is applied and stored as
  // given.
  if (!std::isfinite(zoom) || zoom < kMinZoom || zoom > kMaxZoom) return fail(kZoomRangeMessage);
  auto view = NIMBRA_TRY(content_view(services, target));
  NIMBRA_TRY_STATUS(view->set_zoom(zoom));
  NIMBRA_TRY_STATUS(services.window_state.update_options(target.id, {std::nullopt, zoom, std::nullopt}));
  return Json(zoom);
}

Result<Json> set_browser_opacity(BrowserServices& services, const BrowserLabels& target,
                                 double opacity) {
  const double step = NIMBRA_TRY(checked_opacity_step(opacity));
  auto view = NIMBRA_TRY(content_view(services, target));
  // Shown as the translucency mode has it: opaque while the pointer is inside a window
  // whose opacity applies only outside it, say.
  NIMBRA_TRY_STATUS(show_content_opacity(services, target.id, view, step));
  // Stores the opacity chosen, not the one on show: a page held opaque under the pointer still
  // keeps its 0.5.
  NIMBRA_TRY_STATUS(services.window_state.update_options(target.id, {step, std::nullopt, std::nullopt}));
  return Json(step);
}

Result<Json> set_content_opacity(BrowserServices& services, std::string_view caller_label,
                                 double opacity) {
  std::shared_ptr<WebView> view;
  // The launcher is no toolbar and cannot be resolved to a browser, so it gets a fixed view label
  // and its own message.
  if (caller_label == kLauncherLabel) {
    view = existing_web_view(services.shell, kLauncherContentLabel);
    if (!view) return fail(kNoBrowserWindowOpenMessage);
  } else {
    BrowserLabels target = NIMBRA_TRY(services.browsers.resolve_toolbar_label(caller_label));
    view = NIMBRA_TRY(content_view(services, target));
  }
  // Goes straight to the view, past show_content_opacity, so the preview is seen whatever the
  // translucency mode says.
  return Json(NIMBRA_TRY(set_content_alpha(services.shell, view, opacity)));
}

Result<Json> set_browser_always_on_top(BrowserServices& services, const BrowserLabels& target,
                                       bool always_on_top) {
  auto window = NIMBRA_TRY(browser_window(services, target));
  NIMBRA_TRY_STATUS(window->set_always_on_top(always_on_top));
  // Read back because the window may not have taken the request; the level, the store and the
  // answer follow what is in effect.
  const bool in_effect = NIMBRA_TRY(window->is_always_on_top());
  NIMBRA_TRY_STATUS(apply_window_level(services.shell, *window, in_effect));
  NIMBRA_TRY_STATUS(
      services.window_state.update_options(target.id, {std::nullopt, std::nullopt, in_effect}));
  return Json(in_effect);
}

Result<Json> set_browser_toolbar_expanded(BrowserServices& services, const BrowserLabels& target,
                                          bool expanded, double height) {
  // Found first, so a missing window fails before the registry's flag changes. `height` goes to
  // the layout alone, so each call has to bring it.
  auto window = NIMBRA_TRY(browser_window(services, target));
  NIMBRA_TRY_STATUS(services.browsers.set_toolbar_expanded(target.id, expanded));
  NIMBRA_TRY_STATUS(layout_browser_window(services.shell, *window, target, std::nullopt, expanded, height));
  return Json(expanded);
}

}  // namespace nimbra
