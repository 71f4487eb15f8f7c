// The toolbar says why a page does not work: the cause of a failed load, with a way out
// (http for a local server that speaks no TLS, the system's browser for the address that
// failed), and media the engine cannot play. Real pages from a loopback server.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "app_gui_harness.h"
#include "browser/page_notices.h"
#include "loopback_http_server.h"
#include "platform/system_opener.h"
#include "window/labels.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

// Stands in for the system's browser: keeps the addresses it was asked to open.
class RecordingOpener : public SystemOpener {
 public:
  Status open(std::string_view url) override {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(url);
    return {};
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
};

constexpr const char* kTlsPanelText =
    "网页加载失败：无法与网站建立安全连接（TLS 握手或证书验证失败）。"
    "如果这个网站只提供 http，可以改用 http 打开（连接不加密）。";

class ToolbarFailureGuiTest : public testing::AppGuiTest {
 protected:
  void add_services(PlatformServices& services) override {
    auto opener = std::make_unique<RecordingOpener>();
    opener_ = opener.get();
    services.opener = std::move(opener);
  }

  BrowserLabels open_window(const std::string& url) {
    Json created = command("main", "open_browser", {{"url", url}});
    if (!created.is_object()) return {};
    on_main([&] { (void)shell_->window("main")->hide(); });
    return labels_for(created["browserId"].get<BrowserId>());
  }

  // A text the page of `view` holds, read with `expression`.
  std::string text_in(const std::string& view, const std::string& expression) {
    std::string answer = settle_in_page(view, "Promise.resolve(String(" + expression + " ?? ''))");
    if (answer.rfind("ok:", 0) != 0) return answer;
    return Json::parse(answer.substr(3)).get<std::string>();
  }
  std::string toolbar_text(const BrowserLabels& labels, const std::string& expression) {
    return text_in(labels.toolbar_label, expression);
  }
  bool load_fails(const BrowserLabels& labels) {
    return wait_until([&] { return toolbar_text(labels, "document.body.dataset.browserLoadState") == "failed"; }, 15s);
  }
  // The page titled `title` has loaded (its title may come after the finish).
  bool page_shown(const BrowserLabels& labels, const std::string& title) {
    return wait_until(
        [&] {
          return toolbar_text(labels, "[document.body.dataset.browserLoadState, document.body.dataset.browserTitle]") ==
                     "finished," + title ||
                 toolbar_text(labels, "[document.body.dataset.browserLoadState, document.body.dataset.browserTitle]") ==
                     "title," + title;
        },
        15s);
  }
  void click_in_toolbar(const BrowserLabels& labels, const std::string& selector) {
    EXPECT_EQ(settle_in_page(labels.toolbar_label,
                             "Promise.resolve((document.querySelector('" + selector + "').click(), true))"),
              "ok:true")
        << selector;
  }

  // From now on the toolbar page keeps every notice it is told, in order.
  void record_notices(const BrowserLabels& labels) {
    ASSERT_EQ(settle_in_page(labels.toolbar_label,
                             "Promise.resolve((window.seenNotices = [], addEventListener('nimbra:page-notice',"
                             " (event) => seenNotices.push(event.detail.text)), true))"),
              "ok:true");
  }
  std::vector<std::string> notices(const BrowserLabels& labels) {
    auto list = parse_json_strict(toolbar_text(labels, "JSON.stringify(window.seenNotices || [])"));
    return list ? list->get<std::vector<std::string>>() : std::vector<std::string>{};
  }

