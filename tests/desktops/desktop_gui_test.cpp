// Nimbra on the desktops people run, not only openbox: inside headless kwin_wayland (KDE
// Plasma) and mutter (GNOME), with the real shortcut service and tray the program picks
// for the session, driven with the desktop's own pointer and keyboard (desktop_input)
// next to other programs' windows, native Wayland and X (probe_window). Run through
// run-in-kwin.sh or run-in-mutter.sh; each desktop's expectations are one row below.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "app_gui_harness.h"
#include "desktop_session_helpers.h"
#include "loopback_http_server.h"
#include "manual_clock.h"
#include "platform/gtk/appindicator_tray.h"
#include "platform/gtk/gtk_shell_impl.h"
#include "platform/gtk/shortcut_service_choice.h"
#include "window/labels.h"
#include "window/state_store.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

// How a desktop should treat Nimbra.
struct DesktopExpectations {
  std::string_view desktop;  // XDG_CURRENT_DESKTOP
  // get_runtime_info's shortcutMechanism, and whether the shortcut is ready at start.
  std::string_view shortcut_mechanism;
  bool shortcut_ready;
  // The shortcut reaches Nimbra while a native Wayland window (another program) has the
  // focus.
  bool shortcut_from_wayland_focus;
  // Hide on leave, by where the pointer goes.
  bool hides_onto_x_window;
  bool hides_onto_wayland_window;
  bool hides_onto_desktop;
  // What the window state tells the hide-mode control: "everywhere", or "x11-windows"
  // where only a move onto another X window can be seen.
  std::string_view pointer_reach;
};

constexpr DesktopExpectations kDesktops[] = {
    // KDE Plasma: KDE's own global-shortcut service takes the combination; the
    // compositor's knowledge of the pointer covers what XWayland does not see.
    {"KDE", "kde", true, true, true, true, true, "everywhere"},
    // mutter alone runs no gnome-settings-daemon, so GNOME's own custom shortcuts do not
    // run here: the X11 grab, which sees keys only while a Nimbra window has the focus,
    // is what there is. And GNOME offers no way to learn that the pointer went onto a
    // native Wayland window or the bare desktop (XWayland sends no leave then): those
    // rows stay visible, and the window's hide-mode control says so.
    {"GNOME", "x11", true, false, true, false, false, "x11-windows"},
};

const DesktopExpectations* this_desktop() {
  const std::string desktop = testing::current_desktop();
  for (const DesktopExpectations& row : kDesktops) {
    if (row.desktop == desktop) return &row;
  }
  return nullptr;
}

// Where the browser window starts (x, y, width, height), and a point well outside it that
// the other windows cover.
constexpr int kWindowX = 100, kWindowY = 100, kWindowWidth = 800, kWindowHeight = 560;
constexpr double kAwayX = 1500, kAwayY = 800;
// An X window of another program around that point.
const std::string kXWindowAt = "1250,600,500,400";

void figure(const std::string& name, std::chrono::milliseconds value) {
  std::cout << "[ figure   ] " << testing::current_desktop() << " " << name << ": " << value.count() << " ms"
            << std::endl;
  ::testing::Test::RecordProperty(name, std::to_string(value.count()));
}

class DesktopGuiTest : public testing::AppGuiTest {
 protected:
  void SetUp() override {
    expected_ = this_desktop();
    if (!expected_) GTEST_SKIP() << "run inside tests/desktops/run-in-kwin.sh or run-in-mutter.sh";
    // The pointer starts away from where the browser window will be.
    ASSERT_TRUE(testing::desktop_input(testing::pointer_to(kAwayX, kAwayY)));
  }

  // The program's own choice of shortcut service and tray for this session.
  void add_services(PlatformServices& services) override {
    services.shortcuts = shortcut_service_for_session(*services.shell);
    services.tray = std::make_unique<AppIndicatorTray>(dir_.path() / "icons");
  }

