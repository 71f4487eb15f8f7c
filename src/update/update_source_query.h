#pragma once
// One question to the configured update source: is there a newer version?
#include <optional>

#include "support/result.h"
#include "update/update_configuration.h"
#include "update/updater.h"

namespace nimbra {

// A newer version and the updater that found it, which can install it.
struct PendingUpdate {
  Updater updater;
  OfferedUpdate offer;
};

// Builds an updater for the source's endpoint and key and asks it. Errors are the
// messages the user sees: "更新地址配置失败：…", "更新检查初始化失败：…" or "检查更新失败：…".
Result<std::optional<PendingUpdate>> query_update_source(const UpdateSource& source,
                                                         const UpdaterEnvironment& environment);

}  // namespace nimbra
