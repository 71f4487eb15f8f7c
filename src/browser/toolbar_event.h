#pragma once
// Telling a window's toolbar page what happened without its asking: one of the
// application's DOM events, with its detail, dispatched in the toolbar's view.
#include <string_view>

#include "browser/services.h"
#include "support/json.h"
#include "window/labels.h"

namespace nimbra {

// Dispatches `event` with `detail` in the toolbar of window `id`; nothing happens when
// the window is not registered or its toolbar is gone.
void send_toolbar_event(BrowserServices& services, BrowserId id, std::string_view event, const Json& detail);

}  // namespace nimbra
