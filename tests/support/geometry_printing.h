#pragma once
// Test failures show points and rectangles as numbers, not bytes.
#include <ostream>

#include "platform/geometry.h"

namespace nimbra {

inline void PrintTo(const Point& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const Rect& r, std::ostream* out) {
  *out << "(" << r.x << ", " << r.y << ") " << r.width << "x" << r.height;
}

}  // namespace nimbra
