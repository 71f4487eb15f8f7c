// The windows not reopened at start-up are named once in the launcher; their entries stay
// in the window state until the launcher's page has been told, and go then.
#include "visibility/restore_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_shell.h"
#include "manual_clock.h"
#include "temp_dir.h"
#include "visibility_harness.h"
#include "window/state_store.h"

namespace nimbra {
namespace {

using testing::FakeShell;

// Compared as a whole string, so the order 6 then 9, the limit and the spacing all count. The page
// gets the same detail twice: the dataset value stays readable for a script that starts too late
// to hear the event.
constexpr const char* kTold =
    R"((() => {const detail={"urls":["https://w6.example/","https://w9.example/"],"limit":5};)"
    R"(document.body.dataset.windowsNotReopened=JSON.stringify(detail);)"
    R"(window.dispatchEvent(new CustomEvent('nimbra:windows-not-reopened',{detail}));})())";

class RestoreNoticeTest : public ::testing::Test {
 protected:
  // Entry 1 stands for a window that did reopen. It is never passed to hold(), so it must still be
  // in the file after 6 and 9 have gone.
  RestoreNoticeTest() {
    WindowOptions window;
    window.label = "main";
    shell.add_window(window);
    WebViewOptions view;
    view.label = "main";
    launcher = shell.add_web_view("main", view);
    for (BrowserId id : {1, 6, 9}) {
      EXPECT_TRUE(store->upsert_and_save(
          new_window_state_entry(id, "https://w" + std::to_string(id) + ".example/", 0, 0, 920, 620)));
    }
  }

  // value() throws on a missing entry, so call this only while 6 and 9 are in the store.
  std::vector<WindowStateEntry> left_closed() { return {store->get(6).value(), store->get(9).value()}; }

  // Loads a second store from the same directory, so the ids come from what was saved to disk and
  // not from the memory of the store under test.
  std::vector<BrowserId> ids_in_file() {
    testing::ManualClock other_clock;
    std::vector<BrowserId> ids;
    const auto entries = WindowStateStore::load(dir.path(), other_clock)->entries();
    for (const WindowStateEntry& entry : *entries) ids.push_back(entry.id);
    return ids;
  }

  testing::DiagnosticLines diagnostics;
  FakeShell shell;
  testing::ManualClock clock;
  testing::TempDir dir;
  // Members are initialised in declaration order: dir and clock must stay above the store, and
  // shell above the notice.
  std::shared_ptr<WindowStateStore> store = WindowStateStore::load(dir.path(), clock);
  std::shared_ptr<testing::FakeWebView> launcher;
  RestoreNotice notice{shell, "main"};
};

TEST_F(RestoreNoticeTest, TellsTheLoadedLauncherOnceAndThenDropsTheEntries) {
  // The list may come before or after the page has loaded.
  for (bool page_first : {false, true}) {
    SCOPED_TRACE(page_first ? "page loaded first" : "list first");
    // Each order needs a fresh notice, since one that has spoken stays silent. The launcher is
    // shared by both rounds, so its scripts are counted from before.
    RestoreNotice once{shell, "main"};
    const size_t before = launcher->scripts().size();
    if (page_first) {
      once.page_loaded();
      EXPECT_EQ(launcher->scripts().size(), before) << "nothing to tell yet";
      once.hold(left_closed(), store);
    } else {
      once.hold(left_closed(), store);
      EXPECT_EQ(launcher->scripts().size(), before) << "no page to tell yet";
      EXPECT_EQ(ids_in_file(), (std::vector<BrowserId>{1, 6, 9})) << "kept until told";
      once.page_loaded();
    }
    ASSERT_EQ(launcher->scripts().size(), before + 1);
    EXPECT_EQ(launcher->scripts().back(), kTold);
    EXPECT_EQ(ids_in_file(), (std::vector<BrowserId>{1}));
    EXPECT_EQ(store->entries()->size(), 1u);

    once.page_loaded();  // the launcher's page loaded again
    EXPECT_EQ(launcher->scripts().size(), before + 1) << "said once";
    // Back for the other order.
    for (BrowserId id : {6, 9}) {
      // The first round removed both entries, and left_closed() needs them again in the second.
      ASSERT_TRUE(store->upsert_and_save(
          new_window_state_entry(id, "https://w" + std::to_string(id) + ".example/", 0, 0, 920, 620)));
    }
  }
  EXPECT_TRUE(diagnostics.lines().empty());
}

TEST_F(RestoreNoticeTest, ALauncherThatCannotBeToldKeepsTheEntriesForItsNextLoad) {
  // The failure is set before the page loads, so the first attempt to tell runs into it.
  launcher->fail_operation("evaluate_script", "网页未就绪");
  notice.hold(left_closed(), store);
  notice.page_loaded();
  EXPECT_TRUE(launcher->scripts().empty());
  EXPECT_EQ(ids_in_file(), (std::vector<BrowserId>{1, 6, 9})) << "nothing lost";

  launcher->clear_failure("evaluate_script");
  // No second hold() here: the notice must have kept its list through the failed attempt, and the
  // next page load alone sets off the retry.
  notice.page_loaded();
  ASSERT_EQ(launcher->scripts().size(), 1u);
  EXPECT_EQ(launcher->scripts()[0], kTold);
  EXPECT_EQ(ids_in_file(), (std::vector<BrowserId>{1}));
}

TEST_F(RestoreNoticeTest, NothingLeftClosedTellsNothing) {
  // An empty list must neither run a script nor remove stored entries.
  notice.hold({}, store);
  notice.page_loaded();
  EXPECT_TRUE(launcher->scripts().empty());
  EXPECT_EQ(ids_in_file(), (std::vector<BrowserId>{1, 6, 9}));
}

}  // namespace
}  // namespace nimbra
