// The tray menu's model and what each of its items does.
#include "tray/tray_handler.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "captured_diagnostics.h"
#include "platform/tray_menu.h"

namespace nimbra {
namespace {

using testing::CapturedDiagnostics;

// Records every action in order; each action answers its configured error, if any.
class RecordingActions {
 public:
  // The returned functions hold a pointer to this recorder, so it must outlive the handler and any
  // task still queued.
  TrayActions actions() {
    auto step = [this](std::string name) {
      return [this, name]() -> Status {
        // The call is recorded before the error is looked up, so failing actions appear in the
        // list too. The lookup happens at call time, which lets a test set an error after the
        // handler has been built.
        calls.push_back(name);
        if (auto error = errors.find(name); error != errors.end()) return fail(error->second);
        return {};
      };
    };
    return TrayActions{
        .start_task = [this](std::function<void()> task) {
          // The task is kept instead of run, so a test can look at the state between the click and
          // the work.
          calls.push_back("start_task");
          tasks.push_back(std::move(task));
        },
        .create_browser_window = step("create_browser_window"),
        .reopen_closed_window = step("reopen_closed_window"),
        .show_all_browsers = step("show_all_browsers"),
        .hide_all_browsers = step("hide_all_browsers"),
        .show_launcher_window = step("show_launcher_window"),
        .show_settings_window = step("show_settings_window"),
        .mark_quitting = [this] { calls.push_back("mark_quitting"); },
        .unregister_all_shortcuts = step("unregister_all_shortcuts"),
        .request_exit = [this](int code) -> Status {
          // The exit code is part of the recorded text but not of the key in errors, which is
          // plain "request_exit".
          calls.push_back("request_exit " + std::to_string(code));
          if (auto error = errors.find("request_exit"); error != errors.end()) return fail(error->second);
          return {};
        },
        .end_process = [this](int code) { calls.push_back("end_process " + std::to_string(code)); },
        .tell_failure = [this](std::string text) { calls.push_back("tell_failure " + text); },
    };
  }

  void run_tasks() {
    // The list is moved out first, so a task that starts another one adds to the emptied list and
    // not to the one being walked. Such a task waits for the next run_tasks.
    auto pending = std::move(tasks);
    tasks.clear();
    for (auto& task : pending) task();
  }

  std::vector<std::string> calls;
  // Keyed by action name; an action without an entry succeeds.
  std::map<std::string, std::string> errors;
  std::vector<std::function<void()>> tasks;
};

TEST(TrayMenuTest, ItemsAndSeparatorsInMenuOrder) {
  std::vector<std::string> rows;
  for (const TrayMenuEntry& entry : kTrayMenu) {
    rows.push_back(entry.is_separator() ? "---" : std::string(entry.id) + " " + std::string(entry.text));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"new-window 新建悬浮窗口", "reopen-closed 重新打开关闭的窗口",
                                            "show-all 显示全部窗口",
                                            "hide-all 隐藏全部窗口", "---", "launcher 打开启动器",
                                            "settings 设置", "---",
                                            "quit 退出"}));
  // Until a window is closed there is nothing to reopen.
  for (const TrayMenuEntry& entry : kTrayMenu) {
    EXPECT_EQ(entry.enabled_at_start, entry.id != kTrayReopenClosedItem) << entry.id;
  }
  EXPECT_EQ(kTrayIconId, "nimbra");
  EXPECT_EQ(kTrayTooltip, "Nimbra");
}

// Walks the real menu table, so an entry added there without a matching branch in the handler
// fails here, since unknown ids call nothing. For items that run as tasks, the recorded start_task
// is enough.
TEST(TrayHandlerTest, EveryMenuItemReachesAnAction) {
  for (const TrayMenuEntry& entry : kTrayMenu) {
    if (entry.is_separator()) continue;
    RecordingActions recorded;
    TrayMenuHandler(recorded.actions()).on_item(entry.id);
    EXPECT_FALSE(recorded.calls.empty()) << entry.id;
  }
}

