// The embedded page in real WebKit: the launcher, a browser window's toolbar, the
// settings window and the storage probe page, driven through their DOM (clicks, input and
// key events dispatched in the page) with the effects checked on both sides: in the page,
// in the native windows, and in the commands' answers and the files on disk.
// Runs under Xvfb with a window manager and a session bus (run-gui-test.sh).
//
// With NIMBRA_SCREENSHOT_DIR set, one more test seeds realistic data and writes the
// documentation screenshots there (scripts/screenshots.sh).
#include <cairo.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "app_gui_harness.h"
#include "window/labels.h"
#include "loopback_http_server.h"
#include "page_prelude.h"
#include "platform/shortcut_service.h"

namespace nimbra {
namespace {

using testing::AppGuiTest;
using namespace std::chrono_literals;

// Every page takes its title from its path ("/first" is titled "first"), so a window's
// title tells which page it shows.
constexpr const char* kTitledPage =
    "<!doctype html><meta charset=\"utf-8\"><title>page</title>"
    "<script>document.title = decodeURIComponent(location.pathname.slice(1)) || 'home';</script>"
    "<p>test page</p>";


std::string js_string(const std::string& text) { return Json(text).dump(); }

Json read_json_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  auto document = parse_json_strict(std::string(std::istreambuf_iterator<char>(in), {}));
  return document ? *document : Json();
}

// A server that takes connections and never answers: a page load that stalls.
class StallingHttpServer {
 public:
  StallingHttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("stalling server: bind/listen failed");
    }
    port_ = ntohs(address.sin_port);
  }
  ~StallingHttpServer() { ::close(listener_); }

  // Connections wait in the listen queue, unanswered, until the server goes away.
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
};

class PageGuiTest : public AppGuiTest {
 protected:
  // Runs `body` (statements ending in a return; may await) in the page of `view` and
  // answers the returned value. A rejection or no answer fails the test.
  Json run(const std::string& view, const std::string& body) {
    std::string answer =
        settle_in_page(view, "(async () => { " + std::string(testing::kPagePrelude) + body + "\n})()");
    if (answer.rfind("ok:", 0) != 0) {
      ADD_FAILURE() << "in " << view << ": " << body << "\n  -> " << answer;
      return Json();
    }
    if (answer == "ok:undefined") return Json();
    auto parsed = parse_json_strict(answer.substr(3));
    if (!parsed) ADD_FAILURE() << "unreadable answer from " << view << ": " << answer;
    return parsed ? *parsed : Json();
  }

  // Waits in the page until `expression` equals `expected` (compared as JSON), at most
  // `limit`; answers its last value, so a failed expectation shows what the page had.
  Json wait_for(const std::string& view, const std::string& expression, const Json& expected,
                std::chrono::milliseconds limit = 10s) {
    return run(view, "const want = JSON.stringify(" + expected.dump() + "); let last;\n"
                     "await until(() => { last = (" + expression + "); return JSON.stringify(last) === want; }, " +
                         std::to_string(limit.count()) + ");\n"
                     "return last === undefined ? null : last;");
  }

  // Counts the page's bridge calls by command (window.sent), their answers
  // (window.answered) and the most that were under way at once (window.mostInFlight);
  // keeps each command's last arguments (window.lastArgs); window.onSend sees each call.
  void count_bridge_calls(const std::string& view) {
    run(view, R"js(
      if (window.sent) return true;
      window.sent = {}; window.answered = {}; window.lastArgs = {}; window.mostInFlight = {};
      const inFlight = {};
      const handler = window.webkit.messageHandlers.nimbra;
      const post = handler.postMessage.bind(handler);
      handler.postMessage = (message) => {
        const name = message.command;
        window.onSend?.(message);
        sent[name] = (sent[name] ?? 0) + 1;
        lastArgs[name] = message.args;
        inFlight[name] = (inFlight[name] ?? 0) + 1;
        mostInFlight[name] = Math.max(mostInFlight[name] ?? 0, inFlight[name]);
        const settled = () => { answered[name] = (answered[name] ?? 0) + 1; inFlight[name] -= 1; };
        const reply = post(message);
        reply.then(settled, settled);
        return reply;
      };
      return true;)js");
  }

  std::string text_of(const std::string& view, const std::string& selector) {
    Json value = run(view, "return text(" + js_string(selector) + ");");
    return value.is_string() ? value.get<std::string>() : value.dump();
  }

  // Opens a browser window from the launcher and waits until its toolbar page runs.
  BrowserLabels open_window(const std::string& url) {
    Json opened = command("main", "open_browser", {{"url", url}});
    BrowserLabels labels = labels_for(opened.value("browserId", BrowserId{0}));
    EXPECT_EQ(wait_for(labels.toolbar_label, "document.body.dataset.view", "browser"), "browser");
    return labels;
  }

  Json app_data() { return read_json_file(data_directory() / "app-data.json"); }

 public:
  Shell* shell() const { return shell_; }
  using AppGuiTest::on_main;
};

// ----- Launcher: address form and window list -----------------------------------------

