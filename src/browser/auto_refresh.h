#pragma once
// Auto-refresh of browser windows (dashboards, status pages): a window with a period
// loads its page again once the period has passed since the page last started loading,
// whoever started it (the user, a link, the last refresh). A failed load counts as a
// load, so a page that cannot be reached is tried once a period, never faster.
//
// When the refresh falls due it waits, rather than throw away what the user sees or
// does:
// - while the window is hidden or minimised: no timer runs; the first show (or the
//   window getting the keyboard focus, as a minimised window the user brings back does)
//   refreshes once at once, however many periods went by;
// - while the user is typing in the page: a key pressed in it within the last
//   kTypingQuietPeriod, or the keyboard focus in an editable element of the page whose
//   text the user changed (a text field or text area whose value is no longer the one
//   the page gave it, or any element edited in place). It looks again every
//   kTypingQuietPeriod. A field focused in a frame of another origin is out of sight:
//   there only the keys count.
//
// Every look runs on the main thread, reached from the blocking pool; a look that gets
// no answer in time is given up and the next is one period later.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/shell.h"
#include "support/clock.h"
#include "support/result.h"
#include "window/labels.h"

namespace nimbra {

inline constexpr std::chrono::seconds kTypingQuietPeriod{5};
inline constexpr std::string_view kAutoRefreshErrorTag = "AUTO_REFRESH_ERROR";
inline constexpr std::string_view kAutoRefreshUnavailableMessage = "自动刷新不可用";

// The body of the async function, run in the shell's own world of the page, that answers
// whether the focus is in an element holding text the user typed there.
std::string typing_probe_script();
// The probe's answer; a failed run (no page, a script error) means no typing.
bool typing_probe_says_typing(const Result<std::string>& answer_json);

class AutoRefresh : public std::enable_shared_from_this<AutoRefresh> {
 public:
  // `run_blocking` runs the looks off the timer threads (AsyncRuntime::post_blocking);
  // empty: they run on the timer's thread.
  static std::shared_ptr<AutoRefresh> create(Shell& shell, Clock& clock,
                                             std::function<void(std::function<void()>)> run_blocking = {});

  AutoRefresh(const AutoRefresh&) = delete;
  AutoRefresh& operator=(const AutoRefresh&) = delete;

  // The window's period, counted from now; zero turns it off. Any thread.
  void set_period(BrowserId id, std::chrono::seconds period);
  // The window's page started loading: the period counts from now.
  void page_started(BrowserId id);
  // The window was shown, or got the keyboard focus: a refresh held back while it was
  // hidden happens now.
  void window_shown(BrowserId id);
  // The window is gone: nothing more for it.
  void forget(BrowserId id);
  // The application quits: no refresh from now on.
  void stop();

  // Whether the window has a period (tests).
  bool has_period(BrowserId id) const;

 private:
  struct Entry {
    Clock::Duration period{};
    // The number of the one look that may act; any other is stale.
    uint64_t look = 0;
    bool held_while_hidden = false;
  };

  AutoRefresh(Shell& shell, Clock& clock, std::function<void(std::function<void()>)> run_blocking);

  // A new look at the window `delay` from now, and every earlier one stale; with
  // `replacing`, only while that look is still the one in force.
  void schedule(BrowserId id, Clock::Duration delay, std::optional<uint64_t> replacing = std::nullopt);
  void after(Clock::Duration delay, BrowserId id, uint64_t number);
  // The period, while look `number` is the one in force.
  std::optional<Clock::Duration> live_period(BrowserId id, uint64_t number) const;
  void look(BrowserId id, uint64_t number);
  void look_now(BrowserId id, uint64_t number);
  // Main thread: what the window and its page say; a page that may be refreshed is asked
  // whether the user typed in it, and refreshed when not.
  Status look_on_main_thread(BrowserId id, uint64_t number);
  void refresh(BrowserId id, uint64_t number);
  // Nothing runs until the window is shown.
  void hold_until_shown(BrowserId id, uint64_t number);

  Shell& shell_;
  Clock& clock_;
  const std::function<void(std::function<void()>)> run_blocking_;

  mutable std::mutex mutex_;
  bool stopped_ = false;
  uint64_t next_look_ = 0;
  std::unordered_map<BrowserId, Entry> entries_;
};

}  // namespace nimbra
