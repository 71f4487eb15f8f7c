/*
 * Runs the application on an in-memory shell, with platform services that record calls or fail on
 * request. The fixture's start() points the shell at a temporary directory, hands the services
 * over, installs the application and fires the ready event, and the set-up has finished or failed
 * by the time it returns. Tests then call commands through answer(), fire window and page events,
 * or ask for an exit directly, and check the windows, stored files, recorded shortcut calls and
 * exit requests. An exit asked for by a quit shows up only after run_posted(), so checks on exit
 * requests after a close or quit run the posted work first.
 */
#include "app/application.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "fake_shell.h"
#include "manual_clock.h"
#include "support/diagnostics.h"
#include "temp_dir.h"

namespace nimbra {
namespace {

using testing::FakeShell;

// A shortcut service that records calls and fails where told.
class ScriptedShortcuts final : public GlobalShortcutService {
 public:
  // Kept apart from the service because the service is moved into the application at start;
  // through this record a test can still see the calls and use the listener.
  struct Log {
    std::vector<std::string> registered;
    int unregister_all_calls = 0;
    OutcomeListener listener;
  };
  ScriptedShortcuts(Log& log, std::optional<std::string> register_error)
      : log_(log), register_error_(std::move(register_error)) {}
  // A scripted error returns before the combination is recorded, so the log's list holds accepted
  // registrations only.
  Status register_shortcut(std::string_view combination, std::function<void()>) override {
    if (register_error_) return fail(*register_error_);
    log_.registered.emplace_back(combination);
    return {};
  }
  Status unregister_shortcut(std::string_view) override { return {}; }
  Status unregister_all() override {
    ++log_.unregister_all_calls;
    return {};
  }
  // Stored so that a test can play the desktop answering long after the registration returned.
  void set_outcome_listener(OutcomeListener listener) override { log_.listener = std::move(listener); }

 private:
  // A reference, so the log must outlive the service. The fixture ensures this by declaring the
  // log before the application that owns the service.
  Log& log_;
  std::optional<std::string> register_error_;
};

class FailingTray final : public TrayService {
 public:
  Status build(std::function<void(const std::string&)>) override { return fail("托盘创建失败"); }
};

// Breaks by exception where FailingTray returns an error status, to cover the other way a set-up
// step can go wrong.
class ThrowingTray final : public TrayService {
 public:
  Status build(std::function<void(const std::string&)>) override { throw std::runtime_error("托盘库崩溃"); }
};

class ApplicationTest : public ::testing::Test {
 protected:
  // Does not check that the set-up worked: tests that expect failure use it too, so each test
  // looks at fatal_error() itself where that matters. With the default arguments the shortcut
  // registers and there is no tray service at all.
  void start(std::optional<std::string> shortcut_error = std::nullopt,
             std::unique_ptr<TrayService> tray = nullptr) {
    shell_.set_data_directory(dir_.path() / "com.tovrel.nimbra");
    PlatformServices services;
    services.shell = &shell_;
    services.shortcuts = std::make_unique<ScriptedShortcuts>(shortcuts_, shortcut_error);
    services.tray = std::move(tray);
    app_ = std::make_unique<Application>(std::move(services), 1);
    app_->install();
    shell_.fire_ready();
  }

  // Folds both outcomes into one JSON value: a failed command gives its error text as a JSON
  // string, so a refusal is compared with Json("..."). It does not run posted work, so it suits
  // commands that answer within the call itself.
  Json answer(const std::string& label, const std::string& command, Json args = Json::object()) {
    auto outcome = shell_.call(label, command, std::move(args));
    EXPECT_TRUE(outcome->answered());
    auto value = outcome->answer();
    return value ? *value : Json(value.error());
  }

