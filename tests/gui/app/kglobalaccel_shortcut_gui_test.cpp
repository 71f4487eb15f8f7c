// The global shortcut through KDE's own global-shortcut service, against the real one:
// run inside kwin_wayland (tests/desktops/run-in-kwin.sh), which hosts it. Elsewhere the
// service is not on the bus and the test is skipped.
//
// Presses come from the service itself (its component's invokeShortcut), or, when
// NIMBRA_PRESS_SHORTCUT_COMMAND is set, from that command, which must press and release
// Super+Alt+B as a keyboard would (for instance through kwin's fake input while a native
// Wayland window has the focus); NIMBRA_HOLD_SHORTCUT_COMMAND likewise holds it for a
// second and a half.
#include <gio/gio.h>

#include <cstdlib>

#include "app_gui_harness.h"
#include "loopback_http_server.h"
#include "platform/gtk/kglobalaccel_shortcut_service.h"
#include "platform/gtk/shortcut_service_choice.h"
#include "platform/held_press_filter.h"
#include "window/labels.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

// Nimbra's component as KDE's service sees it.
class KdeComponent {
 public:
  KdeComponent() { bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); }
  ~KdeComponent() {
    if (bus_) g_object_unref(bus_);
  }

  bool service_runs() const {
    GVariant* owner = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", g_variant_new("(s)", "org.kde.kglobalaccel"));
    if (owner) g_variant_unref(owner);
    return owner != nullptr;
  }

  // The component's live actions that have keys, sorted.
  Names actions_with_keys() const {
    Names names;
    GVariant* all = call("org.kde.kglobalaccel", path().c_str(), "org.kde.kglobalaccel.Component",
                         "allShortcutInfos", nullptr);
    if (!all) return names;
    GVariantIter* infos = nullptr;
    g_variant_get(all, "(a(ssssssaiai))", &infos);
    const gchar* name = nullptr;
    GVariant* keys = nullptr;
    while (g_variant_iter_next(infos, "(&ssssss@aiai)", &name, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &keys, nullptr)) {
      const bool has_keys = g_variant_n_children(keys) > 0 && [&] {
        gint32 first = 0;
        g_variant_get_child(keys, 0, "i", &first);
        return first != 0;
      }();
      if (has_keys) names.push_back(name);
      g_variant_unref(keys);
    }
    g_variant_iter_free(infos);
    g_variant_unref(all);
    std::sort(names.begin(), names.end());
    return names;
  }

  bool invoke(const std::string& action) const {
    GVariant* done = call("org.kde.kglobalaccel", path().c_str(), "org.kde.kglobalaccel.Component",
                          "invokeShortcut", g_variant_new("(s)", action.c_str()));
    if (done) g_variant_unref(done);
    return done != nullptr;
  }

 private:
  static std::string path() { return "/component/com_tovrel_nimbra"; }

  GVariant* call(const char* name, const char* path, const char* interface, const char* method,
                 GVariant* parameters) const {
    return g_dbus_connection_call_sync(bus_, name, path, interface, method, parameters, nullptr,
                                       G_DBUS_CALL_FLAGS_NO_AUTO_START, 3000, nullptr, nullptr);
  }

  GDBusConnection* bus_ = nullptr;
};

class KdeShortcutGuiTest : public testing::AppGuiTest {
 protected:
  void SetUp() override {
    if (!kde_.service_runs()) GTEST_SKIP() << "KDE's global-shortcut service is not on this bus";
  }
  void add_services(PlatformServices& services) override {
    // What the program itself would choose here.
    services.shortcuts = shortcut_service_for_session(*services.shell);
  }

  // Presses the default combination, through the keyboard when the test was given a way.
  void press(const char* command_variable, const std::string& action) {
    const char* command = std::getenv(command_variable);
    if (command && *command) {
      ASSERT_EQ(std::system(command), 0) << command;
      return;
    }
    // An invoked shortcut is a press with no release, so one invoked soon after looks
    // like the repeat of a hold: wait out the window for a missed release first.
    if (invoked_) std::this_thread::sleep_for(HeldPressFilter::kMissedReleaseWindow + 100ms);
    invoked_ = true;
    ASSERT_TRUE(kde_.invoke(action));
  }

  KdeComponent kde_;
  bool invoked_ = false;
};

TEST_F(KdeShortcutGuiTest, KdesServiceCarriesTheShortcutRefusesATakenOneAndForgetsItAtExit) {
  testing::LoopbackHttpServer server("<!doctype html><title>page</title><p>page</p>");
  const std::string default_action = "toggle-window:ALT+LOGO+b";

  run_app([&] {
    Json info = command("main", "get_runtime_info");
    EXPECT_EQ(info["shortcutMechanism"], "kde");
    EXPECT_EQ(info["shortcutMechanismNote"], nullptr);
    EXPECT_EQ(info["shortcutReady"], true);
    EXPECT_EQ(kde_.actions_with_keys(), Names{default_action});

    Json opened = command("main", "open_browser", {{"url", server.url("/")}});
    ASSERT_TRUE(opened.is_object());
    const BrowserLabels labels = labels_for(opened["browserId"].get<BrowserId>());
    ASSERT_TRUE(wait_until([&] { return visible(labels.window_label); }, 10s));

    press("NIMBRA_PRESS_SHORTCUT_COMMAND", default_action);
    EXPECT_TRUE(wait_until([&] { return !visible(labels.window_label); }, 5s));
    press("NIMBRA_PRESS_SHORTCUT_COMMAND", default_action);
    EXPECT_TRUE(wait_until([&] { return visible(labels.window_label); }, 5s));
    // A hold repeats the press many times until the release: it toggles once.
    if (const char* hold = std::getenv("NIMBRA_HOLD_SHORTCUT_COMMAND"); hold && *hold) {
      ASSERT_EQ(std::system(hold), 0) << hold;
      std::this_thread::sleep_for(500ms);  // any late toggle would have come by now
      EXPECT_FALSE(visible(labels.window_label));
      press("NIMBRA_PRESS_SHORTCUT_COMMAND", default_action);
      EXPECT_TRUE(wait_until([&] { return visible(labels.window_label); }, 5s));
    }

    // Ctrl+F1 is KWin's own (switch to desktop 1): refused, naming it, nothing changes.
    ASSERT_TRUE(wait_until([&] { return shell_->web_view("settings") != nullptr; }, 10s));
    const std::string refused = call("settings", "set_global_shortcut", {{"shortcut", "Ctrl+F1"}});
    EXPECT_EQ(refused.rfind("err:快捷键已被其他程序占用：Ctrl+F1（KWin：", 0), 0u) << refused;
    EXPECT_EQ(kde_.actions_with_keys(), Names{default_action});
    EXPECT_EQ(command("main", "get_runtime_info")["shortcut"], "Command+Option+B");

    // A new combination replaces the old one in KDE's settings.
    EXPECT_EQ(command("settings", "set_global_shortcut", {{"shortcut", "Ctrl+Alt+K"}})["shortcut"],
              "Ctrl+Alt+K");
    EXPECT_EQ(kde_.actions_with_keys(), Names{"toggle-window:CTRL+ALT+k"});
    ASSERT_TRUE(kde_.invoke("toggle-window:CTRL+ALT+k"));
    EXPECT_TRUE(wait_until([&] { return !visible(labels.window_label); }, 5s));
  });
  EXPECT_EQ(kde_.actions_with_keys(), Names{});
}

}  // namespace
}  // namespace nimbra
