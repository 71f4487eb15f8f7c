
#include <algorithm>
#include <cmath>

#include "platform/gtk/gtk_shell_impl.h"
#include "platform/window_rules.h"

namespace nimbra::gtk {

namespace {

int to_points(int64_t physical, int scale) {
  return static_cast<int>(std::lround(static_cast<double>(physical) / std::max(scale, 1)));
}

GdkWindowEdge edge_of(ResizeDirection direction) {
  switch (direction) {
    case ResizeDirection::east: return GDK_WINDOW_EDGE_EAST;
    case ResizeDirection::north: return GDK_WINDOW_EDGE_NORTH;
    case ResizeDirection::north_east: return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeDirection::north_west: return GDK_WINDOW_EDGE_NORTH_WEST;
    case ResizeDirection::south: return GDK_WINDOW_EDGE_SOUTH;
    case ResizeDirection::south_east: return GDK_WINDOW_EDGE_SOUTH_EAST;
    case ResizeDirection::south_west: return GDK_WINDOW_EDGE_SOUTH_WEST;
    case ResizeDirection::west: return GDK_WINDOW_EDGE_WEST;
  }
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

// Where a pointer drag starts: where the press that led to the request went down, with
// its button. nullopt when no button is held (a drag would never end well).
struct DragStart {
  gint button;
  gint root_x;
  gint root_y;
  guint32 time;
};

// The window manager moves the window's edge (or the window) by as far as the pointer goes
// from the start it is given. The request comes through the page, some milliseconds after
// the press, and a quick hand is further on by then: started from the pointer's place at
// that moment, the edge would trail the pointer by that much for the whole drag and the
// release would leave the pointer outside the window. The press's own place keeps the
// pointer where it took hold of the window.
std::optional<DragStart> drag_start(GtkShell& shell, GtkWindow* window, const std::string& window_label) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(GTK_WIDGET(window)));
  GdkModifierType mask{};
  gdk_device_get_state(pointer, root, nullptr, &mask);
  if ((mask & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) == 0) return std::nullopt;
  gint x = 0;
  gint y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  DragStart start{1, x, y, GDK_CURRENT_TIME};
  if (auto press = shell.last_button_press()) {
    start.button = static_cast<gint>(press->button);
    auto pressed = shell.web_view(press->view_label);
    if (pressed && pressed->window_label() == window_label) {
      start.root_x = static_cast<gint>(std::lround(press->root_x));
      start.root_y = static_cast<gint>(std::lround(press->root_y));
    }
  }
  // The X server's time now, not the press's: handing the pointer to the window manager
  // first releases our grab, and the server ignores a release dated before the grab it
  // would end. After a drag the window manager took the button's release, so the next
  // press may reach us late or not at all and its time would be too old.
  if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window)); native && GDK_IS_X11_WINDOW(native)) {
    start.time = gdk_x11_get_server_time(native);
  }
  return start;
}

// The window manager takes the pointer for a drag and gets its release; the page that
// was pressed would think the button still down and take the next press for no press at
// all (every second drag did nothing). It is told the button went up.
void release_button_in_pressed_view(GtkShell& shell, const DragStart& start) {
  auto press = shell.last_button_press();
  if (!press) return;
  auto view = std::dynamic_pointer_cast<GtkShellWebView>(shell.web_view(press->view_label));
  if (!view || !view->exists()) return;
  GtkWidget* widget = GTK_WIDGET(view->native());
  GdkWindow* target = gtk_widget_get_window(widget);
  if (!target) return;
  gint origin_x = 0;
  gint origin_y = 0;
  gdk_window_get_origin(target, &origin_x, &origin_y);
  GdkEvent* release = gdk_event_new(GDK_BUTTON_RELEASE);
  release->button.window = GDK_WINDOW(g_object_ref(target));
  release->button.send_event = TRUE;
  release->button.time = start.time;
  release->button.x_root = start.root_x;
  release->button.y_root = start.root_y;
  release->button.x = start.root_x - origin_x;
  release->button.y = start.root_y - origin_y;
  release->button.button = static_cast<guint>(start.button);
  release->button.state = static_cast<GdkModifierType>(GDK_BUTTON1_MASK << (start.button - 1));
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr) gdk_event_set_device(release, pointer);
  gtk_widget_event(widget, release);
  gdk_event_free(release);
}

}  // namespace

