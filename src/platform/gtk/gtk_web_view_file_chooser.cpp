// A page's file chooser (an <input type=file> the user pressed). WebKit's own dialog is
// modal for the whole program: the launcher and every other window stop answering until
// it closes. Here it is modal for its own window only: the window and the dialog share a
// window group of their own, and a grab holds only inside its group.
#include <memory>
#include <vector>

#include "platform/gtk/gtk_shell_impl.h"

namespace nimbra::gtk {

namespace {

// One open dialog and the page's request it answers; freed with the dialog.
struct FileChoice {
  GObjectPtr<WebKitFileChooserRequest> request;
  bool answered = false;
};

void on_file_choice(GtkDialog* dialog, gint response, gpointer data) {
  auto* choice = static_cast<FileChoice*>(data);
  guarded_callback("file_chooser_response", [&] {
    choice->answered = true;
    if (response != GTK_RESPONSE_ACCEPT) {
      webkit_file_chooser_request_cancel(choice->request.get());
      return;
    }
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    std::vector<const gchar*> files;
    for (GSList* item = names; item; item = item->next) files.push_back(static_cast<const gchar*>(item->data));
    files.push_back(nullptr);
    webkit_file_chooser_request_select_files(choice->request.get(), files.data());
    g_slist_free_full(names, g_free);
  });
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_file_chooser_destroyed(GtkWidget*, gpointer data) {
  std::unique_ptr<FileChoice> choice(static_cast<FileChoice*>(data));
  // Closed with its window: the page hears that nothing was chosen.
  if (!choice->answered) webkit_file_chooser_request_cancel(choice->request.get());
}

// The window's own group, made on first use (windows start in the program's shared one).
GtkWindowGroup* own_group_of(GtkWindow* window) {
  if (!gtk_window_has_group(window)) {
    GtkWindowGroup* group = gtk_window_group_new();
    gtk_window_group_add_window(group, window);
    g_object_unref(group);  // the window holds it
  }
  return gtk_window_get_group(window);
}

}  // namespace

gboolean GtkShellWebView::on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  guarded_callback("file_chooser", [&] {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(self->view_));
    GtkWindow* parent = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    const bool many = webkit_file_chooser_request_get_select_multiple(request);
    GtkWidget* dialog = gtk_file_chooser_dialog_new(many ? "选择文件" : "选择一个文件", parent,
                                                    GTK_FILE_CHOOSER_ACTION_OPEN, "取消", GTK_RESPONSE_CANCEL,
                                                    "选择", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, many);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // The home folder, not the recent files: a path typed there is taken as it is.
    gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
    if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
      gtk_file_chooser_set_filter(chooser, filter);
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    if (parent) {
      gtk_window_group_add_window(own_group_of(parent), GTK_WINDOW(dialog));
      gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    }
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);  // over the floating window it serves
    auto* choice = new FileChoice{GObjectPtr<WebKitFileChooserRequest>::retain(request)};
    g_signal_connect(dialog, "response", G_CALLBACK(&on_file_choice), choice);
    g_signal_connect(dialog, "destroy", G_CALLBACK(&on_file_chooser_destroyed), choice);
    gtk_widget_show(dialog);
  });
  return TRUE;
}

}  // namespace nimbra::gtk
