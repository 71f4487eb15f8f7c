// The windows closed in this run and reopening the most recent one on the in-memory
// shell: what comes back (page, place, size, options, overlay options), in which order,
// and what a refusal or a failed build leaves.
#include "browser/closed_windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "browser/auto_refresh.h"
#include "browser/user_agents.h"
#include "browser_window_fixture.h"
#include "window/overlay_store.h"

namespace nimbra {
namespace {

using testing::read_file;

// Every record gets id 1, so these tests tell windows apart by url, and the stack by the serial it
// gives each push.
ClosedWindow closed_at(std::string url) {
  ClosedWindow window;
  window.state = new_window_state_entry(1, std::move(url), 0, 0, 920, 620);
  return window;
}

// Drains the stack as it reads: newest() only looks, so without remove() the loop would see the
// same record for ever.
std::vector<std::string> urls_newest_first(ClosedWindows& closed) {
  std::vector<std::string> urls;
  while (auto newest = closed.newest()) {
    urls.push_back(newest->window.state.url);
    closed.remove(newest->serial);
  }
  return urls;
}

TEST(ClosedWindowsTest, KeepsTheMostRecentTenAndTakesOutTheRecordNamed) {
  ClosedWindows closed;
  // Twelve pushes against a limit of ten push w1 and w2 out, leaving w3 to w12.
  for (int i = 1; i <= 12; ++i) closed.push(closed_at("https://w" + std::to_string(i) + ".test/"));
  EXPECT_EQ(closed.size(), kClosedWindowsKept);
  EXPECT_EQ(closed.newest()->window.state.url, "https://w12.test/");

  // A window closed while the newest was being reopened: the reopened record goes, the
  // one closed meanwhile stays.
  const uint64_t reopening = closed.newest()->serial;
  closed.push(closed_at("https://meanwhile.test/"));
  closed.remove(reopening);
  closed.remove(reopening);  // gone already: nothing more goes
  closed.remove(987654);
  std::vector<std::string> expected = {"https://meanwhile.test/"};
  // The push of meanwhile dropped w3 and the removal took w12, so w11 down to w4 remain below it:
  // nine records in all.
  for (int i = 11; i >= 4; --i) expected.push_back("https://w" + std::to_string(i) + ".test/");
  EXPECT_EQ(urls_newest_first(closed), expected) << "w1 to w3 were the oldest beyond ten";
  EXPECT_TRUE(closed.empty());
}

TEST(ClosedWindowsTest, TheListenerHearsOnlyWhenSomethingToReopenComesOrGoes) {
  // Room for two, so the third push below has to drop one.
  ClosedWindows closed(2);
  std::vector<bool> heard;
  closed.set_availability_listener([&](bool available) {
    // Called with the lock released: the stack can be read from here.
    EXPECT_EQ(closed.empty(), !available);
    heard.push_back(available);
  });
  closed.clear();
  closed.push(closed_at("https://a.test/"));
  closed.push(closed_at("https://b.test/"));
  closed.push(closed_at("https://c.test/"));  // the oldest drops out, still not empty
  closed.remove(closed.newest()->serial);
  closed.remove(closed.newest()->serial);
  closed.remove(1);
  closed.push(closed_at("https://d.test/"));
  closed.clear();
  closed.clear();
  // true from a, false when b goes as the last one, true from d, false from the clear after it.
  EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false}));
}

