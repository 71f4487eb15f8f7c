/*
 * Checks what happens to an address that a page, a pop-up or a toolbar command asks for, using
 * fake web views, a fake system opener and a recorded diagnostics log. Web addresses load in the
 * content view, mail, telephone and SMS links go to the system opener, and other schemes are
 * refused. Page requests also pass a gate that ties each hand-off to a user action. Toolbar
 * commands use the live address of the view, or the address that failed if the last load did not
 * succeed.
 */
#include "browser/navigation.h"

#include <gtest/gtest.h>

#include "browser_window_fixture.h"

namespace nimbra {
namespace {

using testing::BrowserWindowTest;

// The order of the members matters: labels opens the window, and content then looks up that
// window's view, so labels has to be initialised first.
struct NavigationTest : BrowserWindowTest {
  BrowserLabels labels = open("https://start.test/");
  std::shared_ptr<testing::FakeWebView> content = content_of(labels);
};

TEST_F(NavigationTest, WebLoadsExternalGoesToTheSystemEverythingElseIsRefused) {
  struct Case {
    const char* url;
    NavigationDecision decision;
    const char* handed_to_system;  // nullptr: nothing
  };
  const Case cases[] = {
      {"https://example.com/page", NavigationDecision::allow, nullptr},
      {"HTTP://Example.com", NavigationDecision::allow, nullptr},
      {"mailto:someone@example.com", NavigationDecision::cancel, "mailto:someone@example.com"},
      {"tel:+1-555-0100", NavigationDecision::cancel, "tel:+1-555-0100"},
      {"SMS:+15550100", NavigationDecision::cancel, "sms:+15550100"},
      {"file:///etc/passwd", NavigationDecision::cancel, nullptr},
      {"javascript:alert(1)", NavigationDecision::cancel, nullptr},
      {"nimbra://localhost/index.html?view=settings", NavigationDecision::cancel, nullptr},
      {"about:blank", NavigationDecision::cancel, nullptr},
      {"not a url", NavigationDecision::cancel, nullptr},
  };
  // Each case gets a new user action number, because the gate grants one hand-off per action; with
  // a fixed number the tel and SMS cases would be refused. This gate is local to the test, so
  // using action 1 again on the real view below still works.
  ExternalHandOffGate gate;
  uint64_t user_action = 0;
  for (const Case& c : cases) {
    // Comparing counts tells a hand-off from a plain refusal, as both return cancel.
    const size_t before = opener.opened().size();
    EXPECT_EQ(on_navigation(services, labels.id, gate, {c.url, ++user_action}), c.decision) << c.url;
    auto opened = opener.opened();
    if (c.handed_to_system) {
      ASSERT_EQ(opened.size(), before + 1) << c.url;
      EXPECT_EQ(opened.back(), c.handed_to_system);
    } else {
      EXPECT_EQ(opened.size(), before) << c.url;
    }
  }
  // The content view's own handler is the one installed.
  EXPECT_EQ(content->fire_navigation("mailto:a@b.test", 1), NavigationDecision::cancel);
  EXPECT_EQ(opener.opened().back(), "mailto:a@b.test");
  EXPECT_EQ(content->loads().size(), 0u) << "the page stays where it is";
  EXPECT_TRUE(diagnostics.lines().empty());
}

TEST_F(NavigationTest, AFailedHandOffIsLoggedWithItsScheme) {
  // A failed hand-off does not turn into a page load: the navigation is still cancelled. The log
  // line carries the scheme but not the number being dialled.
  opener.fail_with("没有默认应用");
  EXPECT_EQ(content->fire_navigation("tel:123", 1), NavigationDecision::cancel);
  EXPECT_EQ(diagnostics.lines(),
            (std::vector<std::string>{"EXTERNAL_PROTOCOL_ERROR scheme=tel error=没有默认应用"}));
}

TEST_F(NavigationTest, PopUpsNeverBecomeWindows) {
  // The count is taken before any pop-up and compared after them, so the test does not depend on
  // how many windows the fixture opens.
  const size_t windows = shell.windows().size();
  content->fire_new_window("https://popup.test/ad");
  EXPECT_EQ(content->loads(), (std::vector<std::string>{"https://popup.test/ad"})) << "loads in place";
  // The web pop-up above needed no user action to load in place, but leaving for the system does,
  // so one is given here.
  content->fire_new_window("tel:+15550100", 1);
  EXPECT_EQ(opener.opened(), (std::vector<std::string>{"tel:+15550100"}));
  // Neither of these loads anything or leaves a log line; the exact list of two diagnostics at the
  // end would show it.
  content->fire_new_window("javascript:void(0)");
  content->fire_new_window("");
  EXPECT_EQ(content->loads().size(), 1u);
  EXPECT_EQ(shell.windows().size(), windows);

  content->fail_operation("load_url", "加载失败");
  content->fire_new_window("https://popup.test/2");
  ExternalHandOffGate gate;
  // No window has identifier 999, so there is no view to load into, and the request ends as a log
  // entry.
  on_new_window(services, 999, gate, {"https://popup.test/3", 0});  // a page that is gone
  EXPECT_EQ(diagnostics.lines(), (std::vector<std::string>{"BROWSER_POPUP_ERROR 加载失败",
                                                           "BROWSER_POPUP_ERROR 发起弹窗的网页已关闭"}));
}

TEST_F(NavigationTest, OnlyAUserActionHandsALinkToTheSystemAndOnlyOnce) {
  auto toolbar = toolbar_of(labels);
  // A page's own script (timers, hidden frames) carries no user action: 30 of them open
  // nothing; one click opens one mail program, however many links it fires.
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(content->fire_navigation("mailto:a@b.test?attach=/etc/passwd"), NavigationDecision::cancel);
    content->fire_new_window("mailto:a@b.test");
  }
  EXPECT_TRUE(opener.opened().empty());
  // The number stands for one user action, and the window shares it between navigations and
  // pop-ups. Of the six requests under 7 only the first mailto is opened; the tel pop-up is
  // refused, and sms passes because 8 is a new action.
  for (int i = 0; i < 5; ++i) content->fire_navigation("mailto:a@b.test", 7);
  content->fire_new_window("tel:+15550100", 7);
  content->fire_navigation("sms:+15550100", 8);
  EXPECT_EQ(opener.opened(), (std::vector<std::string>{"mailto:a@b.test", "sms:+15550100"}));
  // Each refusal is logged and shown on the status line.
  ASSERT_FALSE(diagnostics.lines().empty());
  // The log names the window and the scheme only, so the address with its attach parameter stays
  // out of it.
  EXPECT_EQ(diagnostics.lines().front(), "EXTERNAL_PROTOCOL_REFUSED id=" + std::to_string(labels.id) + " scheme=mailto");
  ASSERT_FALSE(toolbar->scripts().empty());
  EXPECT_NE(toolbar->scripts().back().find("nimbra:page-notice"), std::string::npos);
  EXPECT_NE(toolbar->scripts().back().find("已阻止网页自动打开外部程序"), std::string::npos);
}

TEST_F(NavigationTest, ShellNoticesReachTheStatusLine) {
  auto toolbar = toolbar_of(labels);
  struct Case {
    PageNoticeKind kind;
    const char* detail;
    const char* text;
    bool error;
  };
  // Only the download kinds put the detail into the text. The media case passes a detail on
  // purpose to show that it is dropped in favour of fixed wording.
  const Case cases[] = {
      {PageNoticeKind::download_refused, "", "已阻止网页自动下载文件", true},
      {PageNoticeKind::download_started, "/home/a/Downloads/report (1).pdf", "正在下载到 /home/a/Downloads/report (1).pdf", false},
      {PageNoticeKind::download_finished, "/home/a/Downloads/a\"b.pdf", "已下载到 /home/a/Downloads/a\"b.pdf", false},
      {PageNoticeKind::download_failed, "磁盘已满", "下载失败：磁盘已满", true},
      {PageNoticeKind::print_refused, "", "已阻止网页自动打印", true},
      {PageNoticeKind::crashed, "", "网页反复崩溃，已停止自动重新加载。可以重试，或改用系统浏览器。", true},
      {PageNoticeKind::out_of_memory, "", "网页占用的内存过多，已被停止。可以重试，或改用系统浏览器。", true},
      {PageNoticeKind::media_unplayable, "page text is never shown",
       "无法播放网页中的视频或音频：格式不受支持或缺少解码器（可安装 gstreamer1.0-libav、gstreamer1.0-plugins-bad）",
       true},
  };
  for (const Case& c : cases) {
    content->fire_notice(c.kind, c.detail);
    Json detail = Json::object();
    detail["browserId"] = labels.id;
    detail["text"] = c.text;
    detail["error"] = c.error;
    // Only the two kinds that report a stopped page ask for the panel; the others set it to false.
    detail["panel"] = c.kind == PageNoticeKind::crashed || c.kind == PageNoticeKind::out_of_memory;
    // The detail goes into the script as dumped JSON, so the quote in the file name a"b.pdf is
    // escaped and cannot end the string early.
    EXPECT_EQ(toolbar->scripts().back(),
              "window.dispatchEvent(new CustomEvent('nimbra:page-notice',{detail:" + detail.dump() + "}));")
        << c.text;
  }
}

TEST_F(NavigationTest, NavigateChecksAndNormalisesTheAddress) {
  // The view loads the same normalised form that the caller gets back: scheme and host in lower
  // case, with a slash as the path.
  EXPECT_EQ(*navigate_browser(services, labels, "HTTPS://Example.COM"), "https://example.com/");
  EXPECT_EQ(content->loads().back(), "https://example.com/");
  // A bare word is refused as malformed and is not completed into an address.
  EXPECT_EQ(navigate_browser(services, labels, "example").error(), "网址格式无效");
  EXPECT_EQ(navigate_browser(services, labels, "ftp://example.com/").error(), "只允许打开 HTTP 或 HTTPS 网页");
  // The count is still one, so neither refused address reached the view.
  EXPECT_EQ(content->loads().size(), 1u);
}

TEST_F(NavigationTest, HistoryReloadAndTheLiveAddress) {
  EXPECT_EQ(*go_back_browser(services, labels), false) << "the first page has nothing behind it";
  // Index 1 makes two.test the current page with one.test behind it, so going back and then
  // forward visits both.
  content->set_history({"https://one.test/", "https://two.test/"}, 1);
  EXPECT_EQ(*go_back_browser(services, labels), true);
  EXPECT_EQ(*current_browser_url(services, labels), "https://one.test/");
  EXPECT_EQ(*go_forward_browser(services, labels), true);
  EXPECT_EQ(*copy_browser_url(services, labels), "https://two.test/");
  EXPECT_EQ(*reload_browser(services, labels), Json(nullptr));
  EXPECT_EQ(content->reload_calls(), 1);
}

TEST_F(NavigationTest, AfterAFailedLoadTheAddressToolsActOnTheAddressThatFailed) {
  const std::string failing = "https://127.0.0.1:8765/python/index.html";
  // The view holds nothing after a window's failed first load, and the page before after
  // a later one; either way the toolbar names the failed address.
  for (const std::string shown : {"", "https://start.test/"}) {
    SCOPED_TRACE(shown);
    // A failed load is reported as a start followed by a failure, and it is the failure that makes
    // the commands prefer this address.
    content->fire_load(LoadEventKind::started, failing);
    content->fire_load_failed(failing, LoadFailure::failed, LoadFailureCause::tls);
    content->set_current_url(shown);
    EXPECT_EQ(*current_browser_url(services, labels), shown) << "the view's own address is still told";
    EXPECT_EQ(*copy_browser_url(services, labels), failing);
    EXPECT_EQ(*open_browser_external(services, labels), Json(nullptr));
    EXPECT_EQ(opener.opened().back(), failing);
    // The count is compared with its earlier value because a retry must go through a new load.
    // Reloading the view would repeat whatever it shows, which is nothing in the first round and
    // the previous page in the second.
    const int reloads = content->reload_calls();
    EXPECT_EQ(*reload_browser(services, labels), Json(nullptr));
    EXPECT_EQ(content->loads().back(), failing) << "a retry loads the failed address again";
    EXPECT_EQ(content->reload_calls(), reloads);
  }
  // Once another load is under way, or done, the live address counts again.
  content->fire_load(LoadEventKind::started, "https://next.test/");
  content->set_current_url("https://next.test/");
  // The start event alone is enough to drop the failed address; the load need not have finished.
  EXPECT_EQ(*copy_browser_url(services, labels), "https://next.test/");
  content->fire_load(LoadEventKind::finished, "https://next.test/");
  EXPECT_EQ(*open_browser_external(services, labels), Json(nullptr));
  EXPECT_EQ(opener.opened().back(), "https://next.test/");
  EXPECT_EQ(*reload_browser(services, labels), Json(nullptr));
  // This single call comes from the reload just above, which confirms that both retries in the
  // loop added none.
  EXPECT_EQ(content->reload_calls(), 1);
}

TEST_F(NavigationTest, CommandsOnAClosedPageReportIt) {
  // Only the content view is closed. The labels are plain values that outlive it, so each command
  // has to notice for itself that the view is gone.
  ASSERT_TRUE(content->close());
  for (auto result : {navigate_browser(services, labels, "https://a.test/"), go_back_browser(services, labels),
                      go_forward_browser(services, labels), reload_browser(services, labels),
                      current_browser_url(services, labels), copy_browser_url(services, labels),
                      open_browser_external(services, labels)}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "浏览内容 WebView 已不可用");
  }
}