GtkShellWindow::GtkShellWindow(GtkShell& shell, const WindowOptions& options)
    : Window(shell, options.label), shell_(shell), events_(options.events) {}

GtkShellWindow::~GtkShellWindow() {
  // Signals refer to this object; they go before it does.
  connections_.clear();
}

void GtkShellWindow::build(const WindowOptions& options) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window_ref_ = GObjectPtr<GtkWindow>::retain(GTK_WINDOW(widget));
  window_ = GTK_WINDOW(widget);
  gtk_window_set_title(window_, options.title.c_str());
  gtk_window_set_decorated(window_, options.decorations);
  gtk_window_set_resizable(window_, options.resizable);
  gtk_window_set_skip_taskbar_hint(window_, options.skip_taskbar);
  gtk_window_set_skip_pager_hint(window_, options.skip_taskbar);
  gtk_window_set_focus_on_map(window_, options.focused);
  gtk_window_set_default_size(window_, static_cast<gint>(std::lround(options.inner_size.width)),
                              static_cast<gint>(std::lround(options.inner_size.height)));
  if (options.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = static_cast<gint>(std::lround(options.min_inner_size->width));
    hints.min_height = static_cast<gint>(std::lround(options.min_inner_size->height));
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  on_top_ = options.always_on_top;
  above_others_while_focused_ = options.above_others_while_focused;
  gtk_window_set_keep_above(window_, on_top_);

  // A see-through background needs an RGBA visual, and that only shows with a compositor.
  GdkScreen* screen = gtk_widget_get_screen(widget);
  if ((options.transparent || !options.decorations) && gdk_screen_is_composited(screen)) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(widget, visual);
      gtk_widget_set_app_paintable(widget, TRUE);
    }
  }

  if (options.centered) {
    // The work area of the monitor under the pointer, else the primary one.
    auto monitors = shell_.monitors_now();
    std::optional<Monitor> target;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr) {
      double px = 0;
      double py = 0;
      gdk_device_get_position_double(pointer, nullptr, &px, &py);
      for (const auto& monitor : monitors) {
        if (rect_contains(monitor.frame, Point{px, py})) {
          target = monitor;
          break;
        }
      }
    }
    for (const auto& monitor : monitors) {
      if (!target && monitor.primary) target = monitor;
    }
    if (!target && !monitors.empty()) target = monitors.front();
    if (target) {
      const Rect& area = target->work_area;
      gtk_window_move(window_, static_cast<gint>(std::lround(area.x + (area.width - options.inner_size.width) / 2)),
                      static_cast<gint>(std::lround(area.y + (area.height - options.inner_size.height) / 2)));
    }
  } else if (options.position) {
    gtk_window_move(window_, static_cast<gint>(std::lround(options.position->x)),
                    static_cast<gint>(std::lround(options.position->y)));
  }

  // Framed web views sit on a layout (which asks for no size of its own, so the window
  // can shrink to its minimum); views that fill the window lie on the overlay above it.
  overlay_ = GTK_OVERLAY(gtk_overlay_new());
  layout_ = GTK_LAYOUT(gtk_layout_new(nullptr, nullptr));
  gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(layout_));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(overlay_));
  gtk_widget_show_all(GTK_WIDGET(overlay_));

  gtk_widget_add_events(widget, GDK_VISIBILITY_NOTIFY_MASK | GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);
  connections_.emplace_back(widget, "delete-event", G_CALLBACK(&GtkShellWindow::on_delete), this);
  connections_.emplace_back(widget, "destroy", G_CALLBACK(&GtkShellWindow::on_destroy), this);
  connections_.emplace_back(widget, "show", G_CALLBACK(&GtkShellWindow::on_shown_or_hidden), this);
  connections_.emplace_back(widget, "hide", G_CALLBACK(&GtkShellWindow::on_shown_or_hidden), this);
  connections_.emplace_back(widget, "configure-event", G_CALLBACK(&GtkShellWindow::on_configure), this);
  connections_.emplace_back(widget, "focus-in-event", G_CALLBACK(&GtkShellWindow::on_focus_in), this);
  connections_.emplace_back(widget, "focus-out-event", G_CALLBACK(&GtkShellWindow::on_focus_out), this);
  connections_.emplace_back(widget, "window-state-event", G_CALLBACK(&GtkShellWindow::on_window_state), this);
  connections_.emplace_back(widget, "key-press-event", G_CALLBACK(&GtkShellWindow::on_key_press), this);
  connections_.emplace_back(widget, "key-release-event", G_CALLBACK(&GtkShellWindow::on_key_release), this);
  connections_.emplace_back(widget, "visibility-notify-event", G_CALLBACK(&GtkShellWindow::on_visibility), this);
  connections_.emplace_back(widget, "notify::scale-factor", G_CALLBACK(&GtkShellWindow::on_scale_factor), this);

  last_scale_ = scale();
  if (options.visible) gtk_widget_show(widget);
}

