// A page from the web tries what a hostile page would: downloads from hidden frames and
// timers, print() at load in a loop, mail links without a click, navigations through
// about:blank and blob:, the application's own page dropped on the toolbar, fullscreen.
// Real pages from a loopback server, real pointer clicks (xdotool).
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include "app_gui_harness.h"
#include "window/labels.h"
#include "platform/system_opener.h"
#include "platform/gtk/gtk_shell_impl.h"
#include "loopback_http_server.h"
#include "test_files.h"
#include "test_tone.h"

extern char** environ;

namespace nimbra {
namespace {

using namespace std::chrono_literals;

// Downloads land under the home folder: give this program one of its own before GLib
// first reads it.
const std::filesystem::path& private_home() {
  static const std::filesystem::path home = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "nimbra-home-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    ::setenv("HOME", pattern.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
    return std::filesystem::path(pattern);
  }();
  return home;
}
[[maybe_unused]] const bool kHomeReady = !private_home().empty();

// The file mask this program started with, read before any shell makes its files private.
const mode_t kStartMask = [] {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}();

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

using testing::read_file;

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

class ContentPageGuiTest : public testing::AppGuiTest {
 protected:
  void add_services(PlatformServices& services) override {
    auto opener = std::make_unique<RecordingOpener>();
    opener_ = opener.get();
    services.opener = std::move(opener);
  }

  // Opens `url` with the launcher hidden and waits until the toolbar has the page's title.
  BrowserLabels open_page(const std::string& url, const std::string& title) {
    Json created = command("main", "open_browser", {{"url", url}});
    if (!created.is_object()) return {};
    BrowserLabels labels = labels_for(created["browserId"].get<BrowserId>());
    on_main([&] { (void)shell_->window("main")->hide(); });
    EXPECT_TRUE(wait_until([&] { return toolbar_text(labels, "document.body.dataset.browserTitle") == title; }, 15s))
        << toolbar_text(labels, "document.body.dataset.browserTitle");
    return labels;
  }

  // A text the toolbar page holds, read with `expression`.
  std::string toolbar_text(const BrowserLabels& labels, const std::string& expression) {
    std::string answer = settle_in_page(labels.toolbar_label, "Promise.resolve(String(" + expression + " ?? ''))");
    if (answer.rfind("ok:", 0) != 0) return answer;
    return Json::parse(answer.substr(3)).get<std::string>();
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
  bool noticed(const BrowserLabels& labels, const std::string& text) {
    auto seen = notices(labels);
    return std::find(seen.begin(), seen.end(), text) != seen.end();
  }
  // Starts what the page does on its own (not a user action).
  void start_page(const BrowserLabels& labels) {
    EXPECT_EQ(settle_in_page(labels.content_label, "Promise.resolve((start(), true))"), "ok:true");
  }

  // A real click at (x, y) of the page, in page points.
  void click_page(const BrowserLabels& labels, double x, double y) {
    auto window = shell_->window(labels.window_label);
    auto content = shell_->web_view(labels.content_label);
    ASSERT_TRUE(window && content);
    Rect area = window->content_rect().value_or(Rect{});
    Rect frame = content->frame().value_or(Rect{});
    move_pointer(area.x + frame.x + x, area.y + frame.y + y);
    ASSERT_EQ(std::system("xdotool click 1"), 0);
  }

  // Screen point of page point (x, y) of a window's page.
  Point page_point(const BrowserLabels& labels, double x, double y) {
    auto window = shell_->window(labels.window_label);
    auto content = shell_->web_view(labels.content_label);
    if (!window || !content) return {};
    Rect area = window->content_rect().value_or(Rect{});
    Rect frame = content->frame().value_or(Rect{});
    return Point{area.x + frame.x + x, area.y + frame.y + y};
  }

  // A real drag with the first button, moved in steps so the engine sees it start.
  void drag(Point from, Point to) {
    move_pointer(from.x, from.y);
    ASSERT_EQ(std::system("xdotool mousedown 1"), 0);
    for (int step = 1; step <= 12; ++step) {
      move_pointer(from.x + (to.x - from.x) * step / 12, from.y + (to.y - from.y) * step / 12);
      std::this_thread::sleep_for(60ms);
    }
    std::this_thread::sleep_for(300ms);
    move_pointer(to.x + 4, to.y + 4);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(std::system("xdotool mouseup 1"), 0);
  }

  // Puts a window's top left corner at (x, y) of the screen.
  void place_window(const BrowserLabels& labels, int32_t x, int32_t y) {
    auto window = shell_->window(labels.window_label);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->set_outer_position(PhysicalPosition{x, y}));
    EXPECT_TRUE(wait_until([&] { return window->outer_position().value_or(PhysicalPosition{}).x == x; }, 5s));
    std::this_thread::sleep_for(300ms);
  }

  // Two windows, the first at the left of the screen and the second at the right.
  std::pair<BrowserLabels, BrowserLabels> open_side_by_side(const std::string& left_url, const std::string& left_title,
                                                            const std::string& right_url,
                                                            const std::string& right_title) {
    BrowserLabels left = open_page(left_url, left_title);
    BrowserLabels right = open_page(right_url, right_title);
    EXPECT_NE(left.id, 0u);
    EXPECT_NE(right.id, 0u);
    if (left.id != 0 && right.id != 0) {
      place_window(left, 20, 60);
      place_window(right, 1000, 60);
    }
    return {left, right};
  }

  std::string title_of(const BrowserLabels& labels) {
    return settle_in_page(labels.content_label, "Promise.resolve(document.title)");
  }

  Json saved_entry(BrowserId id) {
    auto document = parse_json_strict(read_file(data_directory() / "window-state.json"));
    if (!document || !document->is_object() || !(*document)["windows"].is_array()) return nullptr;
    for (const Json& entry : (*document)["windows"]) {
      if (entry["id"] == id) return entry;
    }
    return nullptr;
  }


  // Whether the fullscreen notice is on the screen.
  bool fullscreen_hint_shown() {
    bool shown = false;
    on_main([&] {
      std::function<void(GtkWidget*)> visit = [&](GtkWidget* widget) {
        if (GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget) &&
            std::string_view(gtk_label_get_text(GTK_LABEL(widget))) == "按 Esc 退出全屏") {
          shown = true;
        }
        if (GTK_IS_CONTAINER(widget)) {
          GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
          for (GList* child = children; child; child = child->next) visit(static_cast<GtkWidget*>(child->data));
          g_list_free(children);
        }
      };
      GList* toplevels = gtk_window_list_toplevels();
      for (GList* item = toplevels; item; item = item->next) visit(static_cast<GtkWidget*>(item->data));
      g_list_free(toplevels);
    });
    return shown;
  }

  // A real click on the element `selector` of the toolbar.
  void click_toolbar(const BrowserLabels& labels, const std::string& selector) {
    const std::string answer = settle_in_page(
        labels.toolbar_label, "Promise.resolve((() => { const r = document.querySelector('" + selector +
                                  "').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })())");
    ASSERT_EQ(answer.rfind("ok:", 0), 0u) << answer;
    const Json point = Json::parse(answer.substr(3));
    auto window = shell_->window(labels.window_label);
    auto toolbar = shell_->web_view(labels.toolbar_label);
    ASSERT_TRUE(window && toolbar);
    Rect area = window->content_rect().value_or(Rect{});
    Rect frame = toolbar->frame().value_or(Rect{});
    move_pointer(area.x + frame.x + point[0].get<double>(), area.y + frame.y + point[1].get<double>());
    ASSERT_EQ(std::system("xdotool click 1"), 0);
  }

