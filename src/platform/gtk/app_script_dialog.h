#pragma once
// The application's own pages ask with the application's own dialog: titled "Nimbra",
// with "取消" and "确定", in the theme GTK has been given. Pages from the web keep
// WebKit's standard dialogs, which name the site that asks.
#include <webkit2/webkit2.h>

namespace nimbra::gtk {

// Main thread: answers WebKit's script-dialog request of an application view. TRUE when
// the dialog is shown (WebKit then waits for its answer); FALSE leaves the request to
// WebKit's own dialog.
gboolean show_app_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer unused = nullptr);

}  // namespace nimbra::gtk