TEST_F(PageGuiTest, TheLauncherOpensWindowsAndItsListFollowsThem) {
  testing::LoopbackHttpServer server(kTitledPage);
  run_app([&] {
    EXPECT_EQ(wait_for("main", "text('#window-count-label')", "暂无窗口"), "暂无窗口");
    EXPECT_EQ(run("main", "return [$('#window-empty').hidden, $('#window-list').hidden];"),
              Json::parse("[false, true]"));
    // The launcher's page has the keyboard focus from the start: Ctrl+K and typing work
    // without a click first.
    EXPECT_EQ(wait_for("main", "document.hasFocus()", true), true);
    EXPECT_EQ(run("main", "key(document.body, { key: 'k', code: 'KeyK', ctrlKey: true });"
                          "return document.activeElement.id;"),
              "address-input");

    // Typing an address and pressing "打开" opens a browser window on it.
    const std::string first = server.url("/first");
    run("main", "$('#address-input').value = " + js_string("  " + first + "  ") +
                    "; $('#open-submit').click(); return true;");
    EXPECT_EQ(wait_for("main", "text('#form-message')", "已创建浏览窗口 #1。"), "已创建浏览窗口 #1。");
    EXPECT_EQ(run("main", "return $('#address-input').value;"), first);
    auto window = shell_->window("browser-window-1");
    ASSERT_TRUE(window);
    EXPECT_TRUE(wait_until([&] { return window->is_visible().value_or(false); }, 5s));
    auto content_url = shell_->web_view("browser-content-1")->url();
    ASSERT_TRUE(content_url);
    EXPECT_EQ(*content_url, first);

    const std::string items =
        "$$('#window-list .window-item').map((item) => [Number(item.dataset.browserId), "
        "item.querySelector('.window-item-title').textContent, "
        "item.querySelector('.window-item-state').textContent.trim(), "
        "[...item.querySelectorAll('button')].map((button) => button.getAttribute('aria-label'))])";
    EXPECT_EQ(wait_for("main", items,
                       Json::parse(R"([[1, "first", "正在显示 · 已置顶", ["聚焦窗口", "隐藏窗口", "关闭窗口"]]])")),
              Json::parse(R"([[1, "first", "正在显示 · 已置顶", ["聚焦窗口", "隐藏窗口", "关闭窗口"]]])"));
    EXPECT_EQ(run("main", "return [text('#window-count-label'), $('#window-empty').hidden, $('#window-list').hidden];"),
              Json::parse(R"(["1 个窗口 · 1 个正在显示", true, false])"));

    // While nothing changes the launcher does not ask for the list at all, and a read
    // that finds nothing changed leaves the list's part of the page untouched (a write of
    // the same text still costs a layout and a paint).
    count_bridge_calls("main");
    run("main", "window.listAsksBefore = sent.list_browser_windows ?? 0;"
                "window.listAnswersBefore = answered.list_browser_windows ?? 0;"
                "window.listChanges = []; new MutationObserver((records) => listChanges.push(...records.map("
                "(record) => `${record.type} ${record.target.id || record.target.nodeName}`)))"
                ".observe($('.windows-panel'), { subtree: true, childList: true, characterData: true, attributes: true });"
                "return true;");
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(run("main", "return [(sent.list_browser_windows ?? 0) - listAsksBefore, listChanges];"),
              Json::parse("[0, []]"));
    run("main", "window.dispatchEvent(new CustomEvent('nimbra:browser-windows-changed')); return true;");
    EXPECT_EQ(wait_for("main", "(answered.list_browser_windows ?? 0) >= listAnswersBefore + 1", true), true);
    EXPECT_EQ(run("main", "await sleep(50); return listChanges;"), Json::array());

    // A change made in the window itself reaches the list at once, without a poll.
    command("browser-toolbar-1", "set_browser_always_on_top", {{"alwaysOnTop", false}});
    const Json not_on_top = Json::parse(R"([[1, "first", "正在显示 · 未置顶", ["聚焦窗口", "隐藏窗口", "关闭窗口"]]])");
    EXPECT_EQ(wait_for("main", items, not_on_top, 1s), not_on_top);
    command("browser-toolbar-1", "set_browser_always_on_top", {{"alwaysOnTop", true}});
    EXPECT_EQ(wait_for("main", "text('.window-item-state')", "正在显示 · 已置顶", 1s), "正在显示 · 已置顶");

    run("main", "$('#address-input').value = " + js_string(server.url("/second")) +
                    "; $('#open-submit').click(); return true;");
    EXPECT_EQ(wait_for("main", "text('#window-count-label')", "2 个窗口 · 2 个正在显示"), "2 个窗口 · 2 个正在显示");

    // A hidden window offers "显示窗口" and "关闭窗口" only.
    run("main", "$('#window-list [data-browser-id=\"1\"] button[aria-label=\"隐藏窗口\"]').click(); return true;");
    EXPECT_EQ(wait_for("main", "text('#form-message')", "窗口已隐藏"), "窗口已隐藏");
    EXPECT_TRUE(wait_until([&] { return !window->is_visible().value_or(true); }, 5s));
    const Json hidden_first = Json::parse(
        R"([[1, "first", "已隐藏 · 已置顶", ["显示窗口", "关闭窗口"]],
            [2, "second", "正在显示 · 已置顶", ["聚焦窗口", "隐藏窗口", "关闭窗口"]]])");
    EXPECT_EQ(wait_for("main", items, hidden_first), hidden_first);
    EXPECT_EQ(text_of("main", "#window-count-label"), "2 个窗口 · 1 个正在显示");

    run("main", "$('#window-list [data-browser-id=\"1\"] button[aria-label=\"显示窗口\"]').click(); return true;");
    EXPECT_EQ(wait_for("main", "text('#form-message')", "窗口已显示"), "窗口已显示");
    EXPECT_TRUE(wait_until([&] { return window->is_visible().value_or(false); }, 5s));

    run("main", "$('#hide-all-button').click(); return true;");
    EXPECT_EQ(wait_for("main", "text('#window-count-label')", "2 个窗口 · 0 个正在显示"), "2 个窗口 · 0 个正在显示");
    EXPECT_EQ(text_of("main", "#form-message"), "已隐藏全部窗口");
    EXPECT_FALSE(window->is_visible().value_or(true));
    EXPECT_FALSE(shell_->window("browser-window-2")->is_visible().value_or(true));

    run("main", "$('#show-all-button').click(); return true;");
    EXPECT_EQ(wait_for("main", "text('#window-count-label')", "2 个窗口 · 2 个正在显示"), "2 个窗口 · 2 个正在显示");
    EXPECT_EQ(text_of("main", "#form-message"), "已显示全部窗口");
    EXPECT_TRUE(window->is_visible().value_or(false));

    run("main", "$('#window-list [data-browser-id=\"2\"] button[aria-label=\"聚焦窗口\"]').click(); return true;");
    EXPECT_EQ(wait_for("main", "text('#form-message')", "窗口已聚焦"), "窗口已聚焦");

    run("main", "$('#window-list [data-browser-id=\"1\"] button[aria-label=\"关闭窗口\"]').click(); return true;");
    EXPECT_EQ(wait_for("main", "text('#window-count-label')", "1 个窗口 · 1 个正在显示"), "1 个窗口 · 1 个正在显示");
    EXPECT_EQ(text_of("main", "#form-message"), "窗口已关闭");
    EXPECT_TRUE(wait_until([&] { return shell_->window("browser-window-1") == nullptr; }, 5s));

    // "关闭全部" asks first; declining changes nothing.
    run("main", "window.confirm = (question) => { window.asked = question; return false; };"
                "$('#close-all-button').click(); return true;");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(run("main", "return [window.asked, text('#window-count-label')];"),
              Json::parse(R"(["确定关闭全部悬浮网页窗口吗？", "1 个窗口 · 1 个正在显示"])"));
    run("main", "window.confirm = () => true; $('#close-all-button').click(); return true;");
    EXPECT_EQ(wait_for("main", "text('#window-count-label')", "暂无窗口"), "暂无窗口");
    EXPECT_EQ(run("main", "return [text('#form-message'), $('#window-empty').hidden, $('#window-list').hidden];"),
              Json::parse(R"(["已关闭全部窗口", false, true])"));
    EXPECT_TRUE(wait_until([&] { return shell_->window("browser-window-2") == nullptr; }, 5s));
  });
}

// ----- Toolbar of a browser window ---------------------------------------------------

TEST_F(PageGuiTest, TheToolbarFollowsPageLoadsFromItsAddressField) {
  testing::LoopbackHttpServer server(kTitledPage);
  run_app([&] {
    const BrowserLabels window = open_window(server.url("/first"));
    const std::string bar = window.toolbar_label;
    // A machine named by its address: the badge takes the page's title, not a digit.
    EXPECT_EQ(wait_for(bar, "[text('#toolbar-title'), text('#toolbar-host'), text('#toolbar-favicon')]",
                       Json::parse(R"(["first", "127.0.0.1", "F"])")),
              Json::parse(R"(["first", "127.0.0.1", "F"])"));

    // Record every navigation state as the toolbar has drawn it (its own listener runs first).
    run(bar, R"js(
      window.seen = [];
      window.addEventListener('nimbra:navigation-state', (event) => seen.push({
        state: event.detail.state, url: event.detail.url, status: text('#toolbar-status'),
        loadState: document.body.dataset.browserLoadState, documentTitle: document.title,
        title: text('#toolbar-title') }));
      return true;)js");

    // Open the menu, type another address into its field and submit it.
    const std::string second = server.url("/second");
    run(bar, "$('#more-button').click(); await until(() => $('#more-menu').dataset.open === 'true', 2000);"
             "$('#toolbar-address').value = " + js_string(second) + ";"
             "$('#toolbar-address-form').requestSubmit(); return true;");
    const std::string at_second = "(s) => s.url === " + js_string(second);
    EXPECT_EQ(wait_for(bar, "['finished', 'title'].every((state) => seen.some((s) => s.state === state && "
                            "s.url === " + js_string(second) + "))", true),
              true);
    Json states = run(bar, "return seen.filter(" + at_second + ");");
    ASSERT_GE(states.size(), 3u) << states.dump();
    EXPECT_EQ(states[0]["state"], "started");
    EXPECT_EQ(states[0]["status"], "正在加载…");
    EXPECT_EQ(states[0]["loadState"], "started");
    Json finished;
    Json titled;
    for (const auto& state : states) {
      if (state["state"] == "finished") finished = state;
      if (state["state"] == "title") titled = state;
    }
    ASSERT_TRUE(finished.is_object()) << states.dump();
    EXPECT_EQ(finished["status"], "加载完成");
    EXPECT_EQ(finished["loadState"], "finished");
    EXPECT_EQ(titled["documentTitle"], "second — Nimbra");
    EXPECT_EQ(titled["title"], "second");
    EXPECT_EQ(run(bar, "return [$('#toolbar-address').value, $('#load-error-panel').hidden];"),
              Json::array({second, true}));
    auto content_url = shell_->web_view(window.content_label)->url();
    ASSERT_TRUE(content_url);
    EXPECT_EQ(*content_url, second);

    // Escape closes the menu and gives the focus back to its button.
    run(bar, "key(document.activeElement ?? document.body, { key: 'Escape', code: 'Escape' }); return true;");
    EXPECT_EQ(wait_for(bar, "[$('#more-menu').dataset.open, $('#more-button').getAttribute('aria-expanded'), "
                            "document.activeElement.id]",
                       Json::parse(R"(["false", "false", "more-button"])")),
              Json::parse(R"(["false", "false", "more-button"])"));
  });
}

