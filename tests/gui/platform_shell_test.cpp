// The real GTK shell under Xvfb: the embedded page in an application view reaches a C++
// handler through the bridge and gets its reply; a content view showing a page from a
// loopback HTTP server has no bridge and cannot reach the embedded origin.
//
// One scenario, step by step, inside the shell's own run loop. Run by run-gui-test.sh.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/gtk_shell.h"
#include "platform/main_thread.h"
#include "platform/web_view_ops.h"
#include "platform/window_ops.h"
#include "support/json.h"

using namespace nimbra;
using namespace std::chrono_literals;

namespace {

// Raised by CHECK and by steps that time out, and it decides the exit status at the end of main().
// A plain int is enough as long as CHECK runs on the main thread, so callbacks that may arrive
// elsewhere have to post back before they use it.
int failures = 0;

// A failed check is counted and the run goes on, so CHECK does not guard the lines after it. The
// condition is evaluated once, and the do/while wrapper makes the macro a single statement that
// can stand in an unbraced if.
#define CHECK(cond, what)                                                   \
  do {                                                                      \
    if (!(cond)) {                                                          \
      ++failures;                                                           \
      std::fprintf(stderr, "FAIL %s:%d %s\n", __FILE__, __LINE__, what);    \
    } else {                                                                \
      std::fprintf(stderr, "ok   %s\n", what);                              \
    }                                                                       \
  } while (false)

// ----- A loopback HTTP server --------------------------------------------------------------

class LoopbackServer {
 public:
  // Port 0 lets the kernel pick a free port, and getsockname() reads back which one it was.
  // Listening begins before the constructor returns, so url() is usable at once and early
  // connections wait in the backlog.
  LoopbackServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 16);
    // Passed in as the size of the buffer and overwritten with the size of the address, hence a
    // variable.
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, once the socket is listening and port_ is set. The thread uses the mutex and
    // the request list, which are constructed before the constructor body runs although they are
    // declared after thread_.
    thread_ = std::thread([this] { serve(); });
  }
  // The flag is set before shutdown() wakes an accept() that is blocking the thread, so the loop
  // finds it set and ends. The join keeps the members alive until the thread has stopped using
  // them.
  ~LoopbackServer() {
    stopping_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Hands out a copy made under the lock, because the server thread may append while the caller is
  // still going through the list.
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Handles one connection at a time, from accept to close, and records the path of each before it
  // answers.
  void serve() {
    while (!stopping_) {
      int client = accept(fd_, nullptr, nullptr);
      // A failed accept() leads back to the loop condition, which is how the thread gets out after
      // the destructor has shut the socket down.
      if (client < 0) continue;
      std::string request;
      char buffer[4096];
      // The headers may arrive in several reads, so data is collected until the blank line that
      // ends them. End of stream or a read error stops the collecting, and whatever has arrived is
      // parsed.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      // The path lies between the first two spaces of the request line. In "GET /page HTTP/1.1"
      // they are at 3 and 9, so five characters from position 4 are taken: "/page". Without any
      // space the path stays "/".
      std::string path = "/";
      if (auto space = request.find(' '); space != std::string::npos) {
        auto end = request.find(' ', space + 1);
        path = request.substr(space + 1, end - space - 1);
      }
      {
        // Recorded before the response is written, so a path is in the list by the time a client
        // can have its answer. Checks that look for a path, or for its absence, rely on this.
        std::lock_guard lock(mutex_);
        requests_.push_back(path);
      }
      // Every path gets a page with the title "content", which the step that opens the content
      // view waits for.
      std::string body =
          "<!doctype html><html><head><meta charset=utf-8><title>content</title></head><body>"
          "<p>content page " + path + "</p></body></html>";
      // Max-Age makes this a persistent cookie instead of a session cookie, which gives the web
      // view something to store on disk for the later "data files" step.
      std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                             "Set-Cookie: nimbra_test=1; Max-Age=3600; Path=/\r\n"
                             "Content-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n" + body;
      (void)!write(client, response.data(), response.size());
      close(client);
    }
  }
  int fd_ = -1;
  int port_ = 0;
  // Atomic because the destructor sets it on one thread while the server thread reads it.
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

// ----- Steps run one after another on the main loop ---------------------------------------

struct Step {
  std::string name;
  // May be null for a step that only waits.
  std::function<void()> start;
  // Asked again and again on the main loop until it gives true. Null means the step is over as
  // soon as start returns, which suits steps that only check results.
  std::function<bool()> done;
  // Counted from the moment start has returned. The second launch, which has to start a whole
  // process, sets 30 seconds instead.
  std::chrono::milliseconds limit = 15s;
};

// Takes steps from the queue in order: next() starts one, poll() waits for its condition and calls
// next() again. The waiting threads hold a plain pointer to this object, so it has to outlive the
// run loop.
class Scenario {
 public:
  explicit Scenario(Shell& shell) : shell_(shell) {}
  // What ends the run once every step is done.
  std::function<void()> finish;
  void add(Step step) { steps_.push_back(std::move(step)); }
  void begin() { next(); }

 private:
  // With the queue empty it calls finish, or requests exit with code 0 if none was set.
  void next() {
    if (steps_.empty()) {
      if (finish) {
        finish();
      } else {
        shell_.request_exit(0);
      }
      return;
    }
    // Moved into a member before the queue entry is popped, so the step's closures stay alive
    // through all the polls that follow.
    current_ = std::move(steps_.front());
    steps_.pop_front();
    std::fprintf(stderr, "---- %s\n", current_.name.c_str());
    if (current_.start) current_.start();
    deadline_ = std::chrono::steady_clock::now() + current_.limit;
    // The first poll happens at once, so a step without a condition passes straight on to the next
    // one without a trip through the main loop.
    poll();
  }
  // The condition is tested before the deadline, so a step that has become true by a late poll
  // still counts as done.
  void poll() {
    if (!current_.done || current_.done()) {
      next();
      return;
    }
    if (std::chrono::steady_clock::now() > deadline_) {
      // A timeout counts as one failure and the scenario moves on, so the remaining steps still
      // run and the process still ends.
      ++failures;
      std::fprintf(stderr, "FAIL step timed out: %s\n", current_.name.c_str());
      next();
      return;
    }
    // The pause is spent on a separate thread because sleeping here would block the main loop, and
    // with it the page loads and messages the step is waiting for. The poll itself is posted back,
    // so steps and conditions stay on the main thread.
    std::thread([this] {
      std::this_thread::sleep_for(20ms);
      (void)shell_.post_to_main_thread([this] { poll(); });
    }).detach();
  }
  Shell& shell_;
  std::deque<Step> steps_;
  Step current_;
  std::chrono::steady_clock::time_point deadline_;
};

// Reports the page sends back through the bridge ("report" command), by key.
std::map<std::string, Json> reports;
// Titles and navigations seen by the content view.
std::vector<std::string> content_titles;
// Holds each URL the navigation handler was asked about, whether it was allowed or cancelled. A
// later step empties it to tell new questions from old ones.
std::vector<std::string> content_navigations;
std::vector<std::string> content_new_windows;
std::vector<LoadEvent> app_loads;
std::vector<LoadEvent> content_loads;
// Becomes true when an exit request carries code 0; a request without a code leaves it false.
bool exit_seen = false;

// Looks through all titles seen so far, not just the current one, so a title that was soon
// replaced still counts. Steps that signal through the title therefore need texts not used before.
bool has_title(const std::string& title) {
  for (const auto& t : content_titles) {
    if (t == title) return true;
  }
  return false;
}

// rfind(prefix, 0) can match only at position 0, which makes it a "starts with" test. A URL with a
// query after the prefix matches too, and load events other than finished are skipped.
bool finished_with(const std::vector<LoadEvent>& loads, const std::string& prefix) {
  for (const auto& load : loads) {
    if (load.kind == LoadEventKind::finished && load.url.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// A script for the application view: run `body` (an expression giving a promise or a
// value) and send the outcome back as report `key`.
std::string report_script(const std::string& key, const std::string& body) {
  // The body is placed in parentheses after await, so it must be an expression; a plain value, a
  // promise and a thrown error all end up in outcome. The key is pasted between single quotes as
  // it is, so it must not contain one.
  return "(async () => { let outcome; try { outcome = {ok: true, value: await (" + body +
         ")}; } catch (e) { outcome = {ok: false, error: String(e && e.message !== undefined ? e.message : e)}; }"
         " window.webkit.messageHandlers.nimbra.postMessage({command: 'report', args: {key: '" + key +
         "', outcome}}); })()";
}

}  // namespace

// Started by the test itself with "--second-instance <application id>": a second launch
// must hand over to the running instance and end without becoming ready itself.
int run_second_instance(const std::string& application_id, char** argv) {
  // The exit status tells the first instance what happened: 2 when no shell could be created, 3
  // when this process became ready itself, 0 when run() returned without that.
  GtkShellConfig config;
  config.application_id = application_id;
  // Only the program name is passed, which keeps the test's own option and the id out of the
  // shell's arguments.
  config.arguments = {argv[0]};
  auto created = create_gtk_shell(config);
  if (!created) return 2;
  bool ready = false;
  RunEvents events;
  // Becoming ready is the wrong outcome here, so it is noted and the process asks to exit at once
  // instead of staying open and holding up the waiting parent.
  events.ready = [&] {
    ready = true;
    (*created)->request_exit(0);
  };
  (*created)->set_run_events(events);
  (*created)->run();
  return ready ? 3 : 0;
}

int main(int argc, char** argv) {
  // Comes before the server and the data directory are set up, so the second process creates
  // neither.
  if (argc == 3 && std::string(argv[1]) == "--second-instance") return run_second_instance(argv[2], argv);
  LoopbackServer server;
  // The process id keeps runs side by side apart, both here and in the application id below. With
  // a shared id, a run could hand over to another run's instance.
  const auto data_dir = std::filesystem::temp_directory_path() / ("nimbra-gui-" + std::to_string(getpid()));
  std::filesystem::create_directories(data_dir);

  GtkShellConfig config;
  config.application_id = "com.tovrel.nimbra.guitest" + std::to_string(getpid());
  config.arguments.assign(argv, argv + argc);
  // One level below data_dir, so removing data_dir at the end takes everything with it.
  config.data_directory = (data_dir / "com.tovrel.nimbra").string();
  auto created = create_gtk_shell(config);
  if (!created) {
    std::fprintf(stderr, "FAIL no shell: %s\n", created.error().c_str());
    return 1;
  }
  Shell& shell = **created;
  Scenario scenario(shell);

  shell.set_command_handler([&](IncomingCall call) {
    if (call.command == "report") {
      // A second report under the same key replaces the first, so the size of the map is the
      // number of different keys reported.
      reports[call.args.value("key", "")] = call.args.value("outcome", Json());
      call.reply.resolve(nullptr);
    } else if (call.command == "echo") {
      // Reading the URL can fail. The "?" sent in that case does not start with the embedded
      // page's address, so the later check fails instead of passing unnoticed.
      auto url = call.caller.read_url();
      call.reply.resolve(Json{{"args", call.args}, {"caller", call.caller.label}, {"url", url ? *url : "?"}});
    } else if (call.command == "fail") {
      // The check on the "fail" report compares this text exactly, so both have to be changed
      // together.
      call.reply.reject("失败：测试");
    } else if (call.command == "later") {
      // Answered from another thread after the handler returned.
      std::thread([reply = call.reply] {
        // The delay gives the handler time to return first. The thread works on its own captured
        // reply, not on the call, which is gone by then.
        std::this_thread::sleep_for(50ms);
        reply.resolve(Json{{"late", true}});
      }).detach();
    } else if (call.command == "dropped") {
      // Never answered: the page still hears back.
    } else {
      call.reply.reject("未知命令：" + call.command);
    }
  });

  // Filled while the run loop is running and captured by reference in the steps, so these live in
  // main() for the whole run.
  std::shared_ptr<WebView> app_view;
  std::shared_ptr<WebView> content_view;
  std::shared_ptr<Window> browser_window;

  RunEvents run_events;
  run_events.ready = [&] {
    auto main_window = shell.create_window(WindowOptions{.label = "main", .title = "Nimbra", .inner_size = {960, 680},
                                                         .min_inner_size = Size{480, 320}, .centered = true});
    CHECK(main_window.has_value(), "launcher window created");
    WebViewOptions app_options;
    app_options.label = "main";
    app_options.url = "nimbra://localhost/index.html";
    app_options.fill_window = true;
    // Set before the view is created, so the load of the first page cannot finish unnoticed before
    // the first step starts waiting for it.
    app_options.events.load = [](const LoadEvent& load) { app_loads.push_back(load); };
    auto view = (*main_window)->add_web_view(app_options);
    CHECK(view.has_value(), "application view created");
    if (view) app_view = *view;
    scenario.begin();
  };
  // The SIGTERM sent by scenario.finish is expected to arrive here with code 0. The request is
  // allowed whatever it carries; main() checks exit_seen afterwards.
  run_events.exit_requested = [&](std::optional<int> code) {
    exit_seen = code.has_value() && *code == 0;
    return ExitDecision::allow;
  };
  bool reopened = false;
  run_events.reopen = [&] { reopened = true; };
  shell.set_run_events(run_events);

  // 1. The embedded page loads in the application view.
  scenario.add({"embedded page loads", nullptr, [] { return finished_with(app_loads, "nimbra://localhost/index.html"); }});

  // 2. Bridge calls and their replies.
  scenario.add({"bridge round trips",
                [&] {
                  (void)app_view->evaluate_script(report_script(
                      "echo", "window.webkit.messageHandlers.nimbra.postMessage({command: 'echo', args: {n: 1}})"));
                  (void)app_view->evaluate_script(report_script(
                      "fail", "window.webkit.messageHandlers.nimbra.postMessage({command: 'fail'})"));
                  (void)app_view->evaluate_script(report_script(
                      "later", "window.webkit.messageHandlers.nimbra.postMessage({command: 'later', args: {}})"));
                  (void)app_view->evaluate_script(report_script(
                      "dropped", "window.webkit.messageHandlers.nimbra.postMessage({command: 'dropped'})"));
                  (void)app_view->evaluate_script(report_script(
                      "malformed", "window.webkit.messageHandlers.nimbra.postMessage('get_runtime_info')"));
                  (void)app_view->evaluate_script(report_script("eval", "eval('1 + 1')"));
                  (void)app_view->evaluate_script(report_script(
                      "missing", "fetch('nimbra://localhost/no-such-file.html').then(r => r.status)"));
                  (void)app_view->evaluate_script(report_script(
                      "script", "fetch('nimbra://localhost/assets/nimbra.js').then(r => r.headers.get('content-type'))"));
                  (void)app_view->evaluate_script(report_script(
                      "remote", "fetch('" + server.url("/from-app") + "').then(r => r.status)"));
                },
                [] { return reports.size() >= 9; }});
  // The step before waits for nine different keys: echo, fail, later, dropped, malformed, eval,
  // missing, script and remote. The defaults given to value() are the failing answer, so a report
  // that lacks a field fails its check.
  scenario.add({"bridge answers are what the handler gave", [&] {
                  auto& echo = reports["echo"];
                  CHECK(echo.value("ok", false), "echo resolved");
                  CHECK(echo["value"]["args"] == Json({{"n", 1}}), "echo carried the arguments");
                  // "main" is the label given to the application view; the page did not send it in
                  // its arguments.
                  CHECK(echo["value"]["caller"] == "main", "the caller is the view whose manager got the message");
                  CHECK(echo["value"]["url"].get<std::string>().rfind("nimbra://localhost/index.html", 0) == 0,
                        "the caller's URL is read from its view");
                  auto& failed = reports["fail"];
                  CHECK(!failed.value("ok", true) && failed.value("error", "") == "失败：测试",
                        "an error reply rejects with the text as message");
                  CHECK(reports["later"].value("ok", false) && reports["later"]["value"]["late"] == true,
                        "a reply from another thread arrives");
                  CHECK(!reports["dropped"].value("ok", true) &&
                            reports["dropped"].value("error", "") == kBridgeNoReplyMessage,
                        "an unanswered call is rejected, not left hanging");
                  // The page posted a bare string here instead of an object.
                  CHECK(!reports["malformed"].value("ok", true) &&
                            reports["malformed"].value("error", "") == kBridgeMalformedCallMessage,
                        "a message that is not {command, args} is refused");
                  CHECK(!reports["eval"].value("ok", true), "the page's security policy blocks eval");
                  std::fprintf(stderr, "info missing=%s script=%s\n", reports["missing"].dump().c_str(),
                               reports["script"].dump().c_str());
                  // fetch() resolves for HTTP error statuses too, so a 404 arrives as a successful
                  // outcome whose value is 404.
                  CHECK(reports["missing"].value("ok", false) && reports["missing"]["value"] == 404,
                        "an unknown file of the embedded page is 404");
                  // Only the start is compared, which leaves room for a charset after the type.
                  CHECK(reports["script"].value("ok", false) &&
                            reports["script"]["value"].get<std::string>().rfind("text/javascript", 0) == 0,
                        "the page's script is served as JavaScript");
                  CHECK(!reports["remote"].value("ok", true), "the page's policy allows no connection elsewhere");
                }, nullptr});

  // 3. A browser window with a content view on the loopback server.
  scenario.add({"content view loads a web page",
                [&] {
                  auto window = shell.create_window(WindowOptions{.label = "browser-window-1", .title = "Nimbra",
                                                                  .inner_size = {920, 620},
                                                                  .min_inner_size = Size{480, 320}, .centered = true,
                                                                  .decorations = false, .always_on_top = true,
                                                                  .skip_taskbar = true});
                  CHECK(window.has_value(), "frameless browser window created");
                  browser_window = *window;
                  WebViewOptions options;
                  options.label = "browser-content-1";
                  options.url = server.url("/page");
                  options.kind = WebViewKind::content;
                  options.user_agent = "NimbraGuiTest/1.0";
                  // Leaves a strip 54 high at the top and fills the rest of the window: 54 + 566 =
                  // 620, the inner height asked for above.
                  options.frame = Rect{0, 54, 920, 566};
                  options.events.load = [](const LoadEvent& load) { content_loads.push_back(load); };
                  options.events.title_changed = [](const std::string& t) { content_titles.push_back(t); };
                  options.events.navigation = [&](const NavigationRequest& request) {
                    const std::string& url = request.url;
                    content_navigations.push_back(url);
                    // As the application does: web pages only.
                    const bool web = url.rfind("http:", 0) == 0 || url.rfind("https:", 0) == 0;
                    // Anything but http and https is cancelled, and so is any URL containing
                    // "/blocked". "/page" on the loopback server is allowed, "about:blank" is
                    // cancelled as not being a web page, and "/blocked" is cancelled although it
                    // is one.
                    return (!web || url.find("/blocked") != std::string::npos) ? NavigationDecision::cancel
                                                                                : NavigationDecision::allow;
                  };
                  options.events.new_window = [](const NavigationRequest& request) {
                    content_new_windows.push_back(request.url);
                  };
                  auto view = browser_window->add_web_view(options);
                  CHECK(view.has_value(), "content view created");
                  content_view = *view;
                },
                // The title may be announced just after the load finishes.
                [&] { return finished_with(content_loads, server.url("/page")) && has_title("content"); }});
  // With no bridge to report through, the script writes its answer into the document title, which
  // comes back through title_changed. The condition accepts either answer so that the step ends
  // quickly, and the next step checks which one it was.
  scenario.add({"content view has no bridge",
                [&] {
                  CHECK(has_title("content"), "the page's title reaches the title slot");
                  (void)content_view->evaluate_script("document.title = 'bridge:' + typeof window.webkit");
                },
                [] { return has_title("bridge:undefined") || has_title("bridge:object"); }});
  scenario.add({"content view cannot fetch the embedded page",
                [&] {
                  CHECK(has_title("bridge:undefined"), "window.webkit is undefined in a content view");
                  (void)content_view->evaluate_script(
                      "fetch('nimbra://localhost/index.html').then(() => document.title = 'fetch:served',"
                      " () => document.title = 'fetch:refused')");
                },
                [] { return has_title("fetch:served") || has_title("fetch:refused"); }});
  scenario.add({"content view is never navigated to the embedded page",
                [&] {
                  CHECK(has_title("fetch:refused"), "the embedded page refuses a content view's request");
                  (void)content_view->load_url("nimbra://localhost/index.html");
                  (void)content_view->evaluate_script("location.href = 'nimbra://localhost/index.html?view=settings'");
                },
                [] {
                  // There is no event to wait for when something should not happen, so the step
                  // just lets time pass. The static is set at the first poll and keeps its value
                  // in later ones, giving 1.5 seconds in all.
                  static auto until = std::chrono::steady_clock::now() + 1500ms;
                  return std::chrono::steady_clock::now() > until;
                }});
  scenario.add({"content view stayed on its page",
                [&] {
                  auto url = content_view->url();
                  CHECK(url && url->rfind(server.url("/page"), 0) == 0, "the content view still shows the web page");
                  bool asked = false;
                  // Covers both attempts of the step before, the one through load_url() and the
                  // one by the page's own script.
                  for (const auto& n : content_navigations) asked |= n.rfind("nimbra:", 0) == 0;
                  CHECK(!asked, "navigation to nimbra:// is cancelled before the handler is asked");
                  (void)content_view->evaluate_script("location.href = '/blocked'");
                  (void)content_view->evaluate_script("window.open('/popup', '_blank')");
                  (void)content_view->evaluate_script(
                      "const f = document.createElement('iframe'); f.src = 'about:blank'; document.body.appendChild(f);"
                      "const g = document.createElement('iframe'); g.srcdoc = '<p>x</p>'; document.body.appendChild(g);"
                      "const h = document.createElement('iframe'); h.src = '/framed'; document.body.appendChild(h);");
                },
                [] {
                  // Waits for the handler to be asked about "/blocked" and for the pop-up to be
                  // reported, as the two may come in either order.
                  bool blocked = false;
                  for (const auto& n : content_navigations) blocked |= n.find("/blocked") != std::string::npos;
                  return blocked && !content_new_windows.empty();
                }});
  scenario.add({"handler decisions and pop-ups", [&] {
                  bool blocked_asked = false;
                  for (const auto& n : content_navigations) blocked_asked |= n.find("/blocked") != std::string::npos;
                  CHECK(blocked_asked, "the navigation handler is asked");
                  auto url = content_view->url();
                  CHECK(url && url->find("/blocked") == std::string::npos, "a cancelled navigation does not happen");
                  CHECK(content_new_windows.front() == server.url("/popup"), "window.open reaches the new-window slot");
                  // The two are the launcher window and the browser window.
                  CHECK(shell.windows().size() == 2, "no window is created for a pop-up");
                  for (const auto& n : content_navigations) std::fprintf(stderr, "info navigation asked: %s\n", n.c_str());
                }, nullptr});

  scenario.add({"frames of a page are not judged as pages; the main frame is",
                [&] {
                  // The step before added a frame whose address is also about:blank. Emptying the
                  // list first means that an about:blank found later comes from the main-frame
                  // navigation started below.
                  content_navigations.clear();
                  (void)content_view->evaluate_script(
                      "document.title = 'frames:' + document.querySelectorAll('iframe').length");
                  (void)content_view->evaluate_script("location.href = 'about:blank'");
                },
                [] {
                  static auto until = std::chrono::steady_clock::now() + 3000ms;
                  return std::chrono::steady_clock::now() > until;
                }});
  scenario.add({"main-frame about:blank refused", [&] {
                  auto url = content_view->url();
                  CHECK(url && url->rfind(server.url("/page"), 0) == 0, "a refused about:blank leaves the page shown");
                  bool asked_blank = false;
                  for (const auto& n : content_navigations) asked_blank |= n == "about:blank";
                  CHECK(asked_blank, "the handler judged the main frame's about:blank");
                  // At least "/page" and "/framed" are expected; the loop below then looks for the
                  // frame's path by name.
                  CHECK(server.requests().size() >= 2, "the framed page was requested");
                  bool framed_ok = false;
                  for (const auto& r : server.requests()) framed_ok |= r == "/framed";
                  CHECK(framed_ok, "an http frame loads");
                  (void)content_view->evaluate_script(
                      "document.title = 'frames-loaded:' + Array.from(document.querySelectorAll('iframe'))"
                      ".every(f => f.contentDocument === null || f.contentDocument.readyState === 'complete')");
                }, nullptr});

  // 4. Native window and web-view operations on the real window.
  scenario.add({"window operations", [&] {
                  CHECK(apply_window_level(shell, *browser_window, true).has_value(), "window level applied");
                  CHECK(browser_window->is_always_on_top().value_or(false), "always on top reads back");
                  CHECK(browser_window->is_on_every_workspace().value_or(false), "on every workspace");
                  // The fallback is -1 because 0 is the expected height, and a failed read must
                  // not look like success.
                  CHECK(read_title_bar_height(shell, *browser_window).value_or(-1) == 0,
                        "a frameless window has no title bar");
                  auto alpha = set_content_alpha(shell, content_view, 0.5);
                  CHECK(alpha && *alpha == 0.5, "content alpha 0.5 reads back exactly");
                  // A value below the lower limit: 0.05 has to come back as 0.1.
                  auto low = set_content_alpha(shell, content_view, 0.05);
                  CHECK(low && *low == 0.1, "content alpha is clamped to 0.1");
                  auto moved = move_window_to_pointer_screen(shell, browser_window);
                  // Where the window ends up depends on the display, so only the success of the
                  // call is checked. The same goes for the pointer test and the history step
                  // below.
                  CHECK(moved.has_value(), "cross-screen move runs");
                  auto inside = pointer_in_window(shell, browser_window);
                  CHECK(inside.has_value(), "pointer test answers");
                  auto size = browser_window->inner_size();
                  CHECK(size && size->width == 920 && size->height == 620, "inner size in physical pixels");
                  auto back = step_history(shell, content_view, true);
                  CHECK(back.has_value(), "history step answers");
                  // The fallback is the opposite of what is expected, true after hide() and false
                  // after show(), so a failed read fails either check. Showing comes second and
                  // leaves the window visible.
                  CHECK(browser_window->hide().has_value() && !browser_window->is_visible().value_or(true),
                        "hidden");
                  CHECK(browser_window->show().has_value() && browser_window->is_visible().value_or(false), "shown");
                }, nullptr});

  // 5. Website data: cookies persist in the data directory and can be removed.
  scenario.add({"website data persists and is removed",
                [&] {
                  // The caller supplies the way to run work in the background, here a detached
                  // thread. The outcome is posted to the main thread because CHECK and the reports
                  // map have no lock.
                  clear_site_data(
                      shell, content_view, [](std::function<void()> task) { std::thread(std::move(task)).detach(); },
                      [&](Status outcome) {
                        (void)shell.post_to_main_thread([outcome] {
                          CHECK(outcome.has_value(), "clear_site_data succeeds");
                          // Serves as the done mark. The condition looks it up with count(), which
                          // unlike operator[] does not add the key by asking.
                          reports["cleared"] = true;
                        });
                      });
                },
                [] { return reports.count("cleared") > 0; }});
  scenario.add({"data files", [&] {
                  CHECK(std::filesystem::exists(data_dir / "com.tovrel.nimbra" / "webkit" / "cookies.sqlite"),
                        "cookies are stored in SQLite under the data directory");
                  CHECK(browser_window->destroy().has_value(), "browser window destroyed");
                  // content_view still holds its pointer, so this asks whether the shell itself
                  // has forgotten the label.
                  CHECK(!shell.web_view("browser-content-1"), "its web views went with it");
                }, nullptr});

  // 6. The application view never leaves the embedded page.
  scenario.add({"application view stays on the embedded page",
                [&] { (void)app_view->evaluate_script("location.href = '" + server.url("/app-nav") + "'"); },
                [] {
                  static auto until = std::chrono::steady_clock::now() + 1500ms;
                  return std::chrono::steady_clock::now() > until;
                }});
  scenario.add({"application view check", [&] {
                  auto url = app_view->url();
                  CHECK(url && url->rfind("nimbra://localhost/index.html", 0) == 0,
                        "an application view refuses to navigate to a web page");
                  // The URL alone would not show a page that was requested and then dropped, so
                  // the server's list is checked as well.
                  bool requested = false;
                  for (const auto& r : server.requests()) requested |= r == "/app-nav";
                  CHECK(!requested, "nothing was fetched for it");
                }, nullptr});

  // 7. A second launch reaches this instance as reopen.
  std::shared_ptr<std::atomic<int>> second_status = std::make_shared<std::atomic<int>>(-1);
  scenario.add({"second launch",
                [&, second_status] {
                  // system() blocks until the second process ends, and the main loop has to keep
                  // running meanwhile to receive the reopen event. The thread is detached, so it
                  // works on its own copies of the path, the id and the status pointer.
                  std::thread([second_status, self = std::string(argv[0]), id = config.application_id] {
                    // The quotes keep a program path with spaces in one piece when the shell
                    // splits the command.
                    std::string command = "'" + self + "' --second-instance '" + id + "'";
                    // This is a wait status, not an exit code, so it has to be decoded. A process
                    // that did not exit normally is stored as 99, which ends the wait and fails
                    // the check. Until then the value stays at -1.
                    int status = std::system(command.c_str());
                    *second_status = WIFEXITED(status) ? WEXITSTATUS(status) : 99;
                  }).detach();
                },
                [&, second_status] { return reopened && *second_status >= 0; }, 30s});
  scenario.add({"second launch check", [&, second_status] {
                  CHECK(reopened, "the running instance got the reopen event");
                  CHECK(*second_status == 0, "the second launch ended without becoming ready");
                }, nullptr});

  // SIGTERM ends the run through an exit request with code 0.
  scenario.finish = [] { kill(getpid(), SIGTERM); };

  // Blocks until the exit is allowed. All steps run inside this call, so the locals they captured
  // by reference are still alive.
  int code = shell.run();
  CHECK(exit_seen, "the exit request carried code 0");
  CHECK(code == 0, "run answers the exit code");
  // The overload with an error code does not throw, so a failed cleanup cannot change the result
  // of the test.
  std::error_code ignored;
  std::filesystem::remove_all(data_dir, ignored);
  // With no failures the format has no placeholder and the extra argument is simply ignored.
  std::fprintf(stderr, failures == 0 ? "PASS\n" : "FAILED: %d\n", failures);
  return failures == 0 ? 0 : 1;
}