  // Members are destroyed in reverse order, so the application goes first, while the shell it
  // points to and the log its shortcut service refers to still exist, and the directory is removed
  // last. Keep app_ at the end.
  testing::TempDir dir_;
  FakeShell shell_;
  ScriptedShortcuts::Log shortcuts_;
  std::unique_ptr<Application> app_;
};

TEST_F(ApplicationTest, StartsWithTheLauncherShownOnceItsPageLoadedTheSettingsHiddenAndSeededData) {
  start();
  ASSERT_FALSE(app_->fatal_error());
  auto main = shell_.fake_window("main");
  auto settings = shell_.fake_window("settings");
  ASSERT_TRUE(main && settings);
  // The window already exists after the ready event but stays hidden until the finished load event
  // below, so the order of these two checks around fire_load is the point of the test.
  EXPECT_FALSE(*main->is_visible()) << "never seen blank";
  shell_.fake_web_view("main")->fire_load(LoadEventKind::finished, "nimbra://localhost/index.html");
  EXPECT_TRUE(*main->is_visible());
  EXPECT_FALSE(*settings->is_visible());
  EXPECT_EQ(*shell_.web_view("main")->url(), "nimbra://localhost/index.html");
  EXPECT_EQ(*shell_.web_view("settings")->url(), "nimbra://localhost/index.html?view=settings");
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "com.tovrel.nimbra" / "app-data.json"));
  // Nothing was stored in the fresh directory, so this is the default combination.
  EXPECT_EQ(shortcuts_.registered, std::vector<std::string>{"Command+Option+B"});
  EXPECT_TRUE(shell_.exit_requests().empty());
}

TEST_F(ApplicationTest, AnUnresolvableDataDirectoryStopsTheApplication) {
  // start() would set a usable directory, so the steps are written out here with a failing one.
  // The shortcut and tray services stay null.
  shell_.set_data_directory(fail("无法确定应用数据目录：HOME 未设置"));
  PlatformServices services;
  services.shell = &shell_;
  app_ = std::make_unique<Application>(std::move(services), 1);
  app_->install();
  shell_.fire_ready();
  ASSERT_TRUE(app_->fatal_error());
  EXPECT_EQ(*app_->fatal_error(), "无法确定应用数据目录：HOME 未设置");
  // Code 1 marks a failed set-up; an ordinary quit asks for code 0.
  EXPECT_EQ(shell_.exit_requests(), std::vector<int>{1});
}

TEST_F(ApplicationTest, ATrayThatCannotBeBuiltStopsTheApplication) {
  start(std::nullopt, std::make_unique<FailingTray>());
  ASSERT_TRUE(app_->fatal_error());
  EXPECT_EQ(*app_->fatal_error(), "托盘创建失败");
}

TEST_F(ApplicationTest, ASetUpThatThrowsStopsTheApplicationLikeAnyFailure) {
  start(std::nullopt, std::make_unique<ThrowingTray>());
  ASSERT_TRUE(app_->fatal_error());
  EXPECT_EQ(*app_->fatal_error(), "托盘库崩溃");
  EXPECT_EQ(shell_.exit_requests(), std::vector<int>{1});
}

TEST_F(ApplicationTest, AShortcutThatCannotBeRegisteredIsLoggedAndReported) {
  std::vector<std::string> lines;
  // The sink is global and captures the local vector by reference, so the previous one is put back
  // as soon as start() returns.
  auto previous = set_diagnostic_sink([&](const std::string& line) { lines.push_back(line); });
  start("快捷键已被其他程序占用：Command+Option+B");
  set_diagnostic_sink(previous);
  // Unlike a tray that cannot be built, a refused shortcut leaves the application running.
  ASSERT_FALSE(app_->fatal_error());
  EXPECT_EQ(lines, std::vector<std::string>{
                       "GLOBAL_SHORTCUT_REGISTER_ERROR 快捷键已被其他程序占用：Command+Option+B"});
  Json info = answer("main", "get_runtime_info");
  // The whole dumped text is compared, so the order of the keys and the version number count as
  // well: adding a field or raising the version means changing this string.
  EXPECT_EQ(info.dump(),
            R"({"appVersion":"0.1.7","platform":"linux","architecture":"x86_64",)"
            R"("webviewHostReady":true,"shortcutReady":false,"shortcut":"Command+Option+B",)"
            R"("shortcutError":"快捷键已被其他程序占用：Command+Option+B",)"
            R"("shortcutMechanism":"none","shortcutMechanismNote":null,)"
            R"("pointerReach":"everywhere","trayShown":false})");
}

