// The web process of the application's own views is killed: the launcher, the settings
// and every window's toolbar come back working, and the page keeps its window.
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "app_gui_harness.h"
#include "window/labels.h"
#include "loopback_http_server.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

// This process's WebKit web processes, by pid.
std::set<pid_t> web_processes() {
  std::set<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string comm = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid() && comm.rfind("WebKitWebProces", 0) == 0) found.insert(std::stoi(name));
  }
  return found;
}

class WebProcessCrashGuiTest : public testing::AppGuiTest {
 protected:
  std::string toolbar_text(const BrowserLabels& labels, const std::string& selector) {
    std::string answer = settle_in_page(labels.toolbar_label,
                                        "Promise.resolve(document.querySelector('" + selector + "').textContent)");
    if (answer.rfind("ok:", 0) != 0) return answer;
    return Json::parse(answer.substr(3)).get<std::string>();
  }
};

TEST_F(WebProcessCrashGuiTest, TheApplicationsViewsComeBackWorkingAfterTheirProcessIsKilled) {
  testing::LoopbackHttpServer server("<!doctype html><title>Harbour log</title><p>log");
  run_app([&] {
    // The launcher's process is the only one before any page from the web is open.
    ASSERT_TRUE(wait_until([&] { return !web_processes().empty(); }, 10s));
    const std::set<pid_t> application = web_processes();
    ASSERT_EQ(application.size(), 1u);

    Json created = command("main", "open_browser", {{"url", server.url("/")}});
    ASSERT_TRUE(created.is_object());
    BrowserLabels labels = labels_for(created["browserId"].get<BrowserId>());
    ASSERT_TRUE(wait_until([&] { return toolbar_text(labels, "#toolbar-title") == "Harbour log"; }, 15s));
    std::set<pid_t> content = web_processes();
    for (pid_t pid : application) content.erase(pid);
    ASSERT_FALSE(content.empty()) << "the page has no process of its own";

    // A mark in the toolbar's page tells a reloaded page from the one before.
    ASSERT_EQ(settle_in_page(labels.toolbar_label, "Promise.resolve((window.beforeKill = true))"), "ok:true");
    ASSERT_EQ(::kill(*application.begin(), SIGKILL), 0);
    EXPECT_TRUE(wait_until([&] {
      return settle_in_page(labels.toolbar_label, "Promise.resolve(window.beforeKill === undefined)") == "ok:true";
    }, 20s)) << "the toolbar's page was not loaded again";
    // Commands answer again from every application view, and the toolbar shows the page.
    EXPECT_TRUE(wait_until([&] { return call("main", "list_browser_windows").rfind("ok:", 0) == 0; }, 20s));
    Json windows = command("main", "list_browser_windows");
    ASSERT_TRUE(windows.is_array());
    EXPECT_EQ(windows.size(), 1u);
    EXPECT_EQ(call("settings", "get_app_settings").rfind("ok:", 0), 0u);
    EXPECT_TRUE(wait_until([&] { return toolbar_text(labels, "#toolbar-title") == "Harbour log"; }, 15s))
        << toolbar_text(labels, "#toolbar-title");
    EXPECT_TRUE(wait_until([&] { return toolbar_text(labels, "#toolbar-host") == "127.0.0.1"; }, 5s))
        << toolbar_text(labels, "#toolbar-host");
    // The page itself never went away.
    for (pid_t pid : content) EXPECT_EQ(::kill(pid, 0), 0) << "the page's process " << pid << " is gone";
    EXPECT_EQ(settle_in_page(labels.content_label, "Promise.resolve(document.title)"), "ok:\"Harbour log\"");
  });
}

}  // namespace
}  // namespace nimbra
