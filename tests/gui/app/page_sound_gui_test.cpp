// A window's sound on the real shell: a page playing a tone puts the speaker on its
// toolbar and in the launcher's row; muting silences the engine's page, holds while the
// window is hidden and shown and while it goes to another page, and comes back with the
// window at the next start, where the launcher's row unmutes it.
//
// No sound server runs under the tests' X server: GStreamer's automatic audio sink then
// falls back to a sink that drops the samples, so the page still plays and the engine
// still reports it.
#include <gtk/gtk.h>

#include "app_gui_harness.h"
#include "loopback_http_server.h"
#include "platform/gtk/gtk_shell_impl.h"
#include "test_tone.h"
#include "window/labels.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPlayer =
    "<!doctype html><meta charset=utf-8><title>Harbour bells</title>"
    "<audio id=player loop src='/tone.wav'></audio><p>The bells ring at each tide.";
constexpr const char* kQuietPage = "<!doctype html><meta charset=utf-8><title>Tide table</title><p>Low water 06:12.";

class PageSoundGuiTest : public testing::AppGuiTest {
 protected:
  std::string page_text(const std::string& view, const std::string& expression) {
    std::string answer = settle_in_page(view, "Promise.resolve(String(" + expression + " ?? ''))");
    if (answer.rfind("ok:", 0) != 0) return answer;
    return Json::parse(answer.substr(3)).get<std::string>();
  }

  // What the engine itself says of the page.
  struct EngineSound {
    bool playing = false;
    bool muted = false;
  };
  EngineSound engine(const BrowserLabels& labels) {
    EngineSound sound;
    on_main([&] {
      auto view = std::static_pointer_cast<gtk::GtkShellWebView>(shell_->web_view(labels.content_label));
      if (!view || !view->native()) return;
      sound.playing = webkit_web_view_is_playing_audio(view->native());
      sound.muted = webkit_web_view_get_is_muted(view->native());
    });
    return sound;
  }

  // The toolbar's speaker: "hidden", or its label ("静音", "取消静音").
  std::string speaker(const BrowserLabels& labels) {
    return page_text(labels.toolbar_label,
                     "(b => b.hidden ? 'hidden' : b.getAttribute('aria-label'))(document.querySelector('#sound-button'))");
  }

  // The speaker in the launcher's row of the window: "none", or its label.
  std::string launcher_speaker(BrowserId id) {
    return page_text("main", "(b => b ? b.getAttribute('aria-label') : 'none')(document.querySelector("
                             "'.window-item[data-browser-id=\"" + std::to_string(id) + "\"] .window-sound'))");
  }

  // The launcher reads its list only while it is on screen.
  void show_launcher() {
    on_main([&] { (void)shell_->window("main")->show(); });
  }

  Json listed(BrowserId id) {
    Json list = command("main", "list_browser_windows");
    for (const Json& item : list) {
      if (item["browserId"] == id) return item;
    }
    return Json();
  }
};

TEST_F(PageSoundGuiTest, APlayingPageShowsTheSpeakerAndAMutedWindowStaysMutedUntilTheLauncherUnmutesIt) {
  testing::LoopbackHttpServer server(kQuietPage);
  server.set_file("/tone.wav", "audio/wav", testing::tone_wav());
  server.set_page("/bells", kPlayer);
  BrowserId id = 0;
  run_app([&] {
    Json created = command("main", "open_browser", {{"url", server.url("/bells")}});
    ASSERT_TRUE(created.is_object());
    id = created["browserId"].get<BrowserId>();
    const BrowserLabels labels = labels_for(id);
    ASSERT_TRUE(wait_until([&] { return page_text(labels.toolbar_label, "document.body.dataset.browserTitle") == "Harbour bells"; }, 15s));
    EXPECT_EQ(speaker(labels), "hidden") << "a silent page shows no speaker";

    ASSERT_EQ(settle_in_page(labels.content_label, "player.play().then(() => !player.paused)"), "ok:true");
    EXPECT_TRUE(wait_until([&] { return engine(labels).playing; }, 10s)) << "the engine hears the page play";
    EXPECT_TRUE(wait_until([&] { return speaker(labels) == "静音"; }, 5s)) << speaker(labels);
    EXPECT_EQ(listed(id)["playingAudio"], true);
    show_launcher();
    EXPECT_TRUE(wait_until([&] { return launcher_speaker(id) == "静音"; }, 5s)) << launcher_speaker(id);
    look("page-sound-playing");

    EXPECT_EQ(command(labels.toolbar_label, "set_browser_muted", {{"muted", true}}), true);
    EXPECT_TRUE(engine(labels).muted);
    EXPECT_TRUE(engine(labels).playing) << "muted, the page plays on";
    EXPECT_EQ(speaker(labels), "取消静音");
    EXPECT_EQ(page_text(labels.toolbar_label, "document.querySelector('#sound-button').dataset.active"), "true");
    EXPECT_TRUE(wait_until([&] { return launcher_speaker(id) == "取消静音"; }, 5s)) << launcher_speaker(id);
    look("page-sound-muted");

    // Shown again after a hide, it stays as the user left it.
    on_main([&] { (void)shell_->window(labels.window_label)->hide(); });
    on_main([&] { (void)shell_->window(labels.window_label)->show(); });
    EXPECT_TRUE(engine(labels).muted);

    // A page of another site (in a web process of its own): still muted, and the speaker
    // stays to unmute it.
    const std::string table = server.other_site_url("/table");
    EXPECT_EQ(command(labels.toolbar_label, "navigate_browser", {{"url", table}}), table);
    ASSERT_TRUE(wait_until([&] { return page_text(labels.toolbar_label, "document.body.dataset.browserTitle") == "Tide table"; }, 15s));
    EXPECT_TRUE(wait_until([&] { return !engine(labels).playing; }, 5s));
    EXPECT_TRUE(engine(labels).muted);
    EXPECT_TRUE(wait_until([&] { return listed(id)["playingAudio"] == false; }, 5s));
    EXPECT_EQ(speaker(labels), "取消静音");
  });
  ASSERT_NE(id, 0u);

  // The next start: the window comes back muted.
  run_app([&] {
    const BrowserLabels labels = labels_for(id);
    ASSERT_TRUE(wait_until([&] { return shell_->web_view(labels.content_label) != nullptr; }, 20s));
    ASSERT_TRUE(wait_until([&] { return page_text(labels.toolbar_label, "document.body.dataset.browserTitle") == "Tide table"; }, 15s));
    EXPECT_TRUE(engine(labels).muted);
    EXPECT_EQ(listed(id)["muted"], true);
    EXPECT_TRUE(wait_until([&] { return speaker(labels) == "取消静音"; }, 5s)) << speaker(labels);

    // The launcher's speaker unmutes it; nothing plays, so the marks go.
    show_launcher();
    ASSERT_TRUE(wait_until([&] { return launcher_speaker(id) == "取消静音"; }, 5s)) << launcher_speaker(id);
    EXPECT_EQ(settle_in_page("main", "Promise.resolve(document.querySelector("
                                     "'.window-item[data-browser-id=\"" + std::to_string(id) + "\"] .window-sound').click())"),
              "ok:null");
    EXPECT_TRUE(wait_until([&] { return !engine(labels).muted; }, 5s));
    EXPECT_TRUE(wait_until([&] { return speaker(labels) == "hidden"; }, 5s)) << speaker(labels);
    EXPECT_TRUE(wait_until([&] { return launcher_speaker(id) == "none"; }, 5s)) << launcher_speaker(id);
    EXPECT_EQ(listed(id)["muted"], false);
  });
}

}  // namespace
}  // namespace nimbra
