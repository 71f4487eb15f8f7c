#include <gtest/gtest.h>

#include <vector>

#include "browser/window_snap.h"
#include "geometry_printing.h"

namespace nimbra {
namespace {

// Two monitors side by side; the first keeps 30 points at the bottom for a panel.
const std::vector<Rect> kWorkAreas = {{0, 0, 1920, 1050}, {1920, 0, 1280, 1024}};

TEST(WindowSnap, TheNearestEdgeWithinReachPullsTheDroppedWindowAlongEachAxis) {
  struct Case {
    const char* what;
    Rect dropped;
    std::vector<Rect> others;
    Point expected;  // the window keeps its size
  };
  const Rect beside{600, 200, 400, 300};
  const Case cases[] = {
      {"the work area's left edge 8 away", {8, 200, 400, 300}, {}, {0, 200}},
      {"12 away is within reach", {12, 200, 400, 300}, {}, {0, 200}},
      {"13 away is beyond it", {13, 200, 400, 300}, {}, {13, 200}},
      {"a little outside is pulled back in", {1200, 758, 400, 300}, {}, {1200, 750}},
      {"top-left corner", {6, -5, 400, 300}, {}, {0, 0}},
      {"bottom-right corner, above the panel", {1527, 746, 400, 300}, {}, {1520, 750}},
      {"the left edge and, below another window, its bottom", {5, 309, 400, 300}, {{300, 100, 500, 200}}, {0, 300}},
      {"of the area's edge 10 away and a window's 4 away, the window's", {10, 250, 400, 300},
       {{414, 200, 400, 300}}, {14, 250}},
      {"of the area's edge 4 away and a window's 10 away, the area's", {4, 250, 400, 300},
       {{414, 200, 400, 300}}, {0, 250}},
      {"as near the area's edge as a window's, the area's", {5, 250, 400, 300}, {{410, 200, 400, 300}}, {0, 250}},
      {"side by side, then their tops in line", {1007, 196, 400, 250}, {beside}, {1000, 200}},
      {"side by side, then their bottoms in line", {1007, 243, 400, 250}, {beside}, {1000, 250}},
      {"stacked, then their lefts in line", {593, 510, 300, 200}, {beside}, {600, 500}},
      {"stacked, then their rights in line", {705, 89, 300, 110}, {beside}, {700, 90}},
      {"30 beside a window is not flush: nothing to line up", {1030, 205, 400, 300}, {beside}, {1030, 205}},
      {"diagonally off a window's corner nothing pulls", {1005, 505, 400, 300}, {beside}, {1005, 505}},
      {"flush beside a window would cross the area's edge: the edge instead", {-10, 150, 400, 300},
       {{395, 100, 300, 300}}, {0, 150}},
      {"a window's top in line would cross the area's edge: the edge instead", {1005, -6, 400, 300},
       {{600, -4, 400, 300}}, {1000, 0}},
      {"wider and taller than the work area: only the top-left pulls", {-7, 8, 2000, 1200}, {}, {0, 0}},
      {"wider than the work area: its right edge near the area's does not pull", {-75, 8, 2000, 300}, {},
       {-75, 0}},
      {"a window on the other monitor neither pulls nor lines up", {1520, 306, 400, 300},
       {{1920, 300, 400, 300}}, {1520, 306}},
      {"on the second monitor, its own edges pull", {1925, 716, 400, 300}, {}, {1920, 724}},
      {"dropped on no work area it stays", {5000, 5000, 400, 300}, {}, {5000, 5000}},
  };
  for (const Case& c : cases) {
    const Rect snapped = snap_dropped_frame(c.dropped, kWorkAreas, c.others);
    const Rect expected{c.expected.x, c.expected.y, c.dropped.width, c.dropped.height};
    EXPECT_EQ(snapped, expected) << c.what;
  }
}

TEST(WindowSnap, LiningUpOnBothAxesAtOnceKeepsTheNearerOnly) {
  // Dropped flush right of one window and below another; lining up with both would move
  // the window off both the edges that made it flush.
  const Rect left_of_it{0, 300, 500, 300};
  const Rect above_it{510, 0, 400, 295};
  const Rect snapped = snap_dropped_frame({507, 302, 400, 300}, kWorkAreas, {left_of_it, above_it});
  // Flush at x 500 (7 away) and y 295 (7); then tops in line with `left_of_it` (y 300, 5
  // further) and lefts with `above_it` (x 510, 10 further): the first only.
  EXPECT_EQ(snapped, (Rect{500, 300, 400, 300}));
}

}  // namespace
}  // namespace nimbra
