// Every command the page names exists, with a caller rule that admits the views the
// naming file runs in: a misspelt command or a control put in the wrong view fails here,
// not at a user's click. The page names commands only as snake_case string literals
// (`invoke('reload_browser')`, or a table of them passed on to invoke).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "test_files.h"

namespace nimbra {
namespace {

namespace fs = std::filesystem;

enum class View { launcher, settings, toolbar, border };

const char* name_of(View view) {
  switch (view) {
    case View::launcher: return "launcher";
    case View::settings: return "settings";
    case View::toolbar: return "toolbar";
    case View::border: return "border";
  }
  return "?";
}

bool admits(CallerClass rule, View view) {
  switch (rule) {
    case CallerClass::Launcher: return view == View::launcher;
    case CallerClass::LauncherOrSettings: return view == View::launcher || view == View::settings;
    case CallerClass::AnyView: return true;
    case CallerClass::Toolbar: return view == View::toolbar;
    case CallerClass::ToolbarOrBorder: return view == View::toolbar || view == View::border;
  }
  return false;
}

// The views each page file that names commands runs in. A new file that names one
// must be entered here.
const std::map<std::string, std::set<View>>& views_of_files() {
  static const std::map<std::string, std::set<View>> files = {
      // The settings window shares the application view's code but hides its settings
      // button, the one control there that needs the launcher.
      {"main.js", {View::launcher}},
      {"page/launcher.js", {View::launcher}},
      {"page/window-list.js", {View::launcher}},
      {"page/history-panel.js", {View::launcher}},
      {"page/bookmarks-panel.js", {View::launcher}},
      {"page/download-list.js", {View::launcher}},
      {"page/reopen-notice.js", {View::launcher}},
      // The launcher holds the settings too, as a tab.
      {"page/settings-view.js", {View::launcher, View::settings}},
      {"page/theme-control.js", {View::launcher, View::settings}},
      {"page/toolbar.js", {View::toolbar}},
      {"page/find-bar.js", {View::toolbar}},
      {"page/permission-prompt.js", {View::toolbar}},
      {"page/bookmark-star.js", {View::toolbar}},
      {"page/resize-view.js", {View::border}},
  };
  return files;
}

// Snake_case literals the page uses that are not commands.
const std::set<std::string> kNotCommands = {"nimbra_profile_probe"};

TEST(PageCommands, EveryCommandThePageNamesExistsAndAdmitsTheViewsThatNameIt) {
  const fs::path root = fs::path(NIMBRA_SOURCE_DIR) / "ui" / "src";
  ASSERT_TRUE(fs::is_directory(root)) << root;
  const std::regex literal(R"(['"`]([a-z]+(?:_[a-z]+)+)['"`])");
  size_t named = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".js") continue;
    const std::string file = entry.path().lexically_relative(root).generic_string();
    const std::string text = testing::read_file(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
      const std::string name = (*it)[1];
      if (kNotCommands.contains(name)) continue;
      SCOPED_TRACE(file + ": " + name);
      const CommandSpec* command = find_command(name);
      ASSERT_NE(command, nullptr) << "not a command";
      auto views = views_of_files().find(file);
      ASSERT_NE(views, views_of_files().end()) << "enter the views this file runs in";
      for (View view : views->second) {
        EXPECT_TRUE(admits(command->caller, view)) << "its caller rule refuses the " << name_of(view);
      }
      ++named;
    }
  }
  // The scan found the page's commands at all (a moved folder would pass vacuously).
  EXPECT_GT(named, 50u);
}

}  // namespace
}  // namespace nimbra
