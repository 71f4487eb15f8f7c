#pragma once
// The global shortcut in effect and the error of its last failed registration.
#include <mutex>
#include <optional>
#include <string>

#include "support/guarded.h"

namespace nimbra {

inline constexpr std::string_view kDefaultShortcut = "Command+Option+B";

class ShortcutStatus {
 public:
  ShortcutStatus();

  // The combination in effect; the default when the status cannot be read.
  std::string current_shortcut() const;
  // The error of the last failed registration; nothing when there is none or the status
  // cannot be read.
  std::optional<std::string> registration_error() const;
  // Readable and without a registration error.
  bool shortcut_ready() const;
  // Replaces both members; does nothing when the status cannot be written.
  void set_shortcut_status(std::string shortcut, std::optional<std::string> error);

  // Held for a whole change of the combination so changes never interleave.
  Guarded<NoData>& operation_lock() { return operation_lock_; }

  void break_for_test() { state_.break_for_test(); }

 private:
  struct State {
    std::string shortcut;
    std::optional<std::string> registration_error;
  };
  mutable Guarded<State> state_;
  Guarded<NoData> operation_lock_;
};

}  // namespace nimbra
