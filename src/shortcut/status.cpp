/*
 * Keeps the combination and its registration error together in one guarded state. Readers copy
 * values out under the guard and fall back to a fixed answer when it refuses access.
 */
#include "shortcut/status.h"

namespace nimbra {

// Starts without an error, so shortcut_ready() holds until set_shortcut_status records one.
ShortcutStatus::ShortcutStatus()
    : state_("快捷键状态不可用", State{std::string(kDefaultShortcut), std::nullopt}),
      operation_lock_("快捷键设置正在被其他操作占用") {}

std::string ShortcutStatus::current_shortcut() const {
  auto shortcut = state_.with([](const State& state) { return state.shortcut; });
  return shortcut ? *shortcut : std::string(kDefaultShortcut);
}

std::optional<std::string> ShortcutStatus::registration_error() const {
  auto error = state_.with([](const State& state) { return state.registration_error; });
  return error ? *error : std::nullopt;
}

bool ShortcutStatus::shortcut_ready() const {
  // An unreadable status counts as not ready, although registration_error() then answers nothing
  // as well.
  auto ready = state_.with([](const State& state) { return !state.registration_error; });
  return ready && *ready;
}

void ShortcutStatus::set_shortcut_status(std::string shortcut,
                                         std::optional<std::string> error) {
  (void)state_.with([&](State& state) {
    state.shortcut = std::move(shortcut);
    state.registration_error = std::move(error);
  });
}

}  // namespace nimbra
