// Monitors and the pointer.
#include <algorithm>
#include <string>
#include <utility>

#include "platform/gtk/gtk_shell_impl.h"
#include "platform/gtk/desktop_session.h"

namespace nimbra::gtk {

namespace {

// Scales a rectangle from GDK's application pixels to device pixels: 1920x1080 at x 1920 with
// scale 2 becomes 3840x2160 at x 3840. A negative size is raised to 0 before the cast, because it
// would otherwise wrap to a huge unsigned number; x and y keep their sign, since a monitor can lie
// left of or above the origin.
PhysicalRect physical(const GdkRectangle& r, int scale) {
  return PhysicalRect{r.x * scale, r.y * scale, static_cast<uint32_t>(std::max(r.width, 0) * scale),
                      static_cast<uint32_t>(std::max(r.height, 0) * scale)};
}

Rect points(const GdkRectangle& r) {
  return Rect{static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
              static_cast<double>(r.height)};
}

}  // namespace

// Reads the monitor list from GDK afresh on each call, so nothing here goes stale when a screen is
// plugged in or removed. It touches GDK directly, which is why monitors() runs it through
// call_on_main. Without a display the list is empty.
std::vector<Monitor> GtkShell::monitors_now() const {
  std::vector<Monitor> result;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return result;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    GdkRectangle geometry{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    const int scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
    const char* model = gdk_monitor_get_model(monitor);
    Monitor m;
    // The index stands in when GDK knows no model, giving "monitor-0" for the first. Two screens
    // of the same model share a name, so it is no unique key.
    m.name = model ? model : ("monitor-" + std::to_string(i));
    m.scale_factor = scale;
    m.frame = points(geometry);
    m.work_area = points(work);
    m.physical_frame = physical(geometry, scale);
    m.physical_work_area = physical(work, scale);
    // GDK may name no primary monitor; the null then matches no entry and primary_monitor()
    // returns nullopt.
    m.primary = monitor == primary;
    result.push_back(std::move(m));
  }
  return result;
}

std::vector<Monitor> GtkShell::monitors() {
  auto result = call_on_main([this]() -> Result<std::vector<Monitor>> { return monitors_now(); });
  // A failed call to the main thread looks the same to callers as having no monitors.
  return result ? *result : std::vector<Monitor>{};
}

std::optional<Monitor> GtkShell::primary_monitor() {
  for (auto& monitor : monitors()) {
    if (monitor.primary) return monitor;
  }
  return std::nullopt;
}

Result<Point> GtkShell::pointer_position() {
  return call_on_main([this]() -> Result<Point> {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail(kShellNoPointerMessage);
    double x = 0;
    double y = 0;
    gdk_device_get_position_double(pointer, nullptr, &x, &y);
    const Point from_x_server{x, y};
    // Without a feed, or before its first report, the X server's answer is all there is.
    auto reported = kwin_pointer_ ? kwin_pointer_->last() : std::nullopt;
    if (!reported) return from_x_server;
    // The compositor says which window the pointer is over; the X server may still answer
    // the last place it saw, inside a window the pointer has left or outside the one it
    // just came into. Its finer place stands only where the two agree.
    if (reported->window == 0) return reported->position;
    // A window that is not in this shell's list gives null here, and the compositor's position is
    // used.
    std::shared_ptr<GtkShellWindow> under = window_with_x11_id(reported->window);
    if (under && rect_contains(under->frame_points(), from_x_server)) return from_x_server;
    return reported->position;
  });
}

Result<HeldInput> GtkShell::held_input() {
  return call_on_main([]() -> Result<HeldInput> {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail(kShellNoPointerMessage);
    // A query of the X server, not GDK's record of the events it saw: while the window
    // manager holds the pointer for a drag, the release never reaches us.
    GdkModifierType mask{};
    gdk_device_get_state(pointer, gdk_screen_get_root_window(gdk_display_get_default_screen(display)), nullptr,
                         &mask);
    // Only the first three buttons count as held; others leave `button` false.
    constexpr int kButtons = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK;
    return HeldInput{.button = (mask & kButtons) != 0, .shift = (mask & GDK_SHIFT_MASK) != 0};
  });
}

PointerReach GtkShell::pointer_reach() {
  auto reach = call_on_main([this]() -> Result<PointerReach> {
    // Outside Wayland the X server sees the pointer everywhere, and under Wayland the feed makes
    // up for what it misses. Wayland without a feed leaves only X11 windows.
    if (!wayland_session_ || kwin_pointer_) return PointerReach::everywhere;
    return PointerReach::x11_windows_only;
  });
  return reach ? *reach : PointerReach::everywhere;
}

void GtkShell::start_compositor_pointer_feed() {
  // Set before the KWin check, so a Wayland session without KWin still makes pointer_reach()
  // answer x11_windows_only.
  wayland_session_ = is_wayland_session();
  if (!wayland_session_) return;
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_.get()));
  if (!KWinPointerFeed::session_has_kwin(bus)) return;
  // The callback holds a bare `this`, so the feed must not outlive the shell; run() resets it once
  // the loop has ended.
  kwin_pointer_ = KWinPointerFeed::start(bus, config_.application_id + ".pointer", g_get_user_runtime_dir(),
                                         [this](const std::optional<KWinPointerReport>& before,
                                                const KWinPointerReport& now) { compositor_pointer_moved(before, now); });
}

std::shared_ptr<GtkShellWindow> GtkShell::window_with_x11_id(uint32_t id) {
  const std::vector<std::shared_ptr<GtkShellWindow>> windows = native_windows();
  for (const auto& window : windows) {
    if (window->x11_id() == id) return window;
  }
  return nullptr;
}

// Turns a change of window into leave and enter calls; movement within one window sends nothing.
// Going from window 5 to 9 gives 5 false and 9 true, in list order, so the enter can come first.
// Going from 5 to 0 gives only the leave.
void GtkShell::compositor_pointer_moved(const std::optional<KWinPointerReport>& before, const KWinPointerReport& now) {
  const uint32_t was = before ? before->window : 0;
  if (was == now.window) return;
  // A copy of the list, taken with the mutex released again, so a crossing handler may open or
  // close windows during the loop.
  const std::vector<std::shared_ptr<GtkShellWindow>> windows = native_windows();
  for (const auto& window : windows) {
    const uint32_t id = window->x11_id();
    // Zero also means "no window" in `was` and `now.window`, so a window without an id would
    // otherwise match it.
    if (id == 0) continue;
    if (id == was) window->deliver_crossing(false);
    if (id == now.window) window->deliver_crossing(true);
  }
}

}  // namespace nimbra::gtk
