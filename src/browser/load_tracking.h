#pragma once
// Page-load tracking of a browser window's content web view: load starts and finishes
// kept in the registry record (matched by generation so late or out-of-order events do
// no harm), a watchdog for loads that never finish, page titles, and the
// navigation-state message that keeps the toolbar page informed.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "window/labels.h"
#include "registry/manager.h"
#include "browser/services.h"
#include "platform/shell.h"
#include "support/result.h"

namespace nimbra {

// A load with neither a finish nor a newer start after this long is given up.
inline constexpr std::chrono::seconds kPageLoadWatchdogPeriod{25};

inline constexpr std::string_view kNavigationStateEvent = "nimbra:navigation-state";
// The window title while the page has none.
inline constexpr std::string_view kDefaultWindowTitle = "Nimbra";

enum class NavigationState { started, finished, title, timeout, failed };

// "started", "finished", "title", "timeout", "failed".
std::string_view navigation_state_name(NavigationState state);

// ----- Record rules (run under the registry lock) -------------------------------------

// A load of `url` started: a new generation (saturating), pending and queued. Returns it.
uint64_t record_load_start(BrowserRecord& record, const std::string& url);

// A load of `url` finished while the view shows `current_url`: true when accepted (the
// record is then idle at `url`). A stale or mismatching finish changes only the queue.
bool record_load_finish(BrowserRecord& record, const std::string& url,
                        const std::string& current_url);

// The load of `url` failed: true when it was the pending load (the record is then idle
// at `url`). A late failure of a load already replaced changes only the queue.
bool record_load_failure(BrowserRecord& record, const std::string& url);

// The watchdog of `generation` fired: true when that load was still the pending one (the
// record is then idle).
bool record_load_timeout(BrowserRecord& record, uint64_t generation);

// What the toolbar and the history are told of a window's page, read from its record in
// one visit (under the registry lock).
struct PageSnapshot {
  BrowserLabels labels;
  std::string url;
  std::string title;
  LoadFailureCause failure_cause = LoadFailureCause::other;  // of a failed load
  // For a finished load only: the history entry its visit takes over, if any
  // (registry/visit_share.h).
  std::string replacing_visit_id;
};
PageSnapshot page_snapshot(const BrowserRecord& record);

// ----- Content web-view handlers (main thread) ---------------------------------------

void on_page_load(BrowserServices& services, BrowserId id, const LoadEvent& event);
void on_load_started(BrowserServices& services, BrowserId id, const std::string& url);
void on_load_finished(BrowserServices& services, BrowserId id, const std::string& url);
void on_load_failed(BrowserServices& services, BrowserId id, const LoadEvent& event);
void on_title_changed(BrowserServices& services, BrowserId id, const std::string& title);

// ----- Navigation-state message ------------------------------------------------------

// {"browserId","state","url","title","bestEffort"} as compact JSON; a "failed" state
// also carries "cause" (load_failure_cause_name).
Result<std::string> navigation_state_message(BrowserId id, NavigationState state,
                                             std::string_view url, std::string_view title,
                                             bool best_effort,
                                             LoadFailureCause cause = LoadFailureCause::other);

// "tls", "connection-refused", "host-not-found", "timed-out", "restricted", "other".
std::string_view load_failure_cause_name(LoadFailureCause cause);

// The script that hands `message_json` to the toolbar page as a window event.
std::string navigation_state_script(std::string_view message_json);

// Tells the browser's toolbar page the page's URL and title with `state` (and, for a
// failure, its cause); the second form reads the snapshot from the record first. Anything
// missing (record, toolbar view) or failing means nothing is delivered.
void send_navigation_state(BrowserServices& services, const PageSnapshot& page, NavigationState state,
                           bool best_effort);
void send_navigation_state(BrowserServices& services, BrowserId id, NavigationState state,
                           bool best_effort);

// Tells a toolbar page that has just loaded where the page stands: started while a load
// is pending, else how the last load ended (finished, failed or timed out). States sent
// before it loaded went nowhere.
void send_current_navigation_state(BrowserServices& services, BrowserId id);

}  // namespace nimbra