  // One stored browser window at the known place, in `mode`, opened at start.
  void store_window(const std::string& url, HideMode mode) {
    testing::ManualClock clock;
    auto stored = WindowStateStore::load(data_directory(), clock);
    ASSERT_TRUE(stored);
    WindowStateEntry entry = new_window_state_entry(1, url, kWindowX, kWindowY, kWindowWidth, kWindowHeight);
    entry.hide_mode = mode;
    ASSERT_TRUE(stored->upsert_and_save(entry));
  }

  // The launcher out of the way (it is an X window the pointer would cross), and the
  // stored window shown with its page loaded.
  BrowserLabels first_window_ready() {
    const BrowserLabels labels = labels_for(1);
    on_main([&] { (void)shell_->window("main")->hide(); });
    EXPECT_TRUE(wait_until([&] { return visible(labels.window_label); }, 20s));
    EXPECT_TRUE(wait_until([&] { return settle_in_page(labels.toolbar_label, "Promise.resolve(1)") == "ok:1"; }, 20s));
    return labels;
  }

  // Whether the X server holds the window as mapped and viewable: more than GTK's own
  // flag, which a window the desktop never put on screen also has.
  bool on_screen(const std::string& window_label) {
    unsigned long id = 0;
    on_main([&] {
      auto window = std::dynamic_pointer_cast<gtk::GtkShellWindow>(shell_->window(window_label));
      GdkWindow* native = window ? gtk_widget_get_window(GTK_WIDGET(window->native())) : nullptr;
      if (native) id = gdk_x11_window_get_xid(native);
    });
    if (id == 0) return false;
    FILE* pipe = ::popen(("xwininfo -id " + std::to_string(id)).c_str(), "r");
    if (!pipe) return false;
    std::string text;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    ::pclose(pipe);
    return text.find("Map State: IsViewable") != std::string::npos;
  }

  Rect frame(const BrowserLabels& labels) { return shell_->window(labels.window_label)->frame().value_or(Rect{}); }

  Point centre(const BrowserLabels& labels) {
    const Rect area = shell_->window(labels.window_label)->content_rect().value_or(Rect{});
    return Point{area.x + area.width / 2, area.y + area.height / 2};
  }

  // The centre of `selector` in the toolbar page, in screen points.
  Point toolbar_point(const BrowserLabels& labels, const std::string& selector) {
    const std::string answer = settle_in_page(
        labels.toolbar_label, "Promise.resolve((() => { const r = document.querySelector('" + selector +
                                  "').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })())");
    EXPECT_EQ(answer.rfind("ok:", 0), 0u) << answer;
    const Json at = Json::parse(answer.substr(3));
    const Rect area = shell_->window(labels.window_label)->content_rect().value_or(Rect{});
    return Point{area.x + at[0].get<double>(), area.y + at[1].get<double>()};
  }

  // How long the window took to hide, or nothing when it was still shown after `limit`.
  std::optional<std::chrono::milliseconds> time_to_hide(const BrowserLabels& labels, std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    if (!wait_until([&] { return !visible(labels.window_label); }, limit)) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }

  // With NIMBRA_LOOK_DIR set, the launcher window as it is now goes to
  // <dir>/<desktop>-<name>.png (rootless XWayland gives no picture of the whole screen).
  void look_at_launcher(const std::string& name) {
    const char* target = std::getenv("NIMBRA_LOOK_DIR");
    if (!target || !*target) return;
    std::this_thread::sleep_for(300ms);  // the last paint
    on_main([&] {
      auto window = std::dynamic_pointer_cast<gtk::GtkShellWindow>(shell_->window("main"));
      GdkWindow* native = window ? gtk_widget_get_window(GTK_WIDGET(window->native())) : nullptr;
      if (!native) return;
      GdkPixbuf* pixels =
          gdk_pixbuf_get_from_window(native, 0, 0, gdk_window_get_width(native), gdk_window_get_height(native));
      if (!pixels) return;
      const std::string path = std::string(target) + "/" + testing::current_desktop() + "-" + name + ".png";
      gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr);
      g_object_unref(pixels);
    });
  }

  // Gives `other` the keyboard as a person does, with a click on it (a window that asks
  // for the focus by itself may be refused it: mutter does, a new one included).
  static void activate(testing::ProbeWindow& other) {
    ASSERT_TRUE(testing::desktop_input(testing::pointer_to(kAwayX, kAwayY) + " sleep 100 click"));
    ASSERT_TRUE(other.wait_for("focus-in")) << "the native Wayland window never got the focus";
  }

  const DesktopExpectations* expected_ = nullptr;
  testing::InputDevicesPresent devices_;
};

