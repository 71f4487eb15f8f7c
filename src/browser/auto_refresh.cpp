/*
 * Keeps one numbered look in force per window and reloads the page when that look finds it idle.
 * schedule() draws a new number, which makes earlier timers stale, and arms the clock; the timer
 * goes through look() and look_now() to look_on_main_thread(), which holds, postpones or asks the
 * page, and the answer leads to refresh() or another schedule(). Each step checks the number
 * again, as a page load or a new period may have replaced it meanwhile. The mutex guards the
 * entries and the counter and is not held across shell or clock calls.
 */
#include "browser/auto_refresh.h"

#include <optional>
#include <utility>

#include "platform/main_thread.h"
#include "support/diagnostics.h"

namespace nimbra {
namespace {

constexpr MainThreadDispatchTexts kAutoRefreshLookTexts{"调度自动刷新失败：",
                                                        "等待自动刷新检查超时"};

// Into frames of the page's own origin; a frame of another origin keeps its focus to itself.
constexpr const char* kTypingProbe = R"JS(
let element = document.activeElement;
for (;;) {
  if (!element || (element.tagName !== 'IFRAME' && element.tagName !== 'FRAME')) break;
  let inner = null;
  try { inner = element.contentDocument; } catch (e) { inner = null; }
  if (!inner) return false;
  element = inner.activeElement;
}
if (!element) return false;
if (element.isContentEditable) return true;
if (element.tagName === 'TEXTAREA') return element.value !== element.defaultValue;
if (element.tagName !== 'INPUT') return false;
const typed = ['text', 'search', 'email', 'url', 'tel', 'password', 'number'];
return typed.includes(element.type) && element.value !== element.defaultValue;
)JS";

}  // namespace

std::string typing_probe_script() { return kTypingProbe; }

bool typing_probe_says_typing(const Result<std::string>& answer_json) {
  return answer_json && *answer_json == "true";
}

std::shared_ptr<AutoRefresh> AutoRefresh::create(Shell& shell, Clock& clock,
                                                 std::function<void(std::function<void()>)> run_blocking) {
  // make_shared cannot reach the private constructor; a shared owner is needed because the timers
  // hold weak pointers to this object.
  return std::shared_ptr<AutoRefresh>(new AutoRefresh(shell, clock, std::move(run_blocking)));
}

AutoRefresh::AutoRefresh(Shell& shell, Clock& clock, std::function<void(std::function<void()>)> run_blocking)
    : shell_(shell), clock_(clock), run_blocking_(std::move(run_blocking)) {}

void AutoRefresh::set_period(BrowserId id, std::chrono::seconds period) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    if (period <= std::chrono::seconds::zero()) {
      entries_.erase(id);
      return;
    }
    entries_[id].period = period;
  }
  // Outside the lock: schedule() takes the same non-recursive mutex.
  schedule(id, period);
}

void AutoRefresh::page_started(BrowserId id) {
  Clock::Duration period;
  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(id);
    if (found == entries_.end()) return;
    period = found->second.period;
  }
  schedule(id, period);
}

void AutoRefresh::window_shown(BrowserId id) {
  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(id);
    // Without a held refresh, a plain focus change leaves the waiting timer alone.
    if (found == entries_.end() || !found->second.held_while_hidden) return;
  }
  schedule(id, Clock::Duration::zero());
}

void AutoRefresh::forget(BrowserId id) {
  std::lock_guard lock(mutex_);
  entries_.erase(id);
}

void AutoRefresh::stop() {
  std::lock_guard lock(mutex_);
  // The flag outlasts the cleared entries, so a later set_period() cannot add one again.
  stopped_ = true;
  entries_.clear();
}

bool AutoRefresh::has_period(BrowserId id) const {
  std::lock_guard lock(mutex_);
  return entries_.contains(id);
}

void AutoRefresh::schedule(BrowserId id, Clock::Duration delay, std::optional<uint64_t> replacing) {
  uint64_t number = 0;
  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(id);
    if (stopped_ || found == entries_.end()) return;
    // Keeps a late result from undoing newer scheduling: if look 7 asked the page and a load then
    // made 8 the current one, the answer to 7 changes nothing.
    if (replacing && found->second.look != *replacing) return;
    // One counter serves every window, so an entry erased and made again does not match a timer
    // left from its earlier life.
    number = ++next_look_;
    found->second.look = number;
    found->second.held_while_hidden = false;
  }
  after(delay, id, number);
}

