/*
 * Picks the first view whose label has the browser content prefix, else the launcher's view.
 */
#include "browser/site_data_view.h"

#include "window/labels.h"

namespace nimbra {

std::shared_ptr<WebView> site_data_view(Shell& shell) {
  for (const auto& view : shell.web_views()) {
    if (view && view->label().starts_with(kBrowserContentLabelPrefix)) return view;
  }
  return shell.web_view(kLauncherLabel);
}

}  // namespace nimbra