WindowEvents GtkShellWindow::events_copy() const {
  std::lock_guard lock(events_mutex_);
  return events_;
}

void GtkShellWindow::set_events(WindowEvents events) {
  std::lock_guard lock(events_mutex_);
  events_ = std::move(events);
}

int GtkShellWindow::scale() const { return std::max(gtk_widget_get_scale_factor(GTK_WIDGET(window_)), 1); }

Rect GtkShellWindow::frame_points() const {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  const bool mapped = gdk_window && gtk_widget_get_mapped(GTK_WIDGET(window_));
  if (mapped && gtk_window_get_decorated(window_)) {
    GdkRectangle extents{};
    gdk_window_get_frame_extents(gdk_window, &extents);
    return Rect{static_cast<double>(extents.x), static_cast<double>(extents.y), static_cast<double>(extents.width),
                static_cast<double>(extents.height)};
  }
  // Without decorations the frame is the window itself, whose place GDK keeps from its
  // configure events: no trip to the X server (the leave watchers read it 50 times a
  // second between them).
  gint x = 0;
  gint y = 0;
  gint w = 0;
  gint h = 0;
  if (mapped) {
    gdk_window_get_position(gdk_window, &x, &y);
  } else {
    gtk_window_get_position(window_, &x, &y);
  }
  gtk_window_get_size(window_, &w, &h);
  return Rect{static_cast<double>(x), static_cast<double>(y), static_cast<double>(w), static_cast<double>(h)};
}

Rect GtkShellWindow::content_points() const {
  // Read from the same place as the frame, so the two never disagree mid-move.
  if (!gtk_window_get_decorated(window_)) return frame_points();
  gint w = 0;
  gint h = 0;
  gtk_window_get_size(window_, &w, &h);
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk_window && gtk_widget_get_mapped(GTK_WIDGET(window_))) {
    gint x = 0;
    gint y = 0;
    gdk_window_get_origin(gdk_window, &x, &y);
    return Rect{static_cast<double>(x), static_cast<double>(y), static_cast<double>(w), static_cast<double>(h)};
  }
  gint x = 0;
  gint y = 0;
  gtk_window_get_position(window_, &x, &y);
  return Rect{static_cast<double>(x), static_cast<double>(y), static_cast<double>(w), static_cast<double>(h)};
}

PhysicalPosition GtkShellWindow::outer_position_now() const {
  if (page_fullscreen_) return page_fullscreen_->position;
  Rect frame = frame_points();
  int s = scale();
  return PhysicalPosition{static_cast<int32_t>(std::lround(frame.x * s)), static_cast<int32_t>(std::lround(frame.y * s))};
}

PhysicalSize GtkShellWindow::inner_size_now() const {
  if (page_fullscreen_) return page_fullscreen_->size;
  gint w = 0;
  gint h = 0;
  gtk_window_get_size(window_, &w, &h);
  int s = scale();
  return PhysicalSize{static_cast<uint32_t>(std::max(w, 0) * s), static_cast<uint32_t>(std::max(h, 0) * s)};
}

