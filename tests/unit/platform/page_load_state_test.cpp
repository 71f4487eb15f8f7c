#include "platform/page_load_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace nimbra {
namespace {

using std::chrono::seconds;

// One engine signal of a row.
struct Signal {
  enum class Kind { asked, started, redirected, committed, finished, failed, process_ended } kind;
  std::string url{};
  EngineLoadFailure failure{};
  PageProcessEnd end = PageProcessEnd::crashed;
  seconds at{0};  // when the process ended
};

Signal Ask(std::string url) { return {Signal::Kind::asked, std::move(url)}; }
Signal Start(std::string shown) { return {Signal::Kind::started, std::move(shown)}; }
Signal Redirect(std::string shown) { return {Signal::Kind::redirected, std::move(shown)}; }
Signal Commit(std::string shown) { return {Signal::Kind::committed, std::move(shown)}; }
Signal Finish(std::string shown) { return {Signal::Kind::finished, std::move(shown)}; }
Signal Fail(std::string url, LoadFailure failure, LoadFailureCause cause = LoadFailureCause::other) {
  Signal signal{Signal::Kind::failed};
  signal.failure = EngineLoadFailure{std::move(url), {}, failure, cause};
  return signal;
}
Signal ProcessEnd(PageProcessEnd end, seconds at = seconds(0)) {
  Signal signal{Signal::Kind::process_ended};
  signal.end = end;
  signal.at = at;
  return signal;
}
Signal Crash(seconds at = seconds(0)) { return ProcessEnd(PageProcessEnd::crashed, at); }

const char* kind_name(LoadEventKind kind) {
  switch (kind) {
    case LoadEventKind::started: return "started";
    case LoadEventKind::redirected: return "redirected";
    case LoadEventKind::committed: return "committed";
    case LoadEventKind::finished: return "finished";
    case LoadEventKind::failed: return "failed";
  }
  return "?";
}

const char* failure_name(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::failed: return "failed";
    case LoadFailure::cancelled: return "cancelled";
    case LoadFailure::interrupted: return "interrupted";
  }
  return "?";
}

const char* cause_name(LoadFailureCause cause) {
  switch (cause) {
    case LoadFailureCause::other: return "other";
    case LoadFailureCause::tls: return "tls";
    case LoadFailureCause::connection_refused: return "connection refused";
    case LoadFailureCause::host_not_found: return "host not found";
    case LoadFailureCause::timed_out: return "timed out";
    case LoadFailureCause::restricted: return "restricted";
  }
  return "?";
}

const char* process_reaction_name(PageProcessReaction reaction) {
  switch (reaction) {
    case PageProcessReaction::none: return "nothing";
    case PageProcessReaction::reload: return "reload";
    case PageProcessReaction::tell_crashed: return "tell crashed";
    case PageProcessReaction::tell_out_of_memory: return "tell out of memory";
  }
  return "?";
}

void log_reaction(std::vector<std::string>& log, const PageLoadReaction& reaction) {
  for (const LoadEvent& event : reaction.told) {
    std::string line = std::string(kind_name(event.kind)) + " " + event.url;
    if (event.kind == LoadEventKind::failed) {
      line += std::string(" (") + failure_name(event.failure) + ", " + cause_name(event.cause) + ")";
      if (!event.error.empty()) line += ": " + event.error;
    }
    log.push_back(std::move(line));
  }
  if (reaction.retell_title) log.push_back("title again");
  if (reaction.go_back) log.push_back("go back");
}

// Feeds the row's signals in and writes down everything that comes out: each load event
// told, every judgement asked for, going back, the title told again, what a process's
// end comes to.
std::vector<std::string> run(WebViewKind kind, const std::vector<Signal>& signals, bool refuse_local_pages) {
  PageLoadState state(kind);
  std::vector<std::string> log;
  const CommitJudge judge = [&](const NavigationRequest& request) {
    log.push_back("judged " + request.url + (request.user_action ? " with an action" : ""));
    return refuse_local_pages ? NavigationDecision::cancel : NavigationDecision::allow;
  };
  const Clock::TimePoint start{seconds(1000)};
  for (const Signal& signal : signals) {
    switch (signal.kind) {
      case Signal::Kind::asked: state.navigation_asked(signal.url); break;
      case Signal::Kind::started: log_reaction(log, state.started(signal.url)); break;
      case Signal::Kind::redirected: log_reaction(log, state.redirected(signal.url)); break;
      case Signal::Kind::committed: log_reaction(log, state.committed(signal.url, judge)); break;
      case Signal::Kind::finished: log_reaction(log, state.finished(signal.url)); break;
      case Signal::Kind::failed: log_reaction(log, state.failed(signal.failure)); break;
      case Signal::Kind::process_ended:
        log.push_back(process_reaction_name(state.process_ended(signal.end, start + signal.at)));
        break;
    }
  }
  return log;
}

