// Reopening the last closed window on the real shell: Ctrl+Shift+T in the launcher and
// the tray's item bring the window back with its page, place, size and every option;
// the tray's item is greyed out while nothing waits, and at the window limit the
// launcher says why as it does for any window it cannot open.
#include "app_gui_harness.h"
#include "loopback_http_server.h"
#include "platform/gtk/appindicator_tray.h"
#include "platform/tray_menu.h"
#include "window/labels.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

// Each path the tests open shows this same title, so a title only proves that a page has loaded;
// location.pathname tells which window's page it is.
constexpr const char* kPage =
    "<!doctype html><meta charset=utf-8><title>Tide table</title>"
    "<style>body{margin:0;font:15px sans-serif;background:#20303c;color:#e9f0f3}</style>"
    "<main><h1>High water</h1><p>06:12 and 18:40.</p></main>";

class ReopenClosedWindowGuiTest : public testing::AppGuiTest {
 protected:
  void add_services(PlatformServices& services) override {
    auto tray = std::make_unique<AppIndicatorTray>(dir_.path() / "icons");
    // Taken before the move, which leaves the local pointer null; services owns the tray from then
    // on.
    tray_ = tray.get();
    services.tray = std::move(tray);
  }

  // Opens `url` from the launcher and waits until its toolbar shows `title`.
  BrowserLabels open_page(const std::string& url, const std::string& title) {
    Json created = command("main", "open_browser", {{"url", url}});
    // An answer that is not an object ends in default labels, which the callers' checks against id
    // 0 are there to catch.
    if (!created.is_object()) return {};
    BrowserLabels labels = labels_for(created["browserId"].get<BrowserId>());
    // A wrong title fails the test without ending it, and the labels are returned all the same.
    EXPECT_TRUE(wait_until([&] { return toolbar_title(labels) == title; }, 20s)) << toolbar_title(labels);
    return labels;
  }

  std::string toolbar_title(const BrowserLabels& labels) {
    std::string answer = settle_in_page(labels.toolbar_label, "Promise.resolve(document.body.dataset.browserTitle ?? '')");
    // A settled script answers "ok:" and then JSON, so ok:"Tide table" loses three characters and
    // parses to Tide table. Any other answer is returned whole: it matches no expected title and
    // shows up in the failure message.
    return answer.rfind("ok:", 0) == 0 ? Json::parse(answer.substr(3)).get<std::string>() : answer;
  }

  // Ctrl+Shift+T pressed in the launcher's page, and the status line it leads to.
  std::pair<std::string, bool> press_reopen_in_launcher() {
    const std::string before = status_line().first;
    // The line is emptied in the same script that sends the key, and before it, so text found
    // afterwards is not left over from an earlier press, even when the words are the same. The
    // comma expression ends in true, which gives "ok:true".
    std::string pressed = settle_in_page(
        "main",
        "(document.querySelector('#form-message').textContent = '', "
        "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'T', code: 'KeyT', ctrlKey: true, "
        "shiftKey: true, bubbles: true, cancelable: true})), true)");
    EXPECT_EQ(pressed, "ok:true");
    std::pair<std::string, bool> line;
    // Each poll overwrites line, so the pair returned is the one that ended the wait. On timeout
    // its text is empty, and the message shows what stood there before the press.
    EXPECT_TRUE(wait_until([&] { return !(line = status_line()).first.empty(); }, 20s)) << before;
    return line;
  }

  std::pair<std::string, bool> status_line() {
    // Text and error flag are read in one script, so both belong to the same moment. A failed
    // script comes back as its own answer, flagged as an error.
    std::string answer = settle_in_page(
        "main", "Promise.resolve([document.querySelector('#form-message').textContent, "
                "document.querySelector('#form-message').dataset.error === 'true'])");
    if (answer.rfind("ok:", 0) != 0) return {answer, true};
    Json line = Json::parse(answer.substr(3));
    return {line[0].get<std::string>(), line[1].get<bool>()};
  }

  bool tray_item_enabled() {
    bool enabled = false;
    // The result is written through a reference to a local, so this relies on on_main returning
    // only after the lambda has run.
    on_main([&] { enabled = tray_->item_enabled_for_test(kTrayReopenClosedItem); });
    return enabled;
  }