// ----- Visibility and focus --------------------------------------------------------------

Status GtkShellWindow::show_impl() {
  gtk_widget_show(GTK_WIDGET(window_));
  return {};
}

Status GtkShellWindow::hide_impl() {
  gtk_widget_hide(GTK_WIDGET(window_));
  return {};
}

Result<bool> GtkShellWindow::is_visible_impl() { return visible_.load(); }

Status GtkShellWindow::unminimize_impl() {
  gtk_window_deiconify(window_);
  return {};
}

Result<bool> GtkShellWindow::is_minimized_impl() { return minimized_; }

Status GtkShellWindow::set_focus_impl() {
  GtkWidget* widget = GTK_WIDGET(window_);
  if (!gtk_widget_get_visible(widget)) return {};
  // Asked for by the user, a window at the normal level comes above the floating
  // windows (kept above everything) until the user leaves it.
  if (!on_top_ && !raised_for_user_) {
    raised_for_user_ = true;
    apply_keep_above();
  }
  // A server timestamp lets the window manager accept the activation.
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  guint32 time = gdk_window ? gdk_x11_get_server_time(gdk_window) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(window_, time);
  // The keyboard goes to the page: a window of views has no focus widget of its own.
  if (!gtk_window_get_focus(window_)) {
    for (const auto& view : shell_.web_views()) {
      if (view->window_label() != label() || view->kind() != WebViewKind::content) continue;
      if (auto native = std::static_pointer_cast<GtkShellWebView>(view)->native()) {
        gtk_widget_grab_focus(GTK_WIDGET(native));
      }
      break;
    }
  }
  return {};
}

Status GtkShellWindow::set_title_impl(std::string title) {
  gtk_window_set_title(window_, title.c_str());
  return {};
}

// ----- Geometry --------------------------------------------------------------------------

Result<PhysicalPosition> GtkShellWindow::outer_position_impl() { return outer_position_now(); }

Result<PhysicalSize> GtkShellWindow::inner_size_impl() { return inner_size_now(); }

Result<double> GtkShellWindow::scale_factor_impl() { return static_cast<double>(scale()); }

Status GtkShellWindow::set_outer_position_impl(PhysicalPosition position) {
  int s = scale();
  gtk_window_move(window_, to_points(position.x, s), to_points(position.y, s));
  return {};
}

Status GtkShellWindow::set_inner_size_impl(PhysicalSize size) {
  int s = scale();
  gtk_window_resize(window_, std::max(to_points(size.width, s), 1), std::max(to_points(size.height, s), 1));
  return {};
}

Result<Rect> GtkShellWindow::frame_impl() { return frame_points(); }

Result<Rect> GtkShellWindow::content_rect_impl() { return content_points(); }

Status GtkShellWindow::set_frame_impl(Rect frame) {
  // The frame includes any decorations; the window is sized by its content.
  Rect outer = frame_points();
  Rect inner = content_points();
  double extra_w = std::max(outer.width - inner.width, 0.0);
  double extra_h = std::max(outer.height - inner.height, 0.0);
  gtk_window_move(window_, static_cast<gint>(std::lround(frame.x)), static_cast<gint>(std::lround(frame.y)));
  gtk_window_resize(window_, std::max(static_cast<gint>(std::lround(frame.width - extra_w)), 1),
                    std::max(static_cast<gint>(std::lround(frame.height - extra_h)), 1));
  return {};
}

Result<std::optional<Rect>> GtkShellWindow::screen_frame_impl() {
  std::vector<Rect> screens;
  for (const auto& monitor : shell_.monitors_now()) screens.push_back(monitor.frame);
  return screen_overlapped_most(frame_points(), screens);
}

// ----- Level and desktop behaviour ----------------------------------------------------------

void GtkShellWindow::apply_keep_above() { gtk_window_set_keep_above(window_, on_top_ || raised_for_user_); }

