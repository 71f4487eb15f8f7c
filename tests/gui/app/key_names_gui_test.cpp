// The keys as a person on Linux reads them: the launcher's key hint and runtime line, the
// settings' shortcut field and recorder messages, and the tooltips of the launcher and the
// toolbar name the keys of a PC keyboard (Super, Ctrl, Alt) and the tray, never "⌘",
// "Command", "Option" or the menu bar. The saved combination keeps its stored form, and a
// shortcut saved in the settings shows in the launcher at once, without a restart.
// Runs under Xvfb with a window manager and a session bus (run-gui-test.sh).
#include <gdk/gdk.h>

#include <cstdlib>
#include <fstream>

#include "app_gui_harness.h"
#include "window/labels.h"
#include "page_prelude.h"
#include "platform/gtk/keybinder_shortcut_service.h"

namespace nimbra {
namespace {

using testing::AppGuiTest;
using namespace std::chrono_literals;


class KeyNamesGuiTest : public AppGuiTest {
 protected:
  // The real global shortcut: X key grabs on the test's own display.
  void add_services(PlatformServices& services) override {
    services.shortcuts = std::make_unique<KeybinderShortcutService>(*services.shell);
  }

  // Runs `body` (statements ending in a return; may await) in the page of `view`.
  Json run(const std::string& view, const std::string& body) {
    std::string answer = settle_in_page(view, "(async () => { " + std::string(testing::kPagePrelude) + body + "\n})()");
    if (answer.rfind("ok:", 0) != 0) {
      ADD_FAILURE() << "in " << view << ": " << body << "\n  -> " << answer;
      return Json();
    }
    auto parsed = parse_json_strict(answer.substr(3));
    if (!parsed) ADD_FAILURE() << "unreadable answer from " << view << ": " << answer;
    return parsed ? *parsed : Json();
  }

  Json app_data() {
    std::ifstream in(data_directory() / "app-data.json");
    auto document = parse_json_strict(std::string(std::istreambuf_iterator<char>(in), {}));
    return document ? *document : Json();
  }

};

// Every text a person reads that names a key or the tray, gathered from a view's DOM.
constexpr const char* kLauncherTexts = R"js(
  await until(() => /快捷键/.test(text('#runtime-status')), 10000);
  await until(() => $$('[data-bookmark-handle]').length > 0 && $$('[data-category-handle]').length > 0, 10000);
  return {
    keyHint: text('#address-key-hint'),
    runtime: text('#runtime-status'),
    tooltips: $$('[data-bookmark-handle], [data-category-handle]').map((handle) => handle.dataset.tooltip),
    systemTooltips: $$('#app [title]').length,
  };)js";

TEST_F(KeyNamesGuiTest, LinuxReadsPcKeyNamesEverywhereAndTheLauncherFollowsASavedShortcut) {
  const int code = run_app([&] {
    // A category of the user's own, so the launcher shows its sort handle too.
    command("main", "create_bookmark_category", {{"title", "工作"}, {"position", 1}});
    // The launcher reloads its panels when it gets the focus back.
    run("main", "window.dispatchEvent(new Event('focus')); return true;");
    const Json launcher = run("main", kLauncherTexts);
    EXPECT_EQ(launcher["keyHint"], "Ctrl K");
    EXPECT_NE(launcher["runtime"].get<std::string>().find("快捷键 Super+Alt+B"), std::string::npos)
        << launcher["runtime"];
    ASSERT_FALSE(launcher["tooltips"].empty());
    for (const Json& tooltip : launcher["tooltips"]) {
      EXPECT_NE(tooltip.get<std::string>().find("按 Alt + 上下方向键调整"), std::string::npos) << tooltip;
    }
    // One tooltip per control: the page draws it, no system tooltip from `title` on top.
    EXPECT_EQ(launcher["systemTooltips"], 0);

    // Settings: the field shows the PC names; the recorder tells them too.
    command("main", "show_settings_window");
    const Json settings = run("settings", R"js(
      await until(() => $('#shortcut-input').value !== '', 10000);
      const field = $('#shortcut-input');
      const before = field.value;
      field.focus();
      field.dispatchEvent(new KeyboardEvent('keydown',
        { bubbles: true, cancelable: true, key: 'k', code: 'KeyK', metaKey: true, altKey: true }));
      return { before, recorded: field.value, message: text('#form-message'), tray: text('#keep-running-name') };)js");
    EXPECT_EQ(settings["before"], "Super+Alt+B");
    EXPECT_EQ(settings["recorded"], "Super+Alt+K");
    EXPECT_EQ(settings["message"], "已录入 Super+Alt+K，点击“保存快捷键”生效");
    EXPECT_EQ(settings["tray"], "关闭最后一个悬浮窗口后保留托盘");

    // Saving stores the combination in its stored form, and the launcher names the new
    // one at once: no restart, and no return to the launcher first.
    EXPECT_EQ(run("settings", "$('#save-shortcut-button').click();"
                              "return await until(() => text('#form-message') === '全局快捷键已保存', 5000) && "
                              "$('#shortcut-input').value;"),
              "Super+Alt+K");
    EXPECT_EQ(app_data()["settings"]["shortcut"], "Command+Option+K");
    const Json followed = run("main", "await until(() => text('#runtime-status').includes('快捷键 Super+Alt+K'), 5000);"
                                      "return text('#runtime-status');");
    EXPECT_NE(followed.get<std::string>().find("快捷键 Super+Alt+K"), std::string::npos) << followed;
    look("key-names-settings");

    // A browser window's toolbar names the tray as Linux desktops call it.
    const Json opened = command("main", "new_browser", {{"url", nullptr}});
    const BrowserLabels labels = labels_for(opened.value("browserId", BrowserId{0}));
    const Json toolbar = run(labels.toolbar_label, R"js(
      await until(() => document.documentElement.dataset.theme, 10000);
      return { hideMode: $('#hide-mode-button').dataset.tooltip,
               tooltips: $$('.has-tooltip').map((control) => control.dataset.tooltip),
               doubled: $$('.has-tooltip').filter((control) => control.hasAttribute('title')).length };)js");
    EXPECT_NE(toolbar["hideMode"].get<std::string>().find("（快捷键或托盘恢复）"), std::string::npos)
        << toolbar["hideMode"];
    EXPECT_EQ(toolbar["doubled"], 0) << "a control with both a page tooltip and a system one";

    // None of it names a Mac key or the menu bar.
    for (const Json* texts : {&launcher, &settings, &toolbar}) {
      const std::string all = texts->dump();
      for (const char* mac : {"⌘", "Command", "Option", "菜单栏"}) {
        EXPECT_EQ(all.find(mac), std::string::npos) << mac << " in " << all;
      }
    }
    const std::string runtime = run("main", "return text('#runtime-status');").get<std::string>();
    EXPECT_EQ(runtime.find("Command"), std::string::npos) << runtime;
    look("key-names-launcher");
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace nimbra
