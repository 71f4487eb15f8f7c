// A window's page may not push the user's history out: reloads take over their entry,
// and loads the page makes on its own add only a few entries between the user's own
// navigations. The user's navigations (toolbar, a click in the page) always add.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "browser/load_tracking.h"
#include "browser/navigation.h"
#include "registry/visit_share.h"
#include "browser_window_fixture.h"
#include "file_replacements.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

// ----- The rules of one window's share

TEST(VisitShareRules, WhichEntryAFinishedLoadTakesOver) {
  struct Load {
    std::string url;
    uint64_t user_action;  // 0: the page's own; else the click that asked (or a toolbar command)
    bool takes_over;       // the visit takes over the window's last entry
  };
  struct Case {
    const char* name;
    std::vector<Load> loads;
  };
  auto page = [](int i) { return "https://p.test/" + std::to_string(i); };
  std::vector<Load> past_share{{page(100), 0, false}};  // the window's first page
  for (uint32_t i = 0; i < kUnpromptedVisitsPerWindow; ++i) past_share.push_back({page(i), 0, false});
  past_share.push_back({page(90), 0, true});
  past_share.push_back({page(91), 0, true});
  past_share.push_back({page(92), 7, false});  // the user clicks: a new entry ...
  past_share.push_back({page(93), 0, false});  // ... and the page's share again
  const Case cases[] = {
      {"the first page is the user's", {{page(0), 0, false}}},
      {"a reload takes over", {{page(0), 0, false}, {page(0), 0, true}, {page(0), 3, true}}},
      {"the page's own loads within its share add", {{page(0), 0, false}, {page(1), 0, false}, {page(2), 0, false}}},
      {"past its share they take over its last entry", past_share},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VisitShare share;
    for (size_t i = 0; i < c.loads.size(); ++i) {
      const Load& load = c.loads[i];
      if (load.user_action != 0) note_user_navigation(share, load.user_action);
      note_load_start(share);
      const std::string last = share.entry_id;
      const std::string taken = entry_to_take_over(share, load.url);
      EXPECT_EQ(!taken.empty(), load.takes_over) << i << " " << load.url;
      if (load.takes_over) {
        EXPECT_EQ(taken, last);
      }
      note_visit_recorded(share, load.url, taken.empty() ? "h-" + std::to_string(i) : taken);
    }
  }
  // A redirect of the clicked load asks with the same action: it does not ask again.
  VisitShare share;
  note_load_start(share);  // the first page
  note_user_navigation(share, 4);
  note_load_start(share);
  EXPECT_TRUE(share.load_by_user);
  note_user_navigation(share, 4);
  note_load_start(share);
  EXPECT_FALSE(share.load_by_user);
}

// ----- A window whose page navigates on its own

struct HistoryShareTest : testing::BrowserWindowTest {
  BrowserLabels labels = open("https://start.test/");
  std::shared_ptr<testing::FakeWebView> content = content_of(labels);

  // A load the page or the user asked for, from its request to its finish.
  void load(const std::string& url, uint64_t user_action = 0) {
    ASSERT_EQ(content->fire_navigation(url, user_action), NavigationDecision::allow);
    content->fire_load(LoadEventKind::started, url);
    content->set_current_url(url);
    content->fire_load(LoadEventKind::finished, url);
  }
  std::vector<HistoryEntry> history() { return *app_data->history(); }
  Json history_in_file() {
    return Json::parse(testing::read_file(dir.path() / "app-data.json"))["history"];
  }
};

TEST_F(HistoryShareTest, APageNavigatingEvery100MsForAMinuteLeavesTheEarlierHistoryAndTheDiskAlone) {
  load("https://start.test/");  // the window's first page
  for (int i = 0; i < 30; ++i) {
    clock.advance(2s);
    load("https://earlier.test/" + std::to_string(i), uint64_t(100 + i));  // the user's own visits
  }
  clock.advance(2s);
  const std::vector<HistoryEntry> before = history();
  ASSERT_EQ(before.size(), 31u);

  testing::FileReplacements replacements(dir.path() / "app-data.json");
  for (int i = 0; i < 600; ++i) {
    // Reloads and new addresses in turn, none asked for by the user.
    load(i % 2 == 0 ? "https://storm.test/" + std::to_string(i) : "https://storm.test/" + std::to_string(i - 1));
    clock.advance(100ms);
  }
  clock.advance(kVisitWriteDelay);

  const std::vector<HistoryEntry> after = history();
  EXPECT_LE(after.size(), before.size() + kUnpromptedVisitsPerWindow);
  EXPECT_EQ(std::vector<HistoryEntry>(after.end() - before.size(), after.end()), before)
      << "every earlier visit is still there, unchanged";
  EXPECT_EQ(after.front().url, "https://storm.test/598") << "the page's last address is in the history";
  EXPECT_LE(replacements.count(), 61) << "about one write a second, not one per load";
  EXPECT_EQ(history_in_file(), to_json(after));
}

TEST_F(HistoryShareTest, TheUsersOwnNavigationsAlwaysAdd) {
  load("https://start.test/");
  for (int i = 0; i < 20; ++i) load("https://clicked.test/" + std::to_string(i), uint64_t(i + 1));
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(navigate_browser(services, labels, "https://typed.test/" + std::to_string(i)));
    load("https://typed.test/" + std::to_string(i));  // the page asks nothing: the toolbar did
  }
  EXPECT_EQ(history().size(), 31u);

  // The toolbar's reload, and a page reloading itself, take over the entry.
  ASSERT_TRUE(reload_browser(services, labels));
  load("https://typed.test/9");
  load("https://typed.test/9");
  EXPECT_EQ(history().size(), 31u);
  EXPECT_EQ(history().front().url, "https://typed.test/9");
}

TEST_F(HistoryShareTest, APopUpTheUserClickedAddsOneThePageOpenedItselfCountsAgainstItsShare) {
  load("https://start.test/");
  for (uint32_t i = 0; i < kUnpromptedVisitsPerWindow; ++i) load("https://own.test/" + std::to_string(i));
  const size_t full = history().size();
  content->fire_new_window("https://popup.test/unasked");
  load("https://popup.test/unasked");
  EXPECT_EQ(history().size(), full) << "past the share";
  content->fire_new_window("https://popup.test/clicked", 42);
  load("https://popup.test/clicked");
  EXPECT_EQ(history().size(), full + 1);
}

}  // namespace
}  // namespace nimbra
