// A window's page options on the real shell, set from the toolbar's menu as the user
// does: mobile mode changes what a loopback site sees (the request's user agent and the
// page's navigator) and reloads it, and both it and auto-refresh come back after a
// restart. The refresh's timing is the unit tests' (the periods are half a minute and up);
// here the engine answers what it waits for: the typing probe and the keys in the page.
#include <future>
#include <memory>
#include <string>

#include "app_gui_harness.h"
#include "browser/auto_refresh.h"
#include "browser/user_agents.h"
#include "loopback_http_server.h"
#include "window/labels.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

constexpr const char* kProbePage =
    "<!doctype html><meta charset=utf-8><title>Who is asking</title>"
    "<meta name=viewport content='width=device-width,initial-scale=1'>"
    "<p id=seen>...</p><script>seen.textContent = navigator.userAgent;</script>";

constexpr const char* kFormPage =
    "<!doctype html><meta charset=utf-8><title>Status board</title>"
    "<input id=filter value=all><input id=go type=button value=Go><textarea id=note>draft</textarea>"
    "<div id=editor contenteditable>notes</div><iframe id=inner srcdoc='<input id=deep>'></iframe>";

class PageOptionsGuiTest : public testing::AppGuiTest {
 protected:
  // What the typing probe says in the page of `view`, run in the shell's world as the
  // timer runs it.
  std::string probe(const std::string& view) {
    auto answer = std::make_shared<std::promise<std::string>>();
    auto settled = answer->get_future();
    Status started = shell_->web_view(view)->run_isolated_async_script(
        typing_probe_script(),
        [answer](Result<std::string> result) { answer->set_value(result ? *result : "err:" + result.error()); });
    if (!started) return "err:" + started.error();
    if (settled.wait_for(5s) != std::future_status::ready) return "no answer";
    return settled.get();
  }

  Json in_page(const std::string& view, const std::string& expression) {
    std::string answer = settle_in_page(view, "Promise.resolve(" + expression + ")");
    return answer.rfind("ok:", 0) == 0 ? Json::parse(answer.substr(3)) : Json(answer);
  }

  // `property` of the toolbar's element `selector` ("hidden", "title", "dataset.open").
  Json in_toolbar(const BrowserLabels& labels, const std::string& selector, const std::string& property) {
    return in_page(labels.toolbar_label, "document.querySelector(\"" + selector + "\")." + property);
  }
  Json pressed(const BrowserLabels& labels, const std::string& selector) {
    return in_toolbar(labels, selector, "getAttribute('aria-pressed')");
  }

  // Clicks a control of the toolbar's menu as the user would (the menu opened first), and
  // waits for its answer to show.
  void click_in_menu(const BrowserLabels& labels, const std::string& selector, const std::string& shown) {
    if (in_toolbar(labels, "#more-menu", "dataset.open") != "true") {
      (void)in_toolbar(labels, "#more-button", "click()");
      EXPECT_TRUE(wait_until([&] { return in_toolbar(labels, "#more-menu", "dataset.open") == "true"; }, 5s));
    }
    (void)in_toolbar(labels, selector, "click()");
    EXPECT_TRUE(wait_until([&] { return pressed(labels, selector) == shown; }, 5s)) << selector;
  }

  // What the page saw once it loaded: the user agent and how wide its layout is.
  struct Seen {
    std::string agent;
    int width = 0;
    bool narrow = false;  // (max-width: 600px)
    bool touch = false;
  };
  int page_view_width(const BrowserLabels& labels) {
    auto view = shell_->web_view(labels.content_label);
    return view ? static_cast<int>(view->frame().value_or(Rect{}).width) : -1;
  }

  Seen seen(const BrowserLabels& labels) {
    Json answer = in_page(labels.content_label,
                          "({agent: document.querySelector('#seen')?.textContent ?? '', width: innerWidth,"
                          " narrow: matchMedia('(max-width: 600px)').matches,"
                          " touch: 'ontouchstart' in window || navigator.maxTouchPoints > 0})");
    if (!answer.is_object()) return {};
    return {answer["agent"].get<std::string>(), answer["width"].get<int>(), answer["narrow"].get<bool>(),
            answer["touch"].get<bool>()};
  }
};

