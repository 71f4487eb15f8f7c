// The overlay options of a browser window on the in-memory shell: click-through applied,
// stored, listed and given back; translucency that follows the window's pointer
// crossings; video fill run in the page's shell world; and the options going with the
// window when it closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "browser/auto_refresh.h"
#include "browser/option_commands.h"
#include "browser/overlay_commands.h"
#include "browser/user_agents.h"
#include "browser/video_fill.h"
#include "browser/window_commands.h"
#include "browser_window_fixture.h"
#include "window/overlay_store.h"

namespace nimbra {
namespace {

using testing::read_file;

// Opens one real browser window over the fake shell, so each test drives the commands through
// `services` and then reads the effect back from the fake window, the page's web view, the store
// and its file. The window's base opacity of 0.4 is kept in `window_state`, apart from the overlay
// store. A window can therefore be translucent while the overlay file lists nothing for it.
class OverlayCommandsTest : public testing::BrowserWindowTest {
 protected:
  // The store must be in `services` before the window is opened, so that the window has it from
  // its first load on. The member initialisers have already run by the time this body starts, so
  // `overlay` is loaded here.
  OverlayCommandsTest() {
    services.overlay = overlay.get();
    shell.set_monitors({testing::FakeShell::monitor("screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true)});
    labels = open("https://start.test/");
    window = window_of(labels);
    content = content_of(labels);
    EXPECT_TRUE(window_state->update_options(labels.id, WindowOptionsChange{0.4, std::nullopt, std::nullopt}));
  }

  std::string overlay_file() { return read_file(dir.path() / "overlay-options.json"); }
  // A directory that takes the name of the temporary file makes the store's write fail, while the
  // file already written stays readable. Removing the directory lets writes through again.
  void make_overlay_writes_fail() { std::filesystem::create_directories(dir.path() / "overlay-options.json.tmp"); }
  void let_overlay_writes_succeed() { std::filesystem::remove_all(dir.path() / "overlay-options.json.tmp"); }

  // The pointer over the window, or well away from it.
  void pointer_over_window() {
    Rect frame = window->current_frame();
    shell.set_pointer({frame.x + 10, frame.y + 10});
  }
  // The point (5, 5) lies in the top left corner of the monitor, so it counts as away only while
  // the window's frame does not reach that corner.
  void pointer_away() { shell.set_pointer({5, 5}); }

  // Looks through all scripts the toolbar has been given since it was opened, in no order and
  // without counting. It shows that something was said at some time, not that it was said last.
  bool toolbar_heard(const std::string& part) {
    auto scripts = toolbar_of(labels)->scripts();
    return std::any_of(scripts.begin(), scripts.end(),
                       [&](const std::string& script) { return script.find(part) != std::string::npos; });
  }

  // Plays a whole navigation in the order a web view reports it. The address changes between the
  // two events, so a handler of the finished event already sees the new page's address.
  void finish_load(const std::string& url) {
    content->fire_load(LoadEventKind::started, url);
    content->set_current_url(url);
    content->fire_load(LoadEventKind::finished, url);
  }

  std::unique_ptr<OverlayOptionsStore> overlay = OverlayOptionsStore::load(dir.path(), {});
  BrowserLabels labels;
  // Shared ownership keeps the fakes readable for a test even after the browser has let go of its
  // own references.
  std::shared_ptr<testing::FakeWindow> window;
  std::shared_ptr<testing::FakeWebView> content;
};

TEST_F(OverlayCommandsTest, ClickThroughIsAppliedStoredListedAndShownOnTheToolbar) {
  // The answer to the toolbar has more fields than the file: `muted` is listed here but is no part
  // of the stored entry checked below.
  EXPECT_EQ(get_browser_overlay_options(services, labels)->dump(),
            R"({"clickThrough":false,"translucency":"always","videoFill":false,"muted":false,"mobileMode":false,"autoRefresh":0})");
  EXPECT_EQ(*set_browser_click_through(services, labels, true), Json(true));
  EXPECT_TRUE(window->click_through());
  EXPECT_TRUE(visibility.click_through(labels.id));
  // The text is compared whole, so the order of keys counts too. Mobile mode and auto refresh are
  // off and are left out of the entry, while the other three options are written even at their
  // defaults.
  EXPECT_EQ(overlay_file(),
            R"({"version":1,"windows":[{"id":1,"clickThrough":true,"translucency":"always","videoFill":false}]})");
  EXPECT_EQ((*list_browser_windows(services))[0]["clickThrough"], true);
  EXPECT_TRUE(toolbar_heard(R"("clickThrough":true)"));
  EXPECT_TRUE(toolbar_heard("nimbra:overlay-options"));
}

// Two failures are taken one at a time: first the file refuses, then the window does. Either way
// the caller gets the error, and window and store must agree afterwards that click-through is off.
TEST_F(OverlayCommandsTest, ClickThroughThatCannotBeStoredIsNotApplied) {
  make_overlay_writes_fail();
  auto refused = set_browser_click_through(services, labels, true);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("overlay-options.json"), std::string::npos) << refused.error();
  EXPECT_FALSE(window->click_through());
  EXPECT_FALSE(visibility.click_through(labels.id));

  // With writes working again, the second refusal can come only from the window, and its text has
  // to reach the caller unchanged.
  window->fail_operation("set_click_through", "窗口不接受输入形状");
  let_overlay_writes_succeed();
  EXPECT_EQ(set_browser_click_through(services, labels, true).error(), "窗口不接受输入形状");
  EXPECT_FALSE(overlay->get(labels.id)->click_through) << "nothing stored for what was not applied";
}

// Release turns the rule for switching on around. A user who cannot click the window must get it
// back whatever the disk does, so a failed write is only noted in the diagnostics and the call
// still succeeds.
TEST_F(OverlayCommandsTest, GivingThePointerBackComesFirstEvenWhenItCannotBeStored) {
  ASSERT_TRUE(set_browser_click_through(services, labels, true));
  make_overlay_writes_fail();
  EXPECT_TRUE(release_click_through(services, labels.id));
  EXPECT_FALSE(window->click_through());
  EXPECT_FALSE(visibility.click_through(labels.id));
  ASSERT_EQ(diagnostics.lines().size(), 1u);
  // `rfind` with position 0 asks whether the line starts with this text. What follows is the
  // system's own error message, which is not fixed here.
  EXPECT_EQ(diagnostics.lines()[0].rfind("OVERLAY_OPTIONS_WRITE_ERROR id=1 error=", 0), 0u) << diagnostics.lines()[0];

  let_overlay_writes_succeed();
  ASSERT_TRUE(set_browser_click_through(services, labels, true));
  EXPECT_EQ(*stop_browser_click_through(services, labels.id), Json(false));
  EXPECT_FALSE(window->click_through());
  EXPECT_FALSE(overlay->get(labels.id)->click_through);
  EXPECT_TRUE(toolbar_heard(R"("clickThrough":false)"));
  // No window has the identifier 42, so this command answers with an error instead of quietly
  // doing nothing.
  EXPECT_EQ(stop_browser_click_through(services, 42).error(), "浏览窗口已关闭或未注册");
}

TEST_F(OverlayCommandsTest, TranslucencyFollowsThePointerOnlyWhenAskedTo) {
  struct Case {
    const char* mode;
    double inside;   // shown while the pointer is in the window
    double outside;  // and while it is out
  };
  // The mode names the side on which the window is translucent. With a stored opacity of 0.4,
  // "outside" gives 1.0 while the pointer is in the window and 0.4 once it leaves; "inside" gives
  // the reverse.
  const Case cases[] = {{"outside", 1.0, 0.4}, {"inside", 0.4, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Puts the pointer back over the window before each switch. No crossing is reported at that
    // moment, so the command has to ask the shell for the position to show the right opacity
    // straight away.
    pointer_over_window();
    EXPECT_EQ(*set_browser_translucency(services, labels, c.mode), Json(c.mode));
    EXPECT_TRUE(window->watching_crossings());
    EXPECT_EQ(content->current_alpha(), c.inside) << "where the pointer is at the switch";
    // Only the event is sent; the shell's pointer stays where it was. The opacity that follows
    // therefore comes from the crossing itself.
    window->fire_pointer_crossed(false);
    EXPECT_EQ(content->current_alpha(), c.outside);
    window->fire_pointer_crossed(true);
    EXPECT_EQ(content->current_alpha(), c.inside);
  }
  EXPECT_EQ(*set_browser_translucency(services, labels, "always"), Json("always"));
  EXPECT_FALSE(window->watching_crossings()) << "nothing is watched in mode always";
  EXPECT_EQ(content->current_alpha(), 0.4);
  // "always" is the default, and an entry with nothing but defaults is dropped from the file. The
  // 0.4 is not lost, as it is kept with the window's state.
  EXPECT_EQ(overlay_file(), R"({"version":1,"windows":[]})");
}

// While click-through is on, the pointer counts as outside even if it is over the frame and a
// crossing says it entered. In mode "outside" that means 0.4 throughout, and release looks up the
// real position again, which brings back 1.0.
TEST_F(OverlayCommandsTest, AClickThroughWindowNeverHasThePointerInIt) {
  pointer_over_window();
  ASSERT_TRUE(set_browser_translucency(services, labels, "outside"));
  EXPECT_EQ(content->current_alpha(), 1.0);
  ASSERT_TRUE(set_browser_click_through(services, labels, true));
  EXPECT_EQ(content->current_alpha(), 0.4);
  window->fire_pointer_crossed(true);
  EXPECT_EQ(content->current_alpha(), 0.4);
  ASSERT_TRUE(release_click_through(services, labels.id));
  EXPECT_EQ(content->current_alpha(), 1.0) << "the pointer is over it again";
}

TEST_F(OverlayCommandsTest, APageLoadKeepsTheOpacityForWhereThePointerIs) {
  pointer_away();
  ASSERT_TRUE(set_browser_translucency(services, labels, "inside"));
  EXPECT_EQ(content->current_alpha(), 1.0);
  finish_load("https://start.test/next");
  EXPECT_EQ(content->current_alpha(), 1.0) << "not the stored 0.4: the pointer is outside";
  // The pointer moves without a crossing being fired, so the 0.4 after the next load shows that a
  // load looks up the position itself and does not reuse the last one known.
  pointer_over_window();
  finish_load("https://start.test/again");
  EXPECT_EQ(content->current_alpha(), 0.4);
}

// The slider moved with the pointer in a window whose opacity applies only outside: the
// new opacity is kept and answered, and the page stays opaque until the pointer leaves.
TEST_F(OverlayCommandsTest, ANewOpacityIsShownAsTheTranslucencyModeHasIt) {
  pointer_over_window();
  ASSERT_TRUE(set_browser_translucency(services, labels, "outside"));
  // The answer and the stored value are both 0.6 while the page still shows 1.0. The next crossing
  // outwards takes the stored value, not the 0.4 from the fixture.
  EXPECT_EQ(*set_browser_opacity(services, labels, 0.6), Json(0.6));
  EXPECT_EQ(content->current_alpha(), 1.0);
  EXPECT_EQ(window_state->get(labels.id)->opacity, 0.6);
  window->fire_pointer_crossed(false);
  EXPECT_EQ(content->current_alpha(), 0.6);
}

TEST_F(OverlayCommandsTest, VideoFillRunsInTheShellWorldAndSaysWhenThePageHasNoVideo) {
  std::string answer = R"("none")";
  // The lambda holds `answer` by reference, so assigning to it later changes what the following
  // scripts return. The value is JSON text, which is why the quotes are part of it.
  content->answer_isolated_scripts([&](const std::string&) -> Result<std::string> { return answer; });
  EXPECT_EQ(*set_browser_video_fill(services, labels, true), Json(true));
  ASSERT_EQ(content->isolated_async_scripts().size(), 1u);
  EXPECT_NE(content->isolated_async_scripts()[0].find("return fill.on();"), std::string::npos);
  EXPECT_TRUE(content->scripts().empty()) << "nothing runs in the page's own world";
  EXPECT_TRUE(toolbar_heard(kNoVideoText));
  EXPECT_TRUE(overlay->get(labels.id)->video_fill) << "kept on: the next video to play fills the view";

  // Every new page of the window fills its video again, quietly.
  answer = R"("filled")";
  finish_load("https://start.test/video");
  ASSERT_EQ(content->isolated_async_scripts().size(), 2u);
  EXPECT_NE(content->isolated_async_scripts()[1].find("return fill.on();"), std::string::npos);

  answer = R"("off")";
  EXPECT_EQ(*set_browser_video_fill(services, labels, false), Json(false));
  // The running count tells the steps apart: one script for switching on, a second for the page
  // load, a third for switching off, and no fourth for the load after that.
  ASSERT_EQ(content->isolated_async_scripts().size(), 3u);
  EXPECT_NE(content->isolated_async_scripts()[2].find("return fill.off();"), std::string::npos);
  finish_load("https://start.test/plain");
  EXPECT_EQ(content->isolated_async_scripts().size(), 3u) << "off: pages are left alone";
}

// The option is stored before any script is run, so a refused write leaves the page untouched.
TEST_F(OverlayCommandsTest, VideoFillThatCannotBeStoredIsNotApplied) {
  make_overlay_writes_fail();
  EXPECT_FALSE(set_browser_video_fill(services, labels, true));
  EXPECT_TRUE(content->isolated_async_scripts().empty());
}

TEST_F(OverlayCommandsTest, AWindowClosedWithOptionsOnTakesThemAlongUnlessTheApplicationQuits) {
  ASSERT_TRUE(set_browser_click_through(services, labels, true));
  ASSERT_TRUE(set_browser_video_fill(services, labels, true));
  BrowserLabels second = open("https://second.test/");
  ASSERT_TRUE(set_browser_translucency(services, second, "inside"));

  ASSERT_TRUE(close_browser_window(services, labels.id));
  EXPECT_EQ(overlay_file(),
            R"({"version":1,"windows":[{"id":2,"clickThrough":false,"translucency":"inside","videoFill":false}]})");
  EXPECT_FALSE(visibility.click_through(labels.id));

  // Closing normally erases the window's entry. Once the state is marked as exiting, the same
  // close keeps it, so that the window can come back with its options.
  window_state->mark_exiting();
  ASSERT_TRUE(close_browser_window(services, second.id));
  EXPECT_EQ(overlay->get(second.id)->translucency, TranslucencyMode::pointer_inside) << "reopened next time";
}

TEST_F(OverlayCommandsTest, MobileModeChangesTheUserAgentReloadsAndIsKept) {
  EXPECT_EQ(content->user_agent(), kContentUserAgent);
  EXPECT_EQ(*set_browser_mobile_mode(services, labels, true), Json(true));
  EXPECT_EQ(content->user_agent(), kMobileUserAgent);
  EXPECT_EQ(content->reload_calls(), 1) << "the site sees it only when asked for the page again";
  EXPECT_EQ(overlay_file(),
            R"({"version":1,"windows":[{"id":1,"clickThrough":false,"translucency":"always","videoFill":false,"mobileMode":true}]})");
  EXPECT_TRUE(toolbar_heard(R"("mobileMode":true)"));

  // Asking for the mode already in force succeeds without a reload, which would cost the user
  // whatever the page holds. The count goes 1, 1 and then 2 on switching back.
  EXPECT_EQ(*set_browser_mobile_mode(services, labels, true), Json(true));
  EXPECT_EQ(content->reload_calls(), 1) << "no change, no reload";

  // Per window: one opened now starts as a desktop.
  BrowserLabels second = open("https://second.test/");
  EXPECT_EQ(content_of(second)->user_agent(), kContentUserAgent);

  EXPECT_EQ(*set_browser_mobile_mode(services, labels, false), Json(false));
  EXPECT_EQ(content->user_agent(), kContentUserAgent);
  EXPECT_EQ(content->reload_calls(), 2);
  EXPECT_EQ(overlay_file(), R"({"version":1,"windows":[]})");
}

// A failed write leaves the user agent, the reload count and the stored option all as they were,
// so the page never runs in a mode that the store does not know of.
TEST_F(OverlayCommandsTest, MobileModeThatCannotBeStoredIsNotApplied) {
  make_overlay_writes_fail();
  EXPECT_FALSE(set_browser_mobile_mode(services, labels, true));
  EXPECT_EQ(content->user_agent(), kContentUserAgent);
  EXPECT_EQ(content->reload_calls(), 0);
  EXPECT_FALSE(overlay->get(labels.id)->mobile_mode);
}

TEST_F(OverlayCommandsTest, AutoRefreshIsStoredAndCountsFromThePagesLastLoadStart) {
  auto timer = AutoRefresh::create(shell, clock);
  // Until a timer is placed in `services`, the command refuses even a valid period.
  EXPECT_EQ(set_browser_auto_refresh(services, labels, 60).error(), kAutoRefreshUnavailableMessage);
  services.auto_refresh = timer.get();
  // Periods are taken from a fixed choice, not a range: 45 is refused although 30 and 60 are
  // accepted further down. A refusal leaves the options at their defaults.
  for (uint32_t refused : {1u, 45u, 120u, 3600u}) {
    EXPECT_EQ(set_browser_auto_refresh(services, labels, refused).error(), kAutoRefreshPeriodInvalidMessage) << refused;
  }
  EXPECT_TRUE(overlay->get(labels.id)->is_default());

  EXPECT_EQ(*set_browser_auto_refresh(services, labels, 60), Json(60));
  EXPECT_EQ(overlay->get(labels.id)->auto_refresh, std::chrono::minutes(1));
  EXPECT_TRUE(toolbar_heard(R"("autoRefresh":60)"));
  const int before = content->reload_calls();
  // The user follows a link 40 s on: the minute counts from there.
  clock.advance(std::chrono::seconds(40));
  content->fire_load(LoadEventKind::started, "https://start.test/next");
  clock.advance(std::chrono::seconds(59));
  EXPECT_EQ(content->reload_calls(), before);
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(content->reload_calls(), before + 1);

  // Zero means off: it removes the running period as well as the stored one.
  EXPECT_EQ(*set_browser_auto_refresh(services, labels, 0), Json(0));
  EXPECT_FALSE(timer->has_period(labels.id));
  EXPECT_TRUE(overlay->get(labels.id)->is_default());

  // Closing the window ends its timer.
  ASSERT_TRUE(set_browser_auto_refresh(services, labels, 30));
  ASSERT_TRUE(close_browser_window(services, labels.id));
  EXPECT_FALSE(timer->has_period(labels.id));
}

TEST(VideoFillOutcome, ReadsTheScriptsAnswer) {
  EXPECT_EQ(video_fill_outcome(std::string(R"("filled")")), VideoFillOutcome::filled);
  EXPECT_EQ(video_fill_outcome(std::string(R"("none")")), VideoFillOutcome::no_video);
  EXPECT_EQ(video_fill_outcome(std::string(R"("off")")), VideoFillOutcome::off);
  // Valid JSON that is not a known word, text that is not JSON at all and a failed script all end
  // as `unknown`, which is kept apart from `no_video`.
  for (const char* other : {"null", R"("")", "1", "{"}) {
    EXPECT_EQ(video_fill_outcome(std::string(other)), VideoFillOutcome::unknown) << other;
  }
  EXPECT_EQ(video_fill_outcome(fail("脚本执行失败")), VideoFillOutcome::unknown);
}

}  // namespace
}  // namespace nimbra
