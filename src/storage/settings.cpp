/*
 * Reads and changes the stored application settings. The reading command converts the store's
 * settings to JSON; the JSON setters pass a one-field change to a shared helper, which applies it
 * inside `mutate` and converts the settings that result. The shortcut is checked first and
 * answered as `AppSettings` instead.
 */
#include "storage/settings.h"

#include <string>

#include "storage/validation.h"

namespace nimbra {
namespace {

template <class Change>
Result<Json> change_settings(AppDataStore& store, Change change) {
  AppSettings settings = NIMBRA_TRY(store.mutate([&](AppDataSnapshot& data) -> Result<AppSettings> {
    change(data.settings);
    return data.settings;
  }));
  return to_json(settings);
}

}  // namespace

Result<Json> get_app_settings(const AppDataStore& store) {
  return to_json(NIMBRA_TRY(store.settings()));
}

Result<Json> set_search_engine(AppDataStore& store, SearchEngine engine) {
  return change_settings(store, [&](AppSettings& settings) { settings.search_engine = engine; });
}

Result<Json> set_theme_preference(AppDataStore& store, ThemePreference preference) {
  return change_settings(store,
                         [&](AppSettings& settings) { settings.theme_preference = preference; });
}

Result<Json> set_keep_running_after_last_window(AppDataStore& store, bool keep_running) {
  return change_settings(store, [&](AppSettings& settings) {
    settings.keep_running_after_last_window = keep_running;
  });
}

Result<AppSettings> AppDataStore::set_shortcut(std::string_view text) {
  // Checked before `mutate`, so a refused text returns here with the snapshot untouched. The
  // trimmed form is stored: " Ctrl+K " becomes "Ctrl+K".
  const std::string shortcut = NIMBRA_TRY(validate_shortcut(text));
  return mutate([&](AppDataSnapshot& data) -> Result<AppSettings> {
    data.settings.shortcut = shortcut;
    return data.settings;
  });
}

}  // namespace nimbra