  RecordingOpener* opener_ = nullptr;
};

TEST_F(ToolbarFailureGuiTest, AnHttpsAddressOnAPlainHttpServerNamesTLSAndOffersHttp) {
  testing::LoopbackHttpServer server("<!doctype html><title>Before</title><p>before</p>");
  server.set_page("/python/index.html", "<!doctype html><title>Python</title><p>served over http</p>");
  const std::string typed = "127.0.0.1:" + std::to_string(server.port()) + "/python/index.html";
  const std::string as_https = "https://" + typed;
  const std::string as_http = "http://" + typed;
  run_app([&] {
    BrowserLabels labels = open_window(server.url("/before"));
    ASSERT_NE(labels.id, 0u);
    ASSERT_TRUE(page_shown(labels, "Before"));

    // The address typed without a scheme opens as https; the server answers the TLS
    // handshake with plain http.
    EXPECT_EQ(settle_in_page(labels.toolbar_label,
                             "Promise.resolve((document.querySelector('#toolbar-address').value = '" + typed +
                                 "', document.querySelector('#toolbar-address-form').requestSubmit(), true))"),
              "ok:true");
    ASSERT_TRUE(load_fails(labels)) << toolbar_text(labels, "document.body.dataset.browserLoadState");
    EXPECT_EQ(toolbar_text(labels, "document.body.dataset.browserUrl"), as_https);
    EXPECT_EQ(toolbar_text(labels, "document.querySelector('#load-error-text').textContent"), kTlsPanelText);
    EXPECT_EQ(toolbar_text(labels, "document.querySelector('#load-error-panel').hidden"), "false");
    EXPECT_EQ(toolbar_text(labels, "document.querySelector('#load-error-http-button').hidden"), "false");
    EXPECT_EQ(toolbar_text(labels, "document.querySelector('#toolbar-status').textContent"),
              "网页加载失败，打开更多工具可重试");
    EXPECT_EQ(server.requests_for("/python/"), 0u) << "nothing went over http on its own";
    look("tls-failure-panel");

    // The panel's system-browser button opens the address that failed, not the page
    // still shown beneath it.
    click_in_toolbar(labels, "#load-error-external-button");
    EXPECT_TRUE(wait_until([&] { return !opener_->opened().empty(); }, 5s));
    EXPECT_EQ(opener_->opened(), (std::vector<std::string>{as_https}));

    // The http button loads the same address over http.
    click_in_toolbar(labels, "#load-error-http-button");
    ASSERT_TRUE(page_shown(labels, "Python"));
    EXPECT_EQ(text_in(labels.content_label, "location.href"), as_http);
    EXPECT_EQ(server.requests_for("/python/index.html"), 1u);
    EXPECT_EQ(toolbar_text(labels, "document.querySelector('#load-error-panel').hidden"), "true");
    EXPECT_EQ(toolbar_text(labels, "document.querySelector('#toolbar-address').value"), as_http);
  });
}

TEST_F(ToolbarFailureGuiTest, AFailedFirstLoadCanBeOpenedElsewhereAndRetried) {
  testing::LoopbackHttpServer server("<!doctype html><title>Served</title><p>served</p>");
  const std::string as_https = "https://127.0.0.1:" + std::to_string(server.port()) + "/first";
  run_app([&] {
    // The window's very first load fails: its view holds no address at all.
    BrowserLabels labels = open_window(as_https);
    ASSERT_NE(labels.id, 0u);
    ASSERT_TRUE(load_fails(labels));
    EXPECT_EQ(toolbar_text(labels, "document.querySelector('#load-error-text').textContent"), kTlsPanelText);

    // (What the panel's copy button puts on the clipboard.)
    EXPECT_EQ(call(labels.toolbar_label, "copy_browser_url"), "ok:" + Json(as_https).dump());
    click_in_toolbar(labels, "#load-error-external-button");
    EXPECT_TRUE(wait_until([&] { return !opener_->opened().empty(); }, 5s));
    EXPECT_EQ(opener_->opened(), (std::vector<std::string>{as_https}));
    EXPECT_EQ(toolbar_text(labels, "document.querySelector('#toolbar-status').textContent"), "使用系统浏览器打开完成");

    // A retry tries the same address again (the view alone would reload nothing).
    ASSERT_EQ(settle_in_page(labels.toolbar_label,
                             "Promise.resolve((window.seenStates = [], addEventListener('nimbra:navigation-state',"
                             " (event) => seenStates.push(event.detail.state + ' ' + event.detail.url)), true))"),
              "ok:true");
    click_in_toolbar(labels, "#load-error-retry-button");
    EXPECT_TRUE(wait_until([&] { return toolbar_text(labels, "seenStates.join('|')") ==
                                        "started " + as_https + "|failed " + as_https; }, 10s))
        << toolbar_text(labels, "seenStates.join('|')");
  });
}

TEST_F(ToolbarFailureGuiTest, OtherCausesAreNamedWithoutTheHttpButton) {
  testing::LoopbackHttpServer server("<!doctype html><title>Before</title>");
  // A port nobody listens on: the server's, once it is gone.
  std::string refused;
  {
    testing::LoopbackHttpServer gone("x");
    refused = "https://127.0.0.1:" + std::to_string(gone.port()) + "/nothing";
  }
  struct Case {
    std::string url;
    std::string text;
  };
  const Case cases[] = {
      {refused, "网页加载失败：服务器拒绝了连接，这个地址和端口上可能没有运行网站。"},
      {"https://nimbra-test-host.invalid/", "网页加载失败：找不到这个网址的服务器，请检查网址和网络连接。"},
      {"http://127.0.0.1:9/", "网页加载失败：浏览器不允许访问这个地址的端口。"},
  };
  run_app([&] {
    BrowserLabels labels = open_window(server.url("/"));
    ASSERT_NE(labels.id, 0u);
    ASSERT_TRUE(page_shown(labels, "Before"));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.url);
      EXPECT_EQ(call(labels.toolbar_label, "navigate_browser", {{"url", c.url}}), "ok:" + Json(c.url).dump());
      ASSERT_TRUE(load_fails(labels));
      EXPECT_EQ(toolbar_text(labels, "document.querySelector('#load-error-text').textContent"), c.text);
      EXPECT_EQ(toolbar_text(labels, "document.querySelector('#load-error-http-button').hidden"), "true");
      // Back to a page that loads, for the next case.
      EXPECT_EQ(call(labels.toolbar_label, "navigate_browser", {{"url", server.url("/")}}),
                "ok:" + Json(server.url("/")).dump());
      ASSERT_TRUE(page_shown(labels, "Before"));
    }
  });
}

