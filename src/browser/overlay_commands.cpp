/*
 * Changes a window's overlay options, stores them and tells its toolbar. After a write, the later
 * steps and the toolbar event work from the options the store gave back. Click-through and mobile
 * mode are applied first and taken back if a command cannot store them; translucency, video fill
 * and auto-refresh are stored first and then applied. At start the saved options are put on the
 * new window, apart from video fill, which is left to the step after a load. Errors at start and
 * when forgetting options become diagnostics, as those functions return nothing.
 */
#include "browser/overlay_commands.h"

#include <chrono>
#include <memory>
#include <string>

#include "browser/auto_refresh.h"
#include "browser/navigation.h"
#include "browser/page_notices.h"
#include "browser/pointer_translucency.h"
#include "browser/toolbar_event.h"
#include "browser/user_agents.h"
#include "browser/video_fill.h"
#include "browser/window_commands.h"
#include "support/diagnostics.h"
#include "visibility/visibility.h"

namespace nimbra {
namespace {

// Internal: the dispatcher lets only the three modes through.
constexpr const char* kTranslucencyInvalidMessage = "透明时机无效";
constexpr const char* kMobileModeReloadErrorTag = "MOBILE_MODE_RELOAD_ERROR";

// Some callers drop the result and use this only as a check that the window is still there.
Result<std::shared_ptr<Window>> window_of(BrowserServices& services, const BrowserLabels& target) {
  auto window = services.shell.window(target.window_label);
  if (!window || !window->exists()) return fail(kBrowserWindowUnavailableMessage);
  return window;
}

Result<std::shared_ptr<WebView>> content_of(BrowserServices& services, const BrowserLabels& target) {
  auto view = services.shell.web_view(target.content_label);
  if (!view || !view->exists()) return fail(kContentWebViewGoneMessage);
  return view;
}

// Callers name the one field they change. Without an overlay store this fails, whereas
// overlay_options_of answers defaults: reading can do without a store, keeping a change cannot.
Result<OverlayOptions> store_change(BrowserServices& services, BrowserId id, const OverlayOptionsChange& change) {
  if (!services.overlay) return fail(std::string(kOverlayOptionsUnavailableMessage));
  return services.overlay->update(id, change);
}

// What the toolbar is told: the window list's options and the page's own.
Json options_json(const OverlayOptions& options) {
  Json object = Json::object();
  add_overlay_options_json(object, options);
  object["mobileMode"] = options.mobile_mode;
  // Sent as a bare number; a count of 0 means no refresh is set.
  object["autoRefresh"] = options.auto_refresh.count();
  return object;
}

// The toolbar shows the options wherever they were changed (the shortcut or the
// launcher turn click-through off).
void announce(BrowserServices& services, BrowserId id, const OverlayOptions& options) {
  Json detail = options_json(options);
  // The event carries the id as well, which the answer to get_browser_overlay_options leaves out
  // because its caller named the browser.
  detail["browserId"] = id;
  send_toolbar_event(services, id, kOverlayOptionsEvent, detail);
}

// The window's input and the visibility controller's view of it; the opacity follows
// (the pointer is never in a click-through window).
Result<bool> apply_click_through(BrowserServices& services, Window& window, BrowserId id, bool on) {
  NIMBRA_TRY_STATUS(window.set_click_through(on));
  // The controller and the caller get the state read back, not the one asked for. If either window
  // call fails, the controller is not told and keeps its former value.
  const bool in_effect = NIMBRA_TRY(window.is_click_through());
  services.visibility.set_click_through(id, in_effect);
  return in_effect;
}

// In the always mode the pointer has no say in the opacity, so there is nothing to work out again.
void follow_opacity(BrowserServices& services, BrowserId id, const OverlayOptions& options) {
  if (options.translucency != TranslucencyMode::always) refresh_pointer_translucency(services, id);
}

void report_no_video(BrowserServices& services, BrowserId id) {
  send_page_notice(services, id, {kNoVideoText, false});
}

}  // namespace

// A missing store is no error here: the defaults come back, the toolbar can still show its
// options, and the start step finds nothing to apply.
Result<OverlayOptions> overlay_options_of(BrowserServices& services, BrowserId id) {
  if (!services.overlay) return OverlayOptions{};
  return services.overlay->get(id);
}

// Adds its keys to the caller's object, so the caller may put others beside them, as options_json
// does.
void add_overlay_options_json(Json& object, const OverlayOptions& options) {
  object["clickThrough"] = options.click_through;
  object["translucency"] = translucency_mode_name(options.translucency);
  object["videoFill"] = options.video_fill;
  object["muted"] = options.muted;
}

Result<Json> get_browser_overlay_options(BrowserServices& services, const BrowserLabels& target) {
  return options_json(NIMBRA_TRY(overlay_options_of(services, target.id)));
}

Result<Json> set_browser_click_through(BrowserServices& services, const BrowserLabels& target,
                                       bool click_through) {
  auto window = NIMBRA_TRY(window_of(services, target));
  // Read before the change, because apply_click_through overwrites the controller's value and the
  // way back needs the old one.
  const bool previous = services.visibility.click_through(target.id);
  const bool in_effect = NIMBRA_TRY(apply_click_through(services, *window, target.id, click_through));
  // What took effect is stored: if true was asked for but the window reports false, then false is
  // stored, announced and answered.
  auto stored = store_change(services, target.id, {.click_through = in_effect});
  if (!stored) {
    // Not kept, so not applied either: the window comes back as the file says.
    (void)apply_click_through(services, *window, target.id, previous);
    return fail(std::move(stored).error());
  }
  // Done after the write, so a change that had to be taken back has not yet moved the opacity.
  follow_opacity(services, target.id, *stored);
  announce(services, target.id, *stored);
  return Json(in_effect);
}

Result<Json> stop_browser_click_through(BrowserServices& services, BrowserId id) {
  // Serves only to turn an unknown id into an error; release_click_through builds the labels
  // itself.
  NIMBRA_TRY(services.browsers.labels_of(id));
  NIMBRA_TRY_STATUS(release_click_through(services, id));
  return Json(false);
}

// Unlike set_browser_click_through, this does not put the old state back when the write fails. The
// window stays released and the call succeeds, since going back would leave the user with a window
// that takes no clicks.
Status release_click_through(BrowserServices& services, BrowserId id) {
  const BrowserLabels labels = labels_for(id);
  auto window = NIMBRA_TRY(window_of(services, labels));
  NIMBRA_TRY(apply_click_through(services, *window, id, false));
  auto stored = store_change(services, id, {.click_through = false});
  if (!stored) {
    report_diagnostic(kOverlayOptionsWriteErrorTag, id_error_details(id, stored.error()));
    return {};
  }
  follow_opacity(services, id, *stored);
  announce(services, id, *stored);
  return {};
}

Result<Json> set_browser_translucency(BrowserServices& services, const BrowserLabels& target,
                                      std::string_view translucency) {
  auto mode = parse_translucency_mode(translucency);
  if (!mode) return fail(kTranslucencyInvalidMessage);
  // This lookup and the next are checks only, made before the write so that a window or view
  // already gone does not get a new stored mode.
  NIMBRA_TRY(window_of(services, target));
  NIMBRA_TRY(content_of(services, target));
  // The write comes first, so if following the mode fails, the caller gets the error while the
  // mode stays stored, to be tried again at the next start.
  OverlayOptions stored = NIMBRA_TRY(store_change(services, target.id, {.translucency = *mode}));
  NIMBRA_TRY_STATUS(follow_pointer_translucency(services, target.id, stored.translucency));
  announce(services, target.id, stored);
  return Json(std::string(translucency_mode_name(stored.translucency)));
}

Result<Json> set_browser_video_fill(BrowserServices& services, const BrowserLabels& target,
                                    bool video_fill) {
  auto content = NIMBRA_TRY(content_of(services, target));
  OverlayOptions stored = NIMBRA_TRY(store_change(services, target.id, {.video_fill = video_fill}));
  // The callback holds copies, not references to `target` or to a local, so it does not depend on
  // this call still running. The services have to outlive it.
  BrowserServices* shared = &services;
  const BrowserId id = target.id;
  NIMBRA_TRY_STATUS(run_video_fill(content, stored.video_fill, [shared, id](VideoFillOutcome outcome) {
    // Only a page without a video is worth a notice here, because the user has just asked for the
    // fill.
    if (outcome == VideoFillOutcome::no_video) report_no_video(*shared, id);
  }));
  announce(services, target.id, stored);
  return Json(stored.video_fill);
}

Result<Json> set_browser_mobile_mode(BrowserServices& services, const BrowserLabels& target, bool mobile_mode) {
  auto content = NIMBRA_TRY(content_of(services, target));
  // Compared with the stored mode so that asking for the current one does not reload the page,
  // which could lose typed text or the place in it.
  const OverlayOptions before = NIMBRA_TRY(overlay_options_of(services, target.id));
  if (before.mobile_mode == mobile_mode) return Json(mobile_mode);  // the page already has it
  // Set before the write and before the reload: the reload's request must already carry the new
  // identity.
  NIMBRA_TRY_STATUS(content->set_user_agent(content_user_agent(mobile_mode)));
  auto stored = store_change(services, target.id, {.mobile_mode = mobile_mode});
  if (!stored) {
    // Not kept, so not applied either.
    (void)content->set_user_agent(content_user_agent(before.mobile_mode));
    return fail(std::move(stored).error());
  }
  // The site sees the new identity only when asked for the page again.
  if (Status reloaded = content->reload(); !reloaded) {
    // Reported and not returned: the identity is already set and stored, so a later load will use
    // it.
    report_diagnostic(kMobileModeReloadErrorTag, id_error_details(target.id, reloaded.error()));
  }
  announce(services, target.id, *stored);
  return Json(stored->mobile_mode);
}

Result<Json> set_browser_auto_refresh(BrowserServices& services, const BrowserLabels& target,
                                      uint32_t period_seconds) {
  const std::chrono::seconds period(period_seconds);
  // The period, the refresh service and the view are all checked before the write, so a refusal
  // leaves the stored options unchanged.
  if (!is_auto_refresh_choice(period)) return fail(kAutoRefreshPeriodInvalidMessage);
  if (!services.auto_refresh) return fail(std::string(kAutoRefreshUnavailableMessage));
  NIMBRA_TRY(content_of(services, target));
  OverlayOptions stored = NIMBRA_TRY(store_change(services, target.id, {.auto_refresh = period}));
  // Passed on once the store has accepted it, so a failed write leaves the running period alone.
  services.auto_refresh->set_period(target.id, stored.auto_refresh);
  announce(services, target.id, stored);
  return Json(stored.auto_refresh.count());
}

// The options are handled one by one: a failure is reported and the next option is still tried.
// Nothing is written or announced, as the values come from the store.
void apply_overlay_options_at_start(BrowserServices& services, BrowserId id) {
  auto options = overlay_options_of(services, id);
  if (!options) {
    report_diagnostic(kOverlayOptionsRestoreErrorTag, id_error_details(id, options.error()));
    return;
  }
  // Also the way out when there is no overlay store, since overlay_options_of then answers
  // defaults.
  if (options->is_default()) return;
  if (options->click_through) {
    auto window = services.shell.window(labels_for(id).window_label);
    // A missing window is made into the same kind of error as a failed call, so one report below
    // serves both.
    Result<bool> applied = window ? apply_click_through(services, *window, id, true)
                                  : Result<bool>(fail(kBrowserWindowUnavailableMessage));
    if (!applied) report_diagnostic(kOverlayOptionsRestoreErrorTag, id_error_details(id, applied.error()));
  }
  if (options->translucency != TranslucencyMode::always) {
    if (Status followed = follow_pointer_translucency(services, id, options->translucency); !followed) {
      report_diagnostic(kOverlayOptionsRestoreErrorTag, id_error_details(id, followed.error()));
    }
  }
  // Mobile mode came with the page view, before its first request.
  if (options->auto_refresh.count() > 0 && services.auto_refresh) {
    services.auto_refresh->set_period(id, options->auto_refresh);
  }
  // Only a stored true is applied; false leaves the new view as it came.
  if (options->muted) {
    auto content = services.shell.web_view(labels_for(id).content_label);
    Status muted = content ? content->set_muted(true) : Status(fail(kContentWebViewGoneMessage));
    if (!muted) report_diagnostic(kOverlayOptionsRestoreErrorTag, id_error_details(id, muted.error()));
  }
  // Video fill waits for the page: it comes with the first finished load.
}

// A load replaces the page's document and with it whatever was done to the old video, so the fill
// has to be run again. Nothing happens when the options cannot be read, the fill is off or the
// view has gone.
void reapply_overlay_options_after_load(BrowserServices& services, BrowserId id) {
  auto options = overlay_options_of(services, id);
  if (!options || !options->video_fill) return;
  auto content = services.shell.web_view(labels_for(id).content_label);
  if (!content || !content->exists()) return;
  // Quietly: a page without a video fills the first one that starts playing.
  (void)run_video_fill(content, true, {});
}

void forget_overlay_options(BrowserServices& services, BrowserId id) {
  // Windows also go away when the application exits, but their options must then be kept for the
  // next start. Outside an exit, the window's entry is dropped.
  if (!services.overlay || services.window_state.is_exiting()) return;
  if (Status forgotten = services.overlay->forget(id); !forgotten) {
    report_diagnostic(kOverlayOptionsWriteErrorTag, id_error_details(id, forgotten.error()));
  }
}

}  // namespace nimbra
