// What a content page can ask the browser for beyond showing itself: downloads and
// printing. Either needs a press or key of the user's in that view, and each press is
// good for one; nothing a page asks for on its own (a hidden frame, a timer, at load)
// writes a file or opens a dialog. Application views do neither.
#include <algorithm>
#include <cctype>
#include <string_view>

#include <gtk/gtkunixprint.h>

#include "platform/gtk/gtk_shell_impl.h"

namespace nimbra::gtk {

namespace {

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  if (!disposition) return false;
  std::string_view text(disposition);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  constexpr std::string_view kAttachment = "attachment";
  if (text.size() < kAttachment.size()) return false;
  return std::equal(kAttachment.begin(), kAttachment.end(), text.begin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

// ----- Downloads ---------------------------------------------------------------------------

bool GtkShellWebView::refuse_response(WebKitResponsePolicyDecision* decision) {
  if (kind() != WebViewKind::content) return false;
  const bool downloads = is_attachment(webkit_response_policy_decision_get_response(decision)) ||
                         !webkit_response_policy_decision_is_mime_type_supported(decision);
  if (!downloads) return false;
  // A frame inside the page (hidden or not) never starts a download; the page itself may,
  // and the download then answers to the user's action (on_download_started).
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
    notify(PageNoticeKind::download_refused);
    return true;
  }
  return false;
}

void GtkShellWebView::on_download_started(WebKitDownload* download) {
  if (kind() != WebViewKind::content || !activation_.consume(monotonic_now())) {
    webkit_download_cancel(download);
    if (kind() == WebViewKind::content) notify(PageNoticeKind::download_refused);
    return;
  }
  shell_.track_download(download, label(), events_copy().download);
}

// ----- Printing ----------------------------------------------------------------------------

namespace {

struct PrintRequest {
  GObjectPtr<WebKitPrintOperation> operation;
  std::weak_ptr<GtkShellWebView> view;
};

void on_print_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<PrintRequest*>(data);
  guarded_callback("print_response", [&] {
    if (response != GTK_RESPONSE_OK) return;
    auto view = request->view.lock();
    if (!view || !view->exists()) return;
    GtkPrintUnixDialog* print_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
    GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(print_dialog);
    if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(print_dialog)) {
      gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
    }
    webkit_print_operation_set_print_settings(request->operation.get(), settings);
    webkit_print_operation_set_page_setup(request->operation.get(),
                                          gtk_print_unix_dialog_get_page_setup(print_dialog));
    g_object_unref(settings);
    webkit_print_operation_print(request->operation.get());
  });
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void free_print_request(gpointer data, GClosure*) { delete static_cast<PrintRequest*>(data); }

}  // namespace

gboolean GtkShellWebView::on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  // WebKit's own handler runs a modal dialog in a nested loop: every other window stops
  // answering and quitting waits for it. The print dialog here is an ordinary window.
  guarded_callback("print", [&] {
    if (self->kind() != WebViewKind::content || self->print_dialog_) return;
    if (!self->activation_.consume(monotonic_now())) {
      self->notify(PageNoticeKind::print_refused);
      return;
    }
    self->open_print_dialog(operation);
  });
  return TRUE;
}

void GtkShellWebView::open_print_dialog(WebKitPrintOperation* operation) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  GtkWindow* parent = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  GtkWidget* dialog = gtk_print_unix_dialog_new("打印", parent);
  gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);  // over the floating window it prints
  GtkPrintUnixDialog* print_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
  gtk_print_unix_dialog_set_embed_page_setup(print_dialog, TRUE);
  gtk_print_unix_dialog_set_manual_capabilities(
      print_dialog, GtkPrintCapabilities(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                                         GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                                         GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_GENERATE_PDF));
  if (GtkPrintSettings* settings = webkit_print_operation_get_print_settings(operation)) {
    gtk_print_unix_dialog_set_settings(print_dialog, settings);
  }
  if (GtkPageSetup* setup = webkit_print_operation_get_page_setup(operation)) {
    gtk_print_unix_dialog_set_page_setup(print_dialog, setup);
  }
  auto* request = new PrintRequest{GObjectPtr<WebKitPrintOperation>::retain(operation), weak_self()};
  g_signal_connect_data(dialog, "response", G_CALLBACK(&on_print_response), request, &free_print_request,
                        GConnectFlags(0));
  print_dialog_ = dialog;
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer self_ptr) {
                     auto* self = static_cast<GtkShellWebView*>(self_ptr);
                     if (self->print_dialog_ == widget) self->print_dialog_ = nullptr;
                   }),
                   this);
  gtk_widget_show(dialog);
}

}  // namespace nimbra::gtk