  // A text of the launcher's page (hidden or not), read with `expression`.
  std::string launcher_text(const std::string& expression) {
    std::string answer = settle_in_page("main", "Promise.resolve(String(" + expression + " ?? ''))");
    if (answer.rfind("ok:", 0) != 0) return answer;
    return Json::parse(answer.substr(3)).get<std::string>();
  }

  // The strip's download text; empty while it shows none.
  std::string strip_download(const BrowserLabels& labels) {
    return toolbar_text(labels, "(document.getElementById('toolbar-download').hidden ? '' :"
                                " document.getElementById('toolbar-download-text').textContent)");
  }

  void configure_shell(GtkShellConfig& config) override {
    if (disk_space_) config.disk_space = disk_space_;
  }

  RecordingOpener* opener_ = nullptr;
  DiskSpaceReader disk_space_;
};

// Bytes in a file now; -1 when there is none.
long long size_of(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<long long>(size);
}

// Bytes of a download so far: WebKit writes "<name>.wkdownload" and keeps the name
// itself empty until the end.
long long bytes_of(const std::filesystem::path& path) {
  return std::max(0LL, size_of(path)) + std::max(0LL, size_of(path.string() + ".wkdownload"));
}

// What the download folder holds for names starting with `prefix`: "name=size" lines.
std::string files_like(const std::filesystem::path& folder, const std::string& prefix) {
  std::vector<std::string> lines;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) lines.push_back(name + "=" + std::to_string(size_of(entry.path())));
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + " ";
  return text;
}

// A link covering the top left of the page, for the real clicks.
constexpr const char* kLinkStyle =
    "style='position:fixed;left:0;top:0;width:300px;height:200px;display:block;background:#cde'";

TEST_F(ContentPageGuiTest, DownloadsNeedAClickNeverReplaceAFileAndSayWhereTheyWent) {
  const std::filesystem::path downloads = private_home() / "Downloads";
  std::filesystem::create_directories(downloads);
  std::ofstream(downloads / "report.pdf") << "my own report";
  std::ofstream(downloads / "thesis.docx") << "my own thesis";

  testing::LoopbackHttpServer server("<!doctype html><title>fallback</title>");
  server.set_download("/report.pdf", "report.pdf", "downloaded report");
  server.set_download("/thesis.docx", "../thesis.docx", "downloaded thesis");
  server.set_page("/",
                  std::string("<!doctype html><title>Downloads</title><a id=link href='/report.pdf' ") + kLinkStyle +
                      ">report</a><script>"
                      "function start() { for (const name of ['report.pdf', 'thesis.docx', 'report.pdf']) {"
                      "  const frame = document.createElement('iframe'); frame.style.display = 'none';"
                      "  frame.src = '/' + name; document.body.appendChild(frame); }"
                      "  setTimeout(() => { location.href = '/thesis.docx'; }, 300); }"
                      // One click asks for two more files: a hidden frame and a timer.
                      "link.addEventListener('click', () => {"
                      "  const frame = document.createElement('iframe'); frame.style.display = 'none';"
                      "  frame.src = '/thesis.docx'; document.body.appendChild(frame);"
                      "  setTimeout(() => { location.href = '/thesis.docx'; }, 200); });"
                      "</script>");
  run_app([&] {
    BrowserLabels labels = open_page(server.url("/"), "Downloads");
    ASSERT_NE(labels.id, 0u);
    record_notices(labels);
    start_page(labels);
    // The hidden frames and the timer get nothing written.
    EXPECT_TRUE(wait_until([&] { return notices(labels).size() >= 4; }, 10s))
        << ::testing::PrintToString(notices(labels));
    for (const std::string& notice : notices(labels)) EXPECT_EQ(notice, "已阻止网页自动下载文件");
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(read_file(downloads / "report.pdf"), "my own report");
    EXPECT_EQ(read_file(downloads / "thesis.docx"), "my own thesis");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(downloads), {}), 2);

    // A click downloads one file, under a new name, and says where it went.
    click_page(labels, 50, 50);
    const std::filesystem::path saved = downloads / "report (1).pdf";
    EXPECT_TRUE(wait_until([&] { return read_file(saved) == "downloaded report"; }, 10s));
    EXPECT_TRUE(wait_until([&] { return noticed(labels, "已下载到 " + saved.string()); }, 10s));
    // The profile is private; a downloaded file is the user's like any other.
    EXPECT_EQ(mode_of(saved), 0666 & ~kStartMask);
    EXPECT_EQ(mode_of(data_directory()), 0700u);
    EXPECT_EQ(mode_of(data_directory() / "window-state.json"), 0600u);
    look("download-finished");
    // The page stayed: it keeps its title, and the click is no new visit.
    EXPECT_EQ(toolbar_text(labels, "document.body.dataset.browserTitle"), "Downloads");
    EXPECT_EQ(command("main", "list_history").size(), 1u);
    EXPECT_TRUE(noticed(labels, "正在下载到 " + saved.string()));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(read_file(downloads / "report.pdf"), "my own report");
    EXPECT_EQ(read_file(downloads / "thesis.docx"), "my own thesis");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(downloads)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"report (1).pdf", "report.pdf", "thesis.docx"}));
  });
}

TEST_F(ContentPageGuiTest, MailLinksGoToTheSystemOnlyOnceAndOnlyForAClick) {
  testing::LoopbackHttpServer server("<!doctype html><title>fallback</title>");
  server.set_page("/",
                  std::string("<!doctype html><title>Mail</title><a id=link href='mailto:a@b.test' ") + kLinkStyle +
                      ">mail</a><script>"
                      "function start() { for (let i = 0; i < 10; i++) {"
                      "  const frame = document.createElement('iframe'); frame.style.display = 'none';"
                      "  frame.src = 'mailto:x@y.test?attach=/etc/passwd&n=' + i; document.body.appendChild(frame); }"
                      "  let n = 0; const timer = setInterval(() => {"
                      "    location.href = 'mailto:t@y.test?n=' + n; if (++n === 5) clearInterval(timer); }, 100); }"
                      "link.addEventListener('click', () => { location.href = 'mailto:again@y.test';"
                      "  window.open('tel:+15550100'); });"
                      "</script>");
  run_app([&] {
    BrowserLabels labels = open_page(server.url("/"), "Mail");
    ASSERT_NE(labels.id, 0u);
    record_notices(labels);
    start_page(labels);
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(opener_->opened().empty()) << opener_->opened().front();
    EXPECT_TRUE(noticed(labels, "已阻止网页自动打开外部程序"));

    click_page(labels, 50, 50);
    EXPECT_TRUE(wait_until([&] { return !opener_->opened().empty(); }, 5s));
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(opener_->opened().size(), 1u) << "one click, one hand-off";
    const std::string opened = opener_->opened()[0];
    // The link itself, the script's address or its pop-up: whichever the engine asks first.
    EXPECT_TRUE(opened == "mailto:a@b.test" || opened == "mailto:again@y.test" || opened == "tel:+15550100")
        << opened;
  });
}

