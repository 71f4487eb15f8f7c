// A window in hide mode "leave" resized by its east border with the real pointer
// (xdotool, through XTest): the edge stays under the pointer, the pointer left resting on
// it after the release keeps the window shown, and a real move away then hides it.
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app_gui_harness.h"
#include "window/labels.h"
#include "loopback_http_server.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

class ResizeHideGuiTest : public testing::AppGuiTest {
 protected:
  static void xdotool(const std::string& arguments) {
    ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
  }

  static std::string at(double x, double y) {
    return std::to_string(static_cast<int>(std::lround(x))) + " " + std::to_string(static_cast<int>(std::lround(y)));
  }

  std::string describe(const std::shared_ptr<Window>& window) {
    std::ostringstream text;
    const Rect frame = window->frame().value_or(Rect{});
    text << "frame " << frame.x << "," << frame.y << " " << frame.width << "x" << frame.height;
    if (auto pointer = shell_->pointer_position()) text << ", pointer " << pointer->x << "," << pointer->y;
    return text.str();
  }
};

TEST_F(ResizeHideGuiTest, APointerLeftOnTheEdgeAfterAResizeKeepsTheWindowUntilItMovesAway) {
  testing::LoopbackHttpServer server("<!doctype html><title>Resize me</title><p>page</p>");
  run_app([&] {
    Json created = command("main", "open_browser", {{"url", server.url("/")}});
    ASSERT_TRUE(created.is_object());
    BrowserLabels labels = labels_for(created["browserId"].get<BrowserId>());
    on_main([&] { (void)shell_->window("main")->hide(); });
    auto window = shell_->window(labels.window_label);
    auto east = shell_->web_view(labels.east_label);
    ASSERT_TRUE(window && east);
    ASSERT_TRUE(wait_until([&] { return settle_in_page(labels.east_label, "Promise.resolve(1)") == "ok:1"; }, 15s));

    for (const int dw : {90, -60}) {
      SCOPED_TRACE(dw > 0 ? "wider" : "narrower");
      // The pointer rests on the east border while the user picks leave.
      const Rect area = window->content_rect().value_or(Rect{});
      const Rect edge = east->frame().value_or(Rect{});
      const double x = area.x + edge.x + edge.width / 2;
      const double y = area.y + edge.y + edge.height / 2;
      move_pointer(x, y);
      std::this_thread::sleep_for(300ms);
      EXPECT_EQ(command(labels.toolbar_label, "set_browser_hide_mode", {{"hideMode", "leave"}}), "leave");
      std::this_thread::sleep_for(300ms);
      ASSERT_TRUE(visible(labels.window_label)) << describe(window);

      // A quick hand: the pointer is on its way before the page has asked for the
      // resize. Then on in small steps, and the button goes up on the edge.
      const double before = window->frame().value_or(Rect{}).width;
      const double first = x + (dw > 0 ? 20 : -20);
      xdotool("mousedown 1 mousemove " + at(first, y));
      std::this_thread::sleep_for(150ms);
      for (int step = 1; step <= 10; ++step) {
        move_pointer(first + (x + dw - first) * step / 10.0, y);
        std::this_thread::sleep_for(30ms);
      }
      std::this_thread::sleep_for(100ms);
      xdotool("mouseup 1");
      Rect frame;
      EXPECT_TRUE(wait_until(
          [&] {
            frame = window->frame().value_or(Rect{});
            return std::abs(frame.width - before - dw) <= 4;
          },
          2s))
          << "from width " << before << ": " << describe(window);
      // The edge went as far as the pointer: the pointer is still on the border.
      const double right = frame.x + frame.width;
      EXPECT_GT(right, x + dw) << describe(window);
      EXPECT_LE(right, x + dw + edge.width) << describe(window);

      // Left there, well past the grace period and many passes of the watcher.
      std::this_thread::sleep_for(3s);
      EXPECT_TRUE(visible(labels.window_label)) << "hid with " << describe(window);

      // Only a real move off the window hides it.
      move_pointer(right + 150, frame.y + frame.height / 2);
      EXPECT_TRUE(wait_until([&] { return !visible(labels.window_label); }, 2s)) << describe(window);
      EXPECT_EQ(command("main", "show_browser_window", {{"browserId", labels.id}}), nullptr);
      ASSERT_TRUE(wait_until([&] { return visible(labels.window_label); }, 5s));
      std::this_thread::sleep_for(300ms);
    }
  });
}

}  // namespace
}  // namespace nimbra
