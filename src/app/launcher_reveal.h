#pragma once
// The launcher's window is created hidden and shown once its page has loaded: WebKit does
// not draw into a window before it is mapped, so a window shown at once sat blank, one
// flat colour, until the page's first paint. At the latest after a limit, so a page that
// never finishes loading still leaves the user a window.
#include <chrono>
#include <string>

#include "platform/shell.h"
#include "support/clock.h"

namespace nimbra {

inline constexpr std::chrono::seconds kLauncherRevealLimit{3};

// Puts on `view` a load slot that shows the window `window_label` when the
// page first finishes loading (a failed load finishes too), and asks `clock` to do the
// same after `limit` through the shell's main thread. Whichever comes first shows it;
// the other does nothing, and later loads (a reload after a crash) never show it again.
void reveal_window_when_loaded(Shell& shell, Clock& clock, std::string window_label, WebViewOptions& view,
                               std::chrono::milliseconds limit = kLauncherRevealLimit);

}  // namespace nimbra
