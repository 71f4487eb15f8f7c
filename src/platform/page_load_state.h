#pragma once
// What the engine's main-frame load signals come to for a web view's load slot.
//
// The engine says more and less than the view's load events should: a main-frame
// about:, data: or blob: load never passes the navigation policy, so its start is held
// until it commits and is judged then (a refused one tells nothing, and is left by going
// back once it ends); a load the engine refuses to make (a restricted port) arrives as an
// about:blank page, and is told as the failure it is; the engine's FINISHED after a
// refused or swapped page is not news. The backend feeds every main-frame signal in and
// does what each reaction says. Main thread only, like the signals.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crash_reload.h"
#include "platform/web_view.h"
#include "support/clock.h"

namespace nimbra {

// What a load that ended badly failed with, as the engine reports it.
struct EngineLoadFailure {
  std::string url{};   // the failing address
  std::string text{};  // the engine's own words
  LoadFailure failure = LoadFailure::failed;
  LoadFailureCause cause = LoadFailureCause::other;
};

// What the backend does after one signal.
struct PageLoadReaction {
  std::vector<LoadEvent> told{};  // for the view's load slot, in this order
  bool go_back = false;           // a refused page has ended: back to the page before
  bool retell_title = false;      // the page that stays keeps its title, which the load cleared
};

// Why a page's web process ended.
enum class PageProcessEnd { crashed, exceeded_memory, ended_by_application };

enum class PageProcessReaction {
  none,                // nothing to do (the application ended it)
  reload,              // load the page again
  tell_crashed,        // it crashed again soon after a reload: the user is told instead
  tell_out_of_memory,  // stopped for its memory: loading it again would take it again
};

// The policy's judgement of a main-frame about:, data: or blob: page as it commits; empty
// allows every page.
using CommitJudge = std::function<NavigationDecision(const NavigationRequest&)>;

class PageLoadState {
 public:
  explicit PageLoadState(WebViewKind kind) : kind_(kind) {}

  // A content view's navigation policy is asked about `url`. True for an about:, data:
  // or blob: address: frames are built from those without loading anything, and the
  // engine cannot say which frame asks, so it passes unjudged (a main-frame load of one
  // is judged when it commits).
  bool navigation_asked(std::string_view url);

  // The main frame's load signals. `current` is the address the engine shows as each
  // arrives (empty when it has none).
  PageLoadReaction started(std::string_view current);
  PageLoadReaction redirected(std::string_view current);
  PageLoadReaction committed(std::string_view current, const CommitJudge& judge);
  PageLoadReaction finished(std::string_view current);
  // The engine's FINISHED for the same load follows.
  PageLoadReaction failed(const EngineLoadFailure& failure);

  // The page's web process ended at `now`. The load it was making ends with it (no
  // FINISHED comes for it), so nothing held or refused waits for one.
  PageProcessReaction process_ended(PageProcessEnd reason, Clock::TimePoint now);

  // A content view shows no engine error page for a failed load: it is in English and
  // would count as a page; the page before stays and the toolbar says what failed.
  bool hides_engine_error_page(LoadFailure failure) const {
    return kind_ == WebViewKind::content && failure == LoadFailure::failed;
  }

 private:
  // The rest of a load until its FINISHED, told nothing: a page the policy refused as it
  // committed (then back to the page before), or the blank page in place of a refused
  // address.
  enum class Quiet { no, refused_page, swapped_blank };

  PageLoadReaction tell(LoadEventKind kind, std::string_view current);
  PageLoadReaction quiet_signal(bool finishes);

  const WebViewKind kind_;
  Quiet quiet_ = Quiet::no;
  // The start of a main-frame about:, data: or blob: load, held until it commits.
  std::optional<std::string> held_start_;
  bool frame_local_asked_ = false;  // the last policy request was for about:, data: or blob:
  std::string committed_url_;       // what the main frame shows
  std::string started_url_;         // the address the main frame's latest load started for
  CrashReloadPolicy crash_reload_;
};

}  // namespace nimbra