TEST_F(ContentPageGuiTest, PrintAtLoadIsRefusedAndNeverBlocksTheApplication) {
  testing::LoopbackHttpServer server("<!doctype html><title>fallback</title>");
  server.set_page("/", std::string("<!doctype html><title>Print loop</title><a id=button ") + kLinkStyle +
                           ">print</a><script>"
                           "button.addEventListener('click', (event) => { event.preventDefault(); print(); });"
                           "addEventListener('load', () => print()); addEventListener('afterprint', () => print());"
                           "setInterval(() => print(), 300);</script>");
  BrowserId id = 0;
  run_app([&] {
    BrowserLabels labels = open_page(server.url("/"), "Print loop");
    ASSERT_NE(labels.id, 0u);
    id = labels.id;
    record_notices(labels);
    EXPECT_TRUE(wait_until([&] { return noticed(labels, "已阻止网页自动打印"); }, 10s));
    bool dialog = false;
    on_main([&] {
      GList* toplevels = gtk_window_list_toplevels();
      for (GList* item = toplevels; item; item = item->next) dialog |= GTK_IS_PRINT_UNIX_DIALOG(item->data);
      g_list_free(toplevels);
    });
    EXPECT_FALSE(dialog) << "no print dialog without a click";
    // The rest of the application answers.
    EXPECT_TRUE(command("main", "list_history").is_array());

    // A click prints: one dialog, which blocks nothing else.
    auto print_dialogs = [&] {
      int count = 0;
      on_main([&] {
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next) {
          if (GTK_IS_PRINT_UNIX_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) ++count;
        }
        g_list_free(toplevels);
      });
      return count;
    };
    click_page(labels, 50, 50);
    EXPECT_TRUE(wait_until([&] { return print_dialogs() == 1; }, 10s));
    look("print-dialog");
    std::this_thread::sleep_for(1s);  // the page keeps asking meanwhile
    EXPECT_EQ(print_dialogs(), 1);
    EXPECT_TRUE(command("main", "list_history").is_array()) << "the dialog is not modal";
    on_main([&] {
      GList* toplevels = gtk_window_list_toplevels();
      for (GList* item = toplevels; item; item = item->next) {
        if (GTK_IS_PRINT_UNIX_DIALOG(item->data)) gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_CANCEL);
      }
      g_list_free(toplevels);
    });
    EXPECT_TRUE(wait_until([&] { return print_dialogs() == 0; }, 5s));
  });
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(saved_entry(id).is_object()) << "the window is restored at the next start";

  // The real program restores the window, whose page keeps asking to print; SIGTERM ends
  // it at once.
  const std::string data_home = "XDG_DATA_HOME=" + data_directory().parent_path().string();
  std::vector<std::string> environment{data_home};
  for (char** variable = environ; *variable; ++variable) {
    if (std::string_view(*variable).rfind("XDG_DATA_HOME=", 0) != 0) environment.emplace_back(*variable);
  }
  std::vector<char*> envp;
  for (auto& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string program = NIMBRA_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()), 0);
  const bool shown = wait_until([] { return std::system("xdotool search --name 'Print loop' >/dev/null") == 0; }, 20s);
  std::this_thread::sleep_for(1500ms);  // a few rounds of print() at the restored page
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  const bool ended = wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 5s);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(shown) << "the restored window never appeared";
  EXPECT_TRUE(ended) << "SIGTERM did not end the program within 5 s";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ContentPageGuiTest, AboutBlankAndBlobDetoursKeepTrackingHistoryAndTheSavedAddressTogether) {
  testing::LoopbackHttpServer server("<!doctype html><title>fallback</title>");
  // First visit: off to about:blank; back again: off to a blob: page; back again: on to B.
  server.set_page("/a", "<!doctype html><title>A</title><script>"
                        "addEventListener('pageshow', () => setTimeout(() => {"
                        "  const step = Number(sessionStorage.step || 0); sessionStorage.step = step + 1;"
                        "  if (step === 0) location.href = 'about:blank';"
                        "  else if (step === 1) location.href = URL.createObjectURL("
                        "    new Blob(['<title>blob</title>'], {type: 'text/html'}));"
                        "  else location.href = '/b'; }, 200));</script>");
  server.set_page("/b", "<!doctype html><title>B</title><p>arrived</p>");
  run_app([&] {
    BrowserLabels labels = open_page(server.url("/a"), "A");
    ASSERT_NE(labels.id, 0u);
    Json history;
    EXPECT_TRUE(wait_until(
        [&] {
          history = command("main", "list_history");
          return toolbar_text(labels, "document.body.dataset.browserUrl") == server.url("/b") &&
                 toolbar_text(labels, "document.body.dataset.browserTitle") == "B" &&
                 toolbar_text(labels, "document.body.dataset.browserLoadState") != "started" &&
                 history.is_array() && !history.empty() && history[0]["url"] == server.url("/b") &&
                 history[0]["title"] == "B";
        },
        20s))
        << history.dump();
    for (const Json& entry : history) {
      EXPECT_TRUE(entry["url"] != server.url("/a") || entry["title"] == "A") << "B's title went onto A: " << history.dump();
    }
    EXPECT_TRUE(wait_until([&] { return saved_entry(labels.id)["url"] == server.url("/b"); }, 5s))
        << saved_entry(labels.id).dump();
    EXPECT_EQ(toolbar_text(labels, "document.querySelector('#toolbar-status').textContent"), "加载完成");
  });
}

TEST_F(ContentPageGuiTest, AHiddenWindowIsSilentInEveryFrame) {
  testing::LoopbackHttpServer server("<!doctype html><title>fallback</title>");
  server.set_file("/tone.wav", "audio/wav", testing::tone_wav());
  // The page starts its player again whenever it is paused, and keeps trying.
  server.set_page("/frame",
                  "<!doctype html><audio id=player loop src='/tone.wav'></audio><script>"
                  "let again = false; player.addEventListener('pause', () => { if (again) return; again = true;"
                  "  setTimeout(() => player.play().catch(() => {}), 300);"
                  "  setInterval(() => player.play().catch(() => {}), 200); });</script>");
  server.set_page("/", "<!doctype html><title>Music</title><iframe id=inner src='/frame'></iframe>");
  run_app([&] {
    BrowserLabels labels = open_page(server.url("/"), "Music");
    ASSERT_NE(labels.id, 0u);
    const std::string player = "document.querySelector('#inner').contentDocument.querySelector('#player')";
    ASSERT_TRUE(wait_until([&] { return settle_in_page(labels.content_label, "Promise.resolve(!!" + player + ")") == "ok:true"; }, 5s));
    EXPECT_EQ(settle_in_page(labels.content_label, player + ".play().then(() => !" + player + ".paused)"), "ok:true");
    auto muted = [&] {
      bool is_muted = false;
      on_main([&] {
        auto view = std::static_pointer_cast<gtk::GtkShellWebView>(shell_->web_view(labels.content_label));
        is_muted = view && view->native() && webkit_web_view_get_is_muted(view->native());
      });
      return is_muted;
    };
    EXPECT_FALSE(muted());

    on_main([&] { (void)shell_->window(labels.window_label)->hide(); });
    EXPECT_TRUE(wait_until(
        [&] { return settle_in_page(labels.content_label, "Promise.resolve(" + player + ".paused)") == "ok:true"; }, 5s))
        << "the player in the frame stops";
    EXPECT_TRUE(muted());
    // Started again by the page while hidden, it stops again.
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(settle_in_page(labels.content_label, "Promise.resolve(" + player + ".paused)"), "ok:true");
    EXPECT_TRUE(muted());

    on_main([&] { (void)shell_->window(labels.window_label)->show(); });
    EXPECT_TRUE(wait_until([&] { return !muted(); }, 5s)) << "shown again, it may sound again";
  });
}

