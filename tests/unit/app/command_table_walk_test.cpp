// Every command of the table, called through the real application wiring on the
// in-memory shell: from a view its caller rule admits, each one reaches its behaviour;
// from the content web view of a browser window, each one is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "app/application.h"
#include "app/command_table.h"
#include "fake_shell.h"
#include "temp_dir.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;
using testing::FakeShell;

constexpr const char* kOwnPage = "nimbra://localhost/index.html";
constexpr const char* kWebPage = "https://example.com/";

class AcceptingShortcuts final : public GlobalShortcutService {
 public:
  Status register_shortcut(std::string_view, std::function<void()>) override { return {}; }
  Status unregister_shortcut(std::string_view) override { return {}; }
  Status unregister_all() override { return {}; }
};

class MemoryLoginItem final : public LoginItem {
 public:
  Result<bool> is_enabled() const override { return enabled_; }
  Status set_enabled(bool enabled) override {
    enabled_ = enabled;
    return {};
  }

 private:
  bool enabled_ = false;
};

class AcceptingOpener final : public SystemOpener {
 public:
  Status open(std::string_view) override { return {}; }
};

// A value of the right JSON type for each argument, so that decoding passes and the call
// gets as far as the caller rule.
Json arguments_for(const CommandSpec& command, BrowserId browser) {
  Json args = Json::object();
  for (const ArgumentSpec& argument : command.arguments) {
    const std::string key(argument.key);
    switch (argument.kind) {
      case ArgumentKind::String:
        if (key == "url") {
          args[key] = kWebPage;
        } else if (key == "direction") {
          args[key] = "east";
        } else if (key == "source") {
          args[key] = "pointer";
        } else if (key == "shortcut") {
          args[key] = "Ctrl+Alt+K";
        } else {
          args[key] = "walk";
        }
        break;
      case ArgumentKind::StringOrNull:
        args[key] = nullptr;
        break;
      case ArgumentKind::Bool:
        args[key] = true;
        break;
      case ArgumentKind::Number:
        args[key] = 1.0;
        break;
      case ArgumentKind::Unsigned32:
        args[key] = 0;
        break;
      case ArgumentKind::BrowserId:
        args[key] = browser;
        break;
      case ArgumentKind::OneOf:
        args[key] = std::string(argument.choices.front());
        break;
    }
  }
  return args;
}

class CommandTableWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell_.set_data_directory(dir_.path() / "com.tovrel.nimbra");
    PlatformServices services;
    services.shell = &shell_;
    services.shortcuts = std::make_unique<AcceptingShortcuts>();
    services.login_item = std::make_unique<MemoryLoginItem>();
    services.opener = std::make_unique<AcceptingOpener>();
    app_ = std::make_unique<Application>(std::move(services), 2);
    app_->install();
    shell_.fire_ready();
    ASSERT_FALSE(app_->fatal_error());
    // Closing the last browser window during the walk must not end the application.
    ASSERT_TRUE(call("settings", "set_keep_running_after_last_window", {{"keepRunning", true}}));
  }

  // Delivers a call and runs the main thread's posts (and completes website-data
  // removals) until it is answered.
  Result<Json> call(const std::string& label, const std::string& command, Json args = Json::object()) {
    auto outcome = shell_.call(label, command, std::move(args));
    last_url_reads_ = 0;
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (!outcome->answered() && std::chrono::steady_clock::now() < give_up) {
      shell_.run_posted();
      for (const auto& view : shell_.web_views()) {
        if (auto fake = shell_.fake_web_view(view->label())) {
          while (fake->complete_remove_data({})) {
          }
        }
      }
      outcome->wait_for_answer(1ms);
    }
    EXPECT_TRUE(outcome->answered()) << command << " from " << label;
    last_url_reads_ = outcome->url_reads();
    return outcome->answer();
  }

  // A registered browser window with its native window, opened by the launcher when the
  // walk has closed the previous one.
  BrowserLabels live_browser() {
    if (browser_) {
      auto registered = app_->browsers().labels_of(browser_->id);
      if (registered && shell_.window(browser_->window_label)) return *browser_;
    }
    Result<Json> opened = call("main", "open_browser", {{"url", kWebPage}});
    EXPECT_TRUE(opened) << (opened ? "" : opened.error());
    browser_ = labels_for(opened ? opened->at("browserId").get<BrowserId>() : 0);
    return *browser_;
  }

  static std::string text_of(const Result<Json>& answer) { return answer ? "<ok>" : answer.error(); }

  testing::TempDir dir_;
  FakeShell shell_;
  std::unique_ptr<Application> app_;
  std::optional<BrowserLabels> browser_;
  int last_url_reads_ = 0;
};

