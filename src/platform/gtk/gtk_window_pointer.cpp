// A browser window that lets the pointer through (an empty input shape: the X server
// then delivers every press, release and wheel turn to the window beneath), and the
// pointer coming into and going out of a window, from the toplevel's own crossing events.
#include <gdk/gdkx.h>

#include "platform/gtk/gtk_shell_impl.h"

namespace nimbra::gtk {

void GtkShellWindow::apply_click_through() {
  GdkWindow* gdk_window = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  if (!gdk_window) return;  // applied once the window is realized
  if (!click_through_) {
    gdk_window_input_shape_combine_region(gdk_window, nullptr, 0, 0);
    return;
  }
  cairo_region_t* nothing = cairo_region_create();
  gdk_window_input_shape_combine_region(gdk_window, nothing, 0, 0);
  cairo_region_destroy(nothing);
}

void GtkShellWindow::on_realize_click_through(GtkWidget*, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWindow*>(self_ptr);
  guarded_callback("realize_click_through", [&] { self->apply_click_through(); });
}

Status GtkShellWindow::set_click_through_impl(bool click_through) {
  click_through_ = click_through;
  if (click_through) {
    // A window realized later (or again) gets its input shape then.
    click_through_realize_ = SignalConnection(window_, "realize", G_CALLBACK(&GtkShellWindow::on_realize_click_through),
                                              this, G_CONNECT_AFTER);
  } else {
    click_through_realize_.disconnect();
  }
  apply_click_through();
  return {};
}

Result<bool> GtkShellWindow::is_click_through_impl() { return click_through_; }

Status GtkShellWindow::watch_pointer_crossings_impl(std::function<void(bool inside)> crossed) {
  crossing_connections_.clear();
  crossed_ = std::move(crossed);
  if (!crossed_) return {};
  GtkWidget* widget = GTK_WIDGET(window_);
  gtk_widget_add_events(widget, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  crossing_connections_.emplace_back(widget, "enter-notify-event", G_CALLBACK(&GtkShellWindow::on_crossing), this);
  crossing_connections_.emplace_back(widget, "leave-notify-event", G_CALLBACK(&GtkShellWindow::on_crossing), this);
  return {};
}

gboolean GtkShellWindow::on_crossing(GtkWidget*, GdkEventCrossing* event, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWindow*>(self_ptr);
  // Into or out of one of the window's own views: the pointer is still in the window.
  if (event->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  // GTK's own grabs (a menu of ours) move no pointer.
  if (event->mode == GDK_CROSSING_GTK_GRAB || event->mode == GDK_CROSSING_GTK_UNGRAB ||
      event->mode == GDK_CROSSING_STATE_CHANGED) {
    return FALSE;
  }
  self->deliver_crossing(event->type == GDK_ENTER_NOTIFY);
  return FALSE;
}

void GtkShellWindow::deliver_crossing(bool inside) {
  guarded_callback("pointer_crossed", [&] {
    auto keep = shared_from_this();
    if (!shell_.delivering_events() || !crossed_) return;
    auto crossed = crossed_;
    crossed(inside);
  });
}

uint32_t GtkShellWindow::x11_id() const {
  GdkWindow* gdk_window = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return 0;
  return static_cast<uint32_t>(gdk_x11_window_get_xid(gdk_window));
}

}  // namespace nimbra::gtk
