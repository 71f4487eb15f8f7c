/*
 * Chooses a new window's frame by trying a finite set of positions and keeping the cheapest.
 * candidates lists positions inside the work area, cost_of rates each one, and best_place keeps
 * the lowest by Cost's ordering. place_new_window first does this at the wanted size; only if the
 * best position still covers the launcher's input band does it repeat the search with the reduced
 * sizes from sizes_clear_of_band. Nothing is kept between calls.
 */
#include "browser/placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nimbra {
namespace {

// Frames that only touch have a width or height of 0 and so do not overlap. The check also stops
// two negative extents from multiplying into a positive area.
double overlap(const Rect& a, const Rect& b) {
  const double width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const double height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return width > 0 && height > 0 ? width * height : 0;
}

// The places tried: a grid over the work area, plus its centre and the places flush with
// the launcher's sides and below its address band, which a grid step may miss.
std::vector<Point> candidates(const PlacementScene& scene) {
  const Rect& area = scene.work_area;
  // The largest x that keeps the window inside the area. For an area 1920 wide from 0 and a window
  // 800 wide it is 1120: the grid stops at 1088 and 1120 is added after it. A window wider than
  // the area leaves only the left edge.
  const double right = area.x + std::max(0.0, area.width - scene.size.width);
  const double bottom = area.y + std::max(0.0, area.height - scene.size.height);
  std::vector<double> xs;
  std::vector<double> ys;
  for (double x = area.x; x < right; x += kCascadeStep) xs.push_back(x);
  for (double y = area.y; y < bottom; y += kCascadeStep) ys.push_back(y);
  xs.push_back(right);
  ys.push_back(bottom);
  xs.push_back(area.x + (area.width - scene.size.width) / 2);
  ys.push_back(area.y + (area.height - scene.size.height) / 2);
  if (const auto& launcher = scene.launcher) {
    xs.push_back(launcher->x + launcher->width);
    xs.push_back(launcher->x - scene.size.width);
    ys.push_back(launcher->y + kLauncherInputBand);
    ys.push_back(launcher->y + launcher->height);
    ys.push_back(launcher->y - scene.size.height);
  }
  std::vector<Point> points;
  for (double x : xs) {
    // Drops added places that fall outside, such as the spot left of a launcher with too little
    // room, or the centre of an oversized window.
    if (x < area.x || x > right) continue;
    for (double y : ys) {
      if (y < area.y || y > bottom) continue;
      points.push_back(Point{x, y});
    }
  }
  return points;
}

struct Cost {
  double input_band = 0;
  double covered = 0;
  bool corner_on_corner = false;
  double from_centre = 0;

  // Compares strictly in this order, so a later value counts only when the earlier ones are equal.
  // A place covering 9000 with its corner free beats one covering 4000 with its corner on another
  // window's.
  bool operator<(const Cost& other) const {
    if (input_band != other.input_band) return input_band < other.input_band;
    if (corner_on_corner != other.corner_on_corner) return !corner_on_corner;
    if (covered != other.covered) return covered < other.covered;
    return from_centre < other.from_centre;
  }
};

Cost cost_of(const PlacementScene& scene, const Point& at) {
  const Rect placed{at.x, at.y, scene.size.width, scene.size.height};
  Cost cost;
  if (const auto& launcher = scene.launcher) {
    // A launcher shorter than the band counts only to its real height: at 200 high, the band is
    // 200 and not 360.
    const Rect band{launcher->x, launcher->y, launcher->width, std::min(kLauncherInputBand, launcher->height)};
    cost.input_band = overlap(placed, band);
    cost.covered += overlap(placed, *launcher);
  }
  for (const Rect& window : scene.windows) {
    cost.covered += overlap(placed, window);
    // Both distances must be under the step: a window 31 away in x and y clashes, one 32 away in
    // either does not.
    if (std::abs(window.x - at.x) < kCascadeStep && std::abs(window.y - at.y) < kCascadeStep) {
      cost.corner_on_corner = true;
    }
  }
  const double cx = scene.work_area.x + (scene.work_area.width - scene.size.width) / 2;
  const double cy = scene.work_area.y + (scene.work_area.height - scene.size.height) / 2;
  cost.from_centre = std::hypot(at.x - cx, at.y - cy);
  return cost;
}

struct Placed {
  Point at;
  Cost cost;
};

Placed best_place(const PlacementScene& scene) {
  std::optional<Placed> best;
  for (const Point& at : candidates(scene)) {
    const Cost cost = cost_of(scene, at);
    // Only a strictly lower cost replaces the best, so the first place tried wins a tie and
    // duplicate candidates change nothing.
    if (!best || cost < best->cost) best = Placed{at, cost};
  }
  return best.value_or(Placed{Point{scene.work_area.x, scene.work_area.y}, Cost{}});
}

// The sizes that fit beside, below or above the launcher's band, largest first; none
// smaller than the least size.
std::vector<Size> sizes_clear_of_band(const PlacementScene& scene) {
  std::vector<Size> sizes;
  if (!scene.launcher) return sizes;
  const Rect& area = scene.work_area;
  const Rect& launcher = *scene.launcher;
  const double band_bottom = launcher.y + std::min(kLauncherInputBand, launcher.height);
  // The room below the band, then above the launcher. With an area from 0 to 1080 and a launcher
  // at y 100, 700 high, the band ends at 460, which leaves 620 below and 100 above.
  const double heights[] = {area.y + area.height - band_bottom, launcher.y - area.y};
  const double widths[] = {area.x + area.width - (launcher.x + launcher.width), launcher.x - area.x};
  for (double height : heights) {
    // Only one side shrinks at a time. Heights not below the wanted one are skipped, since the
    // full size has already been tried.
    if (height >= scene.min_size.height && height < scene.size.height) sizes.push_back({scene.size.width, height});
  }
  for (double width : widths) {
    if (width >= scene.min_size.width && width < scene.size.width) sizes.push_back({width, scene.size.height});
  }
  std::sort(sizes.begin(), sizes.end(),
            [](const Size& a, const Size& b) { return a.width * a.height > b.width * b.height; });
  return sizes;
}

}  // namespace

Rect place_new_window(const PlacementScene& scene) {
  const Placed full = best_place(scene);
  if (full.cost.input_band > 0) {
    for (const Size& size : sizes_clear_of_band(scene)) {
      PlacementScene smaller = scene;
      smaller.size = size;
      const Placed placed = best_place(smaller);
      // Sizes come largest first, so the first one that clears the band gives up the least area.
      // If none does, the full-size place below is used although it covers part of the band.
      if (placed.cost.input_band == 0) return Rect{placed.at.x, placed.at.y, size.width, size.height};
    }
  }
  return Rect{full.at.x, full.at.y, scene.size.width, scene.size.height};
}

}  // namespace nimbra