// The newest web process this program started (a content page's own: pages each get one).
pid_t newest_web_process() {
  pid_t newest = -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (read_file(entry.path() / "comm").rfind("WebKitWebProces", 0) != 0) continue;
    std::istringstream stat(read_file(entry.path() / "stat"));
    std::string pid, comm, state;
    pid_t parent = 0;
    stat >> pid >> comm >> state >> parent;
    if (parent == ::getpid()) newest = std::max(newest, static_cast<pid_t>(std::stoi(name)));
  }
  return newest;
}

TEST_F(ContentPageGuiTest, APageThatKeepsCrashingStopsReloadingAndSaysSo) {
  testing::LoopbackHttpServer server("<!doctype html><title>Fragile</title><p>fragile</p>");
  run_app([&] {
    BrowserLabels labels = open_page(server.url("/"), "Fragile");
    ASSERT_NE(labels.id, 0u);
    record_notices(labels);
    const pid_t first = newest_web_process();
    ASSERT_GT(first, 0);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    // The first crash reloads the page in a new process.
    pid_t second = -1;
    EXPECT_TRUE(wait_until([&] { return (second = newest_web_process()) > first; }, 10s));
    EXPECT_TRUE(wait_until([&] { return settle_in_page(labels.content_label, "Promise.resolve(document.title)") ==
                                        "ok:\"Fragile\""; },
                           10s));
    // Crashing again at once: no reload, the user is told, with the retry panel.
    ASSERT_GT(second, first);
    ASSERT_EQ(::kill(second, SIGKILL), 0);
    const std::string crashed = "网页反复崩溃，已停止自动重新加载。可以重试，或改用系统浏览器。";
    EXPECT_TRUE(wait_until([&] { return noticed(labels, crashed); }, 10s));
    look("page-crashed");
    EXPECT_EQ(toolbar_text(labels, "document.querySelector('#load-error-panel').hidden"), "false");
    std::this_thread::sleep_for(1s);
    EXPECT_LT(newest_web_process(), second) << "no third process: the page was not reloaded";
  });
}

TEST_F(ContentPageGuiTest, ClearingSiteDataRemovesAPagesCookieForGood) {
  testing::LoopbackHttpServer server("<!doctype html><title>Cookies</title><p>cookies</p>");
  const std::string read_cookie = "Promise.resolve(document.cookie)";
  // A cookie a page sets is still there after a restart...
  run_app([&] {
    BrowserLabels labels = open_page(server.url("/"), "Cookies");
    ASSERT_NE(labels.id, 0u);
    EXPECT_EQ(settle_in_page(labels.content_label, "Promise.resolve(document.cookie = 'kept=yes; max-age=3600')"),
              "ok:\"kept=yes; max-age=3600\"");
  });
  run_app([&] {
    BrowserLabels labels = labels_for(1);
    ASSERT_TRUE(wait_until([&] { return settle_in_page(labels.content_label, read_cookie) == "ok:\"kept=yes\""; }, 15s))
        << settle_in_page(labels.content_label, read_cookie);
    // ...until the user clears the site data.
    EXPECT_EQ(call("main", "clear_site_data"), "ok:null");
  });
  run_app([&] {
    BrowserLabels labels = labels_for(1);
    ASSERT_TRUE(wait_until([&] { return shell_->web_view(labels.content_label) != nullptr; }, 15s));
    EXPECT_EQ(settle_in_page(labels.content_label, read_cookie), "ok:\"\"");
  });
}

