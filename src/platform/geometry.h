#pragma once
// Geometry of the window shell. Screen coordinates are global desktop coordinates with
// the origin at the top-left corner of the desktop and y growing downwards (X11). Lengths
// in points (logical pixels) are doubles; physical pixels are integers. Physical = points
// × the scale factor of the window or monitor concerned.
#include <cstdint>

namespace nimbra {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

// (x, y) is the top-left corner.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalRect {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PhysicalRect&) const = default;
};

// Half-open containment: the left and top edges are inside, the right and bottom are not.
inline bool rect_contains(const Rect& r, const Point& p) {
  return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height;
}

}  // namespace nimbra
