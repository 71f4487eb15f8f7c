// Moving a floating window by its toolbar and resizing it from an edge with the real
// pointer (xdotool), many times in a row: every drag must take.
#include <cstdlib>
#include <string>

#include "app_gui_harness.h"
#include "window/labels.h"
#include "loopback_http_server.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

class WindowDragGuiTest : public testing::AppGuiTest {
 protected:
  static void xdotool(const std::string& arguments) {
    ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
  }

  // Presses at (x, y), moves by (dx, dy) in small steps as a hand does, and releases.
  static void drag(double x, double y, int dx, int dy) {
    move_pointer(x, y);
    std::this_thread::sleep_for(150ms);
    xdotool("mousedown 1");
    std::this_thread::sleep_for(150ms);
    for (int step = 1; step <= 5; ++step) {
      move_pointer(x + dx * step / 5.0, y + dy * step / 5.0);
      std::this_thread::sleep_for(40ms);
    }
    std::this_thread::sleep_for(100ms);
    xdotool("mouseup 1");
    std::this_thread::sleep_for(300ms);
  }

  // The centre of `selector` in the toolbar page, in screen points.
  Point toolbar_point(const BrowserLabels& labels, const std::string& selector) {
    std::string answer = settle_in_page(
        labels.toolbar_label, "Promise.resolve((() => { const r = document.querySelector('" + selector +
                                  "').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })())");
    EXPECT_EQ(answer.rfind("ok:", 0), 0u) << answer;
    Json at = Json::parse(answer.substr(3));
    Rect area = shell_->window(labels.window_label)->content_rect().value_or(Rect{});
    return Point{area.x + at[0].get<double>(), area.y + at[1].get<double>()};
  }
};

TEST_F(WindowDragGuiTest, EveryDragAndEveryEdgeResizeTakes) {
  testing::LoopbackHttpServer server("<!doctype html><title>Drag me</title><p>page</p>");
  run_app([&] {
    Json created = command("main", "open_browser", {{"url", server.url("/")}});
    ASSERT_TRUE(created.is_object());
    BrowserLabels labels = labels_for(created["browserId"].get<BrowserId>());
    on_main([&] { (void)shell_->window("main")->hide(); });
    auto window = shell_->window(labels.window_label);
    ASSERT_TRUE(window);
    ASSERT_TRUE(wait_until([&] { return settle_in_page(labels.toolbar_label, "Promise.resolve(1)") == "ok:1"; }, 15s));
    std::this_thread::sleep_for(500ms);

    for (int round = 0; round < 6; ++round) {
      const Rect before = window->frame().value_or(Rect{});
      const Point handle = toolbar_point(labels, "#window-drag-handle");
      const int dx = round % 2 == 0 ? 60 : -50;
      const int dy = round % 2 == 0 ? 40 : -30;
      drag(handle.x, handle.y, dx, dy);
      Rect after;
      EXPECT_TRUE(wait_until(
          [&] {
            after = window->frame().value_or(Rect{});
            return std::abs(after.x - before.x - dx) <= 4 && std::abs(after.y - before.y - dy) <= 4;
          },
          2s))
          << "drag " << round << " from " << before.x << "," << before.y << " ended at " << after.x << "," << after.y;
    }

    auto east = shell_->web_view(labels.east_label);
    ASSERT_TRUE(east);
    for (int round = 0; round < 4; ++round) {
      const Rect before = window->frame().value_or(Rect{});
      const Rect edge = east->frame().value_or(Rect{});
      const Rect area = window->content_rect().value_or(Rect{});
      const int dw = round % 2 == 0 ? 50 : -40;
      drag(area.x + edge.x + edge.width / 2, area.y + edge.y + edge.height / 2, dw, 0);
      Rect after;
      EXPECT_TRUE(wait_until(
          [&] {
            after = window->frame().value_or(Rect{});
            return std::abs(after.width - before.width - dw) <= 4;
          },
          2s))
          << "resize " << round << " from width " << before.width << " ended at " << after.width;
    }
  });
}

}  // namespace
}  // namespace nimbra
