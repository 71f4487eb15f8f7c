#include "storage/history.h"

#include <algorithm>
#include <string>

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

namespace {

Status record_visit_entry(AppDataStore& store, std::string_view page_url,
                          std::string_view page_title) {
  const std::string url = NIMBRA_TRY(validate_url(page_url));
  const std::string title = NIMBRA_TRY(page_title_or_url(page_title, page_url));
  NIMBRA_TRY(store.mutate([&](AppDataSnapshot& data) -> Result<bool> {
    const uint64_t now = store.now_millis();
    HistoryEntry entry{new_record_id('h', now, data.history), url, title, now};
    data.history.insert(data.history.begin(), std::move(entry));
    if (data.history.size() > kHistoryLimit) data.history.resize(kHistoryLimit);
    return true;
  }));
  return {};
}

}  // namespace

void AppDataStore::record_visit(uint64_t browser_id, std::string_view url,
                                std::string_view title) {
  Status recorded = record_visit_entry(*this, url, title);
  if (!recorded) {
    report_diagnostic(kHistoryRecordErrorTag, id_error_details(browser_id, recorded.error()));
  }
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
    return title_changed_in_memory();
  });
  if (start_timer && *start_timer) start_title_write_timer();
}

}  // namespace nimbra