TEST_F(DesktopGuiTest, TheShortcutMechanismIsTheDesktopsOwn) {
  run_app([&] {
    const Json info = command("main", "get_runtime_info");
    std::cout << "[ runtime  ] " << testing::current_desktop() << " " << info.dump() << std::endl;
    EXPECT_EQ(info["shortcutMechanism"], expected_->shortcut_mechanism) << info.dump();
    EXPECT_EQ(info["shortcutReady"], expected_->shortcut_ready) << info.dump();
    if (expected_->shortcut_ready) {
      EXPECT_EQ(info["shortcutError"], nullptr) << info.dump();
    }
    look_at_launcher("runtime");
  });
}

// Who has the keyboard when the shortcut is pressed: another program's native Wayland
// window, or the browser window itself (clicked, as a person does). Each press toggles
// the window where the desktop lets the shortcut through.
TEST_F(DesktopGuiTest, TheShortcutTogglesTheWindowFromAnotherProgramAndFromNimbra) {
  testing::LoopbackHttpServer server("<!doctype html><title>Shortcut</title><p>page</p>");
  store_window(server.url("/"), HideMode::none);
  run_app([&] {
    const BrowserLabels labels = first_window_ready();
    testing::ProbeWindow other("wayland", {"--maximized", "--title", "other program"});
    ASSERT_TRUE(other.wait_for("mapped"));
    std::this_thread::sleep_for(300ms);
    ASSERT_NO_FATAL_FAILURE(activate(other));
    ASSERT_TRUE(visible(labels.window_label));

    struct Case {
      const char* focus;
      bool toggles;
    };
    const Case cases[] = {{"a native Wayland window", expected_->shortcut_from_wayland_focus},
                          {"the browser window", true}};
    for (const Case& row : cases) {
      SCOPED_TRACE(row.focus);
      if (std::string_view(row.focus) == "the browser window") {
        if (!visible(labels.window_label)) command("main", "show_browser_window", {{"browserId", 1}});
        ASSERT_TRUE(wait_until([&] { return visible(labels.window_label); }, 5s));
        const Point inside = centre(labels);
        ASSERT_TRUE(testing::desktop_input(testing::pointer_to(inside.x, inside.y) + " sleep 100 click sleep 300"));
      }
      const bool before = visible(labels.window_label);
      ASSERT_TRUE(testing::desktop_input("key super+alt+b"));
      const bool toggled = wait_until([&] { return visible(labels.window_label) != before; }, 3s);
      EXPECT_EQ(toggled, row.toggles) << "with the keyboard at " << row.focus << " the shortcut "
                                      << (toggled ? "toggled" : "did not toggle") << " the window";
      std::this_thread::sleep_for(800ms);  // well apart from the next press
    }
  });
}