  // Call this and size_of only while the window exists: the shell gives null for a closed one. A
  // failed read becomes -1, -1, which matches no position the tests set.
  PhysicalPosition position_of(const BrowserLabels& labels) {
    return shell_->window(labels.window_label)->outer_position().value_or(PhysicalPosition{-1, -1});
  }
  PhysicalSize size_of(const BrowserLabels& labels) {
    return shell_->window(labels.window_label)->inner_size().value_or(PhysicalSize{});
  }

  // Not owned: set in add_services and valid only as long as the services keep the tray.
  AppIndicatorTray* tray_ = nullptr;
};

TEST_F(ReopenClosedWindowGuiTest, CtrlShiftTBringsTheWindowBackWithItsPlaceSizeAndOptions) {
  testing::LoopbackHttpServer server(kPage);
  run_app([&] {
    // Away from every window: a window set to hide on leave is never armed.
    move_pointer(1900, 1060);
    BrowserLabels first = open_page(server.url("/tides"), "Tide table");
    ASSERT_NE(first.id, 0u);

    auto window = shell_->window(first.window_label);
    ASSERT_TRUE(window->set_inner_size(PhysicalSize{760, 480}));
    ASSERT_TRUE(window->set_outer_position(PhysicalPosition{240, 180}));
    // Only x is held to the requested value; y is taken as measured just below, and the reopened
    // window is compared with those measurements.
    ASSERT_TRUE(wait_until([&] { return size_of(first) == PhysicalSize{760, 480} && position_of(first).x == 240; }, 10s));
    const PhysicalPosition position = position_of(first);
    const PhysicalSize size = size_of(first);
    // The window state has heard where it is.
    ASSERT_TRUE(wait_until([&] {
      auto entry = app_->window_state()->get(first.id);
      return entry && entry->x == position.x && entry->y == position.y && entry->width == size.width &&
             entry->height == size.height;
    }, 10s));

    command(first.toolbar_label, "set_browser_opacity", {{"opacity", 0.6}});
    command(first.toolbar_label, "set_browser_zoom", {{"zoom", 1.25}});
    command(first.toolbar_label, "set_browser_always_on_top", {{"alwaysOnTop", false}});
    command(first.toolbar_label, "set_browser_hide_mode", {{"hideMode", "leave"}});
    command(first.toolbar_label, "set_browser_translucency", {{"translucency", "outside"}});
    command(first.toolbar_label, "set_browser_video_fill", {{"videoFill", true}});
    command(first.toolbar_label, "set_browser_click_through", {{"clickThrough", true}});
    // Both answers are read before the close, since they come through the toolbar of the window
    // about to go. The loops below check them too, so an option that was never set is told apart
    // from one that was not restored.
    const Json state = command(first.toolbar_label, "get_browser_window_state");
    const Json overlay = command(first.toolbar_label, "get_browser_overlay_options");

    EXPECT_FALSE(tray_item_enabled());
    command("main", "close_browser_window", {{"browserId", first.id}});
    ASSERT_TRUE(wait_until([&] { return !shell_->window(first.window_label); }, 10s));
    EXPECT_TRUE(wait_until([&] { return tray_item_enabled(); }, 5s));

    EXPECT_EQ(press_reopen_in_launcher(), (std::pair<std::string, bool>{"已重新打开“Tide table”", false}));
    // A reopened window gets a new id: the first window had 1, so this one has 2.
    const BrowserLabels reopened = labels_for(2);
    ASSERT_TRUE(wait_until([&] { return visible(reopened.window_label); }, 20s));
    EXPECT_TRUE(wait_until([&] { return toolbar_title(reopened) == "Tide table"; }, 20s));
    EXPECT_EQ(position_of(reopened), position);
    EXPECT_EQ(size_of(reopened), size);
    const Json state_back = command(reopened.toolbar_label, "get_browser_window_state");
    const Json overlay_back = command(reopened.toolbar_label, "get_browser_overlay_options");
    const std::vector<std::pair<std::string, Json>> options = {
        {"opacity", 0.6}, {"zoom", 1.25}, {"alwaysOnTop", false}, {"hideMode", "leave"}};
    for (const auto& [key, value] : options) {
      EXPECT_EQ(state[key], value) << key << " before the close";
      EXPECT_EQ(state_back[key], value) << key;
    }
    const std::vector<std::pair<std::string, Json>> overlay_options = {
        {"clickThrough", true}, {"translucency", "outside"}, {"videoFill", true}};
    for (const auto& [key, value] : overlay_options) {
      EXPECT_EQ(overlay[key], value) << key << " before the close";
      EXPECT_EQ(overlay_back[key], value) << key;
    }
    // Asks the shell's window itself, as the overlay options could report the setting without its
    // being applied. A failed read counts as not click-through.
    bool click_through = false;
    on_main([&] { click_through = shell_->window(reopened.window_label)->is_click_through().value_or(false); });
    EXPECT_TRUE(click_through);
    EXPECT_EQ(settle_in_page(reopened.content_label, "Promise.resolve(location.pathname)"), "ok:\"/tides\"");

    // Reopening uses up the only waiting entry, so the tray item greys out and a second press
    // gives a plain message, not an error, and opens no window 3.
    EXPECT_TRUE(wait_until([&] { return !tray_item_enabled(); }, 5s));
    EXPECT_EQ(press_reopen_in_launcher(), (std::pair<std::string, bool>{"没有可重新打开的窗口", false}));
    EXPECT_FALSE(shell_->window("browser-window-3"));
  });
}