TEST_F(CommandTableWalkTest, EveryCommandReachesItsBehaviourFromAViewItsRuleAdmits) {
  // Answers that come before any behaviour runs.
  const std::set<std::string> refusals = {
      "远程网页无权调用本地命令",       "远程网页无权调用设置命令",
      "调用来源不是应用本地界面",       "命令只能由浏览器工具栏调用",
      "命令只能由窗口缩放边框调用",     "浏览窗口注册表不可用",
      "浏览窗口已关闭或未注册",         "工具栏与浏览窗口注册信息不匹配",
      "缩放边框与浏览窗口注册信息不匹配",
  };
  size_t walked = 0;
  for (const CommandSpec& command : command_table()) {
    const std::string name(command.name);
    SCOPED_TRACE(name);
    const BrowserLabels browser = live_browser();
    std::string caller;
    switch (command.caller) {
      case CallerClass::Launcher:
        caller = "main";
        break;
      case CallerClass::LauncherOrSettings:
        caller = "settings";
        break;
      case CallerClass::AnyView:
      case CallerClass::Toolbar:
        caller = browser.toolbar_label;
        break;
      case CallerClass::ToolbarOrBorder:
        caller = browser.east_label;
        break;
    }
    const std::string answer = text_of(call(caller, name, arguments_for(command, browser.id)));
    EXPECT_NE(answer, command_not_found_message(name));
    EXPECT_FALSE(answer.starts_with("该命令在此版本中不可用")) << answer;
    EXPECT_FALSE(answer.starts_with("命令 " + name + " 的参数")) << answer;
    EXPECT_FALSE(refusals.contains(answer)) << answer << " (from " << caller << ")";
    // A behaviour reading an argument of another kind than the table declares.
    EXPECT_EQ(answer.find("json.exception"), std::string::npos) << answer;
    ++walked;
  }
  EXPECT_EQ(walked, 78u);
}

TEST_F(CommandTableWalkTest, EveryCommandIsRefusedToAContentView) {
  const BrowserLabels browser = live_browser();
  auto content = shell_.fake_web_view(browser.content_label);
  ASSERT_TRUE(content);
  auto state = [&] {
    return call("main", "list_browser_windows")->dump() + call("main", "list_bookmarks")->dump() +
           call("main", "list_history")->dump() + call("main", "get_app_settings")->dump();
  };
  const std::string before = state();

  struct Page {
    const char* url;
    // The refusal for the views that need no URL read first, by class.
    const char* any_view;
    const char* toolbar;
    const char* toolbar_or_border;
  };
  // A web page, and the application's own page should a content view ever show it.
  const Page pages[] = {
      {kWebPage, "调用来源不是应用本地界面", "调用来源不是应用本地界面", "调用来源不是应用本地界面"},
      {kOwnPage, "命令只能由窗口缩放边框调用", "命令只能由浏览器工具栏调用", "命令只能由窗口缩放边框调用"},
  };
  for (const Page& page : pages) {
    content->set_current_url(page.url);
    for (const CommandSpec& command : command_table()) {
      const std::string name(command.name);
      SCOPED_TRACE(name + " at " + page.url);
      std::string expected;
      bool reads_url = true;
      switch (command.caller) {
        case CallerClass::Launcher:
          expected = "远程网页无权调用本地命令";
          reads_url = false;
          break;
        case CallerClass::LauncherOrSettings:
          expected = "远程网页无权调用设置命令";
          reads_url = false;
          break;
        case CallerClass::AnyView:
          expected = page.any_view;
          break;
        case CallerClass::Toolbar:
          expected = page.toolbar;
          break;
        case CallerClass::ToolbarOrBorder:
          expected = page.toolbar_or_border;
          break;
      }
      EXPECT_EQ(text_of(call(browser.content_label, name, arguments_for(command, browser.id))), expected);
      EXPECT_EQ(last_url_reads_ > 0, reads_url);
    }
  }
  // Nothing changed: the same windows, bookmarks, history and settings.
  EXPECT_EQ(state(), before);
  EXPECT_TRUE(shell_.fake_window(browser.window_label)->visible());
}

}  // namespace
}  // namespace nimbra
