#include "browser/load_tracking.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "browser/auto_refresh.h"
#include "browser/navigation.h"
#include "browser/overlay_commands.h"
#include "browser/permission_prompts.h"
#include "browser/pointer_translucency.h"
#include "platform/web_view_ops.h"
#include "storage/page_title.h"
#include "support/diagnostics.h"
#include "support/json.h"

namespace nimbra {

std::string_view navigation_state_name(NavigationState state) {
  switch (state) {
    case NavigationState::started:
      return "started";
    case NavigationState::finished:
      return "finished";
    case NavigationState::title:
      return "title";
    case NavigationState::timeout:
      return "timeout";
    case NavigationState::failed:
      return "failed";
  }
  return "started";
}

// ----- Record rules ------------------------------------------------------------------

uint64_t record_load_start(BrowserRecord& record, const std::string& url) {
  if (record.load_generation < std::numeric_limits<uint64_t>::max()) ++record.load_generation;
  const uint64_t generation = record.load_generation;
  if (!record.pending_load) record.shown_title = record.title;
  note_load_start(record.visits);
  record.pending_load = generation;
  record.recent_starts.push(LoadStart{url, generation});
  record.loading = true;
  record.url = url;
  record.title.clear();
  return generation;
}

namespace {

// Whether the end (finish or failure) of a load of `url` belongs to the pending load. The
// start it matches leaves the queue either way. A record with nothing pending has none.
bool ends_pending_load(BrowserRecord& record, const std::string& url) {
  if (!record.pending_load) return false;
  const uint64_t pending = *record.pending_load;
  if (auto start = record.recent_starts.take_first_with_url(url)) return start->generation == pending;
  // A redirect ends under an address no start carried: it belongs to the pending load
  // only when no older start is still waiting.
  return std::all_of(record.recent_starts.begin(), record.recent_starts.end(),
                     [&](const LoadStart& s) { return s.generation == pending; });
}

void end_pending_load(BrowserRecord& record, const std::string& url) {
  record.recent_starts.clear();
  record.pending_load.reset();
  record.loading = false;
  record.load_ending = LoadEnding::finished;
  record.url = url;
}

}  // namespace

bool record_load_finish(BrowserRecord& record, const std::string& url,
                        const std::string& current_url) {
  if (!ends_pending_load(record, url) || url != current_url) return false;
  end_pending_load(record, url);
  return true;
}

bool record_load_failure(BrowserRecord& record, const std::string& url) {
  if (!ends_pending_load(record, url)) return false;
  end_pending_load(record, url);
  return true;
}

bool record_load_timeout(BrowserRecord& record, uint64_t generation) {
  if (!record.loading || record.pending_load != generation) return false;
  record.loading = false;
  record.load_ending = LoadEnding::timed_out;
  record.pending_load.reset();
  record.recent_starts.clear();
  return true;
}

PageSnapshot page_snapshot(const BrowserRecord& record) {
  return PageSnapshot{record.labels, record.url, record.title, record.failure_cause, {}};
}

// ----- Handlers ----------------------------------------------------------------------

namespace {

void run_watchdog(BrowserServices& services, BrowserId id, uint64_t generation) {
  auto expired = services.browsers.with_record(
      id, [&](BrowserRecord* record) { return record && record_load_timeout(*record, generation); });
  if (expired && *expired) send_navigation_state(services, id, NavigationState::timeout, true);
}

// WebKit may reset zoom and opacity while it navigates; the stored ones hold for every
// page the window shows.
void reapply_stored_look(BrowserServices& services, BrowserId id,
                         const std::shared_ptr<WebView>& content) {
  auto entry = services.window_state.get(id);
  if (!entry) return;
  if (auto zoomed = content->set_zoom(entry->zoom); !zoomed) {
    report_diagnostic("WINDOW_ZOOM_RESTORE_ERROR", id_error_details(id, zoomed.error()));
  }
  if (Status shown = show_content_opacity(services, id, content, entry->opacity); !shown) {
    report_diagnostic("WINDOW_OPACITY_RESTORE_ERROR", id_error_details(id, shown.error()));
  }
  reapply_overlay_options_after_load(services, id);
}

// Puts the finished load in the history, in the window's share of it.
void record_finished_visit(BrowserServices& services, const PageSnapshot& page) {
  const BrowserId id = page.labels.id;
  auto entry_id = services.app_data.record_visit(id, page.url, page.title, page.replacing_visit_id);
  if (!entry_id) return;
  (void)services.browsers.with_record(id, [&](BrowserRecord* record) {
    if (record) note_visit_recorded(record->visits, page.url, *entry_id);
  });
}

}  // namespace

void on_page_load(BrowserServices& services, BrowserId id, const LoadEvent& event) {
  switch (event.kind) {
    case LoadEventKind::started:
      on_load_started(services, id, event.url);
      return;
    case LoadEventKind::finished:
      on_load_finished(services, id, event.url);
      return;
    case LoadEventKind::failed:
      on_load_failed(services, id, event);
      return;
    case LoadEventKind::committed:
      // The page that asked for rights is gone.
      if (services.permissions) services.permissions->page_gone(id);
      return;
    case LoadEventKind::redirected:
      // Redirects show in the finish's URL.
      return;
  }
}

void on_load_started(BrowserServices& services, BrowserId id, const std::string& url) {
  auto generation = services.browsers.with_record(
      id, [&](BrowserRecord* record) -> std::optional<uint64_t> {
        if (!record) return std::nullopt;
        return record_load_start(*record, url);
      });
  if (!generation || !*generation) return;
  (void)services.window_state.set_url(id, url);
  send_navigation_state(services, id, NavigationState::started, false);
  if (services.auto_refresh) services.auto_refresh->page_started(id);
  BrowserServices* shared = &services;
  services.clock.after(kPageLoadWatchdogPeriod, [shared, id, g = **generation] {
    run_watchdog(*shared, id, g);
  });
}

void on_load_finished(BrowserServices& services, BrowserId id, const std::string& url) {
  auto content = services.shell.web_view(labels_for(id).content_label);
  if (!content) return;
  auto current = content->url();
  if (!current) return;
  // The finish is judged and the page read in the same visit to the record.
  auto page = services.browsers.with_record(id, [&](BrowserRecord* record) -> std::optional<PageSnapshot> {
    if (!record || !record_load_finish(*record, url, *current)) return std::nullopt;
    PageSnapshot page = page_snapshot(*record);
    page.replacing_visit_id = entry_to_take_over(record->visits, record->url);
    return page;
  });
  if (!page || !*page) return;

  (void)services.window_state.set_url(id, url);
  reapply_stored_look(services, id, content);
  send_navigation_state(services, **page, NavigationState::finished, false);
  record_finished_visit(services, **page);
}

// The engine reports a failure and then a finish for the same load. A failed load ends
// the pending load here, so the finish after it finds nothing pending and is ignored: no
// visit, no "finished". A load replaced by a newer one is neither finished nor failed
// (the newer load's events decide). A load whose response was not shown (it became a
// download) ends quietly where the page still is: the page did not change, so it is
// neither a new visit nor news for the status line (which tells of the download).
void on_load_failed(BrowserServices& services, BrowserId id, const LoadEvent& event) {
  if (event.failure == LoadFailure::cancelled) return;
  std::string shown = event.url;
  if (event.failure == LoadFailure::interrupted) {
    auto content = services.shell.web_view(labels_for(id).content_label);
    auto current = content ? content->url() : Result<std::string>(fail(kContentWebViewGoneMessage));
    if (!current || current->empty()) return;
    shown = *current;
  }
  auto accepted = services.browsers.with_record(id, [&](BrowserRecord* record) {
    if (!record || !record_load_failure(*record, event.url)) return false;
    record->url = shown;
    if (event.failure == LoadFailure::interrupted) {
      // Unless the page named itself anew meanwhile.
      if (record->title.empty()) record->title = record->shown_title;
    } else {
      record->load_ending = LoadEnding::failed;
      record->failure_cause = event.cause;
    }
    return true;
  });
  if (!accepted || !*accepted) return;
  if (event.failure == LoadFailure::interrupted) {
    (void)services.window_state.set_url(id, shown);
    send_navigation_state(services, id, NavigationState::title, false);
    return;
  }
  send_navigation_state(services, id, NavigationState::failed, false);
}

void on_title_changed(BrowserServices& services, BrowserId id, const std::string& title) {
  auto page = services.browsers.with_record(id, [&](BrowserRecord* record) -> std::optional<PageSnapshot> {
    if (!record) return std::nullopt;
    record->title = title;
    return page_snapshot(*record);
  });
  if (!page || !*page) return;
  send_navigation_state(services, **page, NavigationState::title, false);
  if (!is_blank(title)) services.app_data.update_visit_title((*page)->url, title);
  if (auto window = services.shell.window(labels_for(id).window_label)) {
    (void)window->set_title(title.empty() ? std::string(kDefaultWindowTitle) : title);
  }
}

// ----- Navigation-state message ------------------------------------------------------

std::string_view load_failure_cause_name(LoadFailureCause cause) {
  switch (cause) {
    case LoadFailureCause::tls:
      return "tls";
    case LoadFailureCause::connection_refused:
      return "connection-refused";
    case LoadFailureCause::host_not_found:
      return "host-not-found";
    case LoadFailureCause::timed_out:
      return "timed-out";
    case LoadFailureCause::restricted:
      return "restricted";
    case LoadFailureCause::other:
      break;
  }
  return "other";
}

Result<std::string> navigation_state_message(BrowserId id, NavigationState state,
                                             std::string_view url, std::string_view title,
                                             bool best_effort, LoadFailureCause cause) {
  Json message = Json::object();
  message["browserId"] = id;
  message["state"] = navigation_state_name(state);
  message["url"] = url;
  message["title"] = title;
  message["bestEffort"] = best_effort;
  if (state == NavigationState::failed) message["cause"] = load_failure_cause_name(cause);
  return to_compact_json(message);
}

std::string navigation_state_script(std::string_view message_json) {
  std::string script = "(() => {const detail=";
  script += message_json;
  script +=
      ";document.body.dataset.browserLoadState=detail.state;"
      "document.body.dataset.browserUrl=detail.url;"
      "document.body.dataset.browserTitle=detail.title;"
      "window.dispatchEvent(new CustomEvent('";
  script += kNavigationStateEvent;
  script += "',{detail}));})()";
  return script;
}

void send_navigation_state(BrowserServices& services, const PageSnapshot& page, NavigationState state,
                           bool best_effort) {
  auto message =
      navigation_state_message(page.labels.id, state, page.url, page.title, best_effort, page.failure_cause);
  if (!message) return;
  // Every change of a page's address or title is told here first.
  if (services.page_changed) services.page_changed();
  auto toolbar = services.shell.web_view(page.labels.toolbar_label);
  if (!toolbar || !toolbar->exists()) return;
  (void)toolbar->evaluate_script(navigation_state_script(*message));
}

void send_navigation_state(BrowserServices& services, BrowserId id, NavigationState state,
                           bool best_effort) {
  auto page = services.browsers.with_record(
      id, [](BrowserRecord* record) -> std::optional<PageSnapshot> {
        if (!record) return std::nullopt;
        return page_snapshot(*record);
      });
  if (!page || !*page) return;
  send_navigation_state(services, **page, state, best_effort);
}

void send_current_navigation_state(BrowserServices& services, BrowserId id) {
  struct Standing {
    NavigationState state;
    bool best_effort;
    PageSnapshot page;
  };
  Result<std::optional<Standing>> standing =
      services.browsers.with_record(id, [](BrowserRecord* record) -> std::optional<Standing> {
        if (!record) return std::nullopt;
        if (record->pending_load) return Standing{NavigationState::started, true, page_snapshot(*record)};
        switch (record->load_ending) {
          case LoadEnding::failed:
            // As its own message said.
            return Standing{NavigationState::failed, false, page_snapshot(*record)};
          case LoadEnding::timed_out:
            return Standing{NavigationState::timeout, true, page_snapshot(*record)};
          case LoadEnding::finished:
            break;
        }
        return Standing{NavigationState::finished, true, page_snapshot(*record)};
      });
  if (!standing || !*standing) return;
  send_navigation_state(services, (*standing)->page, (*standing)->state, (*standing)->best_effort);
}

}  // namespace nimbra