// Restored windows load their pages while their toolbars load their own: whichever ends
// first, each toolbar ends up showing its page's title and address.
TEST_F(PageGuiTest, RestoredToolbarsShowTheirPagesWhateverTheOrderOfLoads) {
  testing::LoopbackHttpServer server(kTitledPage);
  const std::vector<std::pair<std::string, int>> pages = {
      {"/quick", 0}, {"/slow-page", 1500}, {"/slow-style", 0}, {"/slower-style", 0}, {"/late", 600}};
  for (const auto& [path, delay] : pages) {
    const std::string name = path.substr(1);
    server.set_page(path, "<!doctype html><meta charset=\"utf-8\"><title>" + name + "</title>"
                          "<link rel=\"stylesheet\" href=\"/style" + path + ".css\"><p>" + name);
    server.set_file("/style" + path + ".css", "text/css", "p { color: green; }");
    if (delay > 0) server.set_delay(path, std::chrono::milliseconds(delay));
  }
  server.set_delay("/style/slow-style.css", 800ms);
  server.set_delay("/style/slower-style.css", 2500ms);
  run_app([&] {
    for (const auto& page : pages) open_window(server.url(page.first));
  });
  run_app([&] {
    for (BrowserId id = 1; id <= static_cast<BrowserId>(pages.size()); ++id) {
      const std::string name = pages[id - 1].first.substr(1);
      const std::string bar = labels_for(id).toolbar_label;
      const Json want = Json::array({name, server.url(pages[id - 1].first), "127.0.0.1"});
      ASSERT_TRUE(wait_until([&] { return shell_->web_view(bar) != nullptr; }, 10s)) << bar;
      EXPECT_EQ(wait_for(bar, "[text('#toolbar-title'), $('#toolbar-address').value, text('#toolbar-host')]",
                         want, 15s),
                want) << "window " << id << " "
                      << run(bar, "return [JSON.stringify(document.body.dataset), document.readyState];").dump();
    }
  });
}

TEST_F(PageGuiTest, AStalledPageLoadOpensTheTimeoutPanel) {
  StallingHttpServer server;
  run_app([&] {
    const BrowserLabels window = open_window(server.url("/never"));
    const std::string bar = window.toolbar_label;
    run(bar, "$('#opacity-input').focus(); return true;");
    // The native watchdog gives the load up after 25 seconds.
    EXPECT_TRUE(wait_until([&] {
      return run(bar, "return document.body.dataset.browserLoadState;") == "timeout";
    }, 40s));
    EXPECT_EQ(run(bar, "return [$('#load-error-panel').hidden, text('#load-error-text'), text('#toolbar-status'), "
                       "$('#toolbar-status').dataset.error, $('#more-menu').dataset.open, document.activeElement.id];"),
              Json::parse(R"([false, "网页长时间未完成加载。它可能仍在后台响应，你可以重试或改用系统浏览器。",
                              "加载超时，打开更多工具可重试", "true", "true", "opacity-input"])"));
  });
}

TEST_F(PageGuiTest, AFastOpacityDragSendsOnlyTheLatestValues) {
  testing::LoopbackHttpServer server(kTitledPage);
  run_app([&] {
    const BrowserLabels window = open_window(server.url("/first"));
    const std::string bar = window.toolbar_label;
    count_bridge_calls(bar);

    // Three sweeps 100 -> 10 -> 100 -> 10 in steps of 5: 54 input events, six at a time
    // as a fast pointer delivers them, a few milliseconds apart.
    Json drag = run(bar, R"js(
      const input = $('#opacity-input');
      const values = [];
      for (let v = 95; v >= 10; v -= 5) values.push(v);
      for (let v = 15; v <= 100; v += 5) values.push(v);
      for (let v = 95; v >= 10; v -= 5) values.push(v);
      // Every request must carry the slider's value of that moment, never an older one.
      const stale = [];
      window.onSend = (message) => {
        if (message.command === 'set_browser_opacity' && message.args.opacity !== Number(input.value) / 100) {
          stale.push([message.args.opacity, input.value]);
        }
      };
      for (let i = 0; i < values.length; i += 6) {
        for (const v of values.slice(i, i + 6)) {
          input.value = String(v);
          input.dispatchEvent(new Event('input', { bubbles: true }));
        }
        await sleep(4);
      }
      await until(() => sent.set_browser_opacity === answered.set_browser_opacity, 8000);
      await sleep(200);
      return { events: values.length, sent: sent.set_browser_opacity, answered: answered.set_browser_opacity,
               inFlight: mostInFlight.set_browser_opacity, stale, last: lastArgs.set_browser_opacity,
               slider: input.value, readout: text('#opacity-output') };)js");
    std::cout << "opacity drag: " << drag.dump() << "\n";
    ASSERT_TRUE(drag.is_object());
    const int events = drag["events"].get<int>();
    const int sent = drag["sent"].get<int>();
    EXPECT_EQ(events, 54);
    // One request at a time, each with the newest value: at most two per burst of six.
    EXPECT_EQ(drag["inFlight"], 1);
    EXPECT_EQ(drag["stale"], Json::array());
    EXPECT_GE(sent, 2);
    EXPECT_LE(sent, 18) << "a fast drag must not send every value";
    EXPECT_EQ(drag["answered"], sent);
    EXPECT_EQ(drag["last"], Json::parse(R"({"opacity": 0.1})"));
    EXPECT_EQ(drag["slider"], "10");
    EXPECT_EQ(drag["readout"], "10%");

    // The native side holds the same value: the window's state, its content view, the file.
    EXPECT_EQ(command(bar, "get_browser_window_state")["opacity"], 0.1);
    auto alpha = shell_->web_view(window.content_label)->alpha();
    ASSERT_TRUE(alpha);
    EXPECT_NEAR(*alpha, 0.1, 1e-9);
    Json state = read_json_file(data_directory() / "window-state.json");
    ASSERT_TRUE(state["windows"].is_array()) << state.dump();
    EXPECT_EQ(state["windows"][0]["opacity"], 0.1) << state.dump();
  });
}

TEST_F(PageGuiTest, TheLeaveHideHintShowsOnlyTheFirstTime) {
  testing::LoopbackHttpServer server(kTitledPage);
  run_app([&] {
    const BrowserLabels first = open_window(server.url("/first"));
    const std::string click_hide_mode =
        "const button = $('#hide-mode-button'); const written = watchText('#toolbar-status');"
        "button.click(); const shown = () => written.find((t) => /离开隐藏|恢复需要|隐藏模式切换失败/.test(t));"
        "await until(() => !button.disabled && shown(), 5000);"
        "return [shown() ?? written, button.getAttribute('aria-pressed'), button.dataset.active, "
        "button.getAttribute('aria-label')];";

    EXPECT_EQ(run(first.toolbar_label, click_hide_mode),
              Json::parse(R"(["恢复需要使用全局快捷键或托盘菜单", "true", "true", "自动隐藏已开启，点击关闭"])"));
    EXPECT_EQ(command(first.toolbar_label, "get_browser_window_state")["hideMode"], "leave");
    EXPECT_EQ(run(first.toolbar_label, "return localStorage.getItem('nimbra:leave-hide-hint-seen');"), "true");
    EXPECT_EQ(run(first.toolbar_label, click_hide_mode),
              Json::parse(R"(["已关闭离开隐藏", "false", "false", "自动隐藏已关闭，点击开启"])"));
    EXPECT_EQ(command(first.toolbar_label, "get_browser_window_state")["hideMode"], "none");

    // The hint belongs to the application, not to one window.
    const BrowserLabels second = open_window(server.url("/second"));
    EXPECT_EQ(run(second.toolbar_label, click_hide_mode),
              Json::parse(R"(["已启用离开隐藏", "true", "true", "自动隐藏已开启，点击关闭"])"));
    EXPECT_EQ(command(second.toolbar_label, "get_browser_window_state")["hideMode"], "leave");
  });
}

