#pragma once
// What the program's arguments ask for: usage, the version, the toggle handed to the
// running instance, and web addresses to open in new floating windows. Anything else is
// refused before any window or bus is touched.
#include <string>
#include <string_view>
#include <vector>

namespace nimbra {

inline constexpr std::string_view kHelpOption = "--help";
inline constexpr std::string_view kHelpShortOption = "-h";
inline constexpr std::string_view kVersionOption = "--version";
// The same text as the GTK shell's kToggleWindowOption (main.cpp checks they agree).
inline constexpr std::string_view kToggleWindowArgument = "--toggle-window";

// The exit status of a refused command line.
inline constexpr int kUsageExitCode = 2;

enum class LaunchKind {
  run,      // start Nimbra, or hand the launch to the running instance
  help,     // print usage_text() and end
  version,  // print version_text() and end
  refused,  // print the refusal on standard error and end with kUsageExitCode
};

struct LaunchRequest {
  LaunchKind kind = LaunchKind::run;
  bool toggle_window = false;
  // The addresses to open, normalised by the web-URL rule, in the order given.
  std::vector<std::string> addresses;
  // For `refused`: the line to print, naming the argument.
  std::string refusal;
};

// `arguments` without the program's name.
LaunchRequest parse_command_line(const std::vector<std::string>& arguments);

std::string usage_text();
// "Nimbra <version>".
std::string version_text();

}  // namespace nimbra
