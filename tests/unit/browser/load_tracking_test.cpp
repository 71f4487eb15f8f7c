/*
 * Follows page loads from start to finish, failure or time-out, first on a bare record and then
 * through the event handlers of a real window over the fake shell. A start gives the load a
 * generation and queues its address; later events count only if they belong to the load still
 * pending, which keeps an abandoned page from ending a newer one. Accepted changes go on to the
 * toolbar as scripts, and to the saved state, window title and history where they apply. Time is a
 * manual clock, so the 25-second watchdog fires when a test advances it.
 */
#include "browser/load_tracking.h"

#include <gtest/gtest.h>

#include "browser_window_fixture.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;
using testing::BrowserWindowTest;

// ----- The record rules alone --------------------------------------------------------

TEST(LoadRecordRules, StartQueuesAGenerationAndSaturatesAtTheTop) {
  // A start raises the generation, marks it pending and replaces the address. It also clears the
  // title, since the old one belongs to the page being left.
  BrowserRecord record;
  record.title = "old";
  EXPECT_EQ(record_load_start(record, "https://a.test/"), 1u);
  EXPECT_EQ(record.pending_load, 1u);
  EXPECT_TRUE(record.loading);
  EXPECT_EQ(record.url, "https://a.test/");
  EXPECT_EQ(record.title, "");

  // At the top the counter stays where it is; wrapping to 0 would give a later load a smaller
  // generation than an earlier one.
  record.load_generation = UINT64_MAX;
  EXPECT_EQ(record_load_start(record, "https://b.test/"), UINT64_MAX);
  EXPECT_EQ(record.load_generation, UINT64_MAX);
}

// A finish must pass two tests: it belongs to the newest start, and the view really shows the
// finished address. An address that matches no queued start is taken for a redirect, but only when
// no older start is waiting, because otherwise it could belong to either load.
TEST(LoadRecordRules, FinishesAreMatchedToTheirStarts) {
  struct Case {
    const char* name;
    std::vector<std::string> starts;  // generations 1, 2, ...
    std::string finished;
    std::string current;
    bool accepted;
    // Starts still queued afterwards: a match removes its own entry and any older ones, while no
    // match among several leaves the queue alone.
    size_t queue_after;
  };
  // With A and B queued, A's finish removes A, leaves B and is refused, since B is pending. B's
  // finish removes both and is accepted. C matches neither, so both stay. In the last row the
  // match is removed although the finish is refused, because the view shows another page.
  const Case cases[] = {
      {"the finish of the only start", {"https://a.test/"}, "https://a.test/", "https://a.test/", true, 0},
      {"a redirect with nothing older waiting", {"https://a.test/"}, "https://b.test/", "https://b.test/", true, 0},
      {"A's late finish after B started", {"https://a.test/", "https://b.test/"}, "https://a.test/",
       "https://a.test/", false, 1},
      {"B's finish after B started", {"https://a.test/", "https://b.test/"}, "https://b.test/",
       "https://b.test/", true, 0},
      {"a redirect while an older start waits", {"https://a.test/", "https://b.test/"}, "https://c.test/",
       "https://c.test/", false, 2},
      {"the view shows another address", {"https://a.test/"}, "https://a.test/", "https://z.test/", false, 0},
  };
  for (const Case& c : cases) {
    BrowserRecord record;
    for (const auto& url : c.starts) record_load_start(record, url);
    EXPECT_EQ(record_load_finish(record, c.finished, c.current), c.accepted) << c.name;
    EXPECT_EQ(record.recent_starts.size(), c.queue_after) << c.name;
    // A refused finish must leave the load running, so the flag is the exact opposite of
    // acceptance.
    EXPECT_EQ(record.loading, !c.accepted) << c.name;
    if (c.accepted) {
      EXPECT_EQ(record.url, c.finished) << c.name;
    }
  }

  BrowserRecord idle;
  EXPECT_FALSE(record_load_finish(idle, "https://a.test/", "https://a.test/")) << "nothing pending";
}

