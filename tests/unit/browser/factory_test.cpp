/*
 * Exercises the building of browser windows against a fake shell: a request is checked, given an
 * identifier, assembled from one native window and five views, then entered in the registry, the
 * saved window state and the focus tracking. A failure at any tested stage has to undo the earlier
 * ones, so the tests look at the shell, the registry and the saved entries together. Other tests
 * cover restoring a saved window, handing the build to the main thread, and the resize and close
 * handlers that the factory attaches.
 */
#include "browser/factory.h"

#include <gtest/gtest.h>

#include <future>

#include "browser/window_commands.h"
#include "browser_window_fixture.h"
#include "platform/window_rules.h"
#include "storage/settings.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;
using testing::BrowserWindowTest;
using testing::FakeShell;

struct FactoryTest : BrowserWindowTest {
  // Counts what the shell really holds, independently of the registry, so a window left behind by
  // a failed build cannot hide.
  size_t native_windows() { return shell.windows().size(); }
};

// A new window without an address opens the home page of the engine the user searches with.
TEST_F(FactoryTest, ANewWindowWithoutAnAddressOpensTheChosenEnginesHomePage) {
  const std::pair<SearchEngine, const char*> cases[] = {
      {SearchEngine::DuckDuckGo, "https://duckduckgo.com/"},
      {SearchEngine::Google, "https://www.google.com/"},
      {SearchEngine::Bing, "https://www.bing.com/"},
  };
  for (const auto& [engine, home] : cases) {
    // The engine is changed between calls because the home page is looked up when the window is
    // made. The three windows here and the one below stay under the limit of five.
    ASSERT_TRUE(set_search_engine(*app_data, engine));
    auto answer = new_browser(services, std::nullopt);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["url"], home);
    EXPECT_EQ(*shell.fake_web_view((*answer)["contentLabel"].get<std::string>())->url(), home);
  }
  // An address given is opened whatever the engine.
  auto given = new_browser(services, std::string("https://example.com/"));
  ASSERT_TRUE(given) << given.error();
  EXPECT_EQ((*given)["url"], "https://example.com/");
}

