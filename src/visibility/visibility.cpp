/*
 * Decides which browser window is shown, hidden or targeted by a command, and holds the state its
 * leave watchers act on. Grace deadlines, armed flags, interaction bits and click-through ids sit
 * in separate tables keyed by browser id, each reached through `with`, which can fail. Watchers
 * live in a map under watchers_mutex_, and they are started, woken and stopped by explicit
 * register or forget outside that lock where possible. A change of the armed flag wakes the
 * window's watcher, which reads the tables again on its next pass and calls hide_browser_on_leave
 * when the pointer has gone.
 */
#include "visibility/visibility.h"

#include <utility>
#include <vector>

#include "registry/manager.h"
#include "platform/web_view_ops.h"
#include "platform/window_ops.h"
#include "support/diagnostics.h"
#include "visibility/leave_watcher.h"
#include "window/state_store.h"

namespace nimbra {
namespace {

// The toolbar's interaction sources, one bit each.
std::optional<uint8_t> interaction_source_bit(std::string_view source) {
  // Separate bits let sources overlap: menu and focus together give 1 + 4 = 5, and ending one
  // leaves the other set.
  if (source == "menu") return uint8_t{1};
  if (source == "pointer") return uint8_t{2};
  if (source == "focus") return uint8_t{4};
  return std::nullopt;
}

using GraceTable = std::unordered_map<BrowserId, Clock::TimePoint>;
using ArmedTable = std::unordered_map<BrowserId, bool>;
using InteractionTable = std::unordered_map<BrowserId, uint8_t>;

}  // namespace

VisibilityController::VisibilityController(VisibilityDependencies dependencies)
    : deps_(std::move(dependencies)),
      grace_deadlines_(std::string(kGraceStateUnavailableMessage)),
      armed_(std::string(kArmedStateUnavailableMessage)),
      interaction_sources_(std::string(kInteractionStateUnavailableMessage)),
      click_through_(std::string(kClickThroughStateUnavailableMessage)) {}

// A pending timer keeps its watcher alive beyond this map, and the watcher refers to this
// controller by plain reference. Once stopped, a later pass returns before using that reference.
VisibilityController::~VisibilityController() {
  std::lock_guard lock(watchers_mutex_);
  for (auto& [id, watcher] : watchers_) watcher->stop();
  watchers_.clear();
}

std::shared_ptr<WindowStateStore> VisibilityController::window_state() const {
  return deps_.window_state ? deps_.window_state() : nullptr;
}

// ----- Browser windows coming and going

void VisibilityController::register_browser(BrowserId id) {
  // A new window becomes the target of the next show or toggle command.
  last_focused_id_.store(id);
  set_armed(id, false);
  auto watcher = std::make_shared<LeaveWatcher>(*this, id);
  {
    std::lock_guard lock(watchers_mutex_);
    auto [slot, inserted] = watchers_.try_emplace(id, watcher);
    // try_emplace leaves an existing entry alone. An id registered twice therefore has its old
    // watcher stopped and replaced here, so that two do not watch one window.
    if (!inserted) {
      slot->second->stop();
      slot->second = watcher;
    }
  }
  watcher->start();
}

void VisibilityController::forget_browser(BrowserId id) {
  (void)grace_deadlines_.with([id](GraceTable& table) { table.erase(id); });
  (void)armed_.with([id](ArmedTable& table) { table.erase(id); });
  (void)interaction_sources_.with([id](InteractionTable& table) { table.erase(id); });
  (void)click_through_.with([id](std::unordered_set<BrowserId>& ids) { ids.erase(id); });
  // The label is computed from the id alone, so this works even when the registry no longer knows
  // the browser.
  crossings_.forget(labels_for(id).window_label);
  std::shared_ptr<LeaveWatcher> watcher;
  {
    std::lock_guard lock(watchers_mutex_);
    if (auto found = watchers_.find(id); found != watchers_.end()) {
      // Moved out so that stopping it, and perhaps dropping its last reference, happens after the
      // mutex is released.
      watcher = std::move(found->second);
      watchers_.erase(found);
    }
  }
  if (watcher) watcher->stop();
}

// The pointer comparison protects a successor: if the id was registered again, the old watcher's
// end must not erase the new one.
void VisibilityController::watcher_ended(BrowserId id, const LeaveWatcher* watcher) {
  std::lock_guard lock(watchers_mutex_);
  if (auto found = watchers_.find(id); found != watchers_.end() && found->second.get() == watcher) {
    watchers_.erase(found);
  }
}

// The reference is copied under the lock and used after it, because wake may schedule a timer and
// no lock should be held across that call.
void VisibilityController::wake_watcher(BrowserId id) {
  std::shared_ptr<LeaveWatcher> watcher;
  {
    std::lock_guard lock(watchers_mutex_);
    if (auto found = watchers_.find(id); found != watchers_.end()) watcher = found->second;
  }
  if (watcher) watcher->wake();
}

void VisibilityController::mark_quitting() {
  // Set before the wakes, so the pass that a wake schedules sees the flag and ends. That end calls
  // watcher_ended, which takes watchers_mutex_; hence the copied list below.
  quitting_.store(true);
  // Quiet watchers too end at their next pass.
  std::vector<std::shared_ptr<LeaveWatcher>> watchers;
  {
    std::lock_guard lock(watchers_mutex_);
    for (const auto& [id, watcher] : watchers_) watchers.push_back(watcher);
  }
  for (const auto& watcher : watchers) watcher->wake();
}

bool VisibilityController::watching(BrowserId id) const {
  std::lock_guard lock(watchers_mutex_);
  return watchers_.contains(id);
}

// Separates two kinds of absence. An unavailable registry is an error, while an unknown id or a
// window that is gone gives a null pointer, which walk_stored_windows skips and require_window
// turns into an error.
Result<std::shared_ptr<Window>> VisibilityController::find_browser_window(BrowserId id) const {
  Result<BrowserLabels> labels = deps_.browsers.labels_of(id);
  if (!labels) {
    if (labels.error() == kRegistryUnavailableMessage) return fail(std::move(labels).error());
    return std::shared_ptr<Window>{};
  }
  std::shared_ptr<Window> window = deps_.shell.window(labels->window_label);
  if (!window || !window->exists()) return std::shared_ptr<Window>{};
  return window;
}

// ----- Showing and hiding

Status VisibilityController::show_browser(BrowserId id, const std::shared_ptr<Window>& window) {
  std::shared_ptr<WindowStateStore> store = window_state();
  if (!store) return fail(std::string(kWindowStateUnavailableMessage));
  // Read before anything changes, so a missing entry leaves the window as it was. Its
  // always_on_top is needed in the last step.
  WindowStateEntry entry = NIMBRA_TRY(store->get(id));
  // A window brought back on purpose is one to work in: it takes the pointer again.
  if (click_through(id) && deps_.release_click_through) {
    NIMBRA_TRY_STATUS(deps_.release_click_through(id));
  }
  // Shown windows wait for the pointer to come in before they may hide again.
  set_armed(id, false);
  last_focused_id_.store(id);
  // Moved while still hidden, so that a hidden window appears directly on the pointer's screen.
  NIMBRA_TRY_STATUS(move_window_to_pointer_screen(deps_.shell, window));
  NIMBRA_TRY_STATUS(window->show());
  // Its watcher went quiet while the window was hidden.
  wake_watcher(id);
  // The callbacks run as soon as show has succeeded, so a failure to unminimise or raise the
  // window does not withhold them.
  if (deps_.window_shown_or_hidden) deps_.window_shown_or_hidden();
  if (deps_.browser_shown) deps_.browser_shown(id);
  NIMBRA_TRY_STATUS(window->unminimize());
  return bring_window_to_front(deps_.shell, *window, entry.always_on_top);
}

Status VisibilityController::hide_browser(BrowserId id, const std::shared_ptr<Window>& window) {
  // Nothing keeps playing in a window nobody sees.
  if (std::shared_ptr<WebView> content = deps_.shell.web_view(labels_for(id).content_label)) {
    // A failed pause is reported and the hide goes on.
    if (Status paused = pause_media(deps_.shell, content); !paused) {
      report_diagnostic(kMediaPauseBeforeHideErrorTag, id_error_details(id, paused.error()));
    }
  }
  // The window manager gives the focus to another window as this one goes.
  focus_hand_on_until_.store(deps_.clock.now() + kFocusHandOnPeriod);
  // The hand-on deadline is stored before this call because the focus may move while the window is
  // being hidden.
  Status hidden = window->hide();
  if (hidden && deps_.window_shown_or_hidden) deps_.window_shown_or_hidden();
  return hidden;
}

// Records the window as last focused after the hide, so the next show or toggle command picks it
// although the focus has passed elsewhere.
Status VisibilityController::hide_browser_on_leave(BrowserId id, const std::shared_ptr<Window>& window) {
  NIMBRA_TRY_STATUS(hide_browser(id, window));
  last_focused_id_.store(id);
  return {};
}

// Entries without an open window are skipped, but the first error ends the walk and leaves the
// windows already handled as they are. When showing, each window becomes the last focused one in
// turn, so the last one shown ends up as the target.
Status VisibilityController::walk_stored_windows(bool show) {
  std::shared_ptr<WindowStateStore> store = window_state();
  if (!store) return fail(std::string(kWindowStateUnavailableMessage));
  std::vector<WindowStateEntry> entries = NIMBRA_TRY(store->entries());
  for (const WindowStateEntry& entry : entries) {
    std::shared_ptr<Window> window = NIMBRA_TRY(find_browser_window(entry.id));
    if (!window) continue;
    NIMBRA_TRY_STATUS(show ? show_browser(entry.id, window) : hide_browser(entry.id, window));
  }
  return {};
}

Status VisibilityController::show_all_browsers() { return walk_stored_windows(true); }

Status VisibilityController::hide_all_browsers() { return walk_stored_windows(false); }

// The last focused id counts only while it is still stored. With 7 focused last and entries 2 and
// 5 left, the answer is 2, the first entry.
Result<BrowserId> VisibilityController::choose_target_browser() const {
  std::shared_ptr<WindowStateStore> store = window_state();
  if (!store) return fail(std::string(kWindowStateUnavailableMessage));
  std::vector<WindowStateEntry> entries = NIMBRA_TRY(store->entries());
  if (entries.empty()) return fail(std::string(kNoBrowserWindowsMessage));
  const BrowserId focused = last_focused_id_.load();
  for (const WindowStateEntry& entry : entries) {
    if (entry.id == focused) return focused;
  }
  return entries.front().id;
}

namespace {

Result<std::shared_ptr<Window>> require_window(Result<std::shared_ptr<Window>> found) {
  if (!found) return fail(std::move(found).error());
  if (!*found) return fail(std::string(kBrowserClosedMessage));
  return std::move(*found);
}

}  // namespace

Status VisibilityController::show_target_browser() {
  const BrowserId id = NIMBRA_TRY(choose_target_browser());
  std::shared_ptr<Window> window = NIMBRA_TRY(require_window(find_browser_window(id)));
  return show_browser(id, window);
}

Status VisibilityController::toggle_target_browser() {
  const BrowserId id = NIMBRA_TRY(choose_target_browser());
  std::shared_ptr<Window> window = NIMBRA_TRY(require_window(find_browser_window(id)));
  // A click-through window cannot be clicked: the shortcut gives it the pointer back
  // instead of hiding it.
  if (click_through(id)) return show_browser(id, window);
  // A state that cannot be read ends the command with its error, leaving the window neither shown
  // nor hidden.
  const bool visible = NIMBRA_TRY(window->is_visible());
  const WindowSpaceState space = NIMBRA_TRY(read_window_space_state(deps_.shell, *window));
  const bool pointer_on_screen = NIMBRA_TRY(pointer_on_window_screen(deps_.shell, window));
  // Hide only what the user is looking at; anything else (hidden, on another workspace,
  // covered, on another screen) is fetched to the user instead.
  if (visible && space.on_active_space && space.occlusion_visible && pointer_on_screen) {
    return hide_browser(id, window);
  }
  return show_browser(id, window);
}

// ----- Auto-hide state

void VisibilityController::start_grace_period(BrowserId id) {
  // A further move replaces the earlier deadline, so the period runs from the latest one.
  const Clock::TimePoint deadline = deps_.clock.now() + kMoveGracePeriod;
  (void)grace_deadlines_.with([id, deadline](GraceTable& table) { table[id] = deadline; });
}

bool VisibilityController::in_grace_period(BrowserId id, Clock::TimePoint now) {
  Result<bool> in_grace = grace_deadlines_.with([id, now](GraceTable& table) {
    // Clears out expired deadlines of all browsers, which keeps the table small without a timer.
    // The deadline itself is already outside: at 1000 the period holds for `now` = 999 and is over
    // at 1000. An unreadable table counts as no grace period.
    std::erase_if(table, [now](const auto& item) { return item.second <= now; });
    return table.contains(id);
  });
  return in_grace && *in_grace;
}

Status VisibilityController::set_interaction_active(BrowserId id, std::string_view source, bool active) {
  std::optional<uint8_t> bit = interaction_source_bit(source);
  if (!bit) return fail(std::string(kInteractionSourceInvalidMessage));
  // With menu and pointer active the value is 3; ending menu leaves 2, and ending pointer leaves
  // 0, which erases the entry. An id is thus in the table exactly while some source is active, and
  // has_interaction_sources can test for presence alone.
  return interaction_sources_.with([id, bit = *bit, active](InteractionTable& table) {
    uint8_t& sources = table[id];
    sources = active ? uint8_t(sources | bit) : uint8_t(sources & ~bit);
    // Must stay last, since erasing the entry invalidates `sources`.
    if (sources == 0) table.erase(id);
  });
}

void VisibilityController::clear_interaction_sources(BrowserId id) {
  (void)interaction_sources_.with([id](InteractionTable& table) { table.erase(id); });
}

bool VisibilityController::has_interaction_sources(BrowserId id) const {
  Result<bool> holds = interaction_sources_.with([id](const InteractionTable& table) { return table.contains(id); });
  return holds && *holds;
}

void VisibilityController::set_armed(BrowserId id, bool armed) {
  (void)armed_.with([id, armed](ArmedTable& table) { table[id] = armed; });
  // Comes after the write so that the pass it brings about reads the new flag. It takes
  // watchers_mutex_, so set_armed must not be called with that mutex held.
  wake_watcher(id);
}

void VisibilityController::set_click_through(BrowserId id, bool click_through) {
  (void)click_through_.with([id, click_through](std::unordered_set<BrowserId>& ids) {
    if (click_through) {
      ids.insert(id);
    } else {
      ids.erase(id);
    }
  });
  // The pointer was never in the window meanwhile, whatever the watcher sampled.
  set_armed(id, false);
}

bool VisibilityController::click_through(BrowserId id) const {
  Result<bool> on = click_through_.with([id](const std::unordered_set<BrowserId>& ids) { return ids.contains(id); });
  return on && *on;
}

// Has three answers: true, false, and no value when the id has no entry or the table cannot be
// read. The watcher hides on true alone. The click-through check comes first because a watcher
// pass can store true while the pointer is merely over such a window.
std::optional<bool> VisibilityController::armed(BrowserId id) const {
  // The pointer is never in a window it passes through.
  if (click_through(id)) return false;
  Result<std::optional<bool>> value = armed_.with([id](const ArmedTable& table) -> std::optional<bool> {
    auto found = table.find(id);
    if (found == table.end()) return std::nullopt;
    return found->second;
  });
  return value ? *value : std::nullopt;
}

}  // namespace nimbra
