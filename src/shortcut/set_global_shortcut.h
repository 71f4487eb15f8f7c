#pragma once
// Changing the global shortcut: the new combination is registered before the old one is
// released, then stored; a later failure rolls back what was done and names every
// clean-up step that failed as well.
#include <functional>
#include <string_view>

#include "platform/shortcut_service.h"
#include "shortcut/status.h"
#include "storage/app_data_model.h"
#include "support/result.h"

namespace nimbra {

inline constexpr std::string_view kNewShortcutUnregisterFailedLabel = "新快捷键注销失败";
inline constexpr std::string_view kOldShortcutUnregisterFailedPrefix = "旧快捷键注销失败：";
inline constexpr std::string_view kNewShortcutReclaimFailedLabel = "新快捷键回收失败";
inline constexpr std::string_view kSettingsRollbackFailedLabel = "设置回滚失败";

struct ShortcutChange {
  GlobalShortcutService& service;
  ShortcutStatus& status;
  // Stores the combination text in the settings and answers them (the application
  // data's `set_shortcut`).
  std::function<Result<AppSettings>(std::string_view)> store_shortcut;
  // Attached to the new registration.
  std::function<void()> on_press;
};

// Makes `requested` (trimmed) the global shortcut and answers the stored settings. Calls
// are carried out one after the other.
Result<AppSettings> set_global_shortcut(const ShortcutChange& change, std::string_view requested);

}  // namespace nimbra
