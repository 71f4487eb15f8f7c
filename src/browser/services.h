#pragma once
// What the browser-window code reaches: the window shell, the clock of the async
// runtime, the registry, the window state, the visibility controller, the application
// data, the system's URL handler, the windows' overlay options, the windows closed in
// this run, the pages' requests for rights, the snap of a dropped window and the
// auto-refresh timers.
//
// One instance is built by the application once every member exists (after the stores
// are loaded in set-up) and lives for the rest of the run: the content web views' event
// handlers, the window-event handlers and the load watchdogs keep a pointer to it. The
// async runtime must be shut down before the instance goes away.
#include <functional>

#include "registry/manager.h"
#include "platform/system_opener.h"
#include "platform/shell.h"
#include "storage/app_data_store.h"
#include "support/clock.h"
#include "window/overlay_store.h"
#include "window/state_store.h"

namespace nimbra {

class AutoRefresh;
class ClosedWindows;
class DownloadList;
class PermissionPrompts;
class SnapOnDrop;
class VisibilityController;

struct BrowserServices {
  Shell& shell;
  // Runs the page-load watchdogs.
  Clock& clock;
  BrowserManager& browsers;
  WindowStateStore& window_state;
  VisibilityController& visibility;
  AppDataStore& app_data;
  SystemOpener& opener;
  // The windows' overlay options (click-through, translucency by pointer, video fill,
  // muted);
  // null: no window has any.
  OverlayOptionsStore* overlay = nullptr;
  // Told when a window's page, title or sound changed (the launcher lists them); may be
  // empty.
  std::function<void()> page_changed{};
  // The downloads running now; null: they run untracked and cannot be listed or
  // cancelled.
  DownloadList* downloads = nullptr;
  // The windows closed in this run, for reopening; null: a closed window is not kept.
  ClosedWindows* closed_windows = nullptr;
  // What pages asked for and the user has not answered; null: every request is refused.
  PermissionPrompts* permissions = nullptr;
  // Snaps a window dragged by its toolbar where it is dropped; null: it stays there.
  SnapOnDrop* snap_on_drop = nullptr;
  // The windows' auto-refresh timers; null: no window refreshes by itself.
  AutoRefresh* auto_refresh = nullptr;
};

}  // namespace nimbra
