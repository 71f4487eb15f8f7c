// Browser-window latencies on the real GTK + WebKitGTK shell, run by
// bench/run-window-bench.sh under Xvfb. Nimbra runs in this process (as in the GUI tests)
// and is driven through the launcher page's bridge; every figure is printed, nothing is
// asserted on time. Pages come from a loopback HTTP server. Idle CPU, memory and start
// beside other browsers: bench/compare.sh.
//
//   open       open_browser from the launcher page -> the content page's load event
//   hide       pointer leaves -> window unmapped, 20 trials
//   bridge     get_app_settings from the launcher page and back, 1,000 calls one after
//              another, timed in the page (postMessage -> promise settled)
#include <algorithm>
#include <cstdio>

#include "app_gui_harness.h"
#include "window/labels.h"
#include "loopback_http_server.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSmallPage =
    "<!doctype html><html><head><meta charset=utf-8><title>Small page</title></head>"
    "<body><h1>Small page</h1><p>A short paragraph of text on a small local page.</p></body></html>";

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

class WindowBench : public testing::AppGuiTest {
 protected:
  // Opens `url` from the launcher page and answers the browser and the milliseconds from
  // the page's call to the content page's load event.
  std::pair<BrowserLabels, double> open_and_time(const std::string& url) {
    std::string answer = settle_in_page(
        "main", "(() => { const start = performance.timeOrigin + performance.now(); "
                "return window.webkit.messageHandlers.nimbra.postMessage({command: 'open_browser', "
                "args: {url: " + Json(url).dump() + "}}).then(r => ({start, replied: performance.timeOrigin + performance.now(), id: r.browserId})); })()");
    if (answer.rfind("ok:", 0) != 0) {
      ADD_FAILURE() << answer;
      return {};
    }
    Json opened = Json::parse(answer.substr(3));
    BrowserLabels labels = labels_for(opened["id"].get<BrowserId>());
    EXPECT_TRUE(wait_until([&] { return shell_->web_view(labels.content_label) != nullptr; }, 10s));
    double loaded = 0;
    wait_until(
        [&] {
          std::string end = settle_in_page(
              labels.content_label,
              "Promise.resolve(performance.timing.loadEventEnd ? performance.timeOrigin + "
              "performance.getEntriesByType('navigation')[0].loadEventStart : 0)");
          if (end.rfind("ok:", 0) == 0) loaded = std::stod(end.substr(3));
          return loaded > 0;
        },
        20s);
    last_reply_ms_ = opened["replied"].get<double>() - opened["start"].get<double>();
    return {labels, loaded - opened["start"].get<double>()};
  }

  double last_reply_ms_ = 0;

};

TEST_F(WindowBench, OpenBrowserToFinishedLoad) {
  testing::LoopbackHttpServer server(kSmallPage);
  run_app([&] {
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
      auto [labels, elapsed] = open_and_time(server.url("/open" + std::to_string(i)));
      times.push_back(elapsed);
      std::printf("  open %d: %.0f ms (answer after %.0f ms)\n", i + 1, elapsed, last_reply_ms_);
    }
    std::vector<double> extra(times.begin() + 1, times.end());
    std::printf("\nopen_browser -> load event: first %.0f ms; windows 2-5 median %.0f ms, max %.0f ms\n",
                times[0], percentile(extra, 0.5), percentile(extra, 1.0));
  });
}

TEST_F(WindowBench, HideLatency) {
  testing::LoopbackHttpServer server(kSmallPage);
  run_app([&] {
    auto [labels, elapsed] = open_and_time(server.url("/"));
    (void)elapsed;
    EXPECT_EQ(command(labels.toolbar_label, "set_browser_hide_mode", {{"hideMode", "leave"}}), "leave");
    auto window = shell_->window(labels.window_label);
    ASSERT_TRUE(window);
    Rect frame = window->frame().value_or(Rect{});
    std::vector<double> latencies;
    for (int trial = 0; trial < 20; ++trial) {
      ASSERT_TRUE(wait_until([&] { return visible(labels.window_label); }, 5s));
      move_pointer(frame.x + frame.width / 2, frame.y + frame.height / 2);
      std::this_thread::sleep_for(300ms);
      const auto left = std::chrono::steady_clock::now();
      move_pointer(frame.x + frame.width + 300, frame.y + frame.height + 100);
      while (visible(labels.window_label) && std::chrono::steady_clock::now() - left < 3s) {
        std::this_thread::sleep_for(2ms);
      }
      latencies.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - left).count());
      EXPECT_EQ(command("main", "show_browser_window", {{"browserId", labels.id}}), nullptr);
    }
    std::printf("\nhide latency over %zu trials: median %.0f ms, p95 %.0f ms, max %.0f ms\n",
                latencies.size(), percentile(latencies, 0.5), percentile(latencies, 0.95),
                percentile(latencies, 1.0));
  });
}

TEST_F(WindowBench, BridgeRoundTrip) {
  run_app([&] {
    // Timed in the launcher page itself: the script handler, the dispatcher, the reply
    // and the promise's settling, as every page call pays them.
    std::string answer = settle_in_page(
        "main",
        "(async () => { const times = []; "
        "for (let i = 0; i < 1100; ++i) { const start = performance.now(); "
        "await window.webkit.messageHandlers.nimbra.postMessage({command: 'get_app_settings', args: {}}); "
        "if (i >= 100) times.push(performance.now() - start); } "
        "return times; })()");
    ASSERT_EQ(answer.rfind("ok:", 0), 0u) << answer;
    std::vector<double> times = Json::parse(answer.substr(3)).get<std::vector<double>>();
    // The page's clock ticks in whole milliseconds: the count of slow calls says more than
    // a percentile below one tick.
    const auto slow = std::count_if(times.begin(), times.end(), [](double t) { return t >= 2.0; });
    std::printf("\nget_app_settings page -> native -> page over %zu calls (after 100 warm-up): "
                "p50 %.3f ms, p99 %.3f ms, max %.3f ms, %td calls of 2 ms or more\n",
                times.size(), percentile(times, 0.5), percentile(times, 0.99), percentile(times, 1.0), slow);
  });
}

}  // namespace
}  // namespace nimbra