TEST_F(ReopenClosedWindowGuiTest, TheTrayItemReopensAndAtTheLimitTheLauncherSaysWhy) {
  testing::LoopbackHttpServer server(kPage);
  run_app([&] {
    move_pointer(1900, 1060);
    // These take ids 1 to 5. Closing 3 and opening /sixth as 6 leaves 1, 2, 4, 5 and 6 open: the
    // limit again, with /w3 waiting.
    for (int i = 1; i <= 5; ++i) ASSERT_NE(open_page(server.url("/w" + std::to_string(i)), "Tide table").id, 0u);
    command("main", "close_browser_window", {{"browserId", 3}});
    ASSERT_TRUE(wait_until([&] { return tray_item_enabled(); }, 5s));
    ASSERT_NE(open_page(server.url("/sixth"), "Tide table").id, 0u);

    const auto refused = press_reopen_in_launcher();
    EXPECT_EQ(refused, (std::pair<std::string, bool>{"打开失败：最多只能同时打开 5 个浏览窗口", true}));
    EXPECT_TRUE(tray_item_enabled()) << "the window still waits";

    // Makes room for one window, with /w3 and now /w1 waiting. The last closed comes back first,
    // so the tray item must bring /w1.
    command("main", "close_browser_window", {{"browserId", 1}});
    bool chosen = false;
    on_main([&] { chosen = tray_->activate_for_test(kTrayReopenClosedItem); });
    EXPECT_TRUE(chosen);
    // 7 went to the refused reopen, as to any refused window.
    const BrowserLabels first_back = labels_for(8);
    ASSERT_TRUE(wait_until([&] { return visible(first_back.window_label); }, 20s));
    EXPECT_EQ(settle_in_page(first_back.content_label, "Promise.resolve(location.pathname)"), "ok:\"/w1\"");
    // Still one waiting, and no room for it.
    EXPECT_TRUE(tray_item_enabled());
    // The earlier refusal used the same words, so a leftover line could end the wait below before
    // the tray item had done anything.
    EXPECT_EQ(settle_in_page("main", "(document.querySelector('#form-message').textContent = '', true)"), "ok:true");
    on_main([&] { chosen = tray_->activate_for_test(kTrayReopenClosedItem); });
    EXPECT_TRUE(wait_until([&] { return status_line().first == "打开失败：最多只能同时打开 5 个浏览窗口"; }, 20s))
        << status_line().first;
    // Windows 2, 4, 5, 6 and 8 fill the limit, so the refused reopen of /w3 must leave no window
    // under the next id.
    EXPECT_FALSE(shell_->window("browser-window-9"));
  });
}

}  // namespace
}  // namespace nimbra
