// The windows' overlay options through the whole application on the in-memory shell:
// restored at start next to the window state (and never in its way), given back by the
// launcher's show, and "window-state.json" left exactly in its own format.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/application.h"
#include "browser/user_agents.h"
#include "fake_shell.h"
#include "temp_dir.h"

namespace nimbra {
namespace {

using testing::FakeShell;

// Window 1 is half transparent, so its alpha shows whether translucency is in force. Window 2 is
// opaque and serves for the options that do not depend on opacity.
constexpr const char* kTwoWindows =
    R"({"version":1,"windows":[)"
    R"({"id":1,"url":"https://a.test/","x":100,"y":100,"width":800,"height":600,"opacity":0.5,"zoom":1,"alwaysOnTop":true,"hideMode":"leave"},)"
    R"({"id":2,"url":"https://b.test/","x":200,"y":200,"width":800,"height":600,"opacity":1,"zoom":1,"alwaysOnTop":true,"hideMode":"none"}]})";

class OverlayOptionsAppTest : public ::testing::Test {
 protected:
  std::filesystem::path data() const { return dir_.path() / "com.tovrel.nimbra"; }

  // Binary mode, here and in read, keeps line endings untranslated, so tests can compare a file's
  // text exactly.
  void write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(data());
    std::ofstream(data() / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) {
    std::ifstream in(data() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Files a test wants restored must be written before this, since the application reads them as
  // it starts.
  void start() {
    shell_.set_data_directory(data());
    shell_.set_monitors({FakeShell::monitor("screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true)});
    // Outside both restored windows: window 1 spans 100 to 900 across and 100 to 700 down, window
    // 2 reaches 1000 and 800.
    shell_.set_pointer({1500, 900});
    PlatformServices services;
    services.shell = &shell_;
    app_ = std::make_unique<Application>(std::move(services), 1);
    app_->install();
    shell_.fire_ready();
    ASSERT_FALSE(app_->fatal_error()) << *app_->fatal_error();
  }

  // Delivers a call and runs the main thread's posts until it is answered (a command
  // that waits answers from the runtime).
  Result<Json> call(const std::string& label, const std::string& command, Json args = Json::object()) {
    auto outcome = shell_.call(label, command, std::move(args));
    // Bounds the wait, so a command that never answers fails the test after 30 seconds instead of
    // blocking it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!outcome->answered() && std::chrono::steady_clock::now() < give_up) {
      shell_.run_posted();
      outcome->wait_for_answer(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(outcome->answered()) << command;
    return outcome->answer();
  }

  testing::TempDir dir_;
  FakeShell shell_;
  // Declared last and so destroyed first, while the shell it points to and the data directory
  // still exist.
  std::unique_ptr<Application> app_;
};

// A file that is not there, empty, not JSON, or with a window missing its members.
class BrokenOverlayFileTest : public OverlayOptionsAppTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BrokenOverlayFileTest, NeverKeepsAWindowFromComingBack) {
  write("window-state.json", kTwoWindows);
  // A null parameter stands for the missing file: nothing is written at all.
  if (GetParam()) write("overlay-options.json", GetParam());
  start();
  auto listed = call("main", "list_browser_windows");
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 2u);
  // Each window falls back to the defaults. For window 1 that includes the entry that has an id
  // and nothing else.
  for (const Json& item : *listed) {
    EXPECT_EQ(item["clickThrough"], false);
    EXPECT_EQ(item["translucency"], "always");
    EXPECT_EQ(item["videoFill"], false);
  }
  // The opacity comes from window-state.json, so a bad options file does not cost the window its
  // 0.5. With translucency "always" it applies wherever the pointer is.
  EXPECT_EQ(shell_.fake_web_view("browser-content-1")->current_alpha(), 0.5);
}

// The last value is well-formed but carries another version number, and it too leaves the windows
// with their defaults.
INSTANTIATE_TEST_SUITE_P(Files, BrokenOverlayFileTest,
                         ::testing::Values(nullptr, "", "not json", R"({"version":1,"windows":[{"id":1}]})",
                                           R"({"version":2,"windows":[]})"));

TEST_F(OverlayOptionsAppTest, RestoredWindowsGetTheirOptionsBackAndTheWindowStateKeepsItsFormat) {
  write("window-state.json", kTwoWindows);
  write("overlay-options.json",
        R"({"version":1,"windows":[{"id":1,"clickThrough":false,"translucency":"outside","videoFill":false},)"
        R"({"id":2,"clickThrough":true,"translucency":"always","videoFill":true,"muted":true},)"
        R"({"id":9,"clickThrough":true,"translucency":"inside","videoFill":true}]})");
  start();
  // Only window 2's entry has a muted member; leaving it out, as window 1's does, means not muted.
  EXPECT_TRUE(shell_.fake_web_view("browser-content-2")->muted());
  EXPECT_FALSE(shell_.fake_web_view("browser-content-1")->muted());
  EXPECT_TRUE(shell_.fake_window("browser-window-2")->click_through());
  // The application's own record has to agree with what the shell's window was told, so both are
  // checked.
  EXPECT_TRUE(app_->visibility().click_through(2));
  // Only a translucency that depends on the pointer needs its crossings: "outside" for window 1
  // does, "always" for window 2 does not.
  EXPECT_TRUE(shell_.fake_window("browser-window-1")->watching_crossings());
  EXPECT_FALSE(shell_.fake_window("browser-window-2")->watching_crossings());
  // The pointer is far from window 1: translucent while outside.
  EXPECT_EQ(shell_.fake_web_view("browser-content-1")->current_alpha(), 0.5);

  // A new window never inherits options of a window that is gone (9).
  auto created = call("main", "open_browser", {{"url", "https://c.test/"}});
  ASSERT_TRUE(created) << created.error();
  // The id is taken from the answer, so the test does not depend on which number the new window
  // gets.
  const BrowserId fresh = (*created)["browserId"].get<BrowserId>();
  auto listed = call("main", "list_browser_windows");
  ASSERT_TRUE(listed);
  for (const Json& item : *listed) {
    if (item["browserId"] == fresh) {
      EXPECT_EQ(item["clickThrough"], false);
      EXPECT_EQ(item["translucency"], "always");
      EXPECT_EQ(item["videoFill"], false);
      EXPECT_EQ(item["muted"], false);
    }
  }

  // window-state.json: the ten members of each window and nothing else.
  const std::string state = read("window-state.json");
  EXPECT_EQ(state.find("clickThrough"), std::string::npos) << state;
  EXPECT_EQ(state.find("translucency"), std::string::npos) << state;
  EXPECT_EQ(state.find("muted"), std::string::npos) << state;
  // The closing brace right after hideMode shows that it is still the last member. The match also
  // proves that the file was there to read, which the searches above cannot.
  EXPECT_NE(state.find(R"("hideMode":"leave"})"), std::string::npos) << state;
}

TEST_F(OverlayOptionsAppTest, MobileModeAndAutoRefreshComeBackAtStartAndOnlyTheToolbarSetsThem) {
  write("window-state.json", kTwoWindows);
  // Window 1 as the previous version wrote it; window 2 with the page options on.
  write("overlay-options.json",
        R"({"version":1,"windows":[{"id":1,"clickThrough":false,"translucency":"outside","videoFill":false},)"
        R"({"id":2,"clickThrough":false,"translucency":"always","videoFill":false,"mobileMode":true,"autoRefresh":300}]})");
  start();
  // An entry without the newer members is still accepted, and each missing one counts as off: the
  // desktop user agent and no refresh period.
  EXPECT_EQ(shell_.fake_web_view("browser-content-1")->user_agent(), kContentUserAgent);
  EXPECT_EQ(shell_.fake_web_view("browser-content-2")->user_agent(), kMobileUserAgent);
  EXPECT_FALSE(app_->auto_refresh().has_period(1));
  EXPECT_TRUE(app_->auto_refresh().has_period(2));
  // No id is passed: the toolbar's own label selects window 2.
  auto options = call("browser-toolbar-2", "get_browser_overlay_options");
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ((*options)["mobileMode"], true);
  EXPECT_EQ((*options)["autoRefresh"], 300);

  auto desktop = call("browser-toolbar-2", "set_browser_mobile_mode", {{"mobileMode", false}});
  ASSERT_TRUE(desktop) << desktop.error();
  EXPECT_EQ(shell_.fake_web_view("browser-content-2")->user_agent(), kContentUserAgent);
  // 45 lies between 30 and 300, which are both accepted, so the interval is checked against
  // particular values and not just a range.
  auto refused = call("browser-toolbar-1", "set_browser_auto_refresh", {{"autoRefresh", 45}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "自动刷新间隔无效");
  ASSERT_TRUE(call("browser-toolbar-1", "set_browser_auto_refresh", {{"autoRefresh", 30}}));
  EXPECT_TRUE(app_->auto_refresh().has_period(1));
  // An option that is off is left out: mobileMode disappears once it is false, while window 2
  // keeps its 300 and window 1 gains its 30. The refused 45 left no trace. Other members, such as
  // clickThrough, are written even when false.
  EXPECT_EQ(read("overlay-options.json"),
            R"({"version":1,"windows":[{"id":1,"clickThrough":false,"translucency":"outside","videoFill":false,"autoRefresh":30},)"
            R"({"id":2,"clickThrough":false,"translucency":"always","videoFill":false,"autoRefresh":300}]})");
  // Neither the borders nor a content page reach them.
  EXPECT_FALSE(call("browser-resize-east-1", "set_browser_mobile_mode", {{"mobileMode", true}}));
  EXPECT_FALSE(call("browser-content-1", "set_browser_auto_refresh", {{"autoRefresh", 0}}));
  // The content page's attempt to set 0 changed nothing: window 1 still has the period its toolbar
  // set.
  EXPECT_TRUE(app_->auto_refresh().has_period(1));
  EXPECT_EQ(read("window-state.json").find("autoRefresh"), std::string::npos);
}

TEST_F(OverlayOptionsAppTest, TheLaunchersShowGivesAClickThroughWindowThePointerBack) {
  write("window-state.json", kTwoWindows);
  start();
  auto set = call("browser-toolbar-2", "set_browser_click_through", {{"clickThrough", true}});
  ASSERT_TRUE(set) << set.error();
  // Confirms that click-through really was on, so the false after the launcher's show is a change
  // and not the starting state.
  ASSERT_TRUE(shell_.fake_window("browser-window-2")->click_through());
  ASSERT_TRUE(call("main", "hide_browser_window", {{"browserId", 2}}));
  ASSERT_TRUE(call("main", "show_browser_window", {{"browserId", 2}}));
  EXPECT_FALSE(shell_.fake_window("browser-window-2")->click_through());
  // A window whose options are all back at their defaults gets no entry, so the list is empty
  // although two windows are open.
  EXPECT_EQ(read("overlay-options.json"), R"({"version":1,"windows":[]})");

  // And the window list's own button.
  ASSERT_TRUE(call("browser-toolbar-2", "set_browser_click_through", {{"clickThrough", true}}));
  // Switches click-through off directly, without the hide and show used above. The launcher names
  // the window, since its own label belongs to none.
  auto stopped = call("main", "stop_browser_click_through", {{"browserId", 2}});
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_FALSE(shell_.fake_window("browser-window-2")->click_through());
  // A content page reaches none of it.
  EXPECT_FALSE(call("browser-content-2", "set_browser_click_through", {{"clickThrough", true}}));
}

}  // namespace
}  // namespace nimbra