// ----- Launcher: bookmarks and history ------------------------------------------------

// The category column as [name, count, selected] rows.
constexpr const char* kCategoryColumn =
    "$$('#bookmark-category-list .category-button').map((button) => "
    "[button.querySelector('.category-name').textContent, Number(button.querySelector('.category-count').textContent), "
    "button.dataset.active === 'true'])";

TEST_F(PageGuiTest, ABookmarkFromAToolbarAndCategoriesEditedInTheLauncher) {
  testing::LoopbackHttpServer server(kTitledPage);
  run_app([&] {
    // A fresh profile holds only the built-in category, and the first load selects it.
    Json column = wait_for("main", std::string(kCategoryColumn) + ".length", 3);
    ASSERT_EQ(column, 3);
    column = run("main", std::string("return ") + kCategoryColumn + ";");
    EXPECT_EQ(column[0], Json::parse(R"(["全部收藏", 21, false])"));
    EXPECT_EQ(column[1], Json::parse(R"(["未分类", 0, false])"));
    EXPECT_EQ(column[2][1], 21);
    EXPECT_EQ(column[2][2], true);
    const Json builtin_name = column[2][0];

    // The star of a toolbar's menu bookmarks the page shown there.
    const std::string page = server.url("/docs");
    const BrowserLabels window = open_window(page);
    EXPECT_EQ(wait_for(window.toolbar_label, "text('#toolbar-title')", "docs"), "docs");
    EXPECT_EQ(run(window.toolbar_label,
                  "$('#more-button').click(); await until(() => $('#more-menu').dataset.open === 'true', 2000);"
                  "const written = watchText('#toolbar-status'); $('#toolbar-bookmark-button').click();"
                  "await until(() => $('#toolbar-bookmark-button').dataset.active === 'true', 5000);"
                  "return [written.find((t) => t.startsWith('收藏当前网页')) ?? written, "
                  "$('#toolbar-bookmark-button').dataset.active];"),
              Json::parse(R"(["收藏当前网页完成", "true"])"));
    Json stored = app_data()["bookmarks"];
    ASSERT_TRUE(stored.is_array());
    Json added;
    for (const auto& bookmark : stored) {
      if (bookmark["url"] == page) added = bookmark;
    }
    ASSERT_TRUE(added.is_object()) << stored.dump();
    EXPECT_EQ(added["title"], "docs");
    EXPECT_TRUE(added["categoryId"].is_null());
    EXPECT_EQ(added["position"], 0);

    // Back in the launcher the bookmark is there, first among the uncategorised ones.
    ASSERT_TRUE(wait_until([&] { return run("main", "return document.hasFocus();") == false; }, 5s));
    ASSERT_TRUE(shell_->window("main")->set_focus());
    EXPECT_EQ(wait_for("main", std::string(kCategoryColumn) + "[1][1]", 1), 1);
    run("main", "$$('#bookmark-category-list .category-button')[1].click(); return true;");
    const std::string first_listed =
        "(() => { const item = $('#bookmarks-list .bookmark-item'); return item && "
        "[item.dataset.bookmarkId, item.querySelector('.bookmark-title-input').value, "
        "item.querySelector('.bookmark-host').textContent]; })()";
    EXPECT_EQ(wait_for("main", first_listed, Json::array({added["id"], "docs", "127.0.0.1"})),
              Json::array({added["id"], "docs", "127.0.0.1"}));

    // Categories: create two, rename one, reorder with Alt + arrows, delete one.
    count_bridge_calls("main");
    const std::string rows =
        "$$('#bookmark-category-list .category-row').map((row) => row.querySelector('.category-name').textContent)";
    run("main", "window.prompt = (question) => { window.asked = question; return '  工作  '; };"
                "$('#add-category-button').click(); return true;");
    EXPECT_EQ(wait_for("main", rows, Json::array({builtin_name, "工作"})), Json::array({builtin_name, "工作"}));
    run("main", "window.prompt = () => '阅读'; $('#add-category-button').click(); return true;");
    EXPECT_EQ(wait_for("main", rows, Json::array({builtin_name, "工作", "阅读"})),
              Json::array({builtin_name, "工作", "阅读"}));
    EXPECT_EQ(run("main", "return [window.asked, lastArgs.create_bookmark_category.title, "
                          "lastArgs.create_bookmark_category.position];"),
              Json::parse(R"(["新分类名称", "阅读", 2])"));
    // The selection stays on "未分类".
    EXPECT_EQ(run("main", std::string("return ") + kCategoryColumn + "[1][2];"), true);
    // The built-in category has no tools.
    EXPECT_EQ(run("main", "return $$('#bookmark-category-list .category-row').map((row) => "
                          "row.querySelectorAll('.category-tools button').length);"),
              Json::parse("[0, 3, 3]"));

    run("main", "window.prompt = (question, value) => { window.asked = [question, value]; return '工作资料'; };"
                "$('#bookmark-category-list button[aria-label=\"重命名“工作”\"]').click(); return true;");
    EXPECT_EQ(wait_for("main", rows, Json::array({builtin_name, "工作资料", "阅读"})),
              Json::array({builtin_name, "工作资料", "阅读"}));
    EXPECT_EQ(run("main", "return window.asked;"), Json::parse(R"(["分类名称", "工作"])"));

    const std::string reading_handle = "$('#bookmark-category-list button[aria-label^=\"拖动“阅读”\"]')";
    run("main", "const handle = " + reading_handle + "; handle.focus();"
                "key(handle, { key: 'ArrowUp', code: 'ArrowUp', altKey: true }); return true;");
    EXPECT_EQ(wait_for("main", rows, Json::array({builtin_name, "阅读", "工作资料"})),
              Json::array({builtin_name, "阅读", "工作资料"}));
    EXPECT_EQ(run("main", "return [text('#form-message'), document.activeElement === " + reading_handle +
                              ", sent.move_bookmark_category];"),
              Json::parse(R"(["分类顺序已保存", true, 1])"));
    // Nothing goes above the built-in category.
    run("main", "key(" + reading_handle + ", { key: 'ArrowUp', code: 'ArrowUp', altKey: true }); return true;");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(run("main", "return [sent.move_bookmark_category, " + rows + "];"),
              Json::array({1, Json::array({builtin_name, "阅读", "工作资料"})}));

    // Move the new bookmark into "工作资料", select that category, then delete it: the
    // bookmark goes back to the uncategorised ones and the selection to all bookmarks.
    Json categories = app_data()["bookmarkCategories"];
    std::string work_id;
    for (const auto& category : categories) {
      if (category["title"] == "工作资料") work_id = category["id"].get<std::string>();
    }
    ASSERT_FALSE(work_id.empty()) << categories.dump();
    run("main", "const select = $('#bookmarks-list .bookmark-item .bookmark-category-select');"
                "select.value = " + js_string(work_id) + "; select.dispatchEvent(new Event('change')); return true;");
    const std::string work_row = "[...$$('#bookmark-category-list .category-row')].find((row) => "
                                 "row.querySelector('.category-name').textContent === '工作资料')";
    EXPECT_EQ(wait_for("main", work_row + "?.querySelector('.category-count').textContent", "1"), "1");
    run("main", work_row + ".querySelector('.category-button').click();"
                "window.confirm = (question) => { window.asked = question; return true; };"
                + work_row + ".querySelector('button[aria-label=\"删除“工作资料”\"]').click(); return true;");
    EXPECT_EQ(wait_for("main", rows, Json::array({builtin_name, "阅读"})), Json::array({builtin_name, "阅读"}));
    EXPECT_EQ(run("main", "return window.asked;"), "删除分类“工作资料”？收藏会保留到未分类。");
    EXPECT_EQ(run("main", std::string("return ") + kCategoryColumn + ".slice(0, 2);"),
              Json::parse(R"([["全部收藏", 22, true], ["未分类", 1, false]])"));

    Json document = app_data();
    std::vector<std::string> titles;
    for (const auto& category : document["bookmarkCategories"]) titles.push_back(category["title"]);
    EXPECT_EQ(titles, (std::vector<std::string>{builtin_name.get<std::string>(), "阅读"}));
    for (const auto& bookmark : document["bookmarks"]) {
      if (bookmark["id"] == added["id"]) {
        EXPECT_TRUE(bookmark["categoryId"].is_null()) << bookmark.dump();
      }
    }
  });
}