// The pointer goes from inside the window onto each kind of place; the window in hide
// mode "leave" hides where the desktop tells Nimbra that the pointer left.
TEST_F(DesktopGuiTest, HideOnLeaveByWhereThePointerGoes) {
  testing::LoopbackHttpServer server("<!doctype html><title>Leave</title><p>page</p>");
  store_window(server.url("/"), HideMode::none);
  run_app([&] {
    const BrowserLabels labels = first_window_ready();
    // With the pointer inside, hide on leave is armed at once.
    const Point inside = centre(labels);
    ASSERT_TRUE(testing::desktop_input(testing::pointer_to(inside.x, inside.y) + " sleep 200"));
    ASSERT_EQ(call(labels.toolbar_label, "set_browser_hide_mode", {{"hideMode", "leave"}}), "ok:\"leave\"");
    EXPECT_EQ(command(labels.toolbar_label, "get_browser_window_state")["pointerReach"], expected_->pointer_reach);

    struct Case {
      const char* onto;
      const char* backend;  // of the window put there, or none: the bare desktop
      std::vector<std::string> arguments;
      bool hides;
      // The launcher shown beneath the whole browser window: under the pointer inside
      // the browser window there are two windows of ours, and only the top one counts.
      bool over_the_launcher = false;
    };
    const Case cases[] = {
        {"the bare desktop", nullptr, {}, expected_->hides_onto_desktop},
        {"the bare desktop from over the launcher", nullptr, {}, expected_->hides_onto_desktop, true},
        {"an X window", "x11", {"--at", kXWindowAt, "--title", "x window"}, expected_->hides_onto_x_window},
        {"a native Wayland window", "wayland", {"--maximized", "--title", "wayland window"},
         expected_->hides_onto_wayland_window},
    };
    for (const Case& row : cases) {
      SCOPED_TRACE(std::string("onto ") + row.onto);
      std::optional<testing::ProbeWindow> there;
      if (row.backend) {
        there.emplace(row.backend, row.arguments);
        ASSERT_TRUE(there->wait_for("mapped"));
        std::this_thread::sleep_for(300ms);
      }
      // Shown (if the last row hid it), the pointer in it for a pass of the watcher, the
      // window on top.
      on_main([&] {
        auto launcher = shell_->window("main");
        if (!row.over_the_launcher) {
          (void)launcher->hide();
          return;
        }
        (void)launcher->set_frame({kWindowX - 50.0, kWindowY - 50.0, kWindowWidth + 100.0, kWindowHeight + 100.0});
        (void)launcher->show();
      });
      if (!visible(labels.window_label)) command("main", "show_browser_window", {{"browserId", 1}});
      ASSERT_TRUE(wait_until([&] { return visible(labels.window_label); }, 5s));
      if (row.over_the_launcher) {
        // Shown again over the launcher: the desktop now lists the browser window after it,
        // so which of the two is on top is not the order they are listed in.
        ASSERT_TRUE(wait_until([&] { return visible("main"); }, 5s));
        command("main", "hide_browser_window", {{"browserId", 1}});
        ASSERT_TRUE(wait_until([&] { return !visible(labels.window_label); }, 5s));
        command("main", "show_browser_window", {{"browserId", 1}});
        ASSERT_TRUE(wait_until([&] { return visible(labels.window_label); }, 5s));
        std::this_thread::sleep_for(300ms);
      }
      ASSERT_TRUE(testing::desktop_input(testing::pointer_to(inside.x, inside.y) + " sleep 500"));
      ASSERT_TRUE(visible(labels.window_label)) << "hidden with the pointer inside";

      ASSERT_TRUE(testing::desktop_input(testing::pointer_to(kAwayX, kAwayY)));
      const auto hidden_after = time_to_hide(labels, 3s);
      if (there) {
        EXPECT_TRUE(there->pointer_over()) << "the pointer is not over the window put there";
      }
      EXPECT_EQ(hidden_after.has_value(), row.hides)
          << "the window " << (hidden_after ? "hid" : "stayed shown") << " when the pointer went onto " << row.onto;
      if (hidden_after) figure(std::string("hide on leave onto ") + row.onto, *hidden_after);
    }
  });
}

