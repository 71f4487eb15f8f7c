// What the user asks for comes to the front: settings and the launcher above the floating
// windows (kept above everything), and "focus window" gives that window the keyboard.
// Read from the X server (stacking order) and with real key presses (xdotool).

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app_gui_harness.h"
#include "window/labels.h"
#include "loopback_http_server.h"
#include "platform/gtk/gtk_shell_impl.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

// The client windows bottom to top, as the window manager stacks them.
std::vector<unsigned long> stacking_order() {
  std::vector<unsigned long> ids;
  FILE* pipe = ::popen("xprop -root -notype _NET_CLIENT_LIST_STACKING", "r");
  if (!pipe) return ids;
  char buffer[8192];
  std::string text;
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  ::pclose(pipe);
  size_t at = text.find('#');
  while (at != std::string::npos && (at = text.find("0x", at)) != std::string::npos) {
    ids.push_back(std::stoul(text.substr(at), nullptr, 16));
    at += 2;
  }
  return ids;
}

// What the window manager holds for window `id`: its _NET_WM_STATE and _NET_WM_DESKTOP.
std::string window_manager_state(unsigned long id) {
  const std::string command = "xprop -id " + std::to_string(id) + " _NET_WM_STATE _NET_WM_DESKTOP";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  char buffer[4096];
  std::string text;
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  ::pclose(pipe);
  return text;
}

class WindowFocusGuiTest : public testing::AppGuiTest {
 protected:
  unsigned long xid(const std::string& window_label) {
    unsigned long id = 0;
    on_main([&] {
      auto window = std::dynamic_pointer_cast<gtk::GtkShellWindow>(shell_->window(window_label));
      GdkWindow* native = window ? gtk_widget_get_window(GTK_WIDGET(window->native())) : nullptr;
      if (native) id = gdk_x11_window_get_xid(native);
    });
    return id;
  }

  // Whether `upper` is stacked above `lower`.
  static bool above(unsigned long upper, unsigned long lower) {
    auto order = stacking_order();
    auto up = std::find(order.begin(), order.end(), upper);
    auto low = std::find(order.begin(), order.end(), lower);
    return up != order.end() && low != order.end() && up > low;
  }
};

TEST_F(WindowFocusGuiTest, WhatTheUserAsksForComesAboveAndTakesTheKeyboard) {
  testing::LoopbackHttpServer server(
      "<!doctype html><title>Typing</title><script>window.typed = '';"
      "addEventListener('keydown', (event) => { typed += event.key; });</script><p>type here</p>");
  run_app([&] {
    Json created = command("main", "open_browser", {{"url", server.url("/")}});
    ASSERT_TRUE(created.is_object());
    BrowserLabels labels = labels_for(created["browserId"].get<BrowserId>());
    ASSERT_TRUE(wait_until([&] { return settle_in_page(labels.content_label, "Promise.resolve(typeof typed)") ==
                                        "ok:\"string\""; },
                           15s));
    const unsigned long browser = xid(labels.window_label);
    ASSERT_NE(browser, 0u);

    // The floating window sits over the launcher's place; settings, asked for, comes above it.
    EXPECT_EQ(call("main", "show_settings_window"), "ok:null");
    const unsigned long settings = xid("settings");
    EXPECT_TRUE(wait_until([&] { return above(settings, browser); }, 5s)) << "settings under the floating window";

    // The launcher, asked for again, comes above too.
    on_main([&] { (void)shell_->window("main")->set_focus(); });
    EXPECT_TRUE(wait_until([&] { return above(xid("main"), browser); }, 5s)) << "launcher under the floating window";

    // "Focus window" gives the window the keyboard: typing reaches its page.
    EXPECT_EQ(call("main", "focus_browser_window", {{"browserId", labels.id}}), "ok:null");
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(std::system("xdotool type --delay 50 xy"), 0);
    EXPECT_TRUE(wait_until(
        [&] { return settle_in_page(labels.content_label, "Promise.resolve(typed)") == "ok:\"xy\""; }, 5s))
        << settle_in_page(labels.content_label, "Promise.resolve(typed)");
    // The launcher left, it is back at the normal level: under the floating window again.
    EXPECT_TRUE(wait_until([&] { return above(browser, xid("main")); }, 5s));
  });
}

TEST_F(WindowFocusGuiTest, KeepOnTopAndAllWorkspacesAreWhatTheWindowManagerHolds) {
  testing::LoopbackHttpServer server("<!doctype html><title>Pinned</title><p>pinned</p>");
  run_app([&] {
    Json created = command("main", "open_browser", {{"url", server.url("/")}});
    ASSERT_TRUE(created.is_object());
    BrowserLabels labels = labels_for(created["browserId"].get<BrowserId>());
    const unsigned long browser = xid(labels.window_label);
    ASSERT_NE(browser, 0u);
    auto holds = [&](const std::string& word) { return window_manager_state(browser).find(word) != std::string::npos; };
    // Above the others, and on every workspace (sticky, or on all desktops).
    EXPECT_TRUE(wait_until([&] { return holds("_NET_WM_STATE_ABOVE"); }, 5s)) << window_manager_state(browser);
    EXPECT_TRUE(holds("_NET_WM_STATE_STICKY") || holds("_NET_WM_DESKTOP(CARDINAL) = 4294967295"))
        << window_manager_state(browser);

    EXPECT_EQ(call(labels.toolbar_label, "set_browser_always_on_top", {{"alwaysOnTop", false}}), "ok:false");
    EXPECT_TRUE(wait_until([&] { return !holds("_NET_WM_STATE_ABOVE"); }, 5s)) << window_manager_state(browser);
    EXPECT_EQ(call(labels.toolbar_label, "set_browser_always_on_top", {{"alwaysOnTop", true}}), "ok:true");
    EXPECT_TRUE(wait_until([&] { return holds("_NET_WM_STATE_ABOVE"); }, 5s)) << window_manager_state(browser);
  });
}

}  // namespace
}  // namespace nimbra
