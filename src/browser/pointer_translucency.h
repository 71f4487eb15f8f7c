#pragma once
// Translucency that follows the pointer: a window whose content opacity applies only
// while the pointer is outside it (opaque while the user reads it) or only while the
// pointer is inside. The window's own pointer crossings drive it, on the main thread;
// a window in mode "always" is not watched at all.
#include <memory>

#include "window/labels.h"
#include "browser/services.h"
#include "support/result.h"
#include "window/overlay_options.h"

namespace nimbra {

// Main thread. Listens for the window's pointer crossings while `mode` needs them (stops
// listening for "always") and applies the content opacity for where the pointer is now.
Status follow_pointer_translucency(BrowserServices& services, BrowserId id, TranslucencyMode mode);

// Main thread. The opacity the page view is to show now, for the window's stored
// opacity `stored`: reads where the pointer is only when the mode needs it. A
// click-through window never has the pointer in it.
double content_opacity_now(BrowserServices& services, BrowserId id, double stored);

// Main thread. Shows the window's stored opacity `stored` on its page view as its
// translucency mode has it for where the pointer is now. Every path that shows a stored
// opacity comes here (a change from the toolbar, a restore, a finished load).
Status show_content_opacity(BrowserServices& services, BrowserId id, const std::shared_ptr<WebView>& content,
                            double stored);

// Main thread. Shows the content opacity for the pointer being inside or not.
void apply_translucency_for_pointer(BrowserServices& services, BrowserId id, bool pointer_inside);
// Main thread. The same for where the pointer is now.
void refresh_pointer_translucency(BrowserServices& services, BrowserId id);

}  // namespace nimbra