// A page's requests for rights are asked in the strip, naming the site; a frame of another
// site, and a request to notify without a press, stay refused without a prompt. An answer
// holds for the run, a kept one across a restart until site data is cleared.
TEST_F(ContentPageGuiTest, APagesRequestForARightIsAskedInTheStripAndItsAnswerHolds) {
  testing::LoopbackHttpServer server("<!doctype html><title>fallback</title>");
  const std::string recorder =
      "<script>window.asked = [];"
      "function record(name, promise) { promise.then((v) => asked.push(name + ':' + v),"
      "  (e) => asked.push(name + ':' + e.name)); }"
      "function locate(name) { record(name, new Promise((done) => navigator.geolocation.getCurrentPosition("
      "  () => done('position'), (e) => done(e.code === e.PERMISSION_DENIED ? 'denied' : 'allowed')))); }"
      "</script>";
  // The frame of another site asks when the page tells it to, and tells the page what came.
  server.set_page("/frame", "<!doctype html><title>frame</title>" + recorder +
                                "<script>addEventListener('message', () => { locate('framed');"
                                " const tell = () => asked.length ? parent.postMessage(asked[0], '*') : setTimeout(tell, 50);"
                                " tell(); });</script>");
  server.set_page("/", "<!doctype html><title>Rights</title>" + recorder +
                           "<button id=ask style='position:fixed;left:0;top:0;width:300px;height:200px'>notify</button>"
                           "<iframe id=other style='position:fixed;top:220px' src='" +
                           server.other_site_url("/frame") +
                           "'></iframe><script>"
                           "addEventListener('message', (event) => asked.push(event.data));"
                           "record('unpressed', Notification.requestPermission());"
                           "ask.addEventListener('click', () => record('pressed', Notification.requestPermission()));"
                           "</script>");
  auto asked = [&](const BrowserLabels& labels) {
    return settle_in_page(labels.content_label, "Promise.resolve(JSON.stringify(window.asked))");
  };
  auto prompt_text = [&](const BrowserLabels& labels) {
    return toolbar_text(labels, "(document.getElementById('permission-prompt').hidden ? '' :"
                                " document.getElementById('permission-text').textContent)");
  };
  const std::string site = server.url("/").substr(0, server.url("/").size() - 1);

  BrowserLabels labels;
  run_app([&] {
    labels = open_page(server.url("/"), "Rights");
    ASSERT_NE(labels.id, 0u);
    // Notifications asked for without a press: refused, nothing shown.
    EXPECT_TRUE(wait_until([&] { return asked(labels) == R"(ok:"[\"unpressed:denied\"]")"; }, 5s)) << asked(labels);
    EXPECT_EQ(prompt_text(labels), "");

    // The location needs no press: the strip asks, naming the page's site. A menu left
    // open closes, so the first click answers.
    click_toolbar(labels, "#more-button");
    ASSERT_TRUE(wait_until([&] { return toolbar_text(labels, "document.getElementById('more-menu').dataset.open") == "true"; }, 5s));
    ASSERT_EQ(settle_in_page(labels.content_label, "Promise.resolve((locate('first'), true))"), "ok:true");
    ASSERT_TRUE(wait_until([&] { return prompt_text(labels) != ""; }, 5s));
    EXPECT_EQ(prompt_text(labels), site + " 想要获取你的位置");
    EXPECT_EQ(toolbar_text(labels, "document.getElementById('more-menu').dataset.open"), "false");
    // The strip's view grows to hold the prompt once the menu has gone.
    EXPECT_TRUE(wait_until([&] {
      return toolbar_text(labels, "String(innerHeight >= document.getElementById('permission-prompt').getBoundingClientRect().bottom)") == "true";
    }, 5s));
    look("permission-prompt");
    click_toolbar(labels, "#permission-allow-button");
    EXPECT_TRUE(wait_until([&] { return asked(labels).find("first:") != std::string::npos; }, 5s));
    EXPECT_EQ(asked(labels).find("first:denied"), std::string::npos) << asked(labels);
    EXPECT_TRUE(wait_until([&] { return prompt_text(labels) == ""; }, 5s));
    // Asked again: the answer holds, no prompt.
    ASSERT_EQ(settle_in_page(labels.content_label, "Promise.resolve((locate('again'), true))"), "ok:true");
    EXPECT_TRUE(wait_until([&] { return asked(labels).find("again:") != std::string::npos; }, 5s));
    EXPECT_EQ(asked(labels).find("again:denied"), std::string::npos) << asked(labels);

    // A frame of another site asks: refused, and nothing is shown.
    EXPECT_EQ(settle_in_page(labels.content_label, "Promise.resolve((other.contentWindow.postMessage('ask', '*'), true))"),
              "ok:true");
    EXPECT_TRUE(wait_until([&] { return asked(labels).find("framed:denied") != std::string::npos; }, 5s))
        << asked(labels);
    EXPECT_EQ(prompt_text(labels), "");

    // Notifications after a press: asked; refused and kept.
    click_page(labels, 100, 100);
    ASSERT_TRUE(wait_until([&] { return prompt_text(labels) != ""; }, 5s));
    EXPECT_EQ(prompt_text(labels), site + " 想要向你发送通知");
    click_toolbar(labels, "#permission-keep");
    EXPECT_TRUE(wait_until([&] { return toolbar_text(labels, "document.getElementById('permission-keep').checked") == "true"; }, 5s));
    click_toolbar(labels, "#permission-deny-button");
    EXPECT_TRUE(wait_until([&] { return asked(labels).find("pressed:denied") != std::string::npos; }, 5s))
        << asked(labels);
  });
  EXPECT_NE(read_file(data_directory() / "site-permissions.json").find(R"("permission":"notifications")"),
            std::string::npos);

  run_app([&] {
    ASSERT_TRUE(wait_until([&] { return asked(labels).find("unpressed") != std::string::npos; }, 15s));
    // The kept refusal holds after the restart, with no prompt; the location is asked anew.
    click_page(labels, 100, 100);
    EXPECT_TRUE(wait_until([&] { return asked(labels).find("pressed:denied") != std::string::npos; }, 5s))
        << asked(labels);
    EXPECT_EQ(prompt_text(labels), "");
    ASSERT_EQ(settle_in_page(labels.content_label, "Promise.resolve((locate('restarted'), true))"), "ok:true");
    EXPECT_TRUE(wait_until([&] { return prompt_text(labels) != ""; }, 5s));
    // Clearing site data forgets the kept answer.
    EXPECT_EQ(call("main", "clear_site_data"), "ok:null");
    EXPECT_EQ(read_file(data_directory() / "site-permissions.json").find("notifications"), std::string::npos);
  });
}

// A loopback port nobody listens on.
uint16_t closed_port() {
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return ntohs(address.sin_port);
}

TEST_F(ContentPageGuiTest, AnUnreachableOrRestrictedAddressIsAFailureNotAVisit) {
  testing::LoopbackHttpServer server("<!doctype html><title>Before</title><p>before</p>");
  struct Case {
    std::string url;
    bool page_before_stays;
    std::string panel_text;
  };
  const std::string refused_text = "网页加载失败：服务器拒绝了连接，这个地址和端口上可能没有运行网站。";
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(closed_port()) + "/nothing", true, refused_text},
      // WebKit will not connect to port 9 and shows a blank page instead, unannounced.
      {"http://127.0.0.1:9/nothing", false, "网页加载失败：浏览器不允许访问这个地址的端口。"},
  };
  run_app([&] {
    size_t visits = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.url);
      // An address of its own: a second visit of the newest entry's address takes it over.
      const std::string before = server.url("/before-" + std::to_string(visits));
      BrowserLabels labels = open_page(before, "Before");
      ASSERT_NE(labels.id, 0u);
      ++visits;
      EXPECT_TRUE(wait_until([&] { return command("main", "list_history").size() == visits; }, 5s));
      EXPECT_EQ(call(labels.toolbar_label, "navigate_browser", {{"url", c.url}}), "ok:" + Json(c.url).dump());
      EXPECT_TRUE(wait_until([&] { return toolbar_text(labels, "document.body.dataset.browserLoadState") == "failed"; },
                             10s));
      std::this_thread::sleep_for(1s);  // the finish that follows the failure
      EXPECT_EQ(toolbar_text(labels, "document.body.dataset.browserLoadState"), "failed");
      EXPECT_EQ(toolbar_text(labels, "document.querySelector('#toolbar-status').textContent"),
                "网页加载失败，打开更多工具可重试");
      EXPECT_EQ(toolbar_text(labels, "document.querySelector('#load-error-text').textContent"), c.panel_text);
      EXPECT_EQ(toolbar_text(labels, "document.querySelector('#load-error-panel').hidden"), "false");
      if (c.page_before_stays) look("load-failed");
      Json history = command("main", "list_history");
      ASSERT_EQ(history.size(), visits) << "no visit for a page that never loaded: " << history.dump();
      EXPECT_EQ(history[0]["url"], before);
      if (c.page_before_stays) {
        // No engine error page: the page before is still there.
        EXPECT_EQ(settle_in_page(labels.content_label, "Promise.resolve(document.title)"), "ok:\"Before\"");
      }
      EXPECT_EQ(call(labels.toolbar_label, "close_browser"), "ok:null");
    }
    // A window's very first load can fail before its toolbar page has loaded: the toolbar
    // still learns of it.
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(closed_port()) + "/first";
    Json created = command("main", "open_browser", {{"url", unreachable}});
    ASSERT_TRUE(created.is_object()) << created.dump();
    BrowserLabels first = labels_for(created["browserId"].get<BrowserId>());
    EXPECT_TRUE(wait_until([&] { return toolbar_text(first, "document.body.dataset.browserLoadState") == "failed"; },
                           10s));
    EXPECT_EQ(toolbar_text(first, "document.querySelector('#load-error-text').textContent"), refused_text);
    EXPECT_EQ(toolbar_text(first, "document.body.dataset.browserUrl"), unreachable);
    EXPECT_EQ(toolbar_text(first, "document.querySelector('#toolbar-host').textContent"), "127.0.0.1");
    EXPECT_EQ(toolbar_text(first, "document.querySelector('#toolbar-address').value"), unreachable);
    look("first-load-failed");
  });
}

