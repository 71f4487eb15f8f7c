#pragma once
// Who may call a command. Every command applies its caller rule after its arguments
// are decoded and before it acts; the content web views of browser windows pass none.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_table.h"
#include "registry/manager.h"
#include "platform/bridge.h"
#include "support/result.h"

namespace nimbra {

// True only for the application's own page: scheme "nimbra", host "localhost".
bool is_application_origin(std::string_view url);

// Applies the command's caller rule. On success answers the browser the command
// targets: the caller's own browser for toolbar and border callers, the `browserId`
// argument's browser for launcher commands that take one, nothing otherwise.
Result<std::optional<BrowserLabels>> apply_caller_rule(const CommandSpec& command,
                                                       const DecodedArguments& arguments,
                                                       const CallerView& caller,
                                                       BrowserManager& browsers);

}  // namespace nimbra
