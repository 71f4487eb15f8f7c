// Monitors and the pointer.
#include <algorithm>
#include <string>
#include <utility>

#include "platform/gtk/gtk_shell_impl.h"

namespace nimbra::gtk {

namespace {

PhysicalRect physical(const GdkRectangle& r, int scale) {
  return PhysicalRect{r.x * scale, r.y * scale, static_cast<uint32_t>(std::max(r.width, 0) * scale),
                      static_cast<uint32_t>(std::max(r.height, 0) * scale)};
}

Rect points(const GdkRectangle& r) {
  return Rect{static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
              static_cast<double>(r.height)};
}

}  // namespace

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
    m.name = model ? model : ("monitor-" + std::to_string(i));
    m.scale_factor = scale;
    m.frame = points(geometry);
    m.work_area = points(work);
    m.physical_frame = physical(geometry, scale);
    m.physical_work_area = physical(work, scale);
    m.primary = monitor == primary;
    result.push_back(std::move(m));
  }
  return result;
}

std::vector<Monitor> GtkShell::monitors() {
  auto result = call_on_main([this]() -> Result<std::vector<Monitor>> { return monitors_now(); });
  return result ? *result : std::vector<Monitor>{};
}

std::optional<Monitor> GtkShell::primary_monitor() {
  for (auto& monitor : monitors()) {
    if (monitor.primary) return monitor;
  }
  return std::nullopt;
}

Result<Point> GtkShell::pointer_position() {
  return call_on_main([]() -> Result<Point> {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail(kShellNoPointerMessage);
    double x = 0;
    double y = 0;
    gdk_device_get_position_double(pointer, nullptr, &x, &y);
    return Point{x, y};
  });
}

}  // namespace nimbra::gtk
