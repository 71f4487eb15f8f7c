// The toolbar is a see-through view laid over the page. What it stops showing (an old
// title, a tooltip) must be gone from the screen, not left as a faint ghost over the page.
// The screen's pixels are read back and compared with what was there before.
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>

#include "app_gui_harness.h"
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

// How many pixels differ by more than a rounding step in any channel.
int differing_pixels(const Capture& a, const Capture& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int count = 0;
  for (std::size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
    for (int channel = 0; channel < 3; ++channel) {
      if (std::abs(a.rgb[i + channel] - b.rgb[i + channel]) > 6) {
        ++count;
        break;
      }
    }
  }
  return count;
}

class ToolbarPaintGuiTest : public testing::AppGuiTest {
 protected:
  BrowserLabels open_page(const std::string& url, const std::string& title) {
    Json created = command("main", "open_browser", {{"url", url}});
    if (!created.is_object()) return {};
    BrowserLabels labels = labels_for(created["browserId"].get<BrowserId>());
    on_main([&] { (void)shell_->window("main")->hide(); });
    EXPECT_TRUE(wait_until([&] { return toolbar_title(labels) == title; }, 15s)) << toolbar_title(labels);
    return labels;
  }

  std::string toolbar_title(const BrowserLabels& labels) {
    std::string answer =
        settle_in_page(labels.toolbar_label, "Promise.resolve(document.getElementById('toolbar-title').textContent)");
    if (answer.rfind("ok:", 0) != 0) return answer;
    return Json::parse(answer.substr(3)).get<std::string>();
  }

  // The screen rectangle of an element of the toolbar page, widened by `margin` points.
  Rect element_on_screen(const BrowserLabels& labels, const std::string& selector, double margin) {
    std::string answer = settle_in_page(
        labels.toolbar_label, "Promise.resolve((() => { const r = document.querySelector('" + selector +
                                  "').getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })())");
    EXPECT_EQ(answer.rfind("ok:", 0), 0u) << answer;
    if (answer.rfind("ok:", 0) != 0) return {};
    Json box = Json::parse(answer.substr(3));
    Rect area = shell_->window(labels.window_label)->content_rect().value_or(Rect{});
    Rect frame = shell_->web_view(labels.toolbar_label)->frame().value_or(Rect{});
    return Rect{area.x + frame.x + box[0].get<double>() - margin, area.y + frame.y + box[1].get<double>() - margin,
                box[2].get<double>() + 2 * margin, box[3].get<double>() + 2 * margin};
  }

  // With NIMBRA_LOOK_DIR set, each capture also goes to <dir>/<name>.png, to look at.
  Capture capture(const Rect& rect, const std::string& name) {
    std::this_thread::sleep_for(500ms);  // the last paint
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
        for (int x = 0; x < result.width; ++x) {
          const guchar* pixel = data + y * stride + x * channels;
          result.rgb.insert(result.rgb.end(), pixel, pixel + 3);
        }
      }
      g_object_unref(pixels);
    });
    EXPECT_FALSE(result.rgb.empty()) << "the screen could not be read";
    return result;
  }

  // The page's title, set by the page itself.
  void retitle(const BrowserLabels& labels, const std::string& title) {
    EXPECT_EQ(settle_in_page(labels.content_label, "Promise.resolve((document.title = '" + title + "', true))"),
              "ok:true");
    EXPECT_TRUE(wait_until([&] { return toolbar_title(labels) == title; }, 10s)) << toolbar_title(labels);
  }
};

// A page with a strong pattern under the toolbar, so a ghost over it shows.
constexpr const char* kPage =
    "<!doctype html><title>Tide tables for Lowcove Harbour</title>"
    "<body style='margin:0;background:repeating-linear-gradient(45deg,#1b5e6b 0 12px,#f4f1ea 12px 24px)'>";

TEST_F(ToolbarPaintGuiTest, AnOldTitleAndAGoneTooltipLeaveNoPixelsBehind) {
  testing::LoopbackHttpServer server(kPage);
  run_app([&] {
    const std::string first = "Tide tables for Lowcove Harbour";
    BrowserLabels labels = open_page(server.url("/"), first);
    ASSERT_NE(labels.id, 0u);
    Rect window = shell_->window(labels.window_label)->content_rect().value_or(Rect{});
    // The pointer rests on the page, away from the toolbar.
    move_pointer(window.x + window.width / 2, window.y + window.height - 40);

    // The title goes away and comes back: the strip looks as it did.
    Rect title = element_on_screen(labels, "#toolbar-title", 4);
    Capture before = capture(title, "before");
    retitle(labels, "Ok");
    retitle(labels, "WWWWWWWWWWWWWWWWWWWW");
    retitle(labels, first);
    Capture after = capture(title, "after");
    EXPECT_EQ(differing_pixels(before, after), 0) << "the old titles left pixels on the toolbar";

    // A tooltip shows below its control over the page; the pointer goes straight on to the
    // next control, whose tooltip replaces it, and then leaves: the page looks as before.
    Rect control = element_on_screen(labels, "#toolbar-opacity-control", 0);
    Rect next = element_on_screen(labels, "#hide-mode-button", 0);
    Rect below{window.x, control.y + control.height, window.width, 110};
    Capture page_before = capture(below, "page_before");
    move_pointer(control.x + control.width / 2, control.y + control.height / 2);
    Capture with_tooltip = capture(below, "with_tooltip");
    EXPECT_GT(differing_pixels(page_before, with_tooltip), 100) << "no tooltip showed";
    move_pointer(next.x + next.width / 2, next.y + next.height / 2);
    Capture with_next = capture(below, "with_next_tooltip");
    EXPECT_GT(differing_pixels(with_tooltip, with_next), 100) << "the next tooltip did not show";
    move_pointer(window.x + window.width / 2, window.y + window.height - 40);
    Capture page_after = capture(below, "page_after");
    EXPECT_EQ(differing_pixels(page_before, page_after), 0) << "the tooltip left pixels over the page";

    // The menu opens and closes under a pointer that stays on its button: where the menu
    // was, below the button's own tooltip, the page shows again.
    Rect more = element_on_screen(labels, "#more-button", 0);
    Rect under_menu{window.x + window.width - 330, more.y + more.height + 120, 300, 160};
    Capture menu_before = capture(under_menu, "menu_before");
    move_pointer(more.x + more.width / 2, more.y + more.height / 2);
    ASSERT_EQ(std::system("xdotool click 1"), 0);
    Capture menu_open = capture(under_menu, "menu_open");
    EXPECT_GT(differing_pixels(menu_before, menu_open), 1000) << "the menu did not open";
    ASSERT_EQ(std::system("xdotool click 1"), 0);
    Capture menu_closed = capture(under_menu, "menu_closed");
    EXPECT_EQ(differing_pixels(menu_before, menu_closed), 0) << "the closed menu stayed on screen";
  });
}

