/*
 * Checks how launch arguments, given without the program name, become a request to run, show help,
 * show the version or refuse. A table of cases goes through parse_command_line in one loop, which
 * compares the fields that matter for each kind of result. A second test checks the usage and
 * version texts.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nimbra {
namespace {

// One launch and its expected result. The toggle flag is compared for run cases only, so in the
// other rows its value says nothing; their addresses must come back empty whatever was passed.
struct Case {
  const char* name;
  std::vector<std::string> arguments;
  LaunchKind kind;
  bool toggle_window;
  std::vector<std::string> addresses;
  // A piece the refusal must hold (the argument it names).
  const char* refusal_names;
};

const Case kCases[] = {
    {"nothing", {}, LaunchKind::run, false, {}, nullptr},
    {"toggle", {"--toggle-window"}, LaunchKind::run, true, {}, nullptr},
    {"addresses are normalised, in order",
     {"HTTPS://Example.COM", "http://127.0.0.1:8080/a b"},
     LaunchKind::run,
     false,
     {"https://example.com/", "http://127.0.0.1:8080/a%20b"},
     nullptr},
    {"toggle with an address", {"https://a.test/", "--toggle-window"}, LaunchKind::run, true, {"https://a.test/"}, nullptr},
    {"help wins over a bad argument", {"--nope", "--help"}, LaunchKind::help, false, {}, nullptr},
    {"short help", {"-h"}, LaunchKind::help, false, {}, nullptr},
    {"version", {"https://a.test/", "--version"}, LaunchKind::version, false, {}, nullptr},
    {"unknown option", {"--toggle-window", "--new-window"}, LaunchKind::refused, false, {}, "“--new-window”"},
    {"option text glued to a value", {"--help=1"}, LaunchKind::refused, false, {}, "“--help=1”"},
    // A desktop hands local files of "open with" as file URLs or paths: browser windows
    // open web pages only.
    {"file url", {"file:///tmp/page.html"}, LaunchKind::refused, false, {}, "只允许打开 HTTP 或 HTTPS 网页"},
    {"local path", {"/tmp/page.html"}, LaunchKind::refused, false, {}, "“/tmp/page.html”：网址格式无效"},
    {"script scheme", {"javascript:alert(1)"}, LaunchKind::refused, false, {}, "“javascript:alert(1)”"},
    {"bare host", {"example.com"}, LaunchKind::refused, false, {}, "网址格式无效"},
    {"empty", {""}, LaunchKind::refused, false, {}, "“”"},
    {"a bad one refuses the whole launch", {"https://a.test/", "ftp://a.test/"}, LaunchKind::refused, false, {}, "“ftp://a.test/”"},
};

TEST(CommandLine, ParsesEachArgumentOrRefusesTheLaunch) {
  for (const Case& c : kCases) {
    // Names the row in a failure message, since all rows share these checks.
    SCOPED_TRACE(c.name);
    const LaunchRequest request = parse_command_line(c.arguments);
    EXPECT_EQ(request.kind, c.kind);
    if (c.kind != LaunchKind::run) {
      EXPECT_TRUE(request.addresses.empty());
    } else {
      EXPECT_EQ(request.toggle_window, c.toggle_window);
      EXPECT_EQ(request.addresses, c.addresses);
    }
    // Null means no refusal text is expected. Otherwise the text must hold the given piece, point
    // to the help option and end with a newline.
    if (c.refusal_names) {
      EXPECT_NE(request.refusal.find(c.refusal_names), std::string::npos) << request.refusal;
      EXPECT_NE(request.refusal.find("nimbra --help"), std::string::npos) << request.refusal;
      EXPECT_EQ(request.refusal.back(), '\n');
    } else {
      EXPECT_TRUE(request.refusal.empty()) << request.refusal;
    }
  }
}

TEST(CommandLine, UsageNamesEveryOptionAndTheVersionNamesTheBuild) {
  const std::string usage = usage_text();
  for (const char* option : {"--help", "-h", "--version", "--toggle-window", "http://", "https://"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  // The expected number comes from the build's own macro, so a new version needs no change here.
  EXPECT_EQ(version_text(), std::string("Nimbra ") + NIMBRA_VERSION + "\n");
}

}  // namespace
}  // namespace nimbra
