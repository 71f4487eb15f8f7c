/*
 * Checks how a start-at-login entry is escaped, written, recognised and removed in an XDG
 * autostart directory, and how that directory is found. A small parser undoes the escaping of an
 * Exec value, so tests can compare the program that would run with the path that was given. Item
 * tests toggle the entry inside temporary directories and look at the file left on disk. Failed
 * operations answer with an error text whose opening names the operation.
 */
#include "platform/xdg_autostart_login_item.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "test_files.h"

namespace nimbra {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Reads an Exec value back the way a desktop session does: the string-value escapes, then
// "%%", then the quoting. Answers the arguments.
std::vector<std::string> exec_arguments(std::string_view value) {
  // Three passes peel the layers from the outside in. Their order matters: a backslash in a path
  // is doubled by the quoting and again by the string escape, so reading the quotes first would
  // see twice as many as belong there.
  std::string unescaped;
  for (size_t i = 0; i < value.size(); ++i) {
    // An escaped character other than s, n or t stands for itself. A backslash at the very end has
    // no partner and falls to the other branch, which keeps it.
    if (value[i] == '\\' && i + 1 < value.size()) {
      char next = value[++i];
      unescaped.push_back(next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next);
    } else {
      unescaped.push_back(value[i]);
    }
  }
  std::string expanded;
  for (size_t i = 0; i < unescaped.size(); ++i) {
    // Steps onto the second percent sign and lets the common push below add it, so a pair becomes
    // one. A single one would be a field code such as %f, which a session replaces with something
    // else.
    if (unescaped[i] == '%') {
      EXPECT_TRUE(i + 1 < unescaped.size() && unescaped[i + 1] == '%') << "a field code";
      ++i;
    }
    expanded.push_back(unescaped[i]);
  }
  std::vector<std::string> arguments;
  std::string current;
  bool quoted = false;
  // Kept apart from current because an empty pair of quotes is a real, empty argument, while a run
  // of spaces is none.
  bool has_argument = false;
  for (size_t i = 0; i < expanded.size(); ++i) {
    const char c = expanded[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < expanded.size()) {
        // Inside quotes a backslash makes the next character literal, so an escaped quote does not
        // close the argument.
        current.push_back(expanded[++i]);
      } else {
        current.push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
      has_argument = true;
    } else if (c == ' ') {
      if (has_argument) arguments.push_back(current);
      current.clear();
      has_argument = false;
    } else {
      current.push_back(c);
      has_argument = true;
    }
  }
  EXPECT_FALSE(quoted) << "unterminated quote";
  // The last argument has no space after it to push it out.
  if (has_argument) arguments.push_back(current);
  return arguments;
}

TEST(XdgAutostartExec, AnyPathStaysOneProgramWithoutArguments) {
  // The samples carry characters that are special to different layers: spaces, quotes, dollar
  // signs and backticks to the quoting, backslashes to quoting and string escapes, percent signs
  // to field codes. Shell operators and non-ASCII text must pass through as they are.
  const std::vector<std::string> paths = {
      "/usr/bin/nimbra",
      "/opt/My Apps/nimbra",
      "/home/u/$HOME/`id`/a\"b'c/nimbra",
      "/home/u/back\\slash/100%/%f/nimbra",
      "/tmp/a;b|c&d>e<f~g*h?i#j(k)/nimbra",
      "/home/用户/应用/nimbra",
  };
  for (const std::string& path : paths) {
    auto value = desktop_entry_exec_value(path);
    ASSERT_TRUE(value) << path;
    EXPECT_EQ(exec_arguments(*value), std::vector<std::string>{path}) << *value;
  }
  EXPECT_EQ(*desktop_entry_exec_value("/usr/bin/nimbra"), "\"/usr/bin/nimbra\"");
  // One backslash in the path becomes two through quoting and four through the string escape; the
  // C++ literal doubles them once more. The percent sign is doubled for the field code layer.
  EXPECT_EQ(*desktop_entry_exec_value("/a\\b/%x"), "\"/a\\\\\\\\b/%%x\"");
  // A plain string value gets just the string escape: the backslash is doubled once, while the
  // percent sign and the space stay.
  EXPECT_EQ(desktop_entry_string_value("/a\\b/%x y"), "/a\\\\b/%x y");
}

TEST(XdgAutostartExec, PathsThatCannotBeWrittenSafelyAreRefused) {
  // Refused are the empty path, a relative one, control characters (newline, tab, DEL) and the
  // byte 0xff, which does not occur in valid UTF-8.
  for (const char* path : {"", "relative/nimbra", "/a\nb/nimbra", "/a\tb", "/a\x7f", "/bad\xff"}) {
    EXPECT_FALSE(desktop_entry_exec_value(path)) << path;
  }
}

TEST(XdgAutostartEntry, WhatCountsAsStartingAtLogin) {
  struct Case {
    const char* entry;
    bool starts;
  };
  // An entry counts when its [Desktop Entry] group has an Exec and neither Hidden=true nor the
  // GNOME key set to false. Missing keys count as enabled, spaces around the equals sign are
  // accepted, and keys of another group are ignored.
  const Case cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=\"/x\"\n", true},
      {"[Desktop Entry]\nExec=\"/x\"\nHidden=true\n", false},
      {"[Desktop Entry]\nExec=\"/x\"\nHidden = true\n", false},
      {"[Desktop Entry]\nExec=\"/x\"\nHidden=false\n", true},
      {"[Desktop Entry]\nExec=\"/x\"\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nExec=\"/x\"\nX-GNOME-Autostart-enabled=true\n", true},
      {"[Desktop Entry]\nType=Application\n", false},
      {"# comment\n[Other]\nHidden=true\n[Desktop Entry]\nExec=/x\n", true},
      {"[Other]\nExec=/x\n", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(desktop_entry_starts_at_login(c.entry), c.starts) << c.entry;
}

TEST(XdgAutostartLoginItem, EnableWritesTheEntryAndDisableRemovesIt) {
  TempDir dir;
  const auto autostart = dir.path() / "config" / "autostart";
  XdgAutostartLoginItem item(autostart, "/opt/Nimbra App/nimbra");
  EXPECT_EQ(item.entry_path(), autostart / "com.tovrel.nimbra.desktop");
  // Nothing has created the nested directory yet. A missing entry means "off" and must not be
  // reported as a read error.
  EXPECT_EQ(item.is_enabled(), false);

  ASSERT_TRUE(item.set_enabled(true));
  EXPECT_EQ(item.is_enabled(), true);
  const std::string entry = read_file(item.entry_path());
  EXPECT_TRUE(entry.starts_with("[Desktop Entry]\n"));
  // The leading newline ties the match to the start of a line; without it, a search for Exec=
  // would also hit the end of TryExec=.
  EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(entry.find("\nName=Nimbra\n"), std::string::npos);
  EXPECT_NE(entry.find("\nExec=\"/opt/Nimbra App/nimbra\"\n"), std::string::npos);
  // Without the program (the package removed), the session skips the entry.
  EXPECT_NE(entry.find("\nTryExec=/opt/Nimbra App/nimbra\n"), std::string::npos);
  ASSERT_TRUE(item.set_enabled(true)) << "enabling twice is fine";

  ASSERT_TRUE(item.set_enabled(false));
  EXPECT_FALSE(std::filesystem::exists(item.entry_path()));
  EXPECT_EQ(item.is_enabled(), false);
  EXPECT_TRUE(item.set_enabled(false)) << "disabling twice is fine";
  // Looks at the whole directory and not just the entry, so a temporary file left by writing would
  // be caught too.
  for (const auto& file : std::filesystem::directory_iterator(autostart)) {
    ADD_FAILURE() << "left behind: " << file.path();
  }
}

TEST(XdgAutostartLoginItem, AHiddenEntryIsNotEnabled) {
  TempDir dir;
  XdgAutostartLoginItem item(dir.path(), "/usr/bin/nimbra");
  // The file exists and names a program, so the answer has to come from its contents, not from its
  // presence. Enabling must then replace it, because Hidden=true would keep it off.
  write_file(item.entry_path(), "[Desktop Entry]\nType=Application\nExec=/usr/bin/nimbra\nHidden=true\n");
  EXPECT_EQ(item.is_enabled(), false);
  ASSERT_TRUE(item.set_enabled(true));
  EXPECT_EQ(item.is_enabled(), true);
}

TEST(XdgAutostartLoginItem, TheRunningProgramByDefault) {
  TempDir dir;
  XdgAutostartLoginItem item(dir.path());
  ASSERT_TRUE(item.set_enabled(true));
  // On Linux this link names the executable of the current process, here the test program itself.
  const std::string running = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string entry = read_file(item.entry_path());
  // The 6 skips the newline and the five characters of "Exec=", which puts start on the first
  // character of the value.
  const auto start = entry.find("\nExec=") + 6;
  const std::string exec = entry.substr(start, entry.find('\n', start) - start);
  EXPECT_EQ(exec_arguments(exec), std::vector<std::string>{running});
}

TEST(XdgAutostartLoginItem, FailuresAnswerClearMessages) {
  TempDir dir;
  XdgAutostartLoginItem item(dir.path(), "/usr/bin/nimbra");
  // A directory with something in it takes the entry's place: it cannot be read as a file, removed
  // by a plain delete or replaced by one, so all three operations fail.
  std::filesystem::create_directories(item.entry_path() / "inside");
  auto query = item.is_enabled();
  ASSERT_FALSE(query);
  EXPECT_TRUE(query.error().starts_with("无法读取开机启动设置：")) << query.error();
  auto disable = item.set_enabled(false);
  ASSERT_FALSE(disable);
  EXPECT_TRUE(disable.error().starts_with("无法关闭开机启动：")) << disable.error();
  auto enable = item.set_enabled(true);
  ASSERT_FALSE(enable);
  EXPECT_TRUE(enable.error().starts_with("无法开启开机启动：")) << enable.error();

  // A path the entry's one line cannot carry is refused, and a fine one is not.
  for (const char* program : {"nimbra", "/opt/a\nb", "/opt/a\x7f", "/opt/\xc2\x85", "/opt/\xc3",
                              "/opt/\xed\xa0\x80"}) {
    // The refused paths are relative, or hold a newline, DEL, the control character U+0085, a
    // two-byte sequence cut short, or an encoded surrogate, which UTF-8 forbids.
    XdgAutostartLoginItem refused(dir.path() / "other", program);
    EXPECT_EQ(refused.set_enabled(true).error(), "无法开启开机启动：程序路径无效") << program;
  }
  // Uses the lead byte 0xc3 again, now with its second byte, to show that the refusal is about
  // malformed text and not about non-ASCII paths.
  XdgAutostartLoginItem accented(dir.path() / "other", "/opt/N\xc3\xa9mbra \xe6\xb5\xae/nimbra");
  EXPECT_TRUE(accented.set_enabled(true));
}

TEST(XdgAutostartDirectory, FollowsXdgConfigHomeOrTheHomeDirectory) {
  const char* saved_config = std::getenv("XDG_CONFIG_HOME");
  const char* saved_home = std::getenv("HOME");
  // Copied at once, because setenv may invalidate what getenv returned. Later the pointers serve
  // just to tell whether a variable was set.
  const std::string old_config = saved_config ? saved_config : "";
  const std::string old_home = saved_home ? saved_home : "";

  ::setenv("XDG_CONFIG_HOME", "/custom/config", 1);
  EXPECT_EQ(*user_autostart_directory(), "/custom/config/autostart");
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
  ::setenv("HOME", "/home/someone", 1);
  // The XDG rules have a relative XDG_CONFIG_HOME ignored, so it leads to the same fallback under
  // HOME as an unset one.
  EXPECT_EQ(*user_autostart_directory(), "/home/someone/.config/autostart");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(*user_autostart_directory(), "/home/someone/.config/autostart");

  if (saved_config) ::setenv("XDG_CONFIG_HOME", old_config.c_str(), 1);
  if (saved_home) ::setenv("HOME", old_home.c_str(), 1);
}

}  // namespace
}  // namespace nimbra