TEST(LoadRecordRules, TheThirtyThirdStartDropsTheOldest) {
  BrowserRecord record;
  // The queue holds 32 starts. The 33rd pushes out p1, leaving p2 to p33 with p33 pending.
  for (int i = 1; i <= 33; ++i) record_load_start(record, "https://p" + std::to_string(i) + ".test/");
  ASSERT_EQ(record.recent_starts.size(), 32u);
  EXPECT_EQ(record.recent_starts.begin()->url, "https://p2.test/");
  // The first page's finish now matches nothing, and older starts are waiting: stale.
  EXPECT_FALSE(record_load_finish(record, "https://p1.test/", "https://p1.test/"));
  // Refusing p1 left the pending load untouched, so the newest page can still finish.
  EXPECT_TRUE(record_load_finish(record, "https://p33.test/", "https://p33.test/"));
}

TEST(LoadRecordRules, TimeoutOnlyForThePendingGeneration) {
  BrowserRecord record;
  record_load_start(record, "https://a.test/");
  record_load_start(record, "https://b.test/");
  // Generation 1 was replaced by the second start, so its time-out changes nothing; generation 2
  // is the one pending. A time-out that counts clears the queue as well, and a repeat then finds
  // nothing to end.
  EXPECT_FALSE(record_load_timeout(record, 1));
  EXPECT_TRUE(record.loading);
  EXPECT_TRUE(record_load_timeout(record, 2));
  EXPECT_FALSE(record.loading);
  EXPECT_FALSE(record.pending_load);
  EXPECT_TRUE(record.recent_starts.empty());
  EXPECT_FALSE(record_load_timeout(record, 2)) << "once";
}

// ----- The handlers on a real window -------------------------------------------------

struct LoadTrackingTest : BrowserWindowTest {
  // Opened first, because the two view members below are looked up by its labels. Opening alone
  // fires no load event, so the toolbar scripts and the history start out empty.
  BrowserLabels labels = open("https://start.test/");
  std::shared_ptr<testing::FakeWebView> content = content_of(labels);
  std::shared_ptr<testing::FakeWebView> toolbar = toolbar_of(labels);

  void start(const std::string& url) { content->fire_load(LoadEventKind::started, url); }
  // The shown address is set before the event, since the handler compares the two when the finish
  // arrives.
  void finish(const std::string& url, const std::string& shown) {
    content->set_current_url(shown);
    content->fire_load(LoadEventKind::finished, url);
  }
  BrowserRecord record() {
    // The record is copied inside the callback, so the tests hold a snapshot and must call this
    // again after each event.
    return *browsers.with_record(labels.id, [](BrowserRecord* r) { return *r; });
  }
  // The states delivered to the toolbar, in order.
  std::vector<std::string> states() {
    std::vector<std::string> out;
    for (const auto& script : toolbar->scripts()) {
      // The marker "state":" is 9 characters long, so adding 9 lands on the first letter of the
      // state; the next quotation mark ends it.
      auto from = script.find("\"state\":\"") + 9;
      out.push_back(script.substr(from, script.find('"', from) - from));
    }
    return out;
  }
  std::vector<HistoryEntry> history() { return *app_data->history(); }
};

