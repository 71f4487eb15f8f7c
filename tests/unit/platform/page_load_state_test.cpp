/*
 * Feeds sequences of engine signals into a PageLoadState and compares everything it answers, as
 * one list of text lines, with the lines a row expects. Small builder functions make the signals,
 * run() hands them in order to a single state, and the name functions turn its answers into text.
 * Because the whole list is compared, an extra, missing or misplaced event fails the row. Two
 * shorter tests question the state directly about address schemes and engine error pages.
 */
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
  // `kind` decides which of the members below run() reads; the others keep their defaults.
  enum class Kind { asked, started, redirected, committed, finished, failed, process_ended } kind;
  // For `asked` this is the address wanted, for the load signals the address the engine shows at
  // that moment. The two can differ: after asking for about:blank the start still shows the old
  // page.
  std::string url{};
  EngineLoadFailure failure{};
  PageProcessEnd end = PageProcessEnd::crashed;
  seconds at{0};  // when the process ended
};

// Asking comes before the engine's start and adds no line to the log, but it changes how the
// following start is treated.
Signal ask(std::string url) { return {Signal::Kind::asked, std::move(url)}; }
Signal started(std::string shown) { return {Signal::Kind::started, std::move(shown)}; }
Signal redirected(std::string shown) { return {Signal::Kind::redirected, std::move(shown)}; }
Signal committed(std::string shown) { return {Signal::Kind::committed, std::move(shown)}; }
Signal finished(std::string shown) { return {Signal::Kind::finished, std::move(shown)}; }
Signal failed(std::string url, LoadFailure failure, LoadFailureCause cause = LoadFailureCause::other) {
  Signal signal{Signal::Kind::failed};
  // The second member stays empty, and rows built with this helper expect no text after the
  // brackets of the "failed" line.
  signal.failure = EngineLoadFailure{std::move(url), {}, failure, cause};
  return signal;
}
// `at` is an offset from the start time in run(), so rows that don't depend on time can leave it
// out.
Signal process_ended(PageProcessEnd end, seconds at = seconds(0)) {
  Signal signal{Signal::Kind::process_ended};
  signal.end = end;
  signal.at = at;
  return signal;
}
Signal crashed(seconds at = seconds(0)) { return process_ended(PageProcessEnd::crashed, at); }

// The switch has no default, which lets a compiler warn when a new enumerator lacks a name here.
const char* kind_name(LoadEventKind kind) {
  switch (kind) {
    case LoadEventKind::started:
      return "started";
    case LoadEventKind::redirected:
      return "redirected";
    case LoadEventKind::committed:
      return "committed";
    case LoadEventKind::finished:
      return "finished";
    case LoadEventKind::failed:
      return "failed";
  }
  // Reached only by a value outside the enumerators; the "?" then shows up in the failed
  // comparison.
  return "?";
}

const char* failure_name(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::failed:
      return "failed";
    case LoadFailure::cancelled:
      return "cancelled";
    case LoadFailure::interrupted:
      return "interrupted";
  }
  return "?";
}

const char* cause_name(LoadFailureCause cause) {
  switch (cause) {
    case LoadFailureCause::other:
      return "other";
    case LoadFailureCause::tls:
      return "tls";
    case LoadFailureCause::connection_refused:
      return "connection refused";
    case LoadFailureCause::host_not_found:
      return "host not found";
    case LoadFailureCause::timed_out:
      return "timed out";
    case LoadFailureCause::restricted:
      return "restricted";
  }
  return "?";
}

// `none` gets a word too, so a process end that needs no action still leaves a line in the log.
const char* process_reaction_name(PageProcessReaction reaction) {
  switch (reaction) {
    case PageProcessReaction::none:
      return "nothing";
    case PageProcessReaction::reload:
      return "reload";
    case PageProcessReaction::tell_crashed:
      return "tell crashed";
    case PageProcessReaction::tell_out_of_memory:
      return "tell out of memory";
  }
  return "?";
}

