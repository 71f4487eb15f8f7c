// A playing video taken fullscreen by a real click on the page's own button must show its
// picture on the screen, frame after frame, and Escape (a real key) must bring the window
// back as it was, toolbar included; so must a video filling the window's page view,
// whether the fill came while it played or before it started. The screen's pixels are
// read back. With
// NIMBRA_LOOK_DIR set, each capture also goes there as a PNG.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app_gui_harness.h"
#include "platform/gtk/gtk_web_view.h"
#include "window/labels.h"
#include "loopback_http_server.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

// A screen area's pixels, RGB.
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};

// The share of pixels that are not (nearly) black.
double lit_share(const Capture& capture) {
  const std::size_t pixels = capture.rgb.size() / 3;
  if (pixels == 0) return 0;
  std::size_t lit = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    const unsigned char* p = &capture.rgb[i * 3];
    lit += std::max({p[0], p[1], p[2]}) > 40 ? 1 : 0;
  }
  return static_cast<double>(lit) / static_cast<double>(pixels);
}

// The share of pixels that differ by more than a rounding step in any channel.
double changed_share(const Capture& a, const Capture& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 0;
  std::size_t changed = 0;
  for (std::size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
    for (int channel = 0; channel < 3; ++channel) {
      if (std::abs(a.rgb[i + channel] - b.rgb[i + channel]) > 24) {
        ++changed;
        break;
      }
    }
  }
  return static_cast<double>(changed) / static_cast<double>(a.rgb.size() / 3);
}