TEST_F(ApplicationTest, ALateAnswerOfTheDesktopCountsOnlyForTheCombinationInEffect) {
  start();
  ASSERT_TRUE(shortcuts_.listener);
  auto status = [&] {
    Json info = answer("main", "get_runtime_info");
    return info["shortcutReady"].dump() + " " + info["shortcutError"].dump();
  };
  // Command+Option+B is in effect, so a refusal for Ctrl+Alt+K leaves the status at "true null".
  shortcuts_.listener("Ctrl+Alt+K", "已在桌面的提示中取消全局快捷键：Ctrl+Alt+K");
  EXPECT_EQ(status(), "true null");
  // The leading space is deliberate: the combination must still be recognised as the one in
  // effect. The later answer without an error then clears the refusal again.
  shortcuts_.listener(" Command+Option+B", "已在桌面的提示中取消全局快捷键：Command+Option+B");
  EXPECT_EQ(status(), R"(false "已在桌面的提示中取消全局快捷键：Command+Option+B")");
  shortcuts_.listener("Command+Option+B", std::nullopt);
  EXPECT_EQ(status(), "true null");
}

// Reports an icon that is really on screen, which is the condition for closing the launcher to
// hide it and not quit.
class ShownTray final : public TrayService {
 public:
  Status build(std::function<void(const std::string&)>) override { return {}; }
  bool shown() const override { return true; }
};

TEST_F(ApplicationTest, ClosingTheLauncherOrSettingsOnlyHidesItWhileATrayIconLeadsBack) {
  start(std::nullopt, std::make_unique<ShownTray>());
  for (const char* label : {"main", "settings"}) {
    auto window = shell_.fake_window(label);
    ASSERT_TRUE(window->show());
    ASSERT_TRUE(window->close());
    EXPECT_TRUE(window->exists()) << label;
    EXPECT_FALSE(*window->is_visible()) << label;
  }
  // A quit would post its exit request, so without running the posts the check below would pass
  // even if closing had asked for one.
  shell_.run_posted();
  EXPECT_TRUE(shell_.exit_requests().empty());
}

// Without a tray icon and with no floating window, nothing else leads back to Nimbra:
// closing the launcher quits, as the tray's quit does; closing the settings still hides.
TEST_F(ApplicationTest, ClosingTheLauncherWithNothingElseOnScreenQuits) {
  start();
  auto settings = shell_.fake_window("settings");
  ASSERT_TRUE(settings->show());
  ASSERT_TRUE(settings->close());
  EXPECT_FALSE(*settings->is_visible());
  shell_.run_posted();
  EXPECT_TRUE(shell_.exit_requests().empty());

  // The quit comes in two stages: the shortcuts are released during the close itself, and the exit
  // request follows once the posted work runs.
  ASSERT_TRUE(shell_.fake_window("main")->close());
  EXPECT_EQ(shortcuts_.unregister_all_calls, 1);
  shell_.run_posted();
  EXPECT_EQ(shell_.exit_requests(), std::vector<int>{0});
}

TEST_F(ApplicationTest, ReopenShowsUnminimisesAndFocusesTheLauncher) {
  start();
  auto main = shell_.fake_window("main");
  // Hidden and not closed, because closing the launcher with no tray and no floating window would
  // quit.
  ASSERT_TRUE(main->hide());
  shell_.fire_reopen();
  EXPECT_TRUE(*main->is_visible());
  EXPECT_FALSE(*main->is_minimized());
}

// Started again from the menu with a floating window open: the window comes forward, and
// a launcher the user closed comes back too (without a tray it is the only way to it).
TEST_F(ApplicationTest, ReopenBringsTheWindowAndALauncherTheUserClosed) {
  {
    // The entry is written before the application starts, so start() restores it as
    // browser-window-1. The block ends the test's own store and clock before the application opens
    // the same directory.
    testing::ManualClock clock;
    auto stored = WindowStateStore::load(dir_.path() / "com.tovrel.nimbra", clock);
    ASSERT_TRUE(stored->upsert_and_save(new_window_state_entry(1, "https://a.example/", 100, 100, 920, 620)));
  }
  start();
  ASSERT_FALSE(app_->fatal_error());
  auto main = shell_.fake_window("main");
  auto browser = shell_.fake_window("browser-window-1");
  ASSERT_TRUE(browser);
  // In the first round reopening has to bring back both windows; in the second the launcher is
  // already showing and must stay so while the hidden browser window returns.
  for (bool launcher_closed : {true, false}) {
    SCOPED_TRACE(launcher_closed ? "launcher closed" : "launcher open");
    ASSERT_TRUE(launcher_closed ? main->close() : main->show());
    ASSERT_TRUE(browser->hide());
    shell_.fire_reopen();
    EXPECT_TRUE(*browser->is_visible());
    EXPECT_TRUE(*main->is_visible());
  }
}