constexpr const char* kPage = "https://example.org/";
constexpr const char* kOther = "https://example.net/";

// The page shown before each row's own signals.
std::vector<Signal> showing_page(std::vector<Signal> then) {
  std::vector<Signal> signals{Ask(kPage), Start(kPage), Commit(kPage), Finish(kPage)};
  signals.insert(signals.end(), then.begin(), then.end());
  return signals;
}
const std::vector<std::string> kPageTold{std::string("started ") + kPage, std::string("committed ") + kPage,
                                         std::string("finished ") + kPage};
std::vector<std::string> after_page(std::vector<std::string> then) {
  std::vector<std::string> told = kPageTold;
  told.insert(told.end(), then.begin(), then.end());
  return told;
}

TEST(PageLoadState, EngineSignalsComeToTheseLoadEvents) {
  struct Case {
    const char* name;
    WebViewKind kind;
    std::vector<Signal> signals;
    std::vector<std::string> told;
    bool refuse_local_pages = false;
  };
  const WebViewKind content = WebViewKind::content;
  const WebViewKind application = WebViewKind::application;
  const Case cases[] = {
      {"a page that shows", content, showing_page({}), kPageTold},
      {"a redirect chain",
       content,
       {Ask("http://a.test/"), Start("http://a.test/"), Redirect("https://a.test/"), Redirect("https://b.test/"),
        Commit("https://b.test/"), Finish("https://b.test/")},
       {"started http://a.test/", "redirected https://a.test/", "redirected https://b.test/",
        "committed https://b.test/", "finished https://b.test/"}},
      {"a load that fails before it commits",
       content,
       showing_page({Ask(kOther), Start(kOther), Fail(kOther, LoadFailure::failed, LoadFailureCause::connection_refused),
                     Finish(kPage)}),
       after_page({std::string("started ") + kOther, std::string("failed ") + kOther + " (failed, connection refused)",
                   std::string("finished ") + kPage})},
      {"a click that becomes a download: the page stays with its title",
       content,
       showing_page({Ask("https://example.org/file.zip"), Start("https://example.org/file.zip"),
                     Fail("https://example.org/file.zip", LoadFailure::interrupted), Finish(kPage)}),
       after_page({"started https://example.org/file.zip",
                   "failed https://example.org/file.zip (interrupted, other)", "title again",
                   std::string("finished ") + kPage})},
      {"a port the engine refuses, swapped for about:blank, is a failure; the next load is told",
       content,
       showing_page({Ask("http://example.org:6000/"), Start("http://example.org:6000/"), Commit("about:blank"),
                     Finish("about:blank"), Ask(kOther), Start(kOther), Commit(kOther)}),
       after_page({"started http://example.org:6000/",
                   "failed http://example.org:6000/ (failed, restricted): 浏览器不允许访问这个地址",
                   std::string("started ") + kOther, std::string("committed ") + kOther})},
      {"an application view shows about:blank as it is",
       application,
       {Start("nimbra://localhost/index.html"), Commit("about:blank"), Finish("about:blank")},
       {"started nimbra://localhost/index.html", "committed about:blank", "finished about:blank"}},
      {"a link to about:blank: held (the engine still shows the page), judged as it commits",
       content,
       showing_page({Ask("about:blank"), Start(kPage), Commit("about:blank"), Finish("about:blank")}),
       after_page({"judged about:blank", "started about:blank", "committed about:blank", "finished about:blank"})},
      {"a refused about:blank page tells nothing and goes back once it ends",
       content,
       showing_page({Ask("about:blank"), Start(kPage), Commit("about:blank"), Redirect("about:blank"),
                     Fail("about:blank", LoadFailure::cancelled), Finish("about:blank"), Start(kPage), Commit(kPage)}),
       after_page({"judged about:blank", "go back", std::string("started ") + kPage,
                   std::string("committed ") + kPage}),
       true},
      {"a data: page shows its own address from the start",
       content,
       {Start("data:text/html,hi"), Commit("data:text/html,hi"), Finish("data:text/html,hi")},
       {"judged data:text/html,hi", "started data:text/html,hi", "committed data:text/html,hi",
        "finished data:text/html,hi"}},
      {"an application view holds nothing back",
       application,
       {Start("data:text/html,hi"), Commit("data:text/html,hi")},
       {"started data:text/html,hi", "committed data:text/html,hi"}},
      {"a reload right after a frame's about:blank is told when it commits, unjudged; its redirect is not",
       content,
       showing_page({Ask("about:blank"), Start(kPage), Redirect(kOther), Commit(kOther), Finish(kOther)}),
       after_page({std::string("started ") + kPage, std::string("committed ") + kOther,
                   std::string("finished ") + kOther})},
      {"such a reload that fails tells its start and failure",
       content,
       showing_page({Ask("blob:https://example.org/1"), Start(kPage),
                     Fail(kPage, LoadFailure::failed, LoadFailureCause::timed_out), Finish(kPage)}),
       after_page({std::string("started ") + kPage, std::string("failed ") + kPage + " (failed, timed out)",
                   std::string("finished ") + kPage})},
      {"such a reload that ends without showing tells its start and end",
       content,
       showing_page({Ask("about:blank"), Start(kPage), Finish(kPage)}),
       after_page({std::string("started ") + kPage, std::string("finished ") + kPage})},
      {"an about: load that fails or never shows tells nothing of itself",
       content,
       showing_page({Start("about:srcdoc"), Fail("about:srcdoc", LoadFailure::failed), Finish(kPage),
                     Start("ABOUT:blank"), Finish("ABOUT:blank")}),
       // The engine's finish after the failure finds nothing held (the load tracking
       // takes a finish with no load of its own as stale).
       after_page({std::string("finished ") + kPage})},
      {"a new load started before the last finished",
       content,
       {Ask(kPage), Start(kPage), Ask(kOther), Fail(kPage, LoadFailure::cancelled), Start(kOther), Commit(kOther),
        Finish(kOther)},
       {std::string("started ") + kPage, std::string("failed ") + kPage + " (cancelled, other)",
        std::string("started ") + kOther, std::string("committed ") + kOther, std::string("finished ") + kOther}},
      {"a new load replaces a held start, which is then never told",
       content,
       showing_page({Ask("about:blank"), Start(kPage), Ask(kOther), Start(kOther), Commit(kOther)}),
       after_page({std::string("started ") + kOther, std::string("committed ") + kOther})},
      {"a crash mid-load: the page is loaded again and told afresh",
       content,
       showing_page({Ask(kOther), Start(kOther), Crash(), Start(kOther), Commit(kOther), Finish(kOther)}),
       after_page({std::string("started ") + kOther, "reload", std::string("started ") + kOther,
                   std::string("committed ") + kOther, std::string("finished ") + kOther})},
      {"a crash before a refused page ended: no finish will come, the reload is told",
       content,
       showing_page({Ask("about:blank"), Start(kPage), Commit("about:blank"), Crash(), Start(kPage), Commit(kPage)}),
       after_page({"judged about:blank", "reload", std::string("started ") + kPage,
                   std::string("committed ") + kPage}),
       true},
      {"a crash before the swapped blank page ended: the next load is told",
       content,
       {Start("http://example.org:6000/"), Commit("about:blank"), Crash(), Start(kOther), Commit(kOther)},
       {"started http://example.org:6000/",
        "failed http://example.org:6000/ (failed, restricted): 浏览器不允许访问这个地址", "reload",
        std::string("started ") + kOther, std::string("committed ") + kOther}},
      {"a start held when the process crashes is dropped with it",
       content,
       showing_page({Ask("about:blank"), Start(kPage), Crash(), Finish(kPage)}),
       after_page({"reload", std::string("finished ") + kPage})},
      {"a page that crashes again soon after its reload is not reloaded until a while later",
       content,
       {Crash(seconds(0)), Crash(seconds(10)), Crash(seconds(29)), Crash(seconds(31))},
       {"reload", "tell crashed", "tell crashed", "reload"}},
      {"an application view always comes back",
       application,
       {Crash(seconds(0)), Crash(seconds(1)), ProcessEnd(PageProcessEnd::exceeded_memory, seconds(2))},
       {"reload", "reload", "reload"}},
      {"a page over its memory is not loaded again; one the application ended needs nothing",
       content,
       {ProcessEnd(PageProcessEnd::exceeded_memory), ProcessEnd(PageProcessEnd::ended_by_application), Crash()},
       {"tell out of memory", "nothing", "reload"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.kind, c.signals, c.refuse_local_pages), c.told) << c.name;
  }
}

TEST(PageLoadState, AboutDataAndBlobAddressesPassThePolicyUnjudged) {
  const struct {
    const char* url;
    bool unjudged;
  } cases[] = {
      {"about:blank", true},       {"About:srcdoc", true},      {"data:text/html,x", true},
      {"DATA:,", true},            {"blob:https://a.test/1", true}, {"https://a.test/", false},
      {"about", false},            {"javascript:void(0)", false}, {"", false},
  };
  PageLoadState state(WebViewKind::content);
  for (const auto& c : cases) EXPECT_EQ(state.navigation_asked(c.url), c.unjudged) << c.url;
}

TEST(PageLoadState, OnlyAContentViewHidesTheEngineErrorPageOfAFailure) {
  const PageLoadState content(WebViewKind::content);
  const PageLoadState application(WebViewKind::application);
  EXPECT_TRUE(content.hides_engine_error_page(LoadFailure::failed));
  EXPECT_FALSE(content.hides_engine_error_page(LoadFailure::cancelled));
  EXPECT_FALSE(content.hides_engine_error_page(LoadFailure::interrupted));
  EXPECT_FALSE(application.hides_engine_error_page(LoadFailure::failed));
}

}  // namespace
}  // namespace nimbra