TEST_F(PageOptionsGuiTest, MobileModeIsWhatTheSiteSeesAndBothOptionsComeBackAfterARestart) {
  testing::LoopbackHttpServer server(kProbePage);
  BrowserLabels labels;
  run_app([&] {
    Json created = command("main", "open_browser", {{"url", server.url("/probe")}});
    ASSERT_TRUE(created.is_object());
    labels = labels_for(created["browserId"].get<BrowserId>());
    ASSERT_TRUE(wait_until([&] { return seen(labels).agent == kContentUserAgent; }, 15s)) << seen(labels).agent;
    EXPECT_EQ(server.last_user_agent("/probe"), kContentUserAgent);
    // A phone-sized window: the layout is as wide as the page view, whatever the page's
    // viewport tag asks.
    on_main([&] { ASSERT_TRUE(shell_->window(labels.window_label)->set_frame({100, 100, 480, 640})); });
    const auto phone_sized = [&] { return page_view_width(labels) < 500 && seen(labels).width == page_view_width(labels); };
    ASSERT_TRUE(wait_until(phone_sized, 5s)) << seen(labels).width << " in a view " << page_view_width(labels) << " wide";
    EXPECT_TRUE(seen(labels).narrow);
    const size_t loads = server.requests_for("/probe");

    click_in_menu(labels, "#menu-mobile-mode-button", "true");
    EXPECT_TRUE(wait_until([&] { return seen(labels).agent == kMobileUserAgent; }, 15s)) << seen(labels).agent;
    EXPECT_EQ(server.last_user_agent("/probe"), kMobileUserAgent);
    EXPECT_EQ(server.requests_for("/probe"), loads + 1) << "switching loads the page again, once";
    const Seen phone = seen(labels);
    EXPECT_EQ(phone.width, page_view_width(labels));
    EXPECT_FALSE(phone.touch) << "a desktop engine reports no touch screen";

    click_in_menu(labels, "#menu-mobile-mode-button", "false");
    EXPECT_TRUE(wait_until([&] { return seen(labels).agent == kContentUserAgent; }, 15s));
    EXPECT_EQ(server.last_user_agent("/probe"), kContentUserAgent);

    click_in_menu(labels, "#menu-mobile-mode-button", "true");
    click_in_menu(labels, "[data-auto-refresh='300']", "true");
    EXPECT_EQ(in_toolbar(labels, "#auto-refresh-badge", "hidden"), false);
    EXPECT_EQ(in_toolbar(labels, "#auto-refresh-badge", "title"), "每 5 分钟自动刷新");
    Json options = command(labels.toolbar_label, "get_browser_overlay_options");
    EXPECT_EQ(options["mobileMode"], true);
    EXPECT_EQ(options["autoRefresh"], 300);
  });

  run_app([&] {
    ASSERT_TRUE(wait_until([&] { return shell_->web_view(labels.content_label) != nullptr; }, 10s));
    // The restored page asked as a phone from its first request on.
    EXPECT_TRUE(wait_until([&] { return seen(labels).agent == kMobileUserAgent; }, 15s)) << seen(labels).agent;
    EXPECT_EQ(server.last_user_agent("/probe"), kMobileUserAgent);
    EXPECT_TRUE(wait_until([&] { return pressed(labels, "[data-auto-refresh='300']") == "true"; }, 10s));
    EXPECT_EQ(pressed(labels, "#menu-mobile-mode-button"), "true");
    EXPECT_EQ(in_toolbar(labels, "#auto-refresh-badge", "hidden"), false);

    click_in_menu(labels, "[data-auto-refresh='0']", "true");
    EXPECT_EQ(in_toolbar(labels, "#auto-refresh-badge", "hidden"), true);
  });
}

TEST_F(PageOptionsGuiTest, TheEngineTellsWhatTheUserTypedAndWhenAKeyWasPressed) {
  testing::LoopbackHttpServer server(kFormPage);
  run_app([&] {
    Json created = command("main", "open_browser", {{"url", server.url("/board")}});
    ASSERT_TRUE(created.is_object());
    const BrowserLabels labels = labels_for(created["browserId"].get<BrowserId>());
    ASSERT_EQ(in_page(labels.content_label, "document.title"), "Status board");
    struct Case {
      const char* name;
      const char* step;  // run in the page first
      const char* typing;
    };
    const Case cases[] = {
        {"nothing focused", "document.activeElement.blur()", "false"},
        {"a field as the page filled it", "document.querySelector('#filter').focus()", "false"},
        {"a field the user changed", "document.querySelector('#filter').value = 'errors only'", "true"},
        {"a button", "document.querySelector('#go').focus()", "false"},
        {"a text area the user changed",
         "(() => { const n = document.querySelector('#note'); n.focus(); n.value += '!'; })()", "true"},
        {"an element edited in place", "document.querySelector('#editor').focus()", "true"},
        {"a field in a frame of the page's origin",
         "(() => { const d = document.querySelector('#inner').contentDocument.querySelector('#deep');"
         " d.focus(); d.value = 'x'; })()", "true"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      (void)in_page(labels.content_label, std::string("(() => { ") + c.step + "; return 1; })()");
      EXPECT_EQ(probe(labels.content_label), c.typing);
    }

    auto content = shell_->web_view(labels.content_label);
    auto pressed = [&] { return content->key_pressed_within(kTypingQuietPeriod).value_or(false); };
    EXPECT_FALSE(pressed());
    (void)in_page(labels.content_label, "(() => { document.querySelector('#filter').focus(); return 1; })()");
    on_main([&] {
      (void)shell_->window(labels.window_label)->set_focus();
      (void)content->focus();
    });
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(std::system("xdotool type --delay 30 ok"), 0);
    EXPECT_TRUE(wait_until(pressed, 5s)) << "a key in the page";
    EXPECT_FALSE(content->key_pressed_within(1ms).value_or(true)) << "and only for the while asked";
  });
}

}  // namespace
}  // namespace nimbra