class ReopenTest : public testing::BrowserWindowTest {
 protected:
  // services borrows plain pointers here. Members are constructed before this body runs, so
  // overlay, closed and auto_refresh exist by now, and they are in place before a test opens its
  // first window.
  ReopenTest() {
    services.overlay = overlay.get();
    services.closed_windows = &closed;
    services.auto_refresh = auto_refresh.get();
    // The work area is 40 pixels shorter than the screen, so a test can tell which of the two a
    // window is fitted to.
    shell.set_monitors({testing::FakeShell::monitor("screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true)});
    // Outside the window the first test places at 300,200, so its pointer_outside translucency is
    // in force.
    shell.set_pointer({5, 5});
  }

  // Three results: an error, success with no value when nothing was there to reopen, or the
  // window.
  Result<std::optional<ReopenedWindow>> reopen() { return reopen_closed_window_on_main_thread(services); }

  // The id of the window reopened; fails the test when none was.
  BrowserId reopened_id() {
    // gtest's ASSERT macros need a void function, so each failure is added by hand and 0 returned.
    auto reopened = reopen();
    if (!reopened) {
      ADD_FAILURE() << reopened.error();
      return 0;
    }
    if (!*reopened) {
      ADD_FAILURE() << "nothing was reopened";
      return 0;
    }
    return (*reopened)->created.labels.id;
  }

  std::unique_ptr<OverlayOptionsStore> overlay = OverlayOptionsStore::load(dir.path(), {});
  ClosedWindows closed;
  std::shared_ptr<AutoRefresh> auto_refresh = AutoRefresh::create(shell, clock);
};

TEST_F(ReopenTest, TheWindowComesBackWithItsPagePlaceSizeAndEveryOption) {
  BrowserLabels first = open("https://start.test/");
  // The address is changed in the store and in the registry, as the two keep it separately; the
  // title is set in the registry only.
  ASSERT_TRUE(window_state->set_url(first.id, "https://start.test/article?id=7"));
  ASSERT_TRUE(browsers.with_record(first.id, [](BrowserRecord* record) -> Result<bool> {
    record->url = "https://start.test/article?id=7";
    record->title = "Article seven";
    return true;
  }));
  ASSERT_TRUE(window_state->set_geometry(first.id, 300, 200, 700, 500));
  // In order: opacity, zoom, always on top.
  ASSERT_TRUE(window_state->update_options(first.id, WindowOptionsChange{0.45, 1.75, false}));
  ASSERT_TRUE(window_state->set_hide_mode(first.id, HideMode::leave));
  const OverlayOptions options{.click_through = true, .translucency = TranslucencyMode::pointer_outside,
                               .video_fill = true, .mobile_mode = true, .auto_refresh = std::chrono::minutes(1)};
  ASSERT_TRUE(overlay->update(first.id, {options.click_through, options.translucency, options.video_fill,
                                         options.mobile_mode, options.auto_refresh}));
  ASSERT_TRUE(close_browser_window(services, first.id));
  ASSERT_EQ(closed.size(), 1u);

  auto reopened = reopen();
  ASSERT_TRUE(reopened) << reopened.error();
  ASSERT_TRUE(*reopened);
  const BrowserLabels labels = (*reopened)->created.labels;
  EXPECT_EQ(labels.id, 2u) << "a new identifier, as any window opened now";
  EXPECT_EQ((*reopened)->created.url, "https://start.test/article?id=7");
  EXPECT_EQ((*reopened)->title, "Article seven");
  EXPECT_TRUE(closed.empty());

  auto window = window_of(labels);
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->visible());
  EXPECT_EQ(*window->outer_position(), (PhysicalPosition{300, 200}));
  EXPECT_EQ(*window->inner_size(), (PhysicalSize{700, 500}));
  EXPECT_FALSE(window->always_on_top());
  EXPECT_TRUE(window->click_through());
  auto content = content_of(labels);
  EXPECT_EQ(content->options().url, "https://start.test/article?id=7");
  EXPECT_DOUBLE_EQ(content->current_zoom(), 1.75);
  EXPECT_DOUBLE_EQ(content->current_alpha(), 0.45) << "translucent while the pointer is outside";
  EXPECT_EQ(content->user_agent(), kMobileUserAgent) << "from its first request on";
  EXPECT_TRUE(auto_refresh->has_period(2));

  WindowStateEntry expected{.id = 2, .url = "https://start.test/article?id=7", .x = 300, .y = 200, .width = 700,
                            .height = 500, .opacity = 0.45, .zoom = 1.75, .always_on_top = false,
                            .hide_mode = HideMode::leave};
  // Compares whole entries, so a field lost on the way back shows even if no line above looks at
  // it.
  EXPECT_EQ(*window_state->get(2), expected);
  EXPECT_NE(read_file(window_state->path()).find("article?id=7"), std::string::npos) << "written at once";
  EXPECT_EQ(*overlay->get(2), options);
  EXPECT_TRUE(overlay->get(1)->is_default()) << "the closed window's own options went with it";
  EXPECT_TRUE(diagnostics.lines().empty());
}

TEST_F(ReopenTest, APlaceNoMonitorShowsAnyMoreIsFittedToTheScreen) {
  BrowserLabels first = open();
  // Left on a second monitor that is gone now, and taller than this one's work area.
  ASSERT_TRUE(window_state->set_geometry(first.id, 2400, 100, 900, 1400));
  ASSERT_TRUE(close_browser_window(services, first.id));
  const BrowserId id = reopened_id();
  // Against the right edge it went past, as tall as the work area.
  EXPECT_EQ(*window_of(labels_for(id))->outer_position(), (PhysicalPosition{1020, 0}));
  // Width 900 fits and is kept, which puts x at 1920 - 900 = 1020. Height 1400 is cut to the work
  // area's 1040, and a window that tall fits only at y 0.
  EXPECT_EQ(*window_of(labels_for(id))->inner_size(), (PhysicalSize{900, 1040}));
  // The store holds the fitted height and not the 1400 it was closed with.
  EXPECT_EQ(window_state->get(id)->height, 1040u);
}

TEST_F(ReopenTest, TheMostRecentlyClosedComesBackFirstAndThenThereIsNothing) {
  for (const char* url : {"https://a.test/", "https://b.test/", "https://c.test/"}) open(url);
  // Window 2 goes first and 1 and 3 follow in id order, so the closes run b, a, c and the reopens
  // c, a, b.
  ASSERT_TRUE(close_browser_window(services, 2));
  ASSERT_TRUE(close_all_browser_windows(services));  // 1, then 3
  std::vector<std::string> reopened;
  for (int i = 0; i < 3; ++i) reopened.push_back(browsers.url_and_title(reopened_id())->first);
  EXPECT_EQ(reopened, (std::vector<std::string>{"https://c.test/", "https://a.test/", "https://b.test/"}));

  auto nothing = reopen();
  ASSERT_TRUE(nothing) << nothing.error();
  // An empty stack is a success without a window, not an error.
  EXPECT_FALSE(*nothing);
  EXPECT_EQ(browsers.snapshot()->size(), 3u);
}

TEST_F(ReopenTest, AtTheWindowLimitItIsRefusedAsAnyNewWindowAndTheRecordStays) {
  for (int i = 0; i < 5; ++i) open("https://w" + std::to_string(i + 1) + ".test/");
  // Closing w1 and opening a sixth brings the count back to five with w1's record waiting, so the
  // reopen has no slot.
  ASSERT_TRUE(close_browser_window(services, 1));
  open("https://sixth.test/");

  auto refused = reopen();
  ASSERT_FALSE(refused);
  // Run at the same full count, this second call is refused too and builds nothing.
  EXPECT_EQ(refused.error(), build_on_main_thread(services, std::nullopt).error());
  EXPECT_EQ(refused.error(), "最多只能同时打开 5 个浏览窗口");
  EXPECT_EQ(browsers.snapshot()->size(), 5u);
  EXPECT_EQ(window_state->entries()->size(), 5u);
  ASSERT_EQ(closed.size(), 1u);

  // From here each close frees one slot and lays its record above w1's. The reopen takes that
  // newest record and fills the slot, so the count is five again after each round.
  ASSERT_TRUE(close_browser_window(services, 4));
  EXPECT_EQ(browsers.url_and_title(reopened_id())->first, "https://w4.test/");
  ASSERT_TRUE(close_browser_window(services, 5));
  EXPECT_EQ(browsers.url_and_title(reopened_id())->first, "https://w5.test/");
  ASSERT_TRUE(close_browser_window(services, 2));
  EXPECT_EQ(browsers.url_and_title(reopened_id())->first, "https://w2.test/");
  ASSERT_TRUE(close_browser_window(services, 3));
  EXPECT_EQ(browsers.url_and_title(reopened_id())->first, "https://w3.test/");
  EXPECT_EQ(closed.size(), 1u) << "the first closed still waits";
}

TEST_F(ReopenTest, AFailedBuildLeavesNothingBehindAndTheRecordWaits) {
  BrowserLabels first = open("https://kept.test/");
  // Click-through is the one option switched on, so the word true in the options file below could
  // only come from this window's record.
  ASSERT_TRUE(overlay->update(first.id, {true, std::nullopt, std::nullopt}));
  ASSERT_TRUE(close_browser_window(services, first.id));

  struct Failure {
    std::string what;
    std::function<void()> make;
    std::function<void()> undo;
    std::string error;
  };
  const std::vector<Failure> failures = {
      {"the window state cannot be written", [&] { make_window_state_writes_fail(); },
       [&] { let_window_state_writes_succeed(); }, "无法保存“window-state.json”：同名的文件夹占用了这个位置"},
      // After the entry and the options were written: the page view's label is taken.
      {"the page view cannot be made",
       [&] {
         (void)shell.add_window({.label = "stray"});
         // Each failed attempt uses up an identifier: the first window was 1, the attempt with the
         // blocked file took 2, so this one asks for 3. Another order or number of failures would
         // need another label here.
         shell.add_web_view("stray", {.label = "browser-content-3"});
       },
       [&] { (void)shell.window("stray")->destroy(); }, "WebView 标签已存在：browser-content-3"},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.what);
    failure.make();
    auto failed = reopen();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), failure.error);
    // Undone before the checks, so the next failure and the final reopen start from a working
    // setup.
    failure.undo();
    EXPECT_TRUE(browsers.snapshot()->empty());
    EXPECT_TRUE(window_state->entries()->empty());
    EXPECT_EQ(read_file(window_state->path()).find("kept.test"), std::string::npos);
    EXPECT_EQ(read_file(dir.path() / "overlay-options.json").find("true"), std::string::npos)
        << "no options left for an identifier no window has";
    EXPECT_EQ(closed.size(), 1u);
  }
  EXPECT_FALSE(visibility.quitting()) << "tearing a half-built window down is no user close";

  const BrowserId id = reopened_id();
  EXPECT_TRUE(overlay->get(id)->click_through);
  EXPECT_TRUE(window_of(labels_for(id))->click_through());
}

TEST_F(ReopenTest, NothingIsKeptWhileQuittingOrWhenTheCloseFails) {
  BrowserLabels first = open();
  BrowserLabels second = open();
  window_of(first)->fail_operation("destroy", "窗口无法关闭");
  EXPECT_FALSE(close_browser_window(services, first.id));
  EXPECT_TRUE(closed.empty()) << "the window is still open";

  window_state->mark_exiting();
  // This close succeeds; the exit mark alone keeps the stack empty.
  ASSERT_TRUE(close_browser_window(services, second.id));
  EXPECT_TRUE(closed.empty()) << "the window state keeps it for the next start";
}

}  // namespace
}  // namespace nimbra