TEST(TrayHandlerTest, WindowItemsCallTheirActionAndLogOnlyFailures) {
  struct Case {
    std::string_view item;
    std::string action;
    // nullopt lets the action succeed, and then no line is expected.
    std::optional<std::string> error;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"show-all", "show_all_browsers", std::nullopt, {}},
      {"hide-all", "hide_all_browsers", std::nullopt, {}},
      {"settings", "show_settings_window", std::nullopt, {}},
      {"launcher", "show_launcher_window", std::nullopt, {}},
      {"launcher", "show_launcher_window", "启动器窗口不可用", {"TRAY_MENU_ERROR id=launcher error=启动器窗口不可用"}},
      {"show-all", "show_all_browsers", "窗口状态不可用", {"TRAY_MENU_ERROR id=show-all error=窗口状态不可用"}},
      {"hide-all", "hide_all_browsers", "浏览窗口注册表不可用",
       {"TRAY_MENU_ERROR id=hide-all error=浏览窗口注册表不可用"}},
      {"settings", "show_settings_window", "设置窗口不可用", {"TRAY_MENU_ERROR id=settings error=设置窗口不可用"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + (c.error ? " failing" : ""));
    CapturedDiagnostics diagnostics;
    RecordingActions recorded;
    if (c.error) recorded.errors[c.action] = *c.error;
    TrayMenuHandler(recorded.actions()).on_item(c.item);
    // Comparing the whole list also shows that a failure of these items is only logged: there is
    // no tell_failure call after the action.
    EXPECT_EQ(recorded.calls, std::vector<std::string>{c.action});
    EXPECT_EQ(diagnostics.lines(), c.lines);
  }
}

TEST(TrayHandlerTest, NewWindowRunsAsATaskTheHandlerDoesNotWaitFor) {
  CapturedDiagnostics diagnostics;
  RecordingActions recorded;
  TrayMenuHandler handler(recorded.actions());
  handler.on_item("new-window");
  handler.on_item("new-window");
  // Nothing is created while the handler runs: two tasks wait on the runtime.
  EXPECT_EQ(recorded.calls, (std::vector<std::string>{"start_task", "start_task"}));
  ASSERT_EQ(recorded.tasks.size(), 2u);

  // Set after both clicks, and still in force because the tasks have not called the action yet.
  recorded.errors["create_browser_window"] = "最多只能同时打开 5 个浏览窗口";
  recorded.run_tasks();
  // Each task creates and then tells its own failure before the next begins, and the first failure
  // does not keep the second from trying. The user's text has a prefix, while the diagnostic line
  // carries the bare error after its tag.
  EXPECT_EQ(recorded.calls, (std::vector<std::string>{
                                "start_task", "start_task", "create_browser_window",
                                "tell_failure 新建窗口失败：最多只能同时打开 5 个浏览窗口", "create_browser_window",
                                "tell_failure 新建窗口失败：最多只能同时打开 5 个浏览窗口"}));
  EXPECT_EQ(diagnostics.lines(), (std::vector<std::string>{
                                     "TRAY_NEW_WINDOW_ERROR 最多只能同时打开 5 个浏览窗口",
                                     "TRAY_NEW_WINDOW_ERROR 最多只能同时打开 5 个浏览窗口"}));
}

TEST(TrayHandlerTest, NewWindowThatOpensLogsNothing) {
  CapturedDiagnostics diagnostics;
  RecordingActions recorded;
  // The handler is a temporary and is gone by the time the task runs, so the queued task must own
  // what it needs and not refer back to the handler.
  TrayMenuHandler(recorded.actions()).on_item("new-window");
  recorded.run_tasks();
  EXPECT_EQ(recorded.calls, (std::vector<std::string>{"start_task", "create_browser_window"}));
  EXPECT_TRUE(diagnostics.lines().empty());
}

