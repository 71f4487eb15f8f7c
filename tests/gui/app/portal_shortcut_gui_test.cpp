// The global shortcut through the desktop's shortcut portal, as on a Wayland session: the
// application against a stand-in portal on the test bus, whose activations toggle the
// target window, and whose refusals (at once, or after a prompt left open) show up in
// the launcher's runtime status with their reason.
#include <cstdlib>

#include "app_gui_harness.h"
#include "window/labels.h"
#include "loopback_http_server.h"
#include "platform/gtk/portal_shortcut_service.h"
#include "platform/gtk/shortcut_service_choice.h"
#include "stand_in_portal.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;
using testing::StandInPortal;
using Triggers = std::vector<std::string>;

class PortalShortcutGuiTest : public testing::AppGuiTest {
 protected:
  void add_services(PlatformServices& services) override {
    auto portal = PortalShortcutService::connect(*services.shell);
    ASSERT_TRUE(portal) << portal.error();
    services.shortcuts = std::move(*portal);
  }

  StandInPortal portal_;
};

TEST_F(PortalShortcutGuiTest, ThePortalCarriesTheShortcutAndItsActivationsToggleTheWindow) {
  ASSERT_TRUE(portal_.ready());
  testing::LoopbackHttpServer server("<!doctype html><title>page</title><p>page</p>");

  run_app([&] {
    Json info = command("main", "get_runtime_info");
    EXPECT_EQ(info["shortcutReady"], true);
    EXPECT_EQ(info["shortcut"], "Command+Option+B");
    EXPECT_EQ(info["shortcutMechanism"], "portal");
    EXPECT_EQ(info["shortcutMechanismNote"], nullptr);
    EXPECT_EQ(portal_.live_triggers(), Triggers{"ALT+LOGO+b"});
    look("launcher-with-portal");

    Json opened = command("main", "open_browser", {{"url", server.url("/")}});
    ASSERT_TRUE(opened.is_object());
    const BrowserLabels labels = labels_for(opened["browserId"].get<BrowserId>());
    ASSERT_TRUE(wait_until([&] { return visible(labels.window_label); }, 10s));

    ASSERT_TRUE(portal_.activate("ALT+LOGO+b"));
    EXPECT_TRUE(wait_until([&] { return !visible(labels.window_label); }, 5s));
    ASSERT_TRUE(portal_.activate("ALT+LOGO+b"));
    EXPECT_TRUE(wait_until([&] { return visible(labels.window_label); }, 5s));

    // A new combination gets a session of its own; the old session is closed after.
    ASSERT_TRUE(wait_until([&] { return shell_->web_view("settings") != nullptr; }, 10s));
    EXPECT_EQ(command("settings", "set_global_shortcut", {{"shortcut", "Ctrl+Alt+K"}})["shortcut"],
              "Ctrl+Alt+K");
    EXPECT_TRUE(wait_until([&] { return portal_.live_triggers() == Triggers{"CTRL+ALT+k"}; }, 5s));
    EXPECT_FALSE(portal_.activate("ALT+LOGO+b"));
    ASSERT_TRUE(portal_.activate("CTRL+ALT+k"));
    EXPECT_TRUE(wait_until([&] { return !visible(labels.window_label); }, 5s));
  });
  // Exit lets go of every session.
  EXPECT_TRUE(wait_until([&] { return portal_.live_triggers().empty(); }, 5s));
}

TEST_F(PortalShortcutGuiTest, ARefusalShowsWithItsReasonAtOnceOrWhenThePromptEnds) {
  ASSERT_TRUE(portal_.ready());
  portal_.set_answer(StandInPortal::Answer::cancel);

  run_app([&] {
    Json info = command("main", "get_runtime_info");
    EXPECT_EQ(info["shortcutReady"], false);
    EXPECT_EQ(info["shortcutError"], "已在桌面的提示中取消全局快捷键：Command+Option+B");
    EXPECT_EQ(portal_.live_triggers(), Triggers{});

    // The desktop keeps its prompt open past the wait: the change is taken, and the
    // refusal shows once the prompt is dismissed.
    portal_.set_answer(StandInPortal::Answer::cancel_late);
    ASSERT_TRUE(wait_until([&] { return shell_->web_view("settings") != nullptr; }, 10s));
    EXPECT_EQ(command("settings", "set_global_shortcut", {{"shortcut", "Ctrl+Alt+K"}})["shortcut"],
              "Ctrl+Alt+K");
    EXPECT_EQ(command("main", "get_runtime_info")["shortcutReady"], true);
    EXPECT_TRUE(wait_until(
        [&] {
          return command("main", "get_runtime_info")["shortcutError"] ==
                 "已在桌面的提示中取消全局快捷键：Ctrl+Alt+K";
        },
        10s));

    // Accepted the next time: ready again, with no error left over.
    portal_.set_answer(StandInPortal::Answer::accept);
    EXPECT_EQ(command("settings", "set_global_shortcut", {{"shortcut", "Ctrl+Alt+J"}})["shortcut"],
              "Ctrl+Alt+J");
    info = command("main", "get_runtime_info");
    EXPECT_EQ(info["shortcutReady"], true);
    EXPECT_EQ(info["shortcutError"], nullptr);
    EXPECT_EQ(portal_.live_triggers(), Triggers{"CTRL+ALT+j"});
  });
}

// Without the portal a Wayland session falls back to key grabs, and says why.
TEST(PortalShortcutChoiceTest, AWaylandSessionWithoutThePortalGrabsKeysAndSaysWhy) {
  GtkShellConfig config;
  config.application_id = testing::application_id();
  testing::TempDir dir;
  config.data_directory = dir.path().string();
  auto shell = create_gtk_shell(std::move(config));
  ASSERT_TRUE(shell) << shell.error();

  auto missing = PortalShortcutService::connect(**shell);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().rfind(kPortalMissingPrefix, 0), 0u) << missing.error();

  ::unsetenv("XDG_SESSION_TYPE");
  ::setenv("WAYLAND_DISPLAY", "wayland-test", 1);
  auto service = shortcut_service_for_session(**shell);
  ::unsetenv("WAYLAND_DISPLAY");
  const ShortcutMechanism mechanism = service->mechanism();
  EXPECT_EQ(mechanism.name, "x11");
  // In the user's words only: what the bus said goes to the log.
  EXPECT_EQ(mechanism.note, std::string(kShortcutFocusOnlyPrefix) + std::string(kPortalMissingNote));

  auto x11 = shortcut_service_for_session(**shell);
  EXPECT_EQ(x11->mechanism().name, "x11");
  EXPECT_EQ(x11->mechanism().note, "");
}

}  // namespace
}  // namespace nimbra
