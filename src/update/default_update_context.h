#pragma once
// The update commands' context for the real program: the build's endpoint and key,
// libcurl with the system's trust store, the running executable and the shell's restart.
#include <functional>
#include <string>

#include "update/update_commands.h"

namespace nimbra {

UpdateCommandContext default_update_context(std::string current_version, std::function<void()> restart);

}  // namespace nimbra