TEST_F(LoadTrackingTest, TheMessageAndItsScriptAreExact) {
  start("https://a.test/");
  ASSERT_EQ(toolbar->scripts().size(), 1u);
  const std::string id = std::to_string(labels.id);
  // The whole script is compared because the toolbar page depends on it in two ways: the body's
  // data attributes keep the latest state for code that looks later, and the event tells code that
  // is already listening.
  EXPECT_EQ(toolbar->scripts()[0],
            "(() => {const detail={\"browserId\":" + id +
                ",\"state\":\"started\",\"url\":\"https://a.test/\",\"title\":\"\",\"bestEffort\":false};"
                "document.body.dataset.browserLoadState=detail.state;document.body.dataset.browserUrl="
                "detail.url;document.body.dataset.browserTitle=detail.title;window.dispatchEvent(new "
                "CustomEvent('nimbra:navigation-state',{detail}));})()");
  // A title comes from the web page, so its quotation marks have to be escaped to keep the message
  // valid, while non-ASCII text passes through as it is.
  auto quoted = navigation_state_message(7, NavigationState::title, "https://q.test/", "a \"quoted\" 标题",
                                         false);
  EXPECT_EQ(*quoted,
            R"({"browserId":7,"state":"title","url":"https://q.test/","title":"a \"quoted\" 标题","bestEffort":false})");
  // A failure also says why, by the names the toolbar page gives words to.
  const std::pair<LoadFailureCause, std::string> causes[] = {
      {LoadFailureCause::tls, "tls"},
      {LoadFailureCause::connection_refused, "connection-refused"},
      {LoadFailureCause::host_not_found, "host-not-found"},
      {LoadFailureCause::timed_out, "timed-out"},
      {LoadFailureCause::restricted, "restricted"},
      {LoadFailureCause::other, "other"},
  };
  // The cause is appended as the last field. The title message above was given none and has no
  // such field at all.
  for (const auto& [cause, name] : causes) {
    EXPECT_EQ(*navigation_state_message(7, NavigationState::failed, "https://q.test/", "", false, cause),
              R"({"browserId":7,"state":"failed","url":"https://q.test/","title":"","bestEffort":false,"cause":")" +
                  name + "\"}");
  }
}

TEST_F(LoadTrackingTest, ARedirectedLoadFinishesAtItsFinalAddress) {
  start("https://a.test/");
  // The redirect itself sends nothing to the toolbar. The finish differs from the started address
  // but is accepted because no older start waits, and the final address is what reaches the
  // record, saved state and history.
  content->fire_load(LoadEventKind::redirected, "https://a.test/home");
  content->fire_load(LoadEventKind::finished, "https://a.test/home");
  EXPECT_EQ(states(), (std::vector<std::string>{"started", "finished"}));
  EXPECT_FALSE(record().loading);
  EXPECT_EQ(record().url, "https://a.test/home");
  EXPECT_EQ(window_state->get(labels.id)->url, "https://a.test/home");
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].url, "https://a.test/home");
  EXPECT_EQ(history()[0].title, "https://a.test/home") << "no title yet: the address stands in";
}

TEST_F(LoadTrackingTest, AToolbarPageThatLoadsLateIsToldWhereThePageStands) {
  start("https://a.test/");
  // The toolbar is a page too and may load after the first messages were sent. Its own finish
  // therefore sends the current state again, which is why "started" and later "finished" appear
  // twice.
  toolbar->fire_load(LoadEventKind::finished, "nimbra://localhost/index.html?view=browser");
  finish("https://a.test/", "https://a.test/");
  toolbar->fire_load(LoadEventKind::finished, "nimbra://localhost/index.html?view=browser");
  EXPECT_EQ(states(), (std::vector<std::string>{"started", "started", "finished", "finished"}));
  EXPECT_NE(toolbar->scripts()[3].find("\"url\":\"https://a.test/\""), std::string::npos);
  // The repeated "finished" is marked as best effort.
  EXPECT_NE(toolbar->scripts()[3].find("\"bestEffort\":true"), std::string::npos);
}

TEST_F(LoadTrackingTest, ALateFinishOfAnAbandonedPageIsIgnored) {
  start("https://a.test/");
  start("https://b.test/");
  // A's finish leaves no trace: no state for the toolbar and no visit, so the history ends up with
  // B alone.
  finish("https://a.test/", "https://a.test/");
  EXPECT_TRUE(record().loading);
  EXPECT_EQ(states(), (std::vector<std::string>{"started", "started"}));
  finish("https://b.test/", "https://b.test/");
  EXPECT_FALSE(record().loading);
  EXPECT_EQ(states(), (std::vector<std::string>{"started", "started", "finished"}));
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].url, "https://b.test/");
}

