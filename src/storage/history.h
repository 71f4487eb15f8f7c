#pragma once
// The history commands. Visits are recorded by the store itself
// (`AppDataStore::record_visit`, `AppDataStore::update_visit_title`).
#include "storage/app_data_store.h"
#include "support/json.h"
#include "support/result.h"

namespace nimbra {

inline constexpr std::string_view kHistoryRecordErrorTag = "HISTORY_RECORD_ERROR";
inline constexpr std::string_view kHistoryEntryNotFoundMessage = "找不到历史记录";

// Array of `HistoryEntry`, newest first.
Result<Json> list_history(const AppDataStore& store);

// Removes every entry and rewrites the file (also when it was empty); answers null.
Result<Json> clear_history(AppDataStore& store);

// Removes the entry `id` and rewrites the file, carrying every other change still
// waiting for its write; answers null. "找不到历史记录" when no entry has that id (the
// file is left alone); when the write fails the entry stays.
Result<Json> remove_history_entry(AppDataStore& store, std::string_view id);

}  // namespace nimbra
