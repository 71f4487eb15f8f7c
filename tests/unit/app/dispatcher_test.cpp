/*
 * Drives the dispatcher with hand-made calls and checks what each one is answered. A call carries
 * a command name, JSON arguments, the caller's view label and a function that reads the caller's
 * URL. The dispatcher looks the name up, decodes the arguments, applies the command's caller rule
 * and only then runs the behaviour. The fixture replaces the behaviours with echoes and captures
 * both task queues, so the tests see the dispatcher's own decisions and run queued work by hand.
 */
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <set>

namespace nimbra {
namespace {

constexpr const char* kOwnPage = "nimbra://localhost/index.html";

// Keeps "no answer yet" apart from an error answer, which matters for commands that reply only
// after queued tasks have run.
struct Answer {
  bool answered = false;
  Result<Json> value;
};

class DispatcherTest : public ::testing::Test {
 protected:
  // Both executors only store their task. Nothing handed to them runs until a test calls it, so
  // the tests decide when each step happens and need no real threads.
  DispatcherTest()
      : dispatcher_(
            browsers_, [this](std::function<void()> task) { waiting_.push_back(std::move(task)); },
            [this](std::function<void()> task) { main_.push_back(std::move(task)); }) {
    // Each command gets an echo, so "<ok>" in a test means that decoding and the caller rule both
    // let the call through. The echo also reveals which browser the dispatcher resolved.
    for (const CommandSpec& command : command_table()) {
      dispatcher_.set_behaviour(command.name, [](const CommandCall& call) -> Result<Json> {
        Json answer = {{"command", std::string(call.command)}};
        // The target is null for a command that concerns no particular browser; the answer then
        // has no browserId member at all.
        if (call.target) answer["browserId"] = call.target->id;
        return answer;
      });
    }
  }

  // Registers a window under an id the test picks, so ids can have gaps: after 3 and 5, the id 4
  // belongs to no window. Reserving yields the labels and registering makes the window a valid
  // target. Ids are used in ascending order here, as each one first raises the next id. An ASSERT
  // leaves only this helper, not the test that called it.
  void register_browser(BrowserId id) {
    browsers_.raise_next_id(id);
    auto labels = browsers_.reserve(id);
    ASSERT_TRUE(labels);
    ASSERT_TRUE(browsers_.register_browser(*labels, "https://example.com/"));
  }

  Answer call(std::string command, Json args, std::string label, std::string url = kOwnPage) {
    Answer answer;
    IncomingCall incoming{std::move(command), std::move(args),
                          CallerView{std::move(label),
                                     [this, url] {
                                       // Counting the reads lets a test prove that a call was
                                       // refused before its URL was looked at.
                                       ++url_reads_;
                                       return Result<std::string>(url);
                                     }},
                          CallReply([&answer](Result<Json> value) {
                            answer.answered = true;
                            answer.value = std::move(value);
                          })};
    dispatcher_.dispatch(std::move(incoming));
    return answer;
  }

  // Folds an answer into one string, so success and failure fit in the same expected column of a
  // case table.
  static std::string error_of(const Answer& answer) {
    EXPECT_TRUE(answer.answered);
    return answer.value ? std::string("<ok>") : answer.value.error();
  }