// The star shows whether the window's page is bookmarked, wherever and whenever that was
// done, and takes the bookmark out again; the launcher follows while it stays open.
TEST_F(PageGuiTest, TheStarFollowsThePagesBookmarkAcrossARestartAndRemovesIt) {
  testing::LoopbackHttpServer server(kTitledPage);
  const std::string page = server.url("/docs");
  const std::string star = "[$('#toolbar-bookmark-button').dataset.active, $('#toolbar-bookmark-button').title]";
  const Json filled = Json::parse(R"(["true", "取消收藏当前网页"])");
  const Json empty = Json::parse(R"(["false", "收藏当前网页"])");
  const std::string all_count = std::string(kCategoryColumn) + "[0][1]";
  const std::string listed_urls =
      "$$('#bookmarks-list .bookmark-item .bookmark-host').map((host) => host.dataset.tooltip)";
  // Opens the menu and clicks the star; answers what the status said of it.
  const std::string click_star =
      "if ($('#more-menu').dataset.open !== 'true') { $('#more-button').click();"
      " await until(() => $('#more-menu').dataset.open === 'true', 2000); }"
      "const written = watchText('#toolbar-status'); const before = $('#toolbar-bookmark-button').dataset.active;"
      "$('#toolbar-bookmark-button').click();"
      "await until(() => $('#toolbar-bookmark-button').dataset.active !== before, 5000);"
      "return written.find((t) => t.includes('收藏')) ?? written;";
  auto bookmarked = [&] {
    const Json document = app_data();
    for (const auto& bookmark : document["bookmarks"]) {
      if (bookmark["url"] == page) return true;
    }
    return false;
  };

  run_app([&] {
    EXPECT_EQ(wait_for("main", all_count, 21), 21);
    const BrowserLabels window = open_window(page);
    EXPECT_EQ(wait_for(window.toolbar_label, "text('#toolbar-title')", "docs"), "docs");
    EXPECT_EQ(wait_for(window.toolbar_label, star, empty), empty);

    // The user is renaming a bookmark in the launcher when the page is bookmarked from the
    // window, which has the focus: the launcher, left open behind it, counts the new one at
    // once and the title being typed stays as it was.
    ASSERT_TRUE(wait_until([&] { return run("main", "return document.hasFocus();") == false; }, 5s));
    run("main", "$$('#bookmark-category-list .category-button')[0].click();"
                "const field = $('#bookmarks-list .bookmark-title-input'); field.focus();"
                "field.value = '改名中'; return true;");
    EXPECT_EQ(run(window.toolbar_label, click_star), "收藏当前网页完成");
    EXPECT_EQ(run(window.toolbar_label, "return " + star + ";"), filled);
    EXPECT_TRUE(bookmarked());
    EXPECT_EQ(wait_for("main", all_count, 22), 22);
    EXPECT_EQ(run("main", "return [document.hasFocus(), " + listed_urls + ".includes(" + js_string(page) + "), "
                          "document.activeElement.classList.contains('bookmark-title-input'), "
                          "document.activeElement.value];"),
              Json::parse(R"([false, true, true, "改名中"])"));
    run("main", "document.activeElement.blur(); return true;");

    // Deleted in the launcher, the bookmark leaves the window's star empty.
    run("main", "const item = $$('#bookmarks-list .bookmark-item').find((i) => "
                "i.querySelector('.bookmark-host').dataset.tooltip === " + js_string(page) + ");"
                "item.querySelector('button[aria-label=\"删除这条收藏\"]').click(); return true;");
    EXPECT_EQ(wait_for(window.toolbar_label, star, empty), empty);
    EXPECT_FALSE(bookmarked());
    EXPECT_EQ(run(window.toolbar_label, click_star), "收藏当前网页完成");
    EXPECT_TRUE(bookmarked());
  });

  run_app([&] {
    // After a restart a window showing the page has its star filled from the start.
    const BrowserLabels window = open_window(page);
    EXPECT_EQ(wait_for(window.toolbar_label, star, filled), filled);
    EXPECT_EQ(wait_for("main", all_count, 22), 22);

    // Another page empties it, back on the bookmarked one it is filled again.
    auto go = [&](const std::string& url) {
      run(window.toolbar_label, "$('#toolbar-address').value = " + js_string(url) + ";"
                                "$('#toolbar-address-form').requestSubmit(); return true;");
    };
    go(server.url("/other"));
    EXPECT_EQ(wait_for(window.toolbar_label, "[text('#toolbar-title'), ..." + star + "]",
                       Json::array({"other", empty[0], empty[1]})),
              Json::array({"other", empty[0], empty[1]}));
    go(page);
    EXPECT_EQ(wait_for(window.toolbar_label, "[text('#toolbar-title'), ..." + star + "]",
                       Json::array({"docs", filled[0], filled[1]})),
              Json::array({"docs", filled[0], filled[1]}));

    // A click on the filled star takes the bookmark out; the launcher's list follows.
    EXPECT_EQ(run(window.toolbar_label, click_star), "取消收藏完成");
    EXPECT_EQ(run(window.toolbar_label, "return " + star + ";"), empty);
    EXPECT_FALSE(bookmarked());
    EXPECT_EQ(wait_for("main", all_count, 21), 21);
    EXPECT_EQ(run("main", "return " + listed_urls + ".includes(" + js_string(page) + ");"), false);
  });
}

TEST_F(PageGuiTest, ClearingTheHistoryTakesTwoClicksWithinFourSeconds) {
  testing::LoopbackHttpServer server(kTitledPage);
  run_app([&] {
    const BrowserLabels window = open_window(server.url("/visited"));
    EXPECT_EQ(wait_for(window.toolbar_label, "text('#toolbar-title')", "visited"), "visited");
    ASSERT_TRUE(wait_until([&] { return !app_data()["history"].empty(); }, 5s));

    const std::string listed = "$$('#history-list .history-title').map((title) => title.textContent)";
    run("main", "$('#history-tab').click(); return true;");
    EXPECT_EQ(wait_for("main", listed + ".includes('visited')", true), true) << app_data()["history"].dump();

    const std::string click_clear =
        "$('#clear-history-button').click(); await sleep(100); "
        "return [text('#clear-history-button'), text('#form-message')];";
    EXPECT_EQ(run("main", click_clear), Json::parse(R"(["再次点击确认", "再次点击确认清空全部历史"])"));
    std::this_thread::sleep_for(5s);
    EXPECT_EQ(text_of("main", "#clear-history-button"), "清空历史");
    EXPECT_FALSE(app_data()["history"].empty());
    EXPECT_EQ(run("main", "return " + listed + ".includes('visited');"), true);

    EXPECT_EQ(run("main", click_clear), Json::parse(R"(["再次点击确认", "再次点击确认清空全部历史"])"));
    EXPECT_EQ(run("main", "$('#clear-history-button').click();"
                          "await until(() => text('#form-message') === '历史记录已清空' && !$('#history-empty').hidden, 5000);"
                          "return [text('#form-message'), text('#clear-history-button'), $('#history-empty').hidden, "
                          "$('#history-list').hidden, $('#clear-history-button').disabled];"),
              Json::parse(R"(["历史记录已清空", "清空历史", false, true, false])"));
    EXPECT_TRUE(app_data()["history"].empty());
  });
}