// Reopening builds a window too: off the menu's thread, and at the window limit the
// launcher says why in the words it uses for any window it could not open.
TEST(TrayHandlerTest, ReopenRunsAsATaskAndTellsAFailureAsTheLauncherWordsIt) {
  // Runs the same steps once with success and once with an error; value_or supplies the trace
  // label for the successful run.
  for (const std::optional<std::string>& error : {std::optional<std::string>(), std::optional<std::string>("最多只能同时打开 5 个浏览窗口")}) {
    SCOPED_TRACE(error.value_or("opens"));
    CapturedDiagnostics diagnostics;
    RecordingActions recorded;
    if (error) recorded.errors["reopen_closed_window"] = *error;
    TrayMenuHandler(recorded.actions()).on_item("reopen-closed");
    // Checked before run_tasks: the click by itself must only queue the work.
    EXPECT_EQ(recorded.calls, std::vector<std::string>{"start_task"});
    recorded.run_tasks();
    // Success ends with these two calls. A failure adds one message for the user and one
    // diagnostic line, both built from the same error.
    std::vector<std::string> calls = {"start_task", "reopen_closed_window"};
    std::vector<std::string> lines;
    if (error) {
      calls.push_back("tell_failure 打开失败：" + *error);
      lines.push_back("TRAY_REOPEN_WINDOW_ERROR " + *error);
    }
    EXPECT_EQ(recorded.calls, calls);
    EXPECT_EQ(diagnostics.lines(), lines);
  }
}

TEST(TrayHandlerTest, QuitMarksQuittingUnregistersThenAsksToExitWithZero) {
  CapturedDiagnostics diagnostics;
  RecordingActions recorded;
  TrayMenuHandler(recorded.actions()).on_item("quit");
  // The order is part of the check: quitting is marked before anything else is undone, and the
  // exit request comes last. With the request accepted, end_process must not appear.
  EXPECT_EQ(recorded.calls,
            (std::vector<std::string>{"mark_quitting", "unregister_all_shortcuts", "request_exit 0"}));
  EXPECT_TRUE(diagnostics.lines().empty());
}

TEST(TrayHandlerTest, QuitGoesOnWhenShortcutsCannotBeUnregistered) {
  CapturedDiagnostics diagnostics;
  RecordingActions recorded;
  // Failing to release the shortcuts costs one diagnostic line and nothing else; the calls are the
  // same as in a clean quit.
  recorded.errors["unregister_all_shortcuts"] = "无法注销全局快捷键";
  TrayMenuHandler(recorded.actions()).on_item("quit");
  EXPECT_EQ(recorded.calls,
            (std::vector<std::string>{"mark_quitting", "unregister_all_shortcuts", "request_exit 0"}));
  EXPECT_EQ(diagnostics.lines(), std::vector<std::string>{"TRAY_QUIT_SHORTCUT_ERROR 无法注销全局快捷键"});
}

TEST(TrayHandlerTest, QuitEndsTheProcessWithZeroWhenTheExitRequestCannotBeDelivered) {
  RecordingActions recorded;
  // end_process is the fallback for a refused request only, and it keeps the exit code 0 that the
  // request carried.
  recorded.errors["request_exit"] = "应用正在退出";
  TrayMenuHandler(recorded.actions()).on_item("quit");
  EXPECT_EQ(recorded.calls, (std::vector<std::string>{"mark_quitting", "unregister_all_shortcuts",
                                                      "request_exit 0", "end_process 0"}));
}

TEST(TrayHandlerTest, UnknownItemsDoNothing) {
  CapturedDiagnostics diagnostics;
  RecordingActions recorded;
  TrayMenuHandler handler(recorded.actions());
  // Near misses on purpose: a capital letter, an underscore for the hyphen and a trailing space
  // show that ids are matched exactly.
  for (std::string_view item : {"", "Quit", "new_window", "show-all ", "about"}) handler.on_item(item);
  EXPECT_TRUE(recorded.calls.empty());
  EXPECT_TRUE(diagnostics.lines().empty());
}

}  // namespace
}  // namespace nimbra
