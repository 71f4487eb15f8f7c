// Drops onto a view. The engine loads a dropped link itself, without asking the
// navigation policy when it is a javascript: address: dropped on another window, a link
// from one site would run in the origin of the page under it. A drop whose data names
// any address but a web address or a file never reaches the engine, and the pointer
// shows that nothing will happen.
#include <string>
#include <string_view>

#include "platform/dropped_links.h"
#include "platform/gtk/gtk_shell_impl.h"

namespace nimbra::gtk {

namespace {

// The addresses a drop's data names, by the form it came in.
bool selection_is_allowed(GtkSelectionData* data) {
  GdkAtom target = gtk_selection_data_get_target(data);
  gchar* name = gdk_atom_name(target);
  const std::string type = name ? name : "";
  g_free(name);
  const guchar* bytes = gtk_selection_data_get_data(data);
  const gint length = gtk_selection_data_get_length(data);
  if (!bytes || length <= 0) return true;
  const std::string_view text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  if (type == "text/uri-list") {
    for (std::string_view address : uri_list_addresses(text)) {
      if (!dropped_address_allowed(address)) return false;
    }
    return true;
  }
  if (type == "_NETSCAPE_URL") {
    // The address, then the link's title on the next line.
    return dropped_address_allowed(text.substr(0, text.find('\n')));
  }
  return true;
}

}  // namespace

void GtkShellWebView::watch_drops() {
  connections_.emplace_back(view_, "drag-data-received", G_CALLBACK(&GtkShellWebView::on_drag_data), this);
  connections_.emplace_back(view_, "drag-motion", G_CALLBACK(&GtkShellWebView::on_drag_motion), this);
  connections_.emplace_back(view_, "drag-drop", G_CALLBACK(&GtkShellWebView::on_drag_drop), this);
}

void GtkShellWebView::on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                                   guint, guint, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  bool allowed = true;
  guarded_callback("drag_data", [&] { allowed = selection_is_allowed(data); });
  if (allowed && context != self->refused_drop_.get()) return;
  // The engine never sees this drop's data, so it never takes the drop. The context is
  // held until the drop ends, so a later drag cannot come under its address.
  if (context != self->refused_drop_.get()) self->refused_drop_ = GObjectPtr<GdkDragContext>::retain(context);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
}

gboolean GtkShellWebView::on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                         gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  if (context != self->refused_drop_.get()) return FALSE;
  gdk_drag_status(context, GdkDragAction(0), time);
  g_signal_stop_emission_by_name(widget, "drag-motion");
  return TRUE;
}

gboolean GtkShellWebView::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                       gpointer self_ptr) {
  auto* self = static_cast<GtkShellWebView*>(self_ptr);
  if (context != self->refused_drop_.get()) return FALSE;
  self->refused_drop_.reset();
  gtk_drag_finish(context, FALSE, FALSE, time);
  g_signal_stop_emission_by_name(widget, "drag-drop");
  return TRUE;
}

}  // namespace nimbra::gtk