void log_reaction(std::vector<std::string>& log, const PageLoadReaction& reaction) {
  for (const LoadEvent& event : reaction.told) {
    std::string line = std::string(kind_name(event.kind)) + " " + event.url;
    // The failure and cause are written for failed events only; on other kinds their values are
    // not compared.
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
  // One state serves the whole row, because a held start, a refused page or the time of a reload
  // has to carry over from one signal to the next.
  PageLoadState state(kind);
  std::vector<std::string> log;
  // The judge writes to the log while committed() is still running, and the reaction is logged
  // after it returns. That is why "judged about:blank" comes before "started about:blank". It also
  // exposes judgements nobody expected: ordinary https commits must leave no such line.
  const CommitJudge judge = [&](const NavigationRequest& request) {
    // No row expects the " with an action" ending, so a request made at commit time that claimed a
    // user action would fail its row.
    log.push_back("judged " + request.url + (request.user_action ? " with an action" : ""));
    // With a refusal, the page's later redirect and failure log nothing and its finish gives "go
    // back". If the process crashes first, the row expects "reload" alone, and the reloaded page
    // is told normally.
    return refuse_local_pages ? NavigationDecision::cancel : NavigationDecision::allow;
  };
  // Offsets count from 1000 s, so a crash at 0 s is well past the clock's zero and one at 31 s
  // falls at 1031 s.
  const Clock::TimePoint start{seconds(1000)};
  for (const Signal& signal : signals) {
    switch (signal.kind) {
      case Signal::Kind::asked:
        // The returned bool is dropped here and checked in a test of its own; what matters in this
        // place is that the state remembers the address.
        state.navigation_asked(signal.url);
        break;
      case Signal::Kind::started:
        log_reaction(log, state.started(signal.url));
        break;
      case Signal::Kind::redirected:
        log_reaction(log, state.redirected(signal.url));
        break;
      case Signal::Kind::committed:
        log_reaction(log, state.committed(signal.url, judge));
        break;
      case Signal::Kind::finished:
        log_reaction(log, state.finished(signal.url));
        break;
      case Signal::Kind::failed:
        log_reaction(log, state.failed(signal.failure));
        break;
      case Signal::Kind::process_ended:
        // Adds exactly one line per process end. In a content view the quiet time counts from the
        // last reload, not from the last crash: after the reload at 0 s, crashes at 10 s and 29 s
        // are only told, while one at 31 s reloads again, although it comes just 2 s after the one
        // before.
        log.push_back(process_reaction_name(state.process_ended(signal.end, start + signal.at)));
        break;
    }
  }
  return log;
}

constexpr const char* kPage = "https://page.test/";
constexpr const char* kOther = "https://other.test/";

// The page shown before each row's own signals.
std::vector<Signal> showing_page(std::vector<Signal> then) {
  // A complete load, from ask to finish, so that the row's own signals meet a settled page with
  // nothing pending.
  std::vector<Signal> signals{ask(kPage), started(kPage), committed(kPage), finished(kPage)};
  signals.insert(signals.end(), then.begin(), then.end());
  return signals;
}
// Three lines for the four signals of showing_page(), as the ask logs nothing. The two must be
// changed together.
const std::vector<std::string> kPageTold{"started https://page.test/", "committed https://page.test/",
                                         "finished https://page.test/"};
// Counterpart of showing_page() for the expected lines; a row that uses one without the other
// would be off by these three lines.
std::vector<std::string> after_page(std::vector<std::string> then) {
  std::vector<std::string> told = kPageTold;
  told.insert(told.end(), then.begin(), then.end());
  return told;
}

// In a content view the start of an about:, data: or blob: load is held back until it commits,
// because only then is it known what is shown. The commit is judged, and an allowed page tells its
// start and commit together. If another load commits instead, as after a frame's about:blank, the
// held start is told with the address the engine showed, without a judgement, and a redirect in
// between is lost.
TEST(PageLoadState, EngineSignalsComeToTheseLoadEvents) {
  struct Case {
    const char* name;
    WebViewKind kind;
    // Fed in order to one state; crash and reload rows depend on that order.
    std::vector<Signal> signals;
    std::vector<std::string> told;
    // Rows that leave this out get a judge that allows the page.
    bool refuse_local_pages = false;
  };
  const WebViewKind content = WebViewKind::content;
  const WebViewKind application = WebViewKind::application;
  // A held start has several ways to end. A commit, a finish or a failure of an ordinary address
  // tells it first; a failure or finish of an about: address drops it silently; a new load or a
  // crash replaces it without a word. After a crash no finish arrives for the old load, so the
  // state must not go on waiting for one, or the reload's events would be swallowed.
  const Case cases[] = {
      {"a page that shows", content, showing_page({}), kPageTold},
      {"a redirect chain",
       content,
       {ask("http://a.test/"), started("http://a.test/"), redirected("https://a.test/"), redirected("https://b.test/"),
        committed("https://b.test/"), finished("https://b.test/")},
       {"started http://a.test/", "redirected https://a.test/", "redirected https://b.test/",
        "committed https://b.test/", "finished https://b.test/"}},
      {"a load that fails before it commits", content,
       showing_page({ask(kOther), started(kOther),
                     failed(kOther, LoadFailure::failed, LoadFailureCause::connection_refused), finished(kPage)}),
       after_page({"started https://other.test/", "failed https://other.test/ (failed, connection refused)",
                   "finished https://page.test/"})},
      {"a click that becomes a download: the page stays with its title", content,
       showing_page({ask("https://page.test/file.zip"), started("https://page.test/file.zip"),
                     failed("https://page.test/file.zip", LoadFailure::interrupted), finished(kPage)}),
       after_page({"started https://page.test/file.zip", "failed https://page.test/file.zip (interrupted, other)",
                   "title again", "finished https://page.test/"})},
      {"a port the engine refuses, swapped for about:blank, is a failure; the next load is told", content,
       showing_page({ask("http://page.test:6000/"), started("http://page.test:6000/"), committed("about:blank"),
                     finished("about:blank"), ask(kOther), started(kOther), committed(kOther)}),
       after_page({"started http://page.test:6000/",
                   "failed http://page.test:6000/ (failed, restricted): 浏览器不允许访问这个地址",
                   "started https://other.test/", "committed https://other.test/"})},
      {"an application view shows about:blank as it is",
       application,
       {started("nimbra://localhost/index.html"), committed("about:blank"), finished("about:blank")},
       {"started nimbra://localhost/index.html", "committed about:blank", "finished about:blank"}},
      {"a link to about:blank: held (the engine still shows the page), judged as it commits", content,
       showing_page({ask("about:blank"), started(kPage), committed("about:blank"), finished("about:blank")}),
       after_page({"judged about:blank", "started about:blank", "committed about:blank", "finished about:blank"})},
      {"a refused about:blank page tells nothing and goes back once it ends", content,
       showing_page({ask("about:blank"), started(kPage), committed("about:blank"), redirected("about:blank"),
                     failed("about:blank", LoadFailure::cancelled), finished("about:blank"), started(kPage),
                     committed(kPage)}),
       after_page({"judged about:blank", "go back", "started https://page.test/", "committed https://page.test/"}),
       true},
      {"a data: page shows its own address from the start",
       content,
       {started("data:text/html,hi"), committed("data:text/html,hi"), finished("data:text/html,hi")},
       {"judged data:text/html,hi", "started data:text/html,hi", "committed data:text/html,hi",
        "finished data:text/html,hi"}},
      {"an application view holds nothing back",
       application,
       {started("data:text/html,hi"), committed("data:text/html,hi")},
       {"started data:text/html,hi", "committed data:text/html,hi"}},
      {"a reload right after a frame's about:blank is told when it commits, unjudged; its redirect is not", content,
       showing_page({ask("about:blank"), started(kPage), redirected(kOther), committed(kOther), finished(kOther)}),
       after_page({"started https://page.test/", "committed https://other.test/", "finished https://other.test/"})},
      {"such a reload that fails tells its start and failure", content,
       showing_page({ask("blob:https://page.test/1"), started(kPage),
                     failed(kPage, LoadFailure::failed, LoadFailureCause::timed_out), finished(kPage)}),
       after_page({"started https://page.test/", "failed https://page.test/ (failed, timed out)",
                   "finished https://page.test/"})},
      {"such a reload that ends without showing tells its start and end", content,
       showing_page({ask("about:blank"), started(kPage), finished(kPage)}),
       after_page({"started https://page.test/", "finished https://page.test/"})},
      {"an about: load that fails or never shows tells nothing of itself", content,
       showing_page({started("about:srcdoc"), failed("about:srcdoc", LoadFailure::failed), finished(kPage),
                     started("ABOUT:blank"), finished("ABOUT:blank")}),
       // The engine's finish after the failure finds nothing held (the load tracking
       // takes a finish with no load of its own as stale).
       after_page({"finished https://page.test/"})},
      {"a new load started before the last finished",
       content,
       {ask(kPage), started(kPage), ask(kOther), failed(kPage, LoadFailure::cancelled), started(kOther),
        committed(kOther), finished(kOther)},
       {"started https://page.test/", "failed https://page.test/ (cancelled, other)", "started https://other.test/",
        "committed https://other.test/", "finished https://other.test/"}},
      {"a new load replaces a held start, which is then never told", content,
       showing_page({ask("about:blank"), started(kPage), ask(kOther), started(kOther), committed(kOther)}),
       after_page({"started https://other.test/", "committed https://other.test/"})},
      {"a crash mid-load: the page is loaded again and told afresh", content,
       showing_page({ask(kOther), started(kOther), crashed(), started(kOther), committed(kOther), finished(kOther)}),
       after_page({"started https://other.test/", "reload", "started https://other.test/",
                   "committed https://other.test/", "finished https://other.test/"})},
      {"a crash before a refused page ended: no finish will come, the reload is told", content,
       showing_page(
           {ask("about:blank"), started(kPage), committed("about:blank"), crashed(), started(kPage), committed(kPage)}),
       after_page({"judged about:blank", "reload", "started https://page.test/", "committed https://page.test/"}),
       true},
      {"a crash before the swapped blank page ended: the next load is told",
       content,
       {started("http://page.test:6000/"), committed("about:blank"), crashed(), started(kOther), committed(kOther)},
       {"started http://page.test:6000/",
        "failed http://page.test:6000/ (failed, restricted): 浏览器不允许访问这个地址", "reload",
        "started https://other.test/", "committed https://other.test/"}},
      {"a start held when the process crashes is dropped with it", content,
       showing_page({ask("about:blank"), started(kPage), crashed(), finished(kPage)}),
       after_page({"reload", "finished https://page.test/"})},
      {"a page that crashes again soon after its reload is not reloaded until a while later",
       content,
       {crashed(seconds(0)), crashed(seconds(10)), crashed(seconds(29)), crashed(seconds(31))},
       {"reload", "tell crashed", "tell crashed", "reload"}},
      {"an application view always comes back",
       application,
       {crashed(seconds(0)), crashed(seconds(1)), process_ended(PageProcessEnd::exceeded_memory, seconds(2))},
       {"reload", "reload", "reload"}},
      {"a page over its memory is not loaded again; one the application ended needs nothing",
       content,
       {process_ended(PageProcessEnd::exceeded_memory), process_ended(PageProcessEnd::ended_by_application), crashed()},
       {"tell out of memory", "nothing", "reload"}},
  };
  for (const Case& c : cases) {
    // The row's name is printed on a mismatch, and EXPECT lets the remaining rows run.
    EXPECT_EQ(run(c.kind, c.signals, c.refuse_local_pages), c.told) << c.name;
  }
}

TEST(PageLoadState, AboutDataAndBlobAddressesPassThePolicyUnjudged) {
  const struct {
    const char* url;
    // True means the navigation passes without a policy decision, not that it is never judged: a
    // content view may still judge it at commit.
    bool unjudged;
  } cases[] = {
      {"about:blank", true}, {"About:srcdoc", true},          {"data:text/html,x", true},
      {"DATA:,", true},      {"blob:https://a.test/1", true}, {"https://a.test/", false},
      {"about", false},      {"javascript:void(0)", false},   {"", false},
  };
  // Shared by all rows, so an answer must depend on the address asked for and not on those asked
  // before it.
  PageLoadState state(WebViewKind::content);
  // The scheme is matched without regard to case, so "About:srcdoc" and "DATA:," count, and the
  // colon is required: plain "about" does not. A javascript: address is not among the exempt
  // schemes.
  for (const auto& c : cases) EXPECT_EQ(state.navigation_asked(c.url), c.unjudged) << c.url;
}

TEST(PageLoadState, OnlyAContentViewHidesTheEngineErrorPageOfAFailure) {
  // Both states are const and have seen no signal, so the answer rests on the view's kind and the
  // failure alone.
  const PageLoadState content(WebViewKind::content);
  const PageLoadState application(WebViewKind::application);
  EXPECT_TRUE(content.hides_engine_error_page(LoadFailure::failed));
  // A cancelled or interrupted load, such as a click that became a download, is not hidden even in
  // a content view; only a real failure is.
  EXPECT_FALSE(content.hides_engine_error_page(LoadFailure::cancelled));
  EXPECT_FALSE(content.hides_engine_error_page(LoadFailure::interrupted));
  EXPECT_FALSE(application.hides_engine_error_page(LoadFailure::failed));
}

}  // namespace
}  // namespace nimbra
