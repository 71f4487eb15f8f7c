#pragma once
// The whole command surface of the page-to-native bridge: every command's name, its
// arguments and which views may call it. The dispatcher knows no other command.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"
#include "support/result.h"

namespace nimbra {

enum class CallerClass {
  Launcher,            // the `main` view
  LauncherOrSettings,  // `main` or `settings`
  AnyView,             // launcher, settings, or a toolbar or border of a browser window
  Toolbar,             // the toolbar of a registered browser window
  ToolbarOrBorder,     // its toolbar or one of its three resize borders
};

enum class ArgumentKind {
  String,
  StringOrNull,
  Bool,
  Number,     // any finite JSON number
  Unsigned32, // a whole number 0 .. 2^32 - 1
  BrowserId,  // a whole number 0 .. 2^64 - 1; the registry decides whether it is known
  OneOf,      // a string from `choices`
};

struct ArgumentSpec {
  std::string_view key;
  ArgumentKind kind;
  std::span<const std::string_view> choices = {};
  // May be left out; then it is absent from the decoded arguments too.
  bool optional = false;
};

struct CommandSpec {
  std::string_view name;
  CallerClass caller;
  std::vector<ArgumentSpec> arguments;
  // Commands that wait (for window creation, WebKit or the network) run on the async
  // runtime and answer when done.
  bool waits = false;
};

// Every command, in table order.
const std::vector<CommandSpec>& command_table();

// Exact, case-sensitive lookup; nullptr when the name is not a command.
const CommandSpec* find_command(std::string_view name);

// The shell's answer for a name that is not a command.
std::string command_not_found_message(std::string_view name);

// Arguments decoded by key; only keys of the command's table entry are present.
class DecodedArguments {
 public:
  explicit DecodedArguments(Json values = Json::object()) : values_(std::move(values)) {}
  std::string string(std::string_view key) const;
  std::optional<std::string> string_or_null(std::string_view key) const;
  bool boolean(std::string_view key) const;
  double number(std::string_view key) const;
  uint32_t unsigned32(std::string_view key) const;
  uint64_t browser_id(std::string_view key = "browserId") const;
  bool has(std::string_view key) const;

 private:
  Json values_;
};

// Decodes `arguments` (a JSON object; anything else counts as no arguments) for
// `command`. A missing key, a wrong JSON type, a number out of range or a string outside
// its set fails with a text naming the command and the key.
Result<DecodedArguments> decode_arguments(const CommandSpec& command, const Json& arguments);

}  // namespace nimbra
