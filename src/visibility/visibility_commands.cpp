#include "visibility/visibility_commands.h"

#include <memory>
#include <string>

#include "window/state_entry.h"
#include "window/state_store.h"
#include "visibility/visibility.h"

namespace nimbra {
namespace {

// The dispatcher only lets "none" and "leave" through; this guards direct callers.
constexpr std::string_view kHideModeInvalidMessage = "隐藏模式无效";

}  // namespace

Result<Json> show_all_browser_windows(VisibilityController& visibility) {
  NIMBRA_TRY_STATUS(visibility.show_all_browsers());
  return Json(nullptr);
}

Result<Json> hide_all_browser_windows(VisibilityController& visibility) {
  NIMBRA_TRY_STATUS(visibility.hide_all_browsers());
  return Json(nullptr);
}

Result<Json> set_browser_hide_mode(VisibilityController& visibility, BrowserId id,
                                   std::string_view hide_mode) {
  std::optional<HideMode> mode = parse_hide_mode(hide_mode);
  if (!mode) return fail(std::string(kHideModeInvalidMessage));
  std::shared_ptr<WindowStateStore> store = visibility.window_state();
  if (!store) return fail(std::string(kWindowStateUnavailableMessage));
  NIMBRA_TRY_STATUS(store->set_hide_mode(id, *mode));
  // Switching to leave arms the window at once: it hides as soon as the pointer is out.
  visibility.set_armed(id, *mode == HideMode::leave);
  return Json(std::string(hide_mode_name(*mode)));
}

Result<Json> set_browser_interaction_active(VisibilityController& visibility, BrowserId id,
                                            std::string_view source, bool active) {
  NIMBRA_TRY_STATUS(visibility.set_interaction_active(id, source, active));
  return Json(nullptr);
}

}  // namespace nimbra
