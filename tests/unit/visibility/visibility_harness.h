#pragma once
// A visibility controller on the in-memory shell and virtual time, with a window-state
// store in a temporary directory, and helpers to open browser windows as assembly does.
#include "captured_diagnostics.h"
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "registry/manager.h"
#include "fake_shell.h"
#include "manual_clock.h"
#include "support/diagnostics.h"
#include "temp_dir.h"
#include "window/state_entry.h"
#include "window/state_store.h"
#include "visibility/visibility.h"

namespace nimbra::testing {

// Diagnostic lines written while it lives.
using DiagnosticLines = CapturedDiagnostics;

class VisibilityHarness {
 public:
  static constexpr Rect kInside{100, 100, 400, 300};

  VisibilityHarness() {
    shell.set_monitors({FakeShell::monitor("left", {0, 0, 1920, 1080}, {0, 25, 1920, 1055}, true),
                        FakeShell::monitor("right", {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024})});
    shell.set_pointer({200, 200});
    store = WindowStateStore::load(dir.path(), clock);
    visibility = std::make_unique<VisibilityController>(VisibilityDependencies{
        .shell = shell,
        .browsers = browsers,
        .clock = clock,
        .window_state = [this] { return store; },
        .keep_running_after_last_window = [this] { return keep_running; },
        .close_browser =
            [this](BrowserId id) {
              close_calls.push_back(id);
              return close_result;
            },
        .browser_shown = [this](BrowserId id) { shown_told.push_back(id); },
    });
  }

  // A registered browser window as assembly leaves it: native window with the
  // controller's event hooks, content view, window-state entry, watcher running.
  std::shared_ptr<FakeWindow> open(BrowserId id, HideMode mode = HideMode::none, Rect frame = kInside,
                                   bool always_on_top = true) {
    BrowserLabels labels = browsers.reserve(id).value();
    (void)browsers.register_browser(labels, "https://a.example/");
    WindowOptions options;
    options.label = labels.window_label;
    options.always_on_top = always_on_top;
    options.events = visibility->browser_window_events(
        id, [this](PhysicalSize size) { relayouts.push_back(size); });
    auto window = shell.add_window(std::move(options));
    window->place(frame);
    WebViewOptions content;
    content.label = labels.content_label;
    content.kind = WebViewKind::content;
    shell.add_web_view(labels.window_label, std::move(content));
    WindowStateEntry entry = new_window_state_entry(id, "https://a.example/", int32_t(frame.x),
                                                    int32_t(frame.y), uint32_t(frame.width),
                                                    uint32_t(frame.height));
    entry.hide_mode = mode;
    entry.always_on_top = always_on_top;
    (void)store->upsert_and_save(entry);
    visibility->register_browser(id);
    return window;
  }

  std::shared_ptr<FakeWebView> content(BrowserId id) {
    return shell.fake_web_view(labels_for(id).content_label);
  }

  // One watcher period of virtual time.
  void pass(int count = 1) {
    for (int i = 0; i < count; ++i) clock.advance(kLeaveWatchPeriod);
  }

  void pointer_inside() { shell.set_pointer({200, 200}); }
  void pointer_outside() { shell.set_pointer({900, 900}); }

  DiagnosticLines diagnostics;
  FakeShell shell;
  ManualClock clock;
  TempDir dir;
  BrowserManager browsers;
  std::shared_ptr<WindowStateStore> store;
  Result<bool> keep_running = false;
  std::vector<BrowserId> close_calls;
  Status close_result{};
  std::vector<PhysicalSize> relayouts;
  // The windows the controller told were shown or got the focus, in order.
  std::vector<BrowserId> shown_told;
  std::unique_ptr<VisibilityController> visibility;
};

}  // namespace nimbra::testing
