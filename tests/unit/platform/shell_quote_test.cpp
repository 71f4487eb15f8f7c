/*
 * Checks shell quoting by a round trip: shell_command_line joins the words, GLib splits the line
 * again, and the same words must come out, whatever quotes, dollar signs, newlines or blanks they
 * hold.
 */
#include "platform/shell_quote.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace nimbra {
namespace {

// What GLib's shell-word splitting (the one GNOME runs shortcut commands with) makes of
// a line.
std::vector<std::string> split_as_glib(const std::string& line) {
  gint count = 0;
  gchar** words = nullptr;
  std::vector<std::string> split;
  // On failure nothing was allocated, and the single marker word cannot equal the two words the
  // test expects.
  if (!g_shell_parse_argv(line.c_str(), &count, &words, nullptr)) return {"<unparsable>"};
  for (gint i = 0; i < count; ++i) split.emplace_back(words[i]);
  g_strfreev(words);
  return split;
}

TEST(ShellQuoteTest, EveryPathComesBackAsOneWordUnchanged) {
  const std::string paths[] = {
      "/usr/bin/nimbra",
      "/opt/My Apps/nimbra",
      "/home/o'brien/bin/nimbra",
      "/tmp/'; rm -rf ~; '",
      "/tmp/$(touch x)/`id`/$HOME/nimbra",
      "/tmp/a\\b\"c\"/nimbra",
      "/tmp/多语言/nimbra",
      "/tmp/line\nbreak",
      "",
  };
  for (const std::string& path : paths) {
    const std::string line = shell_command_line({path, "--toggle-window"});
    EXPECT_EQ(split_as_glib(line), (std::vector<std::string>{path, "--toggle-window"})) << line;
  }
}

TEST(ShellQuoteTest, AQuoteIsClosedEscapedAndReopened) {
  // A single-quoted string cannot contain a single quote, so each one becomes four characters:
  // close, backslash, quote, reopen.
  EXPECT_EQ(shell_quoted("it's"), "'it'\\''s'");
  // An empty word needs its pair of quotes, or it would vanish from the line.
  EXPECT_EQ(shell_quoted(""), "''");
}

}  // namespace
}  // namespace nimbra
