#pragma once
// Nimbra speaks Chinese throughout. Its own pages are written so; the texts that come from
// GTK and WebKit (a page's context menu, the file chooser, JavaScript dialogs) follow the
// process's message catalogue, which is chosen here before either starts. Web pages still
// get the user's own languages, and programs Nimbra starts get the user's environment
// back.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra {

using EnvironmentReader = std::function<std::optional<std::string>(std::string_view name)>;

// One variable of the environment as it must be: a value, or unset (nullopt).
struct EnvironmentSetting {
  std::string name;
  std::optional<std::string> value;
  bool operator==(const EnvironmentSetting&) const = default;
};

// Whether the system has the named locale (one not installed falls back to C).
using LocaleCheck = std::function<bool(const std::string& locale)>;

// What to set so that message catalogues are read in Simplified Chinese: LANGUAGE, and,
// when the messages locale is C or POSIX or not installed (LANGUAGE is not read then), a
// messages locale that reads it.
std::vector<EnvironmentSetting> chinese_interface_environment(const EnvironmentReader& read,
                                                              const LocaleCheck& installed);
// Asks the C library.
bool locale_installed(const std::string& locale);

// The user's languages as web pages expect them ("en-GB", "en"), from LANGUAGE or the
// messages locale; "en-US" when the locale names none.
std::vector<std::string> user_page_languages(const EnvironmentReader& read);

// The variables chinese_interface_environment changes, as the user had them, and the
// saved copies below unset: what a program started from Nimbra gets.
std::vector<EnvironmentSetting> user_environment(const EnvironmentReader& read);

// The user's values are kept in the environment too, under this prefix (unset there when
// the user had none), so a restarted Nimbra knows them; the marker says they are kept.
inline constexpr std::string_view kUserEnvironmentPrefix = "NIMBRA_USER_";
inline constexpr std::string_view kUserEnvironmentSaved = "NIMBRA_USER_ENVIRONMENT_SAVED";
// The environment as the user had it: the kept copies when there are, else `read` itself.
EnvironmentReader user_environment_reader(const EnvironmentReader& read);

// Reads the process's environment.
std::optional<std::string> read_process_environment(std::string_view name);

// Once, before GTK starts: remembers the user's environment and languages, then makes the
// process's message catalogues Chinese.
void choose_chinese_interface();
// What choose_chinese_interface remembered (the process's current values before it ran).
const std::vector<EnvironmentSetting>& remembered_user_environment();
const std::vector<std::string>& remembered_user_page_languages();

}  // namespace nimbra