TEST_F(NavigationTest, OpeningWithTheSystem) {
  content->set_current_url("https://Start.test/page");
  EXPECT_EQ(*open_browser_external(services, labels), Json(nullptr));
  EXPECT_EQ(*open_web_url(services, "https://example.com"), Json(nullptr));
  EXPECT_EQ(*open_external_url(services, "sms:+15550100"), Json(nullptr));
  EXPECT_EQ(opener.opened(), (std::vector<std::string>{"https://start.test/page", "https://example.com/",
                                                       "sms:+15550100"}));

  // The two entry points accept separate sets of schemes: one refuses web addresses and the other
  // refuses mailto.
  EXPECT_EQ(open_external_url(services, "https://example.com").error(), "只允许 mailto、tel 或 sms 外部协议");
  EXPECT_EQ(open_external_url(services, "no scheme").error(), "外部链接格式无效");
  EXPECT_EQ(open_web_url(services, "mailto:a@b.test").error(), "只允许打开 HTTP 或 HTTPS 网页");
  // The view's live address gets the same check as one passed in, so a blank page is not handed to
  // the system.
  content->set_current_url("about:blank");
  EXPECT_EQ(open_browser_external(services, labels).error(), "只允许打开 HTTP 或 HTTPS 网页");

  opener.fail_with("启动失败");
  EXPECT_EQ(open_web_url(services, "https://example.com").error(), "启动失败");
  // Three hand-offs succeeded and the failed one is recorded by the fake as well, which makes
  // four. The refused addresses in between never reached the opener.
  EXPECT_EQ(opener.opened().size(), 4u);
}

}  // namespace
}  // namespace nimbra