  // Members are initialised in declaration order, so the registry has to stand before the
  // dispatcher that is constructed with it. It is also destroyed after it.
  BrowserManager browsers_;
  std::vector<std::function<void()>> waiting_;
  std::vector<std::function<void()>> main_;
  Dispatcher dispatcher_;
  int url_reads_ = 0;
};

// Each command is listed once; a command added or removed changes this count on purpose.
TEST_F(DispatcherTest, TheTableHoldsSeventyEightDistinctCommands) {
  std::set<std::string_view> names;
  for (const CommandSpec& command : command_table()) names.insert(command.name);
  // The two counts catch different slips: 78 rows with one name repeated would still pass here but
  // give only 77 distinct names below.
  EXPECT_EQ(command_table().size(), 78u);
  EXPECT_EQ(names.size(), 78u);
}

// Lookup is by exact, case-sensitive name, and the message repeats the name as it was sent.
TEST_F(DispatcherTest, UnknownNamesAndCaseVariantsAreNotFound) {
  for (const char* name : {"no_such_command", "Get_Runtime_Info", "GET_RUNTIME_INFO", ""}) {
    EXPECT_EQ(error_of(call(name, Json::object(), "main")), command_not_found_message(name));
  }
}

TEST_F(DispatcherTest, ArgumentsAreDecodedBeforeTheCallerRule) {
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  // Position must be a whole number from 0 that fits 32 bits: 4294967296 is 2^32, one more than
  // fits. A number outside that, 1.5 included, is "out of range", while a value of another JSON
  // type is a type error. The categoryId may be null but not absent, whereas a null title is a
  // type error. Arguments sent as an array count as missing, and an optional height is still
  // type-checked when present.
  const Case cases[] = {
      {"move_bookmark", {{"id", "b-1"}, {"categoryId", nullptr}, {"position", -1}},
       "命令 move_bookmark 的参数 position 超出范围"},
      {"move_bookmark", {{"id", "b-1"}, {"categoryId", nullptr}, {"position", 1.5}},
       "命令 move_bookmark 的参数 position 超出范围"},
      {"move_bookmark", {{"id", "b-1"}, {"categoryId", nullptr}, {"position", 4294967296ull}},
       "命令 move_bookmark 的参数 position 超出范围"},
      {"move_bookmark", {{"id", "b-1"}, {"categoryId", 3}, {"position", 0}},
       "命令 move_bookmark 的参数 categoryId 类型无效"},
      {"move_bookmark", {{"id", "b-1"}, {"position", 0}}, "命令 move_bookmark 的参数 categoryId 缺失"},
      {"rename_bookmark", {{"id", "b-1"}, {"title", nullptr}}, "命令 rename_bookmark 的参数 title 类型无效"},
      {"set_search_engine", {{"engine", "Bing"}}, "命令 set_search_engine 的参数 engine 的取值无效"},
      {"set_theme_preference", {{"preference", "blue"}},
       "命令 set_theme_preference 的参数 preference 的取值无效"},
      {"set_browser_hide_mode", {{"hideMode", "always"}},
       "命令 set_browser_hide_mode 的参数 hideMode 的取值无效"},
      {"set_browser_zoom", {{"zoom", "1.5"}}, "命令 set_browser_zoom 的参数 zoom 类型无效"},
      {"set_browser_translucency", {{"translucency", "hover"}},
       "命令 set_browser_translucency 的参数 translucency 的取值无效"},
      {"set_browser_click_through", {{"clickThrough", "on"}},
       "命令 set_browser_click_through 的参数 clickThrough 类型无效"},
      {"set_browser_always_on_top", {{"alwaysOnTop", 1}},
       "命令 set_browser_always_on_top 的参数 alwaysOnTop 类型无效"},
      {"close_browser_window", {{"browserId", -3}}, "命令 close_browser_window 的参数 browserId 超出范围"},
      {"open_browser", Json::array(), "命令 open_browser 的参数 url 缺失"},
      {"set_browser_toolbar_expanded", {{"expanded", true}, {"height", "tall"}},
       "命令 set_browser_toolbar_expanded 的参数 height 类型无效"},
  };
  for (const Case& c : cases) {
    // A web page caller: decoding still answers first.
    EXPECT_EQ(error_of(call(c.command, c.args, "browser-content-3", "https://evil.example/")), c.error)
        << c.command << " " << c.args.dump();
  }
  // Not one of the cases got as far as the caller rule, or the URL would have been read.
  EXPECT_EQ(url_reads_, 0);
}

// A toolbar may say how tall its open menu is; a caller that says only whether it is open
// gets the usual height.
TEST_F(DispatcherTest, AnOptionalArgumentMayBeLeftOut) {
  // Decodes directly, without a dispatch, because the decoded values themselves are of interest
  // here.
  const CommandSpec* command = find_command("set_browser_toolbar_expanded");
  ASSERT_NE(command, nullptr);
  auto without = decode_arguments(*command, {{"expanded", true}});
  ASSERT_TRUE(without) << without.error();
  // Decoding leaves the omitted argument absent instead of filling in a default, so choosing the
  // usual height is left to whoever reads the arguments.
  EXPECT_FALSE(without->has("height"));
  auto with = decode_arguments(*command, {{"expanded", true}, {"height", 300}});
  ASSERT_TRUE(with) << with.error();
  EXPECT_EQ(with->number("height"), 300);
  EXPECT_EQ(decode_arguments(*command, {{"height", 300}}).error(),
            "命令 set_browser_toolbar_expanded 的参数 expanded 缺失");
}

TEST_F(DispatcherTest, WholeNumbersSentAsFloatsAreAccepted) {
  // 2.0 has no fractional part and passes as position 2, while the 1.5 in the table above is
  // refused.
  auto answer = call("create_bookmark_category", {{"title", "工作"}, {"position", 2.0}}, "main");
  EXPECT_TRUE(answer.value) << error_of(answer);
}

TEST_F(DispatcherTest, CallerRulesAnswerInTheirOrder) {
  register_browser(3);
  register_browser(5);
  // Gives three kinds of id to test against: 3 and 5 are registered, 6 is reserved only, and 4 was
  // never handed out. Both 4 and 6 must be refused as targets.
  browsers_.raise_next_id(6);
  auto reserved = browsers_.reserve(6);  // being built: not registered
  ASSERT_TRUE(reserved);

  struct Case {
    const char* command;
    Json args;
    const char* label;
    const char* url;
    const char* expected;  // error text, or "<ok>"
  };
  const char* web = "https://example.com/";
  // The expected texts pin the order of the checks. The launcher rule looks at the label first,
  // then the URL, then the browser named in the arguments; the others report a foreign URL even
  // when the label is wrong too. A registered window is the last condition for a toolbar or
  // border. Scheme and host must match exactly, so LOCALHOST is refused, while query and fragment
  // are ignored. The id in a label must be in plain form: "03" and "+3" do not stand for 3.
  const Case cases[] = {
      // launcher
      {"get_runtime_info", {}, "main", kOwnPage, "<ok>"},
      {"get_runtime_info", {}, "settings", kOwnPage, "远程网页无权调用本地命令"},
      {"get_runtime_info", {}, "browser-content-3", web, "远程网页无权调用本地命令"},
      {"get_runtime_info", {}, "main", web, "调用来源不是应用本地界面"},
      {"get_runtime_info", {}, "main", "nimbra://localhost.evil.example/index.html", "调用来源不是应用本地界面"},
      {"get_runtime_info", {}, "main", "nimbra://evil@example/index.html", "调用来源不是应用本地界面"},
      {"get_runtime_info", {}, "main", "file:///index.html", "调用来源不是应用本地界面"},
      {"get_runtime_info", {}, "main", "", "调用来源不是应用本地界面"},
      {"get_runtime_info", {}, "main", "nimbra://localhost/index.html?view=settings#x", "<ok>"},
      {"get_runtime_info", {}, "main", "nimbra://LOCALHOST/index.html", "调用来源不是应用本地界面"},
      {"get_runtime_info", {}, "main", "http://localhost/index.html", "调用来源不是应用本地界面"},
      {"list_bookmarks", {}, "settings", kOwnPage, "远程网页无权调用本地命令"},
      {"show_browser_window", {{"browserId", 3}}, "main", kOwnPage, "<ok>"},
      {"show_browser_window", {{"browserId", 4}}, "main", kOwnPage, "浏览窗口已关闭或未注册"},
      {"show_browser_window", {{"browserId", 6}}, "main", kOwnPage, "浏览窗口已关闭或未注册"},
      {"show_browser_window", {{"browserId", 0}}, "main", kOwnPage, "浏览窗口已关闭或未注册"},
      // launcher or settings
      {"set_search_engine", {{"engine", "google"}}, "settings", kOwnPage, "<ok>"},
      {"set_search_engine", {{"engine", "google"}}, "browser-toolbar-3", kOwnPage, "远程网页无权调用设置命令"},
      {"clear_history", {}, "settings", web, "调用来源不是应用本地界面"},
      // any view
      {"get_app_settings", {}, "browser-content-3", web, "调用来源不是应用本地界面"},
      {"get_app_settings", {}, "browser-content-3", kOwnPage, "命令只能由窗口缩放边框调用"},
      {"get_app_settings", {}, "browser-toolbar-3", kOwnPage, "<ok>"},
      {"get_app_settings", {}, "browser-resize-south-5", kOwnPage, "<ok>"},
      {"get_app_settings", {}, "browser-toolbar-4", kOwnPage, "命令只能由窗口缩放边框调用"},
      {"get_app_settings", {}, "settings", kOwnPage, "<ok>"},
      // toolbar
      {"reload_browser", {}, "browser-toolbar-3", kOwnPage, "<ok>"},
      {"reload_browser", {}, "browser-toolbar-03", kOwnPage, "命令只能由浏览器工具栏调用"},
      {"reload_browser", {}, "browser-toolbar-+3", kOwnPage, "命令只能由浏览器工具栏调用"},
      {"reload_browser", {}, "browser-resize-east-3", kOwnPage, "命令只能由浏览器工具栏调用"},
      {"reload_browser", {}, "browser-toolbar-4", kOwnPage, "浏览窗口已关闭或未注册"},
      {"reload_browser", {}, "browser-toolbar-3", web, "调用来源不是应用本地界面"},
      {"reload_browser", {}, "main", kOwnPage, "命令只能由浏览器工具栏调用"},
      // toolbar or border
      {"set_browser_zoom", {{"zoom", 1.5}}, "main", kOwnPage, "命令只能由窗口缩放边框调用"},
      {"set_browser_zoom", {{"zoom", 1.5}}, "browser-resize-west-5", kOwnPage, "<ok>"},
      {"set_browser_zoom", {{"zoom", 1.5}}, "browser-resize-north-5", kOwnPage, "命令只能由窗口缩放边框调用"},
      {"set_browser_zoom", {{"zoom", 1.5}}, "browser-resize-west-4", kOwnPage, "浏览窗口已关闭或未注册"},
      {"set_browser_zoom", {{"zoom", 1.5}}, "browser-content-5", web, "调用来源不是应用本地界面"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(call(c.command, c.args, c.label, c.url)), c.expected)
        << c.command << " from " << c.label << " at " << c.url;
  }
}

// A toolbar or border acts on the window in its own label and sends no id, while the launcher has
// to name one. A launcher command without a browserId has no target.
TEST_F(DispatcherTest, TheTargetIsTheCallersBrowserOrTheArgumentsBrowser) {
  register_browser(3);
  register_browser(5);
  EXPECT_EQ(call("set_browser_zoom", {{"zoom", 1.0}}, "browser-resize-south-5").value->at("browserId"), 5);
  EXPECT_EQ(call("reload_browser", {}, "browser-toolbar-3").value->at("browserId"), 3);
  EXPECT_EQ(call("focus_browser_window", {{"browserId", 5}}, "main").value->at("browserId"), 5);
  EXPECT_FALSE(call("get_app_settings", {}, "main").value->contains("browserId"));
}

TEST_F(DispatcherTest, TheLauncherRuleReadsNoUrlForAForeignLabel) {
  call("list_bookmarks", {}, "browser-content-3", "https://example.com/");
  EXPECT_EQ(url_reads_, 0);
  // The counterpart with the right label: exactly one read, which also shows that the counter
  // works.
  call("list_bookmarks", {}, "main");
  EXPECT_EQ(url_reads_, 1);
}

TEST_F(DispatcherTest, ABrokenRegistryIsReported) {
  register_browser(3);
  // A broken registry has its own message, so it is not mistaken for a closed window. The two
  // calls reach it by different ways, through the caller's label and through the browserId
  // argument.
  browsers_.break_for_test();
  EXPECT_EQ(error_of(call("reload_browser", {}, "browser-toolbar-3")), "浏览窗口注册表不可用");
  EXPECT_EQ(error_of(call("hide_browser_window", {{"browserId", 3}}, "main")), "浏览窗口注册表不可用");
}

TEST_F(DispatcherTest, AClosedWindowsToolbarIsRefusedOnItsNextCall) {
  register_browser(3);
  // The first call succeeds, so the refusal after unregistering shows that registration is looked
  // up on every call and not remembered per label.
  EXPECT_TRUE(call("reload_browser", {}, "browser-toolbar-3").value);
  browsers_.unregister(3);
  EXPECT_EQ(error_of(call("reload_browser", {}, "browser-toolbar-3")), "浏览窗口已关闭或未注册");
}

TEST_F(DispatcherTest, WaitingCommandsRunOffTheMainThreadAndAnswerOnIt) {
  Answer answer = call("open_browser", {{"url", "https://example.com"}}, "main");
  EXPECT_FALSE(answer.answered);
  ASSERT_EQ(waiting_.size(), 1u);
  // Running the waiting task does not answer the caller; it only puts the reply in the main queue.
  waiting_.front()();
  EXPECT_FALSE(answer.answered);
  ASSERT_EQ(main_.size(), 1u);
  main_.front()();
  ASSERT_TRUE(answer.answered);
  EXPECT_EQ(answer.value->at("command"), "open_browser");
}

TEST_F(DispatcherTest, ABehaviourThatThrowsStillAnswers) {
  // Replaces the echo for this one command. The exception's text becomes the error, and the reply
  // comes without running either queue.
  dispatcher_.set_behaviour("list_history", [](const CommandCall&) -> Result<Json> {
    throw std::runtime_error("boom");
  });
  EXPECT_EQ(error_of(call("list_history", {}, "main")), "boom");
}

}  // namespace
}  // namespace nimbra