TEST_F(ApplicationTest, ExitRulesAndTheExitStepsRunOnce) {
  start();
  // The shell asks on its own while not quitting: refused.
  EXPECT_EQ(app_->on_exit_requested(std::nullopt), ExitDecision::prevent);
  // A refused request must not run the exit steps; the missing file shows that they did not.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "com.tovrel.nimbra" / "window-state.json"));
  // A restart is never refused.
  EXPECT_EQ(app_->on_exit_requested(kRestartExitCode), ExitDecision::allow);
  EXPECT_TRUE(app_->quitting());
  EXPECT_TRUE(app_->window_state()->is_exiting());
  // The exit steps write this file even though no browser window was ever opened.
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "com.tovrel.nimbra" / "window-state.json"));
  // Once quitting, every request proceeds, but the steps ran once.
  EXPECT_EQ(app_->on_exit_requested(std::nullopt), ExitDecision::allow);
  EXPECT_EQ(app_->on_exit_requested(0), ExitDecision::allow);
  // Three requests were allowed, the restart and the two after it, yet the shortcuts were released
  // once.
  EXPECT_EQ(shortcuts_.unregister_all_calls, 1);
}

TEST_F(ApplicationTest, TheExitStepsWriteATitleStillWaitingForItsWrite) {
  start();
  auto app_data = app_->app_data();
  app_data->record_visit(1, "https://a.example/", "Loading");
  // The new title waits for a delayed write. The test reads the file right after the exit request,
  // so "Loaded" has to be written by the exit steps before they return.
  app_data->update_visit_title("https://a.example/", "Loaded");
  EXPECT_EQ(app_->on_exit_requested(0), ExitDecision::allow);
  std::ifstream file(app_data->path());
  const Json document = Json::parse(file);
  EXPECT_EQ(document["history"][0]["title"], "Loaded");
}

TEST_F(ApplicationTest, TheExitStepsWriteAVisitStillWaitingForItsWrite) {
  start();
  auto app_data = app_->app_data();
  app_data->record_visit(1, "https://a.example/", "A");
  app_data->record_visit(1, "https://b.example/", "B");  // right after: on the delayed write
  EXPECT_EQ(app_->on_exit_requested(0), ExitDecision::allow);
  std::ifstream file(app_data->path());
  const Json document = Json::parse(file);
  ASSERT_EQ(document["history"].size(), 2u);
  // The newest visit comes first, so index 0 holds the one that was still waiting.
  EXPECT_EQ(document["history"][0]["url"], "https://b.example/");
}

