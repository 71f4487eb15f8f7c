#include "browser/window_snap.h"

#include <cmath>
#include <optional>

#include "platform/window_rules.h"

namespace nimbra {
namespace {

// Edges this close are the same edge (frames come in whole points, sums may not).
constexpr double kSameEdge = 1e-6;

// A rectangle seen along one axis.
struct Span {
  double start = 0;
  double length = 0;
  double end() const { return start + length; }
};

enum class Axis { horizontal, vertical };

Span along(const Rect& r, Axis axis) {
  return axis == Axis::horizontal ? Span{r.x, r.width} : Span{r.y, r.height};
}

Span across(const Rect& r, Axis axis) {
  return along(r, axis == Axis::horizontal ? Axis::vertical : Axis::horizontal);
}

bool overlapping(Span a, Span b) { return a.start < b.end() - kSameEdge && b.start < a.end() - kSameEdge; }

bool same_edge(double a, double b) { return std::abs(a - b) <= kSameEdge; }

// One ends where the other starts.
bool flush(Span a, Span b) { return same_edge(a.end(), b.start) || same_edge(b.end(), a.start); }

// The nearest of the places offered for the window's start along one axis, within reach
// and leaving the window inside the work area; the first offered wins a tie.
class NearestPlace {
 public:
  NearestPlace(Span dropped, Span area, double reach) : dropped_(dropped), area_(area), reach_(reach) {}

  bool fits() const { return dropped_.length <= area_.length + kSameEdge; }

  void offer(double start) {
    const double distance = std::abs(start - dropped_.start);
    if (distance > reach_ + kSameEdge) return;
    if (fits() && (start < area_.start - kSameEdge || start + dropped_.length > area_.end() + kSameEdge)) return;
    if (best_ && distance >= best_distance_) return;
    best_ = start;
    best_distance_ = distance;
  }

  double place() const { return best_.value_or(dropped_.start); }

 private:
  Span dropped_;
  Span area_;
  double reach_;
  std::optional<double> best_;
  double best_distance_ = 0;
};

// Where the window's start goes along `axis`. With `settled` (the frame snapped once,
// without lining up), the windows it is flush against across the axis offer their
// edges along it too.
double place_along(Axis axis, const Rect& dropped, const Rect& area, const std::vector<Rect>& others,
                   const Rect* settled, double reach) {
  const Span window = along(dropped, axis);
  const Span bounds = along(area, axis);
  NearestPlace nearest(window, bounds, reach);
  nearest.offer(bounds.start);
  if (!nearest.fits()) return nearest.place();
  nearest.offer(bounds.end() - window.length);
  for (const Rect& other : others) {
    const Span theirs = along(other, axis);
    if (overlapping(across(dropped, axis), across(other, axis))) {
      nearest.offer(theirs.end());
      nearest.offer(theirs.start - window.length);
    }
    if (settled && flush(across(*settled, axis), across(other, axis))) {
      nearest.offer(theirs.start);
      nearest.offer(theirs.end() - window.length);
    }
  }
  return nearest.place();
}

}  // namespace

Rect snap_dropped_frame(const Rect& dropped, const std::vector<Rect>& work_areas, const std::vector<Rect>& others,
                        double reach) {
  const std::optional<Rect> area = screen_overlapped_most(dropped, work_areas);
  if (!area) return dropped;
  std::vector<Rect> neighbours;
  for (const Rect& other : others) {
    if (screen_overlapped_most(other, work_areas) == area) neighbours.push_back(other);
  }

  Rect settled = dropped;
  settled.x = place_along(Axis::horizontal, dropped, *area, neighbours, nullptr, reach);
  settled.y = place_along(Axis::vertical, dropped, *area, neighbours, nullptr, reach);

  const double x = place_along(Axis::horizontal, dropped, *area, neighbours, &settled, reach);
  const double y = place_along(Axis::vertical, dropped, *area, neighbours, &settled, reach);
  Rect snapped = settled;
  // Lining up along one axis moves the window off the edge it was flush against on the
  // other, which that axis's lining up relied on: of two, only the nearer holds.
  if (!same_edge(x, settled.x) && !same_edge(y, settled.y)) {
    if (std::abs(x - settled.x) <= std::abs(y - settled.y)) {
      snapped.x = x;
    } else {
      snapped.y = y;
    }
    return snapped;
  }
  snapped.x = x;
  snapped.y = y;
  return snapped;
}

}  // namespace nimbra