// The launcher's history search narrows the list as the user types; a row's remove button
// takes out that entry alone, from the list and from app-data.json, and a failed write
// says why and keeps it.
TEST_F(PageGuiTest, TheHistorySearchNarrowsAsYouTypeAndARowsRemoveButtonTakesOutOnlyItsEntry) {
  std::filesystem::create_directories(data_directory());
  const Json seeded = Json::parse(R"({
    "version": 2, "defaultBookmarksSeedVersion": 1,
    "bookmarks": [{"id": "b-1", "url": "https://kept.example/", "title": "Kept", "faviconUrl": null,
                   "createdAt": 1000, "categoryId": null, "position": 0}],
    "bookmarkCategories": [],
    "history": [
      {"id": "h-3", "url": "https://github.com/tovrel/nimbra/releases", "title": "Release notes", "visitedAt": 3000},
      {"id": "h-2", "url": "https://weather.example/%E5%8C%97%E4%BA%AC", "title": "天气预报", "visitedAt": 2000},
      {"id": "h-1", "url": "https://tracker.example/board", "title": "GitHub Issues", "visitedAt": 1000}],
    "settings": {"searchEngine": "bing", "shortcut": "Command+Option+B", "themePreference": "system",
                 "keepRunningAfterLastWindow": true}})");
  std::ofstream(data_directory() / "app-data.json") << seeded.dump();
  run_app([&] {
    const std::string listed = "$$('#history-list .history-title').map((title) => title.textContent)";
    const Json all = Json::array({"Release notes", "天气预报", "GitHub Issues"});
    EXPECT_EQ(wait_for("main", listed, all), all);
    const std::string type = "const field = $('#history-search-input'); field.focus(); ";
    auto search = [&](const std::string& query) {
      return run("main", type + "field.value = " + Json(query).dump() +
                             "; field.dispatchEvent(new Event('input')); return [" + listed +
                             ", $('#history-list').hidden, $('#history-no-match').hidden ? '' : text('#history-no-match')];");
    };
    EXPECT_EQ(search("GIT"), Json::parse(R"([["Release notes", "GitHub Issues"], false, ""])"));
    EXPECT_EQ(search("北京"), Json::parse(R"([["天气预报"], false, ""])"));
    EXPECT_EQ(search("  nothing here "),
              Json::parse(R"([[], true, "没有标题或网址包含“nothing here”的访问记录。"])"));
    // Escape in the field gives the whole list back.
    EXPECT_EQ(run("main", type + "key(field, {key: 'Escape'}); return [field.value, " + listed + "];"),
              Json::array({"", all}));

    // The second row's remove button; the focus moves on to the row that takes its place.
    EXPECT_EQ(run("main", "const button = $$('#history-list .history-remove')[1]; button.focus(); button.click();"
                          "await until(() => text('#form-message') === '已从历史记录中删除', 5000);"
                          "return [" + listed + ", document.activeElement === $$('#history-list .history-remove')[1], "
                          "button.getAttribute('aria-label')];"),
              Json::parse(R"([["Release notes", "GitHub Issues"], true, "从历史记录中删除“天气预报”"])"));
    Json expected = seeded;
    expected["history"].erase(1);
    Json stored = app_data();
    EXPECT_EQ(stored["history"], expected["history"]);
    EXPECT_EQ(stored["bookmarks"][0]["url"], "https://kept.example/") << "nothing else lost";

    // A write that fails says why in the status line and keeps the entry.
    std::filesystem::create_directory(data_directory() / "app-data.json.tmp");
    EXPECT_EQ(run("main", "$$('#history-list .history-remove')[0].click();"
                          "await until(() => $('#form-message').dataset.error === 'true', 5000);"
                          "return [text('#form-message'), " + listed + "];"),
              Json::parse(R"(["删除失败：无法保存“app-data.json”：同名的文件夹占用了这个位置", ["Release notes", "GitHub Issues"]])"));
    std::filesystem::remove(data_directory() / "app-data.json.tmp");
    EXPECT_EQ(app_data()["history"], expected["history"]);
  });
}

// ----- Settings window -----------------------------------------------------------------

TEST_F(PageGuiTest, SettingsKeepTheThemeAcrossARestartAndRecordShortcuts) {
  run_app([&] {
    ASSERT_TRUE(wait_until([&] { return shell_->window("settings") != nullptr; }, 10s));
    auto settings = shell_->window("settings");
    EXPECT_FALSE(settings->is_visible().value_or(true));
    run("main", "$('#header-settings-button').click(); return true;");
    EXPECT_TRUE(wait_until([&] { return settings->is_visible().value_or(false); }, 5s));
    EXPECT_EQ(wait_for("settings", "document.body.dataset.view", "settings"), "settings");

    const std::string theme_state =
        "[document.documentElement.dataset.theme, document.documentElement.dataset.themePreference, "
        "$$('[data-theme-choice]').filter((b) => b.dataset.active === 'true' && b.getAttribute('aria-pressed') === 'true')"
        ".map((b) => b.dataset.themeChoice)]";
    run("settings", "$('[data-theme-choice=\"dark\"]').click(); return true;");
    EXPECT_EQ(wait_for("settings", "text('#form-message')", "主题已保存"), "主题已保存");
    EXPECT_EQ(run("settings", "return " + theme_state + ";"), Json::parse(R"(["dark", "dark", ["dark"]])"));
    EXPECT_EQ(app_data()["settings"]["themePreference"], "dark");

    // Keep running after the last window: off, then on again.
    const std::string toggle_keep_running =
        "const box = $('#keep-running-checkbox'); const before = box.checked; box.click();"
        "await until(() => !box.disabled && box.checked !== before && text('#form-message') !== '主题已保存', 5000);"
        "return [box.checked, text('#form-message')];";
    EXPECT_EQ(run("settings", toggle_keep_running), Json::parse(R"([false, "关闭最后窗口后将退出应用"])"));
    EXPECT_EQ(app_data()["settings"]["keepRunningAfterLastWindow"], false);
    EXPECT_EQ(run("settings", toggle_keep_running), Json::parse(R"([true, "关闭最后窗口后将保留托盘"])"));
    EXPECT_EQ(app_data()["settings"]["keepRunningAfterLastWindow"], true);

    // The shortcut recorder. This user agent is no Mac, so the keys read as on a PC keyboard
    // (Super, Alt) while the saved text keeps its stored form.
    ASSERT_EQ(run("settings", "return /Mac/.test(navigator.userAgent);"), false);
    ASSERT_EQ(app_data()["settings"]["shortcut"], "Command+Option+B");
    const std::string saved = "Super+Alt+B";
    EXPECT_EQ(run("settings", "return $('#shortcut-input').value;"), saved);
    const std::string press =
        "const input = $('#shortcut-input'); input.blur(); input.focus(); const focusText = text('#form-message');"
        "const results = [focusText];"
        "for (const init of PRESSES) { const cancelled = !input.dispatchEvent(new KeyboardEvent('keydown', "
        "{ bubbles: true, cancelable: true, ...init })); results.push([input.value, text('#form-message'), "
        "$('#form-message').dataset.error, cancelled]); }"
        "return results;";
    auto presses = [&](const std::string& list) {
      std::string body = press;
      body.replace(body.find("PRESSES"), 7, list);
      return run("settings", body);
    };
    EXPECT_EQ(presses("[{ key: 'k', code: 'KeyK' }, { key: 'Meta', code: 'MetaLeft', metaKey: true },"
                      " { key: 'k', code: 'KeyK', metaKey: true, altKey: true },"
                      " { key: 'Escape', code: 'Escape' }]"),
              Json::array({"请直接按下新的快捷键组合，按 Esc 取消",
                           Json::array({saved, "快捷键至少需要一个修饰键", "true", true}),
                           Json::array({saved, "继续按一个字母、数字或功能键", "false", true}),
                           Json::array({"Super+Alt+K", "已录入 Super+Alt+K，点击“保存快捷键”生效", "false", true}),
                           Json::array({saved, "已取消快捷键录入", "false", true})}));
    EXPECT_EQ(presses("[{ key: 'ㅏ', code: 'KeyK', ctrlKey: true, shiftKey: true },"
                      " { key: '§', code: 'IntlBackslash', ctrlKey: true }]"),
              Json::array({"请直接按下新的快捷键组合，按 Esc 取消",
                           Json::array({"Ctrl+Shift+K", "已录入 Ctrl+Shift+K，点击“保存快捷键”生效", "false", true}),
                           Json::array({"Ctrl+Shift+K", "不支持按键：§", "true", true})}));
    // Nothing is saved before "保存快捷键".
    EXPECT_EQ(app_data()["settings"]["shortcut"], "Command+Option+B");
  });

  // After a restart both windows draw the saved theme.
  run_app([&] {
    EXPECT_EQ(wait_for("main", "document.documentElement.dataset.theme", "dark"), "dark");
    EXPECT_EQ(wait_for("settings",
                       "[document.documentElement.dataset.themePreference, "
                       "$('[data-theme-choice=\"dark\"]').dataset.active]",
                       Json::parse(R"(["dark", "true"])")),
              Json::parse(R"(["dark", "true"])"));
  });
}