// The menu in a window of the usual 620 points, first with the failure panel in it, then
// without: it shows whole both times, and the part it gave up shows the page again.
TEST_F(ToolbarPaintGuiTest, TheMenuFitsTheWindowAndAShrinkingMenuLeavesNoRowBehind) {
  testing::LoopbackHttpServer server(kPage);
  run_app([&] {
    BrowserLabels labels = open_page(server.url("/"), "Tide tables for Lowcove Harbour");
    ASSERT_NE(labels.id, 0u);
    auto window = shell_->window(labels.window_label);
    // A new window may open shorter, clear of the launcher's address field: the usual
    // size is set here.
    ASSERT_TRUE(window->set_inner_size(PhysicalSize{920, 620}));
    ASSERT_TRUE(wait_until([&] { return window->content_rect().value_or(Rect{}).height == 620; }, 5s));
    Rect area = window->content_rect().value_or(Rect{});
    ASSERT_EQ(area.height, 620);
    move_pointer(area.x + 40, area.y + area.height - 40);
    auto in_toolbar = [&](const std::string& script) {
      std::string answer = settle_in_page(labels.toolbar_label, "Promise.resolve((async () => { " + script + " })())");
      EXPECT_EQ(answer.rfind("ok:", 0), 0u) << script << " -> " << answer;
      return answer.rfind("ok:", 0) == 0 ? Json::parse(answer.substr(3)) : Json();
    };
    const std::string wait_frames = "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));";
    auto set_menu = [&](bool open) {
      in_toolbar("const menu = document.getElementById('more-menu');"
                 "if ((menu.dataset.open === 'true') !== " + std::string(open ? "true" : "false") + ") "
                 "document.getElementById('more-button').click(); return true;");
    };
    auto show_panel = [&](bool shown) {
      in_toolbar("document.getElementById('load-error-panel').hidden = " + std::string(shown ? "false" : "true") +
                 ";" + wait_frames + " return true;");
    };
    auto view_height = [&] { return shell_->web_view(labels.toolbar_label)->frame().value_or(Rect{}).height; };
    // The menu's box and whether it scrolls.
    auto menu_state = [&] {
      return in_toolbar("const menu = document.getElementById('more-menu'); const r = menu.getBoundingClientRect();"
                        "return [r.x, r.y, r.width, r.height, menu.scrollHeight > menu.clientHeight];");
    };

    set_menu(true);
    ASSERT_TRUE(wait_until([&] { return view_height() > 54; }, 5s));
    std::this_thread::sleep_for(300ms);
    const Json without_panel = menu_state();
    show_panel(true);
    EXPECT_TRUE(wait_until([&] { return menu_state()[3].get<double>() > without_panel[3].get<double>() + 40; }, 5s));
    const Json with_panel = menu_state();
    EXPECT_EQ(with_panel[4], false) << "the menu with the failure panel scrolls: " << with_panel.dump();
    EXPECT_TRUE(wait_until([&] { return view_height() >= with_panel[1].get<double>() + with_panel[3].get<double>(); }, 5s))
        << "the view " << view_height() << " cuts the menu " << with_panel.dump();
    EXPECT_LE(view_height(), 620);
    show_panel(false);
    set_menu(false);
    ASSERT_TRUE(wait_until([&] { return view_height() == 54; }, 5s));

    // The band the panel added at the menu's foot, below the room kept for the shadow of
    // the menu without it.
    Rect frame = shell_->web_view(labels.toolbar_label)->frame().value_or(Rect{});
    const double top = without_panel[1].get<double>() + without_panel[3].get<double>() + 36;
    const double bottom = with_panel[1].get<double>() + with_panel[3].get<double>() - 4;
    ASSERT_GT(bottom - top, 20) << with_panel.dump();
    Rect band{area.x + frame.x + with_panel[0].get<double>(), area.y + frame.y + top, with_panel[2].get<double>(),
              bottom - top};
    Capture page_only = capture(band, "band_page");
    set_menu(true);
    show_panel(true);
    Capture covered = capture(band, "band_menu_with_panel");
    EXPECT_GT(differing_pixels(page_only, covered), 1000) << "the menu with its panel did not cover the band";
    show_panel(false);
    Capture uncovered = capture(band, "band_menu_without_panel");
    EXPECT_EQ(differing_pixels(page_only, uncovered), 0) << "the shrunk menu left its old foot on the page";
    set_menu(false);
  });
}

}  // namespace
}  // namespace nimbra