TEST_F(FactoryTest, ANewWindowIsAFramelessFloatingWindowWithFiveViewsInOrder) {
  auto answer = new_browser(services, std::nullopt);
  ASSERT_TRUE(answer) << answer.error();
  // Comparing the serialized text fixes the order of the keys as well as their values.
  EXPECT_EQ(answer->dump(),
            R"({"browserId":1,"windowLabel":"browser-window-1","toolbarLabel":"browser-toolbar-1",)"
            R"("contentLabel":"browser-content-1","url":"https://www.bing.com/"})");

  auto window = shell.fake_window("browser-window-1");
  ASSERT_TRUE(window);
  const WindowOptions& options = window->options();
  EXPECT_EQ(options.title, "Nimbra");
  EXPECT_EQ(options.inner_size, (Size{920, 620}));
  EXPECT_EQ(options.min_inner_size, (Size{480, 320}));
  EXPECT_FALSE(options.decorations);
  EXPECT_TRUE(options.resizable);
  EXPECT_TRUE(options.always_on_top);
  EXPECT_TRUE(options.centered);
  EXPECT_TRUE(options.visible);
  EXPECT_FALSE(options.transparent);
  EXPECT_TRUE(window->always_on_top());
  EXPECT_TRUE(window->on_every_workspace());

  struct View {
    std::string label;
    std::string url;
    WebViewKind kind;
    Rect frame;
  };
  // With a 920x620 window and a 54-point toolbar, the page gets 620 - 54 = 566 points. The side
  // borders are 6 wide and leave 6 free at top and bottom, so 620 - 12 = 608 high; the east one
  // starts at 920 - 6 = 914 and the south one at 620 - 6 = 614.
  const View expected[] = {
      {"browser-content-1", "https://www.bing.com/", WebViewKind::content, {0, 54, 920, 566}},
      {"browser-toolbar-1", "nimbra://localhost/index.html?view=browser&browserId=1",
       WebViewKind::application, {0, 0, 920, 54}},
      {"browser-resize-west-1", "nimbra://localhost/index.html?view=resize&browserId=1&direction=west",
       WebViewKind::application, {0, 6, 6, 608}},
      {"browser-resize-east-1", "nimbra://localhost/index.html?view=resize&browserId=1&direction=east",
       WebViewKind::application, {914, 6, 6, 608}},
      {"browser-resize-south-1", "nimbra://localhost/index.html?view=resize&browserId=1&direction=south",
       WebViewKind::application, {0, 614, 920, 6}},
  };
  auto views = shell.web_views();
  ASSERT_EQ(views.size(), std::size(expected));
  // Views are compared by index, so the order is part of the expectation: the page view comes
  // first, before the toolbar and the borders.
  for (size_t i = 0; i < views.size(); ++i) {
    auto view = shell.fake_web_view(views[i]->label());
    EXPECT_EQ(view->label(), expected[i].label) << i;
    EXPECT_EQ(view->options().url, expected[i].url) << i;
    EXPECT_EQ(view->kind(), expected[i].kind) << i;
    EXPECT_EQ(view->current_frame(), expected[i].frame) << i;
    // The page view alone gets a browser user agent; the application's own views leave the option
    // empty.
    EXPECT_EQ(view->options().user_agent,
              i == 0 ? "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
                       "Gecko) Version/18.0 Safari/605.1.15"
                     : "")
        << i;
  }
}

TEST_F(FactoryTest, TheNewWindowIsRegisteredRememberedAndWatched) {
  // The upper-case host and missing slash show that the normalized address is what gets registered
  // and saved.
  BrowserLabels labels = open("https://Example.com");
  EXPECT_EQ(*browsers.url_and_title(labels.id), (std::pair<std::string, std::string>{"https://example.com/", ""}));

  auto entry = window_state->get(labels.id);
  ASSERT_TRUE(entry);
  // The position is read back from the window because the request names none; the entry must hold
  // where the window actually landed.
  auto position = *window_of(labels)->outer_position();
  EXPECT_EQ(*entry, new_window_state_entry(labels.id, "https://example.com/", position.x, position.y, 920, 620));
  EXPECT_EQ(entry->opacity, 1.0);
  EXPECT_EQ(entry->zoom, 1.0);
  EXPECT_TRUE(entry->always_on_top);
  EXPECT_EQ(entry->hide_mode, HideMode::none);
  EXPECT_NE(testing::read_file(window_state->path()).find("https://example.com/"), std::string::npos)
      << "written before the command answers";

  EXPECT_EQ(visibility.last_focused_id(), labels.id);
  EXPECT_TRUE(visibility.watching(labels.id));
}

TEST_F(FactoryTest, BadAddressesAndTheWindowLimitCreateNothing) {
  // Both addresses are refused before an identifier is taken, which the last line of this test
  // relies on.
  EXPECT_EQ(open_browser(services, "example").error(), "网址格式无效");
  EXPECT_EQ(open_browser(services, "file:///etc/hosts").error(), "只允许打开 HTTP 或 HTTPS 网页");
  EXPECT_EQ(native_windows(), 0u);

  for (int i = 0; i < 5; ++i) open();
  ASSERT_EQ(native_windows(), 5u);
  auto sixth = open_browser(services, "https://six.test/");
  ASSERT_FALSE(sixth);
  EXPECT_EQ(sixth.error(), "最多只能同时打开 5 个浏览窗口");
  EXPECT_EQ(native_windows(), 5u);
  EXPECT_EQ(window_state->entries()->size(), 5u);

  ASSERT_TRUE(close_browser_window(services, 2));
  // The five windows took 1 to 5 and the refused sixth took 6, so the next is 7. Closing window 2
  // frees a place under the limit but does not bring its identifier back.
  EXPECT_EQ(open().id, 7u) << "the refused identifier stays used";
}

TEST_F(FactoryTest, AFailedAssemblyLeavesNothingBehind) {
  // The entry is written during assembly, so a failed write has to take down the native window and
  // the registration too.
  make_window_state_writes_fail();
  auto refused = open_browser(services, "https://a.test/");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "无法保存“window-state.json”：同名的文件夹占用了这个位置");
  EXPECT_EQ(native_windows(), 0u);
  EXPECT_TRUE(browsers.snapshot()->empty());
  EXPECT_TRUE(window_state->entries()->empty());
  let_window_state_writes_succeed();

  // A failure after the entry was written: the page view's label is taken.
  auto stray = shell.add_window({.label = "stray"});
  // The refused attempt above used identifier 1, so the next build will want browser-content-2.
  // Occupying that label makes it fail late, with the native window made and the entry on disk.
  shell.add_web_view("stray", {.label = "browser-content-2"});
  auto failed = open_browser(services, "https://b.test/");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "WebView 标签已存在：browser-content-2");
  EXPECT_EQ(shell.window("browser-window-2"), nullptr);
  EXPECT_TRUE(browsers.snapshot()->empty());
  EXPECT_TRUE(window_state->entries()->empty());
  EXPECT_EQ(testing::read_file(window_state->path()).find("b.test"), std::string::npos);
  EXPECT_FALSE(visibility.quitting()) << "tearing a half-built window down is no user close";

  // Five successes in a row prove that neither failure still holds one of the five places.
  for (int i = 0; i < 5; ++i) open();
  EXPECT_EQ(browsers.snapshot()->size(), 5u) << "no reservation was left behind";
}

