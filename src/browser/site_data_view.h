#pragma once
// Which web view's data store "clear site data" empties: a browser window's content view
// (all content views share one store) or, with no browser window open, the launcher's.
#include <memory>

#include "platform/shell.h"

namespace nimbra {

// nullptr when neither exists.
std::shared_ptr<WebView> site_data_view(Shell& shell);

}  // namespace nimbra
