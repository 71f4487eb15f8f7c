/*
 * Swaps one global shortcut for another as a series of steps, each undone when a later one fails.
 * The text is trimmed, the operation lock is taken, and then registration, storing and release of
 * the old combination follow in that order. The shared status is written last, so after a failed
 * change it still names the previous combination.
 */
#include "shortcut/set_global_shortcut.h"

#include <optional>
#include <string>

#include "platform/key_combination.h"

namespace nimbra {
namespace {

void append_under_label(std::string& message, std::string_view label, std::string_view failure) {
  message.append("；").append(label).append("：").append(failure);
}

Result<AppSettings> change_while_locked(const ShortcutChange& change, const std::string& next) {
  const std::string previous = change.status.current_shortcut();

  // The combination in effect only has its setting written again: registering it a
  // second time would fail for being registered already.
  if (next == previous && change.status.shortcut_ready()) return change.store_shortcut(next);
  // When this is false, the old combination is not released below.
  const bool previous_registered = change.status.shortcut_ready();

  // A refusal here ends the change before the settings, the status or the old registration are
  // touched.
  NIMBRA_TRY_STATUS(change.service.register_shortcut(next, change.on_press));

  Result<AppSettings> stored = change.store_shortcut(next);
  if (!stored) {
    std::string message = stored.error();
    if (Status released = change.service.unregister_shortcut(next); !released) {
      append_under_label(message, kNewShortcutUnregisterFailedLabel, released.error());
    }
    return fail(std::move(message));
  }

  if (previous_registered) {
    if (Status released = change.service.unregister_shortcut(previous); !released) {
      std::string message = std::string(kOldShortcutUnregisterFailedPrefix) + released.error();
      // The old combination could not be released, so it stays in effect: the new one is given
      // back and the old text stored again. Both steps run even if the first fails.
      if (Status reclaimed = change.service.unregister_shortcut(next); !reclaimed) {
        append_under_label(message, kNewShortcutReclaimFailedLabel, reclaimed.error());
      }
      if (Result<AppSettings> restored = change.store_shortcut(previous); !restored) {
        append_under_label(message, kSettingsRollbackFailedLabel, restored.error());
      }
      return fail(std::move(message));
    }
  }

  // Clears an earlier registration error too, so shortcut_ready() holds from here on.
  change.status.set_shortcut_status(next, std::nullopt);
  return stored;
}

}  // namespace

Result<AppSettings> set_global_shortcut(const ShortcutChange& change, std::string_view requested) {
  const std::string next = trim_unicode_white_space(requested);
  // A second change waits here until the first is done.
  return change.status.operation_lock().with(
      [&](NoData&) { return change_while_locked(change, next); });
}

}  // namespace nimbra
