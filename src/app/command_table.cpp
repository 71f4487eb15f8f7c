/*
 * Holds the list of bridge commands and turns a call's JSON arguments into checked values. The
 * list is built on first use and searched by name. decode_arguments then walks the argument specs
 * of one entry, checks each value against its kind and stores it under its key. The getters of
 * DecodedArguments do no checking of their own, so a behaviour must ask for a key of its own
 * command with the getter that fits the declared kind.
 */
#include "app/command_table.h"

#include <array>
#include <cmath>

namespace nimbra {
namespace {

// These arrays need static storage: an ArgumentSpec keeps only a span over its choices, and the
// table lives on after build_table returns.
constexpr std::array<std::string_view, 3> kEngines = {"bing", "google", "duckduckgo"};
constexpr std::array<std::string_view, 3> kThemePreferences = {"system", "light", "dark"};
constexpr std::array<std::string_view, 2> kHideModes = {"none", "leave"};
constexpr std::array<std::string_view, 3> kTranslucencyModes = {"always", "outside", "inside"};

using K = ArgumentKind;
using C = CallerClass;

// An entry gives name, caller class, arguments and, where needed, waits, which is false when left
// out. Argument braces follow the field order of ArgumentSpec, so an optional argument without
// choices needs an empty {} in third place, as "height" shows. Names must be unique, because
// find_command stops at the first match.
std::vector<CommandSpec> build_table() {
  const ArgumentSpec browser_id{"browserId", K::BrowserId};
  const ArgumentSpec url{"url", K::String};
  return {
      // Application core
      {"get_runtime_info", C::Launcher, {}},
      {"show_settings_window", C::Launcher, {}},
      {"show_launcher_window", C::Toolbar, {}},
      {"quit_application", C::LauncherOrSettings, {}},
      // Browser windows
      {"open_browser", C::Launcher, {url}, true},
      {"new_browser", C::AnyView, {{"url", K::StringOrNull}}, true},
      {"close_browser", C::Toolbar, {}},
      {"close_browser_window", C::Launcher, {browser_id}},
      {"close_all_browser_windows", C::Launcher, {}},
      // The most recently closed window, back where it was (Ctrl+Shift+T); null when
      // none was closed.
      {"reopen_closed_browser", C::AnyView, {}, true},
      {"show_browser_window", C::Launcher, {browser_id}},
      {"focus_browser_window", C::Launcher, {browser_id}},
      {"hide_browser_window", C::Launcher, {browser_id}},
      {"list_browser_windows", C::Launcher, {}},
      {"get_browser_window_state", C::ToolbarOrBorder, {}},
      {"set_browser_zoom", C::ToolbarOrBorder, {{"zoom", K::Number}}},
      {"set_browser_opacity", C::ToolbarOrBorder, {{"opacity", K::Number}}},
      {"set_content_opacity", C::AnyView, {{"opacity", K::Number}}},
      {"set_browser_always_on_top", C::ToolbarOrBorder, {{"alwaysOnTop", K::Bool}}},
      {"set_browser_toolbar_expanded", C::ToolbarOrBorder,
       // The height the open menu needs; without it, the usual expanded height.
       {{"expanded", K::Bool}, {"height", K::Number, {}, true}}},
      {"start_browser_drag", C::ToolbarOrBorder, {}},
      {"start_browser_resize", C::ToolbarOrBorder, {{"direction", K::String}}},
      // Visibility
      {"show_all_browser_windows", C::Launcher, {}},
      {"hide_all_browser_windows", C::Launcher, {}},
      {"set_browser_hide_mode", C::ToolbarOrBorder, {{"hideMode", K::OneOf, kHideModes}}},
      {"set_browser_interaction_active", C::ToolbarOrBorder,
       {{"source", K::String}, {"active", K::Bool}}},
      // Overlay options of a browser window
      {"get_browser_overlay_options", C::ToolbarOrBorder, {}},
      {"set_browser_click_through", C::ToolbarOrBorder, {{"clickThrough", K::Bool}}},
      {"stop_browser_click_through", C::Launcher, {browser_id}},
      {"set_browser_translucency", C::ToolbarOrBorder,
       {{"translucency", K::OneOf, kTranslucencyModes}}},
      {"set_browser_video_fill", C::Toolbar, {{"videoFill", K::Bool}}},
      {"set_browser_mobile_mode", C::Toolbar, {{"mobileMode", K::Bool}}},
      // The period in seconds: 0 (off), 30, 60, 300 or 900.
      {"set_browser_auto_refresh", C::Toolbar, {{"autoRefresh", K::Unsigned32}}},
      // A window's sound: from its toolbar, and from its line in the launcher
      {"set_browser_muted", C::Toolbar, {{"muted", K::Bool}}},
      {"set_browser_window_muted", C::Launcher, {browser_id, {"muted", K::Bool}}},
      // Downloads: the launcher sees and stops every one, a toolbar its window's own
      {"list_downloads", C::Launcher, {}},
      {"cancel_download", C::Launcher, {{"downloadId", K::Unsigned32}}},
      {"cancel_browser_download", C::Toolbar, {{"downloadId", K::Unsigned32}}},
      // Navigation and links
      {"navigate_browser", C::Toolbar, {url}},
      {"go_back_browser", C::Toolbar, {}},
      {"go_forward_browser", C::Toolbar, {}},
      {"reload_browser", C::Toolbar, {}},
      {"current_browser_url", C::Toolbar, {}},
      // The toolbar, once it listens, has its page's load state and sound told again: what
      // was told while the toolbar itself still loaded went to no listener.
      {"request_browser_navigation_state", C::Toolbar, {}},
      {"copy_browser_url", C::Toolbar, {}},
      {"open_browser_external", C::Toolbar, {}},
      // The find bar: a step through the page's matches, and its end.
      {"find_in_browser_page", C::Toolbar, {{"text", K::String}, {"backwards", K::Bool}}},
      {"stop_finding_in_browser_page", C::Toolbar, {}},
      // The user's answer to the page's request for a right the toolbar shows.
      {"answer_browser_permission", C::Toolbar,
       {{"requestId", K::Unsigned32}, {"allow", K::Bool}, {"keep", K::Bool}}},
      {"open_web_url", C::AnyView, {url}},
      {"open_external_url", C::AnyView, {url}},
      // Bookmarks
      {"list_bookmarks", C::Launcher, {}},
      {"list_bookmark_categories", C::Launcher, {}},
      {"add_current_bookmark", C::Toolbar, {}},
      {"get_current_bookmark", C::Toolbar, {}},
      {"remove_current_bookmark", C::Toolbar, {}},
      {"rename_bookmark", C::Launcher, {{"id", K::String}, {"title", K::String}}},
      {"delete_bookmark", C::Launcher, {{"id", K::String}}},
      {"move_bookmark", C::Launcher,
       {{"id", K::String}, {"categoryId", K::StringOrNull}, {"position", K::Unsigned32}}},
      {"create_bookmark_category", C::Launcher,
       {{"title", K::String}, {"position", K::Unsigned32}}},
      {"rename_bookmark_category", C::Launcher, {{"id", K::String}, {"title", K::String}}},
      {"delete_bookmark_category", C::Launcher, {{"id", K::String}}},
      {"move_bookmark_category", C::Launcher, {{"id", K::String}, {"position", K::Unsigned32}}},
      // History, settings and data
      {"list_history", C::Launcher, {}},
      {"clear_history", C::LauncherOrSettings, {}},
      {"remove_history_entry", C::Launcher, {{"id", K::String}}},
      {"get_app_settings", C::AnyView, {}},
      {"set_search_engine", C::LauncherOrSettings, {{"engine", K::OneOf, kEngines}}},
      {"set_theme_preference", C::LauncherOrSettings,
       {{"preference", K::OneOf, kThemePreferences}}},
      {"set_keep_running_after_last_window", C::LauncherOrSettings,
       {{"keepRunning", K::Bool}}},
      {"get_autostart_enabled", C::LauncherOrSettings, {}},
      {"set_autostart_enabled", C::LauncherOrSettings, {{"enabled", K::Bool}}},
      {"clear_site_data", C::LauncherOrSettings, {}, true},
      {"set_global_shortcut", C::LauncherOrSettings, {{"shortcut", K::String}}},
      {"get_shortcut_mechanism", C::LauncherOrSettings, {}},
      {"set_desktop_shortcut_consent", C::LauncherOrSettings, {{"allowed", K::Bool}}},
      {"check_for_updates", C::LauncherOrSettings, {}, true},
      {"install_update", C::LauncherOrSettings, {}, true},
  };
}

// The problem text is appended without a separator, so callers pass it with its own leading space.
std::string argument_error(const CommandSpec& command, std::string_view key,
                           std::string_view problem) {
  std::string message = "命令 ";
  message.append(command.name).append(" 的参数 ").append(key).append(problem);
  return message;
}

bool is_whole_number(const Json& value) {
  if (value.is_number_integer()) return true;  // also unsigned
  if (!value.is_number_float()) return false;
  double number = value.get<double>();
  // Infinity has to be excluded by name, since cutting its fraction leaves it equal to itself. 3.0
  // passes, 3.5 does not.
  return std::isfinite(number) && std::trunc(number) == number;
}

// A whole JSON number within 0 .. max, or nothing.
std::optional<uint64_t> whole_number_up_to(const Json& value, uint64_t max) {
  // Unsigned comes first because is_number_integer is true for unsigned values too: read as
  // int64_t, an id of 2^63 or more would turn negative and be refused.
  if (value.is_number_unsigned()) {
    uint64_t number = value.get<uint64_t>();
    return number <= max ? std::optional(number) : std::nullopt;
  }
  if (value.is_number_integer()) {
    int64_t number = value.get<int64_t>();
    // The sign is tested before the cast, as -1 cast to uint64_t becomes 2^64 - 1 and would pass
    // for the largest browser id.
    if (number < 0 || static_cast<uint64_t>(number) > max) return std::nullopt;
    return static_cast<uint64_t>(number);
  }
  if (!is_whole_number(value)) return std::nullopt;
  // 3.0 from a script is the number 3.
  double number = value.get<double>();
  // The constant is 2^64. UINT64_MAX has no exact double and rounds up to 2^64, so the last
  // comparison alone would let 2^64 through, and casting that to uint64_t is undefined. For a max
  // of 2^32 - 1 the last comparison decides: 4294967295.0 is kept, 4294967296.0 refused.
  if (number < 0 || number >= 18446744073709551616.0 || number > static_cast<double>(max)) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(number);
}

}  // namespace

const std::vector<CommandSpec>& command_table() {
  // Initialised once, even when several threads arrive together. find_command hands out pointers
  // into this vector; they stay valid because it is const and lasts until the program ends.
  static const std::vector<CommandSpec> table = build_table();
  return table;
}

const CommandSpec* find_command(std::string_view name) {
  for (const CommandSpec& command : command_table()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string command_not_found_message(std::string_view name) {
  std::string message = "命令不存在：";
  message.append(name);
  return message;
}

// The walk follows the table and not the given object, so extra keys are dropped without an error.
// The first problem in table order ends it: answer_browser_permission called with no arguments
// complains about requestId alone.
Result<DecodedArguments> decode_arguments(const CommandSpec& command, const Json& arguments) {
  static const Json kNoArguments = Json::object();
  // With null or an array in place of an object, each lookup below misses: a command without
  // arguments still decodes, while one with a required argument fails on it.
  const Json& given = arguments.is_object() ? arguments : kNoArguments;
  Json decoded = Json::object();
  for (const ArgumentSpec& argument : command.arguments) {
    const std::string key(argument.key);
    auto found = given.find(key);
    // Absent and null are different cases. A null is found and goes on to the type check, so null
    // for the optional "height" is a type error, while new_browser accepts a null "url" but not a
    // missing one.
    if (found == given.end()) {
      if (argument.optional) continue;
      return fail(argument_error(command, key, " 缺失"));
    }
    const Json& value = *found;
    const char* wrong_type = " 类型无效";
    switch (argument.kind) {
      case ArgumentKind::String:
        if (!value.is_string()) return fail(argument_error(command, key, wrong_type));
        decoded[key] = value;
        break;
      case ArgumentKind::StringOrNull:
        if (!value.is_string() && !value.is_null()) {
          return fail(argument_error(command, key, wrong_type));
        }
        decoded[key] = value;
        break;
      case ArgumentKind::Bool:
        if (!value.is_boolean()) return fail(argument_error(command, key, wrong_type));
        decoded[key] = value;
        break;
      case ArgumentKind::Number:
        if (!value.is_number()) return fail(argument_error(command, key, wrong_type));
        // Finiteness is the only limit set here. An opacity of 7 or -1 decodes, so narrower ranges
        // are up to whoever uses the value.
        if (!std::isfinite(value.get<double>())) {
          return fail(argument_error(command, key, " 超出范围"));
        }
        decoded[key] = value.get<double>();
        break;
      case ArgumentKind::Unsigned32:
      case ArgumentKind::BrowserId: {
        if (!value.is_number()) return fail(argument_error(command, key, wrong_type));
        // Both kinds share one path and differ in the upper bound. The number is stored as
        // uint64_t, the type both getters read, so 3.0 is kept as the integer 3.
        uint64_t max = argument.kind == ArgumentKind::Unsigned32 ? UINT32_MAX : UINT64_MAX;
        auto number = whole_number_up_to(value, max);
        if (!number) return fail(argument_error(command, key, " 超出范围"));
        decoded[key] = *number;
        break;
      }
      case ArgumentKind::OneOf: {
        if (!value.is_string()) return fail(argument_error(command, key, wrong_type));
        const std::string text = value.get<std::string>();
        bool known = false;
        // The comparison is exact: "dark" is a valid preference, "Dark" is not. A OneOf argument
        // declared without choices would refuse every string.
        for (std::string_view choice : argument.choices) known = known || choice == text;
        if (!known) return fail(argument_error(command, key, " 的取值无效"));
        decoded[key] = text;
        break;
      }
    }
  }
  return DecodedArguments(std::move(decoded));
}

std::string DecodedArguments::string(std::string_view key) const {
  // at throws on an absent key and get on a value of another type, null included. A StringOrNull
  // argument therefore needs string_or_null, and an optional one needs has first.
  return values_.at(std::string(key)).get<std::string>();
}

std::optional<std::string> DecodedArguments::string_or_null(std::string_view key) const {
  const Json& value = values_.at(std::string(key));
  if (value.is_null()) return std::nullopt;
  return value.get<std::string>();
}

bool DecodedArguments::boolean(std::string_view key) const {
  return values_.at(std::string(key)).get<bool>();
}

double DecodedArguments::number(std::string_view key) const {
  return values_.at(std::string(key)).get<double>();
}

uint32_t DecodedArguments::unsigned32(std::string_view key) const {
  // The cast loses nothing for a value decoded as Unsigned32. On a BrowserId key it would cut the
  // number: 4294967297 would come out as 1.
  return static_cast<uint32_t>(values_.at(std::string(key)).get<uint64_t>());
}

uint64_t DecodedArguments::browser_id(std::string_view key) const {
  return values_.at(std::string(key)).get<uint64_t>();
}

bool DecodedArguments::has(std::string_view key) const {
  // Tells whether an optional argument was given, since decode_arguments stores nothing for one
  // left out.
  return values_.contains(std::string(key));
}

}  // namespace nimbra
