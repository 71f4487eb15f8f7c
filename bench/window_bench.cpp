// Browser-window benchmarks on the real GTK + WebKitGTK shell, run by
// bench/run-window-bench.sh under Xvfb. Nimbra runs in this process (as in the GUI tests)
// and is driven through the launcher page's bridge; every figure is printed, nothing is
// asserted on time. Pages come from a loopback HTTP server.
//
//   memory     PSS of this process and all its WebKit children with 5 windows open
//   open       open_browser from the launcher page -> the content page's load event
//   idle_cpu   CPU of the process tree over 30 s, 5 windows hiding on leave
//   hide       pointer leaves -> window unmapped, 20 trials
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "app_gui_harness.h"
#include "window/labels.h"
#include "loopback_http_server.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSmallPage =
    "<!doctype html><html><head><meta charset=utf-8><title>Small page</title></head>"
    "<body><h1>Small page</h1><p>A short paragraph of text on a small local page.</p></body></html>";

struct ProcessInfo {
  int pid = 0;
  int parent = 0;
  std::string name;
  double cpu_seconds = 0;
};

std::optional<ProcessInfo> read_process(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // pid (comm) state ppid ... utime(14) stime(15)
  size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  ProcessInfo info;
  info.pid = pid;
  info.name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  std::vector<std::string> fields;
  while (rest >> field) fields.push_back(field);
  if (fields.size() < 13) return std::nullopt;
  info.parent = std::stoi(fields[1]);
  info.cpu_seconds = (std::stod(fields[11]) + std::stod(fields[12])) /
                     static_cast<double>(::sysconf(_SC_CLK_TCK));
  return info;
}

// This process and every descendant.
std::vector<ProcessInfo> process_tree() {
  std::map<int, ProcessInfo> all;
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(proc)) {
      int pid = std::atoi(entry->d_name);
      if (pid <= 0) continue;
      if (auto info = read_process(pid)) all[pid] = *info;
    }
    ::closedir(proc);
  }
  std::vector<ProcessInfo> tree;
  std::vector<int> frontier{::getpid()};
  while (!frontier.empty()) {
    int pid = frontier.back();
    frontier.pop_back();
    if (auto found = all.find(pid); found != all.end()) tree.push_back(found->second);
    for (const auto& [child, info] : all) {
      if (info.parent == pid) frontier.push_back(child);
    }
  }
  return tree;
}

double pss_megabytes(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  double kilobytes = 0;
  while (in >> key) {
    if (key == "Pss:") {
      in >> kilobytes;
      break;
    }
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return kilobytes / 1024.0;
}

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

  std::vector<BrowserLabels> open_five(const testing::LoopbackHttpServer& server) {
    std::vector<BrowserLabels> opened;
    for (int i = 0; i < 5; ++i) opened.push_back(open_and_time(server.url("/page" + std::to_string(i))).first);
    return opened;
  }

  double last_reply_ms_ = 0;

  // Prints the CPU time the process tree used over 30 s, by process.
  static void measure_idle_cpu(const char* scenario) {
    std::map<int, ProcessInfo> before;
    for (const ProcessInfo& process : process_tree()) before[process.pid] = process;
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(30s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double used = 0;
    std::printf("\nidle CPU, 5 windows hiding on leave, %s, %.0f s (%% of one core)\n", scenario, seconds);
    for (const ProcessInfo& process : process_tree()) {
      auto earlier = before.find(process.pid);
      double delta = process.cpu_seconds - (earlier == before.end() ? 0 : earlier->second.cpu_seconds);
      used += delta;
      std::printf("  pid %-7d %-28s %6.2f\n", process.pid, process.name.c_str(), 100.0 * delta / seconds);
    }
    std::printf("  total                                %6.2f\n", 100.0 * used / seconds);
  }
};

TEST_F(WindowBench, MemoryWithFiveWindows) {
  testing::LoopbackHttpServer server(kSmallPage);
  run_app([&] {
    open_five(server);
    std::this_thread::sleep_for(5s);  // let the pages and the engine settle
    double total = 0;
    std::map<std::string, std::pair<int, double>> by_kind;
    for (const ProcessInfo& process : process_tree()) {
      double pss = pss_megabytes(process.pid);
      std::printf("  pid %-7d %-28s %8.1f\n", process.pid, process.name.c_str(), pss);
      std::string kind = process.pid == ::getpid() ? "nimbra (UI process)" : process.name;
      by_kind[kind].first += 1;
      by_kind[kind].second += pss;
      total += pss;
    }
    std::printf("\nmemory, 5 windows on a small local page (PSS, MB)\n");
    for (const auto& [kind, figures] : by_kind) {
      std::printf("  %-28s %2d process(es) %8.1f\n", kind.c_str(), figures.first, figures.second);
    }
    std::printf("  %-28s               %8.1f\n", "total", total);
  });
}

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

TEST_F(WindowBench, IdleCpuWithFiveLeaveWindows) {
  testing::LoopbackHttpServer server(kSmallPage);
  run_app([&] {
    std::vector<BrowserLabels> windows = open_five(server);
    for (const BrowserLabels& labels : windows) {
      EXPECT_EQ(command(labels.toolbar_label, "set_browser_hide_mode", {{"hideMode", "leave"}}), "leave");
    }
    // The user works elsewhere: the launcher is closed and the pointer is away.
    on_main([&] { (void)shell_->window("main")->hide(); });
    move_pointer(5, 1075);
    for (const BrowserLabels& labels : windows) {
      EXPECT_TRUE(wait_until([&] { return !visible(labels.window_label); }, 3s));
    }
    std::this_thread::sleep_for(3s);
    measure_idle_cpu("all 5 hidden");

    // Shown again, none is armed until the pointer comes by: all 5 stay on screen and
    // their watchers read the pointer ten times a second each.
    EXPECT_EQ(command("main", "show_all_browser_windows"), nullptr);
    for (const BrowserLabels& labels : windows) {
      EXPECT_TRUE(wait_until([&] { return visible(labels.window_label); }, 3s));
    }
    std::this_thread::sleep_for(3s);
    measure_idle_cpu("all 5 shown, pointer elsewhere");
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

}  // namespace
}  // namespace nimbra
