/*
 * Sets a page view's alpha from the window's stored opacity, its translucency mode and whether the
 * pointer is inside. Following a window registers a listener for its pointer crossings, and each
 * crossing looks up the mode, opacity and view afresh, so a change to them needs no new listener
 * while the mode still requires one. Callers that already hold the stored opacity go through
 * show_content_opacity, which asks for the pointer itself.
 */
#include "browser/pointer_translucency.h"

#include <functional>
#include <utility>

#include "platform/web_view_ops.h"
#include "platform/window_ops.h"
#include "support/diagnostics.h"
#include "visibility/visibility.h"

namespace nimbra {
namespace {

constexpr std::string_view kOpacityFollowErrorTag = "WINDOW_OPACITY_FOLLOW_ERROR";

// A window without stored options, or an application without the store, counts as "always", which
// leaves its opacity independent of the pointer.
TranslucencyMode mode_of(BrowserServices& services, BrowserId id) {
  if (!services.overlay) return TranslucencyMode::always;
  auto options = services.overlay->get(id);
  return options ? options->translucency : TranslucencyMode::always;
}

// Whatever prevents an answer (the window gone, the query failing) counts as outside.
bool pointer_inside_now(BrowserServices& services, BrowserId id) {
  if (services.visibility.click_through(id)) return false;
  auto window = services.shell.window(labels_for(id).window_label);
  if (!window || !window->exists()) return false;
  auto inside = pointer_in_window(services.shell, window);  // at once on the main thread
  return inside && *inside;
}

}  // namespace

double content_opacity_now(BrowserServices& services, BrowserId id, double stored) {
  const TranslucencyMode mode = mode_of(services, id);
  if (mode == TranslucencyMode::always) return stored;
  return applied_opacity(mode, stored, pointer_inside_now(services, id));
}

Status show_content_opacity(BrowserServices& services, BrowserId id, const std::shared_ptr<WebView>& content,
                            double stored) {
  auto applied = set_content_alpha(services.shell, content, content_opacity_now(services, id, stored));
  if (!applied) return fail(std::move(applied).error());
  return {};
}

void apply_translucency_for_pointer(BrowserServices& services, BrowserId id, bool pointer_inside) {
  // A window without a state entry or page view is skipped silently, since a crossing may arrive
  // while it is being taken down.
  auto entry = services.window_state.get(id);
  if (!entry) return;
  auto content = services.shell.web_view(labels_for(id).content_label);
  if (!content || !content->exists()) return;
  // Crossings still reach a window the pointer passes through while the shape changes.
  const bool inside = pointer_inside && !services.visibility.click_through(id);
  const double opacity = applied_opacity(mode_of(services, id), entry->opacity, inside);
  // A crossing has no caller to hear of a failure, so it goes to the diagnostics.
  if (auto applied = set_content_alpha(services.shell, content, opacity); !applied) {
    report_diagnostic(kOpacityFollowErrorTag, id_error_details(id, applied.error()));
  }
}

void refresh_pointer_translucency(BrowserServices& services, BrowserId id) {
  apply_translucency_for_pointer(services, id, pointer_inside_now(services, id));
}

Status follow_pointer_translucency(BrowserServices& services, BrowserId id, TranslucencyMode mode) {
  auto window = services.shell.window(labels_for(id).window_label);
  if (!window || !window->exists()) return fail(window_not_found_message(labels_for(id).window_label));
  // Stays empty for "always", which ends the listening.
  std::function<void(bool)> heard;
  if (mode != TranslucencyMode::always) {
    // The listener keeps this pointer, so the services must outlive it. It holds an id and not the
    // window or view, so it keeps neither alive.
    BrowserServices* shared = &services;
    heard = [shared, id](bool inside) { apply_translucency_for_pointer(*shared, id, inside); };
  }
  NIMBRA_TRY_STATUS(services.visibility.crossings().listen(window, CrossingListener::translucency, std::move(heard)));
  // Applied at once, because a pointer at rest causes no crossing. This reads the mode from the
  // overlay store and not from `mode`, so the caller must store a new mode before calling.
  refresh_pointer_translucency(services, id);
  return {};
}

}  // namespace nimbra