Status GtkShellWindow::set_always_on_top_impl(bool on_top) {
  on_top_ = on_top;
  apply_keep_above();
  return {};
}

Result<bool> GtkShellWindow::is_always_on_top_impl() { return on_top_; }

Status GtkShellWindow::set_on_every_workspace_impl(bool on_every) {
  on_every_workspace_ = on_every;
  if (on_every) {
    gtk_window_stick(window_);
  } else {
    gtk_window_unstick(window_);
  }
  return {};
}

Result<bool> GtkShellWindow::is_on_every_workspace_impl() { return on_every_workspace_; }

Status GtkShellWindow::raise_without_focus_impl() {
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_))) gdk_window_raise(gdk_window);
  return {};
}

Result<WindowSpaceState> GtkShellWindow::space_state_impl() {
  WindowSpaceState state;
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  const bool mapped = gtk_widget_get_mapped(widget);
  state.occlusion_visible = mapped && !minimized_ && !fully_obscured_;
  state.on_active_space = true;
  if (gdk_window && mapped && GDK_IS_X11_WINDOW(gdk_window) && !on_every_workspace_) {
    // 0xFFFFFFFF: on every workspace.
    guint32 desktop = gdk_x11_window_get_desktop(gdk_window);
    guint32 current = gdk_x11_screen_get_current_desktop(gtk_widget_get_screen(widget));
    state.on_active_space = desktop == 0xFFFFFFFFu || desktop == current;
  }
  return state;
}

// ----- Drags -------------------------------------------------------------------------------

Status GtkShellWindow::start_dragging_impl() {
  auto start = drag_start(shell_, window_, label());
  if (!start) return {};  // the button is already up: nothing to drag
  gtk_window_begin_move_drag(window_, start->button, start->root_x, start->root_y, start->time);
  release_button_in_pressed_view(shell_, *start);
  return {};
}

Status GtkShellWindow::start_resize_dragging_impl(ResizeDirection direction) {
  auto start = drag_start(shell_, window_, label());
  if (!start) return {};
  gtk_window_begin_resize_drag(window_, edge_of(direction), start->button, start->root_x, start->root_y,
                               start->time);
  release_button_in_pressed_view(shell_, *start);
  return {};
}

// ----- Close and destroy ---------------------------------------------------------------------

void GtkShellWindow::run_close_request() {
  CloseDecision decision = CloseDecision::allow;
  if (shell_.delivering_events()) {
    if (auto slot = events_copy().close_requested) {
      guarded_callback("close_requested", [&] { decision = slot(); });
    }
  }
  if (decision == CloseDecision::allow && exists_) gtk_widget_destroy(GTK_WIDGET(window_));
}

Status GtkShellWindow::close_impl() {
  run_close_request();
  return {};
}

Status GtkShellWindow::destroy_impl() {
  gtk_widget_destroy(GTK_WIDGET(window_));
  return {};
}

Result<std::shared_ptr<WebView>> GtkShellWindow::add_web_view_impl(WebViewOptions options) {
  return shell_.create_web_view(*this, std::move(options));
}

// ----- Signals ---------------------------------------------------------------------------------

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWindow*>(self_ptr);
  // The decision is ours: keep GTK from destroying the window on its own.
  guarded_callback("delete", [&] {
    auto keep = self->shared_from_this();
    self->run_close_request();
  });
  return TRUE;
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWindow*>(self_ptr);
  guarded_callback("destroy", [&] {
    auto keep = self->shared_from_this();
    if (!self->exists_.exchange(false)) return;
    self->connections_.clear();
    self->fullscreen_hint_timer_.remove();
    self->fullscreen_hint_ = nullptr;  // destroyed with the window
    // Released on the main thread; a worker thread may hold this object last.
    self->window_ = nullptr;
    self->window_ref_.reset();
    self->shell_.window_destroyed(self->label());
    if (self->shell_.delivering_events()) {
      if (auto slot = self->events_copy().destroyed) guarded_callback("destroyed", slot);
    }
  });
}