// Colour bars that scroll sideways, 10 s at 30 frames a second, as WebM (VP8), made with
// the same GStreamer that plays it.
std::string make_clip(const std::filesystem::path& directory) {
  const std::filesystem::path file = directory / "bars.webm";
  const std::string command =
      "gst-launch-1.0 -q videotestsrc num-buffers=300 pattern=smpte horizontal-speed=4 ! "
      "video/x-raw,width=320,height=240,framerate=30/1 ! vp8enc deadline=1 ! webmmux ! filesink location=" +
      file.string();
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A player as a site builds one: the video, and a button of the page's own that asks for
// fullscreen (only a user's click may).
constexpr const char* kPlayerPage =
    "<!doctype html><meta charset=utf-8><title>Harbour bars</title>"
    "<style>body{margin:0;background:#f4f1e8;font:15px sans-serif}"
    "video{display:block;width:320px;height:240px;margin:10px}"
    "#full{position:absolute;left:340px;top:10px;width:110px;height:40px}</style>"
    "<video id=clip src=/bars.webm muted loop autoplay></video><button id=full>fullscreen</button>"
    "<script>full.addEventListener('click', () => clip.requestFullscreen());</script>";

// A page that is only its video, at the video's own size.
constexpr const char* kBareVideoPage =
    "<!doctype html><meta charset=utf-8><title>Bare bars</title>"
    "<video id=clip src=/bars.webm muted loop autoplay></video>";

class FullscreenVideoGuiTest : public testing::AppGuiTest {
 protected:
  BrowserLabels open_player(const std::string& url) {
    Json created = command("main", "open_browser", {{"url", url}});
    if (!created.is_object()) return {};
    BrowserLabels labels = labels_for(created["browserId"].get<BrowserId>());
    on_main([&] { (void)shell_->window("main")->hide(); });
    return labels;
  }

  std::string page_value(const std::string& view, const std::string& expression) {
    std::string answer = settle_in_page(view, "Promise.resolve(String(" + expression + "))");
    if (answer.rfind("ok:", 0) != 0) return answer;
    return Json::parse(answer.substr(3)).get<std::string>();
  }

  // Where page rectangle `box` of the content view lies on the screen.
  Rect on_screen(const BrowserLabels& labels, const Rect& box) {
    Rect area = shell_->window(labels.window_label)->content_rect().value_or(Rect{});
    Rect frame = shell_->web_view(labels.content_label)->frame().value_or(Rect{});
    return Rect{area.x + frame.x + box.x, area.y + frame.y + box.y, box.width, box.height};
  }

  Capture capture(const Rect& rect, const std::string& name) {
    Capture result;
    on_main([&] {
      GdkWindow* root = gdk_get_default_root_window();
      GdkPixbuf* pixels = gdk_pixbuf_get_from_window(root, static_cast<int>(rect.x), static_cast<int>(rect.y),
                                                     static_cast<int>(rect.width), static_cast<int>(rect.height));
      if (!pixels) return;
      if (const char* look = std::getenv("NIMBRA_LOOK_DIR"); look && *look) {
        gdk_pixbuf_save(pixels, (std::string(look) + "/" + name + ".png").c_str(), "png", nullptr, nullptr);
      }
      result.width = gdk_pixbuf_get_width(pixels);
      result.height = gdk_pixbuf_get_height(pixels);
      const int stride = gdk_pixbuf_get_rowstride(pixels);
      const int channels = gdk_pixbuf_get_n_channels(pixels);
      const guchar* data = gdk_pixbuf_read_pixels(pixels);
      for (int y = 0; y < result.height; ++y) {
        const guchar* row = data + y * stride;
        for (int x = 0; x < result.width; ++x) {
          result.rgb.insert(result.rgb.end(), row + x * channels, row + x * channels + 3);
        }
      }
      g_object_unref(pixels);
    });
    EXPECT_FALSE(result.rgb.empty()) << "the screen could not be read for " << name;
    return result;
  }

  bool toolbar_shown(const BrowserLabels& labels) {
    auto toolbar = shell_->web_view(labels.toolbar_label);
    if (!toolbar) return false;
    bool mapped = false;
    on_main([&] {
      auto native = std::static_pointer_cast<gtk::GtkShellWebView>(toolbar)->native();
      mapped = native && gtk_widget_get_mapped(GTK_WIDGET(native));
    });
    return mapped;
  }
};

TEST_F(FullscreenVideoGuiTest, AFullscreenVideoShowsItsMovingPictureAndEscapeBringsTheWindowBack) {
  const std::string clip = make_clip(dir_.path());
  ASSERT_FALSE(clip.empty()) << "gst-launch-1.0 could not make the clip (scripts/install-deps.sh)";
  testing::LoopbackHttpServer server("<!doctype html><title>fallback</title>");
  server.set_page("/", kPlayerPage);
  server.set_file("/bars.webm", "video/webm", clip);
  run_app([&] {
    BrowserLabels labels = open_player(server.url("/"));
    ASSERT_NE(labels.id, 0u);
    auto window = shell_->window(labels.window_label);
    ASSERT_TRUE(window);
    ASSERT_TRUE(wait_until([&] { return page_value(labels.content_label, "clip.currentTime > 0.5") == "true"; }, 20s))
        << "the clip never played: " << page_value(labels.content_label, "clip.error && clip.error.message");
    ASSERT_TRUE(wait_until([&] { return toolbar_shown(labels); }, 5s));
    std::this_thread::sleep_for(500ms);  // the last paint
    const PhysicalSize normal_size = window->inner_size().value_or(PhysicalSize{});
    const Rect normal_area = window->content_rect().value_or(Rect{});
    const Rect toolbar_frame = shell_->web_view(labels.toolbar_label)->frame().value_or(Rect{});
    const Rect video_in_window = on_screen(labels, Rect{10, 10, 320, 240});
    EXPECT_GT(lit_share(capture(video_in_window, "video-in-window")), 0.6) << "the clip shows in the window";

    const Rect button = on_screen(labels, Rect{340, 10, 110, 40});
    move_pointer(button.x + button.width / 2, button.y + button.height / 2);
    ASSERT_EQ(std::system("xdotool click 1"), 0);
    ASSERT_TRUE(wait_until(
        [&] {
          // The video's parent is what stays fullscreen, the video laid over it.
          return page_value(labels.content_label,
                            "!!document.fullscreenElement && document.fullscreenElement.contains(clip)") == "true";
        },
        10s))
        << "the click took the video fullscreen";
    ASSERT_TRUE(wait_until([&] { return window->content_rect().value_or(Rect{}).width >= 1900; }, 10s))
        << "the window went fullscreen";
    // The picture's middle, clear of the controls along the bottom.
    std::this_thread::sleep_for(1500ms);  // the engine's way into fullscreen is over
    const Rect middle{1920 / 2 - 300, 1080 / 2 - 250, 600, 400};
    const Capture first = capture(middle, "fullscreen-first");
    std::this_thread::sleep_for(1s);
    const Capture second = capture(middle, "fullscreen-second");
    EXPECT_GT(lit_share(first), 0.6) << "the fullscreen video shows its picture";
    EXPECT_GT(lit_share(second), 0.6) << "the fullscreen video shows its picture";
    EXPECT_GT(changed_share(first, second), 0.2)
        << "its frames advance: "
        << page_value(labels.content_label, "[clip.paused, clip.currentTime, clip.readyState].join(' ')");

    ASSERT_EQ(std::system("xdotool key Escape"), 0);
    EXPECT_TRUE(wait_until([&] { return page_value(labels.content_label, "document.fullscreenElement") == "null"; },
                           10s))
        << "Escape left fullscreen: "
        << page_value(labels.content_label, "[document.hasFocus(), document.fullscreenElement?.tagName].join(' ')");
    EXPECT_TRUE(wait_until(
        [&] {
          const Rect area = window->content_rect().value_or(Rect{});
          return area.width == normal_area.width && area.height == normal_area.height;
        },
        10s))
        << "the window has its size back";
    EXPECT_EQ(window->inner_size().value_or(PhysicalSize{}), normal_size);
    EXPECT_TRUE(wait_until(
        [&] {
          const Rect frame = shell_->web_view(labels.toolbar_label)->frame().value_or(Rect{});
          return toolbar_shown(labels) && frame.width == toolbar_frame.width && frame.height == toolbar_frame.height;
        },
        5s))
        << "the toolbar is back";
    std::this_thread::sleep_for(1s);  // the last paint
    const Rect video_again = on_screen(labels, Rect{10, 10, 320, 240});
    const Capture back = capture(video_again, "video-back-in-window");
    EXPECT_GT(lit_share(back), 0.6) << "the clip shows in the window again";
  });
}

TEST_F(FullscreenVideoGuiTest, AFilledVideoKeepsItsPictureMovingWhetherFilledWhilePlayingOrBeforeItStarted) {
  const std::string clip = make_clip(dir_.path());
  ASSERT_FALSE(clip.empty()) << "gst-launch-1.0 could not make the clip (scripts/install-deps.sh)";
  testing::LoopbackHttpServer server("<!doctype html><title>fallback</title>");
  server.set_page("/", kBareVideoPage);
  server.set_file("/bars.webm", "video/webm", clip);
  run_app([&] {
    BrowserLabels labels = open_player(server.url("/"));
    ASSERT_NE(labels.id, 0u);
    ASSERT_TRUE(wait_until([&] { return page_value(labels.content_label, "clip.currentTime > 0.5") == "true"; }, 20s));
    ASSERT_TRUE(wait_until([&] { return toolbar_shown(labels); }, 5s));
    const Rect view = shell_->web_view(labels.content_label)->frame().value_or(Rect{});
    // The middle of the view, which the filled video covers.
    const Rect middle = on_screen(labels, Rect{view.width / 2 - 80, view.height / 2 - 60, 160, 120});
    auto expect_moving = [&](const std::string& when) {
      std::this_thread::sleep_for(1s);  // the fill's frame and the nudge after it
      const Capture first = capture(middle, "filled-first-" + when);
      std::this_thread::sleep_for(1s);
      const Capture second = capture(middle, "filled-second-" + when);
      EXPECT_GT(lit_share(first), 0.6) << when << ": the filled video shows its picture";
      EXPECT_GT(changed_share(first, second), 0.2)
          << when << ": its frames advance: "
          << page_value(labels.content_label, "[clip.paused, clip.currentTime, clip.readyState].join(' ')");
    };

    EXPECT_EQ(command(labels.toolbar_label, "set_browser_video_fill", {{"videoFill", true}}), true);
    expect_moving("while-playing");

    // The option stays on for the next page: its video is filled as the page loads, before
    // it plays.
    command(labels.toolbar_label, "reload_browser");
    ASSERT_TRUE(wait_until([&] { return page_value(labels.content_label, "clip.currentTime > 0.5") == "true"; }, 20s));
    expect_moving("before-it-started");
  });
}

}  // namespace
}  // namespace nimbra
