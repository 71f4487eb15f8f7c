/*
 * Each command stops at its first failure and returns that error, leaving the actual work to the
 * factory, the visibility service or the window itself. Commands given an id get the labels from
 * the registry, while drag and resize receive them from the caller. Windows are looked up by label
 * each time and not kept, except that a started drag hands its window to the snap watch.
 */
#include "browser/window_commands.h"

#include <memory>
#include <utility>

#include "browser/factory.h"
#include "browser/overlay_commands.h"
#include "browser/snap_on_drop.h"
#include "browser/sound_commands.h"
#include "storage/page_title.h"
#include "visibility/visibility.h"

namespace nimbra {
namespace {

// The shell may still hand out a window that no longer exists, so both cases are tested. The
// caller picks the message: drag and resize say unavailable, the others say closed.
Result<std::shared_ptr<Window>> window_or(BrowserServices& services, const std::string& label,
                                          std::string_view gone_message) {
  auto window = services.shell.window(label);
  if (!window || !window->exists()) return fail(std::string(gone_message));
  return window;
}

Result<Json> created(Result<CreatedBrowserWindow> window) {
  if (!window) return fail(std::move(window).error());
  return created_browser_window_json(*window);
}

Result<Json> show_one(BrowserServices& services, BrowserId id) {
  BrowserLabels labels = NIMBRA_TRY(services.browsers.labels_of(id));
  auto window = NIMBRA_TRY(window_or(services, labels.window_label, kBrowserClosedMessage));
  NIMBRA_TRY_STATUS(services.visibility.show_browser(id, window));
  return Json(nullptr);
}

}  // namespace

Result<Json> open_browser(BrowserServices& services, std::string_view url) {
  return created(create_browser_window(services, std::string(url)));
}

// Unlike open_browser, which always hands the factory an address, even an empty one, this can pass
// none.
Result<Json> new_browser(BrowserServices& services, std::optional<std::string> url) {
  return created(create_browser_window(services, std::move(url)));
}

Result<Json> show_browser_window(BrowserServices& services, BrowserId id) {
  return show_one(services, id);
}

Result<Json> focus_browser_window(BrowserServices& services, BrowserId id) {
  // Showing comes first, and if it fails the focus is not asked for.
  NIMBRA_TRY(show_one(services, id));
  // Shown and in front, and the keyboard goes to it.
  BrowserLabels labels = NIMBRA_TRY(services.browsers.labels_of(id));
  // Looked up again because show_one returns only null; a window that went away in between gives
  // the closed message.
  auto window = NIMBRA_TRY(window_or(services, labels.window_label, kBrowserClosedMessage));
  NIMBRA_TRY_STATUS(window->set_focus());
  return Json(nullptr);
}

Result<Json> hide_browser_window(BrowserServices& services, BrowserId id) {
  BrowserLabels labels = NIMBRA_TRY(services.browsers.labels_of(id));
  auto window = NIMBRA_TRY(window_or(services, labels.window_label, kBrowserClosedMessage));
  NIMBRA_TRY_STATUS(services.visibility.hide_browser(id, window));
  return Json(nullptr);
}

// All or nothing: one record whose state, window, visibility or options cannot be read fails the
// whole list, not just its line. Sound is the exception, as page_plays_audio answers false when it
// cannot tell.
Result<Json> list_browser_windows(BrowserServices& services) {
  auto records = NIMBRA_TRY(services.browsers.snapshot());
  Json list = Json::array();
  for (const BrowserSummary& record : records) {
    const BrowserId id = record.labels.id;
    WindowStateEntry entry = NIMBRA_TRY(services.window_state.get(id));
    auto window = NIMBRA_TRY(window_or(services, record.labels.window_label, kBrowserClosedMessage));
    const bool visible = NIMBRA_TRY(window->is_visible());
    const OverlayOptions options = NIMBRA_TRY(overlay_options_of(services, id));
    Json item = Json::object();
    item["browserId"] = id;
    item["title"] = is_blank(record.title) ? record.url : record.title;
    item["url"] = record.url;
    item["visible"] = visible;
    item["alwaysOnTop"] = entry.always_on_top;
    item["hideMode"] = hide_mode_name(entry.hide_mode);
    add_overlay_options_json(item, options);
    item["playingAudio"] = page_plays_audio(services, id);
    list.push_back(std::move(item));
  }
  return list;
}

Result<Json> start_browser_drag(BrowserServices& services, const BrowserLabels& target) {
  // Started before the window is even looked up, so it already runs when the window begins to
  // move; it is not taken back if the drag fails.
  services.visibility.start_grace_period(target.id);
  auto window =
      NIMBRA_TRY(window_or(services, target.window_label, kBrowserWindowUnavailableMessage));
  NIMBRA_TRY_STATUS(window->start_dragging());
  // Watched only once the drag has started, so a failed start leaves no watch behind. Without the
  // service the drag still succeeds, with no snap after it.
  if (services.snap_on_drop) services.snap_on_drop->watch(services, target.id, window);
  return Json(nullptr);
}

Result<Json> start_browser_resize(BrowserServices& services, const BrowserLabels& target,
                                  std::string_view direction) {
  services.visibility.start_grace_period(target.id);
  // Parsed before the window is looked up, so a bad direction is reported as such even when the
  // window is gone.
  auto parsed = parse_resize_direction(direction);
  if (!parsed) return fail(kResizeDirectionInvalidMessage);
  auto window =
      NIMBRA_TRY(window_or(services, target.window_label, kBrowserWindowUnavailableMessage));
  NIMBRA_TRY_STATUS(window->start_resize_dragging(*parsed));
  return Json(nullptr);
}

}  // namespace nimbra