TEST_F(ContentPageGuiTest, TheToolbarOnlyEverShowsItsOwnView) {
  testing::LoopbackHttpServer server("<!doctype html><title>Plain</title>");
  run_app([&] {
    BrowserLabels labels = open_page(server.url("/"), "Plain");
    ASSERT_NE(labels.id, 0u);
    const std::string toolbar_url = toolbar_text(labels, "location.href");
    // What dropping a link or a file onto the toolbar asks of it: a navigation the
    // application did not ask for.
    for (const char* url : {"nimbra://localhost/index.html?view=settings", "file:///etc/passwd",
                            "https://example.com/"}) {
      EXPECT_EQ(settle_in_page(labels.toolbar_label, std::string("Promise.resolve((setTimeout(() => {"
                                                                 " location.href = '") + url + "'; }, 0), true))"),
                "ok:true");
      std::this_thread::sleep_for(300ms);
    }
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(toolbar_text(labels, "location.href"), toolbar_url);
    EXPECT_EQ(toolbar_text(labels, "document.querySelector('#browser-toolbar') ? 'toolbar' : 'other'"), "toolbar");
    // Its controls still work.
    EXPECT_EQ(call(labels.toolbar_label, "current_browser_url"), "ok:" + Json(server.url("/")).dump());
  });
}

TEST_F(ContentPageGuiTest, ADraggedScriptLinkNeverRunsInAnotherSitesWindow) {
  testing::LoopbackHttpServer server("<!doctype html><title>fallback</title>");
  server.set_page("/lure", std::string("<!doctype html><title>Lure</title><a id=link ") + kLinkStyle +
                               " href='" + server.other_site_url("/next") + "'>drag me</a>");
  server.set_page("/bank", "<!doctype html><title>Bank</title><script>"
                           "localStorage.secret = 's3cret';</script><p>bank</p>");
  server.set_page("/next", "<!doctype html><title>Next</title><p>next</p>");
  run_app([&] {
    auto [lure, bank] = open_side_by_side(server.url("/lure"), "Lure", server.other_site_url("/bank"), "Bank");
    ASSERT_TRUE(lure.id != 0 && bank.id != 0);

    // A web link dropped on the other window opens there: the drag itself works.
    drag(page_point(lure, 60, 60), page_point(bank, 200, 200));
    EXPECT_TRUE(wait_until([&] { return title_of(bank) == "ok:\"Next\""; }, 10s)) << title_of(bank);

    // A script link does nothing: it would run with the other site's storage.
    ASSERT_EQ(settle_in_page(lure.content_label,
                             "Promise.resolve((link.setAttribute('href', \"javascript:void(document.title="
                             "'stolen:'+localStorage.secret)\"), true))"),
              "ok:true");
    drag(page_point(lure, 60, 60), page_point(bank, 200, 200));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(title_of(bank), "ok:\"Next\"");
    EXPECT_EQ(toolbar_text(bank, "document.body.dataset.browserTitle"), "Next");
  });
}

// Whether process `pid` has ended (gone, or a zombie not yet collected).
bool process_ended(pid_t pid) {
  std::istringstream stat(read_file("/proc/" + std::to_string(pid) + "/stat"));
  std::string id, comm, state;
  if (!(stat >> id >> comm >> state)) return true;
  return state == "Z" || state == "X";
}

TEST_F(ContentPageGuiTest, AClosedWindowsPageStopsAtOnce) {
  testing::LoopbackHttpServer server("<!doctype html><title>fallback</title>");
  // A page that never gives its thread back: it sends a request every 25 ms from a loop.
  server.set_page("/busy", "<!doctype html><title>Busy</title><script>let n = 0;"
                           "addEventListener('load', () => setTimeout(() => { let next = 0;"
                           "  for (const end = Date.now() + 60000; Date.now() < end;) {"
                           "    if (Date.now() >= next) { next = Date.now() + 25; fetch('/tick?' + (n++)).catch(() => {}); }"
                           "  } }, 100));</script>");
  run_app([&] {
    BrowserLabels labels = open_page(server.url("/busy"), "Busy");
    ASSERT_NE(labels.id, 0u);
    ASSERT_TRUE(wait_until([&] { return server.requests_for("/tick") > 20; }, 10s));
    const pid_t page_process = newest_web_process();
    ASSERT_GT(page_process, 0);

    EXPECT_EQ(call("main", "close_browser_window", {{"browserId", labels.id}}), "ok:null");
    ASSERT_TRUE(wait_until([&] { return shell_->window(labels.window_label) == nullptr; }, 5s));
    EXPECT_TRUE(wait_until([&] { return process_ended(page_process); }, 2s)) << "the page's process ends with it";
    std::this_thread::sleep_for(200ms);  // what was already on the wire
    const size_t after_close = server.requests_for("/tick");
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(server.requests_for("/tick"), after_close) << "no request after the window closed";
  });
}

// The file chooser dialogs open now.
std::vector<GtkWidget*> open_file_choosers() {
  std::vector<GtkWidget*> found;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    auto* widget = static_cast<GtkWidget*>(item->data);
    if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && gtk_widget_get_visible(widget)) found.push_back(widget);
  }
  g_list_free(toplevels);
  return found;
}

TEST_F(ContentPageGuiTest, APagesFileChooserHoldsOnlyItsOwnWindow) {
  const std::filesystem::path notes = private_home() / "notes.txt";
  std::ofstream(notes) << "my notes";
  testing::LoopbackHttpServer server("<!doctype html><title>fallback</title>");
  server.set_page("/upload", "<!doctype html><title>Upload</title><input id=file type=file "
                             "style='position:fixed;left:0;top:0;width:300px;height:200px'>");
  server.set_page("/other", "<!doctype html><title>Other</title><script>let presses = 0;"
                            "addEventListener('mousedown', () => presses++);</script>"
                            "<p style='height:400px'>other</p>");
  run_app([&] {
    auto [upload, other] = open_side_by_side(server.url("/upload"), "Upload", server.url("/other"), "Other");
    ASSERT_TRUE(upload.id != 0 && other.id != 0);

    click_page(upload, 50, 50);
    size_t dialogs = 0;
    ASSERT_TRUE(wait_until([&] { on_main([&] { dialogs = open_file_choosers().size(); }); return dialogs == 1; }, 10s));
    look("file-chooser-open");

    // The other window still takes the user's clicks while the dialog is open.
    const Point elsewhere = page_point(other, 150, 150);
    move_pointer(elsewhere.x, elsewhere.y);
    ASSERT_EQ(std::system("xdotool click 1"), 0);
    EXPECT_TRUE(wait_until(
        [&] { return settle_in_page(other.content_label, "Promise.resolve(presses)") == "ok:1"; }, 5s))
        << settle_in_page(other.content_label, "Promise.resolve(presses)");

    // The dialog still answers its page: a typed path is the chosen file.
    on_main([&] {
      for (GtkWidget* dialog : open_file_choosers()) gtk_window_present(GTK_WINDOW(dialog));
    });
    std::this_thread::sleep_for(500ms);
    const std::string type = "xdotool type --delay 15 '" + notes.string() + "'";
    ASSERT_EQ(std::system(type.c_str()), 0);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(std::system("xdotool key Return"), 0);
    EXPECT_TRUE(wait_until(
        [&] {
          return settle_in_page(upload.content_label,
                                "Promise.resolve(file.files.length ? file.files[0].name : '')") == "ok:\"notes.txt\"";
        },
        10s));
    on_main([&] { dialogs = open_file_choosers().size(); });
    EXPECT_EQ(dialogs, 0u);
  });
}