// Another program's native Wayland window, opened and then activated again, stays under
// the browser window, which keeps above: the pointer over the browser window is not over
// the other window.
TEST_F(DesktopGuiTest, TheWindowKeepsAboveANewlyActivatedWaylandWindow) {
  testing::LoopbackHttpServer server("<!doctype html><title>Above</title><p>page</p>");
  store_window(server.url("/"), HideMode::none);
  run_app([&] {
    const BrowserLabels labels = first_window_ready();
    testing::ProbeWindow other("wayland", {"--maximized", "--title", "newly activated"});
    ASSERT_TRUE(other.wait_for("mapped"));
    std::this_thread::sleep_for(300ms);
    const Point inside = centre(labels);
    for (const char* moment : {"opened", "activated again"}) {
      SCOPED_TRACE(moment);
      if (std::string_view(moment) == "activated again") {
        // The browser window takes the keyboard, then the other window takes it back.
        ASSERT_TRUE(testing::desktop_input(testing::pointer_to(inside.x, inside.y) + " sleep 100 click sleep 300"));
        ASSERT_TRUE(other.wait_for("focus-out"));
      }
      ASSERT_NO_FATAL_FAILURE(activate(other));
      std::this_thread::sleep_for(300ms);
      // The other window is there: away from the browser window the pointer is over it.
      ASSERT_TRUE(testing::desktop_input(testing::pointer_to(kAwayX, kAwayY) + " sleep 200"));
      ASSERT_TRUE(other.pointer_over());
      ASSERT_TRUE(testing::desktop_input(testing::pointer_to(inside.x, inside.y) + " sleep 200"));
      EXPECT_FALSE(other.pointer_over()) << "the Wayland window came above the browser window";
      EXPECT_TRUE(visible(labels.window_label));
    }
  });
}

// Drags by the toolbar's handle and resizes from the east edge, with the desktop's pointer:
// the window manager moves and sizes the window by as much as the pointer went.
TEST_F(DesktopGuiTest, ADragAndAResizeTake) {
  testing::LoopbackHttpServer server("<!doctype html><title>Drag</title><p>page</p>");
  store_window(server.url("/"), HideMode::none);
  run_app([&] {
    const BrowserLabels labels = first_window_ready();
    std::this_thread::sleep_for(500ms);
    for (int round = 0; round < 2; ++round) {
      const Rect before = frame(labels);
      const Point handle = toolbar_point(labels, "#window-drag-handle");
      const int dx = round == 0 ? 120 : -80;
      const int dy = round == 0 ? 60 : -40;
      ASSERT_TRUE(testing::desktop_drag(handle.x, handle.y, dx, dy));
      Rect after;
      EXPECT_TRUE(wait_until(
          [&] {
            after = frame(labels);
            return std::abs(after.x - before.x - dx) <= 4 && std::abs(after.y - before.y - dy) <= 4;
          },
          3s))
          << "drag " << round << " from " << before.x << "," << before.y << " ended at " << after.x << "," << after.y;
    }
    for (int round = 0; round < 2; ++round) {
      const Rect before = frame(labels);
      const Rect edge = shell_->web_view(labels.east_label)->frame().value_or(Rect{});
      const Rect area = shell_->window(labels.window_label)->content_rect().value_or(Rect{});
      const int dw = round == 0 ? 90 : -60;
      ASSERT_TRUE(testing::desktop_drag(area.x + edge.x + edge.width / 2, area.y + edge.y + edge.height / 2, dw, 0));
      Rect after;
      EXPECT_TRUE(wait_until(
          [&] {
            after = frame(labels);
            return std::abs(after.width - before.width - dw) <= 4;
          },
          3s))
          << "resize " << round << " from width " << before.width << " ended at " << after.width;
    }
  });
}