TEST_F(LoadTrackingTest, AFinishForAnotherAddressThanShownWaitsForTheRightOne) {
  start("https://a.test/");
  // The view shows another page, so the load stays pending. The matching queue entry is used up
  // here, yet the last finish in this test still succeeds, because with nothing older waiting the
  // shown address decides.
  finish("https://a.test/", "https://elsewhere.test/");
  EXPECT_TRUE(record().loading);
  content->fail_operation("url", "读不到");
  content->fire_load(LoadEventKind::finished, "https://a.test/");
  EXPECT_TRUE(record().loading) << "an unreadable address ignores the finish";
  content->clear_failure("url");
  finish("https://a.test/", "https://a.test/");
  EXPECT_FALSE(record().loading);
}

// The watchdogs are due at 25 s and, for the second start made at 24 s, at 49 s. At 26 s the first
// has woken with generation 1 while 2 is pending, so it does nothing; 23 s later, at 49 s, the
// second ends the load.
TEST_F(LoadTrackingTest, TheWatchdogGivesUpOnceAfter25SecondsAndNotAfterANewerStart) {
  start("https://slow.test/");
  clock.advance(24s);
  start("https://slower.test/");
  clock.advance(2s);  // the first watchdog has woken: a newer start owns the load
  EXPECT_TRUE(record().loading);
  EXPECT_EQ(states(), (std::vector<std::string>{"started", "started"}));

  clock.advance(23s);  // 25 s after the second start
  EXPECT_FALSE(record().loading);
  EXPECT_FALSE(record().pending_load);
  EXPECT_TRUE(record().recent_starts.empty());
  EXPECT_EQ(states(), (std::vector<std::string>{"started", "started", "timeout"}));
  EXPECT_NE(toolbar->scripts().back().find("\"bestEffort\":true"), std::string::npos);

  clock.advance(60s);
  EXPECT_EQ(states().size(), 3u) << "fires once";
  // The time-out cleared the pending load, so even the right address can no longer turn the
  // reported time-out into a finish.
  finish("https://slower.test/", "https://slower.test/");
  EXPECT_EQ(states().size(), 3u) << "a finish after the time-out finds nothing pending";
}