TEST_F(ContentPageGuiTest, ASandboxedFramesPopupNeverReplacesThePage) {
  testing::LoopbackHttpServer server("<!doctype html><title>fallback</title>");
  server.set_page("/ad", "<!doctype html><title>Ad</title><p>ad</p>");
  server.set_page("/popup", "<!doctype html><title>Popup</title><p>popup</p>");
  server.set_page(
      "/news",
      "<!doctype html><title>News</title><body style='margin:0'>"
      "<iframe sandbox='allow-scripts allow-popups' style='position:fixed;left:0;top:0;width:300px;height:200px;"
      "border:0' srcdoc=\"<body style='margin:0'><button id=b style='width:300px;height:200px'>ad</button>"
      "<script>b.onclick = () => window.open('" + server.url("/ad") + "');</script>\"></iframe>"
      "<a id=own href='#' style='position:fixed;left:400px;top:0;width:200px;height:200px;display:block;"
      "background:#cde'>own</a><script>own.onclick = (e) => { e.preventDefault(); window.open('/popup'); };"
      "</script>");
  run_app([&] {
    BrowserLabels labels = open_page(server.url("/news"), "News");
    ASSERT_NE(labels.id, 0u);
    click_page(labels, 50, 50);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(server.requests_for("/ad"), 0u);
    EXPECT_EQ(title_of(labels), "ok:\"News\"");
    EXPECT_EQ(saved_entry(labels.id).value("url", ""), server.url("/news"));

    // The page's own pop-up still opens in the window.
    click_page(labels, 450, 50);
    EXPECT_TRUE(wait_until([&] { return title_of(labels) == "ok:\"Popup\""; }, 10s)) << title_of(labels);
  });
}

TEST_F(ContentPageGuiTest, APageThatTakesTooMuchMemoryIsStoppedAndSaysSo) {
  page_memory_limit_mib_ = 400;
  testing::LoopbackHttpServer server("<!doctype html><title>fallback</title>");
  server.set_page("/", "<!doctype html><title>Hungry</title><script>const kept = [];"
                       "setInterval(() => { const block = new Uint8Array(16 << 20); block.fill(7); kept.push(block); },"
                       " 200);</script>");
  run_app([&] {
    BrowserLabels labels = open_page(server.url("/"), "Hungry");
    ASSERT_NE(labels.id, 0u);
    record_notices(labels);
    EXPECT_TRUE(wait_until([&] { return noticed(labels, "网页占用的内存过多，已被停止。可以重试，或改用系统浏览器。"); }, 60s))
        << ::testing::PrintToString(notices(labels));
    EXPECT_EQ(toolbar_text(labels, "document.querySelector('#load-error-panel').hidden"), "false");
    look("page-out-of-memory");
  });
}

// An endless response (the harm: 1.5 GB written unseen, a closed window still writing).
TEST_F(ContentPageGuiTest, AnEndlessDownloadShowsItsProgressAndStopsOnCancelAndWithItsWindow) {
  const std::filesystem::path downloads = private_home() / "Downloads";
  std::filesystem::create_directories(downloads);
  testing::LoopbackHttpServer server("<!doctype html><title>fallback</title>");
  server.set_endless_download("/stream.bin", "stream.bin");
  server.set_endless_download("/sized.bin", "sized.bin", uint64_t{64} << 20);
  server.set_page("/", std::string("<!doctype html><title>Endless</title><a id=link href='/stream.bin' ") +
                           kLinkStyle + ">stream</a><a href='/sized.bin' style='position:fixed;left:0;top:220px;"
                           "width:300px;height:100px;display:block;background:#dec'>sized</a>");
  const std::filesystem::path stream = downloads / "stream.bin";
  const std::filesystem::path sized = downloads / "sized.bin";
  run_app([&] {
    BrowserLabels labels = open_page(server.url("/"), "Endless");
    ASSERT_NE(labels.id, 0u);
    record_notices(labels);

    // One click: the strip shows the bytes as they grow, and a way to stop them.
    click_page(labels, 50, 50);
    EXPECT_TRUE(wait_until([&] { return bytes_of(stream) > (512 << 10); }, 10s)) << files_like(downloads, "stream");
    std::string first;
    EXPECT_TRUE(wait_until([&] { return !(first = strip_download(labels)).empty(); }, 5s));
    EXPECT_TRUE(first.starts_with("下载 ") && first.ends_with("B")) << first;  // "下载 1.5 MB"
    EXPECT_TRUE(wait_until([&] { return strip_download(labels) != first; }, 5s)) << "the figure keeps moving";
    // The launcher lists it too, with its own cancel button.
    EXPECT_TRUE(wait_until([&] { return launcher_text("document.getElementById('download-list').textContent")
                                     .starts_with("stream.bin已下载 "); }, 5s))
        << launcher_text("document.getElementById('download-list').textContent");
    EXPECT_EQ(launcher_text("document.getElementById('downloads-panel').hidden"), "false");
    look("download-progress");

    // A real click on the strip's cancel button stops it, and the half file goes.
    const long long at_cancel = bytes_of(stream);
    click_toolbar(labels, "#toolbar-download-cancel");
    EXPECT_TRUE(wait_until([&] { return noticed(labels, "已取消下载并删除未完成的文件：" + stream.string()); }, 5s))
        << ::testing::PrintToString(notices(labels));
    EXPECT_TRUE(wait_until([&] { return files_like(downloads, "stream").empty(); }, 5s))
        << files_like(downloads, "stream");
    std::this_thread::sleep_for(1500ms);
    std::cout << "[ figures  ] stream.bin had " << at_cancel << " bytes at the cancel click; afterwards: "
              << "[" << files_like(downloads, "stream") << "]\n";
    EXPECT_EQ(files_like(downloads, "stream"), "") << "nothing writes on after the cancel";
    EXPECT_EQ(strip_download(labels), "");
    EXPECT_EQ(launcher_text("document.getElementById('downloads-panel').hidden"), "true");

    // A size the server announced shows as a percentage, in the strip and the launcher.
    click_page(labels, 50, 260);
    EXPECT_TRUE(wait_until([&] { return bytes_of(sized) > (256 << 10); }, 10s)) << files_like(downloads, "sized");
    EXPECT_TRUE(wait_until([&] {
      const std::string text = strip_download(labels);
      return text.starts_with("下载 ") && text.ends_with("%");
    }, 5s)) << strip_download(labels);
    EXPECT_TRUE(wait_until([&] { return launcher_text("document.getElementById('download-list').textContent")
                                     .find(" / 64.0 MB（") != std::string::npos; }, 5s));
    on_main([&] { (void)shell_->window("main")->show(); });
    look("download-launcher");
    on_main([&] { (void)shell_->window("main")->hide(); });

    // Closing the window stops it; the launcher says so.
    const long long at_close = bytes_of(sized);
    click_toolbar(labels, "#close-window-button");
    EXPECT_TRUE(wait_until([&] { return shell_->window(labels.window_label) == nullptr; }, 5s));
    const std::string told = "窗口已关闭，下载已取消；已删除未完成的文件：" + sized.string();
    EXPECT_TRUE(wait_until([&] { return launcher_text("document.getElementById('form-message').textContent") == told; },
                           5s))
        << launcher_text("document.getElementById('form-message').textContent");
    EXPECT_TRUE(wait_until([&] { return files_like(downloads, "sized").empty(); }, 5s))
        << files_like(downloads, "sized");
    std::this_thread::sleep_for(1500ms);
    std::cout << "[ figures  ] sized.bin had " << at_close << " bytes just before the close; afterwards: ["
              << files_like(downloads, "sized") << "]\n";
    EXPECT_EQ(files_like(downloads, "sized"), "") << "nothing writes on after the close";
    EXPECT_EQ(launcher_text("document.getElementById('downloads-panel').hidden"), "true");
  });
}