// Dropped 12 points from the work area's left edge, the window snaps flush against it: the
// release the window manager keeps to itself is still seen, and the snapped place kept.
// 12 is beyond the reach of KWin's own snap to the screen's edges (10), so the snap seen
// is ours.
TEST_F(DesktopGuiTest, ADroppedWindowSnapsAgainstTheScreenEdge) {
  testing::LoopbackHttpServer server("<!doctype html><title>Snap</title><p>page</p>");
  store_window(server.url("/"), HideMode::none);
  run_app([&] {
    const BrowserLabels labels = first_window_ready();
    std::this_thread::sleep_for(500ms);
    ASSERT_FALSE(shell_->monitors().empty());
    const Rect area = shell_->monitors().front().work_area;
    const Rect before = frame(labels);
    const Point handle = toolbar_point(labels, "#window-drag-handle");
    const int dx = static_cast<int>(area.x + 12 - before.x);
    ASSERT_TRUE(testing::desktop_drag(handle.x, handle.y, dx, 40));
    Rect after;
    EXPECT_TRUE(wait_until(
        [&] {
          after = frame(labels);
          return after.x == area.x && std::abs(after.y - before.y - 40) <= 4;
        },
        3s))
        << "dropped at " << area.x + 12 << " from " << before.x << "," << before.y << ", at rest at " << after.x
        << "," << after.y;
    EXPECT_TRUE(wait_until(
        [&] {
          std::ifstream in(data_directory() / "window-state.json");
          auto document = parse_json_strict(std::string(std::istreambuf_iterator<char>(in), {}));
          return document && (*document)["windows"].is_array() && !(*document)["windows"].empty() &&
                 (*document)["windows"][0]["x"] == after.x;
        },
        3s))
        << "the snapped place is kept";
  });
}

// A window stored in hide mode "leave" opens shown at start, wherever the pointer is, and
// stays shown until the pointer has been in it and left (with it inside, it stays).
class RestoredLeaveWindowTest : public DesktopGuiTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RestoredLeaveWindowTest, IsShown) {
  const bool pointer_inside = std::string_view(GetParam()) == "inside";
  if (pointer_inside) {
    ASSERT_TRUE(testing::desktop_input(
        testing::pointer_to(kWindowX + kWindowWidth / 2.0, kWindowY + kWindowHeight / 2.0)));
  }
  testing::LoopbackHttpServer server("<!doctype html><title>Restored</title><p>page</p>");
  store_window(server.url("/"), HideMode::leave);
  run_app([&] {
    const BrowserLabels labels = labels_for(1);
    EXPECT_TRUE(wait_until([&] { return visible(labels.window_label) && on_screen(labels.window_label); }, 20s))
        << "never shown";
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(visible(labels.window_label) && on_screen(labels.window_label))
        << (pointer_inside ? "hidden with the pointer inside" : "shown, then hidden before the pointer was ever in it");
  });
}

INSTANTIATE_TEST_SUITE_P(PointerAtStart, RestoredLeaveWindowTest, ::testing::Values("away", "inside"));

// Neither headless desktop has a tray host (no panel): the launcher says so and offers
// what the tray menu would.
TEST_F(DesktopGuiTest, WithoutATrayHostTheLauncherSaysSoAndOffersTheTraysActions) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_TRUE(bus);
  GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_TRUE(owned);
  gboolean has_host = TRUE;
  g_variant_get(owned, "(b)", &has_host);
  g_variant_unref(owned);
  g_object_unref(bus);
  ASSERT_FALSE(has_host) << "this session has a tray host: the row below is about a desktop without one";

  run_app([&] {
    const std::string status = settle_in_page(
        "main",
        "new Promise((resolve) => { const line = document.querySelector('#runtime-status'); "
        "const done = () => resolve(document.querySelector('.runtime-text').textContent); "
        "if (!line.textContent.includes('正在检测')) { done(); return; } "
        "new MutationObserver(done).observe(line, {childList: true, characterData: true, subtree: true}); "
        "setTimeout(done, 10000); })");
    EXPECT_NE(status.find("托盘"), std::string::npos) << "the runtime card does not say there is no tray: " << status;
    // The tray menu's items, reachable from the launcher: new window, show all, hide
    // all, settings, quit.
    const std::string offered = settle_in_page(
        "main",
        "Promise.resolve([...document.querySelectorAll('button')].map((b) => "
        "(b.textContent + ' ' + (b.getAttribute('aria-label') || '')).trim()).join('|'))");
    for (const char* action : {"新建", "全部显示", "全部隐藏", "设置", "退出"}) {
      EXPECT_NE(offered.find(action), std::string::npos) << "the launcher offers no \"" << action << "\": " << offered;
    }
    look_at_launcher("no-tray");
  });
}

}  // namespace
}  // namespace nimbra