void GtkShellWindow::on_shown_or_hidden(GtkWidget* widget, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWindow*>(self_ptr);
  const bool visible = gtk_widget_get_visible(widget);
  self->visible_.store(visible);
  // A hidden window is silent, sound made by script included; shown, it may sound again.
  guarded_callback("mute", [&] {
    for (const auto& view : self->shell_.web_views()) {
      if (view->window_label() != self->label() || view->kind() != WebViewKind::content) continue;
      std::static_pointer_cast<GtkShellWebView>(view)->silence_while_hidden(!visible);
    }
  });
}

gboolean GtkShellWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWindow*>(self_ptr);
  guarded_callback("configure", [&] {
    auto keep = self->shared_from_this();
    if (self->page_fullscreen_) {
      // The fullscreen page fills the window alone; the window's own geometry stays the
      // normal one meanwhile.
      gint w = 0;
      gint h = 0;
      gtk_window_get_size(self->window_, &w, &h);
      GtkWidget* view = self->page_fullscreen_->view;
      if (gtk_widget_get_parent(view) == GTK_WIDGET(self->layout_)) {
        gtk_layout_move(self->layout_, view, 0, 0);
        gtk_widget_set_size_request(view, std::max(w, 1), std::max(h, 1));
      }
      return;
    }
    PhysicalPosition position = self->outer_position_now();
    PhysicalSize size = self->inner_size_now();
    const bool moved = self->last_position_ != position;
    const bool resized = self->last_size_ != size;
    self->last_position_ = position;
    self->last_size_ = size;
    if (!self->shell_.delivering_events()) return;
    auto events = self->events_copy();
    if (moved && events.moved) guarded_callback("moved", [&] { events.moved(position); });
    if (resized && events.resized) guarded_callback("resized", [&] { events.resized(size); });
  });
  return FALSE;
}

gboolean GtkShellWindow::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWindow*>(self_ptr);
  guarded_callback("focus_in", [&] {
    auto keep = self->shared_from_this();
    // Clicked into, or reached by the keyboard: the user works in it, nothing may cover it.
    if (self->above_others_while_focused_ && !self->on_top_ && !self->raised_for_user_) {
      self->raised_for_user_ = true;
      self->apply_keep_above();
    }
    if (!self->shell_.delivering_events()) return;
    if (auto slot = self->events_copy().focus_changed) slot(true);
  });
  return FALSE;
}

gboolean GtkShellWindow::on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWindow*>(self_ptr);
  guarded_callback("focus_out", [&] {
    auto keep = self->shared_from_this();
    if (self->raised_for_user_) {
      // The user went elsewhere: back to the normal level, under the floating windows.
      self->raised_for_user_ = false;
      self->apply_keep_above();
    }
    if (!self->shell_.delivering_events()) return;
    if (auto slot = self->events_copy().focus_changed) slot(false);
  });
  return FALSE;
}

gboolean GtkShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWindow*>(self_ptr);
  self->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  guarded_callback("window_state", [&] {
    if (!self->page_fullscreen_) return;
    const bool fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (fullscreen) {
      self->page_fullscreen_->window_fullscreen = true;
    } else if (self->page_fullscreen_->window_fullscreen && self->page_fullscreen_->leaving) {
      self->restore_from_page_fullscreen();
    }
  });
  return FALSE;
}

// Before any view hears the key: the window's own keys are taken here, so a page cannot
// keep them. Escape leaves a page's fullscreen whatever the engine makes of the key: when
// one element's fullscreen was handed to another, the engine may no longer count the
// second as its own and let the key pass. The page's own key handling still gets Escape.
gboolean GtkShellWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWindow*>(self_ptr);
  bool taken = false;
  guarded_callback("window_key", [&] {
    auto keep = self->shared_from_this();
    taken = self->take_window_key(*event);
  });
  if (taken) return TRUE;
  if (event->keyval != GDK_KEY_Escape || !self->page_fullscreen_ || !self->page_fullscreen_->view) return FALSE;
  guarded_callback("fullscreen_escape", [&] {
    if (!WEBKIT_IS_WEB_VIEW(self->page_fullscreen_->view)) return;
    constexpr const char* kLeave = "document.fullscreenElement && document.exitFullscreen().catch(function () {})";
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(self->page_fullscreen_->view), kLeave, -1, kShellWorld,
                                        nullptr, nullptr, nullptr, nullptr);
  });
  return FALSE;
}

