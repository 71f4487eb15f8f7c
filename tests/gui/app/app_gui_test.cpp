// The application on the real GTK + WebKitGTK shell: the embedded page reaches commands
// through the real bridge with every caller rule in force, and pages from the web reach
// none. Runs under Xvfb with a window manager and a session bus.
#include <sys/wait.h>

#include <fstream>

#include "app_gui_harness.h"
#include "loopback_http_server.h"

namespace nimbra {
namespace {

using testing::AppGuiTest;
using testing::application_id;
using namespace std::chrono_literals;

TEST_F(AppGuiTest, TheLauncherCallsCommandsThroughTheRealBridge) {
  int code = run_app([&] {
    std::string info = call("main", "get_runtime_info");
    ASSERT_EQ(info.rfind("ok:", 0), 0u) << info;
    Json answer = Json::parse(info.substr(3));
    EXPECT_EQ(answer["appVersion"], "0.1.7");
    EXPECT_EQ(answer["platform"], "linux");
    EXPECT_EQ(answer["architecture"], "x86_64");
    EXPECT_EQ(answer["webviewHostReady"], true);
    EXPECT_EQ(call("main", "no_such_command"), "err:命令不存在：no_such_command");
    EXPECT_EQ(call("main", "move_bookmark", {{"id", "x"}, {"categoryId", nullptr}, {"position", -1}}),
              "err:命令 move_bookmark 的参数 position 超出范围");
  });
  EXPECT_EQ(code, 0);
}

TEST_F(AppGuiTest, TheSettingsWindowMayCallOnlyItsOwnCommands) {
  run_app([&] {
    ASSERT_TRUE(wait_until([&] { return shell_->web_view("settings") != nullptr; }, 10s));
    EXPECT_EQ(call("settings", "list_bookmarks"), "err:远程网页无权调用本地命令");
    std::string settings = call("settings", "set_theme_preference", {{"preference", "dark"}});
    ASSERT_EQ(settings.rfind("ok:", 0), 0u) << settings;
    EXPECT_EQ(Json::parse(settings.substr(3))["themePreference"], "dark");
  });
}

TEST_F(AppGuiTest, PagesFromTheWebReachNoCommandByAnyRoute) {
  testing::LoopbackHttpServer server("<!doctype html><title>remote</title><p>remote page</p>");
  run_app([&] {
    // A content view like a browser window's, and an application-kind view that was
    // navigated to the same remote page.
    on_main([&] {
      WindowOptions options;
      options.label = "browser-window-9";
      options.title = "Nimbra";
      options.decorations = false;
      auto window = shell_->create_window(std::move(options));
      ASSERT_TRUE(window) << window.error();
      WebViewOptions content;
      content.label = "browser-content-9";
      content.kind = WebViewKind::content;
      content.url = server.url("/content");
      content.frame = {0, 54, 800, 500};
      ASSERT_TRUE((*window)->add_web_view(std::move(content)));
      WebViewOptions toolbar;
      toolbar.label = "browser-toolbar-9";
      toolbar.kind = WebViewKind::application;
      toolbar.url = server.url("/toolbar");
      toolbar.frame = {0, 0, 800, 54};
      ASSERT_TRUE((*window)->add_web_view(std::move(toolbar)));
    });

    // No bridge at all in a content view.
    EXPECT_EQ(settle_in_page("browser-content-9", "Promise.resolve(typeof window.webkit)"),
              "ok:\"undefined\"");
    EXPECT_EQ(call("browser-content-9", "get_app_settings").rfind("err:", 0), 0u);

    // An application view never leaves the embedded page for a remote one; what it
    // shows instead (a blank document) is refused by the caller rules.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(settle_in_page("browser-toolbar-9", "Promise.resolve(1)"), "page of browser-toolbar-9 never loaded");
    std::string remote = run_in_page(
        *shell_->web_view("browser-toolbar-9"),
        "try { return {ok: true, value: await window.webkit.messageHandlers.nimbra.postMessage("
        "{command: 'get_app_settings', args: {}})}; } catch (e) { return {ok: false, message: e.message}; }",
        10s);
    EXPECT_EQ(remote.rfind("err:", 0), 0u) << remote;

    // A content view sent to the application's own origin does not get there.
    auto content = shell_->web_view("browser-content-9");
    (void)content->load_url("nimbra://localhost/index.html");
    std::this_thread::sleep_for(1500ms);
    auto url = content->url();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->rfind("nimbra:", 0), std::string::npos) << *url;
    EXPECT_EQ(settle_in_page("browser-content-9", "Promise.resolve(typeof window.webkit)"),
              "ok:\"undefined\"");

    // The application's page cannot frame a remote page (its policy allows only itself).
    std::string framed = settle_in_page(
        "main",
        "new Promise(resolve => { const f = document.createElement('iframe'); "
        "f.src = '" + server.url("/framed") + "'; "
        "f.onload = () => { let seen; try { seen = f.contentDocument ? f.contentDocument.title : 'opaque'; } "
        "catch (e) { seen = 'blocked'; } resolve(seen); }; "
        "setTimeout(() => resolve('no-load'), 1500); document.body.appendChild(f); })");
    EXPECT_NE(framed, "ok:\"remote\"") << framed;
  });
}

TEST_F(AppGuiTest, AFreshDataDirectoryGetsASeededDocument) {
  run_app([&] {
    // Titles are cut short, so the page answers the count.
    EXPECT_EQ(settle_in_page("main",
                             "window.webkit.messageHandlers.nimbra.postMessage("
                             "{command: 'list_bookmarks', args: {}}).then(list => list.length)"),
              "ok:21");
  });
  std::ifstream in(data_directory() / "app-data.json");
  auto document = parse_json_strict(std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_TRUE(document);
  EXPECT_EQ((*document)["version"], 2);
  EXPECT_EQ((*document)["defaultBookmarksSeedVersion"], 1);
  EXPECT_EQ((*document)["bookmarks"].size(), 21u);
  EXPECT_TRUE(std::filesystem::exists(data_directory() / "window-state.json"));
}

TEST_F(AppGuiTest, ClosingTheLauncherHidesItAndASecondLaunchShowsItAgain) {
  testing::LoopbackHttpServer server("<!doctype html><title>page</title>");
  run_app([&] {
    auto main = shell_->window("main");
    ASSERT_TRUE(main);
    ASSERT_TRUE(wait_until([&] { return main->is_visible().value_or(false); }, 10s));
    // A floating window leads back to the launcher (its menu's "打开启动器").
    ASSERT_EQ(call("main", "open_browser", {{"url", server.url("/")}}).rfind("ok:", 0), 0u);
    ASSERT_TRUE(main->close());
    ASSERT_TRUE(wait_until([&] { return !main->is_visible().value_or(true); }, 5s));
    EXPECT_TRUE(main->exists());

    // A second instance with the same identity hands its launch to this one and ends.
    const std::string identity = application_id();  // this process's, not the child's
    pid_t child = ::fork();
    if (child == 0) {
      ::execl(NIMBRA_SECOND_LAUNCH, NIMBRA_SECOND_LAUNCH, identity.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "second launch status " << status;
    EXPECT_TRUE(wait_until([&] { return main->is_visible().value_or(false); }, 10s));
  });
}

// With no floating window and no tray icon, a closed launcher would leave a process
// nothing on screen leads to: closing it quits.
TEST_F(AppGuiTest, ClosingTheLauncherWithNothingElseOnScreenQuits) {
  const int code = run_app([&] {
    auto main = shell_->window("main");
    ASSERT_TRUE(main);
    ASSERT_TRUE(wait_until([&] { return main->is_visible().value_or(false); }, 10s));
    ASSERT_TRUE(main->close());
    EXPECT_TRUE(wait_until([&] { return app_->quitting(); }, 5s));
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace nimbra