// Six windows in the file (an edited file, an older copy of the program) once stopped
// every start with "最多只能同时打开 5 个浏览窗口".
TEST_F(ApplicationTest, MoreStoredWindowsThanMayBeOpenStartTheFiveLowestAndTellTheLauncherTheRest) {
  const auto directory = dir_.path() / "com.tovrel.nimbra";
  {
    testing::ManualClock clock;
    auto stored = WindowStateStore::load(directory, clock);
    // Seven entries against a limit of five: windows 1 to 5 open, and 6 and 7 are left over for
    // the launcher to report.
    for (BrowserId id = 1; id <= 7; ++id) {
      ASSERT_TRUE(stored->upsert_and_save(
          new_window_state_entry(id, "https://w" + std::to_string(id) + ".example/", 100, 100, 920, 620)));
    }
  }
  start();
  ASSERT_FALSE(app_->fatal_error()) << *app_->fatal_error();
  EXPECT_TRUE(shell_.exit_requests().empty());
  std::vector<BrowserId> open;
  const auto summaries = app_->browsers().snapshot();
  for (const BrowserSummary& summary : *summaries) open.push_back(summary.labels.id);
  EXPECT_EQ(open, (std::vector<BrowserId>{1, 2, 3, 4, 5}));
  // Starting does not drop the two extra entries; if the launcher's page failed to load, their
  // addresses would still be stored.
  EXPECT_EQ(app_->window_state()->entries()->size(), 7u) << "kept until the user is told";

  auto launcher = shell_.fake_web_view("main");
  launcher->fire_load(LoadEventKind::finished, "nimbra://localhost/index.html");
  const std::vector<std::string> scripts = launcher->scripts();
  ASSERT_FALSE(scripts.empty());
  // The notice is looked for in the latest script, so it must be the last one run when the page
  // finishes loading.
  EXPECT_NE(scripts.back().find(R"(const detail={"urls":["https://w6.example/","https://w7.example/"],"limit":5};)"),
            std::string::npos)
      << scripts.back();
  testing::ManualClock clock;
  // A second store reads the file from disk, as the next start would: 7 entries less the 2
  // reported leaves 5.
  EXPECT_EQ(WindowStateStore::load(directory, clock)->entries()->size(), 5u) << "told: they no longer come back";
}

TEST_F(ApplicationTest, CommandsReachTheStoresThroughTheCallerRules) {
  start();
  EXPECT_EQ(answer("settings", "list_bookmarks"), Json("远程网页无权调用本地命令"));
  Json settings = answer("settings", "set_search_engine", {{"engine", "duckduckgo"}});
  EXPECT_EQ(settings["searchEngine"], "duckduckgo");
  // A fresh data directory is seeded with 21 bookmarks, so this number changes with the seed list.
  EXPECT_EQ(answer("main", "list_bookmarks").size(), 21u);
  EXPECT_EQ(answer("main", "show_settings_window"), Json(nullptr));
  EXPECT_TRUE(*shell_.fake_window("settings")->is_visible());
}

TEST_F(ApplicationTest, TheLauncherAndSettingsQuitAsTheTrayDoesAndNoOtherViewCan) {
  start();
  EXPECT_EQ(answer("browser-1-toolbar", "quit_application"), Json("远程网页无权调用设置命令"));
  // A refused quit must have no side effect, so the shortcuts are still registered.
  EXPECT_EQ(shortcuts_.unregister_all_calls, 0);
  EXPECT_EQ(answer("settings", "quit_application"), Json(nullptr));
  // The tray's steps: the shortcut goes at once, then the exit is asked for.
  EXPECT_EQ(shortcuts_.unregister_all_calls, 1);
  EXPECT_TRUE(shell_.exit_requests().empty());
  shell_.run_posted();
  EXPECT_EQ(shell_.exit_requests(), std::vector<int>{0});
}

TEST_F(ApplicationTest, ThePlatformDrawsInTheSavedThemeFromTheStartAndFollowsAChange) {
  start();
  EXPECT_EQ(shell_.color_scheme(), ColorScheme::system);
  EXPECT_EQ(answer("settings", "set_theme_preference", {{"preference", "dark"}})["themePreference"], "dark");
  EXPECT_EQ(shell_.color_scheme(), ColorScheme::dark);
  // A refused change leaves the platform as it was.
  answer("settings", "set_theme_preference", {{"preference", "blue"}});
  EXPECT_EQ(shell_.color_scheme(), ColorScheme::dark);

  // The next start draws dark from the first frame.
  app_.reset();
  // A new shell knows nothing of the earlier change, so dark can only come from the saved
  // settings. It is declared before the second application, which points to it and so must be
  // destroyed first.
  FakeShell next;
  next.set_data_directory(dir_.path() / "com.tovrel.nimbra");
  PlatformServices services;
  services.shell = &next;
  services.shortcuts = std::make_unique<ScriptedShortcuts>(shortcuts_, std::nullopt);
  auto again = std::make_unique<Application>(std::move(services), 1);
  again->install();
  next.fire_ready();
  EXPECT_EQ(next.color_scheme(), ColorScheme::dark);
}

TEST_F(ApplicationTest, ShowSettingsWithoutTheWindowFails) {
  start();
  // Destroying removes the window, where closing would just hide it and leave the command
  // something to show.
  ASSERT_TRUE(shell_.window("settings")->destroy());
  EXPECT_EQ(answer("main", "show_settings_window"), Json("设置窗口不可用"));
}

}  // namespace
}  // namespace nimbra
