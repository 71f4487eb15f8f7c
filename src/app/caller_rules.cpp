/*
 * Decides whether the view that sent a command may run it, and which browser the command then acts
 * on. apply_caller_rule picks one rule by the command's caller class. The rule checks the caller's
 * label and the address its page shows, then answers with a browser's labels, with an empty
 * target, or with an error text that ends the call.
 */
#include "app/caller_rules.h"

#include "url/url.h"

namespace nimbra {
namespace {

using Target = std::optional<BrowserLabels>;

Status require_application_origin(const CallerView& caller) {
  // A caller that offers no way to read its address is refused just like one on a foreign page.
  if (!caller.read_url) return fail("调用来源不是应用本地界面");
  Result<std::string> url = caller.read_url();
  if (!url) return fail(url.error());
  if (!is_application_origin(*url)) return fail("调用来源不是应用本地界面");
  return {};
}

Result<Target> rule_launcher(const CommandSpec& command, const DecodedArguments& arguments,
                             const CallerView& caller, BrowserManager& browsers) {
  if (caller.label != kLauncherLabel) return fail("远程网页无权调用本地命令");
  NIMBRA_TRY_STATUS(require_application_origin(caller));
  // The first BrowserId argument names the target: browserId 7 answers the labels of browser 7.
  // browser_id does not ask whether the key is there, so an argument of this kind must not be
  // marked optional.
  for (const ArgumentSpec& argument : command.arguments) {
    if (argument.kind != ArgumentKind::BrowserId) continue;
    BrowserLabels labels = NIMBRA_TRY(browsers.labels_of(arguments.browser_id(argument.key)));
    return Target(std::move(labels));
  }
  return Target();
}

Result<Target> rule_launcher_or_settings(const CallerView& caller) {
  if (caller.label != kLauncherLabel && caller.label != kSettingsLabel) {
    return fail("远程网页无权调用设置命令");
  }
  NIMBRA_TRY_STATUS(require_application_origin(caller));
  return Target();
}

Result<Target> rule_any_view(const CallerView& caller, BrowserManager& browsers) {
  // The two fixed labels are split off before the browser lookup and come back with an empty
  // target, which rule_toolbar_or_border tests for.
  if (caller.label == kLauncherLabel || caller.label == kSettingsLabel) {
    return rule_launcher_or_settings(caller);
  }
  NIMBRA_TRY_STATUS(require_application_origin(caller));
  BrowserLabels labels = NIMBRA_TRY(browsers.resolve_toolbar_or_resize_label(caller.label));
  return Target(std::move(labels));
}

Result<Target> rule_toolbar(const CallerView& caller, BrowserManager& browsers) {
  NIMBRA_TRY_STATUS(require_application_origin(caller));
  BrowserLabels labels = NIMBRA_TRY(browsers.resolve_toolbar_label(caller.label));
  return Target(std::move(labels));
}

Result<Target> rule_toolbar_or_border(const CallerView& caller, BrowserManager& browsers) {
  Target target = NIMBRA_TRY(rule_any_view(caller, browsers));
  if (target) return target;
  // The launcher and the settings window pass "any view" but are no browser's view.
  BrowserLabels labels = NIMBRA_TRY(browsers.resolve_toolbar_or_resize_label(caller.label));
  return Target(std::move(labels));
}

}  // namespace

bool is_application_origin(std::string_view url) {
  std::optional<url::Url> parsed = url::parse(url);
  return parsed && parsed->scheme == "nimbra" && parsed->hostname() == "localhost";
}

Result<Target> apply_caller_rule(const CommandSpec& command, const DecodedArguments& arguments,
                                 const CallerView& caller, BrowserManager& browsers) {
  switch (command.caller) {
    case CallerClass::Launcher:
      return rule_launcher(command, arguments, caller, browsers);
    case CallerClass::LauncherOrSettings:
      return rule_launcher_or_settings(caller);
    case CallerClass::AnyView:
      return rule_any_view(caller, browsers);
    case CallerClass::Toolbar:
      return rule_toolbar(caller, browsers);
    case CallerClass::ToolbarOrBorder:
      return rule_toolbar_or_border(caller, browsers);
  }
  // Reached only when the caller class is none of the enumerators; such a command is refused to
  // every view.
  return fail("远程网页无权调用本地命令");
}

}  // namespace nimbra
