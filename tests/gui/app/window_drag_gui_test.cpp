// Moving a floating window by its toolbar and resizing it from an edge with the real
// pointer (xdotool), many times in a row: every drag must take. A window dropped near an
// edge of the screen or another window snaps against it, unless Shift is held.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "app_gui_harness.h"
#include "geometry_printing.h"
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

  // Presses at (x, y), moves by (dx, dy) in small steps as a hand does, and releases,
  // with Shift held down for the release when asked.
  static void drag(double x, double y, int dx, int dy, bool shift_at_release = false) {
    move_pointer(x, y);
    std::this_thread::sleep_for(150ms);
    xdotool("mousedown 1");
    std::this_thread::sleep_for(150ms);
    for (int step = 1; step <= 5; ++step) {
      move_pointer(x + dx * step / 5.0, y + dy * step / 5.0);
      std::this_thread::sleep_for(40ms);
    }
    std::this_thread::sleep_for(100ms);
    if (shift_at_release) xdotool("keydown shift");
    xdotool("mouseup 1");
    std::this_thread::sleep_for(300ms);
    if (shift_at_release) xdotool("keyup shift");
  }

  // Drags the window by its toolbar's handle until its frame's top-left corner is at `to`.
  void drag_window_to(const BrowserLabels& labels, Point to, bool shift_at_release = false) {
    const Rect from = shell_->window(labels.window_label)->frame().value_or(Rect{});
    const Point handle = toolbar_point(labels, "#window-drag-handle");
    drag(handle.x, handle.y, static_cast<int>(to.x - from.x), static_cast<int>(to.y - from.y), shift_at_release);
  }

  // The window's frame once it has stood still for a second (the snap comes after the
  // drop), or what it is after 5 seconds.
  Rect frame_at_rest(const BrowserLabels& labels) {
    auto window = shell_->window(labels.window_label);
    Rect last = window->frame().value_or(Rect{});
    auto still_since = std::chrono::steady_clock::now();
    wait_until(
        [&] {
          const Rect now = window->frame().value_or(Rect{});
          if (now != last) {
            last = now;
            still_since = std::chrono::steady_clock::now();
          }
          return std::chrono::steady_clock::now() - still_since >= 1s;
        },
        5s);
    return last;
  }

  // The saved place of browser `id` in window-state.json, once it is `expected`.
  bool saved_at(BrowserId id, Point expected) {
    return wait_until(
        [&] {
          std::ifstream in(data_directory() / "window-state.json");
          auto document = parse_json_strict(std::string(std::istreambuf_iterator<char>(in), {}));
          if (!document || !(*document)["windows"].is_array()) return false;
          for (const Json& entry : (*document)["windows"]) {
            if (entry["id"] == id) return entry["x"] == expected.x && entry["y"] == expected.y;
          }
          return false;
        },
        3s);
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
    // Well clear of the screen's edges, so no drop lands near enough to snap.
    on_main([&] {
      Rect frame = window->frame().value_or(Rect{});
      frame.x = 600;
      frame.y = 300;
      (void)window->set_frame(frame);
    });
    ASSERT_TRUE(wait_until([&] { return window->frame().value_or(Rect{}).x == 600; }, 2s));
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

TEST_F(WindowDragGuiTest, ADroppedWindowSnapsToTheScreenEdgeAndBesideAnotherUnlessShiftIsHeld) {
  testing::LoopbackHttpServer server("<!doctype html><title>Snap me</title><p>page</p>");
  run_app([&] {
    auto open_one = [&]() -> BrowserLabels {
      Json created = command("main", "open_browser", {{"url", server.url("/")}});
      EXPECT_TRUE(created.is_object());
      BrowserLabels labels = labels_for(created.is_object() ? created["browserId"].get<BrowserId>() : 0);
      EXPECT_TRUE(wait_until([&] { return settle_in_page(labels.toolbar_label, "Promise.resolve(1)") == "ok:1"; }, 15s));
      return labels;
    };
    const BrowserLabels first = open_one();
    const BrowserLabels second = open_one();
    on_main([&] { (void)shell_->window("main")->hide(); });
    ASSERT_FALSE(shell_->monitors().empty());
    const Rect area = shell_->monitors().front().work_area;
    // Two windows that fit side by side, well clear of the edges and of each other.
    on_main([&] {
      (void)shell_->window(first.window_label)->set_frame({area.x + 300, area.y + 200, 600, 400});
      (void)shell_->window(second.window_label)->set_frame({area.x + 1000, area.y + 500, 600, 400});
    });
    const Rect first_frame = frame_at_rest(first);
    ASSERT_EQ(first_frame, (Rect{area.x + 300, area.y + 200, 600, 400}));
    ASSERT_EQ(frame_at_rest(second), (Rect{area.x + 1000, area.y + 500, 600, 400}));
    std::this_thread::sleep_for(500ms);

    // 8 from the work area's left edge: flush against it.
    drag_window_to(first, {area.x + 8, area.y + 150});
    EXPECT_EQ(frame_at_rest(first), (Rect{area.x, area.y + 150, 600, 400}));
    EXPECT_TRUE(saved_at(first.id, {area.x, area.y + 150})) << "the snapped place is kept";

    // 8 beside the first window, tops 5 apart: flush beside it, tops in line.
    drag_window_to(second, {area.x + 600 + 8, area.y + 155});
    EXPECT_EQ(frame_at_rest(second), (Rect{area.x + 600, area.y + 150, 600, 400}));
    EXPECT_TRUE(saved_at(second.id, {area.x + 600, area.y + 150}));

    // With Shift held as the button goes up, it stays where it was dropped.
    const Point dropped{area.x + area.width - 600 - 8, area.y + 500};
    drag_window_to(second, dropped, true);
    EXPECT_EQ(frame_at_rest(second), (Rect{dropped.x, dropped.y, 600, 400}));
    EXPECT_TRUE(saved_at(second.id, dropped));
  });
}

}  // namespace
}  // namespace nimbra
