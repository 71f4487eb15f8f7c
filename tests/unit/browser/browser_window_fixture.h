/*
 * Wires the browser services to fakes, so that a test runs the browser operations and then looks
 * at what the shell, the stores and the recorders hold. Members are built in the order they are
 * declared: shell, clock and registry first, then the stores in the temp directory, then
 * visibility, and services from all of them. Moving one up past something it is built from would
 * hand it an object not yet constructed.
 */
#pragma once
// A whole browser-window world on the in-memory shell and virtual time: registry, window
// state and app data in a temp directory, the visibility controller, a recording system
// opener, and the captured diagnostics lines.
#include "captured_diagnostics.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "browser/close_operation.h"
#include "browser/factory.h"
#include "browser/services.h"
#include "platform/system_opener.h"
#include "fake_shell.h"
#include "manual_clock.h"
#include "storage/app_data_store.h"
#include "support/diagnostics.h"
#include "temp_dir.h"
#include "test_files.h"
#include "window/state_store.h"
#include "visibility/visibility.h"

namespace nimbra::testing {

class RecordingOpener final : public SystemOpener {
 public:
  Status open(std::string_view url) override {
    std::lock_guard lock(mutex_);
    // Recorded before the failure check, so opened() also lists the addresses whose opening was
    // refused.
    opened_.emplace_back(url);
    if (failure_) return fail(*failure_);
    return {};
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  void fail_with(std::string text) {
    std::lock_guard lock(mutex_);
    // Stays set for each later open(); nothing here clears it again.
    failure_ = std::move(text);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::optional<std::string> failure_;
};


class BrowserWindowTest : public ::testing::Test {
 protected:
  FakeShell shell;
  ManualClock clock;
  BrowserManager browsers;
  TempDir dir;
  // services is built once from the store behind this pointer, so giving the pointer another store
  // later would not redirect it.
  std::shared_ptr<WindowStateStore> window_state = WindowStateStore::load(dir.path(), clock);
  std::shared_ptr<AppDataStore> app_data =
      AppDataStore::load(dir.path() / "app-data.json", clock, [] { return uint64_t{1'700'000'000'000}; });
  bool keep_running = true;
  // The callbacks hold this and read members when called, so a test can flip keep_running midway.
  // close_browser reaches services, declared further down, and must not run before that is
  // constructed.
  VisibilityController visibility{VisibilityDependencies{
      .shell = shell,
      .browsers = browsers,
      .clock = clock,
      .window_state = [this] { return window_state; },
      .keep_running_after_last_window = [this]() -> Result<bool> { return keep_running; },
      .close_browser = [this](BrowserId id) { return close_browser_operation(services, id); },
  }};
  RecordingOpener opener;
  BrowserServices services{shell, clock, browsers, *window_state, visibility, *app_data, opener};
  CapturedDiagnostics diagnostics;

  // A window built as open_browser builds it (on the main thread).
  BrowserLabels open(std::string url = "https://example.com/") {
    auto built = build_on_main_thread(services, url);
    // A failed build marks the test failed but does not end it; the caller goes on with default
    // labels.
    EXPECT_TRUE(built) << (built ? "" : built.error());
    return built ? built->labels : BrowserLabels{};
  }

  std::shared_ptr<FakeWindow> window_of(const BrowserLabels& labels) {
    return shell.fake_window(labels.window_label);
  }
  std::shared_ptr<FakeWebView> content_of(const BrowserLabels& labels) {
    return shell.fake_web_view(labels.content_label);
  }
  std::shared_ptr<FakeWebView> toolbar_of(const BrowserLabels& labels) {
    return shell.fake_web_view(labels.toolbar_label);
  }

  // Every later write of window-state.json fails: a folder takes the file's place.
  void make_window_state_writes_fail() {
    std::filesystem::create_directories(dir.path() / "window-state.json.tmp");
  }
  void let_window_state_writes_succeed() {
    std::filesystem::remove_all(dir.path() / "window-state.json.tmp");
  }
};

}  // namespace nimbra::testing
