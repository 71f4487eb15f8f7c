#pragma once
// The settings commands: the stored settings and start at login. The shortcut text is
// stored through `AppDataStore::set_shortcut`.
#include "storage/app_data_model.h"
#include "storage/app_data_store.h"
#include "storage/login_item.h"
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

// Whether the application starts at login.
Result<Json> get_autostart_enabled(const LoginItem& login_item);

// Asks for the change, then answers the state the platform reports afterwards.
Result<Json> set_autostart_enabled(LoginItem& login_item, bool enabled);

}  // namespace nimbra
