#pragma once
// The settings commands: the stored settings and start at login. The shortcut text is
// stored through `AppDataStore::set_shortcut`.
#include "storage/app_data_model.h"
#include "storage/app_data_store.h"
#include "support/json.h"
#include "support/result.h"

namespace nimbra {

// `AppSettings`.
Result<Json> get_app_settings(const AppDataStore& store);

// Each replaces one field, writes the file (also when the value does not change) and
// answers the whole `AppSettings`.
Result<Json> set_search_engine(AppDataStore& store, SearchEngine engine);
Result<Json> set_theme_preference(AppDataStore& store, ThemePreference preference);
Result<Json> set_keep_running_after_last_window(AppDataStore& store, bool keep_running);

}  // namespace nimbra
