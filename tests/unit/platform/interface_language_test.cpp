// The interface's language against the user's environment.
#include "platform/interface_language.h"

#include <gtest/gtest.h>

#include <map>

namespace nimbra {
namespace {

EnvironmentReader environment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(InterfaceLanguageTest, CataloguesAreChineseWhateverTheUsersLocale) {
  struct Case {
    std::map<std::string, std::string> user;
    std::vector<EnvironmentSetting> set;
  };
  const std::vector<Case> cases = {
      {{{"LANG", "en_US.UTF-8"}}, {{"LANGUAGE", "zh_CN"}}},
      {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de:en"}}, {{"LANGUAGE", "zh_CN"}}},
      // Under C or POSIX gettext reads no LANGUAGE: the messages locale must change too.
      {{}, {{"LANGUAGE", "zh_CN"}, {"LC_MESSAGES", "C.UTF-8"}}},
      {{{"LANG", "C"}}, {{"LANGUAGE", "zh_CN"}, {"LC_MESSAGES", "C.UTF-8"}}},
      {{{"LC_ALL", "POSIX"}, {"LANG", "en_US.UTF-8"}}, {{"LANGUAGE", "zh_CN"}, {"LC_ALL", "C.UTF-8"}}},
      // A locale that is not installed is C to the C library.
      {{{"LANG", "xx_YY.UTF-8"}}, {{"LANGUAGE", "zh_CN"}, {"LC_MESSAGES", "C.UTF-8"}}},
  };
  const LocaleCheck installed = [](const std::string& locale) { return locale != "xx_YY.UTF-8"; };
  for (const Case& c : cases) {
    EXPECT_EQ(chinese_interface_environment(environment(c.user), installed), c.set)
        << (c.user.contains("LANG") ? c.user.at("LANG") : "(no LANG)");
  }
}

TEST(InterfaceLanguageTest, PagesGetTheUsersOwnLanguages) {
  struct Case {
    std::map<std::string, std::string> user;
    std::vector<std::string> languages;
  };
  const std::vector<Case> cases = {
      {{{"LANG", "en_GB.UTF-8"}}, {"en-GB"}},
      {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de_AT:de:en"}}, {"de-AT", "de", "en"}},
      {{{"LANG", "fr_FR@euro"}}, {"fr-FR"}},
      {{{"LC_MESSAGES", "zh_CN.UTF-8"}, {"LANG", "en_US.UTF-8"}}, {"zh-CN"}},
      // LANGUAGE is not read under C; the default is what WebKit would have sent.
      {{{"LANG", "C"}, {"LANGUAGE", "fr"}}, {"en-US"}},
      {{{"LANG", "C.UTF-8"}}, {"en-US"}},
      {{}, {"en-US"}},
  };
  for (const Case& c : cases) EXPECT_EQ(user_page_languages(environment(c.user)), c.languages);
}

TEST(InterfaceLanguageTest, StartedProgramsGetTheUsersVariablesBack) {
  EXPECT_EQ(user_environment(environment({{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "en"}})),
            (std::vector<EnvironmentSetting>{{"LANGUAGE", "en"},
                                             {"LC_ALL", std::nullopt},
                                             {"LC_MESSAGES", std::nullopt},
                                             {"NIMBRA_USER_ENVIRONMENT_SAVED", std::nullopt},
                                             {"NIMBRA_USER_LANGUAGE", std::nullopt},
                                             {"NIMBRA_USER_LC_ALL", std::nullopt},
                                             {"NIMBRA_USER_LC_MESSAGES", std::nullopt}}));
}

// A restart inherits the Chinese catalogue; the user's own values come from the kept
// copies, so pages and started programs still get them.
TEST(InterfaceLanguageTest, ARestartedNimbraReadsTheKeptUserValues) {
  const auto restarted = user_environment_reader(environment({
      {"LANG", "en_GB.UTF-8"}, {"LANGUAGE", "zh_CN"}, {"NIMBRA_USER_ENVIRONMENT_SAVED", "1"},
      {"NIMBRA_USER_LANGUAGE", "en_GB:en"}}));
  EXPECT_EQ(user_page_languages(restarted), (std::vector<std::string>{"en-GB", "en"}));
  EXPECT_EQ(restarted("LC_MESSAGES"), std::nullopt);
  EXPECT_EQ(restarted("LANG"), "en_GB.UTF-8");
  // A first start reads the environment as it is.
  EXPECT_EQ(user_page_languages(user_environment_reader(environment({{"LANG", "fr_FR.UTF-8"}}))),
            (std::vector<std::string>{"fr-FR"}));
}

}  // namespace
}  // namespace nimbra