// Closing the settings window only hides it: the shortcut recorder the user left armed
// must not be recording when the window comes back.
TEST_F(PageGuiTest, TheShortcutRecorderIsDisarmedWhenTheSettingsWindowCloses) {
  run_app([&] {
    ASSERT_TRUE(wait_until([&] { return shell_->window("settings") != nullptr; }, 10s));
    auto settings = shell_->window("settings");
    run("main", "$('#header-settings-button').click(); return true;");
    EXPECT_TRUE(wait_until([&] { return settings->is_visible().value_or(false); }, 5s));
    EXPECT_EQ(wait_for("settings", "$('#shortcut-input').value", "Super+Alt+B"), "Super+Alt+B");
    // The footer starts empty (the launcher's line is not the settings' business).
    EXPECT_EQ(text_of("settings", "#settings-status-slot"), "");

    // Armed, with a combination recorded and not saved.
    EXPECT_EQ(run("settings", "const input = $('#shortcut-input'); input.focus();"
                              "key(input, { key: 'k', code: 'KeyK', ctrlKey: true, altKey: true });"
                              "return [document.activeElement.id, input.value, text('#form-message')];"),
              Json::parse(R"(["shortcut-input", "Ctrl+Alt+K", "已录入 Ctrl+Alt+K，点击“保存快捷键”生效"])"));

    // The window's close button hides it.
    on_main([&] { (void)settings->close(); });
    EXPECT_TRUE(wait_until([&] { return !settings->is_visible().value_or(true); }, 5s));
    EXPECT_EQ(wait_for("settings", "document.visibilityState", "hidden"), "hidden");

    run("main", "$('#header-settings-button').click(); return true;");
    EXPECT_TRUE(wait_until([&] { return settings->is_visible().value_or(false); }, 5s));
    EXPECT_EQ(wait_for("settings", "document.visibilityState", "visible"), "visible");
    EXPECT_EQ(wait_for("settings", "document.hasFocus()", true), true);
    // Not recording: the field is not focused, shows the saved shortcut, and a press goes by.
    EXPECT_EQ(run("settings", "const input = $('#shortcut-input');"
                              "key(document.activeElement ?? document.body, { key: 'j', code: 'KeyJ', ctrlKey: true, altKey: true });"
                              "return [document.activeElement === input, input.value, text('#form-message')];"),
              Json::parse(R"([false, "Super+Alt+B", ""])"));
    EXPECT_EQ(app_data()["settings"]["shortcut"], "Command+Option+B");
  });
}

// ----- Storage probe page ----------------------------------------------------------------

// A window of its own showing the probe page of the application's origin; the page
// reports through its title.
class ProbeWindow {
 public:
  explicit ProbeWindow(PageGuiTest& test) : test_(test) {}
  ~ProbeWindow() {
    test_.on_main([&] {
      if (auto window = test_.shell()->window("probe-window")) (void)window->destroy();
    });
  }

  // Loads the probe with `phase` (none when empty) and answers its final title.
  std::string load(const std::string& phase) {
    const std::string url =
        "nimbra://localhost/profile-probe.html" + (phase.empty() ? "" : "?phase=" + phase);
    {
      std::lock_guard lock(mutex_);
      title_.clear();
    }
    test_.on_main([&] {
      auto view = test_.shell()->web_view("probe-view");
      if (view) {
        ASSERT_TRUE(view->load_url(url));
        return;
      }
      WindowOptions options;
      options.label = "probe-window";
      options.title = "probe";
      options.inner_size = {320, 200};
      auto window = test_.shell()->create_window(std::move(options));
      ASSERT_TRUE(window) << window.error();
      WebViewOptions page;
      page.label = "probe-view";
      page.kind = WebViewKind::application;
      page.url = url;
      page.fill_window = true;
      page.events.title_changed = [this](const std::string& title) {
        std::lock_guard lock(mutex_);
        title_ = title;
        changed_.notify_all();
      };
      ASSERT_TRUE((*window)->add_web_view(std::move(page)));
    });
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 15s, [&] { return title_.rfind("PROFILE_", 0) == 0 && title_ != "PROFILE_PROBE_LOADING"; });
    return title_;
  }

 private:
  PageGuiTest& test_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string title_;
};

TEST_F(PageGuiTest, TheStorageProbeSeesDataPersistAcrossARestartAndGoWithClearSiteData) {
  run_app([&] {
    ProbeWindow probe(*this);
    // The page's custom scheme keeps no cookies here: that leg reads "unsupported".
    EXPECT_EQ(probe.load("set"), "PROFILE_SET_OK_COOKIE_UNSUPPORTED");
  });
  run_app([&] {
    ProbeWindow probe(*this);
    EXPECT_EQ(probe.load(""), "PROFILE_null_FAIL_unsupported_persisted_persisted");
    EXPECT_EQ(probe.load("check"), "PROFILE_PERSIST_OK_COOKIE_UNSUPPORTED");
    EXPECT_EQ(probe.load("verify-clear"), "PROFILE_verify-clear_FAIL_unsupported_persisted_persisted");

    // "清除站点数据" in the settings window, after its confirmation.
    command("main", "show_settings_window");
    EXPECT_EQ(run("settings",
                  "window.confirm = (question) => { window.asked = question; return true; };"
                  "$('#clear-site-data-button').click();"
                  "await until(() => text('#form-message') === '站点数据已清除', 10000);"
                  "return [window.asked, text('#form-message')];"),
              Json::parse(R"(["将退出应用内网站登录，确定清除站点数据吗？", "站点数据已清除"])"));
    EXPECT_EQ(probe.load("verify-clear"), "PROFILE_CLEAR_OK_COOKIE_UNSUPPORTED");
  });
  // Cleared for good: still empty after another restart.
  run_app([&] {
    ProbeWindow probe(*this);
    EXPECT_EQ(probe.load("verify-clear"), "PROFILE_CLEAR_OK_COOKIE_UNSUPPORTED");
  });
}

// ----- Documentation screenshots ---------------------------------------------------------

// Pages of well-known sites, served through a loopback proxy so the windows, bookmarks and
// history look like everyday use without reaching the network.
constexpr const char* kSitePage = R"html(<!doctype html><meta charset="utf-8"><title>page</title>
<script>
const titles = {
  'music.163.com': '网易云音乐',
  'developer.mozilla.org': 'CSS 网格布局 - CSS：层叠样式表 | MDN',
  'www.bilibili.com': 'CSS Grid 布局十分钟入门_哔哩哔哩_bilibili',
  'www.v2ex.com': 'V2EX',
  'juejin.cn': '稀土掘金',
  'sspai.com': '少数派 - 高品质数字消费指南',
};
document.title = titles[location.hostname] ?? location.hostname;
</script><h1>page</h1>)html";

// Accepts every registration, as a desktop where the combination is free would.
class AcceptingShortcuts final : public GlobalShortcutService {
 public:
  Status register_shortcut(std::string_view, std::function<void()>) override { return {}; }
  Status unregister_shortcut(std::string_view) override { return {}; }
  Status unregister_all() override { return {}; }
};

WebKitWebView* find_web_view(GtkWidget* widget, const std::string& uri) {
  if (WEBKIT_IS_WEB_VIEW(widget)) {
    const char* shown = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(widget));
    return shown && uri == shown ? WEBKIT_WEB_VIEW(widget) : nullptr;
  }
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  WebKitWebView* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* child = children; child && !found; child = child->next) {
    found = find_web_view(GTK_WIDGET(child->data), uri);
  }
  g_list_free(children);
  return found;
}

// The web view showing `uri` in any window. Main thread.
WebKitWebView* find_web_view(const std::string& uri) {
  WebKitWebView* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* window = toplevels; window && !found; window = window->next) {
    found = find_web_view(GTK_WIDGET(window->data), uri);
  }
  g_list_free(toplevels);
  return found;
}

