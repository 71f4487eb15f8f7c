#pragma once
// Runs a global shortcut's press handler on the main thread; whatever it throws is
// logged, never unwound into the event loop.
#include <exception>
#include <functional>

#include "support/diagnostics.h"

namespace nimbra {

inline void run_press_handler(const std::function<void()>& on_press) noexcept {
  try {
    on_press();
  } catch (const std::exception& error) {
    report_diagnostic("GLOBAL_SHORTCUT_ERROR", error.what());
  } catch (...) {
    report_diagnostic("GLOBAL_SHORTCUT_ERROR", "unknown exception");
  }
}

}  // namespace nimbra