// ----- A page's fullscreen -------------------------------------------------------------------

void GtkShellWindow::enter_page_fullscreen(GtkWidget* view) {
  // Back to fullscreen before the window went back (one element's fullscreen handed to
  // another): it stays as it is.
  if (page_fullscreen_) {
    page_fullscreen_->leaving = false;
    return;
  }
  if (!exists_ || gtk_widget_get_parent(view) != GTK_WIDGET(layout_)) return;
  PageFullscreen state;
  state.position = outer_position_now();
  state.size = inner_size_now();
  state.view = view;
  gint x = 0;
  gint y = 0;
  gint w = 0;
  gint h = 0;
  gtk_container_child_get(GTK_CONTAINER(layout_), view, "x", &x, "y", &y, nullptr);
  gtk_widget_get_size_request(view, &w, &h);
  state.view_frame = Rect{static_cast<double>(x), static_cast<double>(y), static_cast<double>(w),
                          static_cast<double>(h)};
  // The toolbar and the edges make way for the page.
  GList* children = gtk_container_get_children(GTK_CONTAINER(layout_));
  for (GList* child = children; child; child = child->next) {
    auto* widget = static_cast<GtkWidget*>(child->data);
    if (widget == view || !gtk_widget_get_visible(widget)) continue;
    gtk_widget_hide(widget);
    state.hidden.push_back(widget);
  }
  g_list_free(children);
  page_fullscreen_ = std::move(state);
  show_fullscreen_hint();
}

void GtkShellWindow::leave_page_fullscreen() {
  // A window the window manager never made fullscreen goes back at once; otherwise once
  // it reports the window normal again (its last fullscreen resize is not the user's).
  if (!page_fullscreen_) return;
  page_fullscreen_->leaving = true;
  if (!page_fullscreen_->window_fullscreen) restore_from_page_fullscreen();
}

void GtkShellWindow::restore_from_page_fullscreen() {
  PageFullscreen state = std::move(*page_fullscreen_);
  page_fullscreen_.reset();
  if (!exists_) return;
  hide_fullscreen_hint();
  for (GtkWidget* widget : state.hidden) gtk_widget_show(widget);
  if (gtk_widget_get_parent(state.view) == GTK_WIDGET(layout_)) {
    gtk_layout_move(layout_, state.view, static_cast<gint>(state.view_frame.x), static_cast<gint>(state.view_frame.y));
    gtk_widget_set_size_request(state.view, static_cast<gint>(state.view_frame.width),
                                static_cast<gint>(state.view_frame.height));
  }
  const int s = scale();
  gtk_window_move(window_, state.position.x / s, state.position.y / s);
  gtk_window_resize(window_, std::max(static_cast<gint>(state.size.width) / s, 1),
                    std::max(static_cast<gint>(state.size.height) / s, 1));
  // What the application last heard; the configure events of the way back report nothing
  // new unless the window ends up elsewhere.
  last_position_ = state.position;
  last_size_ = state.size;
}

gboolean GtkShellWindow::on_visibility(GtkWidget*, GdkEventVisibility* event, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWindow*>(self_ptr);
  self->fully_obscured_ = event->state == GDK_VISIBILITY_FULLY_OBSCURED;
  return FALSE;
}

void GtkShellWindow::on_scale_factor(GObject*, GParamSpec*, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWindow*>(self_ptr);
  guarded_callback("scale_factor", [&] {
    auto keep = self->shared_from_this();
    int now = self->scale();
    if (now == self->last_scale_) return;
    self->last_scale_ = now;
    PhysicalSize size = self->inner_size_now();
    self->last_size_ = size;
    if (!self->shell_.delivering_events()) return;
    if (auto slot = self->events_copy().scale_factor_changed) slot(static_cast<double>(now), size);
  });
}

}  // namespace nimbra::gtk
