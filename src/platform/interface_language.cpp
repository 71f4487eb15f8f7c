/*
 * Works out which environment variables make message catalogues Chinese, and keeps the user's own
 * values and page languages from before that change. The lists are computed from a reader passed
 * in; choose_chinese_interface is where the environment is written. It reads the user's values
 * first, through the saved copies when a restart left them, stores the results in one shared
 * state, then applies the settings. The remembered_ functions hand out that state, which is empty
 * until then.
 */
#include "platform/interface_language.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <mutex>

namespace nimbra {
namespace {

// Saving, restoring and reading back all walk this list, so a variable that
// chinese_interface_environment sets must be in it, or the user's value would be lost.
constexpr std::string_view kChangedVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES"};

bool is_plain_c(std::string_view locale) {
  return locale.empty() || locale == "C" || locale == "POSIX";
}

// The locale messages are read in: LC_ALL, else LC_MESSAGES, else LANG.
std::string messages_locale(const EnvironmentReader& read) {
  for (std::string_view name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto value = read(name); value && !value->empty()) return *value;
  }
  return "";
}

// "en_GB.UTF-8@euro" -> "en-GB"; "" for C and POSIX.
std::string page_language_of(std::string_view locale) {
  // C.UTF-8 is not plain C, since it reads LANGUAGE, but it names no language for a page either.
  if (is_plain_c(locale) || locale.starts_with("C.")) return "";
  locale = locale.substr(0, locale.find_first_of(".@"));
  std::string tag(locale);
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

struct Remembered {
  std::once_flag once;
  std::vector<EnvironmentSetting> environment;
  std::vector<std::string> page_languages;
};

Remembered& remembered() {
  static Remembered state;
  return state;
}

}  // namespace

std::vector<EnvironmentSetting> chinese_interface_environment(const EnvironmentReader& read,
                                                              const LocaleCheck& installed) {
  std::vector<EnvironmentSetting> settings{{"LANGUAGE", "zh_CN"}};
  const std::string locale = messages_locale(read);
  if (!is_plain_c(locale) && installed(locale)) return settings;
  // C and POSIX read no LANGUAGE; C.UTF-8 (always there) does, and speaks UTF-8.
  if (read("LC_ALL").value_or("") != "") settings.push_back({"LC_ALL", "C.UTF-8"});
  else settings.push_back({"LC_MESSAGES", "C.UTF-8"});
  return settings;
}

std::vector<std::string> user_page_languages(const EnvironmentReader& read) {
  std::vector<std::string> languages;
  const std::string locale = messages_locale(read);
  // LANGUAGE counts only where gettext reads it: not under C or POSIX.
  if (!is_plain_c(locale)) {
    const std::string list = read("LANGUAGE").value_or("");
    size_t start = 0;
    // "de:en_GB" gives "de", then "en-GB" with end at the list's size, 8; start becomes 9 and the
    // loop ends. Empty entries, and an empty list's single pass, add nothing.
    while (start <= list.size()) {
      const size_t end = std::min(list.find(':', start), list.size());
      if (std::string tag = page_language_of(std::string_view(list).substr(start, end - start)); !tag.empty()) {
        languages.push_back(std::move(tag));
      }
      start = end + 1;
    }
  }
  if (languages.empty()) {
    if (std::string tag = page_language_of(locale); !tag.empty()) languages.push_back(std::move(tag));
  }
  if (languages.empty()) languages.push_back("en-US");
  return languages;
}

std::vector<EnvironmentSetting> user_environment(const EnvironmentReader& read) {
  std::vector<EnvironmentSetting> settings;
  for (std::string_view name : kChangedVariables) settings.push_back({std::string(name), read(name)});
  // The saved copies are Nimbra's own business.
  settings.push_back({std::string(kUserEnvironmentSaved), std::nullopt});
  for (std::string_view name : kChangedVariables) {
    settings.push_back({std::string(kUserEnvironmentPrefix) + std::string(name), std::nullopt});
  }
  return settings;
}

bool locale_installed(const std::string& locale) {
  // Loading a separate locale object answers the question without changing the process's current
  // locale.
  locale_t loaded = ::newlocale(LC_MESSAGES_MASK, locale.c_str(), static_cast<locale_t>(0));
  if (loaded == static_cast<locale_t>(0)) return false;
  ::freelocale(loaded);
  return true;
}

std::optional<std::string> read_process_environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

EnvironmentReader user_environment_reader(const EnvironmentReader& read) {
  if (!read(kUserEnvironmentSaved)) return read;
  // A process Nimbra started again (a restart) inherited the chosen values: the user's
  // are the saved ones.
  return [read](std::string_view name) -> std::optional<std::string> {
    for (std::string_view changed : kChangedVariables) {
      // No fallback to the current value: a missing copy means the user had the variable unset.
      if (name == changed) return read(std::string(kUserEnvironmentPrefix) + std::string(name));
    }
    return read(name);
  };
}

std::vector<EnvironmentSetting> saved_user_environment(const std::vector<EnvironmentSetting>& user) {
  std::vector<EnvironmentSetting> saved{{std::string(kUserEnvironmentSaved), "1"}};
  for (const EnvironmentSetting& setting : user) {
    // A variable without a value gives a copy without one, so applying it clears any stale copy.
    saved.push_back({std::string(kUserEnvironmentPrefix) + setting.name, setting.value});
  }
  return saved;
}

void choose_chinese_interface() {
  Remembered& state = remembered();
  std::call_once(state.once, [&] {
    const EnvironmentReader user = user_environment_reader(read_process_environment);
    state.environment = user_environment(user);
    state.page_languages = user_page_languages(user);
    std::vector<EnvironmentSetting> settings = saved_user_environment(state.environment);
    for (EnvironmentSetting& setting : chinese_interface_environment(user, locale_installed)) settings.push_back(std::move(setting));
    // The user's values are already read by now; reading them after this loop would find the
    // Chinese settings instead.
    for (const EnvironmentSetting& setting : settings) {
      if (setting.value) ::setenv(setting.name.c_str(), setting.value->c_str(), 1);
      else ::unsetenv(setting.name.c_str());
    }
  });
}

const std::vector<EnvironmentSetting>& remembered_user_environment() { return remembered().environment; }
const std::vector<std::string>& remembered_user_page_languages() { return remembered().page_languages; }

}  // namespace nimbra
