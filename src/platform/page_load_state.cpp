#include "platform/page_load_state.h"

#include <utility>

namespace nimbra {
namespace {

// What a load the engine refuses to make (a restricted port) failed with.
constexpr const char* kRestrictedAddressMessage = "浏览器不允许访问这个地址";

// about:, data: and blob: (scheme names are case-insensitive).
bool is_frame_local_url(std::string_view url) {
  auto starts = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return starts("about:") || starts("data:") || starts("blob:");
}

LoadEvent event_of(LoadEventKind kind, std::string_view url) { return LoadEvent{kind, std::string(url), {}}; }

}  // namespace

bool PageLoadState::navigation_asked(std::string_view url) {
  frame_local_asked_ = is_frame_local_url(url);
  return frame_local_asked_;
}

PageLoadReaction PageLoadState::tell(LoadEventKind kind, std::string_view current) {
  PageLoadReaction reaction;
  reaction.told.push_back(event_of(kind, current));
  return reaction;
}

PageLoadReaction PageLoadState::quiet_signal(bool finishes) {
  PageLoadReaction reaction;
  if (finishes) reaction.go_back = std::exchange(quiet_, Quiet::no) == Quiet::refused_page;
  return reaction;
}

PageLoadReaction PageLoadState::started(std::string_view current) {
  if (quiet_ != Quiet::no) return quiet_signal(false);
  started_url_ = current;
  held_start_.reset();
  // The engine keeps showing the old address while about:blank loads, so such a start is
  // told by an about:, data: or blob: policy request just before it and an address that
  // did not change (a reload looks the same, and is told a little later).
  const bool frame_local_asked = std::exchange(frame_local_asked_, false);
  if (kind_ == WebViewKind::content && !current.empty() &&
      (is_frame_local_url(current) || (frame_local_asked && committed_url_ == current))) {
    held_start_ = std::string(current);
    return {};
  }
  return tell(LoadEventKind::started, current);
}

PageLoadReaction PageLoadState::redirected(std::string_view current) {
  if (quiet_ != Quiet::no) return quiet_signal(false);
  if (held_start_) return {};
  return tell(LoadEventKind::redirected, current);
}

PageLoadReaction PageLoadState::committed(std::string_view current, const CommitJudge& judge) {
  if (quiet_ != Quiet::no) return quiet_signal(false);
  // A load the engine will not make (a restricted port such as 6000) is not reported as
  // failed: the engine shows about:blank in its place. It is told as the failure it is;
  // the blank page stays (a failure never goes back), the toolbar names the address.
  if (kind_ == WebViewKind::content && !held_start_ && current == "about:blank" && !started_url_.empty() &&
      !is_frame_local_url(started_url_)) {
    quiet_ = Quiet::swapped_blank;
    committed_url_ = current;
    LoadEvent failed{LoadEventKind::failed, started_url_, kRestrictedAddressMessage};
    failed.failure = LoadFailure::failed;
    failed.cause = LoadFailureCause::restricted;
    PageLoadReaction reaction;
    reaction.told.push_back(std::move(failed));
    return reaction;
  }
  if (!current.empty()) committed_url_ = current;
  std::optional<std::string> held = std::exchange(held_start_, std::nullopt);
  if (held) {
    // A held start that shows an about:, data: or blob: page is judged now; one that
    // turned out to be a reload of the page is told as it was.
    const std::string shown = current.empty() ? *held : std::string(current);
    if (is_frame_local_url(shown)) {
      if (judge && judge(NavigationRequest{shown, 0}) == NavigationDecision::cancel) {
        quiet_ = Quiet::refused_page;
        return {};
      }
      held = shown;
    }
  }
  PageLoadReaction reaction;
  if (held) reaction.told.push_back(event_of(LoadEventKind::started, *held));
  reaction.told.push_back(event_of(LoadEventKind::committed, current));
  return reaction;
}

PageLoadReaction PageLoadState::finished(std::string_view current) {
  if (quiet_ != Quiet::no) return quiet_signal(true);
  if (auto start = std::exchange(held_start_, std::nullopt)) {
    // Ended before it showed: a held reload still tells its start and end; an about:,
    // data: or blob: page that never showed tells nothing.
    PageLoadReaction reaction;
    if (!is_frame_local_url(*start)) {
      reaction.told.push_back(event_of(LoadEventKind::started, *start));
      reaction.told.push_back(event_of(LoadEventKind::finished, current));
    }
    return reaction;
  }
  return tell(LoadEventKind::finished, current);
}

PageLoadReaction PageLoadState::failed(const EngineLoadFailure& failure) {
  if (quiet_ == Quiet::refused_page) return {};
  auto held = std::exchange(held_start_, std::nullopt);
  if (held && is_frame_local_url(*held)) return {};
  PageLoadReaction reaction;
  if (held) reaction.told.push_back(event_of(LoadEventKind::started, *held));
  LoadEvent event{LoadEventKind::failed, failure.url, failure.text};
  event.failure = failure.failure;
  event.cause = failure.cause;
  reaction.told.push_back(std::move(event));
  reaction.retell_title = failure.failure == LoadFailure::interrupted;
  return reaction;
}

PageProcessReaction PageLoadState::process_ended(PageProcessEnd reason, Clock::TimePoint now) {
  quiet_ = Quiet::no;
  held_start_.reset();
  frame_local_asked_ = false;
  if (reason == PageProcessEnd::ended_by_application) return PageProcessReaction::none;
  // A page stopped for its memory would take it again if loaded again by itself.
  if (reason == PageProcessEnd::exceeded_memory && kind_ == WebViewKind::content) {
    return PageProcessReaction::tell_out_of_memory;
  }
  // A crashed page comes back by itself instead of staying blank, but a page that
  // crashes its process on every load is not reloaded forever: the user is told.
  if (kind_ == WebViewKind::application || crash_reload_.may_reload(now)) return PageProcessReaction::reload;
  return PageProcessReaction::tell_crashed;
}

}  // namespace nimbra