TEST_F(FactoryTest, ARestoredWindowTakesItsSavedPlaceSizeZoomAndOpacity) {
  // Assembly works on an identifier that is already reserved, so the test reserves it first, as it
  // does for 5 below.
  ASSERT_TRUE(browsers.reserve(4));
  // The values differ from those of a new window, for example always_on_top is false here, so a
  // default slipping through would be noticed.
  WindowStateEntry saved{.id = 4, .url = "https://saved.test/", .x = 100, .y = 80, .width = 1000,
                         .height = 700, .opacity = 0.55, .zoom = 1.25, .always_on_top = false,
                         .hide_mode = HideMode::leave};
  auto assembled = assemble_browser_window(services, labels_for(4), saved.url, saved);
  ASSERT_TRUE(assembled) << assembled.error();
  EXPECT_EQ(*assembled, saved);
  EXPECT_FALSE(window_state->get(4)) << "the restore stores the entry itself";

  auto window = window_of(labels_for(4));
  EXPECT_EQ(*window->outer_position(), (PhysicalPosition{100, 80}));
  EXPECT_EQ(*window->inner_size(), (PhysicalSize{1000, 700}));
  EXPECT_FALSE(window->options().always_on_top);
  EXPECT_FALSE(window->always_on_top());
  auto content = content_of(labels_for(4));
  EXPECT_EQ(content->current_zoom(), 1.25);
  EXPECT_EQ(content->current_alpha(), 0.55);
  EXPECT_EQ(content->current_frame(), (Rect{0, 54, 1000, 646}));

  // The form start-up's restore calls.
  ASSERT_TRUE(browsers.reserve(5));
  saved.id = 5;
  EXPECT_TRUE(restored_window_assembler(services)(labels_for(5), saved.url, saved));
}

TEST_F(FactoryTest, CommandsOffTheMainThreadWaitForTheMainThreadToBuild) {
  // The worker posts the build and waits for its answer, while this thread plays the main thread
  // and runs posted work until the future is ready. Calling get() straight away would leave the
  // posted build unrun.
  auto pending = std::async(std::launch::async, [&] { return create_browser_window(services, "https://a.test/"); });
  while (pending.wait_for(1ms) != std::future_status::ready) shell.run_posted();
  auto built = pending.get();
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->labels.id, 1u);
  EXPECT_EQ(built->url, "https://a.test/");
  EXPECT_TRUE(shell.window("browser-window-1"));

  for (auto mode : {FakeShell::PostMode::drop, FakeShell::PostMode::refuse}) {
    shell.set_post_mode(mode);
    // Nothing runs posted work here, so get() returns only if the worker notices that its post was
    // lost. Both ways of losing it give the same error.
    auto lost = std::async(std::launch::async, [&] { return create_browser_window(services, std::nullopt); }).get();
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error(), "主线程未返回浏览窗口创建结果");
  }

  // The inner build step does not hand itself over to the main thread; called from elsewhere it
  // refuses, and the window count stays at the one built above.
  auto off_main = std::async(std::launch::async, [&] { return build_on_main_thread(services, std::nullopt); }).get();
  ASSERT_FALSE(off_main);
  EXPECT_EQ(off_main.error(), "浏览窗口必须在 macOS 主线程创建");
  EXPECT_EQ(native_windows(), 1u);
}

TEST_F(FactoryTest, ResizingRelaysTheWindowOutWithItsToolbarState) {
  BrowserLabels labels = open();
  // The flag lives in the registry, and the resize handler must read it there: a collapsed toolbar
  // would come out 54 high instead of 420.
  ASSERT_TRUE(browsers.set_toolbar_expanded(labels.id, true));
  window_of(labels)->fire_resized({1000, 700});
  EXPECT_EQ(toolbar_of(labels)->current_frame(), (Rect{0, 0, 1000, 420}));
  EXPECT_EQ(content_of(labels)->current_frame(), (Rect{0, 54, 1000, 646}));
  EXPECT_EQ(shell.fake_web_view(labels.south_label)->current_frame(), (Rect{0, 694, 1000, 6}));

  // The new size is in physical pixels, so at scale 2 the window is 800x500 points, still tall
  // enough for the full 420.
  window_of(labels)->fire_scale_factor_changed(2, {1600, 1000});
  EXPECT_EQ(toolbar_of(labels)->current_frame(), (Rect{0, 0, 800, 420}));
}

TEST_F(FactoryTest, TheCloseButtonRunsTheCloseOperation) {
  BrowserLabels labels = open();
  // The handler performs the whole close itself and then tells the shell not to close, so by the
  // time it answers, the window, its saved entry and its registration are already gone.
  EXPECT_EQ(window_of(labels)->fire_close_requested(), CloseDecision::prevent);
  EXPECT_EQ(shell.window(labels.window_label), nullptr) << "closed by the close operation instead";
  EXPECT_FALSE(window_state->get(labels.id));
  EXPECT_TRUE(browsers.snapshot()->empty());
}

}  // namespace
}  // namespace nimbra
