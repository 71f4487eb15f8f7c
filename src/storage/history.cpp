#include "storage/history.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "storage/page_title.h"
#include "storage/record_ids.h"
#include "storage/validation.h"
#include "support/diagnostics.h"

namespace nimbra {

Result<Json> list_history(const AppDataStore& store) {
  return to_json(NIMBRA_TRY(store.history()));
}

Result<Json> clear_history(AppDataStore& store) {
  NIMBRA_TRY(store.mutate([](AppDataSnapshot& data) -> Result<bool> {
    data.history.clear();
    return true;
  }));
  return Json(nullptr);
}

Result<Json> remove_history_entry(AppDataStore& store, std::string_view id) {
  NIMBRA_TRY(store.mutate([&](AppDataSnapshot& data) -> Result<bool> {
    auto removed = std::find_if(data.history.begin(), data.history.end(),
                                [&](const HistoryEntry& entry) { return entry.id == id; });
    if (removed == data.history.end()) return fail(std::string(kHistoryEntryNotFoundMessage));
    data.history.erase(removed);
    return true;
  }));
  return Json(nullptr);
}

namespace {

// Where a visit goes: the entry it takes over, or none for a new one.
std::vector<HistoryEntry>::iterator entry_taken_over(std::vector<HistoryEntry>& history,
                                                     std::string_view replacing_id,
                                                     std::string_view url) {
  if (!replacing_id.empty()) {
    auto replaced = std::find_if(history.begin(), history.end(),
                                 [&](const HistoryEntry& e) { return e.id == replacing_id; });
    if (replaced != history.end()) return replaced;
  }
  if (!history.empty() && history.front().url == url) return history.begin();
  return history.end();
}

// Puts the visit first and answers the id of its entry.
std::string place_visit(std::vector<HistoryEntry>& history, const std::string& url,
                        const std::string& title, bool untitled, std::string_view replacing_id,
                        uint64_t now) {
  auto taken = entry_taken_over(history, replacing_id, url);
  if (taken == history.end()) {
    history.insert(history.begin(), HistoryEntry{new_record_id('h', now, history), url, title, now});
    if (history.size() > kHistoryLimit) history.resize(kHistoryLimit);
    return history.front().id;
  }
  // The entry moves to the front, so the list stays newest first.
  HistoryEntry entry = std::move(*taken);
  history.erase(taken);
  // A reload's title often comes after its finish: until then the old one stands.
  if (!(untitled && entry.url == url)) entry.title = title;
  entry.url = url;
  entry.visited_at = now;
  history.insert(history.begin(), std::move(entry));
  return history.front().id;
}

}  // namespace

std::optional<std::string> AppDataStore::record_visit(uint64_t browser_id, std::string_view url,
                                                      std::string_view title,
                                                      std::string_view replacing_id) {
  Result<std::string> recorded = [&]() -> Result<std::string> {
    const std::string checked_url = NIMBRA_TRY(validate_url(url));
    const std::string checked_title = NIMBRA_TRY(page_title_or_url(title, url));
    const bool untitled = is_blank(title);
    return change_history([&](AppDataSnapshot& data) -> Result<std::string> {
      return place_visit(data.history, checked_url, checked_title, untitled, replacing_id, now_millis());
    });
  }();
  if (!recorded) {
    report_diagnostic(kHistoryRecordErrorTag, id_error_details(browser_id, recorded.error()));
    return std::nullopt;
  }
  return std::move(*recorded);
}

void AppDataStore::update_visit_title(std::string_view url, std::string_view title) {
  auto checked_url = validate_url(url);
  if (!checked_url) return;
  auto checked_title = validate_title(title);
  if (!checked_title) return;
  // Memory only, under the state lock alone: the file follows on the title timer. A
  // title change that finds no visit is dropped silently, like every failure here.
  auto start_timer = state_.with([&](AppDataSnapshot& data) -> Result<bool> {
    auto entry = std::find_if(data.history.begin(), data.history.end(),
                              [&](const HistoryEntry& e) { return e.url == *checked_url; });
    if (entry == data.history.end()) return fail(std::string(kHistoryEntryNotFoundMessage));
    entry->title = *checked_title;
    return history_changed_in_memory(false);
  });
  if (start_timer && *start_timer) start_history_write_timer();
}

}  // namespace nimbra
