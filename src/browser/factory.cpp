/*
 * Builds browser windows: a native window holding a page view, a toolbar view and three resize
 * borders, then registered and wired to its event handlers. New windows and restored ones share
 * one assembly routine; a saved entry passed to it selects the restored path. New windows get a
 * checked address, an identifier, reserved labels and a computed position first. Assembly does not
 * clean up after itself, so its callers must discard a window that fails halfway. Building happens
 * on the main thread, and create_browser_window hands the work over and waits.
 */
#include "browser/factory.h"

#include <memory>
#include <chrono>
#include <utility>

#include "browser/layout.h"
#include "browser/load_tracking.h"
#include "browser/navigation.h"
#include "browser/overlay_commands.h"
#include "browser/permission_prompts.h"
#include "browser/placement.h"
#include "browser/pointer_translucency.h"
#include "browser/window_keys.h"
#include "url/url_rules.h"
#include "platform/asset_origin.h"
#include "platform/main_thread.h"
#include "platform/web_view_ops.h"
#include "platform/window_ops.h"
#include "visibility/visibility.h"
#include "window/labels.h"

namespace nimbra {

Json created_browser_window_json(const CreatedBrowserWindow& created) {
  Json answer = Json::object();
  answer["browserId"] = created.labels.id;
  answer["windowLabel"] = created.labels.window_label;
  answer["toolbarLabel"] = created.labels.toolbar_label;
  answer["contentLabel"] = created.labels.content_label;
  answer["url"] = created.url;
  return answer;
}

WindowOptions browser_window_options(const BrowserLabels& labels, bool always_on_top) {
  WindowOptions options;
  options.label = labels.window_label;
  options.title = std::string(kDefaultWindowTitle);
  options.inner_size = kBrowserWindowSize;
  options.min_inner_size = kBrowserWindowMinSize;
  options.resizable = true;
  // The window has no native frame, so the border views made in browser_web_view_options stand in
  // for its resize edges.
  options.decorations = false;
  options.always_on_top = always_on_top;
  // The default when no better place is found; assemble_browser_window turns it off when it sets a
  // position.
  options.centered = true;
  return options;
}

// The order of the result matters, since assembly adds the views in this sequence and later ones
// lie above earlier ones: page, toolbar, then borders.
std::vector<WebViewOptions> browser_web_view_options(BrowserServices& services,
                                                     const BrowserLabels& labels,
                                                     const std::string& url) {
  const std::string id = std::to_string(labels.id);
  std::vector<WebViewOptions> views;

  WebViewOptions content;
  content.label = labels.content_label;
  content.url = url;
  content.kind = WebViewKind::content;
  // Mobile mode holds from the first request on.
  const OverlayOptions options = overlay_options_of(services, labels.id).value_or(OverlayOptions{});
  content.user_agent = content_user_agent(options.mobile_mode);
  // A placeholder width and height of 1; assembly runs the layout once the views have been added.
  content.frame = {0, kCollapsedToolbarHeight, 1, 1};
  content.events = content_web_view_events(services, labels.id);
  views.push_back(std::move(content));

  // Created after the page, so it lies above it; see-through where it draws nothing, so
  // the page shows around the expanded toolbar's menu.
  WebViewOptions toolbar;
  toolbar.label = labels.toolbar_label;
  toolbar.url = asset_url("index.html?view=browser&browserId=" + id);
  toolbar.kind = WebViewKind::application;
  toolbar.frame = {0, 0, 1, kCollapsedToolbarHeight};
  toolbar.transparent_background = true;
  // The load handler outlives this call, so it holds a pointer to the services, which must outlive
  // the window.
  BrowserServices* shared = &services;
  toolbar.events.load = [shared, id = labels.id](const LoadEvent& event) {
    // Runs at each finished load, so a toolbar page that reloads gets the current state again.
    if (event.kind != LoadEventKind::finished) return;
    send_current_navigation_state(*shared, id);
    // A request that came before the toolbar listened.
    if (shared->permissions) send_permission_prompt(*shared, id, shared->permissions->current_prompt(id));
  };
  views.push_back(std::move(toolbar));

  const std::pair<const std::string*, const char*> borders[] = {
      {&labels.west_label, "west"}, {&labels.east_label, "east"}, {&labels.south_label, "south"}};
  for (const auto& [label, direction] : borders) {
    WebViewOptions border;
    border.label = *label;
    border.url = asset_url("index.html?view=resize&browserId=" + id + "&direction=" + direction);
    border.kind = WebViewKind::application;
    border.frame = {0, 0, 1, 1};
    border.transparent_background = true;  // invisible: the page shows beneath
    border.input_only = true;
    views.push_back(std::move(border));
  }
  return views;
}

namespace {

// The monitor the user works on: the launcher's when it is on screen, else the pointer's,
// else the primary one.
std::optional<Monitor> monitor_for_new_window(Shell& shell, const std::optional<Rect>& launcher) {
  const std::vector<Monitor> monitors = shell.monitors();
  std::optional<Point> near;
  // The launcher's centre decides: at x 100 and 400 wide it counts as being at x 300, even when it
  // spans two monitors.
  if (launcher) near = Point{launcher->x + launcher->width / 2, launcher->y + launcher->height / 2};
  else if (auto pointer = shell.pointer_position()) near = *pointer;
  if (near) {
    for (const Monitor& monitor : monitors) {
      if (rect_contains(monitor.frame, *near)) return monitor;
    }
  }
  // Also reached when the point lies on no monitor, for example when the launcher's centre has
  // been dragged off screen.
  return shell.primary_monitor();
}

// A missing window, a hidden one and a failed query all count as not shown, so placement goes on
// without that window.
std::optional<Rect> frame_if_shown(Shell& shell, std::string_view label) {
  auto window = shell.window(label);
  if (!window || !window->is_visible().value_or(false)) return std::nullopt;
  auto frame = window->frame();
  if (!frame) return std::nullopt;
  return *frame;
}

// Where a window the user opens now goes; nullopt leaves it to the centred default.
std::optional<Rect> new_window_frame(BrowserServices& services, Size size) {
  PlacementScene scene;
  scene.size = size;
  scene.min_size = kBrowserWindowMinSize;
  scene.launcher = frame_if_shown(services.shell, kLauncherLabel);
  auto monitor = monitor_for_new_window(services.shell, scene.launcher);
  if (!monitor) return std::nullopt;
  scene.work_area = monitor->work_area;
  // If the open windows cannot be listed, the new one is placed as though there were none.
  if (auto open = services.browsers.snapshot()) {
    for (const BrowserSummary& summary : *open) {
      if (auto frame = frame_if_shown(services.shell, summary.labels.window_label)) scene.windows.push_back(*frame);
    }
  }
  return place_new_window(scene);
}

}  // namespace

// Builds in a fixed order: native window, registration, views, layout, handlers, visibility. On
// failure it returns at once and leaves the finished parts standing for the caller to discard.
// With `restore`, the entry is returned as given and not saved, so the caller must store it;
// without it, a new entry is created and saved here.
Result<WindowStateEntry> assemble_browser_window(BrowserServices& services,
                                                 const BrowserLabels& labels,
                                                 const std::string& url,
                                                 const std::optional<WindowStateEntry>& restore) {
  Shell& shell = services.shell;
  const bool always_on_top = restore ? restore->always_on_top : true;

  WindowOptions options = browser_window_options(labels, always_on_top);
  if (!restore) {
    // Clear of the launcher's address field and of the windows already open.
    if (auto frame = new_window_frame(services, options.inner_size)) {
      // Centring is switched off because the computed position takes its place.
      options.centered = false;
      options.position = Point{frame->x, frame->y};
      options.inner_size = Size{frame->width, frame->height};
    }
  }
  // A restored window first appears where it was: shown at the new window's size and
  // place, it would cover the pointer for a moment and arm hide on leave, then shrink
  // away from it and hide at once.
  if (restore) options.visible = false;
  auto window = NIMBRA_TRY(shell.create_window(std::move(options)));
  NIMBRA_TRY_STATUS(apply_window_level(shell, *window, always_on_top));
  if (restore) {
    // Size and position are both set before show, so the window is never seen at the default ones.
    NIMBRA_TRY_STATUS(window->set_inner_size({restore->width, restore->height}));
    NIMBRA_TRY_STATUS(window->set_outer_position({restore->x, restore->y}));
    NIMBRA_TRY_STATUS(window->show());
  }

  NIMBRA_TRY_STATUS(services.browsers.register_browser(labels, url));

  WindowStateEntry entry;
  if (restore) {
    entry = *restore;
  } else {
    // Read back from the real window instead of the requested frame, because the centred default
    // gives no position in advance. The entry stores these physical units.
    const PhysicalPosition position = NIMBRA_TRY(window->outer_position());
    const PhysicalSize size = NIMBRA_TRY(window->inner_size());
    entry = new_window_state_entry(labels.id, url, position.x, position.y, size.width, size.height);
    NIMBRA_TRY_STATUS(services.window_state.upsert_and_save(entry));
  }

  for (WebViewOptions& view : browser_web_view_options(services, labels, url)) {
    auto added = window->add_web_view(std::move(view));
    if (!added) return fail(std::move(added).error());
  }
  // A window starts with its toolbar collapsed, restored or not.
  NIMBRA_TRY_STATUS(layout_browser_window(shell, *window, labels, std::nullopt, false));

  // Zoom and opacity act on the content view, so they have to wait until the views have been
  // added.
  if (restore) {
    auto content = shell.web_view(labels.content_label);
    if (!content) return fail(web_view_not_found_message(labels.content_label));
    NIMBRA_TRY_STATUS(content->set_zoom(restore->zoom));
    NIMBRA_TRY_STATUS(show_content_opacity(services, labels.id, content, restore->opacity));
  }

  BrowserServices* shared = &services;
  // Handlers are attached only after the layout above, so the resizing done during the build does
  // not run this callback.
  WindowEvents events = services.visibility.browser_window_events(
      labels.id, [shared, labels](PhysicalSize size) {
        // Looked up by label at each resize instead of captured, so an event that arrives after
        // the window is gone does nothing.
        auto native = shared->shell.window(labels.window_label);
        if (!native) return;
        // If the toolbar's state cannot be read, it is laid out as collapsed.
        const bool expanded = shared->browsers.toolbar_expanded(labels.id).value_or(false);
        (void)layout_browser_window(shared->shell, *native, labels, size, expanded);
      });
  events.key_action = [shared, labels](WindowKeyAction action) { deliver_window_key(*shared, labels, action); };
  window->set_events(std::move(events));
  services.visibility.register_browser(labels.id);
  // Comes last, when the views exist and the window is registered with both the browser registry
  // and visibility.
  apply_overlay_options_at_start(services, labels.id);
  return entry;
}

// Has to cope with a build that stopped at any step, so the entry and the window are each looked
// for before anything is done about them.
void discard_half_built_window(BrowserServices& services, const BrowserLabels& labels) {
  services.browsers.unregister(labels.id);
  // The state is written to disk only if an entry was really removed; a build that failed before
  // saving one causes no write.
  if (auto removed = services.window_state.remove(labels.id); removed && *removed) {
    (void)services.window_state.save();
  }
  if (auto window = services.shell.window(labels.window_label)) {
    // Without its handlers the teardown cannot count as the user closing a window.
    window->set_events({});
    (void)window->destroy();
  }
}

std::string start_page_for(SearchEngine engine) {
  switch (engine) {
    case SearchEngine::Google:
      return "https://www.google.com/";
    case SearchEngine::DuckDuckGo:
      return "https://duckduckgo.com/";
    // Bing shares the default start page below, which also covers any value not listed.
    case SearchEngine::Bing:
      break;
  }
  return kDefaultStartPage;
}

Result<CreatedBrowserWindow> build_on_main_thread(BrowserServices& services,
                                                  std::optional<std::string> url) {
  if (!services.shell.is_main_thread()) return fail(kBuildOffMainThreadMessage);
  std::string start = kDefaultStartPage;
  // The user's chosen engine, as the address field searches with; the default when the
  // settings cannot be read.
  if (!url) {
    if (Result<AppSettings> settings = services.app_data.settings()) start = start_page_for(settings->search_engine);
  }
  // The chosen start page passes the same check as an address from the caller. Checking before
  // allocate_id means a bad address uses no identifier and needs no cleanup.
  std::string normalised = NIMBRA_TRY(check_web_url(url ? *url : start));
  const BrowserId id = NIMBRA_TRY(services.browsers.allocate_id());
  BrowserLabels labels = NIMBRA_TRY(services.browsers.reserve(id));

  auto assembled = assemble_browser_window(services, labels, normalised, std::nullopt);
  if (!assembled) {
    // The labels are still needed here, so they are moved into the answer only on the success
    // path.
    discard_half_built_window(services, labels);
    return fail(std::move(assembled).error());
  }
  return CreatedBrowserWindow{std::move(labels), std::move(normalised)};
}

Result<CreatedBrowserWindow> create_browser_window(BrowserServices& services,
                                                   std::optional<std::string> url) {
  BrowserServices* shared = &services;
  return run_on_main_thread_and_wait<CreatedBrowserWindow>(
      services.shell, [shared, url = std::move(url)] { return build_on_main_thread(*shared, url); },
      kBrowserBuildTexts, kBrowserBuildWaitLimit);
}

// The returned function always passes an entry, so assembly takes the restored path. It neither
// saves that entry nor discards a failed window; both are left to whoever calls it. The services
// are held by pointer and must outlive it.
AssembleRestoredWindow restored_window_assembler(BrowserServices& services) {
  BrowserServices* shared = &services;
  return [shared](const BrowserLabels& labels, const std::string& url,
                  const WindowStateEntry& entry) -> Status {
    auto assembled = assemble_browser_window(*shared, labels, url, entry);
    if (!assembled) return fail(std::move(assembled).error());
    return {};
  };
}

}  // namespace nimbra
