// The auto-refresh timer in virtual time on the in-memory shell: a reload once a period
// after the page last started loading, none while the window is hidden (one when it is
// shown again, however long it was away), none while the user types in the page, no
// faster retry after a failure or a page that does not answer, and nothing at all once
// it is off, the window is gone or the application quits.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "browser/auto_refresh.h"
#include "captured_diagnostics.h"
#include "fake_shell.h"
#include "manual_clock.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

class AutoRefreshTest : public ::testing::Test {
 protected:
  static constexpr BrowserId kId = 4;

  AutoRefreshTest() {
    const BrowserLabels labels = labels_for(kId);
    WindowOptions options;
    options.label = labels.window_label;
    window = shell.add_window(std::move(options));
    WebViewOptions content_options;
    content_options.label = labels.content_label;
    content_options.kind = WebViewKind::content;
    content = shell.add_web_view(labels.window_label, std::move(content_options));
    // The page has no field the user typed in, unless a test says so.
    answer_probe("false");
  }

  void answer_probe(std::string json) {
    content->answer_isolated_scripts([json](const std::string&) -> Result<std::string> { return json; });
  }
  int reloads() const { return content->reload_calls(); }
  size_t error_lines() const {
    size_t count = 0;
    for (const std::string& line : diagnostics.lines()) count += line.find(kAutoRefreshErrorTag) != std::string::npos;
    return count;
  }

  testing::FakeShell shell;
  testing::ManualClock clock;
  testing::CapturedDiagnostics diagnostics;
  std::shared_ptr<testing::FakeWindow> window;
  std::shared_ptr<testing::FakeWebView> content;
  std::shared_ptr<AutoRefresh> refresh = AutoRefresh::create(shell, clock);
};

TEST_F(AutoRefreshTest, ReloadsOnceAPeriodCountedFromTheLastLoadStart) {
  refresh->set_period(kId, 60s);
  clock.advance(59s);
  EXPECT_EQ(reloads(), 0);
  clock.advance(1s);
  EXPECT_EQ(reloads(), 1);
  EXPECT_EQ(content->isolated_async_scripts().back(), typing_probe_script()) << "asked the page first";

  // The user opens another page 40 s on: the period counts from there.
  clock.advance(40s);
  refresh->page_started(kId);
  clock.advance(59s);
  EXPECT_EQ(reloads(), 1);
  clock.advance(1s);
  EXPECT_EQ(reloads(), 2);

  // A new period counts from when it was chosen; the old one is gone.
  clock.advance(30s);
  refresh->set_period(kId, 300s);
  clock.advance(299s);
  EXPECT_EQ(reloads(), 2);
  clock.advance(1s);
  EXPECT_EQ(reloads(), 3);
}

TEST_F(AutoRefreshTest, AHiddenOrMinimisedWindowWaitsAndRefreshesOnceWhenShown) {
  struct Case {
    const char* name;
    void (*away)(testing::FakeWindow&);
    void (*back)(testing::FakeWindow&);
  };
  const Case cases[] = {
      {"hidden", [](testing::FakeWindow& w) { ASSERT_TRUE(w.hide()); },
       [](testing::FakeWindow& w) { ASSERT_TRUE(w.show()); }},
      {"minimised", [](testing::FakeWindow& w) { w.set_minimized(true); },
       [](testing::FakeWindow& w) { w.set_minimized(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = reloads();
    refresh->set_period(kId, 30s);
    c.away(*window);
    clock.advance(10min);
    EXPECT_EQ(reloads(), before);
    EXPECT_EQ(clock.pending(), 0u) << "no timer runs for a window nobody sees";

    c.back(*window);
    refresh->window_shown(kId);
    clock.run_due();
    EXPECT_EQ(reloads(), before + 1) << "once, however many periods went by";
    // A show with nothing held back changes nothing; the period counts from that refresh.
    refresh->window_shown(kId);
    clock.advance(29s);
    EXPECT_EQ(reloads(), before + 1);
    clock.advance(1s);
    EXPECT_EQ(reloads(), before + 2);
    refresh->set_period(kId, 0s);
  }
}

TEST_F(AutoRefreshTest, WaitsWhileTheUserTypesInThePage) {
  refresh->set_period(kId, 30s);
  // A key pressed in the page lately.
  content->set_key_pressed_recently(true);
  clock.advance(30s);
  EXPECT_EQ(reloads(), 0);
  clock.advance(kTypingQuietPeriod);
  EXPECT_EQ(reloads(), 0) << "looks again every few seconds";
  // The keys stop, but the focus is in a field holding what the user typed.
  content->set_key_pressed_recently(false);
  answer_probe("true");
  clock.advance(kTypingQuietPeriod * 3);
  EXPECT_EQ(reloads(), 0);
  // The field is left (or the probe cannot run: no typing seen).
  content->answer_isolated_scripts([](const std::string&) -> Result<std::string> { return fail("no page"); });
  clock.advance(kTypingQuietPeriod);
  EXPECT_EQ(reloads(), 1);
  clock.advance(30s);
  EXPECT_EQ(reloads(), 2) << "and the period runs as before";
}

TEST_F(AutoRefreshTest, AFailedReloadWaitsAWholePeriodBeforeTheNextTry) {
  refresh->set_period(kId, 60s);
  content->fail_operation("reload", "网页进程无响应");
  clock.advance(60s);
  EXPECT_EQ(error_lines(), 1u);
  clock.advance(59s);
  EXPECT_EQ(error_lines(), 1u) << "not tried again at once";
  clock.advance(1s);
  EXPECT_EQ(error_lines(), 2u);
  content->clear_failure("reload");
  clock.advance(60s);
  EXPECT_EQ(reloads(), 1);
}

TEST_F(AutoRefreshTest, APageThatNeverAnswersIsAskedAgainAPeriodLater) {
  refresh->set_period(kId, 60s);
  content->leave_isolated_scripts_unanswered(true);
  clock.advance(60s);
  EXPECT_EQ(content->isolated_async_scripts().size(), 1u);
  clock.advance(59s);
  EXPECT_EQ(content->isolated_async_scripts().size(), 1u) << "no asking in a loop";
  content->leave_isolated_scripts_unanswered(false);
  clock.advance(1s);
  EXPECT_EQ(reloads(), 1) << "the timer did not stop with the stuck page";
}

TEST_F(AutoRefreshTest, NothingMoreOnceOffForgottenGoneOrQuitting) {
  enum class End { off, forgotten, quitting, window_gone };
  for (End end : {End::off, End::forgotten, End::quitting, End::window_gone}) {
    SCOPED_TRACE(static_cast<int>(end));
    testing::ManualClock own_clock;
    refresh = AutoRefresh::create(shell, own_clock);
    refresh->set_period(kId, 30s);
    own_clock.advance(20s);
    switch (end) {
      case End::off: refresh->set_period(kId, 0s); break;
      case End::forgotten: refresh->forget(kId); break;
      case End::quitting: refresh->stop(); break;
      case End::window_gone: ASSERT_TRUE(window->destroy()); break;
    }
    own_clock.advance(5min);
    EXPECT_EQ(reloads(), 0);
    EXPECT_FALSE(refresh->has_period(kId));
    refresh->page_started(kId);
    refresh->window_shown(kId);
    EXPECT_EQ(own_clock.pending(), 0u);
  }
}

}  // namespace
}  // namespace nimbra
