// The global shortcut on GNOME: a custom keyboard shortcut of GNOME's own settings,
// written only once the user agrees in the settings window, following the combination,
// removed when the user withdraws; its command hands the toggle to the running instance.
// GNOME's settings are the in-memory GSettings back end of this process, so nothing of
// the user's desktop is touched (the schemas come from gnome-settings-daemon-common).
#include <gio/gio.h>

#include <cstdlib>
#include <fstream>

#include "app_gui_harness.h"
#include "loopback_http_server.h"
#include "platform/gtk/desktop_session.h"
#include "platform/gtk/gnome_shortcut_service.h"
#include "platform/gtk/shortcut_service_choice.h"
#include "platform/shell_quote.h"
#include "shortcut/desktop_consent.h"
#include "window/labels.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;
using Paths = std::vector<std::string>;

// Before anything of GIO reads settings.
const bool kInMemorySettings = ::setenv("GSETTINGS_BACKEND", "memory", 1) == 0;

constexpr const char* kMediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kCustomShortcut = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
// An entry the user made in GNOME's settings before, which Nimbra must leave alone.
constexpr const char* kUsersOwn = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/";

Paths listed_shortcuts() {
  GSettings* keys = g_settings_new(kMediaKeys);
  gchar** paths = g_settings_get_strv(keys, "custom-keybindings");
  Paths listed(paths, paths + g_strv_length(paths));
  g_strfreev(paths);
  g_object_unref(keys);
  return listed;
}

void list_shortcuts(const Paths& paths) {
  std::vector<const char*> strv;
  for (const auto& path : paths) strv.push_back(path.c_str());
  strv.push_back(nullptr);
  GSettings* keys = g_settings_new(kMediaKeys);
  ASSERT_TRUE(g_settings_set_strv(keys, "custom-keybindings", strv.data()));
  g_object_unref(keys);
}

struct Entry {
  std::string name, command, binding;
  friend bool operator==(const Entry&, const Entry&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << "{" << e.name << " | " << e.command << " | " << e.binding << "}";
  }
};

Entry nimbra_entry() {
  GSettings* entry = g_settings_new_with_path(kCustomShortcut, kGnomeShortcutPath.data());
  Entry read;
  for (auto [key, field] : {std::pair{"name", &read.name}, {"command", &read.command}, {"binding", &read.binding}}) {
    gchar* value = g_settings_get_string(entry, key);
    *field = value;
    g_free(value);
  }
  g_object_unref(entry);
  return read;
}