TEST_F(LoadTrackingTest, AToolbarPageThatLoadsAfterAFailureOrATimeOutIsToldSo) {
  // Plays a toolbar page that finishes loading and returns the script it is sent in reply, which
  // is the last one recorded.
  const auto toolbar_loads = [&] {
    toolbar->fire_load(LoadEventKind::finished, "nimbra://localhost/index.html?view=browser");
    return toolbar->scripts().back();
  };
  start("https://gone.test/");
  content->fire_load_failed("https://gone.test/", LoadFailure::failed, LoadFailureCause::tls);
  std::string told = toolbar_loads();
  EXPECT_NE(told.find(R"("state":"failed","url":"https://gone.test/")"), std::string::npos) << told;
  EXPECT_NE(told.find(R"("bestEffort":false,"cause":"tls"})"), std::string::npos) << "and why: " << told;

  // The TLS failure above must not leak into this load: the repeated time-out message has no cause
  // field.
  start("https://slow.test/");
  clock.advance(25s);
  told = toolbar_loads();
  EXPECT_NE(told.find(R"("state":"timeout")"), std::string::npos) << told;
  EXPECT_NE(told.find(R"("bestEffort":true})"), std::string::npos) << "no cause but for a failure: " << told;

  start("https://a.test/");
  finish("https://a.test/", "https://a.test/");
  told = toolbar_loads();
  EXPECT_NE(told.find(R"("state":"finished")"), std::string::npos) << "a later success clears it: " << told;
}

// The failure alone decides how the load ends, and the finish fired after it must not undo that.
// Failures of an older load change nothing, since a newer one is pending. An interrupted load
// leaves the old page in view, so the toolbar gets a "title" message instead of "failed". A
// cancellation with nothing newer ends nothing by itself, and the finish then counts as usual,
// with one visit.
TEST_F(LoadTrackingTest, AFailedLoadEndsAsFailedAndItsFinishIsIgnored) {
  struct Case {
    const char* name;
    std::vector<std::string> starts;
    std::string failing;
    std::string shown;  // what the view shows when the finish comes
    LoadFailure failure;
    // Includes the "started" messages, one for every entry in starts.
    std::vector<std::string> states_after;  // after the failure and the finish that follows it
    bool loading_after;
    size_t visits;
  };
  const Case cases[] = {
      {"an unreachable page", {"https://gone.test/"}, "https://gone.test/", "https://gone.test/", LoadFailure::failed,
       {"started", "failed"}, false, 0},
      {"a redirect that fails", {"https://a.test/"}, "https://b.test/", "https://b.test/", LoadFailure::failed,
       {"started", "failed"}, false, 0},
      {"A failing after B started", {"https://a.test/", "https://b.test/"}, "https://a.test/", "https://b.test/",
       LoadFailure::failed,
       {"started", "started"}, true, 0},
      {"A cancelled by B", {"https://a.test/", "https://b.test/"}, "https://a.test/", "https://b.test/",
       LoadFailure::cancelled,
       {"started", "started"}, true, 0},
      {"a click that became a download", {"https://start.test/file.pdf"}, "https://start.test/file.pdf",
       "https://start.test/", LoadFailure::interrupted, {"started", "title"}, false, 0},
      {"a cancelled load with nothing newer", {"https://a.test/"}, "https://a.test/", "https://a.test/",
       LoadFailure::cancelled,
       {"started", "finished"}, false, 1},
  };
  for (const Case& c : cases) {
    BrowserLabels other = open("https://start.test/");
    auto view = content_of(other);
    auto bar = toolbar_of(other);
    // Counting from here keeps earlier messages out of the comparison; the visit count needs the
    // same because the cases share one history.
    const size_t scripts_before = bar->scripts().size();
    const size_t visits_before = history().size();
    for (const auto& url : c.starts) view->fire_load(LoadEventKind::started, url);
    view->fire_load_failed(c.failing, c.failure);
    view->set_current_url(c.shown);
    view->fire_load(LoadEventKind::finished, c.failing);
    std::vector<std::string> seen;
    const std::vector<std::string> scripts = bar->scripts();
    for (size_t i = scripts_before; i < scripts.size(); ++i) {
      const std::string& script = scripts[i];
      auto from = script.find("\"state\":\"") + 9;
      seen.push_back(script.substr(from, script.find('"', from) - from));
    }
    EXPECT_EQ(seen, c.states_after) << c.name;
    EXPECT_EQ(*browsers.with_record(other.id, [](BrowserRecord* r) { return r->loading; }), c.loading_after)
        << c.name;
    EXPECT_EQ(history().size() - visits_before, c.visits) << c.name;
    // At most five windows may be open, and the fixture's own plus six cases would make seven.
    ASSERT_TRUE(window_of(other)->destroy());  // room for the next case's window
  }
  // The watchdog of a failed load stays quiet.
  start("https://gone.test/");
  content->fire_load_failed("https://gone.test/", LoadFailure::failed);
  // Longer than the 25-second watchdog, which must find nothing pending after the failure.
  clock.advance(30s);
  EXPECT_EQ(states(), (std::vector<std::string>{"started", "failed"}));
}

TEST_F(LoadTrackingTest, AClickThatBecomesADownloadKeepsThePagesTitle) {
  start("https://a.test/");
  finish("https://a.test/", "https://a.test/");
  content->fire_title_changed("Downloads");
  // A start clears the title, so an interrupted load has to put back the one of the page still
  // shown. With two starts in a row, remembering just the title before the latest start would
  // bring back an empty one.
  for (const std::vector<std::string>& starts :
       {std::vector<std::string>{"https://a.test/report.pdf"},
        std::vector<std::string>{"https://a.test/get", "https://a.test/report.pdf"}}) {
    for (const auto& url : starts) start(url);
    // A download does not replace the page, so the view again reports the page's address when the
    // failure arrives.
    content->set_current_url("https://a.test/");
    content->fire_load_failed(starts.back(), LoadFailure::interrupted);
    EXPECT_EQ(record().title, "Downloads") << starts.size();
    EXPECT_NE(toolbar->scripts().back().find(R"("url":"https://a.test/","title":"Downloads")"), std::string::npos)
        << toolbar->scripts().back();
  }
}

TEST_F(LoadTrackingTest, AFinishedLoadBringsBackTheStoredZoomAndOpacity) {
  // The stored options are the reference: they hold 0.6 and 1.5 throughout, while the view's own
  // values are reset below.
  ASSERT_TRUE(window_state->update_options(labels.id, WindowOptionsChange{0.6, 1.5, std::nullopt}));
  start("https://a.test/");
  ASSERT_TRUE(content->set_zoom(1.0));  // the engine reset them while navigating
  ASSERT_TRUE(content->set_alpha(1.0));
  finish("https://a.test/", "https://a.test/");
  EXPECT_EQ(content->current_zoom(), 1.5);
  EXPECT_EQ(content->current_alpha(), 0.6);

  start("https://b.test/");
  // Both operations fail to show that they are independent: a failed zoom does not keep the
  // opacity from being tried, and neither stops the load from finishing.
  content->fail_operation("set_zoom", "缩放失败");
  content->fail_operation("set_alpha", "透明失败");
  finish("https://b.test/", "https://b.test/");
  EXPECT_FALSE(record().loading) << "the load still counts as finished";
  const std::string id = std::to_string(labels.id);
  // The zoom line carries the shell's own message; the opacity line has a fixed text in place of
  // the one injected above.
  EXPECT_EQ(diagnostics.lines(),
            (std::vector<std::string>{"WINDOW_ZOOM_RESTORE_ERROR id=" + id + " error=缩放失败",
                                      "WINDOW_OPACITY_RESTORE_ERROR id=" + id +
                                          " error=WKWebView 未返回透明度结果"}));
}

TEST_F(LoadTrackingTest, TitlesReachTheRecordTheToolbarTheWindowAndTheHistory) {
  start("https://a.test/");
  finish("https://a.test/", "https://a.test/");
  content->fire_title_changed("Example page");
  EXPECT_EQ(record().title, "Example page");
  EXPECT_EQ(states().back(), "title");
  EXPECT_EQ(window_of(labels)->title(), "Example page");
  // Until now the visit had its address as title; the real title replaces it in the existing
  // entry.
  EXPECT_EQ(history()[0].title, "Example page");

  // Spaces are kept for the record and the window, but would make a useless history entry, so the
  // earlier title stays there.
  content->fire_title_changed("   ");
  EXPECT_EQ(record().title, "   ");
  EXPECT_EQ(window_of(labels)->title(), "   ");
  EXPECT_EQ(history()[0].title, "Example page") << "a blank title leaves the history alone";

  // An empty title is different from a blank one: the window falls back to the application's name.
  content->fire_title_changed("");
  EXPECT_EQ(window_of(labels)->title(), "Nimbra");
}

TEST_F(LoadTrackingTest, EventsOfAWindowNoLongerRegisteredDoNothing) {
  // Only the registry entry goes; the native window and its views still exist and keep firing
  // events, which the handlers must drop after finding no record.
  browsers.unregister(labels.id);
  const size_t scripts = toolbar->scripts().size();
  // Scripts and timers are counted beforehand, so the comparisons below show that these events
  // added none.
  const size_t timers = clock.pending();
  start("https://a.test/");
  EXPECT_EQ(clock.pending(), timers) << "no watchdog for a window that is gone";
  finish("https://a.test/", "https://a.test/");
  content->fire_title_changed("Gone");
  EXPECT_EQ(toolbar->scripts().size(), scripts);
  EXPECT_EQ(window_of(labels)->title(), "Nimbra");
  EXPECT_TRUE(history().empty());
}

}  // namespace
}  // namespace nimbra
