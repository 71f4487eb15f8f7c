#pragma once
// The two update commands of the settings view. Both block on the network, so they run
// off the main thread; neither keeps anything between calls.
#include <functional>

#include "support/json.h"
#include "support/result.h"
#include "update/update_configuration.h"
#include "update/updater.h"

namespace nimbra {

struct UpdateCommandContext {
  UpdateBuildSettings settings;  // checked again on every call
  UpdaterEnvironment updater;
  // Ends the application and starts the installed program (the shell's restart).
  std::function<void()> restart;
};

// {"configured", "available", "currentVersion", "version", "notes", "message"}.
Result<Json> check_for_updates(const UpdateCommandContext& context);

// Checks the source again, installs the newer version and restarts. Answers null once
// the restart has been requested; the application is on its way out by then.
Result<Json> install_update(const UpdateCommandContext& context);

}  // namespace nimbra