void AutoRefresh::after(Clock::Duration delay, BrowserId id, uint64_t number) {
  clock_.after(delay, [weak = weak_from_this(), id, number] {
    if (auto self = weak.lock()) self->look(id, number);
  });
}

std::optional<Clock::Duration> AutoRefresh::live_period(BrowserId id, uint64_t number) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(id);
  if (stopped_ || found == entries_.end() || found->second.look != number) return std::nullopt;
  return found->second.period;
}

void AutoRefresh::look(BrowserId id, uint64_t number) {
  if (!live_period(id, number)) return;
  if (!run_blocking_) return look_now(id, number);
  run_blocking_([self = shared_from_this(), id, number] { self->look_now(id, number); });
}

void AutoRefresh::look_now(BrowserId id, uint64_t number) {
  auto period = live_period(id, number);
  if (!period) return;
  Status looked = run_on_main_thread_and_wait<void>(
      shell_, [self = shared_from_this(), id, number] { return self->look_on_main_thread(id, number); },
      kAutoRefreshLookTexts);
  if (looked) return;
  report_diagnostic(kAutoRefreshErrorTag, id_error_details(id, looked.error()));
  // The new number also disarms a main-thread task that timed out but is still queued, and the
  // fallback timer if the script could not be started.
  schedule(id, *period, number);
}

Status AutoRefresh::look_on_main_thread(BrowserId id, uint64_t number) {
  const auto period = live_period(id, number);
  if (!period) return {};
  const BrowserLabels labels = labels_for(id);
  auto window = shell_.window(labels.window_label);
  auto content = shell_.web_view(labels.content_label);
  if (!window || !window->exists() || !content || !content->exists()) {
    // A window found gone loses its entry here, so timers still waiting for it find nothing to do.
    forget(id);
    return {};
  }
  const bool shown = NIMBRA_TRY(window->is_visible()) && !NIMBRA_TRY(window->is_minimized());
  if (!shown) {
    hold_until_shown(id, number);
    return {};
  }
  if (NIMBRA_TRY(content->key_pressed_within(kTypingQuietPeriod))) {
    schedule(id, kTypingQuietPeriod, number);
    return {};
  }
  // Should the page never answer, the same look runs again a period on; its answer makes
  // that one stale.
  after(*period, id, number);
  // The timer above reuses the number, so the answer still counts as current. With a 60 s period,
  // look 7 asks at 60 s; an answer of typing at 61 s starts look 8 for 66 s, and the timer at 120
  // s finds 7 stale.
  std::weak_ptr<AutoRefresh> weak = weak_from_this();
  return content->run_isolated_async_script(typing_probe_script(), [weak, id, number](Result<std::string> answer) {
    auto self = weak.lock();
    if (!self) return;
    if (typing_probe_says_typing(answer)) {
      self->schedule(id, kTypingQuietPeriod, number);
    } else {
      self->refresh(id, number);
    }
  });
}

void AutoRefresh::refresh(BrowserId id, uint64_t number) {
  auto period = live_period(id, number);
  if (!period) return;
  const std::string label = labels_for(id).content_label;
  auto content = shell_.web_view(label);
  // If the load's start is reported before reload() returns, the number is already replaced and
  // the schedule() below does nothing.
  Status reloaded = content ? content->reload() : Status(fail(web_view_not_found_message(label)));
  if (!reloaded) report_diagnostic(kAutoRefreshErrorTag, id_error_details(id, reloaded.error()));
  // The load's start counts the period afresh; this holds when none comes.
  schedule(id, *period, number);
}

void AutoRefresh::hold_until_shown(BrowserId id, uint64_t number) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(id);
  if (found == entries_.end() || found->second.look != number) return;
  found->second.look = ++next_look_;  // no look runs until the window is shown
  found->second.held_while_hidden = true;
}

}  // namespace nimbra
