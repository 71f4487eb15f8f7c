// The window's own keys and Ctrl with the wheel: the GTK event told as the portable table
// (platform/window_keys.h) reads it, the action handed to the window's slot.
#include <cstdlib>
#include <string>

#include "platform/gtk/gtk_shell_impl.h"
#include "platform/window_keys.h"

namespace nimbra::gtk {

namespace {

uint8_t modifiers_of(guint state) {
  uint8_t bits = 0;
  if (state & GDK_CONTROL_MASK) bits |= kModifierControl;
  if (state & GDK_SHIFT_MASK) bits |= kModifierShift;
  if (state & GDK_MOD1_MASK) bits |= kModifierAlt;
  if (state & (GDK_SUPER_MASK | GDK_MOD4_MASK | GDK_HYPER_MASK)) bits |= kModifierSuper;
  return bits;
}

// The key's name. On a layout whose letters are not Latin (Russian, Greek), the key the
// first layout has in the same place: Ctrl+F is where the F is.
std::string key_name(GtkWidget* window, const GdkEventKey& event) {
  guint keyval = event.keyval;
  if (gdk_keyval_to_unicode(keyval) > 0x7f) {
    GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(window));
    guint first_layout = 0;
    if (gdk_keymap_translate_keyboard_state(keymap, event.hardware_keycode, static_cast<GdkModifierType>(event.state),
                                            0, &first_layout, nullptr, nullptr, nullptr)) {
      keyval = first_layout;
    }
  }
  const char* name = gdk_keyval_name(keyval);
  return name ? name : "";
}

}  // namespace

bool GtkShellWindow::take_window_key(const GdkEventKey& event) {
  if (event.is_modifier || !shell_.delivering_events()) return false;
  auto slot = events_copy().key_action;
  if (!slot) return false;
  auto action = window_key_action(key_name(GTK_WIDGET(window_), event), modifiers_of(event.state));
  if (!action) return false;
  // A fullscreen page has the toolbar out of the way: no field to type into.
  if (page_fullscreen_ && (*action == WindowKeyAction::find || *action == WindowKeyAction::focus_address)) {
    return false;
  }
  const bool fresh = shell_.window_key_is_new(event.hardware_keycode);
  // A repeat that does nothing is still the window's: the page never sees the key.
  if (fresh || window_key_repeats(*action)) guarded_callback("key_action", [&] { slot(*action); });
  return true;
}

gboolean GtkShellWindow::on_key_release(GtkWidget*, GdkEventKey* event, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWindow*>(self_ptr);
  self->shell_.window_key_released(event->hardware_keycode);
  return FALSE;
}

bool GtkShellWindow::take_wheel_zoom(const GdkEventScroll& event) {
  if (modifiers_of(event.state) != kModifierControl || !shell_.delivering_events()) return false;
  auto slot = events_copy().key_action;
  if (!slot) return false;
  double notches = 0;
  switch (event.direction) {
    case GDK_SCROLL_UP: notches = -1; break;
    case GDK_SCROLL_DOWN: notches = 1; break;
    case GDK_SCROLL_SMOOTH: notches = event.delta_y; break;
    default: break;
  }
  // Sideways is no zoom: the page's.
  if (notches == 0) return false;
  const int steps = wheel_zoom_.add(notches);
  const WindowKeyAction action = steps < 0 ? WindowKeyAction::zoom_in : WindowKeyAction::zoom_out;
  for (int i = 0; i < std::abs(steps); ++i) guarded_callback("wheel_zoom", [&] { slot(action); });
  return true;
}

}  // namespace nimbra::gtk
