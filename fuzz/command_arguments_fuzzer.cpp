// Bridge calls as a hostile page could send them: any command of the table, any `args`
// JSON, from any view label at any URL. Decoding either refuses with a message or gives
// arguments whose readers all work; the caller rule admits a call only from a view its
// class allows, on the application's own page, and targets the right browser.
//
// Input: byte 0 picks the command, byte 1 the caller's label, byte 2 its URL; then the
// label and URL texts used by the "any text" choices; the rest is the `args` JSON.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/caller_rules.h"
#include "app/command_table.h"
#include "registry/manager.h"
#include "fuzz_check.h"

namespace {

using nimbra::ArgumentKind;
using nimbra::BrowserId;
using nimbra::CallerClass;

// Ids 1 and 2 are fully registered. pick_label, owner_of and is_registered all rest on this set,
// so a change here must be carried into the labels pick_label spells out.
constexpr BrowserId kRegistered[] = {1, 2};
// Reserved but never registered, so its labels can be formed while is_registered(3) stays false; a
// call admitted for it trips the checks.
constexpr BrowserId kReservedOnly = 3;

// Builds the registry on the first call and hands the same one to every later input. The checks
// compare against the fixed kRegistered, so nothing run per input may add or remove a browser. The
// object is deliberately never deleted and lives until the process ends.
nimbra::BrowserManager& browsers() {
  static nimbra::BrowserManager* manager = [] {
    auto* made = new nimbra::BrowserManager();
    for (BrowserId id : kRegistered) {
      auto labels = made->reserve(id);
      FUZZ_CHECK(labels && made->register_browser(*labels, "https://example.com/"),
                 "the registry takes two browsers");
    }
    FUZZ_CHECK(made->reserve(kReservedOnly).has_value(), "the registry holds a reservation");
    return made;
  }();
  return *manager;
}

// Choices 0 to 12 index the list and anything above gives the fuzzer's own text. The caller draws
// 0 to 15, so 13, 14 and 15 are the free-text cases. Adding a label uses up one of those three
// unless the modulus in LLVMFuzzerTestOneInput grows too.
std::string pick_label(uint8_t choice, const std::string& any_text) {
  const std::vector<std::string> labels = {
      "main", "settings",
      nimbra::labels_for(1).toolbar_label, nimbra::labels_for(2).west_label,
      nimbra::labels_for(1).east_label, nimbra::labels_for(2).south_label,
      nimbra::labels_for(1).content_label, nimbra::labels_for(1).window_label,
      nimbra::labels_for(kReservedOnly).toolbar_label, nimbra::labels_for(9).toolbar_label,
      "browser-toolbar-+1", "browser-toolbar-01", "browser-resize-west-1",
  };
  if (choice < labels.size()) return labels[choice];
  return any_text;
}

// Seven fixed URLs, and the caller draws 0 to 7, so only choice 7 gives free text. The list mixes
// the application's own pages with near misses that differ in host suffix, port or scheme.
std::string pick_url(uint8_t choice, const std::string& any_text) {
  const std::vector<std::string> urls = {
      "nimbra://localhost/index.html", "nimbra://localhost/toolbar.html?id=1",
      "NIMBRA://LOCALHOST/", "nimbra://localhost.evil/", "nimbra://localhost:8080/",
      "https://localhost/", "https://example.com/",
  };
  if (choice < urls.size()) return urls[choice];
  return any_text;
}

bool is_registered(BrowserId id) {
  for (BrowserId registered : kRegistered) {
    if (id == registered) return true;
  }
  return false;
}

// The browser whose toolbar (or, with `borders`, one of whose resize borders) is `label`.
std::optional<BrowserId> owner_of(const std::string& label, bool borders) {
  // Labels are compared whole, so a content or window label has no owner here, and neither has the
  // toolbar label of id 3 or 9. This is worked out apart from apply_caller_rule, which lets
  // check_admitted hold the rule's answer against it.
  for (BrowserId id : kRegistered) {
    const nimbra::BrowserLabels labels = nimbra::labels_for(id);
    if (label == labels.toolbar_label) return id;
    if (borders && (label == labels.west_label || label == labels.east_label ||
                    label == labels.south_label)) {
      return id;
    }
  }
  return std::nullopt;
}

// Every reader of the decoded arguments must work for every key of the command.
void read_every_argument(const nimbra::CommandSpec& command,
                         const nimbra::DecodedArguments& arguments) {
  // An exception from any reader becomes a failed check that carries its message.
  try {
    for (const nimbra::ArgumentSpec& argument : command.arguments) {
      // Presence is required for nullable arguments too, before their reader is called.
      FUZZ_CHECK(arguments.has(argument.key), "a decoded argument is present");
      switch (argument.kind) {
        case ArgumentKind::String:
        case ArgumentKind::OneOf:
          (void)arguments.string(argument.key);
          break;
        case ArgumentKind::StringOrNull:
          (void)arguments.string_or_null(argument.key);
          break;
        case ArgumentKind::Bool:
          (void)arguments.boolean(argument.key);
          break;
        case ArgumentKind::Number:
          FUZZ_CHECK(std::isfinite(arguments.number(argument.key)), "a number is finite");
          break;
        case ArgumentKind::Unsigned32:
          (void)arguments.unsigned32(argument.key);
          break;
        case ArgumentKind::BrowserId:
          (void)arguments.browser_id(argument.key);
          break;
      }
    }
  } catch (const std::exception& error) {
    FUZZ_CHECK(false, error.what());
  }
}

// Runs only for calls the caller rule has let through. An empty `target` here means the call
// concerns no browser, not that it was refused.
void check_admitted(const nimbra::CommandSpec& command, const nimbra::DecodedArguments& arguments,
                    const std::string& label, const std::string& url,
                    const std::optional<nimbra::BrowserLabels>& target) {
  FUZZ_CHECK(nimbra::is_application_origin(url), "only the application's own page is admitted");
  const bool launcher = label == "main";
  const bool settings = label == "settings";
  switch (command.caller) {
    case CallerClass::Launcher: {
      FUZZ_CHECK(launcher, "a launcher command comes from the launcher");
      // Stays empty when the command takes no browser id, and then the target must be empty as
      // well. With an id of 3, the target check fails even if the ids match, because 3 is only
      // reserved.
      std::optional<BrowserId> wanted;
      for (const nimbra::ArgumentSpec& argument : command.arguments) {
        if (argument.kind == ArgumentKind::BrowserId) wanted = arguments.browser_id(argument.key);
      }
      if (wanted) {
        FUZZ_CHECK(target && target->id == *wanted && is_registered(*wanted),
                   "a launcher command targets the registered browser it names");
      } else {
        FUZZ_CHECK(!target, "a launcher command without a browser targets none");
      }
      return;
    }
    case CallerClass::LauncherOrSettings:
      FUZZ_CHECK(launcher || settings, "a settings command comes from launcher or settings");
      FUZZ_CHECK(!target, "a settings command targets no browser");
      return;
    case CallerClass::AnyView:
      if (launcher || settings) {
        FUZZ_CHECK(!target, "launcher and settings are no browser's view");
      } else {
        auto owner = owner_of(label, true);
        FUZZ_CHECK(owner && target && target->id == *owner,
                   "any other view is a registered browser's toolbar or border");
      }
      return;
    case CallerClass::Toolbar: {
      // Without borders, a call from browser 1's east border finds no owner and fails here, while
      // the ToolbarOrBorder case accepts the same label.
      auto owner = owner_of(label, false);
      FUZZ_CHECK(owner && target && target->id == *owner,
                 "a toolbar command comes from a registered browser's toolbar");
      return;
    }
    case CallerClass::ToolbarOrBorder: {
      auto owner = owner_of(label, true);
      FUZZ_CHECK(owner && target && target->id == *owner,
                 "a toolbar or border command comes from that browser's toolbar or border");
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const auto& table = nimbra::command_table();
  // FuzzedDataProvider takes integers from the end of the data and strings from the front, so the
  // last three bytes make these choices. When the data runs out each choice is 0: the first
  // command, "main" and the index page.
  const nimbra::CommandSpec& command = table[input.ConsumeIntegral<uint8_t>() % table.size()];
  const uint8_t label_choice = input.ConsumeIntegral<uint8_t>() % 16;
  const uint8_t url_choice = input.ConsumeIntegral<uint8_t>() % 8;
  // A backslash followed by another character ends the string early, which is how a seed can keep
  // the label short and leave bytes for the URL and the JSON.
  const std::string any_label = input.ConsumeRandomLengthString(64);
  const std::string any_url = input.ConsumeRandomLengthString(128);
  const std::string args_text = input.ConsumeRemainingBytesAsString();

  nimbra::Json args = nimbra::Json::parse(args_text, nullptr, /*allow_exceptions=*/false);
  // Text that isn't JSON becomes an empty object, so such inputs still exercise the decoder. Valid
  // JSON of another shape, such as an array, is passed on as it is.
  if (args.is_discarded()) args = nimbra::Json::object();

  auto decoded = nimbra::decode_arguments(command, args);
  if (!decoded) {
    FUZZ_CHECK(decoded.error().find(command.name) != std::string::npos,
               "a decoding error names the command");
    return 0;
  }
  // Done before the caller rule, so the readers are also tested for calls that are then refused.
  read_every_argument(command, *decoded);

  const std::string label = pick_label(label_choice, any_label);
  const std::string url = pick_url(url_choice, any_url);
  nimbra::CallerView caller{label, [url]() -> nimbra::Result<std::string> { return url; }};
  auto target = nimbra::apply_caller_rule(command, *decoded, caller, browsers());
  // Two layers: the outer result says whether the call was admitted, and the optional inside it
  // names the browser, if there is one.
  if (!target) {
    FUZZ_CHECK(!target.error().empty(), "a refused call says why");
    return 0;
  }
  check_admitted(command, *decoded, label, url, *target);
  return 0;
}
