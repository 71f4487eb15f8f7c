// Starting with more stored windows than may be open: the real program opens the five
// lowest, its launcher names the others, and the file then keeps only the five.
#include <fstream>
#include <string>

#include "app_gui_harness.h"
#include "loopback_http_server.h"
#include "manual_clock.h"
#include "window/state_store.h"

namespace nimbra::testing {
namespace {

// The seven windows are stored before the program starts, so the launch itself has to choose among
// them.
TEST_F(AppGuiTest, SevenStoredWindowsStartFiveAndTheLauncherNamesTheOtherTwo) {
  LoopbackHttpServer server("<!doctype html><title>Stored</title><p>stored window</p>");
  {
    ManualClock clock;
    auto stored = WindowStateStore::load(data_directory(), clock);
    // Each id gets its own path, /w1 to /w7, so the URLs in the notice tell which windows were
    // left out.
    for (BrowserId id = 1; id <= 7; ++id) {
      ASSERT_TRUE(stored->upsert_and_save(
          new_window_state_entry(id, server.url("/w" + std::to_string(id)), 40, 40, 600, 400)));
    }
  }
  const int code = run_app([&] {
    EXPECT_EQ(command("main", "list_browser_windows").size(), 5u);
    // The script answers at once if the notice already shows, else on its first attribute change
    // or after 10 seconds. A notice that stays hidden thus ends in a failed expectation with its
    // text, not in a hang.
    const std::string shown = settle_in_page(
        "main",
        "new Promise((resolve) => { const box = document.querySelector('#reopen-notice'); "
        "const done = () => resolve({hidden: box.hidden, "
        "text: document.querySelector('#reopen-notice-text').textContent, "
        "urls: [...document.querySelectorAll('.reopen-notice-url')].map((e) => e.textContent)}); "
        "if (!box.hidden) { done(); return; } "
        "new MutationObserver(done).observe(box, {attributes: true}); setTimeout(done, 10000); })");
    // The closing bracket is part of the searched text: a third URL, or /w7 before /w6, would
    // fail.
    const std::string expected_urls =
        "\"urls\":[\"" + server.url("/w6") + "\",\"" + server.url("/w7") + "\"]";
    EXPECT_NE(shown.find("\"hidden\":false"), std::string::npos) << shown;
    EXPECT_NE(shown.find("上次的窗口中有 2 个未重新打开：最多只能同时打开 5 个浏览窗口。"), std::string::npos) << shown;
    EXPECT_NE(shown.find(expected_urls), std::string::npos) << shown;
    command("main", "hide_all_browser_windows");
    look("launcher-reopen-notice");
  });
  EXPECT_EQ(code, 0);
  ManualClock clock;
  // A fresh load after the program has ended reads what was really saved.
  const auto entries = WindowStateStore::load(data_directory(), clock)->entries();
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 5u);
}

}  // namespace
}  // namespace nimbra::testing
