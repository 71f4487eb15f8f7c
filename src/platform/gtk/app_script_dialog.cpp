/*
 * Shows a web view's alert, confirm and prompt requests as modal GTK dialogs.
 * show_app_script_dialog builds the dialog and returns at once, without a nested loop; the answer
 * arrives later in on_response. A heap-allocated PendingDialog links the two and holds a reference
 * to the request, which on_response releases after passing on the answer.
 */
#include "platform/gtk/app_script_dialog.h"

#include <gtk/gtk.h>

namespace nimbra::gtk {
namespace {

constexpr int kMaxTextWidthChars = 48;

// Created once per shown dialog and deleted in on_response. The dialog owns `entry`, so the
// pointer is valid only while the dialog exists; it is null for an alert or confirm.
struct PendingDialog {
  WebKitScriptDialog* request;
  GtkEntry* entry;  // for a prompt
};

void on_response(GtkDialog* widget, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  // Closing the window or pressing Escape arrives here with another response code and so counts as
  // a cancel.
  const bool accepted = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(pending->request)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(pending->request, accepted);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // A cancelled prompt answers null: no text is set.
      if (accepted) webkit_script_dialog_prompt_set_text(pending->request, gtk_entry_get_text(pending->entry));
      break;
    default:
      break;
  }
  // The answer must be set before this call, which tells WebKit that the dialog is finished and
  // lets the page's script go on.
  webkit_script_dialog_close(pending->request);
  webkit_script_dialog_unref(pending->request);
  delete pending;
  // Destroyed last, because the prompt's text is read from a child of this widget.
  gtk_widget_destroy(GTK_WIDGET(widget));
}

}  // namespace

gboolean show_app_script_dialog(WebKitWebView* view, WebKitScriptDialog* request, gpointer) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
  // Other kinds, such as the question before leaving a page, are left to WebKit.
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM &&
      type != WEBKIT_SCRIPT_DIALOG_PROMPT) {
    return FALSE;
  }
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // For a view that is not in a window, gtk_widget_get_toplevel answers a widget that is no
  // window, so the result is checked before the cast.
  GtkWindow* parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), "Nimbra");
  gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  // Above the floating windows it was asked from, which keep above others.
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT) gtk_dialog_add_button(GTK_DIALOG(dialog), "取消", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "确定", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_set_spacing(GTK_BOX(content), 10);
  GtkWidget* message = gtk_label_new(webkit_script_dialog_get_message(request));
  gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(message), kMaxTextWidthChars);
  gtk_label_set_selectable(GTK_LABEL(message), TRUE);
  gtk_label_set_xalign(GTK_LABEL(message), 0);
  gtk_box_pack_start(GTK_BOX(content), message, FALSE, FALSE, 0);

  // The extra reference keeps the request alive after this handler returns; together with TRUE it
  // lets the answer come later.
  auto* pending = new PendingDialog{webkit_script_dialog_ref(request), nullptr};
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    pending->entry = GTK_ENTRY(gtk_entry_new());
    gtk_entry_set_text(pending->entry, webkit_script_dialog_prompt_get_default_text(request));
    // Enter in the entry triggers the default response set above, "确定".
    gtk_entry_set_activates_default(pending->entry, TRUE);
    gtk_entry_set_width_chars(pending->entry, kMaxTextWidthChars / 2);
    gtk_box_pack_start(GTK_BOX(content), GTK_WIDGET(pending->entry), FALSE, FALSE, 0);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_widget_show_all(dialog);
  if (pending->entry) gtk_widget_grab_focus(GTK_WIDGET(pending->entry));
  return TRUE;
}

}  // namespace nimbra::gtk