struct SnapshotRequest {
  std::filesystem::path path;
  std::promise<std::string> done;  // empty text: written
};

void snapshot_ready(GObject* source, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<SnapshotRequest*>(data);
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!surface) {
    request->done.set_value(error ? error->message : "no snapshot");
    g_clear_error(&error);
    return;
  }
  cairo_status_t written = cairo_surface_write_to_png(surface, request->path.c_str());
  cairo_surface_destroy(surface);
  request->done.set_value(written == CAIRO_STATUS_SUCCESS ? "" : cairo_status_to_string(written));
}

class PageScreenshots : public PageGuiTest {
 protected:
  void add_services(PlatformServices& services) override {
    services.shortcuts = std::make_unique<AcceptingShortcuts>();
  }

  // Sends every http request of the web views through `proxy`.
  void use_proxy(const std::string& proxy) {
    on_main([&] {
      WebKitWebView* launcher = find_web_view("nimbra://localhost/index.html");
      ASSERT_TRUE(launcher);
      WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy.c_str(), nullptr);
      webkit_website_data_manager_set_network_proxy_settings(
          webkit_web_view_get_website_data_manager(launcher), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
      webkit_network_proxy_settings_free(settings);
    });
  }

  // Makes the window of `view` tall enough to show its page without scrolling, within
  // the screen.
  void fit_height(const std::string& view) {
    Json needed = run(view, "const scrollers = [$('#app-main'), $('.settings-scroll')].filter((e) => e && e.clientHeight);"
                            "return innerHeight + Math.max(0, ...scrollers.map((e) => e.scrollHeight - e.clientHeight));");
    ASSERT_TRUE(needed.is_number()) << needed.dump();
    auto window = shell_->window(view);
    auto size = window->inner_size();
    ASSERT_TRUE(size);
    const uint32_t height = std::min<uint32_t>(needed.get<uint32_t>(), 1000);
    ASSERT_TRUE(window->set_inner_size({size->width, height}));
    EXPECT_EQ(wait_for(view, "innerHeight", height), height);
    std::this_thread::sleep_for(300ms);
  }

  // Writes what the web view showing `uri` draws to `path` as PNG.
  void snapshot(const std::string& uri, const std::filesystem::path& path) {
    SnapshotRequest request{path, {}};
    auto written = request.done.get_future();
    on_main([&] {
      WebKitWebView* view = find_web_view(uri);
      if (!view) {
        request.done.set_value("no web view shows " + uri);
        return;
      }
      webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                   &snapshot_ready, &request);
    });
    ASSERT_EQ(written.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(written.get(), "") << path;
  }
};

TEST_F(PageScreenshots, LauncherAndSettingsInBothThemes) {
  const char* target = std::getenv("NIMBRA_SCREENSHOT_DIR");
  if (!target || !*target) GTEST_SKIP() << "set NIMBRA_SCREENSHOT_DIR to write the screenshots";
  const std::filesystem::path directory = std::filesystem::absolute(target);
  std::filesystem::create_directories(directory);
  const std::string launcher_uri = "nimbra://localhost/index.html";
  const std::string settings_uri = "nimbra://localhost/index.html?view=settings";

  testing::LoopbackHttpServer proxy(kSitePage);
  run_app([&] {
    use_proxy(proxy.url(""));

    // Bookmarks in categories, one of them added from a window's star.
    Json created_work = command("main", "create_bookmark_category", {{"title", "工作"}, {"position", 1}});
    Json created_media = command("main", "create_bookmark_category", {{"title", "影音"}, {"position", 2}});
    Json bookmarks = app_data()["bookmarks"];
    auto move_to = [&](const Json& category, const std::vector<std::string>& titles) {
      uint32_t position = 0;
      for (const auto& title : titles) {
        for (const auto& bookmark : bookmarks) {
          if (bookmark["title"] != title) continue;
          command("main", "move_bookmark",
                  {{"id", bookmark["id"]}, {"categoryId", category["id"]}, {"position", position++}});
        }
      }
    };
    move_to(created_work, {"稀土掘金", "V2EX", "少数派", "ChatGPT"});
    move_to(created_media, {"哔哩哔哩", "网易云音乐", "喜马拉雅"});

    // Windows: a few pages visited and closed again, one window hidden, one bookmarked.
    for (const char* visited : {"http://sspai.com/", "http://www.v2ex.com/", "http://juejin.cn/"}) {
      const BrowserLabels passing = open_window(visited);
      EXPECT_EQ(wait_for(passing.toolbar_label, "text('#toolbar-title') !== 'Nimbra'", true), true);
      command("main", "close_browser_window", {{"browserId", passing.id}});
    }
    const BrowserLabels video = open_window("http://www.bilibili.com/video/BV1bK4y1C7yA");
    EXPECT_EQ(wait_for(video.toolbar_label, "text('#toolbar-host')", "www.bilibili.com"), "www.bilibili.com");
    command("main", "hide_browser_window", {{"browserId", video.id}});
    const BrowserLabels docs = open_window("http://developer.mozilla.org/zh-CN/docs/Web/CSS/CSS_grid_layout");
    EXPECT_EQ(wait_for(docs.toolbar_label, "text('#toolbar-title')", "CSS 网格布局 - CSS：层叠样式表 | MDN"),
              "CSS 网格布局 - CSS：层叠样式表 | MDN");
    run(docs.toolbar_label, "$('#more-button').click(); await until(() => $('#more-menu').dataset.open === 'true', 2000);"
                            "$('#toolbar-bookmark-button').click(); await until(() => $('#toolbar-bookmark-button')"
                            ".dataset.active === 'true', 5000); key(document.body, { key: 'Escape' }); return true;");
    command(docs.toolbar_label, "set_browser_opacity", {{"opacity", 0.85}});
    // The last one from the launcher's own address field.
    run("main", "$('#address-input').value = 'http://music.163.com/'; $('#open-submit').click(); return true;");
    EXPECT_EQ(wait_for("main", "text('#form-message').startsWith('已创建浏览窗口')", true), true);
    EXPECT_EQ(wait_for("main", "$$('#window-list .window-item-title').map((t) => t.textContent).includes('网易云音乐')",
                       true),
              true);

    auto show_theme = [&](const std::string& theme) {
      run("settings", "$('[data-theme-choice=\"" + theme + "\"]').click(); return true;");
      EXPECT_EQ(wait_for("settings", "document.documentElement.dataset.theme", theme), theme);
      // Back to the launcher: it picks up the theme and the new bookmarks and visits.
      ASSERT_TRUE(shell_->window("main")->set_focus());
      EXPECT_EQ(wait_for("main", "document.documentElement.dataset.theme", theme), theme);
      run("main", "$$('#bookmark-category-list .category-button').find((b) => b.textContent.includes('工作')).click();"
                  "$('#history-tab').click(); await sleep(600); return true;");
    };

    run("main", "$('#header-settings-button').click(); return true;");
    ASSERT_TRUE(wait_until([&] { return shell_->window("settings")->is_visible().value_or(false); }, 5s));
    show_theme("light");
    fit_height("main");
    fit_height("settings");
    snapshot(launcher_uri, directory / "launcher-light.png");
    // The rest of the launcher, its history panel, scrolled into view.
    auto snapshot_history = [&](const std::string& name) {
      run("main", "$('#app-main').scrollTop = $('#app-main').scrollHeight; return true;");
      std::this_thread::sleep_for(400ms);
      snapshot(launcher_uri, directory / name);
      run("main", "$('#app-main').scrollTop = 0; return true;");
    };
    snapshot_history("launcher-history-light.png");
    ASSERT_TRUE(shell_->window("settings")->set_focus());
    std::this_thread::sleep_for(600ms);
    snapshot(settings_uri, directory / "settings-light.png");
    show_theme("dark");
    snapshot(launcher_uri, directory / "launcher-dark.png");
    snapshot_history("launcher-history-dark.png");
    ASSERT_TRUE(shell_->window("settings")->set_focus());
    std::this_thread::sleep_for(600ms);
    snapshot(settings_uri, directory / "settings-dark.png");
  });
}

}  // namespace
}  // namespace nimbra
