// A window's sound on the in-memory shell: muting applied to the page and kept with the
// window's options (undone when it cannot be kept), and the page's playing told to the
// toolbar and to the launcher's list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/navigation.h"
#include "browser/sound_commands.h"
#include "browser/window_commands.h"
#include "browser_window_fixture.h"
#include "window/overlay_store.h"

namespace nimbra {
namespace {

using testing::read_file;

// Opens one browser window with a real options store behind it. The store's file lies in the
// fixture's own directory, so tests can read what was saved or block the saving.
class SoundCommandsTest : public testing::BrowserWindowTest {
 protected:
  SoundCommandsTest() {
    services.overlay = overlay.get();
    // Set before the window opens, yet the first playing report is expected to bring the count to
    // exactly 1, so opening must not report through it.
    services.page_changed = [this] { ++page_changes; };
    labels = open("https://music.test/");
    content = content_of(labels);
  }

  // The page-sound details the toolbar was told, in order.
  std::vector<std::string> toolbar_sound_events() {
    std::vector<std::string> told;
    for (const std::string& script : toolbar_of(labels)->scripts()) {
      if (script.find(kPageSoundEvent) == std::string::npos) continue;
      // The 8 is the length of "{detail:". The last closing brace belongs to the object around the
      // detail, so cutting there keeps the detail's own brace: {detail:{"a":1}} yields {"a":1}.
      const size_t start = script.find("{detail:") + 8;
      told.push_back(script.substr(start, script.rfind('}') - start));
    }
    return told;
  }

  // Reads the list afresh at each call and takes its first entry, which is the fixture's window as
  // long as no test opens another.
  Json listed() { return (*list_browser_windows(services))[0]; }

  // Owns the store; services holds only the raw pointer taken in the constructor.
  std::unique_ptr<OverlayOptionsStore> overlay = OverlayOptionsStore::load(dir.path(), {});
  int page_changes = 0;
  BrowserLabels labels;
  std::shared_ptr<testing::FakeWebView> content;
};

TEST_F(SoundCommandsTest, PlayingIsToldToTheToolbarAndTheLaunchersList) {
  EXPECT_EQ(listed()["playingAudio"], false);
  content->fire_playing_audio(true);
  EXPECT_EQ(listed()["playingAudio"], true);
  EXPECT_EQ(page_changes, 1);
  content->fire_playing_audio(false);
  EXPECT_EQ(listed()["playingAudio"], false);
  EXPECT_EQ(page_changes, 2);
  EXPECT_EQ(toolbar_sound_events(), (std::vector<std::string>{R"({"browserId":1,"playingAudio":true,"muted":false})",
                                                              R"({"browserId":1,"playingAudio":false,"muted":false})"}));
}

TEST_F(SoundCommandsTest, MutingIsAppliedKeptListedAndToldAndUnmutingUndoesIt) {
  // Playing is switched on first because each event carries both states: the mute events below
  // must still say that the page plays.
  content->fire_playing_audio(true);
  EXPECT_EQ(*set_browser_muted(services, labels.id, true), Json(true));
  EXPECT_TRUE(content->muted());
  EXPECT_EQ(read_file(dir.path() / "overlay-options.json"),
            R"({"version":1,"windows":[{"id":1,"clickThrough":false,"translucency":"always","videoFill":false,"muted":true}]})");
  EXPECT_EQ(listed()["muted"], true);
  EXPECT_EQ(toolbar_sound_events().back(), R"({"browserId":1,"playingAudio":true,"muted":true})");

  EXPECT_EQ(*set_browser_muted(services, labels.id, false), Json(false));
  EXPECT_FALSE(content->muted());
  // Unmuted, the window is back to the defaults in all its options, and the file then holds no
  // entry for it.
  EXPECT_EQ(read_file(dir.path() / "overlay-options.json"), R"({"version":1,"windows":[]})");
  EXPECT_EQ(toolbar_sound_events().back(), R"({"browserId":1,"playingAudio":true,"muted":false})");
}

TEST_F(SoundCommandsTest, MutingThatCannotBeKeptIsNotApplied) {
  // A folder on the temporary file's name makes the save fail, while the page itself could still
  // be muted.
  std::filesystem::create_directories(dir.path() / "overlay-options.json.tmp");
  auto refused = set_browser_muted(services, labels.id, true);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("overlay-options.json"), std::string::npos) << refused.error();
  EXPECT_FALSE(content->muted()) << "the window comes back as the file says";
  EXPECT_FALSE(overlay->get(labels.id)->muted);
  EXPECT_TRUE(toolbar_sound_events().empty());
}

TEST_F(SoundCommandsTest, AWindowThatIsGoneOrAPageThatCannotBeMutedAnswersWhy) {
  // No window has the id 42, so the command fails before there is a page to mute.
  EXPECT_FALSE(set_browser_muted(services, 42, true));
  content->fail_operation("set_muted", "静音失败");
  EXPECT_EQ(set_browser_muted(services, labels.id, true).error(), "静音失败");
  EXPECT_FALSE(overlay->get(labels.id)->muted) << "not applied, so not kept";
  content->clear_failure("set_muted");
  // Just the web view closes. The window stays registered, so the answer names the missing page
  // and the stored options can still be read.
  ASSERT_TRUE(content->close());
  EXPECT_EQ(set_browser_muted(services, labels.id, true).error(), kContentWebViewGoneMessage);
  EXPECT_FALSE(overlay->get(labels.id)->muted);
}

}  // namespace
}  // namespace nimbra