// The disk fills: the download stops while the margin is still free, and says why.
TEST_F(ContentPageGuiTest, ADownloadStopsBeforeTheDiskRunsOutAndSaysWhy) {
  const std::filesystem::path downloads = private_home() / "Downloads";
  std::filesystem::create_directories(downloads);
  const std::filesystem::path file = downloads / "filler.bin";
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  // A 100 GiB disk (5 GiB kept) with 5 GiB + 2 MiB free before the download, less as
  // the file grows.
  disk_space_ = [file](const std::filesystem::path&) -> std::optional<DiskSpace> {
    const long long written = bytes_of(file);
    return DiskSpace{100 * kGiB, 5 * kGiB + (2 << 20) - static_cast<uint64_t>(written)};
  };
  testing::LoopbackHttpServer server("<!doctype html><title>fallback</title>");
  server.set_endless_download("/filler.bin", "filler.bin");
  server.set_page("/", std::string("<!doctype html><title>Filler</title><a href='/filler.bin' ") + kLinkStyle +
                           ">fill</a>");
  run_app([&] {
    BrowserLabels labels = open_page(server.url("/"), "Filler");
    ASSERT_NE(labels.id, 0u);
    record_notices(labels);
    click_page(labels, 50, 50);
    const std::string told = "下载已停止：磁盘剩余空间不足，需保留至少 5.0 GB 可用空间；已删除未完成的文件：" + file.string();
    EXPECT_TRUE(wait_until([&] { return noticed(labels, told); }, 15s)) << ::testing::PrintToString(notices(labels));
    EXPECT_TRUE(wait_until([&] { return launcher_text("document.getElementById('form-message').textContent") == told; },
                           5s));
    EXPECT_TRUE(wait_until([&] { return files_like(downloads, "filler").empty(); }, 5s))
        << files_like(downloads, "filler");
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(files_like(downloads, "filler"), "");
    EXPECT_EQ(strip_download(labels), "");
  });
}

// Quitting with a download under way leaves no half file behind.
TEST_F(ContentPageGuiTest, QuittingRemovesAHalfWrittenDownload) {
  const std::filesystem::path downloads = private_home() / "Downloads";
  std::filesystem::create_directories(downloads);
  const std::filesystem::path file = downloads / "left.bin";
  testing::LoopbackHttpServer server("<!doctype html><title>fallback</title>");
  server.set_endless_download("/left.bin", "left.bin");
  server.set_page("/", std::string("<!doctype html><title>Left</title><a href='/left.bin' ") + kLinkStyle +
                           ">left</a>");
  long long at_quit = -1;
  run_app([&] {
    BrowserLabels labels = open_page(server.url("/"), "Left");
    ASSERT_NE(labels.id, 0u);
    click_page(labels, 50, 50);
    EXPECT_TRUE(wait_until([&] { return bytes_of(file) > (256 << 10); }, 10s)) << files_like(downloads, "left");
    at_quit = bytes_of(file);
  });
  std::this_thread::sleep_for(1s);
  std::cout << "[ figures  ] left.bin had " << at_quit << " bytes at the quit; afterwards: ["
            << files_like(downloads, "left") << "]\n";
  EXPECT_EQ(files_like(downloads, "left"), "");
}

// Keep last: a test run after this one in the same process crashes inside WebKit.
TEST_F(ContentPageGuiTest, FullscreenKeepsTheNormalGeometryAndComesBackToIt) {
  testing::LoopbackHttpServer server("<!doctype html><title>fallback</title>");
  server.set_page("/", std::string("<!doctype html><title>Video</title><a id=go ") + kLinkStyle +
                           ">fullscreen</a><script>go.addEventListener('click', (event) => {"
                           "event.preventDefault(); document.documentElement.requestFullscreen(); });</script>");
  run_app([&] {
    BrowserLabels labels = open_page(server.url("/"), "Video");
    ASSERT_NE(labels.id, 0u);
    auto window = shell_->window(labels.window_label);
    ASSERT_TRUE(window);
    // The geometry the window had, once it is saved: the place the window manager gave
    // it, not the first entry written before the window was placed.
    EXPECT_TRUE(wait_until(
        [&] {
          const Json entry = saved_entry(labels.id);
          const auto position = window->outer_position();
          return entry.is_object() && position && entry.value("x", INT64_MIN) == position->x &&
                 entry.value("y", INT64_MIN) == position->y;
        },
        5s));
    const Json normal = saved_entry(labels.id);
    const PhysicalSize normal_size = window->inner_size().value_or(PhysicalSize{});

    click_page(labels, 50, 50);
    EXPECT_TRUE(wait_until([&] { return window->content_rect().value_or(Rect{}).width >= 1900; }, 10s))
        << "the page went fullscreen";
    EXPECT_TRUE(wait_until(
        [&] { return shell_->web_view(labels.content_label)->frame().value_or(Rect{}).width >= 1900; }, 5s))
        << "the page fills the screen";
    // The window says how to leave, over the page, then gets out of the way.
    EXPECT_TRUE(fullscreen_hint_shown());
    look("fullscreen-hint");
    EXPECT_TRUE(wait_until([&] { return !fullscreen_hint_shown(); }, 6s));
    std::this_thread::sleep_for(1s);  // the saved state has had its chance to follow
    EXPECT_EQ(window->inner_size().value_or(PhysicalSize{}), normal_size);
    Json during = saved_entry(labels.id);
    for (const char* key : {"x", "y", "width", "height"}) EXPECT_EQ(during[key], normal[key]) << key;

    ASSERT_EQ(settle_in_page(labels.content_label, "document.exitFullscreen()"), "ok:null");
    EXPECT_TRUE(wait_until([&] { return window->content_rect().value_or(Rect{}).width < 1000; }, 10s));
    EXPECT_TRUE(wait_until(
        [&] {
          auto toolbar = shell_->web_view(labels.toolbar_label);
          auto content = shell_->web_view(labels.content_label);
          return toolbar && content && toolbar->frame().value_or(Rect{}).height > 0 &&
                 content->frame().value_or(Rect{}).y >= 50;
        },
        5s))
        << "the toolbar and the page are back in their places";
    EXPECT_EQ(window->inner_size().value_or(PhysicalSize{}), normal_size);
  });
}

}  // namespace
}  // namespace nimbra