class GnomeShortcutGuiTest : public testing::AppGuiTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kInMemorySettings);
    if (!GnomeShortcutService::available()) GTEST_SKIP() << "GNOME's shortcut schemas are not installed";
    list_shortcuts({kUsersOwn});
  }
  void add_services(PlatformServices& services) override {
    services.shortcuts = std::make_unique<GnomeShortcutService>(*services.shell, NIMBRA_PROGRAM);
  }

  std::string in_settings(const std::string& expression) { return settle_in_page("settings", expression); }

  // The settings page once it has heard how the shortcut works.
  bool settings_shows(const std::string& line) {
    return wait_until([&] {
      return in_settings("document.querySelector('#shortcut-mechanism-line').textContent") ==
             "ok:" + Json(line).dump();
    }, 10s);
  }

  void launch_with_toggle() {
    const std::string command = std::string(NIMBRA_SECOND_LAUNCH) + " " + testing::application_id() + " " +
                                std::string(kToggleWindowAction);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  std::string consent_file() {
    std::ifstream file(data_directory() / kDesktopConsentFileName);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  const std::string command_ = shell_command_line({NIMBRA_PROGRAM, "--toggle-window"});
  const std::string name_ = "显示或隐藏 Nimbra 的浮动窗口";
  const std::string focus_only_ = std::string(kShortcutFocusOnlyPrefix) + std::string(kGnomeConsentNeededNote);
};

TEST_F(GnomeShortcutGuiTest, TheShortcutGoesIntoGnomesSettingsOnlyWithLeaveAndFollowsTheCombination) {
  testing::LoopbackHttpServer server("<!doctype html><title>page</title><p>page</p>");

  run_app([&] {
    // Before leave: key grabs, which say they work only with the focus; GNOME untouched.
    ASSERT_TRUE(wait_until([&] { return shell_->web_view("settings") != nullptr; }, 10s));
    EXPECT_TRUE(settings_shows("全局快捷键经 X11 按键捕获生效。" + focus_only_));
    EXPECT_EQ(in_settings("document.querySelector('#desktop-shortcut-consent-row').hidden"), "ok:false");
    EXPECT_EQ(in_settings("document.querySelector('#desktop-shortcut-consent-checkbox').checked"), "ok:false");
    Json info = command("main", "get_runtime_info");
    EXPECT_EQ(info["shortcutMechanism"], "x11");
    EXPECT_EQ(info["shortcutMechanismNote"], focus_only_);
    EXPECT_EQ(listed_shortcuts(), Paths{kUsersOwn});
    (void)command("main", "show_settings_window");
    look("settings-gnome-consent-asked");

    // The user agrees in the settings window.
    ASSERT_EQ(in_settings("(document.querySelector('#desktop-shortcut-consent-checkbox').click(), true)"), "ok:true");
    EXPECT_TRUE(settings_shows("全局快捷键经 GNOME 自定义键盘快捷键生效"));
    EXPECT_EQ(listed_shortcuts(), (Paths{kUsersOwn, std::string(kGnomeShortcutPath)}));
    EXPECT_EQ(nimbra_entry(), (Entry{name_, command_, "<Super><Alt>b"}));
    EXPECT_EQ(consent_file(), R"({"allowed":true})");
    info = command("main", "get_runtime_info");
    EXPECT_EQ(info["shortcutMechanism"], "gnome");
    EXPECT_EQ(info["shortcutMechanismNote"], nullptr);
    look("settings-gnome-consent-given");

    // GNOME runs the command at a press: the launch hands the toggle to this instance.
    Json opened = command("main", "open_browser", {{"url", server.url("/")}});
    ASSERT_TRUE(opened.is_object());
    const BrowserLabels labels = labels_for(opened["browserId"].get<BrowserId>());
    ASSERT_TRUE(wait_until([&] { return visible(labels.window_label); }, 10s));
    launch_with_toggle();
    EXPECT_TRUE(wait_until([&] { return !visible(labels.window_label); }, 5s));
    launch_with_toggle();
    EXPECT_TRUE(wait_until([&] { return visible(labels.window_label); }, 5s));

    // A new combination rewrites the one entry.
    EXPECT_EQ(command("settings", "set_global_shortcut", {{"shortcut", "Ctrl+Alt+K"}})["shortcut"], "Ctrl+Alt+K");
    EXPECT_EQ(nimbra_entry(), (Entry{name_, command_, "<Control><Alt>k"}));
    EXPECT_EQ(listed_shortcuts(), (Paths{kUsersOwn, std::string(kGnomeShortcutPath)}));

    // Withdrawn: the entry is gone, the user's own stays, key grabs are back.
    ASSERT_EQ(in_settings("(document.querySelector('#desktop-shortcut-consent-checkbox').click(), true)"), "ok:true");
    EXPECT_TRUE(settings_shows("全局快捷键经 X11 按键捕获生效。" + focus_only_));
    EXPECT_EQ(listed_shortcuts(), Paths{kUsersOwn});
    EXPECT_EQ(nimbra_entry(), (Entry{"", "", ""}));
    EXPECT_EQ(consent_file(), R"({"allowed":false})");
    EXPECT_EQ(command("main", "get_runtime_info")["shortcutReady"], true);
  });
}

TEST_F(GnomeShortcutGuiTest, LeaveGivenInAnEarlierRunWritesTheStoredCombinationAtStart) {
  std::filesystem::create_directories(data_directory());
  std::ofstream(data_directory() / kDesktopConsentFileName) << R"({"allowed":true})";

  run_app([&] {
    Json mechanism = command("main", "get_shortcut_mechanism");
    EXPECT_EQ(mechanism["mechanism"], "gnome");
    EXPECT_EQ(mechanism["note"], nullptr);
    EXPECT_EQ(mechanism["desktopConsent"], true);
    EXPECT_EQ(nimbra_entry(), (Entry{name_, command_, "<Super><Alt>b"}));
  });
  // With no Nimbra running, GNOME's shortcut starts it: the entry stays after exit.
  EXPECT_EQ(listed_shortcuts(), (Paths{kUsersOwn, std::string(kGnomeShortcutPath)}));
}

// Which desktops get GNOME's way: named in XDG_CURRENT_DESKTOP, alone or in a list.
TEST(GnomeDesktopTest, GnomeIsRecognisedInTheDesktopList) {
  const std::pair<const char*, bool> cases[] = {
      {"GNOME", true}, {"ubuntu:GNOME", true}, {"GNOME-Classic:GNOME", true},
      {"KDE", false}, {"GNOME-Flashback", false}, {"", false}, {nullptr, false},
  };
  for (auto [desktops, gnome] : cases) {
    if (desktops) {
      ::setenv("XDG_CURRENT_DESKTOP", desktops, 1);
    } else {
      ::unsetenv("XDG_CURRENT_DESKTOP");
    }
    EXPECT_EQ(is_gnome_desktop(), gnome) << (desktops ? desktops : "(unset)");
  }
  ::unsetenv("XDG_CURRENT_DESKTOP");
}

}  // namespace
}  // namespace nimbra
