#pragma once
// The toolkit's headers for the GTK backend's own files, with the Xlib names that clash
// with ours undone, and the guard every GTK and WebKit callback runs in.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
// Xlib names that clash with ours.
#undef Status
#undef ButtonPress

#include <chrono>
#include <exception>
#include <utility>

#include "support/clock.h"

namespace nimbra::gtk {

// The clock the views' press and crash rules count in.
inline Clock::TimePoint monotonic_now() { return std::chrono::steady_clock::now(); }

// Runs a callback from GTK/WebKit with nothing unwinding into C frames.
void report_callback_failure(const char* where, const char* what) noexcept;

template <class F>
void guarded_callback(const char* where, F&& fn) noexcept {
  try {
    std::forward<F>(fn)();
  } catch (const std::exception& error) {
    report_callback_failure(where, error.what());
  } catch (...) {
    report_callback_failure(where, "unknown exception");
  }
}

}  // namespace nimbra::gtk