// Bytes no decoder takes for a video.
std::string unplayable_video() {
  std::string bytes = std::string("\0\0\0\x18" "ftypmp42", 12);
  for (int i = 0; i < 400; ++i) bytes += "not a video frame ";
  return bytes;
}

TEST_F(ToolbarFailureGuiTest, MediaThePageCannotPlayIsToldOnItsOwnWindowsStatusLine) {
  testing::LoopbackHttpServer server("<!doctype html><title>Plain</title><p>plain</p>");
  server.set_file("/clip.mp4", "video/mp4", unplayable_video());
  server.set_page("/broken", "<!doctype html><title>Broken</title>"
                             "<video src='/clip.mp4' muted autoplay></video>"
                             "<video muted><source src='/clip.mp4?a' type='video/mp4'></video>");
  // Players with sources only: a type the engine does not take, then a file it cannot use.
  server.set_page("/sources", "<!doctype html><title>Sources</title><video muted>"
                              "<source src='/clip.mp4?b' type='video/x-no-such-format'>"
                              "<source src='/clip.mp4?c' type='video/mp4'></video>");
  // A page that fakes the errors itself, on players that never load anything (and a
  // lazily filled one without an address yet).
  server.set_page("/faker", "<!doctype html><title>Faker</title>"
                            "<video id=v preload=none src='/clip.mp4'><source id=s src='/clip.mp4'></video>"
                            "<video><source data-src='/clip.mp4'></video><script>"
                            "function fake() { for (const target of [v, s, document])"
                            " target.dispatchEvent(new Event('error')); }</script>");
  run_app([&] {
    BrowserLabels faker = open_window(server.url("/faker"));
    BrowserLabels other = open_window(server.url("/"));
    ASSERT_TRUE(faker.id != 0 && other.id != 0);
    ASSERT_TRUE(page_shown(faker, "Faker"));
    ASSERT_TRUE(page_shown(other, "Plain"));
    record_notices(faker);
    record_notices(other);

    // The page's own scripts cannot reach the channel, and a dispatched error is not
    // the engine's.
    EXPECT_EQ(text_in(faker.content_label, "typeof window.webkit"), "undefined");
    EXPECT_EQ(settle_in_page(faker.content_label, "Promise.resolve((fake(), true))"), "ok:true");
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(notices(faker).empty()) << notices(faker).front();

    EXPECT_EQ(call(faker.toolbar_label, "navigate_browser", {{"url", server.url("/broken")}}),
              "ok:" + Json(server.url("/broken")).dump());
    EXPECT_TRUE(wait_until([&] { return !notices(faker).empty(); }, 15s));
    std::this_thread::sleep_for(1500ms);  // both players have failed by now
    EXPECT_EQ(notices(faker), (std::vector<std::string>{kMediaUnplayableText})) << "once for the page";
    // On screen in the strip, as a failure.
    EXPECT_EQ(toolbar_text(faker, "document.querySelector('#toolbar-toast').textContent"), kMediaUnplayableText);
    EXPECT_EQ(toolbar_text(faker, "document.querySelector('#toolbar-toast').dataset.visible"), "true");
    EXPECT_EQ(toolbar_text(faker, "document.querySelector('#toolbar-toast').dataset.error"), "true");
    EXPECT_TRUE(notices(other).empty()) << "another window hears nothing";
    on_main([&] { (void)shell_->window(faker.window_label)->raise_without_focus(); });
    look("media-unplayable");

    // The next page is told anew.
    EXPECT_EQ(call(faker.toolbar_label, "navigate_browser", {{"url", server.url("/sources")}}),
              "ok:" + Json(server.url("/sources")).dump());
    EXPECT_TRUE(wait_until([&] { return notices(faker).size() == 2; }, 15s)) << notices(faker).size();
    EXPECT_EQ(server.requests_for("/clip.mp4?b"), 0u) << "a type it cannot play is not even fetched";
  });
}

}  // namespace
}  // namespace nimbra
