// The tray on the real shell: an Ayatana indicator with the application's menu, whose
// items act on the running application through their own activate signal. Runs under
// Xvfb with no panel, so the indicator waits for a host that never comes.
#include <gtk/gtk.h>

#include <fstream>
#include <iterator>

#include "app_gui_harness.h"
#include "captured_diagnostics.h"
#include "platform/gtk/appindicator_tray.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

class TrayGuiTest : public testing::AppGuiTest {
 protected:
  void add_services(PlatformServices& services) override {
    auto tray = std::make_unique<AppIndicatorTray>(icon_directory());
    tray_ = tray.get();
    services.tray = std::move(tray);
  }

  std::filesystem::path icon_directory() const { return dir_.path() / "icons"; }

  // Chooses the item on the main thread, as a click in the menu does.
  void choose(std::string_view item) {
    bool found = false;
    on_main([&] { found = tray_->activate_for_test(item); });
    EXPECT_TRUE(found) << item;
  }

  // The launcher's view appears during the loop's ready event, which then runs set-up:
  // a task posted after that runs once set-up is over.
  void wait_for_set_up() { on_main([] {}); }

  AppIndicatorTray* tray_ = nullptr;
};

TEST_F(TrayGuiTest, TheIndicatorCarriesTheMenuAndTheBrandIcon) {
  int code = run_app([&] {
    AppIndicatorTray::Description tray;
    on_main([&] { tray = tray_->describe_for_test(); });
    EXPECT_EQ(tray.id, "nimbra");
    EXPECT_EQ(tray.title, "Nimbra");
    EXPECT_EQ(tray.icon_name, "nimbra");
    EXPECT_EQ(tray.icon_theme_path, icon_directory().string());
    EXPECT_EQ(tray.menu_rows, (std::vector<std::string>{"新建悬浮窗口", "重新打开关闭的窗口", "显示全部窗口", "隐藏全部窗口", "---",
                                                        "打开启动器", "设置", "---", "退出"}));
    std::ifstream in(icon_directory() / "hicolor" / "scalable" / "apps" / "nimbra.svg");
    std::string svg(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("#76e3b1"), std::string::npos);
    // The windows carry the same icon: the two that existed before it, and those to come.
    std::vector<std::string> window_icons;
    on_main([&] {
      window_icons.emplace_back(gtk_window_get_default_icon_name());
      GList* toplevels = gtk_window_list_toplevels();
      for (GList* entry = toplevels; entry; entry = entry->next) {
        GtkWindow* window = GTK_WINDOW(entry->data);
        if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL) continue;
        const char* title = gtk_window_get_title(window);
        if (!title || !std::string_view(title).ends_with("Nimbra")) continue;
        const char* icon = gtk_window_get_icon_name(window);
        window_icons.emplace_back(icon ? icon : "(none)");
      }
      g_list_free(toplevels);
    });
    EXPECT_EQ(window_icons, (std::vector<std::string>{"nimbra", "nimbra", "nimbra"}));

    bool found = true;
    on_main([&] { found = tray_->activate_for_test("about"); });
    EXPECT_FALSE(found);
  });
  EXPECT_EQ(code, 0);
}

TEST_F(TrayGuiTest, ItemsOpenHideAndShowWindowsAndTheSettings) {
  run_app([&] {
    {
      // With no browser window, showing them all does nothing and says nothing.
      wait_for_set_up();
      testing::CapturedDiagnostics diagnostics;
      choose("show-all");
      choose("hide-all");
      EXPECT_EQ(diagnostics.lines(), std::vector<std::string>{});
    }

    choose("new-window");
    ASSERT_TRUE(wait_until([&] { return visible("browser-window-1"); }, 20s));
    // Each choice opens one more window.
    choose("new-window");
    ASSERT_TRUE(wait_until([&] { return visible("browser-window-2"); }, 20s));

    choose("hide-all");
    EXPECT_TRUE(wait_until([&] { return !visible("browser-window-1") && !visible("browser-window-2"); }, 5s));
    EXPECT_TRUE(shell_->window("browser-window-1"));

    choose("show-all");
    EXPECT_TRUE(wait_until([&] { return visible("browser-window-1") && visible("browser-window-2"); }, 5s));

    // The settings window starts hidden; closing it only hides it, and the item shows
    // it again.
    EXPECT_FALSE(visible("settings"));
    choose("settings");
    EXPECT_TRUE(wait_until([&] { return visible("settings"); }, 5s));
    ASSERT_TRUE(shell_->window("settings")->close());
    ASSERT_TRUE(wait_until([&] { return !visible("settings"); }, 5s));
    choose("settings");
    EXPECT_TRUE(wait_until([&] { return visible("settings"); }, 5s));
  });
}

// At the window limit the tray's new window says why it opened none, in the launcher.
TEST_F(TrayGuiTest, NewWindowAtTheLimitShowsWhyInTheLauncher) {
  run_app([&] {
    wait_for_set_up();
    for (int id = 1; id <= 5; ++id) {
      choose("new-window");
      ASSERT_TRUE(wait_until([&] { return visible("browser-window-" + std::to_string(id)); }, 20s)) << id;
    }
    ASSERT_TRUE(shell_->window("main")->hide());
    ASSERT_TRUE(wait_until([&] { return !visible("main"); }, 5s));
    choose("new-window");
    EXPECT_TRUE(wait_until([&] { return visible("main"); }, 5s));
    const std::string shown = "\"ok:\" + JSON.stringify([document.querySelector('#form-message').textContent, "
                              "document.querySelector('#form-message').dataset.error])";
    EXPECT_TRUE(wait_until([&] {
      return settle_in_page("main", shown).find("新建窗口失败：最多只能同时打开 5 个浏览窗口") != std::string::npos;
    }, 5s)) << settle_in_page("main", shown);
    EXPECT_FALSE(shell_->window("browser-window-6"));
  });
}

TEST_F(TrayGuiTest, QuitEndsTheLoopWithZeroAndKeepsTheOpenWindowForNextTime) {
  testing::CapturedDiagnostics diagnostics;
  int code = run_app([&] {
    choose("new-window");
    ASSERT_TRUE(wait_until([&] { return visible("browser-window-1"); }, 20s));
    choose("quit");
    // The loop ends by the tray's own request: afterwards it takes no more work.
    EXPECT_TRUE(wait_until([&] { return !shell_->post_to_main_thread([] {}); }, 10s));
  });
  EXPECT_EQ(code, 0);

  std::ifstream in(data_directory() / "window-state.json");
  auto document = parse_json_strict(std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_TRUE(document) << document.error();
  ASSERT_EQ((*document)["windows"].size(), 1u) << to_compact_json(*document).value_or("");
  EXPECT_EQ((*document)["windows"][0]["id"], 1);
  for (const std::string& line : diagnostics.lines()) {
    EXPECT_EQ(line.rfind("TRAY_", 0), std::string::npos) << line;
    EXPECT_EQ(line.rfind("WINDOW_STATE_", 0), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace nimbra
